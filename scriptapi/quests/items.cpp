// Query lists, queries, result lists and results by handle: adding,
// inserting, finding and freeing items, copies, the states run on their
// events, and every field.
//
// Sections: helpers | query lists | queries | result lists | results | rows
#include <type_traits>

#include "content/tables/texttables.h"
#include "project/managers/questqueries.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/resource.h"
#include "scriptapi/parser/parser.h"
#include "scriptapi/quests/quests.h"

namespace engine::scriptapi {

namespace {

// ---------------------------------------------------------------------------
// Helpers

using E = TXQueryObjectEvent;

int32_t HandleOf(const TXQuery* query) { return query ? query->ScriptId.Handle() : 0; }
int32_t HandleOf(const TXResult* result) { return result ? result->ScriptId.Handle() : 0; }

// An item of the quest machine by its class, through that kind's resolver.
template <class T>
T* QuestItem(int32_t handle) {
  if constexpr (std::is_same_v<T, TXQueries>)
    return CheckQueriesHandle(handle);
  else if constexpr (std::is_same_v<T, TXQuery>)
    return CheckQueryHandle(handle);
  else if constexpr (std::is_same_v<T, TXResults>)
    return CheckResultsHandle(handle);
  else
    return CheckResultHandle(handle);
}

template <class T, class R = void, class F>
R On(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  return Act<R>(QuestItem<T>(handle), std::forward<F>(body), stated);
}

// A field of T: String fields through the String slot, the others by
// value; a failed handle gives Fail (0, False, 0.0, "" or the row's own).
template <class T, auto Field, int32_t Fail = 0>
auto Get(int32_t handle) noexcept {
  using V = typename MemberValue<decltype(Field)>::type;
  return On<T, V>(
      handle, [](T& item) { return item.*Field; }, Fail);
}
template <class T, std::string T::*Field>
void GetText(TScriptString* result, int32_t handle) noexcept {
  ActText(result, QuestItem<T>(handle), [](T& item) { return item.*Field; });
}
template <class T, auto Field, class V = typename MemberValue<decltype(Field)>::type>
void Set(int32_t handle, ArgOf<V> value) noexcept {
  On<T>(handle, [&](T& item) { item.*Field = FromArg<V>(value); });
}
template <class T, std::string T::*Field>
void SetText(int32_t handle, TScriptStringRef value) noexcept {
  On<T>(handle, [&](T& item) { item.*Field = value.str(); });
}

// The text of an item's locale key, looked up in the tables of the bound
// project's resource (empty without them).
template <class T>
std::string LocaleText(T& item, const std::string& key) {
  TXLocaleTableList* tables = ScriptLocaleTables();
  return tables ? tables->GetTableText(item.Table, key, false) : std::string();
}

// Runs state with the item as executed handle and the event by value name.
template <class T>
void ExecuteState(int32_t handle, TScriptStringRef state, TScriptStringRef execEvent) noexcept {
  On<T>(handle, [&](T& item) { item.ExecuteState(state.str(), EnumFromName(execEvent.view(), E::qoeNone)); });
}
template <class T, void (T::*Step)()>
void Do(int32_t handle) noexcept {
  On<T>(handle, [](T& item) { (item.*Step)(); });
}
template <class T>
int32_t CustomParser(int32_t handle) noexcept {
  return On<T, int32_t>(handle, [](T& item) { return ParserHandle(item.Custom.get()); });
}

// ---------------------------------------------------------------------------
// Lists: the same operations on query lists and result lists. Insert
// refuses an index outside 0..count (0, nothing inserted).

template <class L>
int32_t ListAdd(int32_t handle) noexcept {
  return On<L, int32_t>(handle, [](L& list) { return HandleOf(list.Add()); });
}
template <class L>
void ListDelete(int32_t handle, int32_t index) noexcept {
  On<L>(handle, [&](L& list) { list.Delete(index); });
}
template <class L>
int32_t ListInsert(int32_t handle, int32_t index) noexcept {
  return On<L, int32_t>(
      handle, [&](L& list) { return index >= 0 && index <= list.Count() ? HandleOf(list.Insert(index)) : 0; });
}
template <class L, class T>
int32_t ListRemove(int32_t handle, int32_t itemHandle) noexcept {
  return On<L, int32_t>(
      handle,
      [&](L& list) {
        T* item = QuestItem<T>(itemHandle);
        return item ? list.Remove(item) : -1;
      },
      -1);
}
template <class L>
int32_t ListCount(int32_t handle) noexcept {
  return On<L, int32_t>(handle, [](L& list) { return list.Count(); });
}
template <class L>
void ListClear(int32_t handle) noexcept {
  On<L>(handle, [](L& list) { list.Clear(); });
}
template <class L, class T>
int32_t ListIndexOf(int32_t handle, int32_t itemHandle) noexcept {
  return On<L, int32_t>(
      handle,
      [&](L& list) {
        T* item = QuestItem<T>(itemHandle);
        return item ? list.IndexOf(item) : -1;
      },
      -1);
}
template <class L>
int32_t ListIndexOfID(int32_t handle, TScriptStringRef id) noexcept {
  return On<L, int32_t>(
      handle, [&](L& list) { return list.IndexOfID(id.view()); }, -1);
}
template <class L>
int32_t ListGetAt(int32_t handle, int32_t index) noexcept {
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetAt(index)); });
}
template <class L>
int32_t ListGetByID(int32_t handle, TScriptStringRef id) noexcept {
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetByID(id.view())); });
}
template <class L>
int32_t ListGetOrAdd(int32_t handle, TScriptStringRef id) noexcept {
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetOrAddByID(id.str())); });
}

