// Scripts read and set the game clock, play the players' scenarios and give
// the running state's object its inertia; on the sample game's start map
// (sample_objects.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "behaviours/physics/inertia.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/players/scenarios.h"
#include "scene/tree/behaviours.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

using namespace engine;

namespace {

// Fixture for tests that compare two views of the same state: a script expression evaluated
// through Line or Lines, and the C++ object it should have changed. Scripts started that way have
// no owner object; tests that need an owner set OwnerObject on a state machine themselves.
class ClockScripts : public test::SampleObjects {
 protected:
  TXDateTimeManager& Clock() const { return *project->DateTimeManager(); }
  // Goes through text: the script prints the value with FloatToStr and std::stof reads it back.
  // Precision is therefore limited to the printed digits, and output that does not start with a
  // number throws and fails the test.
  float Number(const std::string& expression) { return std::stof(Line("FloatToStr(" + expression + ")")); }
  // Counts instead of stopping at the first match, so a behaviour added twice shows as 2. The
  // dynamic_cast picks inertia out of a list that can hold other kinds of behaviour.
  static int InertiaCount(TKRTBaseSceneObject& o) {
    int count = 0;
    TKRTBehaviours& behaviours = o.GetBehaviours();
    for (int32_t i = 0; i < behaviours.Count(); ++i)
      if (dynamic_cast<TKRTBInertia*>(behaviours.GetItem(i))) ++count;
    return count;
  }
};

// ---------------------------------------------------------------------------
// Clock

TEST_F(ClockScripts, ClockPartsAndSpeed) {
  // Clock() dereferences the manager without a check, so a missing one has to stop the test here.
  ASSERT_NE(project->DateTimeManager(), nullptr);
  Lines("SetYear(1250); SetMonth(3); SetDay(21); SetHour(6); SetMinute(30); SetSecond(15);");
  EXPECT_EQ(Clock().GetYear(), 1250);
  EXPECT_EQ(Clock().GetHour(), 6);
  // IntToStr pads nothing, so March reads as 3 and not 03.
  EXPECT_EQ(Line("IntToStr(GetYear()) + '-' + IntToStr(GetMonth()) + '-' + IntToStr(GetDay()) + ' ' + "
                 "IntToStr(GetHour()) + ':' + IntToStr(GetMinute()) + ':' + IntToStr(GetSecond())"),
            "1250-3-21 6:30:15");
  Lines("SetMonth(13); SetDay(0);");  // no such date: the clock keeps its parts
  // Both bad values are refused and the parts set above remain, month 3 and day 21.
  EXPECT_EQ(Line("IntToStr(GetMonth()) + ' ' + IntToStr(GetDay())"), "3 21");

  Clock().Reset();  // the sample map runs its clock faster
  EXPECT_FLOAT_EQ(Number("GetTimeSpeedFactor()"), 200.0f) << "a clock never set runs at 200";
  // The rows run in order on one clock, so each expectation depends on the row before. 400 is
  // taken, 0 and -5 are refused and leave 400 standing, then 50.5 shows that a fraction is kept
  // and that the clock still accepts values after a refusal.
  const struct {
    const char* factor;
    float expected;
  } speeds[] = {{"400", 400}, {"0", 400}, {"-5", 400}, {"50.5", 50.5f}};
  for (const auto& s : speeds) {
    Lines(std::string("SetTimeSpeedFactor(") + s.factor + ");");
    EXPECT_FLOAT_EQ(Number("GetTimeSpeedFactor()"), s.expected) << s.factor;
  }

  // Switching off comes first, so the True read at the end can only come from the second call.
  Lines("SetDateTimeManagerEnabled(False);");
  EXPECT_FALSE(Clock().Enabled);
  EXPECT_EQ(Line("BoolToStr(GetDateTimeManagerEnabled)"), "False");
  Lines("SetDateTimeManagerEnabled(True);");
  EXPECT_TRUE(Clock().Enabled);
}

TEST_F(ClockScripts, GameTimeGrowsWithUnpausedFramesAtTheClocksSpeed) {
  // Game time advances by the ratio of the two factors, 400 / 200 = 2 per second of frame time.
  // Ten frames of 1.0 must therefore add 20.
  Clock().SetNormalSpeedFactor(200);
  Lines("SetTimeSpeedFactor(400);");
  // Only the growth is compared, so the test does not depend on how much game time has already
  // passed.
  const float start = Number("GetGameTime()");
  for (int i = 0; i < 10; ++i) Frame(1.0);
  EXPECT_NEAR(Number("GetGameTime()") - start, 20.0f, 1e-3f);
  // This one follows the cadencer's own time, not the game time that the clock's speed has scaled.
  EXPECT_NEAR(Number("GetCurrentTime()"), float(project->Cadencer().CurrentTime), 1e-3f);

  // Frames are still stepped below, so it is the pause alone that must hold game time still.
  project->Cadencer().Paused = true;
  const float paused = Number("GetGameTime()");
  for (int i = 0; i < 5; ++i) Frame(1.0);
  EXPECT_FLOAT_EQ(Number("GetGameTime()"), paused);
}

// ---------------------------------------------------------------------------
// Scenarios

class ScenarioScripts : public ClockScripts {
 protected:
  // Replaces the map's scenarios with a single one of three actions, each running a script state
  // that prints its name. What a test prints then tells which actions ran, in what order and in
  // which way of playing.
  void SetUp() override {
    ClockScripts::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // lines below would go on with objects that may not exist.
    if (HasFatalFailure()) return;
    list = &project->Players().ScenarioList();
    list->Clear();  // the sample map's own scenario
    // The states belong to the list's own machine; an action refers to one of them by name through
    // ScenarioStateName.
    TXStateMachine& machine = list->StateMachine();
    // Each state notes whether it runs inside an immediate play.
    for (const char* name : {"One", "Two", "Three"})
      machine.AddScriptState(
          name, std::string("ConsoleWriteln('") + name + " ' + BoolToStr(IsPlayingCurrentScenarioImmediately()));");
    // Compiled once all three states are in and before an action can run one.
    machine.CompileAllStates();
    // After the Clear above this is the only scenario, so it has index 0, the index the tests
    // select by.
    scenario = list->AddScenario();
    scenario->ScenarioName = "Dawn";
    for (const char* name : {"One", "Two", "Three"}) {
      TXAction* action = scenario->AddAction(TXAction::StaticClassName());
      ASSERT_NE(action, nullptr);
      action->ScenarioStateName = name;
      // Leaves time between the actions. The tests step no frames, so several actions running in
      // one script must come from immediate play.
      action->DeltaTime = 1;
    }
    // The third action, index 2, is the barrier at which immediate play has to stop.
    scenario->GetActionAt(2)->CanPlayImmediately = false;
  }
  // Both pointers refer to objects held by the project and are set by SetUp for each test; neither
  // is owned here.
  TXScenarioList* list = nullptr;
  TXScenario* scenario = nullptr;
};

TEST_F(ScenarioScripts, AnUnknownNameLeavesNoScenarioToPlay) {
  Lines("SetCurrentScenarioName('Dawn'); BeginPlayingCurrentScenario();");
  EXPECT_EQ(list->CurrentScenario(), scenario);
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmPlaying);

