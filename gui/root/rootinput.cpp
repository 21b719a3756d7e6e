// The event dispatch of the GUI root: the handlers wired to every element,
// event acceptance, the pointer and keys the game manager passes on, and
// the short-cuts that run states.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "content/properties/cmds.h"
#include "gui/controls/button.h"
#include "gui/controls/listbox.h"
#include "gui/root/basecontrol.h"
#include "gui/root/basecontrol_internal.h"
#include "scene/gui/guistate.h"
#include "scene/viewers/keyboard.h"
#include "script/statemachine.h"

namespace engine {

// ---------------------------------------------------------------------------
// Element handlers

// A press, release or click of a button-like element: "Press" is d, u or
// c, and "Double" tells whether more than doubleAfter presses on the
// element came before within the double-press window.
void TXBaseControl::ButtonEvent(TKRTBaseGuiControl* control, TKRTGuiEventKind kind, const char* press,
                                int32_t doubleAfter, const std::string& fallback) {
  // A parked control is already out of the tree and waits for FreeParked, so its late events are
  // dropped. The guard then lists the control as dispatching: a state that frees it through
  // FreeElement parks it instead of deleting it under this call.
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = kind;
  CurrentEventSender = control;
  // Must come before the registers, as "Double" is worked out from LastPressTarget and PressCount.
  // With doubleAfter 0 a count of 1 already gives "1"; a release passes 1 and so needs a count of
  // 2.
  if (kind == TKRTGuiEventKind::geMouseDown) TrackDoublePress(control);
  SetElementRegisters(control, "button");
  SetRegister("Press", press);
  SetRegister("Double", control == LastPressTarget && PressCount > doubleAfter ? "1" : "0");
  SetRegister("Key", ButtonKeyName());
  RunElementState(control, fallback);
  EndEvent();
}

void TXBaseControl::PressElement(TKRTBaseGuiControl* control) {
  ButtonEvent(control, TKRTGuiEventKind::geMouseDown, "d", 0, StateOnPressGUI);
  // The state just run may have freed the control. Under the EntryGuard of MouseDown it is then
  // parked, not deleted, so the pointer still holds and PressCommandButton turns it down through
  // InFreeQueue.
  PressCommandButton(control);
}

void TXBaseControl::ElementUnPress(TKRTBaseGuiControl* control) {
  ButtonEvent(control, TKRTGuiEventKind::geMouseUp, "u", 1, StateOnUnPressGUI);
}

void TXBaseControl::ElementClick(TKRTBaseGuiControl* control) {
  ButtonEvent(control, TKRTGuiEventKind::geClick, "c", 0, StateOnClickGUI);
}

void TXBaseControl::ElementEnter(TKRTBaseGuiControl* control) {
  if (IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  CurrentEventKind = TKRTGuiEventKind::geMouseEnter;
  CurrentEventSender = control;
  SetElementRegisters(control, "mouseenter");
  RunState(StateOnMouseEnterGUI);
  EndEvent();
  // Set after the state has run, because freeing a control clears HintControl through
  // GuiControlFreed. Setting it for a control parked meanwhile would keep a pointer to an object
  // about to be deleted.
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
  TrackDoublePress(nullptr);
  RunElementState(control, StateOnChange);
  EndEvent();
}

// Fade ends leave the event bookkeeping alone.
void TXBaseControl::ElementFadeEnd(TKRTBaseGuiControl* control, const char* phase) {
  // Neither the event's kind nor its sender is set here and EndEvent is not called, so a fade
  // ending while another event's state runs does not end that event. The guard is still needed, as
  // this state may free the control too.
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
  // Each object is listed once and null is left out. EventToParent and EventToInherited tell
  // acceptance by the growth of this list, so accepting an object a second time does not count as
  // a new acceptance.
  if (object && !IsEventAccepted(object)) acceptedControls_.push_back(object);
}

bool TXBaseControl::IsEventAccepted(TObject* object) const {
  return std::find(acceptedControls_.begin(), acceptedControls_.end(), object) != acceptedControls_.end();
}

// Hands the running event to the direct parent, if that has a state of its own; CurrentEventSender
// stays the original control. The result compares list sizes: with one object accepted before and
// two after the parent's state, the event counts as taken.
bool TXBaseControl::EventToParent(TKRTBaseGuiControl* control) {
  if (!control || CurrentEventKind == TKRTGuiEventKind::geNone) return false;
  auto* parent = dynamic_cast<TKRTBaseGuiControl*>(control->Parent());
  if (!parent || parent->PressStateIndex < 0) return false;
  const size_t before = acceptedControls_.size();
  DispatchGuard dispatch(*this, parent);
  RunElementState(parent, std::string());
  return acceptedControls_.size() > before;
}

// Like EventToParent, but climbs on past ancestors without a state of their own and past those
// whose state accepts nothing new. A parent that is no GUI control ends the climb.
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
// Short-cuts

void TXBaseControl::EmulateShortCut(const std::string& name) {
  // Runs the state whatever the keys and the focus are, and leaves Down as it was, so the next
  // poll is not affected.
  if (TXShortCutInfo* shortCut = FindShortCut(name)) FireShortcut(shortCut);
}

// Compares the keys held now with each short-cut's Down flag and acts on the changes. Releases are
// handled before presses, both from the end of the list to its start. Repeats are not fired here
// but by RepeatShortCuts, which relies on the Down flags set in this pass.
void TXBaseControl::PollShortcuts() {
  TXShortCutList::Walk walk(shortCuts_);
  const uint8_t shift = TKRTKeyboard::GetModifierFlags();
  // A state a short-cut runs may register or unregister short-cuts: the
  // pass walks a copy (with each one's key state, read once) and skips the
  // ones gone meanwhile.
  struct Entry {
    TXShortCutInfo* shortCut;
    bool held;
  };
  std::vector<Entry> list;
  list.reserve(size_t(shortCuts_.Count()));
  for (const auto& s : shortCuts_.Items()) list.push_back({s.get(), ShortCutHeld(*s, shift)});
  const uint64_t removals = shortCuts_.Removals();
  for (size_t i = list.size(); i-- > 0;) {
    TXShortCutInfo* s = list[i].shortCut;
    // Lets through a short-cut that was down and is no longer held. Focus is not asked: a key
    // pressed before a text control took the focus must still be released, or Down would stay set
    // and block its next press.
    if (list[i].held || !s->Down || !shortCuts_.Contains(s, removals)) continue;
    const bool runs = s->Mode == TXShortCutMode::spiUp;
    // Cleared before the state runs, so that a poll started from within that state does not take
    // the same release again.
    s->Down = false;
    if (runs) FireShortcut(s);
  }
  const TKRTGuiState* state = nullptr;
  bool focusAsked = false, keysFocused = false;
  for (size_t i = list.size(); i-- > 0;) {
    if (!list[i].held) continue;
    TXShortCutInfo* s = list[i].shortCut;
    if (!shortCuts_.Contains(s, removals)) continue;
    if (!s->IgnoreFocus) {
      // Asked at the first held short-cut that minds the focus, thus after the release states,
      // which may have moved it. The answer then stands for the rest of the pass, even if a press
      // state changes the focus.
      if (!focusAsked) {
        state = GuiState();
        keysFocused = state && state->FocusedControl && state->FocusedControl->HasEvent(TKRTControlEvent::ceKeyPress);
        focusAsked = true;
      }
      // Down is left untouched here. A key still held when the focus goes away is therefore taken
      // as a fresh press by the next poll, unless it was down before.
      if (keysFocused) continue;
    }
    // A short-cut already down does not fire again, and an spiUp one just notes the press. Holding
    // a key over three polls thus fires an spiDown short-cut at the first, and an spiUp one at the
    // poll that finds the key released.
    if (s->Down || s->Mode == TXShortCutMode::spiUp) {
      s->Down = true;
      continue;
    }
    s->Down = true;
    // The first repeat waits ten times the usual delay: a KeyRepeatDelay of 0.05 gives 0.5. The
    // timer is shared, so pressing another repeating short-cut starts the wait anew for those
    // already held.
    if (s->Mode == TXShortCutMode::spiRepeat) KeyRepeatTimeLeft = 10 * KeyRepeatDelay;
    FireShortcut(s);
  }
}

// Fires the repeating short-cuts that the last poll left down, without reading the keys again.
// With focusedOnly set, just those that ignore the focus repeat. The list is copied first because
// a state may change the registered short-cuts.
void TXBaseControl::RepeatShortCuts(bool focusedOnly) {
  TXShortCutList::Walk walk(shortCuts_);
  std::vector<TXShortCutInfo*> list;
  for (const auto& s : shortCuts_.Items())
    if (s->Mode == TXShortCutMode::spiRepeat && s->Down && (s->IgnoreFocus || !focusedOnly)) list.push_back(s.get());
  const uint64_t removals = shortCuts_.Removals();
  for (TXShortCutInfo* s : list)
    if (shortCuts_.Contains(s, removals)) FireShortcut(s);
}

void TXBaseControl::FireShortcut(TXShortCutInfo* s) {
  if (!s) return;
  // The state may unregister the short-cut whose name it runs by.
  TXShortCutList::Walk walk(shortCuts_);
  // Of the short-cuts, just the spiDown ones are passed to the press tracking. This has to precede
  // "Double", which compares the short-cut with LastPressTarget.
  if (s->Mode == TXShortCutMode::spiDown) TrackDoublePress(s);
  SetRegister("Press", s->Mode == TXShortCutMode::spiDown ? "d" : s->Mode == TXShortCutMode::spiRepeat ? "r" : "u");
  SetRegister("Double", s == LastPressTarget && PressCount > 0 ? "1" : "0");
  SetRegister("Tag", std::to_string(s->Tag));
  SetRegister("Status", "shortcut");
  SetRegister("Name", s->Name);
  SetRegister("Key", s->KeyText);
  RunState(s->StateName);
}

// ---------------------------------------------------------------------------
// Input

bool TXBaseControl::MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                              int32_t y) {
  // Declared first and so destroyed last: controls parked by the states of this press stay valid
  // until the outermost entry call returns, whichever return is taken.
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
  // Stored after the comparison above, which needs the previous press. From x 100, a press at 102
  // keeps the double-press target, while one at 103 drops it.
  LastDownX = x;
  LastDownY = y;
  // A dropped-down combo box takes the press first; a press that neither
  // it nor its list took closes it unless it landed inside it.
  if (TXGuiComboBox* combo = DroppedComboBoxHere(); combo && combo->MouseDown(sender, button, shift, x, y)) return true;
  const bool handled = TXGuiLayer::MouseDown(sender, button, shift, x, y);
  // Looked up again, since the layer's dispatch may have closed, freed or opened a combo box.
  // Closing it does not change the result, so a press outside the list both closes it and reaches
  // the control it hit.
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

// The dropped-down combo box is kept for the whole class, not per root. Comparing GUI states keeps
// this root from feeding its input to a combo box of another scene.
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
  // The combo box comes first, and a move it takes does not reach the layer. StateOnMouseMove runs
  // below in either case.
  const bool handled = (combo && combo->MouseMove(sender, shift, x, y)) || TXGuiLayer::MouseMove(sender, shift, x, y);
  // A mouse button held (anything beyond Shift, Alt and Ctrl) cancels the
  // hint.
  if (shift & ~platform::TShiftState(platform::ssShift | platform::ssAlt | platform::ssCtrl)) HintControl = nullptr;
  // Just a real change of position restarts the wait for the hint. A second event at the same
  // point lets the wait go on.
  if (PrevMouseX != MouseX || PrevMouseY != MouseY) HintTimeLeft = HintWaitDelay;
  RunState(StateOnMouseMove);
  return handled;
}

void TXBaseControl::GuiEventHook(TKRTBaseGuiControl* control, TKRTGuiEventKind kind) {
  if (StateOnGUIHookEvent.empty() || IsParked(control)) return;
  DispatchGuard dispatch(*this, control);
  // The temporary string lives until the call ends, so SetElementRegisters must not keep the
  // pointer.
  SetElementRegisters(control, std::string(EnumToName(kind)).c_str());
  RunState(StateOnGUIHookEvent);
}

// The root and its three layers count as no element. Over a bare layer ControlUnderPointer is
// therefore false and ControlCursor gives -1.
TKRTBaseGuiControl* TXBaseControl::GetElementUnderMouse() const {
  const TKRTGuiState* state = GuiState();
  TKRTBaseGuiControl* hover = state ? state->HoverControl : nullptr;
  if (hover == this || hover == topLayer_ || hover == middleLayer_ || hover == bottomLayer_) return nullptr;
  return hover;
}

TKRTBaseGuiControl* TXBaseControl::ElementAtMouse() { return ControlAt(MouseX, MouseY); }

// Finds the hovered control again at the stored pointer position, for when controls changed while
// the pointer stood still. It writes HoverControl directly and calls neither ElementEnter nor
// ElementLeave.
TKRTBaseGuiControl* TXBaseControl::UpdateElementUnderMouse() {
  TKRTGuiState* state = GuiState();
  if (!state) return nullptr;
  state->HoverControl = ElementAtMouse();
  return state->HoverControl;
}

bool TXBaseControl::IsOverMiniMap(int32_t x, int32_t y) const {
  const auto* miniMap = dynamic_cast<const TXMiniMap*>(miniMap_);
  return miniMap && miniMap->Visible() && miniMap->ContainsPixel(x, y);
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
  // A focused control that handles key presses keeps the key to itself, by the same test as in
  // PollShortcuts. Focus on a control without such a handler does not hold the key back.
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
  // The move goes to the capturing control alone: the hint timer and StateOnMouseMove are left
  // out. Unlike in MouseMove, the stored position changes after the control's call, so its handler
  // still sees the old MouseX and MouseY.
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
  // A press on the map breaks the chain of presses, so that a press on the same element before and
  // after it does not make a double one.
  LastPressTarget = nullptr;
  PressCount = 0;
  // The map point under the pointer, to the nearest whole unit.
  if (const auto* miniMap = dynamic_cast<const TXMiniMap*>(miniMap_)) {
    // Halves round away from zero: 12.5 becomes 13. If the map is not a TXMiniMap, the registers
    // get x and y as they were passed.
    x = int32_t(std::lround(miniMap->ScreenToMapX(x)));
    y = int32_t(std::lround(miniMap->ScreenToMapY(y)));
  }
  SetRegister("X", std::to_string(x));
  SetRegister("Y", std::to_string(y));
  // The low byte of button holds the mouse button and the next byte the shift state: 0x0201 means
  // button 1 with shift state 2.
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
    case TXGameGuiNotice::gnSelectionChanged:
      RunEndSelectionState();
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
    case TXGameGuiNotice::gnCommandDone:
      RunCmdExecuteState(value);
      break;
    case TXGameGuiNotice::gnCommandStateReset:
      ClearCommandButtons();
      break;
    // Mouse buttons pressed over the world poll as well as keys, because a short-cut may be bound
    // to a mouse button.
    case TXGameGuiNotice::gnKeyboardChanged:
    case TXGameGuiNotice::gnWorldButtonDown:
    case TXGameGuiNotice::gnWorldButtonUp:
      PollShortcuts();
      break;
    default:
      break;
  }
}

