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
#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "gui/root/basecontrol.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "scene/guicontrols.h"
#include "scene/keyboard.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace {

using R = TXBaseControl;
using C = TKRTBaseGuiControl;

constexpr int16_t At(int16_t place) { return int16_t(gui_order::Input + place); }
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

TXCursorLayer* CursorLayer() {
  TXProject* project = BoundProject();
  return project ? dynamic_cast<TXCursorLayer*>(project->CursorLayer()) : nullptr;
}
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
void SetElementCursor(C& c, int32_t index) {
  c.Cursor = index;
  if (auto* button = dynamic_cast<TXButton*>(&c))
    if (TXButtonVisibleProperties* look = button->CurrentProperty()) look->CursorIndex = index;
}
void SetElementCursorByName(int32_t handle, TScriptStringRef name) {
  OnGuiElement(handle, [&](R&, C& c) { SetElementCursor(c, IndexNamed(name)); });
}
void SetElementCursorByIndex(int32_t handle, int32_t index) {
  OnGuiElement(handle, [&](R&, C& c) { c.Cursor = index; });
}
void ElementCursorName(TScriptString* result, int32_t handle) {
  C* c = GuiElement(handle);
  Text(result, [&] { return c ? NameOfIndex(c->Cursor) : std::string("crDefault"); });
}
int32_t ElementCursorIndex(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](R&, C& c) { return c.Cursor; });
}
void SetRootCursorByName(TScriptStringRef name) {
  OnGuiRoot([&](R& r) { r.Cursor = IndexNamed(name); });
}
void SetRootCursorByIndex(int32_t index) {
  OnGuiRoot([&](R& r) { r.Cursor = index; });
}
void RootCursorName(TScriptString* result) {
  R* root = ScriptGuiRoot();
  Text(result, [&] { return root ? NameOfIndex(root->Cursor) : std::string("crDefault"); });
}
int32_t RootCursorIndex() {
  return OnGuiRoot<int32_t>([](R& r) { return r.Cursor; });
}
// The root's index, then the cursor layer shows it (refreshing only when
// the index changes).
void ShowRootCursor() {
  R* root = ScriptGuiRoot();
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
  OnGuiElement(handle, [&](R& r, C& c) { r.SetPressState(&c, state.str()); });
}
void PressState(TScriptString* result, int32_t handle) {
  R* root = ScriptGuiRoot();
  ActText(result, GuiElementOf(root, handle), [&](C& c) { return root->GetPressState(&c); });
}
// The registers of a real press, the press state (or the root's), the
// event cleared.
void EmulatePress(int32_t handle) {
  OnGuiElement(handle, [](R& r, C& c) { r.ElementPress(&c); });
}

using platform::ssAlt, platform::ssCtrl, platform::ssDouble, platform::ssLeft, platform::ssMiddle, platform::ssRight,
    platform::ssShift;

const TApiRow kRows[] = {
    // Modifier and key state.
    Row<&ShiftHas<ssLeft>>(At(1), " function GetGUIShiftStateLeft(): Boolean"),
    Row<&ShiftHas<ssRight>>(At(2), " function GetGUIShiftStateRight(): Boolean"),
    Row<&ShiftHas<ssMiddle>>(At(3), " function GetGUIShiftStateMiddle(): Boolean"),
    Row<&ShiftHas<ssDouble>>(At(4), " function GetGUIShiftStateDouble(): Boolean"),
    Row<&ShiftHas<ssShift>>(At(5), " function GetGUIShiftStateShift(): Boolean"),
    Row<&ShiftHas<ssAlt>>(At(6), " function GetGUIShiftStateAlt(): Boolean"),
    Row<&ShiftHas<ssCtrl>>(At(7), " function GetGUIShiftStateCtrl(): Boolean"),
    Row<&IsKeyDown>(At(8), " function IsKeyDown(vk: Integer): Boolean"),
    Row<&KeyPressed>(At(9), " function KeyPressed(minVkCode: Integer): Integer"),
    Row<&IsKeyDownByName>(At(10), " function IsKeyDownByName(const sName: String): Boolean"),
    Row<&KeyCodeByName>(At(11), " function GetKeyCodeByName(const sName: String): Integer"),
    Row<&KeyNameByCode>(At(12), " function GetKeyNameByCode(code: Integer): String"),
    // Cursors.
    Row<&SetElementCursorByName>(At(13), "procedure SetGUIElementCursorByName(Index: Integer; const Cursor: String)",
                                 GuiArg()),
    Row<&SetElementCursorByIndex>(At(14), "procedure SetGUIElementCursorByIndex(Index: Integer; Cursor: Integer)",
                                  GuiArg()),
    Row<&ElementCursorName>(At(15), " function GetGUIElementCursorByName(Index: Integer): String",
                            HandleArgText(THandleKind::Gui, "crDefault")),
    Row<&ElementCursorIndex>(At(16), " function GetGUIElementCursorByIndex(Index: Integer): Integer", GuiArg()),
    Row<&SetRootCursorByName>(At(17), "procedure SetGUICursorByName(const Cursor: String)"),
    Row<&SetRootCursorByIndex>(At(18), "procedure SetGUICursorByIndex(Cursor: Integer)"),
    Row<&RootCursorName>(At(19), " function GetGUICursorByName(): String"),
    Row<&RootCursorIndex>(At(20), " function GetGUICursorByIndex(): Integer"),
    Row<&SetDirectCursorByName>(At(21), "procedure SetGUIDirectCursorByName(const value: String)"),
    Row<&SetDirectCursorByIndex>(At(22), "procedure SetGUIDirectCursorByIndex(value: Integer)"),
    Row<&DirectCursorName>(At(23), " function GetGUIDirectCursorByName(): String"),
    Row<&DirectCursorIndex>(At(24), " function GetGUIDirectCursorByIndex(): Integer"),
    Row<&DirectCursorUpdate>(At(25), "procedure GUIDirectCursorUpdate"),
    Row<&CursorIndexByName>(At(26), " function GetGUICursorIndexByName(const Cursor: String) : Integer"),
    // Press states and emulated presses.
    Row<&SetSelectionEnable>(At(27), "procedure SetGUISelectionEnable(Enable: Boolean)"),
    Row<&SelectionEnable>(At(28), " function GetGUISelectionEnable(): Boolean"),
    Row<&SetPressState>(At(29), "procedure SetGUIElementPressState(Index: Integer; const StateName: String)", GuiArg()),
    Row<&PressState>(At(30), " function GetGUIElementPressState(Index: Integer): String", GuiArg()),
    Row<&EmulatePress>(At(31), "procedure GUIElementEmulatePress(Index: Integer)", GuiArg()),
};
static_assert(std::size(kRows) == 31, "the key, modifier, cursor and press rows built so far");

}  // namespace

TApiTable GuiInputRows() { return kRows; }

}  // namespace engine::scriptapi
