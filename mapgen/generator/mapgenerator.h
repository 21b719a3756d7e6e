// The map generator ("TXMapGenerator"): its parameter files, climatic
// zones, tile smoothing list and castle generator, loaded by the project's
// resource configuration in that order (global parameters, local
// parameters, map cover). Its seeded key (RandKey) is the one every random
// decision of a generation draws from, the castle generator's included.
// Generating a map is not built yet: a request leaves the new empty map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapgen/generator/castlegenerator.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/generatorparams.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TXTileSmoothList;

class TXMapGenerator : public IXMapGenerator {
 public:
  ENGINE_CLASS(TXMapGenerator)
  TXMapGenerator();
  ~TXMapGenerator() override;

  TXGlobalParams GlobalParams;
  TXTerrainLocalParamsCollection TerrainParamsCollection;
  TXClimaticZonesCollection ClimaticZonesCollection;
  TXClimaticZoneParamsList ClimaticZoneParamsList;
  TXCastleGenerator& CastleGenerator() const { return *castleGenerator_; }
  TXTileSmoothList& TileSmoothList() const { return *tileSmoothList_; }
  // The generation's key.
  int64_t RandKey = 0;
  // Per local kind a minimum and a maximum (scratch values of the height
  // stages), sized with the kinds.
  std::vector<float> KindMinimums, KindMaximums;

  // The tile smoothing list and the castle data of the global parameters'
  // current file names (called after each section of the global file).
  void LoadSectionFiles();
  // Resolves the zones against the project's map, local kinds and patterns.
  void ResolveZones();

  // --- IXMapGenerator
  void SetProject(TXProject* project) override;
  void LoadGlobalParams(const std::string& fileName) override;
  void LoadLocalParams(const std::string& fileName) override;
  void LoadMapCover(const std::string& fileName) override;
  void SelectZone(const std::string& name) override;
  void SelectPreset(const std::string& name) override;
  int32_t CellCount() const override { return GlobalParams.CellsResolution; }
  void SetCellCount(int32_t count) override { GlobalParams.SetCellsResolution(count); }
  // The castle type of the next generation; castles are added when it is
  // not empty.
  void SetCastleTypeName(const std::string& name) override;
  void SetRandomKey(int64_t key) override { RandKey = key; }
  std::string PlayerName() const override { return GlobalParams.PatternPlayerName; }
  std::string RaceName() const override { return GlobalParams.PatternPlayerRace; }

 private:
  std::unique_ptr<TXCastleGenerator> castleGenerator_;
  std::unique_ptr<TXTileSmoothList> tileSmoothList_;
};

}  // namespace engine
