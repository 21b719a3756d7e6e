// Scripts aim game objects on the sample game's start map: the names of the
// states their events run, targets, turns set up with turning animations,
// arrow flights launched from a start point and paths searched at once and
// laid onto their tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/ground/ballistics.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectorgeometry.h"
#include "content/animations/animation.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "project/project.h"
#include "script/statemachine.h"

using namespace engine;
using engine::test::SampleObjects;

namespace aims_test {

TXMovingTrackPoint* Track(TXGameObject* o) { return dynamic_cast<TXMovingTrackPoint*>(o->TrackPoint()); }
std::string F(float v) { return std::to_string(v); }
std::string Vec(const TVec3f& v) { return F(v.x) + ", " + F(v.y) + ", " + F(v.z); }

class Aims : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    // Their own tracks from the start, so that the tests hold the ones the
    // scripts change.
    for (TXGameObject* o : {archer, ranger}) o->MakeOwnTrackPoint();
  }
  // Runs code as a state of o's machine (so that the My forms act on o);
  // the lines it wrote.
  std::vector<std::string> RunAs(TXGameObject* o, const std::string& code) {
    AddState(o, "Probe", code);
    ScriptConsoleText().clear();
    o->ExecuteStateNow("Probe");
    return test::SplitConsoleLines(ScriptConsoleText());
  }
};

// ---------------------------------------------------------------------------
// Event-state names

TEST_F(Aims, EveryEventStateNameIsSetAndReadInBothFormsWhereItsHolderKeepsIt) {
  const std::string h = H(ranger);
  struct Event {
    std::string name;
    std::function<std::string(TXGameObject*)> held;  // the holder's field
  };
  const std::vector<Event> events = {
      {"FrameChanged", [](TXGameObject* o) { return o->OnFrameChangedState; }},
      {"EndFrameReached", [](TXGameObject* o) { return o->OnEndFrameReachedState; }},
      {"StartFrameReached", [](TXGameObject* o) { return o->OnStartFrameReachedState; }},
      {"PointChanged", [](TXGameObject* o) { return Track(o)->OnStatePointChanged; }},
      {"EndPointReached", [](TXGameObject* o) { return Track(o)->OnStateEndPointReached(); }},
      {"StartPointReached", [](TXGameObject* o) { return Track(o)->OnStateStartPointReached; }},
      {"DistanceToPoint", [](TXGameObject* o) { return Track(o)->OnStateDistanceToPoint; }},
      {"DirectionReached", [](TXGameObject* o) { return Track(o)->OnStateDirectionReached; }},
      {"ObservationTargetReached", [](TXGameObject* o) { return Track(o)->OnStateDirectionReached; }},
      {"ArrowTargetReached", [](TXGameObject* o) { return Track(o)->OnStateArrowTargetReached; }},
      {"EndCyclesReached", [](TXGameObject* o) { return o->AnimationController().OnStateEndCyclesReached; }},
      {"StartCyclesReached", [](TXGameObject* o) { return o->AnimationController().OnStateStartCyclesReached; }},
  };
  for (const Event& e : events) {
    const std::string extra = e.name == "DistanceToPoint" ? ", 2.5" : "";
    // By handle; the name need not be a state of the machine.
    Lines("SetGameObjectOnState" + e.name + "ByHandle(" + h + ", 'NoSuchState" + e.name + "'" + extra + ");");
    EXPECT_EQ(e.held(ranger), "NoSuchState" + e.name);
    EXPECT_EQ(Line("GetGameObjectOnState" + e.name + "ByHandle(" + h + ")"), "NoSuchState" + e.name);
    // The My forms from the ranger's own state.
    const std::vector<std::string> mine =
        RunAs(ranger, "SetGameObjectMyOnState" + e.name + "('Mine" + e.name + "'" + extra +
                          ");\nConsoleWriteln(GetGameObjectMyOnState" + e.name + "());");
    EXPECT_EQ(mine, std::vector<std::string>{"Mine" + e.name}) << e.name;
    EXPECT_EQ(e.held(ranger), "Mine" + e.name);
    // Outside a machine and for a bad handle: nothing set, nothing read.
    Lines("SetGameObjectMyOnState" + e.name + "('Lost'" + extra + ");\nSetGameObjectOnState" + e.name +
          "ByHandle(0, 'Lost'" + extra + ");");
    EXPECT_EQ(e.held(ranger), "Mine" + e.name);
    EXPECT_EQ(Line("GetGameObjectMyOnState" + e.name + "() + GetGameObjectOnState" + e.name + "ByHandle(0)"), "");
  }
  // Direction reached and observation target reached are one text.
  Lines("SetGameObjectOnStateDirectionReachedByHandle(" + h + ", 'Faced');");
  EXPECT_EQ(Line("GetGameObjectOnStateObservationTargetReachedByHandle(" + h + ")"), "Faced");
  Lines("SetGameObjectOnStateObservationTargetReachedByHandle(" + h + ", 'Seen');");
  EXPECT_EQ(Line("GetGameObjectOnStateDirectionReachedByHandle(" + h + ")"), "Seen");
  // The distance goes with its name; the follow name has a setter only.
  EXPECT_FLOAT_EQ(Track(ranger)->DistanceToPoint, 2.5f);
  Lines("SetGameObjectOnStateFollowTargetMoveAway(" + h + ", 'Lagging');");
  EXPECT_EQ(Track(ranger)->OnStateFollowTargetMoveAway, "Lagging");
}

