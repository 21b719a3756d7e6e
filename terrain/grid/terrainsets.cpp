/*
 * Parses a terrain set stream into named sets of slots, resolves lookups to null entries where a
 * slot or set is missing, and reorders the tile materials for one set. Both block libraries must
 * be given to the set library before loading, because block names are resolved and null entries
 * copied while the stream is parsed. A set only points at its blocks and cliff sets, while the
 * library owns the sets. Cliff sets load lazily, on the first request through a slot. The material
 * reorder changes the library and the blocks' indices together, so neither is valid without the
 * other.
 */
#include "terrain/grid/terrainsets.h"

#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/tiles/tiles.h"
#include "render/materials/materiallibrary.h"
#include "terrain/grid/cliffblocks.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXTerrainSet

void TXTerrainSet::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  materialLibrary_ = library;
  // Going through GetCliffBlockSet means each set is loaded before it receives the library, and
  // empty slots pass it to the null set.
  for (int32_t i = 0; i < GetTileBlockCount(); ++i)
    if (TXCliffBlockSet* set = GetCliffBlockSet(i)) set->SetMaterialLibrary(library);
}

bool TXTerrainSet::SetDefaultIndex(int32_t index) {
  // A refused index leaves a valid default alone: with 3 slots and default 1, index 5 answers
  // false and the default stays 1.
  if (defaultIndex_ < 0 || defaultIndex_ >= GetTileBlockCount()) defaultIndex_ = -1;
  if (index < 0 || index >= GetTileBlockCount()) return false;
  defaultIndex_ = index;
  return true;
}

TXTileBlock* TXTerrainSet::GetTileBlock(int32_t index) const {
  if (index < 0 || index >= GetTileBlockCount() || !tileBlocks_[size_t(index)]) return NULLTileBlock;
  return tileBlocks_[size_t(index)];
}

void TXTerrainSet::SetTileBlock(int32_t index, TXTileBlock* block) {
  if (block && index >= 0 && index < GetTileBlockCount()) tileBlocks_[size_t(index)] = block;
}

TXCliffBlockSet* TXTerrainSet::GetCliffBlockSet(int32_t index) {
  TXCliffBlockSet* set = NULLCliffBlockSet;
  if (index >= 0 && index < GetTileBlockCount() && cliffSets_[size_t(index)]) set = cliffSets_[size_t(index)];
  // May still be nullptr here, when the slot is empty and no null set was given.
  if (set && !set->Loaded()) set->Load();
  return set;
}

void TXTerrainSet::SetCliffBlockSet(int32_t index, TXCliffBlockSet* set) {
  if (index >= 0 && index < GetTileBlockCount()) cliffSets_[size_t(index)] = set;
}

int32_t TXTerrainSet::AddBlock(TXTileBlock* block, TXCliffBlockSet* cliffSet) {
  if (!block) return -1;
  // Both lists grow together, so one index is valid for both.
  tileBlocks_.push_back(block);
  cliffSets_.push_back(cliffSet);
  return GetTileBlockCount() - 1;
}

