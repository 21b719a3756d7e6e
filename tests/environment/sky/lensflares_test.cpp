// Lens flares: definition files, blends, and real frames (Mesa, offscreen):
// the occlusion test with the radius growing and shrinking, the seeded
// layout, the textured flare's switch, the rays texture.
#include "environment/sky/lensflares.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../environment_files.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "environment/sky/envrandom_internal.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/images/color.h"
#include "render/materials/texture.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// The first section of a definition text.
struct Definition {
  explicit Definition(const std::string& body) {
    const std::string text = "section.begin\n" + body + "section.end\n";
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(document.LoadFromStream(&stream));
    document.Saving = false;
  }
  const TKRTParserStruct& Root() const { return *document.GetSection(0); }
  TKRTParserEx document;
};

void ExpectColor(const TKRTColor& got, const TVector4f& want, const std::string& what) {
  EXPECT_FLOAT_EQ(got.Red(), want.x) << what;
  EXPECT_FLOAT_EQ(got.Green(), want.y) << what;
  EXPECT_FLOAT_EQ(got.Blue(), want.z) << what;
  EXPECT_FLOAT_EQ(got.Alpha(), want.w) << what;
}

}  // namespace

// ---------------------------------------------------------------------------
// Definition files

TEST(LensFlareFiles, KeysDefaultsAndCaps) {
  TKRTLensFlare flare;
  TKRTTextureLensFlare textured;
  Definition file(
      "   size = 80\n   seed = 7\n   squeeze = 0.5\n   numstreaks = 6\n   streakangle = 30\n"
      "   resolution = 100000\n   numsecs = -3\n   dynamic = False\n   autoztest = False\n"
      "   flareelement : struct.begin\n      feRing = True\n      feRays = True\n   struct.end\n"
      "   glowgradient : struct.begin\n"
      "      fromcolor : struct.begin\n         Red = 0.25\n         Alpha = 0.5\n      struct.end\n"
      "   struct.end\n"
      "   texturedsize = 40\n   texturednumsecs = 5000\n   RingMulX = 2\n   Sec3MulY = 3\n   OffsetY = -4\n"
      "   InterpolationTime = 0\n   lensflaretextured = False\n");
  const TVector4f ringFrom = flare.RingGradient().FromColor().Color();
  EXPECT_FALSE(LoadLensFlareDefinition(file.Root(), flare, textured));
  EXPECT_EQ(flare.Size(), 80);
  EXPECT_EQ(flare.Seed(), 7);
  EXPECT_EQ(flare.Squeeze(), 0.5f);
  EXPECT_EQ(flare.NumStreaks(), 6);
  EXPECT_EQ(flare.StreakWidth(), 1);  // the file's default, not the object's 2
  EXPECT_EQ(flare.StreakAngle(), 30);
  // Table sizes and loop counts are kept in bounds.
  EXPECT_EQ(flare.Resolution(), TKRTLensFlare::MaxResolution);
  EXPECT_EQ(flare.NumSecs(), 0);
  EXPECT_EQ(textured.NumSecs(), TKRTTextureLensFlare::MaxCount);
  EXPECT_FALSE(flare.Dynamic);
  EXPECT_FALSE(flare.AutoZTest());
  EXPECT_EQ(flare.Elements(), FlareElementBit(TFlareElement::feRing) | FlareElementBit(TFlareElement::feRays));
  // A gradient's missing components read 1; a missing gradient stays.
  ExpectColor(flare.GlowGradient().FromColor(), {0.25f, 1, 1, 0.5f}, "glow from");
  ExpectColor(flare.GlowGradient().ToColor(), {1, 1, 1, 1}, "glow to");
  ExpectColor(flare.RingGradient().FromColor(), ringFrom, "ring untouched");
  EXPECT_EQ(textured.Size(), 40);
  EXPECT_EQ(textured.CurrentSize(), 40);
  EXPECT_EQ(textured.Seed(), 50);
  EXPECT_EQ(textured.Scales[fsRingMulX], 2);
  EXPECT_EQ(textured.Scales[fsRingMulY], 1.1f);
  EXPECT_EQ(textured.Scales[FlareSecMulY(3)], 3);
  EXPECT_EQ(textured.Scales[FlareSecMulX(5)], 1.4f);
  EXPECT_EQ(textured.Scales[fsOffsetY], -4);
  EXPECT_EQ(textured.InterpTime, 0);
  // "lensflaretextured" decides which flare shows.
  EXPECT_TRUE(flare.Visible());
  EXPECT_FALSE(textured.Visible());

  // Without "flareelement" the procedural flare has no elements; the
  // numbers take the file's defaults.
  Definition bare("   other = 1\n");
  EXPECT_TRUE(LoadLensFlareDefinition(bare.Root(), flare, textured));
  EXPECT_EQ(flare.Elements(), 0);
  EXPECT_EQ(flare.Resolution(), 640);
  EXPECT_EQ(flare.NumSecs(), 4);
  EXPECT_EQ(flare.Seed(), 50);
  EXPECT_EQ(textured.InterpTime, 300);
  EXPECT_EQ(textured.Scales, FlareScaleDefaults);
  EXPECT_FALSE(flare.Visible());
  EXPECT_TRUE(textured.Visible());
}