  // No scenario is called Dusk, so the selection becomes empty instead of staying on Dawn, and the
  // begin that follows has nothing to start.
  Lines("SetCurrentScenarioName('Dusk'); BeginPlayingCurrentScenario();");
  EXPECT_EQ(list->CurrentScenario(), nullptr);
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "ended when another was chosen";

  // The mode is set directly while no scenario is selected. Index 0 then selects Dawn, and index 5
  // is past the end of a list of one, which leaves nothing selected.
  scenario->SetScenarioProgressMode(TXScenarioProgressMode::spmRecording);
  Lines("SetCurrentScenarioIndex(0); SetCurrentScenarioIndex(5);");
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "recording stops";
  EXPECT_EQ(list->CurrentScenario(), nullptr);
}

TEST_F(ScenarioScripts, PlayingAtOnceStopsBeforeAnActionThatMustWait) {
  // Begin alone runs no action here. The immediate play runs One and Two with the flag up and
  // stops before Three, and the flag is down again once the call returns, hence "after False".
  const std::vector<std::string> lines = Lines(
      "SetCurrentScenarioIndex(0); BeginPlayingCurrentScenario(); PlayCurrentScenarioImmediately();"
      "ConsoleWriteln('after ' + BoolToStr(IsPlayingCurrentScenarioImmediately()));");
  EXPECT_EQ(lines, (std::vector<std::string>{"One True", "Two True", "after False"}));
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmPlaying);
  // The index names the next action to play, so after actions 0 and 1 it is 2, and the scenario
  // goes on playing from there.
  EXPECT_EQ(scenario->PlayingActionIndex(), 2);

  // With the barrier lifted a second call resumes at index 2, so only Three prints; One and Two
  // are not repeated.
  scenario->GetActionAt(2)->CanPlayImmediately = true;
  EXPECT_EQ(Lines("PlayCurrentScenarioImmediately();"), (std::vector<std::string>{"Three True"}));
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "ran out of actions";

  Lines("BeginPlayingCurrentScenario(); EndPlayingCurrentScenario();");
  EXPECT_EQ(scenario->ScenarioProgressMode(), TXScenarioProgressMode::spmNone);
}

