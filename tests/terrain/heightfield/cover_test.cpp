// Where the terrain cover stands: the density and count of a cell, the two
// schemes' scatter with their 32-bit wrapping products, the slots of the
// advanced scheme, the fade distance and the mesh choice; then the height
// field's placement pass over a real grid (no GL: placing draws nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "content/tiles/cover.h"
#include "content/tiles/tiles.h"
#include "render/materials/materiallibrary.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/coverplacement.h"
#include "terrain/heightfield/heightfieldmesh.h"

using namespace engine;

namespace {

struct Numbers {
  float maxFreq, averageFreq, minFreq, lerpPower, depth, averageDist;
};

void Fill(TXCoverObj& item, const Numbers& n) {
  item.MaxFreq = n.maxFreq, item.AverageFreq = n.averageFreq, item.MinFreq = n.minFreq;
  item.LerpPower = n.lerpPower, item.Depth = n.depth, item.AverageDist = n.averageDist;
}

}  // namespace

TEST(CoverPlacement, DensityFallsOffWithDistanceAndBadNumbersGiveNone) {
  struct Case {
    const char* what;
    Numbers n;
    bool advanced;
    float d;
    double density;
  };
  const Case cases[] = {
      {"plain, at the camera: 1 / MaxFreq squared", {0.5f, 0, 1, 1, 10, 0}, false, 0, 4},
      {"plain, at Depth: 1 / MinFreq squared", {0.5f, 0, 1, 1, 10, 0}, false, 10, 1},
      {"plain, halfway with LerpPower 2", {0.5f, 0, 1, 2, 10, 0}, false, 5, 1 / (0.625 * 0.625)},
      {"plain, beyond Depth", {0.5f, 0, 1, 1, 10, 0}, false, 10.5f, 0},
      {"plain, LerpPower 0: MinFreq everywhere", {0.5f, 0, 1, 0, 10, 0}, false, 0, 1},
      {"advanced, at the camera", {0.5f, 1, 2, 1, 20, 10}, true, 0, 4},
      {"advanced, at AverageDist", {0.5f, 1, 2, 1, 20, 10}, true, 10, 1},
      {"advanced, at Depth", {0.5f, 1, 2, 1, 20, 10}, true, 20, 0.25},
      // Mends: a zero divisor skips the item.
      {"plain, Depth 0", {0.5f, 0, 1, 1, 0, 0}, false, 0, 0},
      {"advanced, AverageDist 0", {0.5f, 1, 2, 1, 20, 0}, true, 5, 0},
      {"advanced, AverageDist = Depth", {0.5f, 1, 2, 1, 20, 20}, true, 5, 0},
      // MaxFreq 0 makes the density infinite: none rather than no end.
      {"plain, MaxFreq 0 at the camera", {0, 0, 1, 1, 10, 0}, false, 0, 0},
      {"advanced, MaxFreq 0 at the camera", {0, 1, 2, 1, 20, 10}, true, 0, 0},
  };
  for (const Case& c : cases) {
    TXCoverObj item;
    Fill(item, c.n);
    EXPECT_NEAR(CoverDensity(item, c.d, c.advanced), c.density, 1e-5) << c.what;
  }
  TXCoverObj plain;
  Fill(plain, {0.5f, 0, 1, 1, 0, 0});
  EXPECT_FALSE(CoverItemUsable(plain, false));
  plain.Depth = 10;
  EXPECT_TRUE(CoverItemUsable(plain, false));
  EXPECT_FALSE(CoverItemUsable(plain, true));  // AverageDist 0
}

TEST(CoverPlacement, CountTakesTheFractionByCellAndIsCapped) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double density;
    int32_t x, z, count;
  };
  const Case cases[] = {
      // 0.5: one instance where x + z is even.
      {0.5, 0, 0, 1},
      {0.5, 1, 0, 0},
      {0.5, 3, 5, 1},
      {0.5, -2, 1, 0},
      {0.5, -7, -9, 1},
      // 0.25: frac((x + z) / 4) must stay below 0.25.
      {0.25, 4, 0, 1},
      {0.25, 1, 0, 0},
      {0.25, 2, 0, 0},
      // From 1 on the whole part alone.
      {2.5, 1, 0, 2},
      {1, 3, 0, 1},
      // Nothing for no density; at most 256 instances.
      {0, 0, 0, 0},
      {-1, 0, 0, 0},
      {nan, 0, 0, 0},
      {inf, 0, 0, 0},
      {1e12, 0, 0, MaxCoverInstances},
      {300, 0, 0, MaxCoverInstances},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoverInstanceCount(c.density, c.x, c.z), c.count) << c.density << " at " << c.x << ", " << c.z;
}

