// The world viewer, the AI-region viewer and the graph debugger, the view's
// ground bounds the overlays visit cells within, and the registration of
// the four overlay classes. The pattern mask is in patternmask.cpp.
//
// Sections: shared frame | visible cells | TXWorldViewer |
// TXAIRegionViewer | TXGraphDebugger | registration
#include <cmath>

#include "gui/overlays/debugoverlays.h"
#include "gui/overlays/overlayframe_internal.h"
#include "objects/world/world.h"
#include "project/map/airegions.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "scene/sceneclasses.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/space/worldviews.h"

namespace engine {

// ---------------------------------------------------------------------------
// Shared frame

void BeginOverlayFrame(const TVector4f& color) {
  // Saves the whole attribute state, so callers may change more of it, such as the depth test, and
  // still have it undone. Must be paired with EndOverlayFrame.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Additive blending: the colour is added to what is on screen, so 0.5 over 0.3 gives 0.8, and
  // black changes nothing. Alpha does not weaken the source here.
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
  glColor4f(color.x, color.y, color.z, color.w);
}

void EndOverlayFrame(TRenderContextInfo& ctx) {
  glPopAttrib();
  // The pop changes GL state behind the cache's back; without the reset the cache could skip a
  // state change that is needed.
  if (ctx.StateCache) ctx.StateCache->ResetCachedState();
}

// ---------------------------------------------------------------------------
// Visible cells

void ViewGroundBounds(TXViewFrustum& frustum, float& xmin, float& zmin, float& xmax, float& zmax) {
  // Reads the matrices current in GL, so this must run while rendering, with the view's matrices
  // loaded.
  TMat4f projection, modelView;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  frustum.SetMatrices(projection, modelView);
  TQuadCorners quad;
  frustum.GroundQuad(quad);
  TVec3f lo, hi;
  // The box is aligned to the axes, so for a view turned on the ground it also takes in land
  // outside the quad. Callers may visit cells that are not in view.
  QuadBounds(quad, lo, hi);
  xmin = lo.x, zmin = lo.z, xmax = hi.x, zmax = hi.z;
}

// ---------------------------------------------------------------------------
// TXWorldViewer

TXWorldViewer::TXWorldViewer(TComponent* owner)
    : TKRTBaseSceneObject(owner), frustum_(std::make_unique<TXViewFrustum>()) {
  // What is drawn follows the view and the map, not this object's own position and size, so
  // culling by its bounds could wrongly drop it.
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
}

// Defined here, where TXViewFrustum is a complete type, as the unique_ptr needs that to delete it.
TXWorldViewer::~TXWorldViewer() = default;

// Both pointers are borrowed, and World points into the map, so they are set and cleared together.
// A null map clears both.
void TXWorldViewer::BindMap(TXMap* map) {
  Map = map;
  World = map ? &map->World() : nullptr;
}

// Ignores a map other than the bound one, so a late unbind of an old map can't drop its successor.
void TXWorldViewer::UnbindMap(TXMap* map) {
  if (Map != map) return;
  Map = nullptr;
  World = nullptr;
}

// The cast gives null for a null Terrain as well as for one without the ground interface; both
// cases, like missing terrain data, yield height 0.
float TXWorldViewer::GroundHeight(float x, float z) const {
  const auto* ground = dynamic_cast<const IXTerrainGround*>(Terrain);
  const TXTerrainData* data = ground ? ground->TerrainData() : nullptr;
  return data ? OverlayGroundHeight(*data, ground->Width(), ground->Height(), x, z) : 0;
}

void TXWorldViewer::WorldToCell(float x, float z, int32_t& col, int32_t& row) const {
  if (!Map) {
    col = row = 0;
    return;
  }
  // The root turns a count per area into one per axis: a resolution of 4 gives 2 cells per unit.
  // On a map 128 wide, x = 10.3 then becomes 2 * (10.3 + 64) = 148.6, rounded to column 149.
  const double k = std::sqrt(double(Map->WorldResolution()));
  // Bounded before the conversion: a point far off the map is far off the
  // grid, whatever its size.
  const auto index = [k](float v, int32_t half) {
    const double cell = std::nearbyint(k * (double(v) + double(half)));
    // Converting a double beyond the range of int32_t is undefined, hence the clamp to a billion
    // either way, which still fits. The result may lie off the grid and is not limited to it here.
    return int32_t(cell < -1e9 ? -1e9 : cell > 1e9 ? 1e9 : cell);
  };
  col = index(x, Map->Width() / 2);
  row = index(z, Map->Height() / 2);
}

void TXWorldViewer::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // Returning here skips the children too, since the base class draws them at the end. The range
  // and count of the last drawn frame then stay as they were.
  if (!Visible() || !Terrain || !World || !Map) return;
  BeginOverlayFrame(Color);
  float xmin, zmin, xmax, zmax;
  ViewGroundBounds(*frustum_, xmin, zmin, xmax, zmax);
  const TXWorld& world = *World;
  lastRange_ = CellRangeOfBounds(xmin, zmin, xmax, zmax, world.Width(), world.Height(),
                                 [this](float x, float z, int32_t& c, int32_t& r) { WorldToCell(x, z, c, r); });
  lastShaded_ = 0;
  const TXCellRange& range = lastRange_;
  for (int32_t i = range.Col0; i <= range.Col1; ++i)
    for (int32_t j = range.Row0; j <= range.Row1; ++j) {
      // Cells are addressed row first, so j, the row, precedes i, the column.
      const TXCell& cell = world.Cell(j, i);
      if (!IsShaded(cell.State, cell.Count())) continue;
      ++lastShaded_;
      glBegin(GL_TRIANGLE_STRIP);
      // Strip order, zigzagging across the two columns: the second triangle reuses the middle two
      // vertices. The corners come from the centres of this cell and its three neighbours at the
      // next row and column.
      for (const auto& [row, col] : {std::pair{j, i}, {j + 1, i}, {j, i + 1}, {j + 1, i + 1}}) {
        const TVec3f c = world.CellCenter(row, col);
        // With centres half a unit apart, the quarter shift puts the quad around its own cell:
        // centres 10 and 10.5 give edges 9.75 and 10.25.
        const float x = c.x - 0.25f, z = c.z - 0.25f;
        // The height is sampled at the shifted corner, so the quad follows the slope, with Offset
        // lifting it off the ground.
        glVertex3f(x, GroundHeight(x, z) + Offset, z);
      }
      glEnd();
    }
  EndOverlayFrame(ctx);
  // After the frame has ended, so that children are drawn with the caller's state and not with the
  // overlay's blending.
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

// ---------------------------------------------------------------------------
// TXAIRegionViewer

TXAIRegionViewer::TXAIRegionViewer(TComponent* owner) : TKRTBaseSceneObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
}

