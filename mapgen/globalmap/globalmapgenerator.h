// The global map generator: the parameters of the strategic map, read from
// the file the resource configuration names ("GlobalMapSettingsFileName"),
// a seeded key of its own, which the project's decal-set manager steps for
// every decal strip it lays, the river map that scripts query, its tile
// smoothing list and the town types.
//
// The global map itself (towns, roads, rivers, forests, bridges, water) is
// not generated: its file names and parameters are data only.
//
// Sections: TXRiverColor | TXTownType | TXGlobalMapGenerator
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TKRTParserStruct;
class TXTileSmoothList;

// ---------------------------------------------------------------------------
// TXRiverColor

// The river width a colour of the river pictures stands for.
struct TXRiverColor {
  int32_t MinWidth = -1;
  int32_t MaxWidth = -1;
  int32_t Color = 0;  // red + green x 256 + blue x 65536
};

// ---------------------------------------------------------------------------
// TXTownType

class TXTownType : public TObject {
 public:
  ENGINE_CLASS(TXTownType)
  std::string Name;
  bool MakeRoad = true;
  float Size = 0;
  float ChildRadius = 0;
};

// The town types (owned).
class TXTownTypeCollection : public TObject {
 public:
  ENGINE_CLASS(TXTownTypeCollection)
  TXProject* Project = nullptr;  // not owned
  std::vector<std::unique_ptr<TXTownType>> Items;
};

// ---------------------------------------------------------------------------
// TXGlobalMapGenerator

class TXGlobalMapGenerator : public IXGlobalMapGenerator {
 public:
  ENGINE_CLASS(TXGlobalMapGenerator)
  // The river map's extent; nothing resizes it.
  static constexpr int32_t DefaultRiverMapSize = 512;

  TXGlobalMapGenerator();
  ~TXGlobalMapGenerator() override;

  // Also the project of the smoothing list and the town types; makes this
  // object the project decal-set manager's source of random numbers.
  void SetProject(TXProject* project) override;
  void LoadSettings(const std::string& fileName) override { LoadFromFile(fileName); }

  // Reads the first section of the file: every setting with its default
  // (most keep their value when the key is missing; the file names, the
  // height bounds and the map size fall back to empty and 0), then the
  // river colours. A missing file, or a name outside the game folder
  // (logged), changes nothing.
  void LoadFromFile(const std::string& fileName);
  void LoadFromNode(const TKRTParserStruct& node);

  // The river map's value at (row, col): -1 outside MapWidth x MapHeight
  // and outside the river map itself (the loader may change the size
  // without resizing the map).
  int32_t RiverMapValue(int32_t row, int32_t col) const;
  // Sets a value inside the river map; ignored outside.
  void SetRiverMapValue(int32_t row, int32_t col, int32_t value);
  int32_t RiverMapRows() const { return riverRows_; }
  int32_t RiverMapCols() const { return riverCols_; }

  TXTileSmoothList& TileSmoothList() const { return *tileSmoothList_; }
  TXTownTypeCollection& TownTypes() const { return *townTypes_; }

  // The seeded key (see base/maths/seededrandom.h): at creation a random number
  // below 2147483647.
  int64_t RandKey = 0;

  // --- Settings (file keys of the same names)
  std::string TileCoverFileName, HeightDataFileName, SurfaceFileName, DepthDataFileName, TileSmoothListFileName,
      TownTypesFileName, FractionsFileName, GlobalCoverFileName, DecalPositionsFileName, UnpreparedRiversFileName,
      RiverMapFileName, ForestPatternsFileName, ForestMapFileName, TileChallengeFileName, ForestTileChallengeFileName,
      RiverKeyPointsFileName, OutputDataFileName;
  float MinHeight = 0, MaxHeight = 0, MaxDepth = 0;
  int32_t MapWidth = DefaultRiverMapSize, MapHeight = DefaultRiverMapSize;
  float SharpFactor = 0;
  int32_t SmoothPasses = 0, TileSmoothPasses = 0, TownFailCount = 0;
  std::string TownPlayerName, TownPlayerRace, ForestPlayerName, ForestPlayerRace, BridgePlayerName, BridgePlayerRace,
      TownRoadName, VillageRoadName;
  bool IsAddWater = false;
  bool IsGenerateTerrain = true, IsAddPatterns = true, IsAddTowns = true, IsAddRoads = true, IsAddRivers = true,
       IsResetHeightField = true, IsAddForest = true;
  bool NoIntersect = false;
  bool UpdateTerrain = true;
  bool LoadRivers = false, GetRiverPoints = false;
  float RoadFactor = 3.4e38f;
  int32_t WaterBlocks = 1;
  float WaterOffset = 0;
  int32_t WaterSmoothPasses = 0;
  float WaterSmoothFactor = 0, WaterSmoothRadius = 0;
  float RiverPointsDistance = 3.4e38f;
  int32_t WaterCollisionTag = 0;
  float RiverMinPlateauRadius = 0, RiverPlateauFactor = 0, RiverDepthFactor = 0, RiverSmRadiusFactor = 0,
        RiverSmPassesFactor = 0, TileChallengeFactor = 0;
  int32_t FieldsRedColor = 0;
  float TownSmoothRadiusFactor = 0, TownSmoothFactor = 0;
  int32_t TownSmoothPasses = 0;
  float StraightRoadDistance = 0;
  float MinBridgeDistance = 3.4e38f;
  int32_t RoadFailCount = 0;
  float BridgeCollapseDist = 0, MinBridgeAngle = 0;
  float RiverDecalCurve = 3.4e38f;
  float RoadWaterFactor = 0;
  float RoadTerrainMaxAngle = 90;
  // Colours as red + green x 256 + blue x 65536 ("<Name>.Red" ...).
  int32_t RiverColor = 0, EndRiverColor = 0, BgColor = 0, UnrecognizedColor = 0;
  std::vector<TXRiverColor> RiverColors;  // node "RiverColors"

  // --- State of a global map generation
  int32_t LastBridgeIndex = -1, LastDecalIndex = -1;
  float WaterMinY = 0, WaterMaxY = 0;
  int32_t RiverDecalFirstInd = -1, RiverDecalLastInd = -1;

 private:
  std::unique_ptr<TXTileSmoothList> tileSmoothList_;
  std::unique_ptr<TXTownTypeCollection> townTypes_;
  int32_t riverRows_ = 0, riverCols_ = 0;
  std::vector<int32_t> riverMap_;  // riverRows_ x riverCols_, row-major
};

}  // namespace engine
