// The quest query machine: the game's quests and dialogues as data.
//
// A library of queries is loaded from structured-text query files; each
// query holds results (answers, options, quest steps). Two working lists are
// copied from the library: custom queries and quest queries (the active
// quests). Queries and results carry locale keys for their texts,
// presentation hints, script tags, world targets and the names of the states
// to run on their events. All those states run in the machine's own state
// machine; a progress state runs for the quests on the game clock.
//
// Sections: event kinds | TXExecutedEvent | TXResult, TXResults |
//           TXQuery, TXQueries | TXQueryMachine
//
// Files (one section each):
//   machine file  "statemachine" (state machine file, state names,
//                 "QuestProgressInterval") and "queries" (one child per
//                 query file name)
//   query file    "queries", one child per query; a query's results under
//                 "results", one child per result; "Custom" subtrees free
//   custom file   "statemachine" (the Custom* names) and "queries"
//   quest file    "statemachine" (the Quest* names, the interval,
//                 "variables") and "queries"
//   runtime file  "statemachine" by switches, and "queries", "custom",
//                 "quest", each holding its own "queries" list
// Keys equal to their defaults are not written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/files/tree.h"
#include "script/symbols/handles.h"

namespace engine {

class TXDateTimeManager;
class TXLocaleTableList;
class TXQuery;
class TXQueryMachine;
class TXStateMachine;

// ---------------------------------------------------------------------------
// Event kinds (scripts name them by these names)

enum class TXQueryEvent : uint8_t {
  qoeNone,
  qoeParser,
  qoeCreate,
  qoeSelect,
  qoeClose,
  qoeCollide,
  qoeUncollide,
  qoeProgress
};
ENGINE_ENUM_NAMES(TXQueryEvent, 8, "qoeNone", "qoeParser", "qoeCreate", "qoeSelect", "qoeClose", "qoeCollide",
                  "qoeUncollide", "qoeProgress")

// The event being handled: the script handle of its source (a TXQuery or a
// TXResult) and its kind. A handle rather than a pointer: a source freed
// while its state runs leaves a handle that resolves to nothing.
struct TXExecutedEvent {
  ScriptObjectHandle Source = 0;
  TXQueryEvent Kind = TXQueryEvent::qoeNone;
  // The source while it lives, else nullptr.
  TObject* SourceObject() const { return FindScriptObject(Source); }
};

// ---------------------------------------------------------------------------
// TXResult, TXResults

class TXResults;

class TXResult : public TObject {
 public:
  ENGINE_CLASS(TXResult)
  explicit TXResult(TXResults* owner);
  ~TXResult() override;

  // Copies every field and the Custom tree (the ID too).
  void Assign(const TXResult* source);
  // The locale text of (Table, Key); empty without a locale table list.
  std::string GetKeyValue() const;
  TXQuery* GetQuery() const;
  TXResults* Owner() const { return owner_; }

  // Events: each runs its state, when named, with this result as source.
  void DoParser();
  void DoCreate();
  void DoSelect();
  void DoTargetCollide();
  void DoTargetUncollide();
  void ExecuteState(const std::string& state, TXQueryEvent kind);

  void LoadFromParser(const TKRTParserStruct* node);
  void SaveToParser(TKRTParserStruct* node) const;

  std::string ID, Table, Key;
  bool Enable = true, Visible = true;
  std::string NextQuery, Icon, Style;
  std::string OnParser, OnCreate, OnSelect;
  int32_t TagInteger = 0;
  std::string TagString;
  float TagFloat = 0;
  std::string TargetObject;
  int32_t TargetUniqID = 0;
  std::string TargetPlayerName, TargetCustomName, TargetQueryID;
  int32_t TargetMarkerID = 0;
  bool TargetDoCollide = false, TargetDoUncollide = false;
  std::string TargetOnCollide, TargetOnUncollide;
  std::string DisableQueryID, DisableResultID, NextResultID;
  std::unique_ptr<TKRTParserStruct> Custom;  // owned: free data for scripts
  TScriptObjectId ScriptId{this};

