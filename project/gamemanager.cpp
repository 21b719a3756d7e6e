/*
 * Keeps the shift state of the latest mouse event in one field and passes key events straight to
 * the shared keyboard state; no work is queued for the frame step.
 */
#include "project/gamemanager.h"

#include "scene/keyboard.h"

namespace engine {

void TXGameManager::Reset() { ShiftState = 0; }

void TXGameManager::MouseMove(TObject*, platform::TShiftState shift, int32_t, int32_t) { ShiftState = shift; }

void TXGameManager::MouseDown(TObject* sender, platform::TMouseButton, platform::TShiftState shift, int32_t x,
                              int32_t y) {
  MouseMove(sender, shift, x, y);
}

void TXGameManager::MouseUp(TObject* sender, platform::TMouseButton, platform::TShiftState shift, int32_t x,
                            int32_t y) {
  MouseMove(sender, shift, x, y);
}

// Leaves the handled flag as the caller set it.
void TXGameManager::MouseWheel(TObject*, platform::TShiftState, int32_t, int32_t, int32_t, bool&) {}

void TXGameManager::KeyDown(TObject*, uint16_t& key, platform::TShiftState) { TKRTKeyboard::KeyDown(key); }

void TXGameManager::KeyUp(TObject*, uint16_t& key, platform::TShiftState) { TKRTKeyboard::KeyUp(key); }

// The node is ignored, so calling this discards factors changed since creation.
void TXGameManager::ReadOptions(const TKRTParserStruct*) {
  CameraMouseDistanceSpeed = 1.0f;
  CameraMouseRotateFactor = 0.5f;
}

void TXGameManager::WriteOptions(TKRTParserStruct*) const {}

}  // namespace engine
