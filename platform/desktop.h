// The desktop services the engine asks the operating system for: the
// user's documents folder, the high-resolution clock, the mouse cursor and
// the screen's size. Thin wrappers; the engine's own helpers
// (base/files/platformhelpers.h) build on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::platform {

// The user's documents folder with a trailing '/': $XDG_DOCUMENTS_DIR, else
// $HOME/Documents/ (the current folder when neither is set).
std::string DocumentsFolder();

// The monotonic clock in nanoseconds, and its ticks per second.
int64_t MonotonicNanoseconds();
constexpr int64_t kMonotonicFrequency = 1000000000;
// The processor's cycle counter.
uint64_t CycleCounter();
void SleepMilliseconds(uint32_t milliseconds);

// Cursor and screen through SDL (its video system is started on demand;
// without a display the answers are 0 and nothing happens).
void SetCursorVisible(bool visible);
bool WarpMouseGlobal(int32_t x, int32_t y);
bool GlobalMousePosition(int32_t& x, int32_t& y);
// The screen saver and the display's power saving stay off while the
// program runs (asked of the video system; nothing without a display);
// ScreenSaverAllowed tells whether they may start.
void KeepScreenSaverOff();
bool ScreenSaverAllowed();
// The primary display's desktop mode; false without a display.
bool DesktopMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel);

// The system's text clipboard as UTF-8 (SDL's; under a video driver with no
// clipboard SDL keeps its own text). The text ends at its first zero byte
// and is cut to at most maxBytes, never inside a UTF-8 sequence; empty
// without a video system or a text.
std::string ClipboardText(size_t maxBytes);
// False without a video system.
bool SetClipboardText(const std::string& utf8);

}  // namespace engine::platform
