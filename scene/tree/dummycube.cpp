/*
 * Draws a wire cube and a dodecahedron in immediate mode, and implements a grouping node whose
 * subtree can be replayed from one display list. A draw first asks the visibility event, then
 * either passes to the base class or, with amalgamation on, compiles the subtree once and calls
 * the list from then on. The list's name is the state shared by these paths: zero means that the
 * next draw has to compile. Changes to the children, the cube or its edge colour therefore lead to
 * MarkStructureChanged, which drops the list.
 */
#include "scene/tree/dummycube.h"

#include <cmath>

#include "base/maths/geometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

// ---------------------------------------------------------------------------
// Wire shapes

void DrawWireCube(TRenderContextInfo& ctx, bool stippled, const TVector4f& color, float size) {
  // The mask has to cover everything set below: current colour, line width and stipple, colour
  // material, enable flags and blend function. A new state change needs its group added here, or
  // it leaks into later drawing.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_SMOOTH);
  if (stippled) {
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With factor 1 each pattern bit covers one pixel. 0xCCCC repeats 1100 and is read from the
    // low bit, so the line alternates two pixels off and two on.
    glLineStipple(1, 0xCCCC);
  }
  glLineWidth(1);
  // The colour drives the emission while colour material is on; the cache
  // forgets its material colours, which GL gets back at the pop.
  if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  // The tracked parameter is chosen before tracking is enabled; the other way round, the current
  // colour would first overwrite whichever material parameter was selected before.
  glColorMaterial(GL_FRONT, GL_EMISSION);
  glEnable(GL_COLOR_MATERIAL);
  glColor4fv(&color.x);
  const float h = size / 2;
  // Ten edges in one strip: round the +x face, across, round the -x face.
  glBegin(GL_LINE_STRIP);
  // Ten vertices make nine segments: four round +x, one along y = z = -h and four round -x. With
  // the three pairs below that gives twelve edges, none of them drawn twice.
  glVertex3f(h, -h, -h);
  glVertex3f(h, h, -h);
  glVertex3f(h, h, h);
  glVertex3f(h, -h, h);
  glVertex3f(h, -h, -h);
  glVertex3f(-h, -h, -h);
  glVertex3f(-h, -h, h);
  glVertex3f(-h, h, h);
  glVertex3f(-h, h, -h);
  glVertex3f(-h, -h, -h);
  glEnd();
  // The three x edges the strip leaves out.
  glBegin(GL_LINES);
  glVertex3f(h, h, h);
  glVertex3f(-h, h, h);
  glVertex3f(h, h, -h);
  glVertex3f(-h, h, -h);
  glVertex3f(h, -h, h);
  glVertex3f(-h, -h, h);
  glEnd();
  glPopAttrib();
}

namespace {

// 0.3 times the golden ratio, and 0.3 divided by it.
constexpr float kLong = 0.485410f, kShort = 0.185410f;

// Eight vertices are the corners of a cube of half edge 0.3, the other twelve lie in the
// coordinate planes. All have the same radius: 3 * 0.3² = 0.27 and 0.48541² + 0.18541² = 0.27. The
// face table refers to them by position, so the order must stay.
constexpr float kDodecahedronVertices[20][3] = {
    {-kLong, 0, kShort},  {-kLong, 0, -kShort}, {kLong, 0, -kShort},  {kLong, 0, kShort},    {kShort, -kLong, 0},
    {-kShort, -kLong, 0}, {-kShort, kLong, 0},  {kShort, kLong, 0},   {0, kShort, -kLong},   {0, -kShort, -kLong},
    {0, -kShort, kLong},  {0, kShort, kLong},   {-0.3f, -0.3f, 0.3f}, {-0.3f, -0.3f, -0.3f}, {0.3f, -0.3f, -0.3f},
    {0.3f, -0.3f, 0.3f},  {-0.3f, 0.3f, 0.3f},  {-0.3f, 0.3f, -0.3f}, {0.3f, 0.3f, -0.3f},   {0.3f, 0.3f, 0.3f},
};

// Each row walks round one pentagon, counter-clockwise seen from outside. Neighbouring entries are
// therefore edges, which the fan relies on, and a reordered row could turn both the winding and
// the normal.
constexpr int kDodecahedronFaces[12][5] = {
    {0, 12, 10, 11, 16}, {1, 17, 8, 9, 13}, {2, 14, 9, 8, 18},  {3, 19, 11, 10, 15},
    {4, 14, 2, 3, 15},   {5, 12, 0, 1, 13}, {6, 17, 1, 0, 16},  {7, 19, 3, 2, 18},
    {8, 17, 6, 7, 18},   {9, 14, 4, 5, 13}, {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16},
};

TVec3f DodecahedronVertex(int index) {
  const float* v = kDodecahedronVertices[index];
  return {v[0], v[1], v[2]};
}

}  // namespace

