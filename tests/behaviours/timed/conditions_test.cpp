// The condition machine: condition trees over a state machine's stack and
// the owner's state target, addressed by indexed keys, run at an interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behaviours/timed/conditions.h"
#include "core/exception.h"
#include "scene/tree/sceneobject.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/behaviours/timed_fixture.h"

namespace engine::test {
namespace {

// A condition machine on a plain owner over a counting machine whose
// stack holds "Wind" = 10.
struct TConditionOwner {
  TKRTBaseSceneObject owner;
  TCountingMachine counting;
  TXConditionMachineBehaviour* behaviour = owner.GetBehaviours().AddNew<TXConditionMachineBehaviour>();
  TConditionOwner() {
    counting.machine->SetIntValueByName("Wind", 10);
    behaviour->SetIntProperty("CustomMachine", counting.machine->ScriptId.Handle());
  }
};

// ValInt is the left operand and the stack value the right one, so cbcLequal with 5 asks whether 5
// <= 10. The links have no precedence: (T or F) and F is False here, whereas binding "and" tighter
// would give T or (F and F), which is True. Negation leaves a cbeAlways node True, but it does
// reverse a stack test after its children have been joined to it.
TEST(ConditionMachine, TreesEvaluateLeftToRightWithNegationAndChildren) {
  // Node forms: "T" always true, "F" a stack test that fails (0 = 10).
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, int32_t>> ints;
    bool expected;
  } cases[] = {
      {"an empty list", {}, {}, true},
      {"always, negated", {{"CondNeg", "cbnNegative"}}, {{"ValInt", 0}}, true},
      {"5 <= Wind (10)",
       {{"CondEval", "cbeEvaluateStack"}, {"StackKey", "wind"}, {"CondComp", "cbcLequal"}},
       {{"ValInt", 5}},
       true},
      {"5 > Wind (10)",
       {{"CondEval", "cbeEvaluateStack"}, {"StackKey", "Wind"}, {"CondComp", "cbcGreater"}},
       {{"ValInt", 5}},
       false},
      {"(T or F) and F",
       {{"CondLogNext[0]", "cblOr"},
        {"CondEval[1]", "cbeEvaluateStack"},
        {"StackKey[1]", "Wind"},
        {"CondEval[2]", "cbeEvaluateStack"},
        {"StackKey[2]", "Wind"}},
       {{"ValInt[0]", 0}},
       false},
      {"(T or F) and T",
       {{"CondLogNext[0]", "cblOr"},
        {"CondEval[1]", "cbeEvaluateStack"},
        {"StackKey[1]", "Wind"},
        {"CondEval[2]", "cbeAlways"}},
       {{"ValInt[0]", 0}},
       true},
      {"F with children T or'ed",
       {{"CondEval", "cbeEvaluateStack"},
        {"StackKey", "Wind"},
        {"CondLogChildren", "cblOr"},
        {"CondEval[0,0]", "cbeAlways"}},
       {},
       true},
      {"the same negated",
       {{"CondEval", "cbeEvaluateStack"},
        {"StackKey", "Wind"},
        {"CondLogChildren", "cblOr"},
        {"CondEval[0,0]", "cbeAlways"},
        {"CondNeg", "cbnNegative"}},
       {},
       false},
      {"a string compare, case-sensitive",
       {{"CondEval", "cbeEvaluateStack"}, {"StackKey", "Wind"}, {"CondTyp", "cbtString"}, {"ValStr", "10"}},
       {},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TConditionOwner o;
    // The order of the keys within a row matters. An index past the end appends a single node, so
    // the key for [0] has to be applied before [1], and [1] before [2]. Keys without an index go
    // to the first node, which is created if the list is empty.
    for (const auto& [key, value] : c.strings) o.behaviour->SetStringProperty(key, value);
    for (const auto& [key, value] : c.ints) o.behaviour->SetIntProperty(key, value);
    // Reading the property runs the evaluation, so the result reflects the stack as it is at this
    // moment.
    EXPECT_EQ(o.behaviour->GetBoolProperty("Evaluate"), c.expected);
  }
  // The binding: the key gives the index in the machine's stack.
  TConditionOwner o;
  // Name and index are bound both ways, and the lookup ignores case. A name the stack does not
  // hold gives index -1; setting an index writes back the name as the stack spells it.
  o.behaviour->SetStringProperty("StackKey", "WIND");
  EXPECT_EQ(o.behaviour->GetIntProperty("StackInd"), o.counting.machine->Variables->IndexOfName("Wind"));
  o.behaviour->SetStringProperty("StackKey", "Calm");
  EXPECT_EQ(o.behaviour->GetIntProperty("StackInd"), -1);
  o.behaviour->SetIntProperty("StackInd", 0);
  std::string key;
  o.behaviour->GetStringProperty("StackKey", key);
  EXPECT_EQ(key, "Wind");
}

TEST(ConditionMachine, IndexedKeysAppendOneNodeAndCommandsDeleteAndClear) {
  TConditionOwner o;
  TXCondBehavList& list = o.behaviour->Conditions();
  // The list is empty, so index 3 appends one node at position 0 rather than four. Reading at an
  // index without a node returns 0 and appends nothing.
  o.behaviour->SetIntProperty("ValInt[3]", 7);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetNode(0)->ValInt, 7);
  EXPECT_EQ(o.behaviour->GetIntProperty("ValInt[3]"), 0) << "no node 3 to read";
  EXPECT_EQ(o.behaviour->GetIntProperty("ValInt"), 7);
  o.behaviour->SetFloatProperty("ValFloat[1]", 2.5f);
  // The path [0,4] goes to the children of node 0. That list is empty too, so the new child lands
  // at [0,0], where it is read back below.
  o.behaviour->SetStringProperty("ValStr[0,4]", "deep");
  ASSERT_EQ(list.Count(), 2);
  ASSERT_EQ(list.GetNode(0)->Children().Count(), 1);
  std::string text;
  o.behaviour->GetStringProperty("ValStr[0,0]", text);
  EXPECT_EQ(text, "deep");
  o.behaviour->SetStringProperty("CondComp[1]", "NoSuchValue");
  o.behaviour->GetStringProperty("CondComp[1]", text);
  EXPECT_EQ(text, "cbcEqual") << "an unknown value name keeps the value";
  o.behaviour->SetStringProperty("NoSuchKey[5]", "x");
  EXPECT_EQ(list.Count(), 2) << "an unknown key appends nothing";

