// The ring of border patches: layout, switching, limits, seams, step
// normalisation, brushes and the stream block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "../terrainobject_fixture.h"
#include "base/exception.h"
#include "scene/shapes/heightfield.h"

using namespace engine;
using namespace engine::test;

namespace {

using Vertex = std::pair<int32_t, int32_t>;

std::vector<float> Heights(const TXTerrainDataLite& patch) {
  std::vector<float> out;
  for (int32_t row = 0; row <= patch.Rows(); ++row)
    for (int32_t col = 0; col <= patch.Cols(); ++col) out.push_back(patch.GetVertexHeight(row, col));
  return out;
}

std::set<Vertex> VerticesNotZero(const TXTerrainDataLite& patch) {
  std::set<Vertex> out;
  for (int32_t row = 0; row <= patch.Rows(); ++row)
    for (int32_t col = 0; col <= patch.Cols(); ++col)
      if (patch.GetVertexHeight(row, col) != 0) out.insert({row, col});
  return out;
}

std::string BorderBytes(const TXTerrainBorders& borders) {
  TMemoryStream stream;
  borders.SaveToStream(stream);
  return StreamBytes(stream);
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout

TEST(TerrainBorders, LayoutAroundTheMap) {
  TerrainWorld world(256, 192, 128, 16);
  struct Case {
    int32_t patch, rows, cols;
    float x, z;            // position
    float x0, x1, y0, y1;  // sampling ranges
  };
  const Case cases[] = {
      {bpLT, 128, 128, -192, -160, -64, 64.5f, -64, 64.5f}, {bpMT, 128, 256, 0, -160, -128, 128.5f, -64, 48.5f},
      {bpRT, 128, 128, 192, -160, -64, 64.5f, -64, 64.5f},  {bpLM, 192, 128, -192, 0, -48, 64.5f, -96, 96.5f},
      {bpRM, 192, 128, 192, 0, -64, 48.5f, -96, 96.5f},     {bpLB, 128, 128, -192, 160, -64, 64.5f, -64, 64.5f},
      {bpMB, 128, 256, 0, 160, -128, 128.5f, -48, 64.5f},   {bpRB, 128, 128, 192, 160, -64, 64.5f, -64, 64.5f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.patch);
    EXPECT_EQ(world.borders.Patch(tc.patch).Rows(), tc.rows);
    EXPECT_EQ(world.borders.Patch(tc.patch).Cols(), tc.cols);
    TKRTHeightField& field = world.borders.PatchHF(tc.patch);
    EXPECT_EQ(field.Position().X(), tc.x);
    EXPECT_EQ(field.Position().Y(), 0);
    EXPECT_EQ(field.Position().Z(), tc.z);
    EXPECT_EQ(field.XSamplingScale().Min(), tc.x0);
    EXPECT_EQ(field.XSamplingScale().Max(), tc.x1);
    EXPECT_EQ(field.YSamplingScale().Min(), tc.y0);
    EXPECT_EQ(field.YSamplingScale().Max(), tc.y1);
    EXPECT_EQ(field.XSamplingScale().Step(), 16);
    EXPECT_EQ(field.YSamplingScale().Step(), 16);
    // Local x along -X, local y along +Z, heights up.
    EXPECT_EQ(field.Direction().Y(), 1);
    EXPECT_EQ(field.Up().Z(), 1);
    EXPECT_TRUE(world.borders.PatchState[size_t(tc.patch)] & psGeometry);
  }
  EXPECT_FALSE(world.borders.SeamsValid);
}

TEST(TerrainBorders, SwitchingOffAndOnResizesTheRing) {
  TerrainWorld world(256, 192, 128, 16);
  world.borders.MTData().SetVertexHeight(3, 3, 5);
  world.borders.SetEnabled(false);
  EXPECT_FALSE(world.borders.Enabled());
  EXPECT_FALSE(world.borders.Visible());
  EXPECT_EQ(world.borders.Width(), 32);  // two steps
  EXPECT_EQ(world.borders.MTData().Rows(), 32);
  world.borders.SetEnabled(true);
  EXPECT_TRUE(world.borders.Enabled());
  EXPECT_TRUE(world.borders.Visible());
  EXPECT_EQ(world.borders.Width(), 256);  // the larger side
  EXPECT_EQ(world.borders.LMData().Cols(), 256);
  EXPECT_EQ(world.borders.MTData().GetVertexHeight(3, 3), 0);

  // Switching on needs the terrain.
  TXTerrainBorders alone;
  alone.SetEnabled(false);
  alone.SetEnabled(true);
  EXPECT_FALSE(alone.Enabled());
}

TEST(TerrainBorders, WidthAndStepOutsideTheLimitsAreRefused) {
  TerrainWorld world(16, 12, 8, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float width, step;
  };
  for (const Case& tc : {Case{nan, 2}, Case{inf, 2}, Case{-1, 2}, Case{4097, 2}, Case{8, 0.5f}, Case{8, 0}, Case{8, -4},
                         Case{8, nan}, Case{8, inf}}) {
    SCOPED_TRACE(testing::Message() << tc.width << ", " << tc.step);
    EXPECT_FALSE(world.borders.SetGeometry(tc.width, tc.step));
    EXPECT_FALSE(world.borders.SetWidth(tc.width) && world.borders.SetStep(tc.step));
    EXPECT_EQ(world.borders.Width(), 8);
    EXPECT_EQ(world.borders.Step(), 2);
    EXPECT_EQ(world.borders.LTData().Rows(), 8);
  }
  EXPECT_TRUE(world.borders.SetGeometry(0, 1));  // a ring of no width is allowed
  EXPECT_EQ(world.borders.MTData().Rows(), 0);
  EXPECT_TRUE(world.borders.SetStep(1024));
  EXPECT_TRUE(TXTerrainBorders::CheckGeometry(4096, 1).empty());  // the largest ring
}

// ---------------------------------------------------------------------------
// Heights

TEST(TerrainBorders, HeightFieldSamplesPatchVertices) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  struct Case {
    int32_t patch;
    float x, y;  // local sample point
    int32_t row, col;
  };
  // Columns count from the local x minimum backwards (local x runs along
  // -X); the middle patches start at half the map's width, the side
  // patches' rows at half its height.
  const Case cases[] = {
      {bpLT, -4, -4, 0, 8}, {bpLT, 4, 4, 8, 0},   {bpLT, 1, -2, 2, 3}, {bpMT, -8, -4, 0, 16},
      {bpMT, 8, 4, 8, 0},   {bpLM, -4, -6, 0, 8}, {bpRM, 2, 6, 12, 2}, {bpRB, 0.4f, 0.6f, 5, 4},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.patch << " at " << tc.x << ", " << tc.y);
    const TXTerrainDataLite& patch = world.borders.Patch(tc.patch);
    float z = -1;
    TTexPoint tex{-1, -1};
    world.borders.PatchHeight(tc.patch, tc.x, tc.y, z, tex);
    EXPECT_EQ(z, patch.GetVertexHeight(tc.row, tc.col));
    EXPECT_FLOAT_EQ(tex.x, 1 - float(tc.row) / float(patch.Rows()));
    EXPECT_FLOAT_EQ(tex.y, float(tc.col) / float(patch.Cols()));
  }
  // A ring of no width has patches without cells: height 0 and texture
  // point (0, 0), never a division by 0.
  world.borders.SetGeometry(0, 2);
  float z = -1;
  TTexPoint tex{-1, -1};
  world.borders.PatchHeight(bpLT, 0.3f, 0.7f, z, tex);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(tex.x, 0);
  EXPECT_EQ(tex.y, 0);
}