// The end-point name replaces the state the track ran last: the next end
// runs the new one.
TEST_F(Aims, ANewEndPointNameRunsAtTheNextEnd) {
  const std::string h = H(ranger);
  AddState(ranger, "First", "SetValueByName('Ends', GetValueByName('Ends') + 'F');");
  AddState(ranger, "Second", "SetValueByName('Ends', GetValueByName('Ends') + 'S');");
  TXStateMachine* machine = ranger->GetStateMachine();
  machine->SetValueByName("Ends", "");
  const TVec3f at = ranger->Position().GetAsAffine();
  // One point where the ranger stands: each walk ends at once.
  auto walk = [&] {
    Lines("GameObjectTrackPointClearByHandle(" + h + ");\nGameObjectTrackPointAddByHandle(" + h + ", " + Vec(at) +
          ");\nSetGameObjectTrackPointCurrentPointIndexByHandle(" + h +
          ", 0);\nSetGameObjectTrackPointMovementModeByHandle(" + h + ", 'mmDoTrackOnce');");
    Track(ranger)->Progress(0.1);
  };
  for (const char* name : {"First", "First", "Second", "Second"}) {
    Lines("SetGameObjectOnStateEndPointReachedByHandle(" + h + ", '" + name + "');");
    walk();
  }
  EXPECT_EQ(machine->GetValueByName("Ends"), "FFSS");
}

// ---------------------------------------------------------------------------
// Targets

TEST_F(Aims, TargetsStateTargetAndTargetObject) {
  const std::string h = H(ranger);
  Lines("SetGameObjectStateTargetPositionByHandle(" + h + ", 1.5, -2.0, 3.25);");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectStateTargetPositionXByHandle(" + h +
                 ")) + ' ' + FloatToStr(GetGameObjectStateTargetPositionYByHandle(" + h +
                 ")) + ' ' + FloatToStr(GetGameObjectStateTargetPositionZByHandle(" + h + "))"),
            "1.5 -2 3.25");
  // The ranger targets the archer; its names read from its own state.
  Lines("SetGameObjectTargetObjectByHandle(" + h + ", " + H(archer) + ");");
  EXPECT_EQ(Track(ranger)->GetRotatingTargetObject(), archer);
  archer->SetCustomName("Bowman");
  EXPECT_EQ(RunAs(ranger,
                  "ConsoleWriteln(GetGameObjectMyTargetObjectPlayerName() + ' ' + "
                  "GetGameObjectMyTargetObjectCustomName());"),
            std::vector<std::string>{"Aldric Bowman"});
  // Handle 0 clears the target, and the names are empty.
  EXPECT_EQ(RunAs(ranger,
                  "SetGameObjectMyTargetObjectByHandle(0);\n"
                  "ConsoleWriteln('[' + GetGameObjectMyTargetObjectPlayerName() + "
                  "GetGameObjectMyTargetObjectCustomName() + ']');"),
            std::vector<std::string>{"[]"});
  EXPECT_EQ(Track(ranger)->GetRotatingTargetObject(), nullptr);
  // A target that is freed reads as none (the track turns toward nothing).
  {
    TXGameObject passing;
    Track(ranger)->SetRotatingTargetObject(&passing);
    EXPECT_EQ(Track(ranger)->GetRotatingTargetObject(), &passing);
  }
  EXPECT_EQ(Track(ranger)->GetRotatingTargetObject(), nullptr);
  // The mode by name, case ignored; an unknown one is trmNone.
  Lines("SetGameObjectTargetRotatingModeByHandle(" + h + ", 'TRMTOTARGETOBJECT');");
  EXPECT_EQ(Track(ranger)->TargetRotatingMode, TXTargetRotatingMode::trmToTargetObject);
  Lines("SetGameObjectTargetRotatingModeByHandle(" + h + ", 'trmSideways');");
  EXPECT_EQ(Track(ranger)->TargetRotatingMode, TXTargetRotatingMode::trmNone);
}

