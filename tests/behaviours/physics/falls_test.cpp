// Falling, thrown and turned game objects of the sample's classes standing
// on a real terrain (flat, and a slope for the throws that aim): the fixed
// simulation steps, bounces, contact and stop states run as compiled
// script, the aiming, and settings that a script may set to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "behaviours/core/behaviourlinks.h"
#include "behaviours/physics/falls.h"
#include "behaviours/physics/turnobject.h"
#include "content/properties/objectproperties.h"
#include "content/properties/slotproperties.h"
#include "objects/scriptregisters.h"
#include "objects/world/gamelinks.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/grid/terraindata.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// What the contact and stop states saw, in order.
struct TContact {
  int32_t handle;
  bool fallen;
};
std::vector<TContact> g_contacts;
int g_stops = 0;
TXPhysicalFallBehaviour* g_reenable = nullptr;  // the stop state enables it again

extern "C" void ENGINE_SCRIPT_CALL ThrowContact() {
  g_contacts.push_back({ScriptIntRegisters()[0], ScriptBoolRegisters()[0]});
}
extern "C" void ENGINE_SCRIPT_CALL ThrowStop() {
  ++g_stops;
  if (g_reenable) g_reenable->SetBoolProperty("Enabled", true);
}

class FallTest : public BehaviourProjectTest {
 public:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    g_contacts.clear();
    g_stops = 0;
    g_reenable = nullptr;
    TXDMScript& host = DMScriptInstance();
    BindNative(host, "procedure ThrowContact", &ThrowContact);
    BindNative(host, "procedure ThrowStop", &ThrowStop);
  }
  // A flag at (x, z) with a behaviour of the class. Flags keep no offset
  // to the ground of their own (nor stand up on it), so the behaviour
  // alone decides their height and their tumble.
  template <class T>
  T* On(TXGameObject*& owner, float x, float z, const char* className) {
    owner = player->CreateGameObject("Men", "Flag", {x, 0, z});
    EXPECT_NE(owner, nullptr);
    return owner ? dynamic_cast<T*>(CreateBehaviourByName(*owner, className)) : nullptr;
  }
  // The owner's states "Contact" and "Stop" call the natives above.
  static void GiveStates(TXGameObject& owner) {
    TXStateMachineProperty* sm = owner.Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    sm->GetStateMachine()->AddScriptState("Contact", "ThrowContact;");
    sm->GetStateMachine()->AddScriptState("Stop", "ThrowStop;");
  }
  void Step(TXGameObject& owner, double dt) { owner.GetBehaviours().ProgressBehaviours({dt, now += dt}); }
  // The terrain rises by rise per cell along x.
  void Slope(float rise) {
    auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    TXTerrainData& data = *terrain->TerrainData();
    for (int32_t row = 0; row <= data.Rows(); ++row)
      for (int32_t col = 0; col <= data.Cols(); ++col) data.SetVertexHeight(row, col, rise * float(col));
  }
};

TEST_F(FallTest, StepsWaitUntilMoreThanOneHasGathered) {
  TXGameObject* owner = nullptr;
  auto* fall = On<TXPhysicalFallBehaviour>(owner, 0, 0, "TXPhysicalFallBehaviour");
  ASSERT_NE(fall, nullptr);
  fall->SetProgressDeltaTime(0.25f);
  fall->Height = 3;
  const TVector4f before = owner->Position().AsVector();
  Step(*owner, 0.25);  // exactly one step: not enough
  EXPECT_EQ(fall->DeltaTime, 1.0f);
  EXPECT_EQ(fall->Height, 3);
  EXPECT_EQ(owner->Position().AsVector().x, before.x);
  Step(*owner, 0.25);
  EXPECT_EQ(fall->DeltaTime, 0.0f);
  EXPECT_LT(fall->Height, 3);
}

