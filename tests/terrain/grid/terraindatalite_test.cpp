#include "terrain/grid/terraindatalite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "base/classes/classes.h"
#include "base/exception.h"

using namespace engine;

namespace {

using Vertex = std::pair<int32_t, int32_t>;

std::string SaveBytes(const TXTerrainDataLite& patch) {
  TMemoryStream stream;
  patch.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

void LoadBytes(TXTerrainDataLite& patch, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  patch.LoadFromStream(stream);
}

std::string Header(int32_t rows, int32_t cols) {
  std::string h(8, '\0');
  std::memcpy(h.data(), &rows, 4);
  std::memcpy(h.data() + 4, &cols, 4);
  return h;
}

// Heights and tiles that differ from vertex to vertex and cell to cell.
void FillVaried(TXTerrainDataLite& patch, int32_t rows, int32_t cols) {
  patch.SetSize(rows, cols);
  for (int32_t row = 0; row <= rows; ++row)
    for (int32_t col = 0; col <= cols; ++col) patch.SetVertexHeight(row, col, float(row * 5 - col * 3) * 0.25f);
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col) {
      const int k = row * 13 + col * 7;
      patch.SetTileCell(row, col, {{uint8_t(k), uint8_t(k + 1), uint8_t(k + 2), uint8_t(k + 3)}, uint8_t(k * 3)});
    }
}

// The vertices whose height differs from h.
std::set<Vertex> VerticesNot(const TXTerrainDataLite& patch, float h) {
  std::set<Vertex> out;
  for (int32_t row = 0; row <= patch.Rows(); ++row)
    for (int32_t col = 0; col <= patch.Cols(); ++col)
      if (patch.GetVertexHeight(row, col) != h) out.insert({row, col});
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid and stream form

TEST(TerrainDataLite, EmptyPatchAndReadsOutside) {
  TXTerrainDataLite patch;
  EXPECT_EQ(patch.Rows(), 0);
  EXPECT_EQ(patch.Cols(), 0);
  // One vertex, no cells: 8 header bytes and one height.
  const std::string bytes = SaveBytes(patch);
  EXPECT_EQ(bytes, Header(0, 0) + std::string(4, '\0'));
  EXPECT_EQ(TXTerrainDataLite::StreamBytes(0, 0), 12);
  patch.SetVertexHeight(0, 0, 2.5f);
  EXPECT_EQ(patch.GetVertexHeight(0, 0), 2.5f);

  FillVaried(patch, 3, 4);
  EXPECT_EQ(patch.GetVertexHeight(3, 4), float(15 - 12) * 0.25f);  // the far corner is a vertex
  EXPECT_EQ(patch.GetTileCell(3, 4), TXTerrainCell{});             // but not a cell
  for (const Vertex& v : {Vertex{-1, 0}, Vertex{0, -1}, Vertex{4, 0}, Vertex{0, 5}}) {
    EXPECT_EQ(patch.GetVertexHeight(v.first, v.second), 0);
    patch.SetVertexHeight(v.first, v.second, 9);  // dropped
    patch.SetTileCell(v.first, v.second, {{9, 9, 9, 9}, 9});
  }
  TXTerrainDataLite copy;
  LoadBytes(copy, SaveBytes(patch));
  FillVaried(patch, 3, 4);
  EXPECT_EQ(SaveBytes(copy), SaveBytes(patch));
}

TEST(TerrainDataLite, StreamLayoutAndEvents) {
  TXTerrainDataLite patch;
  FillVaried(patch, 2, 3);
  const std::string bytes = SaveBytes(patch);
  ASSERT_EQ(bytes.size(), size_t(8 + 4 * 3 * 4 + 5 * 2 * 3));
  EXPECT_EQ(bytes.substr(0, 8), Header(2, 3));
  float h = 0;
  std::memcpy(&h, bytes.data() + 8 + 4 * (1 * 4 + 2), 4);  // vertex (1, 2), row by row
  EXPECT_EQ(h, patch.GetVertexHeight(1, 2));
  const TXTerrainCell cell = patch.GetTileCell(1, 2);
  EXPECT_EQ(bytes.substr(8 + 48 + 5 * (1 * 3 + 2), 5),
            std::string({char(cell.Types[0]), char(cell.Types[1]), char(cell.Types[2]), char(cell.Types[3]),
                         char(cell.Variant)}));

  // Loading clears first and reports no cell; SetSize clears and reports
  // every cell of its tile fill.
  TXTerrainDataLite other;
  int clears = 0, heights = 0, tiles = 0;
  other.OnClear = [&](TObject*) { ++clears; };
  other.OnCellChange = [&](TObject*, int32_t, int32_t, uint8_t kind) {
    ++(kind == TXTerrainDataLite::ChangedHeight ? heights : tiles);
  };
  LoadBytes(other, bytes);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(heights + tiles, 0);
  EXPECT_EQ(SaveBytes(other), bytes);
  // Over a patch of its size, of a larger one and of a smaller one, with
  // other heights and tiles (the grids are read over unfilled).
  for (const Vertex& size : {Vertex{2, 3}, Vertex{3, 4}, Vertex{1, 1}}) {
    TXTerrainDataLite over;
    FillVaried(over, size.first, size.second);
    over.SetVertexHeight(1, 1, 7);
    over.SetTileCell(0, 1, {{9, 9, 9, 9}, 9});
    ASSERT_NE(SaveBytes(over), bytes);
    LoadBytes(over, bytes);
    EXPECT_EQ(SaveBytes(over), bytes);
  }
  other.SetSize(4, 5);
  EXPECT_EQ(clears, 2);
  EXPECT_EQ(tiles, 20);
  EXPECT_EQ(heights, 0);
  other.SetVertexHeight(4, 5, 1);
  EXPECT_EQ(heights, 1);
}

TEST(TerrainDataLite, BadStreamsRaiseBeforeAnythingChanges) {
  TXTerrainDataLite good;
  FillVaried(good, 3, 2);
  const std::string valid = SaveBytes(good);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty stream", ""},
      {"half a header", valid.substr(0, 5)},
      {"negative rows", Header(-1, 2) + valid.substr(8)},
      {"negative cols", Header(3, -2) + valid.substr(8)},
      {"rows above the bound", Header(4097, 0) + std::string(4 * 4098, '\0')},
      {"a grid larger than the stream", Header(4096, 4096) + valid.substr(8)},
      {"one byte short", valid.substr(0, valid.size() - 1)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainDataLite patch;
    FillVaried(patch, 5, 4);
    const std::string before = SaveBytes(patch);
    int events = 0;
    patch.OnClear = [&](TObject*) { ++events; };
    patch.OnCellChange = [&](TObject*, int32_t, int32_t, uint8_t) { ++events; };
    EXPECT_THROW(LoadBytes(patch, tc.bytes), EReadError);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(SaveBytes(patch), before);
    patch.OnClear = nullptr;
    patch.OnCellChange = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Height brushes

TEST(TerrainDataLite, RaiseHeightsFalloffSquareOrDisc) {
  // Radius 3, delta 2 about centred (0, 0) of a 10 x 10 patch (vertex 5, 5).
  for (bool round : {true, false}) {
    SCOPED_TRACE(round ? "round: the whole square" : "not round: the disc");
    TXTerrainDataLite patch;
    patch.SetSize(10, 10);
    patch.RaiseHeights(0, 0, round, 3, 2);
    for (int32_t dr = -4; dr <= 4; ++dr)
      for (int32_t dc = -4; dc <= 4; ++dc) {
        const int32_t d2 = dr * dr + dc * dc;
        const bool visited = std::abs(dr) <= 3 && std::abs(dc) <= 3 && (round || d2 <= 9);
        const float expected = visited ? 2 * (1 - float(d2) / 18) : 0;
        EXPECT_NEAR(patch.GetVertexHeight(5 + dr, 5 + dc), expected, 1e-5f) << dr << ", " << dc;
      }
    EXPECT_FLOAT_EQ(patch.GetVertexHeight(5, 5), 2);
    EXPECT_FLOAT_EQ(patch.GetVertexHeight(5, 8), 1);
    EXPECT_FLOAT_EQ(patch.GetVertexHeight(8, 5), 1);
    EXPECT_NEAR(patch.GetVertexHeight(8, 8), 0, 1e-6f);
  }
  // Lower is raise with the opposite sign; radius 0 touches one vertex,
  // also the last row of an odd patch that the centred square cannot reach.
  TXTerrainDataLite patch;
  patch.SetSize(5, 5);
  patch.LowerHeights(0, 0, false, 1, 2);
  EXPECT_FLOAT_EQ(patch.GetVertexHeight(2, 2), -2);
  EXPECT_FLOAT_EQ(patch.GetVertexHeight(2, 3), -1);
  patch.RaiseHeights(3, 3, false, 0, 4);
  EXPECT_EQ(patch.GetVertexHeight(5, 5), 4);
  patch.RaiseHeights(3, 3, false, 1, 4);    // the disc about an unreachable centre
  patch.RaiseHeights(40, -40, true, 3, 1);  // far outside: nothing
  // The five of the lowering and the corner.
  EXPECT_EQ(VerticesNot(patch, 0).size(), 6u);
}

TEST(TerrainDataLite, SmoothingPassesOfRandomHeights) {
  // The centre vertex alone, its four neighbours at 1000: each pass halves
  // its distance to 1000, whatever random height it started from.
  struct Case {
    float delta;
    int passes;
  };
  for (const Case& tc : {Case{0, 2}, Case{3.99f, 2}, Case{4, 4}, Case{-1, 2}, Case{-4.5f, 0}}) {
    SCOPED_TRACE(tc.delta);
    TXTerrainDataLite patch;
    patch.SetSize(8, 8);
    for (const Vertex& n : {Vertex{3, 4}, Vertex{5, 4}, Vertex{4, 3}, Vertex{4, 5}})
      patch.SetVertexHeight(n.first, n.second, 1000);
    patch.RandomHeights(0, 0, false, 0, tc.delta);
    const float scale = std::ldexp(1.0f, -tc.passes), half = std::fabs(tc.delta) / 2;
    const float h = patch.GetVertexHeight(4, 4);
    EXPECT_GE(h, 1000 + (-half - 1000) * scale - 1e-3f);
    EXPECT_LE(h, 1000 + (half - 1000) * scale + 1e-3f);
  }
}

TEST(TerrainDataLite, PlateauPickAndApply) {
  TXTerrainDataLite picked, applied;
  picked.SetSize(4, 4);
  applied.SetSize(6, 6);
  picked.SetVertexHeight(3, 2, 1.25f);
  picked.PlateauHeights(1, 0, false, 2, false);  // pick vertex (3, 2)
  picked.PlateauHeights(9, 9, false, 0, false);  // no vertex there: the level stays
  applied.PlateauHeights(0, 0, true, 1, true);   // the disc of radius 1
  EXPECT_EQ(VerticesNot(applied, 0), (std::set<Vertex>{{2, 3}, {3, 2}, {3, 3}, {3, 4}, {4, 3}}));
  EXPECT_EQ(applied.GetVertexHeight(3, 3), 1.25f);
}

// ---------------------------------------------------------------------------
// Tile painting

TEST(TerrainDataLite, PaintTiles) {
  struct Case {
    const char* name;
    TXTilePaintParams params;
    std::set<std::pair<Vertex, int>> painted;  // (cell, quarter)
  };
  const Case cases[] = {
      {"type 200 paints nothing", {4, 4, 3, false, false, 200}, {}},
      {"Skip paints nothing", {4, 4, 3, false, true, 5}, {}},
      {"a centre outside paints nothing", {-1, 4, 3, false, false, 5}, {}},
      // Quarter (0, 0) is even: its block is quarters -1..0, of which only
      // (0, 0) is inside.
      {"corner quarter", {0, 0, 0, false, false, 5}, {{{0, 0}, 0}}},
      // Odd quarter (3, 5): quarters 3..4 x 5..6, across four cells.
      {"odd quarter", {3, 5, 0, false, false, 5}, {{{1, 2}, 3}, {{1, 3}, 2}, {{2, 2}, 1}, {{2, 3}, 0}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainDataLite patch;
    patch.SetSize(4, 4);
    uint8_t size = 99;
    patch.PaintTiles(tc.params, size);
    EXPECT_EQ(size, tc.params.Size);
    std::set<std::pair<Vertex, int>> painted;
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t col = 0; col < 4; ++col)
        for (int q = 0; q < 4; ++q)
          if (patch.GetTileCell(row, col).Types[size_t(q)] != 0) painted.insert({{row, col}, q});
    EXPECT_EQ(painted, tc.painted);
  }
  // Size 1 round: the centre block and its four axis neighbours, two
  // quarters apart.
  TXTerrainDataLite patch;
  patch.SetSize(8, 8);
  uint8_t size = 0;
  patch.PaintTiles({7, 7, 1, true, false, 3}, size);
  int quarters = 0;
  for (int32_t qr = 0; qr < 16; ++qr)
    for (int32_t qc = 0; qc < 16; ++qc)
      if (patch.GetTileCell(qr / 2, qc / 2).Types[size_t(QuarterIndex(qr, qc))] == 3) {
        ++quarters;
        EXPECT_TRUE((qr >= 7 && qr <= 8) || (qc >= 7 && qc <= 8)) << qr << ", " << qc;
      }
  EXPECT_EQ(quarters, 5 * 4);
}
