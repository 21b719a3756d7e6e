/*
 * Reads the generator's global values and its list of local terrain kinds from parameter files.
 * Both loaders open the file through one helper and then parse it as a stream, so a stream can
 * also be loaded directly. Global values are overwritten section by section, and the parent
 * generator is called after each. The list of kinds owns its items and reports its count through a
 * callback after changes, which also happens repeatedly during a load.
 */
#include "mapgen/generator/generatorparams.h"

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "mapgen/generator/mapgenerator.h"

namespace engine {

namespace {

// A null result makes the callers' if skip the load, so the values held stay as they were. The
// share mode lets others keep the file open meanwhile.
std::unique_ptr<TStream> OpenParamsFile(const std::string& fileName) {
  if (fileName.empty() || !FileStreamExists(fileName)) return nullptr;
  return CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXGlobalParams

void TXGlobalParams::LoadFromFile(const std::string& fileName) {
  if (std::unique_ptr<TStream> stream = OpenParamsFile(fileName)) LoadFromStream(stream.get());
}

bool TXGlobalParams::SetCellsResolution(int32_t value) {
  // Both limits are allowed: 1 and 64 pass, 0 and 65 are refused.
  if (value < MinCellsResolution || value > MaxCellsResolution) {
    LogError("CellsResolution " + std::to_string(value) + " refused: it must lie in " +
             std::to_string(MinCellsResolution) + " .. " + std::to_string(MaxCellsResolution));
    return false;
  }
  CellsResolution = value;
  return true;
}

void TXGlobalParams::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  // Leaves before any value is touched when the document cannot be read.
  if (!document.LoadFromStream(stream)) return;
  for (const TKRTParserStruct* s : document.Sections()) {
    Size = s->ReadInteger("Size", 0);
    Sharpness = s->ReadSingle("Sharpness", 0);
    TileChangeFactor = s->ReadSingle("TileChangeFactor", 0);
    FrequencyFactor = s->ReadSingle("FrequencyFactor", 0);
    // A missing key reads as 0, which is refused and logged. Unlike the other values, this one
    // then keeps what it held, 5 at first or the number from an earlier section.
    SetCellsResolution(s->ReadInteger("CellsResolution", 0));
    FailStandCount = s->ReadInteger("FailStandCount", 0);
    DefaultMapSize = s->ReadInteger("DefaultMapSize", 0);
    TileSmoothPasses = s->ReadInteger("TileSmoothPasses", 0);
    TileSmoothListFileName = s->ReadString("TileSmoothListFileName", "");
    CastlesFileName = s->ReadString("CastlesFileName", "");
    PatternPlayerName = s->ReadString("PatternPlayerName", "");
    PatternPlayerRace = s->ReadString("PatternPlayerRace", "");
    CastlePlayerName = s->ReadString("CastlePlayerName", "");
    CastlePlayerRace = s->ReadString("CastlePlayerRace", "");
    CastlePatternsPlayerName = s->ReadString("CastlePatternsPlayerName", "");
    CastlePatternsPlayerRace = s->ReadString("CastlePatternsPlayerRace", "");
    IsAddCastles = s->ReadBoolean("AddCastles", false);
    CastlePlateauFactor = s->ReadSingle("CastlePlateauFactor", 0);
    CastleTypeName = s->ReadString("CastleType", "");
    // Must come after the reads above, since the parent loads the files this section has just
    // named. A file with two sections triggers it twice.
    if (Parent) Parent->LoadSectionFiles();
  }
}

// ---------------------------------------------------------------------------
// TXTerrainLocalParamsCollection

TXTerrainLocalParamsItem* TXTerrainLocalParamsCollection::Get(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TXTerrainLocalParamsCollection::Changed() {
  // Calling an empty std::function throws, hence the test. Callers change the list first, so the
  // callback sees the new state.
  if (OnCountChanged) OnCountChanged(Count());
}

TXTerrainLocalParamsItem* TXTerrainLocalParamsCollection::Add() {
  auto item = std::make_unique<TXTerrainLocalParamsItem>();
  // The count is taken before the item goes in, so the fourth item is "Local3". Names can repeat:
  // after deleting the first of three, the next one added is "Local2" again.
  item->Name = "Local" + std::to_string(Count());
  items_.push_back(std::move(item));
  Changed();
  return items_.back().get();
}

void TXTerrainLocalParamsCollection::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Later items move down one index, but pointers to them stay valid because each is allocated on
  // its own.
  items_.erase(items_.begin() + index);
  Changed();
}

void TXTerrainLocalParamsCollection::Clear() {
  // An empty list stays silent, so the callback is not told 0 twice in a row.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

int32_t TXTerrainLocalParamsCollection::IndexOf(const TXTerrainLocalParamsItem* item) const {
  // Compares addresses, so an equal copy or an item of the same name is not found.
  for (int32_t i = 0; i < Count(); ++i)
    if (item && items_[size_t(i)].get() == item) return i;
  return -1;
}

TXTerrainLocalParamsItem* TXTerrainLocalParamsCollection::FindByName(const std::string& name) const {
  for (const auto& item : items_)
    if (SameText(item->Name, name)) return item.get();
  return nullptr;
}

void TXTerrainLocalParamsCollection::Assign(const TXTerrainLocalParamsCollection& source) {
  // Without this test, assigning a collection to itself would empty it before the copying starts.
  if (&source == this) return;
  // Clears the vector directly, not through Clear, so that the callback hears only the final
  // count.
  items_.clear();
  for (const auto& item : source.items_) items_.push_back(std::make_unique<TXTerrainLocalParamsItem>(*item));
  Changed();
}

void TXTerrainLocalParamsCollection::LoadFromFile(const std::string& fileName) {
  if (std::unique_ptr<TStream> stream = OpenParamsFile(fileName)) LoadFromStream(stream.get());
}

void TXTerrainLocalParamsCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  // Replacing two kinds by three reports 0, 1, 2 and 3 in turn. Pointers to the old items, such as
  // those set by the climatic zones' Resolve, end here.
  Clear();
  const TKRTParserStruct* kinds =
      document.SectionCount() > 0 ? document.GetSection(0)->FindPath("LocalTerrainParams") : nullptr;
  if (!kinds) return;
  for (const TKRTParserStruct* k : kinds->Children()) {
    // Add has already called the callback, which therefore sees the item with its initial values
    // and not those from the file.
    TXTerrainLocalParamsItem& item = *Add();
    item.Name = k->ReadString("Name", item.Name);
    item.HillPointsDensity = k->ReadSingle("HillPointsDensity", 0);
    item.MaxHillsHeight = k->ReadSingle("MaxHillsHeight", 0);
    item.HillsHeightFactor = k->ReadSingle("HillsHeightFactor", 0);
    item.GlobalMixFactor = k->ReadSingle("GlobalMixFactor", 0);
    item.LocalMixFactor = k->ReadSingle("LocalMixFactor", 0);
    item.OffsetRadius = k->ReadSingle("OffsetRadius", 0);
    item.SmoothLevel = k->ReadSingle("SmoothLevel", 0);
    item.SmoothPasses = k->ReadInteger("SmoothPasses", 0);
    // This key, "Name" and "CriticalPointsDist" keep the item's own value when missing; the others
    // fall to 0, so SmoothPasses becomes 0 and not 4.
    item.SmoothFactor = k->ReadSingle("SmoothFactor", item.SmoothFactor);
    item.MinHeight = k->ReadSingle("MinHeight", 0);
    item.MaxHeight = k->ReadSingle("MaxHeight", 0);
    item.CriticalPointsDist = k->ReadSingle("CriticalPointsDist", item.CriticalPointsDist);
  }
}

}  // namespace engine
