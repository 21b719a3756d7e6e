// The animation controller on a recording stand-in for the game object,
// with cycles loaded from a file on disk: what each switch starts and runs,
// the step at each animation end (repetitions, action steps, the end of
// the cycles in both modes, transitions played first), the end handler,
// the record and what a damaged record does.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../animated_object_fake.h"
#include "../content_files.h"
#include "../content_fixture.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"

using namespace engine;
using namespace engine::test;

namespace {

using Log = std::vector<std::string>;
// A switch takes one of these for each random choice: kDefault leaves it to the options of the
// cycles, kFirst takes the first step or a plain frame whatever the options say, and kRandom draws
// even where the options don't ask for it.
constexpr auto kDefault = TXAnimationControllerSwitchAnimation::acsaDefault;
constexpr auto kFirst = TXAnimationControllerSwitchAnimation::acsaFirst;
constexpr auto kRandom = TXAnimationControllerSwitchAnimation::acsaRandom;

// Nine named cycles and two transitions, the nodes with From. Places matter: Idle, Walk and Wave
// come first, so their indexes are 0, 1 and 2 and the transitions are found at (0, 1) and (1, 2).
// A new named node changes the count SetUp asserts, and one put ahead of these three shifts the
// indexes.
constexpr const char* kCycles = R"(
section.begin
   [*] : struct.begin
      Name = Idle
      items : struct.begin
         [*] : struct.begin
            AnimationName = idle
            NumberCycle = 2
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Walk
      global : struct.begin
         Action = actExecuteState
         ExecuteStateName = WalkGlobal
      struct.end
      items : struct.begin
         [*] : struct.begin
            AnimationName = walk
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      From = Idle
      Name = Walk
      items : struct.begin
         [*] : struct.begin
            AnimationName = rise
            NumberCycle = 1
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Wave
      Options : struct.begin
         acoSkipActions = False
      struct.end
      items : struct.begin
         [*] : struct.begin
            AnimationName = wave
         struct.end
         [*] : struct.begin
            Action = actExecuteState
            ExecuteStateName = WaveDone
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = WaveQuiet
      items : struct.begin
         [*] : struct.begin
            AnimationName = wave
         struct.end
         [*] : struct.begin
            Action = actExecuteState
            ExecuteStateName = WaveDone
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Salute
      items : struct.begin
         [*] : struct.begin
            AnimationName = wave
            NumberCycle = 1
         struct.end
         [*] : struct.begin
            AnimationName = idle
            NumberCycle = 2
         struct.end
         [*] : struct.begin
            Action = actExecuteState
            ExecuteStateName = AfterIdle
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = March
      global : struct.begin
         Action = actTrackPointPreset
         TrackPointPreset = Fast
         TrackPointMoveStep = 1.5
         TrackPointTurnStep = 2
         TrackPointIdleName = Idle
      struct.end
      items : struct.begin
         [*] : struct.begin
            Action = actTrackPoint
            TrackPointMoveStep = 0.5
            TrackPointIdleName = Rest
            TrackPointMode = mmDoTrackListLoop
         struct.end
         [*] : struct.begin
            AnimationName = walk
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Lucky
      Options : struct.begin
         acoRandomCycle = True
         acoRandomFrame = True
      struct.end
      items : struct.begin
         [*] : struct.begin
            AnimationName = idle
            NumberCycle = 1
         struct.end
         [*] : struct.begin
            AnimationName = walk
            NumberCycle = 1
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Gone
      items : struct.begin
         [*] : struct.begin
            AnimationName = run
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      Name = Again
      CyclesList = True
      items : struct.begin
         [*] : struct.begin
            AnimationName = Again
         struct.end
      struct.end
   struct.end
   [*] : struct.begin
      From = Walk
      Name = Wave
      items : struct.begin
         [*] : struct.begin
            Action = actExecuteState
            ExecuteStateName = Bow
         struct.end
      struct.end
   struct.end
section.end
)";

// A key from which the next draw lies in [low, high).
int32_t KeyForDraw(float low, float high) {
  // Next moves the key on before it answers, so a key can only be judged by drawing from it. Key 0
  // draws about 0.211, and the next few keys draw about 0.04 more each, so [0.4, 0.6) is answered
  // by key 5, which draws 95802 / 233280, about 0.411.
  for (int32_t key = 0; key < 233280; ++key) {
    TXAnimationRandom random;
    random.SetKey(key);
    float draw = random.Next();
    if (draw >= low && draw < high) return key;
  }
  // Records a failure without leaving the function, so the caller goes on with key 0 and the test
  // still fails.
  ADD_FAILURE() << "no draw in [" << low << ", " << high << ")";
  return 0;
}

