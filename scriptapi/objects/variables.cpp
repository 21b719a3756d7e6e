// A game object's variables as typed values, by name and by index; the
// state names of its StateMachineProperty; the classification of its class's
// string property.
//
// Rows marked "enabled" act only while the object's StateMachineProperty is
// enabled; the others act on the machine the object has, enabled or not.
#include <string>

#include "base/files/log.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "script/statemachine.h"
#include "script/varstack.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_variables {
namespace {

// The machine while the property is enabled; none otherwise.
TXStateMachine* Enabled(TXGameObject& o) { return o.GetStateMachine(); }
// The machine whatever the property's Enabled; none without the property.
TXStateMachine* Machine(TXGameObject& o) {
  // The property is asked for directly, so its Enabled flag plays no part. Both steps may come up
  // empty: no property gives nullptr here, and GetStateMachine's result is passed on unchecked for
  // OnMachine to test.
  TXStateMachineProperty* property = o.GetStateMachineProperty();
  return property ? property->GetStateMachine() : nullptr;
}

// Runs body on the machine found by Find; the default without one.
template <TXStateMachine* (*Find)(TXGameObject&), class R, class F>
R OnMachine(TXGameObject& o, F&& body) {
  // Find is a template argument, so each accessor fixes at compile time whether a disabled
  // property hides the machine. Swapping Enabled for Machine in one accessor changes what scripts
  // see on disabled objects.
  TXStateMachine* machine = Find(o);
  // R() is the answer without a machine: 0, 0.0, false or an empty string. With R = void both
  // branches are void expressions, so this one return also serves the setters, which then do
  // nothing.
  return machine ? body(*machine) : R();
}

// ---------------------------------------------------------------------------
// By name (enabled)

void SetInt(TXGameObject& o, TScriptStringRef key, int32_t value) {
  // With the property missing or disabled the value is dropped without any sign to the script; it
  // is not kept for a later enabling.
  OnMachine<&Enabled, void>(o, [&](TXStateMachine& m) { m.SetIntValueByName(key.view(), value); });
}
// A result of 0 is ambiguous: the variable may hold 0, or there may be no enabled machine.
// MachineEnabled lets a script tell these apart.
int32_t GetInt(TXGameObject& o, TScriptStringRef key) {
  return OnMachine<&Enabled, int32_t>(o, [&](TXStateMachine& m) { return m.GetIntValueByName(key.view()); });
}
// Takes the same Enabled route as SetInt, so a float written by name to a disabled object is lost,
// while SetFloatValueInd would still reach that object's machine.
void SetFloat(TXGameObject& o, TScriptStringRef key, float value) {
  OnMachine<&Enabled, void>(o, [&](TXStateMachine& m) { m.SetFloatValueByName(key.view(), value); });
}
float GetFloat(TXGameObject& o, TScriptStringRef key) {
  return OnMachine<&Enabled, float>(o, [&](TXStateMachine& m) { return m.GetFloatValueByName(key.view()); });
}
// False also stands for an object without an enabled machine. BoolValueInd differs: it reads the
// machine even while the property is disabled.
bool GetBool(TXGameObject& o, TScriptStringRef key) {
  return OnMachine<&Enabled, bool>(o, [&](TXStateMachine& m) { return m.GetBoolValueByName(key.view()); });
}
// The row declares Value as Boolean, but it arrives here as an int32_t; ArgBool turns it into the
// bool the machine is given.
void SetBool(TXGameObject& o, TScriptStringRef key, int32_t value) {
  OnMachine<&Enabled, void>(o, [&](TXStateMachine& m) { m.SetBoolValueByName(key.view(), ArgBool(value)); });
}

// ---------------------------------------------------------------------------
// By index, from 0

std::string ValueInd(TXGameObject& o, int32_t index) {
  // The index goes to the machine as the script gave it, with no range test at this level.
  // ValueIndExisted is the question a script can ask first.
  return OnMachine<&Machine, std::string>(o, [&](TXStateMachine& m) { return m.GetValueByIndex(index); });
}
// Value is text whatever the variable's type; how it is taken is left to SetValueByIndex. A
// disabled property does not stop the write, unlike the setters by name.
void SetValueInd(TXGameObject& o, int32_t index, TScriptStringRef value) {
  OnMachine<&Machine, void>(o, [&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
// The integer pair is the exception among the accessors by index: it goes through Enabled. On an
// object whose property is disabled but has a machine, IntValueInd(0) gives 0 without looking,
// while ValueInd(0) and FloatValueInd(0) read variable 0.
int32_t IntValueInd(TXGameObject& o, int32_t index) {
  return OnMachine<&Enabled, int32_t>(o, [&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
// Must use the same finder as IntValueInd, or a script could write a value that it cannot read
// back. While the property is disabled, SetValueInd still writes and this does not.
void SetIntValueInd(TXGameObject& o, int32_t index, int32_t value) {
  OnMachine<&Enabled, void>(o, [&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
float FloatValueInd(TXGameObject& o, int32_t index) {
  return OnMachine<&Machine, float>(o, [&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
// Writes through Machine, matching FloatValueInd, so a value set while the property is disabled
// can be read back by index at once, though GetFloat by name gives 0.0 until it is enabled.
void SetFloatValueInd(TXGameObject& o, int32_t index, float value) {
  OnMachine<&Machine, void>(o, [&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
bool BoolValueInd(TXGameObject& o, int32_t index) {
  return OnMachine<&Machine, bool>(o, [&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
// As in SetBool, the script's Boolean comes in as an integer and passes through ArgBool before it
// reaches the machine.
void SetBoolValueInd(TXGameObject& o, int32_t index, int32_t value) {
  OnMachine<&Machine, void>(o, [&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}
// An empty name is also the answer when the object has no machine, so it does not prove that a
// variable without a name sits at this index.
std::string KeyNameInd(TXGameObject& o, int32_t index) {
  return OnMachine<&Machine, std::string>(o, [&](TXStateMachine& m) { return m.GetNameByIndex(index); });
}
// Renames the variable in place by its index. The accessors by name look variables up by key, so
// scripts that use the old name are affected by this call.
void SetKeyNameInd(TXGameObject& o, int32_t index, TScriptStringRef name) {
  OnMachine<&Machine, void>(o, [&](TXStateMachine& m) { m.SetNameByIndex(index, name.str()); });
}
// True implies that a machine exists and accepts the index, but not that the property is enabled:
// IntValueInd may still answer 0 for the same index.
bool ValueIndExisted(TXGameObject& o, int32_t index) {
  return OnMachine<&Machine, bool>(o, [&](TXStateMachine& m) { return m.IsValidVarIndex(index); });
}
// Without a machine the count is 0, so a script loop from 0 to count - 1 simply does not run.
int32_t VarsCount(TXGameObject& o) {
  return OnMachine<&Machine, int32_t>(o, [](TXStateMachine& m) { return m.GetVarsCount(); });
}
// Scripts come with maps too: a count beyond what any object needs changes
// nothing; a negative one empties the list.
void SetVarsCount(TXGameObject& o, int32_t count) {
  // The count is handed over unfiltered; the limits described above are kept by
  // SetScriptVarsCount, so a direct resize of the machine here would bypass them.
  OnMachine<&Machine, void>(o, [&](TXStateMachine& m) { SetScriptVarsCount(m, count); });
}
// Asks the object itself instead of going through OnMachine, and so gives the script a way to know
// whether the accessors based on Enabled will act.
bool MachineEnabled(TXGameObject& o) { return o.IsStateMachineEnabled(); }

// ---------------------------------------------------------------------------
// State names of the StateMachineProperty

std::string InLoadState(TXGameObject& o) {
  // The name is stored on the property, not in the machine, so neither a machine nor Enabled is
  // needed to read it. A missing property and an unset name both read as empty.
  TXStateMachineProperty* property = o.GetStateMachineProperty();
  return property ? property->InLoadStateName : std::string();
}
void SetInLoadState(TXGameObject& o, TScriptStringRef state) {
  // Only the stored name changes; no state is entered here. Without a property the call does
  // nothing, and none is created.
  if (TXStateMachineProperty* property = o.GetStateMachineProperty()) property->InLoadStateName = state.str();
}
std::string DestroyState(TXGameObject& o) {
  TXStateMachineProperty* property = o.GetStateMachineProperty();
  // The condition is the whole of property && property->Enabled, so the null test guards the flag.
  // A disabled property reads as empty even when it holds a name, unlike InLoadState.
  return property && property->Enabled ? property->DestroyStateName : std::string();
}
void SetDestroyState(TXGameObject& o, TScriptStringRef state) {
  TXStateMachineProperty* property = o.GetStateMachineProperty();
  // Same condition as the getter. On a disabled property the old name stays: with "A" stored,
  // setting "B" while disabled and then enabling it reads "A" again.
  if (property && property->Enabled) property->DestroyStateName = state.str();
}

// ---------------------------------------------------------------------------
// The class's string property

const TXStringProperty* Strings(TXGameObject& o) { return o.Properties() ? o.Properties()->StringProperty() : nullptr; }
std::string ClassificationByKey(TXGameObject& o, TScriptStringRef key) {
  const TXStringProperty* p = Strings(o);
  // The key is looked up before its value is read, so an unknown key gives an empty string without
  // calling Values. A key present with an empty value gives the same answer. The null test on p
  // must stay first in the chain.
  return p && p->Classification().IndexOfName(key.view()) >= 0 ? p->Classification().Values(key.view()) : std::string();
}
std::string ClassificationByIndex(TXGameObject& o, int32_t index) {
  const TXStringProperty* p = Strings(o);
  // Both ends are tested before the list is touched: with 3 entries, indexes 0 to 2 reach
  // ValueFromIndex, while -1 and 3 give an empty string.
  return p && index >= 0 && index < p->Classification().Count() ? p->Classification().ValueFromIndex(index)
                                                                : std::string();
}
int32_t ClassificationsCount(TXGameObject& o) {
  const TXStringProperty* p = Strings(o);
  // Gives the exclusive upper bound for ClassificationByIndex; 0 without a string property, so the
  // two agree that nothing can be read.
  return p ? p->Classification().Count() : 0;
}
int32_t StringTag(TXGameObject& o) {
  const TXStringProperty* p = Strings(o);
  // A tag of 0 may be the stored value or mean that the class has no string property; the script
  // gets no other hint.
  return p ? p->StringTag : 0;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Rows carry no place of their own, only the list has a base, so keep the order when editing.
// Twins builds both forms from one function: ByHandle puts a GOHandle before its parameters, My
// declares none. ByHandle rows therefore pass kObject, and My rows have no handle to describe.
// Each declaration must match the C++ function in order and type of the remaining parameters, with
// a Boolean argument taken as int32_t.
const auto kRows = Places<go_order::Variables + 1>({
    Row<&Twins<GameObjectOwner, &SetInt>::ByHandle>(
        "procedure SetGameObjectIntValueByHandle(GOHandle: Integer; const Key: String; Value: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &GetInt>::ByHandle>(
        "function GetGameObjectIntValueByHandle(GOHandle: Integer; const Key: String): Integer", kObject),
    Row<&Twins<GameObjectOwner, &SetFloat>::ByHandle>(
        "procedure SetGameObjectFloatValueByHandle(GOHandle: Integer; const Key: String; Value: Float)", kObject),
    Row<&Twins<GameObjectOwner, &GetFloat>::ByHandle>(
        "function GetGameObjectFloatValueByHandle(GOHandle: Integer; const Key: String): Float", kObject),
    Row<&Twins<GameObjectOwner, &GetBool>::ByHandle>(
        "function GetGameObjectBoolValueByHandle(GOHandle: Integer; const Key: String): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &SetBool>::ByHandle>(
        "procedure SetGameObjectBoolValueByHandle(GOHandle: Integer; const Key: String; Value: Boolean)", kObject),
    Row<&Twins<GameObjectOwner, &GetBool>::My>("function GetGameObjectMyBoolValue(const Key: String): Boolean"),
    Row<&Twins<GameObjectOwner, &SetBool>::My>("procedure SetGameObjectMyBoolValue(const Key: String; Value: Boolean)"),
    Row<&Twins<GameObjectOwner, &ValueInd>::ByHandle>(
        "function GetGameObjectValueIndByHandle(GOHandle: Integer; Index: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &ValueInd>::My>("function GetGameObjectMyValueInd(Index: Integer): String"),
    Row<&Twins<GameObjectOwner, &SetValueInd>::ByHandle>(
        "procedure SetGameObjectValueIndByHandle(GOHandle: Integer; Index: Integer; const Value: String)", kObject),
    Row<&Twins<GameObjectOwner, &SetValueInd>::My>(
        "procedure SetGameObjectMyValueInd(Index: Integer; const Value: String)"),
    Row<&Twins<GameObjectOwner, &IntValueInd>::ByHandle>(
        "function GetGameObjectIntValueIndByHandle(GOHandle: Integer; Index: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &IntValueInd>::My>("function GetGameObjectMyIntValueInd(Index: Integer): Integer"),
    Row<&Twins<GameObjectOwner, &SetIntValueInd>::ByHandle>(
        "procedure SetGameObjectIntValueIndByHandle(GOHandle: Integer; Index: Integer; Value: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &SetIntValueInd>::My>(
        "procedure SetGameObjectMyIntValueInd(Index: Integer; Value: Integer)"),
    Row<&Twins<GameObjectOwner, &FloatValueInd>::ByHandle>(
        "function GetGameObjectFloatValueIndByHandle(GOHandle: Integer; Index: Integer): Float", kObject),
    Row<&Twins<GameObjectOwner, &FloatValueInd>::My>("function GetGameObjectMyFloatValueInd(Index: Integer): Float"),
    Row<&Twins<GameObjectOwner, &SetFloatValueInd>::ByHandle>(
        "procedure SetGameObjectFloatValueIndByHandle(GOHandle: Integer; Index: Integer; Value: Float)", kObject),
    Row<&Twins<GameObjectOwner, &SetFloatValueInd>::My>(
        "procedure SetGameObjectMyFloatValueInd(Index: Integer; Value: Float)"),
    Row<&Twins<GameObjectOwner, &BoolValueInd>::ByHandle>(
        "function GetGameObjectBoolValueIndByHandle(GOHandle: Integer; Index: Integer): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &BoolValueInd>::My>("function GetGameObjectMyBoolValueInd(Index: Integer): Boolean"),
    Row<&Twins<GameObjectOwner, &SetBoolValueInd>::ByHandle>(
        "procedure SetGameObjectBoolValueIndByHandle(GOHandle: Integer; Index: Integer; Value: Boolean)", kObject),
    Row<&Twins<GameObjectOwner, &SetBoolValueInd>::My>(
        "procedure SetGameObjectMyBoolValueInd(Index: Integer; Value: Boolean)"),
    Row<&Twins<GameObjectOwner, &KeyNameInd>::ByHandle>(
        "function GetGameObjectKeyNameIndByHandle(GOHandle: Integer; Index: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &KeyNameInd>::My>("function GetGameObjectMyKeyNameInd(Index: Integer): String"),
    Row<&Twins<GameObjectOwner, &SetKeyNameInd>::ByHandle>(
        "procedure SetGameObjectKeyNameIndByHandle(GOHandle: Integer; Index: Integer; const Name: String)", kObject),
    Row<&Twins<GameObjectOwner, &SetKeyNameInd>::My>(
        "procedure SetGameObjectMyKeyNameInd(Index: Integer; const Name: String)"),
    Row<&Twins<GameObjectOwner, &ValueIndExisted>::ByHandle>(
        "function GetGameObjectValueIndExistedByHandle(const GOHandle: Integer; Index: Integer) : Boolean", kObject),
    Row<&Twins<GameObjectOwner, &ValueIndExisted>::My>(
        "function GetGameObjectMyValueIndExisted(const Index: Integer) : Boolean"),
    Row<&Twins<GameObjectOwner, &VarsCount>::ByHandle>(
        "function GetGameObjectVarsCountByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &VarsCount>::My>("function GetGameObjectMyVarsCount(): Integer"),
    Row<&Twins<GameObjectOwner, &SetVarsCount>::ByHandle>(
        "procedure SetGameObjectVarsCountByHandle(GOHandle: Integer; Count: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &SetVarsCount>::My>("procedure SetGameObjectMyVarsCount(Count: Integer)"),
    Row<&Twins<GameObjectOwner, &MachineEnabled>::ByHandle>(
        "function GetGameObjectStateMachineEnabledByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &InLoadState>::ByHandle>(
        "function GetGameObjectInLoadStateNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &SetInLoadState>::ByHandle>(
        "procedure SetGameObjectInLoadStateNameByHandle(GOHandle: Integer; State: String)", kObject),
    Row<&Twins<GameObjectOwner, &ClassificationByKey>::ByHandle>(
        "function GetGameObjectStringPropertyClassificationValueByKey(GOHandle: Integer; const aKey: String): String",
        kObject),
    Row<&Twins<GameObjectOwner, &ClassificationByIndex>::ByHandle>(
        "function GetGameObjectStringPropertyClassificationValueByIndex(GOHandle: Integer; const aIndex: Integer): "
        "String",
        kObject),
    Row<&Twins<GameObjectOwner, &ClassificationsCount>::ByHandle>(
        "function GetGameObjectStringPropertyClassificationsCount(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &StringTag>::ByHandle>(
        "function GetGameObjectStringPropertyTag(GOHandle: Integer): Integer", kObject),
});

// The destroy state pair has its own base, VariablesEx + 1, and so its own table; moving these
// rows into kRows would change the places of both lists. Both exist by handle only.
const auto kExRows = Places<go_order::VariablesEx + 1>({
    Row<&Twins<GameObjectOwner, &DestroyState>::ByHandle>(
        "function GetGameObjectOnStateDestroyByHandle(const GOHandle: Integer) : String", kObject),
    Row<&Twins<GameObjectOwner, &SetDestroyState>::ByHandle>(
        "procedure SetGameObjectOnStateDestroyByHandle(const GOHandle: Integer; const state : String)", kObject),
});
// 41 rows above and 2 here make 43. The check catches a row added or lost at compile time, but not
// two rows swapped or a row moved from one table to the other.
static_assert(std::size(kRows) + std::size(kExRows) == 43, "the variable topic has 43 members");

}  // namespace
}  // namespace objects_variables

// The tables sit in an unnamed namespace, so code outside reaches them through this function and
// the next one.
TApiTable GameObjectVariableRows() { return objects_variables::kRows; }
// Kept apart from GameObjectVariableRows because its places start at another base; a caller that
// wants the whole topic needs both tables.
TApiTable GameObjectVariableExRows() { return objects_variables::kExRows; }

}  // namespace engine::scriptapi