// Picture names count only inside the game's data tree; the file layer
// finds the others neither.
TEST(LensFlareFiles, PicturesLoadOnlyInsideTheDataTree) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/flares/glow.tga", test::TgaBytes(4, 255, 200, 100));
  WriteWholeFile(folder / "outside.tga", test::TgaBytes(4, 255, 200, 100));
  auto image = [](const std::string& name) { return "      image = " + name + "\n      disabled = False\n"; };
  WriteWholeFile(folder / "data/flares/sun.lfl",
                 "section.begin\n   imgglow : struct.begin\n" + image("data\\flares\\glow.tga") +
                     "   struct.end\n   imgrays : struct.begin\n" + image("..\\outside.tga") +
                     "   struct.end\n   imgsec0 : struct.begin\n" + image(folder / "outside.tga") +
                     "   struct.end\nsection.end\n");
  TKRTLensFlare flare;
  TKRTTextureLensFlare textured;
  bool lensFlareTextured = false;
  EXPECT_FALSE(LoadLensFlareDefinitionFile("data\\flares\\missing.lfl", flare, textured, lensFlareTextured));
  ASSERT_TRUE(LoadLensFlareDefinitionFile("data\\flares\\sun.lfl", flare, textured, lensFlareTextured));
  EXPECT_TRUE(lensFlareTextured);
  EXPECT_TRUE(textured.Image(TKRTTextureLensFlare::imGlow).Enabled());
  EXPECT_EQ(textured.Image(TKRTTextureLensFlare::imGlow).Image()->ResourceFileName(), "data\\flares\\glow.tga");
  EXPECT_TRUE(textured.Image(TKRTTextureLensFlare::imRays).Disabled());
  EXPECT_TRUE(textured.Image(TKRTTextureLensFlare::imSec0).Disabled());
}

// ---------------------------------------------------------------------------
// Blends

