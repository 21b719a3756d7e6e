#include "gui/root/basecontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/properties/cmds.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "gui/controls/scroll.h"
#include "gui/fonts/fonts.h"
#include "project/project.h"
#include "scene/gui/guistate.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/scene.h"
#include "scene/viewers/keyboard.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

namespace engine {

namespace {

// The scene of an object, through its scene tree.
TKRTScene* SceneOf(const TKRTBaseSceneObject* object) { return object ? object->Scene() : nullptr; }

// Holds the scene's redraw while a state runs, so that its changes are
// shown together.
class TRedrawHold {
 public:
  explicit TRedrawHold(TKRTScene* scene) : scene_(scene) {
    if (scene_) scene_->SuspendRedraw();
  }
  ~TRedrawHold() {
    if (scene_) scene_->ResumeRedraw();
  }
  TRedrawHold(const TRedrawHold&) = delete;
  TRedrawHold& operator=(const TRedrawHold&) = delete;

 private:
  TKRTScene* scene_;
};

const char* const kPhaseNames[] = {"in", "out", "freeze"};

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimBlanks(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlankChar);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankChar).base();
  return first < last ? std::string(first, last) : std::string();
}

// The modifier flag a key code stands for in short-cut texts (Shift, Ctrl,
// Alt and the three mouse buttons); 0 for any other code.
uint8_t ModifierFlagOfKey(int32_t key) {
  switch (key) {
    case 1:
      return mfLeftButton;
    case 2:
      return mfRightButton;
    case 4:
      return mfMiddleButton;
    case 16:
      return mfShift;
    case 17:
      return mfCtrl;
    case 18:
      return mfAlt;
    default:
      return 0;
  }
}

// object is target or lies below it.
bool IsInside(const TKRTBaseSceneObject* object, const TKRTBaseSceneObject* target) {
  for (; object; object = object->Parent())
    if (object == target) return true;
  return false;
}

TXGuiRootCollectionsSource& RootCollectionsSource() {
  static TXGuiRootCollectionsSource source;
  return source;
}

}  // namespace

TXShortCutMode ShortCutModeFromName(std::string_view name) { return EnumFromName(name, TXShortCutMode::spiNone); }

// An input or frame call of the root: the outermost one frees, as it
// returns, the controls parked while it ran.
class TXBaseControl::EntryGuard {
 public:
  explicit EntryGuard(TXBaseControl& root) : root_(root) { ++root_.entryDepth_; }
  ~EntryGuard() {
    if (--root_.entryDepth_ == 0) root_.FreeParked();
  }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;

 private:
  TXBaseControl& root_;
};

// The event of a control runs: the control must outlive the run.
class TXBaseControl::DispatchGuard {
 public:
  DispatchGuard(TXBaseControl& root, TKRTBaseGuiControl* control) : root_(root) {
    root_.dispatching_.push_back(control);
  }
  ~DispatchGuard() { root_.dispatching_.pop_back(); }
  DispatchGuard(const DispatchGuard&) = delete;
  DispatchGuard& operator=(const DispatchGuard&) = delete;

 private:
  TXBaseControl& root_;
};

void SetGuiRootCollectionsSource(TXGuiRootCollectionsSource source) { RootCollectionsSource() = std::move(source); }

// ---------------------------------------------------------------------------
// Construction

TXBaseControl::TXBaseControl(TComponent* owner) : TXGuiLayer(owner), stateMachine_(std::make_unique<TXStateMachine>()) {
  bottomLayer_ = CreateChild<TXGuiLayer>();
  middleLayer_ = CreateChild<TXGuiLayer>();
  topLayer_ = CreateChild<TXGuiLayer>();
  bottomLayer_->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  bottomLayer_->OnMouseEnter = [this](TObject*) { ElementEnter(bottomLayer_); };
  bottomLayer_->OnMouseLeave = [this](TObject*) { ElementLeave(bottomLayer_); };
  stateMachine_->OwnerObject = this;
  DMScriptInstance().SetGuiControls(this, bottomLayer_, middleLayer_, topLayer_);
}

TXBaseControl::~TXBaseControl() {
  dispatching_.clear();
  parked_.clear();
  freeQueue_.clear();
  timedFrees_.clear();
  ClearAll();
  shortCutsByName_.clear();
  shortCuts_.clear();
  TXDMScript& host = DMScriptInstance();
  if (host.FixedGuiControl(GuiRootHandle) == this) host.SetGuiControls(nullptr, nullptr, nullptr, nullptr);
  if (TKRTGuiState* state = GuiState(); state && state->Root == this) state->Root = nullptr;
}

void TXBaseControl::AttachToScene() {
  if (GuiState()) SetGuiRoot(this);
}

void TXBaseControl::SetProject(TXProject* project) {
  project_ = project;
  // The resource configuration's button definitions and fonts serve the
  // root, its layers and the elements it makes.
  if (project && RootCollectionsSource()) {
    const TXGuiRootCollections collections = RootCollectionsSource()(project->Resource());
    for (TXGuiLayer* layer : {static_cast<TXGuiLayer*>(this), topLayer_, middleLayer_, bottomLayer_}) {
      layer->SetButtonCollection(collections.Buttons);
      layer->FontCollection = collections.Fonts;
      layer->WideFontCollection = collections.WideFonts;
    }
  }
  AttachToScene();
}

void TXBaseControl::AdoptMiniMap(TKRTBaseSceneObject* miniMap) {
  miniMap_ = miniMap;
  if (!miniMap) return;
  // The minimap is drawn first and hit last.
  if (miniMap->Parent() != this) miniMap->Reparent(this);
  miniMap->MoveToIndex(0);
}

// ---------------------------------------------------------------------------
// Set-up

void TXBaseControl::SetStateMachineFileName(const std::string& fileName) {
  StateMachineFileName = fileName;
  stateMachine_->LoadFromFile(fileName);
  stateMachine_->OwnerObject = this;
}

void TXBaseControl::LoadSetup(const std::string& fileName) {
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) return;
  LoadSetupFromParser(*document.GetSection(0));
  SetupFileName = ProgramRelativePath(fileName);
}

