// What touches a game object, from scripts: the objects its space-partition
// entry overlaps now (by index, the enemy test and the two cached counts),
// the collided tag scripts mark collision chains with, the state target and
// state-collision objects, collision detection and radius, the collided and
// uncollided state names with the six rules that choose when they run, and
// one state run in every collided object at once.
//
// Sections: collided list | targets | detection and radius | state names
// and rules | states in collided objects | rows
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "script/symbols/checkedref.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/collidedwalk.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_collided {
namespace {

// Handle 0 stands for no object, so the getters below can pass on a null pointer or a failed
// dynamic_cast without a test of their own.
int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Collided list

int32_t CollidedCount(TXGameObject& o) { return o.GetCollidedObjectCount(); }
// The index goes to the object's own list unchanged; where that list answers null, the script gets
// 0.
int32_t CollidedHandle(TXGameObject& o, int32_t index) { return HandleOf(o.GetCollidedObject(index)); }
bool EnemyCollided(TXGameObject& o) { return o.IsEnemyInCollisionList(); }
int32_t MySTOCount(TXGameObject& o) { return o.GetCollidedMySTOCount(); }
int32_t FrontFriends(TXGameObject& o) { return o.GetCollidedFrontFriendsCount(); }
// A plain mark that nothing here interprets, except that RunInFriends compares it for equality.
// Scripts must set it on the objects before they call that routine.
void SetCollidedTag(TXGameObject& o, int32_t tag) { o.CollidedTag = tag; }
int32_t CollidedTag(TXGameObject& o) { return o.CollidedTag; }

// ---------------------------------------------------------------------------
// State target and state-collision objects

int32_t STOHandle(TXGameObject& o) { return HandleOf(dynamic_cast<TXGameObject*>(o.GetStateTargetObject())); }
// Only a game object can be set from here; anything else clears the target.
void SetSTOHandle(TXGameObject& o, int32_t handle) { o.SetStateTargetObject(CheckGameObjectHandle(handle)); }
// Takes the target uncast, so a script can still learn the kind of a target that is not a game
// object, for which STOHandle answers 0.
int32_t STOType(TXGameObject& o) { return StateTargetKind(o.GetStateTargetObject()); }
float ArrowAngle(TXGameObject& o) { return o.STArrowAngle; }
// Stored as given, with no wrapping, range check or change of unit; ArrowAngle reads back the same
// number.
void SetArrowAngle(TXGameObject& o, float angle) { o.STArrowAngle = angle; }
// Answers 0 both when nothing is set and when the object set is not a game object. RunInCollided
// writes this same reference in the objects it visits.
int32_t CollisionObject(TXGameObject& o) { return HandleOf(dynamic_cast<TXGameObject*>(o.GetStateCollisionObject())); }
// As with the state target, the handle is resolved first, and a handle without a game object
// clears the reference.
void SetCollisionObject(TXGameObject& o, int32_t handle) { o.SetStateCollisionObject(CheckGameObjectHandle(handle)); }

// ---------------------------------------------------------------------------
// Detection and radius

bool Detection(TXGameObject& o) {
  // An object may have no space-partition entry. It then reads as not detecting collisions, the
  // same answer as an entry with detection switched off.
  const IXSpaceSlot* slot = o.GetSpaceSlot();
  return slot && slot->SlotCollisionDetection();
}
void SetDetection(TXGameObject& o, int32_t value) {
  // The flag lives in the entry, not in the object. Without an entry the call does nothing and the
  // value is not kept for later, so a script has to set it once the entry exists.
  if (IXSpaceSlot* slot = o.GetSpaceSlot()) slot->SlotSetCollisionDetection(ArgBool(value));
}
float Radius(TXGameObject& o) { return o.GetCollisionRadius(); }
// Used by the ByHandle form alone, which is a procedure and answers nothing; the My form goes
// through SetRadiusAndRead. A change to how the radius is set has to be made in both.
void SetRadius(TXGameObject& o, float r) { o.SetCollisionRadius(r); }
// The My form is a function: it answers the radius the object collides
// with once the new one is set (the bounding radius where the entry's
// own sphere is not in use).
float SetRadiusAndRead(TXGameObject& o, float r) {
  // Set first, then read back through the getter: returning r itself would be wrong wherever the
  // object collides with another radius than the one just set.
  o.SetCollisionRadius(r);
  return o.GetCollisionRadius();
}

// ---------------------------------------------------------------------------
// State names and rules

std::string CollidedName(TXGameObject& o) { return o.GetCollidedStateName(); }
void SetCollidedName(TXGameObject& o, TScriptStringRef name) { o.SetCollidedStateName(name.str()); }
std::string UncollidedName(TXGameObject& o) { return o.GetUncollidedStateName(); }
void SetUncollidedName(TXGameObject& o, TScriptStringRef name) { o.SetUncollidedStateName(name.str()); }

// One rule: the quarter rule keeps the low 8 bits (0..3 a quarter, 4 off,
// 5 always).
template <TXCollisionResponseGroup G>
void SetRule(TXGameObject& o, int32_t quarterRule, float fov, int32_t ignoreMoving) {
  // G picks one of the object's six rules at compile time, so each script routine below is its own
  // instance and leaves the other five rules alone. This must be a reference; writes to a copy
  // would not reach the object.
  TXCollisionResponse& rule = o.CollisionResponses[G];
  // Only the low byte counts: 256 becomes 0 and 261 becomes 5. Results from 6 to 255 are stored
  // too, without a check; -1, for example, is kept as 255.
  rule.Response = quarterRule & 0xFF;
  // The angle is stored as the script passes it, with no conversion or limit.
  rule.Angle = fov;
  rule.SkipIfMoving = ArgBool(ignoreMoving);
}

// ---------------------------------------------------------------------------
// States in collided objects

// Every collided object (last first) whose machine is enabled and active
// runs state; each learns that this object ran it. The walk stops when this
// object is freed by one of the runs.
void RunInCollided(TXGameObject& o, TScriptStringRef state) {
  // A state run below can free any object, this one included. From the first run on, o may dangle,
  // so the loop reaches this object through self and must not use o again.
  const TXCheckedRef<TXGameObject> self(&o);
  // Carries one state name through the whole walk and is asked for the index anew for each object,
  // since an index found for one state machine need not fit another.
  TCarriedState carried{state.view()};
  // The list is taken once, before any state runs. Runs may move objects and change who collides
  // with whom, but the walk still covers the objects that touched at the start.
  const TXCheckedList<TXGameObject> list = CollidedBackwards(o);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* other = list.Get(i);
    // The null test comes first because an object freed by an earlier run is still in the list as
    // an empty entry. Objects with a disabled or inactive machine are passed over entirely: their
    // state-collision object is not changed either.
    if (!other || !other->IsStateMachineEnabled() || !other->IsStateMachineActive()) continue;
    // Fetched again on each pass, because the previous pass may have freed this object. That ends
    // the walk instead of skipping one entry, as there is no caller left to record in the others.
    TXGameObject* caller = self.Get();
    if (!caller) return;
    const int32_t index = carried.For(*other);
    // Set before the run, so that the state can already ask who caused it. It is set even when the
    // index is negative, so an object without such a state still records the caller.
    other->SetStateCollisionObject(caller);
    // The last step of the pass on purpose: the run may free both other and caller, so neither
    // pointer may be used after it. A negative index means there is no state to run.
    if (index >= 0) other->ExecuteStateByIndex(index);
  }
}

