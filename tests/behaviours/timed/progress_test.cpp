// The progress behaviours: game objects below an owner get their own step,
// and a state machine's state runs at an interval of game time.
#include <gtest/gtest.h>

#include "behaviours/timed/progress.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "scene/tree/sceneobject.h"
#include "script/scripthost.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/behaviours/timed_fixture.h"

namespace engine::test {
namespace {

// Counts the frames its owner's behaviours are stepped.
class TStepCounter : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TStepCounter, TKRTBehaviour)
  using TKRTBehaviour::TKRTBehaviour;
  static std::string ItemTypeCaption() { return "Steps"; }
  // The times are ignored: what matters is how often the call comes, so a skipped or doubled frame
  // shows in the count.
  void ProgressFrame(const TKRTProgressTimes&) override { ++Steps; }
  int Steps = 0;
};

// Calls the behaviour's ProgressFrame itself and never steps the children, so a counter can only
// move through the behaviour under test.
class ProgressChildrenTest : public BehaviourProjectTest {
 protected:
  // owner > C1 > (C2, plain S > C3), each game object with a step counter.
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    owner = Knight(0, 0, "Owner");
    c1 = owner->CreateChildObject("Knight", "Men");
    ASSERT_NE(c1, nullptr);
    c1->SetCustomName("C1");
    c2 = c1->CreateChildObject("Knight", "Men");
    c2->SetCustomName("C2");
    auto* s = c1->CreateChild<TKRTBaseSceneObject>();
    // C3 is first made below C1 because the creating call is used on a game object, and only then
    // moved under the plain s.
    c3 = c1->CreateChildObject("Knight", "Men");
    c3->SetCustomName("C3");
    c3->Reparent(s);
    // This order fixes the positions in counters and in Steps(): C1, C2, C3.
    for (TXGameObject* o : {c1, c2, c3}) counters.push_back(o->GetBehaviours().AddNew<TStepCounter>());
    behaviour =
        dynamic_cast<TXProgressChildrenBehaviour*>(CreateBehaviourByName(*owner, "TXProgressChildrenBehaviour"));
    ASSERT_NE(behaviour, nullptr);
  }
  std::vector<int> Steps() const { return {counters[0]->Steps, counters[1]->Steps, counters[2]->Steps}; }
  void Step(double dt, double at) { behaviour->ProgressFrame({dt, at}); }

  TXGameObject *owner = nullptr, *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
  std::vector<TStepCounter*> counters;
  TXProgressChildrenBehaviour* behaviour = nullptr;
};

TEST_F(ProgressChildrenTest, FullProgressStepsGameObjectsBelowTheOwnerOncePerClockTime) {
  // The walk goes from game object to game object: it reaches C1 and C2 but does not pass through
  // the plain s to C3.
  Step(0.1, 100);
  EXPECT_EQ(Steps(), std::vector<int>({1, 1, 0})) << "C3 hangs below a plain scene object";
  EXPECT_EQ(c1->LastProgressTime, 100);
  // The same clock time again: the objects' own guard holds.
  Step(0.1, 100);
  EXPECT_EQ(Steps(), std::vector<int>({1, 1, 0}));
  Step(0.1, 100.1);
  EXPECT_EQ(Steps(), std::vector<int>({2, 2, 0}));
}

