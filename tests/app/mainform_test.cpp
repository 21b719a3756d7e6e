// The engine's start as one program, run for real in this process on the
// off-screen driver: the seams of the start in their order, "video.info",
// the input that reaches the game only in game input, pausing in the
// background, the one-copy lock, the game folder's pack archives, and the
// order of the end with a restart (a real child process).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/pak_writer.h"
#include "../support/temp_folder.h"
#include "app/introvideos.h"
#include "app/mainform.h"
#include "app/scripttools/profiler.h"
#include "app/scripttools/scriptdebugger.h"
#include "app/scripttools/toolwindow.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/pak.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "environment/perfview.h"
#include "environment/rendertree.h"
#include "gui/controls/button.h"
#include "gui/controls/editcontrol.h"
#include "gui/controls/listbox.h"
#include "gui/cursors/cursors.h"
#include "gui/guiresources.h"
#include "gui/root/basecontrol.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "movement/brush/stretchbrush.h"
#include "movement/groups/group.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "platform/cursors.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/instancelock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectobjects.h"
#include "project/userprofile.h"
#include "samplegame/samplemap.h"
#include "scene/gui/guicontrols.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"
#include "scene/viewers/videomodes.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

using namespace engine;
using namespace engine::app;
using namespace engine::samplegame;
using engine::test::GameFolder;
using engine::test::InFolder;
using engine::test::kSamples;
using engine::test::ReadWholeFile;
using engine::test::RunProgramCapturing;
using engine::test::TempFolder;
using engine::test::TProgramRun;
using engine::test::WriteWholeFile;
namespace fs = std::filesystem;

