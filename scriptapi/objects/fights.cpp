// How units in a fight decide over what touches them, from scripts: one
// call instead of a script loop over the collided list. Whether a unit may
// go on or waits for friends in front of it, the spread of a state through
// a chain of friends that see each other, the friends waiting behind that
// may follow, the next enemy to attack, and the steps a unit's script takes
// when an animation of the fight has played out. Thresholds, variable
// indices, masks and state names come from the scripts; this file only
// walks the lists.
//
// Every walk goes over the collided list from its last entry to its first,
// as a snapshot (scriptapi/objects/collidedwalk.h): the states it runs may
// free or move objects and change the lists.
//
// Sections: enemy test | friends ahead | spreading states | enemy search |
// animation-reached steps | rows
#include <unordered_set>
#include <vector>

#include "content/animations/animation.h"
#include "objects/gameobject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/checkedref.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/collidedwalk.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_fights {
namespace {

// Playable, and of p or a friend of p.
bool IsFriendUnit(const TXPlayer* p, const TXGameObject& y) {
  return y.IsPlayableObject() && SameOrFriend(p, PlayerOfObject(y));
}

// ---------------------------------------------------------------------------
// Enemy test

bool MyEnemyUnit(int32_t enemyHandle) {
  return Act<bool>(MyGameObject(), [&](TXGameObject& o) {
    const TXGameObject* enemy = CheckGameObjectHandle(enemyHandle);
    return enemy && IsEnemyPlayer(PlayerOfObject(o), PlayerOfObject(*enemy));
  });
}

// ---------------------------------------------------------------------------
// Friends ahead

// May the object go on? Not when a friend in its front quarter carries a
// tag of gequal or more, or waits at its track's end as the arguments say
// and does not see the object from notEqual; friends tagged equal are
// passed over. Objects with at most greater collided objects go on.
bool MayGoOn(TXGameObject& o, int32_t fov, int32_t greater, int32_t equal, int32_t gequal, int32_t atEnd,
             int32_t notEqual) {
  if (o.GetCollidedObjectCount() <= greater) return true;
  const int32_t front = FrontQuarter(o);
  const TXPlayer* player = PlayerOfObject(o);
  const TXCheckedList<TXGameObject> list = CollidedBackwards(o);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* y = list.Get(i);
    if (!y || !IsFriendUnit(player, *y) || QuarterOf(o, *y, fov) != front) continue;
    if (y->CollidedTag == equal) continue;
    if (y->CollidedTag >= gequal) return false;
    if (AtTrackEnd(*y) == ArgBool(atEnd) && QuarterOf(*y, o, fov) != notEqual) return false;
  }
  return true;
}

// Whether the neighbourhood of g lets the asker m on: 0 when g has more
// than greater collided objects and one of them other than m, a friend of
// g's player at its track's end as atEnd says, standing in g's front
// quarter, sees g from a quarter other than notEqual; else 1.
int32_t NeighbourhoodLetsOn(int32_t asker, int32_t goHandle, int32_t fov, int32_t greater, int32_t atEnd,
                            int32_t notEqual) {
  TXGameObject* m = CheckGameObjectHandle(asker);
  TXGameObject* g = CheckGameObjectHandle(goHandle);
  if (!m || !g) return 1;
  return Act<int32_t>(
      g,
      [&](TXGameObject& go) {
        if (go.GetCollidedObjectCount() <= greater) return 1;
        const int32_t front = FrontQuarter(go);
        const TXPlayer* player = PlayerOfObject(go);
        const TXCheckedList<TXGameObject> list = CollidedBackwards(go);
        for (int32_t i = 0; i < list.Count(); ++i) {
          TXGameObject* y = list.Get(i);
          if (!y || y == m || !IsFriendUnit(player, *y) || AtTrackEnd(*y) != ArgBool(atEnd)) continue;
          if (QuarterOf(go, *y, fov) == front && QuarterOf(*y, go, fov) != notEqual) return 0;
        }
        return 1;
      },
      1);
}

// ---------------------------------------------------------------------------
// Spreading states

