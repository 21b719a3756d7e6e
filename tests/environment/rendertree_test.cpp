// The render tree: its children by class name, the per-frame progress and
// the road of every frame, watched through probe objects registered under
// the class names the tree makes its children by; frames are real
// (Mesa's software renderer, offscreen).
#include "environment/rendertree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "environment/perfview.h"
#include "environment/rendertreeslots.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/dummycollection.h"
#include "render/context/opengl.h"
#include "render/shaders/lightshader.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/space/worldviews.h"
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

std::vector<std::string> journal;

// Stands for any object of a later subsystem: logs what the tree asks of
// it, under the name of the slot it fills.
class TProbe : public TKRTBaseSceneObject,
               public IXViewQuadTarget,
               public IXTerrainView,
               public IXSpaceView,
               public IXHorizonView,
               public IXEnvironmentView,
               public IXGuiRootView,
               public IXProgressBarView,
               public IXMiniMapView,
               public IXTerrainOverlay {
 public:
  ENGINE_SCENE_OBJECT(TProbe)
  explicit TProbe(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void Log(const std::string& what) { journal.push_back(Name + " " + what); }

  void ProgressFrame(const TKRTProgressTimes& times) override {
    Log(Scene() && Scene()->UpdateCount() > 0 ? "progress held" : "progress");
    TKRTBaseSceneObject::ProgressFrame(times);
  }
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override {
    if (suppressed) return;
    std::string where;
    for (auto* p = Parent(); p; p = p->Parent())
      if (dynamic_cast<TKRTDummyCube*>(p)) where = p->Visible() ? " (overlays shown)" : " (overlays hidden)";
    Log("draw" + where + (ctx.DepthOnly ? " depth" : ""));
    TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
  }

  void SetViewQuads(const TQuadCorners& view, const TQuadCorners& far) override {
    viewQuad = view, farQuad = far;
    Log("quads");
  }
  void GroundHeightRange(const TQuadCorners&, float& minHeight, float& maxHeight) override {
    minHeight = 0, maxHeight = 1;
  }
  void BindWorld(TXShadowMap* map, TKRTBaseSceneObject* space, TKRTBaseSceneObject*) override {
    boundMap = map, boundSpace = space;
  }
  void ResetForMap() override { Log("reset"); }
  bool CullsByViewQuads() const override { return culls; }
  float MaxSpaceChildHeight() const override { return 2; }
  void ApplyFarProjection(TRenderContextInfo&) override { glFrustum(-1, 1, -0.75, 0.75, 1, 400); }
  float FullWidth() const override { return 64; }
  float FullDepth() const override { return 32; }
  TKRTBaseSceneObject* TerrainBorders() const override { return nullptr; }
  bool GetShadowLight(TXShadowLight& out) override {
    Log("shadow light");
    out = light;
    return hasLight;
  }
  bool HasParticleCubes() const override { return true; }
  void ProgressParticleCubes(const TKRTProgressTimes&) override { Log("cubes progress"); }
  void RenderParticleCubes(TRenderContextInfo&) override { Log("cubes draw"); }
  void RenderFlares(TRenderContextInfo&) override { Log("flares"); }
  void SetHorizonRender(TKRTBaseSceneObject* h) override { horizon = h; }
  void SetSuppressDrawing(bool value) override { suppressed = value; }
  void AdoptMiniMap(TKRTBaseSceneObject* miniMap) override { InsertChild(0, miniMap); }
  int32_t ScreenWidth() const override { return width; }
  int32_t ScreenHeight() const override { return height; }
  void SetScreenSize(int32_t w, int32_t h) override { width = w, height = h; }
  bool FullScreen() const override { return fullScreen; }
  void SetCamera(TKRTCamera* c) override { camera = c; }
  void SetTargetObject(TKRTBaseSceneObject* t) override { target = t; }
  void SetRenderTree(TXRenderTree* t) override { tree = t; }
  void SetTerrain(TKRTBaseSceneObject* t) override { terrain = t; }

  TQuadCorners viewQuad{}, farQuad{};
  TXShadowMap* boundMap = nullptr;
  TKRTBaseSceneObject *boundSpace = nullptr, *horizon = nullptr, *target = nullptr, *terrain = nullptr;
  TKRTCamera* camera = nullptr;
  TXRenderTree* tree = nullptr;
  bool culls = true, hasLight = false, suppressed = false, fullScreen = false;
  TXShadowLight light;
  int32_t width = 0, height = 0;
};

// Every class the tree creates by name, with the getter of its slot.
struct Role {
  const char* className;
  const char* label;
  TKRTBaseSceneObject* (TXRenderTree::*slot)() const;
};
const Role kRoles[] = {
    {"TXEnvironment", "Environment", &TXRenderTree::Environment},
    {"TXHorizonRender", "Horizon", &TXRenderTree::HorizonRender},
    {"TXTerrain", "Terrain", &TXRenderTree::Terrain},
    {"TXGroupDataViewer", "GroupViewer", &TXRenderTree::GroupDataViewer},
    {"TXSpacePartition", "Space", &TXRenderTree::SpacePartition},
    {"TXBaseControl", "Gui", &TXRenderTree::GuiBaseControl},
    {"TXProgressBar", "ProgressBar", &TXRenderTree::ProgressBar},
    {"TXSoundVolumes", "Sound", &TXRenderTree::SoundVolumes},
    {"TXWorldViewer", "WorldViewer", &TXRenderTree::WorldViewer},
    {"TXPatternMask", "PatternMask", &TXRenderTree::PatternMask},
    {"TXArmiesViewer", "ArmiesViewer", &TXRenderTree::ArmiesViewer},
    {"TXAIRegionViewer", "AIRegionViewer", &TXRenderTree::AIRegionViewer},
    {"TXArrowBrush", "ArrowBrush", &TXRenderTree::ArrowBrush},
    {"TXStretchBrush", "StretchBrush", &TXRenderTree::StretchBrush},
    {"TXTracerFXRenderer", "Tracer", &TXRenderTree::TracerFXRenderer},
    {"TKRTThorFXRenderer", "Thor", &TXRenderTree::ThorFXRenderer},
    {"TKRTFountainFXRenderer", "Fountain", &TXRenderTree::FountainFXRenderer},
    {"TKRTFireFXRenderer", "Fire", &TXRenderTree::FireFXRenderer},
    {"TKRTTrailFXRenderer", "Trail", &TXRenderTree::TrailFXRenderer},
    {"TKRTAtmosphereFXRenderer", "Atmosphere", &TXRenderTree::AtmosphereFXRenderer},
    {"TKRTParticleFXRenderer", "Perlin", &TXRenderTree::PerlinFXRenderer},
    {"TKRTSpriteFXRenderer", "Sprite", &TXRenderTree::SpriteFXRenderer},
    {"TKRTAnimatedSpriteFXRenderer", "AnimatedSprite", &TXRenderTree::AnimatedSpriteFXRenderer},
    {"TXMiniMap", "MiniMap", &TXRenderTree::MiniMap},
    {"TXCursorLayer", "Cursor", &TXRenderTree::CursorLayer},
};

TProbe* ProbeOf(TXRenderTree& tree, const char* label) {
  for (const Role& r : kRoles)
    if (std::string(r.label) == label) return dynamic_cast<TProbe*>((tree.*r.slot)());
  return nullptr;
}

// The journal lines that start with name.
std::vector<std::string> Of(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& line : journal)
    if (line.rfind(name + " ", 0) == 0) out.push_back(line);
  return out;
}
size_t IndexOf(const std::string& line) {
  return size_t(std::find(journal.begin(), journal.end(), line) - journal.begin());
}

class RenderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    if (withProbes)
      for (const Role& r : kRoles) RegisterSceneObjectClass(r.className, &TProbe::NewObject);
    render = std::make_unique<TXRender>();
    TXRenderTree& t = render->RenderTree();
    if (withProbes)
      for (const Role& r : kRoles)
        if (TKRTBaseSceneObject* object = (t.*r.slot)()) object->Name = r.label;
  }
  void TearDown() override {
    render.reset();
    for (const Role& r : kRoles) UnregisterSceneObjectClass(r.className);
  }
  TXRenderTree& Tree() { return render->RenderTree(); }
  TProbe* Probe(const char* label) { return ProbeOf(Tree(), label); }

  bool withProbes = true;
  std::unique_ptr<TXRender> render;
};

class BareTreeTest : public RenderTreeTest {
 protected:
  void SetUp() override {
    withProbes = false;
    RenderTreeTest::SetUp();
  }
};

// A real frame: the render's scene through a memory viewer, the camera
// looking down at the origin from (0, 10, 12).
class RenderTreeFrame : public RenderTreeTest {
 protected:
  void SetUp() override {
    RenderTreeTest::SetUp();
    camera = render->Scene().CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 10, 12, 1});
    camera->SetDepthOfView(60);
    target = Tree().SceneObjectCollection()->CreateChild<TKRTDummyCube>();
    camera->SetTargetObject(target);
    viewer.SetWidth(64);
    viewer.SetHeight(48);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    // Shadows on this driver need the light shader's programs: those of the
    // sample game folder.
    EXPECT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
    TXLightShader& shader = Tree().ShadowMap()->LightShader();
    shader.LoadFromFile("data\\shaders\\lightshaders.txt");
    shader.SetShaderLevel(TXShaderType::stSM20);
  }
  void Frame() {
    journal.clear();
    viewer.Render();
  }
  TKRTCamera* camera = nullptr;
  TKRTDummyCube* target = nullptr;
  TKRTMemoryViewer viewer;
};

}  // namespace

