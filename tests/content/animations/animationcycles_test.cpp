// Movement presets, the animation choices' random draws, and animation
// cycles with their lists and library, loaded from files on disk: band
// order and defaults, preset and list lookups, cached animation indexes,
// the weighted and uniform choices, transitions held only where defined,
// cycles lists (and lists that lead back to themselves), and the sample
// game folder's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "../animated_object_fake.h"
#include "../content_files.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// A key from which the next draw lies in [low, high).
int32_t KeyForDraw(float low, float high) {
  // A key is known by the draw that follows it, since Next moves the key first. For [0.95, 1) the
  // search stops at key 19, which draws 226016 / 233280, about 0.969.
  for (int32_t key = 0; key < 233280; ++key) {
    TXAnimationRandom random;
    random.SetKey(key);
    float draw = random.Next();
    if (draw >= low && draw < high) return key;
  }
  // The failure is recorded but doesn't end the test, so a key is still returned.
  ADD_FAILURE() << "no draw in [" << low << ", " << high << ")";
  return 0;
}

// ---------------------------------------------------------------------------
// Movement presets

constexpr const char* kPresets = R"(
section.begin
   first : struct.begin
      Name = Walker
      MaxTurnAngle = 45
      ZeroStart = True
      AnimForward = walk
      AnimIdle = sleep
      Items : struct.begin
         fast : struct.begin
            MoveStep = 2
            IntervalMax = 2.5
            AnimCycle = run
         struct.end
         slow : struct.begin
            MoveStep = 0.5
            MaxTurnAngle = 30
         struct.end
         middle : struct.begin
            MoveStep = 1
            IntervalMin = 0.75
         struct.end
      struct.end
   struct.end
   second : struct.begin
      Name = Runner
   struct.end
   third : struct.begin
      Name = WALKER
      MaxStrafeDist = 3
   struct.end
section.end
)";