// Every collided object (last first) that is playable, carries the tag and
// belongs to this object's player or a friend of it runs state; their
// state-collision objects stay as they are.
void RunInFriends(TXGameObject& o, int32_t tag, TScriptStringRef state) {
  // Same guard as in RunInCollided: o may be gone after the first run, so the loop asks self
  // instead.
  const TXCheckedRef<TXGameObject> self(&o);
  TCarriedState carried{state.view()};
  const TXCheckedList<TXGameObject> list = CollidedBackwards(o);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* other = list.Get(i);
    const TXGameObject* caller = self.Get();
    // Tested before the filter, which dereferences caller to find its player. When this object is
    // gone, there is no player left to compare with and the walk ends.
    if (!caller) return;
    // The order matters: the null test guards the calls after it, and the two players are looked
    // up only for playable objects with the right tag. The tag is read when the object's turn
    // comes, so a state run earlier in the walk can still add or remove later objects by changing
    // their tags. Unlike RunInCollided, this filter does not ask whether the machine is enabled or
    // active.
    if (!other || !other->IsPlayableObject() || other->CollidedTag != tag ||
        !SameOrFriend(PlayerOfObject(*caller), PlayerOfObject(*other)))
      continue;
    // The index is looked up only for objects that passed the filter, and an object without the
    // state is left alone. As above, nothing may touch other or caller after the run.
    if (const int32_t index = carried.For(*other); index >= 0) other->ExecuteStateByIndex(index);
  }
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0>
using Forms = Twins<GameObjectOwner, Body, Fail>;

