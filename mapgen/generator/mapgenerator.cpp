/*
 * Runs a map generation on the terrain of the project, or on the target terrain when there is no
 * project. SetupSizes derives the extents and cell indices from the terrain and its border ring
 * and sizes the work grids; RunStages then fills the grids stage by stage and writes them into the
 * terrain. The stages share one random key that moves on with the draws, so reordering, adding or
 * dropping a draw changes what comes after it. The grids live only between Reset and FreeWork, and
 * Generate turns a failed allocation into an empty result and a log line.
 */
#include "mapgen/generator/mapgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "base/maths/seededrandom.h"
#include "content/races.h"
#include "content/tiles/seasons.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "objects/world/world.h"
#include "project/managers/editmanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {

// ---------------------------------------------------------------------------
// Grids

void TXHeightMap::TFree::operator()(float* p) const { std::free(p); }

// One negative side makes both 0, which leaves an empty map instead of a huge unsigned count. The
// old block goes before the new one is requested, so the two never take up memory together; the
// old values are lost even when the size is unchanged.
void TXHeightMap::Resize(int32_t sizeX, int32_t sizeZ, float value) {
  if (sizeX < 0 || sizeZ < 0) sizeX = sizeZ = 0;
  Free();
  const size_t count = size_t(sizeX) * size_t(sizeZ);
  if (count > 0) {
    // calloc hands out zeroed memory, so only a value other than 0 needs the Fill below. The block
    // must go back through std::free, which is what TFree does.
    values_.reset(static_cast<float*>(std::calloc(count, sizeof(float))));
    // Free has already set both sizes to 0 and the new ones are stored only after this check, so a
    // failed allocation leaves a valid empty map behind. Generate and SetCellCount catch the
    // exception.
    if (!values_) throw std::bad_alloc();
  }
  sizeX_ = sizeX;
  sizeZ_ = sizeZ;
  if (value != 0) Fill(value);
}

void TXHeightMap::Fill(float value) { std::fill_n(values_.get(), size_t(sizeX_) * size_t(sizeZ_), value); }

void TXHeightMap::Free() {
  values_.reset();
  sizeX_ = sizeZ_ = 0;
}

// ---------------------------------------------------------------------------
// TXMapGenerator

