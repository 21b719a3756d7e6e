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

namespace quests_items {
namespace {

// ---------------------------------------------------------------------------
// Helpers

int32_t HandleOf(const TXQuery* query) { return query ? query->ScriptId.Handle() : 0; }
// Null becomes 0, the handle for "no item", so the answers of Add, Insert, GetAt and GetByID can
// be passed in without a test. The two overloads cover queries and results; the lists' own handles
// are read from ScriptId where needed.
int32_t HandleOf(const TXResult* result) { return result ? result->ScriptId.Handle() : 0; }

// An item of the quest machine by its class, through that kind's resolver.
template <class T>
T* QuestItem(int32_t handle) {
  // The branches return pointers to different classes, so the choice must be made with if
  // constexpr: a plain if would have to compile all four returns for one T. The last branch takes
  // whatever is left, and a class other than TXResult would normally fail to compile there.
  if constexpr (std::is_same_v<T, TXQueries>)
    return CheckQueriesHandle(handle);
  else if constexpr (std::is_same_v<T, TXQuery>)
    return CheckQueryHandle(handle);
  else if constexpr (std::is_same_v<T, TXResults>)
    return CheckResultsHandle(handle);
  else
    return CheckResultHandle(handle);
}

// The common way into an item by handle: resolve it as a T, run body on it, or answer stated when
// the handle fails. R is named by the caller, as it cannot be deduced, and is void for rows
// without an answer.
template <class T, class R = void, class F>
R On(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  // The handle is resolved again on each call and the pointer lives only for this one, so an item
  // freed between two script calls is met as a failed handle and not as an old pointer.
  return Act<R>(QuestItem<T>(handle), std::forward<F>(body), stated);
}

// A field of T: String fields through the String slot, the others by
// value; a failed handle gives Fail (0, False, 0.0, "" or the row's own).
template <class T, auto Field, int32_t Fail = 0>
auto Get(int32_t handle) noexcept {
  using Value = typename MemberValue<decltype(Field)>::type;
  // The lambda returns the field by value, so the script gets a copy. Value comes from the member
  // pointer itself, which lets a row name just the class and the field: &TXQuery::Priority makes
  // this an integer getter.
  return On<T, Value>(
      handle, [](T& item) { return item.*Field; }, Fail);
}
// Takes only std::string members, so naming a number or flag here is a compile error. Apart from
// the result slot it does for text what Get does for values.
template <class T, std::string T::*Field>
void GetText(TScriptString* result, int32_t handle) noexcept {
  // The lambda's deduced return type is a plain std::string, so the field is copied before it is
  // written to the slot.
  ActText(result, QuestItem<T>(handle), [](T& item) { return item.*Field; });
}
// V is worked out from Field, so rows need not name it. The parameter uses ArgOf<V>, the form in
// which a script passes such a value, which can differ from the type of the field.
template <class T, auto Field, class V = typename MemberValue<decltype(Field)>::type>
void Set(int32_t handle, ArgOf<V> value) noexcept {
  // FromArg turns the argument back into the field's own type before the store. With a failed
  // handle the body does not run and nothing is written.
  On<T>(handle, [&](T& item) { item.*Field = FromArg<V>(value); });
}
// The String counterpart of Set. It needs its own template because the text arrives as a
// TScriptStringRef and not as a plain value.
template <class T, std::string T::*Field>
void SetText(int32_t handle, TScriptStringRef value) noexcept {
  // The field outlives the call, so it takes a string of its own through str() instead of a view
  // of the script's text.
  On<T>(handle, [&](T& item) { item.*Field = value.str(); });
}

// The text of an item's locale key, looked up in the tables of the bound
// project's resource (empty without them).
template <class T>
std::string LocaleText(T& item, const std::string& key) {
  // The tables are fetched on each lookup, so the text follows the project bound at that moment.
  // Without them the answer is "" and not the key.
  TXLocaleTableList* tables = ScriptLocaleTables();
  // The table is named by the item and the key by the caller: QueryKeyValue and QueryCaptionValue
  // search the same item.Table with two different keys. T therefore needs a Table member, which
  // queries and results both have.
  return tables ? tables->GetTableText(item.Table, key, false) : std::string();
}

// Runs state with the item as executed handle and the event by value name.
template <class T>
void ExecuteState(int32_t handle, TScriptStringRef state, TScriptStringRef execEvent) noexcept {
  // The event arrives as text and is matched against the names of the TXQueryEvent values, with
  // qoeNone to fall back on. The inner call is the item's own ExecuteState method, not this
  // template.
  On<T>(handle,
        [&](T& item) { item.ExecuteState(state.str(), EnumFromName(execEvent.view(), TXQueryEvent::qoeNone)); });
}
// Step is part of the template, so each row is tied to one method at compile time. It must take no
// arguments and return void, as DoCreate, DoParser and DoClose do.
template <class T, void (T::*Step)()>
void Do(int32_t handle) noexcept {
  // The parentheses around item.*Step are required: the call binds more tightly than .* and would
  // not compile without them.
  On<T>(handle, [](T& item) { (item.*Step)(); });
}
template <class T>
int32_t CustomParser(int32_t handle) noexcept {
  // Custom keeps ownership of the parser; get() lends the pointer just long enough to find its
  // handle, which is what the script receives.
  return On<T, int32_t>(handle, [](T& item) { return ParserHandle(item.Custom.get()); });
}

// ---------------------------------------------------------------------------
// Lists: the same operations on query lists and result lists. Insert
// refuses an index outside 0..count (0, nothing inserted).

template <class L>
int32_t ListAdd(int32_t handle) noexcept {
  // The new item belongs to the list and the script gets its handle. A 0 means that the list's
  // handle failed or that no item came back.
  return On<L, int32_t>(handle, [](L& list) { return HandleOf(list.Add()); });
}
template <class L>
void ListDelete(int32_t handle, int32_t index) noexcept {
  // The index goes to the list as given, in contrast to ListInsert, which tests it first. The row
  // has no answer, so a script that needs to know compares ListCount before and after.
  On<L>(handle, [&](L& list) { list.Delete(index); });
}
template <class L>
int32_t ListInsert(int32_t handle, int32_t index) noexcept {
  // The upper bound is included because inserting at count appends. With 3 items the indices 0 to
  // 3 are accepted, while -1 and 4 answer 0 and leave the list unchanged. A failed list handle
  // answers 0 too.
  return On<L, int32_t>(
      handle, [&](L& list) { return index >= 0 && index <= list.Count() ? HandleOf(list.Insert(index)) : 0; });
}
// Takes two handles of different kinds: L is the class of the list and T that of its items, so the
// rows pair TXQueries with TXQuery and TXResults with TXResult.
template <class L, class T>
int32_t ListRemove(int32_t handle, int32_t itemHandle) noexcept {
  return On<L, int32_t>(
      handle,
      [&](L& list) {
        // Resolved inside the body, hence after the list. With a failed list handle the item's
        // handle is not looked at.
        T* item = QuestItem<T>(itemHandle);
        // A null item is turned away here, so Remove is called with a real item. The -1 for it is
        // the same as the one stated below for a failed list, so the script sees one failure value
        // for both.
        return item ? list.Remove(item) : -1;
      },
      -1);
}
template <class L>
int32_t ListCount(int32_t handle) noexcept {
  // An empty list and a failed handle both read as 0, so a loop from 0 to count - 1 simply does
  // nothing in either case.
  return On<L, int32_t>(handle, [](L& list) { return list.Count(); });
}
template <class L>
void ListClear(int32_t handle) noexcept {
  // The list object itself stays, and its handle can be used to add items again.
  On<L>(handle, [](L& list) { list.Clear(); });
}
template <class L, class T>
int32_t ListIndexOf(int32_t handle, int32_t itemHandle) noexcept {
  // The trailing -1 replaces the default 0, which would be read as a match at the first position.
  return On<L, int32_t>(
      handle,
      [&](L& list) {
        // The item may be valid yet sit in another list: resolving its handle says nothing about
        // which list holds it. That question is left to the list's IndexOf.
        T* item = QuestItem<T>(itemHandle);
        return item ? list.IndexOf(item) : -1;
      },
      -1);
}
template <class L>
int32_t ListIndexOfID(int32_t handle, TScriptStringRef id) noexcept {
  // Searches by the ID text instead of by handle. -1 is stated for a failed list, since 0 is the
  // first position. The result is a position; ListGetByID gives the item's handle for the same
  // text.
  return On<L, int32_t>(
      handle, [&](L& list) { return list.IndexOfID(id.view()); }, -1);
}
template <class L>
int32_t ListGetAt(int32_t handle, int32_t index) noexcept {
  // Turns a position into a handle, the step a script needs to go through a list. Positions move
  // when items are inserted or deleted, whereas the handle goes with the item.
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetAt(index)); });
}
template <class L>
int32_t ListGetByID(int32_t handle, TScriptStringRef id) noexcept {
  // If the list has no item for the ID and answers null, HandleOf makes it 0, which a script can
  // test directly.
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetByID(id.view())); });
}
template <class L>
int32_t ListGetOrAdd(int32_t handle, TScriptStringRef id) noexcept {
  // Differs from ListGetByID in that the call may change the list: a missing ID leads to a new
  // item. The positions and the count a script read earlier may then be out of date.
  return On<L, int32_t>(handle, [&](L& list) { return HandleOf(list.GetOrAddByID(id.str())); });
}

