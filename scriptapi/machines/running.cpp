// The machine a state runs in, from the state's own script: its current
// state, switching and running states, its variables by name and by index;
// and the integer and vector arrays that every script shares. Without a
// running machine (a script file run at start-up) the machine's rows do
// nothing and answer their defaults.
//
// Sections: the running machine | variables | the vector array | the
// integer array | rows
#include <algorithm>
#include <functional>

#include "base/files/log.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/machines/machines.h"

namespace engine::scriptapi {

// Script functions declared here work on whichever machine is running at the moment of the call,
// and on two arrays that outlast it. Machine functions pass through OnRunning or RunningText,
// which look the machine up anew and hand Act or ActText a null pointer when there is none. Vector
// functions reach the host's list through Vectors in the same way, while the integer functions use
// an array that needs no host and test indices themselves. Values pushed by one script are there
// for the next until ResetScriptArrays empties both arrays. The rows at the end tie each function
// to its script declaration.
TXStateMachine* RunningMachine() { return DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr; }

// The two arrays live in different places: the vectors are a member of the given host, the
// integers come from ScriptIntegerArray() and do not belong to it. A new host therefore brings no
// guarantee of an empty integer array, and without the first line values pushed under the former
// host would show up in the new one.
void ResetScriptArrays(TXDMScript& host) {
  ScriptIntegerArray().clear();
  host.VectorArray.RemoveAllItems();
}

namespace machines_running {
namespace {

// The machine is fetched on each call and not kept, so a row follows CurrentStateMachine as it
// changes. Being noexcept, an exception that got out of here would end the program. The stated
// value is handed on to Act; it stays 0 except where 0 would be a real answer, as in IndexByName.
template <class R, class F>
R OnRunning(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(RunningMachine(), std::forward<F>(body), stated);
}
// Counterpart of OnRunning for functions that give text: the body returns the text and ActText
// receives the script's result string to put it in, so the functions themselves never write to
// result.
template <class F>
void RunningText(TScriptString* result, F&& body) noexcept {
  ActText(result, RunningMachine(), std::forward<F>(body));
}

// A count from a script: negative gives 0; above the bound nothing (false,
// logged).
bool AcceptCount(int32_t& count, int32_t bound, const char* what) {
  // The bound is tested on the raw value and is itself allowed: with kScriptArrayMaxCount, 1048576
  // passes and 1048577 is refused.
  if (count > bound) {
    LogErr(std::string(what) + " refused: " + std::to_string(count));
    return false;
  }
  // The count is a reference, so the caller goes on with the corrected value: -5 comes back as 0
  // and the array is emptied. Without this, size_t(-5) in the integer array's resize would ask for
  // an enormous size.
  count = std::max(count, 0);
  return true;
}

// ---------------------------------------------------------------------------
// The running machine

int32_t CurrentStateOwner() {
  // The owner is read from the current state and not assumed to be the running machine. Having no
  // current state, or a state without an owner, gives 0 in place of a handle.
  return OnRunning<int32_t>([](TXStateMachine& m) {
    TXStateMachine* owner = m.CurrentState ? m.CurrentState->OwnerMachine : nullptr;
    return owner ? owner->ScriptId.Handle() : 0;
  });
}
void CurrentState(TScriptString* result) {
  RunningText(result, [](TXStateMachine& m) { return m.GetCurrentStateName(); });
}
void SwitchTo(TScriptStringRef state) {
  OnRunning<void>([&](TXStateMachine& m) { m.SelectStateByName(state.view()); });
}
void ExecuteState(TScriptStringRef state) {
  OnRunning<void>([&](TXStateMachine& m) { m.ExecuteStateByName(state.view()); });
}
// Does not go through OnRunning, so it answers without a running machine too. A handle that
// CheckGameObjectHandle resolves to no object gives false.
bool ValidGameObjectHandle(int32_t handle) { return CheckGameObjectHandle(handle) != nullptr; }

// ---------------------------------------------------------------------------
// Variables

void GetValue(TScriptString* result, TScriptStringRef name) {
  RunningText(result, [&](TXStateMachine& m) { return m.GetValueByName(name.view()); });
}
void SetValue(TScriptStringRef name, TScriptStringRef value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetValueByName(name.view(), value.view()); });
}
float GetFloatValue(TScriptStringRef name) {
  return OnRunning<float>([&](TXStateMachine& m) { return m.GetFloatValueByName(name.view()); });
}
void SetFloatValue(TScriptStringRef name, float value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetFloatValueByName(name.view(), value); });
}
int32_t GetIntValue(TScriptStringRef name) {
  return OnRunning<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByName(name.view()); });
}
void SetIntValue(TScriptStringRef name, int32_t value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetIntValueByName(name.view(), value); });
}
bool GetBoolValue(TScriptStringRef name) {
  return OnRunning<bool>([&](TXStateMachine& m) { return m.GetBoolValueByName(name.view()); });
}
void SetBoolValue(TScriptStringRef name, int32_t value) {
  // A Boolean argument arrives from the script as a 32-bit integer; ArgBool turns it into a bool
  // before the machine sees it. SetBoolValueInd and IntSort do the same.
  OnRunning<void>([&](TXStateMachine& m) { m.SetBoolValueByName(name.view(), ArgBool(value)); });
}
void GetValueInd(TScriptString* result, int32_t index) {
  RunningText(result, [&](TXStateMachine& m) { return m.GetValueByIndex(index); });
}
void SetValueInd(int32_t index, TScriptStringRef value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
float GetFloatValueInd(int32_t index) {
  return OnRunning<float>([&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
void SetFloatValueInd(int32_t index, float value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
int32_t GetIntValueInd(int32_t index) {
  return OnRunning<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
void SetIntValueInd(int32_t index, int32_t value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
bool GetBoolValueInd(int32_t index) {
  return OnRunning<bool>([&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
void SetBoolValueInd(int32_t index, int32_t value) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}
void DeleteVariable(int32_t index) {
  OnRunning<void>([&](TXStateMachine& m) { m.Variables->DeleteByIndex(index); });
}
// The last variable of that name, any case.
int32_t IndexByName(TScriptStringRef name) {
  // The stated -1 keeps "no machine" apart from index 0, which is the first variable. The
  // function's row carries the same -1, so the two must be changed together.
  return OnRunning<int32_t>([&](TXStateMachine& m) { return m.Variables->IndexOfName(name.view()); }, -1);
}
void NameByIndex(TScriptString* result, int32_t index) {
  RunningText(result, [&](TXStateMachine& m) { return m.GetNameByIndex(index); });
}
void SetNameByIndex(int32_t index, TScriptStringRef name) {
  OnRunning<void>([&](TXStateMachine& m) { m.SetNameByIndex(index, name.str()); });
}
void SetVarsCount(int32_t count) {
  // The count goes through SetScriptVarsCount; AcceptCount and its bound serve the two shared
  // arrays, not the variables.
  OnRunning<void>([&](TXStateMachine& m) { SetScriptVarsCount(m, count); });
}
int32_t VarsCount() {
  return OnRunning<int32_t>([](TXStateMachine& m) { return m.GetVarsCount(); });
}
void ClearVariables() {
  OnRunning<void>([](TXStateMachine& m) { m.Variables->Clear(); });
}
bool ValueExistsByIndex(int32_t index) {
  // Lets a script test an index before it uses one of the by-index functions.
  return OnRunning<bool>([&](TXStateMachine& m) { return m.IsValidVarIndex(index); });
}
bool ValueExistsByName(TScriptStringRef name) {
  return OnRunning<bool>([&](TXStateMachine& m) { return m.ValueExists(name.view()); });
}

// ---------------------------------------------------------------------------
// The vector array (the host's)

TAffineVectorList* Vectors() { return DMScriptInstanceExists() ? &DMScriptInstance().VectorArray : nullptr; }
// Valid indices run from 0 to Count() - 1, so a list of three takes 0, 1 and 2 and an empty list
// takes none. The functions below that take an index ask this before they touch the list.
bool Inside(const TAffineVectorList& list, int32_t index) { return index >= 0 && index < list.Count(); }

void VectorPush(float x, float y, float z) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) { list.AppendXYZ(x, y, z); });
}
void VectorPop(float* x, float* y, float* z) {
  // The vector leaves Act by value and is handed out afterwards, so the three variables are
  // written whatever happened inside. This agrees with the Zeroed setting in the function's row.
  const TVec3f v = Act<TVec3f>(Vectors(), [](TAffineVectorList& list) { return list.Pop(); });
  // Each target may be null on its own; the others are still written.
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}
void VectorSet(int32_t index, float x, float y, float z) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    // An index outside the list is ignored; setting a value never makes the list longer.
    if (Inside(list, index)) list.StoreAt(index, {x, y, z});
  });
}
void VectorGet(int32_t index, float* x, float* y, float* z) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    // Returning before the writes leaves the script's three variables as they were, unlike
    // VectorPop, which writes them each time.
    if (!Inside(list, index)) return;
    const TVec3f v = list.ItemAt(index);
    if (x) *x = v.x;
    if (y) *y = v.y;
    if (z) *z = v.z;
  });
}
void VectorSwap(int32_t a, int32_t b) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    // Both indices must lie in the list, otherwise neither item moves.
    if (Inside(list, a) && Inside(list, b)) list.SwapItems(a, b);
  });
}
void VectorSetCount(int32_t count) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    // A refused count leaves the list as it was. AcceptCount changes the captured count in place,
    // so SetCount is not given a negative number. The text is the script's name for the function,
    // so that the log line points to the call.
    if (AcceptCount(count, kScriptArrayMaxCount, "ArrayAffineVectorSetCount")) list.SetCount(count);
  });
}
int32_t VectorCount() {
  return Act<int32_t>(Vectors(), [](TAffineVectorList& list) { return list.Count(); });
}
void VectorClear() {
  Act<void>(Vectors(), [](TAffineVectorList& list) { list.RemoveAllItems(); });
}
void VectorDeleteRange(int32_t from, int32_t to) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    // The range is half open: the item at "to" stays. From 2 to 5 removes the three items 2, 3 and
    // 4. As "to" must itself be a valid index, the last item is not reached this way; equal or
    // reversed indices delete nothing.
    if (Inside(list, from) && Inside(list, to) && to > from) list.DeleteItems(from, to - from);
  });
}
void VectorDelete(int32_t index) {
  Act<void>(Vectors(), [&](TAffineVectorList& list) {
    if (Inside(list, index)) list.RemoveAt(index);
  });
}

