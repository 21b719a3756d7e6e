// Sections: results | result lists | queries | query lists | machine
// (events, files, working lists, frame step)
#include "project/managers/questqueries.h"

#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "content/tables/texttables.h"
#include "project/managers/managershost.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// Target's children become copies of source's (none without a source).
// The node itself stays, so the handle a script holds for it stays good.
void CopyTree(TKRTParserStruct& target, const TKRTParserStruct* source) {
  // The old children go first, so entries that the source lacks do not linger in the target.
  target.Clear();
  if (source && source != &target) target.MergeTree(source, true);
}

// Withdraws the script handles of a node and of everything under it.
void WithdrawTree(const TKRTParserStruct* node) {
  // A script may hold a handle to a node deep in the tree, so the walk goes down to the leaves and
  // not just over the top node. It must run while the nodes still exist.
  if (!node) return;
  ScriptHandles().Unregister(node);
  for (const TKRTParserStruct* child : node->Children()) WithdrawTree(child);
}

// An item leaves its list: freed now, or by the machine after its runs.
template <class T>
void Dispose(TXQueryMachine* machine, std::unique_ptr<T> item) {
  // Without a machine there are no runs to wait for, so the item is freed here.
  if (machine)
    machine->Discard(std::move(item));
  else
    item.reset();
}

std::string LocaleText(const TXLocaleTableList* tables, const std::string& table, const std::string& key) {
  return tables ? tables->GetTableText(table, key, false) : std::string();
}

// The document's first section, or nullptr when the file is missing or
// empty.
TKRTParserStruct* FirstSection(TKRTParserEx& document, const std::string& fileName) {
  // The returned section belongs to document, so the caller must keep document alive for as long
  // as it uses the pointer. When nullptr comes back for a missing file, nothing was loaded.
  if (fileName.empty() || !FileStreamExists(fileName)) return nullptr;
  document.LoadFromFile(fileName);
  return document.SectionCount() > 0 ? document.GetSection(0) : nullptr;
}

// A script-chosen name checked for writing; "" when refused or empty.
std::string WritableName(const std::string& fileName) {
  return fileName.empty() ? std::string() : ScriptSafeFileName(fileName);
}
// A name read from a machine file (which a script may have written): the
// same rules, for reading.
std::string ReadableName(const std::string& fileName) { return WritableName(fileName); }

