#include "app/startup.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/samplescene.h"
#include "base/classes.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "scene/cadencer.h"
#include "scene/engineviewer.h"
#include "scene/scene.h"

namespace engine::app {

StartupOptions ParseCommandLine(int argc, char** argv) {
  StartupOptions o;
  const char* folder = std::getenv("ULMAR_GAME_FOLDER");
  o.gameFolder = folder && *folder ? folder : platform::ProgramFolder();
  if (!o.gameFolder.empty() && o.gameFolder.back() != '/') o.gameFolder += '/';
  if (const char* frames = std::getenv("ULMAR_QUIT_AFTER_FRAMES")) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(frames, frames + std::strlen(frames), n);
    if (ec == std::errc() && *end == '\0' && n > 0) o.quitAfterFrames = n;
  }
  for (int i = 1; i < argc; ++i)
    if (SameText(argv[i], "ShowDetectInfo")) o.showDetectInfo = true;
  return o;
}

int RunSampleScene(const StartupOptions& options) {
  std::string error;
  if (!platform::GLVideoAvailable(&error)) {
    std::fprintf(stderr, "No video driver could be started: %s\n", error.c_str());
    return 1;
  }
  TSampleScene sample;
  if (!sample.Load(kSampleSceneFile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // The main window is an OpenGL window, so that the viewer's context can
  // have the pixel format its buffer asks for.
  std::unique_ptr<platform::GLWindow> glWindow = platform::GLWindow::Create("Ulmar", 800, 600, true, &error);
  if (!glWindow) {
    std::fprintf(stderr, "The main window could not be made: %s\n", error.c_str());
    return 1;
  }
  int exitCode = 0;
  {
    platform::TPlatformWindow window(*glWindow, true);
    // The viewer goes before the window it shows in.
    TXViewer viewer;
    viewer.SetForm(&window);
    viewer.SetHandle(&window);
    viewer.SetCamera(sample.Camera());
    viewer.SetVSyncMode(TVSyncMode::vsmSync);
    viewer.SetViewerMode(TXViewerMode::vmWindow);
    viewer.Buffer()->SetBackgroundColor(sample.BackgroundColor);
    // Escape closes the window; F11 switches between the window and the
    // whole screen (after the key's handling: the switch hands the window's
    // events out anew).
    viewer.OnKeyDown = [&window, &viewer](uint16_t& key, platform::TShiftState) {
      if (key == platform::VK_ESCAPE) window.Close();
      if (key == platform::VK_F1 + 10)
        platform::EventLoop().Queue([&viewer] {
          bool full = viewer.ViewerMode() == TXViewerMode::vmFullScreen;
          viewer.SetViewerMode(full ? TXViewerMode::vmWindow : TXViewerMode::vmFullScreen);
          viewer.FullScreenViewer().NoRender = false;
        });
    };

    TKRTCadencer cadencer;
    cadencer.SleepLength = 1;  // leaves the processor to others between frames
    cadencer.OnProgressEnd = [&](TObject*, double, double) {
      if (options.quitAfterFrames > 0 && viewer.FrameCount() >= options.quitAfterFrames) window.Close();
    };
    platform::TEventLoop& loop = platform::EventLoop();
    loop.OnException = [&](const std::exception& e) {
      // An exception that escapes a tick stops the frame clock.
      std::fprintf(stderr, "%s\n", e.what());
      cadencer.SetEnabled(false);
      exitCode = 1;
      window.Close();
    };
    cadencer.SetScene(&sample.Scene());
    loop.ResetTerminated();
    loop.Run();
    cadencer.SetScene(nullptr);
    loop.OnException = nullptr;
    std::printf("Frames drawn: %d\n", viewer.FrameCount());
    viewer.SetViewerMode(TXViewerMode::vmNone);
  }
  return exitCode;
}

int RunEngine(const StartupOptions& options) {
  if (::chdir(options.gameFolder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s\n", options.gameFolder.c_str());
    return 1;
  }
  std::printf("Game folder: %s\n", options.gameFolder.c_str());
  std::printf("The project root does not exist yet: the sample scene runs in its place.\n");
  std::fflush(stdout);
  try {
    return RunSampleScene(options);
  } catch (const std::exception& e) {
    // Nothing to draw with (no OpenGL context, no window): say why.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace engine::app
