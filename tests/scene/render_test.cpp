// Drawing the scene tree into a real OpenGL frame (Mesa, offscreen): where
// the pixels land, display-list reuse, visibility culling, child ordering and
// the effects' deferral.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../render/gl_fixture.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

constexpr int kSize = 64;

// A unit quad in the XY plane, centred on the origin, in white.
struct Quad : TKRTBaseSceneObject {
  ENGINE_SCENE_OBJECT(Quad)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  int draws = 0;
  std::vector<std::string>* order = nullptr;
  bool blended = false;
  bool HasBlending() const override { return blended; }
  void DrawGeometry(TRenderContextInfo&) override {
    ++draws;
    if (order) order->push_back(Name);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    glEnd();
  }
};

struct Rect {
  int x0, y0, x1, y1;  // pixels, x1 and y1 exclusive
  bool operator==(const Rect&) const = default;
};

class SceneRender : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // World x 0..32 and y -16..16 over 64 pixels: two pixels per unit.
    glOrtho(0, 32, -16, 16, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    TMat4f projection, modelView;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.RenderDPI = 96;
    ctx.ViewportWidth = ctx.ViewportHeight = kSize;
    ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
    ctx.VisibilityCulling = TKRTVisibilityCulling::vcNone;
    ctx.CameraPosition = {16, 0, 10, 1};
    ctx.CameraDirection = {0, 0, -1, 0};
    ctx.Clipping.Frustum = FrustumFromMatrix(Mat4fMultiply(modelView, projection));
    scene.CurrentBuffer = &buffer;
  }

  std::vector<uint8_t> Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.ObjectRoot().RenderObject(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // Bounds of the lit pixels; also counts them.
  static Rect LitRect(const std::vector<uint8_t>& pixels, int* count = nullptr) {
    Rect r{kSize, kSize, 0, 0};
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (pixels[size_t((y * kSize + x) * 4)] > 128) {
          ++n;
          r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
        }
    if (count) *count = n;
    return r;
  }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
};

// Pixel rectangle of the unit quad under an absolute matrix, through the
// projection above (x: 2 px per unit from 0; y: 2 px per unit from -16).
Rect PredictedRect(const TMat4f& m) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (float cx : {-0.5f, 0.5f})
    for (float cy : {-0.5f, 0.5f}) {
      const TVec3f p = Vec3fTransformPoint({cx, cy, 0}, m);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  return {int(std::lround(x0 * 2)), int(std::lround((y0 + 16) * 2)), int(std::lround(x1 * 2)),
          int(std::lround((y1 + 16) * 2))};
}

TEST_F(SceneRender, RotatedChildOfAMovedParentLandsWhereItsAbsoluteMatrixSays) {
  auto* parent = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  parent->SetPosition({10, 0, 0, 1});
  auto* quad = parent->CreateChild<Quad>();
  quad->SetPosition({2, 1, 0, 1});
  quad->SetScale({4, 2, 1, 0});
  quad->RollBy(90);  // the 4-wide quad now stands 4 high and 2 wide

  const TMat4f& abs = quad->GetAbsoluteMatrix();
  const Rect predicted = PredictedRect(abs);
  EXPECT_EQ(predicted, (Rect{22, 30, 26, 38}));  // x 11..13, y -1..3 in world units

  int lit = 0;
  const std::vector<uint8_t> first = Frame();
  EXPECT_EQ(LitRect(first, &lit), predicted);
  EXPECT_EQ(lit, 4 * 8);
  EXPECT_EQ(quad->draws, 1);
  EXPECT_TRUE(quad->HasCompiledList());

  // The second frame calls the compiled list: same pixels, no new geometry.
  EXPECT_EQ(Frame(), first);
  EXPECT_EQ(quad->draws, 1);

  // A structure change recompiles once; ignoring lists draws every frame.
  quad->MarkStructureChanged();
  Frame();
  Frame();
  EXPECT_EQ(quad->draws, 2);
  ctx.IgnoreDisplayLists = true;
  EXPECT_EQ(Frame(), first);
  EXPECT_EQ(quad->draws, 3);
  ctx.IgnoreDisplayLists = false;

  // Moving the parent moves the drawn child with it.
  parent->Translate(4, 0, 0);
  int moved = 0;
  EXPECT_EQ(LitRect(Frame(), &moved), PredictedRect(quad->GetAbsoluteMatrix()));
  EXPECT_EQ(moved, lit);
  EXPECT_EQ(quad->draws, 3);

  // Leaving the scene frees the list; it is compiled again on return.
  quad->Reparent(nullptr);
  EXPECT_FALSE(quad->HasCompiledList());
  parent->AppendChild(quad);
  Frame();
  EXPECT_EQ(quad->draws, 4);
}