// Reads a key into value only when present.
void KeepOrRead(const TKRTParserStruct* node, const char* key, std::string& value) {
  // The current value is passed as the default, so a missing key leaves it as it was.
  value = node->ReadString(key, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXResult

TXResult::TXResult(TXResults* owner) : Custom(std::make_unique<TKRTParserStruct>()), owner_(owner) {}
TXResult::~TXResult() = default;

// The owner and the discarded mark stay those of this object, so a copy keeps belonging to its own
// list. The ID is copied too and replaces the one generated when the result was added.
void TXResult::Assign(const TXResult* source) {
  if (!source || source == this) return;
  ID = source->ID;
  Table = source->Table;
  Key = source->Key;
  Enable = source->Enable;
  Visible = source->Visible;
  NextQuery = source->NextQuery;
  Icon = source->Icon;
  Style = source->Style;
  OnParser = source->OnParser;
  OnCreate = source->OnCreate;
  OnSelect = source->OnSelect;
  TagInteger = source->TagInteger;
  TagString = source->TagString;
  TagFloat = source->TagFloat;
  TargetObject = source->TargetObject;
  TargetUniqID = source->TargetUniqID;
  TargetPlayerName = source->TargetPlayerName;
  TargetCustomName = source->TargetCustomName;
  TargetQueryID = source->TargetQueryID;
  TargetMarkerID = source->TargetMarkerID;
  TargetDoCollide = source->TargetDoCollide;
  TargetDoUncollide = source->TargetDoUncollide;
  TargetOnCollide = source->TargetOnCollide;
  TargetOnUncollide = source->TargetOnUncollide;
  DisableQueryID = source->DisableQueryID;
  DisableResultID = source->DisableResultID;
  NextResultID = source->NextResultID;
  CopyTree(*Custom, source->Custom.get());
}

// Called when the result leaves its list, or its machine is released, while a state is still
// running. The object stays in memory for the code on the stack, but scripts can no longer reach
// it or its custom tree through a handle.
void TXResult::Withdraw() {
  discarded_ = true;
  ScriptHandles().Unregister(this);
  WithdrawTree(Custom.get());
}

TXQuery* TXResult::GetQuery() const { return owner_ ? owner_->Query() : nullptr; }

// The locale tables are reached through the list, the query and the machine. A missing link
// anywhere on that path gives an empty text.
std::string TXResult::GetKeyValue() const {
  TXQuery* query = GetQuery();
  TXQueryMachine* machine = query ? query->Machine() : nullptr;
  return LocaleText(machine ? machine->LocaleTables : nullptr, Table, Key);
}

// The result passes itself as the source of the event. Without a query or a machine behind it the
// event is dropped.
void TXResult::ExecuteState(const std::string& state, TXQueryEvent kind) {
  TXQuery* query = GetQuery();
  if (TXQueryMachine* machine = query ? query->Machine() : nullptr) machine->ExecuteState(state, this, kind);
}

void TXResult::DoParser() { ExecuteState(OnParser, TXQueryEvent::qoeParser); }
void TXResult::DoCreate() { ExecuteState(OnCreate, TXQueryEvent::qoeCreate); }
void TXResult::DoSelect() { ExecuteState(OnSelect, TXQueryEvent::qoeSelect); }
void TXResult::DoTargetCollide() { ExecuteState(TargetOnCollide, TXQueryEvent::qoeCollide); }
void TXResult::DoTargetUncollide() { ExecuteState(TargetOnUncollide, TXQueryEvent::qoeUncollide); }

// Each field is set, from the file or from its default, so loading over a used result leaves no
// old value behind. A result without an ID key ends up with an empty ID, since the generated one
// is overwritten. The node must not be null.
void TXResult::LoadFromParser(const TKRTParserStruct* n) {
  ID = n->ReadString("ID", "");
  Table = n->ReadString("Table", "");
  Key = n->ReadString("Key", "");
  Enable = n->ReadBoolean("Enable", true);
  Visible = n->ReadBoolean("Visible", true);
  NextQuery = n->ReadString("NextQuery", "");
  Icon = n->ReadString("Icon", "");
  Style = n->ReadString("Style", "");
  OnParser = n->ReadString("OnParser", "");
  OnCreate = n->ReadString("OnCreate", "");
  OnSelect = n->ReadString("OnSelect", "");
  TagInteger = n->ReadInteger("TagInteger", 0);
  TagString = n->ReadString("TagString", "");
  TagFloat = n->ReadSingle("TagFloat", 0);
  TargetObject = n->ReadString("TargetObject", "");
  TargetUniqID = n->ReadInteger("TargetUniqID", 0);
  TargetPlayerName = n->ReadString("TargetPlayerName", "");
  TargetCustomName = n->ReadString("TargetCustomName", "");
  TargetQueryID = n->ReadString("TargetQueryID", "");
  TargetMarkerID = n->ReadInteger("TargetMarkerID", 0);
  TargetDoCollide = n->ReadBoolean("TargetDoCollide", false);
  TargetDoUncollide = n->ReadBoolean("TargetDoUncollide", false);
  TargetOnCollide = n->ReadString("TargetOnCollide", "");
  TargetOnUncollide = n->ReadString("TargetOnUncollide", "");
  DisableQueryID = n->ReadString("DisableQueryID", "");
  DisableResultID = n->ReadString("DisableResultID", "");
  NextResultID = n->ReadString("NextResultID", "");
  CopyTree(*Custom, n->FindPath("Custom"));
}

// A value equal to its default removes the key instead of writing it, so the defaults here must
// match those in LoadFromParser. For example, Enable true leaves no key and reads back as true; if
// only one of the two defaults were changed, saved files would come back with the wrong value.
void TXResult::SaveToParser(TKRTParserStruct* n) const {
  n->WriteStringOrRemove("ID", ID, "");
  n->WriteStringOrRemove("Table", Table, "");
  n->WriteStringOrRemove("Key", Key, "");
  n->WriteBooleanOrRemove("Enable", Enable, true);
  n->WriteBooleanOrRemove("Visible", Visible, true);
  n->WriteStringOrRemove("NextQuery", NextQuery, "");
  n->WriteStringOrRemove("Icon", Icon, "");
  n->WriteStringOrRemove("Style", Style, "");
  n->WriteStringOrRemove("OnParser", OnParser, "");
  n->WriteStringOrRemove("OnCreate", OnCreate, "");
  n->WriteStringOrRemove("OnSelect", OnSelect, "");
  n->WriteIntegerOrRemove("TagInteger", TagInteger, 0);
  n->WriteStringOrRemove("TagString", TagString, "");
  n->WriteSingleOrRemove("TagFloat", TagFloat, 0);
  n->WriteStringOrRemove("TargetObject", TargetObject, "");
  n->WriteIntegerOrRemove("TargetUniqID", TargetUniqID, 0);
  n->WriteStringOrRemove("TargetPlayerName", TargetPlayerName, "");
  n->WriteStringOrRemove("TargetCustomName", TargetCustomName, "");
  n->WriteStringOrRemove("TargetQueryID", TargetQueryID, "");
  n->WriteIntegerOrRemove("TargetMarkerID", TargetMarkerID, 0);
  n->WriteBooleanOrRemove("TargetDoCollide", TargetDoCollide, false);
  n->WriteBooleanOrRemove("TargetDoUncollide", TargetDoUncollide, false);
  n->WriteStringOrRemove("TargetOnCollide", TargetOnCollide, "");
  n->WriteStringOrRemove("TargetOnUncollide", TargetOnUncollide, "");
  n->WriteStringOrRemove("DisableQueryID", DisableQueryID, "");
  n->WriteStringOrRemove("DisableResultID", DisableResultID, "");
  n->WriteStringOrRemove("NextResultID", NextResultID, "");
  // ForcePath creates the node, so it is asked for only when there is something to put in it.
  if (Custom && Custom->ChildCount() > 0) n->ForcePath("Custom")->MergeTree(Custom.get(), true);
}

// ---------------------------------------------------------------------------
// TXResults

TXResults::~TXResults() = default;

TXQueryMachine* TXResults::Machine() const { return query_ ? query_->Machine() : nullptr; }

// The items stay in the list; only their handles go, and they are marked as discarded.
void TXResults::Withdraw() {
  ScriptHandles().Unregister(this);
  for (const auto& item : items_) item->Withdraw();
}

// The number is the list's size before the new result goes in: the third result of query q.0 gets
// r.q.0.2. The raw pointer carries ownership, so the caller has to store it in the list at once.
TXResult* TXResults::NewResult() {
  auto result = std::make_unique<TXResult>(this);
  result->ID = "r." + (query_ ? query_->ID : std::string()) + "." + std::to_string(items_.size());
  return result.release();
}

TXResult* TXResults::Add() {
  items_.emplace_back(NewResult());
  return items_.back().get();
}

TXResult* TXResults::Insert(int32_t index) {
  // Indexes outside the list are moved to the nearest end: with three results, -5 inserts at the
  // front and 99 appends. The IDs of the results behind the new one are not renumbered.
  index = std::clamp(index, 0, Count());
  TXResult* result = NewResult();
  items_.emplace(items_.begin() + index, result);
  return result;
}

void TXResults::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // The item is moved out before its slot is erased, so the list is already whole again when the
  // item is withdrawn or freed.
  std::unique_ptr<TXResult> item = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  Dispose(Machine(), std::move(item));
}

// For a result that is not in this list the index is -1, which Delete ignores and which is
// returned to the caller.
int32_t TXResults::Remove(TXResult* result) {
  const int32_t index = IndexOf(result);
  Delete(index);
  return index;
}

void TXResults::Clear() {
  std::vector<std::unique_ptr<TXResult>> items;
  // The list is emptied in one step before the first item is disposed of, so whoever looks at it
  // meanwhile sees an empty list and not one half cleared.
  items.swap(items_);
  TXQueryMachine* machine = Machine();
  for (auto& item : items) Dispose(machine, std::move(item));
}

int32_t TXResults::IndexOf(const TXResult* result) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == result) return i;
  return -1;
}

