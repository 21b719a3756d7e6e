// Placing and sizing GUI elements from scripts: the offset from the
// anchor, the anchors by their value names, scale, full and logic sizes
// (logic sizes through each control's own setter, so a list box sizes its
// scroll bar with it), visibility, batching, image tiling, scrolling with
// the parent layer, the boxes an element and its visible descendants
// cover, and recomputing positions at once instead of at the next frame.
//
// Failed handles: the scale answers 1.0 (both var parameters too),
// AllowScroll True, the boxes four zeros; the aligned position and the
// tile scales leave their var parameters alone. Recomputing the children
// of a handle that does not resolve recomputes the whole root.
#include <cmath>

#include "gui/root/basecontrol.h"
#include "scene/gui/guicontrols.h"
#include "scene/gui/guiimage.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_layout {
namespace {

using TextEl = TKRTBaseGuiTextControl;
using Image = TKRTImageGuiControl;

// For rows that need no special answer when the handle fails. Getters whose neutral answer is not
// zero take GuiOne, GuiOneVars or GuiZeroed instead, and the failure a row states has to agree
// with what its function does by itself.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
// Failed rows answering 1 (1.0, True); the scale pair also sets its vars.
constexpr TApiFailure GuiOne() { return HandleArg(THandleKind::Gui, 1, TVarsOnFailure::Left); }
// For GetGUIElementScale, which has two var parameters and no result. Stated goes with GetScale
// writing 1.0 to both variables when the handle does not resolve.
constexpr TApiFailure GuiOneVars() { return HandleArg(THandleKind::Gui, 1, TVarsOnFailure::Stated); }
// For the two box rows. Zeroed goes with Box, which starts from an empty rectangle and writes all
// its outputs even on failure.
constexpr TApiFailure GuiZeroed() { return HandleArg(THandleKind::Gui, 0, TVarsOnFailure::Zeroed); }

// Unknown names give the first anchor (halLeft, valTop).
TKRTHAlign HAlignNamed(TScriptStringRef name) { return EnumFromName(name.view(), TKRTHAlign::halLeft); }
// The fallback is a real value, so a misspelt name does not leave the anchor as it was: the
// setters below overwrite it with valTop.
TKRTVAlign VAlignNamed(TScriptStringRef name) { return EnumFromName(name.view(), TKRTVAlign::valTop); }

// ---------------------------------------------------------------------------
// Position and scale

int32_t PositionX(int32_t handle) {
  // The stored offset from the anchor, not a place on the screen; AlignPosition answers that. No
  // fallback is passed here, unlike in ScaleX, where 0 would be the wrong neutral value.
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.PositionX; });
}
int32_t PositionY(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.PositionY; });
}
void SetPositionX(int32_t handle, int32_t x) {
  // Only the field is written. The computed position follows at the next frame, or at once through
  // InvalidateChildren or InvalidateParents.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.PositionX = x; });
}
void SetPositionY(int32_t handle, int32_t y) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.PositionY = y; });
}
void SetPosition(int32_t handle, int32_t x, int32_t y) {
  // The comma joins two plain assignments into one statement; neither computes the layout, so
  // their order does not matter.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.PositionX = x, c.PositionY = y; });
}
// Both components in one change.
void SetScale(int32_t handle, float x, float y) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // A reference, so the change lands in the element's own scale and not in a copy.
    TKRTCoordinates& s = c.Scale();
    // The setter takes four components, so z and w are read and handed back unchanged: (1, 1, z,
    // w) with x = 2 and y = 0.5 becomes (2, 0.5, z, w).
    s.SetXYZW(x, y, s.Z(), s.W());
  });
}
void GetScale(int32_t handle, float* x, float* y) {
  // Resolved here and not through OnGuiElement, because the variables must be written even when
  // there is no element to run a lambda on.
  TKRTBaseGuiControl* c = ResolveLiveGuiHandle(handle);
  // Each output is optional: a null pointer is skipped, and the other one is still written.
  if (x) *x = c ? c->Scale().X() : 1.0f;
  if (y) *y = c ? c->Scale().Y() : 1.0f;
}
float ScaleX(int32_t handle) {
  // The trailing 1 is the answer for a failed handle, the same as GetScale's and as the row's
  // GuiOne. A script that multiplies a size by it keeps that size instead of getting 0.
  return OnGuiElement<float>(
      handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Scale().X(); }, 1);
}
float ScaleY(int32_t handle) {
  return OnGuiElement<float>(
      handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Scale().Y(); }, 1);
}
void SetScaleX(int32_t handle, float x) {
  // Touches x alone. To change both components use SetScale, which does it in one change instead
  // of two.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Scale().SetX(x); });
}
void SetScaleY(int32_t handle, float y) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Scale().SetY(y); });
}

