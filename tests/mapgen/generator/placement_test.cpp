// Pattern placement on generated maps: the placement factors and each
// cover's targets, the footprint, position, slope and height-difference
// tests, the order and limits of the placing passes, and the progress and
// draws they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "content/races.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/terrain.h"
#include "tests/mapgen/mapgen_fixture.h"

namespace engine {
namespace {

// A terrain of w x h cells with a border ring that wide (none for 0).
struct PpTerrain {
  PpTerrain(int32_t w, int32_t h, int32_t ringWidth) {
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(w, h);
    if (ringWidth > 0) {
      horizon.Borders().SetEnabled(true);
      horizon.Borders().SetGeometry(float(ringWidth), 4);
    } else {
      horizon.Borders().Disable();
    }
  }
  TXHorizonRender horizon;
  TXTerrain terrain;
};

// A generator over flat ground with one current zone and the kinds
// "Plains" (every cell's) and "Hills": over a fw x fh area without terrain
// or ring, `cells` coarse cells a side; or over a terrain and its ring.
// Hand-made patterns stamp nowhere; the progress values are kept.
struct PpGrid {
  TXMapGenerator g;
  TXPatternCollection patterns;
  TXClimaticZoneItem* zone = nullptr;
  std::vector<int32_t> progress;

  PpGrid(int32_t fw, int32_t fh, int32_t cells = 1) {
    Kinds(cells);
    int32_t size = 1;
    while (size < std::max(fw, fh)) size *= 2;
    g.GlobalParams.Size = size;
    g.GlobalParams.AllCellsResolution = cells;
    g.GlobalParams.MinCellIndex = cells;
    g.GlobalParams.MaxCellIndex = 2 * cells - 1;
    g.BorderEnabled = false;
    g.FinalWidth = fw, g.FinalHeight = fh, g.Delta = 1;
    Finish();
  }
  explicit PpGrid(PpTerrain& t, int32_t cells = 1) {
    Kinds(cells);
    g.TargetTerrain = &t.terrain;
    g.SetupSizes();
    Finish();
  }
  void Kinds(int32_t cells) {
    g.TerrainParamsCollection.Add()->Name = "Plains";
    g.TerrainParamsCollection.Add()->Name = "Hills";
    g.GlobalParams.SetCellsResolution(cells);
  }
  void Finish() {
    g.Reset();
    g.InitCellTypes();
    zone = g.ClimaticZonesCollection.Add();
    g.ClimaticZonesCollection.SetCurrentIndex(0);
    g.SetProgressEvent([this](int32_t percent) { progress.push_back(percent); });
  }
  // A pattern of w x h cells, every cell its own, and a cover of it on the
  // map at any height of the flat ground.
  TXPatternCover& Cover(int32_t w, int32_t h, float frequency = 1) {
    TXPattern* p = patterns.AddPattern();
    p->Name = "Pp" + std::to_string(patterns.Count());
    p->Width = w, p->Height = h;
    p->StandMask.assign(size_t(w) * size_t(h), 0);
    zone->PatternCovers.push_back(std::make_unique<TXPatternCover>());
    TXPatternCover& c = *zone->PatternCovers.back();
    c.Pattern = p, c.PatternName = p->Name;
    c.MinHeight = -1, c.MaxHeight = 1, c.Frequency = frequency;
    return c;
  }
  int64_t LedgerDraws(const std::string& stage) const {
    for (const auto& e : g.Ledger)
      if (e.Stage == stage) return e.Draws;
    return -1;
  }
};

// The key after n draws from key.
int64_t PpAfter(int64_t key, int32_t n) {
  for (int32_t i = 0; i < n; ++i) NextRandom(key);
  return key;
}

// Floor of the sum plus one when the next draw falls under its fraction.
int32_t PpTarget(double sum, int64_t& key) {
  return int32_t(std::floor(sum)) + (NextRandom(key) < sum - std::trunc(sum) ? 1 : 0);
}

TEST(PatternPlacement, FactorsAndTargetsFollowTheMapTheCellsAndTheLimits) {
  // Factors from DefaultMapSize: a cover without pattern lets them be
  // worked out and gets no target (no draw).
  {
    const struct {
      int32_t ring, defaultSize;
      float map, border;
    } cases[] = {{0, 256, 1, 0}, {64, 256, 1, 0.15625f}, {64, 128, 4, 0.625f}, {64, 0, 1, 1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.ring * 1000 + c.defaultSize);
      PpTerrain t(256, 256, c.ring);
      PpGrid p(t);
      p.g.GlobalParams.DefaultMapSize = c.defaultSize;
      p.Cover(3, 3).Pattern = nullptr;
      p.g.RandKey = 11;
      p.g.PlacePatterns();
      EXPECT_FLOAT_EQ(p.g.MapPatFactor, c.map);
      EXPECT_FLOAT_EQ(p.g.BorderPatFactor, c.border);
      EXPECT_EQ(p.zone->PatternCovers[0]->MapTarget, 0);
      EXPECT_EQ(p.LedgerDraws("pattern targets"), 0);
      EXPECT_EQ(p.g.RandKey, PpAfter(11, 1));  // the one pick that finds no room
    }
  }
  // Targets on a 64 x 64 area (MapPatFactor 1): the frequency times the
  // area per cover; MaxMapCount caps; covers not counted draw nothing.
  struct Case {
    const char* what;
    float frequency;
    int32_t maxMap;
    int32_t covers;  // in the zone, all alike
    bool pattern, summer, onMap, onBorder;
    double mapSum;  // per cover; < 0: not counted
  };
  const Case cases[] = {
      {"frequency times the area", 0.001f, 1000, 1, true, true, true, false, 64.0 * 64 * double(0.001f)},
      {"the base shared by the covers", 0.004f, 1000, 2, true, true, true, false, 64.0 * 64 * double(0.004f) / 2},
      {"MaxMapCount 3 caps", 0.01f, 3, 1, true, true, true, false, 3},
      {"no pattern", 0.01f, 1000, 1, false, true, true, false, -1},
      {"not in the season", 0.01f, 1000, 1, true, false, true, false, -1},
      {"on the border only, without a ring", 0.01f, 1000, 1, true, true, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PpGrid p(64, 64);
    p.g.GlobalParams.DefaultMapSize = 64;
    for (int32_t i = 0; i < c.covers; ++i) {
      TXPatternCover& cover = p.Cover(1, 1, c.frequency);
      cover.MaxMapCount = c.maxMap;
      cover.Pattern->Summer = c.summer;
      cover.OnMap = c.onMap, cover.OnBorder = c.onBorder;
      cover.MinHeight = 0;  // nothing is placed: the ground is at 0
      if (!c.pattern) cover.Pattern = nullptr;
    }
    p.g.RandKey = 5;
    int64_t replay = 5;
    p.g.PlacePatterns();
    for (const auto& cover : p.zone->PatternCovers) {
      if (c.mapSum < 0) {
        EXPECT_EQ(cover->MapTarget, 0);
        continue;
      }
      EXPECT_EQ(cover->MapTarget, PpTarget(c.mapSum, replay));
      EXPECT_EQ(cover->BorderTarget, PpTarget(0, replay));
    }
    EXPECT_EQ(p.LedgerDraws("pattern targets"), c.mapSum < 0 ? 0 : 2 * c.covers);
  }
  // Local zones: a cell of the zone's kind (named in any case) takes the
  // zone's frequency, the others the cover's; two cells a side.
  {
    PpGrid p(64, 64, 2);
    p.g.GlobalParams.DefaultMapSize = 64;
    TXPatternCover& cover = p.Cover(1, 1, 0.001f);
    cover.MinHeight = 0;
    cover.LocalZones.push_back(std::make_unique<TXPatternLocalZone>());
    cover.LocalZones.back()->LocalItemName = "PLAINS";
    cover.LocalZones.back()->Frequency = 0.004f;
    for (auto [ci, cj] : {std::pair{2, 3}, std::pair{3, 2}, std::pair{3, 3}})
      p.g.CellTypes[size_t(ci * 6 + cj)] = p.g.TerrainParamsCollection.Get(1);
    p.g.RandKey = 9;
    int64_t replay = 9;
    p.g.PlacePatterns();
    EXPECT_EQ(cover.MapTarget, PpTarget(32.0 * 32 * (double(0.004f) + 3 * double(0.001f)), replay));
    EXPECT_FLOAT_EQ(cover.MaxFrequency, 0.004f);
  }
  // With a ring: a cover on map and border sums over all 3 x 3 cells;
  // MaxBorderCount 0 leaves the border none (both draws still taken).
  for (int32_t maxBorder : {1000, 0}) {
    SCOPED_TRACE(maxBorder);
    PpTerrain t(64, 64, 16);
    PpGrid p(t);
    p.g.GlobalParams.DefaultMapSize = 64;
    TXPatternCover& cover = p.Cover(1, 1, 0.001f);
    cover.OnBorder = true, cover.MaxBorderCount = maxBorder, cover.MinHeight = 0;
    p.g.RandKey = 3;
    int64_t replay = 3;
    p.g.PlacePatterns();
    const double perCell = 96.0 * 96 * double(0.001f) / 9;
    EXPECT_EQ(cover.MapTarget, PpTarget(perCell, replay));
    EXPECT_EQ(cover.BorderTarget, PpTarget(std::min(8 * perCell, maxBorder * 0.15625), replay));
  }
}

TEST(PatternPlacement, FootprintsKeepNoIntersectPatternsApart) {
  PpGrid p(32, 32);
  TXPattern& square = *p.Cover(3, 3).Pattern;
  // An ordinary pattern takes its cells in the occupancy mask only: an
  // ordinary one may overlap it, a NoIntersect one may not.
  p.g.MarkFootprint(10, 10, 0, false, &square);
  EXPECT_EQ(p.g.OccupancyMask.Get(9, 11), 1);
  EXPECT_EQ(p.g.IntersectMask.Get(9, 11), 0);
  EXPECT_TRUE(p.g.FootprintFree(11, 11, 0, false, &square));
  EXPECT_FALSE(p.g.FootprintFree(12, 12, 0, true, &square));
  EXPECT_TRUE(p.g.FootprintFree(13, 10, 0, true, &square));
  // A NoIntersect pattern (and a castle part, which takes both masks)
  // keeps every later pattern off.
  p.g.MarkFootprint(20, 20, 0, true, &square);
  p.g.OccupancyMask.At(5, 25) = p.g.IntersectMask.At(5, 25) = 1;
  for (auto [x, z] : {std::pair{21, 21}, std::pair{6, 26}}) {
    EXPECT_FALSE(p.g.FootprintFree(x, z, 0, false, &square)) << x;
    EXPECT_FALSE(p.g.FootprintFree(x, z, 0, true, &square)) << x;
  }
  // Cells the pattern does not own count for nothing; targets off the
  // area are skipped; without a pattern everything is free.
  TXPattern& ring = *p.Cover(3, 3).Pattern;
  ring.StandMask.assign(9, 1);
  ring.StandMask[4] = 0;
  p.g.MarkFootprint(25, 5, 0, true, &ring);
  EXPECT_EQ(p.g.IntersectMask.Get(25, 5), 1);
  EXPECT_EQ(p.g.IntersectMask.Get(24, 5) + p.g.IntersectMask.Get(25, 6), 0);
  p.g.MarkFootprint(0, 31, 0, true, &square);
  EXPECT_EQ(p.g.IntersectMask.Get(1, 30), 1);
  EXPECT_TRUE(p.g.FootprintFree(20, 20, 0, true, nullptr));
  // A 5 x 1 pattern turned a quarter stands along z.
  for (auto [angle, dx, dz] : {std::tuple{0.0f, 1, 0}, std::tuple{1.5707964f, 0, 1}, std::tuple{4.712389f, 0, 1}}) {
    PpGrid q(32, 32);
    TXPattern& bar = *q.Cover(5, 1).Pattern;
    q.g.MarkFootprint(16, 16, angle, false, &bar);
    int32_t taken = 0;
    for (uint8_t v : q.g.OccupancyMask.Cells()) taken += v;
    EXPECT_EQ(taken, 5) << angle;
    for (int32_t k = -2; k <= 2; ++k) EXPECT_EQ(q.g.OccupancyMask.Get(16 + k * dx, 16 + k * dz), 1) << angle << k;
  }
}

TEST(PatternPlacement, PositionSlopeAndHeightDifferenceTests) {
  // PositionAllowed on a 32 x 32 area without ring, a 9 x 3 pattern: the
  // footprint given (turned: 3 x 9) must fit; OnMap without BorderIntersect
  // keeps the unturned half sizes from the map's edge.
  {
    PpGrid p(32, 32);
    TXPatternCover& c = p.Cover(9, 3);
    const struct {
      int32_t fw, fh, x, z;
      bool borderIntersect, want;
    } cases[] = {{9, 3, 3, 10, true, false},  {3, 9, 3, 10, true, true},    {9, 3, 28, 10, true, true},
                 {9, 3, 29, 10, true, false}, {33, 3, 16, 16, true, false}, {3, 9, 3, 10, false, false},
                 {3, 9, 4, 10, false, true}};
    for (const auto& k : cases) {
      c.BorderIntersect = k.borderIntersect;
      EXPECT_EQ(p.g.PositionAllowed(k.fw, k.fh, k.x, k.z, c), k.want) << k.fw << " " << k.x << " " << k.borderIntersect;
    }
  }
  // With a ring 8 wide round 16 x 16: the border's covers stand outside
  // the map grown by their half footprint.
  {
    PpTerrain t(16, 16, 8);
    PpGrid p(t);
    TXPatternCover& c = p.Cover(3, 3);
    const struct {
      bool onMap, onBorder;
      int32_t x;
      bool want;
    } cases[] = {{false, true, 5, true}, {false, true, 7, false}, {false, true, 25, false}, {false, true, 26, true},
                 {true, true, 5, true},  {true, false, 5, false}, {true, false, 12, true},  {false, false, 12, false}};
    for (const auto& k : cases) {
      c.OnMap = k.onMap, c.OnBorder = k.onBorder;
      EXPECT_EQ(p.g.PositionAllowed(3, 3, k.x, 16, c), k.want) << k.onMap << k.onBorder << " " << k.x;
    }
  }
  // Slopes 45 everywhere but column 0 (80), which is never looked at.
  {
    PpGrid p(16, 16);
    for (int32_t x = 0; x < 16; ++x)
      for (int32_t z = 0; z < 16; ++z) p.g.Slopes.At(x, z) = x == 0 ? 80.0f : 45.0f;
    const struct {
      int32_t x0, x1, z0, z1;
      float min, max;
      bool want;
    } cases[] = {{1, 4, 1, 4, 0, 10, true},   {1, 4, 1, 4, 1, 90, true},    {1, 4, 1, 4, 1, 10, false},
                 {0, 4, 0, 4, 40, 50, true},  {-1, 4, 0, 4, 40, 50, false}, {0, 17, 0, 4, 40, 50, false},
                 {0, 16, 0, 16, 40, 50, true}};
    for (const auto& k : cases)
      EXPECT_EQ(p.g.SlopeRectAllowed(k.x0, k.x1, k.z0, k.z1, k.min, k.max), k.want) << k.x0 << " " << k.min;
  }
  // Height differences from the centre to the four edge points of a 3 x 3
  // footprint; a footprint reaching off the area fails.
  {
    PpGrid p(16, 16);
    TXPatternCover& c = p.Cover(3, 3);
    c.MinDeltaHeight = -0.5f, c.MaxDeltaHeight = 0.5f;
    p.g.Heights.At(10, 6) = 1;  // (10, 5) + (0, 1): the centre 1 lower
    p.g.Heights.At(3, 11) = 0.4f;
    for (auto [x, z, fails] : {std::tuple{5, 5, false}, std::tuple{10, 5, true}, std::tuple{3, 10, false},
                               std::tuple{0, 5, true}, std::tuple{14, 5, false}, std::tuple{15, 5, true}})
      EXPECT_EQ(p.g.DeltaHeightFails(x, z, c), fails) << x << ", " << z;
  }
}

// Whether two placements' footprints share a point of a 40 x 40 area
// (squares of odd side, which a quarter turn leaves alike).
bool PpOverlap(const TXMapGenerator::TPlacement& a, int32_t ha, const TXMapGenerator::TPlacement& b, int32_t hb) {
  auto meet = [](int32_t p, int32_t hp, int32_t q, int32_t hq) {
    return std::max({p - hp, q - hq, 0}) <= std::min({p + hp, q + hq, 39});
  };
  return meet(a.X, ha, b.X, hb) && meet(a.Z, ha, b.Z, hb);
}

TEST(PatternPlacement, CoversRunOutOfRoomNoIntersectOnesStandApartLastStandOnesLast) {
  PpGrid p(40, 40);
  p.g.GlobalParams.DefaultMapSize = 40;
  TXPatternCover& apart = p.Cover(5, 5);
  apart.NoIntersect = true, apart.MaxMapCount = 8;
  p.Cover(3, 3).MaxMapCount = 10;
  TXPatternCover& last = p.Cover(3, 3);
  last.LastStand = true, last.MaxMapCount = 4;
  p.g.RandKey = 20261214;
  p.g.PlacePatterns();
  const auto& placed = p.g.Placements;
  EXPECT_EQ(int32_t(placed.size()), p.g.MPatternCount);
  EXPECT_EQ(p.g.BPatternCount, 0);
  const int32_t half[] = {2, 1, 1};
  int32_t count[3] = {}, lastOther = -1, firstLast = int32_t(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    const auto& a = placed[i];
    ++count[a.Cover];
    if (a.Cover == 2)
      firstLast = std::min(firstLast, int32_t(i));
    else
      lastOther = int32_t(i);
    for (size_t j = 0; j < i; ++j) {
      const auto& b = placed[j];
      if (a.Cover == 0 || b.Cover == 0) {
        EXPECT_FALSE(PpOverlap(a, half[a.Cover], b, half[b.Cover])) << i << " over " << j;
      }
    }
  }
  EXPECT_GT(count[0], 1);
  EXPECT_GT(count[1], 1);
  EXPECT_GT(count[2], 0);
  EXPECT_LT(lastOther, firstLast);
  EXPECT_LE(count[0], 8);
  // The same key places the same copies.
  PpGrid again(40, 40);
  again.g.GlobalParams.DefaultMapSize = 40;
  again.Cover(5, 5).NoIntersect = true;
  again.zone->PatternCovers[0]->MaxMapCount = 8;
  again.Cover(3, 3).MaxMapCount = 10;
  again.Cover(3, 3).LastStand = true;
  again.zone->PatternCovers[2]->MaxMapCount = 4;
  again.g.RandKey = 20261214;
  again.g.PlacePatterns();
  ASSERT_EQ(again.g.Placements.size(), placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(again.g.Placements[i].X, placed[i].X);
    EXPECT_EQ(again.g.Placements[i].Z, placed[i].Z);
    EXPECT_EQ(again.g.Placements[i].Quarters, placed[i].Quarters);
  }
  EXPECT_EQ(again.g.RandKey, p.g.RandKey);
}

TEST(PatternPlacement, CoversGiveUpWithinBoundedAttemptsAndReportProgress) {
  // A cover that fails every height test (the ground at 0, MinHeight 0):
  // two target draws; then one pick, FailStandCount + 1 charged attempts
  // of four draws each (position, turn, frequency), the fifth refused,
  // and one more pick that finds no room.
  {
    PpGrid p(16, 16);
    p.g.GlobalParams.DefaultMapSize = 16;
    p.g.GlobalParams.FailStandCount = 3;
    TXPatternCover& c = p.Cover(1, 1);
    c.MinHeight = 0, c.MaxMapCount = 1;
    p.g.RandKey = 77;
    p.g.PlacePatterns();
    EXPECT_EQ(c.MapTarget, 1);
    EXPECT_EQ(p.LedgerDraws("pattern targets"), 2);
    EXPECT_EQ(p.LedgerDraws("patterns"), 1 + 5 * 4 + 1);
    EXPECT_EQ(p.g.RandKey, PpAfter(77, 2 + 1 + 5 * 4 + 1));
    EXPECT_EQ(c.MapPlaced, 1);
    EXPECT_EQ(c.BorderPlaced, 1);
    EXPECT_EQ(p.g.MPatternCount, 0);
    EXPECT_EQ(p.progress, (std::vector<int32_t>{0, 25, 25, 100}));
  }
  // Progress with three covers, one of which places one copy: k / 3 x 25,
  // then 25 + placed / total x 75, then 100. Without any target the
  // progress stays at 25.
  {
    PpGrid p(16, 16);
    p.g.GlobalParams.DefaultMapSize = 16;
    p.Cover(1, 1).MaxMapCount = 1;
    p.Cover(1, 1, 0);
    p.Cover(1, 1, 0);
    p.g.RandKey = 8;
    p.g.PlacePatterns();
    EXPECT_EQ(p.g.MPatternCount, 1);
    EXPECT_EQ(p.progress, (std::vector<int32_t>{0, 8, 17, 25, 100, 100}));
    PpGrid none(16, 16);
    none.Cover(1, 1, 0);
    none.g.PlacePatterns();
    EXPECT_EQ(none.progress, (std::vector<int32_t>{0, 25, 100}));
  }
  // No random point can take a pattern wider than the area: the attempts
  // refused before the frequency test stop after 64 x (FailStandCount + 1)
  // (two draws each without turns).
  {
    PpGrid p(16, 16);
    p.g.GlobalParams.FailStandCount = 3;
    TXPatternCover& c = p.Cover(20, 1);
    c.RandomAngle = false, c.MapTarget = 1;
    p.g.RandKey = 4;
    p.g.PlaceCovers({&c});
    EXPECT_EQ(p.g.RandKey, PpAfter(4, 1 + 64 * 4 * 2 + 1));
    EXPECT_EQ(c.MapPlaced, 1);
  }
  // A pick drawing exactly 1.0 takes the last cover, not one past it.
  {
    PpGrid p(16, 16);
    TXPatternCover& a = p.Cover(1, 1);
    TXPatternCover& b = p.Cover(1, 1);
    a.MapTarget = b.MapTarget = 1;
    a.MaxFrequency = b.MaxFrequency = 1;
    a.RandomAngle = b.RandomAngle = false;
    p.g.RandKey = test::KeyBeforeDraw(0xFFFFFFFFu);
    p.g.PlaceCovers({&a, &b});
    ASSERT_EQ(p.g.Placements.size(), 2u);
    EXPECT_EQ(p.g.Placements[0].Cover, 1);
    EXPECT_EQ(p.g.Placements[1].Cover, 0);
  }
}

// A copy of a one-object pattern off the map stands at the lowest ground
// under its whole footprint (x - hw .. x + hw, z - hh .. z + hh); copies of
// a pattern with more objects, copies on the map, and copies that
// NoObjectsOnBorder stamps bare keep their objects as stamped. The ring of
// a 16 x 16 map, 8 wide, on uneven ground well above where the stamping
// sets the objects (no terrain: height 0).
TEST(PatternPlacement, AOneObjectPatternOffTheMapStandsAtTheLowestGroundUnderItsFootprint) {
  test::SampleProject sample;
  TXPlayer* nature = sample.project->Players().AddPlayer();
  nature->PlayerName = "Nature";
  nature->SetPlayerRace(sample.project->Resource().Races().FindRace("Men"));
  const struct {
    const char* what;
    int32_t objects;
    bool onMap, onBorder, bareOnBorder, lowered;
  } cases[] = {{"one object on the border", 1, false, true, false, true},
               {"two objects on the border", 2, false, true, false, false},
               {"one object on the map", 1, true, false, false, false},
               {"one object stamped bare on the border", 1, false, true, true, false}};
  for (const auto& k : cases) {
    PpTerrain t(16, 16, 8);
    PpGrid p(t);
    ASSERT_EQ(p.g.FinalWidth, 32);
    p.g.PatternPlayer = nature;
    p.g.MinHeightOnMap = 0;
    for (int32_t x = 0; x <= 40; ++x)
      for (int32_t z = 0; z <= 40; ++z) p.g.Heights.At(x, z) = 5 + float((x * 7 + z * 13) % 23) * 0.25f;
    TXPatternCover& c = p.Cover(5, 3);  // hw 2, hh 1
    c.MinHeight = 0, c.MaxHeight = 100;
    c.OnMap = k.onMap, c.OnBorder = k.onBorder, c.NoObjectsOnBorder = k.bareOnBorder;
    c.RandomAngle = false;
    c.MaxFrequency = 1;
    (k.onMap ? c.MapTarget : c.BorderTarget) = 6;
    for (int32_t i = 0; i < k.objects; ++i) {
      TXPatternObject& standard = *c.Pattern->AddObject();
      standard.RaceName = "Men", standard.BaseName = "Standard";
      standard.Position = {float(i), 0, 0, 1};
    }
    const int32_t before = nature->GetGameObjectCount();
    p.g.RandKey = 20261214;
    p.g.PlaceCovers({&c});
    ASSERT_GT(p.g.Placements.size(), 1u) << k.what;
    int32_t object = before;
    for (const auto& placed : p.g.Placements) {
      ASSERT_EQ(p.g.InsideMap(placed.X, placed.Z), k.onMap) << k.what;
      if (k.bareOnBorder) continue;
      float lowest = 1e9f;
      for (int32_t x = placed.X - 2; x <= placed.X + 2; ++x)
        for (int32_t z = placed.Z - 1; z <= placed.Z + 1; ++z) lowest = std::min(lowest, p.g.Heights.Get(x, z));
      for (int32_t i = 0; i < k.objects; ++i, ++object) {
        ASSERT_LT(object, nature->GetGameObjectCount()) << k.what;
        const float y = nature->GetGameObjectAt(object)->Position().Y();
        if (k.lowered)
          EXPECT_FLOAT_EQ(y, lowest) << k.what << " at " << placed.X << ", " << placed.Z;
        else
          EXPECT_LT(y, 1) << k.what << " at " << placed.X << ", " << placed.Z;
      }
    }
    EXPECT_EQ(nature->GetGameObjectCount(), object) << k.what;
  }
}

}  // namespace
}  // namespace engine
