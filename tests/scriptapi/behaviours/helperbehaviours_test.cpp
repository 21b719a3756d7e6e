// Scripts give game objects helper behaviours: the list of objects a
// children-progress behaviour steps, the behaviours that let objects follow
// another's transformation frames, and a state run at an interval; on the
// sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "behaviours/animation/tlfanimation.h"
#include "behaviours/timed/progress.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

// Tests that drive the script functions through short script texts and compare the printed answers
// with the engine objects behind them. Int and Bool wrap an expression so that its value is
// printed and comes back as text, while Run executes a statement for its effect. Count and First
// then look into an object's behaviour list from the C++ side, so a test sees both what the script
// was told and what really hangs on the object. Handles travel as decimal text inside the script
// calls and are turned back into objects with scriptapi::ByHandle.
class HelperBehaviours : public SampleObjects {
 protected:
  std::string Int(const std::string& expression) { return Line("IntToStr(" + expression + ")"); }
  std::string Bool(const std::string& expression) { return Line("BoolToStr(" + expression + ")"); }
  void Run(const std::string& call) { Lines(call + ";"); }
  // Counts by exact class: ItemClass must equal T's own, so a behaviour of a class derived from T
  // is not counted. An object without behaviours counts 0 without its list being asked for.
  template <class T>
  int Count(TXGameObject* o) {
    int n = 0;
    if (o->HasBehaviours())
      for (int i = 0; i < o->GetBehaviours().Count(); ++i)
        n += o->GetBehaviours().GetItem(i)->ItemClass() == T::StaticItemClass();
    return n;
  }
  // Matches the exact class as Count does, which is what makes the static_cast valid. Gives null
  // when there is no such behaviour, so callers assert before they use it.
  template <class T>
  T* First(TXGameObject* o) {
    if (o->HasBehaviours())
      for (int i = 0; i < o->GetBehaviours().Count(); ++i)
        if (o->GetBehaviours().GetItem(i)->ItemClass() == T::StaticItemClass())
          return static_cast<T*>(o->GetBehaviours().GetItem(i));
    return nullptr;
  }
  // The archer's behaviours step on their own (the map's sections step
  // only objects with a scheduled machine).
  void StepArcher(int n, double dt = 0.05) {
    // HasBehaviours is asked again before each step because a state run by a step may destroy the
    // last behaviour. The clock runs on from one call to the next: ten steps of 0.05 move it by
    // 0.5.
    for (int i = 0; i < n && archer->HasBehaviours(); ++i) archer->GetBehaviours().ProgressBehaviours({dt, now += dt});
  }
  // A fatal ASSERT cannot be used in a function that returns a value, so this only records the
  // failure; the caller has to assert on the result before using it.
  TXGameObject* Gate() {
    TXGameObject* gate = Find(aldric, "Gate");
    EXPECT_NE(gate, nullptr);
    return gate;
  }
};