// ---------------------------------------------------------------------------
// Turning

TEST_F(Aims, TurnsAreSetUpInStepsWithTheAnimationOfTheirSide) {
  TXMovingTrackPoint* t = Track(ranger);
  ASSERT_NE(t, nullptr);
  t->TurnStepInterval = 40;
  // Standing as the classes built up along their z axis do (the gate's),
  // so that a turn about its direction is a turn about the world's up.
  ranger->Direction().SetVector(0, 1, 0);
  ranger->Up().SetVector(1, 0, 0);
  ranger->VirtualAxesChanged = true;
  const TVec3f f = ranger->GetTransformedVirtualDirection();
  const TVec3f left{f.z, 0, -f.x}, right{-f.z, 0, f.x};  // a quarter turn to either side
  auto setup = [&](const TVec3f& dir, float animAngle, int32_t interval, float minAngle) {
    return RunAs(ranger, "ConsoleWriteln(BoolToStr(GameObjectMySetupRotatingToDirection(" + Vec(dir) +
                             ", 'turnleft', 'turnright', 'idle', " + F(animAngle) + ", " + std::to_string(interval) +
                             ", " + F(minAngle) + ", True)));");
  };
  const std::string yes = Line("BoolToStr(True)"), no = Line("BoolToStr(False)");

  // Toward where it faces already: no turn, nothing changed.
  const float step = t->TurnStep;
  const std::string move = t->AnimationNameMove;  // the class's own
  const uint8_t options = t->Options;
  EXPECT_EQ(setup(f, 45, 0, 1), std::vector<std::string>{no});
  EXPECT_EQ(t->TargetRotatingMode, TXTargetRotatingMode::trmNone);
  EXPECT_FLOAT_EQ(t->TurnStep, step);
  EXPECT_EQ(t->AnimationNameMove, move);
  EXPECT_EQ(t->Options, options);

  // A quarter turn in steps of 45 degrees over 0 (that is 1000) ms: two
  // steps; a step angle of 0 counts as 45. Each side its animation.
  struct Case {
    TVec3f dir;
    float animAngle;
    std::string animation;
  };
  for (const Case& c : {Case{left, 45, "turnleft"}, Case{right, 0, "turnright"}}) {
    t->SetTargetRotatingMode(TXTargetRotatingMode::trmNone);
    EXPECT_EQ(setup(c.dir, c.animAngle, 0, 1), std::vector<std::string>{yes});
    EXPECT_EQ(t->TargetRotatingMode, TXTargetRotatingMode::trmToTargetDirectionVector);
    EXPECT_EQ(t->RotatingCycles, 2);
    EXPECT_NEAR(t->TurnStep, 40.0f * 90 / 2000, 1e-4);
    EXPECT_EQ(t->AnimationNameMove, c.animation);
    EXPECT_EQ(t->AnimationNameStand, "idle");
    EXPECT_TRUE(t->Options & TXMovingTrackPoint::UseAnimationCyclesBit);
  }

  // The turn runs on the frame clock, and its end runs the direction-reached
  // state once, facing the new way.
  AddState(ranger, "Faced", "SetIntValueByName('Faced', GetIntValueByName('Faced') + 1);");
  ranger->GetStateMachine()->SetValueByName("Faced", "0");
  Lines("SetGameObjectOnStateDirectionReachedByHandle(" + H(ranger) + ", 'Faced');");
  for (int i = 0; i < 100 && t->TargetRotatingMode != TXTargetRotatingMode::trmNone; ++i) t->ProgressRotating(0.1);
  EXPECT_EQ(t->TargetRotatingMode, TXTargetRotatingMode::trmNone);
  EXPECT_EQ(ranger->GetStateMachine()->GetIntValueByName("Faced"), 1);
  const TVec3f now = ranger->GetTransformedVirtualDirection();
  EXPECT_NEAR(now.x, right.x, 0.02f);
  EXPECT_NEAR(now.z, right.z, 0.02f);

  // Toward a point: the coordinates form, which a state outside a game
  // object's machine cannot use.
  const TVec3f p = Vec3fAdd(ranger->Position().GetAsAffine(), Vec3fScale(now, -3));
  EXPECT_EQ(RunAs(ranger, "ConsoleWriteln(BoolToStr(GameObjectMySetupRotatingToTarget(" + Vec(p) +
                              ", 'l', 'r', 's', 45.0, 500, 1.0, False)));"),
            std::vector<std::string>{yes});
  EXPECT_EQ(t->TargetRotatingMode, TXTargetRotatingMode::trmToTargetCoordinates);
  EXPECT_EQ(t->RotatingCycles, 4);  // 180 degrees: ceil(202.5 / 45) - 1
  EXPECT_EQ(Line("BoolToStr(GameObjectMySetupRotatingToTarget(0, 0, 0, 'l', 'r', 's', 45.0, 500, 0.0, False))"), no);
}

