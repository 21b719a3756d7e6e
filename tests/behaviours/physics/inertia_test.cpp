// Inertia: the damping law, the per-frame step on a scene object, and the
// pushes scripts give it.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviours/physics/inertia.h"
#include "scene/tree/sceneobject.h"

namespace engine {
namespace {

// The linear row shows that the step size matters: three steps of 0.01 s multiply the speed by
// 0.99 each time, 0.99 * 0.99 * 0.99 = 0.970299, while a single step of 0.03 s would give 0.97 and
// miss the 1e-6 tolerance. Damp does not stop at zero: constant 1 over 1 s turns 0.5 into -0.5, so
// its callers have to clamp the result themselves.
TEST(Damping, IntegratesInStepsOfAtMostAHundredthOfASecond) {
  struct TCase {
    const char* name;
    float constant, linear, quadratic;
    double speed, dt, expected;
  } cases[] = {
      {"constant 1, speed 0.5, 0.25 s: 25 steps", 1, 0, 0, 0.5, 0.25, 0.25},
      {"constant 1, speed 0.5, 1 s: below zero", 1, 0, 0, 0.5, 1.0, -0.5},
      {"linear 1, speed 1, 0.03 s: three steps", 0, 1, 0, 1.0, 0.03, 0.970299},
      {"quadratic 1, speed 1, 0.01 s: one step", 0, 0, 1, 1.0, 0.01, 0.99},
      {"no time keeps the speed", 5, 5, 5, 3.0, 0.0, 3.0},
      {"negative time keeps the speed", 5, 5, 5, 3.0, -1.0, 3.0},
  };
  for (const TCase& c : cases) {
    TKRTDamping damping(nullptr);
    damping.SetValues(c.constant, c.linear, c.quadratic);
    EXPECT_NEAR(damping.Damp(c.speed, c.dt), c.expected, 1e-6) << c.name;
  }
}

// The owner has to be declared before the inertia, because the reference is initialised from it.
// Step reaches the inertia through the owner's behaviour list, the way a frame does.
struct InertiaTest : ::testing::Test {
  TKRTBaseSceneObject owner;
  TKRTBInertia& inertia = *GetOrCreateInertia(owner);
  void Step(double dt) { owner.GetBehaviours().ProgressBehaviours({dt, dt}); }
  TVector4f Speed() const { return inertia.TranslationSpeed().AsVector(); }
};

// Damping works on the length of the speed and keeps its direction: 0.5 - 1 * 0.25 leaves 0.25,
// half the length, so x and z are halved as well.
TEST_F(InertiaTest, TranslationSlowsDownAndStopsAtZero) {
  EXPECT_EQ(GetOrCreateInertia(owner), &inertia) << "one inertia per owner";
  inertia.TranslationDamping().SetValues(1, 0, 0);
  inertia.SetColorProperty("TranslationSpeed", 0.3f, 0, 0.4f, 0);  // length 0.5
  Step(0.25);
  EXPECT_NEAR(Speed().x, 0.15f, 1e-6);
  EXPECT_NEAR(Speed().z, 0.2f, 1e-6);
  // The owner moved by the damped speed of the frame.
  EXPECT_NEAR(owner.Position().X(), 0.15f * 0.25f, 1e-6);
  // The remaining length of 0.25 minus 1 would be -0.75. It ends at 0 instead of reversing, and
  // the position keeps its value from the first step.
  Step(1.0);
  EXPECT_EQ(Speed().x, 0);
  EXPECT_EQ(Speed().z, 0);
  EXPECT_NEAR(owner.Position().X(), 0.15f * 0.25f, 1e-6) << "a stopped inertia moves nothing";
}

// A constant of 100 over 0.2 s takes 20 off the size of each rotation speed. Sizes of 10 stop at 0
// whatever their sign, and 30 becomes 10, which then pitches the owner by 10 * 0.2 = 2 degrees.
TEST_F(InertiaTest, RotationSpeedsDecayTowardsZeroWithoutChangingSign) {
  inertia.RotationDamping().SetValues(100, 0, 0);
  inertia.TurnSpeed = -10;
  inertia.RollSpeed = 10;
  inertia.PitchSpeed = 30;
  Step(0.2);
  EXPECT_EQ(inertia.TurnSpeed, 0) << "not +10";
  EXPECT_EQ(inertia.RollSpeed, 0);
  EXPECT_NEAR(inertia.PitchSpeed, 10, 1e-3);
  EXPECT_NEAR(owner.PitchAngle(), 2, 1e-3);
  EXPECT_EQ(owner.TurnAngle(), 0);
}

// The switch is set by a lower-case name and has to be found all the same: with damping still on,
// a constant of 100 would stop a speed of 1 within the half second.
TEST_F(InertiaTest, WithoutDampingTheSpeedsMoveAndTurnTheOwner) {
  inertia.SetBoolProperty("dampingenabled", false);
  inertia.TranslationDamping().SetValues(100, 100, 100);
  inertia.SetColorProperty("TranslationSpeed", 1, 0, 0, 0);
  inertia.SetFloatProperty("TurnSpeed", 90);
  Step(0.5);
  EXPECT_FLOAT_EQ(owner.Position().X(), 0.5f);
  EXPECT_FLOAT_EQ(owner.TurnAngle(), 45);
  EXPECT_FLOAT_EQ(Speed().x, 1);
  EXPECT_EQ(inertia.GetFloatProperty("TurnSpeed"), 90);
}

TEST_F(InertiaTest, PushesMirrorsAndBounces) {
  // Acceleration keeps w at 0; a force divides by the mass; mass 0 makes
  // forces and torques do nothing.
  inertia.ApplyTranslationAcceleration({2, 0, 0, 5}, 0.5);
  EXPECT_FLOAT_EQ(Speed().x, 1);
  EXPECT_EQ(Speed().w, 0);
  inertia.Mass = 2;
  inertia.ApplyForce({0, 4, 0, 0}, 0.5);
  EXPECT_FLOAT_EQ(Speed().y, 1);
  // The duration comes first, then the turn, roll and pitch torques. Divided by the mass of 2, 2
  // gives a turn speed of 1 and 6 a pitch speed of 3.
  inertia.ApplyTorque(1, 2, 4, 6);
  EXPECT_FLOAT_EQ(inertia.TurnSpeed, 1);
  EXPECT_FLOAT_EQ(inertia.PitchSpeed, 3);
  inertia.Mass = 0;
  inertia.ApplyForce({9, 9, 9, 0}, 1);
  inertia.ApplyTorque(1, 9, 9, 9);
  EXPECT_FLOAT_EQ(Speed().x, 1);
  EXPECT_FLOAT_EQ(inertia.TurnSpeed, 1);
  inertia.MirrorTranslation();
  EXPECT_FLOAT_EQ(Speed().x, -1);
  EXPECT_FLOAT_EQ(Speed().y, -1);

  struct TBounce {
    const char* name;
    TVector4f speed, normal;
    float restitution;
    TVector4f expected;
  } bounces[] = {
      {"into the surface, half restitution", {0, -2, 0, 0}, {0, 1, 0, 0}, 0.5f, {0, 1, 0, 0}},
      {"away from the surface", {0, 2, 0, 0}, {0, 1, 0, 0}, 0.5f, {0, 2, 0, 0}},
      {"along the surface", {3, 0, 0, 0}, {0, 1, 0, 0}, 1, {3, 0, 0, 0}},
      {"a normal of length 2", {0, -2, 0, 0}, {0, 2, 0, 0}, 1, {0, 2, 0, 0}},
      {"no restitution cancels the normal part", {1, -2, 0, 0}, {0, 1, 0, 0}, 0, {1, 0, 0, 0}},
      {"a normal of no length does nothing", {0, -2, 0, 1}, {0, 0, 0, -1}, 1, {0, -2, 0, 1}},
  };
  // A speed heading into the surface loses (1 + restitution) times its part along the unit normal:
  // -2 with 0.5 becomes -2 + 1.5 * 2 = 1. Other speeds stay as they are. The speed is set anew for
  // each row because the bounce changes it in place.
  for (const TBounce& b : bounces) {
    inertia.TranslationSpeed().SetXYZW(b.speed.x, b.speed.y, b.speed.z, b.speed.w);
    inertia.SurfaceBounce(b.normal, b.restitution);
    const TVector4f s = Speed();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s[i], b.expected[i]) << b.name << " component " << i;
    EXPECT_TRUE(std::isfinite(s.y)) << b.name;
  }
}

}  // namespace
}  // namespace engine
