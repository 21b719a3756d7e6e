// Display modes of the primary display, through SDL.
//
// A mode counts as supported when the display lists it. Changing the mode
// does not touch the desktop at once: full-screen windows
// (TPlatformWindow::SetFullScreen) show in the chosen mode, and windowed or
// desktop-sized full-screen windows are unaffected; restoring gives every
// full-screen window the desktop's own mode again.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::platform {

struct TDisplayMode {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;  // 32 for the 4-byte formats, as Windows reports them
  int32_t RefreshRate = 0;   // Hz; 0 = not reported / any

  bool operator==(const TDisplayMode&) const = default;
};

// The desktop's own mode (its size, depth and refresh rate).
TDisplayMode DesktopDisplayMode();
// The display's modes, largest first as SDL lists them; a display that
// lists none (such as SDL's off-screen driver) lists the desktop's mode.
std::vector<TDisplayMode> ListDisplayModes();
// True when the display lists a mode with mode's width, height and depth
// and, when mode.RefreshRate is not 0, its refresh rate.
bool IsDisplayModeSupported(const TDisplayMode& mode);

// Makes mode the mode of full-screen windows; false (nothing changed) when
// it is not supported or a full-screen window could not switch to it. A
// RefreshRate of 0 takes the listed mode's.
bool ChangeDisplayMode(const TDisplayMode& mode);
// Back to the desktop's mode for full-screen windows.
void RestoreDisplayMode();
// True while a mode set by ChangeDisplayMode is in force.
bool DisplayModeChanged();
// The mode full-screen windows show in: the changed one, else the desktop's.
TDisplayMode CurrentDisplayMode();

}  // namespace engine::platform
