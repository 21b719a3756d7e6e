// The ribbon and the trail family: the ring of edge pairs taken behind a
// moving object (limits, ageing, alpha and texture along the strip, the
// finish), the trail effect drawn on a real OpenGL context in world space
// and faded with its owner, its settings by key, in records and tree files,
// the manager's material library, and the animation filter on a game
// object of the sample game.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "effects/effectclasses.h"
#include "effects/fire/fire.h"
#include "effects/trail/trailfx.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A ribbon behind an object moving along +x one unit a step (time one
// second a step), its sides along the object's up axis: pair k has its
// right point at (x_k, 0.5, 0) and its left at (x_k, -0.5, 0).
struct TRibbonRig {
  TKRTBaseSceneObject object;
  TKRTTrail trail;
  double now = 0;
  float x = 0;
  TRibbonRig() {
    trail.SetTrailObject(&object);
    trail.MarkStyle = TMarkStyle::msUp;
    trail.TimeLimit = 0;
  }
  void Step(float dx = 1, double dt = 1) {
    x += dx;
    now += dt;
    object.SetPosition({x, 0, 0, 1});
    trail.ProgressFrame({dt, now});
  }
  int32_t Vertices() { return trail.VertexList().Count(); }
};

TEST(TrailRibbon, PairsLimitsAndTheStripTable) {
  // A standing object: the first pair only; fewer than 4 vertices.
  {
    TRibbonRig rig;
    for (int i = 0; i < 5; ++i) rig.Step(i == 0 ? 3 : 0);
    EXPECT_EQ(rig.trail.LiveCount(), 2);
    EXPECT_EQ(rig.Vertices(), 2);
  }
  // VertLimit bounds the strip; the setter stores at most the ring's size.
  {
    TRibbonRig rig;
    int32_t most = 0;
    for (int i = 0; i < 400; ++i) {
      rig.Step(0.5f);
      most = std::max(most, rig.Vertices());
    }
    EXPECT_EQ(most, 150);
    rig.trail.SetVertLimit(5000);
    EXPECT_EQ(rig.trail.VertLimit(), 2000);
    // Past the ring's end the slots wrap; the strip keeps its newest pairs.
    for (int i = 0; i < 2500; ++i) rig.Step(0.5f);
    EXPECT_EQ(rig.trail.LiveCount(), 2000);
    const TVertexList& list = rig.trail.VertexList();
    EXPECT_NEAR(list[list.Count() - 1].Coord.x, rig.x, 0.1f);
    EXPECT_NEAR(list[0].Coord.x, rig.x - 999 * 0.5f, 0.1f);
  }
  // Alpha rises by Alpha / count per vertex, the two first and two last at
  // 0; the depth bias grows by 0.0000266 a vertex.
  {
    TRibbonRig rig;
    for (int i = 0; i < 5; ++i) rig.Step();
    ASSERT_EQ(rig.Vertices(), 10);
    const TVertexList& list = rig.trail.VertexList();
    for (int32_t i = 0; i < 10; ++i) {
      const float expected = (i < 2 || i > 7) ? 0 : 0.15f * float(i);
      EXPECT_NEAR(list[i].Color.w, expected, 1e-6f) << i;
      EXPECT_FLOAT_EQ(list[i].Coord.z, float(i) * 0.0000266f) << i;
      EXPECT_NEAR(list[i].Coord.y, (i % 2 == 0 ? 0.5f : -0.5f) + float(i) * 0.0000266f, 1e-6f) << i;
    }
    // Without the fade every vertex but the ends has Alpha.
    rig.trail.AlphaFade = false;
    rig.Step();
    EXPECT_FLOAT_EQ(rig.trail.VertexList()[4].Color.w, 1.5f);
  }
  // Texture along the strip: by length, or stretched once over it.
  {
    TRibbonRig rig;
    rig.trail.UVScale = 2;
    for (int i = 0; i < 5; ++i) rig.Step();
    const TVertexList& list = rig.trail.VertexList();
    // The first pair measured from the origin: (1, +-0.5) is 1.118 away.
    EXPECT_NEAR(list[2].TexCoord.x - list[0].TexCoord.x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(list[0].TexCoord.y, 0);
    EXPECT_FLOAT_EQ(list[1].TexCoord.y, 1);
    TRibbonRig stretched;
    stretched.trail.UVRepeat = false;
    for (int i = 0; i < 5; ++i) stretched.Step();
    const std::array<float, 10> expected{0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1};
    for (int32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(stretched.trail.VertexList()[i].TexCoord.x, expected[size_t(i)]);
  }
  // TimeLimit: pairs older than the limit drop out as time goes on.
  {
    TRibbonRig rig;
    rig.trail.TimeLimit = 2.5f;
    for (int i = 0; i < 20; ++i) rig.Step();
    EXPECT_GT(rig.trail.LiveCount(), 0);
    EXPECT_LE(rig.trail.LiveCount(), 6);
    for (int32_t i = 0; i < rig.Vertices(); ++i) EXPECT_GE(rig.trail.VertexList()[i].Coord.x, rig.x - 3.01f);
  }
}

TEST(TrailRibbon, FinishTakesNoPairAndEndsOnceEmpty) {
  TRibbonRig rig;
  rig.trail.TimeLimit = 2;
  for (int i = 0; i < 4; ++i) rig.Step();
  ASSERT_GT(rig.trail.LiveCount(), 0);
  rig.trail.Finish = true;
  int steps = 0;
  int32_t live = rig.trail.LiveCount();
  while (rig.trail.Finish && steps < 20) {
    rig.Step();
    EXPECT_LE(rig.trail.LiveCount(), live) << "no new pair while finishing";
    live = rig.trail.LiveCount();
    ++steps;
    if (rig.trail.Finish) {
      EXPECT_TRUE(rig.trail.Enabled);
    }
  }
  EXPECT_LT(steps, 20);
  EXPECT_FALSE(rig.trail.Finish);
  EXPECT_FALSE(rig.trail.Enabled);
  EXPECT_EQ(rig.Vertices(), 0);
  // Disabled: the object moves on and nothing is taken.
  rig.Step();
  EXPECT_EQ(rig.trail.LiveCount(), 0);
}

TEST(TrailRibbon, FacesTheCameraOrFallsBackToUpAndForgetsAFreedObject) {
  TKRTScene scene;
  auto* object = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  TKRTTrail trail;
  trail.TimeLimit = 0;
  trail.SetTrailObject(object);
  ASSERT_EQ(trail.MarkStyle, TMarkStyle::msFaceCamera);
  // No camera: the sides lie along the object's up axis.
  for (int i = 1; i <= 2; ++i) {
    object->SetPosition({float(i), 0, 0, 1});
    trail.ProgressFrame({1, double(i)});
  }
  ASSERT_EQ(trail.VertexList().Count(), 4);
  EXPECT_NEAR(trail.VertexList()[2].Coord.y, 0.5f, 1e-3f);
  EXPECT_NEAR(trail.VertexList()[2].Coord.z, 0, 1e-3f);
  // A camera straight above: the sides lie across the ground, along z.
  auto* camera = scene.ObjectRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({3, 20, 0, 1});
  scene.CurrentCamera = camera;
  object->SetPosition({3, 0, 0, 1});
  trail.ProgressFrame({1, 3});
  ASSERT_EQ(trail.VertexList().Count(), 6);
  EXPECT_NEAR(std::fabs(trail.VertexList()[4].Coord.z), 0.5f, 1e-3f);
  EXPECT_NEAR(trail.VertexList()[4].Coord.y, 0, 1e-3f);
  scene.CurrentCamera = nullptr;
  // The object freed while the ribbon lives on: the ribbon lets go.
  delete object;
  EXPECT_EQ(trail.TrailObject(), nullptr);
  trail.ProgressFrame({1, 4});
  EXPECT_EQ(trail.VertexList().Count(), 6);
}

// ---------------------------------------------------------------------------
// The trail effect on a real OpenGL context

class TrailDrawTest : public test::FxSceneTest {
 protected:
  void SetUp() override {
    FxSceneTest::SetUp();
    renderer = scene.ObjectRoot().CreateChild<TKRTTrailFXRenderer>();
    manager.SetRenderer(renderer);
    owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
    fx = GetOrCreateFXOn<TKRTBTrailFX>(*owner, "Trail");
    fx->SetManager(&manager);
    fx->SetStringProperty("MarkStyle", "msUp");
    fx->SetFloatProperty("TimeLimit", 0);
    fx->SetFloatProperty("Alpha", 1);
    fx->SetBoolProperty("AlphaFade", false);
    fx->SetBoolProperty("UseDiff", true);
  }
  // The owner runs from x = -5 to x = 5.
  void Run() {
    for (int i = 0; i <= 10; ++i) {
      owner->SetPosition({float(i) - 5, 0, 0, 1});
      owner->ProgressFrame({0.1, 0.1 * (i + 1)});
    }
  }
  TKRTTrailFXManager manager;
  TKRTTrailFXRenderer* renderer = nullptr;
  TKRTBaseSceneObject* owner = nullptr;
  TKRTBTrailFX* fx = nullptr;
};

TEST_F(TrailDrawTest, FollowsFromTheFirstStepInWorldSpaceUnderItsOwnMatrix) {
  // The owner's own frame is turned and scaled: the ribbon does not care.
  owner->Scale().SetVector(3, 3, 3);
  owner->SetPosition({-5, 0, 0, 1});
  owner->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(fx->Trail().LiveCount(), 2) << "the first step takes a pair";
  Run();
  std::vector<uint8_t> frame = Frame();
  EXPECT_GT(RedAt(frame, 0, 0), 200);
  EXPECT_GT(RedAt(frame, 3, 0.25f), 200);
  EXPECT_EQ(RedAt(frame, 0, 1.5f), 0);
  EXPECT_EQ(RedAt(frame, 7, 0), 0);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  // The ribbon's own Position moves the whole strip.
  fx->SetVectorProperty("Position", 0, 3, 0);
  frame = Frame();
  EXPECT_EQ(RedAt(frame, 0, 0), 0);
  EXPECT_GT(RedAt(frame, 0, 3), 200);
  // Without a renderer the effect draws itself after its owner, the same.
  manager.SetRenderer(nullptr);
  frame = Frame();
  EXPECT_GT(RedAt(frame, 0, 3), 200);
  EXPECT_EQ(RedAt(frame, 0, 0), 0);
}

TEST_F(TrailDrawTest, OwnerAlphaScalesAndAnInvisibleOwnerShowsNothingButKeepsTaking) {
  Run();
  struct Case {
    float ownerAlpha;
    int red;
  } cases[] = {{1, 255}, {0.5f, 128}, {2, 255}, {0, 0}};
  for (const Case& c : cases) {
    fx->SetOwnerAlpha(c.ownerAlpha);
    EXPECT_NEAR(RedAt(Frame(), 0, 0), c.red, 2) << c.ownerAlpha;
  }
  fx->SetOwnerAlpha(1);
  EXPECT_FLOAT_EQ(fx->Trail().AlphaMultiplier, 1);
  owner->SetVisible(false);
  EXPECT_EQ(LitCount(Frame()), 0);
  const int32_t live = fx->Trail().LiveCount();
  owner->SetPosition({6, 0, 0, 1});
  owner->ProgressFrame({0.1, 5});
  EXPECT_EQ(fx->Trail().LiveCount(), live + 2);
  // The head that was the last pair (alpha 0) is now inside the strip.
  owner->SetVisible(true);
  EXPECT_GT(RedAt(Frame(), 4.5f, 0), 200);
}

// ---------------------------------------------------------------------------
// Settings, binding and storage

TEST(TrailEffects, KeysBindingAndMaterialLibrary) {
  TKRTBaseSceneObject owner;
  auto* fx = GetOrCreateFXOn<TKRTBTrailFX>(owner, "Trail");
  EXPECT_EQ(fx->Trail().TrailObject(), &owner);
  fx->SetIntProperty("VertLimit", 3000);
  EXPECT_EQ(fx->GetIntProperty("vertlimit"), 2000);
  fx->SetStringProperty("MarkStyle", "msDirection");
  fx->SetStringProperty("MarkStyle", "msSideways");  // no value name: kept
  std::string text;
  fx->GetStringProperty("MarkStyle", text);
  EXPECT_EQ(text, "msDirection");
  fx->SetFloatProperty("MarkWidth", 2);
  EXPECT_FLOAT_EQ(fx->Trail().MarkWidth, 2);
  fx->SetBoolProperty("UseTLF", true);
  EXPECT_TRUE(fx->GetBoolProperty("usetlf"));
  fx->SetVectorProperty("Direction", 1, 0, 0);
  EXPECT_EQ(test::V4(fx->Trail().Direction().AsVector()), (std::array<float, 4>{1, 0, 0, 0}));

  // A manager of another family is not taken by name.
  TXPFXManagerList directory;
  TKRTFireFXManager fire;
  fire.ManagerName = "Flames";
  TKRTTrailFXManager trails;
  trails.ManagerName = "Ribbons";
  directory.Add(&fire);
  directory.Add(&trails);
  test::TFxTreeDoc byFire("section.begin\n   LibManagerName = Flames\nsection.end\n");
  ASSERT_TRUE(fx->LoadFromParserStruct(byFire.Root()));
  EXPECT_EQ(fx->Manager(), nullptr);
  test::TFxTreeDoc byTrail("section.begin\n   LibManagerName = Ribbons\nsection.end\n");
  ASSERT_TRUE(fx->LoadFromParserStruct(byTrail.Root()));
  EXPECT_EQ(fx->Manager(), &trails);

  // The manager's library reaches its effects' ribbons, and a new one
  // resolves their names anew.
  TKRTMaterialLibrary library, other;
  library.Materials().AddItem()->SetName("Streak");
  other.Materials().AddItem()->SetName("Streak");
  fx->SetStringProperty("LibMaterialName", "Streak");
  trails.SetMaterialLibrary(&library);
  EXPECT_EQ(fx->Trail().Material().LibMaterial(), library.Materials().FindByName("Streak"));
  trails.SetMaterialLibrary(&other);
  EXPECT_EQ(fx->Trail().Material().LibMaterial(), other.Materials().FindByName("Streak"));
  auto* late = GetOrCreateFXOn<TKRTBTrailFX>(owner, "Late");
  late->SetStringProperty("LibMaterialName", "Streak");
  late->SetManager(&trails);
  EXPECT_EQ(late->Trail().Material().LibMaterial(), other.Materials().FindByName("Streak"));
  late->SetManager(nullptr);
  EXPECT_EQ(trails.Effects().size(), 1u);

  // Record and tree round trips.
  fx->SetColorProperty("Diffuse", 0.25f, 0.5f, 0.75f, 1);
  fx->SetStringProperty("AnimNameOnly", "Swing");
  fx->SetIntProperty("AnimStartFrame", 4);
  fx->SetVectorProperty("Position", 1, 2, 3);
  fx->SetFloatProperty("TimeLimit", 1.25f);
  const std::string record = test::FxItemRecord(*fx);
  auto* copy = GetOrCreateFXOn<TKRTBTrailFX>(owner, "Copy");
  test::FxLoadRecord(*copy, record);
  EXPECT_EQ(test::FxItemRecord(*copy), record);
  EXPECT_EQ(copy->Manager(), &trails);
  EXPECT_EQ(copy->Trail().VertLimit(), 2000);
  EXPECT_EQ(copy->Trail().MarkStyle, TMarkStyle::msDirection);
  EXPECT_EQ(test::V4(copy->Trail().Diffuse), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(copy->Trail().Material().LibMaterialName(), "Streak");
  EXPECT_EQ(test::V4(copy->Trail().Position().AsVector()), (std::array<float, 4>{1, 2, 3, 1}));

  TKRTParserEx doc;
  ASSERT_TRUE(fx->SaveToParserStruct(doc.AddSection()));
  auto* fromTree = GetOrCreateFXOn<TKRTBTrailFX>(owner, "Tree");
  ASSERT_TRUE(fromTree->LoadFromParserStruct(doc.GetSection(0)));
  EXPECT_EQ(fromTree->Manager(), &trails);
  EXPECT_EQ(fromTree->Trail().AnimNameOnly, "Swing");
  EXPECT_EQ(fromTree->Trail().AnimStartFrame, 4);
  EXPECT_FLOAT_EQ(fromTree->Trail().TimeLimit, 1.25f);
  EXPECT_TRUE(fromTree->Trail().UseTLF);
  EXPECT_EQ(test::V4(fromTree->Trail().Diffuse), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(test::V4(fromTree->Trail().Position().AsVector()), (std::array<float, 4>{1, 2, 3, 1}));
  TKRTParserEx again;
  ASSERT_TRUE(fromTree->SaveToParserStruct(again.AddSection()));
  std::string a, b;
  fx->GetStringProperty("LibMaterialName", a);
  fromTree->GetStringProperty("LibMaterialName", b);
  EXPECT_EQ(a, b);
}

// The animation filter on a game object of the sample game.
class TrailAnimationTest : public test::BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    RegisterEffectClasses();
  }
};

TEST_F(TrailAnimationTest, TakesPointsOnlyWhileTheAnimationPassesTheFilters) {
  TXGameObject* knight = Knight(0, 0, "Swordsman");
  ASSERT_NE(knight, nullptr);
  auto* fx = GetOrCreateFXOn<TKRTBTrailFX>(*knight, "Blade");
  TKRTTrail& trail = fx->Trail();
  trail.TimeLimit = 0;
  trail.MarkStyle = TMarkStyle::msUp;
  trail.UseAnim = true;
  trail.AnimStartFrame = 3;
  trail.AnimEndFrame = 6;
  knight->SetStartFrame(0);
  knight->SetEndFrame(10);
  knight->SetCurrentFrameBlend(-1);
  struct Case {
    int32_t frame;
    bool gate;
  } cases[] = {{2, false}, {3, true}, {6, true}, {7, false}};
  for (const Case& c : cases) {
    knight->SetCurrentFrame(c.frame);
    EXPECT_EQ(trail.AnimationGate(), c.gate) << c.frame;
  }
  // Outside the frames the ribbon finishes; inside it takes pairs.
  double now = 0;
  float x = 1;
  auto step = [&](int32_t frame) {
    knight->SetCurrentFrame(frame);
    x += 1;
    now += 0.1;
    knight->SetPosition({x, 0, 0, 1});
    fx->ProgressFrame({0.1, now});
  };
  step(4);
  step(5);
  EXPECT_FALSE(trail.Finish);
  EXPECT_EQ(trail.LiveCount(), 4);
  step(8);
  EXPECT_TRUE(trail.Finish);
  EXPECT_EQ(trail.LiveCount(), 4);
  step(4);
  EXPECT_FALSE(trail.Finish);
  EXPECT_EQ(trail.LiveCount(), 6);
  // A name filter of another animation closes the gate; a blend too.
  trail.AnimNameOnly = "NoSuchAnimation";
  EXPECT_FALSE(trail.AnimationGate());
  trail.AnimNameOnly.clear();
  knight->SetCurrentFrameBlend(5);
  EXPECT_EQ(trail.AnimationGate(), knight->GetCurrentFrameBlend() == -1);
  trail.AnimIgnoreBlend = false;
  EXPECT_TRUE(trail.AnimationGate());
}

}  // namespace