TEST(CoverPlacement, ProductsWrapAt32Bits) {
  // (k+1)^2 (x+1000)^2 (z+1000)^2 for k = x = z = 0 is 10^12, which wraps
  // to -727379968.
  EXPECT_EQ(CoverWrapProduct(CoverWrapProduct(1, 1, 1000, 1000, 1000), 1000), -727379968);
  EXPECT_EQ(CoverWrapProduct(65536, 65536), 0);
  EXPECT_EQ(CoverWrapProduct(46341, 46341), -2147479015);
  // The advanced point of instance 0 in cell (0, 0), slot 0 of 1: from
  // the middle of the cell by Rand / 2 along the angle b = -727379968
  // (turned by pi/4 when its sine or cosine lies near 0 or 1).
  double b = -727379968.0;
  const double sb = std::fabs(std::sin(b)), cb = std::fabs(std::cos(b));
  if (sb < 0.1 || sb > 0.9 || cb < 0.1 || cb > 0.9) b += M_PI / 4;
  const TXAdvancedCoverPlace place = AdvancedCoverPlace(0, 0, 0, 0, 1, 0.8f);
  EXPECT_NEAR(place.px, 0.5 + std::sin(b) * 0.4, 1e-5);
  EXPECT_NEAR(place.pz, 0.5 + std::cos(b) * 0.4, 1e-5);
  EXPECT_NEAR(place.a, (place.px + 100) * (100 - place.pz), 1e-2);
  // The plain scatter: both products of cell (0, 0), instance 0 fit in 32
  // bits; of cell (1000, 1000) they wrap.
  const TXPlainCoverPlace p0 = PlainCoverPlace(0, 0, 0, 0);
  const float r0 = float(std::fabs(std::sin(2000000.0))) * 0.3f + 0.4f;
  double a0 = 1000000.0;
  if (std::fabs(std::sin(a0)) <= 0.1) a0 += 0.6597345;
  EXPECT_NEAR(p0.px, 0.5 + std::fabs(std::sin(a0)) * r0, 1e-4);
  EXPECT_NEAR(p0.pz, 0.5 + std::cos(a0) * r0, 1e-4);
  // Of cell (1000, 1000), instance 1000: (k+1) (x+1000) (z+1000) is
  // 4.004e9 and (x+1000)^2 (k+1) + (z+1000)^2 is 4.008e9; both wrap.
  const TXPlainCoverPlace pw = PlainCoverPlace(1000, 1000, 1000, 0);
  double aw = double(int32_t(uint32_t(4004000000u)));
  if (std::fabs(std::sin(aw)) <= 0.1) aw += 0.6597345;
  const float rw =
      float(std::fabs(std::sin(double(int32_t(uint32_t(2000u * 2000u * 1001u + 2000u * 2000u)))))) * 0.3f + 0.4f;
  EXPECT_NEAR(pw.px, 1000.5 + std::fabs(std::sin(aw)) * rw, 1e-3);
  EXPECT_NEAR(pw.pz, 1000.5 + std::cos(aw) * rw, 1e-3);
}

TEST(CoverPlacement, SlotsAreCappedAt25AndFilledEvenly) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 4}, {5, 25}, {6, 25}, {0, 1}, {-3, 1}, {100000, 25}};
  for (auto [numCells, count] : sizes) {
    TXCoverSlots slots(numCells);
    EXPECT_EQ(slots.Count(), count) << numCells;
    EXPECT_EQ(slots.N(), std::max(numCells, 1)) << numCells;
  }
  // 50 instances in 25 slots: each slot twice, whatever the start.
  TXCoverSlots slots(6);
  for (int32_t k = 0; k < 50; ++k) {
    const int32_t slot = slots.Take(3, -4, k);
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, 25);
  }
  for (int32_t s = 0; s < 25; ++s) EXPECT_EQ(slots.Filled(s), 2) << s;
}

