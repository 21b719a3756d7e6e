// A group's state machine with compiled script states on real players: the
// frame step, runs by name and index inside the scenario's record scope,
// delays, and the orders and targets scripts and the stretch give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "project/players/scenarios.h"
#include "script/gameclock.h"
#include "script/nativebind.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using namespace engine::test;

// Red's groups get a machine whose states note their names.
class GroupStates : public GroupsOn<ScriptFolderTest> {
 protected:
  void SetUp() override {
    GroupsOn<ScriptFolderTest>::SetUp();
    // Note is registered before any state is added, because the state scripts call it.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    // The notes are global and outlive a test, so they are emptied for the counts to start at 0.
    g_scriptNotes.clear();
    // The players' machines share its states: it lives as long as they do.
    for (const char* name : {"Idle", "Gathered", "Later"})
      machine.AddScriptState(name, std::string("Note('") + name + "');");
    // Red gets the machine before the group is created, and Idle is selected last, when there is a
    // machine to select it in.
    red->SetGroupsStateMachine(&machine);
    group = NewGroup();
    group->SelectState("Idle");
  }
  void TearDown() override {
    // The players go first, while the machine their groups use is still alive; as a fixture member
    // it is destroyed only after TearDown.
    players.ClearPlayers();
    GroupsOn<ScriptFolderTest>::TearDown();
  }
  int Count(const std::string& note) const { return ScriptNoteCount(note); }
  TXStateMachine machine;
  TXFormationGroup* group = nullptr;
};

TEST_F(GroupStates, TheFrameStepRunsTheStateOncePerIntervalPassed) {
  group->Interval = 100;
  group->StepStateMachine(0.25, 1);
  EXPECT_EQ(Count("Idle"), 1);
  EXPECT_FLOAT_EQ(group->DeltaTime, 0.5f);
  // This step is eight times as long as the first, yet the missed intervals are not made up for
  // with extra runs.
  group->StepStateMachine(2.0, 1);
  EXPECT_EQ(Count("Idle"), 2) << "at most one run a frame";
  group->StepStateMachine(0.25, 2);
  EXPECT_EQ(Count("Idle"), 3) << "the clock's factor speeds it up";

  group->Enabled = false;
  group->StepStateMachine(5, 1);
  EXPECT_EQ(Count("Idle"), 3) << "disabled: no step";
  // Enabled stops only the frame step; a run by name does not look at it.
  group->ExecuteState("Idle");
  EXPECT_EQ(Count("Idle"), 4) << "but a direct run";
  // The failed lookup also drops the selection: Idle does not stay current, and no script runs.
  group->ExecuteState("Nowhere");
  EXPECT_EQ(group->GetStateMachine()->CurrentState, nullptr) << "an unknown name selects nothing";
  EXPECT_EQ(Count("Idle"), 4);
}

TEST_F(GroupStates, DelaysFirePendingOnesAndRunAtZero) {
  // Time 0 runs inside the call, so the note is there without a countdown having to elapse.
  group->DelayExecuteState("Later", 0);
  EXPECT_EQ(Count("Later"), 1) << "time 0 runs at once";
  group->DelayExecuteState("Later", 2);
  // The countdown is kept by the player, while the group holds the delay's time and state.
  EXPECT_EQ(red->GetGroupCountdownCount(), 1);
  EXPECT_FLOAT_EQ(group->DirectDelayExecuteTime, 2);
  // The pending Later runs now, which makes 2, and nothing is queued in its place: no countdown is
  // left and the time is back to -1, the mark for none.
  group->DelayExecuteState("Nowhere", 1);
  EXPECT_EQ(Count("Later"), 2) << "an unknown name only fires the pending delay";
  EXPECT_EQ(red->GetGroupCountdownCount(), 0);
  EXPECT_FLOAT_EQ(group->DirectDelayExecuteTime, -1);
  group->DelayExecuteState("Gathered", 3);
  // A group holds one delay at a time. Gathered runs now instead of after its 3, and Later takes
  // the slot.
  group->DelayExecuteState("Later", 3);
  EXPECT_EQ(Count("Gathered"), 1) << "a new delay fires the pending one first";
  EXPECT_EQ(group->DirectDelayExecuteState, group->GetStateMachine()->IndexOfState("Later"));
  // Cancelling takes the countdown from the player and sets the state index back to -1 as well.
  group->CancelDelayExecuteState();
  EXPECT_EQ(red->GetGroupCountdownCount(), 0);
  EXPECT_EQ(group->DirectDelayExecuteState, -1);
}

