// Climatic zones: what a generated map looks like. A zone says which tiles
// cover which height bands and slopes (a tile per season), which terrain
// patterns may be scattered and how often, which mixes of local terrain
// kinds (presets) exist and which light patterns suit each season. One zone
// and one of its presets are chosen for every generation.
//
// Map cover file: the first section's node "ClimaticZones", one child per
// zone with "Name" and the nodes "HeightTileZones" (each with "Tiles"),
// "AngleTileZones", "PatternCovers" (each with "Pattern Local Zones"),
// "LocalPresets" (each with "LocalParams") and "LightPatterns" (children
// "Summer", "Autumn", "Winter", "Spring"). Season tile names are the keys
// "SummerTileName" .. "SpringTileName".
//
// Sections: season tiles | tile zones | pattern covers | presets | light
// patterns | TXClimaticZoneItem / collection | TXClimaticZoneParamsList
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/mapgendata.h"

namespace engine {

class TKRTParserStruct;
class TStream;
class TXPattern;
class TXPatternCollection;
class TXProject;
class TXSeasonSet;
class TXTerrainLocalParamsCollection;
struct TXTerrainLocalParamsItem;

// ---------------------------------------------------------------------------
// Season tiles

// A tile of one season: its name and its index in that season's terrain
// set (-1 until resolved, and when the set lacks it).
struct TXSeasonTile {
  int32_t Index = -1;
  std::string Name;
};
// In the order of the season type: Summer, Autumn, Winter, Spring.
using TXSeasonTiles = std::array<TXSeasonTile, 4>;

// ---------------------------------------------------------------------------
// Tile zones

struct TXTileCoverItem {
  float Frequency = 0;
  TXSeasonTiles Tiles;
};

// Applies to heights h above the map's lowest point with MinHeight < h <
// MaxHeight.
struct TXHeightTileZoneItem {
  std::string Name;  // "HeightZone" + its index when made
  float MinHeight = 0, MaxHeight = 0;
  std::vector<std::unique_ptr<TXTileCoverItem>> TileCovers;
};

struct TXAngleTileZoneItem {
  float MinAngle = 0, MaxAngle = 0;  // degrees
  float Probability = 1.0f;
  TXSeasonTiles Tiles;
};

// ---------------------------------------------------------------------------
// Pattern covers

// The cover's frequency inside coarse cells of one local kind.
struct TXPatternLocalZone {
  std::string LocalItemName;
  TXTerrainLocalParamsItem* Item = nullptr;  // resolved; not owned
  float Frequency = 0;
};

// A terrain pattern that may be scattered, with its limits.
struct TXPatternCover {
  std::string PatternName;
  std::string Name = "Pattern Item";
  TXPattern* Pattern = nullptr;  // resolved; not owned
  float MinHeight = 0, MaxHeight = 0;
  float Frequency = 0;
  int32_t MaxMapCount = 2147483647, MaxBorderCount = 2147483647;
  float MinAngle = 0, MaxAngle = 90;
  float MinDeltaHeight = -100, MaxDeltaHeight = 100;
  float MinObjectAngle = 0, MaxObjectAngle = 90;
  bool OnMap = true, OnBorder = false;
  bool NoIntersect = false, NoObjectsOnBorder = false;
  bool BorderIntersect = true;
  bool ObjectAngleEnabled = false;
  bool LastStand = false;
  bool RandomAngle = true;
  // Work values of the placement.
  int32_t MapTarget = 0, BorderTarget = 0, MapPlaced = 0, BorderPlaced = 0;
  float MaxFrequency = 0;
  std::string Hint;
  std::vector<std::unique_ptr<TXPatternLocalZone>> LocalZones;

  // Ignoring case; nullptr.
  TXPatternLocalZone* FindLocalZone(const std::string& localItemName) const;
  void LoadFromNode(const TKRTParserStruct& node);
};

// ---------------------------------------------------------------------------
// Presets

// One local kind of a preset and how often cells take it.
struct TXTerrainLocalParams {
  std::string ItemName;
  TXTerrainLocalParamsItem* Item = nullptr;  // resolved; not owned
  float MapFrequency = 0, BorderFrequency = 0;
  bool OnMap = true, OnBorder = true;
};

// A mix of local kinds.
struct TXTerrainLocalPreset {
  std::string Name;
  int32_t Red = 0, Green = 0, Blue = 0;
  std::vector<std::unique_ptr<TXTerrainLocalParams>> Params;
};

class TXTerrainLocalPresetList {
 public:
  int32_t CurrentIndex = -1;

