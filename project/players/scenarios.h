// Scenarios: recorded sequences of timed actions played back on the game
// clock. An action is a group order, a switch to a camera preset or the
// start of a camera track, each with the game time since the previous
// action and an optional state of the scenario list's own machine to run
// with it. While the current scenario records, every group state run whose
// state carries the scenario-record flag becomes a group action; playing
// walks through the actions by game time and applies them.
//
// Sections: TXScenarioProgressMode | TXAction and its kinds | TXScenario |
//           TXScenarioList | TXScenarioRecordScope
//
// Ownership: the players own the one scenario list, shared by all players;
// the list owns its scenarios and its machine, a scenario its actions.
// Binary forms (little-endian; string = int32 length + bytes):
//   list      int32 count, the scenarios, the machine's record, string
//             current scenario name
//   scenario  string name, int32 action count, per action string class
//             name and the action record, byte RecordingAction, double
//             DeltaTime, byte mode, int32 PlayingActionIndex
//   action    double DeltaTime, string ScenarioStateName, byte
//             CanPlayImmediately, then the kind's own fields
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "project/players/groups.h"

namespace engine {

class TKRTParserStruct;
class TStream;
class TXDateTimeManager;
class TXGroup;
class TXPlayers;
class TXProject;
class TXScenario;
class TXScenarioList;
class TXStateMachine;

// ---------------------------------------------------------------------------
// TXScenarioProgressMode

enum class TXScenarioProgressMode : uint8_t { spmNone, spmRecording, spmPlaying };
ENGINE_ENUM_NAMES(TXScenarioProgressMode, 3, "spmNone", "spmRecording", "spmPlaying")

// ---------------------------------------------------------------------------
// TXAction

// The base action: plays only its scenario state. Files name the kind by
// its class name.
class TXAction : public TObject {
 public:
  ENGINE_CLASS(TXAction)
  explicit TXAction(TXScenario* scenario) : scenario_(scenario) {}
  ~TXAction() override = default;
  TXAction(const TXAction&) = delete;
  TXAction& operator=(const TXAction&) = delete;

  bool CanPlayImmediately = true;  // PlayImmediate may play it at once
  double DeltaTime = 0;            // scaled game seconds after the previous action
  std::string ScenarioStateName;   // state of the list's machine run on playing

  // Reached through the scenario; nullptr where a link is missing.
  TXScenario* Scenario() const { return scenario_; }
  TXScenarioList* ScenarioList() const;
  TXPlayers* Players() const;
  TXProject* Project() const;
  TXStateMachine* StateMachine() const;

  // Copies DeltaTime and ScenarioStateName; CanPlayImmediately stays.
  virtual void Assign(const TXAction& other);
  virtual void WriteToStream(TStream& stream) const;
  virtual void ReadFromStream(TStream& stream);
  virtual void LoadFromNode(const TKRTParserStruct& node);
  virtual void SaveToNode(TKRTParserStruct& node) const;
  // The kind's own step, then the scenario state (owner := the action,
  // run by name through the record gate). Gives the machine's result, 0
  // when nothing ran.
  int32_t Play();

 protected:
  virtual void PlayOwn() {}

 private:
  TXScenario* scenario_;  // the owner; not owned
};

// A switch to the camera preset of that name.
class TXActionCamera : public TXAction {
 public:
  ENGINE_CLASS(TXActionCamera)
  using TXAction::TXAction;
  std::string CameraName;
  void Assign(const TXAction& other) override;
  void WriteToStream(TStream& stream) const override;
  void ReadFromStream(TStream& stream) override;
  void LoadFromNode(const TKRTParserStruct& node) override;
  void SaveToNode(TKRTParserStruct& node) const override;

 protected:
  void PlayOwn() override;
};

// The start of the camera track of that name.
class TXActionCameraTrack : public TXAction {
 public:
  ENGINE_CLASS(TXActionCameraTrack)
  using TXAction::TXAction;
  std::string CameraTrackName;
  void Assign(const TXAction& other) override;
  void WriteToStream(TStream& stream) const override;
  void ReadFromStream(TStream& stream) override;
  void LoadFromNode(const TKRTParserStruct& node) override;
  void SaveToNode(TKRTParserStruct& node) const override;

