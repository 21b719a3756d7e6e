// The map generator ("TXMapGenerator"): its parameter files, climatic
// zones, tile smoothing list and castle generator, loaded by the project's
// resource configuration in that order (global parameters, local
// parameters, map cover). Its seeded key (RandKey) is the one every random
// decision of a generation draws from, the castle generator's included.
//
// A generation (Generate) works on grids that cover the map and, when the
// terrain has borders, the ring of eight border patches around it: grid
// point B + 1 + i is terrain vertex i (B the border width, 0 without
// borders, where point i is vertex i). Coarse cells divide that area into
// 3 x 3 blocks of CellsResolution x CellsResolution cells, the centre block
// being the map; each coarse cell has a local terrain kind that scales the
// heights over it. Heights: mapgen/generator/heights.cpp.
//
// Sections: grids | TXMapGenerator (sizes and cells, the run, the heights,
// the role)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/maths/vectortypes.h"
#include "mapgen/generator/castlegenerator.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TXPattern;
class TXPatternCollection;
class TXPlayer;
class TXTerrain;
class TXWallConstructor;
class TXMainWallBlockItem;

// ---------------------------------------------------------------------------
// Grids

// A grid of heights; the first index runs along the terrain's width (x),
// the second along its height (z).
class TXHeightMap {
 public:
  TXHeightMap() = default;
  TXHeightMap(const TXHeightMap&) = delete;
  TXHeightMap& operator=(const TXHeightMap&) = delete;
  // Every value set to value; negative sizes give an empty grid. Throws
  // std::bad_alloc when the memory cannot be had. A grid of zeros takes
  // its pages from the system as they are first written, so the large
  // grids of a generation cost only the part the run uses.
  void Resize(int32_t sizeX, int32_t sizeZ, float value = 0);
  void Fill(float value);
  int32_t SizeX() const { return sizeX_; }
  int32_t SizeZ() const { return sizeZ_; }
  bool Contains(int32_t x, int32_t z) const { return x >= 0 && z >= 0 && x < sizeX_ && z < sizeZ_; }
  float Get(int32_t x, int32_t z) const { return values_.get()[size_t(x) * size_t(sizeZ_) + size_t(z)]; }
  float& At(int32_t x, int32_t z) { return values_.get()[size_t(x) * size_t(sizeZ_) + size_t(z)]; }
  std::span<const float> Values() const { return {values_.get(), size_t(sizeX_) * size_t(sizeZ_)}; }
  void Free();

 private:
  struct TFree {
    void operator()(float* p) const;
  };
  int32_t sizeX_ = 0, sizeZ_ = 0;
  std::unique_ptr<float, TFree> values_;
};