// The file writes the bands as fast, slow and middle, with steps 2, 0.5 and 1, so reading them
// back by place shows that the load sorted them.
TEST(TrackPointPresets, BandsSortByStepAndKeepTheDefaultsOfAbsentKeys) {
  TempFolder folder;
  TXTrackPointLibrary library;
  library.LoadFromFile(WriteDocument(folder, "presets.txt", kPresets));
  ASSERT_EQ(library.PresetCount(), 3);
  TXTrackPointPreset* walker = library.GetPreset(0);
  EXPECT_EQ(walker->Name, "Walker");
  EXPECT_EQ(walker->MaxTurnAngle, 45);
  EXPECT_TRUE(walker->ZeroStart);
  EXPECT_EQ(walker->MaxMoveStep, 0) << "absent keys keep their value";
  ASSERT_EQ(walker->MoveInfoCount(), 3);

  struct Band {
    float moveStep, nextMoveStep, intervalMin, intervalMax, maxTurnAngle;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The next step is that of the following band, and infinity for the last one, which has no upper
  // limit. The bands without MaxTurnAngle keep their own default of 70; they don't take the 45 of
  // their preset.
  const Band expected[] = {{0.5f, 1, 0.5f, 1.5f, 30}, {1, 2, 0.75f, 1.5f, 70}, {2, inf, 0.5f, 2.5f, 70}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TXTrackPointMoveInfo* band = walker->GetMoveInfo(i);
    // The index, the owning preset and the search by pointer must agree after the sort has moved
    // the bands.
    EXPECT_EQ(band->GetIndex(), i);
    EXPECT_EQ(band->GetPreset(), walker);
    EXPECT_EQ(walker->IndexOfMoveInfo(band), i);
    EXPECT_EQ(band->MoveStep, expected[i].moveStep);
    EXPECT_EQ(band->GetNextMoveStep(), expected[i].nextMoveStep);
    EXPECT_EQ(band->IntervalMin, expected[i].intervalMin);
    EXPECT_EQ(band->IntervalMax, expected[i].intervalMax);
    EXPECT_EQ(band->MaxTurnAngle, expected[i].maxTurnAngle);
  }
  // The animation name moved with its band from the first place in the file to the last place in
  // the order.
  EXPECT_EQ(walker->GetMoveInfo(2)->AnimCycle.Name(), "run");
  // Neighbours, and the band itself at either end.
  EXPECT_EQ(walker->GetMoveInfo(0)->PreviousMoveInfo(), walker->GetMoveInfo(0));
  EXPECT_EQ(walker->GetMoveInfo(0)->NextMoveInfo(), walker->GetMoveInfo(1));
  EXPECT_EQ(walker->GetMoveInfo(2)->PreviousMoveInfo(), walker->GetMoveInfo(1));
  EXPECT_EQ(walker->GetMoveInfo(2)->NextMoveInfo(), walker->GetMoveInfo(2));
  // A place outside the bands answers null, while the neighbour calls above stay on the end band.
  EXPECT_EQ(walker->GetMoveInfo(3), nullptr);
  EXPECT_EQ(walker->GetMoveInfo(-1), nullptr);

  TXTrackPointPreset* runner = library.GetPreset(1);
  EXPECT_FALSE(runner->HasMoveInfos()) << "a preset without Items has no bands";
  EXPECT_EQ(library.GetPreset(3), nullptr);
}

TEST(TrackPointPresets, FindPresetAnswersTheLaterOfTwoNamesEqualIgnoringCase) {
  TempFolder folder;
  TXTrackPointLibrary library;
  library.LoadFromFile(WriteDocument(folder, "presets.txt", kPresets));
  EXPECT_EQ(library.FindPreset("walker"), library.GetPreset(2));
  // The spelling matches the first preset exactly, yet the later WALKER answers, which its
  // MaxStrafeDist of 3 proves.
  EXPECT_EQ(library.FindPreset("Walker")->MaxStrafeDist, 3);
  EXPECT_EQ(library.FindPreset("RUNNER"), library.GetPreset(1));
  EXPECT_EQ(library.FindPreset("Crawler"), nullptr);

  // A missing file empties the library.
  library.LoadFromFile(folder / "missing.txt");
  EXPECT_EQ(library.PresetCount(), 0);
  EXPECT_EQ(library.FindPreset("Walker"), nullptr);
  // The name is kept even when there is no such file.
  EXPECT_EQ(library.FileName, folder / "missing.txt");
}

TEST(TrackPointPresets, EqualStepsKeepTheOrderTheExchangeWalkGives) {
  // From the last place down, a band moves before every band with a larger
  // step: equal bands are never exchanged with each other, but they can
  // still trade places through a larger one.
  TXTrackPointPreset preset;
  // One exchange settles this: the 1 at the last place trades with the 2 at the first, which gives
  // second, first, 2. The remaining comparisons find no larger step ahead of a smaller one.
  for (float step : {2.0f, 1.0f, 1.0f}) preset.AddMoveInfo()->MoveStep = step;
  TXTrackPointMoveInfo* first = preset.GetMoveInfo(1);
  TXTrackPointMoveInfo* second = preset.GetMoveInfo(2);
  // A band has no index until the sort gives it one, so code that relies on GetIndex must sort
  // first.
  EXPECT_EQ(first->GetIndex(), -1) << "unsorted";
  preset.SortMoveInfos();
  EXPECT_EQ(preset.GetMoveInfo(0), second);
  EXPECT_EQ(preset.GetMoveInfo(1), first);
  EXPECT_EQ(preset.GetMoveInfo(2)->MoveStep, 2);
  // Between equal bands the next step is the band's own step, so it isn't always larger.
  EXPECT_EQ(preset.GetMoveInfo(0)->GetNextMoveStep(), 1);
}

TEST(TrackPointPresets, AnimationIndexesAreCachedOnceFoundAndLookedUpAgainWhenNot) {
  TempFolder folder;
  TXTrackPointLibrary library;
  library.LoadFromFile(WriteDocument(folder, "presets.txt", kPresets));
  TXTrackPointPreset* walker = library.GetPreset(0);
  // Counts each name lookup, which is how the checks below tell a cached index from a fresh
  // search.
  FakeAnimatedObject object;

  EXPECT_EQ(walker->AnimForward.GetIndex(&object), 1);
  EXPECT_EQ(walker->AnimForward.GetIndex(&object), 1);
  EXPECT_EQ(object.lookups, 1) << "a found index is kept";

  EXPECT_EQ(walker->AnimIdle.GetIndex(&object), -1);
  EXPECT_EQ(walker->AnimIdle.GetIndex(&object), -1);
  // One lookup for walk and two for sleep: a failed search isn't cached, so an animation the actor
  // gets later can still be found.
  EXPECT_EQ(object.lookups, 3) << "an unknown name is looked up on every call";
  object.animations.push_back("sleep");
  EXPECT_EQ(walker->AnimIdle.GetIndex(&object), 5) << "and found once the actor has it";

  EXPECT_EQ(walker->AnimLeft.GetIndex(&object), -1);
  // The fourth lookup was the one that found sleep, so the empty name added none.
  EXPECT_EQ(object.lookups, 4) << "an empty name is never looked up";

  // A new name drops the cached index.
  walker->AnimForward.SetName("run");
  EXPECT_EQ(walker->AnimForward.GetIndex(&object), 2);
  // The band's name has a cache of its own, so it finds run by itself.
  EXPECT_EQ(walker->GetMoveInfo(2)->AnimCycle.GetIndex(&object), 2);
}

// ---------------------------------------------------------------------------
// Random draws

TEST(AnimationRandom, DrawsFollowTheKeyAndTheKeyStaysInRange) {
  TXAnimationRandom random;
  EXPECT_EQ(random.GetKey(), 0);
  // The key goes from k to (k * 9301 + 49297) % 233280, and the draw is the new key divided by
  // 233280. From key 0 that gives 49297, about 0.211.
  EXPECT_EQ(random.Next(), float(49297.0 / 233280.0));
  EXPECT_EQ(random.GetKey(), 49297);
  random.Next();
  // The result is 165494. The LL does the product in 64 bits: this one would fit in 32, but that
  // of the largest key, 233279 * 9301 = 2169727979, would not.
  EXPECT_EQ(random.GetKey(), int32_t((49297LL * 9301 + 49297) % 233280));

  // The key is kept in 0..233279; the answer is the quotient.
  struct Case {
    int32_t value, key, quotient;
  };
  // Division in C++ truncates toward zero, so a negative value leaves a negative remainder that
  // must be raised by 233280. For -233285 the quotient is -1 and the remainder -5, which becomes
  // key 233275; for -1 the quotient is 0 and the key 233279.
  for (Case c : {Case{233285, 5, 1}, Case{5, 5, 0}, Case{233280, 0, 1}, Case{-1, 233279, 0}, Case{-233285, 233275, -1},
                 Case{INT32_MIN, int32_t(INT32_MIN % 233280 + 233280), INT32_MIN / 233280}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(random.SetKey(c.value), c.quotient);
    EXPECT_EQ(random.GetKey(), c.key);
    // A negative key could lead to a negative draw, so the range is checked from each of these
    // keys.
    float draw = random.Next();
    EXPECT_GE(draw, 0) << "draws are never negative";
    EXPECT_LT(draw, 1);
  }

  // Half draws and rounded draws.
  random.SetKey(KeyForDraw(0.95f, 1));
  // The bound itself can come up: a draw of 0.969 times 10 is 9.69, which rounds to 10. Callers
  // that need a place below the bound must handle that.
  EXPECT_EQ(random.NextInt(10), 10);
  random.SetKey(0);
  EXPECT_EQ(random.NextHalf(), float(49297.0 / 233280.0) * 0.5f);

  // The program's generator.
  EXPECT_EQ(SetAnimationRandomKey(233285), 1);
  EXPECT_EQ(GetAnimationRandomKey(), 5);
  // The key is shared by the program, so it is set to a known value before the draw is compared.
  SetAnimationRandomKey(0);
  EXPECT_EQ(AnimationRandom(), float(49297.0 / 233280.0));
}

// ---------------------------------------------------------------------------
// Weighted starts

TEST(AnimationCycles, WeightedStartsCountEachAnimationStepByItsRepetitions) {
  // a x3, an action step, b without "NumberCycle" (0), c x7: total 10.
  TXAnimationCycles cycles;
  // A place of -1 adds the step at the end, so the steps stand at 0 to 3 in the order written
  // here.
  cycles.AddItem(-1)->SetNumberCycle(3);
  cycles.AddItem(-1)->SetAction(TXAnimationCycleItemAction::actExecuteState);
  cycles.AddItem(-1)->SetNumberCycle(0);
  cycles.AddItem(-1)->SetNumberCycle(7);
  // A step added without a name gets one made of "AnimationCycle" and its place.
  EXPECT_EQ(cycles.GetItem(2)->GetAnimationName(), "AnimationCycle2");
  EXPECT_EQ(cycles.TotalCycles(), 10);

  struct Case {
    // With a total of 10, the play chosen is the draw times 10, rounded, plus 1. A draw from 0.32
    // to 0.34 gives 3.2 to 3.4, so 3, and means play 4; the first step covers plays 1 to 3, so
    // that is the first play of the last step.
    float low, high;  // the draw
    int32_t index, counter;
  };
  const Case cases[] = {
      {0.02f, 0.04f, 0, 1},  // draw 1: a's first play
      {0.12f, 0.14f, 0, 2},  // draw 2: a's second
      {0.32f, 0.34f, 3, 1},  // draw 4: b weighs nothing, c's first
      {0.92f, 0.94f, 3, 7},  // draw 10: c's last
      {0.96f, 1.00f, 0, 1},  // draw 11 (rounds to 10): past the total
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    // The pick draws from the shared generator and moves its key, so each case sets its own.
    SetAnimationRandomKey(KeyForDraw(c.low, c.high));
    // A value no pick answers, so a counter left unwritten would show.
    int32_t counter = -99;
    EXPECT_EQ(cycles.PickRandomItem(counter), c.index);
    // The counter is the play within the chosen step: play 10 is 7 plays into the last step once
    // the first one's 3 are taken off. A play past the total falls back to the first step and
    // counter 1.
    EXPECT_EQ(counter, c.counter);
  }

  // A step's change makes the total stale.
  cycles.GetItem(3)->SetAction(TXAnimationCycleItemAction::actTrackPoint);
  // The last step no longer weighs its 7, which leaves the 3 of the first. A total kept from
  // before would still say 10.
  EXPECT_EQ(cycles.TotalCycles(), 3);
  cycles.GetItem(0)->SetAction(TXAnimationCycleItemAction::actTrackPoint);
  EXPECT_EQ(cycles.TotalCycles(), 0);
  int32_t counter = 0;
  // With a total of 0 there is nothing to weigh, so the pick answers place 0 and counter 1 instead
  // of failing. The step there is an action, so the caller can't take the answer for an animation.
  EXPECT_EQ(cycles.PickRandomItem(counter), 0) << "only action steps";
  EXPECT_EQ(counter, 1);
}

// ---------------------------------------------------------------------------
// Cycles files

constexpr const char* kCycles = R"(
section.begin
   idle : struct.begin
      Name = Idle
      Options : struct.begin
         acoSkipActions = False
         acoRandomFrame = True
      struct.end
      items : struct.begin
         [*] : struct.begin
            AnimationName = idle
            NumberCycle = 2
         struct.end
      struct.end
   struct.end
   toWalk : struct.begin
      From = IDLE
      Name = Walk
      items : struct.begin
         [*] : struct.begin
            AnimationName = rise
         struct.end
      struct.end
   struct.end
   walk : struct.begin
      From = walk
      Name = Walk
      global : struct.begin
         Action = actExecuteState
         ExecuteStateName = Walking
      struct.end
      items : struct.begin
         [*] : struct.begin
            Action = actTrackPointPreset
            TrackPointPreset = Fast
            TrackPointMoveStep = 1.5
            TrackPointMode = mmDoTrackListLoop
         struct.end
         [*] : struct.begin
            Action = noSuchAction
            AnimationName = walk
            NumberCycle = 4
         struct.end
      struct.end
   struct.end
   fromNowhere : struct.begin
      From = Crouch
      Name = Idle
   struct.end
   any : struct.begin
      Name = AnyMove
      CyclesList = True
      Options : struct.begin
         acoRandomCycle = True
      struct.end
      global : struct.begin
         AnimationName = ignored
         Action = actExecuteState
      struct.end
      items : struct.begin
         [*] : struct.begin
            AnimationName = Idle
            Action = actExecuteState
         struct.end
         [*] : struct.begin
            AnimationName = Walk
         struct.end
      struct.end
   struct.end
   self : struct.begin
      Name = Again
      CyclesList = True
      items : struct.begin
         [*] : struct.begin
            AnimationName = again
         struct.end
      struct.end
   struct.end
   ping : struct.begin
      Name = Ping
      CyclesList = True
      items : struct.begin
         [*] : struct.begin
            AnimationName = Pong
         struct.end
      struct.end
   struct.end
   pong : struct.begin
      Name = Pong
      CyclesList = True
      items : struct.begin
         [*] : struct.begin
            AnimationName = Ping
         struct.end
      struct.end
   struct.end
   nowhere : struct.begin
      Name = Nowhere
      CyclesList = True
      items : struct.begin
         [*] : struct.begin
            AnimationName = Unknown
         struct.end
      struct.end
   struct.end
   idleAgain : struct.begin
      Name = idle
      items : struct.begin
         [*] : struct.begin
            AnimationName = wave
         struct.end
      struct.end
   struct.end
section.end
)";

// Loads the cycles into a list that stands alone, with no library around it, so names of presets
// stay unresolved here.
class CyclesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    list.LoadFromFile(WriteDocument(folder, "cycles.txt", kCycles));
    // Cycles lists draw from the shared generator when they choose a member, so each test starts
    // from the same key.
    SetAnimationRandomKey(0);
  }
  TempFolder folder;
  TXAnimationCyclesList list;
};