// ---------------------------------------------------------------------------
// Arrow flights

TEST_F(Aims, LaunchAnglesAndSpeedsOfArrows) {
  // (start, target, speed or angle, expected; NAN: the value must carry the
  // arrow onto the target)
  struct AngleCase {
    TVec3f from, to;
    float speed, angle;
  };
  const AngleCase angles[] = {
      {{0, 0, 0}, {0, 5, 0}, 10, 90},    // one x and z
      {{1, 2, 3}, {1, 2, 3}, 10, 90},    // one point
      {{0, 0, 0}, {100, 0, 0}, 10, 45},  // out of reach
      {{0, 0, 0}, {5, 0, 0}, 0, 45},     // no speed reaches anything
      {{0, 0, 0}, {5, 0, 0}, -10, 45},  {{0, 0, 0}, {8, 0, 0}, 12, NAN}, {{0, 0, 0}, {6, 3, 2}, 14, NAN},  // up a slope
      {{0, 4, 0}, {6, 0, 2}, 9, NAN},  // down: the lower solution may be below level
  };
  // Where an arrow launched at angle and speed from `from` toward `to`
  // stands when it has covered the ground distance.
  auto heightAtTarget = [](const TVec3f& from, const TVec3f& to, float angle, float speed) {
    const double a = double(angle) * 3.14159265358979 / 180, l = std::hypot(to.x - from.x, to.z - from.z);
    const double t = l / (std::cos(a) * speed);
    return from.y + std::sin(a) * speed * t - 9.8 * t * t / 2;
  };
  for (const AngleCase& c : angles) {
    const float angle = ArrowLaunchAngle(c.from, c.to, c.speed);
    if (std::isnan(c.angle))
      EXPECT_NEAR(heightAtTarget(c.from, c.to, angle, c.speed), c.to.y, 0.02) << Vec(c.to);
    else
      EXPECT_EQ(angle, c.angle) << Vec(c.to) << " at " << c.speed;
  }
  EXPECT_EQ(ArrowLaunchSpeed({0, 0, 0}, {10, 5, 0}, 10), 50);  // too flat to climb there
  EXPECT_EQ(ArrowLaunchSpeed({0, 0, 0}, {0, 5, 0}, 30), 50);
  const float speed = ArrowLaunchSpeed({0, 1, 0}, {7, 0, 3}, 30);
  EXPECT_NEAR(heightAtTarget({0, 1, 0}, {7, 0, 3}, 30, speed), 0, 0.02);
}

