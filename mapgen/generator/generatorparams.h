// The map generator's parameter files: the global parameters (one set of
// values for every generation) and the local terrain kinds that coarse
// cells of a map are given.
//
// Global parameters file: every section is read in order; a key missing
// from a section resets its value to 0, empty or False, so the last section
// decides. After each section the map generator loads the tile smoothing
// list and the castle generator's data from the section's file names.
//
// Local parameters file: the first section's node "LocalTerrainParams",
// one child per kind.
//
// Sections: TXGlobalParams | TXTerrainLocalParamsItem / collection
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class TStream;
class TXMapGenerator;

// ---------------------------------------------------------------------------
// TXGlobalParams

struct TXGlobalParams {
  // The cells along a map's side the files may ask for: the cell table
  // grows with the square of three times this, and the map is divided by
  // it.
  static constexpr int32_t MinCellsResolution = 1, MaxCellsResolution = 64;

  TXMapGenerator* Parent = nullptr;  // loads the files each section names
  int32_t Size = 128;
  float StartRange = 5.0f;  // never read from the file
  float Sharpness = 0.7f;
  float TileChangeFactor = 0.3f;
  float FrequencyFactor = 1.0f;
  int32_t CellsResolution = 5;
  int32_t FailStandCount = 20;
  int32_t DefaultMapSize = 256;
  int32_t TileSmoothPasses = 0;
  std::string TileSmoothListFileName;
  std::string CastlesFileName;
  std::string PatternPlayerName, PatternPlayerRace;
  std::string CastlePlayerName, CastlePlayerRace;
  std::string CastlePatternsPlayerName, CastlePatternsPlayerRace;
  bool IsAddCastles = false;
  float CastlePlateauFactor = 1.0f;
  std::string CastleTypeName;
  // Worked out before each generation.
  int32_t AllCellsResolution = 0, MinCellIndex = 0, MaxCellIndex = 0;

  // A missing file changes nothing.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);
  // A value outside MinCellsResolution .. MaxCellsResolution is refused
  // with a log line (the value held stays); False then.
  bool SetCellsResolution(int32_t value);
};

// ---------------------------------------------------------------------------
// Local terrain kinds

struct TXTerrainLocalParamsItem {
  std::string Name;  // "Local" + its index when made
  float HillPointsDensity = 0.0008f;
  float MaxHillsHeight = 20.0f;
  float HillsHeightFactor = 1.0f;
  float GlobalMixFactor = 0.3f;
  float LocalMixFactor = 0.7f;
  float OffsetRadius = 16.0f;
  float SmoothLevel = 0.008f;
  int32_t SmoothPasses = 4;
  float SmoothFactor = 1.0f;
  float MinHeight = 0, MaxHeight = 0;
  float CriticalPointsDist = 0;

  // Name and the twelve values.
  void Assign(const TXTerrainLocalParamsItem& source) { *this = source; }
};

class TXTerrainLocalParamsCollection {
 public:
  TXTerrainLocalParamsCollection() = default;
  TXTerrainLocalParamsCollection(const TXTerrainLocalParamsCollection&) = delete;
  TXTerrainLocalParamsCollection& operator=(const TXTerrainLocalParamsCollection&) = delete;

  // Told the new count whenever an item is added or removed (the map
  // generator sizes its per-kind work arrays by it).
  std::function<void(int32_t count)> OnCountChanged;

  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside 0..Count-1.
  TXTerrainLocalParamsItem* Get(int32_t index) const;
  // A new item with the initial values, named "Local" + its index.
  TXTerrainLocalParamsItem* Add();
  void Delete(int32_t index);
  void Clear();
  // -1 when not in the collection (nullptr included).
  int32_t IndexOf(const TXTerrainLocalParamsItem* item) const;
  // The first item of that Name, ignoring case; nullptr.
  TXTerrainLocalParamsItem* FindByName(const std::string& name) const;
  // Made equal to source, item by item.
  void Assign(const TXTerrainLocalParamsCollection& source);

  // A missing file changes nothing; otherwise the items are replaced by
  // the children of the first section's "LocalTerrainParams" (none without
  // it).
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);

 private:
  void Changed();
  std::vector<std::unique_ptr<TXTerrainLocalParamsItem>> items_;
};

}  // namespace engine