TEST_F(SceneRender, VisibilityCulling) {
  struct Case {
    const char* name;
    TKRTVisibilityCulling culling;
    TVector4f childPosition;  // under a parent far off-screen at x = 100
    bool childNeverCulled;
    int parentDraws, childDraws;
  } cases[] = {
      {"hierarchical skips the off-screen subtree", TKRTVisibilityCulling::vcHierarchical, {1, 0, 0, 1}, false, 0, 0},
      {"hierarchical skips it despite the child's flag",
       TKRTVisibilityCulling::vcHierarchical,
       {1, 0, 0, 1},
       true,
       0,
       0},
      {"object-based still visits the children", TKRTVisibilityCulling::vcObjectBased, {-88, 0, 0, 1}, false, 0, 1},
      {"object-based culls an off-screen child", TKRTVisibilityCulling::vcObjectBased, {1, 0, 0, 1}, false, 0, 0},
      {"a never-culled child is drawn", TKRTVisibilityCulling::vcObjectBased, {1, 0, 0, 1}, true, 0, 1},
      {"no culling draws all", TKRTVisibilityCulling::vcNone, {1, 0, 0, 1}, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* parent = scene.ObjectRoot().CreateChild<Quad>();
    parent->SetPosition({100, 0, 0, 1});
    auto* child = parent->CreateChild<Quad>();
    child->SetPosition(c.childPosition);
    if (c.childNeverCulled) child->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    parent->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    child->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    ctx.VisibilityCulling = c.culling;
    int lit = 0;
    LitRect(Frame(), &lit);
    EXPECT_EQ(parent->draws, c.parentDraws);
    EXPECT_EQ(child->draws, c.childDraws);
    // Only the child brought back to x = 12 can light pixels.
    EXPECT_EQ(lit > 0, c.childDraws > 0 && c.childPosition.x < 0);
    scene.ObjectRoot().FreeChildren();
  }
}

TEST_F(SceneRender, ChildOrderBySortingMode) {
  struct Case {
    TKRTObjectsSorting mode;
    const char* expected;  // names in drawing order
  } cases[] = {
      {TKRTObjectsSorting::osNone, "near far mid blend"},
      {TKRTObjectsSorting::osRenderFarthestFirst, "far blend mid near"},
      {TKRTObjectsSorting::osRenderNearestFirst, "near mid blend far"},
      {TKRTObjectsSorting::osRenderBlendedLast, "near far mid blend"},
      {TKRTObjectsSorting::osInherited, ""},  // nobody chose a mode: nothing is drawn
  };
  // Distances from the camera at (16, 0, 10): near 1, far 9, mid 4, and the
  // blended one 6 (drawn after the opaque ones, farthest first).
  std::vector<std::string> order;
  const std::pair<const char*, float> kids[] = {{"near", 9}, {"far", 1}, {"mid", 6}, {"blend", 4}};
  for (auto [name, z] : kids) {
    auto* q = scene.ObjectRoot().CreateChild<Quad>();
    q->Name = name;
    q->SetPosition({16, 0, z, 1});
    q->order = &order;
    q->blended = std::string(name) == "blend";
    q->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  auto* invisible = scene.ObjectRoot().CreateChild<Quad>();
  invisible->SetVisible(false);
  for (const Case& c : cases) {
    order.clear();
    ctx.ObjectsSorting = c.mode;
    Frame();
    std::string got;
    for (const auto& n : order) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, c.expected) << EnumToName(c.mode);
    EXPECT_EQ(ctx.ObjectsSorting, c.mode);  // restored for the siblings
  }
  EXPECT_EQ(invisible->draws, 0);
}

// Counts the hooks an effect receives.
struct CountingEffect : TKRTObjectPrePostEffect {
  ENGINE_COLLECTION_ITEM(CountingEffect, TKRTObjectPrePostEffect)
  using TKRTObjectPrePostEffect::TKRTObjectPrePostEffect;
  static std::string ItemTypeCaption() { return "Counting"; }
  int pre = 0, post = 0;
  void RenderPre(TKRTSceneBuffer*, TRenderContextInfo&) override { ++pre; }
  void RenderPost(TKRTSceneBuffer*, TRenderContextInfo&) override { ++post; }
};

struct EndOfSceneEffect : TKRTObjectEffect {
  ENGINE_COLLECTION_ITEM(EndOfSceneEffect, TKRTObjectEffect)
  using TKRTObjectEffect::TKRTObjectEffect;
  static std::string ItemTypeCaption() { return "End"; }
  bool WantsEndOfSceneRender() const override { return true; }
};

TEST_F(SceneRender, EffectsWrapTheOwnerAndDeferItOnce) {
  auto* quad = scene.ObjectRoot().CreateChild<Quad>();
  quad->SetPosition({16, 0, 0, 1});
  auto* effect = quad->GetEffects().AddNew<CountingEffect>();
  auto* atEnd = quad->GetEffects().AddNew<EndOfSceneEffect>();
  Frame();
  EXPECT_EQ(effect->pre, 1);
  EXPECT_EQ(effect->post, 1);
  ASSERT_EQ(buffer.EndOfSceneEffects.size(), 1u);
  EXPECT_EQ(buffer.EndOfSceneEffects[0], atEnd);
  EXPECT_EQ(quad->draws, 1);

  // Deferred: queued once however often it is met, drawn in the deferred pass.
  TPersistentObjectList objects;
  TSingleList distances;
  buffer.DeferredObjList = &objects;
  buffer.DeferredDistList = &distances;
  effect->SetDeferred(true);
  int lit = 0;
  LitRect(Frame(), &lit);
  Frame();
  EXPECT_EQ(lit, 0);
  ASSERT_EQ(objects.Count(), 1);
  EXPECT_EQ(objects[0], quad);
  EXPECT_FLOAT_EQ(distances.ValueAt(0), 100 + 1);  // squared distance to the camera + 1
  EXPECT_EQ(effect->pre, 1);
  ctx.DeferredPass = true;
  LitRect(Frame(), &lit);
  EXPECT_GT(lit, 0);
  EXPECT_EQ(effect->pre, 2);
}

}  // namespace

