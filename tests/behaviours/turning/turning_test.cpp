// The turning behaviours on real game objects of a project: rotation
// towards directions, points and objects within limits, with its reached
// state (compiled script); banking into the turns of a track and moving to
// a height; rolling by the distance moved, on the local matrix and on an
// actor's transformation frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/turning/roll.h"
#include "behaviours/turning/rotation.h"
#include "behaviours/turning/tilt.h"
#include "content/properties/objectproperties.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/world/gamelinks.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

template <class T>
T* Add(TKRTBaseSceneObject& owner, const char* className) {
  return dynamic_cast<T*>(CreateBehaviourByName(owner, className));
}

void Step(TKRTBaseSceneObject& owner, double dt, double& now) {
  now += dt;
  owner.GetBehaviours().ProgressBehaviours({dt, now});
}

TVec3f AbsoluteDirection(TKRTBaseSceneObject& object) {
  TVector4f d;
  object.GetAbsoluteDirection(d);
  return d.xyz();
}

float Angle(const TVec3f& a, const TVec3f& b) {
  return float(std::acos(std::clamp(double(Vec3fAngleCosine(a, b)), -1.0, 1.0)));
}

void ExpectNear(const TVec3f& got, const TVec3f& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Puts the object upright, looking along +z (its Direction).
void FaceZ(TKRTBaseSceneObject& object) {
  object.SetUp({0, 1, 0, 0});
  object.SetDirection({0, 0, 1, 0});
}

// ---------------------------------------------------------------------------
// Rotation

class Rotation : public BehaviourProjectTest {
 protected:
  // A rotation about world y with the owner's Direction as forward, at
  // Speed 1 rad/s.
  TXRotationBehaviour* Rotator(TXGameObject& owner) {
    auto* rotation = Add<TXRotationBehaviour>(owner, "txrotationbehaviour");
    EXPECT_NE(rotation, nullptr);
    if (!rotation) return nullptr;
    rotation->Speed = 1;
    rotation->UpVector = {0, 1, 0};
    rotation->DirVector = {0, 0, 1};
    return rotation;
  }
};

TEST_F(Rotation, ModesAreNamedInAnyCaseAndOtherTextsTurnNothing) {
  TXGameObject* knight = Knight(0, 0);
  TXRotationBehaviour* rotation = Rotator(*knight);
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->Name(), "RotationBehaviour");
  const struct {
    const char* text;
    const char* mode;
  } cases[] = {{"rbmLoop", "rbmLoop"},
               {"RBMTOPOSITION", "rbmToPosition"},
               {"rbmtargetobject", "rbmTargetObject"},
               {"rbmToDirection", "rbmToDirection"},
               {"rbmSpin", "rbmNone"},
               {"", "rbmNone"}};
  for (const auto& c : cases) {
    rotation->SetStringProperty("Mode", "rbmLoop");
    rotation->SetStringProperty("mode", c.text);
    std::string name;
    rotation->GetStringProperty("Mode", name);
    EXPECT_EQ(name, c.mode) << c.text;
  }
  // rbmNone turns nothing; rbmLoop turns Speed x dt about the axis.
  FaceZ(*knight);
  double now = 0;
  Step(*knight, 0.2, now);
  ExpectNear(AbsoluteDirection(*knight), {0, 0, 1}, 1e-6f, "no mode");
  rotation->SetStringProperty("Mode", "rbmLoop");
  rotation->Speed = 0.5f;
  for (int i = 0; i < 3; ++i) Step(*knight, 0.2, now);
  EXPECT_NEAR(Angle(AbsoluteDirection(*knight), {0, 0, 1}), 0.3f, 1e-5f);
  ExpectNear(knight->Up().GetAsAffine(), {0, 1, 0}, 1e-6f, "about its own up");
}

// Where the forward axis should come to rest, and how it gets there.
struct TTurnCase {
  const char* what;
  TXRotationBehaviourMode mode;
  TVec3f target;  // position, direction or the target object's place
  float left, right;
  TVec3f rest;  // the forward axis at the end
};

