// A GUI control over a screen area that reports the pointer entering,
// moving over and leaving it but never takes presses, which go on to the
// controls below it (a strip along the screen's edge that scrolls the
// camera, say).
#pragma once

#include <cstdint>

#include "scene/gui/guicontrols.h"

namespace engine {

class TXGUICameraControl : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGUICameraControl)
  using TKRTBaseGuiControl::TKRTBaseGuiControl;

  // Presses and releases are never taken.
  bool MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
  bool MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
               int32_t y) override;
  // Children first (the last first); then, with ceMouse and the point in
  // the screen rectangle (no hit mask), enter (unless hovered already) and
  // move; otherwise a hovered control leaves. No capture: moves with a
  // button held are handled like any other.
  bool MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) override;
};

}  // namespace engine
