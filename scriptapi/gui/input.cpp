// Keys, modifiers, cursors and presses from GUI scripts: the game
// manager's shift state of the last mouse event, the engine keyboard's key
// table and its key names, the cursor indices of elements, of the GUI root
// and of the project's cursor layer (by index or by the names of the
// resource's cursor list), the elements' press states, and presses
// emulated exactly as the root handles a mouse press.
//
// A cursor index is named by the first item of the cursor list with that
// index, "crDefault" when none has it; an unknown name sets index 0 (and
// GetGUICursorIndexByName answers -1).
//
// Key code 0 always reads as down, so a name the table does not hold
// (code 0) reads as down too. The selection switch does nothing and reads
// False.
//
// Short-cuts are the GUI root's: a registration with an unknown press type,
// an empty name or (trimmed) state is ignored; re-registering a name
// updates it in place. The mouse rows read the root's pointer positions,
// hover and focus and the project's mouse ray; the system pointer rows go
// through platform/pointer.h, which moves the pointer only while an engine
// window has the input focus (GUIMouseMove moves it only inside that
// window, as a mouse-motion event of the engine's own).
#include "base/files/platformhelpers.h"
#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "gui/root/basecontrol.h"
#include "platform/pointer.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "scene/gui/guicontrols.h"
#include "scene/gui/guistate.h"
#include "scene/viewers/keyboard.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_input {
namespace {

constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }

// ---------------------------------------------------------------------------
// Modifier and key state

// The flag in the game manager's shift state of the last mouse event.
template <platform::TShiftState Flag>
bool ShiftHas() {
  TXProject* project = BoundProject();
  return project && (project->GameManager().ShiftState & Flag) != 0;
}

bool KeyDown(int32_t code) { return code == 0 || TKRTKeyboard::IsKeyPressed(code); }

bool IsKeyDown(int32_t code) { return KeyDown(code); }
// The first code from the given one (at least 1) that is down; 0 for none.
int32_t KeyPressed(int32_t from) { return TKRTKeyboard::NextPressedKey(from); }
int32_t KeyCodeByName(TScriptStringRef name) { return TKRTKeyboard::KeyNameToCode(name.str()); }
bool IsKeyDownByName(TScriptStringRef name) { return KeyDown(KeyCodeByName(name)); }
// Of the code's non-negative remainder by 256 (a negative code never reads
// outside the table); "" for a key without a name.
void KeyNameByCode(TScriptString* result, int32_t code) {
  Text(result, [&] {
    std::string name = TKRTKeyboard::KeyCodeToName(((code % 256) + 256) % 256);
    return name.find('\0') == std::string::npos ? name : std::string();
  });
}

// ---------------------------------------------------------------------------
// Cursors

TXCursorLayer* CursorLayer() { return BoundCursorLayer(); }
TXCursorsCollection* CursorList() {
  TXCursorLayer* layer = CursorLayer();
  return layer ? layer->Cursors() : nullptr;
}
TXCursorItem* CursorNamed(TScriptStringRef name) {
  TXCursorsCollection* list = CursorList();
  return list ? list->FindByName(name.view()) : nullptr;
}
int32_t IndexNamed(TScriptStringRef name) {
  TXCursorItem* item = CursorNamed(name);
  return item ? item->Cursor : 0;
}
std::string NameOfIndex(int32_t index) {
  TXCursorsCollection* list = CursorList();
  TXCursorItem* item = list ? list->FindByIndex(index) : nullptr;
  return item ? item->Name : std::string("crDefault");
}