TEST_F(FallTest, ADropBouncesRisesToItsApexAndFalls) {
  TXGameObject* owner = nullptr;
  auto* fall = On<TXPhysicalFallBehaviour>(owner, 0, 0, "TXPhysicalFallBehaviour");
  fall->Rotate = false;
  fall->Speed = 2;
  fall->Deceleration = 0;
  fall->Height = 5;
  // One second of steps: 5 - 20 / 2 is below the ground: a contact. The
  // vertical energy keeps 5 % of the 100 it had; on flat ground the
  // horizontal keeps all.
  Step(*owner, 1.0);
  EXPECT_FLOAT_EQ(fall->Height, 0);
  EXPECT_NEAR(fall->VSpeed, std::sqrt(10.0f), 1e-4);
  EXPECT_FLOAT_EQ(fall->Speed, 2);
  EXPECT_EQ(fall->VSpeedSign, -1);
  EXPECT_EQ(fall->HSign, -1);
  EXPECT_NEAR(owner->Position().X(), 2, 1e-4);
  // Rising: 0.1 s at a time until the speed turns; then the apex height
  // (vE + pE) / Gravity = 5 / 20, and falling again.
  Step(*owner, 0.1);
  EXPECT_NEAR(fall->Height, 0.2162f, 1e-3);
  EXPECT_EQ(fall->VSpeedSign, -1);
  Step(*owner, 0.1);
  EXPECT_NEAR(fall->Height, 0.25f, 1e-3);
  EXPECT_EQ(fall->VSpeed, 0);
  EXPECT_EQ(fall->VSpeedSign, 1);
  EXPECT_EQ(fall->HSign, 1);
  EXPECT_NEAR(owner->Position().Y(), fall->Height, 1e-6);
}

TEST_F(FallTest, OnASlopeABounceTakesHorizontalEnergyToo) {
  Slope(0.5f);
  TXGameObject* owner = nullptr;
  auto* fall = On<TXPhysicalFallBehaviour>(owner, 0, 0, "TXPhysicalFallBehaviour");
  float ground = 0;
  ASSERT_TRUE(GroundHeightAt(owner, 0, 0, ground));
  ASSERT_GT(ground, 0.5f) << "the slope rises";
  fall->Rotate = false;
  fall->Speed = 2;
  fall->Deceleration = 0;
  fall->SetVectorProperty("Direction", 1, 0, 1);
  fall->Height = ground + 5;
  Step(*owner, 1.0);
  EXPECT_EQ(fall->VSpeedSign, -1) << "bounced";
  EXPECT_LT(fall->Speed, 2);
  EXPECT_GT(fall->Speed, 0);
  float there = 0;
  GroundHeightAt(owner, owner->Position().X(), owner->Position().Z(), there);
  EXPECT_FLOAT_EQ(owner->Position().Y(), there);
}

TEST_F(FallTest, RestingObjectsAreLiftedFreedOrKept) {
  for (bool freeWhenDone : {true, false}) {
    SCOPED_TRACE(freeWhenDone);
    TXGameObject* owner = nullptr;
    auto* fall = On<TXPhysicalFallBehaviour>(owner, 1, 1, "TXPhysicalFallBehaviour");
    fall->Speed = 0;
    fall->Height = -3;
    fall->Radius = 0.5f;
    fall->FreeWhenDone = freeWhenDone;
    Step(*owner, 0.05);
    EXPECT_FLOAT_EQ(owner->Position().Y(), 0.5f) << "ground + Radius";
    EXPECT_EQ(owner->GetBehaviours().Count(), freeWhenDone ? 0 : 1);
  }
  // Tumbling is motion: never finished while Speed > 0.
  TXGameObject* owner = nullptr;
  auto* fall = On<TXPhysicalFallBehaviour>(owner, 2, 2, "TXPhysicalFallBehaviour");
  fall->Speed = 1;
  fall->Deceleration = 0;
  const TVec3f up = owner->Up().GetAsAffine();
  Step(*owner, 0.5);
  EXPECT_EQ(owner->GetBehaviours().Count(), 1);
  EXPECT_LT(owner->Up().GetAsAffine().y, up.y) << "tumbled";
}

