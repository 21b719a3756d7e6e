// Sections: command line | log settings | the sample scene's run | start-up
#include "app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/samplemap.h"
#include "app/samplescene.h"
#include "base/classes.h"
#include "base/fileio.h"
#include "base/format.h"
#include "base/log.h"
#include "base/platformhelpers.h"
#include "base/tree.h"
#include "environment/environment.h"
#include "mesh/modelformats.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "project/players/armies.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "scene/cadencer.h"
#include "scene/camera.h"
#include "scene/engineviewer.h"
#include "scene/scene.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::app {

namespace {

constexpr const char* kTitle = "Ulmar";

// Prints a failure on stderr and to the log (when logging is on).
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  LogError(message);
  return kExitFailed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command line

bool ParseCommandLine(int argc, char** argv, StartupOptions& o, std::string& error) {
  o = StartupOptions{};
  const char* folder = std::getenv("ULMAR_GAME_FOLDER");
  o.gameFolder = folder && *folder ? folder : platform::ProgramFolder();
  if (!o.gameFolder.empty() && o.gameFolder.back() != '/') o.gameFolder += '/';
  if (const char* frames = std::getenv("ULMAR_QUIT_AFTER_FRAMES")) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(frames, frames + std::strlen(frames), n);
    if (ec == std::errc() && *end == '\0' && n > 0) o.quitAfterFrames = n;
  }
  for (int i = 1; i < argc; ++i) o.arguments.push_back(argv[i]);
  if (argc > 2) {
    error = "Too many arguments: the program takes at most one";
    return false;
  }
  if (argc < 2) return true;
  const std::string argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    o.showHelp = true;
  } else if (SameText(argument, "ShowDetectInfo")) {
    o.showDetectInfo = true;
  } else {
    error = "Unknown argument \"" + argument + "\"";
    return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: ulmar_kqt [ShowDetectInfo]\n"
         "       ulmar_kqt --help\n"
         "\n"
         "Starts the Ulmar engine on a game folder: its project (data/projects/\n"
         "project.main.prj), which shows the game folder's sample scene (data/scenes/\n"
         "sample.scene) in a window until maps load; Escape closes it, F11 switches\n"
         "between the window and the whole screen, L blends the light to the next\n"
         "light pattern.\n"
         "\n"
         "Arguments:\n"
         "  ShowDetectInfo  (any case) the configuration dialog shows the hardware\n"
         "                  detection figures (no effect yet: there is no dialog)\n"
         "  --help, -h      prints this text\n"
         "\n"
         "Environment:\n"
         "  ULMAR_GAME_FOLDER        the game folder (default: the program's own folder);\n"
         "                           it holds ulmar_kqt.ini and data/\n"
         "  ULMAR_QUIT_AFTER_FRAMES  closes the window after this many frames\n"
         "  SDL_VIDEODRIVER          \"offscreen\" draws without a screen\n"
         "\n"
         "Exit codes: 0 the window closed (also on Ctrl-C and kill), 1 the engine\n"
         "could not start or a frame failed, 2 an unknown argument.\n";
}

// ---------------------------------------------------------------------------
// Log settings

void ReadLogSettings(const std::string& iniFile) {
  if (!FileStreamExists(iniFile)) return;
  try {
    TKRTParserEx document;
    if (!document.LoadFromFile(iniFile)) {
      std::fprintf(stderr, "%s is damaged: the log settings stay as they are\n", iniFile.c_str());
      return;
    }
    if (document.SectionCount() == 0) return;
    document.Saving = false;
    const TKRTParserStruct& root = *document.GetSection(0);
    TLogSettings& log = LogSettings();
    log.LogFileEnabled = root.ReadBoolean("LogFileEnabled", log.LogFileEnabled);
    log.LogFileRoot = root.ReadBoolean("LogFileRoot", log.LogFileRoot);
    log.LogFileName = root.ReadString("LogFileName", log.LogFileName);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s is damaged (%s): the log settings stay as they are\n", iniFile.c_str(), e.what());
  }
}

// ---------------------------------------------------------------------------
// The main window's run of the project

