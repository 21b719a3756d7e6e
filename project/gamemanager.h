// Game-mode input: the project hands it every mouse, wheel and key event
// in pmRun and calls its frame step once per frame. So far it keeps the
// shift state of the last mouse event and the keyboard state; the GUI,
// selections, brushes and camera requests come later.
#pragma once

#include <cstdint>

#include "base/classes.h"
#include "platform/window.h"

namespace engine {

class TKRTParserStruct;
class TXProject;

class TXGameManager : public TComponent {
 public:
  ENGINE_CLASS(TXGameManager)
  explicit TXGameManager(TXProject* project) : project_(project) { Reset(); }

  TXProject* Project() const { return project_; }
  // Back to no request (at creation, on every mode change and map change).
  void Reset();
  // The project's mode became pmRun.
  void EnterRunMode() {}
  // Carries out the requests of the frame.
  void FrameStep() {}

  void MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseWheel(TObject* sender, platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y,
                  bool& handled);
  // The keyboard state records the key; a handler may clear it.
  void KeyDown(TObject* sender, uint16_t& key, platform::TShiftState shift);
  void KeyUp(TObject* sender, uint16_t& key, platform::TShiftState shift);

  // True while the mouse steers the camera.
  bool IsMouseNavigationMode() const { return false; }
  platform::TShiftState ShiftState = 0;

  // Its part of the engine options ("GameManager"): the node is not read,
  // the camera-mouse factors return to their defaults; nothing is written.
  void ReadOptions(const TKRTParserStruct* node);
  void WriteOptions(TKRTParserStruct* node) const;
  // The elastic distance a wheel step changes; degrees the camera turns
  // per pixel dragged.
  float CameraMouseDistanceSpeed = 1.0f;
  float CameraMouseRotateFactor = 0.5f;

 private:
  TXProject* project_;  // the owner; not owned
};

}  // namespace engine
