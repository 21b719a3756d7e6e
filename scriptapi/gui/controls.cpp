// Four kinds of GUI control from scripts: edit fields (caret, caret
// character, typing filter, line mode, length limit), buttons (enabled,
// hover look, style, check state, the look shown and the five looks'
// settings), scroll bars with the two a scrollable layer owns (their
// buttons from the GUI's button templates, position, auto-scroll) and the
// nine-part framed backgrounds.
//
// A row given an element of another kind does nothing and answers 0,
// False, 0.0 or ""; GetGUIElementBackgroundTextureOffset then leaves its
// var parameters alone.
#include "base/classes/classes.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/editcontrol.h"
#include "gui/controls/listbox.h"
#include "gui/controls/scroll.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "render/materials/material.h"
#include "scene/gui/guicontrols.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_controls {
namespace {

using Edit = TXEditControl;
using Scroll = TXGuiScroll;
using Layer = TXGuiLayer;
using Frame = TXGuiBackground;

// Describes which parameter carries the GUI handle, for the table rows below. Each row here uses
// the default 0 because each script signature puts the element handle first. A row that takes its
// handle in another position must pass that position.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }

// ---------------------------------------------------------------------------
// Edit fields

// Clamped to 0 .. length + 1; the shown text scrolls back to its start at 1
// or below.
void SetSelStart(int32_t handle, int32_t selStart) {
  // The number goes on as the script gave it; the clamping is done inside the edit control, so
  // this row needs no range check of its own.
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) { e.SetSelStart(selStart); });
}
void SetEditChar(int32_t handle, TScriptStringRef text) {
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) { e.SetEditChar(text.view()); });
}
void SetEditFilter(int32_t handle, TScriptStringRef filter) {
  // Replaces the whole filter. Only the field is written here, so this row does not itself
  // re-check text that is already in the control.
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) { e.EditFilter = filter.str(); });
}
void SetMultiLine(int32_t handle, int32_t mode) {
  // Script Booleans arrive as int32_t in this file, and ArgBool turns them into a bool before they
  // reach a control's field.
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) { e.MultiLineMode = ArgBool(mode); });
}
bool MultiLine(int32_t handle) {
  return OnGuiElement<bool, Edit>(handle, [](TXBaseControl&, Edit& e) { return e.MultiLineMode; });
}
// 0 and negative limits lift the limit and cut nothing.
void SetMaxTextLength(int32_t handle, int32_t length) {
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) { e.SetMaxLength(length); });
}

// ---------------------------------------------------------------------------
// Buttons

// Only while a project is bound.
void SetEnabled(int32_t handle, int32_t value) {
  if (!BoundProject()) return;
  // Goes through the button's own SetEnabled and not a plain field write, unlike the hover and
  // check settings below.
  OnGuiElement<void, TXButton>(handle, [&](TXBaseControl&, TXButton& b) { b.SetEnabled(ArgBool(value)); });
}
bool Enabled(int32_t handle) {
  // With no project bound the answer is False whatever the button's state, so a script cannot read
  // False as proof that the button was disabled.
  if (!BoundProject()) return false;
  return OnGuiElement<bool, TXButton>(handle, [](TXBaseControl&, TXButton& b) { return b.Enable(); });
}
void SetHoverEnabled(int32_t handle, int32_t value) {
  OnGuiElement<void, TXButton>(handle, [&](TXBaseControl&, TXButton& b) { b.HoverEnabled = ArgBool(value); });
}
bool HoverEnabled(int32_t handle) {
  return OnGuiElement<bool, TXButton>(handle, [](TXBaseControl&, TXButton& b) { return b.HoverEnabled; });
}
void SetButtonStyle(int32_t handle, TScriptStringRef style) {
  // The name becomes an index and the index is cast straight to the enum. The order of the style
  // names must therefore match the order of TXButtonStyle, or names would select the wrong styles.
  // What an unknown name gives is settled by ButtonStyleIndex.
  OnGuiElement<void, TXButton>(
      handle, [&](TXBaseControl&, TXButton& b) { b.ButtonStyle = TXButtonStyle(ButtonStyleIndex(style.view())); });
}
void ButtonStyle(TScriptString* result, int32_t handle) {
  // The reverse of SetButtonStyle: enum to index to name. Both directions must rest on the same
  // numbering for a style that was set to read back under the same name.
  ActText(result, GuiElementAs<TXButton>(handle), [](TXButton& b) { return ButtonStyleName(int32_t(b.ButtonStyle)); });
}
void SetChecked(int32_t handle, int32_t value) {
  // Writes the check state alone and leaves the current look as it is. SetCurrentProperty is the
  // row that changes the look, and with "CheckOnProperty" it sets the check as well.
  OnGuiElement<void, TXButton>(handle, [&](TXBaseControl&, TXButton& b) { b.Checked = ArgBool(value); });
}
bool Checked(int32_t handle) {
  return OnGuiElement<bool, TXButton>(handle, [](TXBaseControl&, TXButton& b) { return b.Checked; });
}