TEST(CoverPlacement, FadeDistanceAndMeshChoice) {
  struct FadeCase {
    const char* what;
    Numbers n;
    float d;
    int32_t k;
    float fade;
  };
  // Frequencies 0.5 / 1 / 2 over 10 / 20: instance k's w = 1 / sqrt(k+1).
  const FadeCase fades[] = {
      {"far side, k 0: w 1 reaches AverageDist", {0.5f, 1, 2, 1, 20, 10}, 15, 0, 10},
      {"far side, k 3: w 0.5 lies below AverageFreq", {0.5f, 1, 2, 1, 20, 10}, 15, 3, 5},
      {"far side below 0: clamped", {0.5f, 2, 3, 1, 20, 10}, 15, 3, 0},
      {"near side, k 0: beyond AverageDist, so the far side", {0.5f, 1, 2, 1, 20, 10}, 5, 0, 10},
      {"near side, k 3: w 0.5 is MaxFreq: at the camera", {0.5f, 1, 2, 1, 20, 10}, 5, 3, 0},
      {"near side, k 1", {0.5f, 1, 2, 1, 20, 10}, 5, 1, (1 / std::sqrt(2.0f) - 0.5f) / 0.5f * 10},
      {"far side with MinFreq = AverageFreq: Depth", {0.5f, 1, 1, 1, 20, 10}, 15, 0, 20},
      {"near side with AverageFreq = MaxFreq: Depth, so the far side", {1, 1, 2, 1, 20, 10}, 5, 0, 10},
      {"near side, both agreeing pairs: Depth", {1, 1, 1, 1, 20, 10}, 5, 0, 20},
      {"LerpPower 0: Depth", {0.5f, 1, 2, 0, 20, 10}, 5, 1, 20},
      {"far side past Depth: clamped", {0.2f, 0.4f, 0.6f, 1, 20, 10}, 15, 0, 20},
  };
  for (const FadeCase& c : fades) {
    TXCoverObj item;
    Fill(item, c.n);
    EXPECT_NEAR(CoverFadeDistance(item, c.d, c.k), c.fade, 1e-4) << c.what;
  }
  TXCoverObj item;
  EXPECT_EQ(CoverMeshEntry(item, 3.7f, false), -1);
  for (int32_t m : {4, 5, 6}) item.MeshIndices.AppendValue(m);
  struct MeshCase {
    float key;
    bool advanced;
    int32_t entry;
  };
  const MeshCase plain[] = {{0.2f, false, 0}, {4.9f, false, 1}, {-4.5f, false, 2}, {-0.5f, false, 1}};
  for (const MeshCase& c : plain) EXPECT_EQ(CoverMeshEntry(item, c.key, c.advanced), c.entry) << c.key;
  // Weights summing to 1 (the sum an item has until it loads): |sin key|
  // up to 1/4 takes the first, up to 1/2 the second, the rest the third.
  for (float w : {0.25f, 0.25f, 0.5f}) item.MeshFreqs.AppendValue(w);
  const std::pair<float, int32_t> weighted[] = {
      {std::asin(0.1f), 0}, {std::asin(0.3f), 1}, {std::asin(0.9f), 2}, {-std::asin(0.2f), 0}, {float(M_PI) / 2, 2}};
  for (auto [key, entry] : weighted) EXPECT_EQ(CoverMeshEntry(item, key, true), entry) << key;
  EXPECT_EQ(CoverMeshEntry(item, std::asin(0.3f), false), 0);  // the plain scheme ignores weights
  // Without one weight per mesh the advanced scheme takes the floor.
  item.MeshFreqs.Flush();
  EXPECT_EQ(CoverMeshEntry(item, 4.9f, true), 1);
}

