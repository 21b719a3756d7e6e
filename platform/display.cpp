// Display modes of the primary display through SDL. See display.h.
#include "platform/display.h"

#include <SDL.h>

#include "platform/window_internal.h"

namespace engine::platform {

namespace {

constexpr int kDisplay = 0;

// Set by ChangeDisplayMode (main thread).
bool gModeChosen = false;
SDL_DisplayMode gChosenMode{};

TDisplayMode FromSdl(const SDL_DisplayMode& mode) {
  TDisplayMode m;
  m.Width = mode.w;
  m.Height = mode.h;
  // The 4-byte formats (XRGB8888 and friends) are "32 bits" to the engine,
  // as Windows counts them, though SDL counts 24 significant bits.
  m.BitsPerPixel = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  m.RefreshRate = mode.refresh_rate;
  return m;
}

bool SdlDesktopMode(SDL_DisplayMode& mode) {
  return detail::EnsureVideo() && SDL_GetDesktopDisplayMode(kDisplay, &mode) == 0;
}

// The display's listed SDL modes; the desktop's when it lists none usable.
std::vector<SDL_DisplayMode> SdlModes() {
  std::vector<SDL_DisplayMode> modes;
  if (!detail::EnsureVideo()) return modes;
  int count = SDL_GetNumDisplayModes(kDisplay);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(kDisplay, i, &mode) == 0 && mode.w > 0 && mode.h > 0) modes.push_back(mode);
  }
  SDL_DisplayMode desktop;
  if (modes.empty() && SdlDesktopMode(desktop)) modes.push_back(desktop);
  return modes;
}

bool Matches(const TDisplayMode& listed, const TDisplayMode& wanted) {
  return listed.Width == wanted.Width && listed.Height == wanted.Height && listed.BitsPerPixel == wanted.BitsPerPixel &&
         (wanted.RefreshRate == 0 || listed.RefreshRate == wanted.RefreshRate);
}

}  // namespace

TDisplayMode DesktopDisplayMode() {
  SDL_DisplayMode mode;
  return SdlDesktopMode(mode) ? FromSdl(mode) : TDisplayMode{};
}

std::vector<TDisplayMode> ListDisplayModes() {
  std::vector<TDisplayMode> list;
  for (const SDL_DisplayMode& mode : SdlModes()) {
    TDisplayMode m = FromSdl(mode);
    bool listed = false;
    for (const TDisplayMode& l : list) listed = listed || l == m;
    if (!listed) list.push_back(m);  // formats of the same depth list once
  }
  return list;
}

bool IsDisplayModeSupported(const TDisplayMode& mode) {
  for (const TDisplayMode& listed : ListDisplayModes())
    if (Matches(listed, mode)) return true;
  return false;
}

bool ChangeDisplayMode(const TDisplayMode& mode) {
  for (const SDL_DisplayMode& sdlMode : SdlModes()) {
    if (!Matches(FromSdl(sdlMode), mode)) continue;
    bool wasChosen = gModeChosen;
    SDL_DisplayMode previous = gChosenMode;
    gChosenMode = sdlMode;
    gModeChosen = true;
    if (detail::ApplyDisplayModeToWindows()) return true;
    // A refused switch leaves the mode that was in force.
    gChosenMode = previous;
    gModeChosen = wasChosen;
    detail::ApplyDisplayModeToWindows();
    return false;
  }
  return false;
}

void RestoreDisplayMode() {
  if (!gModeChosen) return;
  gModeChosen = false;
  detail::ApplyDisplayModeToWindows();
}

bool DisplayModeChanged() { return gModeChosen; }

TDisplayMode CurrentDisplayMode() { return gModeChosen ? FromSdl(gChosenMode) : DesktopDisplayMode(); }

namespace detail {

bool ChosenDisplayMode(SDL_DisplayMode& mode) {
  if (gModeChosen) mode = gChosenMode;
  return gModeChosen;
}

}  // namespace detail

}  // namespace engine::platform