// Holds one controller on one recording object, with the cycles in a library that knows the
// presets. A test starts with the controller disabled, in loop mode, with no cycles set and an
// empty log.
class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    // The one preset that March's global action names, so its request reaches the object with a
    // preset and is logged as Fast.
    presets.LoadFromFile(WriteDocument(folder, "presets.txt", R"(
section.begin
   p : struct.begin
      Name = Fast
   struct.end
section.end
)"));
    library.TrackPointLibrary = &presets;
    list = library.AddList("Test");
    list->LoadFromFile(WriteDocument(folder, "cycles.txt", kCycles));
    // The two transitions aren't counted. A fatal failure in SetUp also keeps the test body from
    // running on cycles that didn't load.
    ASSERT_EQ(list->Count(), 9);
    Attach(controller, object);
    // The choices draw from one generator shared by the program, so without this a test would
    // start from whatever key the previous one left.
    SetAnimationRandomKey(0);
  }

  // The three state names come back as "state Start", "state End" and "state FBEnd" in the
  // object's log, which is how the tests see when the controller runs them. Tests with a second
  // controller use this too.
  void Attach(TXAnimationController& c, FakeAnimatedObject& o) {
    c.SetGameObject(&o);
    c.AnimationCyclesList = list;
    c.OnStateStartCyclesReached = "Start";
    c.OnStateEndCyclesReached = "End";
    c.OnStateFBEndCyclesReached = "FBEnd";
  }

  void Switch(std::string_view name) { controller.SwitchToAnimationCycles(name, kFirst, kFirst); }
  // All four choices are kFirst, so neither the transition nor the main cycles depend on the
  // generator's key.
  void Tree(std::string_view name) { controller.SwitchToTreeAnimationCycles(name, kFirst, kFirst, kFirst, kFirst); }
  // One animation end, and what it did.
  Log End() {
    // Take empties the log, so whatever a switch logged must be taken before this call, or it
    // comes back mixed with what the end did.
    object.EndFrame();
    return object.Take();
  }

  TempFolder folder;
  // Members are destroyed in reverse order: the controller goes before the object, and the library
  // before the presets it points at. Keep that order when adding members.
  TXTrackPointLibrary presets;
  TXAnimationsLibrary library;
  // Made by the library's AddList in SetUp; the fixture never deletes it.
  TXAnimationCyclesList* list = nullptr;
  FakeAnimatedObject object;
  TXAnimationController controller;  // after the object: it takes its handler off the object
};