TEST(LensFlareBlend, NumbersFlagsElementsAndGradients) {
  TKRTLensFlare a, b, mix;
  a.SetSize(50);
  b.SetSize(51);
  a.SetResolution(10);
  b.SetResolution(20);
  a.SetSqueeze(1);
  b.SetSqueeze(2);
  a.Dynamic = false;
  b.Dynamic = true;
  a.SetElements(FlareElementBit(TFlareElement::feGlow));
  b.SetElements(FlareElementBit(TFlareElement::feRing));
  a.GlowGradient().FromColor().SetColor({0, 0, 0, 0});
  b.GlowGradient().FromColor().SetColor({1, 1, 1, 1});
  struct Case {
    float t;
    int32_t size, resolution;
    bool dynamic;
    TFlareElement element;
  } cases[] = {{0.5f, 50, 15, false, TFlareElement::feGlow},  // 50.5 goes to the even 50, 0.5 to 0
               {0.501f, 51, 15, true, TFlareElement::feRing},
               {0.25f, 50, 12, false, TFlareElement::feGlow},
               {1, 51, 20, true, TFlareElement::feRing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    mix.Blend(a, b, c.t);
    EXPECT_EQ(mix.Size(), c.size);
    EXPECT_EQ(mix.Resolution(), c.resolution);
    EXPECT_FLOAT_EQ(mix.Squeeze(), 1 + c.t);
    EXPECT_EQ(mix.Dynamic, c.dynamic);
    EXPECT_EQ(mix.Elements(), FlareElementBit(c.element));
    EXPECT_FLOAT_EQ(mix.GlowGradient().FromColor().Green(), c.t);
  }
}

TEST(LensFlareBlend, TheTexturedFlareSwitchesPicturesOnlyWhenAsked) {
  TKRTTextureLensFlare a, b, mix;
  a.Image(TKRTTextureLensFlare::imGlow).SetEnabled(true);
  b.Image(TKRTTextureLensFlare::imGlow).SetEnabled(false);
  a.Scales[fsGlowScaleX] = 1;
  b.Scales[fsGlowScaleX] = 3;
  a.SetSize(10);
  b.SetSize(20);
  mix.Blend(a, b, false, 0.75f);
  EXPECT_TRUE(mix.Image(TKRTTextureLensFlare::imGlow).Disabled());  // untouched
  EXPECT_FLOAT_EQ(mix.Scales[fsGlowScaleX], 2.5f);
  EXPECT_EQ(mix.Size(), 18);  // 17.5 to the even neighbour
  mix.Blend(a, b, true, 0.25f);
  EXPECT_TRUE(mix.Image(TKRTTextureLensFlare::imGlow).Enabled());  // a's
  mix.Blend(a, b, true, 0.75f);
  EXPECT_TRUE(mix.Image(TKRTTextureLensFlare::imGlow).Disabled());  // b's
}

// ---------------------------------------------------------------------------
// Real frames

namespace {

// A green wall at z = -10 across the middle of the view, shown on demand.
class TCover : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TCover)
  explicit TCover(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void DrawGeometry(TRenderContextInfo&) override {
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-2, -2, -10);
    glVertex3f(2, -2, -10);
    glVertex3f(2, 2, -10);
    glVertex3f(-2, 2, -10);
    glEnd();
  }
};

// Drawn after the world: the flares' occlusion step, as the environment's
// RenderFlares runs it.
class TFlarePass : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TFlarePass)
  explicit TFlarePass(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void DrawGeometry(TRenderContextInfo& ctx) override {
    if (Flare) Flare->PreRender(ctx);
    if (Textured) Textured->PreRender(ctx);
  }
  TKRTLensFlare* Flare = nullptr;
  TKRTTextureLensFlare* Textured = nullptr;
};

// A 64 x 64 view from the origin down -z, the flare first, then the
// cover, then the occlusion step.
struct FlareScene {
  explicit FlareScene(int size = 64) {
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 0, 1});
    camera->SetDirection({0, 0, -1, 0});
    camera->SetDepthOfView(200);
    flare = scene.ObjectRoot().CreateChild<TKRTLensFlare>();
    flare->SetPosition({0, 0, -50, 1});
    textured = scene.ObjectRoot().CreateChild<TKRTTextureLensFlare>();
    textured->SetVisible(false);
    textured->SetPosition({0, 0, -50, 1});
    cover = scene.ObjectRoot().CreateChild<TCover>();
    cover->SetVisible(false);
    pass = scene.ObjectRoot().CreateChild<TFlarePass>();
    pass->Flare = flare;
    pass->Textured = textured;
    viewer.SetWidth(size);
    viewer.SetHeight(size);
    viewer.SetCamera(camera);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.EnsureContext();
  }
  // One frame after a step of dt seconds, read back.
  std::unique_ptr<TKRTBitmap32> Frame(double dt) {
    time += dt;
    scene.Progress(dt, time);
    return viewer.Buffer().CreateSnapshot();
  }
  static std::array<int, 3> At(const TKRTBitmap32& shot, int x, int y) {
    const uint8_t* p = shot.Data() + (y * shot.Width() + x) * 4;
    return {p[0], p[1], p[2]};
  }

  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTLensFlare* flare = nullptr;
  TKRTTextureLensFlare* textured = nullptr;
  TCover* cover = nullptr;
  TFlarePass* pass = nullptr;
  TKRTMemoryViewer viewer;
  double time = 0;
};

}  // namespace