  // Clear with an index empties the children of that node and keeps the node itself. Delete
  // removes the node, so the former node 1 with its 2.5 moves up to position 0.
  o.behaviour->SetStringProperty("Clear[0]", "");
  EXPECT_EQ(list.GetNode(0)->Children().Count(), 0);
  o.behaviour->SetStringProperty("Delete[0]", "");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetNode(0)->ValFloat, 2.5f);
  o.behaviour->GetStringProperty("Clear", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(list.Count(), 0) << "reading Clear empties the list";
}

// DeltaTime counts intervals, not seconds: a frame of 0.25 s adds 0.25 / 0.5 = 0.5. A run needs a
// value above 1 and takes 1 off, so the third frame goes from 1.5 to 0.5. The condition list is
// still empty at that point, which counts as True.
TEST(ConditionMachine, RunsItsStateAtItsIntervalWhenTheConditionsHold) {
  TConditionOwner o;
  o.behaviour->SetStringProperty("StateName", "act");
  EXPECT_EQ(o.behaviour->StateIndex, 1);
  double now = 0;
  auto frame = [&](double dt) { o.owner.GetBehaviours().ProgressBehaviours({dt, now += dt}); };
  // 500 ms in frames of 0.25 s: 0.5, 1.0 (not past 1), 1.5.
  frame(0.25);
  frame(0.25);
  EXPECT_EQ(o.counting.act->Runs, 0);
  frame(0.25);
  EXPECT_EQ(o.counting.act->Runs, 1);
  EXPECT_EQ(o.counting.act->LastOwner, &o.owner);
  EXPECT_NEAR(o.behaviour->GetFloatProperty("DeltaTime"), 0.5f, 1e-6);
  // Conditions that fail: the time passes, nothing runs.
  o.behaviour->SetStringProperty("CondEval", "cbeEvaluateStack");
  o.behaviour->SetStringProperty("StackKey", "Wind");
  frame(0.5);
  EXPECT_EQ(o.counting.act->Runs, 1);
  EXPECT_NEAR(o.behaviour->GetFloatProperty("DeltaTime"), 0.5f, 1e-6);
  // The custom machine freed elsewhere: nothing runs and the last progress
  // time stays.
  const float last = o.behaviour->GetFloatProperty("ProgressLastTime");
  // The behaviour must notice that its machine is gone: the handle then reads 0, and a frame ten
  // intervals long must neither touch the freed machine nor record a progress time.
  o.counting.machine.reset();
  EXPECT_EQ(o.behaviour->GetIntProperty("CustomMachine"), 0);
  frame(5);
  EXPECT_EQ(o.behaviour->GetFloatProperty("ProgressLastTime"), last);
  // A handle of anything but a state machine clears the custom machine.
  TConditionOwner p;
  // The number of behaviours stands in for a handle that belongs to no state machine. The
  // constructor had already set a custom machine, so null shows that the bad handle cleared it and
  // was not merely ignored.
  p.behaviour->SetIntProperty("StateMachine", p.owner.GetBehaviours().Count());
  EXPECT_EQ(p.behaviour->CustomMachine(), nullptr);
}

class ConditionGameObjectTest : public BehaviourProjectTest {};

// With no custom machine set, the behaviour falls back on its owner's machine. Assign copies the
// conditions but not that tie: the copy on B looks up "Wind" in B's stack and compares B's own
// state target.
TEST_F(ConditionGameObjectTest, ACopyTestsItsNewOwnersMachineAndStateTarget) {
  TXGameObject* a = Knight(1, 1, "A");
  TXGameObject* b = Knight(2, 2, "B");
  TXGameObject* target = Knight(3, 3, "T");
  ASSERT_NE(a->GetStateMachine(), nullptr);
  // The two machines have to be distinct, or the 1 written for B would overwrite the 10 that A's
  // test relies on.
  ASSERT_NE(a->GetStateMachine(), b->GetStateMachine());
  a->GetStateMachine()->SetIntValueByName("Wind", 10);
  b->GetStateMachine()->SetIntValueByName("Wind", 1);
  a->SetStateTargetObject(target);
  auto* behaviour =
      dynamic_cast<TXConditionMachineBehaviour*>(CreateBehaviourByName(*a, "TXConditionMachineBehaviour"));
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->GetIntProperty("StateMachine"), a->GetStateMachine()->ScriptId.Handle());
  behaviour->SetStringProperty("CondEval[0]", "cbeEvaluateSTO");
  behaviour->SetIntProperty("ValInt[0]", target->ScriptId.Handle());
  behaviour->SetStringProperty("CondEval[1]", "cbeEvaluateStack");
  behaviour->SetStringProperty("StackKey[1]", "Wind");
  behaviour->SetStringProperty("CondComp[1]", "cbcLequal");
  behaviour->SetIntProperty("ValInt[1]", 5);
  // Both conditions hold for A: its state target is the expected object, and 5 <= 10.
  EXPECT_TRUE(behaviour->Evaluate());