TEST(TerrainBorders, StitchSeamsJoinsPatchesAndTheMapEdge) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  TXTerrainBorders& b = world.borders;
  // The first vertex of the LT | MT seam: the mean of rows 0 and 1 of the
  // two columns either side, as they were.
  float sum = 0;
  for (int32_t row : {0, 1})
    sum += b.LTData().GetVertexHeight(row, 8) + b.MTData().GetVertexHeight(row, 0) +
           b.LTData().GetVertexHeight(row, 7) + b.MTData().GetVertexHeight(row, 1);
  b.StitchSeams();
  EXPECT_TRUE(b.SeamsValid);
  EXPECT_FLOAT_EQ(b.MTData().GetVertexHeight(0, 0), sum / 8);

  struct Pair {
    TXTerrainDataLite &a, &b;
  };
  for (const Pair& p : {Pair{b.LTData(), b.MTData()}, Pair{b.MTData(), b.RTData()}, Pair{b.LBData(), b.MBData()},
                        Pair{b.MBData(), b.RBData()}})
    for (int32_t row = 0; row <= p.a.Rows(); ++row)
      EXPECT_EQ(p.a.GetVertexHeight(row, p.a.Cols()), p.b.GetVertexHeight(row, 0)) << row;
  for (const Pair& p : {Pair{b.LTData(), b.LMData()}, Pair{b.LMData(), b.LBData()}, Pair{b.RTData(), b.RMData()},
                        Pair{b.RMData(), b.RBData()}})
    for (int32_t col = 0; col <= p.a.Cols(); ++col)
      EXPECT_EQ(p.a.GetVertexHeight(p.a.Rows(), col), p.b.GetVertexHeight(0, col)) << col;

  // The map's vertex (x, y) runs from -X to +X and from +Z to -Z; patch
  // rows run along +Z.
  const TXTerrainData& t = world.Data();
  for (int32_t i = 0; i <= 16; ++i) {
    EXPECT_EQ(b.MTData().GetVertexHeight(8, i), t.GetVertexHeight(i, 12)) << i;
    EXPECT_EQ(b.MBData().GetVertexHeight(0, i), t.GetVertexHeight(i, 0)) << i;
  }
  for (int32_t i = 0; i <= 12; ++i) {
    EXPECT_EQ(b.LMData().GetVertexHeight(i, 8), t.GetVertexHeight(0, 12 - i)) << i;
    EXPECT_EQ(b.RMData().GetVertexHeight(i, 0), t.GetVertexHeight(16, 12 - i)) << i;
  }
  EXPECT_EQ(b.LTData().GetVertexHeight(8, 8), t.GetVertexHeight(0, 12));
  EXPECT_EQ(b.RTData().GetVertexHeight(8, 0), t.GetVertexHeight(16, 12));
  EXPECT_EQ(b.RBData().GetVertexHeight(0, 0), t.GetVertexHeight(16, 0));
  EXPECT_EQ(b.LBData().GetVertexHeight(0, 8), t.GetVertexHeight(0, 0));

  // A height edit afterwards makes the seams stale again.
  b.RMData().SetVertexHeight(3, 3, 1);
  EXPECT_FALSE(b.SeamsValid);
}

