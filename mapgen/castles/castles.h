// Castles: towers, gates and wall pieces (main blocks), each shown by one
// game object on the map and linked to its neighbours into runs. The same
// classes hold the castle types (templates read from two text files) and
// the castles built on a map (stored in map files), plus the walkway on top
// of a run of wall pieces: a grid of standing cells game objects occupy
// while they stand on the wall.
//
// Castle types file: a section per type ("Name", "RaceName", node
// "MainWallBlocks"); each child of "MainWallBlocks" with a "Name" adds a
// main block ("BaseName", "BlockType", "Size", "Independent", node
// "WallBlocks"); each child of "WallBlocks" adds a wall block ("Name",
// "BaseName", "OffsetX/Y/Z") under the main block, or with "Parent" (names
// joined by points, each looked up among the children found so far) under
// the block found last.
//
// Castle variations file: a section per type ("CastleName", node
// "MainWallBlocks"); each child names a main block ("Name") and holds a node
// "BlockVariations" whose children each add one look ("Name" and one node
// per wall block it shows).
//
// Castle records (little-endian, strings as int32 length + bytes): int32
// castle count; per castle Name, RaceName, PlayerName, int32 CastleIndex,
// int32 block count; per block uint8 BlockType, float32 Size, VariationName,
// GameObjectCustomName, PreviousCustomName, NextCustomName, the block's
// wall-block tree, then int32 count + the children's trees again (the second
// list replaces the first on reading). A tree record is Name, BaseName,
// int32 child count and the children's trees; offsets are not stored.
//
// Sections: TXBlockType | wall blocks | variations | main blocks | castles |
// TXCastleWall
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths/vectortypes.h"
#include "movement/stretch/stretchlines.h"
#include "movement/track/trackpoint.h"
#include "script/symbols/handles.h"

namespace engine {

class TStream;
class TXCastleItem;
class TXCastleWall;
class TXGameObject;
class TXWallConstructor;

// ---------------------------------------------------------------------------
// TXBlockType

enum class TXBlockType : uint8_t { btWall = 0, btTower = 1, btGates = 2 };
// "btWall", "btTower", "btGates" in any case; anything else is btWall.
TXBlockType BlockTypeFromName(std::string_view text);
// The highest depth of wall-block trees in castle records.
inline constexpr int32_t MaxWallBlockDepth = 32;

// ---------------------------------------------------------------------------
// Wall blocks

class TXWallBlockItem;

// Owns its items (freed last first).
class TXWallBlockCollection {
 public:
  TXWallBlockCollection() = default;
  ~TXWallBlockCollection();
  TXWallBlockCollection(const TXWallBlockCollection&) = delete;
  TXWallBlockCollection& operator=(const TXWallBlockCollection&) = delete;

  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside the range.
  TXWallBlockItem* GetBlock(int32_t index) const;
  // Exact names; the last match.
  TXWallBlockItem* FindBlock(const std::string& name) const;
  // FindBlock here, else the first result of the search in each item's
  // children in order.
  TXWallBlockItem* FindBlockRecursive(const std::string& name) const;
  TXWallBlockItem* AddBlock();
  // Item by item, adding items as needed.
  void Assign(const TXWallBlockCollection& source);
  void Clear();

 private:
  std::vector<std::unique_ptr<TXWallBlockItem>> items_;
};

// A wall block: the child game object one look of a main block shows.
class TXWallBlockItem {
 public:
  TXWallBlockItem() = default;
  virtual ~TXWallBlockItem() = default;
  TXWallBlockItem(const TXWallBlockItem&) = delete;
  TXWallBlockItem& operator=(const TXWallBlockItem&) = delete;

  std::string Name;
  std::string BaseName;  // the child game object's class
  float OffsetX = 0, OffsetY = 0, OffsetZ = 0;

  TXWallBlockCollection& Children() { return children_; }
  const TXWallBlockCollection& Children() const { return children_; }
  TXWallBlockItem* GetChild(int32_t index) const { return children_.GetBlock(index); }
  TXWallBlockItem* FindChild(const std::string& name) const { return children_.FindBlock(name); }
  // Name, BaseName and the children; not the offsets.
  virtual void Assign(const TXWallBlockItem& source);

  // The tree record (name, class, children).
  void WriteTree(TStream& stream) const;
  // Raises EReadError for a record the bytes left cannot hold or a tree
  // deeper than MaxWallBlockDepth.
  void ReadTree(TStream& stream, int32_t depth);