// Borrows the list held by the map's region manager, so UnbindMap has to be called while the map
// is still alive.
void TXAIRegionViewer::BindMap(TXMap* map) { AIRegions = map ? &map->AIRegionManager().AIRegions() : nullptr; }

void TXAIRegionViewer::UnbindMap(TXMap* map) {
  // The list's address tells whether this map is the bound one; another map's unbind changes
  // nothing.
  if (map && AIRegions == &map->AIRegionManager().AIRegions()) AIRegions = nullptr;
}

// Returns false, leaving the corners unset, for a missing or disabled region or when no space
// partition can be reached; callers must skip such an index.
bool TXAIRegionViewer::RegionQuad(int32_t index, TVec3f (&corners)[4]) const {
  const TXAIRegion* region = AIRegions ? AIRegions->GetRegionAt(index) : nullptr;
  if (!region || !region->Enabled) return false;
  const TXAIRegionManager* manager = AIRegions->AIRegionManager;
  const TXSpacePartition* partition = manager ? manager->SpacePartition() : nullptr;
  if (!partition) return false;
  const float x0 = partition->SectorCenterX(region->MinXIndex());
  // The maximum index is inclusive, so the far side is taken one sector further: indices 3 to 5
  // span three sector steps, and a region of one sector still has a width.
  const float x1 = partition->SectorCenterX(region->MaxXIndex() + 1);
  const float z0 = partition->SectorCenterY(region->MinYIndex());
  const float z1 = partition->SectorCenterY(region->MaxYIndex() + 1);
  // One height for the whole quad: the ground under the region's centre.
  const float cx = (x0 + partition->SectorCenterX(region->MaxXIndex())) / 2;
  const float cz = (z0 + partition->SectorCenterY(region->MaxYIndex())) / 2;
  const auto* ground = dynamic_cast<const IXTerrainGround*>(Terrain);
  const float h = (ground ? ground->GetHeightAt(cx, -cz) : 0) + Offset;
  // The corners go round the perimeter, as GL_QUADS needs; crossing the order would fold the quad
  // into a bow tie.
  corners[0] = {x0, h, z0};
  corners[1] = {x1, h, z0};
  corners[2] = {x1, h, z1};
  corners[3] = {x0, h, z1};
  return true;
}

