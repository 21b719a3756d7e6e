// Diagnostic overlays drawn over the terrain:
//   TXWorldViewer     the world grid's blocked and occupied cells, shaded
//   TXAIRegionViewer  every enabled AI region as a flat quad
//   TXPatternMask     the map editor's pattern mask (one byte per map unit
//                     square), its painted cells and the fill rectangle's
//                     outline; painted, cleared and flood-filled by the
//                     editor and stamped by patterns
//   TXGraphDebugger   red segments and yellow point crosses that code puts
//                     into its lists
//
// The render tree makes the first three by class name under its
// out-of-shader node, hidden, and gives them the terrain; the map gives the
// world viewer its grid and the AI-region viewer its regions when it is
// made (IXMapDebugOverlayLink). Nothing makes a graph debugger: it draws
// wherever it is placed.
//
// The three overlays add light: they draw with the blend function
// (GL_ONE, GL_ONE) inside a push and pop of every attribute group, and the
// render context's state cache forgets its state afterwards. An overlay
// whose links are missing draws nothing, not even its children.
//
// Sections: visible cells | TXWorldViewer | TXAIRegionViewer |
// TXPatternMask | TXGraphDebugger | registration
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"
#include "environment/rendertreeslots.h"
#include "project/map/map.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TXAIRegions;
class TXViewFrustum;
class TXWorld;

// ---------------------------------------------------------------------------
// Visible cells

// An inclusive range of cells: columns Col0..Col1, rows Row0..Row1. Empty
// when a first index lies past its last.
struct TXCellRange {
  int32_t Col0 = 0, Row0 = 0, Col1 = -1, Row1 = -1;
  bool Empty() const { return Col0 > Col1 || Row0 > Row1; }
  int64_t Count() const { return Empty() ? 0 : int64_t(Col1 - Col0 + 1) * int64_t(Row1 - Row0 + 1); }
  bool operator==(const TXCellRange&) const = default;
};

// The cells under a ground footprint with one cell of margin: the cell of
// the footprint's smallest x and z less one and the cell of its largest
// plus one, each index clamped to the grid of cols x rows cells; empty for
// an empty grid. toCell maps a world point (x, z) to (col, row).
template <class ToCell>
TXCellRange CellRangeOfBounds(float xmin, float zmin, float xmax, float zmax, int32_t cols, int32_t rows,
                              ToCell toCell) {
  TXCellRange range;
  if (cols <= 0 || rows <= 0) return range;
  toCell(xmin, zmin, range.Col0, range.Row0);
  toCell(xmax, zmax, range.Col1, range.Row1);
  const auto clamp = [](int64_t v, int32_t count) { return int32_t(v < 0 ? 0 : v > count - 1 ? count - 1 : v); };
  range.Col0 = clamp(int64_t(range.Col0) - 1, cols);
  range.Row0 = clamp(int64_t(range.Row0) - 1, rows);
  range.Col1 = clamp(int64_t(range.Col1) + 1, cols);
  range.Row1 = clamp(int64_t(range.Row1) + 1, rows);
  return range;
}

// The ground bounds (x, z) of the view in the current GL projection and
// model-view matrices, cut by frustum at height 0.
void ViewGroundBounds(TXViewFrustum& frustum, float& xmin, float& zmin, float& xmax, float& zmax);

// ---------------------------------------------------------------------------
// TXWorldViewer

// Shades every cell of the world grid under the view that is blocked (state
// 2 or more) or occupied (state 0 with a participant registered in it);
// state 1, free for everybody, is never shaded.
class TXWorldViewer : public TKRTBaseSceneObject, public IXTerrainOverlay, public IXMapDebugOverlayLink {
 public:
  ENGINE_SCENE_OBJECT(TXWorldViewer)
  // Never culled; its own frustum.
  explicit TXWorldViewer(TComponent* owner = nullptr);
  ~TXWorldViewer() override;