void DrawDodecahedron() {
  for (const auto& face : kDodecahedronFaces) {
    const TVec3f n =
        Vec3fTriangleNormal(DodecahedronVertex(face[0]), DodecahedronVertex(face[1]), DodecahedronVertex(face[2]));
    glNormal3fv(&n.x);
    glBegin(GL_TRIANGLES);
    // The fan turns five corners into three triangles: the first face gives (0, 12, 10), (0, 10,
    // 11) and (0, 11, 16). The face is flat, so the one normal set before glBegin serves all
    // three.
    for (int k = 1; k <= 3; ++k) {
      glVertex3fv(kDodecahedronVertices[face[0]]);
      glVertex3fv(kDodecahedronVertices[face[k]]);
      glVertex3fv(kDodecahedronVertices[face[k + 1]]);
    }
    glEnd();
  }
}

// ---------------------------------------------------------------------------
// TKRTDummyCube

TKRTDummyCube::TKRTDummyCube(TComponent* owner)
    : TKRTCameraInvariantObject(owner),
      edgeColor_(std::make_unique<TKRTColor>(this, ColorWhite)),
      subtree_(std::make_unique<TKRTListHandle>()) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  SetCamInvarianceMode(TKRTCameraInvarianceMode::cimNone);
}

TKRTDummyCube::~TKRTDummyCube() = default;

void TKRTDummyCube::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTDummyCube*>(source)) {
    cubeSize_ = other->cubeSize_;
    edgeColor_->SetInitialColor(other->edgeColor_->Color());
    visibleAtRunTime_ = other->visibleAtRunTime_;
    NotifyChange(this);
  }
  TKRTCameraInvariantObject::Assign(source);
}

// The mean is unweighted and recursive, as each child reports its own centre: a large child counts
// no more than a small one. Averaging w as well keeps it at 1 when the children report points with
// w = 1; x values 2 and 6 give 4.
void TKRTDummyCube::GetCenterAbsolutePosition(TVector4f& out) {
  const int n = GetChildCount();
  if (n == 0) {
    GetAbsolutePosition(out);
    return;
  }
  TVector4f sum{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    TVector4f c;
    GetChild(i)->GetCenterAbsolutePosition(c);
    sum.x += c.x, sum.y += c.y, sum.z += c.z, sum.w += c.w;
  }
  const float inv = 1.0f / float(n);
  out = {sum.x * inv, sum.y * inv, sum.z * inv, sum.w * inv};
}

void TKRTDummyCube::GetHalfExtentsUnscaled(TVector4f& out) const {
  // A negative size draws the same cube, so the sign is dropped: -2 gives half extents of 1.
  const float h = std::fabs(cubeSize_) / 2;
  out = {h, h, h, 0};
}

void TKRTDummyCube::DrawGeometry(TRenderContextInfo& ctx) {
  if (visibleAtRunTime_) DrawWireCube(ctx, true, edgeColor_->Color(), cubeSize_);
}