TXMapGenerator::TXMapGenerator()
    : RandKey(PlatformRandomKey()),
      castleGenerator_(std::make_unique<TXCastleGenerator>()),
      tileSmoothList_(std::make_unique<TXTileSmoothList>()) {
  // The parameters and the castle generator keep pointers into this object, and the callback below
  // captures it, so the generator must stay at one address for its whole life.
  GlobalParams.Parent = this;
  castleGenerator_->Key = &RandKey;
  // The two range arrays are indexed by a kind's place in the collection, so they follow its
  // count.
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

// Links the zones to the season set, the terrain kinds and the patterns; without a project the
// generator's own SeasonSet and TargetPatterns stand in. The links depend on what is loaded at the
// time of the call, so LoadMapCover, Prepare and RunStages each call it again.
void TXMapGenerator::ResolveZones() {
  TXProject* project = Project();
  const TXSeasonSet* seasons = project ? project->Map().SeasonSet : SeasonSet;
  const auto* patterns =
      project ? dynamic_cast<const TXPatternCollection*>(&project->PatternCollection()) : TargetPatterns;
  ClimaticZonesCollection.Resolve(seasons, TerrainParamsCollection, patterns);
}

void TXMapGenerator::LoadGlobalParams(const std::string& fileName) { GlobalParams.LoadFromFile(fileName); }

// Load the kinds before the map cover: LoadMapCover resolves its zones against this collection,
// while loading the kinds alone resolves nothing.
void TXMapGenerator::LoadLocalParams(const std::string& fileName) { TerrainParamsCollection.LoadFromFile(fileName); }

void TXMapGenerator::LoadMapCover(const std::string& fileName) {
  ClimaticZonesCollection.LoadFromFile(fileName);
  ResolveZones();
}

void TXMapGenerator::SelectZone(const std::string& name) {
  ClimaticZonesCollection.SetCurrentIndex(ClimaticZonesCollection.IndexOfName(name));
}

// Presets belong to a zone, so the zone must be selected first; without a current zone the call
// does nothing.
void TXMapGenerator::SelectPreset(const std::string& name) {
  if (TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone())
    zone->TerrainLocalPresetList.SetCurrentName(name);
}

// The name doubles as the switch: an empty one turns castles off for the next run.
void TXMapGenerator::SetCastleTypeName(const std::string& name) {
  castleGenerator_->CurrentCastleTypeName = name;
  GlobalParams.IsAddCastles = !name.empty();
}

// A count that SetCellsResolution turns down changes nothing. Otherwise the grids are made anew
// and every cell gets the first kind, so earlier cell assignments are lost. When memory runs out
// the grids are freed and the failure is logged, not thrown.
void TXMapGenerator::SetCellCount(int32_t count) {
  if (!GlobalParams.SetCellsResolution(count)) return;
  try {
    Reset();
    InitCellTypes();
  } catch (const std::bad_alloc&) {
    FreeWork();
    LogError("The map generator's work grids do not fit in memory");
  }
}

// Returns the message of the first limit broken, or an empty string when the request fits; the
// limits themselves are allowed values.
std::string TXMapGenerator::CheckRequest(int32_t width, int32_t height, int32_t borderWidth, int32_t cells) {
  if (width < MinMapSide || width > MaxMapSide || height < MinMapSide || height > MaxMapSide)
    return Format("a generated map is %d .. %d cells a side, not %d x %d", MinMapSide, MaxMapSide, width, height);
  if (borderWidth < 0 || borderWidth > MaxBorderWidth)
    return Format("a generated map's border ring is at most %d cells wide, not %d", MaxBorderWidth, borderWidth);
  if (cells < TXGlobalParams::MinCellsResolution || cells > TXGlobalParams::MaxCellsResolution)
    return Format("a generated map has %d .. %d coarse cells a side, not %d", TXGlobalParams::MinCellsResolution,
                  TXGlobalParams::MaxCellsResolution, cells);
  return {};
}

std::string TXMapGenerator::CheckRequest(int32_t width, int32_t height, bool border, int32_t cells) const {
  // The ring a generation would get: the one standing, or the one turning
  // it on makes (as wide as the map's larger side).
  int32_t borderWidth = 0;
  if (border) {
    const TXTerrain* terrain = Terrain();
    const TXTerrainBorders* borders = terrain ? terrain->Borders : nullptr;
    // The standing width is rounded down just as SetupSizes does it, so the check sees the same
    // ring as the run.
    if (borders && borders->Enabled())
      borderWidth = int32_t(std::floor(borders->Width()));
    else
      borderWidth = int32_t(std::min(float(std::max(width, height)), TXTerrainBorders::MaxWidth));
  }
  return CheckRequest(width, height, borderWidth, cells);
}

// The project's terrain goes before TargetTerrain. The result may be null, so callers test it.
TXTerrain* TXMapGenerator::Terrain() const {
  if (TXProject* project = Project())
    if (auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain())) return terrain;
  return TargetTerrain;
}

// Cells lie in a square of three blocks a side, ci by ci: with CellsResolution 4, n is 12 and cell
// (5, 7) is entry 5 * 12 + 7 = 67. Null comes back for an index outside the square, and for any
// cell while the array's size does not match the resolution, as after FreeWork.
TXTerrainLocalParamsItem* TXMapGenerator::CellType(int32_t ci, int32_t cj) const {
  const int32_t n = 3 * GlobalParams.CellsResolution;
  if (ci < 0 || cj < 0 || ci >= n || cj >= n || CellTypes.size() != size_t(n) * size_t(n)) return nullptr;
  return CellTypes[size_t(ci) * size_t(n) + size_t(cj)];
}

// --- Sizes and cells

void TXMapGenerator::Prepare() {
  ClimaticZonesCollection.Project = Project();
  ClimaticZoneParamsList.Project = Project();
  SetupSizes();
  ResolveZones();
  TXProject* project = Project();
  ClimaticZoneParamsList.Prepare(project ? project->Map().SeasonSet : nullptr);
  // SetupSizes resets the grids only when there is a terrain; without one, this call sizes them
  // from the Size already set.
  Reset();
  InitCellTypes();
}

