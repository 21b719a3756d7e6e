// How GUI elements look and what input they take, from scripts: blinking,
// text and blink colours, the opacity factor, the user colour of images,
// the fade cycle (in, hold, out, counted or endless, freeing the element
// at its end), the tags scripts hang on elements, the hint, the input
// events and mouse buttons taken, the library material of images and edit
// fields.
//
// Rows that need a kind of element (text, image, edit field) do nothing
// for others: their getters answer the defaults, and GetGUIElementUserColor
// and GetGUIElementColor leave their var parameters alone. A failed handle
// gives UserBlend 1.0 and three False from GetGUIAllowEvents.
#include "gui/controls/editcontrol.h"
#include "gui/root/basecontrol.h"
#include "scene/gui/guicontrols.h"
#include "scene/gui/guiimage.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_appearance {
namespace {

using TextEl = TKRTBaseGuiTextControl;
using Image = TKRTImageGuiControl;
using Edit = TXEditControl;

// For rows that have nothing special to state about a failed handle. The rows below all call it
// without an argument, so 0 is passed on.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
// For GetGUIElementUserBlend, whose answer for a failed handle is 1. The same 1 is given to
// OnGuiElement in UserBlend, and the two must stay equal.
constexpr TApiFailure GuiOne() { return HandleArg(THandleKind::Gui, 1, TVarsOnFailure::Left); }
// For GetGUIAllowEvents, which writes False to its three parameters when the handle fails.
constexpr TApiFailure GuiZeroed() { return HandleArg(THandleKind::Gui, 0, TVarsOnFailure::Zeroed); }

// Maps x, y, z, w to r, g, b, a and skips null pointers one by one. Both callers run it inside the
// element callback, so for a missing element or one of another kind nothing is written and the
// script's variables keep their values.
void ColourInto(const TVector4f& c, float* r, float* g, float* b, float* a) {
  if (r) *r = c.x;
  if (g) *g = c.y;
  if (b) *b = c.z;
  if (a) *a = c.w;
}

// ---------------------------------------------------------------------------
// Blinking

// A negative interval stops the blinking (and shows the element).
void SetBlink(int32_t handle, float interval, int32_t count) {
  // The callback runs during this call, before the function returns, so capturing the arguments by
  // reference is sound. The setters below follow the same pattern.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // Interval and count are passed on unchecked, and each call replaces both; there is no way
    // here to change one and keep the other.
    c.SetBlinkInterval(interval);
    c.SetBlinkCount(count);
  });
}
bool Blink(int32_t handle) {
  // The template argument is the result type. With no fallback given, a failed handle answers the
  // type's default, so False can mean either not blinking or no such element.
  return OnGuiElement<bool>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.IsBlinking(); });
}
void SetBlinkMode(int32_t handle, int32_t mode) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // Tested before the narrowing to uint8_t, which would otherwise let wrong numbers through: 256
    // would turn into 0. Any mode other than 0 or 1 leaves the present one in force.
    if (mode == 0 || mode == 1) c.SetBlinkMode(uint8_t(mode));
  });
}
int32_t BlinkMode(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return int32_t(c.BlinkMode()); });
}

// ---------------------------------------------------------------------------
// Colours and opacity

void SetColor(int32_t handle, float r, float g, float b, float a) {
  // The second template argument restricts the call to text controls; other elements are left
  // alone. The channels are stored as given, with no clamping.
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.TextColor = {r, g, b, a}; });
}
void SetBlinkColor(int32_t handle, float r, float g, float b, float a) {
  // Kept apart from TextColor, so setting one does not change the other. GetGUIElementColor reads
  // TextColor, and the blink colour has no getter among these rows.
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.TextBlinkColor = {r, g, b, a}; });
}
void GetColor(int32_t handle, float* r, float* g, float* b, float* a) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { ColourInto(t.TextColor, r, g, b, a); });
}
void SetUserBlend(int32_t handle, float alpha) {
  // Open to every kind of element, unlike the colours, and passed to the control's setter without
  // a range check here.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.SetUserBlend(alpha); });
}
float UserBlend(int32_t handle) {
  // The trailing 1 is the answer for a failed handle: the neutral factor, where the usual default
  // of 0 would read as fully transparent.
  return OnGuiElement<float>(
      handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.UserBlend(); }, 1);
}
void SetUseUserColor(int32_t handle, int32_t use) {
  // Script Booleans arrive as 32-bit integers, and ArgBool turns them into bool. The same holds
  // for the other flags in this file.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.UseUserColor = ArgBool(use); });
}
bool UseUserColor(int32_t handle) {
  return OnGuiElement<bool, Image>(handle, [](TXBaseControl&, Image& i) { return i.UseUserColor; });
}
void SetUserColor(int32_t handle, float r, float g, float b, float a) {
  // Stores the colour without touching UseUserColor. The switch and the colour are separate calls,
  // and they can be made in either order.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.UserColor = {r, g, b, a}; });
}
void GetUserColor(int32_t handle, float* r, float* g, float* b, float* a) {
  // Gives the stored colour whether or not UseUserColor is on.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { ColourInto(i.UserColor, r, g, b, a); });
}

