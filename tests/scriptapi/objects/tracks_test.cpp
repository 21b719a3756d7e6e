// Scripts give game objects tracks: the movement mode, the current point,
// the point list and the steps and tolerances; on the sample game's start
// map (sample_objects.h), ending with the ranger patrolling by its own
// state on the frame clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "content/properties/objectproperties.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "script/statemachine.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

TXMovingTrackPoint* TrackOf(TXGameObject* o) { return dynamic_cast<TXMovingTrackPoint*>(o->TrackPoint()); }

TEST_F(SampleObjects, TrackModeIndexAndPointsFromScripts) {
  const std::string h = H(ranger);
  EXPECT_EQ(Line("GetGameObjectMyTrackPointMovementMode()"), "mmNone") << "outside a machine";
  Lines("GameObjectTrackPointClearByHandle(" + h + ");");
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointEndPointIndexByHandle(" + h + "))"), "-1");
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointStartPointIndexByHandle(" + h + "))"), "0");

  // Three points; 99 makes the last current and runs the point-changed
  // state, 0 the start-point state too.
  AddState(ranger, "Changed",
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Changed', 1 + "
           "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Changed'));");
  AddState(ranger, "AtStart", "SetGameObjectMyBoolValue('AtStart', True);");
  Lines("GameObjectTrackPointAddByHandle(" + h + ", 1.0, 0.0, 1.0);\nGameObjectTrackPointAddByHandle(" + h +
        ", 2.0, 0.0, 2.0);\nGameObjectTrackPointAddByHandle(" + h + ", 3.0, 0.0, 3.0);");
  TXMovingTrackPoint* track = TrackOf(ranger);
  ASSERT_NE(track, nullptr);
  track->OnStatePointChanged = "Changed";
  track->OnStateStartPointReached = "AtStart";
  TXStateMachine* machine = ranger->GetStateMachine();
  machine->SetValueByName("Changed", "0");
  Lines("SetGameObjectTrackPointCurrentPointIndexByHandle(" + h + ", 99);");
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointCurrentPointIndexByHandle(" + h + "))"), "2");
  EXPECT_EQ(machine->GetIntValueByName("Changed"), 1);
  EXPECT_EQ(machine->GetValueByName("AtStart"), "");
  Lines("SetGameObjectTrackPointCurrentPointIndexByHandle(" + h + ", 0);");
  EXPECT_EQ(machine->GetIntValueByName("Changed"), 2);
  EXPECT_EQ(machine->GetValueByName("AtStart"), "1");

  // The mode by name without regard to case; the number while the index is
  // a point, 0 once it is not.
  Lines("SetGameObjectTrackPointMovementModeByHandle(" + h + ", 'mmdotracklistloop');");
  EXPECT_EQ(track->MovementMode, TXMovementMode::mmDoTrackListLoop);
  EXPECT_EQ(Line("GetGameObjectTrackPointMovementModeByHandle(" + h + ")"), "mmDoTrackListLoop");
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointMovementModeIntByHandle(" + h + "))"), "2");
  track->CurrentPointIndex = 3;
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointMovementModeIntByHandle(" + h + "))"), "0");
  track->CurrentPointIndex = 1;
  Lines("SetGameObjectTrackPointMovementModeByHandle(" + h + ", 'mmSideways');");
  EXPECT_EQ(track->MovementMode, TXMovementMode::mmNone);

  // Edits: outside the list nothing; inside, the target follows.
  struct Edit {
    std::string call;
    int32_t count;
  };
  const Edit edits[] = {
      {"GameObjectTrackPointInsertByHandle(" + h + ", 4, 9.0, 9.0, 9.0)", 3},
      {"GameObjectTrackPointInsertByHandle(" + h + ", -1, 9.0, 9.0, 9.0)", 3},
      {"GameObjectTrackPointDeleteByHandle(" + h + ", 3)", 3},
      {"GameObjectTrackPointSetByHandle(" + h + ", 3, 9.0, 9.0, 9.0)", 3},
      {"GameObjectTrackPointInsertByHandle(" + h + ", 3, 4.0, 0.0, 4.0)", 4},
      {"GameObjectTrackPointSetByHandle(" + h + ", 1, 5.0, 0.5, 6.0)", 4},
      {"GameObjectTrackPointDeleteByHandle(" + h + ", 0)", 3},
  };
  for (const Edit& e : edits) {
    Lines(e.call + ";");
    EXPECT_EQ(track->GetPointCount(), e.count) << e.call;
  }
  // The current index 1 now names the point (3, 0, 3): the target.
  EXPECT_FLOAT_EQ(track->Target.x, 3);
  Lines("GameObjectTrackPointSetByHandle(" + h + ", 1, 7.0, 0.0, 8.0);");
  EXPECT_FLOAT_EQ(track->Target.x, 7);
  EXPECT_FLOAT_EQ(track->Target.z, 8);

  // Animation names and the two option flags (the raycast one stored
  // inverted).
  Lines("SetGameObjectTrackPointAnimationNamesByHandle(" + h +
        ", 'walk', 'stand');\n"
        "SetGameObjectTrackPointUseAnimationCyclesByHandle(" +
        h +
        ", True);\n"
        "SetGameObjectTrackPointRaycastArrow(" +
        h + ", False);");
  EXPECT_EQ(Line("GetGameObjectTrackPointAnimationNameMoveByHandle(" + h +
                 ") + ' ' + "
                 "GetGameObjectTrackPointAnimationNameStandByHandle(" +
                 h + ")"),
            "walk stand");
  EXPECT_TRUE(track->Options & TXMovingTrackPoint::UseAnimationCyclesBit);
  EXPECT_TRUE(track->Options & TXMovingTrackPoint::NoArrowRaycastBit);
  EXPECT_EQ(Line("BoolToStr(GetGameObjectTrackPointRaycastArrow(" + h + "))"), Line("BoolToStr(False)"));
  EXPECT_EQ(Line("BoolToStr(GetGameObjectTrackPointRaycastArrow(0))"), Line("BoolToStr(True)"));
}

