// The GUI's 2-D pass on a real GL context: where anchored controls land in
// pixels, the state block around the outermost control of a GUI subtree,
// the scissor stack, blinking, and the instance pool's collection.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "render/context/opengl.h"
#include "scene/gui/guicontrols.h"

using namespace engine;
using engine::test::OrthoGLTest;

namespace {

// Fills its logic rectangle (which runs down from the corner) with the
// current colour, records the GL state it drew in, and with a material
// token joins the instance pool while it collects.
class Box : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(Box)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;

  int draws = 0, batchOpens = 0, batchQuads = 0, batchCloses = 0;
  bool depthTest = true, fog = true;
  GLboolean depthMask = GL_TRUE;
  int nesting = 0;
  TKRTLibMaterial* material = nullptr;  // the pool only compares materials

  void RenderContent2D(TRenderContextInfo& ctx) override {
    TKRTGuiState* state = GuiState();
    if (material && state->InstancePool.Collecting) {
      state->InstancePool.Add(material, this);
      return;
    }
    ++draws;
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    fog = glIsEnabled(GL_FOG);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    nesting = ctx.GUINesting;
    const float w = float(LogicWidth()), h = float(LogicHeight());
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(w, 0);
    glVertex2f(w, -h);
    glVertex2f(0, -h);
    glEnd();
  }
  void BeginBatch(TRenderContextInfo&) override { ++batchOpens; }
  void EmitBatchQuad(TRenderContextInfo&) override { ++batchQuads; }
  void EndBatch(TRenderContextInfo&) override { ++batchCloses; }
};

Box* Place(TKRTBaseSceneObject* parent, int x, int y, int w, int h) {
  auto* b = parent->CreateChild<Box>();
  b->PositionX = x;
  b->PositionY = y;
  b->SetLogicWidth(w);
  b->SetLogicHeight(h);
  return b;
}

// GL calls of a state cache, counted by capability.
std::map<GLenum, int> enables, disables;
void CountEnable(GLenum cap) {
  ++enables[cap];
  glEnable(cap);
}
void CountDisable(GLenum cap) {
  ++disables[cap];
  glDisable(cap);
}

void ReadMatrices(float (&m)[32]) {
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  glGetFloatv(GL_MODELVIEW_MATRIX, m + 16);
}

using GuiPass = OrthoGLTest;

}  // namespace

TEST_F(GuiPass, AnchoredControlsLandOnTheirPixels) {
  // 32 x 32 viewport: a 8 x 4 box in the bottom-right corner, one at the
  // centre, and a child at its parent's right edge under a parent of
  // scale 2 (the child drawn 4 x 2 pixels wide).
  struct Row {
    TKRTHAlign h;
    TKRTVAlign v;
    int px, py;          // the box's offset
    int x0, x1, y0, y1;  // lit pixels, rows counted from the bottom
  };
  const Row rows[] = {
      {TKRTHAlign::halRightWidth, TKRTVAlign::valBottomHeight, 0, 0, 24, 32, 0, 4},
      {TKRTHAlign::halRightWidth, TKRTVAlign::valBottomHeight, -2, -3, 22, 30, 3, 7},
      {TKRTHAlign::halMiddle, TKRTVAlign::valMiddle, 0, 0, 12, 20, 14, 18},
      {TKRTHAlign::halLeft, TKRTVAlign::valTop, 1, 2, 1, 9, 26, 30},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << EnumToName(r.h) << " " << r.px);
    scene.ObjectRoot().FreeChildren();
    Box* b = Place(&scene.ObjectRoot(), r.px, r.py, 8, 4);
    b->HAlign = r.h;
    b->VAlign = r.v;
    const auto lit = Lit(Frame(), [](const uint8_t*) {});
    EXPECT_EQ(lit.count, 32);
    EXPECT_EQ(lit.x0, r.x0);
    EXPECT_EQ(lit.x1, r.x1);
    EXPECT_EQ(lit.y0, r.y0);
    EXPECT_EQ(lit.y1, r.y1);
  }
  scene.ObjectRoot().FreeChildren();
  Box* parent = Place(&scene.ObjectRoot(), 2, 2, 6, 6);
  parent->SetScale({2, 2, 1, 0});
  parent->SuppressRender = false;
  Box* child = Place(parent, 0, 0, 2, 1);
  child->HAlign = TKRTHAlign::halParentRightWidth;
  child->VAlign = TKRTVAlign::valParentBottom;
  parent->SetVisible(true);
  Frame();
  // The parent covers (2, 2) to (14, 14); the child ends at its right edge.
  EXPECT_EQ(child->ScreenRect, (TRect{10, 14, 14, 16}));
}

