// Behaviours from scripts on the sample's start map: a ray cast seated on
// the project's terrain, the scene-object rows on the camera's target, the
// inertia pushed by the frame clock's last step, and items a state destroys
// or clears while their object's behaviours step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "behaviours/ground/raycast.h"
#include "behaviours/physics/falls.h"
#include "effects/collection/pfxcollection.h"
#include "effects/fire/fire.h"
#include "project/camera/cameralist.h"
#include "project/resource.h"
#include "scriptapi/frame/owners.h"

namespace engine {
namespace {

class SampleBehaviours : public test::SampleObjects {
 protected:
  // Steps the archer's behaviours alone, in frames of dt, n times.
  void StepArcher(int n, double dt = 0.02) {
    for (int i = 0; i < n && archer->HasBehaviours() && archer->GetBehaviours().Count() > 0; ++i)
      archer->GetBehaviours().ProgressBehaviours({dt, now += dt});
  }
};

TEST_F(SampleBehaviours, ARayCastMadeByAScriptStandsOnTheProjectsTerrain) {
  const int32_t handle =
      std::stoi(Line("IntToStr(BehaviourCreate(" + H(archer) + ", 'TXRayCastBehaviour', True, False))"));
  auto* rayCast = scriptapi::ByHandle<TXRayCastBehaviour>(handle);
  ASSERT_NE(rayCast, nullptr);
  ASSERT_TRUE(bool(rayCast->RayCastFunction));
  for (auto [x, z] : {std::pair{3.0f, -2.0f}, std::pair{10.5f, 7.25f}}) {
    float expected = -1, got = -2;
    project->TerrainHeightAt(expected, x, z);
    rayCast->RayCastFunction(x, z, got);
    EXPECT_EQ(got, expected) << x << " " << z;
  }
}

TEST_F(SampleBehaviours, TheSceneObjectRowsActOnTheCamerasTarget) {
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> lines = Lines(
      "var t, r, e: Integer;"
      "t := GetCameraTargetHandle;"
      "r := BaseObjectBehaviourCreateWithKey(t, 'TXRotationBehaviour', 'Spin', False);"
      "e := BaseObjectEffectCreate(t, 'TXLifeColorEffect', True, False);"
      "ConsoleWriteln(BoolToStr(r <> 0) + BoolToStr(e <> 0) + IntToStr(GetBaseObjectBehaviourCount(t)) + "
      "IntToStr(GetBaseObjectEffectCount(t)) + BoolToStr(GetBehaviourBaseObject(r) = t) + "
      "BoolToStr(GetBaseObjectEffectByClassName(t, 'TXLifeColorEffect') = e) + "
      "BoolToStr(GetBaseObjectEffectByKey(t, 'LifeColorEffect') = e) + BoolToStr(GetBaseObjectEffectByIndex(t, 0) = e) "
      "+ "
      "IntToStr(BehaviourCreate(t, 'TXRotationBehaviour', False, False)));"
      "BaseObjectBehaviourClear(t); BaseObjectEffectClear(t);"
      "ConsoleWriteln(IntToStr(GetBaseObjectBehaviourCount(t)) + IntToStr(GetBaseObjectEffectCount(t)));");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TrueTrue11TrueTrueTrueTrue0") << "the game-object row refuses the camera's target";
  EXPECT_EQ(lines[1], "00");
  EXPECT_EQ(list->GetBehaviours().Count(), 0);
}

TEST_F(SampleBehaviours, InertiaPushesTakeTheFrameClocksLastStep) {
  Frame(0.5);
  const std::vector<std::string> lines = Lines(
      "var n: Integer; var x, y, z, w: Float;"
      "n := GetOrCreateBehaviourInertia(" +
      H(farm) +
      ");"
      "SetBehaviourBoolProperty(n, 'DampingEnabled', False);"
      "BehaviourInertiaApplyTranslationAcceleration(n, 2, 0, 4, 0);"
      "GetBehaviourVectorProperty(n, 'TranslationSpeed', x, y, z, w);"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));"
      "BehaviourInertiaMirrorTranslation(n);"
      "GetBehaviourAffineVectorProperty(n, 'TranslationSpeed', x, y, z);"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z));");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1 0 2") << "acceleration times the last frame's half second";
  EXPECT_EQ(lines[1], "-1 -2");
}