namespace {

// --- SDL input pushed as the window system would deliver it

void PushKey(uint32_t type, SDL_Scancode scancode, uint16_t mod, uint32_t window) {
  SDL_Event e{};
  e.key.type = type;
  e.key.windowID = window;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The window system asks the window to close (its close button): in a game
// Escape opens the sample's game menu instead.
void PushWindowClose(uint32_t window) {
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = window;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushPress(int32_t x, int32_t y, uint32_t window) {
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

void PushMove(int32_t x, int32_t y, uint32_t window) {
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushButton(uint32_t type, int32_t x, int32_t y, uint8_t button, uint32_t window) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = window;
  e.button.button = button;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushFocus(bool gained, uint32_t window) {
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

uint32_t WindowOf(TXProject& project) { return project.Viewer().Form()->SystemId(); }

// Steps run inside the engine's message loop, each from a message posted
// after the events the step before pushed, so those are handled first.
class LoopSteps {
 public:
  explicit LoopSteps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    handle_ = platform::AllocateHWnd([this](platform::TMessage& m) {
      if (m.Msg == kStep && done_ < steps_.size()) steps_[done_++]();
    });
  }
  ~LoopSteps() { platform::DeallocateHWnd(handle_); }
  void Next() { platform::PostMessage(handle_, kStep); }
  size_t Done() const { return done_; }

 private:
  static constexpr uint32_t kStep = platform::WM_USER + 86;
  std::vector<std::function<void()>> steps_;
  size_t done_ = 0;
  platform::TWindowHandle handle_ = 0;
};

// --- Scripted seams and message boxes

std::vector<std::string> journal;

struct ScriptedMessages : platform::TMessageService {
  std::vector<platform::TMessageRequest> shown;
  platform::TMessageService* previous = platform::SetMessageService(this);
  ~ScriptedMessages() override { platform::SetMessageService(previous); }
  platform::TModalResult ShowMessage(const platform::TMessageRequest& r) override {
    shown.push_back(r);
    journal.push_back("message " + r.Text);
    return platform::TModalResult::mrOk;
  }
  bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

int32_t VideoInfoRun(const std::string& file) {
  TKRTParserEx document;
  if (!fs::exists(file) || !document.LoadFromFile(file) || document.SectionCount() == 0) return -1;
  return document.GetSection(0)->ReadInteger("Run", -1);
}

std::string VideoInfo() { return GetSaveDirectory() + "video.info"; }

struct Seams {
  bool accelerated = true, hardwareFits = true, updateAccepted = false;
  platform::TModalResult dialog = platform::TModalResult::mrOk;

  void Install(StartupOptions& options) {
    struct Hardware : IXHardwareInfo {
      Seams* s;
      explicit Hardware(Seams* seams) : s(seams) {}
      bool HardwareAccelerated() const override { return s->accelerated; }
      bool CheckFile(const std::string& file) override {
        journal.push_back("hardware " + file);
        return s->hardwareFits;
      }
    };
    struct Dialog : IXConfigDialog {
      Seams* s;
      explicit Dialog(Seams* seams) : s(seams) {}
      platform::TModalResult ShowModal(bool showDetectInfo) override {
        journal.push_back(std::string("dialog") + (showDetectInfo ? " with detection" : ""));
        return s->dialog;
      }
    };
    struct Update : IXUpdateCheck {
      Seams* s;
      explicit Update(Seams* seams) : s(seams) {}
      bool Run(const TUpdateCheckRequest& r) override {
        journal.push_back("update " + r.BuildVersion + (r.SaveToGameRoot ? " root" : " save folder"));
        return s->updateAccepted;
      }
    };
    struct Splash : IXSplashWindow {
      void Show() override { journal.push_back("splash, video.info Run " + std::to_string(VideoInfoRun(VideoInfo()))); }
      ~Splash() override {
        journal.push_back("splash gone, project " + std::string(CurrentProject() ? "made" : "none"));
      }
    };
    struct Videos : IXIntroVideos {
      void Play(const std::string& listFile) override { journal.push_back("videos " + listFile); }
    };
    options.roles.HardwareInfo = [this] { return std::make_unique<Hardware>(this); };
    options.roles.ConfigDialog = [this] { return std::make_unique<Dialog>(this); };
    options.roles.UpdateCheck = [this] { return std::make_unique<Update>(this); };
    options.roles.SplashWindow = [] { return std::make_unique<Splash>(); };
    options.roles.IntroVideos = [] { return std::make_unique<Videos>(); };
  }
};

StartupOptions SampleOptions(int32_t quitAfterFrames) {
  StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = quitAfterFrames;
  return options;
}

// Runs the main window on the samples; gives the exit code.
int RunOnSamples(const StartupOptions& options, std::string* out = nullptr) {
  InFolder in(kSamples);
  const TProgramRun run = RunProgramCapturing(options);
  if (out) *out = run.out;
  return run.code;
}

}  // namespace

// The start's seams in their order: a warning when the hardware is not
// accelerated, the hardware file's check (in the save folder), the dialog
// when that file does not fit, the update check, "video.info" set
// to 1 before the splash and the project, the videos of the resource's list
// after it; "Run" back to 0 at the first paint. A second start with "Run" 1
// plays no videos and keeps it.
TEST(MainWindow, TheStartRunsItsSeamsInOrderAndVideoInfoFollowsTheFirstPaint) {
  journal.clear();
  ScriptedMessages messages;
  Seams seams;
  seams.accelerated = false;
  seams.hardwareFits = false;
  StartupOptions options = SampleOptions(2);
  options.showDetectInfo = true;
  seams.Install(options);
  options.OnFirstPaint = [](TXProject& project) {
    journal.push_back("first paint, video.info Run " + std::to_string(VideoInfoRun(VideoInfo())));
    // No archive is mounted here: without a locale table the title is the
    // program's path.
    const std::string caption = project.Viewer().Form()->Caption();
    EXPECT_EQ(caption.rfind(platform::OwnProgramFile(), 0), 0u) << caption;
  };
  ASSERT_FALSE(fs::exists(VideoInfo()));
  EXPECT_EQ(RunOnSamples(options), 0);
  const std::vector<std::string> expected = {
      "message Your video card does not support hardware acceleration. Try to update your video card drivers.",
      "hardware " + GetSaveDirectory() + "hardware.info",
      "dialog with detection",
      "update 0.1 save folder",
      "splash, video.info Run 1",
      "splash gone, project made",
      "videos data\\video\\intro.txt",  // the sample resource's video list
      "first paint, video.info Run 0",
  };
  EXPECT_EQ(journal, expected);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Buttons, std::vector<platform::TModalResult>{platform::TModalResult::mrOk});
  EXPECT_EQ(VideoInfoRun(VideoInfo()), 0);

  // "Run" 1: no videos, and it stays 1.
  journal.clear();
  TKRTParserEx document;
  document.AddSection()->WriteInteger("Run", 1);
  ASSERT_TRUE(document.SaveToFile(VideoInfo()));
  seams = Seams{};
  EXPECT_EQ(RunOnSamples(options), 0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "videos data\\video\\intro.txt"), 0);
  EXPECT_EQ(journal.back(), "first paint, video.info Run 1");
  EXPECT_EQ(VideoInfoRun(VideoInfo()), 1);
}

// The sample's intro through the real start: the videos play in their own
// window while the main window is still hidden; the decoded frames reach
// the texture (the first clip's dark blue field, then the second's dark
// red); a key press skips the first clip; the list's end closes the video
// window once, and only then does the main window show and draw.
// The play clock steps one and a half frame times (25 a second) per frame
// drawn, so that every clip shows its frames however slowly the machine
// draws them.
TEST(MainWindow, TheSampleIntroPlaysBeforeTheMainWindowShows) {
  fs::remove(VideoInfo());  // "Run" 0: the videos play
  StartupOptions options = SampleOptions(2);
  struct Seen {
    std::vector<std::string> fields;
    bool mainHidden = true, pressed = false, formGone = false;
    int32_t closes = -1;
    double clock = 0, clockAtPress = 0;
  } seen;
  // The window's run ends with Play; the object goes with the start.
  struct Form : TIntroVideoForm {
    Seen& s;
    explicit Form(Seen& seen) : s(seen) {}
    ~Form() override {
      s.closes = CloseCount();
      s.formGone = Window() == nullptr;
    }
  };
  options.roles.IntroVideos = [&seen] {
    auto form = std::make_unique<Form>(seen);
    form->PlayList().VideoPlayer().Clock = [&seen] { return seen.clock; };
    form->OnFrameDrawn = [&seen](TIntroVideoForm& f) {
      seen.clock += 1.5 / 25;
      const platform::TPlatformWindow* main = platform::FindMainWindow();
      if (main && main->Visible()) seen.mainHidden = false;
      // A point near the picture's left edge: the bar leaves it after the
      // first frames, the field shows.
      const app::TVideoRect r = f.PlayList().VideoPlayer().DisplayRect();
      const uint32_t c = f.DrawnPixel(r.Left + r.Width / 20, r.Top + r.Height / 2);
      const auto near = [c](uint32_t e) {
        for (int shift : {16, 8, 0})
          if (std::abs(int((c >> shift) & 255) - int((e >> shift) & 255)) > 20) return false;
        return true;
      };
      const std::string field = near(0x102060) ? "blue" : near(0x601010) ? "red" : "";
      if (!field.empty() && (seen.fields.empty() || seen.fields.back() != field)) seen.fields.push_back(field);
      if (!seen.pressed && field == "blue") {
        seen.pressed = true;
        seen.clockAtPress = seen.clock;
        SDL_Event e{};
        e.text.type = SDL_TEXTINPUT;
        e.text.windowID = f.Window()->SystemId();
        e.text.text[0] = 'x';
        SDL_PushEvent(&e);
      }
    };
    return form;
  };
  bool shownAfter = false;
  options.OnFirstPaint = [&](TXProject& project) {
    shownAfter = project.Viewer().Form()->Visible() && seen.formGone && seen.closes == 1;
  };
  EXPECT_EQ(RunOnSamples(options), 0);
  EXPECT_EQ(seen.fields, (std::vector<std::string>{"blue", "red"}));
  EXPECT_TRUE(seen.mainHidden) << "the main window shows after the videos";
  EXPECT_TRUE(shownAfter) << seen.closes;
  EXPECT_GE(seen.clock - seen.clockAtPress, 2.0) << "the second clip cannot be skipped";
}

// A dialog that is not confirmed, or an accepted update, ends the start:
// no project, no frames, and "video.info" not written.
TEST(MainWindow, ACancelledDialogOrAnAcceptedUpdateEndsWithoutAProject) {
  struct Case {
    const char* name;
    platform::TModalResult dialog;
    bool update;
    std::vector<std::string> journal;
  };
  const std::string hardware = "hardware " + GetSaveDirectory() + "hardware.info";
  const Case cases[] = {
      {"cancelled", platform::TModalResult::mrCancel, false, {hardware, "dialog"}},
      {"closed", platform::TModalResult::mrNone, false, {hardware, "dialog"}},
      {"update", platform::TModalResult::mrOk, true, {hardware, "dialog", "update 0.1 save folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    Seams seams;
    seams.hardwareFits = false;
    seams.dialog = c.dialog;
    seams.updateAccepted = c.update;
    StartupOptions options = SampleOptions(2);
    seams.Install(options);
    bool painted = false;
    options.OnFirstPaint = [&](TXProject&) { painted = true; };
    std::string out;
    EXPECT_EQ(RunOnSamples(options, &out), 0);
    EXPECT_EQ(journal, c.journal);
    EXPECT_FALSE(painted);
    EXPECT_EQ(CurrentProject(), nullptr);
    EXPECT_EQ(out.find("Frames drawn"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(VideoInfo()));
  }
}

// The sample scene's road is laid on the project's map through the
// project's decal-set manager, drawn from the global map key that the
// road's "Key" seeds: two starts lay the same road and leave the same key.
TEST(MainWindow, TheSampleRoadIsLaidOnTheMapFromTheProjectsGlobalKey) {
  struct Road {
    int32_t decals = -1;
    int64_t key = 0;
    std::vector<float> places;
  };
  Road roads[2];
  for (Road& road : roads) {
    journal.clear();
    Seams seams;
    StartupOptions options = SampleOptions(2);
    seams.Install(options);
    options.OnFirstPaint = [&road](TXProject& project) {
      const TXDecalManager& decals = project.Map().DecalManager();
      road.decals = decals.Count();
      for (int32_t i = 0; i < decals.Count(); ++i) {
        const TVec3f p = decals.GetDecal(i)->Position().GetAsAffine();
        road.places.insert(road.places.end(), {p.x, p.y, p.z});
      }
      if (auto* global = dynamic_cast<TXGlobalMapGenerator*>(&project.GlobalMapGen())) road.key = global->RandKey;
    };
    EXPECT_EQ(RunOnSamples(options), 0);
  }
  EXPECT_GT(roads[0].decals, 10);
  EXPECT_NE(roads[0].key, 0);
  EXPECT_NE(roads[0].key, 1213) << "the road draws from the global key";
  EXPECT_EQ(roads[1].key, roads[0].key);
  EXPECT_EQ(roads[1].places, roads[0].places);
}

// The sample scene's three buttons are made from the definitions the
// resource configuration loaded at the start: on a panel among the render
// tree's overlays, each fading in.
TEST(MainWindow, TheSampleButtonsComeFromTheResourcesDefinitions) {
  journal.clear();
  Seams seams;
  StartupOptions options = SampleOptions(2);
  seams.Install(options);
  int32_t definitions = -1;
  std::vector<std::string> made;
  int fading = 0;
  std::vector<std::string> graphFonts;
  options.OnFirstPaint = [&](TXProject& project) {
    if (TXButtonCollection* buttons = ResourceButtonCollection(project.Resource())) definitions = buttons->Count();
    const TXRenderTree& tree = project.RenderTree();
    for (TXPerfView* view : {tree.PerfView(), tree.PerfViewRender(), tree.PerfViewProgress()})
      graphFonts.push_back(view && view->BitmapFont() ? view->BitmapFont()->FontName : "");
    TKRTBaseSceneObject* overlays = project.RenderTree().OutShaderRender();
    for (int i = 0; i < overlays->GetChildCount(); ++i)
      if (auto* panel = dynamic_cast<TKRTDummyGuiControl*>(overlays->GetChild(i)))
        for (int j = 0; j < panel->GetChildCount(); ++j)
          if (auto* button = dynamic_cast<TXButton*>(panel->GetChild(j))) {
            made.push_back(button->Inherited);
            fading += button->FadeActive();
          }
  };
  EXPECT_EQ(RunOnSamples(options), 0);
  EXPECT_EQ(definitions, 3);
  EXPECT_EQ(made, (std::vector<std::string>{"sample.button", "sample.check", "sample.round"}));
  EXPECT_EQ(fading, 3);
  // The timing graphs draw their captions with the first font of the
  // resource's bitmap font list.
  EXPECT_EQ(graphFonts, (std::vector<std::string>{"Sans12", "Sans12", "Sans12"}));
}

// The mouse reaches the project only once the scene has been drawn; keys
// only in game input, where Print Screen (also with Alt) and Alt+F4 reach
// the game as keys 44 and 115 and the window stays. The screen saver stays
// off. A second paint changes nothing; in pmEdit keys take the window's own
// way, and Alt+F4 closes it.
TEST(MainWindow, InputReachesTheGameOnlyInGameInput) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  struct EarlyPress : IXIntroVideos {
    // Before the window shows: queued, and handled before the first paint.
    void Play(const std::string&) override { PushPress(37, 29, 0); }
  };
  options.roles.IntroVideos = [] { return std::make_unique<EarlyPress>(); };
  std::unique_ptr<LoopSteps> steps;
  TXProject* running = nullptr;
  uint32_t window = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    running = &project;
    window = WindowOf(project);
    EXPECT_EQ(project.Mode(), TXProjectMode::pmRun);
    EXPECT_NE(project.MouseDownX(), 37) << "a press before the first frame is dropped";
    EXPECT_FALSE(platform::ScreenSaverAllowed());
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        PushPress(41, 23, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT, window);
        steps->Next();
      },
      [&] {
        EXPECT_EQ(running->MouseDownX(), 41);
        EXPECT_EQ(running->MouseDownY(), 23);
        EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(44));
        EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(115));
        EXPECT_FALSE(platform::EventLoop().Terminated()) << "Alt+F4 in the game does not close the window";
        PushKey(SDL_KEYUP, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_F4, KMOD_LALT, window);
        steps->Next();
      },
      [&] {
        EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(44));
        EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(115));
        // A second paint does not switch the mode back nor load the map again.
        running->SetMode(TXProjectMode::pmEdit);
        running->Viewer().Form()->Invalidate();
        platform::EventLoop().ProcessMessages();
        EXPECT_EQ(running->Mode(), TXProjectMode::pmEdit);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, window);
        steps->Next();
      },
      [&] {
        EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(44)) << "in pmEdit the key does not reach the project";
        EXPECT_FALSE(platform::EventLoop().Terminated());
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT, window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 4u);
  EXPECT_NE(out.find("Frames drawn"), std::string::npos);
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// One click end to end: SDL button events pushed to the main window reach
// the project, the game manager, the GUI root and the sample panel's Dusk
// button, whose click state (the sample's GUI state machine, named by the
// resource's set-up file) writes the registers and blends the light; Ctrl+L
// runs the sample GUI's short-cut state. Over the button the pointer is the
// sample's hand cursor.
TEST(MainWindow, AClickOnTheSamplePanelsDuskButtonRunsTheGuiClickState) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  TXBaseControl* root = nullptr;
  TKRTBaseGuiControl* dusk = nullptr;
  TXCursorLayer* cursor = nullptr;
  uint32_t window = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    cursor = dynamic_cast<TXCursorLayer*>(project.CursorLayer());
    ASSERT_NE(cursor, nullptr);
    root = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->Visible()) << "the create state shows the GUI";
    dusk = root->TopLayer()->FindByPath("panel.dusk");
    ASSERT_NE(dusk, nullptr);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        const TRect& r = dusk->ScreenRect;
        PushMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
        PushPress((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
        steps->Next();
      },
      [&] {
        EXPECT_EQ(root->StateMachine().GetValueByName("Press"), "c");
        EXPECT_EQ(DMScriptInstance().CheckGuiHandle<TKRTBaseGuiControl>(
                      std::stoi(root->StateMachine().GetValueByName("ElementHandle"))),
                  dusk);
        // The sample GUI's short-cut.
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_L, KMOD_LCTRL, window);
        steps->Next();
      },
      [&] {
        // A frame has run since the pointer came over the button.
        EXPECT_EQ(cursor->CursorIndex(), 2) << "the hand";
        EXPECT_EQ(platform::ShownCursorSlot(), 2);
        EXPECT_NE(platform::CursorSlot(2), nullptr) << "the hand's system pointer";
        PushKey(SDL_KEYUP, SDL_SCANCODE_L, KMOD_LCTRL, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE, window);
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 3u);
  EXPECT_NE(out.find("GUI click dusk Status button Press c Double 0 Key LButton"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI short-cut light Key CTRL+L Press d"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI light blends to the next pattern"), std::string::npos);
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// The GUI built by the sample's script: a real click on the demo panel's
// Go button runs the button's press state, which reads the event and its
// sender, passes the event to the panel (whose state accepts it), queues a
// state for the next frame and a timed state that removes the panel half a
// second later; F5 builds the GUI again.
TEST(MainWindow, TheScriptBuiltGuiAnswersAClickWithEventDelayedAndTimedStates) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  TXBaseControl* root = nullptr;
  TKRTBaseGuiControl* go = nullptr;
  uint32_t window = 0;
  auto wait = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    steps->Next();
  };
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    root = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->TopLayer()->FindByPath("panel.dusk"), nullptr) << "the panel built by script";
    ASSERT_NE(root->TopLayer()->FindByPath("hint"), nullptr);
    go = root->TopLayer()->FindByPath("demo.go");
    ASSERT_NE(go, nullptr);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        const TRect& r = go->ScreenRect;
        PushMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
        PushPress((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
        steps->Next();
      },
      wait,
      wait,
      wait,
      wait,
      wait,
      [&] {
        EXPECT_EQ(root->TopLayer()->FindByPath("demo"), nullptr) << "removed by the timed state";
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_NONE, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_F5, KMOD_NONE, window);
        steps->Next();
      },
      wait,
      [&] {
        EXPECT_NE(root->TopLayer()->FindByPath("demo.go"), nullptr) << "built again";
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 9u);
  const std::vector<std::string> expected = {"GUI go geMouseDown sender go",
                                             "GUI go accepted by demo",
                                             "GUI go geMouseUp sender go",
                                             "GUI go geClick sender go",
                                             "GUI go: the delayed state",
                                             "GUI go: the timed state removes the demo panel",
                                             "GUI restart",
                                             "GUI destroyed",
                                             "GUI updated: 8 elements in the top layer"};
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << out;
    if (found != std::string::npos) at = found + line.size();
  }
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// The sample panel's name field and light list through SDL events: a
// click focuses the field, the keys type a name (a capital with Shift, a
// character outside the filter left out), a click drops the combo box
// down, and a click on its "Dusk" row runs the GUI's select state, which
// blends the light to that pattern.
TEST(MainWindow, TheSamplePanelTakesANameAndPicksDuskFromTheLightList) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);
  std::unique_ptr<LoopSteps> steps;
  TXBaseControl* root = nullptr;
  TXEditControl* name = nullptr;
  TXGuiComboBox* light = nullptr;
  uint32_t window = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    root = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    ASSERT_NE(root, nullptr);
    name = dynamic_cast<TXEditControl*>(root->TopLayer()->FindByPath("panel.name"));
    light = dynamic_cast<TXGuiComboBox*>(root->TopLayer()->FindByPath("panel.light"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->ListBox().IndexOfText("Dusk"), 1);
    steps->Next();
  };
  // A step that only lets the loop run a frame.
  auto idle = [&] { steps->Next(); };
  const std::vector<std::pair<SDL_Scancode, uint16_t>> keys = {{SDL_SCANCODE_A, KMOD_LSHIFT},
                                                               {SDL_SCANCODE_B, KMOD_NONE},
                                                               {SDL_SCANCODE_MINUS, KMOD_NONE},
                                                               {SDL_SCANCODE_1, KMOD_NONE}};
  std::vector<std::function<void()>> list;
  list.push_back([&] {
    const TRect& r = name->ScreenRect;
    PushPress((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
    steps->Next();
  });
  list.push_back(idle);
  // Each key down and up with frames between.
  for (const auto& [code, mod] : keys) {
    list.push_back([&, code = code, mod = mod] {
      if (mod) PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, mod, window);
      PushKey(SDL_KEYDOWN, code, mod, window);
      steps->Next();
    });
    list.push_back(idle);
    list.push_back([&, code = code, mod = mod] {
      PushKey(SDL_KEYUP, code, mod, window);
      if (mod) PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE, window);
      steps->Next();
    });
    list.push_back(idle);
  }
  list.push_back([&] {
    EXPECT_TRUE(name->IsFocused());
    EXPECT_EQ(name->Caption(), "Ab1");
    const TRect& r = light->ScreenRect;
    PushPress((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, window);
    steps->Next();
  });
  list.push_back(idle);
  list.push_back([&] {
    EXPECT_TRUE(light->IsDroppedDown());
    const TRect& r = light->ListBox().ScreenRect;
    PushPress((r.Left + r.Right) / 2, r.Top + light->ListBox().RowHeight() + 4, window);
    steps->Next();
  });
  list.push_back(idle);
  list.push_back([&] {
    EXPECT_FALSE(light->IsDroppedDown());
    EXPECT_EQ(light->ListBox().ItemIndex(), 1);
    PushWindowClose(window);
  });
  const size_t count = list.size();
  steps = std::make_unique<LoopSteps>(std::move(list));
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), count);
  EXPECT_NE(out.find("GUI select Dusk"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI light blends to Dusk"), std::string::npos) << out;
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

namespace {

// A sound manager that keeps its groups' pause states and the order they
// were paused in, and a record manager whose LAN and lobby states the test
// sets.
struct PauseJournalSound : IXSoundManager {
  static inline std::vector<std::string> paused;
  bool states[5] = {};
  bool HasGroupState(TKRTSoundVolumeGroup g, TKRTSoundPlayingMode m) const override {
    return m == TKRTSoundPlayingMode::spmPause && states[size_t(g)];
  }
  void SetGroupState(TKRTSoundVolumeGroup g, TKRTSoundPlayingMode m, bool on) override {
    if (m != TKRTSoundPlayingMode::spmPause) return;
    if (on && !states[size_t(g)]) paused.push_back(std::string(EnumToName(g)));
    states[size_t(g)] = on;
  }
};

struct SessionRecords : IXRecordManager {
  static inline uint8_t lan = 0;
  static inline bool lobby = false;
  uint8_t LanState() const override { return lan; }
  bool IsPublicServerMode() const override { return lobby; }
};

struct BackgroundRoles {
  BackgroundRoles() {
    // The engine's own classes first (they register once), so that the
    // start-up keeps these.
    RegisterEngineClasses();
    RegisterProjectObject("TXSoundManager", [] { return std::unique_ptr<TComponent>(new PauseJournalSound); });
    RegisterProjectObject("TXRecordManager", [] { return std::unique_ptr<TComponent>(new SessionRecords); });
    PauseJournalSound::paused.clear();
    SessionRecords::lan = 0;
    SessionRecords::lobby = false;
  }
  ~BackgroundRoles() {
    UnregisterProjectObject("TXSoundManager");
    UnregisterProjectObject("TXRecordManager");
  }
};

bool GroupPaused(TXProject& project, TKRTSoundVolumeGroup g) {
  return project.SoundManager().HasGroupState(g, TKRTSoundPlayingMode::spmPause);
}

}  // namespace

// Focus lost in a single-player game: the sound groups pause in the order
// music, ambient, SFX, voice, interface, and the clock stops; focus back:
// both come back, and a group that was paused before stays paused. With a
// LAN session or a lobby connection the game runs on.
// A stretch dragged over the sample map in the running program: Aldric's
// two groups picked, the Men's Move (a stretch-line command) chosen at one
// point, the right button pressed on the map, the pointer dragged along the
// screen and the button let go.
// During the drag the stretch brush shows both groups' places; the release
// writes the layout back into the groups and applies it: each group's state
// target is its place and its grid takes the laid columns, and the Move's
// state sends each group to its place.
TEST(MainWindow, ADragOverTheMapPreviewsTheFormationAndTheReleaseAppliesIt) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  TXProject* running = nullptr;
  TXFormationGroup *guard = nullptr, *archers = nullptr;
  TXStretchBrush* brush = nullptr;
  uint32_t window = 0;
  int32_t cx = 0, cy = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    running = &project;
    window = WindowOf(project);
    cx = project.Viewer().Form()->ClientWidth() / 2;
    cy = project.Viewer().Form()->ClientHeight() / 2 + 40;
    brush = dynamic_cast<TXStretchBrush*>(project.RenderTree().StretchBrush());
    ASSERT_NE(brush, nullptr) << "the render tree made the movement code's brush";
    EXPECT_FALSE(brush->Visible());
    EXPECT_EQ(brush->MatDefName, "stretchrect") << "the sample's setup";
    TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
    ASSERT_NE(aldric, nullptr);
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
    ASSERT_TRUE(guard && archers);
    TXGameManager& manager = project.GameManager();
    manager.SetPlayer(aldric);
    manager.PickedObjects().Add(guard);
    manager.PickedObjects().Add(archers);
    // The main menu in the middle of the view gives way, as a new game
    // makes it.
    auto* gui = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    ASSERT_NE(gui, nullptr);
    gui->RunState("MainMenuStart");
    PushMove(cx - 80, cy, window);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        // The picked groups' commands: the Men's Move takes a stretch line.
        TXGameManager& manager = running->GameManager();
        TXCmd* move = manager.GUICommands().FindCmd("Move");
        ASSERT_NE(move, nullptr);
        EXPECT_TRUE(move->NeedTargetStretchLine);
        manager.SetGUICommand(move);
        // The right press on the world starts the drag (the sample's glue).
        PushButton(SDL_MOUSEBUTTONDOWN, cx - 80, cy, SDL_BUTTON_RIGHT, window);
        steps->Next();
      },
      [&] {
        EXPECT_TRUE(running->GameManager().HasRequest(grStretch));
        PushMove(cx, cy, window);
        steps->Next();
      },
      [&] {
        PushMove(cx + 80, cy, window);
        steps->Next();
      },
      [&] { steps->Next(); },
      [&] {
        TXGameManager& manager = running->GameManager();
        EXPECT_TRUE(manager.IsStretchBrushMode());
        EXPECT_TRUE(brush->Visible()) << "shown while dragging";
        ASSERT_TRUE(brush->HasItems);
        EXPECT_EQ(brush->Items.size(), 2u);
        PushButton(SDL_MOUSEBUTTONUP, cx + 80, cy, SDL_BUTTON_RIGHT, window);
        steps->Next();
      },
      [&] { steps->Next(); },
      [&] {
        TXGameManager& manager = running->GameManager();
        EXPECT_FALSE(manager.HasRequest(grStretch));
        auto* drag = dynamic_cast<TXStretchGroupCollection*>(&manager.UserStretchGroups());
        ASSERT_NE(drag, nullptr);
        EXPECT_TRUE(drag->Completed);
        for (TXFormationGroup* group : {guard, archers}) {
          SCOPED_TRACE(group->Name);
          const int32_t i = drag->IndexOfGroup(group);
          ASSERT_GE(i, 0);
          const TXStretchGroupInfo& record = drag->Items[size_t(i)];
          EXPECT_EQ(group->StretchPosition.x, record.TargetPosition.x) << "written back";
          EXPECT_EQ(group->StateTargetPosition.x, record.TargetPosition.x) << "applied";
          EXPECT_EQ(group->StateTargetPosition.z, record.TargetPosition.z);
          EXPECT_EQ(group->GameObjectsGrid().GridCols(), record.Cols);
          // The Move run on the group (the sample's groups.txt) sends it
          // there: its formation lies at the place, each member's track
          // ends round it.
          EXPECT_NEAR(group->FormationPosition.x, record.TargetPosition.x, 1e-3) << "sent to its place";
          EXPECT_NEAR(group->FormationPosition.z, record.TargetPosition.z, 1e-3);
          EXPECT_EQ(group->GetStateMachine()->GetCurrentStateName(), "Idle");
          for (TXGameObject* member : group->GameObjects()) {
            auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
            ASSERT_TRUE(track && track->GetPointCount() > 0);
            const TVec3f end = track->GetPoint(track->GetPointCount() - 1);
            EXPECT_LT(std::hypot(end.x - record.TargetPosition.x, end.z - record.TargetPosition.z), 4);
          }
        }
        // Both face away from the dragged line's rear side.
        EXPECT_NEAR(guard->StateTargetArrowAngle, archers->StateTargetArrowAngle, 1e-3f);
        EXPECT_TRUE(brush->Fading || !brush->Visible()) << "the end of the drag hides it";
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 7u);
  if (HasFailure()) std::printf("%s\n", out.c_str());
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

TEST(MainWindow, TheGamePausesInTheBackgroundUnlessOthersPlayWithIt) {
  BackgroundRoles roles;
  StartupOptions options = SampleOptions(5000);
  std::unique_ptr<LoopSteps> steps;
  TXProject* game = nullptr;
  uint32_t window = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    game = &project;
    window = WindowOf(project);
    project.SoundManager().SetGroupState(TKRTSoundVolumeGroup::svgVoice, TKRTSoundPlayingMode::spmPause, true);
    PauseJournalSound::paused.clear();
    PushFocus(false, window);
    steps->Next();
  };
  const std::vector<std::string> order = {"svgMusic", "svgAmbient", "svgSFX", "svgInterface"};
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        EXPECT_FALSE(game->Cadencer().Enabled());
        EXPECT_EQ(PauseJournalSound::paused, order) << "svgVoice was paused already";
        EXPECT_FALSE(game->Viewer().Form()->Minimized()) << "a window is not minimised";
        PushFocus(true, window);
        steps->Next();
      },
      [&] {
        EXPECT_TRUE(game->Cadencer().Enabled());
        for (TKRTSoundVolumeGroup g : {TKRTSoundVolumeGroup::svgMusic, TKRTSoundVolumeGroup::svgAmbient,
                                       TKRTSoundVolumeGroup::svgSFX, TKRTSoundVolumeGroup::svgInterface})
          EXPECT_FALSE(GroupPaused(*game, g)) << EnumToName(g);
        EXPECT_TRUE(GroupPaused(*game, TKRTSoundVolumeGroup::svgVoice));
        PauseJournalSound::paused.clear();
        SessionRecords::lan = 2;  // hosting a LAN game
        PushFocus(false, window);
        steps->Next();
      },
      [&] {
        EXPECT_TRUE(game->Cadencer().Enabled());
        PushFocus(true, window);
        SessionRecords::lan = 0;
        SessionRecords::lobby = true;
        PushFocus(false, window);
        steps->Next();
      },
      [&] {
        EXPECT_TRUE(game->Cadencer().Enabled());
        EXPECT_TRUE(PauseJournalSound::paused.empty());
        PushFocus(true, window);
        game->NeededClose = true;
      },
  });
  EXPECT_EQ(RunOnSamples(options), 0);
  EXPECT_EQ(steps->Done(), 4u);
  steps.reset();
}

