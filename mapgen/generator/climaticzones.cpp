/*
 * Turns the "ClimaticZones" node of a map cover file into zones and links them to the tiles,
 * patterns and local kinds they name. Loading stores names and numbers only, so each tile index
 * stays -1 and each pointer stays null until Resolve looks the names up. Resolve therefore has to
 * follow the loading of the zones and of the collections it is given, and has to run again once
 * those are replaced. The zones own their covers, presets and tile zones, while the looked-up
 * kinds and patterns belong to other collections. A separate list at the end answers queries by
 * tile, height and angle.
 */
#include "mapgen/generator/climaticzones.h"

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "content/tiles/seasons.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/patterns/patterns.h"
#include "terrain/grid/terrainsets.h"

namespace engine {

namespace {

// The position is the season number: it is cast to TXSeasonType and indexes both the tile arrays
// and LightPatterns, so the order must not change. The words are also file keys, as tile name
// prefixes and as the child nodes of "LightPatterns".
const char* const kSeasonNames[4] = {"Summer", "Autumn", "Winter", "Spring"};

// Builds each key from the season word, so season 0 reads "SummerTileName" and season 3
// "SpringTileName". Only Name is set here; Index waits for ResolveSeasonTiles.
void ReadSeasonTiles(const TKRTParserStruct& node, TXSeasonTiles& tiles) {
  for (int32_t s = 0; s < 4; ++s)
    tiles[size_t(s)].Name = node.ReadString(std::string(kSeasonNames[s]) + "TileName", "");
}

// The index of the tile name in the terrain set of that season; -1.
int32_t SeasonTileIndex(const TXSeasonSet* seasonSet, int32_t season, const std::string& name) {
  if (!seasonSet) return -1;
  // The cast gives null both for a season without a set and for a set of another type, so both end
  // as -1.
  const auto* set = dynamic_cast<const TXTerrainSet*>(seasonSet->GetTerrainSet(TXSeasonType(season)));
  return set ? set->IndexOfBlockName(name) : -1;
}

// Index is written for every season, found or not, so a second run leaves no index from an earlier
// season set.
void ResolveSeasonTiles(const TXSeasonSet* seasonSet, TXSeasonTiles& tiles) {
  for (int32_t s = 0; s < 4; ++s) tiles[size_t(s)].Index = SeasonTileIndex(seasonSet, s, tiles[size_t(s)].Name);
}

// One of count matching entries, picked as the scripts' zone queries do:
// 0 keeps the first.
int32_t PickMatch(int32_t count) {
  const int32_t r = CosmeticRandomInt(count);
  return r == 0 ? 0 : r - 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pattern covers

TXPatternLocalZone* TXPatternCover::FindLocalZone(const std::string& localItemName) const {
  // The first match in file order wins, so a later zone for the same kind is never reached.
  for (const auto& zone : LocalZones)
    if (SameText(zone->LocalItemName, localItemName)) return zone.get();
  return nullptr;
}

// Some keys fall back to a fixed value and others to what the member already holds. A cover
// without "MaxAngle" thus gets 0, not the initial 90, while one without "MinDeltaHeight" keeps
// -100.
void TXPatternCover::LoadFromNode(const TKRTParserStruct& node) {
  PatternName = node.ReadString("PatternName", "");
  Name = node.ReadString("Name", Name);
  MinHeight = node.ReadSingle("MinHeight", 0);
  MaxHeight = node.ReadSingle("MaxHeight", 0);
  Frequency = node.ReadSingle("Frequency", 0);
  MaxMapCount = node.ReadInteger("MaxMapCount", 0);
  MaxBorderCount = node.ReadInteger("MaxBorderCount", 0);
  MinAngle = node.ReadSingle("MinAngle", 0);
  MaxAngle = node.ReadSingle("MaxAngle", 0);
  MinDeltaHeight = node.ReadSingle("MinDeltaHeight", MinDeltaHeight);
  MaxDeltaHeight = node.ReadSingle("MaxDeltaHeight", MaxDeltaHeight);
  MinObjectAngle = node.ReadSingle("MinObjectAngle", MinObjectAngle);
  MaxObjectAngle = node.ReadSingle("MaxObjectAngle", MaxObjectAngle);
  OnMap = node.ReadBoolean("OnMap", false);
  OnBorder = node.ReadBoolean("OnBorder", false);
  NoIntersect = node.ReadBoolean("NoIntersect", false);
  NoObjectsOnBorder = node.ReadBoolean("NoObjectsOnBorder", false);
  BorderIntersect = node.ReadBoolean("BorderIntersect", true);
  ObjectAngleEnabled = node.ReadBoolean("ObjectAngleEnabled", false);
  LastStand = node.ReadBoolean("LastStand", false);
  RandomAngle = node.ReadBoolean("RandomAngle", true);
  Hint = node.ReadString("Hint", Hint);
  // "MaxCount" stands for whichever limit the cover leaves at 0.
  const int32_t maxCount = node.ReadInteger("MaxCount", 0);
  // This needs OnBorder, OnMap and both limits to be read already. With OnMap set, OnBorder unset,
  // "MaxCount" 12 and neither limit given, MaxMapCount becomes 12 and MaxBorderCount stays 0. A
  // limit given as 5 stays 5.
  if (OnBorder && MaxBorderCount == 0) MaxBorderCount = maxCount;
  if (OnMap && MaxMapCount == 0) MaxMapCount = maxCount;
  if (const TKRTParserStruct* zones = node.FindPath("Pattern Local Zones"))
    for (const TKRTParserStruct* z : zones->Children()) {
      auto& zone = *LocalZones.emplace_back(std::make_unique<TXPatternLocalZone>());
      zone.LocalItemName = z->ReadString("LocalItemName", "");
      zone.Frequency = z->ReadSingle("Frequency", 0);
    }
}

// ---------------------------------------------------------------------------
// Presets

TXTerrainLocalPreset* TXTerrainLocalPresetList::Get(int32_t index) const {
  // The range check is what lets a CurrentIndex of -1 mean "no preset", as CurrentPreset passes
  // the index on unchecked.
  return index >= 0 && index < Count() ? presets_[size_t(index)].get() : nullptr;
}

// The list keeps ownership. The pointer outlasts later calls of Add, because the vector moves only
// its unique_ptrs and not the presets.
TXTerrainLocalPreset* TXTerrainLocalPresetList::Add() {
  presets_.push_back(std::make_unique<TXTerrainLocalPreset>());
  return presets_.back().get();
}

int32_t TXTerrainLocalPresetList::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(presets_[size_t(i)]->Name, name)) return i;
  return -1;
}

std::string TXTerrainLocalPresetList::CurrentName() const {
  const TXTerrainLocalPreset* preset = CurrentPreset();
  return preset ? preset->Name : std::string();
}

void TXTerrainLocalPresetList::SetCurrentName(const std::string& name) {
  if (const int32_t i = IndexOfName(name); i >= 0) CurrentIndex = i;
}

// ---------------------------------------------------------------------------
// Zones

void TXClimaticZoneItem::LoadFromNode(const TKRTParserStruct& node) {
  Name = node.ReadString("Name", "");
  // Entries are appended, so the zone is expected to be new, as LoadFromStream makes it. A node
  // that is absent leaves its list empty.
  if (const TKRTParserStruct* zones = node.FindPath("HeightTileZones"))
    for (const TKRTParserStruct* z : zones->Children()) {
      auto& zone = *HeightTileZones.emplace_back(std::make_unique<TXHeightTileZoneItem>());
      // The zone is already in the list here, hence the - 1: the first unnamed zone becomes
      // "HeightZone0".
      zone.Name = z->ReadString("Name", "HeightZone" + std::to_string(HeightTileZones.size() - 1));
      zone.MinHeight = z->ReadSingle("MinHeight", 0);
      zone.MaxHeight = z->ReadSingle("MaxHeight", 0);
      if (const TKRTParserStruct* tiles = z->FindPath("Tiles"))
        for (const TKRTParserStruct* t : tiles->Children()) {
          auto& cover = *zone.TileCovers.emplace_back(std::make_unique<TXTileCoverItem>());
          cover.Frequency = t->ReadSingle("Frequency", 0);
          ReadSeasonTiles(*t, cover.Tiles);
        }
    }
  if (const TKRTParserStruct* zones = node.FindPath("AngleTileZones"))
    for (const TKRTParserStruct* z : zones->Children()) {
      auto& zone = *AngleTileZones.emplace_back(std::make_unique<TXAngleTileZoneItem>());
      zone.MinAngle = z->ReadSingle("MinAngle", 0);
      zone.MaxAngle = z->ReadSingle("MaxAngle", 0);
      // Without the key the probability is 0, although a newly made zone starts at 1.
      zone.Probability = z->ReadSingle("Probability", 0);
      ReadSeasonTiles(*z, zone.Tiles);
    }
  if (const TKRTParserStruct* covers = node.FindPath("PatternCovers"))
    for (const TKRTParserStruct* c : covers->Children())
      PatternCovers.emplace_back(std::make_unique<TXPatternCover>())->LoadFromNode(*c);
  if (const TKRTParserStruct* presets = node.FindPath("LocalPresets"))
    for (const TKRTParserStruct* p : presets->Children()) {
      // Adding a preset does not select it; CurrentIndex stays -1 until SetCurrentIndex of the
      // collection picks this zone.
      TXTerrainLocalPreset& preset = *TerrainLocalPresetList.Add();
      preset.Name = p->ReadString("Name", "");
      preset.Red = p->ReadInteger("Color.Red", 0);
      preset.Green = p->ReadInteger("Color.Green", 0);
      preset.Blue = p->ReadInteger("Color.Blue", 0);
      if (const TKRTParserStruct* params = p->FindPath("LocalParams"))
        for (const TKRTParserStruct* e : params->Children()) {
          auto& entry = *preset.Params.emplace_back(std::make_unique<TXTerrainLocalParams>());
          entry.ItemName = e->ReadString("ItemName", "");
          entry.MapFrequency = e->ReadSingle("MapFrequency", 0);
          entry.BorderFrequency = e->ReadSingle("BorderFrequency", 0);
          // Both flags start as true in a new entry, but a missing key turns them off.
          entry.OnMap = e->ReadBoolean("OnMap", false);
          entry.OnBorder = e->ReadBoolean("OnBorder", false);
        }
    }
  // The lists are filled by season number, whatever order the children have in the file. A season
  // without a node keeps an empty list.
  if (const TKRTParserStruct* lights = node.FindPath("LightPatterns"))
    for (int32_t s = 0; s < 4; ++s)
      if (const TKRTParserStruct* season = lights->FindPath(kSeasonNames[s]))
        for (const TKRTParserStruct* l : season->Children())
          LightPatterns[size_t(s)].push_back({l->ReadString("ID", ""), l->ReadSingle("Frequency", 0)});
}

TXClimaticZoneItem* TXClimaticZonesCollection::Get(int32_t index) const {
  return index >= 0 && index < Count() ? zones_[size_t(index)].get() : nullptr;
}

TXClimaticZoneItem* TXClimaticZonesCollection::Add() {
  zones_.push_back(std::make_unique<TXClimaticZoneItem>());
  return zones_.back().get();
}

// Destroys the zones with everything they own, so pointers taken from Get, Add or CurrentZone must
// not be used afterwards.
void TXClimaticZonesCollection::Clear() { zones_.clear(); }

// Selecting a zone resets its preset even when that zone was current already, so a caller who
// wants another preset has to choose the zone first and the preset after it.
void TXClimaticZonesCollection::SetCurrentIndex(int32_t index) {
  currentIndex_ = index;
  if (TXClimaticZoneItem* zone = Get(index))
    zone->TerrainLocalPresetList.CurrentIndex = zone->TerrainLocalPresetList.Count() > 0 ? 0 : -1;
}

int32_t TXClimaticZonesCollection::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(zones_[size_t(i)]->Name, name)) return i;
  return -1;
}