// Spreads a state through a chain of friends. The object starts it when it
// is playable, carries tag equal and touches more than greater objects;
// then every friend reached that qualifies the same way and sees its
// neighbour from hisQuarter while the neighbour sees it from myQuarter is
// tagged toSet, counted in its group's variable and runs the state, and
// its own collided objects are visited in turn (the last reached first).
// Each object is reached at most once per call, so that equal tags
// (equal = toSet) end too. The host's integer array is emptied as scripts
// expect; the walk keeps its own stack, so states run on the way cannot
// redirect it.
void SpreadState(TXGameObject& x0, int32_t fov, int32_t equal, int32_t greater, int32_t groupIndex, int32_t toSet,
                 TScriptStringRef state, int32_t hisQuarter, int32_t myQuarter) {
  if (!x0.IsPlayableObject() || x0.CollidedTag != equal || x0.GetCollidedObjectCount() <= greater) return;
  const int32_t first = x0.ScriptId.Handle();
  AddToGroupVariable(x0, groupIndex, 1);
  x0.CollidedTag = toSet;
  std::unordered_set<int32_t> visited{first};
  if (TXStateMachine* machine = x0.GetStateMachine()) {
    const int32_t index = machine->IndexOfState(state.view());
    if (index >= 0) {
      machine->OwnerObject = &x0;
      machine->ExecuteStateIndex(index);
    }
  }
  ScriptIntegerArray().clear();
  TCarriedState carried{state.view()};
  std::vector<int32_t> stack{first};
  while (!stack.empty()) {
    const int32_t from = stack.back();
    stack.pop_back();
    TXGameObject* x = CheckGameObjectHandle(from);
    if (!x) continue;  // gone with an earlier run
    const TXCheckedList<TXGameObject> list = CollidedBackwards(*x);
    for (int32_t i = 0; i < list.Count(); ++i) {
      TXGameObject* y = list.Get(i);
      if (!y || !y->IsPlayableObject() || y->CollidedTag != equal || y->GetCollidedObjectCount() <= greater ||
          !SameOrFriend(PlayerOfObject(*x), PlayerOfObject(*y)) || QuarterOf(*y, *x, fov) != hisQuarter ||
          QuarterOf(*x, *y, fov) != myQuarter)
        continue;
      const int32_t handle = y->ScriptId.Handle();
      if (!visited.insert(handle).second) continue;
      stack.push_back(handle);
      AddToGroupVariable(*y, groupIndex, 1);
      y->CollidedTag = toSet;
      if (const int32_t index = carried.For(*y); index >= 0) {
        y->ExecuteStateByIndex(index);
        // x itself may go with the run.
        if (!(x = CheckGameObjectHandle(from))) break;
      }
    }
  }
}

// Lets friends waiting behind the object follow. "No blocking friend" for x
// (with player p, passing over excluded): x is not at its track's end as
// atEnd says, or touches at most greater objects, or no friend of p at its
// track's end as atEnd says stands in x's front quarter seeing x from a
// quarter other than notEqual.
struct TFollowRules {
  int32_t Fov, Equal, AtEnd, Greater, NotEqual, GroupIndex, ToSet;

  bool NoBlockingFriend(TXGameObject& x, const TXPlayer* p, const TXGameObject* excluded) const {
    if (AtTrackEnd(x) != ArgBool(AtEnd) || x.GetCollidedObjectCount() <= Greater) return true;
    const int32_t front = FrontQuarter(x);
    const TXCheckedList<TXGameObject> list = CollidedBackwards(x);
    for (int32_t i = 0; i < list.Count(); ++i) {
      TXGameObject* y = list.Get(i);
      if (!y || y == excluded || !IsFriendUnit(p, *y) || AtTrackEnd(*y) != ArgBool(AtEnd)) continue;
      if (QuarterOf(x, *y, Fov) == front && QuarterOf(*y, x, Fov) != NotEqual) return false;
    }
    return true;
  }
};

