// The process-wide list of display modes that the configuration dialog,
// scripts and the full-screen viewer choose from, and the operations that
// find and set one.
//
// Entry 0 is always the desktop's own mode ("default"); the others are the
// modes the display offers, each kept once. A mode counts as usable when
// the display lists it (platform/display.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace engine {

struct TVideoMode {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t ColorDepth = 0;    // bits per pixel
  uint8_t MaxFrequency = 0;  // Hz as enumerated; 0 = not reported
  std::string Description;   // "default" for entry 0, else "%d x %d, %d bpp"
};

constexpr int32_t kMaxVideoModes = 1024;

// Where the list comes from: the display's modes by number (false past the
// last), whether a mode can be set, and the desktop's mode; and how a mode
// is set (false when the display refuses) and the desktop's restored.
struct TDisplayModeSource {
  std::function<bool(int32_t index, platform::TDisplayMode& mode)> Enumerate;
  std::function<bool(const platform::TDisplayMode& mode)> Test;
  std::function<platform::TDisplayMode()> Desktop;
  std::function<bool(const platform::TDisplayMode& mode)> Change;
  std::function<void()> Restore;
};
// The display's own modes through the platform layer.
TDisplayModeSource SystemDisplayModes();
// Makes source the process's display (the system's when it has no
// Enumerate): the list is built again from it on next use and the desktop's
// mode counts as in force. For scripted displays in tests.
void UseDisplayModeSource(const TDisplayModeSource& source);
// The desktop's mode of the process's display.
platform::TDisplayMode DesktopVideoMode();

// Builds a mode list: the desktop first, then every enumerated mode that
// tests usable and is not listed yet; when the source refuses the
// impossible 42 x 37 x 8 mode, the low resolutions 320 x 200, 400 x 300 and
// 512 x 384 are offered too.
std::vector<TVideoMode> BuildVideoModeList(const TDisplayModeSource& source);
// The index of the best entry of modes (from 1 on) at least w x h x bits:
// the smallest excess in each dimension, the later of equal entries; with
// freq not 0, the first exact entry of that frequency. 0 when none fits.
int32_t FindVideoModeIn(const std::vector<TVideoMode>& modes, int32_t width, int32_t height, int32_t bitsPerPixel,
                        int32_t frequency);
// The shape of a mode as resolution lists sort it: wide when width /
// height lies within 0.01 of 16:9 or 16:10, narrow when it lies at least
// 0.01 from both (exactly 0.01 off counts as both). False for no height.
bool IsWideVideoMode(const TVideoMode& mode);
bool IsNarrowVideoMode(const TVideoMode& mode);
// The display mode that setting entry at refreshRate asks for: refreshRate
// < 1 takes the entry's MaxFrequency; a rate above it is lowered to it; 0
// asks for no particular rate.
platform::TDisplayMode VideoModeRequest(const TVideoMode& entry, int32_t refreshRate);

// The process-wide list, filled once from the system on first use.
void EnumerateVideoModes();
const std::vector<TVideoMode>& VideoModes();
int32_t VideoModeCount();
// The entry set by SetFullScreenMode; 0 while the desktop's mode is in force.
int32_t CurrentVideoMode();
int32_t FindVideoMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t frequency);
// Sets the display to entry index; false (CurrentVideoMode unchanged) when
// index is not an entry or the display refuses.
bool SetFullScreenMode(int32_t index, int32_t refreshRate);
// The desktop's mode again; CurrentVideoMode := 0.
void RestoreDesktopMode();

}  // namespace engine
