// Internal to platform/: the links between the event loop, the windows and
// the display modes, and the SDL window behind a TPlatformWindow for the
// platform code that needs it (OpenGL contexts). Never included outside
// platform/.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace engine::platform::detail {

// Hands an SDL window or input event to the window it belongs to.
void DispatchWindowEvent(const SDL_Event& event);
// Paints the visible windows that need it (only the first when onlyOne);
// true when one was painted.
bool PaintWindows(bool onlyOne);
// Closes the main window (a quit request); false when there is none.
bool CloseMainWindow();
// Full-screen windows take the display mode in force now; false when the
// system refused it for one of them.
bool ApplyDisplayModeToWindows();
// The SDL mode chosen by ChangeDisplayMode; false while the desktop's own
// mode is in force.
bool ChosenDisplayMode(SDL_DisplayMode& mode);

// Posts a quit request (SDL_QUIT) to the main thread's event loop; when
// the loop's event system has not started yet, its start posts it
// (platform/signals.h). Callable from any thread.
void PostQuitRequest();

// Starts SDL's video system once for the process; false when it cannot.
bool EnsureVideo();

SDL_Window* SdlWindowOf(const TPlatformWindow& window);
// The main window's SDL window; nullptr without one.
SDL_Window* MainSdlWindow();

}  // namespace engine::platform::detail
