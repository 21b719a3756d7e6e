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
#include "scriptapi/objects/collidedwalk.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace {

using K = THandleKind;
using O = GameObjectOwner;

int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Collided list

int32_t CollidedCount(TXGameObject& o) { return o.GetCollidedObjectCount(); }
int32_t CollidedHandle(TXGameObject& o, int32_t index) { return HandleOf(o.GetCollidedObject(index)); }
bool EnemyCollided(TXGameObject& o) { return o.IsEnemyInCollisionList(); }
int32_t MySTOCount(TXGameObject& o) { return o.GetCollidedMySTOCount(); }
int32_t FrontFriends(TXGameObject& o) { return o.GetCollidedFrontFriendsCount(); }
void SetCollidedTag(TXGameObject& o, int32_t tag) { o.CollidedTag = tag; }
int32_t CollidedTag(TXGameObject& o) { return o.CollidedTag; }

// ---------------------------------------------------------------------------
// State target and state-collision objects

int32_t STOHandle(TXGameObject& o) { return HandleOf(dynamic_cast<TXGameObject*>(o.GetStateTargetObject())); }
// Only a game object can be set from here; anything else clears the target.
void SetSTOHandle(TXGameObject& o, int32_t handle) { o.SetStateTargetObject(CheckGameObjectHandle(handle)); }
int32_t STOType(TXGameObject& o) {
  TObject* target = o.GetStateTargetObject();
  if (dynamic_cast<TXGroup*>(target)) return 1;
  if (dynamic_cast<TXGameObject*>(target)) return 2;
  return 0;
}
float ArrowAngle(TXGameObject& o) { return o.STArrowAngle; }
void SetArrowAngle(TXGameObject& o, float angle) { o.STArrowAngle = angle; }
int32_t CollisionObject(TXGameObject& o) { return HandleOf(dynamic_cast<TXGameObject*>(o.GetStateCollisionObject())); }
void SetCollisionObject(TXGameObject& o, int32_t handle) { o.SetStateCollisionObject(CheckGameObjectHandle(handle)); }

// ---------------------------------------------------------------------------
// Detection and radius

bool Detection(TXGameObject& o) {
  const IXSpaceSlot* slot = o.GetSpaceSlot();
  return slot && slot->SlotCollisionDetection();
}
void SetDetection(TXGameObject& o, int32_t value) {
  if (IXSpaceSlot* slot = o.GetSpaceSlot()) slot->SlotSetCollisionDetection(ArgBool(value));
}
float Radius(TXGameObject& o) { return o.GetCollisionRadius(); }
void SetRadius(TXGameObject& o, float r) { o.SetCollisionRadius(r); }
// The My form is a function: it answers the radius the object collides
// with once the new one is set (the bounding radius where the entry's
// own sphere is not in use).
float SetRadiusAndRead(TXGameObject& o, float r) {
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
  TXCollisionResponse& rule = o.CollisionResponses[G];
  rule.Response = quarterRule & 0xFF;
  rule.Angle = fov;
  rule.SkipIfMoving = ArgBool(ignoreMoving);
}

// ---------------------------------------------------------------------------
// States in collided objects

// Every collided object (last first) whose machine is enabled and active
// runs state; each learns that this object ran it. The walk stops when this
// object is freed by one of the runs.
void RunInCollided(TXGameObject& o, TScriptStringRef state) {
  const TXCheckedRef<TXGameObject> self(&o);
  TCarriedState carried{state.view()};
  const TXCheckedList<TXGameObject> list = CollidedBackwards(o);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* other = list.Get(i);
    if (!other || !other->IsStateMachineEnabled() || !other->IsStateMachineActive()) continue;
    TXGameObject* caller = self.Get();
    if (!caller) return;
    const int32_t index = carried.For(*other);
    other->SetStateCollisionObject(caller);
    if (index >= 0) other->ExecuteStateByIndex(index);
  }
}