// Full screen in a display mode of its own: focus lost gives the desktop
// its mode back and minimises the window; focus back sets the mode again
// and restores the window. The save folder's copy of the resource file
// asks for full screen.
TEST(MainWindow, FullScreenGivesTheDesktopBackInTheBackground) {
  BackgroundRoles roles;
  std::vector<std::string> display;
  TDisplayModeSource source;
  const std::vector<platform::TDisplayMode> modes = {{1024, 768, 32, 60}, {800, 600, 32, 60}};
  source.Enumerate = [modes](int32_t i, platform::TDisplayMode& m) {
    if (i < 0 || size_t(i) >= modes.size()) return false;
    m = modes[size_t(i)];
    return true;
  };
  source.Test = [](const platform::TDisplayMode& m) { return m.Width != 42; };
  source.Desktop = [] { return platform::TDisplayMode{1024, 768, 32, 60}; };
  source.Change = [&display](const platform::TDisplayMode& m) {
    display.push_back("change " + std::to_string(m.Width) + " x " + std::to_string(m.Height));
    return true;
  };
  source.Restore = [&display] { display.push_back("desktop"); };
  UseDisplayModeSource(source);
  std::string resource = ReadWholeFile(kSamples + "data/resources/sample.res");
  const size_t at = resource.find("DisplayMode = dmWindow");
  ASSERT_NE(at, std::string::npos);
  resource.replace(at, 22, "DisplayMode = dmfullscreen");
  WriteWholeFile(GetSaveDirectory() + "sample.res", resource);

  StartupOptions options = SampleOptions(5000);
  std::unique_ptr<LoopSteps> steps;
  TXProject* game = nullptr;
  uint32_t window = 0;
  int32_t small = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    game = &project;
    window = WindowOf(project);
    EXPECT_EQ(project.Viewer().ViewerMode(), TXViewerMode::vmFullScreen);
    small = FindVideoMode(800, 600, 32, 0);
    ASSERT_GT(small, 0);
    project.Viewer().FullScreenViewer().ApplyScreenMode(small);
    ASSERT_TRUE(project.Viewer().FullScreenViewer().SwitchedResolution());
    display.clear();
    PushFocus(false, window);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        EXPECT_EQ(display, std::vector<std::string>{"desktop"});
        EXPECT_FALSE(game->Viewer().FullScreenViewer().SwitchedResolution());
        EXPECT_TRUE(game->Viewer().Form()->Minimized());
        EXPECT_FALSE(game->Cadencer().Enabled());
        display.clear();
        PushFocus(true, window);
        steps->Next();
      },
      [&] {
        EXPECT_EQ(display, std::vector<std::string>{"change 800 x 600"});
        EXPECT_EQ(game->Viewer().FullScreenViewer().ScreenMode(), small);
        EXPECT_FALSE(game->Viewer().Form()->Minimized());
        EXPECT_TRUE(game->Cadencer().Enabled());
        game->NeededClose = true;
      },
  });
  EXPECT_EQ(RunOnSamples(options), 0);
  EXPECT_EQ(steps->Done(), 2u);
  steps.reset();
  UseDisplayModeSource({});
  fs::remove(GetSaveDirectory() + "sample.res");
}

