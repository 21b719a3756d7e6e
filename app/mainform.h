// The engine's main window: its creation reads the settings, runs the
// start's checks and dialogs, chooses the display mode and starts the
// project in it; afterwards it hands the user's input to the project,
// pauses the game while the program is in the background, switches the
// project to its game mode at the first paint, and at its destruction
// frees the project, releases the one-copy lock and may start the program
// again.
//
// Sections: start-up values | display geometry | TMainForm
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/files/gametypes.h"
#include "platform/window.h"

namespace engine {
class TXProject;
namespace platform {
class GLWindow;
class TInstanceLock;
}  // namespace platform
namespace samplegame {
class TSampleScene;
class TSampleLobby;
}  // namespace samplegame
}  // namespace engine

namespace engine::app {

class TSampleEditor;

// ---------------------------------------------------------------------------
// Start-up values

// What the program's main block keeps for the main window's end.
struct TStartUp {
  // Held from the start; released by the main window's destruction, after
  // the project is freed and before a restart starts the next copy.
  std::unique_ptr<platform::TInstanceLock> StartUpLock;
  // The program a restart starts.
  std::string StartExeName;
  TStartUp();
  ~TStartUp();
};

// ---------------------------------------------------------------------------
// Display geometry

struct TWindowGeometry {
  int32_t Width = 0, Height = 0;
  bool Bordered = false;  // a sizeable border with the system buttons
  bool Windowed = true;   // false: the full-screen viewer shows the scene
};

// The main window for a display mode on a screen of screenWidth x
// screenHeight whose window now is currentWidth x currentHeight:
// dmWindow 1280 x 768 with a border, each limited to the screen;
// dmWindowFullScreen the screen's size without a border; dmFullScreen and
// dmUndef the current size, each limited to the screen, full screen.
TWindowGeometry WindowGeometryFor(TXDisplayMode mode, int32_t screenWidth, int32_t screenHeight, int32_t currentWidth,
                                  int32_t currentHeight);

// ---------------------------------------------------------------------------
// The settings read before the project

// The project file's keys that the main window reads itself (from its
// first section; a file without one gives every default).
struct TShellProjectKeys {
  std::string ResourceFile;  // "Resource.LoadFromFile"
  bool SaveToGameRoot = false;
  std::string BuildVersion;  // blanks trimmed
  std::string HttpDataFile;  // blanks trimmed
};
TShellProjectKeys ReadShellProjectKeys(const std::string& projectFile);
// A file the start keeps beside the program (SaveToGameRoot) or in the save
// folder: "hardware.info", "video.info".
std::string ShellFileName(const TShellProjectKeys& keys, const std::string& name);
// The resource file's "DisplayMode" (value names in any case); dmFullScreen
// for another text, no key, no section or no file. Without SaveToGameRoot a
// copy of the resource file in the save folder is read when there is one.
TXDisplayMode ReadDisplayMode(const TShellProjectKeys& keys);

// ---------------------------------------------------------------------------
// TMainForm

class TMainForm {
 public:
  TMainForm(const StartupOptions& options, TStartUp& startUp);
  // FormDestroy, when it has not run yet.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The whole start: log keys, project file keys, hardware check and
  // configuration dialog, update check, "video.info", display mode, Start.
  // Ends without a project when the dialog was not confirmed, an update was
  // accepted or the project could not be made (then ExitCode says so).
  void FormCreate();
  // The message loop until the window closes; gives the exit code.
  int Run();
  // Frees the project, releases the one-copy lock and, when a restart was
  // asked for, starts StartExeName with no arguments. False when the
  // restart could not start. Runs once.
  bool FormDestroy();

  TXProject* Project() const { return project_.get(); }
  // The main menu's way into the map editor; nullptr before Start.
  TSampleEditor* Editor() const { return editor_.get(); }
  // nullptr until Start made the window.
  platform::TPlatformWindow* Window() const { return window_.get(); }
  int ExitCode() const { return exitCode_; }
  TXDisplayMode DisplayMode() const { return displayMode_; }
  // The application's title ("CORE.APP.TITLE", else the program's path)
  // and the window's caption (the wide table's title when it has one).
  const std::string& Title() const { return title_; }
  const std::string& Caption() const { return caption_; }
  int32_t VideoRunFlag() const { return videoRunFlag_; }
  const std::string& VideoInfoFileName() const { return videoInfoFileName_; }
  // What the first paint found wrong with the start map and the GUI
  // script, in the order told (each was shown in a message box, printed on
  // stderr and logged).
  const std::vector<std::string>& StartProblems() const { return startProblems_; }

  // Game input: a project in pmRun with its frame clock running.
  bool GameInputActive() const;
  // The project's scene has been drawn at least once.
  bool SceneShown() const;

 private:
  // The name of a file of the shell kept in the game folder or the save folder.
  void ReadVideoInfo();
  // The second half of the start: window, splash, project, title, videos,
  // viewer and frame clock.
  void Start(TXDisplayMode mode);
  // Every object of the map steps each frame (the view is not the partition's).
  void StepEveryMapObject();
  void SetTitle();
  void WireViewer();
  void ShowFrameRate();

  // The first paint's load: the start map (a missing or damaged one is
  // told to the player) or the requested generation.
  void LoadStartMap();
  // Tells the player (message box, stderr, log); one that ends the game
  // sets the exit code.
  void TellStartProblem(const std::string& text, bool ends);

  // Handlers.
  void FormPaint();
  // The run's last frame was drawn: the window closes.
  void CloseAfterLastFrame();
  void NoticeShown();
  void FormResize();
  void ApplicationEventsActivate();
  void ApplicationEventsDeactivate();
  bool CanHandleActivation() const;
  void KeyDown(uint16_t& key, platform::TShiftState shift);
  void KeyUp(uint16_t& key, platform::TShiftState shift);

  const StartupOptions& options_;
  TStartUp& startUp_;
  bool destroyed_ = false;
  int exitCode_ = kExitOk;

  // The window (the OpenGL window first, its events after it); made by Start.
  std::unique_ptr<platform::GLWindow> glWindow_;
  std::unique_ptr<platform::TPlatformWindow> window_;
  // Goes after the project: the model and actor in the project's scene use
  // what it keeps.
  std::unique_ptr<samplegame::TSampleScene> sample_;
  std::unique_ptr<TXProject> project_;
  // The main menu's Editor (made with the project, goes before it).
  std::unique_ptr<TSampleEditor> editor_;
  // ULMAR_LOBBY's steps in the lobby (it uses the project's LAN object and
  // does nothing when it is freed).
  std::unique_ptr<samplegame::TSampleLobby> sampleLobby_;
  // Process-wide single window of the shell: made when the start needs it,
  // freed at the end of FormCreate.
  std::unique_ptr<IXConfigDialog> configDialog_;
  // Exists during FormCreate only, when the videos are to play.
  std::unique_ptr<IXIntroVideos> introVideos_;

  TXDisplayMode displayMode_ = TXDisplayMode::dmUndef;
  int32_t savedScreenMode_ = 0;
  bool inActivation_ = false;
  int32_t videoRunFlag_ = 0;
  std::string videoInfoFileName_;
  std::string title_, caption_;
  bool firstPaintDone_ = false;
  // The first paint ran whole; the window closes after quitAfterFrames.
  bool started_ = false, closing_ = false;
  std::vector<std::string> startProblems_;
  std::string rateCaption_;  // the caption with the frame rate, kept with its room
  bool shownNoticeSent_ = false;

  // The frame rate shown in the caption once a second.
  int64_t rateStart_ = 0;
  int32_t rateFrames_ = 0;
};

}  // namespace engine::app
