// The game object: what a fresh object holds, the shared defaults through
// copies and frees, the destroy state, the state-machine accumulator with
// real compiled states, delayed states and tags, state targets that go
// away, and the animation, material and identity operations on a shared
// actor animated as a whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../content/script_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/materials/materiallibrary.h"
#include "script/gameclock.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TActorAnimationMode;

// A player that keeps the delayed state as its countdown list would.
class TestPlayer : public IXGamePlayer {
 public:
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return "Red"; }
  TXDateTimeManager* GetDateTimeManager() const override { return clock; }
  int32_t GetCurrentSeason() const override { return season; }
  void DetachGameObject(TXGameObject*) override { ++detached; }
  void AddDelayedState(TXGameObject* object, int32_t index, float seconds) override {
    // Refuses to overwrite a pending delay. DelayExecuteState must therefore deal with the pending
    // state before it schedules another, which the delayed state test relies on.
    if (object->DelayTime > 0) return;
    object->DelayTime = seconds;
    // One higher than the index, leaving 0 for nothing scheduled.
    object->DelayStateIndex = index + 1;
  }
  void CancelDelayedState(TXGameObject* object) override {
    object->DelayTime = -1;
    object->DelayStateIndex = 0;
  }
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}

  // Null unless a test sets it; the clock test points it at a clock of its own to change the
  // machine's rate.
  TXDateTimeManager* clock = nullptr;
  int32_t season = 0;
  int detached = 0;
};

// A track point of the movement code's own, counted.
class CountedTrackPoint : public TXTrackPoint {
 public:
  // live goes up here and down in the destructor, so a leaked point or one freed twice shows as a
  // wrong count.
  explicit CountedTrackPoint(TObject* owner = nullptr) : TXTrackPoint(owner) { ++live; }
  ~CountedTrackPoint() override { --live; }
  // Makes a point of the same class for another owner; this is how a copied object gets its own
  // point. The recorded steps are not carried over.
  TXTrackPoint* CreateLike(TObject* owner) const override { return new CountedTrackPoint(owner); }
  void Progress(double dt) override { steps.push_back(dt); }
  // Shared by all tests in the program, so each one has to free its points for the next to start
  // from 0.
  static inline int live = 0;
  std::vector<double> steps;
};

// A parent that says when a child's space wrapper is released.
class SpaceParent : public TKRTBaseSceneObject {
 public:
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  void DetachChild(TKRTBaseSceneObject* child, bool keep) override {
    // Noted in the same list the state scripts write to, and before the base class detaches, so
    // the list shows which came first. Children without a SpaceLink leave no note.
    if (child && child->SpaceLink) g_scriptNotes.push_back("released");
    TKRTBaseSceneObject::DetachChild(child, keep);
  }
};

class GameObject : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    // Must happen before any state is compiled, because every script made by MakeScripted calls
    // Note.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    // The list is global and would otherwise still hold the notes of an earlier test.
    g_scriptNotes.clear();
  }
  // A world object of player whose machine runs every interval ms with
  // the states given (each notes its name), "Run" current.
  std::unique_ptr<TXGameObject> MakeScripted(
      int32_t interval, TXStateMachineProgressOption option = TXStateMachineProgressOption::smpoAlways) {
    auto object = std::make_unique<TXGameObject>();
    // A definition of its own, so the machine settings below affect no other object.
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetPlayer(&player);
    object->SetIsWorldObject(true);
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = option;
    sm->StateMachineInterval = interval;
    // State "Run" gets the script Note('Run'); and so on, so the notes read as the list of states
    // that were executed.
    for (const char* name : {"Run", "A", "B", "Die"})
      sm->GetStateMachine()->AddScriptState(name, std::string("Note('") + name + "');");
    // Makes the state current without running it: the notes are still empty afterwards, so later
    // counts start from real executions.
    object->SwitchToState("Run");
    return object;
  }
  int Runs() const { return ScriptNoteCount("Run"); }

  // A member of the fixture, so it outlives the objects made inside a test body, which report to
  // it when destroyed.
  TestPlayer player;
};