int32_t TXTerrainSet::IndexOfBlockName(const std::string& name) const {
  for (int32_t i = 0; i < GetTileBlockCount(); ++i)
    if (tileBlocks_[size_t(i)] && tileBlocks_[size_t(i)]->TileBlockName == name) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// TXTerrainSetLibrary

TXTerrainSetLibrary::~TXTerrainSetLibrary() { Clear(); }

void TXTerrainSetLibrary::UpdateNullSet() {
  if (!tileBlocks_ || !cliffSets_) return;
  // The object is created once and then only refreshed, so pointers to the null set survive a
  // change of library.
  if (!nullSet_) {
    nullSet_ = std::make_unique<TXTerrainSet>();
    nullSet_->SetName = "NULL";
  }
  nullSet_->NULLTileBlock = tileBlocks_->NULLTileBlock();
  nullSet_->NULLCliffBlockSet = cliffSets_->NULLCliffBlockSet();
}

void TXTerrainSetLibrary::SetTileBlockLibrary(TXTileBlockLibrary* library) {
  tileBlocks_ = library;
  UpdateNullSet();
}

void TXTerrainSetLibrary::SetCliffBlockSetLibrary(TXCliffBlockSetLibrary* library) {
  cliffSets_ = library;
  UpdateNullSet();
}

bool TXTerrainSetLibrary::SetDefaultIndex(int32_t index) {
  const bool inside = index >= 0 && index < Count();
  // Unlike the default of a single set, a bad index here discards the previous default.
  defaultIndex_ = inside ? index : -1;
  return inside;
}

void TXTerrainSetLibrary::Clear() {
  while (!sets_.empty()) sets_.pop_back();
}

int32_t TXTerrainSetLibrary::Add(std::unique_ptr<TXTerrainSet>& set) {
  // The refusal comes before the move, which is what leaves the set with the caller.
  if (!set || IndexOfName(set->SetName) >= 0) return -1;
  sets_.push_back(std::move(set));
  return Count() - 1;
}

TXTerrainSet* TXTerrainSetLibrary::GetSet(int32_t index) const {
  return index >= 0 && index < Count() ? sets_[size_t(index)].get() : nullSet_.get();
}

TXTerrainSet* TXTerrainSetLibrary::FindSet(const std::string& name) const { return GetSet(IndexOfName(name)); }

int32_t TXTerrainSetLibrary::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (sets_[size_t(i)]->SetName == name) return i;
  return -1;
}

int32_t TXTerrainSetLibrary::IndexOf(const TXTerrainSet* set) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (sets_[size_t(i)].get() == set) return i;
  return -1;
}

void TXTerrainSetLibrary::LoadFromFile(const std::string& fileName) {
  // No existence test: the opener logs a missing file.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXTerrainSetLibrary::LoadFromStream(TStream* stream) {
  Clear();
  if (stream) {
    TKRTParserEx document;
    document.LoadFromStream(stream);
    TXTileBlock* nullBlock = tileBlocks_ ? tileBlocks_->NULLTileBlock() : nullptr;
    TXCliffBlockSet* nullCliffs = cliffSets_ ? cliffSets_->NULLCliffBlockSet() : nullptr;
    for (const TKRTParserStruct* section : document.Sections()) {
      if (!section->FindPath("SetName")) continue;
      const std::string name = section->ReadString("SetName", "");
      // The first section of a name wins; later ones are skipped before their slots are read.
      if (IndexOfName(name) >= 0) continue;
      auto set = std::make_unique<TXTerrainSet>();
      set->SetName = name;
      set->NULLTileBlock = nullBlock;
      set->NULLCliffBlockSet = nullCliffs;
      // One slot per child of "blocks", null entries unless it names a
      // block or a cliff set.
      if (const TKRTParserStruct* blocks = section->FindPath("blocks"))
        for (const TKRTParserStruct* child : blocks->Children()) {
          // Without a tile block library nullBlock is nullptr, so AddBlock answers -1 and the set
          // gets no slots.
          const int32_t slot = set->AddBlock(nullBlock, nullCliffs);
          if (slot < 0) continue;
          if (tileBlocks_ && child->FindPath("TileBlock"))
            set->SetTileBlock(slot, tileBlocks_->FindTileBlock(child->ReadString("TileBlock", "")));
          if (cliffSets_ && child->FindPath("CliffBlockSet"))
            set->SetCliffBlockSet(slot, cliffSets_->FindSet(child->ReadString("CliffBlockSet", "")));
        }
      // Must follow the slots, since the index is checked against their count; a missing entry
      // reads as -1 and is refused.
      set->SetDefaultIndex(section->ReadInteger("DefaultIndex", -1));
      Add(set);
    }
  }
  // With no sets loaded this stores -1, so DefaultSet gives the null set.
  SetDefaultIndex(0);
}

