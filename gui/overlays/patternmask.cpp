// The pattern mask: its cells, the flood fill within the fill rectangle and
// its drawing (the set cells under the view and the rectangle's outline).
#include <algorithm>
#include <cmath>

#include "gui/overlays/debugoverlays.h"
#include "gui/overlays/overlayframe_internal.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// Floor of v as an index, bounded so that points far off (or not numbers)
// land far outside any grid instead of overflowing.
int32_t FloorIndex(float v) {
  // The negated comparison is also true for NaN, which therefore becomes -1000000000 and never
  // reaches the cast.
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return int32_t(std::floor(v));
}

int32_t AddIndex(int32_t a, int32_t b) {
  // Summed in 64 bits and then clamped, so that a far-off index plus half a grid side cannot wrap
  // round into the grid.
  const int64_t sum = int64_t(a) + int64_t(b);
  return int32_t(std::clamp<int64_t>(sum, -2000000000, 2000000000));
}

}  // namespace

TXPatternMask::TXPatternMask(TComponent* owner)
    : TKRTBaseSceneObject(owner), frustum_(std::make_unique<TXViewFrustum>()) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
}

TXPatternMask::~TXPatternMask() { SetSize(0, 0); }

// Both sides are clamped to 0..MaxSide, and assign zeroes every cell, so a call loses the pattern
// even when the size stays the same.
void TXPatternMask::SetSize(int32_t rows, int32_t cols) {
  rows_ = std::clamp(rows, 0, MaxSide);
  cols_ = std::clamp(cols, 0, MaxSide);
  cells_.assign(size_t(rows_) * size_t(cols_), 0);
}

void TXPatternMask::Clear() { std::fill(cells_.begin(), cells_.end(), uint8_t(0)); }

void TXPatternMask::SetCell(int32_t row, int32_t col, uint8_t value) {
  // Cells lie row by row: with 10 columns, row 2 and column 3 give element 23. Positions outside
  // the grid are ignored.
  if (IsInside(row, col)) cells_[size_t(row) * size_t(cols_) + size_t(col)] = value;
}

// Cells are one unit wide and centred on the origin: with 10 columns, x = -5 gives column 0 and x
// = 4.9 gives column 9. The result may lie outside the grid, so check it before reading a cell.
void TXPatternMask::WorldToCell(float x, float z, int32_t& col, int32_t& row) const {
  col = AddIndex(FloorIndex(x), cols_ / 2);
  row = AddIndex(FloorIndex(z), rows_ / 2);
}

// Gives the cell's corner with the lowest x and z; y stays as the caller set it.
void TXPatternMask::CellToWorld(int32_t row, int32_t col, TVec3f& point) const {
  point.x = float(col - cols_ / 2);
  point.z = float(row - rows_ / 2);
}

void TXPatternMask::OrderedFillRect(TVec3f& p, TVec3f& q) const {
  p = {FillRectFrom.x, 0, -FillRectFrom.z};
  q = {FillRectTo.x, 0, -FillRectTo.z};
  // The sign change of z can reverse the order, so the swaps come after it: z of 2 and 7 becomes
  // -2 and -7, then -7 and -2.
  if (p.x > q.x) std::swap(p.x, q.x);
  if (p.z > q.z) std::swap(p.z, q.z);
}

void TXPatternMask::OutlineBounds(float& x0, float& z0, float& x1, float& z1) const {
  TVec3f p, q;
  OrderedFillRect(p, q);
  x0 = std::floor(p.x);
  // The far edge lies past the last cell: x from 1.5 to 3.2 covers cells 1 to 3 and gives bounds 1
  // and 4.
  x1 = std::floor(q.x) + 1;
  z0 = std::floor(p.z);
  z1 = std::floor(q.z) + 1;
}

// ---------------------------------------------------------------------------
// Fill

void TXPatternMask::FillAt(float x, float z) {
  TVec3f p, q;
  OrderedFillRect(p, q);
  int32_t c, r, c0, r0, c1, r1;
  WorldToCell(x, z, c, r);
  CornerToCell({std::floor(p.x), 0, std::floor(p.z)}, c0, r0);
  CornerToCell({std::floor(q.x), 0, std::floor(q.z)}, c1, r1);
  // IsInside comes first because Cell may only be read for a position in the grid. A start cell
  // that is already set fills nothing.
  if (!IsInside(r, c) || c < c0 || c > c1 || r < r0 || r > r1 || Cell(r, c) != 0) return;
  FloodFill(r, c, r0, r1, c0, c1);
}