namespace {

// The program's main block in this process; the current folder and the
// program folder are put back afterwards.
int RunEngineIn(const StartupOptions& options, std::string* out = nullptr) {
  InFolder back(fs::current_path());
  testing::internal::CaptureStdout();
  const int code = RunEngine(options);
  const std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  platform::SetProgramFolder("");
  ResetSaveDirectoryCache();
  LogSettings().LogFileEnabled = false;
  CloseLogFile();
  return code;
}

// True when another open of the file could take the lock now.
bool LockFree(const std::string& path) {
  platform::TInstanceLock::TResult result;
  return platform::TInstanceLock::TryAcquire(path, result) != nullptr;
}

// A sound manager that says, when the project frees it, whether the
// archives and the lock are still there.
struct EndWatch : IXSoundManager {
  static inline std::string lock;
  static inline std::vector<std::string> ends;
  ~EndWatch() override {
    ends.push_back(std::string("project freed: archives ") + (ApplicationFileIO() ? "mounted" : "gone") + ", lock " +
                   (LockFree(lock) ? "free" : "held"));
  }
};

}  // namespace

// A second copy shows "Can not be run twice" once, captioned "Warning"
// with one OK button, and ends: it does not enter the game folder, mount an
// archive or write a log.
TEST(StartUp, ASecondCopyEndsAtOnce) {
  GameFolder game;
  platform::TInstanceLock::TResult result;
  std::unique_ptr<platform::TInstanceLock> first = platform::TInstanceLock::TryAcquire(StartUpLockFile(), result);
  ASSERT_TRUE(first);
  ScriptedMessages messages;
  StartupOptions options;
  options.gameFolder = game.Path();
  const fs::path before = fs::current_path();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunEngineIn(options), kExitRunning);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Can not be run twice"), std::string::npos) << err;
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Text, "Can not be run twice");
  EXPECT_EQ(messages.shown[0].Caption, "Warning");
  EXPECT_EQ(messages.shown[0].Buttons, std::vector<platform::TModalResult>{platform::TModalResult::mrOk});
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(ApplicationFileIO(), nullptr);
  EXPECT_FALSE(fs::exists(game.folder / "log"));
}