// When several results share an ID, the one nearest the front is found.
int32_t TXResults::IndexOfID(std::string_view id) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)]->ID, id)) return i;
  return -1;
}

// An unknown ID gives index -1, which GetAt turns into nullptr.
TXResult* TXResults::GetByID(std::string_view id) const { return GetAt(IndexOfID(id)); }

TXResult* TXResults::GetAt(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXResult* TXResults::GetOrAddByID(const std::string& id) {
  if (TXResult* found = GetByID(id)) return found;
  TXResult* result = Add();
  // The requested ID replaces the generated one, so the next call with it finds this result.
  result->ID = id;
  return result;
}

void TXResults::Assign(const TXResults* source) {
  // The check comes before Clear, which would otherwise empty the very list that is to be copied.
  // A null source, in contrast, leaves this list empty.
  if (source == this) return;
  Clear();
  if (!source) return;
  // Add gives the copy this list as its owner; Assign then fills in the fields, the source's ID
  // among them.
  for (const auto& item : source->items_) Add()->Assign(item.get());
}

void TXResults::LoadFromParser(const TKRTParserStruct* node, bool clear) {
  // Clearing does not depend on the node: a query file without a results node still drops the old
  // results. Without clear, the loaded results go behind those already there.
  if (clear) Clear();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) Add()->LoadFromParser(child);
}

void TXResults::SaveToParser(TKRTParserStruct* node) const {
  for (const auto& item : items_) item->SaveToParser(node->ForcePath("*"));
}

// ---------------------------------------------------------------------------
// TXQuery

TXQuery::TXQuery(TXQueries* owner)
    : Results(std::make_unique<TXResults>(this)), Custom(std::make_unique<TKRTParserStruct>()), owner_(owner) {}
TXQuery::~TXQuery() = default;

TXQueryMachine* TXQuery::Machine() const { return owner_ ? owner_->Machine() : nullptr; }

// The query keeps its address and its owner, so pointers and handles to it stay good. Its results
// do not: they are disposed of and replaced by copies, so a pointer to an old result must not be
// used after this call.
void TXQuery::Assign(const TXQuery* source) {
  if (!source || source == this) return;
  ID = source->ID;
  Table = source->Table;
  Key = source->Key;
  Clear = source->Clear;
  History = source->History;
  Icon = source->Icon;
  Style = source->Style;
  Caption = source->Caption;
  BackgroundImage = source->BackgroundImage;
  Priority = source->Priority;
  OnCreate = source->OnCreate;
  OnParser = source->OnParser;
  OnClose = source->OnClose;
  Results->Assign(source->Results.get());
  OnProgress = source->OnProgress;
  Enable = source->Enable;
  Visible = source->Visible;
  Unique = source->Unique;
  UniqueEnable = source->UniqueEnable;
  CopyTree(*Custom, source->Custom.get());
}

// The discarded mark also ends a WalkResults that is under way on this query. The results go with
// it, since they are out of the scripts' reach once their query is.
void TXQuery::Withdraw() {
  discarded_ = true;
  ScriptHandles().Unregister(this);
  Results->Withdraw();
  WithdrawTree(Custom.get());
}

std::string TXQuery::GetKeyValue() const {
  TXQueryMachine* machine = Machine();
  return LocaleText(machine ? machine->LocaleTables : nullptr, Table, Key);
}

// The caption is a key of the same table as the query's text, not a text in itself.
std::string TXQuery::GetCaptionValue() const {
  TXQueryMachine* machine = Machine();
  return LocaleText(machine ? machine->LocaleTables : nullptr, Table, Caption);
}

void TXQuery::ExecuteState(const std::string& state, TXQueryEvent kind) {
  if (TXQueryMachine* machine = Machine()) machine->ExecuteState(state, this, kind);
}

// Runs the query's state, then each result's, last to first. A state may
// delete results or the query itself: the count is read again at each
// step, and the walk ends when the query has left its list (the query and
// its results live until the machine's runs end).
void TXQuery::WalkResults(const std::string& state, TXQueryEvent kind, void (TXResult::*step)()) {
  // This scope holds the machine's runs open over the whole walk. Without it, the first state to
  // return would end the outermost run and free a query it had deleted, while the loop below still
  // reads it.
  TXQueryMachine::TRunScope scope(Machine());
  ExecuteState(state, kind);
  // The next index is the smaller of one step down and the last result still there. With five
  // results, if the state at index 4 deletes three of them, two are left and the walk goes on at
  // min(3, 1) = 1 instead of asking for index 3.
  for (int32_t i = Results->Count() - 1; i >= 0 && !discarded_; i = std::min(i - 1, Results->Count() - 1))
    if (TXResult* result = Results->GetAt(i)) (result->*step)();
}

void TXQuery::DoCreate() { WalkResults(OnCreate, TXQueryEvent::qoeCreate, &TXResult::DoCreate); }
void TXQuery::DoParser() { WalkResults(OnParser, TXQueryEvent::qoeParser, &TXResult::DoParser); }

// Closing and progress run the query's own state only; the results are not walked as they are for
// DoCreate and DoParser.
void TXQuery::DoClose() { ExecuteState(OnClose, TXQueryEvent::qoeClose); }
void TXQuery::DoProgress() { ExecuteState(OnProgress, TXQueryEvent::qoeProgress); }