void TXBaseControl::LoadSetupFromParser(const TKRTParserStruct& s) {
  // The state machine's file must lie inside the game folder's data tree.
  // A refused name keeps the machine there is.
  const std::string machine = s.ReadString("StateMachineFileName", StateMachineFileName);
  const std::string inside = machine.empty() ? machine : DataTreeFileName(machine, "The GUI setup file");
  if (machine.empty() || !inside.empty()) SetStateMachineFileName(inside);
  struct Key {
    const char* key;
    std::string TXBaseControl::*field;
  };
  static const Key kStates[] = {
      {"StateCreateGUI", &TXBaseControl::StateCreateGUI},
      {"StateDestroyGUI", &TXBaseControl::StateDestroyGUI},
      {"StateUpdateGUI", &TXBaseControl::StateUpdateGUI},
      {"StateOnPressGUI", &TXBaseControl::StateOnPressGUI},
      {"StateOnUnPressGUI", &TXBaseControl::StateOnUnPressGUI},
      {"StateOnClickGUI", &TXBaseControl::StateOnClickGUI},
      {"StateOnMouseEnterGUI", &TXBaseControl::StateOnMouseEnterGUI},
      {"StateOnMouseLeaveGUI", &TXBaseControl::StateOnMouseLeaveGUI},
      {"StateOnMouseMove", &TXBaseControl::StateOnMouseMove},
      {"StateOnMouseDown", &TXBaseControl::StateOnMouseDown},
      {"StateOnMouseUp", &TXBaseControl::StateOnMouseUp},
      {"StateOnProcessSelection", &TXBaseControl::StateOnProcessSelection},
      {"StateOnBeginSelection", &TXBaseControl::StateOnBeginSelection},
      {"StateOnEndSelection", &TXBaseControl::StateOnEndSelection},
      {"StateOnCameraRotate", &TXBaseControl::StateOnCameraRotate},
      {"StateOnCameraDistance", &TXBaseControl::StateOnCameraDistance},
      {"StateOnCmdExecute", &TXBaseControl::StateOnCmdExecute},
      {"StateOnBeforeCmdExecute", &TXBaseControl::StateOnBeforeCmdExecute},
      {"StateOnBeforeSWallProcess", &TXBaseControl::StateOnBeforeSWallProcess},
      {"StateProgressGUI", &TXBaseControl::StateProgressGUI},
      {"StateOnPressMiniMap", &TXBaseControl::StateOnPressMiniMap},
      {"StateResizeGUI", &TXBaseControl::StateResizeGUI},
      {"StateOnKeyDown", &TXBaseControl::StateOnKeyDown},
      {"StateOnHintGUI", &TXBaseControl::StateOnHintGUI},
      {"StateOnChange", &TXBaseControl::StateOnChange},
      {"StateOnLanChange", &TXBaseControl::StateOnLanChange},
      {"StateOnGUIHookEvent", &TXBaseControl::StateOnGUIHookEvent},
      {"StateOnBeforeLoadMap", &TXBaseControl::StateOnBeforeLoadMap},
      {"StateOnAfterLoadMap", &TXBaseControl::StateOnAfterLoadMap},
      {"StateOnAfterFullLoadMap", &TXBaseControl::StateOnAfterFullLoadMap},
      {"StateOnBeforeSaveMap", &TXBaseControl::StateOnBeforeSaveMap},
      {"FStateOnAfterSaveMap", &TXBaseControl::StateOnAfterSaveMap},
      {"StateOnMouseWheel", &TXBaseControl::StateOnMouseWheel},
  };
  for (const Key& k : kStates) this->*k.field = s.ReadString(k.key, this->*k.field);
  ProgressInterval = s.ReadInteger("ProgressInterval", 1000);
  ProgressAccumulator = s.ReadInteger("ProgressDeltaTime", 0);
  ProgressEnabled = s.ReadBoolean("ProgressEnabled", ProgressEnabled);
  DefaultCursorIndex = s.ReadInteger("DefaultCursorIndex", 0);
  Cursor = 0;
  KeyRepeatDelay = s.ReadSingle("KeyRepeatDelay", KeyRepeatDelay);
  KeyDoubleDelay = s.ReadSingle("KeyDoubleDelay", KeyDoubleDelay);
  HintWaitDelay = s.ReadSingle("HintWaitDelay", HintWaitDelay);
}

// ---------------------------------------------------------------------------
// The map files' GUI section

void TXBaseControl::SaveToMapStream(TStream& stream) {
  RunState(StateOnBeforeSaveMap);
  stream.WriteValue<int32_t>(int32_t(SetupFileName.size()));
  if (!SetupFileName.empty()) stream.WriteBuffer(SetupFileName.data(), int64_t(SetupFileName.size()));
  const uint8_t reserved[8] = {};
  stream.WriteBuffer(reserved, 8);
  RunState(StateOnAfterSaveMap);
}

void TXBaseControl::LoadFromMapStream(TStream& stream) {
  RunState(StateOnBeforeLoadMap);
  const int32_t length = stream.ReadValue<int32_t>();
  // Maps come from other players: the name is bounded by the stream and
  // by MaxGuiSetupNameLength, and must name a file of the data tree.
  if (length < 0 || length > MaxGuiSetupNameLength || length > stream.Remaining()) {
    LogError("The map's GUI section names a setup file of " + std::to_string(length) + " bytes: ignored");
    RunState(StateOnAfterLoadMap);
    return;
  }
  std::string name(size_t(length), '\0');
  if (length > 0) stream.ReadBuffer(name.data(), length);
  const std::string inside = name.empty() ? name : DataTreeFileName(name, "The map's GUI section");
  if (!inside.empty()) LoadSetup(inside);
  stream.Seek(std::min<int64_t>(8, stream.Remaining()), TSeekOrigin::soCurrent);
  RunState(StateOnAfterLoadMap);
}

// ---------------------------------------------------------------------------
// States

void TXBaseControl::RunState(const std::string& name) {
  if (name.empty()) return;
  stateMachine_->SelectStateByName(name);
  if (!stateMachine_->CurrentState) return;
  TRedrawHold hold(SceneOf(this));
  stateMachine_->OwnerObject = this;
  stateMachine_->ExecuteCurrentState();
  StateRunPending = false;
}

void TXBaseControl::RunStateByIndex(int32_t index) {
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
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  HintControl = nullptr;
  LastPressTarget = nullptr;
  PressCount = 0;
  CaptureControl = nullptr;
  RunState(StateCreateGUI);
}

void TXBaseControl::RunDestroyGUIState() { RunState(StateDestroyGUI); }
void TXBaseControl::RunUpdateGUIState() { RunState(StateUpdateGUI); }
void TXBaseControl::RunAfterFullLoadState() { RunState(StateOnAfterFullLoadMap); }

void TXBaseControl::Resize() {
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  RunState(StateResizeGUI);
}

void TXBaseControl::RunBeginSelectionState() { RunState(StateOnBeginSelection); }
void TXBaseControl::RunEndSelectionState() { RunState(StateOnEndSelection); }

void TXBaseControl::RunProcessSelectionState(bool dot) {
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
  ScriptRegisters().StateMachineResult = 1;
  SetRegister("Tag", std::to_string(commandIndex));
  RunState(StateOnBeforeCmdExecute);
  return ScriptRegisters().StateMachineResult != 0;
}

void TXBaseControl::RunBeforeSWallProcessState() { RunState(StateOnBeforeSWallProcess); }

bool TXBaseControl::MouseWheelEvent(int32_t delta) {
  EntryGuard entry(*this);
  WheelDelta = delta;
  if (StateOnMouseWheel.empty()) return false;
  RunState(StateOnMouseWheel);
  return true;
}

void TXBaseControl::LanEvent(int32_t code, int32_t tag) {
  // The codes 3 to 7 carry a tag, 2 the given number; 9 none.
  if (code == 2 || (code >= 3 && code <= 7)) SetRegister("Tag", std::to_string(tag));
  SetRegister("LanEvent", std::to_string(code));
  // Scripts read the code as gLanEvent: its lowest byte, the others 0.
  ScriptRegisters().LanEvent = code & 0xFF;
  RunState(StateOnLanChange);
}

