// Scenarios: fixture groups whose flagged states become group actions
// while the current scenario records, playing them back on the players'
// frame step with the scenario state run as real script, immediate play,
// the choice of the current scenario, the camera and track actions on a
// real camera list and track list, and the text form of an action.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "players_fixture.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/players/scenarios.h"

namespace engine {
namespace {

using namespace engine::test;

// Runs group states, frames and direct calls against a scenario list, then checks the actions that
// appear or play. In recording, running a flagged state adds a group action to the scenario; in
// playing, each frame step adds time until the next action is due, and that action sets the
// group's order and state. The fixture's tests share one current scenario, a group for each of two
// players, and counters bumped by the list's two events. The scenario's mode has to be set before
// a state is run or a frame is stepped. Actions are compared through the bytes they write to a
// stream.
std::string Written(const TXAction& action) {
  TMemoryStream stream;
  action.WriteToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Both groups are called G1 under different players, so a group is only identified by player name
// and group name together.
class Scenarios : public PlayersOn<ScriptFolderTest> {
 protected:
  void SetUp() override {
    PlayersOn<ScriptFolderTest>::SetUp();
    red = players.AddPlayer();
    red->PlayerName = "Red";
    blue = players.AddPlayer();
    blue->PlayerName = "Blue";
    guard = Group(red);
    escort = Group(blue);
    list = &players.ScenarioList();
    // The cue counts its own runs in the script variable Cues, which reads 1 after the first run,
    // so a test can tell how often a cue ran.
    list->StateMachine().AddScriptState("Cue", "SetIntValueByName('Cues', GetIntValueByName('Cues') + 1);");
    // The counters only grow, so a test that compares several rounds has to set them back itself,
    // as the immediate-play test does with played.
    list->OnCurrentScenarioRecordingActionEvent = [this](TXScenario*) { ++recorded; };
    list->OnCurrentScenarioPlayingActionEvent = [this](TXScenario*) { ++played; };
    scenario = list->AddScenario();
    scenario->ScenarioName = "Battle";
    list->SetCurrentScenario(scenario);
  }
  void TearDown() override {
    list->Clear();
    list->StateMachine().Clear();
    PlayersOn<ScriptFolderTest>::TearDown();
  }
  // A group whose "March" and "Halt" carry the record flag and "Idle" not.
  FixtureGroup* Group(TXPlayer* player) {
    // Idle is selected last, so a later March or Halt shows as a change of state.
    FixtureGroup* group = AddGroup(player, 0, 0);
    for (const char* state : {"March", "Halt", "Idle"}) group->Machine.AddScriptState(state);
    for (const char* state : {"March", "Halt"}) group->Machine.StateByName(state)->Flags = sfScenarioRecord;
    group->Machine.SelectStateByName("Idle");
    return group;
  }
  void Frame(double seconds) {
    // The step and the absolute time are advanced together and must agree; Frame(0) is a valid
    // step in which no time passes.
    now += seconds;
    players.ProgressFrame({seconds, now});
  }
  // Gives null when the action is of another kind. The callers dereference the result directly, so
  // they check the action count first or know what they added.
  TXActionGroup* GroupAction(int32_t index) { return dynamic_cast<TXActionGroup*>(scenario->GetActionAt(index)); }

  TXPlayer *red = nullptr, *blue = nullptr;
  FixtureGroup *guard = nullptr, *escort = nullptr;
  TXScenarioList* list = nullptr;
  // Made by the list and not to be used after list->Clear().
  TXScenario* scenario = nullptr;
  int recorded = 0, played = 0;
  double now = 0;
};

TEST_F(Scenarios, FlaggedGroupStatesAreRecordedWithTheScaledTimeBetweenThem) {
  list->SetCurrentScenarioProgressMode(TXScenarioProgressMode::spmRecording);
  // The order and the variables are set before the run because the action takes them over at that
  // moment.
  guard->Order.MinX = 4;
  guard->Order.GridFormat = TXGridFormat::gfWedge;
  guard->Order.StateTargetObject = escort;
  guard->Machine.SetValueByName("Speed", "3");
  guard->RunStateByName("March");
  ASSERT_EQ(scenario->GetActionCount(), 1);
  // Six frames of 0.5 s make the 3 s expected as the second action's DeltaTime; the first has 0
  // because no frame came before it.
  for (int i = 0; i < 6; ++i) Frame(0.5);
  guard->RunStateByName("Halt");
  ASSERT_EQ(scenario->GetActionCount(), 2);
  EXPECT_DOUBLE_EQ(GroupAction(0)->DeltaTime, 0);
  EXPECT_DOUBLE_EQ(GroupAction(1)->DeltaTime, 3);
  // Each recorded action takes the time gathered so far, so the scenario's own count starts again
  // from 0.
  EXPECT_DOUBLE_EQ(scenario->DeltaTime(), 0);
  EXPECT_EQ(recorded, 2);

  const TXActionGroup* halt = GroupAction(1);
  EXPECT_EQ(halt->GroupName, "G1");
  EXPECT_EQ(halt->PlayerName, "Red");
  EXPECT_EQ(halt->SMStateName, "Halt");
  ASSERT_EQ(halt->SMVariables.Count(), 1);
  EXPECT_EQ(halt->SMVariables[0], "Speed=3");
  // The target is stored by names, not as a pointer: a group fills the player and group names and
  // leaves the custom name empty.
  EXPECT_EQ(halt->StateTargetObjectPlayerName, "Blue");
  EXPECT_EQ(halt->StateTargetObjectGroupName, "G1");
  EXPECT_EQ(halt->StateTargetObjectCustomName, "");
  EXPECT_FLOAT_EQ(halt->Order.MinX, 4);
  EXPECT_EQ(halt->Order.GridFormat, TXGridFormat::gfWedge);
  EXPECT_FALSE(scenario->RecordingAction()) << "the recording ends with the run";

  // The time runs at the clock's interval factor.
  clock.SetSpeedFactor(2 * clock.GetNormalSpeedFactor());
  // One second at twice the normal speed is recorded as 2 s.
  Frame(1);
  escort->RunStateByName("March");
  EXPECT_DOUBLE_EQ(GroupAction(2)->DeltaTime, 2);
  clock.SetSpeedFactor(clock.GetNormalSpeedFactor());

  // A state without the flag is never recorded.
  guard->RunStateByName("Idle");
  EXPECT_EQ(scenario->GetActionCount(), 3);

  // A run inside a recorded run is not recorded; the next one is again.
  guard->OnRun = [this] { escort->RunStateByName("Halt"); };
  // Guard's run opens an action, and escort's Halt falls inside it, so the count goes from 3 to 4
  // and not to 5.
  guard->RunStateByName("March");
  guard->OnRun = nullptr;
  ASSERT_EQ(scenario->GetActionCount(), 4);
  EXPECT_EQ(GroupAction(3)->GroupName, "G1");
  EXPECT_EQ(GroupAction(3)->PlayerName, "Red");
  EXPECT_EQ(escort->RunStates.back(), "Halt") << "the inner run itself happened";
  // The same call that was skipped inside guard's run now adds an action, so the skip came from
  // the nesting and not from the state.
  escort->RunStateByName("Halt");
  EXPECT_EQ(scenario->GetActionCount(), 5);

  // Nothing is recorded while the scenario is not recording.
  list->SetCurrentScenarioProgressMode(TXScenarioProgressMode::spmNone);
  guard->RunStateByName("March");
  EXPECT_EQ(scenario->GetActionCount(), 5);
}

TEST_F(Scenarios, PlayingWaitsForEachActionsTimeThenAppliesItsOrderAndRunsItsCue) {
  TXGameObject* flag = space.CreateChild<TXGameObject>();
  flag->SetOwnProperties(std::make_unique<TXProperties>());
  flag->SetIsWorldObject(true);
  flag->SetPlayer(blue);
  flag->Properties()->MainProperty()->Enabled = true;
  flag->SetCustomName("Flag");
  // Playing has to find the flag again by player and custom name, so it must be listed with Blue
  // and named before the run is recorded.
  blue->AddGameObject(flag);

  list->SetCurrentScenarioProgressMode(TXScenarioProgressMode::spmRecording);
  guard->Order.OffsetX = 1.5f;
  guard->Order.StateTargetObject = escort;
  guard->RunStateByName("March");
  for (int i = 0; i < 3; ++i) Frame(1);
  guard->Order.OffsetX = -2;
  guard->Order.StateTargetObject = flag;
  guard->Order.StateTargetPosition = {5, 0, -5, 1};
  guard->RunStateByName("Halt");
  GroupAction(1)->ScenarioStateName = "Cue";
  // A third action for a group that is gone still runs its cue.
  auto* lost = scenario->AddAction<TXActionGroup>();
  lost->PlayerName = "Red";
  lost->GroupName = "Nobody";
  lost->ScenarioStateName = "Cue";
  lost->DeltaTime = 0.5;

  // Order, state and run counter are put back, so whatever the checks below find can only come
  // from playing.
  guard->Order = TXGroupOrder{};
  guard->Machine.SelectStateByName("Idle");
  guard->CurrentStateRuns = 0;
  scenario->StartPlaying();
  // The first action has DeltaTime 0, so a step without any time is enough to play it.
  Frame(0);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(guard->Machine.GetCurrentStateName(), "March");
  EXPECT_EQ(guard->RunStates.back(), "March");
  EXPECT_FLOAT_EQ(guard->Order.OffsetX, 1.5f);
  EXPECT_EQ(guard->Order.StateTargetObject, escort);
  EXPECT_EQ(scenario->GetActionCount(), 3) << "playing records nothing";

  // Five steps give 2.5 s, short of Halt's 3 s; the sixth reaches exactly 3 s, which already
  // counts as due.
  for (int i = 0; i < 5; ++i) Frame(0.5);
  EXPECT_EQ(played, 1) << "2.5 s of the 3";
  Frame(0.5);
  EXPECT_EQ(played, 2);
  EXPECT_EQ(guard->Machine.GetCurrentStateName(), "Halt");
  EXPECT_FLOAT_EQ(guard->Order.OffsetX, -2);
  EXPECT_EQ(guard->Order.StateTargetObject, flag);
  EXPECT_FLOAT_EQ(guard->Order.StateTargetPosition.z, -5);
  EXPECT_EQ(list->StateMachine().GetIntValueByName("Cues"), 1);
  // While a cue runs, the script machine's owner is the action it belongs to.
  EXPECT_EQ(list->StateMachine().OwnerObject, GroupAction(1));

  // The wait is counted from the previous action, so the third one is due 0.5 s after Halt.
  Frame(0.5);
  EXPECT_EQ(played, 3);
  EXPECT_EQ(guard->CurrentStateRuns, 2) << "the lost group's action played nothing of its own";
  EXPECT_EQ(list->StateMachine().GetIntValueByName("Cues"), 2);
  // Playing the last action does not end the playing; the next frame finds no action left and sets
  // the mode to none.
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmPlaying);
  Frame(0.5);
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "the actions ran out";
}

TEST_F(Scenarios, PlayImmediatePlaysTheLeadingImmediateActions) {
  struct Case {
    std::vector<bool> immediate;
    int32_t index;
    TXScenarioProgressMode mode;
  };
  // In the first case actions 0 and 1 play and action 2 stops the walk, so the immediate action 3
  // is not reached. When all four are immediate the index ends at 4, the action count, and the
  // playing ends.
  const Case cases[] = {
      {{true, true, false, true}, 2, TXScenarioProgressMode::spmPlaying},
      {{true, true, true, true}, 4, TXScenarioProgressMode::spmNone},
      {{false, true}, 0, TXScenarioProgressMode::spmPlaying},
      {{}, 0, TXScenarioProgressMode::spmNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Some cases end while still playing, so the scenario is stopped before its actions are
    // removed.
    scenario->StopPlaying();
    scenario->Clear();
    for (bool immediate : c.immediate) {
      TXAction* action = scenario->AddAction<TXAction>();
      action->CanPlayImmediately = immediate;
      // With 100 s to wait and no frame stepped, an action can only have been played by
      // PlayImmediate.
      action->DeltaTime = 100;
    }
    scenario->PlayImmediate();
    EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "only while playing";
    played = 0;
    scenario->StartPlaying();
    scenario->PlayImmediate();
    EXPECT_EQ(scenario->PlayingActionIndex(), c.index);
    EXPECT_EQ(played, c.index);
    EXPECT_EQ(scenario->ScenarioProgressMode(), c.mode);
  }
}

TEST_F(Scenarios, PlayingPercentRoundsHalvesToEven) {
  struct Case {
    int actions, index, percent;
  };
  // The halves are 1 of 8, 12.5 to 12, and 3 of 8, 37.5 to 38. No actions give 0 instead of a
  // division by zero.
  for (const Case& c :
       {Case{4, 1, 25}, Case{3, 1, 33}, Case{3, 2, 67}, Case{8, 1, 12}, Case{8, 3, 38}, Case{0, 0, 0}}) {
    scenario->Clear();
    for (int i = 0; i < c.actions; ++i) scenario->AddAction<TXAction>();
    scenario->SetPlayingActionIndex(c.index);
    EXPECT_EQ(scenario->PlayingPercent(), c.percent) << c.actions << " " << c.index;
  }
  // The last case left no actions, so its index 0 was ignored as well, and the 3 still stands from
  // the case before it: Clear does not reset the index.
  scenario->SetPlayingActionIndex(8);
  EXPECT_EQ(scenario->PlayingActionIndex(), 3) << "outside the actions: ignored";
}

TEST_F(Scenarios, AnotherCurrentScenarioStopsAPlayingOneButNotARecordingOne) {
  TXScenario* other = list->AddScenario();
  other->ScenarioName = "Other";
  scenario->AddAction<TXAction>()->DeltaTime = 10;
  scenario->StartPlaying();
  // Scenario names are matched without regard to case.
  list->SetCurrentScenarioName("OTHER");
  EXPECT_EQ(list->CurrentScenario(), other);
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone);

  other->SetScenarioProgressMode(TXScenarioProgressMode::spmRecording);
  // A selection made from inside a recorded run.
  guard->OnRun = [&] {
    EXPECT_TRUE(other->RecordingAction());
    list->SetCurrentScenario(scenario);
    EXPECT_FALSE(other->RecordingAction());
  };
  guard->RunStateByName("March");
  // The switch closed only the action being recorded: the scenario stays in recording mode and
  // keeps that one action.
  EXPECT_EQ(other->ScenarioProgressMode(), TXScenarioProgressMode::spmRecording);
  EXPECT_EQ(other->GetActionCount(), 1);
  EXPECT_EQ(list->CurrentScenarioProgressMode(), TXScenarioProgressMode::spmNone);

  // Index lookups outside the list give nothing; a cleared list has no
  // current scenario.
  list->SetCurrentScenarioIndex(7);
  // The index is kept as given even when no scenario is there; only the lookups through it come
  // back empty.
  EXPECT_EQ(list->CurrentScenarioIndex(), 7);
  EXPECT_EQ(list->CurrentScenario(), nullptr);
  EXPECT_EQ(list->CurrentScenarioName(), "");
  list->SetCurrentScenarioProgressMode(TXScenarioProgressMode::spmPlaying);  // nothing to set
  EXPECT_EQ(list->GetScenarioAt(-1), nullptr);
  EXPECT_EQ(list->GetScenarioAt(2), nullptr);
  // A valid index is set first, so the -1 afterwards shows that Clear resets it.
  list->SetCurrentScenarioIndex(1);
  list->Clear();
  EXPECT_EQ(list->GetScenarioCount(), 0);
  EXPECT_EQ(list->CurrentScenarioIndex(), -1);
  EXPECT_EQ(list->CurrentScenario(), nullptr);
  list->AddScenario();
  EXPECT_EQ(list->CurrentScenario(), nullptr) << "a new scenario is not current by an old index";
  // The fixture's scenario went with Clear, so the pointer must not be used again.
  scenario = nullptr;
}

TEST_F(Scenarios, CameraAndTrackActionsApplyTheirPresetAndStartTheirTrack) {
  TXCameraList cameras;
  TXCameraTrackList tracks;
  // The host holds plain pointers to these local lists, so they have to be set back to null before
  // the test ends.
  host.cameras = &cameras;
  host.tracks = &tracks;
  cameras.CameraInfoAt(cameras.AddCameraInfo("Gate"))->TargetX = 7;
  tracks.AddTrack()->Name = "Other";
  TXCameraTrack* fly = tracks.AddTrack();
  fly->Name = "Fly";
  for (int i = 0; i < 3; ++i) fly->AddPoint();
  // Point 2, track 0 and the disabled list are starting values that the track action has to
  // change, so each effect can be seen.
  fly->SetCurrentIndex(2);
  tracks.SetCurrentTrackIndex(0);
  tracks.Enabled = false;

  auto* camera = scenario->AddAction<TXActionCamera>();
  camera->CameraName = "gate";
  auto* track = scenario->AddAction<TXActionCameraTrack>();
  track->CameraTrackName = "FLY";
  for (const char* name : {"Nowhere", ""}) {
    TXActionCameraTrack unknown(scenario);
    unknown.CameraTrackName = name;
    unknown.Play();
  }
  EXPECT_EQ(tracks.CurrentTrackIndex(), 0) << "an unknown track starts nothing";
  EXPECT_FALSE(tracks.Enabled);

  scenario->StartPlaying();
  // Both actions keep the default of CanPlayImmediately, which is true, so one call plays them
  // without a frame.
  scenario->PlayImmediate();
  EXPECT_FLOAT_EQ(cameras.CurrentInfo().TargetX, 7);
  EXPECT_EQ(tracks.CurrentTrackIndex(), 1);
  EXPECT_EQ(tracks.GetCurrentTrackName(), "Fly");
  EXPECT_TRUE(tracks.Enabled);
  EXPECT_EQ(fly->CurrentIndex(), 0);
  EXPECT_NE(fly->MovementMode(), TXMovementMode::mmNone) << "the track plays";

  // Without a project's camera list and tracks the actions do nothing of
  // their own.
  host.cameras = nullptr;
  host.tracks = nullptr;
  camera->Play();
  track->Play();
}

TEST_F(Scenarios, ActionsKeepTheirFieldsThroughTheTextForm) {
  auto* group = scenario->AddAction<TXActionGroup>();
  group->DeltaTime = 2.25;
  group->ScenarioStateName = "Cue";
  // False is the opposite of a new action's value, so a load that left the field alone would show.
  group->CanPlayImmediately = false;
  group->GroupName = "G7";
  group->PlayerName = "Red";
  group->SMStateName = "March";
  group->SMVariables.Add("Speed=3");
  group->SMVariables.Add("Mood=grim");
  group->StateTargetObjectPlayerName = "Blue";
  group->StateTargetObjectCustomName = "Flag";
  TXGroupOrder& o = group->Order;
  o.Enabled = false;
  o.StateTargetPosition = {1, 2, 3, 1};
  o.StateTargetArrowAngle = 45;
  o.MinX = 1, o.MinY = 2, o.OffsetX = 3, o.OffsetY = 4, o.Angle = 90, o.StretchFactor = 1.5f;
  o.RandomOffset = o.PermitWidthReflection = o.PermitHeightReflection = o.MakeCollectingPoints = true;
  o.SmoothPointsEnd = o.SmoothPointsStart = o.UseArrowAngle = o.GridNeedDefragmentation = true;
  o.GridCols = 5, o.GridMinCols = 2, o.GridMaxCols = 9, o.GridFormat = TXGridFormat::gfLine;
  o.StretchBrushCols = 6, o.StretchBrushTrgPos = {4, 0, 4}, o.StretchBrushTrgAngle = 30;
  o.StretchBrushHDir = {1, 0, 0}, o.StretchBrushTag = 11;
  auto* camera = scenario->AddAction<TXActionCamera>();
  camera->CameraName = "Gate";
  auto* track = scenario->AddAction<TXActionCameraTrack>();
  track->CameraTrackName = "Fly";

  for (int32_t i = 0; i < scenario->GetActionCount(); ++i) {
    const TXAction* action = scenario->GetActionAt(i);
    SCOPED_TRACE(action->ClassName());
    TKRTParserStruct node;
    action->SaveToNode(node);
    // The copies go into a scenario of their own; added to the looped one, they would raise the
    // count that ends the loop.
    TXScenario copies(list);
    TXAction* copy = copies.AddAction(action->ClassName());
    ASSERT_NE(copy, nullptr);
    copy->LoadFromNode(node);
    // Equal bytes mean equal fields as far as WriteToStream writes them.
    EXPECT_EQ(Written(*copy), Written(*action));
    // Assign copies all but CanPlayImmediately.
    TXAction* assigned = copies.AddAction(action->ClassName());
    assigned->Assign(*action);
    EXPECT_TRUE(assigned->CanPlayImmediately);
    // Set by hand, since the group action's false would otherwise make the two streams differ.
    assigned->CanPlayImmediately = action->CanPlayImmediately;
    EXPECT_EQ(Written(*assigned), Written(*action));
  }

  // Missing keys give zero, False and empty; the target position a point.
  TKRTParserStruct empty;
  TXActionGroup blank(scenario);
  blank.LoadFromNode(empty);
  // Loading overwrites the default true even when the key is absent.
  EXPECT_FALSE(blank.CanPlayImmediately);
  EXPECT_FALSE(blank.Order.Enabled);
  EXPECT_EQ(blank.SMVariables.Count(), 0);
  EXPECT_FLOAT_EQ(blank.Order.StateTargetPosition.w, 1);
  EXPECT_FLOAT_EQ(blank.Order.StretchBrushHDir.x, 0);
  // An unknown class name gives null, so callers that add by name have to check the result.
  EXPECT_EQ(scenario->AddAction("TXActionSound"), nullptr) << "no such kind";
}

}  // namespace
}  // namespace engine