// Works as for a result: missing keys fall back to their defaults, so nothing of an earlier load
// survives. Clear is a stored flag here, not a call.
void TXQuery::LoadFromParser(const TKRTParserStruct* n) {
  ID = n->ReadString("ID", "");
  Table = n->ReadString("Table", "");
  Key = n->ReadString("Key", "");
  Clear = n->ReadBoolean("Clear", true);
  History = n->ReadBoolean("History", true);
  Icon = n->ReadString("Icon", "");
  Style = n->ReadString("Style", "");
  Caption = n->ReadString("Caption", "");
  BackgroundImage = n->ReadString("BackgroundImage", "");
  Priority = n->ReadInteger("Priority", 0);
  OnCreate = n->ReadString("OnCreate", "");
  OnParser = n->ReadString("OnParser", "");
  OnClose = n->ReadString("OnClose", "");
  // A missing results node comes through as nullptr, which still empties the list.
  Results->LoadFromParser(n->FindPath("results"), true);
  OnProgress = n->ReadString("OnProgress", "");
  Enable = n->ReadBoolean("Enable", true);
  Visible = n->ReadBoolean("Visible", true);
  Unique = n->ReadBoolean("Unique", false);
  UniqueEnable = n->ReadBoolean("UniqueEnable", false);
  CopyTree(*Custom, n->FindPath("Custom"));
}

// The defaults have to match those in LoadFromParser, because a value equal to its default is not
// written. Here Clear, History, Enable and Visible default to true, Unique and UniqueEnable to
// false.
void TXQuery::SaveToParser(TKRTParserStruct* n) const {
  n->WriteStringOrRemove("ID", ID, "");
  n->WriteStringOrRemove("Table", Table, "");
  n->WriteStringOrRemove("Key", Key, "");
  n->WriteBooleanOrRemove("Clear", Clear, true);
  n->WriteBooleanOrRemove("History", History, true);
  n->WriteStringOrRemove("Icon", Icon, "");
  n->WriteStringOrRemove("Style", Style, "");
  n->WriteStringOrRemove("Caption", Caption, "");
  n->WriteStringOrRemove("BackgroundImage", BackgroundImage, "");
  n->WriteIntegerOrRemove("Priority", Priority, 0);
  n->WriteStringOrRemove("OnCreate", OnCreate, "");
  n->WriteStringOrRemove("OnParser", OnParser, "");
  n->WriteStringOrRemove("OnClose", OnClose, "");
  if (Results->Count() > 0) Results->SaveToParser(n->ForcePath("results"));
  n->WriteStringOrRemove("OnProgress", OnProgress, "");
  n->WriteBooleanOrRemove("Enable", Enable, true);
  n->WriteBooleanOrRemove("Visible", Visible, true);
  n->WriteBooleanOrRemove("Unique", Unique, false);
  n->WriteBooleanOrRemove("UniqueEnable", UniqueEnable, false);
  if (Custom && Custom->ChildCount() > 0) n->ForcePath("Custom")->MergeTree(Custom.get(), true);
}

// ---------------------------------------------------------------------------
// TXQueries

TXQueries::~TXQueries() = default;

void TXQueries::Withdraw() {
  ScriptHandles().Unregister(this);
  for (const auto& item : items_) item->Withdraw();
}

// Numbered by the list's size before the query goes in, so the first query of an empty list is
// q.0. Ownership passes to the caller with the raw pointer.
TXQuery* TXQueries::NewQuery() {
  auto query = std::make_unique<TXQuery>(this);
  query->ID = "q." + std::to_string(items_.size());
  return query.release();
}

TXQuery* TXQueries::Add() {
  items_.emplace_back(NewQuery());
  return items_.back().get();
}

TXQuery* TXQueries::Insert(int32_t index) {
  index = std::clamp(index, 0, Count());
  TXQuery* query = NewQuery();
  items_.emplace(items_.begin() + index, query);
  return query;
}

// An index outside the list is ignored, which lets callers pass the -1 of a failed search straight
// on. During a run the query goes to the machine and lives until the runs end, so a state may
// delete the query it was started from.
void TXQueries::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  std::unique_ptr<TXQuery> item = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  Dispose(machine_, std::move(item));
}

int32_t TXQueries::Remove(TXQuery* query) {
  const int32_t index = IndexOf(query);
  Delete(index);
  return index;
}

// The items are swapped out first, as in TXResults::Clear, so the list is empty before the first
// query is disposed of.
void TXQueries::Clear() {
  std::vector<std::unique_ptr<TXQuery>> items;
  items.swap(items_);
  for (auto& item : items) Dispose(machine_, std::move(item));
}

int32_t TXQueries::IndexOf(const TXQuery* query) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == query) return i;
  return -1;
}

int32_t TXQueries::IndexOfID(std::string_view id) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)]->ID, id)) return i;
  return -1;
}

TXQuery* TXQueries::GetByID(std::string_view id) const { return GetAt(IndexOfID(id)); }