TEST_F(Aims, ArrowsStartWhereTheyAreLaunchedAndLandOnTheirTarget) {
  const std::string h = H(ranger);
  TXMovingTrackPoint* t = Track(ranger);
  const TVec3f start{6, 1, -4}, target{10, 0, -1};
  // The speed form computes the angle.
  Lines("SetGameObjectArrowTargetCoordsByHandle(" + h + ", " + Vec(start) + ", " + Vec(target) + ", 12.0, 0.0);");
  EXPECT_FLOAT_EQ(t->ArrowAngle, ArrowLaunchAngle(start, target, 12));
  EXPECT_FLOAT_EQ(t->ArrowSpeed, 12);
  EXPECT_NEAR(t->ArrowDirection.x, 0.8f, 1e-6);
  EXPECT_NEAR(t->ArrowDirection.z, 0.6f, 1e-6);
  EXPECT_EQ(t->ArrowDirection.y, 0);
  const TVec3f placed = ranger->Position().GetAsAffine();
  EXPECT_FLOAT_EQ(placed.x, start.x);
  EXPECT_FLOAT_EQ(placed.z, start.z);
  EXPECT_TRUE(Vec3fNearlyEquals(t->ArrowStart, start));
  // The angle forms compute the speed; the visible pace is 7 (or the Ex
  // row's value) over it.
  Lines("SetGameObjectArrowTargetCoordsAngleByHandle(" + h + ", " + Vec(start) + ", " + Vec(target) + ", 40.0, 0.0);");
  EXPECT_FLOAT_EQ(t->ArrowSpeed, ArrowLaunchSpeed(start, target, 40));
  EXPECT_FLOAT_EQ(t->ArrowSpeedFactor, 7 / t->ArrowSpeed);
  Lines("SetGameObjectArrowTargetCoordsAngleExByHandle(" + h + ", " + Vec(start) + ", " + Vec(target) +
        ", 40.0, 0.0, 3.0);");
  EXPECT_FLOAT_EQ(t->ArrowSpeedFactor, 3 / t->ArrowSpeed);
  // The given-direction form keeps what it is given.
  Lines("SetGameObjectArrowByHandle(" + h + ", " + Vec(start) + ", 0.0, 0.5, 1.0, 33.0, 8.0, 0.25);");
  EXPECT_TRUE(Vec3fNearlyEquals(t->ArrowDirection, {0, 0.5f, 1}));
  EXPECT_FLOAT_EQ(t->ArrowAngle, 33);
  EXPECT_FLOAT_EQ(t->ArrowSpeed, 8);
  EXPECT_FLOAT_EQ(t->ArrowTime, 0.25f);
  // A target straight below: the ranger's own facing, made level.
  ranger->Direction().SetVector(0, 0.6f, -0.8f);
  Lines("SetGameObjectArrowTargetCoordsByHandle(" + h + ", " + Vec(start) + ", 6.0, -3.0, -4.0, 12.0, 0.0);");
  EXPECT_EQ(t->ArrowAngle, 90);
  const TVec3f facing = ranger->GetTransformedVirtualDirection();
  const float level = std::hypot(facing.x, facing.z);
  ASSERT_GT(level, 0.1f);
  EXPECT_NEAR(t->ArrowDirection.x, facing.x / level, 1e-5);
  EXPECT_NEAR(t->ArrowDirection.z, facing.z / level, 1e-5);

  // A real flight: launched by angle, flying, it lands on the target and
  // runs its state once.
  AddState(ranger, "Landed", "SetIntValueByName('Landed', GetIntValueByName('Landed') + 1);");
  ranger->GetStateMachine()->SetValueByName("Landed", "0");
  Lines("SetGameObjectOnStateArrowTargetReachedByHandle(" + h + ", 'Landed');\nSetGameObjectTrackPointRaycastArrow(" +
        h + ", False);\nSetGameObjectArrowTargetCoordsAngleByHandle(" + h + ", " + Vec(start) + ", " + Vec(target) +
        ", 40.0, 0.0);\nSetGameObjectFlyByHandle(" + h + ", True);\nSetGameObjectArrowTargetEpsilonDistanceByHandle(" +
        h + ", 0.3);");
  EXPECT_FLOAT_EQ(t->ArrowTargetEpsilonDistance, 0.3f);
  EXPECT_EQ(RunAs(ranger, "ConsoleWriteln(FloatToStr(GetGameObjectMyArrowTargetEpsilonDistance()));"),
            std::vector<std::string>{Line("FloatToStr(0.3)")});
  for (int i = 0; i < 500 && t->Fly; ++i) t->ProgressArrow(0.05);
  EXPECT_FALSE(t->Fly);
  EXPECT_EQ(ranger->GetStateMachine()->GetIntValueByName("Landed"), 1);
  const TVec3f landed = ranger->Position().GetAsAffine();
  EXPECT_NEAR(landed.x, target.x, 1e-4);
  EXPECT_NEAR(landed.z, target.z, 1e-4);

  // The fly setter gives an object that shares the default track its own.
  TXGameObject plain;
  ASSERT_FALSE(plain.HasOwnTrackPoint());
  Lines("SetGameObjectFlyByHandle(" + H(&plain) + ", True);");
  ASSERT_TRUE(plain.HasOwnTrackPoint());
  EXPECT_TRUE(Track(&plain)->Fly);
  EXPECT_FALSE(dynamic_cast<TXMovingTrackPoint*>(DefaultTrackPoint())->Fly);
}