namespace {

// A 16 x 16 flat grid of one tile type (tile 0 of the cover library) with
// a patch of a second type whose tile index (5) the library does not
// have, a cover manager with one mesh and one summer item, and a height
// field over them. The camera stands above the middle.
struct CoverGround {
  TKRTMaterialLibrary materials;
  TXTileBlock null, grass, rock;
  TXTerrainSet set;
  TXTerrainData data;
  TXHeightField field;  // after the data: unhooks itself first
  TXCoverManager cover;
  TXCoverObj* item = nullptr;
  TVector4f camera{0, 5, 0, 1};

  CoverGround() {
    materials.Materials().AddItem()->SetName("Ground");
    for (TXTileBlock* b : {&grass, &rock}) {
      b->TileScheme = TXTileScheme::tsSingle;
      b->MaterialLibrary = &materials;
    }
    grass.LibMatIndex = 0;
    rock.LibMatIndex = 5;
    null.LibMatIndex = -1;
    set.NULLTileBlock = &null;
    set.AddBlock(&grass, nullptr);
    set.AddBlock(&rock, nullptr);
    data.SetSize(16, 16);
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t col = 0; col < 4; ++col) data.SetTileCell(row, col, {{1, 1, 1, 1}, 0});
    field.SetTerrainData(&data);
    field.SetTerrainSet(&set);
    field.CoverManager = &cover;
    cover.SetDepthMax(100);
    TXCoverMesh* mesh = cover.CoverMeshLibrary().Add();
    mesh->SetDMax(1000);
    item = cover.CoverLibrary().Add()->Add();
    item->MeshIndices.AppendValue(0);
    item->MaterialIndices.AppendValue(0);
    item->MaxFreq = item->AverageFreq = item->MinFreq = 0.5f;  // 4 a cell
    item->Depth = 50;
    item->AverageDist = 25;
    item->Rand = 1;
  }
  ~CoverGround() { field.SetTerrainData(nullptr); }

  using Placed = std::tuple<int32_t, int32_t, int32_t, float, float, float>;  // cell, k, point
  // The instances of the box from lo to hi in world x and z.
  std::vector<Placed> Place(float lo = -8, float hi = 7.99f) {
    std::vector<Placed> placed;
    field.PlaceCover(camera, nullptr, {lo, 0, lo}, {hi, 0, hi},
                     [&](const TXCoverObj&, const TXHeightField::TCoverInstance& i) {
                       placed.emplace_back(i.CellX, i.CellZ, i.K, i.Position.x, i.Position.y, i.Position.z);
                     });
    return placed;
  }
};

}  // namespace

TEST(CoverPass, FittingFollowsTheCornersAndSkipsCliffs) {
  CoverGround g;
  // Cell (2, 3) world: its corners are vertices (10, 5), (11, 5), (10, 4),
  // (11, 4) (vertex column Cols div 2 - z).
  g.data.SetVertexHeight(11, 5, 0.8f);
  g.data.SetVertexHeight(10, 4, 0.4f);
  // Cell (-3, -3): one corner 1.5 above the others.
  g.data.SetVertexHeight(5, 11, 1.5f);
  struct Case {
    float px, pz;
    bool fits;
    float height;
  };
  const Case cases[] = {
      {-6.5f, 4.5f, true, 0},                 // flat
      {2.0f, 3.0f, true, 0},                  // corner (10, 5)
      {2.5f, 3.5f, true, (0.8f + 0.4f) / 4},  // the middle of the sloped cell
      {2.99f, 3.01f, true, 0.8f * 0.99f * 0.99f},
      {-2.5f, -2.5f, false, 0},  // the cliff's cell
      {-4.5f, -2.5f, true, 0},   // beside the four cells around it
  };
  for (const Case& c : cases) {
    float h = -1;
    EXPECT_EQ(g.field.FitCoverPoint(c.px, c.pz, h), c.fits) << c.px << ", " << c.pz;
    if (c.fits) {
      EXPECT_NEAR(h, c.height, 1e-4) << c.px << ", " << c.pz;
    }
  }
  // The pass puts nothing into the four cells around the raised vertex
  // (x -4..-3, mesh y = -z 2..3).
  const auto placed = g.Place();
  ASSERT_FALSE(placed.empty());
  for (const auto& [x, z, k, px, py, h] : placed) {
    const float cx = std::floor(px), cy = std::floor(py);
    EXPECT_FALSE((cx == -4 || cx == -3) && (cy == 2 || cy == 3)) << x << ", " << z << " #" << k;
    (void)h;
  }
}