TEST_F(GameObject, AFreshObjectHoldsItsProxyAndTheSharedDefaults) {
  TXGameObject object;
  // The proxy is a scene child but not a child object, hence 1 here and 0 from
  // GetChildObjectCount.
  EXPECT_EQ(object.GetChildCount(), 1);
  EXPECT_EQ(object.GetChild(0), object.ProxyActor());
  EXPECT_EQ(object.GetChildObjectCount(), 0);
  EXPECT_FALSE(object.IsSetUp());
  // Expected values by collision group, in the order of the group index.
  const int32_t responses[] = {5, 5, 4, 5, 5, 4};
  const bool skip[] = {true, false, false, true, false, false};
  for (int i = 0; i < CollisionResponseGroupCount; ++i) {
    EXPECT_EQ(object.CollisionResponses[size_t(i)].Response, responses[i]) << i;
    EXPECT_EQ(object.CollisionResponses[size_t(i)].Angle, 35.0f) << i;
    EXPECT_EQ(object.CollisionResponses[size_t(i)].SkipIfMoving, skip[i]) << i;
    EXPECT_EQ(object.CollisionResponses[size_t(i)].Always, i == crgFriendSeparate) << i;
  }
  // Compared by address: a fresh object points at the shared instances and has no copies of them.
  EXPECT_EQ(object.TrackPoint(), DefaultTrackPoint());
  EXPECT_EQ(object.CollisionInterface(), DefaultCollisionInterface());
  EXPECT_EQ(object.DelayTime, -1);
  EXPECT_EQ(object.CollidedStateIndex, -1);
}

TEST_F(GameObject, FreesAndCopiesNeverFreeTheDefaults) {
  TXTrackPoint* defaultTrack = DefaultTrackPoint();
  TXCollisionInterface* defaultCollision = DefaultCollisionInterface();
  // Each of these is destroyed at once; if a destructor freed the shared default, the later rounds
  // and the address checks would meet freed memory.
  for (int i = 0; i < 20; ++i) TXGameObject object;
  {
    TXGameObject onDefault, copy, moving;
    copy.SetOwnTrackPoint(new CountedTrackPoint(&copy));
    copy.SetOwnCollisionInterface(new TXCollisionInterface);
    ASSERT_EQ(CountedTrackPoint::live, 1);
    // The source uses the defaults, so the copy must drop what it owns and point at the shared
    // instances as well; the live count falls from 1 to 0.
    copy.Assign(&onDefault);
    EXPECT_EQ(CountedTrackPoint::live, 0) << "the copy's own track point is freed";
    EXPECT_EQ(copy.TrackPoint(), defaultTrack);
    EXPECT_EQ(copy.CollisionInterface(), defaultCollision);
    EXPECT_EQ(onDefault.TrackPoint(), defaultTrack);

    // From an object with its own: the copy makes one of the same class.
    moving.SetOwnTrackPoint(new CountedTrackPoint(&moving));
    copy.Assign(&moving);
    // One point for the source and one new one for the copy; sharing the pointer would leave the
    // count at 1 and end in a double free.
    EXPECT_EQ(CountedTrackPoint::live, 2);
    EXPECT_NE(copy.TrackPoint(), moving.TrackPoint());
    EXPECT_NE(dynamic_cast<CountedTrackPoint*>(copy.TrackPoint()), nullptr);
    // The new point must belong to the copy. With the source as owner it would hold a stale
    // pointer once the source is gone.
    EXPECT_EQ(copy.TrackPoint()->Owner, &copy);
  }
  // Both owned points went with their objects at the end of the scope: 2 back to 0.
  EXPECT_EQ(CountedTrackPoint::live, 0);
  EXPECT_EQ(DefaultTrackPoint(), defaultTrack);
  EXPECT_EQ(DefaultCollisionInterface(), defaultCollision);
}