void TXBaseControl::RequestRestart() {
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

void TXBaseControl::RecordPress(TObject* target) {
  if (target && target == LastPressTarget)
    ++PressCount;
  else
    PressCount = 0;
  LastPressTarget = target;
  DoubleTimeLeft = KeyDoubleDelay;
}

// ---------------------------------------------------------------------------
// Element handlers

void TXBaseControl::ElementPress(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geMouseDown;
  CurrentEventSender = control;
  RecordPress(control);
  SetElementRegisters(control, "button");
  SetRegister("Press", "d");
  SetRegister("Double", control == LastPressTarget && PressCount > 0 ? "1" : "0");
  SetRegister("Key", ButtonKeyName());
  RunElementState(control, StateOnPressGUI);
  EndEvent();
}

void TXBaseControl::ElementUnPress(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geMouseUp;
  CurrentEventSender = control;
  SetElementRegisters(control, "button");
  SetRegister("Press", "u");
  SetRegister("Double", control == LastPressTarget && PressCount > 1 ? "1" : "0");
  SetRegister("Key", ButtonKeyName());
  RunElementState(control, StateOnUnPressGUI);
  EndEvent();
}

void TXBaseControl::ElementClick(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geClick;
  CurrentEventSender = control;
  SetElementRegisters(control, "button");
  SetRegister("Press", "c");
  SetRegister("Double", control == LastPressTarget && PressCount > 0 ? "1" : "0");
  SetRegister("Key", ButtonKeyName());
  RunElementState(control, StateOnClickGUI);
  EndEvent();
}

void TXBaseControl::ElementEnter(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geMouseEnter;
  CurrentEventSender = control;
  SetElementRegisters(control, "mouseenter");
  RunState(StateOnMouseEnterGUI);
  EndEvent();
  if (!IsParked(control)) HintControl = control;
}

void TXBaseControl::ElementLeave(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geMouseLeave;
  CurrentEventSender = control;
  SetElementRegisters(control, "mouseleave");
  RunState(StateOnMouseLeaveGUI);
  EndEvent();
}

void TXBaseControl::ElementSelect(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geSelect;
  CurrentEventSender = control;
  SetElementRegisters(control, "select");
  RunElementState(control, StateOnChange);
  EndEvent();
}

void TXBaseControl::ElementScroll(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geScroll;
  CurrentEventSender = control;
  SetElementRegisters(control, "scroll");
  RecordPress(nullptr);
  RunElementState(control, StateOnChange);
  EndEvent();
}

// Fade ends leave the event bookkeeping alone.
void TXBaseControl::ElementFadeEnd(TKRTBaseGuiControl* control, const char* phase) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  SetElementRegisters(control, "fade");
  SetRegister("Press", phase);
  RunElementState(control, StateOnChange);
}

// ---------------------------------------------------------------------------
// Event acceptance

std::string TXBaseControl::CurrentEventInfo() const { return std::string(EnumToName(CurrentEventKind)); }

void TXBaseControl::AcceptEvent(TObject* object) {
  // Only an event being dispatched is accepted.
  if (CurrentEventKind == TKRTGuiEventKind::geNone) return;
  if (object && !IsEventAccepted(object)) acceptedControls_.push_back(object);
}

bool TXBaseControl::IsEventAccepted(TObject* object) const {
  return std::find(acceptedControls_.begin(), acceptedControls_.end(), object) != acceptedControls_.end();
}

bool TXBaseControl::EventToParent(TKRTBaseGuiControl* control) {
  if (!control || CurrentEventKind == TKRTGuiEventKind::geNone) return false;
  auto* parent = dynamic_cast<TKRTBaseGuiControl*>(control->Parent());
  if (!parent || parent->PressStateIndex < 0) return false;
  const size_t before = acceptedControls_.size();
  DispatchGuard dispatch(*this, parent);
  RunElementState(parent, std::string());
  return acceptedControls_.size() > before;
}

bool TXBaseControl::EventToInherited(TKRTBaseGuiControl* control) {
  if (!control || CurrentEventKind == TKRTGuiEventKind::geNone) return false;
  for (auto* parent = dynamic_cast<TKRTBaseGuiControl*>(control->Parent()); parent;
       parent = dynamic_cast<TKRTBaseGuiControl*>(parent->Parent())) {
    if (parent->PressStateIndex < 0) continue;
    const size_t before = acceptedControls_.size();
    // A state that frees this ancestor parks it, out of the tree: the walk
    // then ends.
    DispatchGuard dispatch(*this, parent);
    RunElementState(parent, std::string());
    if (acceptedControls_.size() > before) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Elements

void TXBaseControl::WireElement(TKRTBaseGuiControl* control) {
  control->OnMouseEnter = [this, control](TObject*) { ElementEnter(control); };
  control->OnMouseLeave = [this, control](TObject*) { ElementLeave(control); };
  if (control->Cursor <= 0) control->Cursor = DefaultCursorIndex;
  if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control)) {
    if (ButtonCollection()) image->SetMaterialLibrary(ButtonCollection()->MaterialLibrary());
    image->OnFadeInEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[0]); };
    image->OnFadeOutEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[1]); };
    image->OnFadeFreezeEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[2]); };
  } else if (auto* frame = dynamic_cast<TXGuiBackground*>(control); frame && ButtonCollection()) {
    // All nine parts take the GUI's material library.
    frame->SetMaterialLibrary(ButtonCollection()->MaterialLibrary());
  }
}

void TXBaseControl::WireButton(TXButton* button) {
  button->OnPress = [this, button](TObject*) { ElementPress(button); };
  button->OnUnPress = [this, button](TObject*) { ElementUnPress(button); };
  button->OnClick = [this, button](TObject*) { ElementClick(button); };
}

void TXBaseControl::WireByClass(TKRTBaseGuiControl* control) {
  if (dynamic_cast<TXGuiPageControlItem*>(control)) {
    // A page's tab keeps its page control's click handler.
  } else if (auto* button = dynamic_cast<TXButton*>(control)) {
    WireButton(button);
  } else if (auto* pages = dynamic_cast<TXGuiPageControl*>(control)) {
    pages->OnChange = [this, control](TObject*) { ElementSelect(control); };
  } else if (auto* scroll = dynamic_cast<TXGuiScroll*>(control)) {
    scroll->OnChange = [this, control](TObject*) { ElementScroll(control); };
  } else if (auto* list = dynamic_cast<TXGuiListBox*>(control)) {
    list->OnSelect = [this, control](TObject*) { ElementSelect(control); };
  } else if (auto* combo = dynamic_cast<TXGuiComboBox*>(control)) {
    combo->OnSelect = [this, control](TObject*) { ElementSelect(control); };
  } else {
    if (auto* layer = dynamic_cast<TXGuiLayer*>(control)) {
      layer->SetButtonCollection(ButtonCollection());
      layer->FontCollection = FontCollection;
      layer->WideFontCollection = WideFontCollection;
    }
    control->OnMouseDown = [this, control](TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
      ElementPress(control);
    };
    control->OnMouseUp = [this, control](TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
      ElementUnPress(control);
    };
  }
  WireElement(control);
}

void TXBaseControl::WireChildren(TKRTBaseSceneObject* parent) {
  for (int i = 0; i < parent->GetChildCount(); ++i)
    if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(parent->GetChild(i))) {
      WireByClass(control);
      // The parts a widget makes for itself (a bar's buttons, a list's
      // scroller, a combo box's list) keep the widget's own handlers.
      if (!dynamic_cast<TXGuiScroll*>(control) && !dynamic_cast<TXGuiListBox*>(control) &&
          !dynamic_cast<TXGuiComboBox*>(control))
        WireChildren(control);
    }
}

TXButton* TXBaseControl::AddNewElement(const std::string& definition, const std::string& name,
                                       TKRTBaseSceneObject* parent, int32_t tag) {
  if (!parent) parent = topLayer_;
  if (!ButtonCollection() || !parent) return nullptr;
  TXButton* button = ButtonCollection()->CreateButton(parent, definition);
  if (!button) return nullptr;
  WireButton(button);
  WireElement(button);
  button->ElementName = name;
  button->Tag = tag;
  return button;
}

TKRTBaseGuiControl* TXBaseControl::AddNewElementByClassName(const std::string& name, const std::string& className,
                                                            TKRTBaseSceneObject* parent, int32_t tag) {
  if (!parent) parent = topLayer_;
  TKRTGuiState* state = GuiState();
  const TKRTSceneObjectClass made = state ? state->FindGuiClass(className) : nullptr;
  if (!made || !parent) return nullptr;
  TKRTBaseSceneObject* object = nullptr;
  {
    TRedrawHold hold(SceneOf(this));
    object = parent->CreateChild(made);
  }
  auto* control = dynamic_cast<TKRTBaseGuiControl*>(object);
  if (!control) {
    delete object;  // a scene class that is no GUI control
    return nullptr;
  }
  WireByClass(control);
  control->ElementName = name;
  control->Tag = tag;
  return control;
}