// A run by name while the player's scenario records is recorded first and
// the record mark cleared after; the frame step runs the state unrecorded.
TEST_F(GroupStates, RunsByNameAreRecordedWhileTheScenarioRecords) {
  TXScenarioList& list = players.ScenarioList();
  TXScenario* scenario = list.AddScenario();
  list.SetCurrentScenario(scenario);
  // Recording needs three things: a current scenario, this mode, and the flag on the state, which
  // the next line sets.
  list.SetCurrentScenarioProgressMode(TXScenarioProgressMode::spmRecording);
  group->GetStateMachine()->StateByName("Gathered")->Flags = sfScenarioRecord;
  group->ExecuteState("Gathered");
  EXPECT_EQ(Count("Gathered"), 1);
  ASSERT_EQ(scenario->GetActionCount(), 1);
  EXPECT_FALSE(scenario->RecordingAction()) << "the mark is cleared after the run";
  // Each run by name adds an action of its own, even when the state is the one recorded just
  // before.
  group->ExecuteState("Gathered");
  EXPECT_EQ(scenario->GetActionCount(), 2);
  group->ExecuteState("Idle");
  EXPECT_EQ(scenario->GetActionCount(), 2) << "a state without the flag";
  // Selecting on the machine itself does not run the state: the third note comes from the step
  // below, after two runs by name.
  group->GetStateMachine()->SelectStateByName("Gathered");
  group->Interval = 100;
  group->StepStateMachine(0.25, 1);
  EXPECT_EQ(Count("Gathered"), 3);
  EXPECT_EQ(scenario->GetActionCount(), 2) << "the frame step is not recorded";
  list.Clear();
}

TEST_F(GroupStates, StretchAppliesTargetsBeforeItsGate) {
  std::vector<TXGameObject*> m = Members(group, 4);
  group->StretchPosition = {3, 0, 4};
  group->StretchArrowAngle = 30;
  group->StretchCols = 0;
  // The gate refuses, but the target position and angle are taken over before it is asked; only
  // the grid waits for its consent.
  records.allow = false;
  group->ApplyStretch();
  EXPECT_FLOAT_EQ(group->StateTargetPosition.x, 3);
  EXPECT_FLOAT_EQ(group->StateTargetArrowAngle, 30);
  EXPECT_EQ(group->GameObjectsGrid().GridRows(), 0) << "refused: no rebuild";
  records.allow = true;
  group->ApplyStretch();
  // Zero columns are raised to 1, which puts the 4 members into 4 rows.
  EXPECT_EQ(group->GameObjectsGrid().GridCols(), 1) << "at least one column";
  EXPECT_EQ(group->GameObjectsGrid().GridRows(), 4);
  // The refused request was asked too, so there is one entry for each call.
  EXPECT_EQ(records.asked, (std::vector<std::string>{"stretch", "stretch"}));
  group->StretchCols = 2;
  // Computed from the proposal alone, 4 members in 2 columns, while the grid still has the 1 x 4
  // layout applied before.
  EXPECT_EQ(group->GetStretchRows(), 2) << "the rows of the proposed columns";
  (void)m;
}

TEST_F(GroupStates, TrackPositionsAskTheirGatesAndReadBack) {
  group->FormationDirection = {0, 0, 1};
  TVec3f d = group->GetTrackTargetDirection(true);
  EXPECT_FLOAT_EQ(d.z, 1) << "empty list: the formation's direction";
  group->StretchPosition = {1, 5, 2};
  group->StretchArrowAngle = 90;
  group->StretchCols = 3;
  // The new position takes its place, angle and columns from the current stretch, so these have to
  // be set first.
  group->AddTrackPosition();
  // The gate is asked before the index is checked, which is why "delete 4" appears in the list
  // below.
  group->DeleteTrackPosition(4);
  EXPECT_EQ(group->GetTrackPositionCount(), 1) << "out of range: asked, then nothing";
  TVec3f p;
  EXPECT_TRUE(group->GetTrackPosition(0, p));
  EXPECT_FLOAT_EQ(p.x, 1);
  // The height of 5 is not kept: a track position reads back on the ground plane.
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, 2);
  EXPECT_FALSE(group->GetTrackPosition(1, p));
  EXPECT_FLOAT_EQ(group->GetTrackAngle(0), 90);
  EXPECT_EQ(group->GetTrackCols(0), 3);
  // 90 + 180 = 270 degrees, whose sine and cosine give x = -1 and z = 0.
  d = group->GetTrackTargetDirection(true);
  EXPECT_NEAR(d.x, -1, 1e-6f) << "the angle plus 180 degrees";
  EXPECT_NEAR(d.z, 0, 1e-6f);
  records.allow = false;
  group->ClearTrackPositions();
  EXPECT_EQ(group->GetTrackPositionCount(), 1);
  // Only the three changing calls ask a gate, the refused clear included; the reads in between
  // left no entry.
  EXPECT_EQ(records.asked, (std::vector<std::string>{"add", "delete 4", "clear"}));

  // The group keeps the new action and hands it out to be filled; the value set here is read back
  // through GetAction.
  TXStateMachineStack* action = group->AddAction();
  action->SetValueByName("Kind", "Charge");
  EXPECT_EQ(group->GetActionsCount(), 1);
  EXPECT_EQ(group->GetAction(0)->GetValueByName("Kind"), "Charge");
  EXPECT_EQ(group->GetAction(1), nullptr);
  group->RemoveAction(0);
  EXPECT_EQ(group->GetActionsCount(), 0);
}

