// State machines reached by handle: building and clearing them, their
// variables and states; the project's state-machine library (machines
// loaded once per file and shared); freeing compiled programs and
// reloading global declarations and machine files while the game runs;
// the script's global variables to and from trees and machine variables;
// the host's declarations into the log; compiling and running script text
// and files; the host's file list.
//
// Every row resolves its handle and does nothing with a bad one (the
// seven that build, clear and load machines too). Masters of the library
// share their states with every copy: clearing or loading one anew first
// hands its states to the library's keeper, so no copy runs a freed state.
//
// Sections: machines and the library | building | variables | programs and
// reloads | globals | the log | evaluation and files | rows
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/machines/machines.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

// The library is looked up through the bound project on each call and not kept, so a change of
// project is followed at once. With no project bound the answer is null, and code that uses the
// pointer directly must test it, as GiveUpSharedStates and FreeLibraryPrograms do.
TXStateMachineLibrary* ScriptMachineLibrary() {
  TXProject* project = BoundProject();
  return project ? project->Resource().Races().GetStateMachineLibrary() : nullptr;
}

namespace machines_byhandle {
namespace {

// Common path of the rows that work on a machine: the handle is resolved first and the body gets a
// reference, so no body tests for null. R comes first because callers have to state it; it cannot
// be deduced from the arguments. Being noexcept, an exception that got out of Act would end the
// process.
template <class R, class F>
R OnMachine(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  return Act<R>(CheckStateMachineHandle(handle), std::forward<F>(body), stated);
}
// The same path for rows that answer with a string: the text the body returns goes out through
// result instead of a return value.
template <class F>
void MachineText(TScriptString* result, int32_t handle, F&& body) noexcept {
  ActText(result, CheckStateMachineHandle(handle), std::forward<F>(body));
}

// A library master's states go to the library's keeper before the master
// frees what it owns.
void GiveUpSharedStates(TXStateMachine& machine) {
  // Membership is decided by the machine's address, so a copy that merely shares a master's states
  // is not taken for the master. Without a library, or for a machine it does not hold, nothing
  // happens. Call this while the machine still has its states, since Retire takes them from the
  // machine itself.
  if (TXStateMachineLibrary* library = ScriptMachineLibrary(); library && library->Holds(&machine))
    library->Retire(machine);
}

// The machine's owner survives what the body does to the machine.
template <class F>
void KeepingOwner(TXStateMachine& machine, F&& body) {
  // Only the pointer is saved, and it is written back into the same machine, so the body may empty
  // or reload the machine but must not destroy it.
  TObject* owner = machine.OwnerObject;
  body();
  machine.OwnerObject = owner;
}

// ---------------------------------------------------------------------------
// Building and clearing

void ClearVariables(int32_t handle) {
  // Only the variables go. The states are not touched, so nothing has to be handed to the
  // library's keeper first.
  OnMachine<void>(handle, [](TXStateMachine& m) { m.Variables->Clear(); });
}
void Clear(int32_t handle) {
  OnMachine<void>(handle, [](TXStateMachine& m) {
    // This has to come before the clearing: once m.Clear() has run there are no states left to
    // hand over, and copies sharing them would be left with freed ones.
    GiveUpSharedStates(m);
    KeepingOwner(m, [&] { m.Clear(); });
  });
}
void ClearStates(int32_t handle) {
  OnMachine<void>(handle, [](TXStateMachine& m) {
    // The variables stay, but the states are freed here as in Clear, so the same hand-over has to
    // come first.
    GiveUpSharedStates(m);
    KeepingOwner(m, [&] { m.ClearStates(); });
  });
}
void StateAdd(int32_t handle, TScriptStringRef state) {
  // No search for a state of that name is made here, unlike StateAddCodeLine, which looks first
  // and adds only when it finds none.
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.AddScriptState(state.str()); });
}
// The code of a state that was compiled is compiled again on its next run.
void StateAddCodeLine(int32_t handle, TScriptStringRef state, TScriptStringRef line) {
  OnMachine<void>(handle, [&](TXStateMachine& m) {
    // The state is made on demand, so a script can build a machine line by line without calling
    // StateAdd. With no state "Idle", the first line for "Idle" creates it and the second finds it
    // and is appended.
    TXBaseState* found = m.StateByName(state.view());
    if (!found) found = m.AddScriptState(state.str());
    // Only a TXScriptState has source lines. For a state of another kind the cast gives null and
    // the line is dropped without a message.
    auto* script = dynamic_cast<TXScriptState*>(found);
    if (!script) return;
    script->Code.Add(line.str());
    script->Modified = true;
    // The source and the compiled program are separate, so adding to Code alone would leave the
    // old program running without the new line.
    script->FreeProgram();
  });
}
// A name outside the save folder and the data tree is refused (logged) and
// acts as a missing file.
void LoadFromFile(int32_t handle, TScriptStringRef fileName) {
  OnMachine<void>(handle, [&](TXStateMachine& m) {
    // The check may change the name, so the code below uses its result and not the script's own
    // text. An empty result means refused, and the machine is then left exactly as it was.
    const std::string name = ScriptReadFileName(fileName.str());
    if (name.empty()) return;
    // The states are handed over only when there is a file to replace them. For a missing file the
    // load below is still called, but a master does not give up its shared states for it.
    if (FileStreamExists(name)) GiveUpSharedStates(m);
    KeepingOwner(m, [&] { m.LoadFromFile(name); });
  });
}
void FileName(TScriptString* result, int32_t handle) {
  // Two rows lead here, GetStateMachineFileName and StateMachineGetFileScript, so a change shows
  // under both script names.
  MachineText(result, handle, [](TXStateMachine& m) { return m.FileName; });
}