TXQuery* TXQueries::GetAt(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// An existing query is returned as it is; only a new one gets its ID set here, in place of the
// generated one.
TXQuery* TXQueries::GetOrAddByID(const std::string& id) {
  if (TXQuery* found = GetByID(id)) return found;
  TXQuery* query = Add();
  query->ID = id;
  return query;
}

void TXQueries::LoadFromParser(const TKRTParserStruct* node, bool clear) {
  if (clear) Clear();
  // The list is looked for one level below the given node, unlike in TXResults, where the node
  // itself is the list. A caller must therefore pass the parent of the queries node.
  const TKRTParserStruct* list = node ? node->FindPath("queries") : nullptr;
  if (!list) return;
  for (const TKRTParserStruct* child : list->Children()) Add()->LoadFromParser(child);
}

void TXQueries::SaveToParser(TKRTParserStruct* node) const {
  // The node is created even for an empty list, and under the given node, which is where
  // LoadFromParser looks for it.
  TKRTParserStruct* list = node->ForcePath("queries");
  for (const auto& item : items_) item->SaveToParser(list->ForcePath("*"));
}

// ---------------------------------------------------------------------------
// TXQueryMachine: creation

TXQueryMachine::TXQueryMachine(TComponent* owner)
    : TKRTUpdateAbleComponent(owner),
      stateMachine_(std::make_unique<TXStateMachine>()),
      library_(std::make_unique<TXQueries>(this)),
      custom_(std::make_unique<TXQueries>(this)),
      quest_(std::make_unique<TXQueries>(this)) {
  // Lets the state machine name this object as the one its states work for.
  stateMachine_->OwnerObject = this;
  // Only an owner that is a managers' host supplies a cadencer. With another owner the machine
  // subscribes to nothing and gets no frames from here.
  if (auto* project = dynamic_cast<IXManagersHost*>(owner)) {
    TKRTCadencer& cadencer = project->Cadencer();
    cadencer.AddSubscriber(this);
    // Asks the cadencer to report its own end, so that Notification can forget the pointer if the
    // cadencer dies before this machine does.
    FreeNotification(&cadencer);
    subscribedTo_ = &cadencer;
  }
}

TXQueryMachine::~TXQueryMachine() {
  // The subscription ends before anything is torn down, so the cadencer is not left holding a
  // machine that is partly destroyed. The state machine goes last, after the queries and the event
  // records.
  Unsubscribe();
  graveyard_.clear();
  quest_.reset();
  custom_.reset();
  library_.reset();
  stack_.clear();
  current_.reset();
  stateMachine_.reset();
}

// May be called twice, as when a machine is released during a run and destroyed later: the first
// call clears the pointer and the second finds nothing to undo. The cast holds because the
// constructor stores nothing but a cadencer in this field.
void TXQueryMachine::Unsubscribe() {
  if (auto* cadencer = static_cast<TKRTCadencer*>(subscribedTo_)) {
    cadencer->RemoveSubscriber(this);
    RemoveFreeNotification(cadencer);
  }
  subscribedTo_ = nullptr;
}

// The way to end a machine that may be in the middle of a state. With no run open it is deleted
// here; otherwise it is cut off from frames and scripts and deletes itself in RunsEnded. In both
// cases the caller must drop its pointer.
void TXQueryMachine::Release(TXQueryMachine* machine) {
  if (!machine) return;
  if (!machine->Running()) {
    delete machine;
    return;
  }
  // From here on ExecuteState and StepProgress return at once, so the states still on the stack
  // can finish but start no new ones through this machine.
  machine->detached_ = true;
  machine->Unsubscribe();
  ScriptHandles().Unregister(machine->stateMachine_.get());
  // The queries stay in their lists, because code on the stack may still be using them; only their
  // handles are withdrawn.
  machine->library_->Withdraw();
  machine->custom_->Withdraw();
  machine->quest_->Withdraw();
}

// Takes ownership in either case. Outside a run the item is freed at once; inside one it is
// withdrawn from the scripts and kept in graveyard_ until the outermost run has returned.
void TXQueryMachine::Discard(std::unique_ptr<TObject> item) {
  if (!item) return;
  if (!Running()) {
    item.reset();
    return;
  }
  if (auto* query = dynamic_cast<TXQuery*>(item.get()))
    query->Withdraw();
  else if (auto* result = dynamic_cast<TXResult*>(item.get()))
    result->Withdraw();
  graveyard_.push_back(std::move(item));
}

// The outermost run has returned: what it freed goes now, and a machine
// released during it frees itself (nothing touches it afterwards: every
// caller's run scope is gone).
void TXQueryMachine::RunsEnded() {
  // The items are freed from a local list, so graveyard_ is already empty while their destructors
  // run.
  std::vector<std::unique_ptr<TObject>> freed;
  freed.swap(graveyard_);
  freed.clear();
  // This must stay the last statement: the object is gone afterwards and no member may be read.
  if (detached_) delete this;
}

void TXQueryMachine::Notification(TComponent* component, TOperation operation) {
  // The cadencer is being destroyed, so it is only forgotten. Without this, Unsubscribe would
  // later call into a dead object.
  if (operation == TOperation::opRemove && component == subscribedTo_) subscribedTo_ = nullptr;
  TKRTUpdateAbleComponent::Notification(component, operation);
}

// ---------------------------------------------------------------------------
// Events

void TXQueryMachine::ExecuteState(const std::string& state, TObject* source, TXQueryEvent kind) {
  // An empty name is the normal case of an event without a state, and it costs neither a scope nor
  // an event record.
  if (state.empty() || detached_) return;
  TRunScope scope(this);  // ends last: the machine outlives the restore below
  // States nest: when the state of event A sets off event B, A is pushed and B becomes current.
  // When B's state returns, A is popped and current again, so A's state goes on reading its own
  // event.
  if (current_) stack_.push_back(*current_);
  // The source is kept as a handle, not as a pointer, because the state may delete it; the handle
  // is withdrawn then, while a stored pointer would stay behind. Events that belong to no query or
  // result pass a null source.
  current_ = TXExecutedEvent{ScriptHandleOf(source), kind};
  // Restores the interrupted event even when the state throws.
  struct Restore {
    TXQueryMachine* self;
    ~Restore() {
      // Cleared first, so that with an empty stack no event is left current after the outermost
      // state.
      self->current_.reset();
      if (!self->stack_.empty()) {
        self->current_ = self->stack_.back();
        self->stack_.pop_back();
      }
    }
  } restore{this};
  stateMachine_->ExecuteStateByName(state);
}

// ---------------------------------------------------------------------------
// Files

void TXQueryMachine::ReadStateNames(const TKRTParserStruct* m, bool keepMissing) {
  // With keepMissing, a key that is absent leaves the name in memory; without it the name becomes
  // empty. A full load uses the second form so that no state name of the previous file stays
  // active, and a runtime load uses the first.
  auto read = [&](const char* key, std::string& value) {
    value = m->ReadString(key, keepMissing ? value : std::string());
  };
  read("OnInitial", OnInitial);
  read("OnAfterLoad", OnAfterLoad);
  read("OnBeforeSave", OnBeforeSave);
  read("CustomOnInitial", CustomOnInitial);
  read("CustomOnAfterLoad", CustomOnAfterLoad);
  read("CustomOnBeforeSave", CustomOnBeforeSave);
  read("QuestOnInitial", QuestOnInitial);
  read("QuestOnAfterLoad", QuestOnAfterLoad);
  read("QuestOnBeforeSave", QuestOnBeforeSave);
  read("QuestOnProgress", QuestOnProgress);
  // Follows the same rule, except that a full load falls back to 1000 and not to zero, which would
  // turn the progress event off.
  QuestProgressInterval = m->ReadInteger("QuestProgressInterval", keepMissing ? QuestProgressInterval : 1000);
  read("QuestOnAfterBattle", QuestOnAfterBattle);
  read("QuestOnBeforeBattle", QuestOnBeforeBattle);
  read("QuestOnChangeArmy", QuestOnChangeArmy);
  read("QuestOnChangeInventory", QuestOnChangeInventory);
  read("QuestOnCollideObject", QuestOnCollideObject);
  read("QuestOnUncollideObject", QuestOnUncollideObject);
}

// Also writes the states' file name. ReadStateNames does not read that key: its callers do,
// because they have to load the file before they take the names.
void TXQueryMachine::WriteStateNames(TKRTParserStruct* m) const {
  m->WriteStringOrRemove("file", stateMachine_->FileName, "");
  m->WriteStringOrRemove("OnInitial", OnInitial, "");
  m->WriteStringOrRemove("OnAfterLoad", OnAfterLoad, "");
  m->WriteStringOrRemove("OnBeforeSave", OnBeforeSave, "");
  m->WriteStringOrRemove("CustomOnInitial", CustomOnInitial, "");
  m->WriteStringOrRemove("CustomOnAfterLoad", CustomOnAfterLoad, "");
  m->WriteStringOrRemove("CustomOnBeforeSave", CustomOnBeforeSave, "");
  WriteQuestNames(m);
}

// Names that the custom file does not mention stay as the machine file set them.
void TXQueryMachine::ReadCustomNames(const TKRTParserStruct* m) {
  KeepOrRead(m, "CustomOnInitial", CustomOnInitial);
  KeepOrRead(m, "CustomOnAfterLoad", CustomOnAfterLoad);
  KeepOrRead(m, "CustomOnBeforeSave", CustomOnBeforeSave);
}

void TXQueryMachine::WriteCustomNames(TKRTParserStruct* m) const {
  m->WriteStringOrRemove("CustomOnInitial", CustomOnInitial, "");
  m->WriteStringOrRemove("CustomOnAfterLoad", CustomOnAfterLoad, "");
  m->WriteStringOrRemove("CustomOnBeforeSave", CustomOnBeforeSave, "");
}

void TXQueryMachine::ReadQuestNames(const TKRTParserStruct* m) {
  KeepOrRead(m, "QuestOnInitial", QuestOnInitial);
  KeepOrRead(m, "QuestOnAfterLoad", QuestOnAfterLoad);
  KeepOrRead(m, "QuestOnBeforeSave", QuestOnBeforeSave);
  KeepOrRead(m, "QuestOnProgress", QuestOnProgress);
  // The value in memory is the default here, so a file without the key does not change the pace.
  QuestProgressInterval = m->ReadInteger("QuestProgressInterval", QuestProgressInterval);
  KeepOrRead(m, "QuestOnAfterBattle", QuestOnAfterBattle);
  KeepOrRead(m, "QuestOnBeforeBattle", QuestOnBeforeBattle);
  KeepOrRead(m, "QuestOnChangeArmy", QuestOnChangeArmy);
  KeepOrRead(m, "QuestOnChangeInventory", QuestOnChangeInventory);
  KeepOrRead(m, "QuestOnCollideObject", QuestOnCollideObject);
  KeepOrRead(m, "QuestOnUncollideObject", QuestOnUncollideObject);
}

void TXQueryMachine::WriteQuestNames(TKRTParserStruct* m) const {
  m->WriteStringOrRemove("QuestOnInitial", QuestOnInitial, "");
  m->WriteStringOrRemove("QuestOnAfterLoad", QuestOnAfterLoad, "");
  m->WriteStringOrRemove("QuestOnBeforeSave", QuestOnBeforeSave, "");
  m->WriteStringOrRemove("QuestOnProgress", QuestOnProgress, "");
  // Always written: a missing key reads as 1000 or as the value in memory,
  // so leaving out 0 would not bring 0 back.
  m->WriteInteger("QuestProgressInterval", QuestProgressInterval);
  m->WriteStringOrRemove("QuestOnAfterBattle", QuestOnAfterBattle, "");
  m->WriteStringOrRemove("QuestOnBeforeBattle", QuestOnBeforeBattle, "");
  m->WriteStringOrRemove("QuestOnChangeArmy", QuestOnChangeArmy, "");
  m->WriteStringOrRemove("QuestOnChangeInventory", QuestOnChangeInventory, "");
  m->WriteStringOrRemove("QuestOnCollideObject", QuestOnCollideObject, "");
  m->WriteStringOrRemove("QuestOnUncollideObject", QuestOnUncollideObject, "");
}

void TXQueryMachine::LoadFromParser(const TKRTParserStruct* node) {
  // The events of runs on the stack stay: each run restores its own.
  custom_->Clear();
  // The working lists are emptied along with the library, so no query made from the old library
  // outlives it in them. If a state is running, the old queries are parked by the machine and not
  // freed under it.
  quest_->Clear();
  // Progress gathered under the old file must not count towards the first event of the new one.
  accumulator_ = 0;
  fileList_.Clear();
  library_->Clear();
  // A null node leaves the lists empty but does not touch the states or their names.
  if (!node) return;
  if (const TKRTParserStruct* m = node->FindPath("statemachine")) {
    const std::string machineFile = ReadableName(m->ReadString("file", ""));
    // A missing or refused name loads nothing, and the states already in the machine stay.
    if (!machineFile.empty()) stateMachine_->LoadFromFile(machineFile);
    stateMachine_->OwnerObject = this;
    ReadStateNames(m, false);
  }
  // In the machine file this node lists names of query files, one per child; the queries
  // themselves are in those files.
  if (const TKRTParserStruct* files = node->FindPath("queries"))
    for (const TKRTParserStruct* child : files->Children())
      if (child->HasValue()) fileList_.Add(child->Value);
  for (int i = 0; i < fileList_.Count(); ++i) {
    TKRTParserEx document;
    // A file that is missing, refused or empty is skipped, but its name stays in fileList_ and is
    // written again by SaveToParser.
    if (!FirstSection(document, ReadableName(fileList_[i]))) continue;
    // FirstSection only loads and checks the document; the queries of each section in it are
    // taken. They are appended without clearing, so several files add up to one library.
    for (const TKRTParserStruct* section : document.Sections()) library_->LoadFromParser(section, false);
  }
}

// Writes what LoadFromParser reads: the state names and the names of the query files. The
// library's queries and the working lists are not part of it.
void TXQueryMachine::SaveToParser(TKRTParserStruct* node) const {
  WriteStateNames(node->ForcePath("statemachine"));
  TKRTParserStruct* files = node->ForcePath("queries");
  for (int i = 0; i < fileList_.Count(); ++i) files->ForcePath("*")->Value = fileList_[i];
}

void TXQueryMachine::LoadFromParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  TKRTParserEx document;
  TKRTParserStruct* section = FirstSection(document, fileName);
  // Nothing has been changed yet, so a file that cannot be read leaves the machine as it was and
  // runs no state.
  if (!section) return;
  LoadFromParser(section);
  // The states run when the names, the library and the empty working lists are in place. The three
  // initial states come first, so the after-load state finds what they have set up.
  RunMachineState(OnInitial);
  RunMachineState(CustomOnInitial);
  RunMachineState(QuestOnInitial);
  RunMachineState(OnAfterLoad);
}