// A button's current look takes the index too.
void SetElementCursor(TKRTBaseGuiControl& c, int32_t index) {
  c.Cursor = index;
  if (auto* button = dynamic_cast<TXButton*>(&c))
    if (TXButtonVisibleProperties* look = button->CurrentProperty()) look->CursorIndex = index;
}
void SetElementCursorByName(int32_t handle, TScriptStringRef name) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { SetElementCursor(c, IndexNamed(name)); });
}
void SetElementCursorByIndex(int32_t handle, int32_t index) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Cursor = index; });
}
void ElementCursorName(TScriptString* result, int32_t handle) {
  TKRTBaseGuiControl* c = ResolveLiveGuiHandle(handle);
  Text(result, [&] { return c ? NameOfIndex(c->Cursor) : std::string("crDefault"); });
}
int32_t ElementCursorIndex(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Cursor; });
}
void SetRootCursorByName(TScriptStringRef name) {
  OnGuiRoot([&](TXBaseControl& r) { r.Cursor = IndexNamed(name); });
}
void SetRootCursorByIndex(int32_t index) {
  OnGuiRoot([&](TXBaseControl& r) { r.Cursor = index; });
}
void RootCursorName(TScriptString* result) {
  TXBaseControl* root = ScriptGuiRoot();
  Text(result, [&] { return root ? NameOfIndex(root->Cursor) : std::string("crDefault"); });
}
int32_t RootCursorIndex() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.Cursor; });
}
// The root's index, then the cursor layer shows it (refreshing only when
// the index changes).
void ShowRootCursor() {
  TXBaseControl* root = ScriptGuiRoot();
  if (TXCursorLayer* layer = root ? CursorLayer() : nullptr) layer->SetCursorIndex(root->Cursor);
}
void SetDirectCursorByName(TScriptStringRef name) {
  SetRootCursorByName(name);
  ShowRootCursor();
}
void SetDirectCursorByIndex(int32_t index) {
  SetRootCursorByIndex(index);
  ShowRootCursor();
}
void DirectCursorName(TScriptString* result) {
  TXCursorLayer* layer = CursorLayer();
  Text(result, [&] { return layer ? NameOfIndex(layer->CursorIndex()) : std::string("crDefault"); });
}
int32_t DirectCursorIndex() {
  TXCursorLayer* layer = CursorLayer();
  return layer ? layer->CursorIndex() : 0;
}
void DirectCursorUpdate() {
  if (TXCursorLayer* layer = CursorLayer()) layer->Refresh();
}
int32_t CursorIndexByName(TScriptStringRef name) {
  TXCursorItem* item = CursorNamed(name);
  return item ? item->Cursor : -1;
}

// ---------------------------------------------------------------------------
// Press states and emulated presses

void SetSelectionEnable(int32_t) {}
bool SelectionEnable() { return false; }
// A name that is no state of the GUI machine leaves the element none.
void SetPressState(int32_t handle, TScriptStringRef state) {
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) { r.SetElementPressState(&c, state.str()); });
}
void PressState(TScriptString* result, int32_t handle) {
  TXBaseControl* root = ScriptGuiRoot();
  ActText(result, ResolveLiveGuiHandle(root, handle),
          [&](TKRTBaseGuiControl& c) { return root->GetElementPressState(&c); });
}
// The registers of a real press, the press state (or the root's), the
// event cleared.
void EmulatePress(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { r.PressElement(&c); });
}

// ---------------------------------------------------------------------------
// Short-cuts