// ---------------------------------------------------------------------------
// Query lists and queries

int32_t QueryList(int32_t handle) noexcept {
  // A query need not be in a list, so Owner is tested before its handle is read; a query without
  // one answers 0. HandleOf cannot be used, as it has no overload for lists.
  return On<TXQuery, int32_t>(handle, [](TXQuery& q) { return q.Owner() ? q.Owner()->ScriptId.Handle() : 0; });
}
// A failed source changes nothing.
void QueryAssign(int32_t handle, int32_t source) noexcept {
  // The target is resolved first, the source inside the body. A failed source reaches Assign as
  // null, so the rule above rests on Assign accepting null and leaving the query alone.
  On<TXQuery>(handle, [&](TXQuery& q) { q.Assign(CheckQueryHandle(source)); });
}
int32_t QueryResults(int32_t handle) noexcept {
  // Results is read without a test, unlike Owner in QueryList: the code counts on a query having
  // its result list for as long as it exists. The handle returned is the one the
  // QueryMachineResults rows take.
  return On<TXQuery, int32_t>(handle, [](TXQuery& q) { return q.Results->ScriptId.Handle(); });
}
void QueryKeyValue(TScriptString* result, int32_t handle) noexcept {
  // Answers the text found under the key, while the plain GetText row for Key answers the key
  // itself. It resolves the handle directly because the result goes through the slot of ActText.
  ActText(result, CheckQueryHandle(handle), [](TXQuery& q) { return LocaleText(q, q.Key); });
}
void QueryCaptionValue(TScriptString* result, int32_t handle) noexcept {
  // Caption is a locale key as well and is looked up in the query's Table, so changing Table
  // changes both this text and that of QueryKeyValue.
  ActText(result, CheckQueryHandle(handle), [](TXQuery& q) { return LocaleText(q, q.Caption); });
}