// ---------------------------------------------------------------------------
// Anchors

void GetVAlign(TScriptString* result, int32_t handle) {
  // Answers the enum value's name, the same kind of text VAlignNamed reads, so a script can store
  // the answer and later give it back to SetVAlign.
  ActText(result, ResolveLiveGuiHandle(handle),
          [](TKRTBaseGuiControl& c) { return std::string(EnumToName(c.VAlign)); });
}
void GetHAlign(TScriptString* result, int32_t handle) {
  ActText(result, ResolveLiveGuiHandle(handle),
          [](TKRTBaseGuiControl& c) { return std::string(EnumToName(c.HAlign)); });
}
void SetVAlign(int32_t handle, TScriptStringRef name) {
  // The lambda captures the name by reference, which holds because it runs before this call
  // returns.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.VAlign = VAlignNamed(name); });
}
void SetHAlign(int32_t handle, TScriptStringRef name) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.HAlign = HAlignNamed(name); });
}
void SetAlign(int32_t handle, TScriptStringRef h, TScriptStringRef v) {
  // The two names are read independently: an unknown h gives halLeft and still lets a valid v
  // through, and the other way round.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    c.HAlign = HAlignNamed(h);
    c.VAlign = VAlignNamed(v);
  });
}
void SetTextAlign(int32_t handle, TScriptStringRef h, TScriptStringRef v, int32_t x, int32_t y) {
  // The second template argument narrows the element to a text control, since these four fields
  // belong to that type. They place the text; the element's own HAlign, VAlign and offset stay as
  // they are.
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) {
    t.TextHAlign = HAlignNamed(h);
    t.TextVAlign = VAlignNamed(v);
    t.TextOffsetX = x;
    t.TextOffsetY = y;
  });
}
// Where the anchors put the element now, in buffer pixels from the top-left.
void AlignPosition(int32_t handle, int32_t* x, int32_t* y) {
  // The computed result of anchor and offset, whereas PositionX and PositionY are just the offset.
  // On failure the lambda does not run, so a script that must tell the cases apart should set its
  // variables first.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    if (x) *x = c.AlignedX();
    if (y) *y = c.AlignedY();
  });
}

// ---------------------------------------------------------------------------
// Switches

bool Visible(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Visible(); });
}
void SetVisible(int32_t handle, int32_t visible) {
  // Goes through the control's setter, while Instanced and AbsScaled below are plain fields.
  // Script Booleans arrive as integers, and ArgBool turns them into bool.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.SetVisible(ArgBool(visible)); });
}
bool Instanced(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Instanced; });
}
void SetInstanced(int32_t handle, int32_t value) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Instanced = ArgBool(value); });
}
bool AbsScaled(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.AbsScaled; });
}
void SetAbsScaled(int32_t handle, int32_t value) {
  // Changes the flag and nothing else; the scale set through SetScale keeps its numbers.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.AbsScaled = ArgBool(value); });
}

// ---------------------------------------------------------------------------
// Sizes

