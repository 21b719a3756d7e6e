// Triggers: named sets of timed events that run script states on the
// frame clock.
//
// The map owns one TXTriggerManager, subscribed to the project's frame
// clock, given the game clock and disabled until a script or a loaded file
// enables it. Each trigger owns a state machine holding the script states
// and a collection of events; an event names the state to run and when:
//   tetOneShot     once, on the first frame at or after StartTime
//   tetContinuous  on every frame of [StartTime, EndTime] (always when
//                  both are 0)
//   tetPeriodic    inside that window, every Period ms of game time: the
//                  accumulator grows by the clock's interval factor x
//                  frame ms / Period and fires when it passes 1
// Times are seconds of the frame clock's running time; fire counts and
// accumulators start at 0 with every load and are never stored.
//
// Sections:
//   TXTriggerEvent / TXTriggerEvents   timed events of one trigger
//   TXTrigger                          a named trigger with its machine
//   TXTriggerManager                   the map's list, per-frame step, files
//   script file names                  where script-given names resolve
//
// Forms:
//   node    "TriggerManager" with one "*" child per trigger and "Enabled";
//           a trigger: "TriggerName", "TriggerDescription", "Enabled",
//           "FreeEventOnEnd", "TriggerEvents" (one "*" per event: "Name",
//           "StartTime", "EndTime", "Period" as singles, "EventType",
//           "EventMode" by name, "OnEventState", "Enabled"), "StateMachine"
//   binary  int32 trigger count; per trigger: name, description (int32
//           byte count + bytes), Enabled and FreeEventOnEnd bytes, int32
//           event count; per event: name, StartTime, EndTime, Period
//           (float64), EventType and EventMode bytes, OnEventState,
//           Enabled byte; then the trigger's machine record. The
//           manager's own Enabled is not stored.
//
// Script states may change the triggers while an event runs them (remove
// a trigger, clear or reload the manager): triggers taken out during a
// step are freed only when the outermost step ends, so a running state's
// machine stays alive until its run is over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"

namespace engine {

class TKRTCadencer;
class TKRTParserStruct;
class TXDateTimeManager;
class TXStateMachine;
class TXTrigger;
class TXTriggerEvents;
class TXTriggerManager;

// ---------------------------------------------------------------------------
// TXTriggerEvent

class TXTriggerEvent : public TObject {
 public:
  ENGINE_CLASS(TXTriggerEvent)
  // Named "Event%d" with its index in the collection.
  TXTriggerEvent(TXTriggerEvents* collection, int index);

  const std::string& Name() const { return name_; }
  // Accepted only for a non-empty name that no event of the collection
  // (this one included) has exactly (case matters); else the old name
  // stays. Gives whether it was taken.
  bool SetName(const std::string& name);
  // Name + " (OneShot ST=%g)", " (Continuous ST=%g ET=%g)" or
  // " (Periodic ST=%g ET=%g P=%g)"; empty for other types and modes.
  std::string GetDisplayName() const;

  // One frame (t = the frame clock's new time, dt = the frame's seconds).
  void Progress(const TKRTProgressTimes& times);
  // Runs the state (when named) through the machine's gate; counts a
  // firing in any case.
  void Fire();
  // Runs the state as Fire does, without counting.
  void RunNow();
  TXTrigger* Trigger() const;
  TXTriggerEvents* Collection() const { return collection_; }

  double StartTime = 0;  // seconds of the frame clock
  double EndTime = 0;    // seconds of the frame clock
  double Period = 0;     // milliseconds of game time between periodic firings
  TXTriggerEventType EventType = TXTriggerEventType::tetOneShot;
  TXTriggerEventMode EventMode = TXTriggerEventMode::temCadencer;
  std::string OnEventState;
  bool Enabled = false;
  double Accumulator = 0;  // towards the next periodic firing
  int32_t FireCount = 0;   // timed firings since the load

 private:
  // StartTime <= t <= EndTime, or both 0.
  bool InWindow(double t) const;
  void RunState();

  TXTriggerEvents* collection_;  // not owned
  std::string name_;
};

// ---------------------------------------------------------------------------
// TXTriggerEvents

class TXTriggerEvents : public TObject {
 public:
  ENGINE_CLASS(TXTriggerEvents)
  explicit TXTriggerEvents(TXTrigger* trigger) : trigger_(trigger) {}

  TXTriggerEvent* AddEvent();
  // None outside the range.
  TXTriggerEvent* GetEvent(int index) const;
  int Count() const { return int(items_.size()); }
  // First event of that name, ASCII case ignored; none when absent.
  TXTriggerEvent* FindEvent(const std::string& name) const;
  int IndexOf(const TXTriggerEvent* event) const;
  void Clear() { items_.clear(); }
  TXTrigger* Trigger() const { return trigger_; }

  void WriteToStream(TStream& stream) const;
  // Appends the events of the stream; the count is bounded by the bytes
  // left (EReadError otherwise).
  void ReadFromStream(TStream& stream);
  // One "*" child of node per event.
  void ToParser(TKRTParserStruct* node) const;
  // Appends one event per child of node.
  void FromParser(const TKRTParserStruct* node);