TEST_F(GameObject, DestroyRunsTheDestroyStateOnceBeforeTheSpaceChildGoes) {
  SpaceParent partition;
  auto object = MakeScripted(400);
  object->Properties()->StateMachineProperty()->DestroyStateName = "Die";
  // The smart pointer gives up ownership because the object is deleted by hand below, while it
  // still hangs in the partition.
  TXGameObject* raw = object.release();
  partition.AppendChild(raw);
  raw->SpaceLink = &partition;  // any non-null link stands for the wrapper
  delete raw;
  // The destroy state has to run while the object is still in its space, so "Die" comes before
  // "released", and each appears once.
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Die", "released"}));
  EXPECT_EQ(partition.GetChildCount(), 0);
  EXPECT_EQ(player.detached, 1);

  // An inactive machine runs nothing.
  auto idle = MakeScripted(400);
  idle->Properties()->StateMachineProperty()->DestroyStateName = "Die";
  // Enabled stays on; clearing Active alone is enough to keep the destroy state from running.
  idle->Properties()->StateMachineProperty()->Active = false;
  idle.reset();
  EXPECT_EQ(g_scriptNotes.size(), 2u);
}

// Each step adds the frame time divided by the interval: 0.1 s at 400 ms is 0.25. The machine runs
// only when the sum goes above 1. Step 4 reaches exactly 1.0 and does not run; step 5 makes 1.25,
// runs once and keeps 0.25.
TEST_F(GameObject, AccumulatorRunsTheMachineAtItsRate) {
  auto object = MakeScripted(400);
  // (accumulator after the step, runs so far)
  const struct {
    float accumulator;
    int runs;
  } steps[] = {{0.25f, 0}, {0.5f, 0},  {0.75f, 0}, {1.0f, 0},  {0.25f, 1}, {0.5f, 1}, {0.75f, 1},
               {1.0f, 1},  {0.25f, 2}, {0.5f, 2},  {0.75f, 2}, {1.0f, 2},  {0.25f, 3}};
  double clock = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The time has to move on with every step, because a frame with an unchanged time is not
    // accumulated.
    clock += 0.1;
    object->ProgressFrame({0.1, clock});
    EXPECT_FLOAT_EQ(object->StateMachineAccumulator, steps[i].accumulator) << "step " << i + 1;
    EXPECT_EQ(Runs(), steps[i].runs) << "step " << i + 1;
  }

  // A 3 s frame at 500 ms: one run, nothing kept.
  auto slow = MakeScripted(500);
  // Drops the notes of the first object, which wrote to the same list.
  g_scriptNotes.clear();
  // 3 s is six intervals of 500 ms, yet the machine runs once and the other five are dropped, so a
  // long frame causes no burst of runs.
  slow->ProgressFrame({3.0, 3.0});
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(slow->StateMachineAccumulator, 0.0f);

  // The same NewTime again changes nothing but reaches the proxy.
  slow->ProgressFrame({0.2, 3.0});
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(slow->StateMachineAccumulator, 0.0f);
  EXPECT_EQ(slow->ProxyActor()->ProgressTimes().DeltaTime, 0.2);
  EXPECT_EQ(slow->LastProgressTime, 3.0);
}

TEST_F(GameObject, NeverProgressingMachinesOnlyMoveTheSectionAccumulator) {
  auto object = MakeScripted(400, TXStateMachineProgressOption::smpoNever);
  // With smpoNever an ordinary frame does not touch the accumulator at all; only
  // ProgressFromSection does.
  object->ProgressFrame({0.3, 0.3});
  EXPECT_EQ(object->StateMachineAccumulator, 0.0f);
  // 0.3 s at 400 ms adds 0.75.
  object->ProgressFromSection({0.3, 0.6});
  EXPECT_FLOAT_EQ(object->StateMachineAccumulator, 0.75f);
  object->ProgressFromSection({0.2, 0.8});  // 1.25: back to its fraction
  EXPECT_FLOAT_EQ(object->StateMachineAccumulator, 0.25f);
  object->ProgressFromSection({0.2, 0.8});  // same time: nothing at all
  EXPECT_FLOAT_EQ(object->StateMachineAccumulator, 0.25f);
  // Even the step that went past 1 ran no state: the option lets the accumulator wrap but never
  // executes.
  EXPECT_EQ(Runs(), 0);
}