int32_t Width(int32_t handle) {
  // The full size is a plain field; the logic size further down is reached through the control's
  // methods. The two are separate values, and setting one here does not set the other.
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Width; });
}
int32_t Height(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Height; });
}
void SetWidth(int32_t handle, int32_t w) {
  // Leaves the logic width alone, so the two may differ afterwards. SetAllRect is the call that
  // brings them together.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Width = w; });
}
void SetHeight(int32_t handle, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Height = h; });
}
int32_t LogicWidth(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.LogicWidth(); });
}
int32_t LogicHeight(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.LogicHeight(); });
}
void SetLogicWidth(int32_t handle, int32_t w) {
  // Must stay a setter call: writing the value past it would skip what a control does on resizing,
  // such as a list box sizing its scroll bar.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.SetLogicWidth(w); });
}
void SetLogicHeight(int32_t handle, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.SetLogicHeight(h); });
}
void SetRect(int32_t handle, int32_t w, int32_t h) {
  // Full size only, with no setter involved; SetLogicRect is the counterpart for the logic size.
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.Width = w, c.Height = h; });
}
void SetLogicRect(int32_t handle, int32_t w, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    c.SetLogicWidth(w);
    c.SetLogicHeight(h);
  });
}
// The full size follows what the setters made of the logic size.
void SizeBoth(TKRTBaseGuiControl& c, int32_t w, int32_t h) {
  // Both setters run before either size is read back, so an adjustment that one of them makes to
  // the other dimension is still picked up.
  c.SetLogicWidth(w);
  c.SetLogicHeight(h);
  // Read back instead of assigning w: if a control's setter kept 16 for a requested 5, Width
  // becomes 16 too, and the full and logic sizes agree.
  c.Width = c.LogicWidth();
  c.Height = c.LogicHeight();
}
void SetAllRect(int32_t handle, int32_t w, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { SizeBoth(c, w, h); });
}
void SetPositionRect(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // Offset and full size in one call; the logic size keeps its old value.
    c.PositionX = x, c.PositionY = y, c.Width = w, c.Height = h;
  });
}
void SetLogicPositionRect(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    // The offset is written first, so the new position is already in place when the control's size
    // setters run.
    c.PositionX = x, c.PositionY = y;
    c.SetLogicWidth(w);
    c.SetLogicHeight(h);
  });
}
void SetAllPositionRect(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    c.PositionX = x, c.PositionY = y;
    // Same order as in SetLogicPositionRect, but the full size is then taken from the resulting
    // logic size.
    SizeBoth(c, w, h);
  });
}

// ---------------------------------------------------------------------------
// Boxes: left, top and extent; four zeros for a handle that does not resolve

void Box(int32_t handle, bool logic, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  // Stays as it is when the handle does not resolve, which is what gives the four zeros.
  TRect r{0, 0, 0, 0};
  if (TKRTBaseGuiControl* c = ResolveLiveGuiHandle(handle)) {
    // Selects which of the element's two boxes fills the rectangle; the conversion below is the
    // same for both.
    if (logic)
      c->GetLogicBoundsRect(r);
    else
      c->GetBoundsRect(r);
  }
  // Written outside the handle check on purpose, so old values in the script's variables never
  // pass for a box. Null outputs are skipped one by one.
  if (x) *x = r.Left;
  if (y) *y = r.Top;
  // Edges become an extent without adding 1: Left 10 and Right 110 give a width of 100.
  if (w) *w = r.Right - r.Left;
  if (h) *h = r.Bottom - r.Top;
}
// A row binds to a function with exactly the script's parameters, so the logic flag is fixed here
// and in BoundingLogicBox instead of being passed in.
void BoundingBox(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h) { Box(handle, false, x, y, w, h); }
void BoundingLogicBox(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h) { Box(handle, true, x, y, w, h); }

// ---------------------------------------------------------------------------
// Image tiling and scrolling

void SetTileScales(int32_t handle, float x, float y) {
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) { i.TileScaleX = x, i.TileScaleY = y; });
}
void GetTileScales(int32_t handle, float* x, float* y) {
  // Unlike GetScale, there is no stated value for failure: the variables are written only inside
  // the lambda, when there is an image to read.
  OnGuiElement<void, Image>(handle, [&](TXBaseControl&, Image& i) {
    if (x) *x = i.TileScaleX;
    if (y) *y = i.TileScaleY;
  });
}
void SetAllowScroll(int32_t handle, int32_t allow) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.AllowScroll = ArgBool(allow); });
}
bool AllowScroll(int32_t handle) {
  // The fallback 1 converts to true and has to match the row's GuiOne.
  return OnGuiElement<bool>(
      handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.AllowScroll; }, 1);
}