// ---------------------------------------------------------------------------
// Paths searched at once

TEST_F(Aims, PathsAreAppendedRoundTheFarmAndPrunedByFreeLines) {
  TXGameObject* o = archer;
  TXWorld& world = project->Map().World();
  TXCollisionInterface& ci = *o->CollisionInterface();
  ASSERT_TRUE(o->HasOwnCollisionInterface());
  const TVec3f farm_ = farm->Position().GetAsAffine();
  // From west of the farm to east of it, and back: each search goes round.
  const TVec3f west{farm_.x - 4, 0, farm_.z}, east{farm_.x + 4, 0, farm_.z};
  const std::vector<std::string> none = RunAs(
      o, "GameObjectMyTrackPointClear();\nGameObjectMyCreatePath(" + F(west.x) + ", 55.0, " + F(west.z) + ", " +
             F(east.x) + ", -9.0, " + F(east.z) + ");\nConsoleWriteln(IntToStr(GetGameObjectMyTrackPointCount()));");
  ASSERT_EQ(none.size(), 1u);
  TXMovingTrackPoint* t = Track(o);
  const int32_t first = t->GetPointCount();
  ASSERT_GE(first, 3) << "the farm stands in the way";
  EXPECT_EQ(none[0], std::to_string(first));
  auto centre = [&](const TVec3f& p) { return world.CellCenter(world.PositionToCell(p)); };
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(0), centre(west)));
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(first - 1), centre(east)));
  // Pruned: every leg is free, and no point can be skipped by a free line.
  TVec3f lastFree;
  auto legsFree = [&] {
    for (int32_t i = 0; i + 1 < t->GetPointCount(); ++i)
      EXPECT_EQ(ci.CheckLine(t->GetPoint(i), t->GetPoint(i + 1), lastFree), 0) << i;
  };
  legsFree();
  for (int32_t i = 0; i + 2 < first; ++i) EXPECT_NE(ci.CheckLine(t->GetPoint(i), t->GetPoint(i + 2), lastFree), 0);

  // Added from the last point on to the north: the track goes on from
  // where it ended (the pruning runs over the whole track).
  const TVec3f north{farm_.x, 0, farm_.z - 4};
  RunAs(o, "GameObjectMyAddPath(" + F(north.x) + ", 0.0, " + F(north.z) + ");");
  const int32_t both = t->GetPointCount();
  EXPECT_GT(both, first);
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(0), centre(west)));
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(both - 1), centre(north)));
  legsFree();

  // A search that finds nothing (the end on the farm) leaves the track.
  RunAs(o, "GameObjectMyCreatePath(" + F(west.x) + ", 0.0, " + F(west.z) + ", " + F(farm_.x) + ", 0.0, " + F(farm_.z) +
               ");");
  EXPECT_EQ(t->GetPointCount(), both);
  // An object of no player searches nothing, even on the map's grid.
  TXGameObject stray;
  stray.SetOwnProperties(std::make_unique<TXProperties>());
  stray.MakeOwnTrackPoint();
  stray.SetOwnCollisionInterface(o->CollisionInterface()->CloneForSearch().release());
  stray.CollisionInterface()->World = &world;
  TXStateMachineProperty* sm = stray.Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  EXPECT_EQ(RunAs(&stray, "GameObjectMyCreatePath(" + Vec(west) + ", " + Vec(east) +
                              ");\nConsoleWriteln(IntToStr(GetGameObjectMyTrackPointCount()));"),
            std::vector<std::string>{"0"});
  // An empty track adds from where the object stands.
  RunAs(o, "GameObjectMyTrackPointClear();\nGameObjectMyAddPath(" + F(east.x) + ", 0.0, " + F(east.z) + ");");
  ASSERT_GE(t->GetPointCount(), 2);
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(0), centre(o->Position().GetAsAffine())));
}

}  // namespace aims_test