 private:
  TXWallBlockCollection children_;
};

// ---------------------------------------------------------------------------
// Variations

// One look of a main block: the wall blocks that become child game objects
// of the block's game object (not owned; an entry may be nullptr).
struct TXBlockVariationItem {
  std::string Name;
  std::vector<TXWallBlockItem*> IncludedWallBlocks;
};

class TXBlockVariationCollection {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside the range.
  TXBlockVariationItem* GetVariation(int32_t index) const;
  // Exact names; the last match.
  TXBlockVariationItem* FindVariation(const std::string& name) const;
  TXBlockVariationItem* Add();
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TXBlockVariationItem>> items_;
};

// ---------------------------------------------------------------------------
// Main blocks

// A tower, gate or wall piece.
class TXMainWallBlockItem : public TXWallBlockItem {
 public:
  TXMainWallBlockItem() = default;
  // Frees the looks and unlinks the neighbours from it.
  ~TXMainWallBlockItem() override;

  std::string PreviousCustomName, NextCustomName;  // the neighbours' game objects
  std::string GameObjectCustomName;
  TXBlockType BlockType = TXBlockType::btWall;
  float Size = 0;  // the length the block takes along a wall
  bool Independent = true;
  TXCastleItem* Castle = nullptr;  // the owning castle
  TXBlockVariationCollection BlockVariations;
  std::string VariationName;
  TXBlockVariationItem* CurrentVariation = nullptr;  // a castle type's look; not owned
  // Where its game object was placed and the horizontal facing given to it.
  TVec3f Position{0, 0, 0};
  TVec3f Direction{1, 0, 0};

  TXMainWallBlockItem* PreviousBlock() const { return previous_; }
  TXMainWallBlockItem* NextBlock() const { return next_; }
  // a.Next := b and b.Previous := a, after a's old next and b's old
  // previous neighbour let go of them: links are always two-way. Either
  // may be nullptr (Link(a, nullptr) cuts a's next link).
  static void Link(TXMainWallBlockItem* a, TXMainWallBlockItem* b);
  // Clears the links between the block and its neighbours on both sides.
  void Unlink();

  // Name, VariationName, BaseName, BlockType, Size, Independent, children,
  // CurrentVariation and Castle.
  void Assign(const TXWallBlockItem& source) override;
  void FreeChildren() { Children().Clear(); }

  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

 private:
  TXMainWallBlockItem* previous_ = nullptr;
  TXMainWallBlockItem* next_ = nullptr;
};

class TXMainWallBlockCollection {
 public:
  TXMainWallBlockCollection() = default;
  ~TXMainWallBlockCollection() { Clear(); }
  TXMainWallBlockCollection(const TXMainWallBlockCollection&) = delete;
  TXMainWallBlockCollection& operator=(const TXMainWallBlockCollection&) = delete;

  int32_t Count() const { return int32_t(items_.size()); }
  TXMainWallBlockItem* GetBlock(int32_t index) const;
  // Exact names, first match.
  TXMainWallBlockItem* FindByName(const std::string& name) const;
  TXMainWallBlockItem* FindByBaseName(const std::string& baseName) const;
  TXMainWallBlockItem* FindByGameObjectName(const std::string& name) const;
  int32_t IndexOf(const TXMainWallBlockItem* block) const;
  TXMainWallBlockItem* AddBlock();
  TXMainWallBlockItem* AddCopy(const TXMainWallBlockItem& source);
  // Cleared, then one copy per source block.
  void Assign(const TXMainWallBlockCollection& source);
  void Delete(int32_t index);
  // Last first.
  void Clear();

 private:
  std::vector<std::unique_ptr<TXMainWallBlockItem>> items_;
};

// ---------------------------------------------------------------------------
// Castles

class TXCastleItem {
 public:
  std::string Name, RaceName, PlayerName;
  int32_t CastleIndex = 0;
  TXMainWallBlockCollection& MainWallBlocks() { return blocks_; }
  const TXMainWallBlockCollection& MainWallBlocks() const { return blocks_; }

  TXMainWallBlockItem* GetBlock(int32_t index) const { return blocks_.GetBlock(index); }
  TXMainWallBlockItem* FindBlock(const std::string& name) const { return blocks_.FindByName(name); }
  TXMainWallBlockItem* LastBlock() const { return blocks_.GetBlock(blocks_.Count() - 1); }
  // Every field and a copy of the blocks (their Castle becomes this one).
  void Assign(const TXCastleItem& source);
  // Name, RaceName and CastleIndex of a castle type.
  void AssignType(const TXCastleItem& castleType);

  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

 private:
  TXMainWallBlockCollection blocks_;
};

// Owns its castles (freed last first).
class TXCastleCollection {
 public:
  TXCastleCollection() = default;
  ~TXCastleCollection() { Clear(); }
  TXCastleCollection(const TXCastleCollection&) = delete;
  TXCastleCollection& operator=(const TXCastleCollection&) = delete;