TEST_F(Rotation, TurnsTowardsItsTargetWithinTheLimitsAndNeverOvershoots) {
  using enum TXRotationBehaviourMode;
  const TTurnCase cases[] = {
      {"a point to the left", rbmToPosition, {5, 0, 0}, kPi, kPi, {1, 0, 0}},
      {"an object to the right", rbmTargetObject, {-5, 0, 0}, kPi, kPi, {-1, 0, 0}},
      {"a point almost behind", rbmToPosition, {1, 0, -8}, kPi, kPi, Vec3fNormalize({1, 0, -8})},
      {"a point beyond the left limit", rbmToPosition, {5, 0, 0}, 0.5f, kPi, {std::sin(0.5f), 0, std::cos(0.5f)}},
      {"a point beyond the right limit", rbmToPosition, {-5, 0, 1}, kPi, 0.25f, {-std::sin(0.25f), 0, std::cos(0.25f)}},
      // A direction in the owner's own frame turns with it: the owner
      // turns on to the limit.
      {"a direction", rbmToDirection, {1, 0, 0}, 0.5f, kPi, {std::sin(0.5f), 0, std::cos(0.5f)}},
  };
  for (const TTurnCase& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* knight = Knight(0, 0, "Turner");
    FaceZ(*knight);
    TXRotationBehaviour* rotation = Rotator(*knight);
    ASSERT_NE(rotation, nullptr);
    rotation->Mode = c.mode;
    rotation->LeftAngle = c.left;
    rotation->RightAngle = c.right;
    rotation->TargetPos = c.target;
    rotation->TargetDir = c.target;
    if (c.mode == rbmTargetObject) {
      TXGameObject* target = Knight(c.target.x, c.target.z, "Target");
      rotation->SetIntProperty("TargetObj", target->ScriptId.Handle());
      EXPECT_EQ(rotation->GetIntProperty("targetobj"), target->ScriptId.Handle());
    }
    double now = 0;
    float left = Angle(AbsoluteDirection(*knight), c.rest);
    for (int frame = 0; frame < 60; ++frame) {
      const TVec3f before = AbsoluteDirection(*knight);
      Step(*knight, 0.1, now);
      const TVec3f after = AbsoluteDirection(*knight);
      EXPECT_LE(Angle(before, after), 0.1f + 1e-5f) << "frame " << frame << " turned more than Speed x dt";
      const float now_left = Angle(after, c.rest);
      EXPECT_LE(now_left, left + 1e-5f) << "frame " << frame << " overshot";
      left = now_left;
    }
    EXPECT_LT(left, 0.003f) << "at rest off by " << left;
    ExpectNear(knight->Up().GetAsAffine(), {0, 1, 0}, 1e-5f, "the axis stays");
    player->FreeAllGameObjects();
  }
}

TEST_F(Rotation, WithinTwoThousandthsOfTheTargetSideItStops) {
  TXGameObject* knight = Knight(0, 0);
  FaceZ(*knight);
  TXRotationBehaviour* rotation = Rotator(*knight);
  rotation->Mode = TXRotationBehaviourMode::rbmToPosition;
  // 0.0015 rad to the left: within the dead band, nothing turns.
  rotation->TargetPos = {10 * std::sin(0.0015f), 0, 10 * std::cos(0.0015f)};
  double now = 0;
  Step(*knight, 0.1, now);
  ExpectNear(AbsoluteDirection(*knight), {0, 0, 1}, 1e-6f, "inside the band");
  // 0.01 rad: one short step of exactly that angle.
  rotation->TargetPos = {10 * std::sin(0.01f), 0, 10 * std::cos(0.01f)};
  Step(*knight, 0.1, now);
  EXPECT_NEAR(Angle(AbsoluteDirection(*knight), {0, 0, 1}), 0.01f, 2e-4f);
  Step(*knight, 0.1, now);
  EXPECT_NEAR(Angle(AbsoluteDirection(*knight), {0, 0, 1}), 0.01f, 2e-4f);
  // A target on the axis, and a target object that is gone, turn nothing.
  const TVec3f at = AbsoluteDirection(*knight);
  rotation->TargetPos = {0, 7, 0};
  Step(*knight, 0.1, now);
  rotation->Mode = TXRotationBehaviourMode::rbmTargetObject;
  TXGameObject* target = Knight(5, 0, "Gone");
  rotation->SetTargetObj(target);
  delete target;
  EXPECT_EQ(rotation->TargetObj(), nullptr);
  EXPECT_EQ(rotation->GetIntProperty("TargetObj"), 0);
  Step(*knight, 0.1, now);
  ExpectNear(AbsoluteDirection(*knight), at, 1e-6f, "on the axis, or no target");
}