// The glow (drawn after the world) shows over the cover while the radius
// is above 0. Dynamic flares grow and shrink over 0.1 s through the
// occlusion query, whose answer comes a frame late; the others switch at
// once after a depth read.
TEST(LensFlareFrames, ACoveredFlareShrinksAndStopsDrawingAndGrowsBack) {
  for (bool dynamic : {true, false}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "switching");
    FlareScene s;
    if (dynamic) {
      EXPECT_TRUE(GLCaps.ARB_occlusion_query);
    }
    TKRTLensFlare& flare = *s.flare;
    flare.Dynamic = dynamic;
    flare.SetSize(20);
    flare.SetElements(FlareElementBit(TFlareElement::feGlow));
    flare.GlowGradient().FromColor().SetColor({1, 1, 1, 1});
    flare.GlowGradient().ToColor().SetColor({1, 1, 1, 1});
    s.Frame(0);  // the first occlusion step finds the flare in view and uncovered
    EXPECT_TRUE(flare.InView());
    EXPECT_TRUE(flare.FlareIsNotOccluded);
    const std::vector<float> growing = dynamic ? std::vector<float>{5, 10, 15, 20, 20} : std::vector<float>{20, 20};
    for (float r : growing) {
      const auto shot = s.Frame(0.025);
      EXPECT_FLOAT_EQ(flare.CurrentSize(), r);
      EXPECT_EQ(FlareScene::At(*shot, 32, 32), (std::array<int, 3>{255, 255, 255}));
    }
    s.cover->SetVisible(true);
    if (dynamic) {
      // The query's answer comes a frame late: this frame reads the one
      // before, which saw the flare.
      s.Frame(0.025);
      EXPECT_TRUE(flare.FlareIsNotOccluded);
    }
    s.Frame(0.025);  // the radius follows the last test: still full
    EXPECT_FALSE(flare.FlareIsNotOccluded);
    const std::vector<float> shrinking = dynamic ? std::vector<float>{15, 10, 5, 0, 0} : std::vector<float>{0, 0};
    for (float r : shrinking) {
      const auto shot = s.Frame(0.025);
      EXPECT_FLOAT_EQ(flare.CurrentSize(), r);
      EXPECT_EQ(FlareScene::At(*shot, 32, 32),
                r > 0 ? (std::array<int, 3>{255, 255, 255}) : (std::array<int, 3>{0, 255, 0}));
    }
    s.cover->SetVisible(false);
    if (dynamic) {
      s.Frame(0.025);
      EXPECT_FALSE(flare.FlareIsNotOccluded);
    }
    s.Frame(0.025);
    EXPECT_TRUE(flare.FlareIsNotOccluded);
    s.Frame(0.05);
    EXPECT_FLOAT_EQ(flare.CurrentSize(), dynamic ? 10 : 20);
    // Behind the camera the flare counts as covered.
    s.camera->SetDirection({0, 0, 1, 0});
    s.Frame(0.025);
    EXPECT_FALSE(flare.InView());
    EXPECT_FALSE(flare.FlareIsNotOccluded);
  }
}