bool TXBaseControl::SetupElementFromFile(TKRTBaseGuiControl* control, const std::string& fileName) {
  if (!control || !FileStreamExists(fileName)) return false;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) return false;
  const TKRTParserStruct* section = document.GetSection(0);
  auto* layer = dynamic_cast<TXGuiLayer*>(control);
  if (layer && !layer->ButtonCollection()) {
    layer->SetButtonCollection(ButtonCollection());
    layer->FontCollection = FontCollection;
    layer->WideFontCollection = WideFontCollection;
  }
  control->LoadFromParser(section, false);
  // The control's own font, as every control made from the file gets its
  // own (a text set up alone would otherwise draw nothing).
  ApplyFonts(*control);
  // A layer reads its children with its own keys (a second reading would
  // make unnamed children twice).
  if (!layer) LoadChildren(section->FindPath("Setup"), control);
  WireChildren(control);
  return true;
}

bool TXBaseControl::StoreElementToFile(TKRTBaseGuiControl* control, const std::string& fileName) {
  if (!control) return false;
  TKRTParserEx document;
  TKRTParserStruct* section = document.AddSection();
  SaveChildren(section->ForcePath("Setup"), control);
  return document.SaveToFile(fileName);
}

void TXBaseControl::SetPressState(TKRTBaseGuiControl* control, const std::string& stateName) {
  if (control) control->PressStateIndex = stateMachine_->IndexOfState(stateName);
}

std::string TXBaseControl::GetPressState(const TKRTBaseGuiControl* control) const {
  return control ? stateMachine_->GetStateName(control->PressStateIndex) : std::string();
}

void TXBaseControl::ResetFonts(TKRTBaseSceneObject* control) {
  if (!control) control = this;
  for (int i = control->GetChildCount(); i-- > 0;) {
    TKRTBaseSceneObject* child = control->GetChild(i);
    ResetFonts(child);
    auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(child);
    if (!text) continue;
    TXFontItem* font = FontCollection ? FontCollection->FindByName(text->FontName) : nullptr;
    if (font) {
      // The outline font would win over the bitmap font: the named font is
      // the one drawn.
      text->SetSpaceText(nullptr);
      text->SetBitmapFont(font->Font());
      continue;
    }
    text->SetBitmapFont(nullptr);
    TXWideFontItem* wide = WideFontCollection ? WideFontCollection->FindByID(text->FontName) : nullptr;
    text->SetSpaceText(wide ? &wide->GetFont() : nullptr);
  }
}

void TXBaseControl::ClearAll() {
  TRedrawHold hold(SceneOf(this));
  for (TXGuiLayer* layer : {topLayer_, bottomLayer_, middleLayer_})
    if (layer) FreeElementChildren(layer);
  FreeChildren();
}

void TXBaseControl::FreeChildren() {
  FreeElementChildren(this);
  CaptureControl = nullptr;
}

// ---------------------------------------------------------------------------
// Freeing elements

bool TXBaseControl::IsFixedElement(const TKRTBaseSceneObject* object) const {
  return object && (object == this || object == topLayer_ || object == middleLayer_ || object == bottomLayer_ ||
                    object == miniMap_);
}

bool TXBaseControl::HoldsElement(const TKRTBaseSceneObject* object) const {
  if (!object) return false;
  const TKRTBaseSceneObject* top = object;
  for (; top->Parent(); top = top->Parent())
    if (top == this) return true;
  if (top == this) return true;
  return std::any_of(freeQueue_.begin(), freeQueue_.end(),
                     [top](const std::unique_ptr<TKRTBaseSceneObject>& q) { return q.get() == top; });
}

bool TXBaseControl::HoldsDispatched(const TKRTBaseSceneObject* object) const {
  return std::any_of(dispatching_.begin(), dispatching_.end(),
                     [object](const TKRTBaseGuiControl* d) { return IsInside(d, object); });
}

bool TXBaseControl::IsParked(const TKRTBaseSceneObject* object) const {
  for (; object; object = object->Parent())
    for (const auto& p : parked_)
      if (p.get() == object) return true;
  return false;
}

void TXBaseControl::ForgetSubtree(TKRTBaseSceneObject* object, bool keepHandles) {
  std::vector<TKRTBaseGui*> below;
  std::function<void(TKRTBaseSceneObject*)> collect = [&](TKRTBaseSceneObject* o) {
    if (auto* gui = dynamic_cast<TKRTBaseGui*>(o)) below.push_back(gui);
    for (int i = 0; i < o->GetChildCount(); ++i) collect(o->GetChild(i));
  };
  collect(object);
  const bool kept = keepHandles_;
  keepHandles_ = keepHandles;
  TKRTGuiState* state = GuiState();
  for (TKRTBaseGui* gui : below) {
    // The scene's references (hover, focus) go with the root's own.
    if (TKRTGuiState* own = gui->GuiState()) own->ControlFreed(gui);
    // A control out of the tree may still be the hover or focused one.
    if (state && gui->GuiState() != state) state->ControlFreed(gui);
    GuiControlFreed(gui);
  }
  keepHandles_ = kept;
}

void TXBaseControl::FreeElement(TKRTBaseGuiControl* control) {
  if (!control || IsFixedElement(control) || IsParked(control)) return;
  TRedrawHold hold(SceneOf(this));
  // Taken back from the removal list, which would free it again.
  std::unique_ptr<TKRTBaseSceneObject> owned;
  for (auto it = freeQueue_.begin(); it != freeQueue_.end(); ++it)
    if (it->get() == control) {
      owned = std::move(*it);
      freeQueue_.erase(it);
      break;
    }
  if (HoldsDispatched(control)) {
    control->SetVisible(false);
    ForgetSubtree(control, false);
    if (!owned) {
      control->Reparent(nullptr);
      owned.reset(control);
    }
    parked_.push_back(std::move(owned));
    return;
  }
  ForgetSubtree(control, false);
  if (owned)
    owned.reset();
  else
    delete control;
}

void TXBaseControl::FreeElementChildren(TKRTBaseSceneObject* parent) {
  if (!parent) return;
  TRedrawHold hold(SceneOf(this));
  for (int i = parent->GetChildCount(); i-- > 0;) {
    if (i >= parent->GetChildCount()) continue;
    TKRTBaseSceneObject* child = parent->GetChild(i);
    if (IsFixedElement(child)) continue;
    if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(child))
      FreeElement(control);
    else if (parent != this || child != miniMap_)
      delete child;
  }
}

void TXBaseControl::FreeParked() {
  if (!dispatching_.empty() || parked_.empty()) return;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> parked;
  parked.swap(parked_);
  for (auto& p : parked) ForgetSubtree(p.get(), false);
  parked.clear();
}

bool TXBaseControl::MoveElement(TKRTBaseGuiControl* control, TKRTBaseSceneObject* newParent) {
  if (!control || !newParent || IsFixedElement(control) || IsParked(control) || IsInside(newParent, control))
    return false;
  // A control the removal list holds stays there.
  for (const auto& queued : freeQueue_)
    if (queued.get() == control) return false;
  control->Reparent(newParent);
  return true;
}