  // Taken out of its list while a state of its machine ran: its handles
  // are withdrawn and it is freed when the machine's runs end.
  bool Discarded() const { return discarded_; }
  void Withdraw();

 private:
  TXResults* owner_;  // owns this result
  bool discarded_ = false;
};

class TXResults : public TObject {
 public:
  ENGINE_CLASS(TXResults)
  explicit TXResults(TXQuery* query) : query_(query) {}
  ~TXResults() override;

  // Appended with the ID "r." + query ID + "." + count before the add.
  TXResult* Add();
  // Inserted at index (clamped to the list), numbered like Add.
  TXResult* Insert(int32_t index);
  // Frees the result at index; nothing out of range.
  void Delete(int32_t index);
  // Frees it; its former index or -1.
  int32_t Remove(TXResult* result);
  int32_t Count() const { return int32_t(items_.size()); }
  void Clear();
  int32_t IndexOf(const TXResult* result) const;
  // The first result whose ID equals id ignoring case; -1 / nullptr.
  int32_t IndexOfID(std::string_view id) const;
  TXResult* GetByID(std::string_view id) const;
  TXResult* GetAt(int32_t index) const;
  TXResult* GetOrAddByID(const std::string& id);
  // Clears, then appends a copy of every source result.
  void Assign(const TXResults* source);
  TXQuery* Query() const { return query_; }
  TXQueryMachine* Machine() const;

  // Optionally clears, then reads every child of node as a new result.
  void LoadFromParser(const TKRTParserStruct* node, bool clear);
  void SaveToParser(TKRTParserStruct* node) const;
  // Withdraws the list's handle and those of its results.
  void Withdraw();

  TScriptObjectId ScriptId{this};

 private:
  TXResult* NewResult();
  TXQuery* query_;                                // owns this list
  std::vector<std::unique_ptr<TXResult>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXQuery, TXQueries

class TXQueries;

class TXQuery : public TObject {
 public:
  ENGINE_CLASS(TXQuery)
  explicit TXQuery(TXQueries* owner);
  ~TXQuery() override;

  // Copies every field, the results and the Custom tree.
  void Assign(const TXQuery* source);
  // The locale texts of (Table, Key) and (Table, Caption).
  std::string GetKeyValue() const;
  std::string GetCaptionValue() const;
  TXQueries* Owner() const { return owner_; }
  TXQueryMachine* Machine() const;

  // OnCreate, then every result's DoCreate, last to first.
  void DoCreate();
  // OnParser, then every result's DoParser, last to first.
  void DoParser();
  void DoClose();
  void DoProgress();
  void ExecuteState(const std::string& state, TXQueryEvent kind);

  void LoadFromParser(const TKRTParserStruct* node);
  void SaveToParser(TKRTParserStruct* node) const;

  std::string ID, Table, Key;
  bool Clear = true, History = true;
  std::string Icon, Style, Caption, BackgroundImage;
  int32_t Priority = 0;
  std::string OnCreate, OnParser, OnClose;
  std::unique_ptr<TXResults> Results;  // owned
  std::string OnProgress;
  bool Enable = true, Visible = true;
  bool Unique = false, UniqueEnable = false;
  std::unique_ptr<TKRTParserStruct> Custom;  // owned
  TScriptObjectId ScriptId{this};

  // As for results: taken out of its list during a run, freed after it.
  bool Discarded() const { return discarded_; }
  void Withdraw();

 private:
  void WalkResults(const std::string& state, TXQueryEvent kind, void (TXResult::*step)());
  TXQueries* owner_;  // owns this query
  bool discarded_ = false;
};

class TXQueries : public TObject {
 public:
  ENGINE_CLASS(TXQueries)
  explicit TXQueries(TXQueryMachine* machine) : machine_(machine) {}
  ~TXQueries() override;