// Without a terrain the earlier sizes stay. The cell indices keep the 3 x 3 block layout whether
// or not there is a ring: with CellsResolution 4 a bordered map uses cells 0 .. 11, and one
// without a ring only the middle block, 4 .. 7.
void TXMapGenerator::SetupSizes() {
  TXTerrain* terrain = Terrain();
  if (!terrain) return;
  const TXTerrainBorders* borders = terrain->Borders;
  BorderEnabled = borders && borders->Enabled();
  const int32_t cr = GlobalParams.CellsResolution;
  int32_t b = 0;
  if (BorderEnabled) {
    GlobalParams.AllCellsResolution = 3 * cr;
    GlobalParams.MinCellIndex = 0;
    GlobalParams.MaxCellIndex = 3 * cr - 1;
    b = int32_t(std::floor(borders->Width()));
    // Delta is how many more points than FinalWidth a side has. With a ring, the left patch, the
    // map and the right patch each keep their own edge points: a 64 wide map with a ring of 32 has
    // 33 + 65 + 33 = 131 points, which is 128 + 3. Without a ring it has 64 + 1.
    Delta = 3;
  } else {
    GlobalParams.AllCellsResolution = cr;
    GlobalParams.MinCellIndex = cr;
    GlobalParams.MaxCellIndex = 2 * cr - 1;
    Delta = 1;
  }
  FinalWidth = terrain->Width() + 2 * b;
  FinalHeight = terrain->Height() + 2 * b;
  // The power of two at or above the larger extent, in integers.
  const int32_t extent = std::max(FinalWidth, FinalHeight);
  // BuildFractalMap halves its step down to 1, so the side must be a power of two: an extent of
  // 128 gives 128, and 130 gives 256.
  int32_t size = 1;
  while (size < extent) size *= 2;
  GlobalParams.Size = size;
  Reset();
}

void TXMapGenerator::Reset() {
  const int32_t s = GlobalParams.Size;
  GlobalHeights.Resize(s + 1, s + 1);
  LocalHeights.Resize(s + 1, s + 1);
  // No extent exceeds Size, so a side of FinalWidth + Delta points, at most s + 3, always fits in
  // these grids.
  const int32_t n = 3 * s + 3;
  for (TXHeightMap* map : {&Heights, &OffsetX, &OffsetZ, &Slopes}) map->Resize(n, n);
  for (TXTileMap* map : {&FineTiles, &CoarseTiles, &IntersectMask, &OccupancyMask}) map->Resize(n, n);
  SmoothMask.Resize(n, n, 1);
  const int32_t cells = 3 * GlobalParams.CellsResolution;
  CellTypes.assign(size_t(cells) * size_t(cells), nullptr);
  // The starting values are beyond any usual height and the wrong way round, so the first height
  // compared replaces both.
  std::fill(KindMinimums.begin(), KindMinimums.end(), 3.4e38f);
  std::fill(KindMaximums.begin(), KindMaximums.end(), -3.4e38f);
}

void TXMapGenerator::InitCellTypes() {
  if (TerrainParamsCollection.Count() == 0) return;
  std::fill(CellTypes.begin(), CellTypes.end(), TerrainParamsCollection.Get(0));
}

// Finds the coarse cell of a point in the generated area, ring included. The ring and the map are
// divided into cells of different widths: with CellsResolution 4, a map side of 64 and a ring of
// 32, ring cells are 8 wide and map cells 16. Point 40 gives (40 - 32) / 16 = 0, plus 4, so cell
// 4; point 100 gives (100 - 96) / 8 = 0, plus 8, so cell 8.
std::pair<int32_t, int32_t> TXMapGenerator::CellOf(int32_t x, int32_t z) const {
  const int32_t cr = GlobalParams.CellsResolution;
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : FinalWidth, h = terrain ? terrain->Height() : FinalHeight;
  const int32_t b = BorderEnabled ? (FinalWidth - w) / 2 : 0;
  auto along = [&](int32_t p, int32_t side) -> int32_t {
    // Floor of a quotient whose divisor may be 0 (a ring of no width):
    // the first cell of the block then.
    auto cell = [](double v, double step) { return step > 0 ? int32_t(std::floor(v / step)) : 0; };
    int32_t c;
    if (!BorderEnabled)
      c = cell(p, double(side) / cr) + GlobalParams.MinCellIndex;
    else if (p <= b)
      c = cell(p, double(b) / cr);
    else if (p > b + side)
      c = cell(p - b - side, double(b) / cr) + 2 * cr;
    else
      c = cell(p - b, double(side) / cr) + cr;
    // Points on the far edge would fall one cell too far. In the bordered example point 130 gives
    // 34 / 8 = 4, plus 8, so 12, and is brought back to 11.
    return std::clamp(c, GlobalParams.MinCellIndex, GlobalParams.MaxCellIndex);
  };
  return {along(x, w), along(z, h)};
}