 private:
  TXTrigger* trigger_;                                  // not owned
  std::vector<std::unique_ptr<TXTriggerEvent>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXTrigger

class TXTrigger : public TObject {
 public:
  ENGINE_CLASS(TXTrigger)
  explicit TXTrigger(TXTriggerManager* manager);
  ~TXTrigger() override;

  // Nothing when disabled; else every enabled event with a state name,
  // last first.
  void Progress(const TKRTProgressTimes& times);
  // Runs the state of every enabled event with a state name and the
  // cadencer mode, last first, without time checks or counting.
  void RunEvents();
  void RunEvents(const TKRTProgressTimes&);  // the same, in the form of a step
  // The manager's game clock.
  TXDateTimeManager* GetDateTimeManager() const;

  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
  void ToParser(TKRTParserStruct* node) const;
  void FromParser(const TKRTParserStruct* node);

  TXTriggerManager* Manager;  // not owned
  std::string TriggerName;
  std::string TriggerDescription;
  bool Enabled = true;
  bool FreeEventOnEnd = false;                   // kept in files; nothing depends on it
  std::unique_ptr<TXStateMachine> StateMachine;  // owned; acts for this trigger
  std::unique_ptr<TXTriggerEvents> Events;       // owned
};

// ---------------------------------------------------------------------------
// TXTriggerManager

class TXTriggerManager : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TXTriggerManager)
  // Empty and disabled.
  explicit TXTriggerManager(TComponent* owner = nullptr);
  ~TXTriggerManager() override;

  // Forgets a cadencer that is being freed.
  void Notification(TComponent* component, TOperation operation) override;
  // Per frame from the cadencer: nothing unless Enabled and the project
  // runs (pmRun); else every trigger, last first.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // Runs every event's state at once (same conditions as a frame).
  void DoRun();

  // Appends an enabled trigger named "Trigger%d" with its index.
  TXTrigger* AddTrigger();
  // Nothing outside the range.
  void RemoveTrigger(int index);
  // The last trigger of that name, ASCII case ignored; none when absent.
  TXTrigger* FindTrigger(const std::string& name) const;
  TXTrigger* GetTrigger(int index) const;
  int GetTriggerCount() const { return int(triggers_.size()); }
  int IndexOfTrigger(const TXTrigger* trigger) const;
  // Frees every trigger, last first.
  void Clear();

  TKRTCadencer* Cadencer() const { return cadencer_; }
  // Leaves the old cadencer's subscribers and joins the new one's.
  void SetCadencer(TKRTCadencer* cadencer);
  TXDateTimeManager* DateTimeManager() const { return dateTimeManager_; }
  void SetDateTimeManager(TXDateTimeManager* clock) { dateTimeManager_ = clock; }

  bool Enabled = false;
  // The owning project's mode; triggers advance only in pmRun. Unset
  // means no project: nothing runs.
  std::function<TXProjectMode()> ProjectMode;

  // Binary form (see the header comment). Reading replaces the triggers;
  // a damaged stream raises EReadError and keeps the triggers as they were.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
  // Creates the file (and its folders) and writes the binary form.
  void SaveToBinFile(const std::string& fileName) const;
  // Only an existing file (on disk or in a pack) is read.
  void LoadFromBinFile(const std::string& fileName);
  // A tree document whose first section receives the node form; nothing
  // for an empty name.
  void SaveToTextFile(const std::string& fileName) const;
  // Only an existing file; FromParser on its first section.
  void LoadFromTextFile(const std::string& fileName);
  // Writes "TriggerManager" (replacing one that is there) under node.
  void ToParser(TKRTParserStruct* node) const;
  // Replaces the triggers with those of node's "TriggerManager"; without
  // one, no triggers and disabled.
  void FromParser(const TKRTParserStruct* node);

 private:
  bool Running() const;
  // One step over the triggers (a frame or DoRun) when Running.
  void ForEachTrigger(void (TXTrigger::*step)(const TKRTProgressTimes&), const TKRTProgressTimes& times);
  // Takes a trigger out of the list; freed now or, during a step, at its end.
  void Retire(std::unique_ptr<TXTrigger> trigger);
  // Counts nested steps; frees retired triggers when the last one ends.
  struct StepScope;

  std::vector<std::unique_ptr<TXTrigger>> triggers_;  // owned
  std::vector<std::unique_ptr<TXTrigger>> retired_;   // owned until the step ends
  std::vector<TXTrigger*> order_;                     // the running steps' trigger orders, outermost first
  TKRTCadencer* cadencer_ = nullptr;                  // not owned
  TXDateTimeManager* dateTimeManager_ = nullptr;      // not owned
  int stepDepth_ = 0;
};

// ---------------------------------------------------------------------------
// Script file names

// A trigger file name given by a script, for writing: a name that passes
// ScriptSafeFileName resolves inside the save folder (a relative name is
// taken below it); "" when refused.
std::string ScriptTriggerSaveName(const std::string& name);
// For reading: the save folder's file of that name when it exists, else
// the name inside the data tree; "" when refused.
std::string ScriptTriggerLoadName(const std::string& name);

}  // namespace engine
