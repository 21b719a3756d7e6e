// A window that takes the whole screen of an X server without a window
// manager: the full-screen request itself moves nothing there, so the
// window must move to the screen's corner by itself, and go back where it
// was when it leaves the whole screen. Runs on a real X server (Xvfb) in a
// child process of its own, since SDL chooses its video driver once per
// process and the other tests run under the off-screen driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/child_process.h"
#include "platform/events.h"
#include "platform/window.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

using namespace engine::platform;
using engine::test::ChildProcess;

namespace {

constexpr const char* kChildVariable = "ENGINE_TEST_FULL_SCREEN_CHILD";
constexpr int kScreenWidth = 640, kScreenHeight = 480;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the X server has the window now (not where SDL believes it is),
// after it handled every request made so far.
Geometry ServerGeometry(TPlatformWindow& window) {
  for (int i = 0; i < 5; ++i) EventLoop().ProcessMessages();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GetWindowFromID(window.SystemId()), &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "not an X window: %s\n", SDL_GetError());
    _exit(3);
  }
  Display* display = info.info.x11.display;
  XSync(display, False);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, info.info.x11.window, &attributes);
  Geometry g;
  Window child;
  XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

// The child: a window at its place, grown to the screen's size (as the
// full-screen viewer does), made full screen, then windowed again.
int RunChild() {
  TWindowOptions options;
  options.Caption = "full screen test";
  options.Width = 300;
  options.Height = 200;
  options.OpenGL = false;
  TPlatformWindow window(options);
  const Geometry start = ServerGeometry(window);
  int failures = 0;
  auto expect = [&](const char* step, const Geometry& g, int x, int y, int width, int height) {
    if (g.x == x && g.y == y && g.width == width && g.height == height) return;
    std::fprintf(stderr, "%s: the window is %dx%d at %d,%d, not %dx%d at %d,%d\n", step, g.width, g.height, g.x, g.y,
                 width, height, x, y);
    ++failures;
  };
  if (start.x == 0 && start.y == 0) {
    std::fprintf(stderr, "the window starts in the corner: the test shows nothing\n");
    return 4;
  }
  window.SetClientSize(kScreenWidth, kScreenHeight);
  if (!window.SetFullScreen(true)) std::fprintf(stderr, "full screen refused: %s\n", SDL_GetError());
  expect("full screen", ServerGeometry(window), 0, 0, kScreenWidth, kScreenHeight);
  window.SetFullScreen(false);
  window.SetClientSize(start.width, start.height);
  expect("windowed again", ServerGeometry(window), start.x, start.y, start.width, start.height);
  return failures == 0 ? 0 : 1;
}

struct ChildEntry {
  ChildEntry() {
    if (std::getenv(kChildVariable)) _exit(RunChild());
  }
} childEntry;

}  // namespace

TEST(FullScreenOnX, WithoutAWindowManagerTheWindowCoversTheScreenAndGoesBack) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (tools/install-deps installs it)";
  // Xvfb picks a free display and writes its number to standard output
  // once it accepts clients.
  ChildProcess server({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                       std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.Started());
  ASSERT_TRUE(server.WaitForOutput("\n", 30000)) << server.Err();
  const std::string display = ":" + server.Out().substr(0, server.Out().find('\n'));

  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  ChildProcess child(
      {self}, {std::string(kChildVariable) + "=1", "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY"});
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(60000);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << "exit " << r.exitCode << ", signal " << r.signal << "\n" << child.Err();
  server.Signal(SIGTERM);
  server.Wait(30000);
}