// Gives a kind that is in the collection or null, so one null test covers both an empty cell and a
// kind the collection does not hold.
TXTerrainLocalParamsItem* TXMapGenerator::KindAt(int32_t x, int32_t z) const {
  const auto [ci, cj] = CellOf(x, z);
  TXTerrainLocalParamsItem* kind = CellType(ci, cj);
  return TerrainParamsCollection.IndexOf(kind) >= 0 ? kind : nullptr;
}

// Gives every cell a kind by a weighted draw from the current preset, with separate weights for
// the map and the ring. Without a preset, or with an empty one, nothing is drawn, the cells stay
// as they are and the ledger gets no entry.
void TXMapGenerator::AssignCellTerrainTypes() {
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  const TXTerrainLocalPreset* preset = zone ? zone->TerrainLocalPresetList.CurrentPreset() : nullptr;
  stageDraws_ = 0;
  if (!preset || preset->Params.empty()) return;
  const int32_t cr = GlobalParams.CellsResolution, n = 3 * cr;
  if (CellTypes.size() != size_t(n) * size_t(n)) CellTypes.assign(size_t(n) * size_t(n), nullptr);
  for (int32_t ci = 0; ci < n; ++ci)
    for (int32_t cj = 0; cj < n; ++cj) {
      float mapSum = 0, borderSum = 0;
      for (const auto& e : preset->Params) {
        if (e->OnMap) mapSum += e->MapFrequency;
        if (e->OnBorder) borderSum += e->BorderFrequency;
      }
      // Drawn before the sum is tested, so each cell costs exactly one draw whatever the preset
      // holds, and the cells after it get the same numbers.
      double r = Draw();
      const bool onMap = ci >= cr && ci < 2 * cr && cj >= cr && cj < 2 * cr;
      const float sum = onMap ? mapSum : borderSum;
      // No entry applies to this part of the layout; the cell keeps its kind and the division
      // below never meets a zero sum.
      if (sum <= 0) continue;
      for (const auto& e : preset->Params) {
        if (onMap ? !e->OnMap : !e->OnBorder) continue;
        // Takes each entry's share off the draw until it drops below 0. With frequencies 3 and 1,
        // a draw of 0.6 becomes -0.15 at the first entry, which wins; 0.8 leaves 0.05, and the
        // second entry takes it to -0.2.
        r -= double(onMap ? e->MapFrequency : e->BorderFrequency) / sum;
        if (r < 0) {
          // An entry whose kind stayed unresolved keeps its share of the
          // draw; the cell it takes keeps its kind.
          if (e->Item) CellTypes[size_t(ci) * size_t(n) + size_t(cj)] = e->Item;
          break;
        }
      }
    }
  EndStage("cells");
}

// --- Draws

float TXMapGenerator::Draw() {
  // Draws made through these three helpers are counted for the ledger; a direct call on RandKey
  // would move the key without showing in the count.
  ++stageDraws_;
  return NextRandom(RandKey);
}

int32_t TXMapGenerator::DrawInt(int32_t n) {
  ++stageDraws_;
  return RandomInt(RandKey, n);
}

float TXMapGenerator::DrawSpread(float x) {
  ++stageDraws_;
  return RandomSpread(RandKey, x);
}

// Records the draws since the last stage and the key as it now stands. Two runs that drift apart
// can be compared entry by entry: the first one that differs names the stage.
void TXMapGenerator::EndStage(const char* stage) {
  Ledger.push_back({stage, stageDraws_, RandKey});
  stageDraws_ = 0;
}

// --- The run

