/*
 * Checks that screen size, colour depth and cursor position come back plausible, and that the
 * documents folder follows XDG_DOCUMENTS_DIR first, then HOME.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include "base/files/platformhelpers.h"

using namespace engine;

// SDL's offscreen driver stands in for the desktop.
TEST(Desktop, ScreenMetricsAndCursor) {
  EXPECT_GT(ScreenWidth(), 0);
  EXPECT_GT(ScreenHeight(), 0);
  EXPECT_GE(ScreenBitsPerPixel(), 24);
  ShowSystemCursor(false);
  ShowSystemCursor(true);  // nested calls; nothing to crash on without a window
  TPoint p;
  GetMouseCursorPos(p);
  EXPECT_GE(p.x, 0);
}

TEST(Desktop, DocumentsFolderFromTheEnvironment) {
  const char* oldDocs = std::getenv("XDG_DOCUMENTS_DIR");
  // Copied because the setenv and unsetenv below may invalidate the pointer getenv returned.
  const std::string saved = oldDocs ? oldDocs : "";
  setenv("XDG_DOCUMENTS_DIR", "/data/docs", 1);
  EXPECT_EQ(platform::DocumentsFolder(), "/data/docs/");
  unsetenv("XDG_DOCUMENTS_DIR");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(platform::DocumentsFolder(), std::string(home) + "/Documents/");
  }
  // Here oldDocs only tells set from unset; if it was unset, the unsetenv above already restored
  // that.
  if (oldDocs) setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
}