void TXBaseControl::GuiControlFreed(const TKRTBaseGui* control) {
  if (HintControl == control) HintControl = nullptr;
  if (CaptureControl == control) CaptureControl = nullptr;
  if (CameraControl == control) CameraControl = nullptr;
  if (LastPressTarget == control) LastPressTarget = nullptr, PressCount = 0;
  if (CurrentEventSender == control) CurrentEventSender = nullptr;
  acceptedControls_.erase(std::remove(acceptedControls_.begin(), acceptedControls_.end(), control),
                          acceptedControls_.end());
  // A control freed before its time (with its parent, by ClearAll) leaves
  // no timed free behind.
  timedFrees_.erase(std::remove_if(timedFrees_.begin(), timedFrees_.end(),
                                   [control](const TimedFree& f) { return f.Control == control; }),
                    timedFrees_.end());
  if (!keepHandles_) ScriptHandles().Unregister(control);
}

// ---------------------------------------------------------------------------
// Short-cuts

void TXBaseControl::RegisterShortCut(const std::string& keyText, const std::string& maskText, bool ignoreFocus,
                                     int32_t tag, const std::string& stateName, const std::string& name,
                                     TXShortCutMode mode) {
  const std::string state = TrimBlanks(stateName);
  if (state.empty() || name.empty() || mode == TXShortCutMode::spiNone) return;
  uint8_t shift = 0, mask = 0;
  int32_t key = 0, maskKey = 0;
  if (!TKRTKeyboard::ParseShortCut(maskText, mask, maskKey)) return;
  if (!TKRTKeyboard::ParseShortCut(keyText, shift, key)) return;
  // A text of modifiers only ("SHIFT", "CTRL+ALT") is a short-cut of those
  // modifiers without a key (key 0 always reads as down), as is a key name
  // the table does not hold.
  if (const uint8_t own = ModifierFlagOfKey(key); own && (shift & own)) key = 0;
  TXShortCutInfo* shortCut = FindShortCut(name);
  if (!shortCut) {
    shortCuts_.push_back(std::make_unique<TXShortCutInfo>());
    shortCut = shortCuts_.back().get();
    shortCut->Name = name;
    shortCutsByName_[LowerCase(name)] = shortCut;
  }
  shortCut->IgnoreFocus = ignoreFocus;
  shortCut->KeyText = keyText;
  shortCut->Key = key;
  shortCut->Shift = shift;
  shortCut->Tag = tag;
  shortCut->Mode = mode;
  shortCut->StateName = state;
  shortCut->ExcludedShift = uint8_t(mask & ~shift);
}

// Keeps the short-cuts unregistered while a walk over them runs (a state a
// short-cut runs may unbind its own keys) until the outermost walk ends:
// the walk's list then never points to freed memory, nor to a new
// short-cut made at a freed one's address.
class TXBaseControl::ShortCutWalk {
 public:
  explicit ShortCutWalk(TXBaseControl& root) : root_(root) { ++root_.shortCutWalks_; }
  ~ShortCutWalk() {
    if (--root_.shortCutWalks_ == 0) root_.retiredShortCuts_.clear();
  }
  ShortCutWalk(const ShortCutWalk&) = delete;
  ShortCutWalk& operator=(const ShortCutWalk&) = delete;

 private:
  TXBaseControl& root_;
};

void TXBaseControl::RetireShortCut(std::unique_ptr<TXShortCutInfo> shortCut) {
  if (LastPressTarget == shortCut.get()) LastPressTarget = nullptr, PressCount = 0;
  if (shortCutWalks_ > 0) retiredShortCuts_.push_back(std::move(shortCut));
}

void TXBaseControl::UnregisterShortCut(const std::string& name) {
  TXShortCutInfo* named = FindShortCut(name);
  auto found = std::find_if(shortCuts_.begin(), shortCuts_.end(),
                            [named](const std::unique_ptr<TXShortCutInfo>& s) { return s.get() == named; });
  if (found == shortCuts_.end()) return;
  ++shortCutRemovals_;
  std::unique_ptr<TXShortCutInfo> gone = std::move(*found);
  shortCuts_.erase(found);
  shortCutsByName_.erase(LowerCase(gone->Name));
  RetireShortCut(std::move(gone));
}

void TXBaseControl::UnregisterAllShortCuts() {
  ++shortCutRemovals_;
  std::vector<std::unique_ptr<TXShortCutInfo>> gone;
  gone.swap(shortCuts_);
  shortCutsByName_.clear();
  for (auto& s : gone) RetireShortCut(std::move(s));
}

TXShortCutInfo* TXBaseControl::FindShortCut(const std::string& name) const {
  const auto found = shortCutsByName_.find(LowerCase(name));
  return found == shortCutsByName_.end() ? nullptr : found->second;
}

bool TXBaseControl::HasShortCut(const TXShortCutInfo* shortCut, uint64_t removals) const {
  // Nothing unregistered since the pass began: every short-cut it holds is
  // alive.
  if (shortCutRemovals_ == removals) return true;
  return std::any_of(shortCuts_.begin(), shortCuts_.end(),
                     [shortCut](const std::unique_ptr<TXShortCutInfo>& s) { return s.get() == shortCut; });
}

void TXBaseControl::EmulateShortCut(const std::string& name) {
  if (TXShortCutInfo* shortCut = FindShortCut(name)) ExecuteShortCut(shortCut);
}

bool TXBaseControl::ShortCutHeld(const TXShortCutInfo& s, uint8_t shift) const {
  return TKRTKeyboard::IsKeyPressed(s.Key) && (shift & s.Shift) == s.Shift && !(shift & s.ExcludedShift);
}

void TXBaseControl::ProcessShortCuts() {
  ShortCutWalk walk(*this);
  const uint8_t shift = TKRTKeyboard::GetModifierFlags();
  // A state a short-cut runs may register or unregister short-cuts: the
  // pass walks a copy (with each one's key state, read once) and skips the
  // ones gone meanwhile.
  struct Entry {
    TXShortCutInfo* shortCut;
    bool held;
  };
  std::vector<Entry> list;
  list.reserve(shortCuts_.size());
  for (const auto& s : shortCuts_) list.push_back({s.get(), ShortCutHeld(*s, shift)});
  const uint64_t removals = shortCutRemovals_;
  for (size_t i = list.size(); i-- > 0;) {
    TXShortCutInfo* s = list[i].shortCut;
    if (list[i].held || !s->Down || !HasShortCut(s, removals)) continue;
    const bool runs = s->Mode == TXShortCutMode::spiUp;
    s->Down = false;
    if (runs) ExecuteShortCut(s);
  }
  const TKRTGuiState* state = nullptr;
  bool focusAsked = false, keysFocused = false;
  for (size_t i = list.size(); i-- > 0;) {
    if (!list[i].held) continue;
    TXShortCutInfo* s = list[i].shortCut;
    if (!HasShortCut(s, removals)) continue;
    if (!s->IgnoreFocus) {
      if (!focusAsked) {
        state = GuiState();
        keysFocused = state && state->FocusedControl && state->FocusedControl->HasEvent(TKRTControlEvent::ceKeyPress);
        focusAsked = true;
      }
      if (keysFocused) continue;
    }
    if (s->Down || s->Mode == TXShortCutMode::spiUp) {
      s->Down = true;
      continue;
    }
    s->Down = true;
    if (s->Mode == TXShortCutMode::spiRepeat) KeyRepeatTimeLeft = 10 * KeyRepeatDelay;
    ExecuteShortCut(s);
  }
}

void TXBaseControl::RepeatShortCuts(bool focusedOnly) {
  ShortCutWalk walk(*this);
  std::vector<TXShortCutInfo*> list;
  for (const auto& s : shortCuts_)
    if (s->Mode == TXShortCutMode::spiRepeat && s->Down && (s->IgnoreFocus || !focusedOnly)) list.push_back(s.get());
  const uint64_t removals = shortCutRemovals_;
  for (TXShortCutInfo* s : list)
    if (HasShortCut(s, removals)) ExecuteShortCut(s);
}