bool TXBaseControl::ConfirmCommand(TXCmd* command) { return RunBeforeCmdExecuteState(command ? command->Index() : -1); }

// ---------------------------------------------------------------------------
// The command panel

TKRTBaseGuiControl* TXBaseControl::CommandButton(const TXCmd& command) const {
  // The button is looked up by its path at each call and no pointer is stored, so a button freed
  // meanwhile is simply not found.
  return command.ButtonName.empty() || !middleLayer_ ? nullptr : middleLayer_->FindByPath(command.ButtonName);
}

// Works from the stored copies, so it must hide the buttons before it drops the list. With the
// handler gone too, PressCommandButton returns at its first test.
void TXBaseControl::ClearCommandButtons() {
  for (const auto& command : boundCommands_)
    if (TKRTBaseGuiControl* button = CommandButton(*command)) {
      if (auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(button)) text->SetText("");
      button->SetVisible(false);
    }
  boundCommands_.clear();
  onCommandButton_ = nullptr;
}

// The old buttons are hidden first, then those of the new commands shown, so a button in both sets
// ends up visible. Commands without a button are left out. onClick is taken by value, so it
// outlives the clearing of the old handler.
void TXBaseControl::BindCommandButtons(const std::vector<TXCmd*>& commands, std::function<void(TXCmd*)> onClick) {
  ClearCommandButtons();
  for (TXCmd* command : commands) {
    if (!command) continue;
    TKRTBaseGuiControl* button = CommandButton(*command);
    if (!button) continue;
    button->Tag = command->Index();
    button->SetVisible(true);
    // The panel owns copies, so the caller's commands need not outlive the binding.
    auto copy = std::make_unique<TXCmd>(nullptr);
    copy->Assign(command);
    boundCommands_.push_back(std::move(copy));
  }
  onCommandButton_ = std::move(onClick);
}

void TXBaseControl::PressCommandButton(TKRTBaseGuiControl* control) {
  if (!control || !onCommandButton_ || InFreeQueue(control)) return;
  if (auto* button = dynamic_cast<TXButton*>(control); button && !button->Enable()) return;
  for (const auto& command : boundCommands_)
    if (CommandButton(*command) == control) {
      // The manager copies the command; the call may bind the panel anew.
      TXCmd pressed(nullptr);
      pressed.Assign(command.get());
      // Called through a local copy, because binding anew from within the call replaces
      // onCommandButton_ and empties boundCommands_. For the same reason the method returns right
      // after, without touching the loop again.
      std::function<void(TXCmd*)> onPress = onCommandButton_;
      onPress(&pressed);
      return;
    }
}

}  // namespace engine