TEST_F(ProgressChildrenTest, ListedObjectsAreStepsAndFreedOnesLeaveTheList) {
  // With FullProgress off only listed objects step, so C1 stays at 0 while C3 runs in spite of the
  // plain object above it.
  behaviour->SetBoolProperty("FullProgress", false);
  behaviour->SetIntProperty("Add", c3->ScriptId.Handle());
  behaviour->SetIntProperty("Add", c2->ScriptId.Handle());
  behaviour->SetIntProperty("Add", 12345);  // names nothing
  EXPECT_EQ(behaviour->GetIntProperty("Count"), 2);
  EXPECT_EQ(behaviour->GetIntProperty("NoSuchKey"), -1);
  Step(0.1, 100);
  EXPECT_EQ(Steps(), std::vector<int>({0, 1, 1}));

  // Stored by custom name and found again below the owner.
  const std::string tree = TreeText(*behaviour);
  TXGameObject* other = Knight(5, 5, "Other");
  TXGameObject* d3 = other->CreateChildObject("Knight", "Men");
  // Differs from C3 in case alone, so the match below shows that stored names are compared without
  // regard to case.
  d3->SetCustomName("c3");
  auto* loaded =
      dynamic_cast<TXProgressChildrenBehaviour*>(CreateBehaviourByName(*other, "TXProgressChildrenBehaviour"));
  TTreeDoc doc(tree);
  ASSERT_TRUE(loaded->LoadFromParserStruct(doc.Root()));
  EXPECT_FALSE(loaded->FullProgress);
  ASSERT_EQ(loaded->ObjectCount(), 1) << "C2 is not below the other owner";
  EXPECT_EQ(loaded->GetObject(0), d3);

  // An object freed elsewhere leaves the list.
  delete c3;
  EXPECT_EQ(behaviour->ObjectCount(), 1);
  EXPECT_EQ(behaviour->GetObject(0), c2);
  Step(0.1, 100.1);
  // C2 goes from 1 to 2. Its counter is read directly because Steps() would also read the counter
  // that was freed with C3.
  EXPECT_EQ(counters[1]->Steps, 2);

  behaviour->SetIntProperty("Remove", c2->ScriptId.Handle());
  EXPECT_EQ(behaviour->GetIntProperty("Count"), 0);
  behaviour->AddObject(c1);
  behaviour->AddObject(c2);
  // Reading this key acts: it empties the list of C1 and C2 and answers 0.
  EXPECT_EQ(behaviour->GetIntProperty("Clear"), 0);
  EXPECT_EQ(behaviour->ObjectCount(), 0);
}

