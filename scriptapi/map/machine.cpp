// The map's own state machine from scripts: its variables (the map's global
// values) by name and by index, running, building and clearing its states,
// the file it came from, the names of the states the map runs around
// creating, saving and loading, the switches that say what the map file
// keeps, and the map's unique id.
//
// Sections: variables | machine | event states and switches | identity |
// rows
#include "project/map/map.h"

#include "project/project.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/map/map.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

// Looks the map up anew through the bound project on each call, so that rows follow a change of
// project instead of holding an old map. Null means that no project is bound, and callers must
// test for it or hand it to Act or ActText. The other topics of the family find their map through
// this function too.
TXMap* CurrentMap() {
  TXProject* project = BoundProject();
  return project ? &project->Map() : nullptr;
}

namespace map_machine {
namespace {

// Runs body on the current map's machine; the default without a map.
template <class R, class F>
R OnMachine(F&& body) noexcept {
  // The machine's address is taken only once the map is known to exist. Without a map, Act gets a
  // null pointer in place of a machine and body has nothing to run on.
  TXMap* map = CurrentMap();
  return Act<R>(map ? &map->StateMachine() : nullptr, std::forward<F>(body));
}
// The counterpart of OnMachine for rows that answer text: the answer goes out through result
// instead of a return value, so the body just returns its string and ActText delivers it.
template <class F>
void MachineText(TScriptString* result, F&& body) noexcept {
  TXMap* map = CurrentMap();
  ActText(result, map ? &map->StateMachine() : nullptr, std::forward<F>(body));
}
// For what lives on the map itself and not on its machine: the event state names, the store
// switches and the unique id.
template <class R, class F>
R OnMap(F&& body) noexcept {
  return Act<R>(CurrentMap(), std::forward<F>(body));
}
template <class F>
void MapText(TScriptString* result, F&& body) noexcept {
  ActText(result, CurrentMap(), std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Variables

void SetValue(TScriptStringRef key, TScriptStringRef value) {
  // The variable functions come in two families, by name and by index, and both reach the same
  // machine. Nothing is checked or stored here, so what an unknown key does is decided by
  // TXStateMachine.
  OnMachine<void>([&](TXStateMachine& m) { m.SetValueByName(key.view(), value.view()); });
}
void GetValue(TScriptString* result, TScriptStringRef key) {
  MachineText(result, [&](TXStateMachine& m) { return m.GetValueByName(key.view()); });
}
// Numbers go to the machine in their own type. Turning them into text here and calling SetValue
// would put a second conversion rule beside the machine's own.
void SetIntValue(TScriptStringRef key, int32_t value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetIntValueByName(key.view(), value); });
}
int32_t GetIntValue(TScriptStringRef key) {
  return OnMachine<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByName(key.view()); });
}
void SetFloatValue(TScriptStringRef key, float value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetFloatValueByName(key.view(), value); });
}
float GetFloatValue(TScriptStringRef key) {
  return OnMachine<float>([&](TXStateMachine& m) { return m.GetFloatValueByName(key.view()); });
}
bool GetBoolValue(TScriptStringRef key) {
  return OnMachine<bool>([&](TXStateMachine& m) { return m.GetBoolValueByName(key.view()); });
}
// A script Boolean arrives as an int32_t, so it passes through ArgBool before the machine sees it.
// The getters need no such step and return bool directly.
void SetBoolValue(TScriptStringRef key, int32_t value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetBoolValueByName(key.view(), ArgBool(value)); });
}
// The index is handed on without a range check, here and in the other functions ending in Ind, so
// the machine decides what a negative or too large one does.
void SetValueInd(int32_t index, TScriptStringRef value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
void GetValueInd(TScriptString* result, int32_t index) {
  MachineText(result, [&](TXStateMachine& m) { return m.GetValueByIndex(index); });
}
int32_t GetIntValueInd(int32_t index) {
  return OnMachine<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
void SetIntValueInd(int32_t index, int32_t value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
float GetFloatValueInd(int32_t index) {
  return OnMachine<float>([&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
void SetFloatValueInd(int32_t index, float value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
bool GetBoolValueInd(int32_t index) {
  return OnMachine<bool>([&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
void SetBoolValueInd(int32_t index, int32_t value) {
  OnMachine<void>([&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}

// ---------------------------------------------------------------------------
// The machine

void ExecuteState(TScriptStringRef state) {
  // The state's script may itself call rows of this table. That works without shared state here,
  // because each call finds the map and its machine for itself.
  OnMachine<void>([&](TXStateMachine& m) { m.ExecuteStateByName(state.view()); });
}
void ClearStateMachine() {
  OnMachine<void>([](TXStateMachine& m) { m.Clear(); });
}
void ClearStates() {
  OnMachine<void>([](TXStateMachine& m) { m.ClearStates(); });
}
// Hands the name straight to AddScriptState without looking for a state that already has it.
// StateAddCodeLine, in contrast, looks first and adds a state only when it finds no script state.
void StateAdd(TScriptStringRef state) {
  OnMachine<void>([&](TXStateMachine& m) { m.AddScriptState(state.str()); });
}
// The line joins the state's code as it stands: a state that has run keeps
// its program until it is compiled anew.
void StateAddCodeLine(TScriptStringRef state, TScriptStringRef line) {
  OnMachine<void>([&](TXStateMachine& m) {
    // The cast gives null both when no state is found and when the one found is not a script
    // state, as only a TXScriptState has Code to add to. In both cases the next line adds a script
    // state, so a script may add code lines without calling MapStateAdd first.
    auto* script = dynamic_cast<TXScriptState*>(m.StateByName(state.view()));
    if (!script) script = m.AddScriptState(state.str());
    script->Code.Add(line.str());
    // Records that the text has changed; nothing is compiled here.
    script->Modified = true;
  });
}
int32_t MachineHandle() {
  return OnMachine<int32_t>([](TXStateMachine& m) { return m.ScriptId.Handle(); });
}
// The name is kept as the script gave it, whether or not a file answers to
// it; a name that leaves the game's folders loads nothing (logged).
void LoadFromFile(TScriptStringRef name) {
  OnMachine<void>([&](TXStateMachine& m) {
    // ScriptReadFileName turns the script's name into the path to read. An empty path means the
    // name was refused, and the early return then leaves both the machine's states and its
    // FileName as they were.
    const std::string path = ScriptReadFileName(name.str());
    if (path.empty()) return;
    m.LoadFromFile(path);
    // Set after the load, so that whatever the load does to FileName, the script's own spelling is
    // what remains, not the resolved path.
    m.FileName = name.str();
  });
}
// Answers the name as last given to LoadFromFile. After a refused name this is still the earlier
// one.
void MachineFileName(TScriptString* result) {
  MachineText(result, [](TXStateMachine& m) { return m.FileName; });
}

// ---------------------------------------------------------------------------
// Event states and store switches

template <std::string TXMap::*Field>
void SetName(TScriptStringRef value) {
  // Field is a template argument, so each map field gets a function of its own with a plain script
  // signature, which Row can take by address. The name is not compared with the machine's states,
  // so it may be set before that state is added.
  OnMap<void>([&](TXMap& map) { map.*Field = value.str(); });
}
template <std::string TXMap::*Field>
void GetName(TScriptString* result) {
  // The lambda returns by value, so ActText works from a copy of the field and not from a
  // reference into the map.
  MapText(result, [](TXMap& map) { return map.*Field; });
}
template <bool TXMap::*Field>
void SetSwitch(int32_t value) {
  OnMap<void>([&](TXMap& map) { map.*Field = ArgBool(value); });
}
template <bool TXMap::*Field>
bool GetSwitch() {
  return OnMap<bool>([](TXMap& map) { return map.*Field; });
}

// ---------------------------------------------------------------------------
// Identity

void GenerateUniqueId() {
  // The new id is not answered here; a script reads it afterwards with GetMapUniqueId.
  OnMap<void>([](TXMap& map) { map.NewUniqueId(); });
}
void UniqueId(TScriptString* result) {
  MapText(result, [](TXMap& map) { return map.UniqueId; });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<map_order::Machine + 1>({
    Row<&SetValue>("procedure SetMapValue(const Key: String; const Value: String)"),
    Row<&GetValue>("function GetMapValue(const Key: String): String"),
    Row<&SetIntValue>("procedure SetMapIntValue(const Key: String; Value: Integer)"),
    Row<&GetIntValue>("function GetMapIntValue(const Key: String): Integer"),
    Row<&SetFloatValue>("procedure SetMapFloatValue(const Key: String; Value: Float)"),
    Row<&GetFloatValue>("function GetMapFloatValue(const Key: String): Float"),
    Row<&GetBoolValue>("function GetMapBoolValue(const Key: String): Boolean"),
    Row<&SetBoolValue>("procedure SetMapBoolValue(const Key: String; Value: Boolean)"),
    Row<&SetValueInd>("procedure SetMapValueInd(Index: Integer; const Value: String)"),
    Row<&GetValueInd>("function GetMapValueInd(Index: Integer): String"),
    Row<&GetIntValueInd>("function GetMapIntValueInd(Index: Integer): Integer"),
    Row<&SetIntValueInd>("procedure SetMapIntValueInd(Index: Integer; Value: Integer)"),
    Row<&GetFloatValueInd>("function GetMapFloatValueInd(Index: Integer): Float"),
    Row<&SetFloatValueInd>("procedure SetMapFloatValueInd(Index: Integer; Value: Float)"),
    Row<&GetBoolValueInd>("function GetMapBoolValueInd(Index: Integer): Boolean"),
    Row<&SetBoolValueInd>("procedure SetMapBoolValueInd(Index: Integer; Value: Boolean)"),
    Row<&ExecuteState>("procedure MapExecuteState(const State: String)"),
    Row<&ClearStateMachine>("procedure MapClearStateMachine"),
    Row<&ClearStates>("procedure MapClearStates"),
    Row<&StateAdd>("procedure MapStateAdd(const State: String)"),
    Row<&StateAddCodeLine>("procedure MapStateAddCodeLine(const State, CodeLine : String)"),
    Row<&MachineHandle>("function GetMapInitMachineHandle : Integer"),
    Row<&LoadFromFile>("procedure MapInitMachineLoadFromFile(const val : String)"),
    Row<&MachineFileName>("function MapGetInitMachineFileName : String"),
    Row<&SetName<&TXMap::InitState>>("procedure MapSetInitState(const State: String)"),
    Row<&GetName<&TXMap::InitState>>("function MapGetInitState : String"),
    Row<&SetName<&TXMap::SaveState>>("procedure MapSetSaveState(const state : String)"),
    Row<&GetName<&TXMap::SaveState>>("function MapGetSaveState : String"),
    Row<&SetName<&TXMap::LoadState>>("procedure MapSetLoadState(const state : String)"),
    Row<&GetName<&TXMap::LoadState>>("function MapGetLoadState : String"),
    Row<&SetName<&TXMap::LoadFullState>>("procedure MapSetLoadFullState(const state : String)"),
    Row<&GetName<&TXMap::LoadFullState>>("function MapGetLoadFullState : String"),
    Row<&SetSwitch<&TXMap::StateMachineStore>>("procedure MapSetStateMachineStore(const val : Boolean)"),
    Row<&GetSwitch<&TXMap::StateMachineStore>>("function MapGetStateMachineStore : Boolean"),
    Row<&SetSwitch<&TXMap::StackStore>>("procedure MapSetStackStore(const val : Boolean)"),
    Row<&GetSwitch<&TXMap::StackStore>>("function MapGetStackStore : Boolean"),
    Row<&SetSwitch<&TXMap::StateMachineReset>>("procedure MapSetStateMachineReset(const val : Boolean)"),
    Row<&GetSwitch<&TXMap::StateMachineReset>>("function MapGetStateMachineReset : Boolean"),
    Row<&SetSwitch<&TXMap::InfoStructStore>>("procedure MapSetInfoStructStore(const val : Boolean)"),
    Row<&GetSwitch<&TXMap::InfoStructStore>>("function MapGetInfoStructStore : Boolean"),
    Row<&SetSwitch<&TXMap::InfoStructReset>>("procedure MapSetInfoStructReset(const val : Boolean)"),
    Row<&GetSwitch<&TXMap::InfoStructReset>>("function MapGetInfoStructReset : Boolean"),
    Row<&GenerateUniqueId>("procedure MapGenerateUniqueId"),
    Row<&UniqueId>("function GetMapUniqueId : String"),
});
// The rows take consecutive places from 14, one past the Machine base of 13, so 44 rows end at 57
// and the track nodes begin at 58. A row added or dropped here needs the later bases in map_order
// moved as well, and a row put in the middle shifts the place of those after it.
static_assert(std::size(kRows) == 44, "the map's machine topic has 44 members");

}  // namespace
}  // namespace map_machine

TApiTable MapMachineRows() { return map_machine::kRows; }

// Lists the topics in the order of their bases 0, 13, 57 and 102. Their sizes 13, 44, 45 and 22
// add up to the family's 124 places, so a new topic needs both a base in map_order and an entry
// here.
std::vector<TApiTable> MapTables() {
  return {MapPathThreadRows(), MapMachineRows(), MapTrackNodeRows(), MapCollisionRows()};
}

}  // namespace engine::scriptapi