// ---------------------------------------------------------------------------
// Result lists and results

int32_t ResultsQuery(int32_t handle) noexcept {
  // The way back from a result list to its query, the reverse of QueryResults. A list without a
  // query answers 0 through HandleOf.
  return On<TXResults, int32_t>(handle, [](TXResults& list) { return HandleOf(list.Query()); });
}
void ResultsAssign(int32_t handle, int32_t source) noexcept {
  On<TXResults>(handle, [&](TXResults& list) {
    // The source is tested here, whereas QueryAssign and ResultAssign leave null to the item's
    // Assign. A failed source therefore leaves the target list as it was, without Assign being
    // called.
    if (TXResults* from = CheckResultsHandle(source)) list.Assign(from);
  });
}
int32_t ResultList(int32_t handle) noexcept {
  // The same pattern as QueryList one level down: the owner is the result list, and a result
  // outside a list answers 0.
  return On<TXResult, int32_t>(handle, [](TXResult& r) { return r.Owner() ? r.Owner()->ScriptId.Handle() : 0; });
}
int32_t ResultQuery(int32_t handle) noexcept {
  // Goes straight to the query, sparing the script the way over ResultList and ResultsQuery. 0
  // stands for a result that has no query.
  return On<TXResult, int32_t>(handle, [](TXResult& r) { return HandleOf(r.GetQuery()); });
}
void ResultAssign(int32_t handle, int32_t source) noexcept {
  // Works like QueryAssign: the source is resolved once the target is known and is handed over
  // even when it is null.
  On<TXResult>(handle, [&](TXResult& r) { r.Assign(CheckResultHandle(source)); });
}
void ResultKeyValue(TScriptString* result, int32_t handle) noexcept {
  // Looks the key up in the result's own Table, not in that of the query it belongs to, so a
  // result needs its table set even when the query has one.
  ActText(result, CheckResultHandle(handle), [](TXResult& r) { return LocaleText(r, r.Key); });
}