// The object itself, when it qualifies, runs notAtEndState whatever its own
// end flag; the friends that stand behind it (their front quarter is the
// one they see it from) run atEndState or notAtEndState by their own flag.
void LetFollow(TXGameObject& x0, int32_t fov, int32_t equal, int32_t atEnd, int32_t greater, int32_t notEqual,
               int32_t groupIndex, int32_t toSet, TScriptStringRef atEndState, TScriptStringRef notAtEndState) {
  const TFollowRules rules{fov, equal, atEnd, greater, notEqual, groupIndex, toSet};
  const TXCheckedRef<TXGameObject> self(&x0);
  if (x0.IsPlayableObject() && x0.CollidedTag == equal && rules.NoBlockingFriend(x0, PlayerOfObject(x0), nullptr)) {
    AddToGroupVariable(x0, groupIndex, -1);
    x0.CollidedTag = toSet;
    if (TXStateMachine* machine = x0.GetStateMachine()) {
      const int32_t index = machine->IndexOfState(notAtEndState.view());
      if (index >= 0) {
        machine->OwnerObject = &x0;
        machine->ExecuteStateIndex(index);
      }
    }
  }
  const TXGameObject* start = self.Get();
  if (!start) return;
  TCarriedState atEndRun{atEndState.view()}, notAtEndRun{notAtEndState.view()};
  const TXCheckedList<TXGameObject> list = CollidedBackwards(*start);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* y = list.Get(i);
    TXGameObject* x = self.Get();
    if (!x) return;
    if (!y || !y->IsPlayableObject() || y->CollidedTag != equal ||
        !SameOrFriend(PlayerOfObject(*x), PlayerOfObject(*y)))
      continue;
    if (FrontQuarter(*y) != QuarterOf(*y, *x, fov) || !rules.NoBlockingFriend(*y, PlayerOfObject(*y), x)) continue;
    AddToGroupVariable(*y, groupIndex, -1);
    y->CollidedTag = toSet;
    TCarriedState& run = AtTrackEnd(*y) ? atEndRun : notAtEndRun;
    if (const int32_t index = run.For(*y); index >= 0) y->ExecuteStateByIndex(index);
  }
}

// ---------------------------------------------------------------------------
// Enemy search

