// The HDR chain and the performance views inside the render tree: real
// 800 x 600 frames of a grey world (Mesa, offscreen), and the views' rings
// of samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "environment/hdr.h"
#include "environment/perfview.h"
#include "environment/rendertree.h"
#include "environment/rendertreeslots.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/shapes/lines.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {
bool Same(const TVector4f& a, const TVector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
}  // namespace

namespace {

// Stands for the environment: a sky of one grey over the whole screen.
class TGreySky : public TKRTBaseSceneObject, public IXEnvironmentView {
 public:
  ENGINE_SCENE_OBJECT(TGreySky)
  explicit TGreySky(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void RenderContent(TRenderContextInfo& ctx, bool, bool) override {
    ctx.StateCache->DisableState(TKRTGLState::Lighting);
    ctx.StateCache->DisableState(TKRTGLState::Texture2D);
    ctx.StateCache->DisableState(TKRTGLState::Fog);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(128.0f / 255, 128.0f / 255, 128.0f / 255, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0.5f);
    glVertex3f(1, -1, 0.5f);
    glVertex3f(1, 1, 0.5f);
    glVertex3f(-1, 1, 0.5f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  bool GetShadowLight(TXShadowLight&) override { return false; }
  bool HasParticleCubes() const override { return false; }
  void ProgressParticleCubes(const TKRTProgressTimes&) override {}
  void RenderParticleCubes(TRenderContextInfo&) override {}
  void RenderFlares(TRenderContextInfo&) override {}
  void SetHorizonRender(TKRTBaseSceneObject*) override {}
};

class HDRTree : public ::testing::Test {
 protected:
  void SetUp() override {
    render = std::make_unique<TXRender>();
    Tree().SetEnvironment(new TGreySky());
    Tree().DOFEnable = false;
    TKRTCamera* camera = render->Scene().CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 10, 1});
    viewer.SetWidth(800);
    viewer.SetHeight(600);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    Tree().PHDR().SetPHDRCollection(&collection);
    collection.SetHDR(&Tree().PHDR());
    collection.AddItem();
    collection.SetCurrentHDRIndex(0);
  }
  void TearDown() override { render.reset(); }
  TXRenderTree& Tree() { return render->RenderTree(); }
  // One frame, read back (row 0 at the bottom).
  std::unique_ptr<TKRTBitmap32> Frame() { return viewer.Buffer().CreateSnapshot(); }
  // The red of a pixel, y from the top.
  static int Red(const TKRTBitmap32& shot, int x, int y) {
    return shot.Data()[((shot.Height() - 1 - y) * shot.Width() + x) * 4];
  }

  TXPHDRCollection collection;
  std::unique_ptr<TXRender> render;
  TKRTMemoryViewer viewer;
};

}  // namespace

TEST_F(HDRTree, TheFirstFrameIsPlainAndSwitchingOffReleasesOnce) {
  TXPHDR& phdr = Tree().PHDR();
  struct Step {
    TXHDRType type;
    int red, baseBuilds;
    bool built;
  } steps[] = {
      {TXHDRType::htPseudoHDR, 128, 0, false},  // the first frame: no passes
      {TXHDRType::htPseudoHDR, 152, 1, true},  {TXHDRType::htPseudoHDR, 152, 1, true},
      {TXHDRType::htNone, 128, 1, false},                                               // released on the next frame
      {TXHDRType::htNone, 128, 1, false},      {TXHDRType::htPseudoHDR, 152, 2, true},  // built on demand
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    Tree().SetHDRType(s.type);
    const auto shot = Frame();
    EXPECT_NEAR(Red(*shot, 400, 300), s.red, 1);
    EXPECT_EQ(phdr.BuildCounts().Base, s.baseBuilds);
    EXPECT_EQ(phdr.BaseTexture() != 0, s.built);
    EXPECT_FALSE(Tree().HDRWasOn());
    EXPECT_FALSE(phdr.Applyed());
  }
  EXPECT_TRUE(Tree().HDRPrimed());
}

TEST_F(HDRTree, TheTreeMeasuresItsDrawingAndProgressAndTheFrameTimes) {
  TXRenderTree& t = Tree();
  struct View {
    TXPerfView* view;
    const char* text;
    bool measure;
    int32_t y;
    float scale;
  } views[] = {{t.PerfView(), "Engine ", false, 10, 15},
               {t.PerfViewRender(), "Renderer ", true, 120, 15},
               {t.PerfViewProgress(), "Progress ", true, 230, 50}};
  for (const View& v : views) {
    SCOPED_TRACE(v.text);
    ASSERT_NE(v.view, nullptr);
    EXPECT_EQ(v.view->Parent(), t.OutShaderRender());
    EXPECT_EQ(v.view->Caption(), v.text);
    EXPECT_EQ(v.view->MeasureMode(), v.measure);
    EXPECT_EQ(v.view->LogicWidth(), 400);
    EXPECT_EQ(int(v.view->Samples().size()), 400);
    EXPECT_EQ(v.view->PositionX, 10);
    EXPECT_EQ(v.view->PositionY, v.y);
    EXPECT_EQ(v.view->GraphScale, v.scale);
    EXPECT_FALSE(v.view->Visible());
  }
  EXPECT_TRUE(Same(t.PerfViewRender()->LineObject().LineColor().Color(), {1, 0, 0, 0.6f}));
  EXPECT_TRUE(Same(t.PerfViewProgress()->LineObject().LineColor().Color(), {0, 1, 0, 0.6f}));
  EXPECT_FLOAT_EQ(t.PerfView()->LineObject().LineColor().Color().w, 0.5f);

  Frame();
  t.PerfView()->SetVisible(true);
  t.ProgressFrame({0.25, 1});
  auto recorded = [](TXPerfView* v) { return v->Samples()[size_t((v->SamplePos() + 399) % 400)]; };
  EXPECT_GT(recorded(t.PerfViewRender()), 0);
  EXPECT_GT(recorded(t.PerfViewProgress()), 0);
  EXPECT_FLOAT_EQ(recorded(t.PerfView()), 0.25f);
  EXPECT_EQ(t.PerfViewRender()->SamplePos(), 1);
}

// A shown view draws its graph inside its rectangle below its corner
// (10, 10), after the HDR passes.
TEST_F(HDRTree, AShownViewDrawsItsFrameOverTheToneMappedWorld) {
  Tree().PerfView()->SetVisible(true);
  Frame();
  const auto shot = Frame();
  // Rows 10 to 109 from the top; the frame's left edge at column 10.
  int edge = 255;
  for (int x = 9; x <= 11; ++x) edge = std::min(edge, Red(*shot, x, 40));
  EXPECT_EQ(edge, 0);
  EXPECT_NEAR(Red(*shot, 200, 30), 152, 1);   // inside, away from the lines
  EXPECT_NEAR(Red(*shot, 200, 200), 152, 1);  // below the view
}

// ---------------------------------------------------------------------------
// The view on its own

TEST(PerfView, SamplesModesAndCaption) {
  TXPerfView view;
  EXPECT_EQ(view.LogicWidth(), 300);
  EXPECT_EQ(view.LogicHeight(), 100);
  EXPECT_TRUE(Same(view.TextColor, {0, 0, 0, 1}));
  for (auto [asked, got] : {std::pair{5, 10}, {10, 10}, {-3, 10}, {64, 64}}) {
    view.SetLogicWidth(asked);
    EXPECT_EQ(view.LogicWidth(), got);
    EXPECT_EQ(int(view.Samples().size()), got);
  }
  // Per-frame mode: visible progress steps record, measurements do not.
  view.SetVisible(false);
  view.ProgressFrame({0.5, 1});
  EXPECT_EQ(view.SamplePos(), 0);  // hidden views record nothing
  view.SetVisible(true);
  view.ProgressFrame({0.5, 1});
  view.BeginMeasure();
  EXPECT_EQ(view.EndMeasure(), 0);
  EXPECT_EQ(view.SamplePos(), 1);
  EXPECT_FLOAT_EQ(view.Samples()[0], 0.5f);
  // A mode change clears the graph; measure mode records measurements only.
  view.SetMeasureMode(true);
  EXPECT_EQ(view.SamplePos(), 0);
  EXPECT_EQ(view.Samples()[0], 0);
  view.ProgressFrame({0.5, 1});
  EXPECT_EQ(view.SamplePos(), 0);
  view.BeginMeasure();
  const double elapsed = view.EndMeasure();
  EXPECT_GE(elapsed, 0);
  EXPECT_EQ(view.SamplePos(), 1);
  EXPECT_FLOAT_EQ(view.Samples()[0], float(elapsed));
  // The ring wraps at the width.
  for (int i = 0; i < 64; ++i) view.EndMeasure();
  EXPECT_EQ(view.SamplePos(), 1);

  // Every sample 0: no frame time, so no frames per second either.
  view.SetText("Engine ");
  view.SetMeasureMode(false);
  EXPECT_EQ(view.CaptionText(), "   Engine    [Max = 0.00000,  FPS = 0.00000]");
  // One in four samples 0.04 s: the mean frame time is 0.01 s.
  view.SetLogicWidth(12);
  for (int i = 0; i < 12; ++i) view.ProgressFrame({i % 4 == 0 ? 0.04 : 0.0, 1});
  const std::string caption = view.CaptionText();
  EXPECT_NE(caption.find("Max = 0.04000"), std::string::npos) << caption;
  const size_t fps = caption.find("FPS = ");
  ASSERT_NE(fps, std::string::npos) << caption;
  EXPECT_NEAR(std::stod(caption.substr(fps + 6)), 100, 0.01) << caption;
}
