// The terrain's height, normal and triangle queries, the height range of
// an area and the ray test. Every query takes map coordinates (X, -Z).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrainobject_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

// A width x height terrain whose vertex (r, c) has height f(r, c).
void Shape(TXTerrain& terrain, int32_t width, int32_t height, const std::function<float(int32_t, int32_t)>& f) {
  terrain.SetSize(width, height);
  for (int32_t r = 0; r <= width; ++r)
    for (int32_t c = 0; c <= height; ++c) terrain.TerrainData()->SetVertexHeight(r, c, f(r, c));
}

void SetLevels(TXTerrainData& data, int32_t row, int32_t col, std::array<int8_t, 4> levels, uint8_t ramp = 0) {
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  cell.Levels = levels;
  cell.Ramps = {ramp, ramp, ramp, ramp};
  data.SetCliffCell(row, col, cell);
}

float PlaneAt(const TVec3f& a, const TVec3f& b, const TVec3f& c, float x, float z) {
  const TVec3f n = Vec3fCross(Vec3fSub(b, a), Vec3fSub(c, a));
  return a.y - (n.x * (x - a.x) + n.z * (z - a.z)) / n.y;
}

TQuadCorners Square(float x0, float z0, float x1, float z1) {
  return {TVec3f{x0, 0, z0}, TVec3f{x1, 0, z0}, TVec3f{x1, 0, z1}, TVec3f{x0, 0, z1}};
}

}  // namespace

// ---------------------------------------------------------------------------
// Heights and normals