// The first playable enemy (last entry first) whose machine's integer at
// index differs from notEqual, or equals both notEqual and equal while its
// states tag masked by moveMask is at most walkLequal; 0 when none.
int32_t FindEnemy(TXGameObject& o, int32_t index, int32_t notEqual, int32_t equal, int32_t moveMask,
                  int32_t walkLequal) {
  const TXPlayer* player = PlayerOfObject(o);
  for (int32_t i = o.GetCollidedObjectCount() - 1; i >= 0; --i) {
    const TXGameObject* y = o.GetCollidedObject(i);
    if (!y || !y->IsPlayableObject() || !IsEnemyPlayer(player, PlayerOfObject(*y))) continue;
    const TXStateMachine* machine = y->GetStateMachine();
    const int32_t v = machine ? machine->GetIntValueByIndex(index) : 0;
    if (v != notEqual || (v == equal && (y->StatesTag & moveMask) <= walkLequal)) return y->ScriptId.Handle();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Animation-reached steps

// What a step reads of the running state: its owner O (a game object) and
// the machine M that runs it. States run by name in M through its gate.
struct TReachedStep {
  TXGameObject* Owner = nullptr;
  TXStateMachine* Machine = nullptr;
  TXCheckedRef<TXGameObject> Live;
  TXCheckedRef<TXStateMachine> LiveMachine;
  int32_t Tag = 0;  // StatesTag when the step began

  static TReachedStep Begin() {
    TReachedStep s;
    s.Owner = MyGameObject();
    s.Machine = DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr;
    if (s.Owner) {
      s.Live.Set(s.Owner);
      s.LiveMachine.Set(s.Machine);
      s.Tag = s.Owner->StatesTag;
    }
    return s;
  }
  bool Alive() const { return Owner && Live.Get() == Owner; }
  int32_t MachineInt(int32_t index) const {
    TXStateMachine* m = LiveMachine.Get();
    return m ? m->GetIntValueByIndex(index) : 0;
  }
  void Run(TScriptStringRef state) const {
    if (!Alive()) return;
    if (TXStateMachine* m = LiveMachine.Get()) m->ExecuteStateByName(state.view());
  }
  // O's target is a playable game object.
  bool TargetAlive() const {
    const auto* target = Alive() ? dynamic_cast<const TXGameObject*>(Owner->GetStateTargetObject()) : nullptr;
    return target && target->IsPlayableObject();
  }
  void ClearFightFlag() const {
    if (Alive()) Owner->AnimationController().States &= uint8_t(~(1u << 1));
  }
  void DropFight(int32_t fight) const { Owner->SetStatesTag(Tag & ~fight); }
  // The fight goes on by the collided tag t (2 to 4), then the flag.
  void ContinueFight(TScriptStringRef continueTest, TScriptStringRef defence) const {
    switch (Owner->CollidedTag) {
      case 2:
        if (!TargetAlive()) Run(continueTest);
        break;
      case 3:
        Run(continueTest);
        break;
      case 4:
        Run(TargetAlive() ? defence : continueTest);
        break;
      default:
        break;
    }
    ClearFightFlag();
  }
  bool InTheFight() const { return Owner->CollidedTag >= 2; }
};

void ReachedInf(int32_t fight, int32_t resurrect, TScriptStringRef continueTest, TScriptStringRef defence,
                TScriptStringRef resurrectState) {
  const TReachedStep s = TReachedStep::Begin();
  if (!s.Owner) return;
  if (!s.Owner->IsPlayableObject()) {
    if (s.Tag & resurrect) s.Run(resurrectState);
  } else if (s.InTheFight()) {
    s.DropFight(fight);
    s.ContinueFight(continueTest, defence);
  }
}

void ReachedInfArch(int32_t fight, int32_t resurrect, int32_t weaponIndex, TScriptStringRef continueTest,
                    TScriptStringRef defence, TScriptStringRef resurrectState, TScriptStringRef fireContinue) {
  const TReachedStep s = TReachedStep::Begin();
  if (!s.Owner) return;
  if (!s.Owner->IsPlayableObject()) {
    if (s.Tag & resurrect) s.Run(resurrectState);
  } else if (s.InTheFight()) {
    s.DropFight(fight);
    s.ContinueFight(continueTest, defence);
  } else if (s.MachineInt(weaponIndex) != 0) {
    s.Run(fireContinue);
    s.ClearFightFlag();
  }
}

// Cavalry out of the fight controls its speed while its action lies
// between walk and run.
void ReachedCavalry(const TReachedStep& s, int32_t fight, int32_t actionIndex, int32_t walk, int32_t run,
                    TScriptStringRef continueTest, TScriptStringRef defence, TScriptStringRef speedControl) {
  s.DropFight(fight);
  if (s.InTheFight()) {
    s.ContinueFight(continueTest, defence);
    return;
  }
  const int32_t action = s.MachineInt(actionIndex);
  if (walk <= action && action <= run) s.Run(speedControl);
}

void ReachedCav(int32_t fight, int32_t actionIndex, int32_t walk, int32_t run, TScriptStringRef continueTest,
                TScriptStringRef defence, TScriptStringRef speedControl) {
  const TReachedStep s = TReachedStep::Begin();
  if (s.Owner && s.Owner->IsPlayableObject())
    ReachedCavalry(s, fight, actionIndex, walk, run, continueTest, defence, speedControl);
}

void ReachedCavArch(int32_t fight, int32_t actionIndex, int32_t weaponIndex, int32_t walk, int32_t run,
                    TScriptStringRef continueTest, TScriptStringRef defence, TScriptStringRef speedControl,
                    TScriptStringRef fireContinue) {
  const TReachedStep s = TReachedStep::Begin();
  if (!s.Owner || !s.Owner->IsPlayableObject()) return;
  const bool inTheFight = s.InTheFight();
  ReachedCavalry(s, fight, actionIndex, walk, run, continueTest, defence, speedControl);
  if (!inTheFight && s.MachineInt(weaponIndex) != 0) s.Run(fireContinue);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
const TApiFailure kObjectPasses = HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left);

const auto kRows = Places<go_order::FriendEnemy + 1>({
    Row<&MyEnemyUnit>("function GetGameObjectMyEnemyUnit(EnemyGOHandle: Integer): Boolean", kObject),
});

const auto kExRows = Places<go_order::FriendEnemyEx + 1>({
    Row<&Twins<GameObjectOwner, &MayGoOn, 1>::ByHandle>(
        "function GetGameObjectDoProcessFriendsStateLogic0(const GOHandle, fFov, fMyCountCollidedObjects_Greater, "
        "fHisCollidedTag_Equal, fHisCollidedTag_Gequal : Integer; fHisIsEndPointIndex_Equal : Boolean; "
        "fHisRelativeQuarter_NotEqual : Integer) : Boolean",
        kObjectPasses),
    Row<&Twins<GameObjectOwner, &SpreadState>::ByHandle>(
        "procedure GameObjectDoProcessFriendsStateLogic1(const GOHandle, fFov, fColTag_Equal, fCountColObjs_Greater, "
        "fGroupStackIndexToIncVal, fColTagToSet : Integer; const fExecuteState : String; fHisRelQuart_Equal, "
        "fMyRelQ_Equal : Integer)",
        kObject),
    Row<&Twins<GameObjectOwner, &LetFollow>::ByHandle>(
        "procedure GObjDoProcFrndsStLog2(const GOHandle : Integer; fFov, fColTag_Equal : Integer; fIsEndPInd_Equal : "
        "Boolean; fCountColObjs_Greater, fRelQuart_NotEqual, fGrStackIndToDecV, fColTagToSet : Integer; "
        "fExecStEndPInd_True, fExecStEndPInd_False : String)",
        kObject),
    Row<&NeighbourhoodLetsOn>(
        "function GetGameObjectDoProcessFriendsStateLogic3(const myHandle, goHandle : Integer; fFov, "
        "fCountColObjs_Greater : Integer; fIsEndPInd_Equal : Boolean; fRelQuart_NotEqual : Integer) : Integer",
        kObjectPasses),
    Row<&Twins<GameObjectOwner, &FindEnemy>::ByHandle>(
        "function GetGameObjectDoFindEnemyStateLogic0(const GOHandle : Integer; fGameObjectStackIndex, "
        "fGameObjectStackVal_NotEqual, fGameObjectStackVal_Equal, fcStatesTagStateMove_And, fcEnumMoveWalk_Lequal : "
        "Integer) : Integer",
        kObject),
    Row<&ReachedInf>("procedure DoGameObjectProcLogic0AnimationReachedInf(const cEnumActionFight, cEnumActionResurrect "
                     ": Integer; const ContinueTestState, DoFightDefence2ContinueState, ResurrectState : String)"),
    Row<&ReachedInfArch>(
        "procedure DoGameObjectProcLogic0AnimationReachedInfArch(const cEnumActionFight, cEnumActionResurrect, "
        "cGOStack_WpnState : Integer; const ContinueTestState, DoFightDefence2ContinueState, ResurrectState, "
        "FireContinueState : String)"),
    Row<&ReachedCav>(
        "procedure DoGameObjectProcLogic0AnimationReachedCav(const cEnumActionFight, cGOStack_Action, cEnumMoveWalk, "
        "cEnumMoveRun : Integer; const ContinueTestState, DoFightDefence2ContinueState, DoSpeedControlState : "
        "String)"),
    Row<&ReachedCavArch>(
        "procedure DoGameObjectProcLogic0AnimationReachedCavArch(const cEnumActionFight, cGOStack_Action, "
        "cGOStack_WpnState, cEnumMoveWalk, cEnumMoveRun : Integer; const ContinueTest, DoFightDefence2Continue, "
        "DoSpeedControl, FireContinue : String)"),
});
static_assert(std::size(kRows) + std::size(kExRows) == 10, "the friend and enemy topic has 10 members");

}  // namespace
}  // namespace objects_fights

TApiTable GameObjectFightRows() { return objects_fights::kRows; }
TApiTable GameObjectFightExRows() { return objects_fights::kExRows; }

}  // namespace engine::scriptapi