TEST_F(GuiPass, OutermostControlSwitchesStateOnceAndPutsItBack) {
  const TKRTStateCacheGL counting = {CountEnable,
                                     CountDisable,
                                     KRTDirectGL.Materialfv,
                                     KRTDirectGL.Materiali,
                                     KRTDirectGL.Color4f,
                                     KRTDirectGL.PolygonMode,
                                     KRTDirectGL.BindTexture,
                                     KRTDirectGL.FrontFace,
                                     KRTDirectGL.MatrixMode,
                                     KRTDirectGL.LoadMatrixf,
                                     KRTDirectGL.LoadIdentity};
  TKRTStateCache cache(&counting);
  ctx.StateCache = &cache;
  cache.EnableState(TKRTGLState::DepthTest);
  cache.EnableState(TKRTGLState::Fog);
  glDepthMask(GL_TRUE);
  enables.clear();
  disables.clear();

  Box* outer = Place(&scene.ObjectRoot(), 0, 0, 4, 4);
  Box* mid = Place(outer, 4, 0, 4, 4);
  Box* inner = Place(mid, 8, 0, 4, 4);
  float before[32], after[32];
  ReadMatrices(before);
  Frame();
  ReadMatrices(after);

  EXPECT_EQ(inner->nesting, 3);
  EXPECT_EQ(outer->nesting, 1);
  for (Box* b : {outer, mid, inner}) {
    EXPECT_EQ(b->draws, 1);
    EXPECT_FALSE(b->depthTest);
    EXPECT_FALSE(b->fog);
    EXPECT_EQ(b->depthMask, GL_FALSE);
  }
  EXPECT_EQ(disables[GL_DEPTH_TEST], 1);
  EXPECT_EQ(disables[GL_FOG], 1);
  EXPECT_EQ(enables[GL_DEPTH_TEST], 1);
  EXPECT_EQ(enables[GL_FOG], 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
  EXPECT_EQ(ctx.GUINesting, 0);

  // A state that was off before stays off after.
  cache.DisableState(TKRTGLState::Fog);
  Frame();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  ctx.StateCache = &buffer.StateCache;
}

TEST_F(GuiPass, ScissorStack) {
  Box* b = Place(&scene.ObjectRoot(), 0, 0, 32, 32);
  TKRTGuiState& state = GuiStateOf(scene);
  state.ViewportHeight = kSize;
  glScissor(1, 2, 3, 4);
  GLint box[4];
  auto scissor = [&] {
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return std::vector<int>(box, box + 4);
  };
  TRect first, second;
  b->PushGuiClipRect(ctx, {2, 3, 10, 12}, first);
  EXPECT_EQ(first, TRect{});
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(scissor(), (std::vector<int>{2, 20, 8, 9}));
  b->PushGuiClipRect(ctx, {4, 4, 6, 6}, second);
  EXPECT_EQ(second, (TRect{2, 3, 10, 12}));
  EXPECT_EQ(b->GetGuiClipDepth(), 2);
  EXPECT_EQ(scissor(), (std::vector<int>{4, 26, 2, 2}));

  // A control drawn inside the clip has its screen rectangle cut to it,
  // and the scissor cuts its pixels.
  Box* inside = Place(&scene.ObjectRoot(), 0, 0, 16, 16);
  inside->RenderObject(ctx);
  EXPECT_EQ(inside->ScreenRect, (TRect{4, 4, 6, 6}));

  b->PopGuiClipRect(ctx, second);
  EXPECT_EQ(scissor(), (std::vector<int>{2, 20, 8, 9}));
  EXPECT_EQ(b->GetGuiClipRect(), (TRect{2, 3, 10, 12}));
  b->PopGuiClipRect(ctx, first);
  EXPECT_EQ(b->GetGuiClipDepth(), 0);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(scissor(), (std::vector<int>{1, 2, 3, 4}));
  b->PopGuiClipRect(ctx, first);  // nothing at depth 0
  EXPECT_EQ(b->GetGuiClipDepth(), 0);
}

TEST_F(GuiPass, BlinkHidesTheSubtree) {
  Box* parent = Place(&scene.ObjectRoot(), 0, 0, 4, 4);
  Box* child = Place(parent, 8, 8, 4, 4);
  parent->SetBlinkInterval(0.5f);
  parent->SetBlinkCount(3);
  std::vector<int> drawn;
  for (int frame = 0; frame < 8; ++frame) {
    parent->ProgressFrame({0.25, 0});
    const int before = child->draws;
    const auto lit = Lit(Frame(), [](const uint8_t*) {});
    drawn.push_back(child->draws - before);
    EXPECT_EQ(lit.count, drawn.back() ? 32 : 0) << frame;
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1}));
  // In text mode nothing is hidden.
  parent->SetBlinkMode(1);
  parent->SetBlinkCount(-1);
  parent->BlinkOff = true;
  const int before = child->draws;
  Frame();
  EXPECT_EQ(child->draws, before + 1);
}