TEST_F(CyclesFile, NamedCyclesTransitionsAndTheCyclesTheyCreate) {
  // Idle, Walk, Crouch (made by the transition from it), AnyMove, Again,
  // Ping, Pong, Nowhere.
  ASSERT_EQ(list.Count(), 8);
  // The places follow the first mention of a name, which is why Crouch stands third although it
  // has no node of its own.
  const char* names[] = {"Idle", "Walk", "Crouch", "AnyMove", "Again", "Ping", "Pong", "Nowhere"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(list.GetCycles(i)->GetName(), names[i]);
    // Named cycles answer their own name as their source, which tells them from transitions.
    EXPECT_EQ(list.GetCycles(i)->GetFrom(), names[i]);
    EXPECT_EQ(list.GetCycles(i)->GetIndex(), i);
    EXPECT_EQ(list.IndexOfCycles(names[i]), i);
  }
  EXPECT_EQ(list.IndexOfCycles("WALK"), 1);
  // An empty name matches nothing.
  EXPECT_EQ(list.IndexOfCycles(""), -1);
  EXPECT_EQ(list.FindCycles("Run"), nullptr);
  EXPECT_EQ(list.GetCycles(8), nullptr);

  // An undefined source is created empty; the transition's display name
  // joins the two names as the file spells them.
  TXAnimationCycles* crouch = list.FindCycles("crouch");
  EXPECT_EQ(crouch->Count(), 0);
  // Found from Idle although the file spells the source IDLE, since names are matched without
  // case.
  TXAnimationCycles* toWalk = list.GetTransition(0, 1);
  ASSERT_NE(toWalk, nullptr);
  EXPECT_EQ(toWalk->GetFrom(), "IDLE");
  EXPECT_EQ(toWalk->GetName(), "Walk");
  EXPECT_EQ(toWalk->GetAnimationName(), "IDLE<->Walk");
  EXPECT_EQ(toWalk->GetIndex(), 1) << "a transition stands in its target's column";
  EXPECT_EQ(toWalk->GetItem(0)->GetAnimationName(), "rise");
  // From Crouch at place 2 to Idle at place 0. The transition exists even though its node has no
  // steps.
  TXAnimationCycles* fromCrouch = list.GetTransition(2, 0);
  ASSERT_NE(fromCrouch, nullptr);
  EXPECT_EQ(fromCrouch->GetAnimationName(), "Crouch<->Idle");

  // Transitions exist only where defined; equal indexes give the named
  // cycles; indexes out of range give nothing.
  struct Case {
    int from, to;
    TXAnimationCycles* expected;
  };
  // Transitions go one way: Idle to Walk is defined, Walk to Idle is not. The range is checked for
  // equal indexes too, so 8 to 8 gives nothing, not the cycles at the last place.
  for (Case c : {Case{1, 0, nullptr}, Case{0, 2, nullptr}, Case{1, 1, list.GetCycles(1)}, Case{-1, 0, nullptr},
                 Case{0, 8, nullptr}, Case{8, 8, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    EXPECT_EQ(list.GetTransition(c.from, c.to), c.expected);
  }
}

TEST_F(CyclesFile, StepsActionsOptionsAndTheGlobalAction) {
  // The later "idle" node replaced the first one's steps and options, and
  // kept its name as first written.
  TXAnimationCycles* idle = list.GetCycles(0);
  EXPECT_EQ(idle->GetName(), "Idle");
  ASSERT_EQ(idle->Count(), 1);
  // The first node's idle step was replaced and not added to, or there would be two steps here.
  EXPECT_EQ(idle->GetItem(0)->GetAnimationName(), "wave");
  EXPECT_EQ(idle->GetItem(0)->GetNumberCycle(), 0) << "an absent NumberCycle reads 0";
  // The first node turned acoSkipActions off and acoRandomFrame on. The second has no options, so
  // none of that survives and the single bit of acoSkipActions is left.
  EXPECT_EQ(idle->Options.Bits, 1) << "options after a load start from {acoSkipActions}";

  TXAnimationCycles* walk = list.FindCycles("Walk");
  EXPECT_EQ(walk->GetAction(), TXAnimationCycleItemAction::actExecuteState);
  EXPECT_EQ(walk->ExecuteStateName, "Walking");
  // The global node has no AnimationName, and its absent name replaces the one the cycles had.
  // Code that needs a label must use GetName.
  EXPECT_EQ(walk->GetAnimationName(), "") << "a global step overwrites the display name";
  ASSERT_EQ(walk->Count(), 2);
  TXAnimationCycleItem* preset = walk->GetItem(0);
  EXPECT_EQ(preset->GetAction(), TXAnimationCycleItemAction::actTrackPointPreset);
  EXPECT_EQ(preset->GetTrackPointPresetName(), "Fast");
  EXPECT_EQ(preset->TrackPointMoveStep, 1.5f);
  EXPECT_EQ(preset->TrackPointMode, TXMovementMode::mmDoTrackListLoop);
  // A preset is looked up by name through the library that owns the list, so here just the name is
  // known.
  EXPECT_EQ(preset->GetTrackPointPreset(), nullptr) << "the list belongs to no library";
  TXAnimationCycleItem* step = walk->GetItem(1);
  // An action name the reader doesn't know falls back to playing the animation instead of failing
  // the load.
  EXPECT_EQ(step->GetAction(), TXAnimationCycleItemAction::actAnimation) << "an unknown action";
  EXPECT_EQ(step->GetNumberCycle(), 4);
  // The 4 comes from the animation step alone; the preset step ahead of it weighs nothing.
  EXPECT_EQ(walk->TotalCycles(), 4);

  // A cycles list: no options, no global action, steps that only name.
  TXAnimationCycles* any = list.FindCycles("AnyMove");
  // The file gives these cycles an option, a global action and a step with an action, and the load
  // ignores all three.
  EXPECT_TRUE(any->IsCyclesList());
  EXPECT_TRUE(any->Options.Empty());
  EXPECT_EQ(any->GetAction(), TXAnimationCycleItemAction::actAnimation);
  EXPECT_EQ(any->GetAnimationName(), "AnyMove");
  EXPECT_EQ(any->GetItem(0)->GetAction(), TXAnimationCycleItemAction::actAnimation);
  // The rule holds after the load as well: a member of a cycles list stays a plain name, whatever
  // action is set.
  any->GetItem(1)->SetAction(TXAnimationCycleItemAction::actTrackPoint);
  EXPECT_EQ(any->GetItem(1)->GetAction(), TXAnimationCycleItemAction::actAnimation);

  // Copies of a step keep the cached index, not the preset name.
  TXAnimationCycleItem copy;
  // A value no lookup in this test could give, so finding it in the copy shows that it was copied.
  preset->AnimationIndex = 7;
  copy.Assign(preset);
  EXPECT_EQ(copy.GetAction(), TXAnimationCycleItemAction::actTrackPointPreset);
  EXPECT_EQ(copy.AnimationIndex, 7);
  EXPECT_EQ(copy.TrackPointMode, TXMovementMode::mmDoTrackListLoop);
  // A copied step has to be given its preset name again before it can find a preset.
  EXPECT_EQ(copy.GetTrackPointPresetName(), "");
}

TEST_F(CyclesFile, ListsStandForOneMemberAndListsWithoutEndForNone) {
  TXAnimationCycles* any = list.FindCycles("AnyMove");
  // AnyMove has two members, and each gets half of the draws. Key 0 already draws 0.211, in the
  // half of the first member.
  SetAnimationRandomKey(KeyForDraw(0.0f, 0.5f));
  EXPECT_EQ(any->Resolve(), list.FindCycles("Idle"));
  // Key 9 draws 133006 / 233280, about 0.570, in the second half. The range starts at 0.55 to stay
  // clear of the boundary.
  SetAnimationRandomKey(KeyForDraw(0.55f, 1.0f));
  EXPECT_EQ(any->Resolve(), list.FindCycles("Walk"));
  // Cycles that aren't a list stand for themselves.
  EXPECT_EQ(list.FindCycles("Walk")->Resolve(), list.FindCycles("Walk"));

  // A list naming itself, two lists naming each other, an unknown name.
  for (const char* name : {"Again", "Ping", "Nowhere"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(list.FindCycles(name)->Resolve(), nullptr);
  }
}

TEST_F(CyclesFile, RenamesFollowTheNameIndexAndReachTheTransitions) {
  list.RenameCycles(0, "Stand");
  EXPECT_EQ(list.IndexOfCycles("Idle"), -1);
  EXPECT_EQ(list.IndexOfCycles("stand"), 0);
  // The renamed cycles are the source of one transition and the target of the other, so both
  // halves of the display names have to follow.
  EXPECT_EQ(list.GetTransition(0, 1)->GetAnimationName(), "Stand<->Walk");
  EXPECT_EQ(list.GetTransition(2, 0)->GetAnimationName(), "Crouch<->Stand");

  // Of two cycles named alike the first created is found.
  list.FindCycles("Pong")->SetName("PING");
  EXPECT_EQ(list.IndexOfCycles("ping"), 5);
  list.FindCycles("Ping")->SetName("Other");
  // Once place 5 has another name, the second one must be found, so the rename can't simply remove
  // ping from the index.
  EXPECT_EQ(list.IndexOfCycles("ping"), 6);

  // A node of none, or a missing file, keeps the list.
  list.LoadFromNode(nullptr);
  list.LoadFromFile(folder / "missing.txt");
  // Unlike the presets and the library, which a missing file empties, a cycles list keeps what it
  // has.
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.FileName, folder / "missing.txt");
}

// ---------------------------------------------------------------------------
// The animations library

TEST(AnimationsLibrary, ListsByNameLastOneWinsAndStepsReachTheLibrarysPresets) {
  TempFolder folder;
  WriteDocument(folder, "cycles.txt", kCycles);
  WriteDocument(folder, "presets.txt", R"(
section.begin
   p : struct.begin
      Name = Fast
   struct.end
section.end
)");
  // A document without nodes, so a list loaded from it can be told by its count from the one with
  // eight cycles.
  WriteDocument(folder, "empty.txt", "section.begin\nsection.end\n");
  std::string libraryFile = WriteDocument(folder, "animations.txt", R"(
section.begin
   Name = Knight
   FileName = $/cycles.txt
section.end
section.begin
   Name = Wolf
   FileName = $/missing.txt
section.end
section.begin
   Name = KNIGHT
   FileName = $/empty.txt
section.end
)");
  TXTrackPointLibrary presets;
  presets.LoadFromFile(folder / "presets.txt");
  TXAnimationsLibrary library;
  // Gives the steps a way to their presets: from the step's list to its library and on to these.
  library.TrackPointLibrary = &presets;
  library.LoadFromFile(libraryFile);
  // The entry whose file is missing still makes a list, and two entries with the same name stay
  // separate.
  ASSERT_EQ(library.Count(), 3);
  EXPECT_EQ(library.FileName, libraryFile) << "an absolute name stays as it is";
  // Knight and KNIGHT are equal without case and the later one answers, as with presets. Cycles in
  // a list behave the other way round: there the first one is found.
  EXPECT_EQ(library.IndexOfList("knight"), 2);
  // KNIGHT loaded the empty document, so a count of 0 confirms which of the two was found.
  EXPECT_EQ(library.FindList("Knight")->Count(), 0);
  EXPECT_EQ(library.FindList("Wolf")->Count(), 0);
  EXPECT_EQ(library.FindList("Bear"), nullptr);
  // The first list is hidden by its namesake and can be reached just by its place.
  TXAnimationCyclesList* knight = library.GetList(0);
  EXPECT_EQ(knight->ListName, "Knight");
  EXPECT_EQ(knight->GetLibrary(), &library);
  EXPECT_EQ(knight->Count(), 8);
  // The default list exists beside the loaded ones and isn't part of their count.
  EXPECT_EQ(library.GetDefaultList()->Count(), 0);

  TXAnimationCycleItem* step = knight->FindCycles("Walk")->GetItem(0);
  // Walk's first step names Fast, the one preset that was loaded.
  EXPECT_EQ(step->GetTrackPointPreset(), presets.GetPreset(0));
  // A new name has to drop the preset found for the old one; the library has no Slow, so the
  // answer becomes null.
  step->SetTrackPointPresetName("Slow");
  EXPECT_EQ(step->GetTrackPointPreset(), nullptr);

  // Empties the library, so pointers taken from its lists, such as knight and step, are not used
  // after this.
  library.LoadFromFile(folder / "missing.txt");
  EXPECT_EQ(library.Count(), 0);
}

// ---------------------------------------------------------------------------
// The sample game folder

TEST(SampleAnimations, TheKnightsCyclesAndTheWalkerPreset) {
  char previous[4096];
  // The working directory belongs to the whole process, so it is saved to be put back after the
  // load.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // Names in the library file are relative to the game folder.
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  TXTrackPointLibrary presets;
  // The path is written with backslashes, as game data spells them, so the loader has to turn them
  // into the system's separators to find the file.
  presets.LoadFromFile("data\\animations\\trackpoints.txt");
  TXAnimationsLibrary library;
  library.TrackPointLibrary = &presets;
  library.LoadFromFile("data\\animations\\animations.txt");
  // Put back before the checks on the content: a failed ASSERT leaves the test at once, and later
  // tests would run in the samples folder.
  ASSERT_EQ(chdir(previous), 0);

  ASSERT_EQ(presets.PresetCount(), 1);
  TXTrackPointPreset* walker = presets.FindPreset("Walker");
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(walker->MoveInfoCount(), 3);
  // Strictly rising steps: the sample has no two bands with the same step, so their order is
  // unambiguous.
  for (int i = 0; i < 2; ++i) EXPECT_LT(walker->GetMoveInfo(i)->MoveStep, walker->GetMoveInfo(i + 1)->MoveStep);

  TXAnimationCyclesList* knight = library.FindList("Knight");
  ASSERT_NE(knight, nullptr);
  ASSERT_EQ(knight->Count(), 4);
  TXAnimationCycles* idle = knight->FindCycles("Idle");
  TXAnimationCycles* walk = knight->FindCycles("Walk");
  // The pointers are used below, so a missing name must end the test here.
  ASSERT_TRUE(idle && walk && knight->FindCycles("Run"));
  // Asks for the indexes instead of writing them down, so the check doesn't depend on the order of
  // the sample file.
  TXAnimationCycles* toWalk = knight->GetTransition(idle->GetIndex(), walk->GetIndex());
  ASSERT_NE(toWalk, nullptr);
  EXPECT_GT(toWalk->Count(), 0);
  EXPECT_TRUE(knight->FindCycles("Moving")->IsCyclesList());
  // The preset is found through the library the cycles belong to, so this also checks that the
  // name in the sample matches a loaded preset.
  EXPECT_EQ(walk->GetTrackPointPreset(), walker) << "walking applies the sample preset";

  FakeAnimatedObject knightActor;
  // Replaces the default animations with names the sample uses; the transition's animation stands
  // last, at index 3.
  knightActor.animations = {"idle", "walk", "run", "idle_to_walk"};
  TXAnimationController controller;
  controller.SetGameObject(&knightActor);
  controller.AnimationCyclesList = knight;
  controller.SetEnabled(true);
  // Nothing is playing yet, so this starts Idle directly and gives the next switch a source to
  // come from.
  controller.SwitchToTreeAnimationCycles(
      "Idle", TXAnimationControllerSwitchAnimation::acsaFirst, TXAnimationControllerSwitchAnimation::acsaFirst,
      TXAnimationControllerSwitchAnimation::acsaFirst, TXAnimationControllerSwitchAnimation::acsaFirst);
  controller.SwitchToTreeAnimationCycles(
      "Walk", TXAnimationControllerSwitchAnimation::acsaFirst, TXAnimationControllerSwitchAnimation::acsaFirst,
      TXAnimationControllerSwitchAnimation::acsaFirst, TXAnimationControllerSwitchAnimation::acsaFirst);
  // No end frame has been reached, so walk, at index 1, hasn't started.
  EXPECT_EQ(knightActor.playing, 3) << "the transition plays first";
}

}  // namespace