class ProgressStateMachineTest : public BehaviourProjectTest {
 protected:
  TXProgressStateMachineBehaviour* Make(TXGameObject& owner) {
    auto* b =
        dynamic_cast<TXProgressStateMachineBehaviour*>(CreateBehaviourByName(owner, "TXProgressStateMachineBehaviour"));
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Returns the library's own machine, not a copy, so tests can tell sharing from copying by
  // comparing pointers.
  TXStateMachine* Library(const char* file) {
    return project->Resource().Races().GetStateMachineLibrary()->GetStateMachine(file);
  }
};

// A gate that withholds every gated run.
struct TRefusingGate : IStateExecutionGate {
  bool AllowStateExecution(TXStateMachine*, int) override { return false; }
};

TEST_F(ProgressStateMachineTest, RunsItsStateOncePerIntervalWithoutTheGate) {
  TCountingMachine counting;
  TXGameObject* owner = Knight(1, 1, "K");
  TXProgressStateMachineBehaviour* b = Make(*owner);
  b->UseStaticMachine(counting.machine.get());
  b->SetStringProperty("StateName", "Act");
  EXPECT_EQ(b->GetIntProperty("StateIndex"), 1);
  EXPECT_EQ(b->GetIntProperty("StateMachine"), counting.machine->ScriptId.Handle());
  TRefusingGate gate;
  // The gate refuses every run it is asked about, so the runs counted below prove that the
  // behaviour does not go through it.
  DMScriptInstance().SetStateExecutionGate(&gate);
  // Frames of 0.25 s: 1.0 is not past 1, 1.25 is.
  double now = 0;
  // At the default interval of 1000 ms the accumulator reads 0.25, 0.5, 0.75, 1.0 and 1.25, so
  // only the fifth frame runs the state.
  for (int i = 0; i < 5; ++i) b->ProgressFrame({0.25, now += 0.25});
  EXPECT_EQ(counting.act->Runs, 1);
  EXPECT_EQ(counting.act->LastOwner, owner);
  // One long frame: one run, half an interval kept.
  b->Timer.Accumulator = 0;
  // This frame spans 2.5 intervals: missed runs are not made up, and only the fraction 0.5 stays.
  b->ProgressFrame({2.5, now += 2.5});
  EXPECT_EQ(counting.act->Runs, 2);
  EXPECT_NEAR(b->Timer.Accumulator, 0.5f, 1e-6);
  // The script host is reached from outside this test, so the pointer to the local gate has to be
  // cleared before the gate goes out of scope.
  DMScriptInstance().SetStateExecutionGate(nullptr);
  // Disabled, or without a state: nothing.
  b->SetBoolProperty("Enabled", false);
  // Five seconds span several intervals, so nothing but the switch holds the run back.
  b->ProgressFrame({5, now += 5});
  b->SetBoolProperty("Enabled", true);
  // The machine has states 0 and 1, so index 2 names none.
  b->SetIntProperty("StateIndex", 2);
  b->ProgressFrame({5, now += 5});
  EXPECT_EQ(counting.act->Runs, 2);
}

TEST_F(ProgressStateMachineTest, StaticSharesTheLibraryMachineAndFalseOwnsACopy) {
  TXGameObject* owner = Knight(1, 1, "K");
  TXProgressStateMachineBehaviour* b = Make(*owner);
  TXStateMachine* master = Library("data\\scripts\\men.txt");
  b->SetStringProperty("StateMachineAsStatic", "data\\scripts\\men.txt");
  EXPECT_EQ(b->Machine(), master);
  EXPECT_TRUE(b->GetBoolProperty("Static"));
  b->SetStringProperty("StateName", "Watch");
  EXPECT_EQ(b->GetIntProperty("StateIndex"), 1);

  // Turning Static off replaces the shared machine with a private copy that keeps the file name.
  b->SetBoolProperty("Static", false);
  ASSERT_TRUE(b->OwnsMachine());
  TXStateMachine* copy = b->Machine();
  EXPECT_NE(copy, master);
  EXPECT_EQ(copy->FileName, master->FileName);
  // The handles are taken before the delete because the pointer to the copy dangles after it; the
  // handle of a freed machine resolves to null.
  const ScriptObjectHandle copyHandle = copy->ScriptId.Handle(), masterHandle = master->ScriptId.Handle();
  std::string text;
  b->GetStringProperty("StateMachine", text);
  EXPECT_EQ(text, master->FileName);
  delete b;
  EXPECT_EQ(CheckScriptHandle<TXStateMachine>(copyHandle), nullptr) << "the copy is freed";
  EXPECT_EQ(CheckScriptHandle<TXStateMachine>(masterHandle), master) << "the library's stays";

  // An empty name takes the owner's own machine.
  TXProgressStateMachineBehaviour* own = Make(*Knight(2, 2, "L"));
  own->SetStringProperty("StateMachineAsStatic", "");
  EXPECT_EQ(own->Machine(), static_cast<TXGameObject*>(own->GetOrigin())->GetStateMachine());
}

TEST_F(ProgressStateMachineTest, TreeNodesWithoutStaticGiveAPrivateCopyAndNeedAGameObject) {
  TTreeDoc doc(
      "section.begin\n   StateMachine = data\\scripts\\men.txt\n   StateName = Watch\n   Interval = 250\n"
      "section.end\n");
  TXProgressStateMachineBehaviour* b = Make(*Knight(1, 1, "K"));
  ASSERT_TRUE(b->LoadFromParserStruct(doc.Root()));
  EXPECT_FALSE(b->Static());
  EXPECT_TRUE(b->OwnsMachine());
  EXPECT_EQ(b->GetStateName(), "Watch");
  EXPECT_EQ(b->Interval, 250);

  TKRTBaseSceneObject plain;
  auto* loose = plain.GetBehaviours().AddNew<TXProgressStateMachineBehaviour>();
  // Without a game object as owner the load is refused, and Interval stays at its default 1000
  // instead of the 250 in the text.
  EXPECT_FALSE(loose->LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(loose->Interval, 1000);
}

}  // namespace
}  // namespace engine::test