 protected:
  void PlayOwn() override;
};

// A group's order: the group by its player's and its own name, the state
// its machine was in, the machine's variables (kept, not played back),
// and the order with its state target by names.
class TXActionGroup : public TXAction {
 public:
  ENGINE_CLASS(TXActionGroup)
  using TXAction::TXAction;
  std::string GroupName, PlayerName;
  std::string SMStateName;
  TStringList SMVariables;  // name=value lines
  // The target: a group (its player's name and its name) or a game object
  // (its player's name and its custom name); all empty for none.
  std::string StateTargetObjectPlayerName, StateTargetObjectGroupName, StateTargetObjectCustomName;
  TXGroupOrder Order;  // StateTargetObject unused here: the names stand for it

  // Fills the action from the group; nothing for nullptr.
  void CaptureGroup(TXGroup* group);
  void Assign(const TXAction& other) override;
  void WriteToStream(TStream& stream) const override;
  void ReadFromStream(TStream& stream) override;
  void LoadFromNode(const TKRTParserStruct& node) override;
  void SaveToNode(TKRTParserStruct& node) const override;

 protected:
  void PlayOwn() override;
};

// ---------------------------------------------------------------------------
// TXScenario

class TXScenario : public TObject {
 public:
  ENGINE_CLASS(TXScenario)
  explicit TXScenario(TXScenarioList* list) : ScenarioList(list) {}
  ~TXScenario() override;
  TXScenario(const TXScenario&) = delete;
  TXScenario& operator=(const TXScenario&) = delete;

  TXScenarioList* ScenarioList;  // the owner; not owned
  std::string ScenarioName;

  TXPlayers* Players() const;
  TXProject* Project() const;
  TXStateMachine* StateMachine() const;
  TXDateTimeManager* DateTimeManager() const;

  // True while a group action is being recorded (no nested recording).
  bool RecordingAction() const { return recordingAction_; }
  // Scaled game seconds since the last recorded or played action.
  double DeltaTime() const { return deltaTime_; }
  TXScenarioProgressMode ScenarioProgressMode() const { return mode_; }
  // Also ends a group action being recorded.
  void SetScenarioProgressMode(TXScenarioProgressMode mode);
  int32_t PlayingActionIndex() const { return playingActionIndex_; }
  // Values outside 0..count-1 are ignored.
  void SetPlayingActionIndex(int32_t index);
  // nullptr outside the actions.
  TXAction* PlayingAction() const { return GetActionAt(playingActionIndex_); }
  // Share of the actions played, rounded; 0 without actions.
  int32_t PlayingPercent() const;

  // --- Actions (owned, in playing order)
  // A new action of the kind named (ASCII case ignored) appended; nullptr
  // for a name that is no action kind.
  TXAction* AddAction(const std::string& className);
  template <class T>
  T* AddAction() {
    return static_cast<T*>(AddAction(T::StaticClassName()));
  }
  int32_t GetActionCount() const { return int32_t(actions_.size()); }
  TXAction* GetActionAt(int32_t index) const;
  void Clear();

  // --- Playing and recording
  // Mode spmPlaying from the first action with DeltaTime 0.
  void StartPlaying();
  void StopPlaying() { SetScenarioProgressMode(TXScenarioProgressMode::spmNone); }
  // While playing: every leading action that may play at once plays now;
  // stops (still playing) at the first that may not, and stops playing
  // when the actions run out.
  void PlayImmediate();
  // Recording: the time grows. Playing: the time grows and the playing
  // action plays once the time reaches its DeltaTime; at most one a frame.
  void ProgressFrame(const TKRTProgressTimes& times);
  // A group action of the group's current state when that state carries
  // the record flag and no action is being recorded; gives whether one
  // was recorded (its run then ends with EndRecordingAction).
  bool RecordGroupAction(TXGroup* group);
  void EndRecordingAction() { recordingAction_ = false; }

  void WriteToStream(TStream& stream) const;
  // Without keep the actions are freed first. False when an action names
  // no kind: its record cannot be read, so reading stops there (what came
  // before stays).
  bool ReadFromStream(TStream& stream, bool keep);

