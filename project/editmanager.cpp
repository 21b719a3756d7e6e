/*
 * Remembers the shift state of the latest mouse event: presses and releases go through MouseEvent,
 * which stores it, and Reset clears it. Sender, button and position have no effect.
 */
#include "project/editmanager.h"

namespace engine {

void TXEditManager::Reset() { PrevShiftState = 0; }

void TXEditManager::MouseEvent(TObject*, platform::TShiftState shift, int32_t, int32_t) { PrevShiftState = shift; }

void TXEditManager::MouseDown(TObject* sender, platform::TMouseButton, platform::TShiftState shift, int32_t x,
                              int32_t y) {
  MouseEvent(sender, shift, x, y);
}

void TXEditManager::MouseUp(TObject* sender, platform::TMouseButton, platform::TShiftState shift, int32_t x,
                            int32_t y) {
  MouseEvent(sender, shift, x, y);
}

}  // namespace engine