TEST_F(FallTest, ResetKeepsTheStepAndFreeWhenDoneAndZeroesMakeNoNumbers) {
  TXGameObject* owner = nullptr;
  auto* fall = On<TXPhysicalFallBehaviour>(owner, 0, 0, "TXPhysicalFallBehaviour");
  fall->SetProgressDeltaTime(0.02f);
  fall->FreeWhenDone = false;
  fall->DeltaTime = 0.5f;
  fall->Gravity = 3;
  fall->SetBoolProperty("Enabled", false);
  fall->DeltaTime = 0.5f;
  fall->ResetToDefaults();
  EXPECT_TRUE(fall->Enabled());
  EXPECT_EQ(fall->ProgressDeltaTime(), 0.02f);
  EXPECT_FALSE(fall->FreeWhenDone);
  EXPECT_EQ(fall->DeltaTime, 0.5f);
  EXPECT_EQ(fall->Gravity, 20);

  // A step of no length never comes; no gravity leaves the apex where it is.
  fall->SetFloatProperty("ProgressDeltaTime", 0);
  Step(*owner, 0.5);
  EXPECT_EQ(fall->DeltaTime, 0);
  fall->SetFloatProperty("ProgressDeltaTime", 0.01f);
  fall->Gravity = 0;
  fall->VSpeed = 1;
  fall->HSign = -1;
  fall->Height = 2;
  for (int i = 0; i < 5; ++i) Step(*owner, 0.5);
  EXPECT_TRUE(std::isfinite(fall->Height));
  EXPECT_TRUE(std::isfinite(owner->Position().Y()));

  // Without a game object in a project nothing moves.
  TKRTBaseSceneObject loose;
  auto* alone = dynamic_cast<TXPhysicalFallBehaviour*>(CreateBehaviourByName(loose, "TXPhysicalFallBehaviour"));
  alone->Height = 4;
  loose.GetBehaviours().ProgressBehaviours({1, 1});
  EXPECT_EQ(alone->DeltaTime, 0);
  EXPECT_EQ(loose.Position().Y(), 0);
}

TEST_F(FallTest, AThrowRunsItsContactAndStopStates) {
  TXGameObject* owner = nullptr;
  auto* thrown = On<TXThrowBehaviour>(owner, 0, 0, "TXThrowBehaviour");
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->Name(), "Physical fall");
  GiveStates(*owner);
  thrown->OnTerrainCollideEvent = "Contact";
  thrown->OnStopEvent = "Stop";
  thrown->Rotate = false;
  thrown->HSpeed = 1;
  thrown->VSpeed = 4;
  thrown->Height = 0.5f;
  thrown->EnergyLoss = 0.6f;
  thrown->Direction = {1, 0, 0};
  // Frames of one simulation step: the throw's rule for a step in which
  // the vertical velocity turns lifts a little, and long steps would keep
  // a bouncing object from settling.
  for (int frame = 0; frame < 3000 && owner->GetBehaviours().Count() > 0; ++frame) Step(*owner, 0.0101);
  EXPECT_EQ(owner->GetBehaviours().Count(), 0) << "stopped and freed";
  ASSERT_GE(g_contacts.size(), 2u);
  EXPECT_FALSE(g_contacts[0].fallen) << "not yet fallen at the first contact";
  for (size_t i = 1; i < g_contacts.size(); ++i) EXPECT_TRUE(g_contacts[i].fallen) << i;
  for (const TContact& c : g_contacts) EXPECT_GE(c.handle, TScriptHandleRegistry::kFirstHandle);
  EXPECT_EQ(g_stops, 1);
  EXPECT_GT(owner->Position().X(), 0.5f);
  EXPECT_NEAR(owner->Position().Y(), 0, 1e-4);
}