// ---------------------------------------------------------------------------
// The library

int32_t HandleOf(TXStateMachine* machine) { return machine ? machine->ScriptId.Handle() : 0; }

// Library file names stay inside the data tree.
bool LibraryName(const std::string& name) {
  // Names that pass are silent; a refusal is logged here, so callers only have to turn false into
  // a null machine.
  if (IsRelativeInsideName(name)) return true;
  LogError("Script file name refused: " + name);
  return false;
}

int32_t LibraryGet(TScriptStringRef fileName) {
  // The name is only looked up with FindStateMachine. A null answer becomes handle 0 through
  // HandleOf, so a script can test for 0 before using the machine.
  return Act<int32_t>(ScriptMachineLibrary(),
                      [&](TXStateMachineLibrary& l) { return HandleOf(l.FindStateMachine(fileName.view())); });
}
TXStateMachine* LibraryMachine(TXStateMachineLibrary& library, const std::string& name) {
  // The name is checked before GetStateMachine sees it. A refused name gives null, which both
  // callers pass through HandleOf and so report as 0.
  return LibraryName(name) ? library.GetStateMachine(name) : nullptr;
}
int32_t LibraryGetOrAdd(TScriptStringRef fileName) {
  return Act<int32_t>(ScriptMachineLibrary(),
                      [&](TXStateMachineLibrary& l) { return HandleOf(LibraryMachine(l, fileName.str())); });
}
// With compile: every state not compiled yet (an empty state name) or only
// the named one.
int32_t LibraryGetOrAddExt(TScriptStringRef fileName, int32_t compile, TScriptStringRef compileState) {
  return Act<int32_t>(ScriptMachineLibrary(), [&](TXStateMachineLibrary& l) {
    TXStateMachine* machine = LibraryMachine(l, fileName.str());
    // A refused name or a failed load leaves machine null, and then the compile step is skipped
    // and 0 is returned.
    if (machine && ArgBool(compile)) {
      // With compileState empty the whole machine is compiled. With "Idle" only that state is, and
      // only if it is not compiled yet; a name the machine does not have does nothing.
      if (compileState.Length() == 0)
        machine->CompileAllStates();
      else if (TXBaseState* state = machine->StateByName(compileState.view()); state && !state->Compiled)
        state->Compile();
    }
    // The handle is returned whether or not anything was compiled, so a script cannot tell from it
    // that a state name was unknown.
    return HandleOf(machine);
  });
}