// The one comparison used for look names, so SetCurrentProperty and LookNamed match a name by the
// same rule.
bool Named(std::string_view text, std::string_view name) { return SameText(text, name); }

// Down shows the down look; Up and CheckOn the up look, clearing or
// setting the check (a checked button draws its check-on look over it);
// anything else disables the button.
void SetCurrentProperty(int32_t handle, TScriptStringRef name) {
  OnGuiElement<void, TXButton>(handle, [&](TXBaseControl&, TXButton& b) {
    const std::string_view text = name.view();
    if (Named(text, "DownProperty")) {
      // The address passed is that of the button's own look object, the same one
      // SetVisibleProperties edits through LookNamed.
      b.SetCurrentProperty(&b.DownProperty());
    } else if (Named(text, "UpProperty")) {
      b.SetCurrentProperty(&b.UpProperty());
    } else if (Named(text, "CheckOnProperty")) {
      b.SetCurrentProperty(&b.UpProperty());
      b.Checked = true;
    } else {
      // "HoverProperty" ends up here too, since this chain does not test for it, although
      // LookNamed does. A misspelt name also gives the disabled look and is not reported to the
      // script.
      b.SetCurrentProperty(&b.DisableProperty());
    }
  });
}
// The look a name chooses; any other name the disabled look.
TXButtonVisibleProperties& LookNamed(TXButton& b, std::string_view name) {
  // Returns a reference into the button itself, so the caller edits the look in place and must not
  // keep the reference longer than the button lives.
  if (Named(name, "DownProperty")) return b.DownProperty();
  if (Named(name, "CheckOnProperty")) return b.CheckOnProperty();
  if (Named(name, "UpProperty")) return b.UpProperty();
  if (Named(name, "HoverProperty")) return b.HoverProperty();
  // "DisableProperty" has no test of its own and arrives by falling through. The result is that
  // SetVisibleProperties with a misspelt look name overwrites the disabled look.
  return b.DisableProperty();
}
void SetVisibleProperties(int32_t handle, TScriptStringRef look, TScriptStringRef material, int32_t x, int32_t y,
                          int32_t textX, int32_t textY, int32_t cursor, float r, float g, float b, float a) {
  // The button is called button here, and not b as in the other rows, because b is already the
  // blue channel of the text colour.
  OnGuiElement<void, TXButton>(handle, [&](TXBaseControl&, TXButton& button) {
    // Only the settings of the chosen look change. This row does not make that look the current
    // one; SetCurrentProperty does that.
    TXButtonVisibleProperties& p = LookNamed(button, look.view());
    // Every setting of this row is written on each call, so a script that wants to change one
    // value must pass the others again with the values they should keep.
    p.SetTextureName(material.str());
    p.XOffset = x, p.YOffset = y;
    p.TextXOffset = textX, p.TextYOffset = textY;
    p.CursorIndex = cursor;
    // The four channels are stored in r, g, b, a order without scaling or clamping in this row.
    p.TextColor = {r, g, b, a};
  });
}

// ---------------------------------------------------------------------------
// Scroll bars

// The bar a button id addresses and the id on that bar (0 decrease, 1
// thumb, 2 increase): a layer's horizontal bar for 0 to 2 and its vertical
// one for 3 to 5, a bar's own, a list box's (a combo box's list box's);
// none for other ids and elements.
Scroll* BarOf(TKRTBaseGuiControl& element, int32_t& id) {
  // The id is both input and output: the caller passes the script's button id and, when a bar
  // comes back, finds the id on that bar in the same variable. Callers should therefore pass a
  // copy if they still need the script's number.
  TKRTBaseGuiControl* target = &element;
  // A combo box is swapped for its list box first, so that the list box test at the end also
  // serves combo boxes.
  if (auto* combo = dynamic_cast<TXGuiComboBox*>(target)) target = &combo->ListBox();
  if (id < 0) return nullptr;
  // Layers are tested before the general limit of 2, because they alone accept ids up to 5.
  if (auto* layer = dynamic_cast<Layer*>(target)) {
    if (id > 5) return nullptr;
    // Ids 0 to 2 already match the horizontal bar's own numbering and stay unchanged.
    if (id < 3) return layer->GetHScrollBar();
    // Moves the vertical bar's ids down to 0 to 2. For example, id 4 on a layer becomes 1, the
    // thumb of the vertical bar.
    id -= 3;
    return layer->GetVScrollBar();
  }
  // From here on the element has a single bar, so id 3 on a plain scroll bar or a list box finds
  // nothing.
  if (id > 2) return nullptr;
  if (auto* bar = dynamic_cast<Scroll*>(target)) return bar;
  if (auto* list = dynamic_cast<TXGuiListBox*>(target)) return &list->Scroller();
  return nullptr;
}