// The reached state, counted by a compiled script.
int g_reached = 0;
extern "C" void ENGINE_SCRIPT_CALL RotationReached() { ++g_reached; }

TEST_F(Rotation, TheReachedStateRunsEveryFrameWithinTheToleranceOnItsObject) {
  BindNative(DMScriptInstance(), "procedure RotationReached", &RotationReached);
  TXGameObject* knight = Knight(0, 0, "Turner");
  TXGameObject* watcher = Knight(3, 3, "Watcher");
  TXStateMachineProperty* sm = watcher->Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
  sm->GetStateMachine()->AddScriptState("Aimed", "RotationReached;");
  FaceZ(*knight);
  TXRotationBehaviour* rotation = Rotator(*knight);
  rotation->Mode = TXRotationBehaviourMode::rbmToPosition;
  rotation->TargetPos = {5, 0, 5};  // 45 degrees to the left
  rotation->SetStringProperty("ReachedEvent", "Aimed");
  rotation->SetIntProperty("ReachedObj", watcher->ScriptId.Handle());
  rotation->SetFloatProperty("ReachedEpsilon", 10);

  // 0.1 rad a frame: within 10 degrees from the eighth frame on, and
  // every frame after, also once the owner stands still.
  g_reached = 0;
  double now = 0;
  std::vector<int> counts;
  for (int frame = 0; frame < 12; ++frame) {
    Step(*knight, 0.1, now);
    counts.push_back(g_reached);
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));

  // Tolerance 0: only beyond a limit, where the owner turns back (with
  // the target further on that side).
  rotation->ReachedEpsilon = 0;
  rotation->LeftAngle = 0.5f;
  rotation->TargetPos = {5, 0, 0};
  g_reached = 0;
  Step(*knight, 0.1, now);
  EXPECT_EQ(g_reached, 1);
  EXPECT_NEAR(Angle(AbsoluteDirection(*knight), {0, 0, 1}), 0.5f, 1e-4f) << "back at the limit";
  // No object, or a freed one, or no state: nothing runs.
  knight->TurnBy(-30);
  delete watcher;
  EXPECT_EQ(rotation->ReachedObj(), nullptr);
  g_reached = 0;
  Step(*knight, 0.1, now);
  EXPECT_EQ(g_reached, 0);
}

TEST_F(Rotation, ReferencesAreStoredByIdAndNamesAndAnIdNeverFallsBackToNames) {
  TXGameObject* knight = Knight(0, 0, "Turner");
  TXGameObject* target = Knight(4, 0, "Target");
  space->GetOrAssignUniqueId(knight);
  ASSERT_GT(space->GetOrAssignUniqueId(target), 0);
  TXRotationBehaviour* rotation = Rotator(*knight);
  rotation->SetTargetObj(target);
  rotation->SetReachedObj(knight);
  rotation->LeftAngle = kPi / 4;
  rotation->Mode = TXRotationBehaviourMode::rbmTargetObject;
  const std::string tree = TreeText(*rotation);
  EXPECT_NE(tree.find("LeftAngle = 45"), std::string::npos) << tree;
  EXPECT_NE(tree.find("TargetObjCustomName = Target"), std::string::npos) << tree;

  // By id first.
  auto read = [&](const std::string& text) {
    TTreeDoc doc(text);
    TXRotationBehaviour* other = Rotator(*Knight(1, 1));
    EXPECT_TRUE(other->LoadFromParserStruct(doc.Root()));
    return other;
  };
  TXRotationBehaviour* byTree = read(tree);
  EXPECT_EQ(byTree->TargetObj(), target);
  EXPECT_EQ(byTree->ReachedObj(), knight);
  EXPECT_NEAR(byTree->LeftAngle, kPi / 4, 1e-6f);
  EXPECT_EQ(byTree->Mode, TXRotationBehaviourMode::rbmTargetObject);
  // An id that names nothing finds nothing, although the names would.
  TXRotationBehaviour* missing = read(
      "section.begin\n TargetObjUID = 30000\n TargetObjPlayerName = Men\n TargetObjCustomName = Target\nsection.end\n");
  EXPECT_EQ(missing->TargetObj(), nullptr);
  // Without an id, the names.
  TXRotationBehaviour* named = read(
      "section.begin\n TargetObjUID = 0\n TargetObjPlayerName = Men\n TargetObjCustomName = Target\nsection.end\n");
  EXPECT_EQ(named->TargetObj(), target);
  // The tolerance reads 0 when its key is absent; the rest keeps its value.
  named->ReachedEpsilon = 3;
  TTreeDoc only("section.begin\n Name = Only\nsection.end\n");
  named->LoadFromParserStruct(only.Root());
  EXPECT_EQ(named->ReachedEpsilon, 0);
  EXPECT_EQ(named->TargetObj(), target);

  // Assign copies the turning, not the references, state or tolerance.
  rotation->ReachedEvent = "Aimed";
  rotation->ReachedEpsilon = 4;
  TXRotationBehaviour* copy = Rotator(*Knight(2, 2));
  copy->Assign(rotation);
  EXPECT_EQ(copy->Mode, TXRotationBehaviourMode::rbmTargetObject);
  EXPECT_EQ(copy->LeftAngle, kPi / 4);
  EXPECT_EQ(copy->TargetObj(), nullptr);
  EXPECT_EQ(copy->ReachedEvent, "");
  EXPECT_EQ(copy->ReachedEpsilon, 0);
}

