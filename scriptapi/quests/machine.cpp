// The quest machine from scripts: the host's keeper of the machine, its
// files, the executed event, the event state names, and the custom and
// quest lists.
//
// Sections: helpers | files | lists | events | state names |
// rows
#include <utility>

#include "base/classes/classes.h"
#include "content/tables/texttables.h"
#include "project/managers/questqueries.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/quests/quests.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Helpers

namespace quests_machine {
namespace {

// Runs the body on the machine inside Act, so a call from script passes through one shared gate. R
// is named by the caller because Act needs it: the default void suits procedures, and functions
// ask for int32_t or bool. The function is noexcept, so an exception that got past Act would end
// the process.
template <class R = void, class F>
R OnMachine(F&& body) noexcept {
  // Act gets the host as its subject, while the body works on the machine, which is why the inner
  // lambda leaves its TXDMScript argument unnamed.
  TXDMScript* host = &DMScriptInstance();
  // GetQueryMachine is called within the lambda, so the machine is looked up on each call and no
  // reference to it is kept between calls. Keep it that way: a script may call QueryMachineDestroy
  // between two other calls.
  return Act<R>(host, [&](TXDMScript&) { return body(GetQueryMachine()); });
}
// The counterpart of OnMachine for functions that return a String. The text goes out through the
// result pointer by way of Text, so there is no return value and the host is not fetched here.
template <class F>
void MachineText(TScriptString* result, F&& body) noexcept {
  // The lambda has no declared return type, so it returns by value: a body that yields a string
  // hands Text its own copy, not a reference into the machine.
  Text(result, [&] { return body(GetQueryMachine()); });
}

// Turns a query pointer into what scripts hold. A null pointer becomes 0, so ListLast, ListGet and
// ListCreate can pass on the machine's answer without a test of their own.
int32_t HandleOf(const TXQuery* query) { return query ? query->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Files: an empty or refused name reads or writes nothing.

template <void (TXQueryMachine::*Load)(const std::string&)>
void LoadFile(TScriptStringRef fileName) noexcept {
  // The member to call is a template argument, so the whole, custom and quest loads share this
  // body, and each row in the tables picks its own. A new loader needs the same signature, a const
  // std::string& and no result.
  OnMachine([&](TXQueryMachine& m) {
    // An empty name is dropped before it is resolved, so ScriptReadFileName is not asked about it.
    if (fileName.Length() == 0) return;
    // The machine is given the name that ScriptReadFileName returned, not the script's own text.
    // An empty answer means refusal, and the load is skipped without any result to the script.
    if (const std::string name = ScriptReadFileName(fileName.str()); !name.empty()) (m.*Load)(name);
  });
}
// The saving twin of LoadFile. It differs in resolving the name through ScriptWriteFileName, so a
// save member must be bound here and not to LoadFile, although the two signatures are the same and
// a mix-up would compile.
template <void (TXQueryMachine::*Save)(const std::string&)>
void SaveFile(TScriptStringRef fileName) noexcept {
  OnMachine([&](TXQueryMachine& m) {
    if (fileName.Length() == 0) return;
    // The resolved name lives in the if statement, which keeps it valid for the whole save and out
    // of reach afterwards.
    if (const std::string name = ScriptWriteFileName(fileName.str()); !name.empty()) (m.*Save)(name);
  });
}
// The five flags arrive as integers and go through ArgBool. They share one type, so a swapped pair
// would compile unnoticed: keep the order states, variables, queries, custom, quest the same here,
// in the row's declaration and in the machine's call.
void SaveRuntime(TScriptStringRef fileName, int32_t states, int32_t variables, int32_t queries, int32_t custom,
                 int32_t quest) noexcept {
  OnMachine([&](TXQueryMachine& m) {
    if (fileName.Length() == 0) return;
    // Even with all five flags off the machine is still called, as the name alone decides whether
    // the save goes ahead.
    if (const std::string name = ScriptWriteFileName(fileName.str()); !name.empty())
      m.SaveRuntimeToParserFile(name, ArgBool(states), ArgBool(variables), ArgBool(queries), ArgBool(custom),
                                ArgBool(quest));
  });
}
// Takes the same flags in the same order as SaveRuntime, but resolves the name for reading.
void LoadRuntime(TScriptStringRef fileName, int32_t states, int32_t variables, int32_t queries, int32_t custom,
                 int32_t quest) noexcept {
  OnMachine([&](TXQueryMachine& m) {
    if (fileName.Length() == 0) return;
    if (const std::string name = ScriptReadFileName(fileName.str()); !name.empty())
      m.LoadRuntimeFromParserFile(name, ArgBool(states), ArgBool(variables), ArgBool(queries), ArgBool(custom),
                                  ArgBool(quest));
  });
}
// Goes through NativeGuard and not OnMachine, because OnMachine would first fetch the very machine
// that is about to be freed. The text passed to the guard matches the script name in the row.
void Destroy() noexcept {
  NativeGuard<void>("QueryMachineDestroy", [] { FreeQueryMachine(); });
}

// ---------------------------------------------------------------------------
// The custom and quest lists

template <TXQuery* (TXQueryMachine::*Last)() const>
int32_t ListLast() noexcept {
  // Returns 0 when the machine has no last query to give, since HandleOf maps null to 0.
  return OnMachine<int32_t>([](TXQueryMachine& m) { return HandleOf((m.*Last)()); });
}
template <TXQuery* (TXQueryMachine::*Get)(std::string_view) const>
int32_t ListGet(TScriptStringRef id) noexcept {
  // The lookup members take a view, so the script's id is passed on without building a string. An
  // id that yields a null query gives the script 0.
  return OnMachine<int32_t>([&](TXQueryMachine& m) { return HandleOf((m.*Get)(id.view())); });
}
template <void (TXQueryMachine::*Delete)(std::string_view)>
void ListDelete(TScriptStringRef id) noexcept {
  // The procedure reports nothing back: a script that needs to know whether the id exists has to
  // ask ListGet first.
  OnMachine([&](TXQueryMachine& m) { (m.*Delete)(id.view()); });
}
template <void (TXQueryMachine::*DeleteLast)()>
void ListDeleteLast() noexcept {
  // No test for an empty list is made here; that case is left to the bound member.
  OnMachine([](TXQueryMachine& m) { (m.*DeleteLast)(); });
}
template <TXQuery* (TXQueryMachine::*Create)(const std::string&)>
int32_t ListCreate(TScriptStringRef id) noexcept {
  // Creation members take a const std::string&, hence str() here where ListGet uses view(). The
  // quest table binds this template twice, to QuestCreate and to QuestAddNew, and a null from
  // either reaches the script as 0.
  return OnMachine<int32_t>([&](TXQueryMachine& m) { return HandleOf((m.*Create)(id.str())); });
}
template <void (TXQueryMachine::*Clear)()>
void ListClear() noexcept {
  OnMachine([](TXQueryMachine& m) { (m.*Clear)(); });
}
template <int32_t (TXQueryMachine::*Count)() const>
int32_t ListCount() noexcept {
  // The result is a plain count, not a handle, so it does not pass through HandleOf.
  return OnMachine<int32_t>([](TXQueryMachine& m) { return (m.*Count)(); });
}
template <TXQueries& (TXQueryMachine::*List)() const>
int32_t ListHandle() noexcept {
  return OnMachine<int32_t>([](TXQueryMachine& m) { return (m.*List)().ScriptId.Handle(); });
}
int32_t StateMachineHandle() noexcept {
  return OnMachine<int32_t>([](TXQueryMachine& m) { return m.StateMachine().ScriptId.Handle(); });
}

// ---------------------------------------------------------------------------
// Events

// A query or a result; none for anything else.
TObject* EventSource(int32_t handle) {
  // The query test comes first, and a handle that passes it is never tried as a result. Both
  // pointers convert to TObject*, which lets one event source stand for either kind.
  if (TXQuery* query = CheckQueryHandle(handle)) return query;
  return CheckResultHandle(handle);
}

void ExecuteState(TScriptStringRef state, int32_t execHandle, TScriptStringRef execEvent) noexcept {
  OnMachine([&](TXQueryMachine& m) {
    // The kind arrives from script as text; qoeNone is the fallback handed to EnumFromName for a
    // name it cannot match.
    const TXQueryEvent kind = EnumFromName(execEvent.view(), TXQueryEvent::qoeNone);
    // A handle that is neither a query nor a result does not stop the run: the state is executed
    // with a null source, just as ExecuteNamed does.
    m.ExecuteState(state.str(), EventSource(execHandle), kind);
  });
}
bool IsResultHandle(int32_t handle) noexcept {
  // The machine is not used, but going through OnMachine puts the handle check under the same Act
  // call as the other functions. A null from the check becomes False.
  return OnMachine<bool>([&](TXQueryMachine&) { return CheckResultHandle(handle) != nullptr; });
}
bool IsQueryHandle(int32_t handle) noexcept {
  return OnMachine<bool>([&](TXQueryMachine&) { return CheckQueryHandle(handle) != nullptr; });
}
bool IsExecutedEvent() noexcept {
  // Lets a script ask whether there is an executed event before it reads the handle, because
  // ExecutedHandle answers 0 both for no event and for an event whose Source is 0.
  return OnMachine<bool>([](TXQueryMachine& m) { return m.ExecutedEvent() != nullptr; });
}
int32_t ExecutedHandle() noexcept {
  // The pointer is tested before Source is read, so asking with no executed event gives 0 and not
  // a null access.
  return OnMachine<int32_t>([](TXQueryMachine& m) { return m.ExecutedEvent() ? m.ExecutedEvent()->Source : 0; });
}
void ExecutedEvent(TScriptString* result) noexcept {
  // Reads the kind through ExecutedKind and not through the event pointer, so no null test is
  // needed here. The name is wrapped in a std::string to give Text an owned value.
  MachineText(result, [](TXQueryMachine& m) { return std::string(EnumToName(m.ExecutedKind())); });
}

// Runs a named quest event without a source.
template <std::string TXQueryMachine::*State, TXQueryEvent Kind>
void ExecuteNamed() noexcept {
  // State and kind are both fixed by the row: the collide and uncollide rows pass qoeCollide and
  // qoeUncollide, the two battle rows, the army row and the inventory row pass qoeNone. The state
  // name is passed on even when it is empty.
  OnMachine([](TXQueryMachine& m) {
    const std::string state = m.*State;  // the run may rename it
    m.ExecuteState(state, nullptr, Kind);
  });
}

// ---------------------------------------------------------------------------
// State names and the progress interval

template <std::string TXQueryMachine::*Field>
void GetName(TScriptString* result) noexcept {
  // Field is a pointer to a data member, so one body serves each state name. The lambda returns a
  // copy of the field, which stays valid if the machine's own string changes later.
  MachineText(result, [](TXQueryMachine& m) { return m.*Field; });
}
template <std::string TXQueryMachine::*Field>
void SetName(TScriptStringRef value) noexcept {
  // The text is stored as given, with no check that such a state exists. An empty string is
  // accepted too and replaces the earlier name.
  OnMachine([&](TXQueryMachine& m) { m.*Field = value.str(); });
}
int32_t ProgressInterval() noexcept {
  return OnMachine<int32_t>([](TXQueryMachine& m) { return m.QuestProgressInterval; });
}
void SetProgressInterval(int32_t value) noexcept {
  // Zero and negative values are stored as they come; no range is applied at this point.
  OnMachine([&](TXQueryMachine& m) { m.QuestProgressInterval = value; });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<1>({
    Row<&SaveRuntime>("procedure QueryMachineSaveRuntimeToParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&LoadRuntime>("procedure QueryMachineLoadRuntimeFromParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&Destroy>("procedure QueryMachineDestroy"),
    Row<&SaveFile<&TXQueryMachine::SaveToParserFile>>(
        "procedure QueryMachineSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&TXQueryMachine::LoadFromParserFile>>(
        "procedure QueryMachineLoadFromParserFile(const fileName : String)"),
    Row<&SaveFile<&TXQueryMachine::CustomSaveToParserFile>>(
        "procedure QueryMachineCustomSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&TXQueryMachine::CustomLoadFromParserFile>>(
        "procedure QueryMachineCustomLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&TXQueryMachine::CustomLast>>("function QueryMachineCustomQueryLast : Integer"),
    Row<&ListGet<&TXQueryMachine::CustomGet>>("function QueryMachineCustomQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&TXQueryMachine::CustomDelete>>("procedure QueryMachineCustomQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&TXQueryMachine::CustomDeleteLast>>("procedure QueryMachineCustomQueryDeleteLast"),
    Row<&ListCreate<&TXQueryMachine::CustomCreate>>(
        "function QueryMachineCustomQueryCreate(const id : String) : Integer"),
    Row<&ListClear<&TXQueryMachine::CustomClear>>("procedure QueryMachineCustomQueriesClear"),
    Row<&ListCount<&TXQueryMachine::CustomCount>>("function QueryMachineCustomQueriesCount : Integer"),
    Row<&StateMachineHandle>("function QueryMachineGetStateMachineHandle : Integer"),
    Row<&ExecuteState>("procedure QueryMachineExecuteState(const state : String; const execHandle : Integer; const "
                       "execEvent : String)",
                       HandleArg(THandleKind::Query, 1)),
    Row<&IsResultHandle>("function QueryMachineIsResultHandle(const handle : Integer) : Boolean",
                         HandleArg(THandleKind::Query)),
    Row<&IsQueryHandle>("function QueryMachineIsQueryHandle(const handle : Integer) : Boolean",
                        HandleArg(THandleKind::Query)),
    Row<&IsExecutedEvent>("function QueryMachineIsExecutedEvent : Boolean"),
    Row<&ExecutedHandle>("function QueryMachineGetExecutedHandle : Integer"),
    Row<&ExecutedEvent>("function QueryMachineGetExecutedEvent : String"),
    Row<&GetName<&TXQueryMachine::OnInitial>>("function QueryMachineGetOnInitial : String"),
    Row<&SetName<&TXQueryMachine::OnInitial>>("procedure QueryMachineSetOnInitial(const val : String)"),
    Row<&GetName<&TXQueryMachine::OnAfterLoad>>("function QueryMachineGetOnAfterLoad : String"),
    Row<&SetName<&TXQueryMachine::OnAfterLoad>>("procedure QueryMachineSetOnAfterLoad(const val : String)"),
    Row<&GetName<&TXQueryMachine::OnBeforeSave>>("function QueryMachineGetOnBeforeSave : String"),
    Row<&SetName<&TXQueryMachine::OnBeforeSave>>("procedure QueryMachineSetOnBeforeSave(const val : String)"),
    Row<&GetName<&TXQueryMachine::CustomOnInitial>>("function QueryMachineGetCustomOnInitial : String"),
    Row<&SetName<&TXQueryMachine::CustomOnInitial>>("procedure QueryMachineSetCustomOnInitial(const val : String)"),
    Row<&GetName<&TXQueryMachine::CustomOnAfterLoad>>("function QueryMachineGetCustomOnAfterLoad : String"),
    Row<&SetName<&TXQueryMachine::CustomOnAfterLoad>>("procedure QueryMachineSetCustomOnAfterLoad(const val : String)"),
    Row<&GetName<&TXQueryMachine::CustomOnBeforeSave>>("function QueryMachineGetCustomOnBeforeSave : String"),
    Row<&SetName<&TXQueryMachine::CustomOnBeforeSave>>(
        "procedure QueryMachineSetCustomOnBeforeSave(const val : String)"),
    Row<&ListHandle<&TXQueryMachine::Library>>("function QueryMachineGetQueriesHandle : Integer"),
    Row<&ListHandle<&TXQueryMachine::CustomQueries>>("function QueryMachineGetCustomQueriesHandle : Integer"),
});

// Places numbers the rows by position from 172, so the first row is 172, ProgressInterval, the
// twentieth, is 172 + 19 = 191, and the last is 210. A row inserted in the middle would shift the
// place of each one after it.
const auto kQuestRows = Places<172>({

    Row<&SaveFile<&TXQueryMachine::QuestSaveToParserFile>>(
        "procedure QueryMachineQuestSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&TXQueryMachine::QuestLoadFromParserFile>>(
        "procedure QueryMachineQuestLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&TXQueryMachine::QuestLast>>("function QueryMachineQuestQueryLast : Integer"),
    Row<&ListGet<&TXQueryMachine::QuestGet>>("function QueryMachineQuestQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&TXQueryMachine::QuestDelete>>("procedure QueryMachineQuestQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&TXQueryMachine::QuestDeleteLast>>("procedure QueryMachineQuestQueryDeleteLast"),
    Row<&ListCreate<&TXQueryMachine::QuestCreate>>(
        "function QueryMachineQuestQueryCreate(const id : String) : Integer"),
    Row<&ListCreate<&TXQueryMachine::QuestAddNew>>(
        "function QueryMachineQuestQueryAddNew(const id : String) : Integer"),
    Row<&ListClear<&TXQueryMachine::QuestClear>>("procedure QueryMachineQuestQueriesClear"),
    Row<&ListCount<&TXQueryMachine::QuestCount>>("function QueryMachineQuestQueriesCount : Integer"),
    Row<&GetName<&TXQueryMachine::QuestOnInitial>>("function QueryMachineGetQuestOnInitial : String"),
    Row<&SetName<&TXQueryMachine::QuestOnInitial>>("procedure QueryMachineSetQuestOnInitial(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnAfterLoad>>("function QueryMachineGetQuestOnAfterLoad : String"),
    Row<&SetName<&TXQueryMachine::QuestOnAfterLoad>>("procedure QueryMachineSetQuestOnAfterLoad(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnBeforeSave>>("function QueryMachineGetQuestOnBeforeSave : String"),
    Row<&SetName<&TXQueryMachine::QuestOnBeforeSave>>("procedure QueryMachineSetQuestOnBeforeSave(const val : String)"),
    Row<&ListHandle<&TXQueryMachine::QuestQueries>>("function QueryMachineGetQuestQueriesHandle : Integer"),
    Row<&GetName<&TXQueryMachine::QuestOnProgress>>("function QueryMachineGetQuestOnProgress : String"),
    Row<&SetName<&TXQueryMachine::QuestOnProgress>>("procedure QueryMachineSetQuestOnProgress(const val : String)"),
    Row<&ProgressInterval>("function QueryMachineGetQuestProgressInterval : Integer"),
    Row<&SetProgressInterval>("procedure QueryMachineSetQuestProgressInterval(const val : Integer)"),
    Row<&GetName<&TXQueryMachine::QuestOnAfterBattle>>("function QueryMachineGetQuestOnAfterBattle : String"),
    Row<&SetName<&TXQueryMachine::QuestOnAfterBattle>>(
        "procedure QueryMachineSetQuestOnAfterBattle(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnBeforeBattle>>("function QueryMachineGetQuestOnBeforeBattle : String"),
    Row<&SetName<&TXQueryMachine::QuestOnBeforeBattle>>(
        "procedure QueryMachineSetQuestOnBeforeBattle(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnChangeArmy>>("function QueryMachineGetQuestOnChangeArmy : String"),
    Row<&SetName<&TXQueryMachine::QuestOnChangeArmy>>("procedure QueryMachineSetQuestOnChangeArmy(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnChangeInventory>>("function QueryMachineGetQuestOnChangeInventory : String"),
    Row<&SetName<&TXQueryMachine::QuestOnChangeInventory>>(
        "procedure QueryMachineSetQuestOnChangeInventory(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnCollideObject>>("function QueryMachineGetQuestOnCollideObject : String"),
    Row<&SetName<&TXQueryMachine::QuestOnCollideObject>>(
        "procedure QueryMachineSetQuestOnCollideObject(const val : String)"),
    Row<&GetName<&TXQueryMachine::QuestOnUncollideObject>>("function QueryMachineGetQuestOnUncollideObject : String"),
    Row<&SetName<&TXQueryMachine::QuestOnUncollideObject>>(
        "procedure QueryMachineSetQuestOnUncollideObject(const val : String)"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnAfterBattle, TXQueryEvent::qoeNone>>(
        "procedure QueryMachineExecuteQuestOnAfterBattle"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnBeforeBattle, TXQueryEvent::qoeNone>>(
        "procedure QueryMachineExecuteQuestOnBeforeBattle"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnChangeArmy, TXQueryEvent::qoeNone>>(
        "procedure QueryMachineExecuteQuestOnChangeArmy"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnChangeInventory, TXQueryEvent::qoeNone>>(
        "procedure QueryMachineExecuteQuestOnChangeInventory"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnCollideObject, TXQueryEvent::qoeCollide>>(
        "procedure QueryMachineExecuteQuestOnCollideObject"),
    Row<&ExecuteNamed<&TXQueryMachine::QuestOnUncollideObject, TXQueryEvent::qoeUncollide>>(
        "procedure QueryMachineExecuteQuestOnUncollideObject"),
});
// Stops the build when a row is added or dropped without a matching change here. It compares the
// sum, 35 + 39 = 74, so order within a table, or a row moved from one table to the other, has to
// be checked by eye.
static_assert(std::size(kRows) + std::size(kQuestRows) == 35 + 39, "the machine's places are 1 to 35 and 172 to 210");

}  // namespace
}  // namespace quests_machine

// The rows sit in an unnamed namespace, so code outside reaches them through these functions.
// TApiTable gives tables of different length, 35 and 39 rows, one common type.
TApiTable QueryMachineRows() { return quests_machine::kRows; }
TApiTable QueryMachineQuestRows() { return quests_machine::kQuestRows; }
// Gathers the machine's two tables, and the query item rows after them, into one list. The machine
// needs two tables because its places fall into two separate runs, and each Places call counts up
// from a single start.
std::vector<TApiTable> QueryMachineTables() { return {QueryMachineRows(), QueryMachineQuestRows(), QueryItemRows()}; }

}  // namespace engine::scriptapi
