// Recording from scripts: the record manager's two switches, and synch
// blocks written by hand. A script that changes variables, registers or
// the current state in a way that LAN members or a replay must repeat opens
// a block for a machine, names what travels, and closes it into the frame's
// package. The writers do nothing while no block is open, so the whole
// family is harmless when nothing records.
#include "gui/root/basecontrol.h"
#include "net/record/recordmanager.h"
#include "project/map/map.h"
#include "project/project.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/lan/lan.h"

namespace engine::scriptapi {

namespace lan_recording {
namespace {

// Asked for again on each call rather than kept, so a record manager bound or released between two
// script calls is seen at once.
TXRecordManager* Recorder() { return BoundRecordManager(); }
// The one way the routines of this topic reach the record manager. It is noexcept because scripts
// call in from outside: an exception that got past Act would end the program instead of reaching
// the script.
template <class R = void, class F>
R OnRecorder(F&& body) noexcept {
  return Act<R>(Recorder(), std::forward<F>(body));
}
// DMScriptInstance() is reached only after the existence test, so without a script host the answer
// is null. State and VariableIndex test for that null before they look a name up.
TXStateMachine* Running() { return DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr; }

// ---------------------------------------------------------------------------
// Switches

bool RecordEnabled() {
  return OnRecorder<bool>([](TXRecordManager& r) { return r.RecordEnabled; });
}
// The script's Boolean arrives as a 32-bit integer; ArgBool turns it into the bool the field
// holds.
void SetRecordEnabled(int32_t value) {
  OnRecorder([&](TXRecordManager& r) { r.RecordEnabled = ArgBool(value); });
}
bool RecordInitializeEnabled() {
  return OnRecorder<bool>([](TXRecordManager& r) { return r.RecordInitializeEnabled; });
}
void SetRecordInitializeEnabled(int32_t value) {
  OnRecorder([&](TXRecordManager& r) { r.RecordInitializeEnabled = ArgBool(value); });
}

// ---------------------------------------------------------------------------
// Openers and the end

void Begin() {
  // The machine is taken at the moment of the call. State and the by-name writers ask Running()
  // again for each entry, so their names are looked up in the running machine even when
  // BeginByHandle, BeginGui or BeginMap opened the block for another one.
  OnRecorder([](TXRecordManager& r) { r.BeginSynch(Running()); });
}
// The machine of a group, game object or player handle; nothing for others.
void BeginByHandle(int32_t handle) {
  // The kinds are tried in the order group, game object, player, and the first that resolves
  // decides. A group without a machine therefore ends with null here and is not tried as an
  // object.
  TXStateMachine* machine = nullptr;
  if (TXGroup* group = ResolveGroupHandle(handle))
    machine = group->GetStateMachine();
  else if (auto* object = CheckGameObjectHandle(handle))
    machine = object->GetStateMachine();
  else if (TXPlayer* player = CheckPlayerHandle(handle))
    machine = &player->GlobalStateMachine();
  // Reached with null for an unknown handle and for a group or object that gives no machine; no
  // block is opened then.
  if (!machine) return;
  OnRecorder([&](TXRecordManager& r) { r.BeginSynch(machine); });
}
void BeginGui() {
  // The script host is tested before the GUI root is asked for. StateMachine() gives a reference,
  // so the root is the one pointer that needs a check.
  TXBaseControl* root = DMScriptInstanceExists() ? ScriptGuiRoot() : nullptr;
  if (!root) return;
  OnRecorder([&](TXRecordManager& r) { r.BeginSynch(&root->StateMachine()); });
}
void BeginMap() {
  TXProject* project = BoundProject();
  if (!project) return;
  OnRecorder([&](TXRecordManager& r) { r.BeginSynch(&project->Map().StateMachine()); });
}
// Takes no machine: the record manager holds the open block, so the same call closes it whichever
// opener was used.
void End() {
  OnRecorder([](TXRecordManager& r) { r.EndSynch(); });
}

// ---------------------------------------------------------------------------
// Entries

// The state named so in the running machine: its current state for an
// empty name, -1 for an unknown one.
void State(TScriptStringRef name) {
  OnRecorder([&](TXRecordManager& r) {
    TXStateMachine* machine = Running();
    if (!machine) return;
    // With the machine in state 2, an empty name passes 2. An unknown name is not filtered here:
    // its -1 goes on to SynchState.
    r.SynchState(name.Length() == 0 ? machine->CurrentIndex : machine->IndexOfState(name.view()));
  });
}
// The variable's index in the running machine's stack; -1 without one.
int32_t VariableIndex(TScriptStringRef name) {
  TXStateMachine* machine = Running();
  // The -1 does not stop the entry: StackByName hands it to the writer as the index.
  return machine ? machine->Variables->IndexOfName(name.view()) : -1;
}
// Writer and OnlyChanged are template arguments, so each pair becomes a function of its own with a
// plain script signature, whose address a row can take. The rows named TestChanges are those with
// OnlyChanged set to true; the writer gets the flag as its second argument.
template <void (TXRecordManager::*Writer)(int32_t, bool), bool OnlyChanged>
void StackByIndex(int32_t index) {
  OnRecorder([&](TXRecordManager& r) { (r.*Writer)(index, OnlyChanged); });
}
template <void (TXRecordManager::*Writer)(int32_t, bool), bool OnlyChanged>
void StackByName(TScriptStringRef name) {
  // The name is turned into an index inside the body, on each call, and then takes the same path
  // as StackByIndex.
  OnRecorder([&](TXRecordManager& r) { (r.*Writer)(VariableIndex(name), OnlyChanged); });
}
// Registers are named by number alone, with no machine involved, and their writers take no flag
// for changed values.
template <void (TXRecordManager::*Writer)(int32_t)>
void Register(int32_t index) {
  OnRecorder([&](TXRecordManager& r) { (r.*Writer)(index); });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<lan_order::Recording + 1>({
    Row<&RecordEnabled>(" function GetRecordEnabled: Boolean"),
    Row<&SetRecordEnabled>("procedure SetRecordEnabled(const val : Boolean)"),
    Row<&RecordInitializeEnabled>(" function GetRecordInitializeEnabled: Boolean"),
    Row<&SetRecordInitializeEnabled>("procedure SetRecordInitializeEnabled(const val : Boolean)"),
    Row<&Begin>("procedure RecordSynchBegin()"),
    Row<&BeginByHandle>("procedure RecordSynchBeginByHandle(Handle: Integer)", HandleArg(THandleKind::LiveObject)),
    Row<&BeginGui>("procedure RecordSynchBeginGUI()"),
    Row<&BeginMap>("procedure RecordSynchBeginMAP()"),
    Row<&End>("procedure RecordSynchEnd()"),
    Row<&State>("procedure RecordSynchState(const Name: String)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackInt, false>>("procedure RecordSynchStackIntByIndex(Index: Integer)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackInt, true>>(
        "procedure RecordSynchStackIntByIndexTestChanges(Index: Integer)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackFloat, false>>(
        "procedure RecordSynchStackFloatByIndex(Index: Integer)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackFloat, true>>(
        "procedure RecordSynchStackFloatByIndexTestChanges(Index: Integer)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackString, false>>(
        "procedure RecordSynchStackStringByIndex(Index: Integer)"),
    Row<&StackByIndex<&TXRecordManager::SynchStackString, true>>(
        "procedure RecordSynchStackStringByIndexTestChanges(Index: Integer)"),
    Row<&StackByName<&TXRecordManager::SynchStackInt, false>>(
        "procedure RecordSynchStackIntByName(const Name: String)"),
    Row<&StackByName<&TXRecordManager::SynchStackInt, true>>(
        "procedure RecordSynchStackIntByNameTestChanges(const Name: String)"),
    Row<&StackByName<&TXRecordManager::SynchStackFloat, false>>(
        "procedure RecordSynchStackFloatByName(const Name: String)"),
    Row<&StackByName<&TXRecordManager::SynchStackFloat, true>>(
        "procedure RecordSynchStackFloatByNameTestChanges(const Name: String)"),
    Row<&StackByName<&TXRecordManager::SynchStackString, false>>(
        "procedure RecordSynchStackStringByName(const Name: String)"),
    Row<&StackByName<&TXRecordManager::SynchStackString, true>>(
        "procedure RecordSynchStackStringByNameTestChanges(const Name: String)"),
    Row<&Register<&TXRecordManager::SynchIntRegister>>("procedure RecordSynchIntRegister(const Index: Integer)"),
    Row<&Register<&TXRecordManager::SynchFloatRegister>>("procedure RecordSynchFloatRegister(const Index: Integer)"),
    Row<&Register<&TXRecordManager::SynchStringRegister>>("procedure RecordSynchStringRegister(const Index: Integer)"),
});
// The topic's base is 82, so the rows fill places 83 to 107, the end of the family. Their order in
// the table gives the place: a row put in the middle moves those after it.
static_assert(std::size(kRows) == 25, "the recording topic has 25 members");

}  // namespace
}  // namespace lan_recording

TApiTable LanRecordingRows() { return lan_recording::kRows; }

// Listed in the order of the bases in lan_order: sessions from 0, recording from 82.
std::vector<TApiTable> LanTables() { return {LanSessionRows(), LanRecordingRows()}; }

}  // namespace engine::scriptapi
