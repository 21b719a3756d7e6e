// Sections: start-up values and geometry | creation (FormCreate, the
// settings files) | Start | the run | input | activation | first paint |
// destruction
#include "app/mainform.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/sampleeditor.h"
#include "app/scripttools/profiler.h"
#include "app/startproblems.h"
#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "content/tables/texttables.h"
#include "core/exception.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "gui/guiresources.h"
#include "gui/root/basecontrol.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "net/lan/lan.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/instancelock.h"
#include "platform/keycodes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "project/camera/cameralist.h"
#include "project/mapcheck.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectobjects.h"
#include "project/userprofile.h"
#include "samplegame/sampleaims.h"
#include "samplegame/samplelan.h"
#include "samplegame/samplelobby.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplemenu.h"
#include "samplegame/sampleminimap.h"
#include "samplegame/samplereplay.h"
#include "samplegame/samplescene.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine::app {

namespace {

constexpr const char* kNoAcceleration =
    "Your video card does not support hardware acceleration. Try to update your video card drivers.";

// Prints a failure on stderr and to the log (when logging is on).
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  LogError(message);
  return kExitFailed;
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && uint8_t(text[begin]) <= ' ') ++begin;
  while (end > begin && uint8_t(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up values and geometry

TStartUp::TStartUp() = default;
TStartUp::~TStartUp() = default;

TWindowGeometry WindowGeometryFor(TXDisplayMode mode, int32_t screenWidth, int32_t screenHeight, int32_t currentWidth,
                                  int32_t currentHeight) {
  switch (mode) {
    case TXDisplayMode::dmWindow:
      return {std::min(1280, screenWidth), std::min(768, screenHeight), true, true};
    case TXDisplayMode::dmWindowFullScreen:
      return {screenWidth, screenHeight, false, true};
    case TXDisplayMode::dmFullScreen:
    case TXDisplayMode::dmUndef:
      break;
  }
  return {std::min(currentWidth, screenWidth), std::min(currentHeight, screenHeight), false, false};
}

// ---------------------------------------------------------------------------
// Creation

TMainForm::TMainForm(const StartupOptions& options, TStartUp& startUp) : options_(options), startUp_(startUp) {}

TMainForm::~TMainForm() { FormDestroy(); }

TShellProjectKeys ReadShellProjectKeys(const std::string& projectFile) {
  TShellProjectKeys keys;
  TKRTParserEx document;
  if (!document.LoadFromFile(projectFile) || document.SectionCount() == 0) return keys;
  const TKRTParserStruct& root = *document.GetSection(0);
  keys.ResourceFile = root.ReadString("Resource.LoadFromFile", "");
  keys.SaveToGameRoot = root.ReadBoolean("SaveToGameRoot", false);
  keys.BuildVersion = Trimmed(root.ReadString("BuildVersion", ""));
  keys.HttpDataFile = Trimmed(root.ReadString("HttpDataFile", ""));
  return keys;
}

TXDisplayMode ReadDisplayMode(const TShellProjectKeys& keys) {
  // Without SaveToGameRoot the user's copy of the resource file in the save
  // folder is the one that counts.
  std::string file = keys.ResourceFile;
  if (!keys.SaveToGameRoot && !file.empty()) {
    const std::string saved = GetSaveDirectory() + ExtractFileName(file);
    if (FileStreamExists(saved)) file = saved;
  }
  TKRTParserEx document;
  if (file.empty() || !document.LoadFromFile(file) || document.SectionCount() == 0) return TXDisplayMode::dmFullScreen;
  return EnumFromName(document.GetSection(0)->ReadString("DisplayMode", ""), TXDisplayMode::dmFullScreen);
}

std::string ShellFileName(const TShellProjectKeys& keys, const std::string& name) {
  return (keys.SaveToGameRoot ? platform::ProgramFolder() : GetSaveDirectory()) + name;
}

// "Run" is 1 from here until the first paint, so that a start that never
// gets there skips the videos next time.
void TMainForm::ReadVideoInfo() {
  TKRTParserEx document;
  if (DiskFileExists(videoInfoFileName_)) document.LoadFromFile(videoInfoFileName_);
  if (document.SectionCount() == 0) document.AddSection();
  TKRTParserStruct& root = *document.GetSection(0);
  videoRunFlag_ = root.ReadInteger("Run", 0);
  root.WriteInteger("Run", 1);
  document.SaveToFile(videoInfoFileName_);
}

void TMainForm::FormCreate() {
  ReadLogSettings(platform::ProgramFolder() + GetIniFileName());
  LogInfo("Ulmar engine started in the game folder " + options_.gameFolder);
  const TShellProjectKeys keys = ReadShellProjectKeys(samplegame::kProjectFile);

  // The hardware: a machine the last start described needs no dialog.
  {
    std::unique_ptr<IXHardwareInfo> hardware = CreateShellRole(options_.roles.HardwareInfo);
    if (!hardware->HardwareAccelerated())
      platform::MessageService().ShowMessage(
          {"Warning", kNoAcceleration, platform::TMsgDlgType::mtWarning, {platform::TModalResult::mrOk}});
    if (!hardware->CheckFile(ShellFileName(keys, "hardware.info"))) {
      configDialog_ = CreateShellRole(options_.roles.ConfigDialog);
      if (configDialog_->ShowModal(options_.showDetectInfo) != platform::TModalResult::mrOk) {
        configDialog_.reset();
        LogInfo("The configuration dialog was not confirmed: the engine ends");
        return;
      }
    }
  }
  // An accepted update has started the update program: the engine ends.
  if (CreateShellRole(options_.roles.UpdateCheck)
          ->Run({keys.BuildVersion, keys.HttpDataFile, keys.SaveToGameRoot, keys.ResourceFile})) {
    LogInfo("An update was accepted: the engine ends");
    return;
  }

  videoInfoFileName_ = ShellFileName(keys, "video.info");
  ReadVideoInfo();
  if (videoRunFlag_ == 0) introVideos_ = CreateShellRole(options_.roles.IntroVideos);
  displayMode_ = ReadDisplayMode(keys);
  try {
    Start(displayMode_);
  } catch (const std::exception& e) {
    // Nothing to draw with (no window, no OpenGL context): say why.
    exitCode_ = Fail(e.what());
    project_.reset();
  }
  introVideos_.reset();
  configDialog_.reset();
}

// ---------------------------------------------------------------------------
// Start

void TMainForm::Start(TXDisplayMode mode) {
  const int32_t screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
  // The window is made maximised: its size is the screen's.
  const TWindowGeometry geometry = WindowGeometryFor(mode, screenWidth, screenHeight, screenWidth, screenHeight);
  std::string error;
  // An OpenGL window, so that the viewer's context can have the pixel
  // format its buffer asks for; hidden until the project is there.
  glWindow_ = platform::GLWindow::Create(kProductTitle, geometry.Width, geometry.Height, false, &error);
  if (!glWindow_) throw Exception("The main window could not be made: " + error);
  window_ = std::make_unique<platform::TPlatformWindow>(*glWindow_, true);
  window_->SetBorderStyle(geometry.Bordered, geometry.Bordered);
  platform::KeepScreenSaverOff();

  {
    std::unique_ptr<IXSplashWindow> splash = CreateShellRole(options_.roles.SplashWindow);
    splash->Show();
    platform::EventLoop().ProcessMessages();
    project_ = TXProject::CreateWithProjectFile(nullptr, window_.get(), window_.get(),
                                                geometry.Windowed ? TXViewerMode::vmWindow : TXViewerMode::vmFullScreen,
                                                samplegame::kProjectFile);
    // A project file that cannot be read would leave the engine without
    // resources: refused.
    if (!project_->ProjectFileDamage.empty())
      throw Exception("The project file " + platform::SlashPath(samplegame::kProjectFile) +
                      " is damaged: " + project_->ProjectFileDamage + " (game folder " + options_.gameFolder + ")");
    project_->Cadencer().SetEnabled(false);
    editor_ = std::make_unique<TSampleEditor>(*project_);
    samplegame::SetSampleEditorEntry([this] { editor_->Enter(); });
    if (!options_.startMap.empty()) project_->StartMapFile = options_.startMap;
    SetTitle();
  }
  if (!options_.lan.empty()) {
    samplegame::SampleLanRequest lanRequest;
    if (!samplegame::ParseSampleLan(options_.lan, lanRequest, error) ||
        !samplegame::StartSampleLan(*project_, lanRequest, error))
      throw Exception(error);
  }
  if (!options_.lobby.empty()) {
    samplegame::SampleLobbyRequest lobbyRequest;
    if (!samplegame::ParseSampleLobby(options_.lobby, lobbyRequest, error)) throw Exception(error);
    lobbyRequest.accountFile =
        options_.lobbyAccount.empty() ? platform::ProgramFolder() + "lobbyserver.account" : options_.lobbyAccount;
    auto* lan = dynamic_cast<TXLan*>(project_->RecordManager());
    if (!lan) throw Exception("The project has no LAN object");
    sampleLobby_ = std::make_unique<samplegame::TSampleLobby>(*lan, lobbyRequest);
    sampleLobby_->Start();
  }
  if (introVideos_) introVideos_->Play(project_->Resource().PreviewVideoLibraryFileName);

  const std::string projectFile = platform::SlashPath(samplegame::kProjectFile),
                    sceneFile = platform::SlashPath(samplegame::kSampleSceneFile);
  std::printf("Game folder: %s\nShowing the sample scene %s through the project %s\n", options_.gameFolder.c_str(),
              sceneFile.c_str(), projectFile.c_str());
  const std::string resources = platform::SlashPath(project_->Resource().FileName);
  const std::string profiles = platform::SlashPath(project_->UserProfile().ProfilesFolder());
  std::printf("Resource configuration %s, user profile %s in %s\n", resources.empty() ? "(none)" : resources.c_str(),
              project_->UserProfile().ProfileName().c_str(), profiles.c_str());
  std::fflush(stdout);
  LogInfo("Sample scene " + sceneFile + " of the game folder " + options_.gameFolder + " in the project " +
          projectFile);

  window_->Show();
  inActivation_ = false;
  window_->OnActivate = [this] { ApplicationEventsActivate(); };
  window_->OnDeactivate = [this] { ApplicationEventsDeactivate(); };

  TXViewer& viewer = project_->Viewer();
  // The window viewer is the window's client area: the window keeps the
  // size of its display mode.
  if (geometry.Windowed) viewer.WindowViewer().SetBounds(0, 0, geometry.Width, geometry.Height);
  TKRTFullScreenViewer& fullScreen = viewer.FullScreenViewer();
  savedScreenMode_ = fullScreen.ScreenMode();
  if (!geometry.Windowed) fullScreen.ApplyScreenMode(savedScreenMode_);
  // Both paint hooks: the window can switch between the modes (F11).
  fullScreen.OnPaint = [this] { FormPaint(); };
  viewer.WindowViewer().OnPaint = [this] { FormPaint(); };
  viewer.WindowViewer().OnResize = [this](int32_t, int32_t) { FormResize(); };
  if (TKRTSceneBuffer* buffer = viewer.Buffer()) {
    TKRTFogEnvironment& fog = buffer->FogEnvironment();
    fog.SetFogStart(25);
    fog.SetFogEnd(50);
    fog.SetFogDistance(TFogDistance::fdEyeRadial);
    buffer->SetFogEnable(true);
    buffer->SetBackgroundColor(0);
    buffer->AmbientColor().SetColor(TVector4f{1, 1, 1, 1});
    buffer->SetShadeModel(TKRTShadeModel::smSmooth);
    buffer->SetContextOptions(buffer->ContextOptions() | ContextOptionBit(TContextOption::roTwoSideLighting));
  }
  viewer.SetRefreshRate(0);
  fullScreen.SetScreenDepth(TKRTScreenDepth::sd32bits);
  WireViewer();

  TKRTCadencer& cadencer = project_->Cadencer();
  cadencer.SleepLength = 1;  // leaves the processor to others between frames
  // Every frame step is timed in the profiler's "Frame step" section (the
  // sample's F10 shows the table).
  TProfilerItem* frameSection = ProfilerManager().CreateProfiler("Frame step");
  ProfilerManager().Start();
  cadencer.OnProgressBegin = [frameSection, projectBegin = cadencer.OnProgressBegin](TObject* sender, double dt,
                                                                                     double nt) {
    ProfilerManager().BeginSection(frameSection);
    if (projectBegin) projectBegin(sender, dt, nt);
  };
  cadencer.OnProgressEnd = [this, frameSection, projectEnd = cadencer.OnProgressEnd](TObject* sender, double dt,
                                                                                     double nt) {
    ProfilerManager().EndSection(frameSection);
    projectEnd(sender, dt, nt);
    samplegame::SampleLanStep(*project_);
    if (sampleLobby_) sampleLobby_->Step();
    StepEveryMapObject();
    NoticeShown();
    ShowFrameRate();
  };
  // After quitAfterFrames frames the window closes before another one is
  // drawn. The frames the start draws (the start map's load repaints the
  // view) count, and the start runs whole: a count the start reaches holds
  // the frames until the start is done, then closes.
  viewer.SetAfterRender([this](TObject*) {
    if (closing_ || options_.quitAfterFrames <= 0 || exitCode_ != kExitOk ||
        project_->Viewer().FrameCount() < options_.quitAfterFrames)
      return;
    if (!started_) {
      if (TKRTSceneBuffer* buffer = project_->Viewer().Buffer()) buffer->FramesHeld = true;
      return;
    }
    CloseAfterLastFrame();
  });
  rateStart_ = PerfCounterNow();
  cadencer.SetEnabled(true);
}

// The sample scene draws the view, not the map's space partition, so the
// partition never sees a sector of the map: every object of the map steps
// each frame instead, as in every other copy of the game (see
// samplegame/samplereplay.h).
void TMainForm::StepEveryMapObject() { samplegame::StepEveryMapObject(*project_); }

void TMainForm::SetTitle() {
  const TXResource& resource = project_->Resource();
  title_ = resource.LocaleTable().GetText("CORE.APP.TITLE");
  if (title_.empty()) title_ = startUp_.StartExeName.empty() ? platform::OwnProgramFile() : startUp_.StartExeName;
  const std::u16string wide = resource.WideTable().GetText("CORE.APP.TITLE");
  caption_ = !wide.empty() ? WideToUtf8(wide) : WideToUtf8(AnsiToWide(title_));
  window_->SetCaption(caption_);
}

// The view's mouse reaches the project once the scene has been drawn; keys
// only in game input.
void TMainForm::WireViewer() {
  TXViewer& viewer = project_->Viewer();
  // The first frame is drawn through a camera of its own: the map and the
  // sample scene come at the first paint.
  TKRTCamera* firstCamera = project_->Scene().CameraRoot().CreateChild<TKRTCamera>();
  if (!viewer.Camera()) viewer.SetCamera(firstCamera);
  viewer.SetVSyncMode(TVSyncMode::vsmSync);
  viewer.OnMouseMove = [this, &viewer](platform::TShiftState shift, int32_t x, int32_t y) {
    if (SceneShown()) project_->MouseMove(&viewer, shift, x, y);
  };
  viewer.OnMouseDown = [this, &viewer](platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                                       int32_t y) {
    if (!SceneShown()) return;
    project_->MouseDown(&viewer, button, shift, x, y);
  };
  viewer.OnMouseUp = [this, &viewer](platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) {
    if (SceneShown()) project_->MouseUp(&viewer, button, shift, x, y);
  };
  viewer.OnMouseWheel = [this, &viewer](platform::TShiftState shift, int32_t delta, int32_t x, int32_t y,
                                        bool& handled) {
    if (SceneShown()) project_->MouseWheel(&viewer, shift, delta, x, y, handled);
  };
  viewer.OnKeyDown = [this](uint16_t& key, platform::TShiftState shift) { KeyDown(key, shift); };
  viewer.OnKeyUp = [this](uint16_t& key, platform::TShiftState shift) { KeyUp(key, shift); };
}

void TMainForm::ShowFrameRate() {
  // Once a second the caption shows the frames per second and the time a
  // frame took over that second.
  const double seconds = PerfCounterSecondsSince(rateStart_);
  if (seconds < 1) return;
  const TXViewer& viewer = project_->Viewer();
  int32_t frames = viewer.FrameCount() - rateFrames_;
  if (frames < 0) frames = viewer.FrameCount();  // a new buffer (F11) counts from 0
  const double perSecond = frames / seconds;
  const double milliseconds = frames > 0 ? 1000 * seconds / frames : 0;
  // Written in place: the frames allocate nothing (outside a LAN session,
  // whose member count joins the caption).
  char text[64];
  std::snprintf(text, sizeof text, " - %.1f fps, %.1f ms a frame", perSecond, milliseconds);
  rateCaption_.assign(caption_).append(text).append(samplegame::SampleLanTitle(*project_));
  if (editor_->Active()) rateCaption_.append(editor_->Caption());
  window_->SetCaption(rateCaption_);
  rateStart_ = PerfCounterNow();
  rateFrames_ = viewer.FrameCount();
}

// ---------------------------------------------------------------------------
// The run

int TMainForm::Run() {
  if (!project_) return exitCode_;
  platform::TEventLoop& loop = platform::EventLoop();
  loop.OnException = [this](const std::exception& e) {
    // An exception that escapes a tick stops the frame clock.
    Fail(e.what());
    project_->Cadencer().SetEnabled(false);
    exitCode_ = kExitFailed;
    window_->Close();
  };
  loop.ResetTerminated();
  // A stop signal may have come while the window was made, and its quit
  // request may have been served before the loop ran.
  if (platform::StopSignal() != 0) window_->Close();
  loop.Run();
  loop.OnException = nullptr;
  if (int signal = platform::StopSignal()) std::printf("Closing on %s\n", platform::SignalName(signal).c_str());
  const TXViewer& viewer = project_->Viewer();
  const std::string frames =
      Format("Frames drawn: %d, %.1f frames per second on average", viewer.FrameCount(), viewer.FramesPerSecond());
  std::printf("%s\n", frames.c_str());
  std::fflush(stdout);
  LogInfo(frames);
  return exitCode_;
}

// ---------------------------------------------------------------------------
// Input

bool TMainForm::GameInputActive() const {
  return project_ && project_->Mode() == TXProjectMode::pmRun && project_->Cadencer().Enabled();
}

bool TMainForm::SceneShown() const { return project_ && project_->Scene().CurrentBuffer != nullptr; }

// In game input every key goes to the project and nowhere else: Print
// Screen (key 44, also with Alt), Alt+F4 (key 115) and Escape included,
// which then do not close the window (the game's GUI scripts give Escape
// its meaning: the sample's opens its game menu). Otherwise keys take the
// window's own way: Alt+F4 and Escape close it. F11 (window or whole
// screen) and L (the sample's light; Ctrl+L is the sample GUI's short-cut)
// are the program's own keys in every mode. In the editor its keys come
// first (Escape leaves the editor).
void TMainForm::KeyDown(uint16_t& key, platform::TShiftState shift) {
  TXViewer& viewer = project_->Viewer();
  if (editor_ && editor_->KeyDown(key, shift)) return;
  if (key == platform::VK_ESCAPE && !GameInputActive()) window_->Close();
  if (key == 'L' && !(shift & platform::ssCtrl) && sample_) sample_->BlendToNextLightPattern();
  if (key == platform::VK_F1 + 10)
    // After the key's handling: the switch hands the window's events out anew.
    platform::EventLoop().Queue([&viewer] {
      const bool full = viewer.ViewerMode() == TXViewerMode::vmFullScreen;
      viewer.SetViewerMode(full ? TXViewerMode::vmWindow : TXViewerMode::vmFullScreen);
      viewer.FullScreenViewer().NoRender = false;
    });
  if (GameInputActive()) {
    project_->KeyDown(&viewer, key, shift);
    return;
  }
  if (key == platform::VK_F1 + 3 && (shift & platform::ssAlt) && !(shift & platform::ssCtrl)) window_->Close();
}

void TMainForm::KeyUp(uint16_t& key, platform::TShiftState shift) {
  if (GameInputActive()) project_->KeyUp(&project_->Viewer(), key, shift);
}

// The window viewer took the window's new size; the project lays its GUI
// out again in a game.
void TMainForm::FormResize() {
  if (project_) project_->FormResized();
}

// ---------------------------------------------------------------------------
// Activation

bool TMainForm::CanHandleActivation() const {
  return project_ && project_->Mode() == TXProjectMode::pmRun && !introVideos_ && !inActivation_;
}

void TMainForm::ApplicationEventsDeactivate() {
  if (!CanHandleActivation()) return;
  inActivation_ = true;
  // A LAN game or a lobby connection runs on for the other players.
  const IXRecordManager* records = project_->RecordManager();
  if (records->LanState() == 0 && !records->IsPublicServerMode()) project_->ApplicationDeactivated();
  TXViewer& viewer = project_->Viewer();
  if (viewer.ViewerMode() == TXViewerMode::vmFullScreen) {
    TKRTFullScreenViewer& fullScreen = viewer.FullScreenViewer();
    savedScreenMode_ = fullScreen.ScreenMode();
    if (fullScreen.SwitchedResolution()) fullScreen.RestoreDefaultMode();
    window_->Minimize();
  }
  inActivation_ = false;
}

void TMainForm::ApplicationEventsActivate() {
  if (!CanHandleActivation()) return;
  inActivation_ = true;
  TXViewer& viewer = project_->Viewer();
  if (viewer.ViewerMode() == TXViewerMode::vmFullScreen) {
    window_->Restore();
    viewer.FullScreenViewer().ApplyScreenMode(savedScreenMode_);
  }
  project_->ApplicationActivated();
  inActivation_ = false;
}

// ---------------------------------------------------------------------------
// First paint

// The first paint starts the game: the project runs, loads its start map
// (or runs a requested generation), and "video.info" lets the next start
// play the videos. The sample scene then shows what the map file does not
// hold (the ground, sky, light patterns, flags, pond, decals and road),
// built after the load, which frees the scene objects of the map before it.
void TMainForm::FormPaint() {
  if (firstPaintDone_ || !project_) return;
  firstPaintDone_ = true;
  TXViewer& viewer = project_->Viewer();
  viewer.FullScreenViewer().NoRender = false;
  project_->SetMode(TXProjectMode::pmRun);
  LoadStartMap();
  if (exitCode_ != kExitOk) {
    window_->Close();
    return;
  }
  if (videoRunFlag_ == 0) {
    TKRTParserEx document;
    if (DiskFileExists(videoInfoFileName_)) document.LoadFromFile(videoInfoFileName_);
    if (document.SectionCount() == 0) document.AddSection();
    document.GetSection(0)->WriteInteger("Run", 0);
    document.SaveToFile(videoInfoFileName_);
  }

  sample_ = std::make_unique<samplegame::TSampleScene>(project_->Render());
  sample_->SetSoundLibraries(&project_->Resource().SoundLibraryCollection());
  sample_->SetProjectDecalSets(dynamic_cast<TXProjectDecalSetManager*>(&project_->DecalSetManager()));
  sample_->SetButtonCollection(ResourceButtonCollection(project_->Resource()));
  sample_->SetEffectLibraries(dynamic_cast<TXPFXCollection*>(&project_->Resource().PFXCollection()),
                              dynamic_cast<TXPFXSourceLibrary*>(&project_->Resource().PFXSourceLibrary()));
  std::string sampleError;
  if (!sample_->Load(samplegame::kSampleSceneFile, sampleError)) {
    exitCode_ = Fail(sampleError + " (game folder " + options_.gameFolder + ")");
    sample_.reset();
    window_->Close();
    return;
  }
  // The player sees through the project's main camera, which the game's
  // scripts steer (the map's start flies it over the map; F6 to F8 glide it
  // to named views); the sample scene's own camera only when the project
  // has none.
  auto* cameras = dynamic_cast<TXCameraList*>(project_->CameraList());
  TKRTCamera* camera = cameras && cameras->Camera() ? cameras->Camera() : sample_->Camera();
  viewer.SetCamera(camera);
  StepEveryMapObject();
  samplegame::PlaceSampleMiniMapMarkers(*project_);
  samplegame::AimSampleStandards(*project_);
  samplegame::HangSampleLanterns(*project_);
  // What the view shows is what the player hears.
  project_->SoundManager().SetListener(camera);
  if (TKRTSceneBuffer* buffer = viewer.Buffer()) buffer->SetBackgroundColor(sample_->BackgroundColor);
  if (auto* gui = dynamic_cast<TXBaseControl*>(project_->GuiBaseControl())) {
    for (const TStartProblem& problem : CheckGuiScript(*gui)) TellStartProblem(problem.Text, problem.Ends);
    // The GUI hears of them too (its value "StartProblems"), through its
    // update state: the sample's main menu shows them on its status line.
    if (!startProblems_.empty() && exitCode_ == kExitOk) {
      std::string told;
      for (const std::string& text : startProblems_) told += (told.empty() ? "" : " ") + text;
      gui->StateMachine().SetValueByName("StartProblems", told);
      if (!gui->StateUpdateGUI.empty()) gui->RunState(gui->StateUpdateGUI);
    }
  }
  if (exitCode_ != kExitOk) {
    window_->Close();
    return;
  }
  std::fflush(stdout);
  if (options_.OnFirstPaint) options_.OnFirstPaint(*project_);
  started_ = true;
  // The start drew the frames asked for.
  if (TKRTSceneBuffer* buffer = viewer.Buffer(); buffer && buffer->FramesHeld) CloseAfterLastFrame();
}

// A start map that is missing or does not load is told, and the game goes
// on without it (the sample's main menu offers the other ways into a
// game); one that ULMAR_START_MAP named ends the program: the run was
// asked for that map. Without a start map file the requested generation
// runs, as it does when the project's start map is not there.
void TMainForm::LoadStartMap() {
  const std::string file = project_->StartMapFile;
  const bool asked = !options_.startMap.empty();
  if (file.empty() || (!asked && project_->NeededGenMap && !FileStreamExists(file))) {
    if (project_->NeededGenMap) project_->GenerateNeededMap();
    return;
  }
  const std::string name = platform::SlashPath(file);
  std::string problem = MapFileProblem(file);
  if (problem.empty()) {
    try {
      if (project_->LoadGameMapFile(file, "", false)) {
        std::printf("Start map %s: %d x %d cells, %d players\n", name.c_str(), project_->MapWidth(),
                    project_->MapHeight(), project_->PlayerCount());
        return;
      }
      problem = "the load stopped (the log says where)";
    } catch (const std::exception& e) {
      // The load's own words name the file and the part of it.
      const std::string what = e.what();
      TellStartProblem(what.rfind("The map file ", 0) == 0 ? "The start map: " + what
                                                           : "The start map " + name + " cannot be loaded: " + what,
                       asked);
      return;
    }
  }
  TellStartProblem("The start map " + name + " cannot be loaded: " + problem, asked);
}

void TMainForm::TellStartProblem(const std::string& text, bool ends) {
  std::fprintf(stderr, "%s\n", text.c_str());
  LogError(text);
  startProblems_.push_back(text);
  if (ends) exitCode_ = kExitFailed;
  platform::MessageService().ShowMessage({title_.empty() ? std::string(kProductTitle) : title_,
                                          ends ? text + "\n\nThe program ends." : text,
                                          platform::TMsgDlgType::mtError,
                                          {platform::TModalResult::mrOk}});
}

void TMainForm::CloseAfterLastFrame() {
  closing_ = true;
  if (options_.OnLastFrame) {
    // Frames the start held stay held for the run, but the hook sees the
    // view as it now is (a snapshot draws it again): the last frame the
    // start drew may be of its loading screen.
    TKRTSceneBuffer* buffer = project_->Viewer().Buffer();
    const bool held = buffer && buffer->FramesHeld;
    if (held) buffer->FramesHeld = false;
    options_.OnLastFrame(*project_);
    if (held) buffer->FramesHeld = true;
  }
  window_->Close();
}

// Tells a watching launcher, once, that a frame was drawn in the visible
// window.
void TMainForm::NoticeShown() {
  if (shownNoticeSent_ || !window_ || !window_->Visible() || project_->Viewer().FrameCount() < 1) return;
  shownNoticeSent_ = true;
  platform::SendReadyNotice();
  platform::SendNotice("shown");
}

// ---------------------------------------------------------------------------
// Destruction

bool TMainForm::FormDestroy() {
  if (destroyed_) return true;
  destroyed_ = true;
  if (!project_) return true;
  samplegame::SetSampleEditorEntry(nullptr);
  editor_.reset();
  project_.reset();
  sample_.reset();
  // The lock goes before the next copy starts, which would otherwise meet
  // it and end at once.
  startUp_.StartUpLock.reset();
  bool started = true;
  if (RestartRequested()) {
    RestartRequested() = false;
    std::printf("Starting the engine again\n");
    std::fflush(stdout);
    std::string error;
    started = platform::StartProgram(startUp_.StartExeName, {}, &error);
    if (!started) exitCode_ = Fail("The engine could not be started again: " + error);
  }
  const bool hadWindow = window_ != nullptr;
  window_.reset();
  glWindow_.reset();
  if (hadWindow) platform::SendNotice("closed");
  return started;
}

}  // namespace engine::app