IXTerrainSet* TXTerrainSetLibrary::FindTerrainSetByName(const std::string& name) {
  // Does not go through FindSet, because callers get nullptr for an unknown name and not the null
  // set.
  const int32_t index = IndexOfName(name);
  return index >= 0 ? sets_[size_t(index)].get() : nullptr;
}

void TXTerrainSetLibrary::ClearBuiltBlocks() {
  if (cliffSets_) cliffSets_->ClearBuiltBlocks();
}

// ---------------------------------------------------------------------------
// BuildSetMaterials

void BuildSetMaterials(TKRTMaterialLibrary* library, TXTerrainSet* set, TXTileBlockLibrary* allBlocks) {
  if (!library || !set) return;
  TKRTLibMaterials& materials = library->Materials();
  const int32_t n = materials.Count();
  // 1. remap: old index -> new index; order: the old index of each new one.
  std::vector<int32_t> remap(size_t(n), -1);
  std::vector<int32_t> order;
  std::vector<const TXTileBlock*> renumbered;
  // Gives an old index the next free new number on first use and rewrites it in place. Uses 5, 2,
  // 5 become 0, 1, 0, with order {5, 2}.
  auto take = [&](int32_t& index) {
    if (index < 0 || index >= n) return;  // not a material of this library
    if (remap[size_t(index)] < 0) {
      remap[size_t(index)] = int32_t(order.size());
      order.push_back(index);
    }
    index = remap[size_t(index)];
  };
  auto renumber = [&](TXTileBlock* block) {
    // A block shared by several slots must pass only once: its index is already a new one, and a
    // second pass would remap it as if it were old.
    if (!block || std::find(renumbered.begin(), renumbered.end(), block) != renumbered.end()) return;
    if (block->TileScheme != TXTileScheme::tsSingle && block->TileScheme != TXTileScheme::tsDouble) return;
    renumbered.push_back(block);
    // The alpha material goes first, so if neither is numbered yet it gets the lower number and is
    // drawn earlier.
    if (block->TileScheme == TXTileScheme::tsDouble) take(block->AlphaLibMatIndex);
    take(block->LibMatIndex);
  };
  // 2. The set's slots, then 3. the blocks no slot names.
  for (int32_t i = 0; i < set->GetTileBlockCount(); ++i) renumber(set->GetTileBlock(i));
  if (allBlocks)
    for (int32_t i = 0; i < allBlocks->Count(); ++i) {
      TXTileBlock* block = allBlocks->GetTileBlock(i);
      if (set->IndexOfBlockName(block->TileBlockName) < 0) renumber(block);
    }
  // 4. Material j becomes a copy of old material order[j], with its name.
  TKRTMaterialLibrary copies;
  // Everything is saved before the first overwrite. With order {2, 0}, material 0 becomes old 2,
  // and material 1 then needs old 0, which only the copy still holds.
  std::vector<std::string> names;
  std::vector<int32_t> tags;
  for (int32_t i = 0; i < n; ++i) {
    TKRTLibMaterial* m = materials.GetItems(i);
    copies.Materials().AddItem()->Assign(m);
    names.push_back(m->Name());
    tags.push_back(m->Tag);
  }
  // Materials from order.size() on are not written and keep their place.
  for (size_t j = 0; j < order.size(); ++j) {
    TKRTLibMaterial* m = materials.GetItems(int(j));
    m->Assign(copies.Materials().GetItems(order[j]));
    m->Tag = tags[size_t(order[j])];
  }
  copies.Materials().Clear();
  const bool loading = materials.Loading;
  materials.Loading = true;  // the saved names, as they were
  for (size_t j = 0; j < order.size(); ++j) materials.GetItems(int(j))->SetName(names[size_t(order[j])]);
  materials.Loading = loading;
}

}  // namespace engine