TEST(TerrainBorders, NormalizePatchPutsVerticesOnTheCoarseTriangles) {
  TerrainWorld world(16, 12, 8, 2);
  TXTerrainDataLite& patch = world.borders.LTData();
  // One coarse cell (step 2) with a raised (2, 0) corner: of the vertices
  // between, (1, 0) lies on the triangle through it, (0, 1) and (1, 1) on
  // the flat one.
  patch.SetVertexHeight(2, 0, 4);
  patch.SetVertexHeight(1, 0, 9);
  patch.SetVertexHeight(0, 1, 9);
  patch.SetVertexHeight(1, 1, 9);
  world.borders.NormalizePatch(patch);
  EXPECT_FLOAT_EQ(patch.GetVertexHeight(1, 0), 2);
  EXPECT_FLOAT_EQ(patch.GetVertexHeight(0, 1), 0);
  EXPECT_FLOAT_EQ(patch.GetVertexHeight(1, 1), 0);
  EXPECT_EQ(patch.GetVertexHeight(2, 0), 4);

  // Uneven heights: the coarse vertices and the last row and column stay;
  // a second pass changes nothing, and neither does a plane.
  FillBumpy(patch, 7);
  const std::vector<float> before = Heights(patch);
  world.borders.NormalizePatch(patch);
  const std::vector<float> once = Heights(patch);
  for (int32_t row = 0; row <= 8; ++row)
    for (int32_t col = 0; col <= 8; ++col)
      if ((row % 2 == 0 && col % 2 == 0) || row == 8 || col == 8) {
        EXPECT_EQ(once[size_t(row * 9 + col)], before[size_t(row * 9 + col)]) << row << ", " << col;
      }
  EXPECT_NE(once, before);
  int changes = 0;
  patch.OnCellChange = [&](TObject*, int32_t, int32_t, uint8_t) { ++changes; };
  world.borders.NormalizePatch(patch);
  EXPECT_EQ(Heights(patch), once);
  for (int32_t row = 0; row <= 8; ++row)
    for (int32_t col = 0; col <= 8; ++col) patch.SetVertexHeight(row, col, 0.5f * float(row) - 0.25f * float(col));
  const std::vector<float> plane = Heights(patch);
  changes = 0;
  world.borders.NormalizeToStep();
  EXPECT_EQ(Heights(patch), plane);
  EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------
// Brushes

TEST(TerrainBorders, HeightBrushesReachThePatchesAroundTheMap) {
  TerrainWorld world(256, 192, 128, 16);
  // At the map's centre nothing of the ring is in reach.
  world.borders.RaiseBorders(0, 0, false, 10, 1);
  for (int32_t p = 0; p < BorderPatchCount; ++p) EXPECT_TRUE(VerticesNotZero(world.borders.Patch(p)).empty()) << p;
  // At y = 100 (beyond the -Z edge at 96) the brush edits MT about its
  // centred row 160 - 100 = 60, that is vertex row 124, column 128.
  world.borders.RaiseBorders(0, 100, false, 2, 1);
  std::set<Vertex> disc;
  for (int32_t dr = -2; dr <= 2; ++dr)
    for (int32_t dc = -2; dc <= 2; ++dc)
      if (dr * dr + dc * dc <= 4) disc.insert({124 + dr, 128 + dc});
  EXPECT_EQ(VerticesNotZero(world.borders.MTData()), disc);
  EXPECT_FLOAT_EQ(world.borders.MTData().GetVertexHeight(124, 128), 1);
  for (int32_t p : {bpLT, bpRT, bpLM, bpRM, bpLB, bpMB, bpRB})
    EXPECT_TRUE(VerticesNotZero(world.borders.Patch(p)).empty()) << p;
  // The side and corner patches by their offsets: LM about (-y, x + A)
  // with A = (128 + 256) div 2.
  world.borders.LowerBorders(-250, -10, false, 0, 1);
  EXPECT_EQ(world.borders.LMData().GetVertexHeight(96 + 10, 64 - 250 + 192), -1);
  world.borders.SmoothBorders(0, 100, true, 1);
  EXPECT_LT(world.borders.MTData().GetVertexHeight(124, 128), 1);
  // The plateau level is picked on MT, the only patch holding the centre,
  // and applied on LM.
  world.borders.MTData().SetVertexHeight(124, 128, 3);
  world.borders.PlateauBorders(0, 100, false, 0, false);
  world.borders.PlateauBorders(-250, -10, true, 1, true);
  for (const Vertex& v : {Vertex{106, 6}, Vertex{105, 6}, Vertex{107, 6}, Vertex{106, 5}, Vertex{106, 7}})
    EXPECT_EQ(world.borders.LMData().GetVertexHeight(v.first, v.second), 3);
  EXPECT_EQ(world.borders.LMData().GetVertexHeight(105, 5), 0);

  TXTerrainBorders alone;  // without the terrain nothing happens
  alone.RaiseBorders(0, 0, false, 200, 1);
  EXPECT_TRUE(VerticesNotZero(alone.LTData()).empty());
}

TEST(TerrainBorders, PaintBordersLandsOnOnePatch) {
  TerrainWorld world(16, 12, 8, 2);
  TXTerrainBrushParams brush;
  brush.TileBrush = 5;
  brush.Size = 0;
  auto painted = [&] {
    std::set<std::pair<int32_t, Vertex>> out;  // (patch, quarter)
    for (int32_t p = 0; p < BorderPatchCount; ++p) {
      const TXTerrainDataLite& patch = world.borders.Patch(p);
      for (int32_t qr = 0; qr < 2 * patch.Rows(); ++qr)
        for (int32_t qc = 0; qc < 2 * patch.Cols(); ++qc)
          if (patch.GetTileCell(qr / 2, qc / 2).Types[size_t(QuarterIndex(qr, qc))] == 5) out.insert({p, {qr, qc}});
    }
    return out;
  };
  // Near LT's far corner (x = -16, y = 14): quarter (floor(2y - 12),
  // floor(2x + 32)) = (14, 0), even, so the block is quarters 13..14 x
  // -1..0; tile rows grow with y.
  world.borders.PaintBorders(brush, true, -15.75f, 13.25f);
  EXPECT_EQ(painted(), (std::set<std::pair<int32_t, Vertex>>{{bpLT, {13, 0}}, {bpLT, {14, 0}}}));
  // Off: without reproduce, with a negative tile brush, with a ramp brush.
  world.borders.FillAllTiles(0);
  TXTerrainBrushParams off = brush;
  off.TileBrush = -1;
  world.borders.PaintBorders(off, true, 10, 10);
  world.borders.PaintBorders(brush, false, 10, 10);
  off = brush;
  off.Ramp = true;
  world.borders.PaintBorders(off, true, 10, 10);
  EXPECT_TRUE(painted().empty());
  // RM, near the map's +X edge at mid height.
  world.borders.PaintBorders(brush, true, 8.25f, 0.25f);
  EXPECT_EQ(painted(), (std::set<std::pair<int32_t, Vertex>>{{bpRM, {11, 0}}, {bpRM, {12, 0}}}));
}

// ---------------------------------------------------------------------------
// Stream block

TEST(TerrainBorders, StreamBlockRoundTrip) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  world.borders.MBData().SetTileCell(2, 3, {{1, 2, 3, 4}, 5});
  const std::string bytes = BorderBytes(world.borders);
  float width = 0, step = 0;
  std::memcpy(&width, bytes.data(), 4);
  std::memcpy(&step, bytes.data() + 4, 4);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(step, 2);
  int64_t size = 8;
  for (int32_t p = 0; p < BorderPatchCount; ++p)
    size += TXTerrainDataLite::StreamBytes(world.borders.Patch(p).Rows(), world.borders.Patch(p).Cols());
  EXPECT_EQ(int64_t(bytes.size()), size);

  TerrainWorld other(16, 12, 32, 4);
  other.borders.SetEnabled(false);
  TMemoryStream stream;
  other.borders.LoadFromStream(StreamOf(stream, bytes));
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(other.borders.Enabled());
  EXPECT_TRUE(other.borders.Visible());
  EXPECT_EQ(other.borders.Width(), 8);
  EXPECT_EQ(other.borders.PatchHF(bpLT).XSamplingScale().Step(), 2);
  EXPECT_EQ(other.borders.PatchState[bpMB], psGeometry | psTexture);
  EXPECT_EQ(BorderBytes(other.borders), bytes);
}