void TXBaseControl::ExecuteShortCut(TXShortCutInfo* s) {
  if (!s) return;
  // The state may unregister the short-cut whose name it runs by.
  ShortCutWalk walk(*this);
  if (s->Mode == TXShortCutMode::spiDown) RecordPress(s);
  SetRegister("Press", s->Mode == TXShortCutMode::spiDown ? "d" : s->Mode == TXShortCutMode::spiRepeat ? "r" : "u");
  SetRegister("Double", s == LastPressTarget && PressCount > 0 ? "1" : "0");
  SetRegister("Tag", std::to_string(s->Tag));
  SetRegister("Status", "shortcut");
  SetRegister("Name", s->Name);
  SetRegister("Key", s->KeyText);
  RunState(s->StateName);
}

// ---------------------------------------------------------------------------
// Deferred frees

bool TXBaseControl::InFreeQueue(const TKRTBaseSceneObject* object) const {
  for (const TKRTBaseSceneObject* o = object; o; o = o->Parent())
    for (const auto& queued : freeQueue_)
      if (queued.get() == o) return true;
  return IsParked(object);
}

void TXBaseControl::DelayFree(TKRTBaseGuiControl* control) {
  if (!control || IsFixedElement(control) || InFreeQueue(control) || IsDelayTimeFree(control)) return;
  TRedrawHold hold(SceneOf(this));
  control->SetVisible(false);
  // Out of the tree, the control is in no scene: the scene's GUI state and
  // the root drop every reference to it and to the controls below it now,
  // so that a release or a move later finds none of them. Its handle
  // answers until it is freed.
  ForgetSubtree(control, true);
  control->Reparent(nullptr);
  freeQueue_.emplace_back(control);
}

void TXBaseControl::FreeQueued() {
  // Freeing may run code that queues more: take the queue first. Out of
  // the scene, the controls withdraw their handles here.
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> queued;
  queued.swap(freeQueue_);
  for (auto& q : queued) ForgetSubtree(q.get(), false);
  queued.clear();
}

void TXBaseControl::DelayTimeFree(TKRTBaseGuiControl* control, float seconds) {
  if (!control || IsFixedElement(control)) return;
  if (InFreeQueue(control) || IsDelayTimeFree(control)) return;
  timedFrees_.push_back({seconds, control, ++serial_});
}

bool TXBaseControl::IsDelayTimeFree(const TKRTBaseGuiControl* control) const {
  if (!control) return false;
  for (const TimedFree& f : timedFrees_)
    if (IsInside(control, f.Control)) return true;
  return false;
}

void TXBaseControl::RemoveDelayTimeFree(const TKRTBaseGuiControl* control) {
  for (size_t i = timedFrees_.size(); i-- > 0;)
    if (timedFrees_[i].Control == control) {
      timedFrees_.erase(timedFrees_.begin() + std::ptrdiff_t(i));
      return;
    }
}

void TXBaseControl::CountDownTimedFrees(float dt) {
  // A control freed here frees the ones below it, whose entries go too:
  // the entries are found again by their serials.
  std::vector<uint64_t> serials;
  for (const TimedFree& f : timedFrees_) serials.push_back(f.Serial);
  for (size_t i = serials.size(); i-- > 0;) {
    auto found = std::find_if(timedFrees_.begin(), timedFrees_.end(),
                              [&](const TimedFree& f) { return f.Serial == serials[i]; });
    if (found == timedFrees_.end()) continue;
    found->Time -= dt;
    if (found->Time > 0) continue;
    TKRTBaseGuiControl* control = found->Control;
    timedFrees_.erase(found);
    FreeElement(control);
  }
}

void TXBaseControl::DelayClearAll() {
  std::vector<TKRTBaseGuiControl*> controls;
  for (TKRTBaseSceneObject* holder :
       std::initializer_list<TKRTBaseSceneObject*>{topLayer_, bottomLayer_, middleLayer_, this})
    for (int i = holder->GetChildCount(); i-- > 0;) {
      TKRTBaseSceneObject* child = holder->GetChild(i);
      if (IsFixedElement(child)) continue;
      if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(child)) controls.push_back(control);
    }
  for (TKRTBaseGuiControl* control : controls) DelayFree(control);
}

// ---------------------------------------------------------------------------
// The state queue

void TXBaseControl::QueueState(const std::string& name, bool unique, bool atFront) {
  if (unique && FindQueuedState(name) >= 0) return;
  QueueEntry entry{name, ++serial_};
  if (atFront)
    stateQueue_.insert(stateQueue_.begin(), std::move(entry));
  else
    stateQueue_.push_back(std::move(entry));
}

void TXBaseControl::RemoveQueuedState(const std::string& name) {
  stateQueue_.erase(std::remove_if(stateQueue_.begin(), stateQueue_.end(),
                                   [&](const QueueEntry& q) { return SameText(q.Name, name); }),
                    stateQueue_.end());
}

int32_t TXBaseControl::FindQueuedState(const std::string& name) const {
  for (size_t i = 0; i < stateQueue_.size(); ++i)
    if (SameText(stateQueue_[i].Name, name)) return int32_t(i);
  return -1;
}

std::string TXBaseControl::QueuedState(int32_t index) const {
  return index >= 0 && size_t(index) < stateQueue_.size() ? stateQueue_[size_t(index)].Name : std::string();
}

void TXBaseControl::RunQueuedStates() {
  std::vector<std::string> ran;
  auto hasRun = [&ran](const std::string& name) {
    return std::any_of(ran.begin(), ran.end(), [&](const std::string& r) { return SameText(r, name); });
  };
  for (;;) {
    auto next =
        std::find_if(stateQueue_.begin(), stateQueue_.end(), [&](const QueueEntry& q) { return !hasRun(q.Name); });
    if (next == stateQueue_.end()) return;
    const QueueEntry entry = *next;
    ran.push_back(entry.Name);
    RunState(entry.Name);
    // The running state may have changed the queue: the entry goes by its
    // serial.
    auto same = std::find_if(stateQueue_.begin(), stateQueue_.end(),
                             [&](const QueueEntry& q) { return q.Serial == entry.Serial; });
    if (same != stateQueue_.end()) stateQueue_.erase(same);
  }
}

// ---------------------------------------------------------------------------
// Delayed states

int32_t TXBaseControl::AddDelayedState(const std::string& name, float seconds, bool unique) {
  if (unique)
    if (const int32_t index = FindDelayedState(name); index >= 0) {
      delayedStates_[size_t(index)].Exec = {seconds, name};
      return index;
    }
  delayedStates_.push_back({{seconds, name}, ++serial_});
  return int32_t(delayedStates_.size()) - 1;
}

void TXBaseControl::RemoveDelayedBySerial(uint64_t serial) {
  auto found = std::find_if(delayedStates_.begin(), delayedStates_.end(),
                            [serial](const DelayedState& d) { return d.Serial == serial; });
  if (found != delayedStates_.end()) delayedStates_.erase(found);
}

void TXBaseControl::DeleteDelayedState(int32_t index, bool runFirst) {
  if (index < 0 || size_t(index) >= delayedStates_.size()) return;
  const DelayedState entry = delayedStates_[size_t(index)];
  if (runFirst) RunState(entry.Exec.StateName);
  RemoveDelayedBySerial(entry.Serial);
}