// Fills by horizontal runs: each run is set, stacked, and later popped to look for clear cells in
// the rows above and below it. Only the run's own columns are looked at, so the fill does not pass
// diagonally between set cells. All bounds are inclusive.
void TXPatternMask::FloodFill(int32_t row, int32_t col, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
  row0 = std::max(row0, 0), row1 = std::min(row1, rows_ - 1);
  col0 = std::max(col0, 0), col1 = std::min(col1, cols_ - 1);
  if (row < row0 || row > row1 || col < col0 || col > col1) return;
  const size_t stride = size_t(cols_);
  uint8_t* cells = cells_.data();
  const auto clear = [&](int32_t r, int32_t c) { return cells[size_t(r) * stride + size_t(c)] == 0; };
  // Sets the clear run through (r, c) and stacks it for its neighbours;
  // the run's right end.
  const auto fillRun = [&](int32_t r, int32_t c) {
    int32_t left = c, right = c;
    while (left > col0 && clear(r, left - 1)) --left;
    while (right < col1 && clear(r, right + 1)) ++right;
    // Cells are set before the run is stacked, so no cell is filled twice and the loop ends.
    std::fill(cells + size_t(r) * stride + size_t(left), cells + size_t(r) * stride + size_t(right) + 1, uint8_t(1));
    spans_.push_back({r, left, right});
    return right;
  };
  if (!clear(row, col)) return;
  spans_.clear();
  fillRun(row, col);
  while (!spans_.empty()) {
    const TSpan span = spans_.back();
    spans_.pop_back();
    for (const int32_t r : {span.Row - 1, span.Row + 1}) {
      if (r < row0 || r > row1) continue;
      // A run found here may reach past the span on both sides; c jumps to its right end, so the
      // same run is not scanned again.
      for (int32_t c = span.Left; c <= span.Right; ++c)
        if (clear(r, c)) c = fillRun(r, c);
    }
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TXPatternMask::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (!Visible() || !Terrain || cols_ <= 0 || rows_ <= 0) return;
  const auto* ground = dynamic_cast<const IXTerrainGround*>(Terrain);
  const TXTerrainData* data = ground ? ground->TerrainData() : nullptr;
  const auto vertexHeight = [data](int32_t row, int32_t col) { return data ? data->GetVertexHeight(row, col) : 0; };
  BeginOverlayFrame(Color);

  // 1. The set cells under the view.
  float xmin, zmin, xmax, zmax;
  ViewGroundBounds(*frustum_, xmin, zmin, xmax, zmax);
  lastRange_ = CellRangeOfBounds(xmin, zmin, xmax, zmax, cols_, rows_,
                                 [this](float x, float z, int32_t& c, int32_t& r) { WorldToCell(x, z, c, r); });
  const TXCellRange& range = lastRange_;
  for (int32_t i = range.Col0; i <= range.Col1; ++i)
    for (int32_t j = range.Row0; j <= range.Row1; ++j) {
      if (Cell(j, i) == 0) continue;
      glBegin(GL_TRIANGLE_STRIP);
      for (const auto& [row, col] : {std::pair{j, i}, {j + 1, i}, {j, i + 1}, {j + 1, i + 1}}) {
        TVec3f p{};
        CellToWorld(row, col, p);
        // The terrain's first index follows the mask's column, and its second runs against the
        // mask's row: with 8 rows, row 0 reads index 8 and row 8 reads index 0.
        glVertex3f(p.x, vertexHeight(col, rows_ - row) + Offset, p.z);
      }
      glEnd();
    }

  // 2. The fill rectangle's outline in magenta, on the ground vertices.
  glColor4f(1, 0, 1, 1);
  float x0, z0, x1, z1;
  OutlineBounds(x0, z0, x1, z1);
  // A rectangle reaching far past any map is cut to a few map widths.
  const auto count = [](float from, float to) {
    // Counts vertices, not steps: from 1 to 4 gives 4. NaN gives 0, and the limit is applied
    // before the cast.
    const float n = std::round(to - from) + 1;
    return n > 0 ? int32_t(std::min(n, float(4 * MaxSide))) : 0;
  };
  const int32_t nx = count(x0, x1), nz = count(z0, z1);
  const float halfRows = data ? float(data->Rows()) / 2 : 0, halfCols = data ? float(data->Cols()) / 2 : 0;
  const auto vertex = [&](float x, float z) {
    const float h = vertexHeight(int32_t(std::lround(halfRows + x)), int32_t(std::lround(halfCols - z)));
    glVertex3f(x, h, z);
  };
  // A vertex at each unit lets the lines follow the ground between the corners.
  for (const float z : {z0, z1}) {
    glBegin(GL_LINE_STRIP);
    for (int32_t k = 0; k < nx; ++k) vertex(x0 + float(k), z);
    glEnd();
  }
  for (const float x : {x0, x1}) {
    glBegin(GL_LINE_STRIP);
    for (int32_t k = 0; k < nz; ++k) vertex(x, z0 + float(k));
    glEnd();
  }
  EndOverlayFrame(ctx);
  // Called after the frame has ended, so that the overlay's blending and colour do not reach the
  // base class's drawing.
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

}  // namespace engine