void TXClimaticZonesCollection::LoadFromFile(const std::string& fileName) {
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXClimaticZonesCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  // The old zones go before the content is checked, so a document with no section or no
  // "ClimaticZones" node leaves the collection empty.
  Clear();
  if (document.SectionCount() == 0) return;
  if (const TKRTParserStruct* zones = document.GetSection(0)->FindPath("ClimaticZones"))
    for (const TKRTParserStruct* z : zones->Children()) Add()->LoadFromNode(*z);
}

void TXClimaticZonesCollection::Resolve(const TXSeasonSet* seasonSet, const TXTerrainLocalParamsCollection& localParams,
                                        const TXPatternCollection* patterns) {
  // Tiles are looked up by name for all four seasons at once, so a change of season needs no new
  // lookup.
  for (const auto& zone : zones_) {
    for (const auto& height : zone->HeightTileZones)
      for (const auto& cover : height->TileCovers) ResolveSeasonTiles(seasonSet, cover->Tiles);
    for (const auto& angle : zone->AngleTileZones) ResolveSeasonTiles(seasonSet, angle->Tiles);
  }
  // The entries point straight into localParams. Clearing, reloading or assigning that collection
  // destroys its items, and Resolve must then run again before Item is used.
  for (const auto& zone : zones_)
    for (int32_t p = 0; p < zone->TerrainLocalPresetList.Count(); ++p)
      for (const auto& entry : zone->TerrainLocalPresetList.Get(p)->Params)
        entry->Item = localParams.FindByName(entry->ItemName);
  // Without a pattern collection each Pattern is set to null, which also drops pointers left by an
  // earlier run.
  for (const auto& zone : zones_)
    for (const auto& cover : zone->PatternCovers)
      cover->Pattern = patterns ? patterns->FindPattern(cover->PatternName) : nullptr;
  for (const auto& zone : zones_)
    for (const auto& cover : zone->PatternCovers)
      for (const auto& local : cover->LocalZones) local->Item = localParams.FindByName(local->LocalItemName);
  // Only a negative index is replaced. With index 2 chosen, a later Resolve keeps zone 2 and its
  // current preset.
  if (currentIndex_ < 0 && Count() > 0) SetCurrentIndex(0);
}

