// Display-mode list and mode switching. See videomodes.h.
#include "scene/viewers/videomodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/classes/format.h"

namespace engine {

namespace {

// Builds a list of display modes from a source's callbacks, searches it for a fit to a requested
// size, and switches the display to a chosen entry. One process-wide state holds the source, the
// list, whether it has been built and the index in force. VideoModes builds the list on first use
// and keeps it until UseDisplayModeSource clears the flag. SetFullScreenMode turns an index into a
// request and records it only after the source accepts, so an index has meaning only for the list
// it came from.
struct VideoModeState {
  TDisplayModeSource source = SystemDisplayModes();
  bool enumerated = false;
  std::vector<TVideoMode> modes;
  int32_t current = 0;
};

// Constructed on the first call, which runs SystemDisplayModes and so lists the display's modes
// even when a scripted source replaces them straight after.
VideoModeState& State() {
  static VideoModeState state;
  return state;
}

uint8_t ByteOf(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
uint16_t WordOf(int32_t value) { return static_cast<uint16_t>(std::clamp(value, 0, 65535)); }

// Appends mode unless an entry from 1 on has its size, depth and frequency,
// or the source refuses it.
void Offer(std::vector<TVideoMode>& modes, const TDisplayModeSource& source, const platform::TDisplayMode& mode) {
  if (static_cast<int32_t>(modes.size()) >= kMaxVideoModes) return;
  // Starts at 1 because entry 0 stands for the desktop, so the desktop's size can appear again as
  // an entry that searches may return. The frequency is compared as stored, after clamping: 300 Hz
  // matches an entry holding 255.
  for (size_t i = 1; i < modes.size(); ++i) {
    const TVideoMode& m = modes[i];
    if (m.ColorDepth == mode.BitsPerPixel && m.Width == mode.Width && m.Height == mode.Height &&
        m.MaxFrequency == ByteOf(mode.RefreshRate))
      return;
  }
  if (!source.Test(mode)) return;
  TVideoMode entry;
  entry.Width = WordOf(mode.Width);
  entry.Height = WordOf(mode.Height);
  entry.ColorDepth = ByteOf(mode.BitsPerPixel);
  entry.MaxFrequency = ByteOf(mode.RefreshRate);
  entry.Description = Format("%d x %d, %d bpp", mode.Width, mode.Height, mode.BitsPerPixel);
  modes.push_back(std::move(entry));
}

}  // namespace

TDisplayModeSource SystemDisplayModes() {
  TDisplayModeSource source;
  // The list is captured by value, so the numbering stays fixed for this source and its copies.
  source.Enumerate = [list = platform::ListDisplayModes()](int32_t index, platform::TDisplayMode& mode) {
    if (index < 0 || index >= static_cast<int32_t>(list.size())) return false;
    mode = list[static_cast<size_t>(index)];
    return true;
  };
  source.Test = platform::IsDisplayModeSupported;
  source.Desktop = platform::DesktopDisplayMode;
  source.Change = platform::ChangeDisplayMode;
  source.Restore = platform::RestoreDisplayMode;
  return source;
}

std::vector<TVideoMode> BuildVideoModeList(const TDisplayModeSource& source) {
  std::vector<TVideoMode> modes;
  platform::TDisplayMode desktop = source.Desktop();
  TVideoMode first;
  first.Width = WordOf(desktop.Width);
  first.Height = WordOf(desktop.Height);
  first.ColorDepth = ByteOf(desktop.BitsPerPixel);
  // MaxFrequency stays 0 here, so a request made from entry 0 carries rate 0 whatever rate the
  // caller passes.
  first.Description = "default";
  modes.push_back(first);

  platform::TDisplayMode mode, last;
  for (int32_t i = 0; static_cast<int32_t>(modes.size()) < kMaxVideoModes && source.Enumerate(i, mode); ++i) {
    Offer(modes, source, mode);
    // Kept even when Offer turned the mode away, because only its refresh rate is needed for the
    // low resolutions below.
    last = mode;
  }
  // A display that takes even this mode needs no low-resolution extras.
  if (source.Test({42, 37, 8, 0})) return modes;
  struct LowMode {
    int32_t width, height, bits;
  };
  static constexpr LowMode kLowModes[] = {
      {320, 200, 8},  {320, 200, 15}, {320, 200, 16}, {320, 200, 24}, {320, 200, 32}, {400, 300, 8},  {400, 300, 15},
      {400, 300, 16}, {400, 300, 24}, {400, 300, 32}, {512, 384, 8},  {512, 384, 15}, {512, 384, 16}, {512, 384, 24},
  };
  static_assert(std::size(kLowModes) == 14);
  // If the last enumerated mode had 60 Hz, the first offer is 320 x 200 x 8 at 60 Hz; Offer still
  // drops it when it is listed already or refused.
  for (const LowMode& low : kLowModes) Offer(modes, source, {low.width, low.height, low.bits, last.RefreshRate});
  return modes;
}

namespace {
// How far the mode's width / height lies from 16:9 and from 16:10.
std::pair<double, double> ShapeDistances(const TVideoMode& mode) {
  // Divides by Height, so callers rule out 0 first. 1366 x 768 gives about 1.7786, which is 0.0009
  // from 16:9.
  const double aspect = double(mode.Width) / double(mode.Height);
  return {std::fabs(aspect - 16.0 / 9.0), std::fabs(aspect - 16.0 / 10.0)};
}
}  // namespace

bool IsWideVideoMode(const TVideoMode& mode) {
  if (mode.Height == 0) return false;
  const auto [off169, off1610] = ShapeDistances(mode);
  return off169 <= 0.01 || off1610 <= 0.01;
}

bool IsNarrowVideoMode(const TVideoMode& mode) {
  if (mode.Height == 0) return false;
  const auto [off169, off1610] = ShapeDistances(mode);
  return off169 >= 0.01 && off1610 >= 0.01;
}

int32_t FindVideoModeIn(const std::vector<TVideoMode>& modes, int32_t width, int32_t height, int32_t bitsPerPixel,
                        int32_t frequency) {
  int32_t bestWidth = 9999, bestHeight = 9999, bestDepth = 99, result = 0;
  for (size_t i = 1; i < modes.size(); ++i) {
    const TVideoMode& m = modes[i];
    int32_t dw = m.Width - width, dh = m.Height - height, dd = m.ColorDepth - bitsPerPixel;
    // An entry replaces the choice only when none of its three excesses is larger, so order
    // matters. For 1000 x 700 x 16, 1280 x 720 x 32 leaves 280, 20 and 16; a following 1024 x 768
    // x 32 is passed over because 68 exceeds 20. Equal excesses pass, which lets the later entry
    // win.
    if (dw < 0 || dh < 0 || dd < 0 || dw > bestWidth || dh > bestHeight || dd > bestDepth) continue;
    result = static_cast<int32_t>(i);
    bestWidth = dw;
    bestHeight = dh;
    bestDepth = dd;
    // Stopping here keeps a later exact entry of another frequency from replacing this one.
    if (frequency != 0 && dw == 0 && dh == 0 && dd == 0 && m.MaxFrequency == frequency) break;
  }
  return result;
}

platform::TDisplayMode VideoModeRequest(const TVideoMode& entry, int32_t refreshRate) {
  platform::TDisplayMode mode{entry.Width, entry.Height, entry.ColorDepth, 0};
  if (refreshRate < 1) refreshRate = entry.MaxFrequency;
  // Asking for 75 Hz from an entry of 60 gives 60; an entry with no reported frequency gives 0.
  if (refreshRate > 0) mode.RefreshRate = std::min<int32_t>(refreshRate, entry.MaxFrequency);
  return mode;
}

void EnumerateVideoModes() {
  VideoModeState& s = State();
  if (s.enumerated) return;
  s.modes = BuildVideoModeList(s.source);
  s.enumerated = true;
}

const std::vector<TVideoMode>& VideoModes() {
  EnumerateVideoModes();
  return State().modes;
}

int32_t VideoModeCount() { return static_cast<int32_t>(VideoModes().size()); }

int32_t CurrentVideoMode() { return State().current; }

int32_t FindVideoMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t frequency) {
  return FindVideoModeIn(VideoModes(), width, height, bitsPerPixel, frequency);
}

bool SetFullScreenMode(int32_t index, int32_t refreshRate) {
  const std::vector<TVideoMode>& modes = VideoModes();
  if (index < 0 || index >= static_cast<int32_t>(modes.size())) return false;
  const TDisplayModeSource& source = State().source;
  if (!source.Change || !source.Change(VideoModeRequest(modes[static_cast<size_t>(index)], refreshRate))) return false;
  State().current = index;
  return true;
}

void RestoreDesktopMode() {
  if (State().source.Restore) State().source.Restore();
  State().current = 0;
}
void UseDisplayModeSource(const TDisplayModeSource& source) {
  VideoModeState& s = State();
  // Enumerate alone decides whether source counts as given; the list is dropped below because its
  // entries belong to the previous source.
  s.source = source.Enumerate ? source : SystemDisplayModes();
  s.enumerated = false;
  s.modes.clear();
  s.current = 0;
}
platform::TDisplayMode DesktopVideoMode() { return State().source.Desktop(); }

}  // namespace engine
