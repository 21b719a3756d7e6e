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

const TApiRow kRows[] = {
    Row<&SaveRuntime>(1,
                      "procedure QueryMachineSaveRuntimeToParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&LoadRuntime>(2,
                      "procedure QueryMachineLoadRuntimeFromParserFile(const fileName : String; states, variables, "
                      "queries, custom, quest : Boolean)"),
    Row<&Destroy>(3, "procedure QueryMachineDestroy"),
    Row<&SaveFile<&M::SaveToFile>>(4, "procedure QueryMachineSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadFromFile>>(5, "procedure QueryMachineLoadFromParserFile(const fileName : String)"),
    Row<&SaveFile<&M::SaveCustomToFile>>(6, "procedure QueryMachineCustomSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadCustomFromFile>>(7,
                                           "procedure QueryMachineCustomLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&M::CustomLast>>(8, "function QueryMachineCustomQueryLast : Integer"),
    Row<&ListGet<&M::CustomGet>>(9, "function QueryMachineCustomQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&M::CustomDelete>>(10, "procedure QueryMachineCustomQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&M::CustomDeleteLast>>(11, "procedure QueryMachineCustomQueryDeleteLast"),
    Row<&ListCreate<&M::CustomCreate>>(12, "function QueryMachineCustomQueryCreate(const id : String) : Integer"),
    Row<&ListClear<&M::CustomClear>>(13, "procedure QueryMachineCustomQueriesClear"),
    Row<&ListCount<&M::CustomCount>>(14, "function QueryMachineCustomQueriesCount : Integer"),
    Row<&StateMachineHandle>(15, "function QueryMachineGetStateMachineHandle : Integer"),
    Row<&ExecuteState>(16,
                       "procedure QueryMachineExecuteState(const state : String; const execHandle : Integer; const "
                       "execEvent : String)",
                       HandleArg(K::Query, 1)),
    Row<&IsResultHandle>(17, "function QueryMachineIsResultHandle(const handle : Integer) : Boolean",
                         HandleArg(K::Query)),
    Row<&IsQueryHandle>(18, "function QueryMachineIsQueryHandle(const handle : Integer) : Boolean",
                        HandleArg(K::Query)),
    Row<&IsExecutedEvent>(19, "function QueryMachineIsExecutedEvent : Boolean"),
    Row<&ExecutedHandle>(20, "function QueryMachineGetExecutedHandle : Integer"),
    Row<&ExecutedEvent>(21, "function QueryMachineGetExecutedEvent : String"),
    Row<&GetName<&M::OnInitial>>(22, "function QueryMachineGetOnInitial : String"),
    Row<&SetName<&M::OnInitial>>(23, "procedure QueryMachineSetOnInitial(const val : String)"),
    Row<&GetName<&M::OnAfterLoad>>(24, "function QueryMachineGetOnAfterLoad : String"),
    Row<&SetName<&M::OnAfterLoad>>(25, "procedure QueryMachineSetOnAfterLoad(const val : String)"),
    Row<&GetName<&M::OnBeforeSave>>(26, "function QueryMachineGetOnBeforeSave : String"),
    Row<&SetName<&M::OnBeforeSave>>(27, "procedure QueryMachineSetOnBeforeSave(const val : String)"),
    Row<&GetName<&M::CustomOnInitial>>(28, "function QueryMachineGetCustomOnInitial : String"),
    Row<&SetName<&M::CustomOnInitial>>(29, "procedure QueryMachineSetCustomOnInitial(const val : String)"),
    Row<&GetName<&M::CustomOnAfterLoad>>(30, "function QueryMachineGetCustomOnAfterLoad : String"),
    Row<&SetName<&M::CustomOnAfterLoad>>(31, "procedure QueryMachineSetCustomOnAfterLoad(const val : String)"),
    Row<&GetName<&M::CustomOnBeforeSave>>(32, "function QueryMachineGetCustomOnBeforeSave : String"),
    Row<&SetName<&M::CustomOnBeforeSave>>(33, "procedure QueryMachineSetCustomOnBeforeSave(const val : String)"),
    Row<&ListHandle<&M::Library>>(34, "function QueryMachineGetQueriesHandle : Integer"),
    Row<&ListHandle<&M::CustomQueries>>(35, "function QueryMachineGetCustomQueriesHandle : Integer"),

    Row<&SaveFile<&M::SaveQuestsToFile>>(172, "procedure QueryMachineQuestSaveToParserFile(const fileName : String)"),
    Row<&LoadFile<&M::LoadQuestsFromFile>>(173,
                                           "procedure QueryMachineQuestLoadFromParserFile(const fileName : String)"),
    Row<&ListLast<&M::QuestLast>>(174, "function QueryMachineQuestQueryLast : Integer"),
    Row<&ListGet<&M::QuestGet>>(175, "function QueryMachineQuestQueryGet(const id : String) : Integer"),
    Row<&ListDelete<&M::QuestDelete>>(176, "procedure QueryMachineQuestQueryDelete(const id : String)"),
    Row<&ListDeleteLast<&M::QuestDeleteLast>>(177, "procedure QueryMachineQuestQueryDeleteLast"),
    Row<&ListCreate<&M::QuestCreate>>(178, "function QueryMachineQuestQueryCreate(const id : String) : Integer"),
    Row<&ListCreate<&M::QuestAddNew>>(179, "function QueryMachineQuestQueryAddNew(const id : String) : Integer"),
    Row<&ListClear<&M::QuestClear>>(180, "procedure QueryMachineQuestQueriesClear"),
    Row<&ListCount<&M::QuestCount>>(181, "function QueryMachineQuestQueriesCount : Integer"),
    Row<&GetName<&M::QuestOnInitial>>(182, "function QueryMachineGetQuestOnInitial : String"),
    Row<&SetName<&M::QuestOnInitial>>(183, "procedure QueryMachineSetQuestOnInitial(const val : String)"),
    Row<&GetName<&M::QuestOnAfterLoad>>(184, "function QueryMachineGetQuestOnAfterLoad : String"),
    Row<&SetName<&M::QuestOnAfterLoad>>(185, "procedure QueryMachineSetQuestOnAfterLoad(const val : String)"),
    Row<&GetName<&M::QuestOnBeforeSave>>(186, "function QueryMachineGetQuestOnBeforeSave : String"),
    Row<&SetName<&M::QuestOnBeforeSave>>(187, "procedure QueryMachineSetQuestOnBeforeSave(const val : String)"),
    Row<&ListHandle<&M::QuestQueries>>(188, "function QueryMachineGetQuestQueriesHandle : Integer"),
    Row<&GetName<&M::QuestOnProgress>>(189, "function QueryMachineGetQuestOnProgress : String"),
    Row<&SetName<&M::QuestOnProgress>>(190, "procedure QueryMachineSetQuestOnProgress(const val : String)"),
    Row<&ProgressInterval>(191, "function QueryMachineGetQuestProgressInterval : Integer"),
    Row<&SetProgressInterval>(192, "procedure QueryMachineSetQuestProgressInterval(const val : Integer)"),
    Row<&GetName<&M::QuestOnAfterBattle>>(193, "function QueryMachineGetQuestOnAfterBattle : String"),
    Row<&SetName<&M::QuestOnAfterBattle>>(194, "procedure QueryMachineSetQuestOnAfterBattle(const val : String)"),
    Row<&GetName<&M::QuestOnBeforeBattle>>(195, "function QueryMachineGetQuestOnBeforeBattle : String"),
    Row<&SetName<&M::QuestOnBeforeBattle>>(196, "procedure QueryMachineSetQuestOnBeforeBattle(const val : String)"),
    Row<&GetName<&M::QuestOnChangeArmy>>(197, "function QueryMachineGetQuestOnChangeArmy : String"),
    Row<&SetName<&M::QuestOnChangeArmy>>(198, "procedure QueryMachineSetQuestOnChangeArmy(const val : String)"),
    Row<&GetName<&M::QuestOnChangeInventory>>(199, "function QueryMachineGetQuestOnChangeInventory : String"),
    Row<&SetName<&M::QuestOnChangeInventory>>(200,
                                              "procedure QueryMachineSetQuestOnChangeInventory(const val : String)"),
    Row<&GetName<&M::QuestOnCollideObject>>(201, "function QueryMachineGetQuestOnCollideObject : String"),
    Row<&SetName<&M::QuestOnCollideObject>>(202, "procedure QueryMachineSetQuestOnCollideObject(const val : String)"),
    Row<&GetName<&M::QuestOnUncollideObject>>(203, "function QueryMachineGetQuestOnUncollideObject : String"),
    Row<&SetName<&M::QuestOnUncollideObject>>(204,
                                              "procedure QueryMachineSetQuestOnUncollideObject(const val : String)"),
    Row<&ExecuteNamed<&M::QuestOnAfterBattle, E::qoeNone>>(205, "procedure QueryMachineExecuteQuestOnAfterBattle"),
    Row<&ExecuteNamed<&M::QuestOnBeforeBattle, E::qoeNone>>(206, "procedure QueryMachineExecuteQuestOnBeforeBattle"),
    Row<&ExecuteNamed<&M::QuestOnChangeArmy, E::qoeNone>>(207, "procedure QueryMachineExecuteQuestOnChangeArmy"),
    Row<&ExecuteNamed<&M::QuestOnChangeInventory, E::qoeNone>>(208,
                                                               "procedure QueryMachineExecuteQuestOnChangeInventory"),
    Row<&ExecuteNamed<&M::QuestOnCollideObject, E::qoeCollide>>(209,
                                                                "procedure QueryMachineExecuteQuestOnCollideObject"),
    Row<&ExecuteNamed<&M::QuestOnUncollideObject, E::qoeUncollide>>(
        210, "procedure QueryMachineExecuteQuestOnUncollideObject"),
};
static_assert(std::size(kRows) == 35 + 39, "the machine's places are 1 to 35 and 172 to 210");

}  // namespace

TApiTable QueryMachineRows() { return kRows; }
std::vector<TApiTable> QueryMachineTables() { return {QueryMachineRows(), QueryItemRows()}; }

}  // namespace engine::scriptapi