// ---------------------------------------------------------------------------
// TXClimaticZoneParamsList

void TXClimaticZoneParamsList::Prepare(const TXSeasonSet* seasonSet) {
  const int32_t season = seasonSet ? int32_t(seasonSet->DefaultIndex()) : 0;
  // Only one season's indices are stored, unlike in the zones above. A name the set lacks still
  // adds -1, which keeps the indices in step with the names.
  for (TEntry& entry : Entries)
    for (const std::string& name : entry.TileNames)
      entry.TileIndices.push_back(SeasonTileIndex(seasonSet, season, name));
}

int32_t TXClimaticZoneParamsList::ZoneIndexByTile(int32_t tile) const {
  std::vector<int32_t> matches;
  for (int32_t i = 0; i < int32_t(Entries.size()); ++i)
    for (int32_t t : Entries[size_t(i)].TileIndices)
      if (t == tile) {
        // The break counts an entry once even if it lists the tile twice, so repeated names do not
        // raise its chance of being picked.
        matches.push_back(i);
        break;
      }
  if (matches.empty()) return 0;
  const int32_t r = CosmeticRandomInt(int32_t(matches.size()));
  return r == 0 ? 0 : matches[size_t(r - 1)];
}

int32_t TXClimaticZoneParamsList::PresetByParams(int32_t zone, float minHeight, float maxHeight, float angle) const {
  if (zone < 0 || zone >= int32_t(Entries.size())) return -1;
  std::vector<int32_t> matches;
  // The whole height range must fit inside the sub-entry, ends included. For heights 0 to 50 and
  // angles 0 to 30, a query of 10, 40 and angle 30 matches, while 10, 60 and 30 fails because 60
  // exceeds 50.
  for (const TSubEntry& sub : Entries[size_t(zone)].SubEntries)
    if (sub.MinHeight <= minHeight && maxHeight <= sub.MaxHeight && sub.MinAngle <= angle && angle <= sub.MaxAngle)
      matches.push_back(sub.Preset);
  if (matches.empty()) return -1;
  return matches[size_t(PickMatch(int32_t(matches.size())))];
}

}  // namespace engine