void TXBaseControl::ClearDelayedStates(bool runAll) {
  if (!runAll) {
    delayedStates_.clear();
    return;
  }
  // The entries there now run in list order; one that a state deletes
  // meanwhile does not run. They go afterwards, and entries the states
  // added stay.
  std::vector<uint64_t> serials;
  for (const DelayedState& d : delayedStates_) serials.push_back(d.Serial);
  for (uint64_t serial : serials) {
    auto found = std::find_if(delayedStates_.begin(), delayedStates_.end(),
                              [serial](const DelayedState& d) { return d.Serial == serial; });
    if (found == delayedStates_.end()) continue;
    const std::string name = found->Exec.StateName;
    RunState(name);
  }
  for (uint64_t serial : serials) RemoveDelayedBySerial(serial);
}

int32_t TXBaseControl::FindDelayedState(const std::string& name) const {
  for (size_t i = 0; i < delayedStates_.size(); ++i)
    if (SameText(delayedStates_[i].Exec.StateName, name)) return int32_t(i);
  return -1;
}

void TXBaseControl::RunDelayedState(int32_t index) {
  if (index >= 0 && size_t(index) < delayedStates_.size()) RunState(delayedStates_[size_t(index)].Exec.StateName);
}

const TDelayTimeExec* TXBaseControl::GetDelayedState(int32_t index) const {
  return index >= 0 && size_t(index) < delayedStates_.size() ? &delayedStates_[size_t(index)].Exec : nullptr;
}

int32_t TXBaseControl::NextDelayedStateIndex() const {
  int32_t best = -1;
  for (size_t i = 0; i < delayedStates_.size(); ++i)
    if (best < 0 || delayedStates_[i].Exec.Time < delayedStates_[size_t(best)].Exec.Time) best = int32_t(i);
  return best;
}

std::string TXBaseControl::NextDelayedStateName() const {
  const TDelayTimeExec* next = GetDelayedState(NextDelayedStateIndex());
  return next ? next->StateName : std::string();
}

float TXBaseControl::NextDelayedStateTime() const {
  const TDelayTimeExec* next = GetDelayedState(NextDelayedStateIndex());
  return next ? next->Time : 0.0f;
}

void TXBaseControl::CountDownDelayedStates(float dt) {
  // From the last entry to the first. Entries only ever join at the end
  // with a larger serial, so the list is in serial order: after a state
  // ran (and may have added or deleted entries) the walk goes on with the
  // last entry older than the one it visited. Entries a state adds are
  // counted from the next step; entries it deletes are not visited.
  for (size_t i = delayedStates_.size(); i-- > 0;) {
    DelayedState& entry = delayedStates_[i];
    entry.Exec.Time -= dt;
    if (entry.Exec.Time > 0) continue;
    const uint64_t serial = entry.Serial;
    const std::string name = entry.Exec.StateName;
    RunState(name);
    RemoveDelayedBySerial(serial);
    i = std::min(i, delayedStates_.size());
    while (i > 0 && delayedStates_[i - 1].Serial >= serial) --i;
  }
}

// ---------------------------------------------------------------------------
// Input

bool TXBaseControl::MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                              int32_t y) {
  EntryGuard entry(*this);
  AttachToScene();
  LastButton = button;
  // A mouse short-cut's double press needs the pointer to stay put.
  if (auto* shortCut = dynamic_cast<TXShortCutInfo*>(LastPressTarget);
      shortCut &&
      (shortCut->Key == 1 || shortCut->Key == 2 || shortCut->Key == 4 ||
       (shortCut->Shift & (mfLeftButton | mfRightButton | mfMiddleButton))) &&
      (std::abs(x - LastDownX) > 2 || std::abs(y - LastDownY) > 2))
    LastPressTarget = nullptr;
  LastDownX = x;
  LastDownY = y;
  // A dropped-down combo box takes the press first; a press that neither
  // it nor its list took closes it unless it landed inside it.
  if (TXGuiComboBox* combo = DroppedComboBoxHere(); combo && combo->MouseDown(sender, button, shift, x, y)) return true;
  const bool handled = TXGuiLayer::MouseDown(sender, button, shift, x, y);
  if (TXGuiComboBox* combo = DroppedComboBoxHere()) {
    const TKRTGuiState* state = GuiState();
    const TKRTBaseGuiControl* hover = state ? state->HoverControl : nullptr;
    if (!hover || (hover != combo && !hover->IsDescendantOf(combo))) combo->CloseUp();
  }
  return handled;
}

bool TXBaseControl::MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                            int32_t y) {
  EntryGuard entry(*this);
  LastButton = button;
  if (TXGuiComboBox* combo = DroppedComboBoxHere(); combo && combo->MouseUp(sender, button, shift, x, y)) return true;
  return TXGuiLayer::MouseUp(sender, button, shift, x, y);
}

TXGuiComboBox* TXBaseControl::DroppedComboBoxHere() const {
  TXGuiComboBox* combo = TXGuiComboBox::DroppedComboBox();
  return combo && combo->GuiState() == GuiState() ? combo : nullptr;
}

bool TXBaseControl::MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) {
  EntryGuard entry(*this);
  PrevMouseX = MouseX;
  PrevMouseY = MouseY;
  MouseX = x;
  MouseY = y;
  TXGuiComboBox* combo = DroppedComboBoxHere();
  const bool handled = (combo && combo->MouseMove(sender, shift, x, y)) || TXGuiLayer::MouseMove(sender, shift, x, y);
  // A mouse button held (anything beyond Shift, Alt and Ctrl) cancels the
  // hint.
  if (shift & ~platform::TShiftState(platform::ssShift | platform::ssAlt | platform::ssCtrl)) HintControl = nullptr;
  if (PrevMouseX != MouseX || PrevMouseY != MouseY) HintTimeLeft = HintWaitDelay;
  RunState(StateOnMouseMove);
  return handled;
}