int RunProject(const StartupOptions& options) {
  std::string error;
  if (!platform::GLVideoAvailable(&error)) return Fail("No video driver could be started: " + error);
  if (!platform::GLVideoReachesScreen(&error))
    return Fail("The window cannot reach a screen: " + error +
                ".\nRun it where DISPLAY or WAYLAND_DISPLAY names a running display, or set SDL_VIDEODRIVER=offscreen "
                "to draw off screen on purpose (ULMAR_QUIT_AFTER_FRAMES=N then closes it after N frames).");
  const std::string projectFile = platform::SlashPath(kProjectFile), sceneFile = platform::SlashPath(kSampleSceneFile);
  const std::string whereToLook =
      "\nThe game folder is ULMAR_GAME_FOLDER when it is set, else the program's own folder; it must hold " +
      projectFile + " and " + sceneFile + ". The engine's samples/ folder is one: ./run starts the engine on it.";
  if (!FileStreamExists(kProjectFile))
    return Fail("Cannot read the project file " + projectFile + " (game folder " + options.gameFolder + ")" +
                whereToLook);

  // The model files the libraries name, and the classes the render tree
  // makes by name.
  RegisterEngineClasses();
  // The main window is an OpenGL window, so that the viewer's context can
  // have the pixel format its buffer asks for.
  std::unique_ptr<platform::GLWindow> glWindow = platform::GLWindow::Create(kTitle, 800, 600, true, &error);
  if (!glWindow) return Fail("The main window could not be made: " + error);
  int exitCode = kExitOk;
  {
    platform::TPlatformWindow window(*glWindow, true);
    // Goes after the project: the model and actor in the project's scene
    // use what it keeps.
    std::unique_ptr<TSampleScene> sample;
    std::unique_ptr<TXProject> project =
        TXProject::CreateWithProjectFile(nullptr, &window, &window, TXViewerMode::vmWindow, kProjectFile);
    TKRTCadencer& cadencer = project->Cadencer();
    // The frames start at the first paint.
    cadencer.SetEnabled(false);
    cadencer.SleepLength = 1;  // leaves the processor to others between frames

    if (!FileStreamExists(kSampleSceneFile))
      return Fail("Cannot read the scene file " + sceneFile + " (game folder " + options.gameFolder + ")" +
                  whereToLook);
    std::printf("Game folder: %s\nShowing the sample scene %s through the project %s\n", options.gameFolder.c_str(),
                sceneFile.c_str(), projectFile.c_str());
    const std::string resources = platform::SlashPath(project->Resource().FileName);
    const std::string profiles = platform::SlashPath(project->UserProfile().ProfilesFolder());
    std::printf("Resource configuration %s, user profile %s in %s\n", resources.empty() ? "(none)" : resources.c_str(),
                project->UserProfile().ProfileName().c_str(), profiles.c_str());
    std::fflush(stdout);
    LogInfo("Sample scene " + sceneFile + " of the game folder " + options.gameFolder + " in the project " +
            projectFile);

    TXViewer& viewer = project->Viewer();
    // The first frame is drawn through a camera of its own: the map and the
    // sample scene come at the first paint.
    TKRTCamera* firstCamera = project->Scene().CameraRoot().CreateChild<TKRTCamera>();
    if (!viewer.Camera()) viewer.SetCamera(firstCamera);
    viewer.SetVSyncMode(TVSyncMode::vsmSync);

    // The view's mouse and keys go to the project. Escape closes the
    // window; L blends the sample's light to its next pattern; F11 switches between the window and the whole screen
    // (after the key's handling: the switch hands the window's events out anew).
    viewer.OnMouseMove = [&](platform::TShiftState shift, int32_t x, int32_t y) {
      project->MouseMove(&viewer, shift, x, y);
    };
    viewer.OnMouseDown = [&](platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) {
      project->MouseDown(&viewer, button, shift, x, y);
    };
    viewer.OnMouseUp = [&](platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) {
      project->MouseUp(&viewer, button, shift, x, y);
    };
    viewer.OnMouseWheel = [&](platform::TShiftState shift, int32_t delta, int32_t x, int32_t y, bool& handled) {
      project->MouseWheel(&viewer, shift, delta, x, y, handled);
    };
    viewer.OnKeyUp = [&](uint16_t& key, platform::TShiftState shift) { project->KeyUp(&viewer, key, shift); };
    viewer.OnKeyDown = [&](uint16_t& key, platform::TShiftState shift) {
      if (key == platform::VK_ESCAPE) window.Close();
      // L: the sample's light blends to its next pattern.
      if (key == 'L' && sample) sample->BlendToNextLightPattern();
      if (key == platform::VK_F1 + 10)
        platform::EventLoop().Queue([&viewer] {
          bool full = viewer.ViewerMode() == TXViewerMode::vmFullScreen;
          viewer.SetViewerMode(full ? TXViewerMode::vmWindow : TXViewerMode::vmFullScreen);
          viewer.FullScreenViewer().NoRender = false;
        });
      project->KeyDown(&viewer, key, shift);
    };

    // The first paint starts the game: the project runs, loads its start
    // map (or runs a requested generation), and its frame clock turns. The
    // sample scene then shows what the map does not show yet (the ground,
    // sky, light patterns, flags, pond, decals and road), built after the
    // load, which frees the scene objects of the map before it.
    bool painted = false;
    viewer.SetAfterRender([&](TObject*) {
      if (painted) return;
      painted = true;
      project->SetMode(TXProjectMode::pmRun);
      if (!project->StartMapFile.empty() && FileStreamExists(project->StartMapFile)) {
        if (!project->LoadGameMapFile(project->StartMapFile, "", false))
          std::printf("The start map %s could not be loaded (see the log)\n",
                      platform::SlashPath(project->StartMapFile).c_str());
        else
          std::printf("Start map %s: %d x %d cells, %d players\n", platform::SlashPath(project->StartMapFile).c_str(),
                      project->MapWidth(), project->MapHeight(), project->PlayerCount());
      } else if (project->NeededGenMap) {
        project->GenerateNeededMap();
      }
      sample = std::make_unique<TSampleScene>(project->Render());
      std::string sampleError;
      if (!sample->Load(kSampleSceneFile, sampleError)) {
        Fail(sampleError + " (game folder " + options.gameFolder + ")");
        exitCode = kExitFailed;
        sample.reset();
        window.Close();
        return;
      }
      viewer.SetCamera(sample->Camera());
      if (TKRTSceneBuffer* buffer = viewer.Buffer()) buffer->SetBackgroundColor(sample->BackgroundColor);
      std::fflush(stdout);
      if (options.OnFirstPaint) options.OnFirstPaint(*project);
      cadencer.SetEnabled(true);
    });

    // Once a second the title shows the frames per second and the time a
    // frame took over that second.
    int64_t rateStart = PerfCounterNow();
    int32_t rateFrames = 0;  // the viewer's frame count at rateStart
    auto showFrameRate = [&] {
      const double seconds = PerfCounterSecondsSince(rateStart);
      if (seconds < 1) return;
      int32_t frames = viewer.FrameCount() - rateFrames;
      if (frames < 0) frames = viewer.FrameCount();  // a new buffer (F11) counts from 0
      const double perSecond = frames / seconds;
      const double milliseconds = frames > 0 ? 1000 * seconds / frames : 0;
      window.SetCaption(Format("%s - %.1f fps, %.1f ms a frame", kTitle, perSecond, milliseconds));
      rateStart = PerfCounterNow();
      rateFrames = viewer.FrameCount();
    };
    // After the project's end step: enough frames ask the project to close
    // the window at the next frame.
    cadencer.OnProgressEnd = [&, projectEnd = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
      projectEnd(sender, dt, nt);
      if (options.quitAfterFrames > 0 && viewer.FrameCount() >= options.quitAfterFrames && !project->NeededClose) {
        if (options.OnLastFrame) options.OnLastFrame(*project);
        project->NeededClose = true;
      }
      showFrameRate();
    };
    platform::TEventLoop& loop = platform::EventLoop();
    loop.OnException = [&](const std::exception& e) {
      // An exception that escapes a tick stops the frame clock.
      Fail(e.what());
      cadencer.SetEnabled(false);
      exitCode = kExitFailed;
      window.Close();
    };
    loop.ResetTerminated();
    // A stop signal may have come while the window was made, and its quit
    // request may have been served before the loop ran.
    if (platform::StopSignal() != 0) window.Close();
    loop.Run();
    loop.OnException = nullptr;
    if (int signal = platform::StopSignal()) std::printf("Closing on %s\n", platform::SignalName(signal).c_str());
    const std::string frames =
        Format("Frames drawn: %d, %.1f frames per second on average", viewer.FrameCount(), viewer.FramesPerSecond());
    std::printf("%s\n", frames.c_str());
    LogInfo(frames);
    project.reset();
  }
  if (RestartRequested()) {
    // The engine's own program file, with the arguments it was given.
    std::printf("Starting the engine again\n");
    std::fflush(stdout);
    if (!platform::StartProgram(platform::OwnProgramFile(), options.arguments, &error))
      return Fail("The engine could not be started again: " + error);
  }
  return exitCode;
}

// ---------------------------------------------------------------------------
// Start-up

int RunEngine(const StartupOptions& options) {
  if (::chdir(options.gameFolder.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    return Fail("Cannot enter the game folder " + options.gameFolder + ": " + reason +
                "\nSet ULMAR_GAME_FOLDER to a game folder, such as the engine's samples/ folder.");
  }
  platform::SetProgramFolder(options.gameFolder);
  ReadLogSettings(platform::ProgramFolder() + GetIniFileName());
  LogInfo("Ulmar engine started in the game folder " + options.gameFolder);
  try {
    return RunProject(options);
  } catch (const std::exception& e) {
    // Nothing to draw with (no OpenGL context, no window): say why.
    return Fail(e.what());
  }
}

int EngineMain(int argc, char** argv) {
  platform::TStopSignalWatch stopSignals;
  StartupOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "%s (ulmar_kqt --help shows the usage)\n", error.c_str());
    return kExitBadUsage;
  }
  if (options.showHelp) {
    std::printf("%s", UsageText().c_str());
    return kExitOk;
  }
  return RunEngine(options);
}

}  // namespace engine::app