  // Appended with the ID "q." + count before the add.
  TXQuery* Add();
  TXQuery* Insert(int32_t index);
  void Delete(int32_t index);
  int32_t Remove(TXQuery* query);
  int32_t Count() const { return int32_t(items_.size()); }
  void Clear();
  int32_t IndexOf(const TXQuery* query) const;
  int32_t IndexOfID(std::string_view id) const;
  TXQuery* GetByID(std::string_view id) const;
  TXQuery* GetAt(int32_t index) const;
  TXQuery* GetOrAddByID(const std::string& id);
  TXQueryMachine* Machine() const { return machine_; }

  // Optionally clears, then reads every child of node's child "queries" as
  // a new query.
  void LoadFromParser(const TKRTParserStruct* node, bool clear);
  // Writes the list under node's child "queries".
  void SaveToParser(TKRTParserStruct* node) const;
  void Withdraw();

  TScriptObjectId ScriptId{this};

 private:
  TXQuery* NewQuery();
  TXQueryMachine* machine_;                      // owns this list
  std::vector<std::unique_ptr<TXQuery>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXQueryMachine

class TXQueryMachine : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TXQueryMachine)
  // The owner is the project: the machine subscribes to its frame clock and
  // reads its mode and game clock in the frame step.
  explicit TXQueryMachine(TComponent* owner);
  ~TXQueryMachine() override;

  // Marks a run of the machine (a state, a walk over a query's results, a
  // file call that runs states) for its whole length. What the run frees
  // of the machine's lists waits in the machine until the outermost run
  // ends, and a machine released during a run is freed only then, so no
  // run returns into freed memory.
  class TRunScope {
   public:
    explicit TRunScope(TXQueryMachine* machine) : machine_(machine) {
      if (machine_) ++machine_->runDepth_;
    }
    ~TRunScope() {
      if (machine_ && --machine_->runDepth_ == 0) machine_->RunsEnded();
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

   private:
    TXQueryMachine* machine_;  // not owned
  };
  bool Running() const { return runDepth_ > 0; }
  // Frees the machine now; during one of its runs it is detached instead:
  // the handles of its state machine, lists, queries and results stop
  // resolving at once, its frame step and its states stop, and it frees
  // itself when the outermost run returns.
  static void Release(TXQueryMachine* machine);
  bool Detached() const { return detached_; }
  // Frees an item taken out of one of the machine's lists, or, during a
  // run, withdraws its handles and keeps it until the runs end.
  void Discard(std::unique_ptr<TObject> item);
  size_t DiscardedCount() const { return graveyard_.size(); }

  TXStateMachine& StateMachine() const { return *stateMachine_; }
  TXQueries& Library() const { return *library_; }
  TXQueries& CustomQueries() const { return *custom_; }
  TXQueries& QuestQueries() const { return *quest_; }
  const TStringList& FileList() const { return fileList_; }
  // The locale tables the texts are looked up in; not owned.
  TXLocaleTableList* LocaleTables = nullptr;

  // --- Events
  // Nothing for an empty name or a detached machine. The state runs
  // (gated) with a new current event: source's handle (0 when source is
  // nil or has none) and kind; the interrupted event is current again
  // afterwards.
  void ExecuteState(const std::string& state, TObject* source, TXQueryEvent kind);
  // The current event when it has a source; nullptr outside a state run of
  // this machine and in runs without a source.
  const TXExecutedEvent* ExecutedEvent() const { return current_ && current_->Source ? &*current_ : nullptr; }
  // The kind of the run now, with or without a source; qoeNone outside.
  TXQueryEvent ExecutedKind() const { return current_ ? current_->Kind : TXQueryEvent::qoeNone; }
  int32_t EventDepth() const { return int32_t(stack_.size()); }

  // --- Files. The Save* calls take names chosen by scripts: names outside
  // the data tree and the save folder are refused (nothing is written).
  void LoadFromParserFile(const std::string& fileName);
  void SaveToParserFile(const std::string& fileName);
  void CustomLoadFromParserFile(const std::string& fileName);
  void CustomSaveToParserFile(const std::string& fileName);
  void QuestLoadFromParserFile(const std::string& fileName);
  void QuestSaveToParserFile(const std::string& fileName);
  void LoadRuntimeFromParserFile(const std::string& fileName, bool states, bool variables, bool queries, bool custom,
                                 bool quest);
  void SaveRuntimeToParserFile(const std::string& fileName, bool states, bool variables, bool queries, bool custom,
                               bool quest);
  void LoadFromParser(const TKRTParserStruct* node);
  void SaveToParser(TKRTParserStruct* node) const;