// Objects without a track of their own share the default: a setter gives
// the object its own first, so no other object changes.
TEST_F(SampleObjects, TrackSettersGiveTheObjectItsOwnTrackFirst) {
  TXGameObject first, second;
  ASSERT_FALSE(first.HasOwnTrackPoint());
  ASSERT_FALSE(second.HasOwnTrackPoint());
  const float defaultStep = TrackOf(&second)->MoveStep;
  EXPECT_EQ(Line("FloatToStr(GetGameObjectTrackPointMoveStepByHandle(" + H(&first) + "))"),
            Line("FloatToStr(" + std::to_string(defaultStep) + ")"));
  EXPECT_FALSE(first.HasOwnTrackPoint()) << "a getter reads the shared one";

  Lines("SetGameObjectTrackPointMoveStepByHandle(" + H(&first) +
        ", 0.75);\n"
        "SetGameObjectTrackPointTurnStepByHandle(" +
        H(&first) +
        ", 12.0);\n"
        "SetGameObjectTrackPointMoveStepIntervalByHandle(" +
        H(&first) +
        ", 40);\n"
        "SetGameObjectEpsilonDistanceByHandle(" +
        H(&first) +
        ", 0.2);\n"
        "SetGameObjectEpsilonAngleByHandle(" +
        H(&first) +
        ", 3.0);\n"
        "GameObjectTrackPointAddByHandle(" +
        H(&first) + ", 1.0, 2.0, 3.0);");
  ASSERT_TRUE(first.HasOwnTrackPoint());
  const TXMovingTrackPoint* own = TrackOf(&first);
  EXPECT_FLOAT_EQ(own->MoveStep, 0.75f);
  EXPECT_FLOAT_EQ(own->TurnStep, 12);
  EXPECT_EQ(own->MoveStepInterval, 40);
  EXPECT_FLOAT_EQ(own->EpsilonDistance, 0.2f);
  EXPECT_FLOAT_EQ(own->EpsilonAngle, 3);
  EXPECT_EQ(own->GetPointCount(), 1);
  EXPECT_FALSE(second.HasOwnTrackPoint());
  EXPECT_FLOAT_EQ(TrackOf(&second)->MoveStep, defaultStep);
  EXPECT_EQ(TrackOf(&second)->GetPointCount(), 0);
  // Without an object the tolerances read 1.0.
  EXPECT_EQ(Line("FloatToStr(GetGameObjectEpsilonDistanceByHandle(0) + GetGameObjectMyEpsilonAngle())"), "2");
}

