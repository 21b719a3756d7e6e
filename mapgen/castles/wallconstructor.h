// The wall constructor: builds castles on the map from the castle types.
// It places towers and gates one after the other, fills the gap between two
// consecutive towers with wall pieces, gives every block its look (child
// game objects), keeps one walkway per run of wall pieces, breaks walls,
// answers whether a segment crosses the walls or a point lies inside them,
// and stores its state in the map file. The map editor's wall mode drives it
// with clicks (TakePoint, StartWall), the map generator from a castle
// scheme (AddCastle, PlaceBlockWithVariation, FillWall), scripts read and
// break its walls.
//
// Map-file section (strings as int32 length + bytes; a block or castle is
// written by its Name, empty for none): the castle records, CurrentCastle,
// the stored current block, the stored current type block, DefaultWallType,
// TowerBlock, uint8 ConstructorMode, int32 ChangedPositionCount,
// DefaultCastleType, DefaultTowerType, DefaultWallType again,
// DefaultGatesType, EditPoint (3 float32), uint8 AddWalls, uint8
// SetRelativeObjectAngle, float32 RelativeObjectAngle, uint8
// SetRelativeWallAngle, float32 RelativeWallAngle, uint8 ModifyPosition,
// "EXT.0", int32 version 1, int32 wall count, per wall its FirstBlock's
// game-object name, Start and End (3 float32 each).
//
// Sections: TXWallConstructor (state | castles and players | placement |
// looks | walls | queries | map section)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "mapgen/castles/castles.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TXGameObject;
class TXPlayer;
class TXPlayers;

enum class TXConstructorMode : uint8_t { cmTower = 0, cmGates = 1 };

class TXWallConstructor : public IXWallConstructor, public IXStretchWallSource {
 public:
  ENGINE_CLASS(TXWallConstructor)
  TXWallConstructor();
  // The walls go first, then both castle collections.
  ~TXWallConstructor() override;

  // An unset tower position (every component).
  static constexpr float UnsetPosition = 20000;

  // --- State
  std::string PreviousTowerCustomName, CurrentTowerCustomName;
  TXCastleCollection CastleTypes;  // templates
  TXCastleCollection Castles;      // castles built on this map
  TXCastleItem* CurrentCastle = nullptr;
  TXMainWallBlockItem* TowerBlock = nullptr;  // the type block of the last placement
  TXCastleItem* DefaultCastleType = nullptr;
  TXMainWallBlockItem *DefaultTowerType = nullptr, *DefaultWallType = nullptr, *DefaultGatesType = nullptr;
  TXConstructorMode ConstructorMode = TXConstructorMode::cmTower;
  int32_t ChangedPositionCount = 0;  // towers picked since the last placement, at most 2
  bool AddWalls = true;              // kept and saved
  bool AddedTower = false;           // the last placement made a tower
  bool SetRelativeObjectAngle = false;
  float RelativeObjectAngle = 0;  // degrees
  bool SetRelativeWallAngle = false;
  float RelativeWallAngle = 0;  // degrees; kept and saved
  bool ModifyPosition = false;
  TVec3f PreviousTowerPosition{UnsetPosition, UnsetPosition, UnsetPosition};
  TVec3f CurrentTowerPosition{UnsetPosition, UnsetPosition, UnsetPosition};
  TVec3f EditPoint{0, 0, 0};  // the editor's last ground point

  TXPlayers* Players() const { return players_; }
  // The last block of CurrentCastle and its castle type's block of that
  // Name.
  TXMainWallBlockItem* CurrentMainWallBlock() const;
  TXMainWallBlockItem* CurrentMainWallBlockType() const;
  // The castle type of CurrentCastle (the type with the castle's Name).
  TXCastleItem* CurrentCastleType() const;

  int32_t WallCount() const { return int32_t(walls_.size()); }
  TXCastleWall* GetWall(int32_t index) const;

  // --- Castles and players
  void ResetTowers();
  bool TowersUnset() const;
  // A new castle (a copy of the type's Name, RaceName and CastleIndex when
  // the type exists) that becomes CurrentCastle; the towers are reset.
  TXCastleItem* AddCastle(const std::string& typeName);
  // No castle, no walls.
  void Clear();
  // The castles whose player is gone or of another race go; then every
  // block whose game object the player no longer has.
  void RemoveOrphans();
  TXPlayer* GetCastlePlayer(int32_t index) const;
  TXPlayer* GetCastlePlayerByName(const std::string& castleName) const;
  TXPlayer* CastlePlayer(const TXCastleItem* castle) const;
  TXGameObject* GetBlockGameObject(const TXMainWallBlockItem* block) const;
  // The game object of that name of the first castle player who has one.
  TXGameObject* FindCastleObject(const std::string& name) const;