void TXAIRegionViewer::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (!Visible() || !Terrain || !AIRegions) return;
  BeginOverlayFrame(Color);
  // A region is one flat quad, so hills higher than its centre would hide parts of it under a
  // depth test. EndOverlayFrame restores the test.
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  for (int32_t i = 0; i < AIRegions->Count(); ++i) {
    TVec3f corners[4];
    if (!RegionQuad(i, corners)) continue;
    for (const TVec3f& p : corners) glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
  EndOverlayFrame(ctx);
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

// ---------------------------------------------------------------------------
// TXGraphDebugger

TXGraphDebugger::TXGraphDebugger(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      lineStarts_(std::make_unique<TAffineVectorList>()),
      lineEnds_(std::make_unique<TAffineVectorList>()),
      points_(std::make_unique<TAffineVectorList>()) {
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

TXGraphDebugger::~TXGraphDebugger() { Clear(); }

// The three lists are emptied together; starts and ends are matched by index, so clearing just one
// of them would break the pairs.
void TXGraphDebugger::Clear() {
  lineStarts_->RemoveAllItems();
  lineEnds_->RemoveAllItems();
  points_->RemoveAllItems();
}

void TXGraphDebugger::RenderContent(TRenderContextInfo&, bool, bool) {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_LINES);
  // Pairs only: a start without its end is not drawn.
  const int32_t segments = std::min(lineStarts_->Count(), lineEnds_->Count());
  for (int32_t i = 0; i < segments; ++i) {
    const TVec3f a = (*lineStarts_)[i], b = (*lineEnds_)[i];
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
  }
  glEnd();
  glColor4f(1, 1, 0, 1);
  glBegin(GL_LINES);
  // A point is drawn as a cross of three lines along the axes, each 0.2 long: a point at y = 2 has
  // its upright line from 2.1 to 1.9.
  for (int32_t i = 0; i < points_->Count(); ++i) {
    const TVec3f p = (*points_)[i];
    glVertex3f(p.x, p.y + 0.1f, p.z);
    glVertex3f(p.x, p.y - 0.1f, p.z);
    glVertex3f(p.x + 0.1f, p.y, p.z);
    glVertex3f(p.x - 0.1f, p.y, p.z);
    glVertex3f(p.x, p.y, p.z + 0.1f);
    glVertex3f(p.x, p.y, p.z - 0.1f);
  }
  glEnd();
}

// ---------------------------------------------------------------------------
// Registration

void RegisterDebugOverlayClasses() {
  RegisterSceneObjectClass<TXWorldViewer>();
  RegisterSceneObjectClass<TXAIRegionViewer>();
  RegisterSceneObjectClass<TXPatternMask>();
  RegisterSceneObjectClass<TXGraphDebugger>();
}

}  // namespace engine