TEST_F(HelperBehaviours, TheProgressedListByHandleAndIndex) {
  const std::string f = H(farm), a = H(archer), r = H(ranger);
  // Checked before the first script call, because even the count query below changes the farm.
  EXPECT_EQ(Count<TXProgressChildrenBehaviour>(farm), 0);
  EXPECT_EQ(Int("GameObjectPCBCountPOByHandle(" + f + ")"), "0");
  EXPECT_EQ(Count<TXProgressChildrenBehaviour>(farm), 1) << "asking adds the behaviour";

  struct Case {
    std::string call, expected;
  };
  // The cases share one list and must run in this order. Archer and ranger take indexes 0 and 1,
  // the two refused adds leave the count at 2, and removing the archer moves the ranger down to
  // index 0. An unknown member answers -1, while an add to owner handle 0 answers 0.
  const std::vector<Case> cases = {
      {"GameObjectPCBAddPOByHandle(" + f + ", " + a + ")", "0"},
      {"GameObjectPCBAddPOByHandle(" + f + ", " + r + ")", "1"},
      {"GameObjectPCBAddPOByHandle(" + f + ", 12345)", "-1"},
      {"GameObjectPCBAddPOByHandle(" + f + ", " + H(sylva) + ")", "-1"},
      {"GameObjectPCBCountPOByHandle(" + f + ")", "2"},
      {"GameObjectPCBIndexOfPOByHandle(" + f + ", " + r + ")", "1"},
      {"GameObjectPCBIndexOfPOByHandle(" + f + ", " + f + ")", "-1"},
      {"GameObjectPCBIndexOfPOByHandle(" + f + ", 12345)", "-1"},
      {"GameObjectPCBIndexOfPOByHandle(0, " + r + ")", "-1"},
      {"GameObjectPCBGetPOByHandle(" + f + ", 0)", a},
      {"GameObjectPCBGetPOByHandle(" + f + ", 2)", "0"},
      {"GameObjectPCBGetPOByHandle(" + f + ", -1)", "0"},
      {"GameObjectPCBRemovePOByHandle(" + f + ", " + a + ")", "0"},
      {"GameObjectPCBRemovePOByHandle(" + f + ", " + a + ")", "-1"},
      {"GameObjectPCBGetPOByHandle(" + f + ", 0)", r},
      {"GameObjectPCBAddPOByHandle(0, " + a + ")", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Int(c.call), c.expected) << c.call;

  // Only the ranger is left, at index 0, so index 5 must delete nothing.
  Run("GameObjectPCBDeletePOByHandle(" + f + ", 5)");
  EXPECT_EQ(Int("GameObjectPCBCountPOByHandle(" + f + ")"), "1") << "outside the list";
  Run("SetGameObjectPCBFullProgressByHandle(" + f + ", False)");
  // The expected text is printed by the script as well, so the test does not depend on how
  // BoolToStr spells its values.
  EXPECT_EQ(Bool("GetGameObjectPCBFullProgressByHandle(" + f + ")"), Bool("False"));
  ASSERT_NE(First<TXProgressChildrenBehaviour>(farm), nullptr);
  EXPECT_FALSE(First<TXProgressChildrenBehaviour>(farm)->FullProgress);

  // A listed object freed elsewhere leaves the list.
  Run("GameObjectPCBAddPOByHandle(" + f + ", " + a + ")");
  ASSERT_EQ(Int("GameObjectPCBCountPOByHandle(" + f + ")"), "2");
  // The archer was added again behind the ranger, so the count falls from 2 to 1 and index 0 stays
  // the ranger. From here on the test uses only the farm and handle texts taken earlier.
  aldric->FreeGameObject(archer);
  EXPECT_EQ(Int("GameObjectPCBCountPOByHandle(" + f + ")"), "1");
  EXPECT_EQ(Int("GameObjectPCBGetPOByHandle(" + f + ", 0)"), r);
  Run("GameObjectPCBClearPOByHandle(" + f + ")");
  EXPECT_EQ(Int("GameObjectPCBCountPOByHandle(" + f + ")"), "0");
  EXPECT_EQ(Count<TXProgressChildrenBehaviour>(farm), 1) << "one behaviour throughout";
}

TEST_F(HelperBehaviours, TransformationFrameBehavioursByTheirDrivingObject) {
  TXGameObject* gate = Gate();
  ASSERT_NE(gate, nullptr);
  const std::string g = H(gate), a = H(archer), s = H(farm), r = H(ranger);
  EXPECT_EQ(Bool("IsGameObjectWithTLF(" + g + ")"), Bool("True")) << "the gate swings by its frames";
  EXPECT_EQ(Bool("IsGameObjectWithTLF(" + a + ")"), Bool("False"));

  // One behaviour per driving object; a second call adds to it.
  const std::string first = Int("GameObjectCreateTLFAnimationBehaviour(" + s + ", " + a + ", " + g + ")");
  ASSERT_NE(first, "0");
  // The arguments are the object that gets the behaviour, the object to add to it and the driving
  // object. Only the second differs from the first call, so the same handle must come back.
  EXPECT_EQ(Int("GameObjectCreateTLFAnimationBehaviour(" + s + ", " + r + ", " + g + ")"), first);
  EXPECT_EQ(Int("GetGameObjectCountInTLFAnimationBehaviour(" + s + ")"), "2");
  EXPECT_EQ(Count<TXTLFAnimationBehaviour>(farm), 1);
  auto* behaviour = scriptapi::ByHandle<TXTLFAnimationBehaviour>(std::stoi(first));
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->TLFObject(), gate);
  EXPECT_EQ(behaviour->GetObject(1), ranger);
  // Another driving object, and the children kind, make behaviours of
  // their own; a bad handle makes none.
  EXPECT_NE(Int("GameObjectCreateTLFAnimationBehaviour(" + s + ", " + a + ", " + a + ")"), first);
  EXPECT_EQ(Count<TXTLFAnimationBehaviour>(farm), 2);
  const std::string children = Int("GameObjectCreateTLFAnimationChildrenBehaviour(" + s + ", " + a + ", " + g + ")");
  EXPECT_NE(children, "0");
  EXPECT_NE(children, first);
  EXPECT_EQ(Int("GetGameObjectCountInTLFAnimationChildrenBehaviour(" + s + ")"), "1");
  EXPECT_EQ(Int("GameObjectCreateTLFAnimationBehaviour(" + s + ", 12345, " + g + ")"), "0");
  EXPECT_EQ(Int("GameObjectCreateTLFAnimationBehaviour(" + s + ", " + a + ", 0)"), "0");
  // Still 2: neither the unknown object nor the missing driving object left a half-made behaviour
  // behind.
  EXPECT_EQ(Count<TXTLFAnimationBehaviour>(farm), 2);

  // Destroying one kind leaves the other; the handles go with them.
  Run("GameObjectDestroyTLFAnimationBehaviour(" + s + ")");
  // The call names no driving object, so both behaviours go, the gate's and the archer's.
  EXPECT_EQ(Count<TXTLFAnimationBehaviour>(farm), 0);
  EXPECT_EQ(Int("GetGameObjectCountInTLFAnimationBehaviour(" + s + ")"), "0");
  EXPECT_EQ(Int("GetGameObjectCountInTLFAnimationChildrenBehaviour(" + s + ")"), "1");
  // Looked up by the base class, so null means that the handle names no behaviour, not merely one
  // of another class.
  EXPECT_EQ(scriptapi::ByHandle<TKRTBaseBehaviour>(std::stoi(first)), nullptr);
  Run("GameObjectDestroyTLFAnimationChildrenBehaviour(" + s + ")");
  EXPECT_EQ(Count<TXTLFAnimationChildrenBehaviour>(farm), 0);
  EXPECT_EQ(scriptapi::ByHandle<TKRTBaseBehaviour>(std::stoi(children)), nullptr);

  // Stopping rests the gate on its identity frame.
  Run("GameObjectTLFAnimationStop(" + g + ")");
  EXPECT_EQ(gate->GetAnimationMode(), TActorAnimationMode::aamNone);
  EXPECT_EQ(gate->GetCurrentFrame(), gate->GetLODActor()->GetIdentityTLFFrame());
}