void TKRTDummyCube::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // This runs before the list is looked at, so the event can hide a subtree that is already
  // compiled. Dummy cubes inside an amalgamated one are asked only while the list is compiled, and
  // their answer stays in it until it is released.
  if (OnVisibilityDetermination && !OnVisibilityDetermination(this, ctx)) return;
  // A nested amalgamating cube takes the plain path while an outer one compiles, because OpenGL
  // rejects glNewList inside another glNewList.
  if (!amalgamate_ || ctx.Amalgamating) {
    TKRTCameraInvariantObject::RenderContent(ctx, renderSelf, renderChildren);
    return;
  }
  if (subtree_->Name() == 0) {
    subtree_->Allocate();
    if (subtree_->Name() == 0) {  // no context to compile in: draw as usual
      TKRTCameraInvariantObject::RenderContent(ctx, renderSelf, renderChildren);
      return;
    }
    // Lists do not nest while compiling: the subtree draws its geometry
    // directly into this one.
    const bool ignoredLists = ctx.IgnoreDisplayLists;
    glNewList(subtree_->Name(), GL_COMPILE);
    // This flag needs no saved copy, unlike IgnoreDisplayLists: the test above lets only a false
    // value get this far.
    ctx.Amalgamating = true;
    ctx.IgnoreDisplayLists = true;
    try {
      TKRTCameraInvariantObject::RenderContent(ctx, renderSelf, renderChildren);
    } catch (...) {
      // Closing the list on the way out matters, since the context would otherwise go on recording
      // later commands instead of executing them.
      ctx.Amalgamating = false;
      ctx.IgnoreDisplayLists = ignoredLists;
      glEndList();
      throw;
    }
    ctx.Amalgamating = false;
    ctx.IgnoreDisplayLists = ignoredLists;
    glEndList();
  }
  // GL_COMPILE records without drawing, so the first frame needs this call as much as the later
  // ones.
  glCallList(subtree_->Name());
}

void TKRTDummyCube::MarkStructureChanged() {
  if (amalgamate_) ReleaseAmalgamatedList();
  TKRTCameraInvariantObject::MarkStructureChanged();
}

void TKRTDummyCube::NotifyChange(TObject* sender) {
  // The colour object is recognised by address and handled as a structure change, because its
  // value is baked into a compiled list. Other senders go to the base class.
  if (sender == edgeColor_.get()) {
    MarkStructureChanged();
    return;
  }
  TKRTCameraInvariantObject::NotifyChange(sender);
}

void TKRTDummyCube::AppendChild(TKRTBaseSceneObject* child) {
  // The base call comes first, so the child list is already up to date when the change is
  // announced.
  TKRTCameraInvariantObject::AppendChild(child);
  if (amalgamate_) MarkStructureChanged();
}

void TKRTDummyCube::InsertChild(int index, TKRTBaseSceneObject* child) {
  TKRTCameraInvariantObject::InsertChild(index, child);
  if (amalgamate_) MarkStructureChanged();
}

void TKRTDummyCube::DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren) {
  TKRTCameraInvariantObject::DetachChild(child, keepGrandChildren);
  if (amalgamate_) MarkStructureChanged();
}

void TKRTDummyCube::SetCubeSize(float value) {
  // An unchanged value returns early, which spares an amalgamated subtree a needless recompile.
  if (value == cubeSize_) return;
  cubeSize_ = value;
  MarkStructureChanged();
}

void TKRTDummyCube::SetEdgeColor(const TKRTColor& color) {
  if (&color == edgeColor_.get()) return;
  edgeColor_->SetInitialColor(color.Color());
  MarkStructureChanged();
}

void TKRTDummyCube::SetVisibleAtRunTime(bool value) {
  if (value == visibleAtRunTime_) return;
  visibleAtRunTime_ = value;
  MarkStructureChanged();
}

void TKRTDummyCube::SetAmalgamate(bool value) {
  if (value == amalgamate_) return;
  amalgamate_ = value;
  // The flag is already false here, so this class's MarkStructureChanged would no longer release
  // the list; it has to be done explicitly. Switching on needs no release, and the next draw
  // compiles.
  if (!value) ReleaseAmalgamatedList();
  TKRTCameraInvariantObject::MarkStructureChanged();
}

bool TKRTDummyCube::HasAmalgamatedList() const { return subtree_->Name() != 0; }

void TKRTDummyCube::ReleaseAmalgamatedList() { subtree_->Release(); }

}  // namespace engine