// ---------------------------------------------------------------------------
// The fade cycle

// Each time only when it is 0 or more (so not for NaN).
void SetFadingTimes(int32_t handle, float fade, float freeze) {
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) {
    // The two tests are independent, so a negative value means keep the present one: (-1, 2)
    // leaves FadeTime alone and sets FadeFreezeTime to 2.
    if (fade >= 0) i.FadeTime = fade;
    if (freeze >= 0) i.FadeFreezeTime = freeze;
  });
}
// One body for the fade in, fade out and freeze switches; each row picks its option at compile
// time.
template <TKRTFadeOption Option>
void SetFadeOption(int32_t handle, int32_t enabled) {
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) {
    // Changes the one bit of Option and keeps the others: with in and out both set, disabling in
    // leaves out set. The cast in the clearing branch is there because ~ and & on a small integer
    // type yield int.
    if (ArgBool(enabled))
      i.FadeOptions |= FadeOptionBit(Option);
    else
      i.FadeOptions &= TKRTFadeOptions(~FadeOptionBit(Option));
  });
}
void SetFadeRecursive(int32_t handle, int32_t enabled) {
  // Writes the same field as SetFadeCount, so the later call wins. After a count of 3, enabling
  // gives -1 (endless) and disabling gives 1, not the earlier 3.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.FadeCount = ArgBool(enabled) ? -1 : 1; });
}
void SetFadeCount(int32_t handle, int32_t count) {
  // Stored unchecked; -1 has the same effect as SetFadeRecursive with True.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.FadeCount = count; });
}
void SetFadeAutoDestroy(int32_t handle, int32_t enabled) {
  // Sets only the flag; nothing is freed by this call. Once a fade has ended with it on, a script
  // should expect the handle to stop resolving.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.FadeAutoDestroy = ArgBool(enabled); });
}
void SetFadeStart(int32_t handle, int32_t start) {
  // Goes through a method where its neighbours write fields, and serves both ways: True activates
  // the cycle and False deactivates it.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.SetFadeActive(ArgBool(start)); });
}
bool FadeStarted(int32_t handle) {
  // Asks the control for its present state, not for what SetFadeStart was last given.
  return OnGuiElement<bool, Image>(handle, [](TXBaseControl&, Image& i) { return i.FadeActive(); });
}

// ---------------------------------------------------------------------------
// Tags and the hint

void SetTag(int32_t handle, int32_t tag) {
  // The number is for the scripts' own use and is stored without any check. It is separate from
  // StringTag, so an element can carry both.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Tag = tag; });
}
int32_t Tag(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Tag; });
}
void SetStringTag(int32_t handle, TScriptStringRef tag) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.StringTag = tag.str(); });
}
// Functions that return a string take the result slot as their first C++ parameter, which the
// script declaration does not show; ActText fills it.
void StringTag(TScriptString* result, int32_t handle) {
  // The handle is resolved here because ActText takes the element itself. The lambda names no
  // return type, so it returns a copy of the string and not a reference into the control.
  ActText(result, ResolveLiveGuiHandle(handle), [](TKRTBaseGuiControl& c) { return c.StringTag; });
}
void Hint(TScriptString* result, int32_t handle) {
  // Works on any kind of element, as the string tag does, so no cast to a kind is needed.
  ActText(result, ResolveLiveGuiHandle(handle), [](TKRTBaseGuiControl& c) { return c.Hint; });
}
void SetHint(int32_t handle, TScriptStringRef hint) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Hint = hint.str(); });
}

// ---------------------------------------------------------------------------
// Input taken

constexpr TKRTControlEvents kMouse = ControlEventBit(TKRTControlEvent::ceMouse),
                            kKeys = ControlEventBit(TKRTControlEvent::ceKeyPress),
                            kFocus = ControlEventBit(TKRTControlEvent::ceFocuseAble),
                            kDrag = ControlEventBit(TKRTControlEvent::ceDrag);