// ---------------------------------------------------------------------------
// Query lists and queries

using Qs = TXQueries;
using Q = TXQuery;

int32_t QueryList(int32_t handle) noexcept {
  return On<Q, int32_t>(handle, [](Q& q) { return q.Owner() ? q.Owner()->ScriptId.Handle() : 0; });
}
// A failed source changes nothing.
void QueryAssign(int32_t handle, int32_t source) noexcept {
  On<Q>(handle, [&](Q& q) { q.Assign(CheckQueryHandle(source)); });
}
int32_t QueryResults(int32_t handle) noexcept {
  return On<Q, int32_t>(handle, [](Q& q) { return q.Results->ScriptId.Handle(); });
}
void QueryKeyValue(TScriptString* result, int32_t handle) noexcept {
  ActText(result, CheckQueryHandle(handle), [](Q& q) { return LocaleText(q, q.Key); });
}
void QueryCaptionValue(TScriptString* result, int32_t handle) noexcept {
  ActText(result, CheckQueryHandle(handle), [](Q& q) { return LocaleText(q, q.Caption); });
}

// ---------------------------------------------------------------------------
// Result lists and results

using Rs = TXResults;
using R = TXResult;

int32_t ResultsQuery(int32_t handle) noexcept {
  return On<Rs, int32_t>(handle, [](Rs& list) { return HandleOf(list.Query()); });
}
void ResultsAssign(int32_t handle, int32_t source) noexcept {
  On<Rs>(handle, [&](Rs& list) {
    if (Rs* from = CheckResultsHandle(source)) list.Assign(from);
  });
}
int32_t ResultList(int32_t handle) noexcept {
  return On<R, int32_t>(handle, [](R& r) { return r.Owner() ? r.Owner()->ScriptId.Handle() : 0; });
}
int32_t ResultQuery(int32_t handle) noexcept {
  return On<R, int32_t>(handle, [](R& r) { return HandleOf(r.GetQuery()); });
}
void ResultAssign(int32_t handle, int32_t source) noexcept {
  On<R>(handle, [&](R& r) { r.Assign(CheckResultHandle(source)); });
}
void ResultKeyValue(TScriptString* result, int32_t handle) noexcept {
  ActText(result, CheckResultHandle(handle), [](R& r) { return LocaleText(r, r.Key); });
}

// ---------------------------------------------------------------------------
// Rows

using K = THandleKind;
constexpr TApiFailure kHandle = HandleArg(K::Query);
constexpr TApiFailure kMinusOne = HandleArg(K::Query, -1, TVarsOnFailure::Left);
constexpr TApiFailure kTrue = HandleArg(K::Query, 1, TVarsOnFailure::Left);