// Shared by the ByHandle rows, whose first script argument is the object's handle. The My rows
// take no handle and go without it.
const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Forms makes two script routines from one body: ByHandle, with a leading handle, and My, without
// one. The body sees only the object and the remaining arguments, so its parameters must match the
// declared text after the handle. The two tag routines, the state target and arrow angle routines
// and the state-collision setter have a ByHandle form only.
const auto kRows = Places<go_order::Collided + 1>({
    // Collided list
    Row<&Forms<&CollidedCount>::ByHandle>(
        "function GetGameObjectCountCollidedObjectsByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Forms<&CollidedCount>::My>("function GetGameObjectMyCountCollidedObjects(): Integer"),
    Row<&Forms<&CollidedHandle>::ByHandle>(
        "function GetGameObjectCollidedGOHandleByHandle(GOHandle: Integer; Index: Integer): Integer", kObject),
    Row<&Forms<&CollidedHandle>::My>("function GetGameObjectMyCollidedGOHandle(Index: Integer): Integer"),
    Row<&Forms<&EnemyCollided>::ByHandle>(
        "function GetGameObjectEnemyInCollisionListByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Forms<&EnemyCollided>::My>("function GetGameObjectMyEnemyInCollisionList(): Boolean"),
    Row<&Forms<&MySTOCount>::ByHandle>("function GetGameObjectCollidedMySTOCountByHandle(GOHandle: Integer): Integer",
                                       kObject),
    Row<&Forms<&MySTOCount>::My>("function GetGameObjectMyCollidedMySTOCount(): Integer"),
    Row<&Forms<&FrontFriends>::ByHandle>(
        "function GetGameObjectCollidedFrontFriendsCountByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Forms<&FrontFriends>::My>("function GetGameObjectMyCollidedFrontFriendsCount(): Integer"),
    Row<&Forms<&SetCollidedTag>::ByHandle>(
        "procedure SetGameObjectCollidedTagByHandle(GOHandle: Integer; Tag: Integer)", kObject),
    Row<&Forms<&CollidedTag>::ByHandle>("function GetGameObjectCollidedTagByHandle(GOHandle: Integer):Integer",
                                        kObject),
    // State target and state-collision objects
    Row<&Forms<&STOHandle>::ByHandle>("function GetGameObjectSTOHandleByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Forms<&SetSTOHandle>::ByHandle>(
        "procedure SetGameObjectSTOHandleByHandle(GOHandle: Integer; STOHandle: Integer)", kObject),
    Row<&Forms<&STOType>::ByHandle>("function GetGameObjectSTOTypeByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Forms<&ArrowAngle>::ByHandle>("function GetGameObjectSTArrowAngleByHandle(GOHandle: Integer): Float", kObject),
    Row<&Forms<&SetArrowAngle>::ByHandle>(
        "procedure SetGameObjectSTArrowAngleByHandle(GOHandle: Integer; Angle: Float)", kObject),
    Row<&Forms<&CollisionObject>::ByHandle>(
        "function GetGameObjectStateCollisionObjectByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Forms<&CollisionObject>::My>("function GetGameObjectMyStateCollisionObject(): Integer"),
    Row<&Forms<&SetCollisionObject>::ByHandle>(
        "procedure SetGameObjectStateCollisionObjectByHandle(goHandle, goSCOHandle : Integer)", kObject),
    // Detection and radius
    Row<&Forms<&Detection>::ByHandle>("function GetGameObjectCollisionDetectionByHandle(GOHandle: Integer): Boolean",
                                      kObject),
    Row<&Forms<&Detection>::My>("function GetGameObjectMyCollisionDetection(): Boolean"),
    Row<&Forms<&SetDetection>::ByHandle>(
        "procedure SetGameObjectCollisionDetectionByHandle(GOHandle: Integer; CollisionDetection: Boolean)", kObject),
    Row<&Forms<&SetDetection>::My>("procedure SetGameObjectMyCollisionDetection(CollisionDetection: Boolean)"),
    Row<&Forms<&Radius>::ByHandle>("function GetGameObjectCollisionRadiusByHandle(GOHandle: Integer): Float", kObject),
    Row<&Forms<&Radius>::My>("function GetGameObjectMyCollisionRadius(): Float"),
    Row<&Forms<&SetRadius>::ByHandle>("procedure SetGameObjectCollisionRadiusByHandle(GOHandle: Integer; R: Float)",
                                      kObject),
    Row<&Forms<&SetRadiusAndRead>::My>("function SetGameObjectMyCollisionRadius(R: Float): Float"),
    // State names
    Row<&Forms<&CollidedName>::ByHandle>("function GetGameObjectCollidedStateNameByHandle(GOHandle: Integer): String",
                                         kObject),
    Row<&Forms<&CollidedName>::My>("function GetGameObjectMyCollidedStateName(): String"),
    Row<&Forms<&SetCollidedName>::ByHandle>(
        "procedure SetGameObjectCollidedStateNameByHandle(GOHandle: Integer; const StateName: String)", kObject),
    Row<&Forms<&SetCollidedName>::My>("procedure SetGameObjectMyCollidedStateName(const StateName: String)"),
    Row<&Forms<&UncollidedName>::ByHandle>(
        "function GetGameObjectUncollidedStateNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Forms<&UncollidedName>::My>("function GetGameObjectMyUncollidedStateName(): String"),
    Row<&Forms<&SetUncollidedName>::ByHandle>(
        "procedure SetGameObjectUncollidedStateNameByHandle(GOHandle: Integer; const StateName: String)", kObject),
    Row<&Forms<&SetUncollidedName>::My>("procedure SetGameObjectMyUncollidedStateName(const StateName: String)"),
    // Rules
    Row<&Forms<&SetRule<crgFriendCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecFrByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgFriendCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecFr(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&Forms<&SetRule<crgEnemyCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecEnByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgEnemyCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecEn(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&Forms<&SetRule<crgNeutralCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecNlByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgNeutralCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecNl(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&Forms<&SetRule<crgFriendSeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecFrByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgFriendSeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecFr(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&Forms<&SetRule<crgEnemySeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecEnByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgEnemySeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecEn(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&Forms<&SetRule<crgNeutralSeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecNlByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&Forms<&SetRule<crgNeutralSeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecNl(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    // States in collided objects
    Row<&Forms<&RunInCollided>::ByHandle>(
        "procedure SetGameObjectExecuteStateCollidedGameObjectsByHandle(GOHandle: Integer; const State: String)",
        kObject),
    Row<&Forms<&RunInCollided>::My>("procedure SetGameObjectMyExecuteStateCollidedGameObjects(const State: String)"),
    Row<&Forms<&RunInFriends>::ByHandle>(
        "procedure GameObjectFriendCollidedObjectsExecStateByHandle(GOHandle, CollidedTag : Integer; const State: "
        "String)",
        kObject),
    Row<&Forms<&RunInFriends>::My>(
        "procedure GameObjectMyFriendCollidedObjectsExecState(CollidedTag : Integer; const State: String)"),
});
// By section: 12 for the collided list, 8 for targets, 8 for detection and radius, 8 for state
// names, 12 for rules (six groups in two forms) and 4 for running states. Adding or dropping a row
// stops the build until the number is changed too.
static_assert(std::size(kRows) == 52, "the collided topic has 52 members");

}  // namespace
}  // namespace objects_collided

TApiTable GameObjectCollidedRows() { return objects_collided::kRows; }

}  // namespace engine::scriptapi