// A throw whose landing state destroys it, or clears every behaviour of its
// object, while the object's behaviours step: the items leave the lookups
// at once and are freed after the step.
TEST_F(SampleBehaviours, ItemsALandingStateDestroysOrClearsLeaveAtOnceAndGoAfterTheStep) {
  struct Case {
    const char* what;
    const char* landing;
    size_t held;
  };
  const Case cases[] = {
      {"destroyed", "BehaviourDestroy(IntRegister0);", 1},
      {"cleared", "BehaviourClear(GetGameObjectMyHandle());", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddState(archer, "Landed",
             std::string(c.landing) +
                 "ConsoleWriteln(BoolToStr(IsBehaviour(IntRegister0)) + IntToStr(GetBehaviourCount("
                 "GetGameObjectMyHandle())) + '[' + GetBehaviourKey(IntRegister0) + ']');");
    const std::vector<std::string> made = Lines(
        "var t: Integer;"
        "BehaviourClear(" +
        H(archer) +
        ");"
        "BehaviourCreateWithKey(" +
        H(archer) +
        ", 'TXRotationBehaviour', 'Spin', False);"
        "t := BehaviourCreateWithKey(" +
        H(archer) +
        ", 'TXThrowBehaviour', 'Stone', False);"
        "SetBehaviourStringProperty(t, 'OnTerrainCollideEvent', 'Landed');"
        "SetBehaviourFloatProperty(t, 'Height', GetGameObjectPositionYByHandle(" +
        H(archer) +
        ") + 0.5);"
        "SetBehaviourFloatProperty(t, 'VSpeed', 1);"
        "ConsoleWriteln(IntToStr(t));");
    ASSERT_EQ(made.size(), 1u);
    auto* thrown = scriptapi::ByHandle<TXThrowBehaviour>(std::stoi(made[0]));
    ASSERT_NE(thrown, nullptr);
    ScriptConsoleText().clear();
    StepArcher(200);
    EXPECT_EQ(ScriptConsoleText().substr(0, ScriptConsoleText().find("\r\n")),
              std::string("False") + (c.held == 1 ? "1" : "0") + "[]");
    EXPECT_EQ(scriptapi::ByHandle<TXThrowBehaviour>(std::stoi(made[0])), nullptr);
    EXPECT_EQ(archer->GetBehaviours().Count(), 2 - int(c.held));
    EXPECT_EQ(DMScriptInstance().HeldCount(), c.held) << "kept through the step";
    project->Players().ProgressFrame({0.02, now += 0.02});  // the players' next frame frees them
    EXPECT_EQ(DMScriptInstance().HeldCount(), 0u);
  }
}

// The map's start lights a torch on the stone ring's first standard, bound
// by name to the effect collection's "Torch"; from 45 s of game time on a
// trigger throws the barrel that dropped by the pond from one of the ring's
// standards to the other every 5 s.
TEST_F(SampleBehaviours, TheMapsStartLightsATorchAndATriggerThrowsABarrelBetweenTheRingsStandards) {
  std::vector<TXGameObject*> standards;
  TXGameObject* barrel = nullptr;
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i) {
    TXGameObject* o = aldric->GetGameObjectAt(i);
    if (o->GetBaseName() == "Standard") standards.push_back(o);
    if (o->GetBaseName() == "Barrel") barrel = o;
  }
  ASSERT_EQ(standards.size(), 3u);
  ASSERT_NE(barrel, nullptr);
  project->SetMode(TXProjectMode::pmRun);
  auto* torch = FindFXOn<TKRTBFireFX>(*standards[1], "Torch");
  ASSERT_NE(torch, nullptr);
  auto* effects = dynamic_cast<TXPFXCollection*>(&project->Resource().PFXCollection());
  ASSERT_TRUE(effects && effects->FindByName("Torch"));
  EXPECT_EQ(torch->Manager(), effects->FindByName("Torch")->Manager());
  EXPECT_EQ(FindFXOn<TKRTBFireFX>(*standards[2], "Torch"), nullptr);

  auto thrown = [&] {
    return barrel->HasBehaviours() ? barrel->GetBehaviours().GetByClass(TXThrowBehaviour::StaticItemClass()) : nullptr;
  };
  const TVec3f a = standards[1]->Position().GetAsAffine(), b = standards[2]->Position().GetAsAffine();
  while (now < 44.5 && !thrown()) Frame(0.25);
  EXPECT_EQ(thrown(), nullptr) << "nothing before 45 s";
  while (now < 46 && !thrown()) Frame(0.25);
  ASSERT_NE(thrown(), nullptr) << "thrown at 45 s";
  EXPECT_EQ(thrown()->Name(), "Stone");
  // The first throw starts by the first standard, aimed at a point short of
  // the second; the next one, 5 s on, comes back.
  auto near = [](const TVec3f& p, const TVec3f& q) { return std::hypot(p.x - q.x, p.z - q.z) < 0.5f; };
  auto* first = dynamic_cast<TXThrowBehaviour*>(thrown());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(near(barrel->Position().GetAsAffine(), a));
  EXPECT_TRUE(near(first->TargetPosition, b));
  EXPECT_GT(first->HSpeed, 0);
  EXPECT_GT(first->VSpeed, 0);
  EXPECT_GT(first->Direction.x * (b.x - a.x) + first->Direction.z * (b.z - a.z), 0) << "toward the second";
  const double thrownAt = now;
  while (now < thrownAt + 5.5 && thrown() == first) Frame(0.25);
  auto* back = dynamic_cast<TXThrowBehaviour*>(thrown());
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, first);
  EXPECT_TRUE(near(barrel->Position().GetAsAffine(), b));
  EXPECT_TRUE(near(back->TargetPosition, a));
}

}  // namespace
}  // namespace engine