void SetScrollButtonSource(int32_t handle, int32_t buttonId, TScriptStringRef source, int32_t autoAlign) {
  // No element type is named, because layers, bars, list boxes and combo boxes are all accepted;
  // BarOf sorts out the kinds.
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    // A working copy, since BarOf may rewrite the id. The tests further down must use this copy
    // and not buttonId.
    int32_t id = buttonId;
    Scroll* bar = BarOf(c, id);
    TXButtonCollection* buttons = r.ButtonCollection();
    // The template is looked up only when both the bar and the button collection exist. A missing
    // one of the two, or a lookup that finds no template, gives null.
    TXButton* pattern = bar && buttons ? buttons->FindButton(source.view()) : nullptr;
    // With no template the bar keeps the buttons it has.
    if (!pattern) return;
    const bool align = ArgBool(autoAlign);
    // BarOf returns a bar only with an id from 0 to 2, so exactly one of the three tests holds.
    // For example, id 5 on a layer becomes 2 and sets the increase button of the vertical bar.
    if (id == 0) bar->SetDecButtonSource(pattern, align);
    if (id == 1) bar->SetThumbSource(pattern, align);
    if (id == 2) bar->SetIncButtonSource(pattern, align);
  });
}
// Clamped to the track.
void SetScrollBarPosition(int32_t handle, float fraction) {
  OnGuiElement<void, Scroll>(handle, [&](TXBaseControl&, Scroll& s) { s.SetScrollPosition(fraction); });
}
float ScrollBarPosition(int32_t handle) {
  // Asks the bar for its position, so after a clamped set the answer can differ from the number
  // the script passed.
  return OnGuiElement<float, Scroll>(handle, [](TXBaseControl&, Scroll& s) { return s.GetScrollPosition(); });
}
void SetAutoScrollSpeed(int32_t handle, float speed) {
  // The speed is stored as given, with no limit on its size or sign.
  OnGuiElement<void, Scroll>(handle, [&](TXBaseControl&, Scroll& s) { s.AutoScrollSpeed = speed; });
}
float AutoScrollSpeed(int32_t handle) {
  return OnGuiElement<float, Scroll>(handle, [](TXBaseControl&, Scroll& s) { return s.AutoScrollSpeed; });
}
int32_t VScroll(int32_t handle) {
  // Turns the layer's vertical bar into a script handle, so that scripts can pass it to the rows
  // that take a scroll bar, such as SetGUIScrollBarPosition.
  return OnGuiElement<int32_t, Layer>(handle,
                                      [](TXBaseControl& r, Layer& l) { return r.ScriptGuiHandle(l.GetVScrollBar()); });
}
int32_t HScroll(int32_t handle) {
  return OnGuiElement<int32_t, Layer>(handle,
                                      [](TXBaseControl& r, Layer& l) { return r.ScriptGuiHandle(l.GetHScrollBar()); });
}
void SetScrollEnabled(int32_t handle, int32_t enabled) {
  OnGuiElement<void, Layer>(handle, [&](TXBaseControl&, Layer& l) { l.ScrollEnabled = ArgBool(enabled); });
}
bool ScrollEnabled(int32_t handle) {
  return OnGuiElement<bool, Layer>(handle, [](TXBaseControl&, Layer& l) { return l.ScrollEnabled; });
}
// Layers and bars only (not list boxes).
int32_t ScrollButtonIndex(int32_t handle, int32_t buttonId) {
  return OnGuiElement<int32_t>(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) -> int32_t {
    // BarOf would also accept list boxes and combo boxes, so they have to be turned away before it
    // is called.
    if (!dynamic_cast<Layer*>(&c) && !dynamic_cast<Scroll*>(&c)) return 0;
    int32_t id = buttonId;
    Scroll* bar = BarOf(c, id);
    // The id is now the one on the bar, as BarOf left it. Id 3 on a layer, for example, asks the
    // vertical bar for button 0, its decrease button.
    TXButton* button = bar ? bar->Button(id) : nullptr;
    // An id out of range gives no bar, no bar gives no button, and both cases end in the answer 0.
    return button ? r.ScriptGuiHandle(button) : 0;
  });
}
bool ScrollerVisible(int32_t handle, int32_t horizontal) {
  // Any layer can be asked about either bar; False for ByHoriz selects the vertical one.
  return OnGuiElement<bool, Layer>(
      handle, [&](TXBaseControl&, Layer& l) { return ArgBool(horizontal) ? l.HScrollVisible() : l.VScrollVisible(); });
}

