// The game object's per-frame step and its state execution: the state
// machine at its rate, by name, by index and after a delay, the animation
// events of the proxy and the tags of recorded state logic.
#include <cmath>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "script/gameclock.h"
#include "script/statemachine.h"

namespace engine {

// ---------------------------------------------------------------------------
// Per-frame step

TXDateTimeManager* TXGameObject::GetDateTimeManager() const {
  // A clock of the player's own comes first. Without a player, or when the player has none, the
  // current clock answers, and StepStateMachine takes a null clock as factor 1.
  if (player_)
    if (TXDateTimeManager* clock = player_->GetDateTimeManager()) return clock;
  return CurrentDateTimeManager();
}

// Counts elapsed time in units of the machine's interval and runs the state once the count passes
// 1. With an interval of 200 ms, factor 1 and steps of 0.05 s, each step adds 0.25: four steps
// make exactly 1, which is not enough, and the fifth makes 1.25, which runs the state and keeps
// 0.25.
void TXGameObject::StepStateMachine(const TKRTProgressTimes& times) {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  // An interval of 0 or below would divide by zero and leave the
  // accumulator infinite: such a machine runs once every step.
  if (sm->StateMachineInterval <= 0) {
    StateMachineAccumulator = 0;
    RunStateMachineIfProgressing();
    return;
  }
  const TXDateTimeManager* clock = GetDateTimeManager();
  const double factor = clock ? clock->GetCurrentIntervalFactor() : 1.0;
  StateMachineAccumulator += float(factor * (times.DeltaTime * 1000.0) / sm->StateMachineInterval);
  if (StateMachineAccumulator > 1.0f) {
    // Only the fraction is kept, so a step worth 3.4 intervals runs the state once and carries
    // 0.4; missed runs are not made up. It is stored after the run, so whatever the state's code
    // does to the accumulator is overwritten.
    const float kept = StateMachineAccumulator - std::trunc(StateMachineAccumulator);
    RunStateMachineIfProgressing();
    StateMachineAccumulator = kept;
  }
}

// The time test lets the object's own part run once for each frame time, however often this is
// called. The proxy is progressed on every call, also for objects outside the world.
void TXGameObject::ProgressFrame(const TKRTProgressTimes& times) {
  if (isWorldObject_ && LastProgressTime < times.NewTime) {
    if (const TXStateMachineProperty* sm = GetStateMachineProperty();
        sm && sm->Active && sm->StateMachineProgressOption != TXStateMachineProgressOption::smpoNever)
      StepStateMachine(times);
    PlacedThisFrame = false;
    ProgressTrackPoint(times, false);
    ProgressBehavioursAndEffects(times);
    // Set last, because ProgressTrackPoint measures its step from the old value.
    LastProgressTime = times.NewTime;
  }
  proxy_->ProgressFrame(times);
}

// Differs from ProgressFrame in that a repeated call for the same time does nothing at all, the
// proxy included. smpoNever is tested only at the run itself, so such a machine gathers time here
// without executing.
void TXGameObject::ProgressFromSection(const TKRTProgressTimes& times) {
  if (!isWorldObject_ || !(LastProgressTime < times.NewTime)) return;
  if (const TXStateMachineProperty* sm = GetStateMachineProperty(); sm && sm->Active) StepStateMachine(times);
  PlacedThisFrame = false;
  ProgressTrackPoint(times, true);
  // The proxy moves on before the behaviours and effects here; in ProgressFrame it comes after
  // them.
  proxy_->AdvanceNow(times);
  ProgressBehavioursAndEffects(times);
  LastProgressTime = times.NewTime;
}

// Like ProgressFrame, but without the test for a world object and with a full track point step.
void TXGameObject::ProgressAsChild(const TKRTProgressTimes& times) {
  if (LastProgressTime < times.NewTime) {
    if (const TXStateMachineProperty* sm = GetStateMachineProperty();
        sm && sm->Active && sm->StateMachineProgressOption != TXStateMachineProgressOption::smpoNever)
      StepStateMachine(times);
    PlacedThisFrame = false;
    ProgressTrackPoint(times, true);
    ProgressBehavioursAndEffects(times);
    LastProgressTime = times.NewTime;
  }
  proxy_->ProgressFrame(times);
}

// Must run before the caller updates LastProgressTime, or the step would be 0. FullStep is set
// first, so it is in place for the three calls that follow.
void TXGameObject::ProgressTrackPoint(const TKRTProgressTimes& times, bool full) {
  if (!HasOwnTrackPoint()) return;
  ownTrackPoint_->FullStep = full;
  const double dt = times.NewTime - LastProgressTime;
  ownTrackPoint_->Progress(dt);
  ownTrackPoint_->ProgressRotating(dt);
  ownTrackPoint_->ProgressArrow(dt);
}

// Reaches direct children only, not their children, and neither tests nor sets LastProgressTime.
void TXGameObject::AnimateProxyAndChildren(const TKRTProgressTimes& times) {
  proxy_->AdvanceNow(times);
  for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->proxy_->AdvanceNow(times);
}

// ---------------------------------------------------------------------------
// State execution

TXStateMachineProperty* TXGameObject::GetStateMachineProperty() const {
  return properties_ ? properties_->StateMachineProperty() : nullptr;
}

// Null for a disabled machine, which turns the selecting and running methods below into no-ops.
// Active is a separate switch: it holds back the timed runs and RunStateMachineIfProgressing, but
// not the direct ones.
TXStateMachine* TXGameObject::GetStateMachine() const {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  return sm && sm->Enabled ? sm->GetStateMachine() : nullptr;
}

bool TXGameObject::IsStateMachineEnabled() const {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  return sm && sm->Enabled;
}

void TXGameObject::RunStateMachine() {
  if (TXStateMachine* machine = GetStateMachine()) {
    // Set before every run, so the state executes for this object whatever owner the machine held
    // before.
    machine->OwnerObject = this;
    machine->ExecuteCurrentState();
  }
}

// Asks only for an enabled machine; Active and the progress option do not hold it back.
void TXGameObject::RunStateMachineNow() {
  if (TXStateMachine* machine = GetStateMachine()) {
    machine->OwnerObject = this;
    machine->RunCurrentStateDirect();
  }
}

void TXGameObject::RunStateMachineIfProgressing() {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  if (sm && sm->Active && sm->StateMachineProgressOption != TXStateMachineProgressOption::smpoNever) RunStateMachine();
}

void TXGameObject::SwitchToState(const std::string& name) {
  if (TXStateMachine* machine = GetStateMachine()) machine->SelectStateByName(name);
}

void TXGameObject::SelectStateIndex(int32_t index) {
  if (TXStateMachine* machine = GetStateMachine()) machine->SelectStateIndex(index);
}

// The switch takes place even when the machine is inactive or set to smpoNever; only the run is
// then left out, and the new state stays selected.
void TXGameObject::ExecuteState(const std::string& name) {
  SwitchToState(name);
  RunStateMachineIfProgressing();
}

void TXGameObject::ExecuteStateByIndex(int32_t index) {
  SelectStateIndex(index);
  RunStateMachineIfProgressing();
}

// Unlike ExecuteState, this also runs the state of an inactive machine, as long as it is enabled.
void TXGameObject::ExecuteStateNow(const std::string& name) {
  SwitchToState(name);
  RunStateMachineNow();
}

void TXGameObject::ExecuteStateIndexNow(int32_t index) {
  SelectStateIndex(index);
  RunStateMachineNow();
}

void TXGameObject::ExecuteTagStatesChangedState() {
  if (TXStateMachineProperty* sm = GetStateMachineProperty()) ExecuteStateIndexNow(sm->TagStatesChangedStateIndex());
}

std::string TXGameObject::GetStateName() const {
  const TXStateMachine* machine = GetStateMachine();
  return machine ? machine->GetCurrentStateName() : std::string();
}

bool TXGameObject::IsStateMachineActive() const {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  return sm && sm->Active;
}

void TXGameObject::SetStateMachineActive(bool value) {
  TXStateMachineProperty* sm = GetStateMachineProperty();
  // Static properties refuse the change. Otherwise the new value is stored first, and then the
  // player files a world object again.
  if (!sm || sm->Static) return;
  sm->Active = value;
  if (isWorldObject_ && player_) player_->FileInProgressPartition(this);
}

int32_t TXGameObject::GetStateMachineInterval() const {
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  return sm ? sm->StateMachineInterval : 0;
}

void TXGameObject::SetStateMachineInterval(int32_t ms) {
  TXStateMachineProperty* sm = GetStateMachineProperty();
  if (!sm || sm->Static) return;
  sm->StateMachineInterval = ms;
  if (isWorldObject_ && player_) player_->FileInProgressPartition(this);
}

// Unlike SetStateMachineInterval, this does not file the object again but only marks the player's
// partition as changed.
void TXGameObject::SetStateMachineIntervalAndUpdate(int32_t ms) {
  TXStateMachineProperty* sm = GetStateMachineProperty();
  if (!sm || sm->Static) return;
  sm->StateMachineInterval = ms;
  if (isWorldObject_ && player_) player_->SetPartitionChanged(true);
}

// ---------------------------------------------------------------------------
// Delayed states

void TXGameObject::DelayExecuteStateByIndex(int32_t index, float seconds) {
  // One object holds one delayed state at a time, so a new request first carries out the one still
  // waiting.
  if (DelayTime > 0) {
    // The pending state happens now.
    const int32_t pending = DelayStateIndex - 1;
    // DelayStateIndex holds the index plus 1 (4 means state 3, 0 means none) and is cleared here,
    // so it has to be read before. Cancelling ahead of the run also keeps a delay that the state
    // itself requests.
    CancelDelayExecuteState();
    if (TXStateMachine* machine = GetStateMachine()) {
      machine->OwnerObject = this;
      machine->SelectStateIndex(pending);
      machine->ExecuteCurrentState();
    }
  }
  // A negative index asks for no new state, but the waiting one has been carried out by now.
  if (index < 0) return;
  if (seconds > 0) {
    if (player_) player_->AddDelayedState(this, index, seconds);
  } else {
    ExecuteStateByIndex(index);
  }
}

void TXGameObject::DelayExecuteState(const std::string& name, float seconds) {
  TXStateMachine* machine = GetStateMachine();
  DelayExecuteStateByIndex(machine ? machine->IndexOfState(name) : -1, seconds);
}

void TXGameObject::CancelDelayExecuteState() {
  // A DelayTime of 0 or below means nothing is waiting, so repeated calls are harmless.
  if (!(DelayTime > 0)) return;
  if (player_) player_->CancelDelayedState(this);
  DelayTime = -1;
  DelayStateIndex = 0;
}

// ---------------------------------------------------------------------------
// Animation events of the proxy

void TXGameObject::OnProxyFrameChanged() {
  // The state runs before the handler, and the handler is tested only afterwards, so one that the
  // state sets or clears already counts for this event.
  if (!OnFrameChangedState.empty()) ExecuteState(OnFrameChangedState);
  if (OnFrameChangedHandler) OnFrameChangedHandler(this);
}

void TXGameObject::OnProxyEndFrameReached() {
  if (!OnEndFrameReachedState.empty()) ExecuteState(OnEndFrameReachedState);
  if (OnEndFrameReachedHandler) OnEndFrameReachedHandler(this);
}

void TXGameObject::OnProxyStartFrameReached() {
  if (!OnStartFrameReachedState.empty()) ExecuteState(OnStartFrameReachedState);
  if (OnStartFrameReachedHandler) OnStartFrameReachedHandler(this);
}

void TXGameObject::SetOnEndFrameReachedHandler(std::function<void(TObject* sender)> handler) {
  OnEndFrameReachedHandler = std::move(handler);
}

// ---------------------------------------------------------------------------
// Tags of recorded state logic

void TXGameObject::SetStatesTag(int32_t value) {
  // Writing the same value again leaves the flags alone, so only real changes are marked as
  // unrecorded.
  if (value == StatesTag) return;
  StatesTagFlags |= StatesTagRunChanged | StatesTagUnrecorded;
  StatesTag = value;
}

void TXGameObject::SetStateTargetObject(TObject* object) {
  if (object == GetStateTargetObject()) return;
  StatesTagFlags |= StatesTagTargetChanged | StatesTagUnrecorded;
  stateTarget_ = ScriptHandleOf(object);
}

}  // namespace engine
