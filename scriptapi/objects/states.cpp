// A game object's state machine from scripts: switched on and off, its
// interval, its current state, states run now or after a delay, and the
// machine's variables by name.
#include "base/files/texthelpers.h"
#include "content/properties/objectproperties.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_states {
namespace {

bool Active(TXGameObject& o) { return o.IsStateMachineActive(); }
// Script Booleans arrive as int32_t, and ArgBool turns them into a bool.
void SetActive(TXGameObject& o, int32_t value) { o.SetStateMachineActive(ArgBool(value)); }
int32_t Interval(TXGameObject& o) { return o.GetStateMachineInterval(); }
// The number is handed on without a range check here.
void SetInterval(TXGameObject& o, int32_t ms) { o.SetStateMachineInterval(ms); }
std::string StateName(TXGameObject& o) { return o.GetStateName(); }
// SwitchTo and Execute differ only in the object's method they call. Neither tests here whether a
// state of that name exists.
void SwitchTo(TXGameObject& o, TScriptStringRef state) { o.SwitchToState(state.str()); }
void Execute(TXGameObject& o, TScriptStringRef state) { o.ExecuteState(state.str()); }

// Finds the object by the player's name and its place in that player's list. With no such player
// Act gets a null object; the index is not checked here but left to GetGameObjectAt. Since no
// handle is involved, the row has no kObject.
void ByIndexSwitchTo(TScriptStringRef playerName, int32_t index, TScriptStringRef state) {
  TXPlayer* player = PlayerNamed(playerName.view());
  Act<void>(player ? player->GetGameObjectAt(index) : nullptr, [&](TXGameObject& o) { SwitchTo(o, state); });
}

// The state that waits for its delay; "" when none.
std::string DelayedName(TXGameObject& o) {
  TXStateMachine* machine = o.GetStateMachine();
  // DelayStateIndex counts from one and 0 means that nothing waits, hence the - 1: a value of 3
  // asks the machine for state 2. The machine is tested first because an object may have none.
  return machine && o.DelayStateIndex > 0 ? machine->GetStateName(o.DelayStateIndex - 1) : std::string();
}
// The same state asked again while it waits keeps its timer; another one
// runs the waiting state now and waits (or runs) itself.
void DelayExecute(TXGameObject& o, TScriptStringRef state, float seconds) {
  // Both conditions are needed. DelayTime is negative when no timer runs, and without that test a
  // leftover index could swallow a new request. If a state has 2 of its 5 seconds left and is
  // asked again with 5, the call returns here and the state still runs after 2; the new time is
  // ignored.
  if (o.DelayTime >= 0 && SameText(DelayedName(o), state.view())) return;
  o.DelayExecuteState(state.str(), seconds);
}
void CancelDelay(TXGameObject& o) { o.CancelDelayExecuteState(); }

// Without a state machine the value is dropped silently.
void SetValue(TXGameObject& o, TScriptStringRef key, TScriptStringRef value) {
  if (TXStateMachine* machine = o.GetStateMachine()) machine->SetValueByName(key.view(), value.view());
}
// An object without a state machine gives empty text, so a script can't tell that case from a
// variable whose value is empty.
std::string Value(TXGameObject& o, TScriptStringRef key) {
  TXStateMachine* machine = o.GetStateMachine();
  return machine ? machine->GetValueByName(key.view()) : std::string();
}
void ClearVariables(TXGameObject& o) {
  // Reaches the machine through the object's property, unlike SetValue and Value, which ask the
  // object. Only the property is tested: wherever there is one, its machine and that machine's
  // Variables must exist.
  if (TXStateMachineProperty* property = o.GetStateMachineProperty()) property->GetStateMachine()->Variables->Clear();
}

// Used by the ByHandle rows only, and defined before the table that reads it.
const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Most bodies have a row for the script's own object and one by handle. DelayedName, SetValue,
// Value and ClearVariables are offered by handle only, so a script must pass a handle even for its
// own object. Booleans in the declarations meet int32_t in the setters, and strings meet
// TScriptStringRef.
const auto kRows = Places<go_order::States + 1>({
    Row<&Twins<GameObjectOwner, &Active>::My>("function GetGameObjectMyStateMachineActive(): Boolean"),
    Row<&Twins<GameObjectOwner, &Active>::ByHandle>(
        "function GetGameObjectStateMachineActiveByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &SetActive>::My>("procedure SetGameObjectMyStateMachineActive(Active: Boolean)"),
    Row<&Twins<GameObjectOwner, &SetActive>::ByHandle>(
        "procedure SetGameObjectStateMachineActiveByHandle(GOHandle: Integer; Active: Boolean)", kObject),
    Row<&Twins<GameObjectOwner, &Interval>::My>("function GetGameObjectMyStateMachineInterval(): Integer"),
    Row<&Twins<GameObjectOwner, &Interval>::ByHandle>(
        "function GetGameObjectStateMachineIntervalByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &SetInterval>::My>("procedure SetGameObjectMyStateMachineInterval(Interval: Integer)"),
    Row<&Twins<GameObjectOwner, &SetInterval>::ByHandle>(
        "procedure SetGameObjectStateMachineIntervalByHandle(GOHandle: Integer; Interval: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &StateName>::My>("function GetGameObjectMyStateName(): String"),
    Row<&Twins<GameObjectOwner, &StateName>::ByHandle>(
        "function GetGameObjectStateNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &SwitchTo>::My>("procedure GameObjectMySwitchToState(const StateName: String)"),
    Row<&Twins<GameObjectOwner, &SwitchTo>::ByHandle>(
        "procedure GameObjectSwitchToStateByHandle(GOHandle: Integer; const StateName: String)", kObject),
    Row<&ByIndexSwitchTo>(
        "procedure GameObjectByIndexSwitchToState(const PlayerName: String; Index: Integer; const StateName: String)"),
    Row<&Twins<GameObjectOwner, &Execute>::My>("procedure GameObjectMyExecuteState(const State: String)"),
    Row<&Twins<GameObjectOwner, &Execute>::ByHandle>(
        "procedure GameObjectExecuteStateByHandle(GOHandle: Integer; const State: String)", kObject),
    Row<&Twins<GameObjectOwner, &DelayExecute>::My>(
        "procedure GameObjectMyDelayExecuteState(const State: String; fTime: Float)"),
    Row<&Twins<GameObjectOwner, &DelayExecute>::ByHandle>(
        "procedure GameObjectDelayExecuteStateByHandle(GOHandle: Integer; const State: String; fTime: Float)", kObject),
    Row<&Twins<GameObjectOwner, &DelayedName>::ByHandle>(
        "function GetGameObjectDelayExecuteStateNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &CancelDelay>::My>("procedure GameObjectMyCancelDelayExecuteState"),
    Row<&Twins<GameObjectOwner, &CancelDelay>::ByHandle>(
        "procedure GameObjectCancelDelayExecuteStateByHandle(GOHandle: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &SetValue>::ByHandle>(
        "procedure SetGameObjectValueByHandle(GOHandle: Integer; const Key: String; const Value: String)", kObject),
    Row<&Twins<GameObjectOwner, &Value>::ByHandle>(
        "function GetGameObjectValueByHandle(GOHandle: Integer; const Key: String): String", kObject),
    Row<&Twins<GameObjectOwner, &ClearVariables>::ByHandle>(
        "procedure GameObjectClearVariablesByHandle(GOHandle: Integer)", kObject),
});
// Guards against a row lost or added by accident; a deliberate change must update the number as
// well.
static_assert(std::size(kRows) == 23, "the state topic has 23 members");

}  // namespace
}  // namespace objects_states

TApiTable GameObjectStateRows() { return objects_states::kRows; }

}  // namespace engine::scriptapi