  TXWorld* World = nullptr;                // the cell grid drawn; not owned
  TKRTBaseSceneObject* Terrain = nullptr;  // its heights; not owned
  TXMap* Map = nullptr;                    // map size and cell density; not owned
  float Offset = 0.5f;                     // height of the quads above the ground
  TVector4f Color{0.3f, 0.3f, 0.3f, 1};
  void SetColor(const TVector4f& color) { Color = color; }
  TXViewFrustum& Frustum() const { return *frustum_; }

  void SetTerrain(TKRTBaseSceneObject* terrain) override { Terrain = terrain; }
  void BindMap(TXMap* map) override;
  void UnbindMap(TXMap* map) override;

  // The ground height at world (x, z) (0 without a terrain).
  float GroundHeight(float x, float z) const;
  // The world cell at (x, z): Round(sqrt(k) (x + width div 2)) and the same
  // with z and height, for the map's size in units and cell density k.
  void WorldToCell(float x, float z, int32_t& col, int32_t& row) const;
  // The shade rule: not state 1 and something registered, or state > 1.
  static bool IsShaded(int32_t state, int32_t participants) { return (state != 1 && participants > 0) || state > 1; }

  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The range the last drawing visited and the cells it shaded.
  const TXCellRange& LastRange() const { return lastRange_; }
  int64_t LastShaded() const { return lastShaded_; }

 private:
  std::unique_ptr<TXViewFrustum> frustum_;  // owned
  TXCellRange lastRange_;
  int64_t lastShaded_ = 0;
};

// ---------------------------------------------------------------------------
// TXAIRegionViewer

// Every enabled AI region as one flat quad over its sectors, at the ground
// height under the region's centre, drawn through the terrain (no depth
// test).
class TXAIRegionViewer : public TKRTBaseSceneObject, public IXTerrainOverlay, public IXMapDebugOverlayLink {
 public:
  ENGINE_SCENE_OBJECT(TXAIRegionViewer)
  explicit TXAIRegionViewer(TComponent* owner = nullptr);

  TXAIRegions* AIRegions = nullptr;        // not owned
  TKRTBaseSceneObject* Terrain = nullptr;  // not owned
  float Offset = 0.05f;
  TVector4f Color{0, 0, 0.3f, 1};

  void SetTerrain(TKRTBaseSceneObject* terrain) override { Terrain = terrain; }
  void BindMap(TXMap* map) override;
  void UnbindMap(TXMap* map) override;

  // The four corners of an enabled region's quad, in drawing order; False
  // for a disabled region or one without a space partition.
  bool RegionQuad(int32_t index, TVec3f (&corners)[4]) const;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
};

// ---------------------------------------------------------------------------
// TXPatternMask