// The archives directly in the game folder are mounted in name order
// ignoring case (a.pak, B.pak, sample.pak; not the one in a subfolder), so
// that B.pak wins a name both hold; the window is titled from the sample
// archive's locale table, at 1280 x 768 limited to the screen. A restart
// then ends in this order: the loop, the archives, the project, the lock,
// and the new copy, started with no arguments, finds the lock free.
TEST(StartUp, ArchivesMountInNameOrderAndARestartFindsTheLockFree) {
  GameFolder game;
  using engine::test::WritePak;
  WritePak(game.folder / "B.pak", {{".\\data\\which.txt", "B"}});
  WritePak(game.folder / "a.pak", {{".\\data\\which.txt", "a"}, {".\\data\\only-a.txt", "a"}});
  fs::create_directory(game.folder / "sub");
  WritePak(game.folder / "sub/c.pak", {{".\\data\\which.txt", "c"}, {".\\data\\only-c.txt", "c"}});
  // The new copy: a script that says whether the lock is free and how many
  // arguments it got.
  const std::string lockFile = StartUpLockFile(), marker = game.folder / "restarted";
  WriteWholeFile(game.folder / "restart.sh",
                 "#!/bin/sh\nflock -n -E 7 '" + lockFile + "' true\necho \"$? $#\" > '" + marker + "'\n");
  fs::permissions(game.folder / "restart.sh", fs::perms::owner_all);

  EndWatch::ends.clear();
  EndWatch::lock = lockFile;
  RegisterEngineClasses();  // first, so that the start-up keeps the watch
  RegisterProjectObject("TXSoundManager", [] { return std::unique_ptr<TComponent>(new EndWatch); });

  StartupOptions options;
  options.gameFolder = game.Path();
  options.programFile = game.folder / "restart.sh";
  options.quitAfterFrames = 5000;
  int32_t screenWidth = 0, screenHeight = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    TKRTApplicationFileIO* io = ApplicationFileIO();
    ASSERT_NE(io, nullptr);
    std::vector<std::string> mounted;
    for (int i = 0; i < io->PakCollection().Count(); ++i)
      mounted.push_back(ExtractFileName(io->PakCollection().GetPak(i)->FileName()));
    EXPECT_EQ(mounted, (std::vector<std::string>{"a.pak", "B.pak", "sample.pak"}));
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"data\\which.txt", "B"},
                                     {"data\\only-a.txt", "a"},
                                     {"data\\only-c.txt", ""}}) {
      std::unique_ptr<TStream> s = CreateFileStream(name);
      std::string read;
      if (s) {
        read.resize(size_t(s->Size()));
        s->ReadBuffer(read.data(), int64_t(read.size()));
      }
      EXPECT_EQ(read, text) << name;
    }
    EXPECT_FALSE(LockFree(lockFile));
    platform::TPlatformWindow& window = *project.Viewer().Form();
    EXPECT_EQ(window.Caption().rfind("Ulmar sample", 0), 0u) << window.Caption();
    screenWidth = ScreenWidth();
    screenHeight = ScreenHeight();
    EXPECT_EQ(window.ClientWidth(), std::min(1280, screenWidth));
    EXPECT_EQ(window.ClientHeight(), std::min(768, screenHeight));
    EXPECT_TRUE(window.Bordered());
    project.RestartApplication();
  };
  std::string out;
  EXPECT_EQ(RunEngineIn(options, &out), 0);
  UnregisterProjectObject("TXSoundManager");
  EXPECT_GT(screenWidth, 0);
  EXPECT_NE(out.find("Frames drawn"), std::string::npos);
  EXPECT_LT(out.find("Frames drawn"), out.find("Starting the engine again")) << out;
  EXPECT_EQ(EndWatch::ends, std::vector<std::string>{"project freed: archives gone, lock held"});
  EXPECT_EQ(ApplicationFileIO(), nullptr);
  EXPECT_FALSE(RestartRequested());
  for (int i = 0; i < 1000 && ReadWholeFile(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadWholeFile(marker), "0 0\n") << "the lock is free and no argument is passed";
}