TEST(CoverPass, OnlyKnownTilesOfTheSeasonWithMaterialsGrowCover) {
  CoverGround g;
  const auto placed = g.Place();
  ASSERT_FALSE(placed.empty());
  // The rock patch (rows 0..3, columns 0..3: cells -8..-5 in x and z) has
  // tile index 5 of a one-tile library: none there. Density 4 elsewhere;
  // the outermost row and column (-8) have no dominant tile.
  int32_t inRock = 0;
  std::set<std::pair<int32_t, int32_t>> cells;
  for (const auto& [x, z, k, px, py, h] : placed) {
    inRock += x < -4 && z < -4;
    cells.insert({x, z});
    (void)k, (void)px, (void)py, (void)h;
  }
  EXPECT_EQ(inRock, 0);
  EXPECT_EQ(cells.size(), 15u * 15u - 9u);
  EXPECT_EQ(placed.size(), 4 * cells.size());

  // Two frames: the same instances.
  EXPECT_EQ(g.Place(), placed);

  // Another season, an empty material list, no meshes: nothing.
  g.field.Season = 2;
  EXPECT_TRUE(g.Place().empty());
  g.field.Season = 0;
  g.item->MaterialIndices.Flush();
  EXPECT_TRUE(g.Place().empty());
  g.item->MaterialIndices.AppendValue(0);
  g.item->MeshIndices[0] = 7;  // no such mesh
  EXPECT_TRUE(g.Place().empty());
  g.item->MeshIndices[0] = 0;

  // Beyond DepthMax nothing is placed; MaxFreq 0 places none instead of
  // looping without end; a huge density stops at the cap.
  g.cover.SetDepthMax(3);
  EXPECT_TRUE(g.Place().empty());  // the camera stands 5 above the ground
  g.cover.SetDepthMax(100);
  g.item->MaxFreq = g.item->AverageFreq = g.item->MinFreq = 0;
  EXPECT_TRUE(g.Place().empty());
  g.item->MaxFreq = g.item->AverageFreq = g.item->MinFreq = 0.01f;  // 10 000 a cell
  EXPECT_EQ(g.Place(-1, 0.99f).size(), size_t(4 * MaxCoverInstances));
}

TEST(CoverPass, AdvancedSchemeSpreadsOverAtMost25Slots) {
  CoverGround g;
  g.cover.AdvanceMode = true;
  g.item->NumCells = 6;
  g.item->Rand = 0;                                                // every instance at its slot's middle
  g.item->MaxFreq = g.item->AverageFreq = g.item->MinFreq = 0.1f;  // 100 a cell
  std::set<std::pair<float, float>> spots;
  int32_t inCell = 0;
  for (const auto& [x, z, k, px, py, h] : g.Place(0.1f, 0.9f)) {
    if (x != 0 || z != 0) continue;
    ++inCell;
    spots.insert({px, py});
    (void)k, (void)h;
  }
  EXPECT_EQ(inCell, 100);
  EXPECT_EQ(spots.size(), 25u);
  // The advanced pass also visits the ring of cells around the box.
  std::set<std::pair<int32_t, int32_t>> cells;
  for (const auto& [x, z, k, px, py, h] : g.Place(0.1f, 0.9f))
    cells.insert({x, z}), (void)k, (void)px, (void)py, (void)h;
  EXPECT_EQ(cells.size(), 9u);
  // NumCells 0 counts as 1: every instance in the middle.
  g.item->NumCells = 0;
  spots.clear();
  for (const auto& [x, z, k, px, py, h] : g.Place(0.1f, 0.9f)) {
    if (x == 0 && z == 0) spots.insert({px, py});
    (void)k, (void)h;
  }
  EXPECT_EQ(spots, (std::set<std::pair<float, float>>{{0.5f, -0.5f}}));
}