// A march whose collecting points name no state: the members move on
// together and the group keeps running the state it ran.
TEST_F(GroupStates, ACollectingPointWithoutAStateKeepsTheGroupsState) {
  std::vector<TXGameObject*> m = Members(group, 2);
  for (TXGameObject* o : m) {
    auto* track = new TXMovingTrackPoint(o);
    // The object takes over the track, so the test does not delete it.
    o->SetOwnTrackPoint(track);
    for (int i = 0; i < 4; ++i) track->AddPoint({float(i), 0, 0});
    track->SetPointTag(1, 7);
    // Both members are on their way to point 1, the one tagged 7.
    track->CurrentPointIndex = 1;
  }
  group->StateCollectingPointReached = "";
  // Set by hand as if the other member had already reported; the next report makes 2 of 2 and
  // completes the collecting.
  group->CollectingCount = 1;
  group->MemberReachedCollectingPoint(m[1], 7);
  EXPECT_EQ(group->CollectingCount, 0) << "all stood at the point";
  EXPECT_EQ(group->GetStateMachine()->GetCurrentStateName(), "Idle");
  group->Interval = 100;
  // The count of 1 below comes from this step alone, so reaching the point did not run Idle by
  // itself.
  group->StepStateMachine(0.25, 1);
  EXPECT_EQ(Count("Idle"), 1) << "the state still runs";
}

TEST_F(GroupStates, MembersPassingACollectingPointMoveOnTogether) {
  std::vector<TXGameObject*> m = Members(group, 2);
  std::vector<TXMovingTrackPoint*> tracks;
  for (TXGameObject* o : m) {
    auto* track = new TXMovingTrackPoint(o);
    o->SetOwnTrackPoint(track);
    for (int i = 0; i < 4; ++i) track->AddPoint({float(i), 0, 0});
    track->SetPointTag(1, 7);
    track->CurrentPointIndex = 2;  // both have passed the tagged point
    tracks.push_back(track);
  }
  group->StateCollectingPointReached = "Gathered";
  group->CollectingCount = 0;
  // One of two members has reported, so the group goes on waiting and runs nothing.
  group->MemberReachedCollectingPoint(m[0], 7);
  EXPECT_EQ(group->CollectingCount, 1);
  EXPECT_EQ(Count("Gathered"), 0);
  // A member that leaves uncounts.
  TXGameObject* extra = Member();
  group->AddGameObject(extra);
  group->CollectingCount = 1;
  // M[1] is at index 2, past the tagged point 1, so its leaving takes back one count: 1 becomes 0.
  // Otherwise the group would wait with a count that no member stands for.
  group->RemoveGameObject(m[1]);
  EXPECT_EQ(group->CollectingCount, 0) << "it stood at the collecting point";
  group->AddGameObject(m[1]);
  // The group is back to its two members with tracks, so one counted and one reporting make it
  // complete.
  group->RemoveGameObject(extra);
  group->CollectingCount = 1;
  // Both tracks are set back to the tagged point; left at 2, they could not show that the group
  // moved them on.
  tracks[0]->CurrentPointIndex = 1;
  tracks[1]->CurrentPointIndex = 1;
  group->MemberReachedCollectingPoint(m[1], 7);
  EXPECT_EQ(Count("Gathered"), 1);
  EXPECT_EQ(group->CollectingCount, 0);
  // Both indexes name the track point that carries the tag, not the tag's value 7.
  EXPECT_EQ(group->CollectingIndex(), 1);
  EXPECT_EQ(group->AlignIndex(), 1);
  // M[0] moves on as well, although only m[1] reported in this call.
  for (TXMovingTrackPoint* t : tracks) EXPECT_EQ(t->CurrentPointIndex, 2) << "on from the tagged point";

  group->CollectingCount = 1;
  // Members already counted are not left waiting: the state runs as if the rest had come, and no
  // further collecting points are made.
  group->CancelCollecting();
  EXPECT_EQ(Count("Gathered"), 2) << "cancelling while members are counted runs it once";
  EXPECT_FALSE(group->MakeCollectingPoints);
  // Nobody is counted any more, so a repeated cancel runs nothing.
  group->CancelCollecting();
  EXPECT_EQ(Count("Gathered"), 2);
}

}  // namespace
}  // namespace engine