TEST(TerrainQueries, HeightsInsideAndOutside) {
  TXTerrain flat, slope, tilted, odd;
  flat.SetSize(16, 16);
  // Rising with X only (vertex rows run along X): a caller passing (-Z, X)
  // gets other heights.
  Shape(slope, 16, 16, [](int32_t r, int32_t) { return float(r); });
  // X + 2y + 24: vertex columns run along -Z. Cell (9, 4) covers X 1..2,
  // Z -4..-3; its quarter 3 (the upper half along both) stands at level 2.
  Shape(tilted, 16, 16, [](int32_t r, int32_t c) { return float(r + 2 * c); });
  SetLevels(*tilted.TerrainData(), 9, 4, {0, 0, 0, 2});
  // Width 5: the map's own half is 2.5, the border test's 2.
  Shape(odd, 5, 4, [](int32_t r, int32_t) { return float(r); });
  struct Case {
    const char* name;
    TXTerrain* terrain;
    float x, y;
    float heightAt, groundHeight;
  };
  const Case cases[] = {
      {"flat", &flat, 0, 0, 0, 0},
      {"flat, inside a cell", &flat, 3.7f, -5.2f, 0, 0},
      {"flat, the map's corner", &flat, -8, 8, 0, 0},
      {"slope", &slope, -6, 3, 2, 2},
      {"slope, elsewhere", &slope, 2.25f, -7.5f, 10.25f, 10.25f},
      {"slope, beyond +X: borders (none)", &slope, 9, 0, 0, 0},
      {"slope, beyond -Z: borders (none)", &slope, 0, 8.5f, 0, 0},
      {"tilted", &tilted, -6, 3, 24, 24},
      {"tilted, elsewhere", &tilted, 2.25f, -7.5f, 11.25f, 11.25f},
      {"tilted, the quarter at level 2", &tilted, 1.75f, 3.25f, 34.25f, 34.25f},
      {"tilted, the cell's lower half in X", &tilted, 1.25f, 3.25f, 31.75f, 31.75f},
      {"tilted, the cell's lower half in Z", &tilted, 1.75f, 3.75f, 33.25f, 33.25f},
      {"odd width, X = 2.5", &odd, 2.5f, 1, 0, 4.5f},
      {"odd width, X = 2.25", &odd, 2.25f, -1, 0, 4.25f},
      {"odd width, inside both", &odd, 1.5f, 1, 3.5f, 3.5f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_NEAR(tc.terrain->GetHeightAt(tc.x, tc.y), tc.heightAt, 1e-4f);
    EXPECT_NEAR(tc.terrain->GetGroundHeight(tc.x, tc.y), tc.groundHeight, 1e-4f);
  }

  // The surface at the nearest vertex, with Levels[0] of the cell whose
  // first quarter touches it.
  SetLevels(*tilted.TerrainData(), 10, 12, {1, 0, 0, 0});
  EXPECT_EQ(tilted.GetVertexSurfaceHeight(2.4f, -3.6f), 2 - 8 + 24 + 1);
  EXPECT_EQ(tilted.GetVertexSurfaceHeight(-2.4f, 3.6f), -2 + 8 + 24);
}

TEST(TerrainQueries, Normals) {
  TXTerrain flat, ridge;
  flat.SetSize(16, 16);
  // Down both ways from X = 0.
  Shape(ridge, 16, 16, [](int32_t r, int32_t) { return float(std::abs(r - 8)); });
  struct Case {
    TXTerrain* terrain;
    float x, y;
    TVec3f normal;
  };
  const Case cases[] = {
      {&flat, 0.3f, 0.7f, {0, 1, 0}},   {&flat, -5.6f, 2.1f, {0, 1, 0}}, {&ridge, -3, 5, {1, 1, 0}},
      {&ridge, -3.8f, 5.1f, {1, 1, 0}}, {&ridge, 3, -5, {-1, 1, 0}},     {&ridge, 3.1f, -5.8f, {-1, 1, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.x << ", " << tc.y);
    TVec3f n;
    tc.terrain->GetNormalAt(n, tc.x, tc.y);
    EXPECT_FLOAT_EQ(n.x, tc.normal.x);
    EXPECT_FLOAT_EQ(n.y, tc.normal.y);
    EXPECT_FLOAT_EQ(n.z, tc.normal.z);
  }
}

TEST(TerrainQueries, HeightsAreContinuousAcrossCellEdges) {
  // A point at a whole-number coordinate belongs to the cell above it; both
  // cells agree there, so the heights do not jump.
  TXTerrain terrain;
  terrain.SetSize(16, 16);
  FillBumpy(*terrain.TerrainData(), 1);
  auto triangleHeight = [&](float x, float y) {
    TVec3f t1, t2, t3;
    terrain.GetTriangleAt({x, 0, -y}, t1, t2, t3);
    return PlaneAt(t1, t2, t3, x, -y);
  };
  const std::function<float(float, float)> queries[] = {
      [&](float x, float y) { return terrain.GetHeightAt(x, y); },
      [&](float x, float y) { return terrain.GetGroundHeight(x, y); },
      triangleHeight,
  };
  for (const auto& query : queries)
    for (int32_t k = -7; k <= 7; ++k)
      for (float across : {-7.3f, -2.5f, 0.1f, 4.9f, 6.6f}) {
        SCOPED_TRACE(testing::Message() << k << " / " << across);
        const float at = float(k);
        EXPECT_NEAR(query(across, at), query(across, at + 1e-3f), 0.02f);
        EXPECT_NEAR(query(across, at), query(across, at - 1e-3f), 0.02f);
        EXPECT_NEAR(query(at, across), query(at + 1e-3f, across), 0.02f);
        EXPECT_NEAR(query(at, across), query(at - 1e-3f, across), 0.02f);
      }
}

TEST(TerrainQueries, TriangleUnderAPoint) {
  TXTerrain terrain;
  terrain.SetSize(16, 12);
  FillBumpy(*terrain.TerrainData(), 2);
  for (float x = -7.9f; x < 8; x += 0.37f)
    for (float z = -5.9f; z < 6; z += 0.41f) {
      SCOPED_TRACE(testing::Message() << x << ", " << z);
      TVec3f t[3];
      terrain.GetTriangleAt({x, 0, z}, t[0], t[1], t[2]);
      // Corners of the point's cell, at the heights of their vertices.
      for (const TVec3f& corner : t) {
        EXPECT_TRUE(corner.x == std::floor(x) || corner.x == std::floor(x) + 1);
        EXPECT_TRUE(corner.z == std::floor(z) || corner.z == std::floor(z) + 1);
        EXPECT_EQ(corner.y, terrain.TerrainData()->GetVertexHeight(int32_t(corner.x) + 8, 6 - int32_t(corner.z)));
      }
      // Wound alike, facing up, through the ground under the point.
      EXPECT_GT(Vec3fCross(Vec3fSub(t[2], t[0]), Vec3fSub(t[1], t[0])).y, 0);
      EXPECT_NEAR(PlaneAt(t[0], t[1], t[2], x, z), terrain.GetGroundHeight(x, -z), 1e-4f);
    }
}

TEST(TerrainQueries, RampsAreSlopesAndCliffsSteps) {
  // Cell (9, 9) covers X 1..2, cell (10, 9) X 2..3, both Z 1..2; the second
  // stands one level higher. Marked as a ramp the ground climbs without a
  // step at X = 2; unmarked it is a cliff.
  for (uint8_t ramp : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(ramp ? "ramp" : "cliff");
    TXTerrain terrain;
    terrain.SetSize(16, 16);
    SetLevels(*terrain.TerrainData(), 9, 9, {0, 0, 0, 0}, ramp);
    SetLevels(*terrain.TerrainData(), 10, 9, {1, 1, 1, 1}, ramp);
    const float step = terrain.GetHeightAt(2.01f, -1.25f) - terrain.GetHeightAt(1.99f, -1.25f);
    if (ramp)
      EXPECT_LT(std::fabs(step), 0.05f);
    else
      EXPECT_FLOAT_EQ(step, 1);
  }
}

// Heights asked before and after each step of level and ramp edits equal
// those of a terrain built in the edited state at once: what the queries
// keep between calls follows the edits. The points fall on quarter edges
// too, and the edits near the edges of the kept blocks (8 cells).
TEST(TerrainQueries, HeightsFollowLevelAndRampEdits) {
  struct Edit {
    int32_t row, col;
    std::array<int8_t, 4> levels;
    uint8_t ramp;
  };
  const std::vector<std::vector<Edit>> steps = {
      {{9, 9, {0, 0, 0, 0}, 1}, {10, 9, {1, 1, 1, 1}, 1}},   // a ramp
      {{10, 9, {1, 1, 1, 1}, 0}},                            // now a cliff
      {{7, 8, {2, 2, 1, 1}, 0}, {20, 23, {3, 3, 3, 3}, 0}},  // raised quarters
      {{21, 23, {4, 4, 4, 4}, 1}, {20, 23, {3, 3, 3, 3}, 1}},
      {{10, 9, {0, 0, 0, 0}, 0}, {21, 23, {0, 0, 0, 0}, 0}},  // levelled again
  };
  auto shape = [](int32_t r, int32_t c) { return 0.3f * float((r * 7 + c * 3) % 5); };
  auto sweep = [](const TXTerrain& terrain, auto&& at) {
    for (int32_t i = 0; i <= 128; ++i)
      for (int32_t k = 0; k <= 128; ++k) at(-16 + 0.25f * float(i), -16 + 0.25f * float(k), terrain);
  };
  TXTerrain edited;
  Shape(edited, 32, 32, shape);
  std::vector<Edit> done;
  for (size_t n = 0; n < steps.size(); ++n) {
    SCOPED_TRACE(n);
    sweep(edited, [](float x, float y, const TXTerrain& t) { (void)t.GetHeightAt(x, y); });
    for (const Edit& e : steps[n]) {
      SetLevels(*edited.TerrainData(), e.row, e.col, e.levels, e.ramp);
      done.push_back(e);
    }
    TXTerrain fresh;
    Shape(fresh, 32, 32, shape);
    for (const Edit& e : done) SetLevels(*fresh.TerrainData(), e.row, e.col, e.levels, e.ramp);
    int32_t differing = 0;
    sweep(edited, [&](float x, float y, const TXTerrain& t) {
      const float a = t.GetHeightAt(x, y), b = fresh.GetHeightAt(x, y);
      if (std::memcmp(&a, &b, sizeof a) != 0 && differing++ < 5)
        ADD_FAILURE() << x << ", " << y << ": " << a << " vs " << b;
    });
    EXPECT_EQ(differing, 0);
  }
}

// The flat level of every quarter, first asked of a fresh field, is what
// its definition gives: the quarter's cliff level when neither it nor the
// quarters two steps along its row and column have a ramp value (and the
// level is not one of the two the cache keeps for itself). The terrains
// put ramps in the ring of cells just outside a block of 8 x 8 cells and
// just beyond it, quarters that differ within a block, a level the cache
// cannot keep and a last block cut short by the map's edge (36 cells).
TEST(TerrainQueries, FlatLevelsOfBlocksNearAndFarFromRamps) {
  struct Edit {
    int32_t row, col;
    std::array<int8_t, 4> levels;
    uint8_t ramp;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  };
  std::vector<Edit> raised;  // cells 8..15 x 16..23: one block at level 2
  for (int32_t r = 8; r < 16; ++r)
    for (int32_t c = 16; c < 24; ++c) raised.push_back({r, c, {2, 2, 2, 2}, 0});
  std::vector<Edit> raisedButOne = raised;
  raisedButOne.push_back({12, 20, {2, 2, 2, 3}, 0});
  const Case cases[] = {
      {"level ground", {}},
      {"a raised block", raised},
      {"a raised block with one quarter higher", raisedButOne},
      {"a ramp in the ring just outside block (0, 0)", {{8, 3, {0, 0, 0, 0}, 1}, {9, 3, {1, 1, 1, 1}, 1}}},
      {"a ramp beside a block's corner", {{7, 8, {0, 0, 0, 0}, 1}, {7, 9, {1, 1, 1, 1}, 1}}},
      {"ramp marks without a higher neighbour", {{8, 3, {0, 0, 0, 0}, 1}, {20, 20, {1, 1, 1, 1}, 1}}},
      {"a ramp in the short last block", {{33, 34, {0, 0, 0, 0}, 1}, {34, 34, {1, 1, 1, 1}, 1}}},
      {"a level the cache keeps for itself", {{3, 3, {-127, -127, -127, -127}, 0}, {20, 33, {0, 0, -128, 0}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXTerrain terrain;
    Shape(terrain, 36, 36, [](int32_t r, int32_t k) { return 0.25f * float((r + 2 * k) % 3); });
    for (const Edit& e : c.edits) SetLevels(*terrain.TerrainData(), e.row, e.col, e.levels, e.ramp);
    TXHeightField& field = *terrain.HeightField();
    field.CreateSectors();
    const TXTerrainData& data = *terrain.TerrainData();
    // The definition, from the field's ramp values (a cache of its own).
    std::vector<std::pair<bool, int32_t>> expected;
    for (int32_t qr = 0; qr < 72; ++qr)
      for (int32_t qc = 0; qc < 72; ++qc) {
        bool flat = true;
        for (const auto& [dr, dc] : {std::pair{-2, 0}, {0, -2}, {0, 0}, {0, 2}, {2, 0}})
          if (field.GetQuarterLevel(qr + dr, qc + dc) != 0) flat = false;
        const int32_t level = data.GetQuarterLevel(qr, qc);
        if (level == -128 || level == -127) flat = false;
        expected.push_back({flat, flat ? level : 0});
      }
    TXTerrain fresh;
    Shape(fresh, 36, 36, [](int32_t r, int32_t k) { return 0.25f * float((r + 2 * k) % 3); });
    for (const Edit& e : c.edits) SetLevels(*fresh.TerrainData(), e.row, e.col, e.levels, e.ramp);
    TXHeightField& asked = *fresh.HeightField();
    asked.CreateSectors();
    int32_t differing = 0;
    for (int32_t qr = 0; qr < 72; ++qr)
      for (int32_t qc = 0; qc < 72; ++qc) {
        int32_t level = 0;
        const bool flat = asked.FlatQuarterLevel(qr, qc, level);
        const auto& want = expected[size_t(qr) * 72 + size_t(qc)];
        if ((flat != want.first || (flat && level != want.second)) && differing++ < 5)
          ADD_FAILURE() << "quarter " << qr << ", " << qc << ": " << flat << " " << level << " vs " << want.first << " "
                        << want.second;
      }
    EXPECT_EQ(differing, 0);
  }
}

// ---------------------------------------------------------------------------
// Borders

TEST(TerrainQueries, BorderHeightsJoinTheMapOnceStitched) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  // The largest change between neighbouring points 0.01 apart along lines
  // across the map and its ring (X -16..16, Z -14..14).
  auto largestJump = [&] {
    float jump = 0;
    for (float z : {-13.2f, -9.5f, -6.0f, -3.3f, 0.5f, 6.0f, 8.7f, 13.1f}) {
      float last = world.terrain.GetHeightAt(-15.99f, -z);
      for (int32_t i = 1; i < 3199; ++i) {
        const float h = world.terrain.GetHeightAt(-15.99f + 0.01f * float(i), -z);
        jump = std::max(jump, std::fabs(h - last));
        last = h;
      }
    }
    for (float x : {-15.5f, -8.0f, -4.4f, 0.0f, 8.0f, 12.2f}) {
      float last = world.terrain.GetHeightAt(x, 13.99f);
      for (int32_t i = 1; i < 2799; ++i) {
        const float h = world.terrain.GetHeightAt(x, 13.99f - 0.01f * float(i));
        jump = std::max(jump, std::fabs(h - last));
        last = h;
      }
    }
    return jump;
  };
  EXPECT_GT(largestJump(), 0.5f);  // unstitched, the patches do not meet
  world.borders.StitchSeams();
  EXPECT_LT(largestJump(), 0.1f);

  // The border triangle lies in the patch's cell and gives the border
  // height.
  TVec3f t1, t2, t3;
  world.terrain.GetTriangleAt({-11.3f, 0, 2.6f}, t1, t2, t3);
  EXPECT_GT(Vec3fCross(Vec3fSub(t3, t1), Vec3fSub(t2, t1)).y, 0);
  EXPECT_NEAR(PlaneAt(t1, t2, t3, -11.3f, 2.6f), world.terrain.GetBorderHeightAt(-11.3f, 2.6f), 1e-4f);
  // LM's vertex (row Z + 6, column X + 8 + 8) at a whole point.
  EXPECT_EQ(world.terrain.GetBorderHeightAt(-11, 2), world.borders.LMData().GetVertexHeight(8, 5));
  EXPECT_EQ(world.terrain.GetHeightAt(-3, 10), world.borders.MTData().GetVertexHeight(8 - 10 + 6, 5));
}

// Coordinates from files and scripts may be anything: a non-number or a
// point far beyond the map and its ring gets the outside answer (height 0
// where no patch lies, the flat normal), and no index arithmetic overflows
// on the way (the sanitizer build stops at a signed overflow).
TEST(TerrainQueries, HostileCoordinatesGetTheOutsideAnswer) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  SetLevels(world.Data(), 7, 5, {1, 1, 1, 1}, 1);  // a ramp, so that the ramp test runs
  world.terrain.UpdateTerrain();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float hostile[] = {nan, inf, -inf, 1e38f, -1e38f, 3e9f, -3e9f, 2147483648.0f, -2147483648.0f, 1e7f};
  for (float bad : hostile)
    for (float good : {0.0f, 1.5f, -40.0f}) {
      for (const auto& [x, y] : {std::pair{bad, good}, std::pair{good, bad}, std::pair{bad, bad}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_EQ(world.terrain.GetHeightAt(x, y), 0);
        EXPECT_EQ(world.terrain.GetGroundHeight(x, y), 0);
        EXPECT_EQ(world.terrain.GetBorderHeightAt(x, -y), 0);
        EXPECT_TRUE(std::isfinite(world.terrain.GetVertexSurfaceHeight(x, y)));
        TVec3f normal;
        world.terrain.GetNormalAt(normal, x, y);
        if (std::fabs(x) < 1e7f && std::fabs(y) < 1e7f)
          EXPECT_GT(normal.y, 0);
        else
          EXPECT_TRUE(normal.x == 0 && normal.y == 1 && normal.z == 0);
        TVec3f t1, t2, t3;
        world.terrain.GetTriangleAt({x, 0, -y}, t1, t2, t3);
        for (const TVec3f& t : {t1, t2, t3}) EXPECT_EQ(t.y, 0);
        TVec3f point{};
        world.terrain.RayCastIntersect({x, 10, -y}, {0, -1, 0}, point);
        world.terrain.RayCastIntersect({0, 10, 0}, {x, -1, -y}, point);
      }
    }
}

// ---------------------------------------------------------------------------
// Height range

TEST(TerrainQueries, HeightRangeOverBlocks) {
  TXTerrain terrain;
  terrain.SetSize(32, 32);
  TXTerrainData& data = *terrain.TerrainData();
  data.SetVertexHeight(26, 6, 7);   // X 10, Z 10
  data.SetVertexHeight(6, 26, -3);  // X -10, Z -10
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TQuadCorners area;
    float low, high;
  };
  const Case cases[] = {
      {"around the peak", Square(9, 9, 11, 11), 0, 7},
      {"mirrored in Z", Square(9, -11, 11, -9), 0, 0},
      {"around the dip", Square(-11, -11, -9, -9), -3, 0},
      {"the whole map", Square(-16, -16, 16, 16), -3, 7},
      {"far outside", Square(1000, 1000, 1010, 1010), 0, 0},
      // Blocks beyond the map count once, so this does not take minutes.
      {"a huge area", Square(-1e7f, -1e7f, 1e7f, 1e7f), -3, 7},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    float low = 0, high = 0;
    terrain.GetHeightRange(low, high, tc.area);
    EXPECT_EQ(low, tc.low);
    EXPECT_EQ(high, tc.high);
  }
  float low = 0, high = 0;
  terrain.GetHeightRange(low, high, Square(nan, 0, 1, 1));  // no area
  EXPECT_GT(low, high);
}

// ---------------------------------------------------------------------------
// Ray test

TEST(TerrainQueries, IntersectRay) {
  TXTerrain flat, slope;
  flat.SetSize(16, 16);
  Shape(slope, 16, 16, [](int32_t r, int32_t) { return float(r); });  // height X + 8
  TerrainWorld ringed(16, 16, 8, 2);
  struct Case {
    const char* name;
    TXTerrain* terrain;
    TVec3f start, vector;  // map frame (x, height, y)
    bool hit;
    TVec3f point;
  };
  // The hit is the last point, in tenths of the vector back from the
  // first sample across, on the start's side of the ground.
  const Case cases[] = {
      {"straight down", &flat, {0.3f, 5.05f, 0.2f}, {0, -1, 0}, true, {0.3f, 0.05f, 0.2f}},
      {"slanted down", &flat, {0.3f, 5.05f, 0.2f}, {0.1f, -1, 0.05f}, true, {0.8f, 0.05f, 0.45f}},
      {"down onto the slope", &slope, {-6, 10.05f, 3}, {0, -1, 0}, true, {-6, 2.05f, 3}},
      {"up from below", &flat, {1, -3.05f, -2}, {0, 1, 0}, true, {1, -0.05f, -2}},
      {"down onto the ring", &ringed.terrain, {-14, 5.05f, 0}, {0, -1, 0}, true, {-14, 0.05f, 0}},
      {"down beyond a map without a ring", &flat, {-14, 5.05f, 0}, {0, -1, 0}, false, {}},
      {"up from above", &flat, {0, 5, 0}, {0, 1, 0}, false, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TVec3f point{99, 99, 99};
    ASSERT_EQ(tc.terrain->RayCastIntersect(tc.start, tc.vector, point), tc.hit);
    if (tc.hit) {
      EXPECT_NEAR(point.x, tc.point.x, 1e-4f);
      EXPECT_NEAR(point.y, tc.point.y, 1e-4f);
      EXPECT_NEAR(point.z, tc.point.z, 1e-4f);
    } else {
      // A miss gives the nearest point of the searched area's outline.
      EXPECT_NEAR(std::max(std::fabs(point.x), std::fabs(point.z)), 8, 1e-3f);
    }
  }
  // Through the scene object's slot, with and without a point; a vector
  // without length meets nothing and leaves the point alone.
  TVector4f hit{0, 0, 0, 0};
  EXPECT_TRUE(flat.IntersectRay({0.3f, 5.05f, 0.2f, 1}, {0, -1, 0, 0}, &hit, nullptr));
  EXPECT_NEAR(hit.y, 0.05f, 1e-4f);
  EXPECT_EQ(hit.w, 1);
  EXPECT_TRUE(flat.IntersectRay({0.3f, 5.05f, 0.2f, 1}, {0, -1, 0, 0}, nullptr, nullptr));
  hit = {7, 7, 7, 7};
  EXPECT_FALSE(flat.IntersectRay({0, 5, 0, 1}, {0, 1e-6f, 0, 0}, &hit, nullptr));
  EXPECT_EQ(hit.x, 7);
  // So does a start that is not a number.
  EXPECT_FALSE(flat.IntersectRay({std::nanf(""), 5, 0, 1}, {0, -1, 0, 0}, &hit, nullptr));
  EXPECT_EQ(hit.x, 7);
  EXPECT_EQ(hit.w, 7);
}
