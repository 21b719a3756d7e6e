// The system mouse pointer as the game's scripts may move, hide and read it,
// through SDL. The engine only moves the pointer while one of its own
// windows has the input focus, so that nothing it does reaches the
// programs the user works in.
//
// Drivers without a desktop pointer (SDL's offscreen and dummy drivers, or
// one that refuses a global move) keep the pointer's screen position here:
// moves set it and reads answer it. Main thread only.
#pragma once

#include <cstdint>

namespace engine::platform {

// Show and hide requests nest: each show raises the display count, each
// hide lowers it, and the pointer is shown while the count is 0 or more
// (and the cursor table does not hide it). The count after the change.
int32_t ChangePointerDisplayCount(bool show);
// 0 at start.
int32_t PointerDisplayCount();

// Moves the pointer to the screen pixel; nothing (false) while no engine
// window has the input focus.
bool SetPointerPosition(int32_t x, int32_t y);
// The pointer's screen pixel; (0, 0) without a video system.
void PointerPosition(int32_t& x, int32_t& y);

// A move to the point given in the normalised 0..65535 range of display
// 0's bounds (values beyond it are clamped). The engine window with the
// input focus, else the main window, gets a mouse-motion event at that
// point of its client area when the point lies inside it; the pointer
// itself moves there only when that window has the input focus. False
// when nothing happened.
bool MovePointerNormalised(int32_t x, int32_t y);

}  // namespace engine::platform