void TXBaseControl::GuiEventHook(TKRTBaseGuiControl* control, TKRTGuiEventKind kind) {
  if (StateOnGUIHookEvent.empty() || IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  SetElementRegisters(control, std::string(EnumToName(kind)).c_str());
  RunState(StateOnGUIHookEvent);
}

TKRTBaseGuiControl* TXBaseControl::GetElementUnderMouse() const {
  const TKRTGuiState* state = GuiState();
  TKRTBaseGuiControl* hover = state ? state->HoverControl : nullptr;
  if (hover == this || hover == topLayer_ || hover == middleLayer_ || hover == bottomLayer_) return nullptr;
  return hover;
}

TKRTBaseGuiControl* TXBaseControl::TestElementUnderMouse() { return ControlAt(MouseX, MouseY); }

TKRTBaseGuiControl* TXBaseControl::UpdateElementUnderMouse() {
  TKRTGuiState* state = GuiState();
  if (!state) return nullptr;
  state->HoverControl = TestElementUnderMouse();
  return state->HoverControl;
}

bool TXBaseControl::IsOverMiniMap(int32_t x, int32_t y) const {
  const auto* miniMap = dynamic_cast<const TXMiniMap*>(miniMap_);
  return miniMap && miniMap->Visible() && miniMap->ContainsPixel(x, y);
}

// ---------------------------------------------------------------------------
// Frame and drawing

void TXBaseControl::SizeToViewport(int32_t width, int32_t height) {
  for (TKRTBaseGui* c : std::initializer_list<TKRTBaseGui*>{this, topLayer_, middleLayer_, bottomLayer_}) {
    c->SetLogicWidth(width);
    c->SetLogicHeight(height);
  }
}

void TXBaseControl::KeyState(TKRTGuiEventKind kind, uint16_t key) {
  if (StateOnKeyDown.empty()) return;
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
  if (key != 0 && key < 32)
    if (const int32_t printable = TKRTKeyboard::NextPressedKey(32)) key = printable;
  if (key != 0) {
    const bool isNew = key != LastKey;
    if (isNew) {
      if (LastKey != 0)
        if (TKRTBaseGuiControl* control = focused()) {
          uint16_t last = LastKey;
          control->ForwardKeyUp(this, last, LastShift);
        }
      if (TKRTBaseGuiControl* control = focused()) {
        uint16_t down = uint16_t(key);
        control->ForwardKeyDown(this, down, shift);
      }
      KeyRepeatTimeLeft = 10 * KeyRepeatDelay;
    }
    if (isNew || expired) {
      if (TKRTBaseGuiControl* control = focused()) {
        uint16_t repeat = uint16_t(key);
        control->ForwardKeyRepeat(this, repeat, shift);
      }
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
    if (auto* target = dynamic_cast<TKRTBaseSceneObject*>(LastPressTarget)) {
      bool queued = InFreeQueue(target);
      for (const TimedFree& f : timedFrees_) queued = queued || IsInside(target, f.Control);
      if (queued) LastPressTarget = nullptr, PressCount = 0;
    }
    FreeParked();
    FreeQueued();
    CountDownTimedFrees(dt);
  }
  RunQueuedStates();
  if (!project_ || project_->Mode() != TXProjectMode::pmRun) return;
  if (TKRTScene* scene = SceneOf(this); scene && scene->CurrentBuffer)
    SizeToViewport(scene->CurrentBuffer->GetViewportWidth(), scene->CurrentBuffer->GetViewportHeight());
  if (RestartPending) {
    RunDestroyGUIState();
    if (TKRTGuiState* state = GuiState(); state && state->Root == this) {
      state->HoverControl = nullptr;
      state->Dragging = false;
    }
    RunCreateGUIState();
    RunUpdateGUIState();
    RestartPending = false;
  }
  FrameKeys();
  KeyRepeatTimeLeft -= dt;
  DoubleTimeLeft -= dt;
  if (DoubleTimeLeft < 0) {
    DoubleTimeLeft = 0;
    LastPressTarget = nullptr;
    PressCount = 0;
  }
  if (HintTimeLeft > 0) {
    HintTimeLeft -= dt;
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
  if (StateRunPending) {
    TRedrawHold hold(SceneOf(this));
    stateMachine_->ExecuteCurrentState();
    StateRunPending = false;
  }
  CountDownDelayedStates(dt);
  if (ProgressEnabled && ProgressInterval > 0 && Visible()) {
    ProgressAccumulator += double(dt) * 1000.0 / double(ProgressInterval);
    if (ProgressAccumulator > 1) {
      RunState(StateProgressGUI);
      ProgressAccumulator -= double(int64_t(ProgressAccumulator));
    }
  }
  TXGuiLayer::ProgressFrame(times);
  PrevMouseX = MouseX;
  PrevMouseY = MouseY;
}

void TXBaseControl::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (suppressDrawing_) return;
  SizeToViewport(ctx.ViewportWidth, ctx.ViewportHeight);
  TXGuiLayer::RenderContent(ctx, renderSelf, renderChildren);
  // The dropped-down list lies above everything.
  if (TXGuiComboBox* combo = DroppedComboBoxHere()) combo->DrawDropDown(ctx);
}

// ---------------------------------------------------------------------------
// IXGuiRootLink

void TXBaseControl::ResizeLayers(int32_t width, int32_t height) { SizeToViewport(width, height); }

void TXBaseControl::LayoutAfterResize() {
  UpdateLayout();
  if (project_ && project_->Mode() == TXProjectMode::pmRun) RunState(StateResizeGUI);
}

// ---------------------------------------------------------------------------
// IXGameGuiLink

void TXBaseControl::GuiMouseMove(platform::TShiftState shift, int32_t x, int32_t y) { MouseMove(this, shift, x, y); }

void TXBaseControl::GuiMouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) {
  MouseDown(this, button, shift, x, y);
}

void TXBaseControl::GuiMouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) {
  MouseUp(this, button, shift, x, y);
}

void TXBaseControl::GuiMouseWheel(platform::TShiftState, int32_t delta, int32_t, int32_t) { MouseWheelEvent(delta); }

void TXBaseControl::GuiKeyDown(uint16_t key, platform::TShiftState) {
  EntryGuard entry(*this);
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && state->FocusedControl->HasEvent(TKRTControlEvent::ceKeyPress)) return;
  KeyState(TKRTGuiEventKind::geKeyDown, key);
}

void TXBaseControl::GuiKeyUp(uint16_t key, platform::TShiftState) {
  EntryGuard entry(*this);
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && state->FocusedControl->HasEvent(TKRTControlEvent::ceKeyPress)) return;
  KeyState(TKRTGuiEventKind::geKeyUp, key);
}

void TXBaseControl::GuiCapturedMouseMove(platform::TShiftState shift, int32_t x, int32_t y) {
  EntryGuard entry(*this);
  if (CaptureControl && CaptureControl->Visible()) CaptureControl->MouseMove(this, shift, x, y);
  PrevMouseX = MouseX;
  PrevMouseY = MouseY;
  MouseX = x;
  MouseY = y;
}

bool TXBaseControl::ControlUnderPointer() const { return GetElementUnderMouse() != nullptr; }
bool TXBaseControl::MiniMapUnderPointer() const { return IsOverMiniMap(MouseX, MouseY); }

void TXBaseControl::MiniMapEvent(int32_t code, int32_t button, int32_t x, int32_t y) {
  if (StateOnPressMiniMap.empty()) return;
  LastPressTarget = nullptr;
  PressCount = 0;
  // The map point under the pointer, to the nearest whole unit.
  if (const auto* miniMap = dynamic_cast<const TXMiniMap*>(miniMap_)) {
    x = int32_t(std::lround(miniMap->ScreenToMapX(x)));
    y = int32_t(std::lround(miniMap->ScreenToMapY(y)));
  }
  SetRegister("X", std::to_string(x));
  SetRegister("Y", std::to_string(y));
  const platform::TShiftState shift = platform::TShiftState((button >> 8) & 0xFF);
  SetRegister("Double", shift & platform::ssDouble ? "1" : "0");
  SetRegister("Press", code < 0 ? "d" : code == 0 ? "r" : "u");
  const int32_t b = button & 0xFF;
  SetRegister("Key", b == int32_t(platform::TMouseButton::mbRight)    ? "RButton"
                     : b == int32_t(platform::TMouseButton::mbMiddle) ? "MButton"
                                                                      : "LButton");
  RunState(StateOnPressMiniMap);
}

int32_t TXBaseControl::ControlCursor() const {
  const TKRTBaseGuiControl* control = GetElementUnderMouse();
  return control ? control->Cursor : -1;
}

void TXBaseControl::Notify(TXGameGuiNotice notice, int32_t value) {
  switch (notice) {
    case TXGameGuiNotice::gnSelectionBegun:
      RunBeginSelectionState();
      break;
    case TXGameGuiNotice::gnClickOrBox:
      RunProcessSelectionState(value != 0);
      break;
    case TXGameGuiNotice::gnDistanceChanged:
      RunCameraDistanceState();
      break;
    case TXGameGuiNotice::gnCameraRotated:
      RunCameraRotateState();
      break;
    case TXGameGuiNotice::gnKeyboardChanged:
    case TXGameGuiNotice::gnWorldButtonDown:
    case TXGameGuiNotice::gnWorldButtonUp:
      ProcessShortCuts();
      break;
    default:
      break;
  }
}

bool TXBaseControl::ConfirmCommand(TXCmd* command) { return RunBeforeCmdExecuteState(command ? command->Index() : -1); }

}  // namespace engine