// ---------------------------------------------------------------------------
// TXMapGenerator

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

  // Requests come from scripts and LAN peers: what a generation accepts.
  static constexpr int32_t MinMapSide = 16, MaxMapSide = 1024, MaxBorderWidth = 256;
  // Empty when a map of width x height cells with a border ring of that
  // width (0: none) and that many coarse cells a side may be generated;
  // else why not.
  static std::string CheckRequest(int32_t width, int32_t height, int32_t borderWidth, int32_t cells);

  // --- The run's state
  // Hill points (x, z, height) of the last run.
  std::vector<TVec3f> HillPoints;
  // The terrain generated into when there is no project (tests, tools);
  // not owned.
  TXTerrain* TargetTerrain = nullptr;
  // The project's terrain, else TargetTerrain.
  TXTerrain* Terrain() const;
  int32_t FinalWidth = 0, FinalHeight = 0;
  int32_t Delta = 0;  // 3 with borders, 1 without
  bool BorderEnabled = true;
  float MinHeightOnMap = 0;
  int32_t MPatternCount = 0, BPatternCount = 0;
  float MapPatFactor = 1.0f, BorderPatFactor = 1.0f;
  std::vector<TVec3f> CastlePositions{TVec3f{0, 0, 0}};
  std::vector<int32_t> ConnectedIndices, UnconnectedIndices;
  int32_t PositionPercent = 0;
  TXPlayer* PatternPlayer = nullptr;
  TXPlayer* CastlePlayer = nullptr;
  TXPlayer* CastlePatternsPlayer = nullptr;
  // The light pattern the last run made current (empty when none).
  std::string ChosenLightPattern;
  // The key after each stage of the last run that draws, by stage name, and
  // the number of draws the generator itself took in it: peers compare
  // these to find where two runs part.
  struct TLedgerEntry {
    std::string Stage;
    int64_t Draws = 0;
    int64_t KeyAfter = 0;
  };
  std::vector<TLedgerEntry> Ledger;

  // --- Work grids (from Prepare or SetupSizes until FreeWork)
  TXHeightMap GlobalHeights, LocalHeights, Heights, OffsetX, OffsetZ, Slopes;
  TXTileMap FineTiles, CoarseTiles, SmoothMask, IntersectMask, OccupancyMask;
  // The local kind of every coarse cell, (3 CellsResolution)^2 of them, the
  // first index along x.
  std::vector<TXTerrainLocalParamsItem*> CellTypes;
  TXTerrainLocalParamsItem* CellType(int32_t ci, int32_t cj) const;

  // --- Sizes and cells
  // Zones and zone parameters on the project, SetupSizes, the zones
  // resolved, Reset, InitCellTypes.
  void Prepare();
  // From the terrain's size and border ring (nothing without a terrain):
  // FinalWidth/Height, Delta, the coarse cell range and Size (the power of
  // two at or above the larger extent); then Reset.
  void SetupSizes();
  // The work grids sized from Size and cleared (SmoothMask all 1), the cell
  // table sized, the per-kind scratch values reset. Throws std::bad_alloc
  // when the memory cannot be had.
  void Reset();
  // Every coarse cell takes the first local kind (when there is one).
  void InitCellTypes();
  // The coarse cell of grid point (x, z), clamped to the run's cells.
  std::pair<int32_t, int32_t> CellOf(int32_t x, int32_t z) const;
  // The local kind of grid point (x, z); nullptr when its cell's kind is
  // not one of the collection's.
  TXTerrainLocalParamsItem* KindAt(int32_t x, int32_t z) const;
  // Every work grid emptied, the castle generator reset.
  void FreeWork();
  // The pattern player (its old objects freed, or made), the castle
  // players when castles are added, the castle type and scheme picked.
  void PreparePlayers();
  // The current zone's light pattern list of the current season, by
  // frequency (one draw when it is not empty).
  void PickSeasonLightPattern();
  // The tiles smoothed along the tile smoothing list (TileSmoothPasses
  // passes) on the main terrain.
  void SmoothTiles();
  void ReadTiles();

  // --- Heights (heights.cpp), in the run's order
  void BuildFractalMap();
  // Points drawn per coarse cell, merged, given heights.
  void BuildHillPoints();
  void MergeHillPoints();
  void SetHillHeights();
  void BuildHillMap();
  void NormalizeFractalMap();
  void NormalizeHillMap();
  void MixHeights();
  void CopyHeights();
  void BuildOffsets();
  void DisplaceHeights();
  void RelaxSlopes();
  void FindMinHeight();
  void BuildSlopeMap();
  // All of the above.
  void SynthesizeHeights();
  // Heights into the terrain data and, with borders, its eight patches.
  void WriteHeights();

  // --- Tiles (tileassign.cpp), in the run's order
  // The map's current season (0 Summer .. 3 Spring): the project's, else
  // SeasonSet's, else 0.
  int32_t CurrentSeason() const;
  const TXSeasonSet* SeasonSet = nullptr;  // without a project; not owned
  // The block of side n at (n bx, n bz): its mean height (over n^2, also
  // where fewer points lie inside) picks a cover of every matching height
  // zone (one draw each), whose season tile goes to the block's points in
  // target; the last matching zone decides.
  void ChooseBlockTiles(int32_t n, int32_t bx, int32_t bz, TXTileMap& target);
  void BuildCoarseTiles();
  // Each block of side to keeps the coarser tile unless its draw is at or
  // under TileChangeFactor, when it is chosen anew.
  void RefineTiles(int32_t from, int32_t to);
  void BuildSlopeTiles();
  // Coarse tiles, refinement 8 -> 4 -> 2 -> 1, slope tiles.
  void AssignTiles();
  // FineTiles into the corner bytes of the terrain's cells and, with
  // borders, of its eight patches (variants unchanged).
  void WriteTiles();

  // --- Patterns (placement.cpp)
  // The patterns resolved and stamped without a project (tests, tools);
  // not owned.
  TXPatternCollection* TargetPatterns = nullptr;
  // The covers of the current placement pass (empty between runs).
  std::vector<TXPatternCover*> PatternList;
  // Every pattern the last run stamped, in order: the cover's index in the
  // zone, the grid point and the quarter turns.
  struct TPlacement {
    int32_t Cover = 0, X = 0, Z = 0, Quarters = 0;
  };
  std::vector<TPlacement> Placements;
  // The ring's width in grid points (rounded down; 0 without borders).
  int32_t RingWidth() const;
  // Whether grid point (x, z) lies on the map rather than on its ring.
  bool InsideMap(int32_t x, int32_t z) const;
  // Whether coarse cell (ci, cj) belongs to the map's block.
  bool CellInMapBlock(int32_t ci, int32_t cj) const;
  // Whether copies of the cover may stand in coarse cell (ci, cj).
  bool CoverAllowedInCell(const TXPatternCover& cover, int32_t ci, int32_t cj) const;
  // The cover's frequency in coarse cell (ci, cj): its local zone's for the
  // cell's kind, else its own.
  float CoverFrequency(const TXPatternCover& cover, int32_t ci, int32_t cj) const;
  // Whether a footprint of fw x fh grid points centred on (x, z) suits the
  // cover's map and ring flags.
  bool PositionAllowed(int32_t fw, int32_t fh, int32_t x, int32_t z, const TXPatternCover& cover) const;
  // True (the point fails) when the ground falls or rises from (x, z) to
  // the footprint's edges beyond the cover's bounds, or the footprint
  // leaves the area.
  bool DeltaHeightFails(int32_t x, int32_t z, const TXPatternCover& cover) const;
  // Whether every slope over x0 .. x1 - 1, z0 .. z1 - 1 lies within the
  // bounds (degrees); a minimum of 0 or a maximum of 90 tests nothing.
  bool SlopeRectAllowed(int32_t x0, int32_t x1, int32_t z0, int32_t z1, float minAngle, float maxAngle) const;
  // Whether the pattern's cells turned by angle about (x, z) are free of
  // earlier patterns (of NoIntersect ones and castle parts when
  // noIntersect is clear, of any when it is set).
  bool FootprintFree(int32_t x, int32_t z, float angle, bool noIntersect, const TXPattern* pattern) const;
  // Those cells taken: in OccupancyMask, and with noIntersect in
  // IntersectMask too.
  void MarkFootprint(int32_t x, int32_t z, float angle, bool noIntersect, const TXPattern* pattern);
  // The current zone's covers scattered over the map and its ring: targets
  // per cover, then the ordinary covers and then the LastStand ones placed
  // until every cover ran out of room.
  void PlacePatterns();
  // Copies of the list's covers placed until none has room left.
  void PlaceCovers(const std::vector<TXPatternCover*>& list);

  // --- Castles (castleterrain.cpp). World point (X, Z) lies at terrain
  // vertex (X + W div 2, H div 2 - Z) and at mask cell (Bw + Floor(X) +
  // W div 2, Bw + Floor(Z) + H div 2), W x H the terrain's cells and Bw
  // the border ring's width whether the ring is shown or not. Targets
  // outside the terrain or the masks are skipped.
  // The wall constructor castles are built with without a project (tests,
  // tools); not owned.
  TXWallConstructor* TargetWallConstructor = nullptr;
  // The project's wall constructor, else TargetWallConstructor.
  TXWallConstructor* WallConstructor() const;
  // The castle block of the current castle type's colour map whose main
  // block bears the item's Name; nullptr.
  TXCastleBlock* CastleBlockOf(const TXMainWallBlockItem* item) const;
  // The cell of (x, z) set in both IntersectMask and OccupancyMask.
  void MarkCastleCell(float x, float z);
  // Every cell within radius of a point of the segment p1 - p2 (walked in
  // steps of 0.05 and onto every cell edge it crosses) set in both masks.
  void MarkCorridor(int32_t radius, const TVec3f& p1, const TVec3f& p2);
  // The four vertices of the cell at (x, z) get height.
  void SetHeight2x2(float x, float z, float height);
  // Generate's step 14: one castle from the castle generator's scheme round
  // the first of CastlePositions, its ground shaped, its patterns, walls
  // and roads laid, and its parts marked so patterns keep clear of them.
  void AddCastles();
  // Linked towers brought within the smaller DeltaHeight of each other
  // (the higher lowered) until nothing changes.
  void AdjustTowerHeights();
  // The heights drawn toward the reached towers' weighted height plus the
  // scheme's plateau height, as far as the scheme picture's green says.
  void SchemeTerrain();
  void CastlePatterns();
  void CastleRoads();
  void MarkCastleItems();
  // --- Castle terrain smoothing (Generate's step 16)
  void FillCircle(float x, float z, float radius, float height);
  // FillCircle round (x, z) where no nearer plateau is (OffsetX keeps the
  // squared distance of the plateau that set each vertex).
  void PlateauCircle(int32_t x, int32_t z, float radius, float height);
  void MarkSmoothMask(uint8_t value, float x, float z, float radius);
  // passes of the five-point mean within radius of (x, z), in place, where
  // SmoothMask is not 0 (everywhere once the work grids are freed); the
  // terrain's outer vertices stay.
  void SmoothCircle(int32_t x, int32_t z, int32_t passes, float radius);
  // The ground along the current castle's walls clamped into their bands
  // and laid flat, and round its towers and gates, then smoothed.
  void SmoothCastleTerrain();

  // The key's next value, counted for the ledger.
  float Draw();
  int32_t DrawInt(int32_t n);
  float DrawSpread(float x);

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
  void SetCellCount(int32_t count) override;
  std::string CheckRequest(int32_t width, int32_t height, bool border, int32_t cells) const override;
  void SetProgressEvent(std::function<void(int32_t percent)> event) override { progressEvent_ = std::move(event); }
  void InitTables() override { Prepare(); }
  void AssignCellTerrainTypes() override;
  void Generate(const std::string& lightPatternName, bool updateHorizon) override;
  // The castle type of the next generation; castles are added when it is
  // not empty.
  void SetCastleTypeName(const std::string& name) override;
  void SetRandomKey(int64_t key) override { RandKey = key; }
  std::string PlayerName() const override { return GlobalParams.PatternPlayerName; }
  std::string RaceName() const override { return GlobalParams.PatternPlayerRace; }

 private:
  std::unique_ptr<TXCastleGenerator> castleGenerator_;
  std::unique_ptr<TXTileSmoothList> tileSmoothList_;
  std::function<void(int32_t percent)> progressEvent_;
  int64_t stageDraws_ = 0;
  // The copies all covers of the run's zone want (the progress's scale).
  int64_t totalTargets_ = 0;
  void SetPositionPercent(int32_t percent);
  // An index below count drawn from the key.
  int32_t RandomIndexDraw(int32_t count);
  // f(tx, tz) for every grid point the pattern's own cells cover when
  // turned by angle about (x, z), until f returns false.
  template <class F>
  void ForFootprint(int32_t x, int32_t z, float angle, const TXPattern& pattern, F&& f) const;
  // The stage's ledger line.
  void EndStage(const char* stage);
  void RunStages(const std::string& lightPatternName, bool updateHorizon);
};

}  // namespace engine