const TApiRow kRows[] = {
    // Query lists
    Row<&ListAdd<Qs>>(36, "function QueryMachineQueriesAdd(const queriesHandle : Integer) : Integer", kHandle),
    Row<&ListDelete<Qs>>(37, "procedure QueryMachineQueriesDelete(const queriesHandle, index : Integer)", kHandle),
    Row<&ListInsert<Qs>>(38, "function QueryMachineQueriesInsert(const queriesHandle, index : Integer) : Integer",
                         kHandle),
    Row<&ListRemove<Qs, Q>>(
        39, "function QueryMachineQueriesRemove(const queriesHandle, queryHandle : Integer) : Integer", kMinusOne),
    Row<&ListCount<Qs>>(40, "function QueryMachineQueriesCount(const queriesHandle : Integer) : Integer", kHandle),
    Row<&ListClear<Qs>>(41, "procedure QueryMachineQueriesClear(const queriesHandle : Integer)", kHandle),
    Row<&ListIndexOf<Qs, Q>>(
        42, "function QueryMachineQueriesIndexOfByHandle(const queriesHandle, queryHandle : Integer) : Integer",
        kMinusOne),
    Row<&ListIndexOfID<Qs>>(
        43, "function QueryMachineQueriesIndexOfByID(const queriesHandle : Integer; const cID : String) : Integer",
        kMinusOne),
    Row<&ListGetAt<Qs>>(44, "function QueryMachineQueriesGetByIndex(const queriesHandle, index : Integer) : Integer",
                        kHandle),
    Row<&ListGetByID<Qs>>(
        45, "function QueryMachineQueriesGetByID(const queriesHandle : Integer; const cID : String) : Integer",
        kHandle),
    Row<&ListGetOrAdd<Qs>>(
        46, "function QueryMachineQueriesGetOrAddByID(const queriesHandle : Integer; const cID : String) : Integer",
        kHandle),

    // Queries
    Row<&QueryList>(47, "function QueryMachineQueryGetQueries(const queryHandle : Integer) : Integer", kHandle),
    Row<&QueryAssign>(48, "procedure QueryMachineQueryAssign(const queryHandle, sourceQueryHandle : Integer)", kHandle),
    Row<&ExecuteState<Q>>(49,
                          "procedure QueryMachineQueryExecuteState(const queryHandle : Integer; const state : String; "
                          "const execEvent : String)",
                          kHandle),
    Row<&Do<Q, &Q::DoCreate>>(50, "procedure QueryMachineQueryDoCreateExecute(const queryHandle : Integer)", kHandle),
    Row<&Do<Q, &Q::DoParser>>(51, "procedure QueryMachineQueryDoParserExecute(const queryHandle : Integer)", kHandle),
    Row<&Do<Q, &Q::DoClose>>(52, "procedure QueryMachineQueryDoCloseExecute(const queryHandle : Integer)", kHandle),
    Row<&Do<Q, &Q::DoProgress>>(53, "procedure QueryMachineQueryDoProgressExecute(const queryHandle : Integer)",
                                kHandle),
    Row<&QueryResults>(54, "function QueryMachineQueryGetResults(const queryHandle : Integer) : Integer", kHandle),
    Row<&GetText<Q, &Q::ID>>(55, "function QueryMachineQueryGetID(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<Q, &Q::ID>>(56, "procedure QueryMachineQuerySetID(const queryHandle : Integer; const cID : String)",
                             kHandle),
    Row<&GetText<Q, &Q::Table>>(57, "function QueryMachineQueryGetTable(const queryHandle : Integer) : String",
                                kHandle),
    Row<&SetText<Q, &Q::Table>>(
        58, "procedure QueryMachineQuerySetTable(const queryHandle : Integer; const table : String)", kHandle),
    Row<&GetText<Q, &Q::Key>>(59, "function QueryMachineQueryGetKey(const queryHandle : Integer) : String", kHandle),
    Row<&QueryKeyValue>(60, "function QueryMachineQueryGetKeyValue(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<Q, &Q::Key>>(61, "procedure QueryMachineQuerySetKey(const queryHandle : Integer; const key : String)",
                              kHandle),
    Row<&Get<Q, &Q::Clear, 1>>(62, "function QueryMachineQueryGetClear(const queryHandle : Integer) : Boolean)", kTrue),
    Row<&Set<Q, &Q::Clear>>(
        63, "procedure QueryMachineQuerySetClear(const queryHandle : Integer; const clear : Boolean)", kHandle),
    Row<&Get<Q, &Q::History, 1>>(64, "function QueryMachineQueryGetHistory(const queryHandle : Integer) : Boolean)",
                                 kTrue),
    Row<&Set<Q, &Q::History>>(
        65, "procedure QueryMachineQuerySetHistory(const queryHandle : Integer; const history : Boolean)", kHandle),
    Row<&GetText<Q, &Q::Icon>>(66, "function QueryMachineQueryGetIcon(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<Q, &Q::Icon>>(
        67, "procedure QueryMachineQuerySetIcon(const queryHandle : Integer; const icon : String)", kHandle),
    Row<&GetText<Q, &Q::Style>>(68, "function QueryMachineQueryGetStyle(const queryHandle : Integer) : String",
                                kHandle),
    Row<&SetText<Q, &Q::Style>>(
        69, "procedure QueryMachineQuerySetStyle(const queryHandle : Integer; const style : String)", kHandle),
    Row<&GetText<Q, &Q::Caption>>(70, "function QueryMachineQueryGetCaption(const queryHandle : Integer) : String",
                                  kHandle),
    Row<&QueryCaptionValue>(71, "function QueryMachineQueryGetCaptionValue(const queryHandle : Integer) : String",
                            kHandle),
    Row<&SetText<Q, &Q::Caption>>(
        72, "procedure QueryMachineQuerySetCaption(const queryHandle : Integer; const caption : String)", kHandle),
    Row<&GetText<Q, &Q::BackgroundImage>>(
        73, "function QueryMachineQueryGetBackgroundImage(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<Q, &Q::BackgroundImage>>(
        74,
        "procedure QueryMachineQuerySetBackgroundImage(const queryHandle : Integer; const backgroundImage : String)",
        kHandle),
    Row<&Get<Q, &Q::Priority>>(75, "function QueryMachineQueryGetPriority(const queryHandle : Integer) : Integer",
                               kHandle),
    Row<&Set<Q, &Q::Priority>>(
        76, "procedure QueryMachineQuerySetPriority(const queryHandle : Integer; const priority : Integer)", kHandle),
    Row<&GetText<Q, &Q::OnCreate>>(77, "function QueryMachineQueryGetOnCreate(const queryHandle : Integer) : String",
                                   kHandle),
    Row<&SetText<Q, &Q::OnCreate>>(
        78, "procedure QueryMachineQuerySetOnCreate(const queryHandle : Integer; const onCreate : String)", kHandle),
    Row<&GetText<Q, &Q::OnParser>>(79, "function QueryMachineQueryGetOnParser(const queryHandle : Integer) : String",
                                   kHandle),
    Row<&SetText<Q, &Q::OnParser>>(
        80, "procedure QueryMachineQuerySetOnParser(const queryHandle : Integer; const onParser : String)", kHandle),
    Row<&GetText<Q, &Q::OnClose>>(81, "function QueryMachineQueryGetOnClose(const queryHandle : Integer) : String",
                                  kHandle),
    Row<&SetText<Q, &Q::OnClose>>(
        82, "procedure QueryMachineQuerySetOnClose(const queryHandle : Integer; const onClose : String)", kHandle),
    Row<&GetText<Q, &Q::OnProgress>>(
        83, "function QueryMachineQueryGetOnProgress(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<Q, &Q::OnProgress>>(
        84, "procedure QueryMachineQuerySetOnProgress(const queryHandle : Integer; const onProgress : String)",
        kHandle),
    Row<&Get<Q, &Q::Enable>>(85, "function QueryMachineQueryGetEnable(const queryHandle : Integer) : Boolean", kHandle),
    Row<&Set<Q, &Q::Enable>>(
        86, "procedure QueryMachineQuerySetEnable(const queryHandle : Integer; const enable : Boolean)", kHandle),
    Row<&Get<Q, &Q::Visible>>(87, "function QueryMachineQueryGetVisible(const queryHandle : Integer) : Boolean",
                              kHandle),
    Row<&Set<Q, &Q::Visible>>(
        88, "procedure QueryMachineQuerySetVisible(const queryHandle : Integer; const visible : Boolean)", kHandle),
    Row<&Get<Q, &Q::Unique>>(89, "function QueryMachineQueryGetUnique(const queryHandle : Integer) : Boolean", kHandle),
    Row<&Set<Q, &Q::Unique>>(
        90, "procedure QueryMachineQuerySetUnique(const queryHandle : Integer; const unique : Boolean)", kHandle),
    Row<&Get<Q, &Q::UniqueEnable>>(
        91, "function QueryMachineQueryGetUniqueEnable(const queryHandle : Integer) : Boolean", kHandle),
    Row<&Set<Q, &Q::UniqueEnable>>(
        92, "procedure QueryMachineQuerySetUniqueEnable(const queryHandle : Integer; const uniqueEnable : Boolean)",
        kHandle),
    Row<&CustomParser<Q>>(93, "function QueryMachineQueryGetCustomParserHandle(const queryHandle : Integer) : Integer",
                          kHandle),

    // Result lists
    Row<&ResultsQuery>(94, "function QueryMachineResultsGetQuery(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ResultsAssign>(95, "procedure QueryMachineResultsAssign(const resultsHandle, sourceResultsHandle : Integer)",
                        kHandle),
    Row<&ListAdd<Rs>>(96, "function QueryMachineResultsAdd(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ListDelete<Rs>>(97, "procedure QueryMachineResultsDelete(const resultsHandle, index : Integer)", kHandle),
    Row<&ListInsert<Rs>>(98, "function QueryMachineResultsInsert(const resultsHandle, index : Integer) : Integer",
                         kHandle),
    Row<&ListRemove<Rs, R>>(
        99, "function QueryMachineResultsRemove(const resultsHandle, resultHandle : Integer) : Integer", kMinusOne),
    Row<&ListCount<Rs>>(100, "function QueryMachineResultsCount(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ListClear<Rs>>(101, "procedure QueryMachineResultsClear(const resultsHandle : Integer)", kHandle),
    Row<&ListIndexOf<Rs, R>>(
        102, "function QueryMachineResultsIndexOfByHandle(const resultsHandle, resultHandle : Integer) : Integer",
        kMinusOne),
    Row<&ListIndexOfID<Rs>>(
        103, "function QueryMachineResultsIndexOfByID(const resultsHandle : Integer; const cID : String) : Integer",
        kMinusOne),
    Row<&ListGetAt<Rs>>(104, "function QueryMachineResultsGetByIndex(const resultsHandle, index : Integer) : Integer",
                        kHandle),
    Row<&ListGetByID<Rs>>(
        105, "function QueryMachineResultsGetByID(const resultsHandle : Integer; const cID : String) : Integer",
        kHandle),
    Row<&ListGetOrAdd<Rs>>(
        106, "function QueryMachineResultsGetOrAddByID(const resultsHandle : Integer; const cID : String) : Integer",
        kHandle),

    // Results
    Row<&ResultList>(107, "function QueryMachineResultGetResults(const resultHandle : Integer) : Integer", kHandle),
    Row<&ResultQuery>(108, "function QueryMachineResultGetQuery(const resultHandle : Integer) : Integer", kHandle),
    Row<&ResultAssign>(109, "procedure QueryMachineResultAssign(const resultHandle, sourceResultHandle : Integer)",
                       kHandle),
    Row<&ExecuteState<R>>(110,
                          "procedure QueryMachineResultExecuteState(const resultHandle : Integer; const state : "
                          "String; const execEvent : String)",
                          kHandle),
    Row<&Do<R, &R::DoParser>>(111, "procedure QueryMachineResultDoParserExecute(const resultHandle : Integer)",
                              kHandle),
    Row<&Do<R, &R::DoCreate>>(112, "procedure QueryMachineResultDoCreateExecute(const resultHandle : Integer)",
                              kHandle),
    Row<&Do<R, &R::DoSelect>>(113, "procedure QueryMachineResultDoSelectExecute(const resultHandle : Integer)",
                              kHandle),
    Row<&Do<R, &R::DoTargetCollide>>(
        114, "procedure QueryMachineResultDoTargetCollideExecute(const resultHandle : Integer)", kHandle),
    Row<&Do<R, &R::DoTargetUncollide>>(
        115, "procedure QueryMachineResultDoTargetUncollideExecute(const resultHandle : Integer)", kHandle),
    Row<&GetText<R, &R::ID>>(116, "function QueryMachineResultGetID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::ID>>(117, "procedure QueryMachineResultSetID(const resultHandle : Integer; const cID : String)",
                             kHandle),
    Row<&GetText<R, &R::Table>>(118, "function QueryMachineResultGetTable(const resultHandle : Integer) : String",
                                kHandle),
    Row<&SetText<R, &R::Table>>(
        119, "procedure QueryMachineResultSetTable(const resultHandle : Integer; const table : String)", kHandle),
    Row<&GetText<R, &R::Key>>(120, "function QueryMachineResultGetKey(const resultHandle : Integer) : String", kHandle),
    Row<&ResultKeyValue>(121, "function QueryMachineResultGetKeyValue(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::Key>>(
        122, "procedure QueryMachineResultSetKey(const resultHandle : Integer; const key : String)", kHandle),
    Row<&Get<R, &R::Enable>>(123, "function QueryMachineResultGetEnable(const resultHandle : Integer) : Boolean",
                             kHandle),
    Row<&Set<R, &R::Enable>>(
        124, "procedure QueryMachineResultSetEnable(const resultHandle : Integer; const enable : Boolean)", kHandle),
    Row<&Get<R, &R::Visible>>(125, "function QueryMachineResultGetVisible(const resultHandle : Integer) : Boolean",
                              kHandle),
    Row<&Set<R, &R::Visible>>(
        126, "procedure QueryMachineResultSetVisible(const resultHandle : Integer; const visible : Boolean)", kHandle),
    Row<&GetText<R, &R::NextQuery>>(
        127, "function QueryMachineResultGetNextQuery(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::NextQuery>>(
        128, "procedure QueryMachineResultSetNextQuery(const resultHandle : Integer; const nextQuery : String)",
        kHandle),
    Row<&GetText<R, &R::Icon>>(129, "function QueryMachineResultGetIcon(const resultHandle : Integer) : String",
                               kHandle),
    Row<&SetText<R, &R::Icon>>(
        130, "procedure QueryMachineResultSetIcon(const resultHandle : Integer; const icon : String)", kHandle),
    Row<&GetText<R, &R::Style>>(131, "function QueryMachineResultGetStyle(const resultHandle : Integer) : String",
                                kHandle),
    Row<&SetText<R, &R::Style>>(
        132, "procedure QueryMachineResultSetStyle(const resultHandle : Integer; const style : String)", kHandle),
    Row<&GetText<R, &R::OnParser>>(133, "function QueryMachineResultGetOnParser(const resultHandle : Integer) : String",
                                   kHandle),
    Row<&SetText<R, &R::OnParser>>(
        134, "procedure QueryMachineResultSetOnParser(const resultHandle : Integer; const onParser : String)", kHandle),
    Row<&GetText<R, &R::OnCreate>>(135, "function QueryMachineResultGetOnCreate(const resultHandle : Integer) : String",
                                   kHandle),
    Row<&SetText<R, &R::OnCreate>>(
        136, "procedure QueryMachineResultSetOnCreate(const resultHandle : Integer; const onCreate : String)", kHandle),
    Row<&GetText<R, &R::OnSelect>>(137, "function QueryMachineResultGetOnSelect(const resultHandle : Integer) : String",
                                   kHandle),
    Row<&SetText<R, &R::OnSelect>>(
        138, "procedure QueryMachineResultSetOnSelect(const resultHandle : Integer; const onSelect : String)", kHandle),
    Row<&Get<R, &R::TagInteger>>(
        139, "function QueryMachineResultGetTagInteger(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<R, &R::TagInteger>>(
        140, "procedure QueryMachineResultSetTagInteger(const resultHandle : Integer; const tagInteger : Integer)",
        kHandle),
    Row<&GetText<R, &R::TagString>>(
        141, "function QueryMachineResultGetTagString(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TagString>>(
        142, "procedure QueryMachineResultSetTagString(const resultHandle : Integer; const tagString : String)",
        kHandle),
    Row<&Get<R, &R::TagFloat>>(143, "function QueryMachineResultGetTagFloat(const resultHandle : Integer) : Float",
                               kHandle),
    Row<&Set<R, &R::TagFloat>>(
        144, "procedure QueryMachineResultSetTagFloat(const resultHandle : Integer; const tagFloat : Float)", kHandle),
    Row<&GetText<R, &R::TargetObject>>(
        145, "function QueryMachineResultGetTargetObject(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetObject>>(
        146, "procedure QueryMachineResultSetTargetObject(const resultHandle : Integer; const targetObject : String)",
        kHandle),
    Row<&Get<R, &R::TargetUniqID>>(
        147, "function QueryMachineResultGetTargetUniqID(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<R, &R::TargetUniqID>>(
        148, "procedure QueryMachineResultSetTargetUniqID(const resultHandle : Integer; const targetUniqID : Integer)",
        kHandle),
    Row<&GetText<R, &R::TargetPlayerName>>(
        149, "function QueryMachineResultGetTargetPlayerName(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetPlayerName>>(150,
                                           "procedure QueryMachineResultSetTargetPlayerName(const resultHandle : "
                                           "Integer; const targetPlayerName : String)",
                                           kHandle),
    Row<&GetText<R, &R::TargetCustomName>>(
        151, "function QueryMachineResultGetTargetCustomName(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetCustomName>>(152,
                                           "procedure QueryMachineResultSetTargetCustomName(const resultHandle : "
                                           "Integer; const targetCustomName : String)",
                                           kHandle),
    Row<&GetText<R, &R::TargetQueryID>>(
        153, "function QueryMachineResultGetTargetQueryID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetQueryID>>(
        154, "procedure QueryMachineResultSetTargetQueryID(const resultHandle : Integer; const targetQueryID : String)",
        kHandle),
    Row<&Get<R, &R::TargetMarkerID>>(
        155, "function QueryMachineResultGetTargetMarkerID(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<R, &R::TargetMarkerID>>(
        156,
        "procedure QueryMachineResultSetTargetMarkerID(const resultHandle : Integer; const targetMarkerID : Integer)",
        kHandle),
    Row<&Get<R, &R::TargetDoCollide>>(
        157, "function QueryMachineResultGetTargetDoCollide(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<R, &R::TargetDoCollide>>(158,
                                      "procedure QueryMachineResultSetTargetDoCollide(const resultHandle : Integer; "
                                      "const targetDoCollide : Boolean)",
                                      kHandle),
    Row<&Get<R, &R::TargetDoUncollide>>(
        159, "function QueryMachineResultGetTargetDoUncollide(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<R, &R::TargetDoUncollide>>(160,
                                        "procedure QueryMachineResultSetTargetDoUncollide(const resultHandle : "
                                        "Integer; const targetDoUncollide : Boolean)",
                                        kHandle),
    Row<&GetText<R, &R::TargetOnCollide>>(
        161, "function QueryMachineResultGetTargetOnCollide(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetOnCollide>>(162,
                                          "procedure QueryMachineResultSetTargetOnCollide(const resultHandle : "
                                          "Integer; const targetOnCollide : String)",
                                          kHandle),
    Row<&GetText<R, &R::TargetOnUncollide>>(
        163, "function QueryMachineResultGetTargetOnUncollide(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::TargetOnUncollide>>(164,
                                            "procedure QueryMachineResultSetTargetOnUncollide(const resultHandle : "
                                            "Integer; const targetOnUncollide : String)",
                                            kHandle),
    Row<&GetText<R, &R::DisableQueryID>>(
        165, "function QueryMachineResultGetDisableQueryID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::DisableQueryID>>(
        166, "procedure QueryMachineResultSetDisableQueryID(const resultHandle : Integer; const val : String)",
        kHandle),
    Row<&GetText<R, &R::DisableResultID>>(
        167, "function QueryMachineResultGetDisableResultID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::DisableResultID>>(
        168, "procedure QueryMachineResultSetDisableResultID(const resultHandle : Integer; const val : String)",
        kHandle),
    Row<&GetText<R, &R::NextResultID>>(
        169, "function QueryMachineResultGetNextResultID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<R, &R::NextResultID>>(
        170, "procedure QueryMachineResultSetNextResultID(const resultHandle : Integer; const val : String)", kHandle),
    Row<&CustomParser<R>>(
        171, "function QueryMachineResultGetCustomParserHandle(const resultHandle : Integer) : Integer", kHandle),
};
static_assert(std::size(kRows) == 136, "the items' places are 36 to 171");

}  // namespace

TApiTable QueryItemRows() { return kRows; }

}  // namespace engine::scriptapi