void TXQueryMachine::SaveToParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  const std::string name = WritableName(fileName);
  // Checked before the state runs, so a refused name has no side effects.
  if (name.empty()) return;
  // Runs before the document is built, so changes the state makes are part of what is saved.
  RunMachineState(OnBeforeSave);
  TKRTParserEx document;
  SaveToParser(document.AddSection());
  document.SaveToFile(name);
}

void TXQueryMachine::CustomLoadFromParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  TKRTParserEx document;
  TKRTParserStruct* section = FirstSection(document, fileName);
  if (!section) return;
  // The names are read before the after-load state is run below, so a file can bring its own state
  // for that event.
  if (const TKRTParserStruct* m = section->FindPath("statemachine")) ReadCustomNames(m);
  // The section is passed whole, since the list looks for its queries node itself. The library and
  // the quest list are left alone.
  custom_->LoadFromParser(section, true);
  RunMachineState(CustomOnAfterLoad);
}

void TXQueryMachine::CustomSaveToParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  const std::string name = WritableName(fileName);
  if (name.empty()) return;
  // The state may still change the custom list or the names, so it comes before both are written.
  RunMachineState(CustomOnBeforeSave);
  TKRTParserEx document;
  TKRTParserStruct* section = document.AddSection();
  WriteCustomNames(section->ForcePath("statemachine"));
  custom_->SaveToParser(section);
  document.SaveToFile(name);
}