  int32_t Count() const { return int32_t(presets_.size()); }
  // nullptr outside 0..Count-1.
  TXTerrainLocalPreset* Get(int32_t index) const;
  TXTerrainLocalPreset* Add();
  void Clear() { presets_.clear(); }
  TXTerrainLocalPreset* CurrentPreset() const { return Get(CurrentIndex); }
  // Ignoring case; -1.
  int32_t IndexOfName(const std::string& name) const;
  // The current preset's Name, or empty.
  std::string CurrentName() const;
  // The first preset of that name (ignoring case) becomes current; an
  // unknown name changes nothing.
  void SetCurrentName(const std::string& name);

 private:
  std::vector<std::unique_ptr<TXTerrainLocalPreset>> presets_;
};

// ---------------------------------------------------------------------------
// Light patterns

struct TXLightPatternItem {
  std::string ID;  // a light pattern's name
  float Frequency = 0;
};
using TXLightPatternList = std::vector<TXLightPatternItem>;

// ---------------------------------------------------------------------------
// Zones

struct TXClimaticZoneItem {
  std::string Name;
  std::vector<std::unique_ptr<TXHeightTileZoneItem>> HeightTileZones;
  std::vector<std::unique_ptr<TXAngleTileZoneItem>> AngleTileZones;
  std::vector<std::unique_ptr<TXPatternCover>> PatternCovers;
  TXTerrainLocalPresetList TerrainLocalPresetList;
  TXPatternFreqs* ArmyPatterns = nullptr;           // never filled
  std::array<TXLightPatternList, 4> LightPatterns;  // per season

  void LoadFromNode(const TKRTParserStruct& node);
};

class TXClimaticZonesCollection {
 public:
  TXProject* Project = nullptr;  // not owned

  int32_t Count() const { return int32_t(zones_.size()); }
  // nullptr outside 0..Count-1.
  TXClimaticZoneItem* Get(int32_t index) const;
  TXClimaticZoneItem* Add();
  void Clear();
  int32_t CurrentIndex() const { return currentIndex_; }
  // A valid index also makes the zone's first preset current (-1 for a
  // zone without presets); any other value is only stored.
  void SetCurrentIndex(int32_t index);
  TXClimaticZoneItem* CurrentZone() const { return Get(currentIndex_); }
  // Ignoring case; -1.
  int32_t IndexOfName(const std::string& name) const;

  // A missing file changes nothing; otherwise the zones are replaced by
  // the children of the first section's "ClimaticZones".
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);
  // Season tiles from the season set's terrain sets (exact names),
  // preset entries and local zones from the local kinds, covers from the
  // patterns (nil where absent); then the first zone becomes current when
  // none is.
  void Resolve(const TXSeasonSet* seasonSet, const TXTerrainLocalParamsCollection& localParams,
               const TXPatternCollection* patterns);

 private:
  std::vector<std::unique_ptr<TXClimaticZoneItem>> zones_;
  int32_t currentIndex_ = -1;
};

// ---------------------------------------------------------------------------
// TXClimaticZoneParamsList

// Zone parameters scripts query by tile. Nothing fills the list, so the
// queries answer their defaults.
class TXClimaticZoneParamsList {
 public:
  struct TSubEntry {
    float MinHeight = 0, MaxHeight = 0, MinAngle = 0, MaxAngle = 0;
    int32_t Preset = -1;
  };
  struct TEntry {
    std::vector<std::string> TileNames;
    std::vector<int32_t> TileIndices;
    std::vector<TSubEntry> SubEntries;
  };

  TXProject* Project = nullptr;  // not owned
  std::vector<TEntry> Entries;

  // Every entry's tile indices from its names in the terrain set of the
  // season set's current season.
  void Prepare(const TXSeasonSet* seasonSet);
  // 0 without matching entries; else one of the matching entries, picked
  // at random (the first when the pick is 0).
  int32_t ZoneIndexByTile(int32_t tile) const;
  // -1 outside the entries or without a matching sub-entry; else the
  // preset of one of the matching sub-entries, picked the same way.
  int32_t PresetByParams(int32_t zone, float minHeight, float maxHeight, float angle) const;
};

}  // namespace engine