TEST_F(ClockScripts, PlayerSwitchSelectsWithoutRunning) {
  TXStateMachine& machine = aldric->GlobalStateMachine();
  // The state prints when it runs, so empty output below shows that the switch only moved
  // CurrentIndex.
  machine.AddScriptState("Quiet", "ConsoleWriteln('ran');");
  machine.CompileAllStates();
  EXPECT_EQ(Lines("PlayerSwitchToByHandle(" + H(aldric) + ", 'Quiet');"), std::vector<std::string>{});
  EXPECT_EQ(machine.CurrentIndex, machine.IndexOfState("Quiet"));
  // An unknown state name does not keep the previous state; it leaves the machine with none, index
  // -1.
  Lines("PlayerSwitchToByHandle(" + H(aldric) + ", 'nothing');");
  EXPECT_EQ(machine.CurrentIndex, -1);
  // Quiet is a real state of this machine, so a handle wrongly taken for Aldric would move the
  // index off -1. The archer's handle is valid but names a game object, not a player.
  Lines("PlayerSwitchToByHandle(0, 'Quiet'); PlayerSwitchToByHandle(" + H(archer) + ", 'Quiet');");
  EXPECT_EQ(machine.CurrentIndex, -1) << "no player behind the handles";
}

// ---------------------------------------------------------------------------
// Owner inertia and the values scripts keep

TEST_F(ClockScripts, InertiaGoesOnlyToAGameObjectRunningTheState) {
  TXGroup* guard = aldric->Groups().FindByName("Guard");
  ASSERT_NE(guard, nullptr);
  TXStateMachine* groupMachine = guard->GetStateMachine();
  ASSERT_NE(groupMachine, nullptr);
  groupMachine->AddScriptState("Spin", "SetTurnSpeed(30);");
  groupMachine->CompileAllStates();
  // The owner decides who receives inertia, so it has to be set before the state runs.
  groupMachine->OwnerObject = guard;
  groupMachine->ExecuteStateByName("Spin");
  // Looks at every object of Aldric's, so inertia handed to a member of the group would show as
  // well.
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i)
    EXPECT_EQ(InertiaCount(*aldric->GetGameObjectAt(i)), 0) << "a group's state gives nobody inertia";

  // The archer must start without inertia, or the count of 1 below would prove nothing.
  ASSERT_EQ(InertiaCount(*archer), 0);
  // Three different setters run in one state and must share one behaviour. The damping values 1 to
  // 6 all differ, so a swapped component or a rotation value landing in translation would show.
  AddState(archer, "Spin", "SetTurnSpeed(30); SetRotationDamping(1, 2, 3); SetTranslationDamping(4, 5, 6);");
  archer->GetStateMachine()->OwnerObject = archer;
  archer->GetStateMachine()->ExecuteStateByName("Spin");
  ASSERT_EQ(InertiaCount(*archer), 1);
  // Asked for only after the count is known to be 1, since this call would create a missing
  // inertia and hide the failure.
  auto* inertia = static_cast<TKRTBInertia*>(GetOrCreateInertia(*archer));
  // The script sets neither mass nor the damping switch, so these are the values a newly created
  // inertia has here.
  EXPECT_FLOAT_EQ(inertia->Mass, 1.0f);
  EXPECT_TRUE(inertia->DampingEnabled);
  EXPECT_FLOAT_EQ(inertia->TurnSpeed, 30.0f);
  const TKRTDamping& r = inertia->RotationDamping();
  const TKRTDamping& t = inertia->TranslationDamping();
  EXPECT_EQ((std::vector<float>{r.Constant, r.Linear, r.Quadratic, t.Constant, t.Linear, t.Quadratic}),
            (std::vector<float>{1, 2, 3, 4, 5, 6}));
  archer->GetStateMachine()->ExecuteStateByName("Spin");
  EXPECT_EQ(InertiaCount(*archer), 1) << "the one it has is reused";

  // The inertia made earlier must not be picked up by a script without an owner: it keeps 30, not
  // 5.
  Lines("SetTurnSpeed(5);");  // no owner at all
  EXPECT_FLOAT_EQ(inertia->TurnSpeed, 30.0f);
}