  // --- Custom list
  TXQuery* CustomLast() const;
  TXQuery* CustomGet(std::string_view id) const { return custom_->GetByID(id); }
  void CustomDelete(std::string_view id);
  void CustomDeleteLast();
  // The library query copied into the custom query of that ID (found or
  // added); nullptr, changing nothing, when the library has none.
  TXQuery* CustomCreate(const std::string& id);
  void CustomClear() { custom_->Clear(); }
  int32_t CustomCount() const { return custom_->Count(); }

  // --- Quest list
  TXQuery* QuestLast() const;
  TXQuery* QuestGet(std::string_view id) const { return quest_->GetByID(id); }
  void QuestDelete(std::string_view id);
  void QuestDeleteLast();
  TXQuery* QuestCreate(const std::string& id);
  // The library query copied into a new quest query, so that one library
  // query can be active several times.
  TXQuery* QuestAddNew(const std::string& id);
  void QuestClear() { quest_->Clear(); }
  int32_t QuestCount() const { return quest_->Count(); }

  // --- Machine states (empty: nothing runs)
  std::string OnInitial, OnAfterLoad, OnBeforeSave;
  std::string CustomOnInitial, CustomOnAfterLoad, CustomOnBeforeSave;
  std::string QuestOnInitial, QuestOnAfterLoad, QuestOnBeforeSave, QuestOnProgress;
  std::string QuestOnAfterBattle, QuestOnBeforeBattle, QuestOnChangeArmy, QuestOnChangeInventory;
  std::string QuestOnCollideObject, QuestOnUncollideObject;
  // Milliseconds of game time between QuestOnProgress runs; 0 stops them.
  int32_t QuestProgressInterval = 1000;
  double ProgressAccumulator() const { return accumulator_; }

  // --- Frame step
  // Reads the owner project's mode and game clock, then StepProgress.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void Notification(TComponent* component, TOperation operation) override;
  // Only while the interval is above 0, QuestOnProgress is named, a clock
  // exists and running is set: the accumulator grows by the clock's
  // interval factor x deltaTime x 1000 / interval; past 1 QuestOnProgress
  // runs once and the accumulator keeps its fraction.
  void StepProgress(double deltaTime, bool running, const TXDateTimeManager* clock);

 private:
  TXQuery* CreateIn(TXQueries& list, const std::string& id);
  void RunMachineState(const std::string& state) { ExecuteState(state, nullptr, TXQueryEvent::qoeNone); }
  void ReadStateNames(const TKRTParserStruct* machine, bool keepMissing);
  void WriteStateNames(TKRTParserStruct* machine) const;
  void ReadCustomNames(const TKRTParserStruct* machine);
  void WriteCustomNames(TKRTParserStruct* machine) const;
  void ReadQuestNames(const TKRTParserStruct* machine);
  void WriteQuestNames(TKRTParserStruct* machine) const;

  std::unique_ptr<TXStateMachine> stateMachine_;  // owned; this machine is its owner object
  // The event being handled and the interrupted ones, held by value: a
  // run in the frame step allocates nothing once the stack has grown.
  std::optional<TXExecutedEvent> current_;
  std::vector<TXExecutedEvent> stack_;
  TStringList fileList_;
  std::unique_ptr<TXQueries> library_, custom_, quest_;  // owned
  double accumulator_ = 0;
  TComponent* subscribedTo_ = nullptr;  // the frame clock this machine is subscribed to; not owned
  void Unsubscribe();
  void RunsEnded();
  int runDepth_ = 0;
  bool detached_ = false;
  std::vector<std::unique_ptr<TObject>> graveyard_;  // owned: items freed during a run
};

}  // namespace engine