TEST(HDRTypes, NamesBothWays) {
  EXPECT_EQ(HDRTypeToText(TXHDRType::htPseudoHDR), "htPseudoHDR");
  EXPECT_EQ(HDRTypeToText(TXHDRType::htNone), "htNone");
  struct Case {
    const char* text;
    TXHDRType value;
  } cases[] = {{"HTPSEUDOHDR", TXHDRType::htPseudoHDR},
               {"htpseudohdr", TXHDRType::htPseudoHDR},
               {"htNone", TXHDRType::htNone},
               {"junk", TXHDRType::htNone},
               {"", TXHDRType::htNone}};
  for (const Case& c : cases) EXPECT_EQ(TextToHDRType(c.text), c.value) << c.text;
}

TEST_F(BareTreeTest, WithoutRegisteredClassesOnlyItsOwnChildrenExist) {
  TXRenderTree& t = Tree();
  for (const Role& r : kRoles) EXPECT_EQ((t.*r.slot)(), nullptr) << r.label;
  EXPECT_EQ(t.CameraList(), nullptr);
  EXPECT_EQ(t.Listener(), nullptr);
  ASSERT_NE(t.PerfView(), nullptr);
  EXPECT_EQ(t.OutShaderRender()->GetChildCount(), 4);  // selection brush and the three performance views
  // Shadow map, overlay container, cameras' container, the two
  // collections, the minimap's camera, in this order.
  ASSERT_EQ(t.GetChildCount(), 6);
  EXPECT_EQ(t.GetChild(0), t.ShadowMap());
  EXPECT_EQ(t.GetChild(1), t.OutShaderRender());
  EXPECT_EQ(t.GetChild(2), t.SceneCamerasCollection());
  EXPECT_EQ(t.GetChild(3), t.SceneCliffCollection());
  EXPECT_EQ(t.GetChild(4), t.SceneObjectCollection());
  EXPECT_EQ(t.GetChild(5), t.MiniMapCamera());
  EXPECT_FALSE(t.OutShaderRender()->Visible());
  EXPECT_EQ(t.OutShaderRender()->VisibilityCulling(), TKRTVisibilityCulling::vcNone);
  EXPECT_EQ(t.SelectionBrush()->Parent(), t.OutShaderRender());
  EXPECT_TRUE(t.ShadowMap()->BlendingShadow() || !GLCaps.ARB_shadow_ambient);
  EXPECT_EQ(&render->Scene().ObjectRoot(), t.Parent());
  EXPECT_EQ(render->Scene().VisibilityCulling(), TKRTVisibilityCulling::vcObjectBased);
  EXPECT_EQ(render->Scene().ObjectsSorting(), TKRTObjectsSorting::osRenderBlendedLast);
  EXPECT_EQ(t.Render(), render.get());
  EXPECT_EQ(t.HDRType(), TXHDRType::htPseudoHDR);
  EXPECT_TRUE(t.ShadowEnable() && t.RenderEnable && t.ProgressEnable && t.RenderGUI && t.DOFEnable);
  EXPECT_FALSE(t.ProgressPauseMode || t.HDRPrimed() || t.HDRWasOn());
  // Nothing to progress or reset fails.
  t.ProgressFrame({0.1, 0.1});
  t.ResetForMap();
}