void Register(int32_t ignoreFocus, TScriptStringRef name, TScriptStringRef keys, const std::string& mask,
              TScriptStringRef pressType, TScriptStringRef state, int32_t tag) {
  OnGuiRoot([&](TXBaseControl& r) {
    r.RegisterShortCut(keys.str(), mask, ArgBool(ignoreFocus), tag, state.str(), name.str(),
                       ShortCutModeFromName(pressType.view()));
  });
}
// Every modifier the text does not name is forbidden.
void RegisterShortcut(int32_t ignoreFocus, TScriptStringRef name, TScriptStringRef keys, TScriptStringRef pressType,
                      TScriptStringRef state, int32_t tag) {
  Register(ignoreFocus, name, keys, DefaultShortCutMask, pressType, state, tag);
}
// Only the modifiers named in the mask (and not in the text) are forbidden.
void RegisterShortcutIgnoreShift(int32_t ignoreFocus, TScriptStringRef name, TScriptStringRef keys,
                                 TScriptStringRef mask, TScriptStringRef pressType, TScriptStringRef state,
                                 int32_t tag) {
  Register(ignoreFocus, name, keys, mask.str(), pressType, state, tag);
}
void ShortcutText(TScriptString* result, TScriptStringRef name) {
  TXBaseControl* root = ScriptGuiRoot();
  ActText(result, root ? root->FindShortCut(name.str()) : nullptr, [](TXShortCutInfo& s) { return s.KeyText; });
}
bool ShortcutPressed(TScriptStringRef name) {
  TXBaseControl* root = ScriptGuiRoot();
  TXShortCutInfo* shortCut = root ? root->FindShortCut(name.str()) : nullptr;
  return shortCut && shortCut->Down;
}
void Unregister(TScriptStringRef name) {
  OnGuiRoot([&](TXBaseControl& r) { r.UnregisterShortCut(name.str()); });
}
void UnregisterAll() {
  OnGuiRoot([](TXBaseControl& r) { r.UnregisterAllShortCuts(); });
}
void Emulate(TScriptStringRef name) {
  OnGuiRoot([&](TXBaseControl& r) { r.EmulateShortCut(name.str()); });
}

// ---------------------------------------------------------------------------
// Mouse, hover and focus

// A handle that does not resolve clears the camera control.
void SetCameraControl(int32_t handle) {
  OnGuiRoot([&](TXBaseControl& r) { r.CameraControl = ResolveLiveGuiHandle(&r, handle); });
}
void PreviousMouse(int32_t* x, int32_t* y) {
  ZeroVars(x, y);
  OnGuiRoot([&](TXBaseControl& r) {
    *x = r.PrevMouseX;
    *y = r.PrevMouseY;
  });
}
void CurrentMouse(int32_t* x, int32_t* y) {
  ZeroVars(x, y);
  OnGuiRoot([&](TXBaseControl& r) {
    *x = r.MouseX;
    *y = r.MouseY;
  });
}
// The project's ray point keeps the terrain's -z: scripts get the world z.
void MouseWorld(float* x, float* y, float* z) {
  ZeroVars(x, y, z);
  Act<void>(BoundProject(), [&](TXProject& p) {
    *x = p.MouseRayX;
    *y = p.MouseRayY;
    *z = -p.MouseRayZ;
  });
}
// 0 over the root or a layer.
int32_t ElementUnderMouse() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return GuiHandleOf(&r, r.GetElementUnderMouse()); });
}
// A handle that does not resolve takes the focus away from the control
// that has it.
void SetFocused(int32_t handle) {
  OnGuiRoot([&](TXBaseControl& r) {
    if (TKRTBaseGuiControl* c = ResolveLiveGuiHandle(&r, handle)) {
      c->SetFocused(true);
    } else if (TKRTGuiState* state = r.GuiState(); state && state->FocusedControl) {
      state->FocusedControl->SetFocused(false);
    }
  });
}
bool IsFocused(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.IsFocused(); });
}
int32_t FocusedHandle() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) {
    const TKRTGuiState* state = r.GuiState();
    return state ? GuiHandleOf(&r, state->FocusedControl) : 0;
  });
}
void InvokeMouseMove() {
  Act<void>(BoundProject(), [](TXProject& p) { p.InvokeMouseMove = true; });
}
// x and y in 0..65535 of display 0.
void MouseMoveNormalised(int32_t x, int32_t y) { platform::MovePointerNormalised(x, y); }
// At the root's current position, no buttons held.
void InternalMouseMove(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { c.MouseMove(&r, 0, r.MouseX, r.MouseY); });
}
void InternalMouseEnter(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { c.DoMouseEnter(0, r.MouseX, r.MouseY); });
}
// May answer the root's or a layer's handle.
int32_t TestUnderMouse() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return GuiHandleOf(&r, r.ElementAtMouse()); });
}
int32_t UpdateUnderMouse() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return GuiHandleOf(&r, r.UpdateElementUnderMouse()); });
}

