// Editor-mode input: the project hands it every mouse event in pmEdit and
// calls its frame step once per frame. So far it keeps the shift state of
// the last mouse event; the editing requests come later.
#pragma once

#include <cstdint>

#include "base/classes.h"
#include "platform/window.h"

namespace engine {

class TXProject;

class TXEditManager : public TComponent {
 public:
  ENGINE_CLASS(TXEditManager)
  explicit TXEditManager(TXProject* project) : project_(project) { Reset(); }

  TXProject* Project() const { return project_; }
  // Back to no request (at creation, on every mode change and map change).
  void Reset();
  // The project's mode became pmEdit or pmNone / pmRun.
  void EnterEditMode() {}
  void LeaveEditMode() {}
  // Carries out the requests of the frame.
  void FrameStep() {}

  // Mouse moves; presses and releases pass on here with their shift state.
  void MouseEvent(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseWheel(platform::TShiftState /*shift*/, int32_t /*wheelDelta*/) {}
  // Keys do nothing in the editor.
  void KeyDown(uint16_t /*key*/) {}
  void KeyUp(uint16_t /*key*/) {}

  // True while an orbit request is pending.
  bool IsMouseNavigationMode() const { return false; }
  platform::TShiftState PrevShiftState = 0;

 private:
  TXProject* project_;  // the owner; not owned
};

}  // namespace engine