// Dragging is kept as it was.
void SetAllowEvents(int32_t handle, int32_t mouse, int32_t keys, int32_t focus) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // The drag bit is carried over from the old value and the rest is built anew, so each call
    // must name all three inputs. An element taking mouse and drag, given (False, True, False),
    // ends up with keys and drag.
    c.Events = TKRTControlEvents((c.Events & kDrag) | (ArgBool(mouse) ? kMouse : 0) | (ArgBool(keys) ? kKeys : 0) |
                                 (ArgBool(focus) ? kFocus : 0));
  });
}
void SetAllowDrag(int32_t handle, int32_t drag) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // The counterpart of SetAllowEvents: changes the drag bit and keeps the others, so the two can
    // be called in either order. The cast is needed because the bit operators yield int.
    c.Events = TKRTControlEvents(ArgBool(drag) ? c.Events | kDrag : c.Events & ~kDrag);
  });
}
void GetAllowEvents(int32_t handle, bool* mouse, bool* keys, bool* focus) {
  // Resolved directly and not through OnGuiElement, because the parameters must be written even
  // when no element is found.
  const TKRTBaseGuiControl* c = ResolveLiveGuiHandle(handle);
  // No element counts as no events, so the three tests below give False without a branch of their
  // own.
  const TKRTControlEvents events = c ? c->Events : 0;
  // Null pointers are skipped one by one. The drag bit is not reported here.
  if (mouse) *mouse = (events & kMouse) != 0;
  if (keys) *keys = (events & kKeys) != 0;
  if (focus) *focus = (events & kFocus) != 0;
}
void SetAllowMouseButtons(int32_t handle, int32_t left, int32_t right, int32_t middle) {
  using platform::TMouseButton;
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // Replaces the whole set, with no way to leave one button as it was: (True, False, True)
    // accepts left and middle, and three False values leave an empty set. The order is left,
    // right, middle.
    c.AcceptedButtons = TKRTMouseButtons((ArgBool(left) ? MouseButtonBit(TMouseButton::mbLeft) : 0) |
                                         (ArgBool(right) ? MouseButtonBit(TMouseButton::mbRight) : 0) |
                                         (ArgBool(middle) ? MouseButtonBit(TMouseButton::mbMiddle) : 0));
  });
}

// ---------------------------------------------------------------------------
// Materials

// An empty name takes the material away.
void SetMaterial(int32_t handle, TScriptStringRef name) {
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.SetLibMaterialName(name.str()); });
}
void Material(TScriptString* result, int32_t handle) {
  // GuiElementAs narrows the handle to an image before the text is fetched, which is how string
  // getters ask for a kind of element; the other getters name it as a template argument.
  ActText(result, GuiElementAs<Image>(handle), [](Image& i) { return i.GetMaterialName(); });
}
void SetStateMaterial(int32_t handle, TScriptStringRef normal, TScriptStringRef hover) {
  // For edit fields only. Both names are set at every call, so to change one a script first reads
  // the other with the getters below and passes it back.
  OnGuiElement<void, Edit>(handle, [&](TXBaseControl&, Edit& e) {
    e.SetNormalMat(normal.str());
    e.SetHoverMat(hover.str());
  });
}
void StateNormalMaterial(TScriptString* result, int32_t handle) {
  // Reads the name from the edit field, whereas Material above asks an image through a method;
  // neither getter answers for the other kind.
  ActText(result, GuiElementAs<Edit>(handle), [](Edit& e) { return e.NormalMat; });
}
void StateHoverMaterial(TScriptString* result, int32_t handle) {
  ActText(result, GuiElementAs<Edit>(handle), [](Edit& e) { return e.HoverMat; });
}
void SetMaterialOffset(int32_t handle, int32_t x, int32_t y) {
  // Whole numbers, negative ones included, stored as given. Both offsets are replaced together.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.MatOffsetX = x, i.MatOffsetY = y; });
}