namespace {

// Reads of occlusion results go through here while a test counts them: a
// read of a result the driver does not have yet waits for its drawing.
PFNGLGETQUERYOBJECTUIVARBPROC gDriverGetQueryObject = nullptr;
int gResultReads = 0, gWaitingReads = 0;

void APIENTRY CountingGetQueryObject(GLuint id, GLenum name, GLuint* value) {
  if (name == GL_QUERY_RESULT_ARB) {
    GLuint available = GL_FALSE;
    gDriverGetQueryObject(id, GL_QUERY_RESULT_AVAILABLE_ARB, &available);
    ++gResultReads;
    if (!available) ++gWaitingReads;
  }
  gDriverGetQueryObject(id, name, value);
}

struct CountedQueryReads {
  CountedQueryReads() {
    gDriverGetQueryObject = glGetQueryObjectuivARB;
    glGetQueryObjectuivARB = CountingGetQueryObject;
    gResultReads = gWaitingReads = 0;
  }
  ~CountedQueryReads() { glGetQueryObjectuivARB = gDriverGetQueryObject; }
  CountedQueryReads(const CountedQueryReads&) = delete;
  CountedQueryReads& operator=(const CountedQueryReads&) = delete;
};

}  // namespace

// Frames drawn one after the other, none read back: no frame waits for an
// occlusion result. Both flares start behind the cover and count as seen
// until the first answer comes; then they follow the cover a few frames
// late at most.
TEST(LensFlareFrames, NoFrameWaitsForAnOcclusionResult) {
  FlareScene s;
  ASSERT_TRUE(GLCaps.ARB_occlusion_query);
  s.textured->SetVisible(true);
  s.cover->SetVisible(true);
  CountedQueryReads counted;
  auto frame = [&] {
    s.time += 0.02;
    s.scene.Progress(0.02, s.time);
    s.viewer.Render();
  };
  frame();
  EXPECT_TRUE(s.flare->FlareIsNotOccluded);  // no answer yet
  EXPECT_TRUE(s.textured->NotOccluded());
  // The driver answers a query once its drawing threads have finished the
  // frame that asked; on a loaded machine that can take many cheap frames.
  constexpr int kMostFrames = 2000;
  for (bool covered : {true, false, true}) {
    SCOPED_TRACE(covered ? "covered" : "uncovered");
    s.cover->SetVisible(covered);
    int frames = 0;
    while (frames < kMostFrames && (s.flare->FlareIsNotOccluded == covered || s.textured->NotOccluded() == covered)) {
      frame();
      ++frames;
    }
    EXPECT_LT(frames, kMostFrames);
  }
  EXPECT_GT(gResultReads, 0);
  EXPECT_EQ(gWaitingReads, 0) << "of " << gResultReads << " result reads";
}

// The secondaries lie the same in every frame for one seed and elsewhere
// for another; the process-wide generator goes on as if no flare drew.
TEST(LensFlareFrames, TheSeedFixesTheLayoutAndTheWorldsRandomnessGoesOn) {
  FlareScene s;
  TKRTLensFlare& flare = *s.flare;
  flare.SetPosition({12, 8, -50, 1});  // off the centre: the discs lie along the axis
  flare.Dynamic = false;
  flare.SetSize(30);
  flare.SetResolution(16);
  flare.SetElements(FlareElementBit(TFlareElement::feSecondaries));
  for (TKRTFlareGradient* g : {&flare.GlowGradient(), &flare.SecondariesGradient()}) {
    g->FromColor().SetColor({1, 0, 0, 1});
    g->ToColor().SetColor({1, 0, 0, 1});
  }
  s.Frame(0);
  envrandom::SetSeed(4242);
  const float next = envrandom::Random();
  envrandom::SetSeed(4242);
  const auto first = s.Frame(0.02);
  EXPECT_EQ(envrandom::Random(), next);
  ASSERT_EQ(flare.CurrentSize(), 30);
  const auto second = s.Frame(0.02);
  auto pixels = [](const TKRTBitmap32& shot) {
    return std::vector<uint8_t>(shot.Data(), shot.Data() + shot.Width() * shot.Height() * 4);
  };
  const std::vector<uint8_t> a = pixels(*first);
  int lit = 0;
  for (size_t i = 0; i < a.size(); i += 4) lit += a[i] > 0;
  EXPECT_GT(lit, 20);
  EXPECT_EQ(pixels(*second), a);
  flare.SetSeed(flare.Seed() + 1);
  EXPECT_NE(pixels(*s.Frame(0.02)), a);
}