// ---------------------------------------------------------------------------
// Framed backgrounds

void SetBackgroundMaterial(int32_t handle, int32_t side, TScriptStringRef name) {
  OnGuiElement<void, Frame>(handle, [&](TXBaseControl&, Frame& f) {
    // A side for which the frame returns no material is ignored. Otherwise the frame keeps its
    // material object, and only the library name that object refers to changes.
    if (TKRTMaterial* material = f.MaterialBySide(side)) material->SetLibMaterialName(name.str());
  });
}
void SetSideOffset(int32_t handle, int32_t offset) {
  OnGuiElement<void, Frame>(handle, [&](TXBaseControl&, Frame& f) { f.SideOffset = offset; });
}
void SetCornerOffset(int32_t handle, int32_t offset) {
  OnGuiElement<void, Frame>(handle, [&](TXBaseControl&, Frame& f) { f.CornerOffset = offset; });
}
void SetTextureOffset(int32_t handle, float left, float right, float top, float bottom, float tileX, float tileY) {
  // The six offsets are replaced together, so changing one means passing the other five as well.
  // GetTextureOffset hands them back in the same parameter order.
  OnGuiElement<void, Frame>(handle, [&](TXBaseControl&, Frame& f) {
    f.TextureOffsetLeft = left, f.TextureOffsetRight = right;
    f.TextureOffsetTop = top, f.TextureOffsetBottom = bottom;
    f.TextureOffsetTileX = tileX, f.TextureOffsetTileY = tileY;
  });
}
void GetTextureOffset(int32_t handle, float* left, float* right, float* top, float* bottom, float* tileX,
                      float* tileY) {
  OnGuiElement<void, Frame>(handle, [&](TXBaseControl&, Frame& f) {
    // The values and the targets are paired by index, so both arrays must keep the same order:
    // left, right, top, bottom, tile X, tile Y.
    const float values[] = {f.TextureOffsetLeft,   f.TextureOffsetRight, f.TextureOffsetTop,
                            f.TextureOffsetBottom, f.TextureOffsetTileX, f.TextureOffsetTileY};
    float* targets[] = {left, right, top, bottom, tileX, tileY};
    // A null target is skipped and the remaining ones are still filled.
    for (int i = 0; i < 6; ++i)
      if (targets[i]) *targets[i] = values[i];
  });
}