TEST_F(FallTest, AStopStateThatEnablesTheThrowAgainKeepsIt) {
  TXGameObject* owner = nullptr;
  auto* thrown = On<TXThrowBehaviour>(owner, 0, 0, "TXThrowBehaviour");
  GiveStates(*owner);
  thrown->OnStopEvent = "Stop";
  g_reenable = thrown;
  Step(*owner, 0.05);  // nothing moves: at rest at once
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(owner->GetBehaviours().Count(), 1);
  EXPECT_TRUE(thrown->Enabled());
}

TEST_F(FallTest, ThrowStepsFollowTheirRules) {
  TXGameObject* owner = nullptr;
  auto* thrown = On<TXThrowBehaviour>(owner, 0, 0, "TXThrowBehaviour");
  thrown->Rotate = false;
  thrown->FreeWhenDone = false;
  // A horizontal speed below 0.01 stops at once.
  thrown->HSpeed = 0.005f;
  thrown->Height = 2;
  thrown->VSpeed = 1;
  Step(*owner, 0.1);
  EXPECT_EQ(thrown->HSpeed, 0);
  // The step in which the vertical velocity turns: 1 up, 1 down after
  // 0.1 s at gravity 20: the height changes by the mean of 1 and 1.
  EXPECT_NEAR(thrown->Height, 2.1f, 1e-5);
  EXPECT_NEAR(thrown->VSpeed, -1, 1e-5);

  // The one-time loss is used once.
  thrown->OnceEnergyLoss = 0.5f;
  Step(*owner, 0.02);
  EXPECT_EQ(thrown->OnceEnergyLoss, -1);

  // A bounce that leaves 0.001 or less of vertical energy ends the
  // horizontal motion.
  thrown->Height = 0.0001f;
  thrown->VSpeed = -0.01f;
  thrown->HSpeed = 3;
  thrown->EnergyLoss = 0.99f;
  Step(*owner, 0.02);
  EXPECT_TRUE(thrown->Fallen);
  EXPECT_EQ(thrown->HSpeed, 0);

  // Without a flight no step is simulated: nothing moves, and a throw that
  // does not move has stopped.
  thrown->IsThrown = false;
  const TVector4f at = owner->Position().AsVector();
  Step(*owner, 0.025);
  EXPECT_EQ(owner->Position().AsVector().x, at.x);
  EXPECT_EQ(owner->Position().AsVector().y, at.y);
  EXPECT_FALSE(thrown->Enabled());
  EXPECT_EQ(thrown->DeltaTime, 0);
}

TEST_F(FallTest, AimingPicksTheFlattestArcAboveTheTarget) {
  TXGameObject* owner = nullptr;
  auto* thrown = On<TXThrowBehaviour>(owner, 0, 0, "TXThrowBehaviour");
  thrown->Speed = 10;
  thrown->Deceleration = 2;
  thrown->Gravity = 20;
  thrown->TargetPosition = {4, owner->Position().Y(), 0};
  thrown->CalcDirection();
  // The lowest whole degree whose arc passes above a level target at 4
  // units: sin(2r) > 4 * 20 / 100, r > 26.57 degrees: 27.
  const float r = 27 * std::numbers::pi_v<float> / 180;
  float x = 0, y = 0, z = 0, w = 7;
  thrown->GetColorProperty("Direction", x, y, z, w);
  EXPECT_NEAR(x, std::cos(r), 1e-5);
  EXPECT_NEAR(y, std::sin(r), 1e-5);
  EXPECT_EQ(w, 7) << "the fourth component is left alone";
  EXPECT_NEAR(thrown->HSpeed, 10 * std::cos(r), 1e-4);
  EXPECT_EQ(thrown->HDeceleration, 0);
  // Out of reach: 45 degrees with a horizontal deceleration.
  thrown->TargetPosition = {400, 0, 0};
  thrown->CalcDirection();
  EXPECT_NEAR(thrown->Direction.y, std::sin(0.7853982f), 1e-5);
  EXPECT_NEAR(thrown->HDeceleration, 2 * std::cos(0.7853982f), 1e-5);
  // No launch speed: nothing is aimed.
  thrown->Speed = 0;
  thrown->Direction = {1, 0, 0};
  thrown->CalcDirection();
  EXPECT_EQ(thrown->Direction.y, 0);
}

