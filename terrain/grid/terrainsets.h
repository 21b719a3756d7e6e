// Terrain sets: what the terrain-type numbers of the terrain grid mean.
// Terrain type k of a tile cell is slot k of the current terrain set, which
// names a tile block (the ground texture atlas of that type) and a cliff
// block set (the cliff meshes where cells of that type rise). The sets come
// from one terrain set file into a library; each season of a season set
// picks one by name.
//
// Sections:
//   TXTerrainSet          the slots of one set
//   TXTerrainSetLibrary   the terrain set file, the null set
//   BuildSetMaterials     the tile materials renumbered for one set
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "content/tiles/seasons.h"

namespace engine {

class TKRTMaterialLibrary;
class TXCliffBlockSet;
class TXCliffBlockSetLibrary;
class TXTileBlock;
class TXTileBlockLibrary;

// ---------------------------------------------------------------------------
// TXTerrainSet

class TXTerrainSet : public TObject, public IXTerrainSet {
 public:
  ENGINE_CLASS(TXTerrainSet)
  TXTerrainSet() = default;

  std::string SetName;
  const std::string& TerrainSetName() const override { return SetName; }
  // For empty or invalid slots: the tile block library's null block and the
  // cliff library's null set (not owned).
  TXTileBlock* NULLTileBlock = nullptr;
  TXCliffBlockSet* NULLCliffBlockSet = nullptr;

  // The cliff materials; setting it hands it to the cliff set of every slot
  // (which loads them).
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TKRTMaterialLibrary* library);

  // The default slot; -1 when invalid.
  int32_t DefaultIndex() const { return defaultIndex_; }
  // An invalid current value becomes -1 first; then index is taken when it
  // is a slot. Answers whether it was.
  bool SetDefaultIndex(int32_t index);
  TXTileBlock* DefaultTileBlock() const { return GetTileBlock(defaultIndex_); }
  TXCliffBlockSet* DefaultCliffBlockSet() { return GetCliffBlockSet(defaultIndex_); }

  // Number of slots.
  int32_t GetTileBlockCount() const { return int32_t(tileBlocks_.size()); }
  // The slot's block; NULLTileBlock outside the slots or for an empty slot.
  TXTileBlock* GetTileBlock(int32_t index) const;
  // Ignored for nullptr or outside the slots.
  void SetTileBlock(int32_t index, TXTileBlock* block);
  // The slot's cliff set, NULLCliffBlockSet outside or for an empty slot; a
  // set that is not loaded is loaded first (its block models are read).
  TXCliffBlockSet* GetCliffBlockSet(int32_t index);
  // Ignored outside the slots; nullptr empties the slot.
  void SetCliffBlockSet(int32_t index, TXCliffBlockSet* set);
  // A new slot with both; -1 (and no slot) for a null block.
  int32_t AddBlock(TXTileBlock* block, TXCliffBlockSet* cliffSet);
  // The first slot whose block's TileBlockName equals name exactly; -1.
  int32_t IndexOfBlockName(const std::string& name) const;

 private:
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  int32_t defaultIndex_ = -1;
  // One entry per slot, in parallel; the blocks and sets belong to their
  // libraries.
  std::vector<TXTileBlock*> tileBlocks_;
  std::vector<TXCliffBlockSet*> cliffSets_;
};

// ---------------------------------------------------------------------------
// TXTerrainSetLibrary

class TXTerrainSetLibrary : public TObject, public IXTerrainSetLibrary {
 public:
  ENGINE_CLASS(TXTerrainSetLibrary)
  TXTerrainSetLibrary() = default;
  ~TXTerrainSetLibrary() override;
  TXTerrainSetLibrary(const TXTerrainSetLibrary&) = delete;
  TXTerrainSetLibrary& operator=(const TXTerrainSetLibrary&) = delete;

  // The libraries the set file names blocks and cliff sets of (not owned).
  // Once both are known the null terrain set exists, with their null
  // entries.
  TXTileBlockLibrary* TileBlockLibrary() const { return tileBlocks_; }
  void SetTileBlockLibrary(TXTileBlockLibrary* library);
  TXCliffBlockSetLibrary* CliffBlockSetLibrary() const { return cliffSets_; }
  void SetCliffBlockSetLibrary(TXCliffBlockSetLibrary* library);
  TXTerrainSet* NULLTerrainSet() const { return nullSet_.get(); }

  int32_t Count() const { return int32_t(sets_.size()); }
  // -1 when invalid.
  int32_t DefaultIndex() const { return defaultIndex_; }
  // Stores index, or -1 outside 0..Count-1; answers whether it was inside.
  bool SetDefaultIndex(int32_t index);
  TXTerrainSet* DefaultSet() const { return GetSet(defaultIndex_); }

  // Frees every set, last first.
  void Clear();
  // Takes set and answers its index; -1 for nullptr or a name already
  // listed, and the set stays the caller's.
  int32_t Add(std::unique_ptr<TXTerrainSet>& set);
  // NULLTerrainSet outside 0..Count-1.
  TXTerrainSet* GetSet(int32_t index) const;
  // The first set of exactly that name; NULLTerrainSet when none.
  TXTerrainSet* FindSet(const std::string& name) const;
  int32_t IndexOfName(const std::string& name) const;
  int32_t IndexOf(const TXTerrainSet* set) const;

  // The terrain set file; a missing one leaves the library empty.
  void LoadFromFile(const std::string& fileName);
  // Replaces the sets (none for nullptr), then DefaultIndex := 0.
  void LoadFromStream(TStream* stream);

  // --- What season sets use
  IXTerrainSet* FindTerrainSetByName(const std::string& name) override;
  IXTerrainSet* DefaultTerrainSet() override { return DefaultSet(); }
  void ClearBuiltBlocks() override;

 private:
  void UpdateNullSet();

  TXTileBlockLibrary* tileBlocks_ = nullptr;     // not owned
  TXCliffBlockSetLibrary* cliffSets_ = nullptr;  // not owned
  std::unique_ptr<TXTerrainSet> nullSet_;
  std::vector<std::unique_ptr<TXTerrainSet>> sets_;
  int32_t defaultIndex_ = -1;
};

// ---------------------------------------------------------------------------
// BuildSetMaterials

// Reorders the tile material library for one terrain set: the library then
// starts with exactly the materials the blocks use, in the order of first
// use (the set's slots first, then the other blocks of allBlocks), and the
// blocks' LibMatIndex and AlphaLibMatIndex are renumbered to match. Each
// block is renumbered once; a material used by several blocks is listed
// once; an index outside the library stays as it is. tsSingle and tsDouble
// blocks take part. The order is the drawing order of the ground layers.
// Nothing for a nil library or set.
void BuildSetMaterials(TKRTMaterialLibrary* library, TXTerrainSet* set, TXTileBlockLibrary* allBlocks);

}  // namespace engine