TEST_F(RenderTreeTest, ChildrenByClassNameInTheirPlaces) {
  TXRenderTree& t = Tree();
  for (const Role& r : kRoles) EXPECT_NE((t.*r.slot)(), nullptr) << r.label;
  // The tree's own order: environment first, the effect renderers, the
  // minimap's camera and the cursor layer last (the minimap went to the
  // GUI root).
  EXPECT_EQ(t.GetChild(0), t.Environment());
  EXPECT_EQ(t.GetChild(1), t.ShadowMap());
  EXPECT_EQ(t.GetChild(t.GetChildCount() - 1), t.CursorLayer());
  EXPECT_EQ(t.GetChild(t.GetChildCount() - 2), t.MiniMapCamera());
  EXPECT_EQ(t.GetChild(6), t.TracerFXRenderer());
  EXPECT_EQ(t.GetChild(14), t.AnimatedSpriteFXRenderer());
  // Under the shadow map: horizon, terrain, group viewer, partition.
  TXShadowMap* map = t.ShadowMap();
  ASSERT_EQ(map->GetChildCount(), 4);
  EXPECT_EQ(map->GetChild(0), t.HorizonRender());
  EXPECT_EQ(map->GetChild(1), t.Terrain());
  EXPECT_EQ(map->GetChild(2), t.GroupDataViewer());
  EXPECT_EQ(map->GetChild(3), t.SpacePartition());
  EXPECT_EQ(map->Terrain(), t.Terrain());
  EXPECT_EQ(map->SpacePartition(), t.SpacePartition());
  EXPECT_EQ(map->HorizonRender(), t.HorizonRender());
  EXPECT_EQ(map->GroupDataViewer(), t.GroupDataViewer());
  // The overlays after the HDR passes, hidden but for the group viewer.
  const char* overlays[] = {"Gui",          "ProgressBar",    "Sound",      "WorldViewer", "PatternMask",
                            "ArmiesViewer", "AIRegionViewer", "ArrowBrush", "StretchBrush"};
  TKRTDummyCube* out = t.OutShaderRender();
  ASSERT_EQ(out->GetChildCount(), 13);
  EXPECT_EQ(out->GetChild(0), t.SelectionBrush());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out->GetChild(i + 1)->Name, overlays[i]);
  EXPECT_EQ(out->GetChild(10), static_cast<TKRTBaseSceneObject*>(t.PerfView()));
  EXPECT_EQ(out->GetChild(11), static_cast<TKRTBaseSceneObject*>(t.PerfViewRender()));
  EXPECT_EQ(out->GetChild(12), static_cast<TKRTBaseSceneObject*>(t.PerfViewProgress()));
  EXPECT_FALSE(t.GuiBaseControl()->Visible());
  EXPECT_FALSE(t.ArrowBrush()->Visible());
  EXPECT_TRUE(t.GroupDataViewer()->Visible());
  EXPECT_EQ(t.GuiBaseControl()->ObjectsSorting(), TKRTObjectsSorting::osNone);
  // Bindings made at creation.
  EXPECT_EQ(Probe("Terrain")->boundMap, map);
  EXPECT_EQ(Probe("Terrain")->boundSpace, t.SpacePartition());
  EXPECT_EQ(Probe("Environment")->horizon, t.HorizonRender());
  EXPECT_EQ(Probe("PatternMask")->terrain, t.Terrain());
  EXPECT_EQ(Probe("MiniMap")->camera, t.MiniMapCamera());
  EXPECT_EQ(Probe("MiniMap")->target, map);
  EXPECT_EQ(Probe("MiniMap")->tree, &t);
  EXPECT_EQ(t.MiniMap()->Parent(), t.GuiBaseControl());
  EXPECT_EQ(t.GuiBaseControl()->GetChild(0), t.MiniMap());

  // A slot whose object goes is emptied.
  delete t.ArrowBrush();
  EXPECT_EQ(t.ArrowBrush(), nullptr);
  t.ResetForMap();
  EXPECT_EQ(Of("Terrain"), std::vector<std::string>{"Terrain reset"});
  EXPECT_EQ(Of("Space"), std::vector<std::string>{"Space reset"});
  EXPECT_EQ(t.MiniMap(), nullptr);  // freed with the GUI root's children
}