// Every collided object (last first) that is playable, carries the tag and
// belongs to this object's player or a friend of it runs state; their
// state-collision objects stay as they are.
void RunInFriends(TXGameObject& o, int32_t tag, TScriptStringRef state) {
  const TXCheckedRef<TXGameObject> self(&o);
  TCarriedState carried{state.view()};
  const TXCheckedList<TXGameObject> list = CollidedBackwards(o);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TXGameObject* other = list.Get(i);
    const TXGameObject* caller = self.Get();
    if (!caller) return;
    if (!other || !other->IsPlayableObject() || other->CollidedTag != tag ||
        !SameOrFriend(PlayerOfObject(*caller), PlayerOfObject(*other)))
      continue;
    if (const int32_t index = carried.For(*other); index >= 0) other->ExecuteStateByIndex(index);
  }
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0>
using T = Twins<O, Body, Fail>;

const TApiFailure kObject = HandleArg(K::GameObject);

const auto kRows = Places<go_order::Collided + 1>({
    // Collided list
    Row<&T<&CollidedCount>::ByHandle>("function GetGameObjectCountCollidedObjectsByHandle(GOHandle: Integer): Integer",
                                      kObject),
    Row<&T<&CollidedCount>::My>("function GetGameObjectMyCountCollidedObjects(): Integer"),
    Row<&T<&CollidedHandle>::ByHandle>(
        "function GetGameObjectCollidedGOHandleByHandle(GOHandle: Integer; Index: Integer): Integer", kObject),
    Row<&T<&CollidedHandle>::My>("function GetGameObjectMyCollidedGOHandle(Index: Integer): Integer"),
    Row<&T<&EnemyCollided>::ByHandle>("function GetGameObjectEnemyInCollisionListByHandle(GOHandle: Integer): Boolean",
                                      kObject),
    Row<&T<&EnemyCollided>::My>("function GetGameObjectMyEnemyInCollisionList(): Boolean"),
    Row<&T<&MySTOCount>::ByHandle>("function GetGameObjectCollidedMySTOCountByHandle(GOHandle: Integer): Integer",
                                   kObject),
    Row<&T<&MySTOCount>::My>("function GetGameObjectMyCollidedMySTOCount(): Integer"),
    Row<&T<&FrontFriends>::ByHandle>(
        "function GetGameObjectCollidedFrontFriendsCountByHandle(GOHandle: Integer): Integer", kObject),
    Row<&T<&FrontFriends>::My>("function GetGameObjectMyCollidedFrontFriendsCount(): Integer"),
    Row<&T<&SetCollidedTag>::ByHandle>("procedure SetGameObjectCollidedTagByHandle(GOHandle: Integer; Tag: Integer)",
                                       kObject),
    Row<&T<&CollidedTag>::ByHandle>("function GetGameObjectCollidedTagByHandle(GOHandle: Integer):Integer", kObject),
    // State target and state-collision objects
    Row<&T<&STOHandle>::ByHandle>("function GetGameObjectSTOHandleByHandle(GOHandle: Integer): Integer", kObject),
    Row<&T<&SetSTOHandle>::ByHandle>("procedure SetGameObjectSTOHandleByHandle(GOHandle: Integer; STOHandle: Integer)",
                                     kObject),
    Row<&T<&STOType>::ByHandle>("function GetGameObjectSTOTypeByHandle(GOHandle: Integer): Integer", kObject),
    Row<&T<&ArrowAngle>::ByHandle>("function GetGameObjectSTArrowAngleByHandle(GOHandle: Integer): Float", kObject),
    Row<&T<&SetArrowAngle>::ByHandle>("procedure SetGameObjectSTArrowAngleByHandle(GOHandle: Integer; Angle: Float)",
                                      kObject),
    Row<&T<&CollisionObject>::ByHandle>(
        "function GetGameObjectStateCollisionObjectByHandle(GOHandle: Integer): Integer", kObject),
    Row<&T<&CollisionObject>::My>("function GetGameObjectMyStateCollisionObject(): Integer"),
    Row<&T<&SetCollisionObject>::ByHandle>(
        "procedure SetGameObjectStateCollisionObjectByHandle(goHandle, goSCOHandle : Integer)", kObject),
    // Detection and radius
    Row<&T<&Detection>::ByHandle>("function GetGameObjectCollisionDetectionByHandle(GOHandle: Integer): Boolean",
                                  kObject),
    Row<&T<&Detection>::My>("function GetGameObjectMyCollisionDetection(): Boolean"),
    Row<&T<&SetDetection>::ByHandle>(
        "procedure SetGameObjectCollisionDetectionByHandle(GOHandle: Integer; CollisionDetection: Boolean)", kObject),
    Row<&T<&SetDetection>::My>("procedure SetGameObjectMyCollisionDetection(CollisionDetection: Boolean)"),
    Row<&T<&Radius>::ByHandle>("function GetGameObjectCollisionRadiusByHandle(GOHandle: Integer): Float", kObject),
    Row<&T<&Radius>::My>("function GetGameObjectMyCollisionRadius(): Float"),
    Row<&T<&SetRadius>::ByHandle>("procedure SetGameObjectCollisionRadiusByHandle(GOHandle: Integer; R: Float)",
                                  kObject),
    Row<&T<&SetRadiusAndRead>::My>("function SetGameObjectMyCollisionRadius(R: Float): Float"),
    // State names
    Row<&T<&CollidedName>::ByHandle>("function GetGameObjectCollidedStateNameByHandle(GOHandle: Integer): String",
                                     kObject),
    Row<&T<&CollidedName>::My>("function GetGameObjectMyCollidedStateName(): String"),
    Row<&T<&SetCollidedName>::ByHandle>(
        "procedure SetGameObjectCollidedStateNameByHandle(GOHandle: Integer; const StateName: String)", kObject),
    Row<&T<&SetCollidedName>::My>("procedure SetGameObjectMyCollidedStateName(const StateName: String)"),
    Row<&T<&UncollidedName>::ByHandle>("function GetGameObjectUncollidedStateNameByHandle(GOHandle: Integer): String",
                                       kObject),
    Row<&T<&UncollidedName>::My>("function GetGameObjectMyUncollidedStateName(): String"),
    Row<&T<&SetUncollidedName>::ByHandle>(
        "procedure SetGameObjectUncollidedStateNameByHandle(GOHandle: Integer; const StateName: String)", kObject),
    Row<&T<&SetUncollidedName>::My>("procedure SetGameObjectMyUncollidedStateName(const StateName: String)"),
    // Rules
    Row<&T<&SetRule<crgFriendCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecFrByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgFriendCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecFr(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&T<&SetRule<crgEnemyCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecEnByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgEnemyCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecEn(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&T<&SetRule<crgNeutralCollide>>::ByHandle>(
        "procedure SetGameObjectRuleCollidedExecNlByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgNeutralCollide>>::My>(
        "procedure SetGameObjectMyRuleCollidedExecNl(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&T<&SetRule<crgFriendSeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecFrByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgFriendSeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecFr(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&T<&SetRule<crgEnemySeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecEnByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgEnemySeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecEn(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    Row<&T<&SetRule<crgNeutralSeparate>>::ByHandle>(
        "procedure SetGameObjectRuleUnCollidedExecNlByHandle(goHandle: Integer; ceRQ: Integer; FOV: Float; "
        "bIgnoreMoveMode: Boolean)",
        kObject),
    Row<&T<&SetRule<crgNeutralSeparate>>::My>(
        "procedure SetGameObjectMyRuleUnCollidedExecNl(ceRQ: Integer; FOV: Float; bIgnoreMoveMode: Boolean)"),
    // States in collided objects
    Row<&T<&RunInCollided>::ByHandle>(
        "procedure SetGameObjectExecuteStateCollidedGameObjectsByHandle(GOHandle: Integer; const State: String)",
        kObject),
    Row<&T<&RunInCollided>::My>("procedure SetGameObjectMyExecuteStateCollidedGameObjects(const State: String)"),
    Row<&T<&RunInFriends>::ByHandle>(
        "procedure GameObjectFriendCollidedObjectsExecStateByHandle(GOHandle, CollidedTag : Integer; const State: "
        "String)",
        kObject),
    Row<&T<&RunInFriends>::My>(
        "procedure GameObjectMyFriendCollidedObjectsExecState(CollidedTag : Integer; const State: String)"),
});
static_assert(std::size(kRows) == 52, "the collided topic has 52 members");

}  // namespace

TApiTable GameObjectCollidedRows() { return kRows; }

}  // namespace engine::scriptapi