// Following: the settings land on the object's own track; the follow
// points are made on the first one; a negative flagman index follows none,
// and the index reads -1 without an object.
TEST_F(SampleObjects, FollowSettingsPointsAndTheFlagmanFromScripts) {
  TXGameObject follower;
  const std::string h = H(&follower);
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointFollowTheFlagmanPointIndexByHandle(" + h + "))"), "-1");
  Lines("SetGameObjectTrackPointFollowAutoMovement(" + h + ", True);\n" + "SetGameObjectTrackPointFollowMinMoveStep(" +
        h + ", 0.25);\n" + "SetGameObjectTrackPointFollowMaxMoveStep(" + h + ", 2.5);\n" +
        "SetGameObjectTrackPointFollowMinTurnStep(" + h + ", 1.5);\n" + "SetGameObjectTrackPointFollowMaxTurnStep(" +
        h + ", 20.0);\n" + "SetGameObjectTrackPointFollowMoveMaxRange(" + h + ", 8.0);\n" +
        "SetGameObjectTrackPointFollowAnimMove(" + h + ", 'walk');\n" + "SetGameObjectTrackPointFollowAnimStand(" + h +
        ", 'stand');\n" + "GameObjectTrackPointAddFollowPointByHandle(" + h + ", 1.0, 0.0, 2.0);\n" +
        "GameObjectTrackPointAddFollowPointByHandle(" + h + ", 3.0, 0.0, 4.0);\n" +
        "SetGameObjectTrackPointFollowTheFlagmanByHandle(" + h + ", 1);");
  ASSERT_TRUE(follower.HasOwnTrackPoint());
  const TXMovingTrackPoint* track = TrackOf(&follower);
  EXPECT_TRUE(track->FollowAutoMovement);
  EXPECT_FLOAT_EQ(track->FollowMinMoveStep, 0.25f);
  EXPECT_FLOAT_EQ(track->FollowMaxMoveStep, 2.5f);
  EXPECT_FLOAT_EQ(track->FollowMinTurnStep, 1.5f);
  EXPECT_FLOAT_EQ(track->FollowMaxTurnStep, 20);
  EXPECT_FLOAT_EQ(track->FollowMoveMaxRange, 8);
  EXPECT_EQ(track->FollowAnimMove, "walk");
  EXPECT_EQ(track->FollowAnimStand, "stand");
  EXPECT_EQ(track->FollowPointCount(), 2);
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointFollowTheFlagmanPointIndexByHandle(" + h + "))"), "1");
  Lines("SetGameObjectTrackPointFollowTheFlagmanByHandle(" + h +
        ", -7);\nGameObjectTrackPointClearFollowPointsByHandle(" + h + ");");
  EXPECT_EQ(track->FlagmanIndex, -1);
  EXPECT_EQ(track->FollowPointCount(), 0);
  EXPECT_EQ(Line("IntToStr(GetGameObjectTrackPointFollowTheFlagmanPointIndexByHandle(0))"), "-1");
}