// The window's caption is the wide table's "CORE.APP.TITLE" when it has
// one, before the locale table's.
TEST(MainWindow, TheWideTablesTitleComesFirst) {
  TempFolder game;
  // The samples' data, with copies of the resources and locale tables this
  // test changes.
  fs::create_directory(game / "data");
  fs::create_directory_symlink(kSamples + "data", game / "sample-data");  // where the links below lead
  for (const fs::directory_entry& entry : fs::directory_iterator(kSamples + "data")) {
    const std::string name = entry.path().filename().string();
    if (name == "resources" || name == "locale")
      fs::copy(entry.path(), game / ("data/" + name), fs::copy_options::recursive);
    else
      fs::create_directory_symlink(entry.path(), game / ("data/" + name));
  }
  fs::copy_file(kSamples + "sample.pak", game / "sample.pak");
  // A wide table: int32 count, then per text its length in UTF-16 units and
  // the units of "key=text".
  const std::u16string line = u"CORE.APP.TITLE=\u0423\u043b\u043c\u0430\u0440";
  std::string table;
  for (uint32_t v : {1u, uint32_t(line.size())})
    for (int i = 0; i < 4; ++i) table += char(v >> (8 * i));
  for (char16_t unit : line) table += {char(unit & 0xFF), char(unit >> 8)};
  WriteWholeFile(game / "data/locale/title.wtb", table);
  std::string resource = ReadWholeFile(game / "data/resources/sample.res");
  const size_t at = resource.find("locale\\wide.wtb");
  ASSERT_NE(at, std::string::npos);
  resource.replace(at, 15, "locale\\title.wtb");
  WriteWholeFile(game / "data/resources/sample.res", resource);

  InFolder in(game.Path());
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(game.Path(), false);
  StartupOptions options = SampleOptions(1);
  options.gameFolder = game.Path();
  std::string caption;
  options.OnFirstPaint = [&](TXProject& project) { caption = project.Viewer().Form()->Caption(); };
  EXPECT_EQ(RunProgramCapturing(options).code, 0);
  EXPECT_EQ(caption.rfind("\xd0\xa3\xd0\xbb\xd0\xbc\xd0\xb0\xd1\x80", 0), 0u) << caption;
}