TEST_F(GameObject, GameClockSpeedScalesTheRateAndAZeroIntervalRunsEachStep) {
  TXDateTimeManager clock;
  // Twice the normal speed makes 0.1 s count as 0.2 s, so at 400 ms each step adds 0.5 where it
  // would otherwise add 0.25.
  clock.SetSpeedFactor(clock.GetNormalSpeedFactor() * 2);
  player.clock = &clock;
  auto object = MakeScripted(400);
  object->ProgressFrame({0.1, 0.1});
  EXPECT_FLOAT_EQ(object->StateMachineAccumulator, 0.5f);
  object->ProgressFrame({0.1, 0.2});
  object->ProgressFrame({0.1, 0.3});
  // The sums are 0.5, then 1.0, which is not above 1, then 1.5: one run on the third step, with
  // 0.5 kept.
  EXPECT_EQ(Runs(), 1);
  EXPECT_FLOAT_EQ(object->StateMachineAccumulator, 0.5f);

  // Interval 0 would divide by zero; it runs every step instead.
  auto eager = MakeScripted(0);
  g_scriptNotes.clear();
  for (int i = 1; i <= 3; ++i) {
    eager->ProgressFrame({0.1, 0.1 * i});
    // Nothing is carried from step to step, so each of the three frames gives exactly one run.
    EXPECT_EQ(eager->StateMachineAccumulator, 0.0f);
  }
  EXPECT_EQ(Runs(), 3);
}

TEST_F(GameObject, DelayedStatesRunAPendingOneFirst) {
  auto object = MakeScripted(400);
  TXStateMachine* machine = object->GetStateMachine();
  // Only schedules: A is stored as its index plus one and no script runs yet.
  object->DelayExecuteState("A", 2);
  EXPECT_TRUE(g_scriptNotes.empty());
  EXPECT_EQ(object->DelayStateIndex, machine->IndexOfState("A") + 1);
  // The pending A runs at once and is cleared before B is scheduled. The player refuses a new
  // delay while one is pending, so a DelayTime of 3 shows that the order was kept.
  object->DelayExecuteState("B", 3);
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"A"}));
  EXPECT_EQ(object->DelayTime, 3.0f);
  EXPECT_EQ(object->DelayStateIndex, machine->IndexOfState("B") + 1);
  // An unknown name: the pending state runs, nothing is scheduled.
  object->DelayExecuteState("Nowhere", 1);
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(object->DelayTime, -1.0f);
  // No delay: at once.
  object->DelayExecuteState("A", 0);
  EXPECT_EQ(g_scriptNotes.back(), "A");
  object->CancelDelayExecuteState();
  EXPECT_EQ(object->DelayStateIndex, 0);
}

TEST_F(GameObject, TagsAndTargetsSetTheirFlagsOnlyOnChange) {
  TXGameObject object, target;
  // The tag is already 0, so setting it again raises no flag.
  object.SetStatesTag(0);
  EXPECT_EQ(object.StatesTagFlags, 0);
  // A real change sets flags 12; a new target below sets 10. The two values share bit 8 and differ
  // in bits 4 and 2.
  object.SetStatesTag(7);
  EXPECT_EQ(object.StatesTagFlags, 12);
  EXPECT_EQ(object.StatesTag, 7);
  // Cleared by hand so that the next check sees only what the target change sets.
  object.StatesTagFlags = 0;
  object.SetStateTargetObject(&target);
  EXPECT_EQ(object.StatesTagFlags, 10);
  object.StatesTagFlags = 0;
  // The same target again is no change, so the cleared flags stay 0.
  object.SetStateTargetObject(&target);
  EXPECT_EQ(object.StatesTagFlags, 0);
}

TEST_F(GameObject, StateTargetAndCollisionObjectsReadNilOnceFreed) {
  TXGameObject object;
  // On the heap so that it can be freed while the objects pointing to it are still alive.
  auto target = std::make_unique<TXGameObject>();
  object.SetStateTargetObject(target.get());
  object.SetStateCollisionObject(target.get());
  TXGameObject copy;
  // Assign carries both links over, so the copy must also notice by itself when the target goes.
  copy.Assign(&object);
  EXPECT_EQ(object.GetStateTargetObject(), target.get());
  EXPECT_EQ(copy.GetStateCollisionObject(), target.get());
  // Nobody tells object or copy directly; their getters have to return null from here on, not the
  // old address.
  target.reset();
  EXPECT_EQ(object.GetStateTargetObject(), nullptr);
  EXPECT_EQ(object.GetStateCollisionObject(), nullptr);
  EXPECT_EQ(copy.GetStateTargetObject(), nullptr);
}

