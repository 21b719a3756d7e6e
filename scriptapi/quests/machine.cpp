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

namespace {

using M = TXQueryMachine;

template <class R = void, class F>
R OnMachine(F&& body) noexcept {
  TXDMScript* host = &DMScriptInstance();
  return Act<R>(host, [&](TXDMScript&) { return body(GetQueryMachine()); });
}
template <class F>
void MachineText(TScriptString* result, F&& body) noexcept {
  Text(result, [&] { return body(GetQueryMachine()); });
}

int32_t HandleOf(const TXQuery* query) { return query ? query->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Files: an empty or refused name reads or writes nothing.

template <void (M::*Load)(const std::string&)>
void LoadFile(TScriptStringRef fileName) noexcept {
  OnMachine([&](M& m) {
    if (fileName.Length() == 0) return;
    if (const std::string name = ScriptReadFileName(fileName.str()); !name.empty()) (m.*Load)(name);
  });
}
template <void (M::*Save)(const std::string&)>
void SaveFile(TScriptStringRef fileName) noexcept {
  OnMachine([&](M& m) {
    if (fileName.Length() == 0) return;
    if (const std::string name = ScriptWriteFileName(fileName.str()); !name.empty()) (m.*Save)(name);
  });
}
void SaveRuntime(TScriptStringRef fileName, int32_t states, int32_t variables, int32_t queries, int32_t custom,
                 int32_t quest) noexcept {
  OnMachine([&](M& m) {
    if (fileName.Length() == 0) return;
    if (const std::string name = ScriptWriteFileName(fileName.str()); !name.empty())
      m.SaveRuntimeToFile(name, ArgBool(states), ArgBool(variables), ArgBool(queries), ArgBool(custom), ArgBool(quest));
  });
}
void LoadRuntime(TScriptStringRef fileName, int32_t states, int32_t variables, int32_t queries, int32_t custom,
                 int32_t quest) noexcept {
  OnMachine([&](M& m) {
    if (fileName.Length() == 0) return;
    if (const std::string name = ScriptReadFileName(fileName.str()); !name.empty())
      m.LoadRuntimeFromFile(name, ArgBool(states), ArgBool(variables), ArgBool(queries), ArgBool(custom),
                            ArgBool(quest));
  });
}
void Destroy() noexcept {
  NativeGuard<void>("QueryMachineDestroy", [] { FreeQueryMachine(); });
}

// ---------------------------------------------------------------------------
// The custom and quest lists

template <TXQuery* (M::*Last)() const>
int32_t ListLast() noexcept {
  return OnMachine<int32_t>([](M& m) { return HandleOf((m.*Last)()); });
}
template <TXQuery* (M::*Get)(std::string_view) const>
int32_t ListGet(TScriptStringRef id) noexcept {
  return OnMachine<int32_t>([&](M& m) { return HandleOf((m.*Get)(id.view())); });
}
template <void (M::*Delete)(std::string_view)>
void ListDelete(TScriptStringRef id) noexcept {
  OnMachine([&](M& m) { (m.*Delete)(id.view()); });
}
template <void (M::*DeleteLast)()>
void ListDeleteLast() noexcept {
  OnMachine([](M& m) { (m.*DeleteLast)(); });
}
template <TXQuery* (M::*Create)(const std::string&)>
int32_t ListCreate(TScriptStringRef id) noexcept {
  return OnMachine<int32_t>([&](M& m) { return HandleOf((m.*Create)(id.str())); });
}
template <void (M::*Clear)()>
void ListClear() noexcept {
  OnMachine([](M& m) { (m.*Clear)(); });
}
template <int32_t (M::*Count)() const>
int32_t ListCount() noexcept {
  return OnMachine<int32_t>([](M& m) { return (m.*Count)(); });
}
template <TXQueries& (M::*List)() const>
int32_t ListHandle() noexcept {
  return OnMachine<int32_t>([](M& m) { return (m.*List)().ScriptId.Handle(); });
}
int32_t StateMachineHandle() noexcept {
  return OnMachine<int32_t>([](M& m) { return m.StateMachine().ScriptId.Handle(); });
}

// ---------------------------------------------------------------------------
// Events

// A query or a result; none for anything else.
TObject* EventSource(int32_t handle) {
  if (TXQuery* query = CheckQueryHandle(handle)) return query;
  return CheckResultHandle(handle);
}

void ExecuteState(TScriptStringRef state, int32_t execHandle, TScriptStringRef execEvent) noexcept {
  OnMachine([&](M& m) {
    const TXQueryObjectEvent kind = EnumFromName(execEvent.view(), TXQueryObjectEvent::qoeNone);
    m.ExecuteEvent(state.str(), EventSource(execHandle), kind);
  });
}
bool IsResultHandle(int32_t handle) noexcept {
  return OnMachine<bool>([&](M&) { return CheckResultHandle(handle) != nullptr; });
}
bool IsQueryHandle(int32_t handle) noexcept {
  return OnMachine<bool>([&](M&) { return CheckQueryHandle(handle) != nullptr; });
}
bool IsExecutedEvent() noexcept {
  return OnMachine<bool>([](M& m) { return m.ExecutedEvent() != nullptr; });
}
int32_t ExecutedHandle() noexcept {
  return OnMachine<int32_t>([](M& m) { return m.ExecutedEvent() ? m.ExecutedEvent()->Source : 0; });
}
void ExecutedEvent(TScriptString* result) noexcept {
  MachineText(result, [](M& m) { return std::string(EnumToName(m.ExecutedKind())); });
}

// Runs a named quest event without a source.
template <std::string M::*State, TXQueryObjectEvent Kind>
void ExecuteNamed() noexcept {
  OnMachine([](M& m) {
    const std::string state = m.*State;  // the run may rename it
    m.ExecuteEvent(state, nullptr, Kind);
  });
}

// ---------------------------------------------------------------------------
// State names and the progress interval

template <std::string M::*Field>
void GetName(TScriptString* result) noexcept {
  MachineText(result, [](M& m) { return m.*Field; });
}
template <std::string M::*Field>
void SetName(TScriptStringRef value) noexcept {
  OnMachine([&](M& m) { m.*Field = value.str(); });
}
int32_t ProgressInterval() noexcept {
  return OnMachine<int32_t>([](M& m) { return m.QuestProgressInterval; });
}
void SetProgressInterval(int32_t value) noexcept {
  OnMachine([&](M& m) { m.QuestProgressInterval = value; });
}

// ---------------------------------------------------------------------------
// Rows

using K = THandleKind;
using E = TXQueryObjectEvent;

const auto kRows = Places<1>({
    Row<&SaveRuntime>("procedure QueryMachineSaveRuntimeToParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&LoadRuntime>("procedure QueryMachineLoadRuntimeFromParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&Destroy>("procedure QueryMachineDestroy"),
    Row<&SaveFile<&M::SaveToFile>>("procedure QueryMachineSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadFromFile>>("procedure QueryMachineLoadFromParserFile(const fileName : String)"),
    Row<&SaveFile<&M::SaveCustomToFile>>("procedure QueryMachineCustomSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadCustomFromFile>>("procedure QueryMachineCustomLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&M::CustomLast>>("function QueryMachineCustomQueryLast : Integer"),
    Row<&ListGet<&M::CustomGet>>("function QueryMachineCustomQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&M::CustomDelete>>("procedure QueryMachineCustomQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&M::CustomDeleteLast>>("procedure QueryMachineCustomQueryDeleteLast"),
    Row<&ListCreate<&M::CustomCreate>>("function QueryMachineCustomQueryCreate(const id : String) : Integer"),
    Row<&ListClear<&M::CustomClear>>("procedure QueryMachineCustomQueriesClear"),
    Row<&ListCount<&M::CustomCount>>("function QueryMachineCustomQueriesCount : Integer"),
    Row<&StateMachineHandle>("function QueryMachineGetStateMachineHandle : Integer"),
    Row<&ExecuteState>("procedure QueryMachineExecuteState(const state : String; const execHandle : Integer; const "
                       "execEvent : String)",
                       HandleArg(K::Query, 1)),
    Row<&IsResultHandle>("function QueryMachineIsResultHandle(const handle : Integer) : Boolean", HandleArg(K::Query)),
    Row<&IsQueryHandle>("function QueryMachineIsQueryHandle(const handle : Integer) : Boolean", HandleArg(K::Query)),
    Row<&IsExecutedEvent>("function QueryMachineIsExecutedEvent : Boolean"),
    Row<&ExecutedHandle>("function QueryMachineGetExecutedHandle : Integer"),
    Row<&ExecutedEvent>("function QueryMachineGetExecutedEvent : String"),
    Row<&GetName<&M::OnInitial>>("function QueryMachineGetOnInitial : String"),
    Row<&SetName<&M::OnInitial>>("procedure QueryMachineSetOnInitial(const val : String)"),
    Row<&GetName<&M::OnAfterLoad>>("function QueryMachineGetOnAfterLoad : String"),
    Row<&SetName<&M::OnAfterLoad>>("procedure QueryMachineSetOnAfterLoad(const val : String)"),
    Row<&GetName<&M::OnBeforeSave>>("function QueryMachineGetOnBeforeSave : String"),
    Row<&SetName<&M::OnBeforeSave>>("procedure QueryMachineSetOnBeforeSave(const val : String)"),
    Row<&GetName<&M::CustomOnInitial>>("function QueryMachineGetCustomOnInitial : String"),
    Row<&SetName<&M::CustomOnInitial>>("procedure QueryMachineSetCustomOnInitial(const val : String)"),
    Row<&GetName<&M::CustomOnAfterLoad>>("function QueryMachineGetCustomOnAfterLoad : String"),
    Row<&SetName<&M::CustomOnAfterLoad>>("procedure QueryMachineSetCustomOnAfterLoad(const val : String)"),
    Row<&GetName<&M::CustomOnBeforeSave>>("function QueryMachineGetCustomOnBeforeSave : String"),
    Row<&SetName<&M::CustomOnBeforeSave>>("procedure QueryMachineSetCustomOnBeforeSave(const val : String)"),
    Row<&ListHandle<&M::Library>>("function QueryMachineGetQueriesHandle : Integer"),
    Row<&ListHandle<&M::CustomQueries>>("function QueryMachineGetCustomQueriesHandle : Integer"),
});

const auto kQuestRows = Places<172>({

    Row<&SaveFile<&M::SaveQuestsToFile>>("procedure QueryMachineQuestSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadQuestsFromFile>>("procedure QueryMachineQuestLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&M::QuestLast>>("function QueryMachineQuestQueryLast : Integer"),
    Row<&ListGet<&M::QuestGet>>("function QueryMachineQuestQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&M::QuestDelete>>("procedure QueryMachineQuestQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&M::QuestDeleteLast>>("procedure QueryMachineQuestQueryDeleteLast"),
    Row<&ListCreate<&M::QuestCreate>>("function QueryMachineQuestQueryCreate(const id : String) : Integer"),
    Row<&ListCreate<&M::QuestAddNew>>("function QueryMachineQuestQueryAddNew(const id : String) : Integer"),
    Row<&ListClear<&M::QuestClear>>("procedure QueryMachineQuestQueriesClear"),
    Row<&ListCount<&M::QuestCount>>("function QueryMachineQuestQueriesCount : Integer"),
    Row<&GetName<&M::QuestOnInitial>>("function QueryMachineGetQuestOnInitial : String"),
    Row<&SetName<&M::QuestOnInitial>>("procedure QueryMachineSetQuestOnInitial(const val : String)"),
    Row<&GetName<&M::QuestOnAfterLoad>>("function QueryMachineGetQuestOnAfterLoad : String"),
    Row<&SetName<&M::QuestOnAfterLoad>>("procedure QueryMachineSetQuestOnAfterLoad(const val : String)"),
    Row<&GetName<&M::QuestOnBeforeSave>>("function QueryMachineGetQuestOnBeforeSave : String"),
    Row<&SetName<&M::QuestOnBeforeSave>>("procedure QueryMachineSetQuestOnBeforeSave(const val : String)"),
    Row<&ListHandle<&M::QuestQueries>>("function QueryMachineGetQuestQueriesHandle : Integer"),
    Row<&GetName<&M::QuestOnProgress>>("function QueryMachineGetQuestOnProgress : String"),
    Row<&SetName<&M::QuestOnProgress>>("procedure QueryMachineSetQuestOnProgress(const val : String)"),
    Row<&ProgressInterval>("function QueryMachineGetQuestProgressInterval : Integer"),
    Row<&SetProgressInterval>("procedure QueryMachineSetQuestProgressInterval(const val : Integer)"),
    Row<&GetName<&M::QuestOnAfterBattle>>("function QueryMachineGetQuestOnAfterBattle : String"),
    Row<&SetName<&M::QuestOnAfterBattle>>("procedure QueryMachineSetQuestOnAfterBattle(const val : String)"),
    Row<&GetName<&M::QuestOnBeforeBattle>>("function QueryMachineGetQuestOnBeforeBattle : String"),
    Row<&SetName<&M::QuestOnBeforeBattle>>("procedure QueryMachineSetQuestOnBeforeBattle(const val : String)"),
    Row<&GetName<&M::QuestOnChangeArmy>>("function QueryMachineGetQuestOnChangeArmy : String"),
    Row<&SetName<&M::QuestOnChangeArmy>>("procedure QueryMachineSetQuestOnChangeArmy(const val : String)"),
    Row<&GetName<&M::QuestOnChangeInventory>>("function QueryMachineGetQuestOnChangeInventory : String"),
    Row<&SetName<&M::QuestOnChangeInventory>>("procedure QueryMachineSetQuestOnChangeInventory(const val : String)"),
    Row<&GetName<&M::QuestOnCollideObject>>("function QueryMachineGetQuestOnCollideObject : String"),
    Row<&SetName<&M::QuestOnCollideObject>>("procedure QueryMachineSetQuestOnCollideObject(const val : String)"),
    Row<&GetName<&M::QuestOnUncollideObject>>("function QueryMachineGetQuestOnUncollideObject : String"),
    Row<&SetName<&M::QuestOnUncollideObject>>("procedure QueryMachineSetQuestOnUncollideObject(const val : String)"),
    Row<&ExecuteNamed<&M::QuestOnAfterBattle, E::qoeNone>>("procedure QueryMachineExecuteQuestOnAfterBattle"),
    Row<&ExecuteNamed<&M::QuestOnBeforeBattle, E::qoeNone>>("procedure QueryMachineExecuteQuestOnBeforeBattle"),
    Row<&ExecuteNamed<&M::QuestOnChangeArmy, E::qoeNone>>("procedure QueryMachineExecuteQuestOnChangeArmy"),
    Row<&ExecuteNamed<&M::QuestOnChangeInventory, E::qoeNone>>("procedure QueryMachineExecuteQuestOnChangeInventory"),
    Row<&ExecuteNamed<&M::QuestOnCollideObject, E::qoeCollide>>("procedure QueryMachineExecuteQuestOnCollideObject"),
    Row<&ExecuteNamed<&M::QuestOnUncollideObject, E::qoeUncollide>>(
        "procedure QueryMachineExecuteQuestOnUncollideObject"),
});
static_assert(std::size(kRows) + std::size(kQuestRows) == 35 + 39, "the machine's places are 1 to 35 and 172 to 210");

}  // namespace

TApiTable QueryMachineRows() { return kRows; }
TApiTable QueryMachineQuestRows() { return kQuestRows; }
std::vector<TApiTable> QueryMachineTables() { return {QueryMachineRows(), QueryMachineQuestRows(), QueryItemRows()}; }

}  // namespace engine::scriptapi