 private:
  double IntervalFactor() const;
  void PlayAt(int32_t index);

  std::vector<std::unique_ptr<TXAction>> actions_;  // owned
  bool recordingAction_ = false;
  double deltaTime_ = 0;
  TXScenarioProgressMode mode_ = TXScenarioProgressMode::spmNone;
  int32_t playingActionIndex_ = 0;
};

// ---------------------------------------------------------------------------
// TXScenarioList

class TXScenarioList : public TObject {
 public:
  ENGINE_CLASS(TXScenarioList)
  explicit TXScenarioList(TXPlayers* players);
  ~TXScenarioList() override;
  TXScenarioList(const TXScenarioList&) = delete;
  TXScenarioList& operator=(const TXScenarioList&) = delete;

  TXPlayers* Players() const { return players_; }
  TXProject* Project() const;
  TXDateTimeManager* DateTimeManager() const;
  // The list's own machine (owned); setting copies.
  TXStateMachine& StateMachine() const { return *machine_; }
  void SetStateMachine(const TXStateMachine* machine);

  // --- The current scenario. Each setter first ends the old current
  // scenario's part: a playing one stops, a recording one keeps recording
  // but ends the group action under way.
  TXScenario* CurrentScenario() const { return GetScenarioAt(currentIndex_); }
  // -1 when the scenario is not listed.
  void SetCurrentScenario(TXScenario* scenario);
  int32_t CurrentScenarioIndex() const { return currentIndex_; }
  // Stored as given: an index outside the list means no current scenario.
  void SetCurrentScenarioIndex(int32_t index);
  std::string CurrentScenarioName() const;
  // The first scenario of that name, ASCII case ignored; -1 when none.
  void SetCurrentScenarioName(const std::string& name);
  // spmNone without a current scenario; setting does nothing then.
  TXScenarioProgressMode CurrentScenarioProgressMode() const;
  void SetCurrentScenarioProgressMode(TXScenarioProgressMode mode);
  // Called with the scenario after each played and each recorded action.
  std::function<void(TXScenario*)> OnCurrentScenarioPlayingActionEvent;
  std::function<void(TXScenario*)> OnCurrentScenarioRecordingActionEvent;

  // --- The scenarios (owned)
  TXScenario* AddScenario();
  int32_t GetScenarioCount() const { return int32_t(scenarios_.size()); }
  // nullptr outside 0..count-1.
  TXScenario* GetScenarioAt(int32_t index) const;
  int32_t IndexOf(const TXScenario* scenario) const;
  // ASCII case ignored, the first match; -1 when none.
  int32_t IndexOfName(const std::string& name) const;
  // Ends the current scenario's part, frees every scenario; no current
  // scenario (-1).
  void Clear();

  // The current scenario's frame step; nothing without one.
  void ProgressFrame(const TKRTProgressTimes& times);

  void WriteToStream(TStream& stream) const;
  // Without keep the list is cleared first. The current scenario is
  // chosen again by its stored name. False when a scenario's action
  // names no kind: reading stops there (the machine and the current
  // name are not read).
  bool ReadFromStream(TStream& stream, bool keep);

 private:
  void DeactivateCurrent();

  TXPlayers* players_;                                  // the owner; not owned
  std::unique_ptr<TXStateMachine> machine_;             // owned
  std::vector<std::unique_ptr<TXScenario>> scenarios_;  // owned
  int32_t currentIndex_ = -1;
};

// ---------------------------------------------------------------------------
// TXScenarioRecordScope

// Put around a group's state run by name or by a countdown, after the
// state is selected: while its player's current scenario records, the run
// becomes a group action (when its state carries the record flag), and
// the recording ends with the run. A run inside a recorded run is not
// recorded.
class TXScenarioRecordScope {
 public:
  explicit TXScenarioRecordScope(TXGroup* group);
  ~TXScenarioRecordScope();
  TXScenarioRecordScope(const TXScenarioRecordScope&) = delete;
  TXScenarioRecordScope& operator=(const TXScenarioRecordScope&) = delete;

 private:
  TXScenarioList* list_ = nullptr;  // not owned
  TXScenario* scenario_ = nullptr;  // the recording scenario; not owned
};

}  // namespace engine