TEST_F(FallTest, ATurnEndsExactlyAtItsAngle) {
  for (float angle : {90.0f, -90.0f}) {
    SCOPED_TRACE(angle);
    TXGameObject* owner = nullptr;
    auto* turn = On<TXTurnObjectBehaviour>(owner, 0, 0, "TXTurnObjectBehaviour");
    ASSERT_NE(turn, nullptr);
    turn->TurnAngle = angle;
    turn->TimeInterval = 1;
    const TVec3f up = owner->Up().GetAsAffine();
    Step(*owner, 0.25);
    EXPECT_FLOAT_EQ(turn->CurrentAngle, angle / 4);
    EXPECT_TRUE(turn->Enabled());
    Step(*owner, 2.0);  // passes the angle
    EXPECT_FALSE(turn->Enabled());
    EXPECT_FLOAT_EQ(turn->CurrentAngle, angle * 3 / 4) << "the last step's size";
    // A quarter turn about the direction: the new up is perpendicular to
    // the old one, on the side the sign gives.
    const TVec3f now = owner->Up().GetAsAffine();
    EXPECT_NEAR(now.x * up.x + now.y * up.y + now.z * up.z, 0, 1e-5);
    Step(*owner, 1.0);
    EXPECT_NEAR(owner->Up().GetAsAffine().y, now.y, 1e-6) << "disabled: no more turning";
  }
  // No time: the whole turn at once.
  TXGameObject* owner = nullptr;
  auto* turn = On<TXTurnObjectBehaviour>(owner, 1, 1, "TXTurnObjectBehaviour");
  turn->TimeInterval = 0;
  Step(*owner, 0.01);
  EXPECT_FALSE(turn->Enabled());
  EXPECT_FLOAT_EQ(turn->CurrentAngle, 90);
  EXPECT_TRUE(std::isfinite(owner->Up().Y()));
}

TEST_F(FallTest, AThrowUpRunsWholeStepsUntilItMeetsTheGround) {
  TXGameObject* owner = nullptr;
  auto* up = On<TXThrowUpBehaviour>(owner, 0, 0, "TXThrowUpBehaviour");
  ASSERT_NE(up, nullptr);
  up->Velocity = {1, 5, 0};
  up->Gravity = {0.5f, -10, 0};
  Step(*owner, 0.25);  // two steps of 0.1: t = 0.2, 0.5 kept
  EXPECT_NEAR(up->Time, 0.5f, 1e-5);
  EXPECT_NEAR(owner->Position().X(), 0.2f, 1e-5);
  EXPECT_NEAR(up->Velocity.y, 3, 1e-5);
  EXPECT_NEAR(up->Velocity.x, 1.1f, 1e-5) << "horizontal gravity counts too";
  for (int i = 0; i < 50 && owner->GetBehaviours().Count() > 0; ++i) Step(*owner, 0.1);
  EXPECT_EQ(owner->GetBehaviours().Count(), 0);
  EXPECT_FLOAT_EQ(owner->Position().Y(), 0);

  // A path that starts below the ground ends in its first step.
  auto* low = On<TXThrowUpBehaviour>(owner, 3, 3, "TXThrowUpBehaviour");
  owner->Position().SetPoint(3, -2, 3);
  low->Velocity = {0, 1, 0};
  ASSERT_EQ(owner->Position().Y(), -2);
  Step(*owner, 0.2);
  EXPECT_EQ(owner->GetBehaviours().Count(), 0);
  // Speed factor 0: the path stands still.
  auto* still = On<TXThrowUpBehaviour>(owner, 4, 4, "TXThrowUpBehaviour");
  still->SpeedFactor = 0;
  still->Velocity = {1, 1, 1};
  Step(*owner, 1);
  EXPECT_EQ(still->Time, 0);
  EXPECT_EQ(owner->GetBehaviours().Count(), 1);
}

}  // namespace
}  // namespace engine::test