void TXQueryMachine::QuestLoadFromParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  TKRTParserEx document;
  TKRTParserStruct* section = FirstSection(document, fileName);
  if (!section) return;
  if (const TKRTParserStruct* m = section->FindPath("statemachine")) {
    ReadQuestNames(m);
    // The variables are restored ahead of the queries and of the after-load state, so that state
    // already sees the saved values.
    if (const TKRTParserStruct* variables = m->FindPath("variables"))
      stateMachine_->Variables->ReadFromParser(variables);
  }
  quest_->LoadFromParser(section, true);
  RunMachineState(QuestOnAfterLoad);
}

void TXQueryMachine::QuestSaveToParserFile(const std::string& fileName) {
  TRunScope scope(this);  // the states run here may release the machine
  const std::string name = WritableName(fileName);
  if (name.empty()) return;
  RunMachineState(QuestOnBeforeSave);
  TKRTParserEx document;
  TKRTParserStruct* section = document.AddSection();
  TKRTParserStruct* m = section->ForcePath("statemachine");
  WriteQuestNames(m);
  // A quest file carries the state machine's variables with it, which a custom file does not.
  stateMachine_->Variables->WriteToParser(m->ForcePath("variables"));
  quest_->SaveToParser(section);
  document.SaveToFile(name);
}

// The flags choose which parts are taken from the file; a part whose flag is false keeps its
// present content. A part that is asked for but absent differs by kind: lists are emptied, while
// names and variables stay as they are.
void TXQueryMachine::LoadRuntimeFromParserFile(const std::string& fileName, bool states, bool variables, bool queries,
                                               bool custom, bool quest) {
  TRunScope scope(this);  // the states run here may release the machine
  TKRTParserEx document;
  TKRTParserStruct* section = FirstSection(document, fileName);
  if (!section) return;
  if (const TKRTParserStruct* m = section->FindPath("statemachine")) {
    if (states) {
      // The states themselves come back with their names (a new machine
      // has none); the variables are read after them.
      const std::string machineFile = ReadableName(m->ReadString("file", ""));
      if (!machineFile.empty()) {
        stateMachine_->LoadFromFile(machineFile);
        stateMachine_->OwnerObject = this;
      }
      // Names the file leaves out keep their present value here, unlike in LoadFromParser, where
      // they become empty.
      ReadStateNames(m, true);
    }
    if (variables)
      if (const TKRTParserStruct* v = m->FindPath("variables")) stateMachine_->Variables->ReadFromParser(v);
  }
  // Each list has a node of its own, and inside it the queries node that TXQueries reads, so the
  // library sits at queries/queries, the custom list at custom/queries and the quest list at
  // quest/queries. The two levels keep the three lists apart in one section.
  if (queries) library_->LoadFromParser(section->FindPath("queries"), true);
  if (custom) custom_->LoadFromParser(section->FindPath("custom"), true);
  if (quest) quest_->LoadFromParser(section->FindPath("quest"), true);
  // These three run whatever the flags were, after the chosen parts are in place, so a state must
  // not assume that its own list was just loaded.
  RunMachineState(OnAfterLoad);
  RunMachineState(CustomOnAfterLoad);
  RunMachineState(QuestOnAfterLoad);
}