TEST_F(RenderTreeTest, ProgressRunsInsideOneHoldOfTheScene) {
  TXRenderTree& t = Tree();
  t.ProgressFrame({0.02, 1.0});
  EXPECT_EQ(render->Scene().UpdateCount(), 0);
  // Every probe progressed with the scene's changes held; the particle
  // cubes after the tree.
  EXPECT_EQ(Of("Terrain"), std::vector<std::string>{"Terrain progress held"});
  EXPECT_EQ(Of("Cursor"), std::vector<std::string>{"Cursor progress held"});
  EXPECT_EQ(journal.back(), "Environment cubes progress");

  // Pause mode: only the listed ones, in their order.
  journal.clear();
  t.ProgressPauseMode = true;
  t.ProgressFrame({0.02, 1.02});
  const std::vector<std::string> paused = {"Gui progress held",          "MiniMap progress held",
                                           "ProgressBar progress held",  "ArrowBrush progress held",
                                           "StretchBrush progress held", "Cursor progress held"};
  EXPECT_EQ(journal, paused);

  // Nothing at all without progress, pause mode or not.
  t.ProgressEnable = false;
  for (bool pause : {true, false}) {
    journal.clear();
    t.ProgressPauseMode = pause;
    t.ProgressFrame({0.02, 1.04});
    EXPECT_TRUE(journal.empty());
  }
  EXPECT_EQ(render->Scene().UpdateCount(), 0);
}

TEST_F(RenderTreeFrame, TheRoadOfEveryFrame) {
  Probe("Environment")->hasLight = true;
  Probe("Environment")->light.Position = {3, 8, 2, 1};
  Probe("Environment")->light.Shining = true;
  Probe("Gui")->SetVisible(true);
  Probe("ArrowBrush")->SetVisible(true);
  target->SetPosition({1, 0, -1, 1});
  ActorFrameStatistics().DrawnActors = 7;  // counted in an earlier frame
  Frame();
  EXPECT_EQ(ActorFrameStatistics().DrawnActors, 0);
  // View quads first, then the shadow set-up, the world (environment before
  // the shadow map's renderers), cubes, flares, overlays, the GUI last.
  const size_t quads = IndexOf("Terrain quads"), light = IndexOf("Environment shadow light"),
               sky = IndexOf("Environment draw"), ground = IndexOf("Terrain draw"), space = IndexOf("Space draw"),
               cubes = IndexOf("Environment cubes draw"), flares = IndexOf("Environment flares"),
               arrow = IndexOf("ArrowBrush draw (overlays shown)"), gui = IndexOf("Gui draw (overlays shown)");
  ASSERT_LT(gui, journal.size()) << ::testing::PrintToString(journal);
  EXPECT_LT(quads, light);
  EXPECT_LT(light, sky);
  EXPECT_LT(sky, ground);
  EXPECT_LT(ground, space);
  EXPECT_LT(space, cubes);
  EXPECT_LT(cubes, flares);
  EXPECT_LT(flares, arrow);
  EXPECT_LT(arrow, gui);
  EXPECT_EQ(Of("Gui").size(), 1u);  // suppressed among the overlays
  EXPECT_EQ(journal.back(), "MiniMap draw (overlays shown)");
  for (const char* consumer : {"Terrain", "Space", "Horizon", "MiniMap"})
    EXPECT_EQ(Of(consumer)[0], std::string(consumer) + " quads");
  EXPECT_TRUE(Tree().OutShaderRender()->Visible());
  EXPECT_TRUE(Tree().HDRPrimed());

  // The sun stands at its offset from the camera's target.
  TXShadowMap* map = Tree().ShadowMap();
  EXPECT_EQ(map->LightPosition().AsVector().x, 4);
  EXPECT_EQ(map->LightPosition().AsVector().z, 1);
  EXPECT_EQ(map->LightTarget().AsVector().x, 1);
  EXPECT_TRUE(map->GetShadowed());
  EXPECT_GT(map->FramebufferPasses, 0);
  EXPECT_EQ(Of("Space")[1], "Space draw depth");
  Tree().SetShadowEnable(false);
  EXPECT_FALSE(map->GetShadowed());
  Frame();
  EXPECT_FALSE(map->GetShadowed());

  // Without a shadow light nothing is shadowed either.
  Tree().SetShadowEnable(true);
  Probe("Environment")->hasLight = false;
  Frame();
  EXPECT_FALSE(map->GetShadowed());
}