// ---------------------------------------------------------------------------
// System pointer and screen

// Nests: shown while the display count is 0 or more.
void ShowPointer(int32_t show) { ShowSystemCursor(ArgBool(show)); }
void SetPointer(int32_t x, int32_t y) { SetMouseCursorPos(x, y); }
void Pointer(int32_t* x, int32_t* y) {
  TPoint p;
  GetMouseCursorPos(p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}
int32_t ScreenWide() { return ScreenWidth(); }
int32_t ScreenHigh() { return ScreenHeight(); }

using platform::ssAlt, platform::ssCtrl, platform::ssDouble, platform::ssLeft, platform::ssMiddle, platform::ssRight,
    platform::ssShift;

const auto kRows = Places<gui_order::Input + 1>({
    // Modifier and key state.
    Row<&ShiftHas<ssLeft>>(" function GetGUIShiftStateLeft(): Boolean"),
    Row<&ShiftHas<ssRight>>(" function GetGUIShiftStateRight(): Boolean"),
    Row<&ShiftHas<ssMiddle>>(" function GetGUIShiftStateMiddle(): Boolean"),
    Row<&ShiftHas<ssDouble>>(" function GetGUIShiftStateDouble(): Boolean"),
    Row<&ShiftHas<ssShift>>(" function GetGUIShiftStateShift(): Boolean"),
    Row<&ShiftHas<ssAlt>>(" function GetGUIShiftStateAlt(): Boolean"),
    Row<&ShiftHas<ssCtrl>>(" function GetGUIShiftStateCtrl(): Boolean"),
    Row<&IsKeyDown>(" function IsKeyDown(vk: Integer): Boolean"),
    Row<&KeyPressed>(" function KeyPressed(minVkCode: Integer): Integer"),
    Row<&IsKeyDownByName>(" function IsKeyDownByName(const sName: String): Boolean"),
    Row<&KeyCodeByName>(" function GetKeyCodeByName(const sName: String): Integer"),
    Row<&KeyNameByCode>(" function GetKeyNameByCode(code: Integer): String"),
    // Cursors.
    Row<&SetElementCursorByName>("procedure SetGUIElementCursorByName(Index: Integer; const Cursor: String)", GuiArg()),
    Row<&SetElementCursorByIndex>("procedure SetGUIElementCursorByIndex(Index: Integer; Cursor: Integer)", GuiArg()),
    Row<&ElementCursorName>(" function GetGUIElementCursorByName(Index: Integer): String",
                            HandleArgText(THandleKind::Gui, "crDefault")),
    Row<&ElementCursorIndex>(" function GetGUIElementCursorByIndex(Index: Integer): Integer", GuiArg()),
    Row<&SetRootCursorByName>("procedure SetGUICursorByName(const Cursor: String)"),
    Row<&SetRootCursorByIndex>("procedure SetGUICursorByIndex(Cursor: Integer)"),
    Row<&RootCursorName>(" function GetGUICursorByName(): String"),
    Row<&RootCursorIndex>(" function GetGUICursorByIndex(): Integer"),
    Row<&SetDirectCursorByName>("procedure SetGUIDirectCursorByName(const value: String)"),
    Row<&SetDirectCursorByIndex>("procedure SetGUIDirectCursorByIndex(value: Integer)"),
    Row<&DirectCursorName>(" function GetGUIDirectCursorByName(): String"),
    Row<&DirectCursorIndex>(" function GetGUIDirectCursorByIndex(): Integer"),
    Row<&DirectCursorUpdate>("procedure GUIDirectCursorUpdate"),
    Row<&CursorIndexByName>(" function GetGUICursorIndexByName(const Cursor: String) : Integer"),
    // Press states and emulated presses.
    Row<&SetSelectionEnable>("procedure SetGUISelectionEnable(Enable: Boolean)"),
    Row<&SelectionEnable>(" function GetGUISelectionEnable(): Boolean"),
    Row<&SetPressState>("procedure SetGUIElementPressState(Index: Integer; const StateName: String)", GuiArg()),
    Row<&PressState>(" function GetGUIElementPressState(Index: Integer): String", GuiArg()),
    Row<&EmulatePress>("procedure GUIElementEmulatePress(Index: Integer)", GuiArg()),
    // Short-cuts.
    Row<&RegisterShortcut>("procedure RegisterGUIShortcut(bIgnoreFocus: Boolean; const Name: String; const Shortcut: "
                           "String; const PressType: String; const ExecuteState: String; Tag: Integer)"),
    Row<&ShortcutText>(" function GetRegisterGUIShortcut(const Name: String) : String"),
    Row<&ShortcutPressed>(" function IsGUIShortcutPressed(const Name: String) : Boolean"),
    Row<&RegisterShortcutIgnoreShift>(
        "procedure RegisterGUIShortcutIgnoreShift(bIgnoreFocus: Boolean; const Name: String; const Shortcut: String; "
        "const sIgnoreShift: String; const PressType: String; const ExecuteState: String; Tag: Integer)"),
    Row<&Unregister>("procedure UnregisterGUIShortcut(const Name: String)"),
    Row<&UnregisterAll>("procedure UnregisterGUIAllShortcuts()"),
    Row<&Emulate>("procedure EmulateGUIShortcut(const Name: String)"),
    // Mouse, hover and focus. A failed handle clears the camera control
    // and takes the focus away.
    Row<&SetCameraControl>("procedure SetGUICameraControl(Index: Integer)", GuiArg()),
    Row<&PreviousMouse>("procedure GetGUIPreviousMouseCoord(var aX, aY: Integer)"),
    Row<&CurrentMouse>("procedure GetGUICurrentMouseCoord(var aX, aY: Integer)"),
    Row<&MouseWorld>("procedure GetCurrentMouseWorldCoord(var aRayX, aRayY, aRayZ: Float)"),
    Row<&ElementUnderMouse>(" function GetGUIElementUnderMouse:Integer"),
    Row<&SetFocused>("procedure SetGUIElementFocusedHandle(aIndex: Integer)", GuiArg()),
    Row<&IsFocused>(" function GetGUIElementFocusedByHandle(aIndex: Integer): Boolean", GuiArg()),
    Row<&FocusedHandle>(" function GetGUIFocusedElementHandle: Integer"),
    Row<&InvokeMouseMove>("procedure GUIInvokeMouseMove"),
    Row<&MouseMoveNormalised>("procedure GUIMouseMove(x, y: Integer)"),
    Row<&InternalMouseMove>("procedure GUIElementInternalMouseMove(index : Integer)", GuiArg()),
    Row<&InternalMouseEnter>("procedure GUIInternalMouseEnter(index : Integer)", GuiArg()),
    Row<&TestUnderMouse>(" function GUITestElementUnderMouse : Integer"),
    Row<&UpdateUnderMouse>(" function GUIUpdateElementUnderMouse : Integer"),
    // System pointer and screen.
    Row<&ShowPointer>("procedure GUIShowCursor(show : Boolean)"),
    Row<&SetPointer>("procedure GUISetCursorPos(screenx, screeny : Integer)"),
    Row<&Pointer>("procedure GUIGetCursorPos(var screenx : Integer; var screeny : Integer)"),
    Row<&ScreenWide>(" function GUIGetScreenWidth : Integer"),
    Row<&ScreenHigh>(" function GUIGetScreenHeight : Integer"),
});
static_assert(std::size(kRows) == 57, "the family's input block: keys, cursors, presses, short-cuts, mouse, pointer");

}  // namespace
}  // namespace gui_input

TApiTable GuiInputRows() { return gui_input::kRows; }

}  // namespace engine::scriptapi