  int32_t Count() const { return int32_t(items_.size()); }
  TXCastleItem* GetCastle(int32_t index) const;
  // Exact names, first match.
  TXCastleItem* FindCastle(const std::string& name) const;
  int32_t IndexOf(const TXCastleItem* castle) const;
  // A plain new item.
  TXCastleItem* Add();
  // A new item named "Castle" followed by its index.
  TXCastleItem* AddCastle();
  // The first block of that Name, castle by castle.
  TXMainWallBlockItem* FindMainBlock(const std::string& name) const;
  // The first block whose GameObjectCustomName is name (exact).
  TXMainWallBlockItem* FindMainBlockByGameObject(const std::string& name) const;
  void Assign(const TXCastleCollection& source);
  void Delete(int32_t index);
  void Clear();

  // The files (names inside the game folder; a missing file loads
  // nothing).
  void LoadTypesFromFile(const std::string& fileName);
  void LoadVariationsFromFile(const std::string& fileName);
  void LoadTypesFromStream(TStream& stream);
  void LoadVariationsFromStream(TStream& stream);

  // The castle records. Reading appends castles; a count or length the
  // bytes left cannot hold raises EReadError.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream& stream);

 private:
  std::vector<std::unique_ptr<TXCastleItem>> items_;
};

// ---------------------------------------------------------------------------
// TXCastleWall

// A standing place on a walkway.
class TXCastleWallCell : public TObject, public IXWallCell {
 public:
  ENGINE_CLASS(TXCastleWallCell)
  TXCastleWallCell(TXCastleWall* wall, int32_t row, int32_t column, const TVec3f& position)
      : Row(row), Column(column), Position(position), wall_(wall) {}
  // Clears the cell.
  ~TXCastleWallCell() override;

  const int32_t Row, Column;
  const TVec3f Position;  // the standing point
  TXCastleWall* Wall() const { return wall_; }
  TXGameObject* GameObject() const { return object_; }
  // The handle scripts name the cell by.
  TScriptObjectId ScriptId{this};
  // The wall's OccupiedCount follows.
  void SetGameObject(TXGameObject* object);
  // The occupant's track-point references to this cell are dropped (the
  // wanted one through the track point's setter), then the cell is empty.
  void Clear();

  // IXWallCell
  TVec3f GetPosition() const override { return Position; }
  TXGameObject* GetOccupant() const override { return object_; }
  void SetOccupant(TXGameObject* object) override { SetGameObject(object); }
  void GetCellAxes(TVec3f& along, TVec3f& across) const override;

 private:
  TXCastleWall* wall_;
  TXGameObject* object_ = nullptr;
};

// The walkway on a run of wall pieces: rows every CellLength along the line
// Start-End, six columns every CellWidth across it. The drag's wall mode
// sees the rows as its cell indices and the columns as its layers.
class TXCastleWall : public TObject, public IXStretchWall {
 public:
  ENGINE_CLASS(TXCastleWall)
  TXCastleWall() = default;
  ~TXCastleWall() override { FreeCells(); }
  TXCastleWall(const TXCastleWall&) = delete;
  TXCastleWall& operator=(const TXCastleWall&) = delete;

  static constexpr float CellLength = 0.25f, CellWidth = 0.25f;
  TXMainWallBlockItem* FirstBlock = nullptr;  // the end block the wall starts at
  TVec3f Start{0, 0, 0}, End{0, 0, 0};
  int32_t OccupiedCount = 0;
  // The handle scripts name the wall by.
  TScriptObjectId ScriptId{this};

  int32_t GetRowCount() const { return int32_t(cells_.size()); }
  int32_t GetColumnCount() const { return cells_.empty() ? 0 : int32_t(cells_[0].size()); }
  // nullptr outside.
  TXCastleWallCell* GetCell(int32_t row, int32_t column) const;
  // Unit vector from Start to End; its quarter turn about Y.
  TVec3f GetDirection() const;
  TVec3f GetSide() const;
  // The row a point projects onto, clamped to the rows.
  int32_t PositionToRow(const TVec3f& point) const;
  // The cells made anew. With a constructor, Start and End first swap
  // when FirstBlock's game object faces the other way.
  void Build(const TXWallConstructor* constructor);
  // Hands the occupants of oldWall over to the two walls a split made of
  // it: first by equal cells, second matched from the ends.
  static void TransferWallOccupants(TXCastleWall& oldWall, TXCastleWall* first, TXCastleWall* second);

  // IXStretchWall
  int32_t WallCellCount() const override { return GetRowCount(); }
  int32_t WallLayerCount() const override { return GetColumnCount(); }
  int32_t NearestWallCell(const TVec3f& point) const override { return PositionToRow(point); }
  IXWallCell* WallCell(int32_t index, int32_t layer) const override;
  TVec3f WallDirection() const override { return GetDirection(); }

 private:
  void FreeCells();
  std::vector<std::vector<std::unique_ptr<TXCastleWallCell>>> cells_;
};

}  // namespace engine