// Cell (row r, col c) covers the world square x in [c - Cols div 2, c -
// Cols div 2 + 1], z in [r - Rows div 2, r - Rows div 2 + 1]. The fill
// rectangle uses x and z of its corners, z negated: it covers the world
// points (x, -z) of the stored corners.
class TXPatternMask : public TKRTBaseSceneObject,
                      public IXTerrainOverlay,
                      public IXPatternMaskLink,
                      public IXMapOverlayLink {
 public:
  ENGINE_SCENE_OBJECT(TXPatternMask)
  // Largest number of rows or columns; larger sizes are cut to it.
  static constexpr int32_t MaxSide = 8192;

  explicit TXPatternMask(TComponent* owner = nullptr);
  ~TXPatternMask() override;

  TVec3f FillRectFrom{}, FillRectTo{};     // written by the map editor
  TKRTBaseSceneObject* Terrain = nullptr;  // not owned
  float Offset = 0.01f;                    // height of the cell quads above the ground
  TVector4f Color{1, 0, 0, 1};
  TXViewFrustum& Frustum() const { return *frustum_; }

  int32_t Cols() const { return cols_; }
  int32_t Rows() const { return rows_; }
  // 0 outside the grid.
  uint8_t Cell(int32_t row, int32_t col) const {
    return IsInside(row, col) ? cells_[size_t(row) * size_t(cols_) + size_t(col)] : 0;
  }
  bool IsInside(int32_t row, int32_t col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  const std::vector<uint8_t>& Cells() const { return cells_; }

  // Stores both (negative as 0, each cut to MaxSide), resizes the cells and
  // clears them.
  void SetSize(int32_t rows, int32_t cols);
  void SetTerrain(TKRTBaseSceneObject* terrain) override { Terrain = terrain; }
  // The map's size: SetSize (height, width).
  void SetMapSize(int32_t width, int32_t height) override { SetSize(height, width); }

  // IXPatternMaskLink
  void SetCell(int32_t row, int32_t col, uint8_t value) override;
  int32_t RowCount() const override { return rows_; }
  int32_t ColCount() const override { return cols_; }
  void Clear() override;
  void CornerToCell(const TVec3f& point, int32_t& col, int32_t& row) const override {
    WorldToCell(point.x, point.z, col, row);
  }
  void FillAt(float x, float z) override;
  void SetFillRect(const TVec3f& from, const TVec3f& to) override {
    FillRectFrom = from;
    FillRectTo = to;
  }

  // (Floor(x) + Cols div 2, Floor(z) + Rows div 2), not clamped.
  void WorldToCell(float x, float z, int32_t& col, int32_t& row) const;
  // x := col - Cols div 2, z := row - Rows div 2; y is left as it was.
  void CellToWorld(int32_t row, int32_t col, TVec3f& point) const;
  // The fill rectangle's corners (x, -z of the stored ones) ordered per
  // axis: P <= Q.
  void OrderedFillRect(TVec3f& p, TVec3f& q) const;
  // The outline's bounds: x0 = Floor(P.x), x1 = Floor(Q.x) + 1, z0 and z1
  // likewise.
  void OutlineBounds(float& x0, float& z0, float& x1, float& z1) const;
  // Sets to 1 every clear cell 4-connected to (row, col) through clear
  // cells within rows row0..row1 and columns col0..col1 (inside the grid);
  // walks the region with a stack of row spans, so any region size is
  // fine. The start cell must be clear and inside.
  void FloodFill(int32_t row, int32_t col, int32_t row0, int32_t row1, int32_t col0, int32_t col1);

  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The range the last drawing visited.
  const TXCellRange& LastRange() const { return lastRange_; }

 private:
  int32_t cols_ = 0, rows_ = 0;
  std::vector<uint8_t> cells_;              // rows_ x cols_, row after row
  std::unique_ptr<TXViewFrustum> frustum_;  // owned
  TXCellRange lastRange_;
  // The fill's stack of spans to look above and below (kept between fills).
  struct TSpan {
    int32_t Row, Left, Right;
  };
  std::vector<TSpan> spans_;
};

// ---------------------------------------------------------------------------
// TXGraphDebugger

// Segments LineStarts[i] to LineEnds[i] in red, and a yellow cross of three
// segments 0.2 long at every point of Points. It draws what it holds with
// lighting, texturing and face culling off, and leaves the rest of the GL
// state and its children alone.
class TXGraphDebugger : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXGraphDebugger)
  explicit TXGraphDebugger(TComponent* owner = nullptr);
  ~TXGraphDebugger() override;

  TAffineVectorList& LineStarts() const { return *lineStarts_; }
  TAffineVectorList& LineEnds() const { return *lineEnds_; }
  TAffineVectorList& Points() const { return *points_; }
  // Empties the three lists.
  void Clear();

  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

 private:
  std::unique_ptr<TAffineVectorList> lineStarts_, lineEnds_, points_;  // owned
};

// ---------------------------------------------------------------------------
// Registration

// The four classes, for the render tree (and anyone else) to make by name.
void RegisterDebugOverlayClasses();

}  // namespace engine