void TXMapGenerator::PreparePlayers() {
  TXProject* project = Project();
  const TXGlobalParams& p = GlobalParams;
  // Finds the player by name or adds one. A player already there loses its game objects but keeps
  // its race and control mode, so the race passed in matters only for a new player. Without a
  // project the result is null.
  auto prepare = [&](const std::string& name, const std::string& race) -> TXPlayer* {
    if (!project) return nullptr;
    TXPlayers& players = project->Players();
    TXPlayer* player = players.FindPlayerByName(name);
    if (player) {
      player->FreeAllGameObjects();
    } else {
      player = players.AddPlayer();
      player->SetPlayerRace(project->Resource().Races().FindRace(race));
      player->PlayerName = name;
      player->ControlMode = TXControlMode::cmNone;
    }
    return player;
  };
  PatternPlayer = prepare(p.PatternPlayerName, p.PatternPlayerRace);
  CastlePlayer = CastlePatternsPlayer = nullptr;
  if (p.IsAddCastles) {
    CastlePlayer = prepare(p.CastlePlayerName, p.CastlePlayerRace);
    CastlePatternsPlayer = prepare(p.CastlePatternsPlayerName, p.CastlePatternsPlayerRace);
  }
  TXCastleGenerator& castles = *castleGenerator_;
  // A name set through SetCastleTypeName goes before the one in the parameters. It must be settled
  // before SelectCastleType runs.
  if (castles.CurrentCastleTypeName.empty()) castles.CurrentCastleTypeName = p.CastleTypeName;
  castles.SelectCastleType();
  if (project)
    if (auto* constructor = dynamic_cast<TXWallConstructor*>(&project->WallConstructor())) {
      constructor->ClearCastles();
      constructor->ModifyPosition = false;
    }
  // Emptied first, so a run without a castle scheme does not keep an earlier picture.
  castles.BitMap = {};
  if (castles.CurrentCastleScheme) castles.LoadSchemePicture();
}

// Picks a light pattern of the current zone for the season set's default season, or season 0 when
// there is no set. Each early return comes before the draw, so a missing zone or an empty list
// leaves the key untouched and the choice empty.
void TXMapGenerator::PickSeasonLightPattern() {
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  TXProject* project = Project();
  if (!zone) return;
  int32_t season = 0;
  if (project && project->Map().SeasonSet) season = int32_t(project->Map().SeasonSet->DefaultIndex());
  if (season < 0 || season >= int32_t(zone->LightPatterns.size())) return;
  const TXLightPatternList& list = zone->LightPatterns[size_t(season)];
  if (list.empty()) return;
  double sum = 0;
  for (const TXLightPatternItem& item : list) sum += item.Frequency;
  const double c = sum * Draw();
  double total = 0;
  for (const TXLightPatternItem& item : list) {
    total += item.Frequency;
    // With frequencies 1 and 3 the sum is 4; a draw of 0.5 gives 2, which passes the first total
    // of 1 and stops at the second, 4. Both sums add up in the same order, so the last total
    // equals the sum exactly.
    if (c <= total) {
      ChosenLightPattern = item.ID;
      break;
    }
  }
}

// Copies the first tile type of each map cell into FineTiles starting at (0, 0), with no offset
// for the ring. The sides are cut to the grid's size.
void TXMapGenerator::ReadTiles() {
  TXTerrain* terrain = Terrain();
  if (!terrain || !terrain->TerrainData()) return;
  const TXTerrainData& data = *terrain->TerrainData();
  const int32_t w = std::min(terrain->Width(), FineTiles.SizeX()), h = std::min(terrain->Height(), FineTiles.SizeY());
  for (int32_t i = 0; i < w; ++i)
    for (int32_t j = 0; j < h; ++j) FineTiles.At(i, j) = data.GetTileCell(i, j).Types[0];
}

void TXMapGenerator::SmoothTiles() {
  if (GlobalParams.TileSmoothPasses < 1) return;
  TXTerrain* terrain = Terrain();
  if (!terrain) return;
  const bool border = BorderEnabled;
  // ReadTiles fills the grid without a ring offset, so the ring counts as off until the tiles are
  // written back. Reading from the terrain again brings in tile changes made there since the
  // heights were written. The flag must be restored, as RunStages tests it afterwards.
  BorderEnabled = false;
  ReadTiles();
  tileSmoothList_->Smooth(0, 0, terrain->Width(), terrain->Height(), FineTiles, GlobalParams.TileSmoothPasses);
  WriteTiles();
  BorderEnabled = border;
}

// Releases the grids and the cell kinds; Reset must size them again before the next use. The
// ledger, the placements and the chosen light pattern stay readable after the run.
void TXMapGenerator::FreeWork() {
  castleGenerator_->Reset();
  for (TXHeightMap* map : {&GlobalHeights, &LocalHeights, &Heights, &OffsetX, &OffsetZ, &Slopes}) map->Free();
  for (TXTileMap* map : {&FineTiles, &CoarseTiles, &SmoothMask, &IntersectMask, &OccupancyMask}) *map = TXTileMap();
  CellTypes = {};
  castleGenerator_->BitMap = {};
}