// ---------------------------------------------------------------------------
// Tilt

class Tilt : public BehaviourProjectTest {
 protected:
  // A knight heading along +z (its Up) with its Direction as vertical, on
  // a track of its own.
  TXGameObject* Walker(TXTrackPoint*& track) {
    TXGameObject* knight = Knight(0, 0);
    knight->SetDirection({0, 1, 0, 0});
    knight->SetUp({0, 0, 1, 0});
    track = new TXTrackPoint(knight);
    knight->SetOwnTrackPoint(track);
    return knight;
  }
};

TEST_F(Tilt, TheBankFollowsTheTurnAndItsSideAndRestsUprightOnAStraightCourse) {
  struct {
    const char* what;
    float maxAngle;
    TVec3f point;     // the track's current point
    TVec3f previous;  // the heading of the previous frame
    float side;       // the sign of the bank's x, 0 upright
  } cases[] = {
      {"no largest angle", 0, {-1, 0, 5}, Vec3fNormalize({0.2f, 0, 1}), 0},
      {"a straight course", 8, {-1, 0, 5}, {0, 0, 1}, 0},
      {"owner right of the point", 8, {-1, 0, 5}, Vec3fNormalize({0.2f, 0, 1}), -1},
      {"owner left of the point", 8, {1, 0, 5}, Vec3fNormalize({-0.2f, 0, 1}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXTrackPoint* track = nullptr;
    TXGameObject* knight = Walker(track);
    track->AddPoint(c.point);
    track->CurrentPointIndex = 0;
    auto* tilt = Add<TXTiltBehaviour>(*knight, "TXTiltBehaviour");
    ASSERT_NE(tilt, nullptr);
    tilt->MaxAngle = c.maxAngle;
    tilt->PreviousDirection = c.previous;
    double now = 0;
    Step(*knight, 0.1, now);
    const TVec3f vertical = AbsoluteDirection(*knight);
    if (c.side == 0) {
      ExpectNear(vertical, {0, 1, 0}, 1e-6f, "upright");
    } else {
      EXPECT_EQ(vertical.x > 0 ? 1.f : -1.f, c.side);
      // The size: MaxAngle x TiltKoef x |heading x way| x |turn| / dt.
      const TVec3f heading{0, 0, 1};
      const TVec3f toOwner = Vec3fNormalize(Vec3fSub(knight->AbsolutePosition().xyz(), c.point));
      const float way = Vec3fLength(Vec3fCross(heading, toOwner));
      const float turn = Vec3fLength(Vec3fCross(c.previous, heading));
      EXPECT_NEAR(std::asin(std::abs(vertical.x)), 8 * kPi / 180 * 0.4f * way * turn / 0.1f, 1e-4f);
    }
    ExpectNear(tilt->PreviousDirection, {0, 0, 1}, 1e-5f, "the heading after the bank");
    player->FreeAllGameObjects();
  }
}

TEST_F(Tilt, WithoutACurrentPointOrTimeTheOwnerKeepsItsPose) {
  TXTrackPoint* track = nullptr;
  TXGameObject* knight = Walker(track);
  knight->SetDirection({0.3f, 1, 0, 0});
  const TVec3f leaning = AbsoluteDirection(*knight);
  auto* tilt = Add<TXTiltBehaviour>(*knight, "TXTiltBehaviour");
  tilt->PreviousDirection = {1, 2, 3};
  double now = 0;
  // No points; the index at the end of the points; a frame of no time.
  Step(*knight, 0.1, now);
  track->AddPoint({0, 0, 5});
  track->CurrentPointIndex = 1;
  Step(*knight, 0.1, now);
  track->CurrentPointIndex = 0;
  tilt->MaxAngle = 8;
  Step(*knight, 0, now);
  ExpectNear(AbsoluteDirection(*knight), leaning, 1e-6f, "kept");
  ExpectNear(tilt->PreviousDirection, {1, 2, 3}, 0, "not updated");
  // A point under the owner has no side: upright.
  track->SetPoint(0, knight->AbsolutePosition().xyz());
  Step(*knight, 0.1, now);
  ExpectNear(AbsoluteDirection(*knight), {0, 1, 0}, 1e-6f, "upright");
}

TEST_F(Tilt, ReachHeightMovesByItsSpeedAndLeavesAHeightWithinOneStep) {
  struct {
    bool reach;
    float from, to;
  } cases[] = {{true, 0, 0.2f}, {true, 2, 1.8f}, {true, 0.95f, 0.95f}, {true, 1.1f, 1.1f}, {false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    TXGameObject* knight = Knight(0, 0);
    auto* tilt = Add<TXTiltBehaviour>(*knight, "TXTiltBehaviour");
    tilt->SetBoolProperty("ReachHeight", c.reach);
    tilt->SetFloatProperty("Height", 1);
    tilt->SetFloatProperty("ReachHeightSpeed", 2);
    knight->Position().SetPoint(3, c.from, 4);
    double now = 0;
    Step(*knight, 0.1, now);
    EXPECT_NEAR(knight->Position().Y(), c.to, 1e-6f);
    EXPECT_EQ(knight->Position().X(), 3);
    player->FreeAllGameObjects();
  }
}

// ---------------------------------------------------------------------------
// Roll

class Roll : public BehaviourProjectTest {};

// The roll of a ball: a scene object at the origin of a moving carrier,
// MoveDir one unit ahead of the carrier.
TEST_F(Roll, ABallOfRadiusOneMovedTwoPiTurnsOnce) {
  TKRTBaseSceneObject root;
  auto* carrier = root.CreateChild<TKRTBaseSceneObject>();
  auto* ball = carrier->CreateChild<TKRTBaseSceneObject>();
  auto* roll = Add<TXRollBehaviour>(*ball, "TXRollBehaviour");
  ASSERT_NE(roll, nullptr);
  EXPECT_TRUE(roll->Attached());
  roll->SetVectorProperty("MoveDir", 0, 0, 5);
  float x, y, z;
  roll->GetVectorProperty("MoveDir", x, y, z);
  ExpectNear({x, y, z}, {0, 0, 1}, 0, "stored normalised");
  roll->SetVectorProperty("RollDir", 3, 0, 0);
  double now = 0, rolled = 0;
  for (int i = 1; i <= 100; ++i) {
    carrier->Position().SetPoint(0, 0, 2 * kPi * float(i) / 100);
    Step(*ball, 0.1, now);
    EXPECT_NEAR(roll->Angle, 2 * kPi / 100, 1e-4f) << "this frame's roll";
    rolled += roll->Angle;
    if (i == 50) {  // half a turn: upside down
      EXPECT_NEAR(ball->Up().Y(), -1, 1e-3f);
    }
  }
  EXPECT_NEAR(rolled, 2 * kPi, 1e-3);
  ExpectNear(ball->Up().GetAsAffine(), {0, 1, 0}, 2e-3f, "a whole turn");
  ExpectNear(ball->Direction().GetAsAffine(), {0, 0, 1}, 2e-3f, "a whole turn");

  // Standing still keeps the orientation; Radius 0 rolls nothing.
  const TVec3f up = ball->Up().GetAsAffine();
  Step(*ball, 0.1, now);
  ExpectNear(ball->Up().GetAsAffine(), up, 1e-6f, "still");
  EXPECT_EQ(roll->Angle, 0);
  roll->SetFloatProperty("Radius", 0);
  carrier->Position().SetPoint(0, 0, 40);
  Step(*ball, 0.1, now);
  ExpectNear(ball->Up().GetAsAffine(), up, 1e-6f, "radius 0");
  EXPECT_EQ(roll->Angle, 0);
}

// An actor with four transformation frames: frame i at (i, 0, 0), frames 2
// and 3 turned a quarter about z.
std::unique_ptr<TXLODActor> FramedActor() {
  auto actor = std::make_unique<TXLODActor>();
  TSkeletonFrame& frames = actor->TransformationFrameList();
  frames.RotationKind = rkQuaternion;
  const float h = std::sqrt(0.5f);
  for (int i = 0; i < 4; ++i) {
    frames.Positions.AppendXYZ(float(i), 0, 0);
    if (i < 2)
      frames.Quaternions.AppendXYZW(0, 0, 0, 1);
    else
      frames.Quaternions.AppendXYZW(0, 0, h, h);
  }
  actor->Reference = TActorAnimationReference::aarTransform;
  return actor;
}

TEST_F(Roll, OnTransformationFramesTheRollAddsUpWithinAHalfTurnEitherWay) {
  std::unique_ptr<TXLODActor> actor = FramedActor();
  auto cart = std::make_unique<TXGameObject>();
  auto* wheel = cart->CreateChild<TXGameObject>();
  wheel->SetLODActor(actor.get());
  cart->SetCurrentFrame(2);  // the cart's frame is the one shown
  auto* roll = Add<TXRollBehaviour>(*wheel, "TXRollBehaviour");
  ASSERT_NE(roll, nullptr);
  EXPECT_FALSE(wheel->GetUseIdentityMatrix());
  roll->SetFloatProperty("Angle", 0.5f);
  roll->RollDir = {1, 0, 0};
  double now = 0;
  Step(*wheel, 0.1, now);
  // Unmoved: frame 2 shown at the stored angle.
  auto expected = [&](float angle) {
    TMat4f m = Mat4fMultiply(Mat4fMakeRotation({1, 0, 0}, angle), actor->GetTransformationFrameRotation(2));
    m[3].x += 2;
    return m;
  };
  TMat4f local;
  wheel->CopyLocalMatrix(local);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(local[r][c], expected(0.5f)[r][c], 1e-5f) << r << "," << c;
  EXPECT_NEAR(wheel->Position().X(), 2, 1e-6f);

  // Moved up along the cart's Up by 4: 0.5 + 4 wraps to 4.5 - 2 pi.
  const TVec3f at = cart->Position().GetAsAffine();
  cart->Position().SetPoint(at.x, at.y + 4, at.z);
  Step(*wheel, 0.1, now);
  EXPECT_NEAR(roll->Angle, 4.5f - 2 * kPi, 1e-4f);
  for (int i = 0; i < 20; ++i) {
    cart->Position().SetPoint(at.x, at.y + 4 + 1.3f * float(i), at.z);
    Step(*wheel, 0.1, now);
    EXPECT_LE(std::abs(roll->Angle), kPi + 1e-6f);
  }
  // Switched off, the local matrix turns instead, by this frame's roll.
  roll->OverrideTLFAnimation = false;
  Step(*wheel, 0.1, now);
  EXPECT_EQ(roll->Angle, 0);
}

TEST_F(Roll, ARollMadeOutsideATreeWaitsForItsOwnerAndParent) {
  RegisterBehaviourTableClasses();
  TXRollBehaviour detached(nullptr);
  EXPECT_FALSE(detached.Attached());
  double now = 0;
  detached.ProgressFrame({0.1, now});  // no owner: nothing

  auto owner = std::make_unique<TKRTBaseSceneObject>();
  owner->Position().SetPoint(5, 0, 0);
  auto* roll = Add<TXRollBehaviour>(*owner, "TXRollBehaviour");
  EXPECT_FALSE(roll->Attached());
  Step(*owner, 0.1, now);
  EXPECT_FALSE(roll->Attached());
  // Under a parent the first frame takes the start and rolls nothing; the
  // next rolls the distance since.
  TKRTBaseSceneObject carrier;
  TKRTBaseSceneObject* ball = owner.release();
  carrier.AppendChild(ball);
  roll->MoveDir = {10, 0, 0};
  const TVec3f up = ball->Up().GetAsAffine();
  Step(*ball, 0.1, now);
  EXPECT_TRUE(roll->Attached());
  EXPECT_EQ(roll->Angle, 0);
  ExpectNear(ball->Up().GetAsAffine(), up, 1e-6f, "the first frame");
  ball->Position().SetPoint(6, 0, 0);
  Step(*ball, 0.1, now);
  EXPECT_NEAR(roll->Angle, 1, 1e-5f);
}

}  // namespace
}  // namespace engine::test