TEST_F(ClockScripts, NamesFindNothingAndTheKeptValuesComeBack) {
  EXPECT_EQ(Line("BoolToStr(ObjectExists('Archer'))"), "False");
  EXPECT_EQ(Line("FloatToStr(DistanceTo('Archer'))"), "0");
  // HeadToward only has to run without an effect on the rest. Target and Thruster give back what
  // was stored, and they do so in a later script, so the values outlive the one that set them.
  Lines("HeadToward('Archer', 90); SetTarget('Oak'); SetThruster(2.5);");
  EXPECT_EQ(Line("Target() + ' ' + FloatToStr(Thruster())"), "Oak 2.5");
  // Since the values outlast a script, they are cleared at the end.
  Lines("SetTarget(''); SetThruster(0);");
}

// ---------------------------------------------------------------------------
// The sample map's morning

// As the game starts, the map's Init state sets the clock to six, ties a
// rune to Aldric's standard and plays the recorded scenario "Dawn",
// whose second action comes twenty game seconds on.
TEST_F(ClockScripts, TheSampleGameStartsAtDawnWithARuneUnderTheStandardAndItsScenario) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  // Entering run mode is what starts the map's Init state; everything checked below is its result.
  project->SetMode(TXProjectMode::pmRun);
  EXPECT_EQ(Clock().GetHour(), 6);
  EXPECT_EQ(Clock().GetMinute(), 0);
  TXDecal* rune = project->Map().DecalManager().FindDecal("StandardRune");
  ASSERT_NE(rune, nullptr);
  // Only X and Z, the ground plane, are compared; the height is left open.
  EXPECT_FLOAT_EQ(rune->Position().X(), standard->Position().X()) << "under the standard";
  EXPECT_FLOAT_EQ(rune->Position().Z(), standard->Position().Z());
  EXPECT_EQ(rune->AttachedObject(), standard) << "tied to the standard";

  TXScenarioList& list = project->Players().ScenarioList();
  ASSERT_NE(list.CurrentScenario(), nullptr);
  TXScenario& dawn = *list.CurrentScenario();
  EXPECT_EQ(dawn.ScenarioName, "Dawn");
  EXPECT_EQ(dawn.ScenarioProgressMode(), TXScenarioProgressMode::spmPlaying);
  // One frame is needed before the first action plays and the index moves from 0 to 1.
  Frame(0.1);
  EXPECT_EQ(dawn.PlayingActionIndex(), 1) << "the first action plays at once";
  // Stops as soon as the scenario ends. The limit of 600 frames of 0.1, 60 seconds in all, makes a
  // scenario that never ends fail the checks below instead of hanging the test.
  for (int frame = 0; frame < 600 && dawn.ScenarioProgressMode() == TXScenarioProgressMode::spmPlaying; ++frame)
    Frame(0.1);
  EXPECT_EQ(dawn.PlayingActionIndex(), 2);
  EXPECT_EQ(dawn.ScenarioProgressMode(), TXScenarioProgressMode::spmNone) << "played to its end";
}

// The rune is saved with the standard's record and read back with it: the
// game saved after the start loads again with the rune tied and in place.
TEST_F(ClockScripts, TheMorningsRuneComesBackWithItsStandardFromASave) {
  project->SetMode(TXProjectMode::pmRun);
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  // Copied by value, because the standard is looked up anew after the load and the old pointer
  // must not be used then.
  const TVec3f at = standard->Position().GetAsAffine();
  const int32_t decals = project->Map().DecalManager().Count();
  TMemoryStream saved;
  project->SaveGameMapToStream(&saved);
  // Writing leaves the stream at its end, so it has to be rewound before it is read.
  saved.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&saved, "", false));
  // The load brings its own players and objects. Aldric and his standard are found again by name
  // before anything is compared.
  aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  TXDecal* rune = project->Map().DecalManager().FindDecal("StandardRune");
  ASSERT_NE(rune, nullptr);
  EXPECT_EQ(rune->AttachedObject(), standard);
  // The object holds its decal through an interface. The rune is converted to that type so that
  // like pointers are compared, as a base's address can differ from the object's own.
  EXPECT_EQ(standard->Decal(), static_cast<IXGameObjectDecal*>(rune));
  EXPECT_FLOAT_EQ(rune->Position().X(), at.x);
  EXPECT_FLOAT_EQ(rune->Position().Z(), at.z);
  // A rune created twice during the load would make this one higher than before.
  EXPECT_EQ(project->Map().DecalManager().Count(), decals) << "each decal once";
}

}  // namespace
