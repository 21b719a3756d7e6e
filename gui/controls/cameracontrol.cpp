/*
 * Turns pointer moves into enter, move and leave calls by comparing the GUI state's HoverControl
 * with this control; MouseMove's result tells the caller whether the move was used up.
 */
#include "gui/controls/cameracontrol.h"

#include "scene/gui/guistate.h"

namespace engine {

bool TXGUICameraControl::MouseDown(TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
  return false;
}

bool TXGUICameraControl::MouseUp(TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
  return false;
}

bool TXGUICameraControl::MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) {
  if (!Visible()) return false;
  for (int i = GetChildCount(); i-- > 0;)
    if (TKRTBaseGuiControl* child = GuiControlChild(i); child && child->MouseMove(sender, shift, x, y)) return true;
  TKRTGuiState* state = GuiState();
  const bool hovered = state && state->HoverControl == this;
  // The right and bottom edges lie outside: with Left 0 and Right 10, x from 0 to 9 counts.
  if (HasEvent(TKRTControlEvent::ceMouse) && ScreenRect.Left <= x && x < ScreenRect.Right && ScreenRect.Top <= y &&
      y < ScreenRect.Bottom) {
    if (!hovered) DoMouseEnter(shift, x, y);
    DoMouseMove(shift, x, y);
    return true;
  }
  if (hovered) DoMouseLeave(shift, x, y);
  return false;
}

}  // namespace engine