// The view is the project's main camera: the map's start flies it over the
// map, and F7 and F8 stop the flight and glide it to the sample's named
// views "Keep" and "Grove".
TEST(MainWindow, TheSamplesViewIsTheMainCameraThatF6ToF8GlideToNamedViews) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  uint32_t window = 0;
  TXProject* shown = nullptr;
  TXCamera* camera = nullptr;
  bool viewIsMain = false, flying = false;
  struct Glide {
    bool moving = false, flying = true;
    TVec3f end{};
  };
  std::vector<Glide> glides;
  auto press = [&](SDL_Scancode key) {
    PushKey(SDL_KEYDOWN, key, KMOD_NONE, window);
    PushKey(SDL_KEYUP, key, KMOD_NONE, window);
    steps->Next();
  };
  auto glide = [&] {
    TXCameraTrackList* tracks = shown->CameraTrackList();
    glides.push_back({camera->MoveToPosition(), tracks && tracks->Enabled, camera->MoveEndTarget});
  };
  options.OnFirstPaint = [&](TXProject& project) {
    shown = &project;
    window = WindowOf(project);
    auto* cameras = dynamic_cast<TXCameraList*>(project.CameraList());
    camera = cameras ? cameras->Camera() : nullptr;
    viewIsMain = camera && project.Viewer().Camera() == camera;
    TXCameraTrackList* tracks = project.CameraTrackList();
    const TXCameraTrack* flight = tracks ? tracks->TrackAt(tracks->CurrentTrackIndex()) : nullptr;
    flying = tracks && tracks->Enabled && flight && flight->MovementMode() == TXMovementMode::mmDoTrackOnce;
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] { press(SDL_SCANCODE_F7); },
      [&] {
        glide();
        press(SDL_SCANCODE_F8);
      },
      [&] {
        glide();
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 3u);
  EXPECT_TRUE(viewIsMain);
  EXPECT_TRUE(flying) << "the map's start flies the fly-over";
  ASSERT_EQ(glides.size(), 2u);
  const TVec3f ends[] = {{0, 0.5f, -12}, {8, 0.5f, -5}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(glides[i].moving) << i;
    EXPECT_FALSE(glides[i].flying) << i;
    EXPECT_NEAR(glides[i].end.x, ends[i].x, 1e-4f) << i;
    EXPECT_NEAR(glides[i].end.y, ends[i].y, 1e-4f) << i;
    EXPECT_NEAR(glides[i].end.z, ends[i].z, 1e-4f) << i;
  }
  EXPECT_NE(out.find("GUI camera view Keep"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI camera view Grove"), std::string::npos) << out;
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// The sample's F2 saves the game as the profile's quick save and F3 loads
// it again: the load is the project's request, served at the end of the
// next frame step. Both say so in the profile's language (English unless
// the profile names another).
TEST(MainWindow, TheSamplesF2AndF3SaveAndLoadTheQuickSave) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  uint32_t window = 0;
  TXProject* running = nullptr;
  std::string savePath, loaded;
  bool saved = false;
  auto press = [&](SDL_Scancode key) {
    PushKey(SDL_KEYDOWN, key, KMOD_NONE, window);
    PushKey(SDL_KEYUP, key, KMOD_NONE, window);
  };
  // Polls once a message round until the condition holds (or 500 rounds
  // went by), then takes the next step.
  int waited = 0;
  std::function<bool()> condition;
  constexpr uint32_t kPoll = platform::WM_USER + 88;
  platform::TWindowHandle poller = platform::AllocateHWnd([&](platform::TMessage& m) {
    if (m.Msg != kPoll) return;
    if (!condition() && ++waited < 500) {
      platform::PostMessage(poller, kPoll);
    } else {
      waited = 0;
      steps->Next();
    }
  });
  auto waitFor = [&](std::function<bool()> c) {
    condition = std::move(c);
    platform::PostMessage(poller, kPoll);
  };
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    running = &project;
    savePath = platform::ResolvePath(project.UserProfile().SaveFilePath("quick"));
    std::error_code error;
    std::filesystem::remove(savePath, error);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        press(SDL_SCANCODE_F2);
        waitFor([&] { return std::filesystem::is_regular_file(savePath); });
      },
      [&] {
        saved = std::filesystem::is_regular_file(savePath);
        press(SDL_SCANCODE_F3);
        waitFor([&] { return running->FileNameGameMap.find("quick.map") != std::string::npos; });
      },
      [&] {
        loaded = running->FileNameGameMap;
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  platform::DeallocateHWnd(poller);
  EXPECT_EQ(steps->Done(), 3u);
  EXPECT_TRUE(saved) << savePath;
  EXPECT_NE(loaded.find("quick.map"), std::string::npos) << loaded;
  EXPECT_NE(out.find("GUI quick save: Quick save written"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI quick load: Loading the quick save"), std::string::npos) << out;
  std::error_code error;
  std::filesystem::remove(savePath, error);
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// The sample's F9 runs its Debug state, debug-compiled with a breakpoint on
// its first line: the debugger stops there, the main window taking no
// input, and a Step Over goes to the next statement; F10 shows the frame
// steps' timing table.
TEST(MainWindow, TheSamplesF9StopsItsDebugStateAndF10ShowsTheFrameTiming) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  auto debugger = std::make_shared<TFormScriptDebugger>();
  SetScriptDebugger(debugger);
  std::vector<int32_t> stops;
  std::string caption;
  bool mainEnabled = true;
  std::vector<std::string> watched;
  debugger->OnWait = [&](TFormScriptDebugger& d) {
    stops.push_back(d.Watcher->Line);
    if (stops.size() == 1) {
      caption = d.Caption();
      mainEnabled = platform::FindMainWindow() && platform::FindMainWindow()->Enabled();
      d.AddWatch("sum");
      d.ActionDebugStepOver();
    } else {
      for (const TWatchEntry& e : d.WatchList) watched.push_back(e.Text);
      d.ActionDebugRun();
    }
  };
  std::unique_ptr<LoopSteps> steps;
  uint32_t window = 0;
  auto press = [&](SDL_Scancode key) {
    PushKey(SDL_KEYDOWN, key, KMOD_NONE, window);
    PushKey(SDL_KEYUP, key, KMOD_NONE, window);
    steps->Next();
  };
  // Polls once a message round until the report shows, then closes.
  int waited = 0;
  constexpr uint32_t kPoll = platform::WM_USER + 87;
  platform::TWindowHandle poller = platform::AllocateHWnd([&](platform::TMessage& m) {
    if (m.Msg != kPoll) return;
    TToolWindow* report = ProfilerManager().ReportForm();
    if ((!report || !report->Visible()) && ++waited < 500)
      platform::PostMessage(poller, kPoll);
    else
      PushWindowClose(window);
  });
  auto waitForReport = [&] { platform::PostMessage(poller, kPoll); };
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] { press(SDL_SCANCODE_F9); },
      [&] { steps->Next(); },
      [&] { press(SDL_SCANCODE_F10); },
      [&] { waitForReport(); },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  platform::DeallocateHWnd(poller);
  SetScriptDebugger(nullptr);
  EXPECT_EQ(steps->Done(), 4u);
  ASSERT_GE(stops.size(), 2u);
  EXPECT_EQ(stops[0], 0);
  EXPECT_GT(stops[1], 0);
  EXPECT_EQ(caption.rfind("Script Debuger: State = Debug  Prog = ", 0), 0u) << caption;
  EXPECT_FALSE(mainEnabled);
  EXPECT_EQ(watched.size(), 1u);
  EXPECT_NE(out.find("GUI debug: sum 15"), std::string::npos) << out;
  ASSERT_NE(ProfilerManager().ReportForm(), nullptr);
  EXPECT_TRUE(ProfilerManager().ReportForm()->Visible());
  const auto rows = ProfilerManager().ReportRows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1][1], "Frame step");
  EXPECT_GT(std::stoi(rows[1][6]), 0);
  ProfilerManager().ReportForm()->Hide();
  steps.reset();
  TKRTKeyboard::ResetKeys();
}