  // --- Placement
  // A click on an existing tower: True, and with update the tower becomes
  // the current one.
  bool PickTower(bool update);
  // A tower (cmTower) or gate (cmGates) at (x, z) and the wall pieces from
  // the previous tower; nullptr when nothing was placed.
  TXMainWallBlockItem* PlaceBlock(float x, float z);
  TXMainWallBlockItem* PlaceBlockWithVariation(TXBlockVariationItem* variation, float x, float z);
  // Wall pieces of wallType between two placed blocks.
  void FillWall(TXMainWallBlockItem* towerA, TXMainWallBlockItem* towerB, TXMainWallBlockItem* wallType);

  // --- Looks
  void SetBlockVariation(TXMainWallBlockItem* block, TXBlockVariationItem* variation);
  void ApplyVariationIndex(TXMainWallBlockItem* block, int32_t index);
  void SetRunVariation(TXMainWallBlockItem* block, TXBlockVariationItem* variation);
  void FlipRun(TXMainWallBlockItem* block);

  // --- Walls
  // The first block, over all castles, of that game-object name (ASCII
  // case ignored).
  TXMainWallBlockItem* FindWallBlockByGameObject(const std::string& name) const;
  // The walkway of the block's run, made when there is none.
  TXCastleWall* GetCastleWall(TXMainWallBlockItem* block);
  TXCastleWall* BuildWallForSegment(TXMainWallBlockItem* first, TXMainWallBlockItem* last);
  // A walkway from start to end that starts at firstBlock, built and
  // appended (as a map section restores one).
  TXCastleWall* AddWall(TXMainWallBlockItem* firstBlock, const TVec3f& start, const TVec3f& end);
  // Splits the walkway at the block of that game-object name; its occupants
  // move to the two parts; the block goes (its game object stays).
  void BreakWall(const std::string& name);

  // --- Queries (ground plane)
  // The crossing nearest to p0 of a wall that the segment crosses and
  // that is held on both ends by other walls.
  bool IsSegmentWallsIntersect(const TVec3f& p0, const TVec3f& p1, TVec3f& point) const;
  bool IsPointInsideCastle(const TVec3f& p) const;

  // --- Map section
  // A nil stream only removes orphans (writing) or relinks (reading).
  void WriteSection(TStream* stream);
  // Raises EReadError for a section the bytes cannot hold.
  void ReadSection(TStream* stream);

  // --- IXWallConstructor
  void SetPlayers(TXPlayers* players) override { players_ = players; }
  void ClearCastles() override { Clear(); }
  // The types are replaced by the file's; the names are kept for reading
  // map sections.
  void LoadCastleTypes(const std::string& fileName) override;
  void LoadCastleVariations(const std::string& fileName) override;
  bool TakePoint(const TVec3f& point) override;
  void StartWall(const TVec3f& point) override;
  void WriteToStream(TStream& stream) override { WriteSection(&stream); }
  void ReadFromStream(TStream& stream) override { ReadSection(&stream); }

  // --- IXStretchWallSource: the drag's wall mode
  // Every walkway's wall pieces: their places, the walkway's direction.
  std::vector<TXStretchWallPiece> WallPieces() const override;
  // The walkway of the block shown by that game object (made when there
  // is none).
  IXStretchWall* WallOfObject(const std::string& customName) override;

 private:
  // The castles' block of that game object; nullptr for an empty name.
  TXMainWallBlockItem* BlockOfObject(const std::string& name) const;
  // Blocks are found by their game object's name: a new object whose name
  // another object of the player has (or that has none) gets one of its
  // own.
  void GiveOwnName(TXGameObject* object, TXPlayer* player);
  // count pieces of wallType from start along dir, every step from offset,
  // linked after from; a walkway when two or more were laid.
  void LayWallPieces(TXMainWallBlockItem* wallType, TXMainWallBlockItem* from, const TVec3f& start, const TVec3f& dir,
                     float offset, float step, int32_t count, const TVec3f& facing, TXPlayer* player);
  TXMainWallBlockItem* AddWallPiece(TXMainWallBlockItem* wallType, const TVec3f& position, const TVec3f& facing,
                                    TXPlayer* player, const std::string& raceName);
  void TakeProjectPlayers();
  // Every reference into CastleTypes is dropped (before it is emptied).
  void ForgetTypes();
  void RemoveWall(TXCastleWall* wall);
  void Relink();

  TXPlayers* players_ = nullptr;
  std::vector<std::unique_ptr<TXCastleWall>> walls_;
  TXMainWallBlockItem* storedBlock_ = nullptr;
  TXMainWallBlockItem* storedTypeBlock_ = nullptr;
  std::string typesFile_, variationsFile_;
  int32_t nameCounter_ = 0;
};

}  // namespace engine