// The behaviour runs its state at its interval with the object as owner;
// a second create answers the first unchanged.
TEST_F(HelperBehaviours, StateRunsAtAnIntervalFromASharedOrCopiedMachine) {
  project->SetMode(TXProjectMode::pmRun);
  const std::string a = H(archer);
  // The state adds 1 to this value on each run, so it has to start as a number.
  archer->GetStateMachine()->SetValueByName("Ticks", "0");
  AddState(archer, "Tick",
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Ticks', "
           "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Ticks') + 1);");
  // After the state name come the static flag, the enabled flag and the interval.
  const std::string made = Int("GameObjectCreateProgressStateMachineBehaviour(" + a + ", '', 'Tick', True, True, 100)");
  ASSERT_NE(made, "0");
  // File, state, flags and interval all differ from the first call, so the checks below would show
  // it if any of them were taken over.
  EXPECT_EQ(Int("GameObjectCreateProgressStateMachineBehaviour(" + a +
                ", 'data\\scripts\\oak.txt', 'Grow', False, "
                "False, 5)"),
            made);
  auto* runs = scriptapi::ByHandle<TXProgressStateMachineBehaviour>(std::stoi(made));
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->Machine(), archer->GetStateMachine()) << "static: the object's own machine, shared";
  EXPECT_EQ(runs->GetStateName(), "Tick");
  EXPECT_EQ(runs->Interval, 100);
  EXPECT_TRUE(runs->Enabled);
  // Ten steps of 0.05 seconds cover 500 milliseconds, room for about five runs at an interval of
  // 100; asking for at least 4 leaves a margin at the ends.
  StepArcher(10);
  EXPECT_GE(archer->GetStateMachine()->GetIntValueByName("Ticks"), 4);

  // Not static: a copy of its own, here of the library's machine.
  Run("GameObjectDestroyProgressStateMachineBehaviour(" + a + ")");
  EXPECT_EQ(scriptapi::ByHandle<TKRTBaseBehaviour>(std::stoi(made)), nullptr);
  // The first behaviour had to be destroyed before this call, or the create would answer the old
  // one again.
  const std::string copy = Int("GameObjectCreateProgressStateMachineBehaviour(" + a +
                               ", 'data\\scripts\\unit.txt', 'Idle', False, False, 7)");
  auto* own = scriptapi::ByHandle<TXProgressStateMachineBehaviour>(std::stoi(copy));
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->OwnsMachine());
  EXPECT_NE(own->Machine(), archer->GetStateMachine());
  EXPECT_EQ(own->GetStateName(), "Idle");
  EXPECT_FALSE(own->Enabled);
  EXPECT_EQ(own->Interval, 7);
}