TEST_F(RenderTreeFrame, SwitchesThatCutTheRoadShort) {
  Probe("Gui")->SetVisible(true);
  Tree().RenderEnable = false;
  Frame();
  EXPECT_TRUE(journal.empty()) << ::testing::PrintToString(journal);

  // A full-screen loading screen is drawn alone (after the quads).
  Tree().RenderEnable = true;
  TProbe* bar = Probe("ProgressBar");
  bar->SetVisible(true);
  bar->fullScreen = true;
  Frame();
  for (const std::string& line : journal)
    EXPECT_TRUE(line.find(" quads") != std::string::npos || line.rfind("ProgressBar", 0) == 0) << line;
  EXPECT_EQ(journal.back(), "ProgressBar draw (overlays hidden)");
  EXPECT_EQ(bar->width, 64);
  EXPECT_EQ(bar->height, 48);
  // Not full screen: it is an overlay like the others.
  bar->fullScreen = false;
  Frame();
  EXPECT_EQ(Of("ProgressBar"), std::vector<std::string>{"ProgressBar draw (overlays shown)"});

  // No GUI pass.
  Tree().RenderGUI = false;
  Frame();
  EXPECT_TRUE(Of("Gui").empty());
}

TEST_F(RenderTreeFrame, ViewQuadsFollowTheCameraOrCoverTheMap) {
  Frame();
  TProbe* space = Probe("Space");
  // The camera looks at the origin: the ground point there is in view, one
  // far behind the camera is not; the far quad reaches farther.
  EXPECT_TRUE(PointInQuad(space->viewQuad, 0, 0));
  EXPECT_FALSE(PointInQuad(space->viewQuad, 0, 40));
  EXPECT_TRUE(PointInQuad(space->farQuad, 0, -80));
  EXPECT_FALSE(PointInQuad(space->viewQuad, 0, -80));
  EXPECT_TRUE(QuadEquals(Probe("Terrain")->viewQuad, space->viewQuad));
  // The shadow map learns the ground heights under the view (terrain 0 to
  // 1, plus the tallest object).
  EXPECT_GE(Tree().ShadowMap()->SpaceMaxHeight, 3.0f - 0.02f);

  // A partition that does not cull by the quads: the whole map, both quads.
  space->culls = false;
  Frame();
  const TQuadCorners whole = {TVec3f{-32, 0, -16}, TVec3f{32, 0, -16}, TVec3f{32, 0, 16}, TVec3f{-32, 0, 16}};
  for (const char* consumer : {"Terrain", "Space", "Horizon", "MiniMap"}) {
    EXPECT_TRUE(QuadEquals(Probe(consumer)->viewQuad, whole)) << consumer;
    EXPECT_TRUE(QuadEquals(Probe(consumer)->farQuad, whole)) << consumer;
  }
}

TEST_F(RenderTreeTest, HDRSwitchesRememberTheFormerState) {
  TXRenderTree& t = Tree();
  t.SetHDRType(TXHDRType::htPseudoHDR);
  EXPECT_FALSE(t.HDRWasOn());
  t.SetHDRType(TXHDRType::htNone);
  EXPECT_TRUE(t.HDRWasOn());
  t.SetHDRType(TXHDRType::htPseudoHDR);
  EXPECT_FALSE(t.HDRWasOn());
}

TEST_F(BareTreeTest, TheRenderForgetsATreeItsSceneFreed) {
  render->Scene().ObjectRoot().FreeChildren();
  render.reset();  // frees the scene only
}