// ---------------------------------------------------------------------------
// States and variables by handle

void CurrentState(TScriptString* result, int32_t handle) {
  MachineText(result, handle, [](TXStateMachine& m) { return m.GetCurrentStateName(); });
}
void SwitchTo(int32_t handle, TScriptStringRef state) {
  // The state is chosen by name on the machine itself; ExecuteState, by contrast, runs a named
  // state under a temporary owner.
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SelectStateByName(state.view()); });
}
// The object a tag names: a live object by its handle, or a group; none
// for anything else (an integer is never taken as an address).
TObject* TagObject(int32_t tag) {
  // The sign picks the lookup: -3 is resolved as a group, 12 is searched among the script objects,
  // and 0 gives null without any search.
  if (tag < 0) return ResolveGroupHandle(tag);
  return tag > 0 ? FindScriptObject(tag) : nullptr;
}
// The tag's object acts as the machine's owner while the state runs, so
// the My functions inside act on it. The owner comes back afterwards: a
// machine must not keep an object that may be freed before its next run.
void ExecuteState(int32_t handle, TScriptStringRef state, int32_t tag) {
  OnMachine<void>(handle, [&](TXStateMachine& m) {
    TObject* owner = m.OwnerObject;
    // The tag replaces the owner even when it names nothing: with tag 0 the state runs with no
    // owner at all, not with the machine's usual one.
    m.OwnerObject = TagObject(tag);
    // The owner is put back by a destructor, so it returns on every way out of the body, an
    // exception passing through included. Nested calls on one machine undo in reverse order: with
    // owner A, a run for B that starts a run for C goes back to B, then to A.
    struct Restore {
      TXStateMachine& machine;
      TObject* owner;
      ~Restore() { machine.OwnerObject = owner; }
    } restore{m, owner};
    // The restore object has to exist before this call, since the state's code may itself change
    // the machine's owner.
    m.ExecuteStateByName(state.view());
  });
}
void GetValue(TScriptString* result, int32_t handle, TScriptStringRef name) {
  MachineText(result, handle, [&](TXStateMachine& m) { return m.GetValueByName(name.view()); });
}
void SetValue(int32_t handle, TScriptStringRef name, TScriptStringRef value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetValueByName(name.view(), value.view()); });
}
float GetFloat(int32_t handle, TScriptStringRef name) {
  return OnMachine<float>(handle, [&](TXStateMachine& m) { return m.GetFloatValueByName(name.view()); });
}
void SetFloat(int32_t handle, TScriptStringRef name, float value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetFloatValueByName(name.view(), value); });
}
int32_t GetInt(int32_t handle, TScriptStringRef name) {
  return OnMachine<int32_t>(handle, [&](TXStateMachine& m) { return m.GetIntValueByName(name.view()); });
}
void SetInt(int32_t handle, TScriptStringRef name, int32_t value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetIntValueByName(name.view(), value); });
}
bool GetBool(int32_t handle, TScriptStringRef name) {
  return OnMachine<bool>(handle, [&](TXStateMachine& m) { return m.GetBoolValueByName(name.view()); });
}
void SetBool(int32_t handle, TScriptStringRef name, int32_t value) {
  // Script Booleans arrive as int32_t and go through ArgBool before they reach the engine. The
  // other rows with Boolean parameters do the same, while Boolean results go back as plain bool.
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetBoolValueByName(name.view(), ArgBool(value)); });
}
void GetValueAt(TScriptString* result, int32_t handle, int32_t index) {
  MachineText(result, handle, [&](TXStateMachine& m) { return m.GetValueByIndex(index); });
}
void SetValueAt(int32_t handle, int32_t index, TScriptStringRef value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
float GetFloatAt(int32_t handle, int32_t index) {
  return OnMachine<float>(handle, [&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
void SetFloatAt(int32_t handle, int32_t index, float value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
int32_t GetIntAt(int32_t handle, int32_t index) {
  return OnMachine<int32_t>(handle, [&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
void SetIntAt(int32_t handle, int32_t index, int32_t value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
bool GetBoolAt(int32_t handle, int32_t index) {
  return OnMachine<bool>(handle, [&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
void SetBoolAt(int32_t handle, int32_t index, int32_t value) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}
void DeleteVariable(int32_t handle, int32_t index) {
  // An index a script got from IndexByName before a deletion cannot be relied on afterwards,
  // because the variables behind the deleted one may have moved. Look it up again by name.
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.Variables->DeleteByIndex(index); });
}
// The last variable of that name; -1 when missing, 0 for a bad handle.
int32_t IndexByName(int32_t handle, TScriptStringRef name) {
  // Names may occur more than once: with variables a, b, a the answer for a is 2. As 0 is also a
  // valid index, it does not by itself tell the first variable from a bad handle.
  return OnMachine<int32_t>(handle, [&](TXStateMachine& m) { return m.Variables->IndexOfName(name.view()); });
}
void NameAt(TScriptString* result, int32_t handle, int32_t index) {
  MachineText(result, handle, [&](TXStateMachine& m) { return m.GetNameByIndex(index); });
}
void SetNameAt(int32_t handle, int32_t index, TScriptStringRef name) {
  OnMachine<void>(handle, [&](TXStateMachine& m) { m.SetNameByIndex(index, name.str()); });
}
void SetVarsCount(int32_t handle, int32_t count) {
  // The count goes through the script API's own SetScriptVarsCount and not straight to the
  // machine, so any rule for counts coming from scripts belongs there.
  OnMachine<void>(handle, [&](TXStateMachine& m) { SetScriptVarsCount(m, count); });
}
int32_t VarsCount(int32_t handle) {
  return OnMachine<int32_t>(handle, [](TXStateMachine& m) { return m.GetVarsCount(); });
}
// Answers 0 when no machine is running. A state can pass the result to the other rows to work on
// its own machine.
int32_t CurrentMachineHandle() { return HandleOf(RunningMachine()); }

}  // namespace
}  // namespace machines_byhandle

// ---------------------------------------------------------------------------
// Programs and reloads

void FreeLibraryPrograms() {
  // Both LibraryFlush and LoadGlobal rely on this. The states and their source stay, and a freed
  // program is compiled again when its state next runs.
  TXStateMachineLibrary* library = ScriptMachineLibrary();
  if (!library) return;
  for (int i = 0; i < library->Count(); ++i) {
    TXStateMachine& machine = *library->GetItem(i);
    // A state on the stack keeps its program: it is running it.
    for (TXBaseState* state : machine.States) {
      auto* script = dynamic_cast<TXScriptState*>(state);
      // A state may be listed in several machines, so it is freed only through the one that owns
      // it. States that are not script states have no run depth and are always freed here. A
      // script state at depth 0 loses its program; at depth 1 or more it keeps the old one until a
      // later call finds it idle.
      if (machine.OwnsState(state) && !(script && script->RunDepth() > 0)) state->FreeProgram();
    }
  }
}

void ReloadMachineFromFile(TXStateMachine& machine, const std::string& fileName) {
  // The file is read into a temporary machine first, so the live one is not changed until the two
  // can be compared.
  TXStateMachine fresh;
  fresh.LoadFromFile(fileName);
  // With equal counts the states are overwritten in place, by position and without comparing
  // names. The state objects stay the same, so pointers to them remain valid, and the owner,
  // variables and current state are not touched. With 5 states in both, state 2 of the file goes
  // into state 2 of the machine; with 5 against 6 the machine is loaded anew below.
  if (fresh.GetStateCount() == machine.GetStateCount()) {
    for (int i = 0; i < machine.GetStateCount(); ++i) machine.States[size_t(i)]->Assign(fresh.States[size_t(i)]);
    return;
  }
  // A file that cannot be found also tends to show up as a different count. Without this test the
  // live machine would go on to a full load with nothing to load from.
  if (!FileStreamExists(fileName)) return;
  // Loaded anew: the owner, the variables and the current state stay.
  TXStateMachineStack variables;
  // A copy is taken because the load works on the machine's own Variables.
  variables.AssignFrom(*machine.Variables);
  // The current state is remembered by name, since the load replaces the state objects and a
  // pointer to the old one would not survive it.
  const std::string current = machine.GetCurrentStateName();
  machines_byhandle::KeepingOwner(machine, [&] { machine.LoadFromFile(fileName); });
  // This must follow the load, or the file's variables would overwrite the saved ones. Values from
  // the running game therefore win over those in the file.
  machine.Variables->AssignFrom(variables);
  // The name can only be looked up now, among the newly loaded states.
  machine.SelectStateByName(current);
}

namespace machines_byhandle {
namespace {

void LibraryFlush() {
  NativeGuard<void>("script API", [] { FreeLibraryPrograms(); });
}
void LoadGlobal() {
  NativeGuard<void>("script API", [] {
    // The programs go first, so states compile again against the new declarations and do not keep
    // code built on the old ones. States that are running at this moment are the exception;
    // FreeLibraryPrograms leaves them their programs.
    FreeLibraryPrograms();
    if (TXProject* project = BoundProject())
      DMScriptInstance().LoadGlobalDeclarations(project->Resource().DMScriptGlobalFileName);
  });
}
void ReloadScript(TScriptStringRef fileName) {
  // The library does the reload itself, for one file here and for everything in ReloadLibrary;
  // ReloadMachineFromFile is called from this document only for the GUI root.
  Act<void>(ScriptMachineLibrary(), [&](TXStateMachineLibrary& l) { l.ReloadByFileName(fileName.view()); });
}
void ReloadLibrary() {
  Act<void>(ScriptMachineLibrary(), [](TXStateMachineLibrary& l) { l.ReloadAll(); });
}
void ReloadGui() {
  // The GUI root's machine is reloaded from the file name the root itself keeps. Going through
  // ReloadMachineFromFile lets the interface carry on in its current state with its variables.
  Act<void>(ScriptGuiRoot(), [](TXBaseControl& r) { ReloadMachineFromFile(r.StateMachine(), r.StateMachineFileName); });
}

// ---------------------------------------------------------------------------
// Globals

void GlobalsToParser(int32_t handle, TScriptStringRef key, int32_t excludePrivate, int32_t addChild) {
  Act<void>(ByParserHandle(handle), [&](TKRTParserStruct& n) {
    // The host takes addChild before excludePrivate, the reverse of the script's order. Both are
    // Booleans, so the compiler would not notice a swap.
    DMScriptInstance().GlobalVariablesSaveToParser(&n, key.str(), ArgBool(addChild), ArgBool(excludePrivate), true);
  });
}
void GlobalsFromParser(int32_t handle, TScriptStringRef key, int32_t excludePrivate, int32_t findKey) {
  Act<void>(ByParserHandle(handle), [&](TKRTParserStruct& n) {
    // The order is turned round here too: the host wants findKey first, while the script row gives
    // excludePrivate first.
    DMScriptInstance().GlobalVariablesLoadFromParser(&n, key.str(), ArgBool(findKey), ArgBool(excludePrivate));
  });
}
void GlobalsFromStack(int32_t handle, TScriptStringRef keyClass, TScriptStringRef keyVar) {
  OnMachine<void>(handle, [&](TXStateMachine& m) {
    // The machine serves only as storage here: its variables are read, and none of its states is
    // run or changed.
    DMScriptInstance().GlobalVariablesLoadFromStack(*m.Variables, keyClass.str(), keyVar.str());
  });
}
// Booleans are written "-1" and "0"; the machines' Boolean getters read
// "-1" as True, so the values come back as they went.
void GlobalsToStack(int32_t handle, TScriptStringRef keyClass, TScriptStringRef keyVar) {
  OnMachine<void>(handle, [&](TXStateMachine& m) {
    DMScriptInstance().GlobalVariablesSaveToStack(*m.Variables, keyClass.str(), keyVar.str());
  });
}

// ---------------------------------------------------------------------------
// The host's declarations into the log, in the LOG style

void UnitsToLog(int32_t funcs, int32_t consts, int32_t vars, int32_t types) {
  NativeGuard<void>("script API", [&] {
    TXDMScript& host = DMScriptInstance();
    // A symbol with an empty description is logged by its bare name, so each symbol gives a line.
    auto line = [](const TDSBaseObject* symbol) {
      const std::string text = symbol->Describe();
      LogMessage(text.empty() ? symbol->Name : text);
    };
    // The host's name is logged even when all four flags are false. Each flag then adds its own
    // section, whose heading appears even if the section has no entries.
    LogMessage("---- " + host.Name + " ----");
    if (ArgBool(funcs)) {
      LogMessage("---- Function ----");
      for (int i = 0; i < host.GetFunctionCount(); ++i) line(host.GetFunctionAt(i));
    }
    if (ArgBool(consts)) {
      LogMessage("---- Constants ----");
      for (int i = 0; i < host.GetConstantCount(); ++i) line(host.GetConstantAt(i));
    }
    if (ArgBool(vars)) {
      LogMessage("---- Variables ----");
      for (int i = 0; i < host.VariableCount(); ++i) line(host.GetVariable(i));
    }
    if (ArgBool(types)) {
      LogMessage("---- Types ----");
      for (int i = 0; i < host.GetTypeCount(); ++i) line(host.GetTypeAt(i));
    }
  });
}

// ---------------------------------------------------------------------------
// Evaluation and files

void EvaluateCode(TScriptStringRef code) {
  NativeGuard<void>("script API", [&] { DMScriptInstance().EvaluateCode(code.str()); });
}
// False for a missing or empty file and for a refused name.
bool EvaluateFile(TScriptStringRef fileName) {
  return NativeGuard<bool>("script API", [&] {
    const std::string name = ScriptReadFileName(fileName.str());
    // A refused name comes back empty, and the && then keeps RunScriptFile from being called at
    // all.
    return !name.empty() && DMScriptInstance().RunScriptFile(name);
  });
}
// Data files (disk, then packs) matching the mask; a mask that leaves the
// data tree lists nothing.
int32_t RefreshFileList(TScriptStringRef path) {
  return NativeGuard<int32_t>("script API", [&] {
    TXDMScript& host = DMScriptInstance();
    const std::string mask = path.str();
    if (!IsRelativeInsideName(mask)) {
      // The list lives on the host between calls, so it is emptied on refusal; otherwise
      // FileListName would go on giving the names found by an earlier mask.
      host.FileList.Clear();
      LogError("Script file name refused: " + mask);
      return 0;
    }
    return host.RefreshFileList(mask);
  });
}
void FileListName(TScriptString* result, int32_t index) {
  Text(result, [&] {
    const TStringList& list = DMScriptInstance().FileList;
    // With three names in the list, indexes 0 to 2 answer and both -1 and 3 give an empty string.
    // The list is the one left by the last RefreshFileList.
    return index >= 0 && index < list.Count() ? list[index] : std::string();
  });
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kMachine = HandleArg(THandleKind::StateMachine);

// Each row ties a function to its script declaration, and the two must agree in parameter order
// and type: Boolean parameters are int32_t, and a String result is a leading TScriptString*. Rows
// whose first argument is a machine handle carry kMachine, and the two parser rows name ParserNode
// instead. The list is placed as a whole from ByHandle + 1, so keep the order when adding a row.
const auto kRows = Places<machine_order::ByHandle + 1>({
    Row<&ClearVariables>("procedure StateMachineClearVariables(const Handle : Integer)", kMachine),
    Row<&Clear>("procedure StateMachineClear(const Handle : Integer)", kMachine),
    Row<&ClearStates>("procedure StateMachineClearStates(const Handle : Integer)", kMachine),
    Row<&StateAdd>("procedure StateMachineStateAdd(const Handle : Integer; const State: String)", kMachine),
    Row<&StateAddCodeLine>(
        "procedure StateMachineStateAddCodeLine(const Handle : Integer; const State, CodeLine : String)", kMachine),
    Row<&LoadFromFile>("procedure StateMachineLoadFromFile(const Handle : Integer; const FileName: String)", kMachine),
    Row<&FileName>(" function GetStateMachineFileName(const Handle : Integer) : String", kMachine),
    Row<&LibraryGet>(" function StateMachineLibraryGet(const fileName: String) : Integer"),
    Row<&LibraryGetOrAdd>(" function StateMachineLibraryGetOrAdd(const fileName: String) : Integer"),
    Row<&LibraryGetOrAddExt>(" function StateMachineLibraryGetOrAddExt(const fileName: String; const compile : "
                             "Boolean; const compileState : String) : Integer"),
    Row<&CurrentState>(" function StateMachineCurrentState(const handle : Integer): String", kMachine),
    Row<&SwitchTo>("procedure StateMachineSwitchTo(const handle : Integer; const state: String)", kMachine),
    Row<&ExecuteState>(
        "procedure StateMachineExecuteState(const handle : Integer; const state: String; const tagHandle : Integer)",
        kMachine),
    Row<&GetValue>(" function StateMachineGetValueByName(const handle : Integer; const Name: String): String",
                   kMachine),
    Row<&SetValue>(
        "procedure StateMachineSetValueByName(const handle : Integer; const Name: String; const Value: String)",
        kMachine),
    Row<&GetFloat>(" function StateMachineGetFloatValueByName(const handle : Integer; const Name: String): Float",
                   kMachine),
    Row<&SetFloat>(
        "procedure StateMachineSetFloatValueByName(const handle : Integer; const Name: String; Value: Float)",
        kMachine),
    Row<&GetInt>(" function StateMachineGetIntValueByName(const handle : Integer; const Name: String): Integer",
                 kMachine),
    Row<&SetInt>("procedure StateMachineSetIntValueByName(const handle : Integer; const Name: String; Value: Integer)",
                 kMachine),
    Row<&GetBool>(" function StateMachineGetBoolValueByName(const handle : Integer; const Name: String): Boolean",
                  kMachine),
    Row<&SetBool>(
        "procedure StateMachineSetBoolValueByName(const handle : Integer; const Name: String; Value: Boolean)",
        kMachine),
    Row<&GetValueAt>(" function StateMachineGetValueByIndex(const handle : Integer; const Index: Integer): String",
                     kMachine),
    Row<&SetValueAt>(
        "procedure StateMachineSetValueByIndex(const handle : Integer; const Index: Integer; const Value: String)",
        kMachine),
    Row<&GetFloatAt>(" function StateMachineGetFloatValueByIndex(const handle : Integer; const Index: Integer): Float",
                     kMachine),
    Row<&SetFloatAt>(
        "procedure StateMachineSetFloatValueByIndex(const handle : Integer; const Index: Integer; Value: Float)",
        kMachine),
    Row<&GetIntAt>(" function StateMachineGetIntValueByIndex(const handle : Integer; const Index: Integer): Integer",
                   kMachine),
    Row<&SetIntAt>(
        "procedure StateMachineSetIntValueByIndex(const handle : Integer; const Index: Integer; Value: Integer)",
        kMachine),
    Row<&GetBoolAt>(" function StateMachineGetBoolValueByIndex(const handle : Integer; const Index: Integer): Boolean",
                    kMachine),
    Row<&SetBoolAt>(
        "procedure StateMachineSetBoolValueByIndex(const handle : Integer; const Index: Integer; Value: Boolean)",
        kMachine),
    Row<&DeleteVariable>("procedure StateMachineDeleteVariableByIndex(const handle : Integer; const Index: Integer)",
                         kMachine),
    Row<&IndexByName>(" function StateMachineGetIndexByName(const handle : Integer; const Name: String): Integer",
                      kMachine),
    Row<&NameAt>(" function StateMachineGetNameByIndex(const handle : Integer; const Index: Integer): String",
                 kMachine),
    Row<&SetNameAt>(
        "procedure StateMachineSetNameByIndex(const handle : Integer; const Index: Integer; const Name: String)",
        kMachine),
    Row<&SetVarsCount>("procedure StateMachineSetVarsCount(const handle : Integer; const Count: Integer)", kMachine),
    Row<&VarsCount>(" function StateMachineGetVarsCount(const handle : Integer): Integer", kMachine),
    Row<&FileName>(" function StateMachineGetFileScript(const handle : Integer): String", kMachine),
    Row<&CurrentMachineHandle>(" function GetCurrentStateMachineHandle(): Integer"),
    Row<&LibraryFlush>("procedure StateMachineLibraryFlush()"),
    Row<&LoadGlobal>("procedure StateMachineLoadGlobal()"),
    Row<&LoadGlobal>("procedure StateMachineReloadGlobal()"),
    Row<&GlobalsToParser>("procedure StateMachineGlobalVariablesSaveToParser(const handle : Integer; const justkey : "
                          "String; const excludeprivate, addchild : Boolean)",
                          HandleArg(THandleKind::ParserNode)),
    Row<&GlobalsFromParser>("procedure StateMachineGlobalVariablesLoadFromParser(const handle : Integer; const "
                            "justkey : String; const excludeprivate, findkey : Boolean)",
                            HandleArg(THandleKind::ParserNode)),
    Row<&GlobalsFromStack>("procedure StateMachineGlobalVariablesLoadFromStack(const stateMachineHandle : Integer; "
                           "const keyclass, keyvar : String)",
                           kMachine),
    Row<&GlobalsToStack>("procedure StateMachineGlobalVariablesSaveToStack(const stateMachineHandle : Integer; const "
                         "keyclass, keyvar : String)",
                         kMachine),
    Row<&UnitsToLog>("procedure StateMachineRegisterUnitsToLog(funcs, consts, vars, types : Boolean)"),
    Row<&ReloadScript>("procedure StateMachineReloadScript(const fileScript : String)"),
    Row<&ReloadLibrary>("procedure StateMachineReloadLibrary"),
    Row<&ReloadGui>("procedure StateMachineReloadGUI"),
    Row<&EvaluateCode>("procedure EvaluateCode(const code : String)"),
    Row<&EvaluateFile>(" function EvaluateFile(const filename : String) : Boolean"),
    Row<&RefreshFileList>(" function RefreshFileList(const path : String) : Integer"),
    Row<&FileListName>(" function GetFileListNameByIndex(const index : Integer) : String"),
});
// Adding or dropping a row stops the build until this number is changed too, so the size of the
// table cannot shift unnoticed.
static_assert(std::size(kRows) == 52, "machines by handle, the library, globals and evaluation have 52 members");

}  // namespace
}  // namespace machines_byhandle

// The one way out for the table, since kRows has internal linkage. The rows have static storage
// and last as long as the program does.
TApiTable MachinesByHandleRows() { return machines_byhandle::kRows; }

}  // namespace engine::scriptapi