// A state of the behaviour's own copy that frees the behaviour: the copy
// lives on until the run is over.
TEST_F(HelperBehaviours, ABehaviourFreedByItsOwnStateOutlivesTheRun) {
  project->SetMode(TXProjectMode::pmRun);
  const std::string a = H(archer);
  // The destroy comes first and the write second, so the value After can only be set if the
  // machine survives the loss of its behaviour.
  AddState(archer, "Last",
           "GameObjectDestroyProgressStateMachineBehaviour(GetGameObjectMyHandle());"
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'After', 1);");
  // Static is False, so the behaviour owns the machine that is running when the state destroys it.
  const std::string made = Int("GameObjectCreateProgressStateMachineBehaviour(" + a + ", '', 'Last', False, True, 50)");
  ASSERT_NE(made, "0");
  // Taken before the run, so that the one machine added by it can be told from those already held.
  const size_t held = DMScriptInstance().HeldCount();
  // Four steps cover 0.2 seconds against an interval of 50, so the state gets its turn; StepArcher
  // stops early once no behaviour is left.
  StepArcher(4);
  EXPECT_EQ(Count<TXProgressStateMachineBehaviour>(archer), 0);
  EXPECT_EQ(scriptapi::ByHandle<TKRTBaseBehaviour>(std::stoi(made)), nullptr);
  EXPECT_EQ(archer->GetStateMachine()->GetIntValueByName("After"), 1) << "the run went on to its end";
  EXPECT_EQ(DMScriptInstance().HeldCount(), held + 1) << "held by the host";
  // This frame lets go of everything held, not just the machine added above, hence the expected
  // count of 0 and not the earlier value.
  project->Players().ProgressFrame({0.02, now += 0.02});
  EXPECT_EQ(DMScriptInstance().HeldCount(), 0u) << "freed at the players' next frame";
}

}  // namespace