// Each row ties a function to its script declaration, and the two must agree in parameter order
// and type: Integer and Boolean are int32_t, Float is float, String is TScriptStringRef, and a var
// parameter is a pointer. A String result becomes a leading TScriptString pointer, as in
// ButtonStyle. No row carries a number of its own; the list is given just its starting place.
const auto kRows = Places<gui_order::Controls + 1>({
    // Edit fields.
    Row<&SetSelStart>("procedure SetGUIElementSelStart(Index: Integer; SelStart: Integer)", GuiArg()),
    Row<&SetEditChar>("procedure SetGUIElementEditChar(Index: Integer; const EditChar: String)", GuiArg()),
    Row<&SetEditFilter>("procedure SetGUIElementEditFilter(Index: Integer; const EditChar: String)", GuiArg()),
    Row<&SetMultiLine>("procedure SetGUIElementEditMultiLineMode(Index: Integer; aMode: Boolean)", GuiArg()),
    Row<&MultiLine>(" function GetGUIElementEditMultiLineMode(Index: Integer): Boolean", GuiArg()),
    Row<&SetMaxTextLength>("procedure SetGUIElementMaxTextLength(Index: Integer; MaxLen: Integer)", GuiArg()),
    // Buttons.
    Row<&SetEnabled>("procedure SetGUIElementEnabled(Index: Integer; Value: Boolean)", GuiArg()),
    Row<&Enabled>(" function GetGUIElementEnabled(Index: Integer): Boolean", GuiArg()),
    Row<&SetHoverEnabled>("procedure SetGUIElementHoverEnabled(Index: Integer; Value: Boolean)", GuiArg()),
    Row<&HoverEnabled>(" function GetGUIElementHoverEnabled(Index: Integer): Boolean", GuiArg()),
    Row<&SetButtonStyle>("procedure SetGUIElementButtonStyle(Index: Integer; const aStyle: String)", GuiArg()),
    Row<&ButtonStyle>(" function GetGUIElementButtonStyle(Index: Integer): String", GuiArg()),
    Row<&SetChecked>("procedure SetGUIElementChecked(Index: Integer; const aValue: Boolean)", GuiArg()),
    Row<&Checked>(" function GetGUIElementChecked(Index: Integer): Boolean", GuiArg()),
    Row<&SetCurrentProperty>("procedure SetGUIElementCurrentProperty(Index: Integer; const sProp: String)", GuiArg()),
    Row<&SetVisibleProperties>(
        "procedure SetGUIElementVisibleProperties(Index: Integer; const visProp, matName : String; const xOffset, "
        "yOffset, textXOffset, textYOffset, cursorInd : Integer; const textColorR, textColorG, textColorB, textColorA "
        ": Float)",
        GuiArg()),
    // Scroll bars and scrollable layers.
    Row<&SetScrollButtonSource>("procedure SetGUIScrollButtonSource(Index: Integer; ButtonId: Integer; const Source: "
                                "String; AutoAlign: Boolean)",
                                GuiArg()),
    Row<&SetScrollBarPosition>("procedure SetGUIScrollBarPosition(Index: Integer; aPos: Float)", GuiArg()),
    Row<&ScrollBarPosition>(" function GetGUIScrollBarPosition(Index: Integer): Float", GuiArg()),
    Row<&SetAutoScrollSpeed>("procedure SetGUIScrollBarAutoScrollSpeed(Index: Integer; aSpeed: Float)", GuiArg()),
    Row<&AutoScrollSpeed>(" function GetGUIScrollBarAutoScrollSpeed(Index: Integer): Float", GuiArg()),
    Row<&VScroll>(" function GetGUIElementVScroll(Index: Integer): Integer", GuiArg()),
    Row<&HScroll>(" function GetGUIElementHScroll(Index: Integer): Integer", GuiArg()),
    Row<&SetScrollEnabled>("procedure SetGUIScrollEnabled(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&ScrollEnabled>(" function GetGUIScrollEnabled(Index: Integer): Boolean", GuiArg()),
    Row<&ScrollButtonIndex>(" function GetGUIElementScrollButtonIndex(WndIndex: Integer; ButtonId: Integer): Integer",
                            GuiArg()),
    Row<&ScrollerVisible>(" function GetGUIScrollWindowScrollerVisible(Index: Integer; ByHoriz: Boolean): Boolean",
                          GuiArg()),
    // Backgrounds.
    Row<&SetBackgroundMaterial>(
        "procedure SetGUIElementBackgroundMaterial(aIndex: Integer; side: Integer; const matName: String)", GuiArg()),
    Row<&SetSideOffset>("procedure SetGUIElementBackgroundSideOffset(aIndex: Integer; offset: Integer)", GuiArg()),
    Row<&SetCornerOffset>("procedure SetGUIElementBackgroundCornerOffset(aIndex: Integer; offset: Integer)", GuiArg()),
    Row<&SetTextureOffset>("procedure SetGUIElementBackgroundTextureOffset(aIndex: Integer; left, right, top, bottom, "
                           "tileX, tileY: Float)",
                           GuiArg()),
    Row<&GetTextureOffset>("procedure GetGUIElementBackgroundTextureOffset(aIndex: Integer; var left, right, top, "
                           "bottom, tileX, tileY: Float)",
                           GuiArg()),
});
// Stops the build when a row is added or dropped without updating the number: 6 edit field, 10
// button, 11 scroll and 5 background rows make 32.
static_assert(std::size(kRows) == 32, "the button, edit field, scroll bar and background rows");

}  // namespace
}  // namespace gui_controls

// The table sits in an unnamed namespace, so code outside this file reaches it through this
// function.
TApiTable GuiControlRows() { return gui_controls::kRows; }

}  // namespace engine::scriptapi