// ---------------------------------------------------------------------------
// Animation, material, identity

struct AnimationRange {
  const char* name;
  int32_t start, end;
};

class GameObjectAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    TSkeletonFrame& frames = actor.TransformationFrameList();
    // A hundred frames whose x position equals the frame number, without rotation. The ranges
    // below all lie within 0 to 99.
    for (int i = 0; i < 100; ++i) {
      frames.Positions.AppendXYZ(float(i), 0, 0);
      frames.Quaternions.AppendXYZW(0, 0, 0, 1);
    }
    actor.Reference = TActorAnimationReference::aarTransform;
    for (const AnimationRange& r :
         {AnimationRange{"walk", 0, 20}, AnimationRange{"run", 30, 50}, AnimationRange{"die", 60, 70}}) {
      TXAnimation* a = actor.Animations()->Add();
      a->Name = r.name;
      a->StartFrame = r.start;
      a->EndFrame = r.end;
    }
    // Two variants, so 0 and 1 are the valid actor indices in the index test.
    actor.AddVariant();
    actor.AddVariant();
    Animated(parent);
    parent.SetIsWorldObject(true);
  }
  // With its own definition, FrameAnimation enabled, on the actor.
  void Animated(TXGameObject& object, TXFrameAnimationSynchronizeOption option = {}) {
    // Each object gets its own definition, so a test can switch an option on the parent without
    // changing the child.
    object.SetOwnProperties(std::make_unique<TXProperties>());
    TXFrameAnimationProperty* fa = object.Properties()->FrameAnimationProperty();
    fa->Enabled = true;
    fa->FrameAnimationSynchronizeOption = option;
    object.SetLODActor(&actor);
  }
  // Declared before parent, so the object using the actor is destroyed first.
  TXLODActor actor;
  TXGameObject parent;
};

TEST_F(GameObjectAnimation, StoppingAPlayOnceAnimationLeavesItOnItsEndFrame) {
  parent.SwitchToAnimationByName("run");
  // Inside the range of "run", 30 to 50, and away from its end, so the jump to 50 on stopping is
  // visible.
  parent.SetCurrentFrame(35);
  parent.SetAnimationMode(aamPlayOnce);
  parent.SetAnimationMode(aamNone);
  EXPECT_EQ(parent.GetCurrentFrame(), 50);
  EXPECT_EQ(parent.GetAnimationMode(), aamNone);

  // A looping one stays where it was.
  parent.SwitchToAnimationByName("walk");
  parent.SetCurrentFrame(5);
  parent.SetAnimationMode(aamLoop);
  // Only the play-once mode moves to the end frame; with a loop, frame 5 is kept and not replaced
  // by the end frame 20.
  parent.SetAnimationMode(aamNone);
  EXPECT_EQ(parent.GetCurrentFrame(), 5);
}

TEST_F(GameObjectAnimation, ANoneChildKeepsItsAnimationUnlessTheParentPassesTheName) {
  // The parent owns the child, so the raw pointer is valid as long as the parent is and must not
  // be deleted here.
  auto* child = parent.CreateChild<TXGameObject>();
  Animated(*child, TXFrameAnimationSynchronizeOption::fasoNone);
  child->SwitchToAnimationByName("walk");
  EXPECT_EQ(child->GetAnimationName(), "walk");
  EXPECT_EQ(parent.GetChildObjectCount(), 1);

  // The child's fasoNone option keeps it out of this switch: the parent moves to "run", the child
  // stays on "walk".
  parent.SwitchToAnimationByName("run");
  EXPECT_EQ(parent.GetAnimationName(), "run");
  EXPECT_EQ(child->GetAnimationName(), "walk");

  // Set on the parent, this passes the animation name down on a switch and overrides the child's
  // own option. The child then starts at 60, the first frame of "die".
  parent.Properties()->FrameAnimationProperty()->FrameAnimationSwitchChildren = true;
  parent.SwitchToAnimationByName("die");
  EXPECT_EQ(child->GetAnimationName(), "die");
  EXPECT_EQ(child->GetStartFrame(), 60);
}