TEST_F(Controller, ANewControllerIsDisabledAndASwitchToThePlayingCyclesDoesNothing) {
  EXPECT_FALSE(controller.GetEnabled());
  EXPECT_EQ(controller.GetMode(), TXAnimationCyclesMode::acmLoop);
  EXPECT_EQ(controller.GetAnimationCyclesName(), "");
  ASSERT_TRUE(object.handler) << "the end handler is on the object";

  Switch("Idle");
  // A switch starts its first step and runs the start state even while the controller is disabled;
  // being disabled stops just the handling of ends.
  EXPECT_EQ(object.Take(), (Log{"play idle blend", "state Start"}));
  EXPECT_EQ(controller.GetAnimationCyclesName(), "Idle");
  // The counter numbers the play in progress from 1, so it reads 1 before the first end.
  EXPECT_EQ(controller.ItemCounter, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(End(), Log{});
  EXPECT_EQ(controller.ItemCounter, 1) << "ends change nothing while disabled";

  // The same cycles in another case: names are compared without case, so this counts as already
  // playing.
  Switch("idle");
  EXPECT_EQ(object.Take(), Log{}) << "not even a restart";

  // Enabled: idle plays twice, then the cycles start again.
  controller.SetEnabled(true);
  EXPECT_EQ(End(), Log{});
  EXPECT_EQ(controller.ItemCounter, 2);
  // Idle has NumberCycle = 2, so the first end moved the counter from 1 to 2 and this one
  // completes the cycles. The restart logs no play, because the object is still playing idle.
  EXPECT_EQ(End(), (Log{"state End", "state Start"}));
  EXPECT_EQ(controller.ItemIndex, 0);
  EXPECT_EQ(controller.ItemCounter, 1);

  // acmNone: ends change nothing either.
  controller.SetMode(TXAnimationCyclesMode::acmNone);
  EXPECT_EQ(object.Take(), Log{"mode aamNone"});
  EXPECT_EQ(End(), Log{});
}

// Both cycles play wave and then hold an action step. Wave turns acoSkipActions off, so leaving it
// early still runs WaveDone; WaveQuiet has no options, skips by default and drops the step.
TEST_F(Controller, LeavingCyclesRunsTheActionStepsAheadUnlessTheySkipThem) {
  struct Case {
    const char* cycles;
    Log actions;
  };
  for (const Case& c : {Case{"Wave", {"state WaveDone"}}, Case{"WaveQuiet", {}}}) {
    SCOPED_TRACE(c.cycles);
    Switch(c.cycles);
    EXPECT_EQ(object.Take(), (Log{"play wave blend", "state Start"}));
    Switch("Idle");
    Log expected = c.actions;
    // The steps left behind run before the new cycles start, so their states come ahead of the new
    // play in the log.
    expected.insert(expected.end(), {"play idle blend", "state Start"});
    EXPECT_EQ(object.Take(), expected);
    // Anything the stop logged here would turn up in the next case's first Take, so that check
    // also shows that stopping Idle logs nothing.
    controller.StopAnimationCycles();
  }
}

TEST_F(Controller, PlayOnceEndsOnTheLastAnimationStepsEndFrame) {
  controller.SetEnabled(true);
  controller.SetMode(TXAnimationCyclesMode::acmPlayOnce);
  // Playing once still puts the actor itself in loop mode: the controller counts the repetitions
  // and decides when to stop.
  EXPECT_EQ(object.Take(), Log{"mode aamLoop"});
  Switch("Salute");
  EXPECT_EQ(object.Take(), (Log{"play wave blend", "state Start"}));
  // Wave has NumberCycle = 1, so a single end moves on to idle. Steps within the cycles follow
  // each other without a blend, unlike the switch that started them.
  EXPECT_EQ(End(), Log{"play idle"});
  EXPECT_EQ(End(), Log{}) << "idle's second play";
  // Idle's second end completes its two plays. The trailing action step doesn't wait for an end of
  // its own: it runs at once, then the end state, and then the mode drops to none and the actor
  // rests on its end frame.
  EXPECT_EQ(End(), (Log{"state AfterIdle", "state End", "mode aamNone", "rest on end frame"}));
  EXPECT_EQ(controller.GetMode(), TXAnimationCyclesMode::acmNone);
  EXPECT_EQ(controller.ItemIndex, 1) << "on the last animation step";
  EXPECT_EQ(controller.GetAnimationCyclesName(), "Salute");
  EXPECT_EQ(End(), Log{});
}

TEST_F(Controller, LoopRestartsAndRunsTheStartStateAgain) {
  controller.SetEnabled(true);
  Switch("Salute");
  object.Take();
  // The first end moves from wave to idle and the second uses up idle's first play, so the next
  // end is the one that closes the cycles.
  End();
  End();
  // Unlike Idle's restart, this one logs a play, because idle is playing and the first step needs
  // wave.
  EXPECT_EQ(End(), (Log{"state AfterIdle", "state End", "play wave", "state Start"}));
  EXPECT_EQ(controller.ItemIndex, 0);
  EXPECT_EQ(controller.ItemCounter, 1);
  EXPECT_EQ(End(), Log{"play idle"});
}

TEST_F(Controller, ATreeSwitchPlaysTheTransitionFirst) {
  controller.SetEnabled(true);
  Tree("Idle");
  // Nothing was playing, so there is no source to come from and the tree switch acts as a plain
  // one.
  EXPECT_EQ(object.Take(), (Log{"play idle blend", "state Start"}));

  Tree("Walk");
  // The start state already runs with the transition; it isn't run again when Walk itself begins.
  EXPECT_EQ(object.Take(), (Log{"play rise blend", "state Start"})) << "Walk's global action waits";
  EXPECT_EQ(controller.GetFBAnimationCyclesName(), "Walk");
  EXPECT_EQ(controller.GetActiveCycles(), list->GetTransition(0, 1));
  // The name is that of the target from the start, while the active cycles are still the
  // transition.
  EXPECT_EQ(controller.GetAnimationCyclesName(), "Walk");
  EXPECT_EQ(controller.ItemIndex, 0);
  EXPECT_EQ(controller.ItemCounter, 1);

  // Rise has NumberCycle = 1, so one end finishes the transition. Its end state comes first, then
  // Walk's held-back global action, and then walk starts without a blend and its frames are pushed
  // to the actor.
  EXPECT_EQ(End(), (Log{"state FBEnd", "state WalkGlobal", "play walk", "push frames"}));
  EXPECT_EQ(controller.GetFBAnimationCycles(), nullptr);
  EXPECT_EQ(controller.GetActiveCycles(), list->FindCycles("Walk"));

  // A transition without an animation step runs its actions and stays set
  // past its end while the main cycles start; the next end finishes it and
  // starts the main step again.
  Tree("Wave");
  EXPECT_EQ(object.Take(), (Log{"state Bow", "play wave blend", "state Start"}));
  EXPECT_EQ(controller.GetFBAnimationCycles(), list->GetTransition(1, 2));
  // One past the transition's only step, which marks it as run through although it is still set.
  EXPECT_EQ(controller.FBItemIndex, 1);
  EXPECT_EQ(End(), (Log{"state FBEnd", "play wave", "push frames"}));
  EXPECT_EQ(controller.GetFBAnimationCycles(), nullptr);
  EXPECT_EQ(controller.ItemCounter, 1) << "the end finished the transition, not a repetition";

  // Back without a transition: a plain switch (Wave runs its action steps
  // ahead as it stops).
  Tree("Idle");
  // Wave has acoSkipActions off, so its unplayed WaveDone step runs before idle starts. No
  // transition is defined from Wave to Idle.
  EXPECT_EQ(object.Take(), (Log{"state WaveDone", "play idle blend", "state Start"}));
  EXPECT_EQ(controller.GetFBAnimationCycles(), nullptr);
}

// The handler is asked at each animation end, before the controller steps. With handled set to
// true the counter stays where it is; with false the step goes on as usual.
TEST_F(Controller, AnEndHandlerThatHandlesTheEndSuppressesTheStep) {
  controller.SetEnabled(true);
  Switch("Idle");
  object.Take();
  // Captured by reference, so the test can change the handler's answer between ends without
  // setting a new one.
  bool handle = true;
  int calls = 0;
  controller.SetOnAnimationEnd([&](TObject*, bool& handled) {
    ++calls;
    handled = handle;
  });
  End();
  EXPECT_EQ(controller.ItemCounter, 1);
  handle = false;
  End();
  EXPECT_EQ(controller.ItemCounter, 2);
  EXPECT_EQ(calls, 2);
  // Besides checking that a cleared handler is no longer called, this drops the references to
  // handle and calls, which are gone before the fixture's controller is.
  controller.SetOnAnimationEnd(nullptr);
  // The suppressed end didn't count: the counter stood at 2 after two ends, so the third is the
  // one that completes Idle's two plays.
  EXPECT_EQ(End(), (Log{"state End", "state Start"}));
  EXPECT_EQ(calls, 2);

  // A controller takes its handler off the object it leaves.
  FakeAnimatedObject other;
  {
    TXAnimationController shortLived;
    shortLived.SetGameObject(&other);
    EXPECT_TRUE(other.handler);
  }
  EXPECT_FALSE(other.handler);
  controller.SetGameObject(&other);
  EXPECT_FALSE(object.handler);
  EXPECT_TRUE(other.handler);
  // The other object is a local and is destroyed before the fixture's controller, which would then
  // take its handler off an object that no longer exists.
  controller.SetGameObject(&object);
}

TEST_F(Controller, ActionStepsSetUpTheTrackPoint) {
  Switch("March");
  // With a preset the idle cycles are set before the request and the mode comes last; without one
  // the mode comes before the idle cycles and an empty preset is applied. Keys the file leaves out
  // show as a turn step of 0.0 and, in the global action, as mmDoTrackOnce.
  EXPECT_EQ(object.Take(), (Log{
                               // the global action: the preset, requested
                               "track clear cycles",
                               "track steps 1.5 2.0",
                               "track idle Idle",
                               "track request Fast",
                               "track mode mmDoTrackOnce",
                               // the first step: set up without a preset
                               "track clear cycles",
                               "track steps 0.5 0.0",
                               "track mode mmDoTrackListLoop",
                               "track idle Rest",
                               "track apply none",
                               "play walk blend",
                               "state Start",
                           }));
  // The action step at place 0 ran during the switch without waiting for an end, so the current
  // step is walk at place 1.
  EXPECT_EQ(controller.ItemIndex, 1);
}

TEST_F(Controller, RandomChoicesFollowTheSwitchOrTheCyclesOptions) {
  struct Case {
    const char* cycles;
    TXAnimationControllerSwitchAnimation randomCycles, randomFrame;
    std::string play;
    int32_t index;
  };
  // The draw lands on Lucky's second step.
  const Case cases[] = {
      {"Lucky", kDefault, kDefault, "play walk random blend", 1}, {"Lucky", kFirst, kFirst, "play idle blend", 0},
      {"Lucky", kRandom, kFirst, "play walk blend", 1},           {"Idle", kDefault, kDefault, "play idle blend", 0},
      {"Idle", kFirst, kRandom, "play idle random blend", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cycles << " " << EnumToName(c.randomCycles) << " "
                                    << EnumToName(c.randomFrame));
    // Several cases in a row use the same cycles, and a switch to cycles that are already playing
    // would do nothing.
    controller.StopAnimationCycles();
    // A draw moves the key on, so it is set again for each case.
    SetAnimationRandomKey(KeyForDraw(0.4f, 0.6f));
    controller.SwitchToAnimationCycles(c.cycles, c.randomCycles, c.randomFrame);
    EXPECT_EQ(object.Take(), (Log{c.play, "state Start"}));
    EXPECT_EQ(controller.ItemIndex, c.index);
    // The random frame choice must also stay in the controller's states, not just reach the object
    // in this one call.
    EXPECT_EQ(bool(controller.States & TXAnimationController::StateRandomFrame), c.play.find("random") != c.play.npos);
  }
}

TEST_F(Controller, FrameAnimationsStopTheCyclesOrLeaveThem) {
  Switch("Idle");
  object.Take();
  // Plays a single animation over the cycles and leaves them set; the last two arguments are
  // random frame and blend, in that order.
  controller.SetFrameAnimation("wave", false, true);
  EXPECT_EQ(object.Take(), Log{"play wave blend"});
  EXPECT_EQ(controller.GetAnimationCyclesName(), "Idle");
  controller.SetFBFrameAnimation("run");
  // Run stands third among the object's animations, hence 2. Nothing is played yet, as the next
  // Take shows.
  EXPECT_EQ(controller.GetPendingFBAnimationIndex(), 2);
  // Unlike SetFrameAnimation, this gives up the cycles and the pending index as well.
  controller.SwitchToFrameAnimation("run", true, false);
  EXPECT_EQ(object.Take(), Log{"play run random"});
  EXPECT_EQ(controller.GetAnimationCycles(), nullptr);
  EXPECT_EQ(controller.GetPendingFBAnimationIndex(), -1) << "the switch stopped the FB cycles";
  controller.SwitchToFrameAnimation("dance", false, false);
  EXPECT_EQ(object.Take(), Log{"play none"}) << "an unknown name is index -1";
}

TEST_F(Controller, CyclesThatCannotPlayStop) {
  controller.SetEnabled(true);
  // A cycles list naming itself resolves to nothing.
  Switch("Again");
  EXPECT_EQ(controller.GetAnimationCycles(), nullptr);
  EXPECT_EQ(object.Take(), Log{});
  Switch("Nobody");
  EXPECT_EQ(controller.GetAnimationCycles(), nullptr);

  // Looping cycles whose animation step became an action step meanwhile:
  // the restart finds nothing to play and stops them.
  Switch("Gone");
  EXPECT_EQ(object.Take(), (Log{"play run blend", "state Start"}));
  // Changes the step in the list itself while the controller is playing it, so the controller
  // meets an action step where it started an animation.
  TXAnimationCycleItem* step = list->FindCycles("Gone")->GetItem(0);
  step->SetAction(TXAnimationCycleItemAction::actExecuteState);
  step->ExecuteStateName = "Vanish";
  // The end state runs, the restart runs the changed step and finds no animation after it, so the
  // cycles stop before the start state.
  EXPECT_EQ(End(), (Log{"state End", "state Vanish"}));
  EXPECT_EQ(controller.GetAnimationCycles(), nullptr);
  EXPECT_EQ(End(), Log{});
}

// ---------------------------------------------------------------------------
// The record

std::string Record(const TXAnimationController& c) {
  // Answers all the bytes a controller writes, so two controllers can be compared by their
  // records.
  TMemoryStream m;
  c.WriteToStream(&m);
  return StreamBytes(m);
}

void ReadRecord(TXAnimationController& c, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end, so it must go back to 0 or there would be nothing to
  // read.
  m.SetPosition(0);
  c.ReadFromStream(&m);
}

TEST_F(Controller, TheRecordReadsBackToTheSameBytes) {
  controller.SetEnabled(true);
  Switch("Salute");
  // Moves on to idle, so that the stored place is 1 and differs from the place a fresh switch
  // would give.
  End();
  const std::string bytes = Record(controller);
  const std::string expected = Text("Salute") + Int32(1) + Int32(1) + Text("Salute") + Bytes({1, 2}) + Text("End") +
                               Text("Start") + Text("") + Int32(0) + Int32(0) + Text("FBEnd") + std::string(8, '\0');
  EXPECT_EQ(bytes, expected);

  FakeAnimatedObject otherObject;
  TXAnimationController other;
  other.SetGameObject(&otherObject);
  other.AnimationCyclesList = list;
  ReadRecord(other, bytes);
  // Reading switches to the stored cycles, which plays wave, and then sets the stored place
  // without playing idle. No start state is logged, because this controller had no state names
  // when the switch ran.
  EXPECT_EQ(otherObject.Take(), Log{"play wave blend"}) << "the switch ran with the names held before";
  EXPECT_EQ(Record(other), bytes);

  TXAnimationController copy;
  // The test hands the copy no object and no list, so whatever its record holds came through
  // Assign.
  copy.Assign(&controller);
  EXPECT_EQ(Record(copy), bytes);
}

TEST_F(Controller, ADamagedRecordChangesNothingAndStoredPlacesReachOnlyRealSteps) {
  controller.SetEnabled(true);
  Switch("Salute");
  const std::string bytes = Record(controller);
  // The mode's offset: the first name takes 4 length bytes and 6 characters, two numbers take 8,
  // the second name takes 10 again and one byte stands before the mode, which gives 29.
  const size_t modeAt = 4 + 6 + 8 + 4 + 6 + 1;
  ASSERT_EQ(bytes[modeAt], 2);

  FakeAnimatedObject otherObject;
  TXAnimationController other;
  Attach(other, otherObject);
  // Gives the reader cycles of its own, so that a failed read that changed something would show.
  other.SwitchToAnimationCycles("Idle", kFirst, kFirst);
  std::string badMode = bytes;
  badMode[modeAt] = 3;
  // A mode out of range, a record short of its last byte, and one that breaks off two characters
  // into the first name. The last field is needed too: all of it must be read before the
  // controller changes.
  for (const std::string& bad : {badMode, bytes.substr(0, bytes.size() - 1), bytes.substr(0, 6)}) {
    SCOPED_TRACE(bad.size());
    EXPECT_THROW(ReadRecord(other, bad), EReadError);
    EXPECT_EQ(other.GetAnimationCyclesName(), "Idle");
    EXPECT_EQ(other.GetMode(), TXAnimationCyclesMode::acmLoop);
  }

  // Places no step has: the next end starts the cycles again, and a
  // counter at the top still moves on.
  struct Case {
    int32_t index, counter;
    Log end;
  };
  // Salute has three steps, so place 1000 has none to continue. At place 1 a counter of INT32_MAX
  // is already past idle's two plays, so the step is done and the action after it runs; adding 1
  // first would overflow. Wave is still playing from the read, so neither restart logs a play.
  for (const Case& c : {Case{1000, 1, {"state End", "state Start"}},
                        Case{1, INT32_MAX, {"state AfterIdle", "state End", "state Start"}}}) {
    SCOPED_TRACE(c.index);
    std::string placed = bytes;
    // The stored index follows the first name, at 4 + 6 = 10, and the counter comes 4 bytes later.
    // Both keep their size, so the rest of the record stays in place.
    placed.replace(10, 4, Int32(c.index));
    placed.replace(14, 4, Int32(c.counter));
    FakeAnimatedObject o;
    TXAnimationController reader;
    Attach(reader, o);
    ReadRecord(reader, placed);
    // Drops what the read itself logged, so the check sees just the end.
    o.Take();
    o.EndFrame();
    EXPECT_EQ(o.Take(), c.end);
  }
}

}  // namespace