// ---------------------------------------------------------------------------
// Rows

constexpr TApiFailure kHandle = HandleArg(THandleKind::Query);
// For the rows that answer a position. The -1 repeats the one stated inside ListRemove,
// ListIndexOf and ListIndexOfID, so change the two together. The handle kind is Query for queries,
// results and both kinds of list alike.
constexpr TApiFailure kMinusOne = HandleArg(THandleKind::Query, -1, TVarsOnFailure::Left);
// For the getters of Clear and History, which answer True for a failed handle. The 1 here matches
// the Fail argument of 1 in their Get; the other flags use kHandle and the default Fail of 0.
constexpr TApiFailure kTrue = HandleArg(THandleKind::Query, 1, TVarsOnFailure::Left);

// Places<36> numbers the rows from 36 in the order written: the eleven query list rows take 36 to
// 46 and QueryMachineQueryGetQueries is 47. New rows in the middle would move all those after
// them. The last argument of a row describes its failure answer and has to agree with what the
// function itself returns.
const auto kRows = Places<36>({
    // Query lists
    Row<&ListAdd<TXQueries>>("function QueryMachineQueriesAdd(const queriesHandle : Integer) : Integer", kHandle),
    Row<&ListDelete<TXQueries>>("procedure QueryMachineQueriesDelete(const queriesHandle, index : Integer)", kHandle),
    Row<&ListInsert<TXQueries>>("function QueryMachineQueriesInsert(const queriesHandle, index : Integer) : Integer",
                                kHandle),
    Row<&ListRemove<TXQueries, TXQuery>>(
        "function QueryMachineQueriesRemove(const queriesHandle, queryHandle : Integer) : Integer", kMinusOne),
    Row<&ListCount<TXQueries>>("function QueryMachineQueriesCount(const queriesHandle : Integer) : Integer", kHandle),
    Row<&ListClear<TXQueries>>("procedure QueryMachineQueriesClear(const queriesHandle : Integer)", kHandle),
    Row<&ListIndexOf<TXQueries, TXQuery>>(
        "function QueryMachineQueriesIndexOfByHandle(const queriesHandle, queryHandle : Integer) : Integer", kMinusOne),
    Row<&ListIndexOfID<TXQueries>>(
        "function QueryMachineQueriesIndexOfByID(const queriesHandle : Integer; const cID : String) : Integer",
        kMinusOne),
    Row<&ListGetAt<TXQueries>>("function QueryMachineQueriesGetByIndex(const queriesHandle, index : Integer) : Integer",
                               kHandle),
    Row<&ListGetByID<TXQueries>>(
        "function QueryMachineQueriesGetByID(const queriesHandle : Integer; const cID : String) : Integer", kHandle),
    Row<&ListGetOrAdd<TXQueries>>(
        "function QueryMachineQueriesGetOrAddByID(const queriesHandle : Integer; const cID : String) : Integer",
        kHandle),

    // Queries
    Row<&QueryList>("function QueryMachineQueryGetQueries(const queryHandle : Integer) : Integer", kHandle),
    Row<&QueryAssign>("procedure QueryMachineQueryAssign(const queryHandle, sourceQueryHandle : Integer)", kHandle),
    Row<&ExecuteState<TXQuery>>(
        "procedure QueryMachineQueryExecuteState(const queryHandle : Integer; const state : String; "
        "const execEvent : String)",
        kHandle),
    Row<&Do<TXQuery, &TXQuery::DoCreate>>("procedure QueryMachineQueryDoCreateExecute(const queryHandle : Integer)",
                                          kHandle),
    Row<&Do<TXQuery, &TXQuery::DoParser>>("procedure QueryMachineQueryDoParserExecute(const queryHandle : Integer)",
                                          kHandle),
    Row<&Do<TXQuery, &TXQuery::DoClose>>("procedure QueryMachineQueryDoCloseExecute(const queryHandle : Integer)",
                                         kHandle),
    Row<&Do<TXQuery, &TXQuery::DoProgress>>("procedure QueryMachineQueryDoProgressExecute(const queryHandle : Integer)",
                                            kHandle),
    Row<&QueryResults>("function QueryMachineQueryGetResults(const queryHandle : Integer) : Integer", kHandle),
    Row<&GetText<TXQuery, &TXQuery::ID>>("function QueryMachineQueryGetID(const queryHandle : Integer) : String",
                                         kHandle),
    Row<&SetText<TXQuery, &TXQuery::ID>>(
        "procedure QueryMachineQuerySetID(const queryHandle : Integer; const cID : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::Table>>("function QueryMachineQueryGetTable(const queryHandle : Integer) : String",
                                            kHandle),
    Row<&SetText<TXQuery, &TXQuery::Table>>(
        "procedure QueryMachineQuerySetTable(const queryHandle : Integer; const table : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::Key>>("function QueryMachineQueryGetKey(const queryHandle : Integer) : String",
                                          kHandle),
    Row<&QueryKeyValue>("function QueryMachineQueryGetKeyValue(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::Key>>(
        "procedure QueryMachineQuerySetKey(const queryHandle : Integer; const key : String)", kHandle),
    Row<&Get<TXQuery, &TXQuery::Clear, 1>>("function QueryMachineQueryGetClear(const queryHandle : Integer) : Boolean)",
                                           kTrue),
    Row<&Set<TXQuery, &TXQuery::Clear>>(
        "procedure QueryMachineQuerySetClear(const queryHandle : Integer; const clear : Boolean)", kHandle),
    Row<&Get<TXQuery, &TXQuery::History, 1>>(
        "function QueryMachineQueryGetHistory(const queryHandle : Integer) : Boolean)", kTrue),
    Row<&Set<TXQuery, &TXQuery::History>>(
        "procedure QueryMachineQuerySetHistory(const queryHandle : Integer; const history : Boolean)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::Icon>>("function QueryMachineQueryGetIcon(const queryHandle : Integer) : String",
                                           kHandle),
    Row<&SetText<TXQuery, &TXQuery::Icon>>(
        "procedure QueryMachineQuerySetIcon(const queryHandle : Integer; const icon : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::Style>>("function QueryMachineQueryGetStyle(const queryHandle : Integer) : String",
                                            kHandle),
    Row<&SetText<TXQuery, &TXQuery::Style>>(
        "procedure QueryMachineQuerySetStyle(const queryHandle : Integer; const style : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::Caption>>(
        "function QueryMachineQueryGetCaption(const queryHandle : Integer) : String", kHandle),
    Row<&QueryCaptionValue>("function QueryMachineQueryGetCaptionValue(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::Caption>>(
        "procedure QueryMachineQuerySetCaption(const queryHandle : Integer; const caption : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::BackgroundImage>>(
        "function QueryMachineQueryGetBackgroundImage(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::BackgroundImage>>(
        "procedure QueryMachineQuerySetBackgroundImage(const queryHandle : Integer; const backgroundImage : String)",
        kHandle),
    Row<&Get<TXQuery, &TXQuery::Priority>>(
        "function QueryMachineQueryGetPriority(const queryHandle : Integer) : Integer", kHandle),
    Row<&Set<TXQuery, &TXQuery::Priority>>(
        "procedure QueryMachineQuerySetPriority(const queryHandle : Integer; const priority : Integer)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::OnCreate>>(
        "function QueryMachineQueryGetOnCreate(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::OnCreate>>(
        "procedure QueryMachineQuerySetOnCreate(const queryHandle : Integer; const onCreate : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::OnParser>>(
        "function QueryMachineQueryGetOnParser(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::OnParser>>(
        "procedure QueryMachineQuerySetOnParser(const queryHandle : Integer; const onParser : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::OnClose>>(
        "function QueryMachineQueryGetOnClose(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::OnClose>>(
        "procedure QueryMachineQuerySetOnClose(const queryHandle : Integer; const onClose : String)", kHandle),
    Row<&GetText<TXQuery, &TXQuery::OnProgress>>(
        "function QueryMachineQueryGetOnProgress(const queryHandle : Integer) : String", kHandle),
    Row<&SetText<TXQuery, &TXQuery::OnProgress>>(
        "procedure QueryMachineQuerySetOnProgress(const queryHandle : Integer; const onProgress : String)", kHandle),
    Row<&Get<TXQuery, &TXQuery::Enable>>("function QueryMachineQueryGetEnable(const queryHandle : Integer) : Boolean",
                                         kHandle),
    Row<&Set<TXQuery, &TXQuery::Enable>>(
        "procedure QueryMachineQuerySetEnable(const queryHandle : Integer; const enable : Boolean)", kHandle),
    Row<&Get<TXQuery, &TXQuery::Visible>>("function QueryMachineQueryGetVisible(const queryHandle : Integer) : Boolean",
                                          kHandle),
    Row<&Set<TXQuery, &TXQuery::Visible>>(
        "procedure QueryMachineQuerySetVisible(const queryHandle : Integer; const visible : Boolean)", kHandle),
    Row<&Get<TXQuery, &TXQuery::Unique>>("function QueryMachineQueryGetUnique(const queryHandle : Integer) : Boolean",
                                         kHandle),
    Row<&Set<TXQuery, &TXQuery::Unique>>(
        "procedure QueryMachineQuerySetUnique(const queryHandle : Integer; const unique : Boolean)", kHandle),
    Row<&Get<TXQuery, &TXQuery::UniqueEnable>>(
        "function QueryMachineQueryGetUniqueEnable(const queryHandle : Integer) : Boolean", kHandle),
    Row<&Set<TXQuery, &TXQuery::UniqueEnable>>(
        "procedure QueryMachineQuerySetUniqueEnable(const queryHandle : Integer; const uniqueEnable : Boolean)",
        kHandle),
    Row<&CustomParser<TXQuery>>(
        "function QueryMachineQueryGetCustomParserHandle(const queryHandle : Integer) : Integer", kHandle),

    // Result lists
    Row<&ResultsQuery>("function QueryMachineResultsGetQuery(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ResultsAssign>("procedure QueryMachineResultsAssign(const resultsHandle, sourceResultsHandle : Integer)",
                        kHandle),
    Row<&ListAdd<TXResults>>("function QueryMachineResultsAdd(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ListDelete<TXResults>>("procedure QueryMachineResultsDelete(const resultsHandle, index : Integer)", kHandle),
    Row<&ListInsert<TXResults>>("function QueryMachineResultsInsert(const resultsHandle, index : Integer) : Integer",
                                kHandle),
    Row<&ListRemove<TXResults, TXResult>>(
        "function QueryMachineResultsRemove(const resultsHandle, resultHandle : Integer) : Integer", kMinusOne),
    Row<&ListCount<TXResults>>("function QueryMachineResultsCount(const resultsHandle : Integer) : Integer", kHandle),
    Row<&ListClear<TXResults>>("procedure QueryMachineResultsClear(const resultsHandle : Integer)", kHandle),
    Row<&ListIndexOf<TXResults, TXResult>>(
        "function QueryMachineResultsIndexOfByHandle(const resultsHandle, resultHandle : Integer) : Integer",
        kMinusOne),
    Row<&ListIndexOfID<TXResults>>(
        "function QueryMachineResultsIndexOfByID(const resultsHandle : Integer; const cID : String) : Integer",
        kMinusOne),
    Row<&ListGetAt<TXResults>>("function QueryMachineResultsGetByIndex(const resultsHandle, index : Integer) : Integer",
                               kHandle),
    Row<&ListGetByID<TXResults>>(
        "function QueryMachineResultsGetByID(const resultsHandle : Integer; const cID : String) : Integer", kHandle),
    Row<&ListGetOrAdd<TXResults>>(
        "function QueryMachineResultsGetOrAddByID(const resultsHandle : Integer; const cID : String) : Integer",
        kHandle),

    // Results
    Row<&ResultList>("function QueryMachineResultGetResults(const resultHandle : Integer) : Integer", kHandle),
    Row<&ResultQuery>("function QueryMachineResultGetQuery(const resultHandle : Integer) : Integer", kHandle),
    Row<&ResultAssign>("procedure QueryMachineResultAssign(const resultHandle, sourceResultHandle : Integer)", kHandle),
    Row<&ExecuteState<TXResult>>("procedure QueryMachineResultExecuteState(const resultHandle : Integer; const state : "
                                 "String; const execEvent : String)",
                                 kHandle),
    Row<&Do<TXResult, &TXResult::DoParser>>("procedure QueryMachineResultDoParserExecute(const resultHandle : Integer)",
                                            kHandle),
    Row<&Do<TXResult, &TXResult::DoCreate>>("procedure QueryMachineResultDoCreateExecute(const resultHandle : Integer)",
                                            kHandle),
    Row<&Do<TXResult, &TXResult::DoSelect>>("procedure QueryMachineResultDoSelectExecute(const resultHandle : Integer)",
                                            kHandle),
    Row<&Do<TXResult, &TXResult::DoTargetCollide>>(
        "procedure QueryMachineResultDoTargetCollideExecute(const resultHandle : Integer)", kHandle),
    Row<&Do<TXResult, &TXResult::DoTargetUncollide>>(
        "procedure QueryMachineResultDoTargetUncollideExecute(const resultHandle : Integer)", kHandle),
    Row<&GetText<TXResult, &TXResult::ID>>("function QueryMachineResultGetID(const resultHandle : Integer) : String",
                                           kHandle),
    Row<&SetText<TXResult, &TXResult::ID>>(
        "procedure QueryMachineResultSetID(const resultHandle : Integer; const cID : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::Table>>(
        "function QueryMachineResultGetTable(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::Table>>(
        "procedure QueryMachineResultSetTable(const resultHandle : Integer; const table : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::Key>>("function QueryMachineResultGetKey(const resultHandle : Integer) : String",
                                            kHandle),
    Row<&ResultKeyValue>("function QueryMachineResultGetKeyValue(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::Key>>(
        "procedure QueryMachineResultSetKey(const resultHandle : Integer; const key : String)", kHandle),
    Row<&Get<TXResult, &TXResult::Enable>>(
        "function QueryMachineResultGetEnable(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<TXResult, &TXResult::Enable>>(
        "procedure QueryMachineResultSetEnable(const resultHandle : Integer; const enable : Boolean)", kHandle),
    Row<&Get<TXResult, &TXResult::Visible>>(
        "function QueryMachineResultGetVisible(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<TXResult, &TXResult::Visible>>(
        "procedure QueryMachineResultSetVisible(const resultHandle : Integer; const visible : Boolean)", kHandle),
    Row<&GetText<TXResult, &TXResult::NextQuery>>(
        "function QueryMachineResultGetNextQuery(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::NextQuery>>(
        "procedure QueryMachineResultSetNextQuery(const resultHandle : Integer; const nextQuery : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::Icon>>(
        "function QueryMachineResultGetIcon(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::Icon>>(
        "procedure QueryMachineResultSetIcon(const resultHandle : Integer; const icon : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::Style>>(
        "function QueryMachineResultGetStyle(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::Style>>(
        "procedure QueryMachineResultSetStyle(const resultHandle : Integer; const style : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::OnParser>>(
        "function QueryMachineResultGetOnParser(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::OnParser>>(
        "procedure QueryMachineResultSetOnParser(const resultHandle : Integer; const onParser : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::OnCreate>>(
        "function QueryMachineResultGetOnCreate(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::OnCreate>>(
        "procedure QueryMachineResultSetOnCreate(const resultHandle : Integer; const onCreate : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::OnSelect>>(
        "function QueryMachineResultGetOnSelect(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::OnSelect>>(
        "procedure QueryMachineResultSetOnSelect(const resultHandle : Integer; const onSelect : String)", kHandle),
    Row<&Get<TXResult, &TXResult::TagInteger>>(
        "function QueryMachineResultGetTagInteger(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<TXResult, &TXResult::TagInteger>>(
        "procedure QueryMachineResultSetTagInteger(const resultHandle : Integer; const tagInteger : Integer)", kHandle),
    Row<&GetText<TXResult, &TXResult::TagString>>(
        "function QueryMachineResultGetTagString(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TagString>>(
        "procedure QueryMachineResultSetTagString(const resultHandle : Integer; const tagString : String)", kHandle),
    Row<&Get<TXResult, &TXResult::TagFloat>>(
        "function QueryMachineResultGetTagFloat(const resultHandle : Integer) : Float", kHandle),
    Row<&Set<TXResult, &TXResult::TagFloat>>(
        "procedure QueryMachineResultSetTagFloat(const resultHandle : Integer; const tagFloat : Float)", kHandle),
    Row<&GetText<TXResult, &TXResult::TargetObject>>(
        "function QueryMachineResultGetTargetObject(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetObject>>(
        "procedure QueryMachineResultSetTargetObject(const resultHandle : Integer; const targetObject : String)",
        kHandle),
    Row<&Get<TXResult, &TXResult::TargetUniqID>>(
        "function QueryMachineResultGetTargetUniqID(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<TXResult, &TXResult::TargetUniqID>>(
        "procedure QueryMachineResultSetTargetUniqID(const resultHandle : Integer; const targetUniqID : Integer)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::TargetPlayerName>>(
        "function QueryMachineResultGetTargetPlayerName(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetPlayerName>>(
        "procedure QueryMachineResultSetTargetPlayerName(const resultHandle : "
        "Integer; const targetPlayerName : String)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::TargetCustomName>>(
        "function QueryMachineResultGetTargetCustomName(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetCustomName>>(
        "procedure QueryMachineResultSetTargetCustomName(const resultHandle : "
        "Integer; const targetCustomName : String)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::TargetQueryID>>(
        "function QueryMachineResultGetTargetQueryID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetQueryID>>(
        "procedure QueryMachineResultSetTargetQueryID(const resultHandle : Integer; const targetQueryID : String)",
        kHandle),
    Row<&Get<TXResult, &TXResult::TargetMarkerID>>(
        "function QueryMachineResultGetTargetMarkerID(const resultHandle : Integer) : Integer", kHandle),
    Row<&Set<TXResult, &TXResult::TargetMarkerID>>(
        "procedure QueryMachineResultSetTargetMarkerID(const resultHandle : Integer; const targetMarkerID : Integer)",
        kHandle),
    Row<&Get<TXResult, &TXResult::TargetDoCollide>>(
        "function QueryMachineResultGetTargetDoCollide(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<TXResult, &TXResult::TargetDoCollide>>(
        "procedure QueryMachineResultSetTargetDoCollide(const resultHandle : Integer; "
        "const targetDoCollide : Boolean)",
        kHandle),
    Row<&Get<TXResult, &TXResult::TargetDoUncollide>>(
        "function QueryMachineResultGetTargetDoUncollide(const resultHandle : Integer) : Boolean", kHandle),
    Row<&Set<TXResult, &TXResult::TargetDoUncollide>>(
        "procedure QueryMachineResultSetTargetDoUncollide(const resultHandle : "
        "Integer; const targetDoUncollide : Boolean)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::TargetOnCollide>>(
        "function QueryMachineResultGetTargetOnCollide(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetOnCollide>>(
        "procedure QueryMachineResultSetTargetOnCollide(const resultHandle : "
        "Integer; const targetOnCollide : String)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::TargetOnUncollide>>(
        "function QueryMachineResultGetTargetOnUncollide(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::TargetOnUncollide>>(
        "procedure QueryMachineResultSetTargetOnUncollide(const resultHandle : "
        "Integer; const targetOnUncollide : String)",
        kHandle),
    Row<&GetText<TXResult, &TXResult::DisableQueryID>>(
        "function QueryMachineResultGetDisableQueryID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::DisableQueryID>>(
        "procedure QueryMachineResultSetDisableQueryID(const resultHandle : Integer; const val : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::DisableResultID>>(
        "function QueryMachineResultGetDisableResultID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::DisableResultID>>(
        "procedure QueryMachineResultSetDisableResultID(const resultHandle : Integer; const val : String)", kHandle),
    Row<&GetText<TXResult, &TXResult::NextResultID>>(
        "function QueryMachineResultGetNextResultID(const resultHandle : Integer) : String", kHandle),
    Row<&SetText<TXResult, &TXResult::NextResultID>>(
        "procedure QueryMachineResultSetNextResultID(const resultHandle : Integer; const val : String)", kHandle),
    Row<&CustomParser<TXResult>>(
        "function QueryMachineResultGetCustomParserHandle(const resultHandle : Integer) : Integer", kHandle),
});
// 36 + 136 - 1 = 171, the last place. A change in the number of rows stops the build here, but a
// changed order does not, so compare the order by hand when moving rows.
static_assert(std::size(kRows) == 136, "the items' places are 36 to 171");

}  // namespace
}  // namespace quests_items

// Gives the table a name outside the inner namespaces, which is needed because kRows sits in an
// unnamed one and cannot be reached from other source files.
TApiTable QueryItemRows() { return quests_items::kRows; }

}  // namespace engine::scriptapi
