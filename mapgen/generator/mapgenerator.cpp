#include "mapgen/generator/mapgenerator.h"

#include "base/seededrandom.h"
#include "mapgen/patterns/patterns.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "project/map/map.h"
#include "project/project.h"

namespace engine {

TXMapGenerator::TXMapGenerator()
    : RandKey(PlatformRandomKey()),
      castleGenerator_(std::make_unique<TXCastleGenerator>()),
      tileSmoothList_(std::make_unique<TXTileSmoothList>()) {
  GlobalParams.Parent = this;
  castleGenerator_->Key = &RandKey;
  TerrainParamsCollection.OnCountChanged = [this](int32_t count) {
    KindMinimums.assign(size_t(count), 0);
    KindMaximums.assign(size_t(count), 0);
  };
}

TXMapGenerator::~TXMapGenerator() = default;

void TXMapGenerator::SetProject(TXProject* project) {
  IXMapGenerator::SetProject(project);
  castleGenerator_->SetProject(project);
  tileSmoothList_->SetProject(project);
  ClimaticZonesCollection.Project = project;
  ClimaticZoneParamsList.Project = project;
}

void TXMapGenerator::LoadSectionFiles() {
  tileSmoothList_->LoadFromFile(GlobalParams.TileSmoothListFileName);
  // The castle generator finds the castle types, patterns and decal sets
  // the project holds now.
  castleGenerator_->SetProject(Project());
  castleGenerator_->LoadFromFile(GlobalParams.CastlesFileName);
}

void TXMapGenerator::ResolveZones() {
  TXProject* project = Project();
  const TXSeasonSet* seasons = project ? project->Map().SeasonSet : nullptr;
  const auto* patterns = project ? dynamic_cast<const TXPatternCollection*>(&project->PatternCollection()) : nullptr;
  ClimaticZonesCollection.Resolve(seasons, TerrainParamsCollection, patterns);
}

void TXMapGenerator::LoadGlobalParams(const std::string& fileName) { GlobalParams.LoadFromFile(fileName); }

void TXMapGenerator::LoadLocalParams(const std::string& fileName) { TerrainParamsCollection.LoadFromFile(fileName); }

void TXMapGenerator::LoadMapCover(const std::string& fileName) {
  ClimaticZonesCollection.LoadFromFile(fileName);
  ResolveZones();
}

void TXMapGenerator::SelectZone(const std::string& name) {
  ClimaticZonesCollection.SetCurrentIndex(ClimaticZonesCollection.IndexOfName(name));
}

void TXMapGenerator::SelectPreset(const std::string& name) {
  if (TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone())
    zone->TerrainLocalPresetList.SetCurrentName(name);
}

void TXMapGenerator::SetCastleTypeName(const std::string& name) {
  castleGenerator_->CurrentCastleTypeName = name;
  GlobalParams.IsAddCastles = !name.empty();
}

}  // namespace engine