TEST_F(SampleObjects, TrackSettingsReadPointsDirectionsAndTheExtraPoint) {
  const std::string h = H(ranger);
  Lines("GameObjectTrackPointClearByHandle(" + h + ");\nGameObjectTrackPointAddByHandle(" + h +
        ", 0.0, 0.0, 0.0);\nGameObjectTrackPointAddByHandle(" + h +
        ", 0.0, 0.0, 4.0);\n"
        "SetGameObjectTrackPointCurrentPointIndexByHandle(" +
        h + ", 0);");
  TXMovingTrackPoint* track = TrackOf(ranger);
  ASSERT_NE(track, nullptr);
  track->CurrentPointIndex = 0;
  // At the first point the direction is (1, 0, 0); at the second the
  // segment's.
  EXPECT_EQ(Line("FloatToStr(GetGameObjectTrackPointCurrentPointDirectionXByHandle(" + h + "))"), "1");
  track->CurrentPointIndex = 1;
  EXPECT_EQ(Line("FloatToStr(GetGameObjectTrackPointCurrentPointDirectionZByHandle(" + h + "))"), "1");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectTrackPointIndexDirectionXByHandle(" + h + ", 5))"), "1");
  // An index at the count leaves the var parameters.
  EXPECT_EQ(Lines("var x, y, z: Float;\nx := 5.0; y := 6.0; z := 7.0;\n"
                  "GetGameObjectTrackPointCoordsByIndexByHandle(" +
                  h +
                  ", 2, x, y, z);\n"
                  "ConsoleWriteln(FloatToStr(x + y + z));\n"
                  "GetGameObjectTrackPointCoordsByIndexByHandle(" +
                  h +
                  ", 1, x, y, z);\n"
                  "ConsoleWriteln(FloatToStr(x + y + z));"),
            (std::vector<std::string>{"18", "4"}));
  // Standing: no distance to the end.
  track->MovementMode = TXMovementMode::mmNone;
  track->MoveDistanceToEnd = 3;
  EXPECT_EQ(Line("FloatToStr(GameObjectGetTrackPointMoveDistanceToEndByHandle(" + h + "))"), "0");

  // The extra point: set, the target follows while it is enabled.
  Lines("SetGameObjectTrackPointExtPoint(" + h + ", 9.0, 1.0, -2.0);\nSetGameObjectTrackPointExtPointEnabled(" + h +
        ", True);");
  EXPECT_FLOAT_EQ(track->Target.x, 9);
  EXPECT_FLOAT_EQ(track->Target.z, -2);
  Lines("SetGameObjectTrackPointExtPoint(" + h + ", 3.0, 1.0, 5.0);");
  EXPECT_FLOAT_EQ(track->Target.x, 3);

  // An unknown preset leaves none.
  Lines("SetGameObjectTrackPointCurrentPresetByHandle(" + h + ", 'NoSuchPreset');");
  EXPECT_EQ(track->CurrentPreset, nullptr);
  EXPECT_EQ(Line("GetGameObjectTrackPointCurrentPresetByHandle(" + h + ")"), "");

  // A child takes its parent's track: none of its own while the parent
  // holds the default, a copy once the parent has its own.
  TXGameObject parent;
  auto* child = parent.CreateChild<TXGameObject>();
  child->MakeOwnTrackPoint();
  Lines("AssignTrackPointFromParent(" + H(child) + ");");
  EXPECT_FALSE(child->HasOwnTrackPoint());
  Lines("GameObjectTrackPointAddByHandle(" + H(&parent) + ", 1.0, 2.0, 3.0);\nAssignTrackPointFromParent(" + H(child) +
        ");");
  ASSERT_TRUE(child->HasOwnTrackPoint());
  EXPECT_NE(child->TrackPoint(), parent.TrackPoint());
  EXPECT_EQ(child->TrackPoint()->GetPointCount(), 1);
}

// End to end: the ranger lays a track of four points from its own state
// and bounces along it on the frame clock; its watching state reads the
// current index back.
TEST_F(SampleObjects, TheRangerBouncesAlongTheTrackItsStateLaid) {
  project->SetMode(TXProjectMode::pmRun);
  const TVec3f p = ranger->Position().GetAsAffine();
  std::string lay = "GameObjectMyTrackPointClear();\n";
  for (int i = 1; i <= 4; ++i)
    lay += "GameObjectMyTrackPointAdd(" + std::to_string(p.x + 2.0f * float(i)) + ", " + std::to_string(p.y) + ", " +
           std::to_string(p.z) + ");\n";
  lay +=
      "SetGameObjectMyTrackPointAnimationNames('walk', 'stand');\n"
      "SetGameObjectMyTrackPointMoveStep(0.5);\n"
      "SetGameObjectMyTrackPointMovementMode('mmDoTrackListBounceForward');\n"
      "SetGameObjectMyTrackPointCurrentPointIndex(0);\n"
      "GameObjectMySwitchToState('Watch');";
  AddState(ranger, "Lay", lay);
  AddState(ranger, "Watch",
           "var h, i: Integer;\n"
           "h := GetGameObjectMyHandle();\n"
           "i := GetGameObjectMyTrackPointCurrentPointIndex();\n"
           "if GetGameObjectIntValueByHandle(h, 'Last') <> i then\n"
           "begin\n"
           "  SetGameObjectIntValueByHandle(h, 'Last', i);\n"
           "  SetGameObjectValueByHandle(h, 'Seen', GetGameObjectValueByHandle(h, 'Seen') + IntToStr(i));\n"
           "end;");
  TXStateMachine* machine = ranger->GetStateMachine();
  // Its machine runs whether or not a view has drawn it.
  ranger->GetStateMachineProperty()->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
  machine->SetValueByName("Last", "-1");
  machine->SetValueByName("Seen", "");
  ranger->SetStateMachineInterval(50);
  ranger->ExecuteStateNow("Lay");
  ASSERT_EQ(TrackOf(ranger)->GetPointCount(), 4);
  for (int i = 0; i < 1200 && machine->GetValueByName("Seen").size() < 7; ++i) Frame(0.05);
  EXPECT_EQ(machine->GetValueByName("Seen").substr(0, 7), "0123210");
}

}  // namespace