  auto* copy = dynamic_cast<TXConditionMachineBehaviour*>(CreateBehaviourByName(*b, "TXConditionMachineBehaviour"));
  copy->Assign(behaviour);
  EXPECT_EQ(copy->Conditions().Count(), 2);
  EXPECT_EQ(copy->Conditions().GetNode(1)->StackKey, "Wind");
  EXPECT_FALSE(copy->Evaluate()) << "B has no state target and a calm wind";
  b->SetStateTargetObject(target);
  // With the target set as well, 5 <= 6 makes the second condition hold, where the earlier 1 had
  // failed it.
  b->GetStateMachine()->SetIntValueByName("Wind", 6);
  EXPECT_TRUE(copy->Evaluate());
  EXPECT_TRUE(behaviour->Evaluate()) << "the source is untouched";

  // A stack test on an owner without a machine is False.
  TKRTBaseSceneObject plain;
  auto* bare = plain.GetBehaviours().AddNew<TXConditionMachineBehaviour>();
  bare->Assign(behaviour);
  EXPECT_FALSE(bare->Evaluate());
}

// Both ways of loading, the binary record and the tree text, refuse a chain 70 deep and accept or
// reject by depth before the conditions can be used. Building the chain in memory has no such
// bound, which is how the test gets its input.
TEST(ConditionMachine, StoredTreesAreBoundedInDepthAndCount) {
  // A chain of children 70 deep.
  TConditionOwner o;
  TXCondBehavList* list = &o.behaviour->Conditions();
  // Each pass adds one node and moves on to that node's children, so the tree grows in depth only,
  // with a single node per level.
  for (int depth = 0; depth < 70; ++depth) list = &list->AddNode()->Children();
  // The record: refused when read.
  const std::string record = ItemRecord(*o.behaviour);
  TKRTBaseSceneObject other;
  auto* reader = other.GetBehaviours().AddNew<TXConditionMachineBehaviour>();
  {
    TMemoryStream stream;
    stream.WriteBuffer(record.data(), int64_t(record.size()));
    // Writing leaves the position at the end of the stream, so it has to go back to 0 before the
    // record can be read.
    stream.SetPosition(0);
    TBinaryReader binary(stream);
    EXPECT_THROW(reader->LoadItemData(binary), EReadError);
  }
  // The tree node: the load fails and leaves no conditions.
  TTreeDoc deep(TreeText(*o.behaviour));
  EXPECT_FALSE(reader->LoadFromParserStruct(deep.Root()));
  EXPECT_EQ(reader->Conditions().Count(), 0);

  // 60 deep reads back; a count larger than the bytes left is refused.
  TConditionOwner shallow;
  list = &shallow.behaviour->Conditions();
  for (int depth = 0; depth < 60; ++depth) list = &list->AddNode()->Children();
  TTreeDoc fine(TreeText(*shallow.behaviour));
  // The reader is the one whose two loads failed above, so this also shows that a refused load
  // leaves it usable. Equal tree texts mean that the 60 levels survived the round trip.
  ASSERT_TRUE(reader->LoadFromParserStruct(fine.Root()));
  EXPECT_EQ(TreeText(*reader), TreeText(*shallow.behaviour));
  TMemoryStream stream;
  TBinaryWriter writer(stream);
  // The stream holds this count of 1048576 and nothing after it, so the list has to be refused on
  // the count alone.
  writer.WriteIntValue(1 << 20);
  stream.SetPosition(0);
  TBinaryReader binary(stream);
  EXPECT_THROW(reader->Conditions().Read(binary), EReadError);
}

}  // namespace
}  // namespace engine::test
