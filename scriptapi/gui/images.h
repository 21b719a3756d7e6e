// What the GUI family's picture rows share with the rest of it and with the
// tests: the clock screenshot names are dated by, where a script's picture
// files may be written, and the GL limit on texture sides.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class TXDMScript;
}

namespace engine::scriptapi {

// A local date and time, as screenshot names spell it.
struct TScreenshotTime {
  int32_t Year = 2000, Month = 1, Day = 1;
  int32_t Hour = 0, Minute = 0, Second = 0;
};
using TScreenshotClock = std::function<TScreenshotTime()>;
// Tests set a clock of their own; an empty one goes back to the local time
// of the system's clock.
void SetScreenshotClock(TScreenshotClock clock);

// Where a picture a script names may be written: a relative name below the
// screenshot root (the game folder's "screenshots/" with the project's
// SaveToGameRoot, else the save folder); an absolute one strictly below the
// save folder, or below the game folder's "screenshots/" with
// SaveToGameRoot. "" for anything else, an empty name, a ".." part or a
// drive (with one log line).
std::string ScreenshotWriteName(const std::string& fileName);

// The largest texture side GL takes: asked of the current context, else of
// the scene buffer's; 8192 when there is none.
int32_t MaxTextureSide();

// A new script host is a new run: the last screenshot's name is forgotten.
void ResetGuiImages(TXDMScript& host);

}  // namespace engine::scriptapi