void TXMapGenerator::Generate(const std::string& lightPatternName, bool updateHorizon) {
  try {
    RunStages(lightPatternName, updateHorizon);
  } catch (const std::bad_alloc&) {
    // The run broke off before its own clean-up, so the grids and the loaded patterns are released
    // here. Only a failed allocation is handled; other exceptions pass to the caller.
    FreeWork();
    TXProject* project = Project();
    auto* patterns = project ? dynamic_cast<TXPatternCollection*>(&project->PatternCollection()) : TargetPatterns;
    if (patterns) patterns->UnloadPatterns(true, true);
    LogError("The map generator's work grids do not fit in memory: the new map stays empty");
  }
}

void TXMapGenerator::RunStages(const std::string& lightPatternName, bool updateHorizon) {
  TXProject* project = Project();
  TXPatternCollection* patterns =
      project ? dynamic_cast<TXPatternCollection*>(&project->PatternCollection()) : TargetPatterns;
  Ledger.clear();
  Placements.clear();
  stageDraws_ = 0;
  ChosenLightPattern.clear();
  // Every draw of the run, the castle roads' and the patterns' height
  // scales included, follows from the request's key on every peer.
  if (project)
    if (auto* global = dynamic_cast<TXGlobalMapGenerator*>(&project->GlobalMapGen())) global->RandKey = RandKey;
  // Must come before the first draw, while RandKey still holds the key of the request.
  if (patterns) patterns->SeedHeightScale(RandKey);

  // 1 - 5.
  if (patterns) patterns->LoadPatterns(true, true);
  castleGenerator_->LoadFromFile(GlobalParams.CastlesFileName);
  PreparePlayers();
  EndStage("players");
  PositionPercent = 0;
  if (project) project->Map().DecalManager().ClearDecals();
  // 6 - 10.
  SetupSizes();
  // After SetupSizes and before the heights and tiles, so the stages below work with zones linked
  // to what the project holds now.
  ResolveZones();
  if (project) {
    if (IXPatternMaskLink* mask = project->EditManager().PatternMask()) mask->Clear();
    project->Map().World().Clear();
  }
  TXTerrain* terrain = Terrain();
  if (terrain && terrain->TerrainData()) {
    TXTerrainData& data = *terrain->TerrainData();
    for (int32_t r = 0; r < data.Rows(); ++r)
      for (int32_t c = 0; c < data.Cols(); ++c) data.SetTileCell(r, c, TXTerrainCell{});
  }
  // (Heights was cleared by SetupSizes.)
  // 11 - 13.
  SynthesizeHeights();
  // The tiles are chosen while heights and slopes are still in the work grids; both results then
  // go to the terrain, which the castle and pattern stages find already shaped.
  AssignTiles();
  WriteHeights();
  WriteTiles();
  // 14 - 16: the castle before the patterns (which keep clear of it), its
  // ground smoothed after them.
  if (GlobalParams.IsAddCastles) {
    AddCastles();
    EndStage("castle");
  }
  PlacePatterns();
  if (GlobalParams.IsAddCastles) SmoothCastleTerrain();
  // 17, 18.
  SmoothTiles();
  int32_t light = -1;
  TXLightPatterns* lights = nullptr;
  if (project && project->Environment())
    lights = dynamic_cast<TXLightPatterns*>(project->Environment()->LightPatterns());
  // A pattern found by the given name is used without a draw. Otherwise the zone's frequencies
  // decide, at the cost of a draw, and only then does the ledger get a light entry.
  if (lights) light = lights->IndexOfID(lightPatternName);
  if (lights && light >= 0 && light < lights->Count()) {
    ChosenLightPattern = lights->Items(light)->ID;
  } else {
    PickSeasonLightPattern();
    EndStage("light");
  }
  if (lights && !ChosenLightPattern.empty()) lights->SetPatternByID(ChosenLightPattern);
  // 19.
  if (BorderEnabled && terrain && terrain->Borders) {
    // The ring's heights have changed, so its patches are marked for new geometry and texture and
    // the seams for rebuilding.
    terrain->Borders->PatchState.fill(uint8_t(psGeometry | psTexture));
    terrain->Borders->SeamsValid = false;
  }
  LogTimer("Updating horizon texture");
  // 21 - 25. (The horizon's texture is drawn again from the patches marked
  // above the next time the horizon pass runs.)
  (void)updateHorizon;
  // The terrain holds the results by now and nothing below reads the grids, so their memory is
  // given back before the terrain is updated.
  FreeWork();
  if (terrain) terrain->UpdateTerrain();
  if (patterns) patterns->UnloadPatterns(true, true);
  LogTimer("Generation finished");
}

}  // namespace engine