TEST_F(GameObjectAnimation, SeasonMaterialTakesTheSamePlaceInTheSeasonsList) {
  TKRTMaterialLibrary library;
  for (const char* name : {"s0", "s1", "s2", "w0", "w1", "w2", "a0", "a1"})
    library.Materials().AddItem()->SetName(name);
  actor.Material().SetMaterialLibrary(&library);
  TestPlayer player;
  parent.SetPlayer(&player);
  TXMaterialProperty* mp = parent.Properties()->MaterialProperty();
  mp->Enabled = true;
  // One entry, for mesh 0; its lists decide which material follows which.
  mp->SetMeshMaterialsCount(1);
  TXMeshMaterialProperty* entry = mp->GetMeshMaterial(0);
  entry->UseSeasonMaterial = true;
  // The order of the names matters: a material is replaced by the one at the same index in the
  // list of the new season. "s2" at index 2 becomes "w2", while autumn has no index 2.
  for (const char* name : {"s0", "s1", "s2"}) entry->UseableSummerMaterials.Edit().Add(name);
  for (const char* name : {"a0", "a1"}) entry->UseableAutumnMaterials.Edit().Add(name);
  for (const char* name : {"w0", "w1", "w2"}) entry->UseableWinterMaterials.Edit().Add(name);

  // (season, material before, material after)
  const struct {
    int32_t season;
    const char *before, *after;
  } cases[] = {
      {2, "s2", "w2"},  // third summer -> third winter
      {1, "s2", "s2"},  // autumn's list is shorter: kept
      {0, "w1", "s1"},  // found in the winter list
      {3, "s1", "s1"},  // spring has no list
  };
  for (const auto& c : cases) {
    player.season = c.season;
    parent.SetMaterialName(c.before);
    // Stops here if the starting material was not taken; the result after the season change would
    // otherwise prove nothing.
    ASSERT_EQ(parent.GetMaterialName(), c.before);
    parent.ApplySeasonMaterial();
    EXPECT_EQ(parent.GetMaterialName(), c.after) << c.season << " " << c.before;
  }
  // library and player are local to this test while actor and parent belong to the fixture and
  // live on, so both links are cut before the locals go.
  actor.Material().SetMaterialLibrary(nullptr);
  // The player goes first; the fixture's object must not report to it.
  parent.SetPlayer(nullptr);
}

TEST_F(GameObjectAnimation, ActorIndexAndIdentity) {
  parent.SetActorIndex(1);
  EXPECT_EQ(parent.GetActorIndex(), 1);
  // Clears the mark left by the first switch, so that the check below sees only the second one.
  parent.ClearStructureChanged();
  // There are just two variants, so index 5 is not taken and 1 stays; the structure change is
  // reported all the same.
  parent.SetActorIndex(5);
  EXPECT_EQ(parent.GetActorIndex(), 1);
  EXPECT_TRUE(parent.HasChange(TKRTObjectChange::ocStructure));

  TXMainProperty* main = parent.Properties()->MainProperty();
  main->Enabled = true;
  main->BaseName = "Knight";
  parent.SetCustomName("Arthur");
  std::string text;
  parent.GetDescription(text);
  // The description is the base name, a colon and the custom name.
  EXPECT_EQ(text, "Knight:Arthur");
  // A static object keeps the custom name it has: the following call is ignored and "Arthur"
  // stays.
  main->Static = true;
  parent.SetCustomName("Lancelot");
  EXPECT_EQ(parent.GetCustomName(), "Arthur");
  // With the main property disabled the base name reads as empty, although "Knight" is still
  // stored in it.
  main->Enabled = false;
  EXPECT_EQ(parent.GetBaseName(), "");
}

}  // namespace
}  // namespace engine