TEST_F(GuiPass, InstancedSubtreesBatchPerMaterial) {
  int tokens[2];
  auto* m0 = reinterpret_cast<TKRTLibMaterial*>(&tokens[0]);
  auto* m1 = reinterpret_cast<TKRTLibMaterial*>(&tokens[1]);
  Box* layer = Place(&scene.ObjectRoot(), 0, 0, 32, 32);
  layer->Instanced = true;
  Box* images[3] = {Place(layer, 0, 0, 4, 4), Place(layer, 4, 0, 4, 4), Place(layer, 8, 0, 4, 4)};
  images[0]->material = m0;
  images[1]->material = m1;
  images[2]->material = m0;
  TKRTGuiState& state = GuiStateOf(scene);
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    ASSERT_EQ(state.InstancePool.Items().size(), 2u);  // items are kept from frame to frame
    EXPECT_FALSE(state.InstancePool.Collecting);
  }
  EXPECT_EQ(images[0]->batchOpens, 2);  // first of its material, each frame
  EXPECT_EQ(images[1]->batchOpens, 2);
  EXPECT_EQ(images[2]->batchOpens, 0);
  EXPECT_EQ(images[0]->batchQuads + images[1]->batchQuads + images[2]->batchQuads, 6);
  EXPECT_EQ(images[2]->batchCloses, 2);
  EXPECT_EQ(images[1]->batchCloses, 2);
  for (Box* image : images) EXPECT_EQ(image->draws, 0);

  // A pass that ends early leaves the pool not collecting: the images
  // drawn later in the frame draw themselves.
  Box* later = Place(&scene.ObjectRoot(), 16, 16, 4, 4);
  later->material = m0;
  auto endsEarly = [&](auto setUp, auto undo) {
    setUp();
    const int drawsBefore = later->draws;
    Frame();
    EXPECT_FALSE(state.InstancePool.Collecting);
    EXPECT_EQ(later->draws, drawsBefore + 1);
    undo();
  };
  endsEarly([&] { layer->SuppressRender = true; }, [&] { layer->SuppressRender = false; });
  endsEarly(
      [&] {
        layer->SetBlinkInterval(1);
        layer->SetBlinkCount(-1);
        layer->BlinkOff = true;
      },
      [&] { layer->SetBlinkCount(0); });
  // Without colour writes nothing is drawn at all.
  ctx.NoColor = true;
  const int drawsBefore = later->draws;
  Frame();
  EXPECT_FALSE(state.InstancePool.Collecting);
  EXPECT_EQ(later->draws, drawsBefore);
  EXPECT_EQ(layer->ScreenRect, EmptyGuiRect);
  ctx.NoColor = false;

  // Freed controls leave the pool's lists.
  delete images[1];
  state.InstancePool.BeginCollect();
  state.InstancePool.Add(m1, images[0]);
  state.InstancePool.EndCollect();
  delete images[0];
  EXPECT_TRUE(state.InstancePool.Items()[1].Controls.empty());
}
