// The GUI root's construction, its states and registers, the state queue
// and delayed states, and the frame step (keys, hints, timed frees).
#include "gui/root/basecontrol.h"
#include "base/generalhelpers.h"
#include "content/properties/cmds.h"
#include "gui/root/basecontrol_internal.h"
#include "project/project.h"
#include "scene/gui/guistate.h"
#include "scene/tree/scene.h"
#include "scene/viewers/keyboard.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

namespace engine {

using guiroot::IsInside;
using guiroot::SceneOf;
using guiroot::TRedrawHold;

// ---------------------------------------------------------------------------
// Construction

TXBaseControl::TXBaseControl(TComponent* owner) : TXGuiLayer(owner), stateMachine_(std::make_unique<TXStateMachine>()) {
  bottomLayer_ = CreateChild<TXGuiLayer>();
  middleLayer_ = CreateChild<TXGuiLayer>();
  topLayer_ = CreateChild<TXGuiLayer>();
  // The root and its layers go only with the root: a fade told to free one
  // of them would leave the pointers here (and the project's to the root)
  // dangling.
  for (TXGuiLayer* fixed : {static_cast<TXGuiLayer*>(this), topLayer_, middleLayer_, bottomLayer_})
    fixed->MayFreeItself = false;
  bottomLayer_->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  bottomLayer_->OnMouseEnter = [this](TObject*) { ElementEnter(bottomLayer_); };
  bottomLayer_->OnMouseLeave = [this](TObject*) { ElementLeave(bottomLayer_); };
  stateMachine_->OwnerObject = this;
  // Makes these four known to the script host as its fixed controls, matching the constant handles
  // in ScriptGuiHandle; the destructor withdraws them.
  DMScriptInstance().SetGuiControls(this, bottomLayer_, middleLayer_, topLayer_);
  shortCuts_.OnRetire = [this](const TXShortCutInfo& shortCut) {
    // LastPressTarget may be a shortcut as well as a control. Forgetting a retired one keeps the
    // pointer from dangling and a later object at the same address from counting as a second
    // press.
    if (LastPressTarget == &shortCut) LastPressTarget = nullptr, PressCount = 0;
  };
}

TXBaseControl::~TXBaseControl() {
  // The pending lists are emptied before ClearAll, so that no entry in them outlasts the control
  // it names.
  dispatching_.clear();
  parked_.clear();
  freeQueue_.clear();
  timedFrees_.clear();
  ClearAll();
  TXDMScript& host = DMScriptInstance();
  // Only withdrawn while this root is the registered one; another root that has since taken its
  // place keeps it. The same goes for the GUI state below.
  if (host.FixedGuiControl(GuiRootHandle) == this) host.SetGuiControls(nullptr, nullptr, nullptr, nullptr);
  if (TKRTGuiState* state = GuiState(); state && state->Root == this) state->Root = nullptr;
}

void TXBaseControl::AttachToScene() {
  if (GuiState()) SetGuiRoot(this);
}

// ---------------------------------------------------------------------------
// States

void TXBaseControl::RunState(const std::string& name) {
  if (name.empty()) return;
  stateMachine_->SelectStateByName(name);
  // A name that selects no state runs nothing and leaves StateRunPending as it was.
  if (!stateMachine_->CurrentState) return;
  TRedrawHold hold(SceneOf(this));
  stateMachine_->OwnerObject = this;
  stateMachine_->ExecuteCurrentState();
  // The selected state has just run, so ProgressFrame need not run it again for an earlier
  // request.
  StateRunPending = false;
}

void TXBaseControl::RunStateByIndex(int32_t index) {
  // Unlike RunState, this puts the earlier selection back afterwards, even if the script selected
  // another state. StateRunPending is untouched, so a run still due for the earlier state takes
  // place.
  const int previous = stateMachine_->CurrentIndex;
  stateMachine_->SelectStateIndex(index);
  if (stateMachine_->CurrentState) {
    TRedrawHold hold(SceneOf(this));
    stateMachine_->OwnerObject = this;
    stateMachine_->ExecuteCurrentState();
  }
  stateMachine_->SelectStateIndex(previous);
}

void TXBaseControl::RunCreateGUIState() {
  // The root takes the viewport's size first, so the creating script lays out its controls against
  // the right dimensions.
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  // These may point at controls of the GUI being replaced, so they are dropped before the script
  // builds the new one.
  HintControl = nullptr;
  LastPressTarget = nullptr;
  PressCount = 0;
  CaptureControl = nullptr;
  RunState(StateCreateGUI);
}

void TXBaseControl::RunDestroyGUIState() { RunState(StateDestroyGUI); }
void TXBaseControl::RunUpdateGUIState() { RunState(StateUpdateGUI); }
void TXBaseControl::RunAfterFullLoadState() { RunState(StateOnAfterFullLoadMap); }

void TXBaseControl::RunBeginSelectionState() { RunState(StateOnBeginSelection); }
void TXBaseControl::RunEndSelectionState() { RunState(StateOnEndSelection); }

void TXBaseControl::RunProcessSelectionState(bool dot) {
  // Registers are set before the state runs, since its script reads them; the other event states
  // follow the same order.
  SetRegister("Status", dot ? "dot" : "rect");
  RunState(StateOnProcessSelection);
}

void TXBaseControl::RunCameraRotateState() { RunState(StateOnCameraRotate); }
void TXBaseControl::RunCameraDistanceState() { RunState(StateOnCameraDistance); }

void TXBaseControl::RunCmdExecuteState(int32_t commandIndex) {
  SetRegister("Tag", std::to_string(commandIndex));
  RunState(StateOnCmdExecute);
}

bool TXBaseControl::RunBeforeCmdExecuteState(int32_t commandIndex) {
  if (StateOnBeforeCmdExecute.empty()) return true;
  // Preset to 1, so the command goes ahead when the script sets no result or the name selects no
  // state; only a result of 0 holds it back.
  ScriptRegisters().StateMachineResult = 1;
  SetRegister("Tag", std::to_string(commandIndex));
  RunState(StateOnBeforeCmdExecute);
  return ScriptRegisters().StateMachineResult != 0;
}

void TXBaseControl::RunBeforeSWallProcessState() { RunState(StateOnBeforeSWallProcess); }

bool TXBaseControl::MouseWheelEvent(int32_t delta) {
  EntryGuard entry(*this);
  WheelDelta = delta;
  // The delta is kept either way. The result tells the caller whether a wheel state is named, not
  // whether its script did anything.
  if (StateOnMouseWheel.empty()) return false;
  RunState(StateOnMouseWheel);
  return true;
}

void TXBaseControl::LanEvent(int32_t code, int32_t tag) {
  // The codes 3 to 7 carry a tag, 2 the given number; 9 none.
  if (code == 2 || (code >= 3 && code <= 7)) SetRegister("Tag", std::to_string(tag));
  // The register gets the whole code as decimal text, the script variable only its lowest byte:
  // 258 gives "258" here and 2 below.
  SetRegister("LanEvent", std::to_string(code));
  // Scripts read the code as gLanEvent: its lowest byte, the others 0.
  ScriptRegisters().LanEvent = code & 0xFF;
  RunState(StateOnLanChange);
}

void TXBaseControl::RequestRestart() {
  // Only noted here and carried out in the next ProgressFrame, so a script asking for it can
  // finish before its GUI is taken down. Several requests before that make one restart.
  if (project_ && project_->Mode() == TXProjectMode::pmRun) RestartPending = true;
}

// ---------------------------------------------------------------------------
// Registers

void TXBaseControl::SetRegister(const std::string& name, const std::string& value) {
  stateMachine_->SetValueByName(name, value);
}

int32_t TXBaseControl::ScriptGuiHandle(const TKRTBaseGuiControl* control) const {
  if (!control) return 0;
  if (control == this) return GuiRootHandle;
  if (control == topLayer_) return GuiTopLayerHandle;
  if (control == bottomLayer_) return GuiBottomLayerHandle;
  if (control == middleLayer_) return GuiMiddleLayerHandle;
  // Any other control gets its handle from the script handle table; null has already been answered
  // with 0.
  return ScriptHandles().Register(const_cast<TKRTBaseGuiControl*>(control));
}

void TXBaseControl::SetElementRegisters(TKRTBaseGuiControl* control, const char* status) {
  SetRegister("ElementHandle", std::to_string(ScriptGuiHandle(control)));
  SetRegister("Tag", std::to_string(control ? control->Tag : 0));
  SetRegister("Status", status);
}

const char* TXBaseControl::ButtonKeyName() const {
  switch (LastButton) {
    case platform::TMouseButton::mbRight:
      return "RButton";
    case platform::TMouseButton::mbMiddle:
      return "MButton";
    default:
      return "LButton";
  }
}

void TXBaseControl::RunElementState(TKRTBaseGuiControl* control, const std::string& fallback) {
  // A control's own press state takes precedence. If its index selects no state, nothing runs and
  // the fallback is not tried. The selection stays, unlike in RunStateByIndex.
  if (control && control->PressStateIndex >= 0) {
    stateMachine_->SelectStateIndex(control->PressStateIndex);
    if (stateMachine_->CurrentState) {
      TRedrawHold hold(SceneOf(this));
      stateMachine_->OwnerObject = this;
      stateMachine_->ExecuteCurrentState();
      StateRunPending = false;
    }
    return;
  }
  RunState(fallback);
}

void TXBaseControl::EndEvent() {
  CurrentEventKind = TKRTGuiEventKind::geNone;
  acceptedControls_.clear();
  CurrentEventSender = nullptr;
}

void TXBaseControl::TrackDoublePress(TObject* target) {
  // Presses on A, A, A and B give counts of 0, 1, 2 and 0; a null target gives 0.
  if (target && target == LastPressTarget)
    ++PressCount;
  else
    PressCount = 0;
  LastPressTarget = target;
  // Each press restarts the time allowed for the next one; once it has run out, ProgressFrame
  // forgets the target.
  DoubleTimeLeft = KeyDoubleDelay;
}

// ---------------------------------------------------------------------------
// The state queue

void TXBaseControl::RunQueuedStates() {
  stateQueue_.RunAll([this](const std::string& name) { RunState(name); });
}

// ---------------------------------------------------------------------------
// Delayed states

void TXBaseControl::DeleteDelayedState(int32_t index, bool runFirst) {
  delayedStates_.Delete(index, runFirst, [this](const std::string& name) { RunState(name); });
}

void TXBaseControl::ClearDelayedStates(bool runAll) {
  delayedStates_.Clear(runAll, [this](const std::string& name) { RunState(name); });
}

void TXBaseControl::RunDelayedState(int32_t index) {
  if (const TDelayTimeExec* entry = delayedStates_.Get(index)) RunState(entry->StateName);
}

std::string TXBaseControl::NextDelayedStateName() const {
  // With no delayed state waiting the entry is null, and the name comes out empty, as the time
  // below comes out 0.
  const TDelayTimeExec* next = GetDelayedState(NextDelayedStateIndex());
  return next ? next->StateName : std::string();
}

float TXBaseControl::NextDelayedStateTime() const {
  const TDelayTimeExec* next = GetDelayedState(NextDelayedStateIndex());
  return next ? next->Time : 0.0f;
}

// ---------------------------------------------------------------------------
// The frame step

void TXBaseControl::KeyState(TKRTGuiEventKind kind, uint16_t key) {
  if (StateOnKeyDown.empty()) return;
  // Set only while the state runs, so that its script can tell which kind of key event called it.
  CurrentEventKind = kind;
  SetRegister("ElementHandle", "0");
  SetRegister("Tag", std::to_string(key));
  SetRegister("Status", "key");
  SetRegister("Press", kind == TKRTGuiEventKind::geKeyDown ? "d" : kind == TKRTGuiEventKind::geKeyRepeat ? "r" : "u");
  RunState(StateOnKeyDown);
  CurrentEventKind = TKRTGuiEventKind::geNone;
}

// The focused control that takes keys gets the first pressed key (a
// printable one before a control code or a mouse button) as down, repeat
// and character, the repeats after ten repeat delays and then every delay,
// and the release of the key it last had. Without one, every pressed key
// runs the key-repeat state whenever the repeat delay has run out.
void TXBaseControl::FrameKeys() {
  // Remembered before the timer is refilled, because the rest of the frame still needs to know
  // that the delay ran out.
  const bool expired = KeyRepeatTimeLeft <= 0;
  if (expired) KeyRepeatTimeLeft = KeyRepeatDelay;
  const TKRTGuiState* state = GuiState();
  // A key handler may move or drop the focus: each call goes to the
  // control focused at that moment.
  auto focused = [state]() -> TKRTBaseGuiControl* {
    TKRTBaseGuiControl* control = state ? state->FocusedControl : nullptr;
    return control && control->HasEvent(TKRTControlEvent::ceKeyPress) ? control : nullptr;
  };
  if (!focused()) {
    if (!expired) return;
    if (!StateOnKeyDown.empty())
      for (int32_t key = 1; key <= 255; ++key)
        if (TKRTKeyboard::IsKeyPressed(key)) KeyState(TKRTGuiEventKind::geKeyRepeat, uint16_t(key));
    RepeatShortCuts(false);
    return;
  }
  const platform::TShiftState shift = TKRTKeyboard::GetModifierFlags();
  int32_t key = TKRTKeyboard::NextPressedKey(1);
  // With a mouse button (1) and the letter A (65) held, the first search gives 1 and the second,
  // from 32 on, gives 65, which is used.
  if (key != 0 && key < 32)
    if (const int32_t printable = TKRTKeyboard::NextPressedKey(32)) key = printable;
  if (key != 0) {
    const bool isNew = key != LastKey;
    if (isNew) {
      // The old key's release goes out before the new key's press, with the modifiers that were
      // held when the old key was last seen.
      if (LastKey != 0)
        if (TKRTBaseGuiControl* control = focused()) {
          // Handlers are given a local copy, so LastKey keeps its value whatever they do with it.
          uint16_t last = LastKey;
          control->ForwardKeyUp(this, last, LastShift);
        }
      if (TKRTBaseGuiControl* control = focused()) {
        uint16_t down = uint16_t(key);
        control->ForwardKeyDown(this, down, shift);
      }
      // Replaces the refill made above: with a delay of 0.05 the second repeat comes about 0.5
      // after the press and later ones every 0.05.
      KeyRepeatTimeLeft = 10 * KeyRepeatDelay;
    }
    // A new key gets its first repeat and character in the same frame as its press.
    if (isNew || expired) {
      if (TKRTBaseGuiControl* control = focused()) {
        uint16_t repeat = uint16_t(key);
        control->ForwardKeyRepeat(this, repeat, shift);
      }
      // A key without a character gives 0 and gets the repeat only.
      if (char c = TKRTKeyboard::KeyToChar(key))
        if (TKRTBaseGuiControl* control = focused()) control->ForwardKeyPress(this, c);
    }
    LastKey = uint16_t(key);
    LastShift = shift;
  } else if (LastKey != 0) {
    if (TKRTBaseGuiControl* control = focused()) {
      uint16_t last = LastKey;
      control->ForwardKeyUp(this, last, LastShift);
    }
    // Back to 0, so the same key pressed again counts as new.
    LastKey = 0;
  }
  if (expired) RepeatShortCuts(true);
}

void TXBaseControl::ProgressFrame(const TKRTProgressTimes& times) {
  EntryGuard entry(*this);
  const float dt = float(times.DeltaTime);
  // Queued frees, timed frees and queued states run in every mode.
  {
    TRedrawHold hold(SceneOf(this));
    // Done before the frees, while the object can still be cast. A shortcut fails this cast and is
    // handled by OnRetire instead.
    if (auto* target = dynamic_cast<TKRTBaseSceneObject*>(LastPressTarget)) {
      bool queued = InFreeQueue(target);
      // A timed free counts even if its time is not up in this frame, and so does one of a parent
      // of the target.
      for (const TimedFree& f : timedFrees_) queued = queued || IsInside(target, f.Control);
      if (queued) LastPressTarget = nullptr, PressCount = 0;
    }
    FreeParked();
    FreeQueued();
    CountDownTimedFrees(dt);
  }
  // After the frees, so that queued scripts do not meet controls that were due to go.
  RunQueuedStates();
  // Outside run mode the key, hint, double-press and delayed-state timers stand still.
  if (!project_ || project_->Mode() != TXProjectMode::pmRun) return;
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  if (RestartPending) {
    RunDestroyGUIState();
    // Between the two scripts, because the hovered control may have gone with the old GUI; left
    // alone when another root is in charge.
    if (TKRTGuiState* state = GuiState(); state && state->Root == this) {
      state->HoverControl = nullptr;
      state->Dragging = false;
    }
    RunCreateGUIState();
    RunUpdateGUIState();
    // Cleared last, so a restart requested by these very scripts does not start another one in the
    // next frame.
    RestartPending = false;
  }
  FrameKeys();
  KeyRepeatTimeLeft -= dt;
  DoubleTimeLeft -= dt;
  // Past this time a press on the same target starts a new count.
  if (DoubleTimeLeft < 0) {
    DoubleTimeLeft = 0;
    LastPressTarget = nullptr;
    PressCount = 0;
  }
  if (HintTimeLeft > 0) {
    HintTimeLeft -= dt;
    // The hint fires once, when its time crosses zero; the control is then forgotten, whether or
    // not a state was run for it.
    if (HintTimeLeft <= 0) {
      HintTimeLeft = 0;
      if (HintControl && !StateOnHintGUI.empty()) {
        SetRegister("ElementHandle", std::to_string(ScriptGuiHandle(HintControl)));
        SetRegister("Tag", std::to_string(HintControl->Tag));
        RunState(StateOnHintGUI);
      }
      HintControl = nullptr;
    }
  }
  // RunState clears this flag, so any state run earlier in the frame has already taken the place
  // of the pending run.
  if (StateRunPending) {
    TRedrawHold hold(SceneOf(this));
    stateMachine_->ExecuteCurrentState();
    StateRunPending = false;
  }
  delayedStates_.CountDown(dt, [this](const std::string& name) { RunState(name); });
  if (ProgressEnabled && ProgressInterval > 0 && Visible()) {
    // Counts in intervals, with the frame time in seconds and the interval in milliseconds: 0.02
    // against 50 adds 0.4, so the third frame reaches 1.2 and runs the state.
    ProgressAccumulator += double(dt) * 1000.0 / double(ProgressInterval);
    if (ProgressAccumulator > 1) {
      RunState(StateProgressGUI);
      // Drops all whole intervals and keeps the rest, so a long frame that adds 4.2 gives one run
      // and leaves 0.2.
      ProgressAccumulator -= double(int64_t(ProgressAccumulator));
    }
  }
  // The controls step after the scripts, so they already work with what those changed in this
  // frame.
  TXGuiLayer::ProgressFrame(times);
  // Updated last, so that until here the previous position is the one from the end of the frame
  // before.
  PrevMouseX = MouseX;
  PrevMouseY = MouseY;
}

}  // namespace engine