namespace {

// The record a scene render hands its objects: what the rendering layer's
// materials and shaders read, including the buffer's fog mode.
struct RecordKeeper : TKRTBaseSceneObject {
  ENGINE_SCENE_OBJECT(RecordKeeper)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  TRenderContextInfo seen;
  void DrawGeometry(TRenderContextInfo& rc) override { seen = rc; }
};

TEST_F(SceneRender, SceneRenderFillsTheRecordFromItsBuffer) {
  auto* keeper = scene.ObjectRoot().CreateChild<RecordKeeper>();
  keeper->SetPosition({16, 0, 0, 1});
  keeper->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));  // drawn every frame, not from a display list
  for (TFogMode mode : {TFogMode::fmLinear, TFogMode::fmExp, TFogMode::fmExp2}) {
    buffer.FogEnvironment().SetFogMode(mode);
    keeper->seen = TRenderContextInfo{};
    scene.RenderScene(&buffer, 40, 30, TDrawState::dsRendering, nullptr);
    const TRenderContextInfo& rc = keeper->seen;
    EXPECT_EQ(rc.FogMode, uint8_t(mode));
    EXPECT_EQ(rc.Scene, &scene);
    EXPECT_EQ(rc.Buffer, &buffer);
    EXPECT_EQ(rc.StateCache, &buffer.StateCache);
    EXPECT_EQ(rc.ModelViewMatrix, &buffer.ModelViewMatrix);
    EXPECT_EQ(rc.ViewportWidth, 40);
    EXPECT_EQ(rc.ViewportHeight, 30);
  }
}

}  // namespace