// ---------------------------------------------------------------------------
// Recomputing blend, scale, position and clip rectangle now

void InvalidateChildren(int32_t handle) {
  // Runs on the root and not on the element, because the root itself is the fallback target.
  // Without a root nothing happens.
  OnGuiRoot([&](TXBaseControl& r) {
    TKRTBaseGuiControl* c = ResolveLiveGuiHandle(handle);
    (c ? c : &r)->UpdateLayout();
  });
}
void InvalidateParents(int32_t handle) {
  // No fallback here: a handle that does not resolve recomputes nothing, whereas
  // InvalidateChildren then takes the whole root.
  OnGuiElement(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { c.UpdateLayoutFromRoot(); });
}

// Each row ties a function to its script declaration, and the two must agree in order and type: a
// var parameter is a pointer, a const String a TScriptStringRef, a Boolean argument an int32_t,
// and a String result the leading TScriptString pointer. The last argument states the failure.
const auto kRows = Places<gui_order::Layout + 1>({
    Row<&PositionX>(" function GetGUIElementPositionX(Index: Integer): Integer", GuiArg()),
    Row<&PositionY>(" function GetGUIElementPositionY(Index: Integer): Integer", GuiArg()),
    Row<&SetPositionX>("procedure SetGUIElementPositionX(Index: Integer; X: Integer)", GuiArg()),
    Row<&SetPositionY>("procedure SetGUIElementPositionY(Index: Integer; Y: Integer)", GuiArg()),
    Row<&SetPosition>("procedure SetGUIElementPosition(Index: Integer; X: Integer; Y: Integer)", GuiArg()),
    Row<&SetScale>("procedure SetGUIElementScale(Index: Integer; X: Float; Y: Float)", GuiArg()),
    Row<&GetScale>("procedure GetGUIElementScale(Index: Integer; var X: Float; var Y: Float)", GuiOneVars()),
    Row<&ScaleX>(" function GetGUIElementScaleX(Index: Integer): Float", GuiOne()),
    Row<&ScaleY>(" function GetGUIElementScaleY(Index: Integer): Float", GuiOne()),
    Row<&SetScaleX>("procedure SetGUIElementScaleX(Index: Integer; X: Float)", GuiArg()),
    Row<&SetScaleY>("procedure SetGUIElementScaleY(Index: Integer; Y: Float)", GuiArg()),
    Row<&GetVAlign>(" function GetGUIElementVAlign(Index: Integer): String", GuiArg()),
    Row<&GetHAlign>(" function GetGUIElementHAlign(Index: Integer): String", GuiArg()),
    Row<&SetVAlign>("procedure SetGUIElementVAlign(Index: Integer; const VAlign: String)", GuiArg()),
    Row<&SetHAlign>("procedure SetGUIElementHAlign(Index: Integer; const HAlign: String)", GuiArg()),
    Row<&SetAlign>("procedure SetGUIElementAlign(Index: Integer; const HAlign: String; const VAlign: String)",
                   GuiArg()),
    Row<&SetTextAlign>("procedure SetGUIElementTextAlign(Index: Integer; const HAlign: String; const VAlign: String; "
                       "XOffset: Integer; YOffset: Integer)",
                       GuiArg()),
    Row<&AlignPosition>("procedure GetGUIElementAlignPosition(Index: Integer; var X: Integer; var Y: Integer)",
                        GuiArg()),
    Row<&Visible>(" function GetGUIElementVisible(Index: Integer): Boolean", GuiArg()),
    Row<&SetVisible>("procedure SetGUIElementVisible(Index: Integer; Visible: Boolean)", GuiArg()),
    Row<&Instanced>(" function GetGUIElementInstanced(Index: Integer): Boolean", GuiArg()),
    Row<&SetInstanced>("procedure SetGUIElementInstanced(Index: Integer; Instanced: Boolean)", GuiArg()),
    Row<&AbsScaled>(" function GetGUIElementAbsScaled(Index: Integer): Boolean", GuiArg()),
    Row<&SetAbsScaled>("procedure SetGUIElementAbsScaled(Index: Integer; AbsScaled: Boolean)", GuiArg()),
    Row<&Width>(" function GetGUIElementWidth(Index: Integer): Integer", GuiArg()),
    Row<&Height>(" function GetGUIElementHeight(Index: Integer): Integer", GuiArg()),
    Row<&SetWidth>("procedure SetGUIElementWidth(Index: Integer; Width: Integer)", GuiArg()),
    Row<&SetHeight>("procedure SetGUIElementHeight(Index: Integer; Height: Integer)", GuiArg()),
    Row<&LogicWidth>(" function GetGUIElementLogicWidth(Index: Integer): Integer", GuiArg()),
    Row<&LogicHeight>(" function GetGUIElementLogicHeight(Index: Integer): Integer", GuiArg()),
    Row<&SetLogicWidth>("procedure SetGUIElementLogicWidth(Index: Integer; Width: Integer)", GuiArg()),
    Row<&SetLogicHeight>("procedure SetGUIElementLogicHeight(Index: Integer; Height: Integer)", GuiArg()),
    Row<&SetRect>("procedure SetGUIElementRect(Index: Integer; Width: Integer; Height: Integer)", GuiArg()),
    Row<&SetLogicRect>("procedure SetGUIElementLogicRect(Index: Integer; Width: Integer; Height: Integer)", GuiArg()),
    Row<&SetAllRect>("procedure SetGUIElementAllRect(Index: Integer; Width: Integer; Height: Integer)", GuiArg()),
    Row<&SetPositionRect>(
        "procedure SetGUIElementPositionRect(Index: Integer; X: Integer; Y: Integer; Width: Integer; Height: Integer)",
        GuiArg()),
    Row<&SetLogicPositionRect>(
        "procedure SetGUIElementLogicPositionRect(Index: Integer; X: Integer; Y: Integer; Width: "
        "Integer; Height: Integer)",
        GuiArg()),
    Row<&SetAllPositionRect>("procedure SetGUIElementAllPositionRect(Index: Integer; X: Integer; Y: Integer; Width: "
                             "Integer; Height: Integer)",
                             GuiArg()),
    Row<&BoundingBox>("procedure GetGUIElementBoundingBox(Index: Integer; var X: Integer; var Y: Integer; var Width: "
                      "Integer; var Height: Integer)",
                      GuiZeroed()),
    Row<&BoundingLogicBox>(
        "procedure GetGUIElementBoundingLogicBox(Index: Integer; var X: Integer; var Y: Integer; var "
        "Width: Integer; var Height: Integer)",
        GuiZeroed()),
    Row<&SetTileScales>("procedure SetGUIElementTileScales(Index: Integer; x: Float; y: Float)", GuiArg()),
    Row<&GetTileScales>("procedure GetGUIElementTileScales(Index: Integer; var x: Float; var y: Float)", GuiArg()),
    Row<&SetAllowScroll>("procedure SetGUIElementAllowScroll(Index: Integer; Allow: Boolean)", GuiArg()),
    Row<&AllowScroll>(" function GetGUIElementAllowScroll(Index: Integer): Boolean", GuiOne()),
    Row<&InvalidateChildren>("procedure GUIInvalidateChildrenPositions(aIndex: Integer)", GuiArg()),
    Row<&InvalidateParents>("procedure GUIInvalidateParentPositions(aIndex: Integer)", GuiArg()),
});
// Stops the build when a row is added or dropped without changing the count. It does not notice
// two rows that have changed places.
static_assert(std::size(kRows) == 46, "the layout rows");

}  // namespace
}  // namespace gui_layout

// The rows have static storage, so they outlive any caller that holds the table.
TApiTable GuiLayoutRows() { return gui_layout::kRows; }

}  // namespace engine::scriptapi