// ---------------------------------------------------------------------------
// The integer array

std::vector<int32_t>& Values() { return ScriptIntegerArray(); }
// Overload for the integer array, with the same half-open rule. The sign is tested before the
// cast, so that size_t(index) is compared with the unsigned size for non-negative values alone.
bool Inside(int32_t index) { return index >= 0 && size_t(index) < Values().size(); }

void IntPush(int32_t value) { Values().push_back(value); }
// Calling back() or pop_back() on an empty vector is undefined, hence the early 0. A script cannot
// tell that 0 from a stored one; it has to ask ArrayGetCount first.
int32_t IntPop() {
  if (Values().empty()) return 0;
  const int32_t value = Values().back();
  Values().pop_back();
  return value;
}
void IntSetByIndex(int32_t index, int32_t value) {
  if (Inside(index)) Values()[size_t(index)] = value;
}
// An index outside the array gives 0, the same answer as a stored 0.
int32_t IntGetByIndex(int32_t index) { return Inside(index) ? Values()[size_t(index)] : 0; }
// Searches from the front and gives the first match: in 7, 3, 7 the value 7 is found at 0. A value
// that does not occur gives -1.
int32_t IntIndexByValue(int32_t value) {
  auto at = std::find(Values().begin(), Values().end(), value);
  return at == Values().end() ? -1 : int32_t(at - Values().begin());
}
void IntSwap(int32_t a, int32_t b) {
  if (Inside(a) && Inside(b)) std::swap(Values()[size_t(a)], Values()[size_t(b)]);
}
void IntSetCount(int32_t count) {
  // Growing may need memory and resize throws when it gets none, so the work runs inside
  // NativeGuard. New places are filled with 0 and shrinking cuts the tail: 4, 5, 6 set to five
  // becomes 4, 5, 6, 0, 0, and set to two becomes 4, 5.
  NativeGuard<void>("script API", [&] {
    if (AcceptCount(count, kScriptArrayMaxCount, "ArraySetCount")) Values().resize(size_t(count), 0);
  });
}
// Has the same effect as IntSetCount; the two differ in the name they log. Scripts know both
// names, so a change to one belongs in the other.
void IntSetDirectCount(int32_t count) {
  NativeGuard<void>("script API", [&] {
    if (AcceptCount(count, kScriptArrayMaxCount, "ArraySetDirectCount")) Values().resize(size_t(count), 0);
  });
}
int32_t IntCount() { return int32_t(Values().size()); }
void IntClear() { Values().clear(); }
void IntDeleteRange(int32_t from, int32_t to) {
  // Half open like VectorDeleteRange: in 10, 20, 30, 40, 50 the range 1 to 3 removes 20 and 30 and
  // leaves 10, 40, 50.
  if (Inside(from) && Inside(to) && from < to) Values().erase(Values().begin() + from, Values().begin() + to);
}
void IntDeleteAt(int32_t index) {
  // Later values move down by one, so a script that deletes several by index should start with the
  // highest.
  if (Inside(index)) Values().erase(Values().begin() + index);
}
void IntFlip() { std::reverse(Values().begin(), Values().end()); }
// Descending for grow, else ascending, as signed integers: the order an
// exchange sort gives, in n log n.
void IntSort(int32_t grow) {
  // For 3, -1, 2 a true grow gives 3, 2, -1 and a false one gives -1, 2, 3. Equal integers cannot
  // be told apart, so it does not matter that std::sort is not stable.
  if (ArgBool(grow))
    std::sort(Values().begin(), Values().end(), std::greater<int32_t>());
  else
    std::sort(Values().begin(), Values().end());
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<machine_order::Running + 1>({
    Row<&CurrentStateOwner>(" function CurrentStateOwner(): Integer"),
    Row<&CurrentState>(" function CurrentState(): String"),
    Row<&SwitchTo>("procedure SwitchTo(const state: String)"),
    Row<&ExecuteState>("procedure ExecuteState(const state: String)"),
    Row<&GetValue>(" function GetValueByName(const Name: String): String"),
    Row<&SetValue>("procedure SetValueByName(const Name: String; const Value: String)"),
    Row<&GetFloatValue>(" function GetFloatValueByName(const Name: String): Float"),
    Row<&SetFloatValue>("procedure SetFloatValueByName(const Name: String; Value: Float)"),
    Row<&GetIntValue>(" function GetIntValueByName(const Name: String): Integer"),
    Row<&SetIntValue>("procedure SetIntValueByName(const Name: String; Value: Integer)"),
    Row<&ValidGameObjectHandle>(" function GetValidGameObjectHandle(GOHandle: Integer): Boolean",
                                HandleArg(THandleKind::GameObject)),
    Row<&GetBoolValue>(" function GetBoolValueByName(const Name: String): Boolean"),
    Row<&SetBoolValue>("procedure SetBoolValueByName(const Name: String; Value: Boolean)"),
    Row<&GetValueInd>(" function GetValueByIndex(Index: Integer): String"),
    Row<&SetValueInd>("procedure SetValueByIndex(Index: Integer; const Value: String)"),
    Row<&GetFloatValueInd>(" function GetFloatValueByIndex(Index: Integer): Float"),
    Row<&SetFloatValueInd>("procedure SetFloatValueByIndex(Index: Integer; Value: Float)"),
    Row<&GetIntValueInd>(" function GetIntValueByIndex(Index: Integer): Integer"),
    Row<&SetIntValueInd>("procedure SetIntValueByIndex(Index: Integer; Value: Integer)"),
    Row<&GetBoolValueInd>(" function GetBoolValueByIndex(Index: Integer): Boolean"),
    Row<&SetBoolValueInd>("procedure SetBoolValueByIndex(Index: Integer; Value: Boolean)"),
    Row<&DeleteVariable>("procedure DeleteVariableByIndex(Index: Integer)"),
    Row<&IndexByName>(" function GetIndexByName(const Name: String): Integer",
                      {THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}),
    Row<&NameByIndex>(" function GetNameByIndex(Index: Integer): String"),
    Row<&SetNameByIndex>("procedure SetNameByIndex(Index: Integer; const Name: String)"),
    Row<&SetVarsCount>("procedure SetVarsCount(Count: Integer)"),
    Row<&VarsCount>(" function GetVarsCount(): Integer"),
    Row<&VectorPush>("procedure ArrayAffineVectorPush(x, y, z : Float)"),
    Row<&VectorPop>("procedure ArrayAffineVectorPop(var x : Float; var y : Float; var z : Float)",
                    {THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""}),
    Row<&VectorSet>("procedure ArrayAffineVectorSetValueByIndex(index : Integer; x, y, z : Float)"),
    Row<&VectorGet>("procedure ArrayAffineVectorGetValueByIndex(index : Integer; var x : Float; var y : Float; var z "
                    ": Float)"),
    Row<&VectorSwap>("procedure ArrayAffineVectorSwap(index0, index1 : Integer)"),
    Row<&VectorSetCount>("procedure ArrayAffineVectorSetCount(count : Integer)"),
    Row<&VectorCount>(" function ArrayAffineVectorGetCount() : Integer"),
    Row<&VectorClear>("procedure ArrayAffineVectorClear()"),
    Row<&VectorDeleteRange>("procedure ArrayAffineVectorDeleteByRange(index0, index1 : Integer)"),
    Row<&VectorDelete>("procedure ArrayAffineVectorDeleteByIndex(index : Integer)"),
    Row<&IntPush>("procedure ArrayPushValue(Value: Integer)"),
    Row<&IntPop>(" function ArrayPopValue(): Integer"),
    Row<&IntSetByIndex>("procedure ArraySetValueByIndex(Index: Integer; Value: Integer)"),
    Row<&IntGetByIndex>(" function ArrayGetValueByIndex(Index: Integer): Integer"),
    Row<&IntIndexByValue>(" function ArrayGetIndexByValue(Value: Integer): Integer"),
    Row<&IntSwap>("procedure ArraySwapValues(Index1: Integer; Index2: Integer)"),
    Row<&IntSetDirectCount>("procedure ArraySetDirectCount(Count: Integer)"),
    Row<&IntSetCount>("procedure ArraySetCount(Count: Integer)"),
    Row<&IntCount>(" function ArrayGetCount(): Integer"),
    Row<&IntClear>("procedure ArrayClear()"),
    Row<&IntDeleteRange>("procedure ArrayDeleteItemsByRange(Index1: Integer; Index2: Integer)"),
    Row<&IntDeleteAt>("procedure ArrayDeleteItemByIndex(Index: Integer)"),
    Row<&IntFlip>("procedure ArrayFlip()"),
    Row<&IntSort>("procedure ArraySort(Grow: Boolean)"),
    Row<&ClearVariables>("procedure ClearVariables()"),
    Row<&ValueExistsByIndex>(" function GetValueExistedByIndex(Index: Integer) : Boolean"),
    Row<&ValueExistsByName>(" function GetValueExistedByName(const Name: String) : Boolean"),
});
// Stops the build when a row is dropped or added. The 54 is also where machine_order::ByHandle
// begins, so a new row here means moving that base as well.
static_assert(std::size(kRows) == 54, "the running machine's topic has 54 members");

}  // namespace
}  // namespace machines_running

TApiTable RunningMachineRows() { return machines_running::kRows; }

// The tables stand in the order of their bases in machine_order: 0 first, then 54.
std::vector<TApiTable> StateMachineTables() { return {RunningMachineRows(), MachinesByHandleRows()}; }

}  // namespace engine::scriptapi