// Each declaration must match its function's parameters in order: Boolean inputs are int32_t, var
// Booleans are bool pointers, and a string result is the extra first parameter. The leading space
// in the function declarations is part of the text given to Row. GetUserColor and GetColor use
// GuiArg and not GuiZeroed because they leave their parameters alone on failure.
const auto kRows = Places<gui_order::Appearance + 1>({
    Row<&SetBlink>("procedure SetGUIElementBlink(Index: Integer; Interval: Float; Count: Integer)", GuiArg()),
    Row<&Blink>(" function GetGUIElementBlink(Index: Integer): Boolean", GuiArg()),
    Row<&SetBlinkMode>("procedure SetGUIElementBlinkMode(Index: Integer; Mode: Integer)", GuiArg()),
    Row<&BlinkMode>(" function GetGUIElementBlinkMode(Index: Integer): Integer", GuiArg()),
    Row<&SetColor>("procedure SetGUIElementColor(Index: Integer; r: Float; g: Float; b: Float; a: Float)", GuiArg()),
    Row<&SetBlinkColor>("procedure SetGUIElementBlinkColor(Index: Integer; r: Float; g: Float; b: Float; a: Float)",
                        GuiArg()),
    Row<&SetUserBlend>("procedure SetGUIElementUserBlend(Index: Integer; aAlpha: Float)", GuiArg()),
    Row<&UserBlend>(" function GetGUIElementUserBlend(Index: Integer): Float", GuiOne()),
    Row<&SetUseUserColor>("procedure SetGUIElementUseUserColor(const index : Integer; const useUserColor : Boolean)",
                          GuiArg()),
    Row<&UseUserColor>(" function GetGUIElementUseUserColor(const index : Integer) : Boolean", GuiArg()),
    Row<&SetUserColor>("procedure SetGUIElementUserColor(const index : Integer; const r, g, b, a : Float)", GuiArg()),
    Row<&GetUserColor>("procedure GetGUIElementUserColor(const index : Integer; var r, g, b, a : Float)", GuiArg()),
    Row<&SetFadingTimes>("procedure SetGUIElementFadingTimes(Index: Integer; FadeTime: Float; FreezeTime: Float)",
                         GuiArg()),
    Row<&SetFadeOption<TKRTFadeOption::foIn>>("procedure SetGUIElementFadeInEnabled(Index: Integer; Enabled: Boolean)",
                                              GuiArg()),
    Row<&SetFadeOption<TKRTFadeOption::foOut>>(
        "procedure SetGUIElementFadeOutEnabled(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&SetFadeRecursive>("procedure SetGUIElementFadeRecursiveEnabled(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&SetFadeCount>("procedure SetGUIElementFadeCount(Index: Integer; aCount: Integer)", GuiArg()),
    Row<&SetFadeOption<TKRTFadeOption::foFreeze>>(
        "procedure SetGUIElementFreezeEnabled(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&SetFadeAutoDestroy>("procedure SetGUIElementFadeAutoDestroy(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&SetFadeStart>("procedure SetGUIElementFadeStart(Index: Integer; Enabled: Boolean)", GuiArg()),
    Row<&FadeStarted>(" function GetGUIElementFadeStarted(Index: Integer): Boolean", GuiArg()),
    Row<&SetTag>("procedure SetGUIElementTag(Index: Integer; Tag: Integer)", GuiArg()),
    Row<&Tag>(" function GetGUIElementTag(Index: Integer): Integer", GuiArg()),
    Row<&SetStringTag>("procedure SetGUIElementStringTag(Index: Integer; const Tag: String)", GuiArg()),
    Row<&StringTag>(" function GetGUIElementStringTag(Index: Integer): String", GuiArg()),
    Row<&Hint>(" function GetGUIElementHint(Index: Integer): String", GuiArg()),
    Row<&SetHint>("procedure SetGUIElementHint(Index: Integer; const Hint: String)", GuiArg()),
    Row<&SetAllowEvents>(
        "procedure SetGUIAllowEvents(Index: Integer; Mouse: Boolean; Keyboard: Boolean; Focus: Boolean)", GuiArg()),
    Row<&SetAllowDrag>("procedure SetGUIAllowDrag(Index: Integer; Drag: Boolean)", GuiArg()),
    Row<&GetAllowEvents>(
        "procedure GetGUIAllowEvents(Index: Integer; var Mouse: Boolean; var Keyboard: Boolean; var Focus: Boolean)",
        GuiZeroed()),
    Row<&SetAllowMouseButtons>(
        "procedure SetGUIAllowMouseButtons(Index: Integer; btnLeft, btnRight, btnMiddle: Boolean)", GuiArg()),
    Row<&SetMaterial>("procedure SetGUIElementMaterial(Index: Integer; const Material: String)", GuiArg()),
    Row<&Material>(" function GetGUIElementMaterial(Index: Integer): String", GuiArg()),
    Row<&SetStateMaterial>("procedure SetGUIElementStateMaterial(Index: Integer; const aNormalMat, aHoverMat: String)",
                           GuiArg()),
    Row<&StateNormalMaterial>(" function GetGUIElementStateNormalMaterial(Index: Integer): String", GuiArg()),
    Row<&StateHoverMaterial>(" function GetGUIElementStateHoverMaterial(Index: Integer): String", GuiArg()),
    Row<&SetMaterialOffset>("procedure SetGUIElementMaterialOffset(Index: Integer; offsX, offsY: Integer)", GuiArg()),
    Row<&GetColor>("procedure GetGUIElementColor(index: Integer; var r, g, b, a : Float)", GuiArg()),
});
// Has to be changed along with the table; a row added or dropped by mistake stops the build here.
static_assert(std::size(kRows) == 38, "the appearance rows");

}  // namespace
}  // namespace gui_appearance

// The way out for a table with internal linkage. Call it after static initialisation, since kRows
// is const and not constexpr and may be built only then.
TApiTable GuiAppearanceRows() { return gui_appearance::kRows; }

}  // namespace engine::scriptapi