TEST(TerrainBorders, DamagedStreamBlocksAreRefusedBeforeAnythingChanges) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  const std::string valid = BorderBytes(world.borders);
  auto withFloat = [&](size_t at, float v) {
    std::string bytes = valid;
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
  };
  auto withInt = [&](size_t at, int32_t v) {
    std::string bytes = valid;
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
  };
  const size_t mt = 8 + size_t(TXTerrainDataLite::StreamBytes(8, 8));  // MT's header
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"no bytes", ""},
      {"width not a number", withFloat(0, std::numeric_limits<float>::quiet_NaN())},
      {"width infinite", withFloat(0, std::numeric_limits<float>::infinity())},
      {"width above 4096", withFloat(0, 5000)},
      {"negative width", withFloat(0, -8)},
      {"step below 1", withFloat(4, 0.5f)},
      {"step 0", withFloat(4, 0)},
      {"negative patch rows", withInt(mt, -1)},
      {"negative patch cols", withInt(mt + 4, -16)},
      {"a patch larger than the stream", withInt(mt, 4000)},
      {"the last patch cut short", valid.substr(0, valid.size() - 3)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TerrainWorld target(16, 12, 4, 1);
    FillBumpy(target);
    const std::string before = BorderBytes(target.borders);
    TMemoryStream stream;
    EXPECT_THROW(target.borders.LoadFromStream(StreamOf(stream, tc.bytes)), EReadError);
    EXPECT_EQ(BorderBytes(target.borders), before);
    EXPECT_EQ(target.borders.Width(), 4);
    EXPECT_EQ(target.borders.PatchHF(bpLT).XSamplingScale().Step(), 1);
  }
}