// The counterpart of LoadRuntimeFromParserFile, with the same flags and the same layout. A part
// left out here is missing from the file, so loading it with its flag set would empty the list
// concerned.
void TXQueryMachine::SaveRuntimeToParserFile(const std::string& fileName, bool states, bool variables, bool queries,
                                             bool custom, bool quest) {
  TRunScope scope(this);  // the states run here may release the machine
  const std::string name = WritableName(fileName);
  if (name.empty()) return;
  // All three run whatever the flags are, and before the first part is written, so what one of
  // them changes in another's list is saved too.
  RunMachineState(OnBeforeSave);
  RunMachineState(CustomOnBeforeSave);
  RunMachineState(QuestOnBeforeSave);
  TKRTParserEx document;
  TKRTParserStruct* section = document.AddSection();
  TKRTParserStruct* m = section->ForcePath("statemachine");
  if (states) WriteStateNames(m);
  if (variables) stateMachine_->Variables->WriteToParser(m->ForcePath("variables"));
  // The library is written with its full queries here, while SaveToParser writes only the names of
  // the files they came from.
  if (queries) library_->SaveToParser(section->ForcePath("queries"));
  if (custom) custom_->SaveToParser(section->ForcePath("custom"));
  if (quest) quest_->SaveToParser(section->ForcePath("quest"));
  document.SaveToFile(name);
}

// ---------------------------------------------------------------------------
// Working lists

TXQuery* TXQueryMachine::CustomLast() const { return custom_->GetAt(custom_->Count() - 1); }
// For an empty list the index is -1 and the answer is nullptr.
TXQuery* TXQueryMachine::QuestLast() const { return quest_->GetAt(quest_->Count() - 1); }

// An unknown ID gives -1, which Delete ignores; the same holds for deleting the last query of an
// empty list.
void TXQueryMachine::CustomDelete(std::string_view id) { custom_->Delete(custom_->IndexOfID(id)); }
void TXQueryMachine::CustomDeleteLast() { custom_->Delete(custom_->Count() - 1); }
void TXQueryMachine::QuestDelete(std::string_view id) { quest_->Delete(quest_->IndexOfID(id)); }
void TXQueryMachine::QuestDeleteLast() { quest_->Delete(quest_->Count() - 1); }

// The library holds the templates, and a working list gets copies. An entry with this ID is
// overwritten where it stands, keeping its place and its address; otherwise a new one is appended.
// An ID that the library lacks gives nullptr and leaves the list alone.
TXQuery* TXQueryMachine::CreateIn(TXQueries& list, const std::string& id) {
  TXQuery* source = library_->GetByID(id);
  if (!source) return nullptr;
  TXQuery* query = list.GetOrAddByID(id);
  query->Assign(source);
  return query;
}

TXQuery* TXQueryMachine::CustomCreate(const std::string& id) { return CreateIn(*custom_, id); }
TXQuery* TXQueryMachine::QuestCreate(const std::string& id) { return CreateIn(*quest_, id); }

// Unlike QuestCreate, this appends even when the ID is already in the list, so one quest can be
// there several times. Lookups by ID then find the earliest copy.
TXQuery* TXQueryMachine::QuestAddNew(const std::string& id) {
  TXQuery* source = library_->GetByID(id);
  if (!source) return nullptr;
  TXQuery* query = quest_->Add();
  query->Assign(source);
  return query;
}

// ---------------------------------------------------------------------------
// Frame step

void TXQueryMachine::ProgressFrame(const TKRTProgressTimes& times) {
  // The host is looked up through the owner on each frame; a machine under another kind of owner
  // has no mode or clock and makes no progress.
  auto* project = dynamic_cast<IXManagersHost*>(Owner());
  if (!project) return;
  StepProgress(times.DeltaTime, project->Mode() == TXProjectMode::pmRun, project->DateTimeManager());
}

void TXQueryMachine::StepProgress(double deltaTime, bool running, const TXDateTimeManager* clock) {
  // An interval of zero or less turns the event off, which also keeps the division below from
  // dividing by zero. When one of these conditions fails, the gathered progress is kept and goes
  // on from there later.
  if (QuestProgressInterval <= 0 || QuestOnProgress.empty() || !clock || !running || detached_) return;
  TRunScope scope(this);  // the state run here may release the machine
  // The sum counts in intervals, not in milliseconds. With a clock factor of 1, a deltaTime of
  // 0.016 and an interval of 1000, each call adds 0.016, so the event comes on the 63rd call, at
  // about 1.008. A factor of 2 doubles the pace.
  accumulator_ += double(clock->GetCurrentIntervalFactor()) * deltaTime * 1000.0 / QuestProgressInterval;
  // One call runs the state at most once, however much has gathered: a sum of 3.4 gives one event
  // and leaves 0.4.
  if (accumulator_ > 1.0) {
    ExecuteState(QuestOnProgress, nullptr, TXQueryEvent::qoeProgress);
    // The sum is read again after the state has run. If the state loaded a new machine file, the
    // sum is 0 by now and stays 0, so nothing is taken off the new count.
    accumulator_ -= std::floor(accumulator_);
  }
}

}  // namespace engine