// With InterpTime 0 the textured flare is full size or nothing; otherwise
// it grows by the share of InterpTime that passed.
TEST(LensFlareFrames, TheTexturedFlareSwitchesOrGrowsOverItsInterpolationTime) {
  FlareScene s;
  s.flare->SetVisible(false);
  TKRTTextureLensFlare& flare = *s.textured;
  flare.SetVisible(true);
  flare.SetSize(16);
  flare.InterpTime = 0;
  s.Frame(0);
  s.Frame(0.01);
  EXPECT_EQ(flare.CurrentSize(), 16);
  // The occlusion query answers a frame late.
  s.cover->SetVisible(true);
  s.Frame(0.01);
  EXPECT_TRUE(flare.NotOccluded());
  s.Frame(0.01);
  EXPECT_FALSE(flare.NotOccluded());
  s.Frame(0.01);
  EXPECT_EQ(flare.CurrentSize(), 0);
  s.cover->SetVisible(false);
  s.Frame(0.01);
  s.Frame(0.01);
  EXPECT_EQ(flare.CurrentSize(), 0);
  s.Frame(0.01);
  EXPECT_EQ(flare.CurrentSize(), 16);

  flare.InterpTime = 200;
  s.cover->SetVisible(true);
  s.Frame(0.05);
  s.Frame(0.05);
  s.Frame(0.05);
  EXPECT_FLOAT_EQ(flare.CurrentSize(), 12);  // a quarter of 200 ms
  s.Frame(0.5);
  EXPECT_EQ(flare.CurrentSize(), 0);  // never below nothing
  // Without the occlusion test the flare always counts as seen.
  flare.SetAutoZTest(false);
  s.Frame(0.1);
  s.Frame(0.1);
  EXPECT_TRUE(flare.NotOccluded());
  EXPECT_FLOAT_EQ(flare.CurrentSize(), 8);
}

// The textured flare draws its pictures additively around its point.
TEST(LensFlareFrames, TheTexturedFlareDrawsItsPictures) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/glow.tga", test::TgaBytes(4, 0, 0, 255));
  FlareScene s;
  s.flare->SetVisible(false);
  TKRTTextureLensFlare& flare = *s.textured;
  flare.SetVisible(true);
  flare.SetSize(8);
  flare.InterpTime = 0;
  Definition glow("   image = data\\glow.tga\n   disabled = False\n   texturemode = tmModulate\n");
  flare.Image(TKRTTextureLensFlare::imGlow).LoadFromParser(&glow.Root());
  s.Frame(0);
  const auto shot = s.Frame(0.01);
  EXPECT_EQ(FlareScene::At(*shot, 32, 32), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(FlareScene::At(*shot, 32 + 12, 32), (std::array<int, 3>{0, 0, 0}));  // beyond the glow's half size
}

// A render point lets the flare draw its rays into a texture once: the
// smallest power of two above Size, doubled when Size x 1.5 passes it.
TEST(LensFlareFrames, ARenderPointPreparesTheRaysTextureOnce) {
  FlareScene s(160);
  auto* point = s.scene.ObjectRoot().CreateChild<TKRTRenderPoint>();
  point->MoveToIndex(0);
  TKRTLensFlare& flare = *s.flare;
  flare.SetSize(50);
  flare.SetResolution(8);
  flare.RaysGradient().FromColor().SetColor({1, 1, 1, 1});
  flare.SetPreRenderPoint(point);
  EXPECT_EQ(point->CallbackCount(), 1);
  s.Frame(0);
  ASSERT_TRUE(flare.HasRaysTexture());
  EXPECT_EQ(flare.RaysTextureSize(), 128);
  s.Frame(0);
  EXPECT_EQ(flare.RaysTextureSize(), 128);
  // A freed point is forgotten; a flare that goes leaves its point.
  delete point;
  EXPECT_EQ(flare.PreRenderPoint(), nullptr);
  auto* other = s.scene.ObjectRoot().CreateChild<TKRTRenderPoint>();
  flare.SetPreRenderPoint(other);
  delete s.flare;
  s.pass->Flare = nullptr;
  EXPECT_EQ(other->CallbackCount(), 0);
}
