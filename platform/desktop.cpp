/*
 * Answers small desktop requests through SDL, POSIX calls and the processor's time-stamp counter.
 * The mouse, screen, screen saver and clipboard functions first go through VideoStarted, which
 * starts SDL's video on first need and is tried again on the next call if it failed. The folder,
 * clock and sleep functions work without SDL.
 */
#include "platform/desktop.h"

#include <SDL.h>
#include <time.h>
#include <x86intrin.h>

#include <cerrno>
#include <cstdlib>

namespace engine::platform {

namespace {
bool VideoStarted() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}
}  // namespace

// An empty variable counts as unset. HOME loses its trailing slashes before the suffix is added,
// so "/home/user//" gives "/home/user/Documents/"; with neither variable the result is "./".
std::string DocumentsFolder() {
  std::string folder;
  if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs)
    folder = docs;
  else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/Documents";
  } else
    folder = ".";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kMonotonicFrequency + ts.tv_nsec;
}

uint64_t CycleCounter() { return __rdtsc(); }

void SleepMilliseconds(uint32_t milliseconds) {
  // nanosleep needs a nanosecond part below one second, hence the split: 1500 ms becomes 1 s and
  // 500000000 ns.
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // A signal can end the sleep early; nanosleep then writes the time left into ts, so the next
  // round sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SetCursorVisible(bool visible) {
  if (VideoStarted()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool WarpMouseGlobal(int32_t x, int32_t y) { return VideoStarted() && SDL_WarpMouseGlobal(x, y) == 0; }

bool GlobalMousePosition(int32_t& x, int32_t& y) {
  // Cleared first, so the caller reads zeros on failure.
  x = y = 0;
  if (!VideoStarted()) return false;
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
  return true;
}

bool DesktopMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel) {
  width = height = bitsPerPixel = 0;
  SDL_DisplayMode mode;
  if (!VideoStarted() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  bitsPerPixel = int32_t(SDL_BYTESPERPIXEL(mode.format)) * 8;  // XRGB8888 counts as 32, as desktops report it
  return true;
}

void KeepScreenSaverOff() {
  if (VideoStarted()) SDL_DisableScreenSaver();
}

// Without video nothing holds the saver back, so the answer is true.
bool ScreenSaverAllowed() { return !VideoStarted() || SDL_IsScreenSaverEnabled(); }

// ---------------------------------------------------------------------------
// Clipboard

std::string ClipboardText(size_t maxBytes) {
  if (!VideoStarted()) return {};
  char* text = SDL_GetClipboardText();
  if (!text) return {};
  // After the scan, text[length] is nonzero only if maxBytes cut the text. With "aé" (61 C3 A9)
  // and maxBytes 2, text[2] is the continuation byte A9, so length drops to 1 and "a" remains.
  size_t length = 0;
  while (length < maxBytes && text[length] != 0) ++length;
  // A cut inside a character backs off to the character's first byte.
  if (text[length] != 0)
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  // Copied before SDL's own buffer is released.
  std::string result(text, length);
  SDL_free(text);
  return result;
}

bool SetClipboardText(const std::string& utf8) { return VideoStarted() && SDL_SetClipboardText(utf8.c_str()) == 0; }

}  // namespace engine::platform