// The sample GUI's Ctrl+D in the running program: each press runs its Dusk
// state once (the system's auto-repeat of the held key does not), and the
// light blends to Dusk; PgDn, a repeat short-cut, scrolls the sample panel
// on from its press.
TEST(MainWindow, TheSamplesCtrlDBlendsTheLightToDuskOncePerPress) {
  TKRTKeyboard::ResetKeys();
  StartupOptions options = SampleOptions(5000);  // a net: the test closes it
  std::unique_ptr<LoopSteps> steps;
  uint32_t window = 0;
  TXBaseControl* root = nullptr;
  options.OnFirstPaint = [&](TXProject& project) {
    window = WindowOf(project);
    root = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->FindShortCut("dusk"), nullptr) << "registered by the create state";
    steps->Next();
  };
  steps = std::make_unique<LoopSteps>(std::vector<std::function<void()>>{
      [&] {
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_D, KMOD_LCTRL, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_D, KMOD_LCTRL, window);  // auto-repeat
        steps->Next();
      },
      [&] {
        EXPECT_TRUE(root->FindShortCut("dusk")->Down);
        PushKey(SDL_KEYUP, SDL_SCANCODE_D, KMOD_LCTRL, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, window);
        steps->Next();
      },
      [&] {
        PushKey(SDL_KEYUP, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL, window);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_D, KMOD_LCTRL, window);
        steps->Next();
      },
      [&] {
        PushKey(SDL_KEYUP, SDL_SCANCODE_D, KMOD_LCTRL, window);
        PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE, window);
        PushWindowClose(window);
      },
  });
  std::string out;
  EXPECT_EQ(RunOnSamples(options, &out), 0);
  EXPECT_EQ(steps->Done(), 4u);
  size_t presses = 0;
  for (size_t at = 0; (at = out.find("GUI short-cut dusk Key CTRL+D Press d", at)) != std::string::npos; ++at)
    ++presses;
  EXPECT_EQ(presses, 2u) << out;
  EXPECT_NE(out.find("GUI light blends to Dusk"), std::string::npos) << out;
  EXPECT_NE(out.find("GUI scroll pagedown Press r to 10%"), std::string::npos) << out;
  steps.reset();
  TKRTKeyboard::ResetKeys();
}
