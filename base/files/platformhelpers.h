// The engine's door to the desktop: the per-user save folder, the main ini
// file's name, file version texts, the high-resolution timer, the mouse
// cursor, screen metrics, colour helpers and a few dialogs. Everything else
// calls these instead of the system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/maths/vectortypes.h"
#include "core/exception.h"

namespace engine {

ENGINE_EXCEPTION(EOSError, Exception);

// "ulmar_kqt.ini": looked up in the program folder.
std::string GetIniFileName();
// The documents folder + the save-folder name + '/'. The name is read once
// per run from the key "GameSaveDirectoryPath" of the main ini file's first
// section (trimmed); "Ulmar" when there is no file, key or value.
std::string GetSaveDirectory();
// Forgets the save-folder name read from the ini file (a new run's state).
void ResetSaveDirectoryCache();

// The file's version as "%d.%d.%d.%d" from its fixed version record (the
// 0xFEEF04BD block of Windows files; the engine's own program carries one
// too). False, text unchanged, when the file has none.
bool GetFileVersionText(const std::string& fileName, std::string& text);
bool GetFileVersionParts(const std::string& fileName, int32_t& major, int32_t& minor, int32_t& release, int32_t& build);

// High-resolution timer (the monotonic clock).
void PerfCounterRead(int64_t& value);
bool PerfCounterFrequency(int64_t& value);
int64_t PerfCounterNow();
double PerfCounterSecondsSince(int64_t start);
uint64_t ReadTimeStampCounter();
void SleepMs(uint32_t milliseconds);

// Mouse cursor and screen.
struct TPoint {
  int32_t x = 0, y = 0;
};
// Show and hide calls nest: the cursor shows while the count is >= 0.
void ShowSystemCursor(bool show);
// Screen pixels; the pointer moves only while an engine window has the
// input focus (platform/pointer.h).
void SetMouseCursorPos(int32_t x, int32_t y);
void GetMouseCursorPos(TPoint& point);
int32_t ScreenWidth();
int32_t ScreenHeight();
int32_t ScreenBitsPerPixel();

// Colours packed as $00BBGGRR.
constexpr int32_t MakeRGB(uint8_t r, uint8_t g, uint8_t b) { return b * 65536 + g * 256 + r; }
// Callers keep the low byte.
constexpr int32_t RGBRed(int32_t c) { return c; }
constexpr int32_t RGBGreen(int32_t c) { return c >> 8; }
constexpr int32_t RGBBlue(int32_t c) { return c >> 16; }
// A negative c refers to system colour index (c and $FF); others pass.
int32_t SystemColorToRGB(int32_t c);
constexpr int SystemColorCount = 25;
// Fills SystemColorTable() with the system colours (alpha 1).
void InitSystemColorTable();
const TVector4f* SystemColorTable();

// Dialogs, through the replaceable message service.
void ShowTextMessage(const std::string& text);
// true and the entered text, or false with text = defaultText.
bool AskText(const std::string& caption, const std::string& prompt, const std::string& defaultText, std::string& text);

// Deletes folder with everything in it. For safety it only works inside the
// save folder: the real path must lie strictly below it, the empty path and
// "/" are refused, and symbolic links are removed as links, never followed.
// False when refused or when something could not be deleted.
bool DeleteFolderTree(const std::string& folder);
// Deletes the folder parent/name with everything in it, where name is one
// path component (no '\\' or '/', not "." or "..", no NUL); a link found
// there or inside is removed as a link, never followed. True when nothing
// of it is left (also when it did not exist); false when refused or when
// something could not be deleted.
bool DeleteChildFolder(const std::string& parent, const std::string& name);

// A whole file name that data or a script hands the engine to read or
// write: a relative name that stays inside the game folder
// (IsRelativeInsideName) comes back as it is; an absolute name strictly
// below the save folder comes back with '/' separators. Anything else gives
// "" and the log line "<what> refused: <name>".
std::string GameOrSaveFileName(const std::string& name, const std::string& what);
// Asked before a file is created for saving: the name must be one that
// GameOrSaveFileName takes (a refusal is logged as "Saving to <name>
// refused").
bool CanSaveToFile(const std::string& fileName);

// Linux has no short names: the path itself.
std::string GetShortPath(const std::string& path);

// Clears the reference first, then frees the object it held.
template <typename T>
void FreeAndClearRef(std::unique_ptr<T>& reference) {
  std::unique_ptr<T> held = std::move(reference);
  held.reset();
}

// Raises EOSError describing errno.
[[noreturn]] void RaiseLastSystemError();

}  // namespace engine
