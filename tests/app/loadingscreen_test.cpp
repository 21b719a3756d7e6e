// The sample's loading screen: the resource configuration loads the list of
// screens and gives the map its load and save screens; loading the sample
// map (every class of the program registered, an off-screen OpenGL window)
// shows the load screen full-screen with the stages of a map load (65, 25,
// 5, 5): its bar only ever grows and ends full, a picture and a hint are
// chosen, every frame drawn meanwhile holds only the screen, and the screen
// is hidden again afterwards. The program's start map load draws frames of
// the screen before the map appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_fixture.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "environment/rendertree.h"
#include "gui/guiresources.h"
#include "gui/progress/progressbar.h"
#include "gui/progress/progressbarcollection.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/images/bitmap32.h"
#include "samplegame/samplemap.h"
#include "scene/gui/guiimage.h"
#include "scene/sceneclasses.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

using engine::test::InFolder;
using engine::test::kSamples;
using engine::test::RunProgramCapturing;

namespace {

// The pixels of a snapshot that pass a test of (x, y, RGBA).
template <class Test>
int32_t CountPixels(const TKRTBitmap32& shot, Test test) {
  int32_t count = 0;
  for (int32_t y = 0; y < shot.Height(); ++y)
    for (int32_t x = 0; x < shot.Width(); ++x)
      if (test(x, y, shot.Data() + (size_t(y) * size_t(shot.Width()) + size_t(x)) * 4)) ++count;
  return count;
}

// The screen's night blue (0.04, 0.05, 0.1).
bool NightBlue(const uint8_t* p) {
  return std::abs(p[0] - 10) <= 3 && std::abs(p[1] - 13) <= 3 && std::abs(p[2] - 26) <= 3;
}
// The bar's gold (and whatever of the picture is as gold: it stays).
bool BarGold(const uint8_t* p) { return p[0] > 130 && p[1] > 90 && p[2] < 70 && p[0] > p[1] && p[1] > p[2]; }

// What a frame drawn at a stage report holds: the pixels of the band along
// its edges, those of it in night blue, and the gold ones.
struct Shot {
  int32_t band = 0, nightBlue = 0, gold = 0;
};

// The loading screen with a note, at every stage report of the project, of
// its bar's width, whether it showed full-screen and, when the view can be
// drawn (not while the map's geometry is built with the context current),
// of the frame drawn then.
class NotedScreen : public TXProgressBar {
 public:
  ENGINE_SCENE_OBJECT(NotedScreen)
  using TXProgressBar::TXProgressBar;
  static inline std::vector<int32_t> widths;
  static inline std::vector<bool> fullScreen;
  static inline std::vector<Shot> shots;
  bool SetStepPercent(int32_t step, int32_t percent) override {
    const bool changed = TXProgressBar::SetStepPercent(step, percent);
    if (TKRTBaseGuiControl* bar = FindByPath("panel.bar")) widths.push_back(bar->Width);
    fullScreen.push_back(Visible() && FullScreen());
    TKRTSceneBuffer* buffer = Project ? Project->Viewer().Buffer() : nullptr;
    if (changed && buffer && buffer->RenderingContext() && !buffer->RenderingContext()->IsCurrent()) {
      const std::unique_ptr<TKRTBitmap32> frame = buffer->CreateSnapshot();
      const int32_t w = frame->Width(), h = frame->Height();
      const auto inBand = [&](int32_t x, int32_t y) {
        return x < w / 10 || x >= w * 9 / 10 || y < h / 10 || y >= h * 9 / 10;
      };
      Shot shot;
      shot.band = CountPixels(*frame, [&](int32_t x, int32_t y, const uint8_t*) { return inBand(x, y); });
      shot.nightBlue =
          CountPixels(*frame, [&](int32_t x, int32_t y, const uint8_t* p) { return inBand(x, y) && NightBlue(p); });
      shot.gold = CountPixels(*frame, [](int32_t, int32_t, const uint8_t* p) { return BarGold(p); });
      shots.push_back(shot);
    }
    return changed;
  }
};

// The render tree makes the noting screen in the loading screen's place for
// a while.
struct NotingScreens {
  NotingScreens() {
    RegisterSceneObjectClass("TXProgressBar", &NotedScreen::NewObject);
    NotedScreen::widths.clear();
    NotedScreen::fullScreen.clear();
    NotedScreen::shots.clear();
  }
  ~NotingScreens() { RegisterSceneObjectClass<TXProgressBar>(); }
};

const std::set<std::string> kHints = {"Hint: keep your army together on the march.",
                                      "Hint: castles on high ground see further.",
                                      "Hint: roads speed every group that follows them."};

std::string MaterialOf(TKRTBaseGuiControl* control) {
  auto* image = dynamic_cast<TKRTImageGuiControl*>(control);
  return image ? image->GetMaterialName() : "(no image)";
}

std::string CaptionOf(TKRTBaseGuiControl* control) {
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(control);
  return text ? text->Caption() : "(no text)";
}

}  // namespace

TEST(LoadingScreen, TheSampleMapLoadShowsTheLoadScreenFillingUp) {
  InFolder in(kSamples);
  samplegame::RegisterEngineClasses();
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(kSamples, false);
  NotingScreens noting;
  std::unique_ptr<platform::GLWindow> gl = platform::GLWindow::Create("loading screen", 320, 240, true);
  ASSERT_TRUE(gl);
  platform::TPlatformWindow window(*gl, false);
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, &window, &window, TXViewerMode::vmWindow, samplegame::kProjectFile);
  TXGuiResources* gui = ResourceGuiResources(project->Resource());
  ASSERT_NE(gui, nullptr);
  const TXProgressBarCollection& list = gui->ProgressBarCollection();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetName(0), "load");
  EXPECT_EQ(list.GetName(1), "save");
  EXPECT_EQ(project->Map().PBarActiveLoadIndex, 0);
  EXPECT_EQ(project->Map().PBarActiveSaveIndex, 1);
  auto* screen = dynamic_cast<NotedScreen*>(project->RenderTree().ProgressBar());
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->IsLoaded());

  ASSERT_TRUE(project->LoadGameMapFile(samplegame::kSampleMapFile, "", false));
  EXPECT_EQ(project->Map().UniqueId, "UIDSampleMap");
  // The load screen was read: its picture, panel and hint behaviours, and
  // the stages of a map load, every one of them done.
  EXPECT_TRUE(screen->IsLoaded());
  EXPECT_TRUE(screen->FullScreen());
  EXPECT_EQ(screen->Behaviours().size(), 3u);
  std::vector<int32_t> weights, values;
  for (const auto& stage : screen->Stages()) {
    weights.push_back(stage.Weight);
    values.push_back(stage.Value);
  }
  EXPECT_EQ(weights, (std::vector<int32_t>{65, 25, 5, 5}));
  EXPECT_EQ(values, (std::vector<int32_t>{100, 100, 100, 100}));
  // The bar grew with the reports and ended full; the screen showed
  // full-screen at every one.
  ASSERT_GE(NotedScreen::widths.size(), 4u);
  for (size_t i = 1; i < NotedScreen::widths.size(); ++i)
    EXPECT_GE(NotedScreen::widths[i], NotedScreen::widths[i - 1]) << "report " << i;
  EXPECT_LT(NotedScreen::widths.front(), 384);
  EXPECT_EQ(NotedScreen::widths.back(), 384);
  EXPECT_EQ(std::count(NotedScreen::fullScreen.begin(), NotedScreen::fullScreen.end(), false), 0);
  // Every frame drawn meanwhile held only the screen: the band along its
  // edges all night blue, and more of the gold bar from frame to frame.
  const std::vector<Shot>& shots = NotedScreen::shots;
  ASSERT_GE(shots.size(), 2u);
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_GT(shots[i].band, 0) << "frame " << i;
    EXPECT_EQ(shots[i].nightBlue, shots[i].band) << "frame " << i;
    if (i > 0) {
      EXPECT_GE(shots[i].gold, shots[i - 1].gold) << "frame " << i;
    }
  }
  EXPECT_GT(shots.back().gold, shots.front().gold);
  // One of the pictures, one of the hints (localised from its key) and the
  // title with the game's name.
  const std::string picture = MaterialOf(screen->FindByPath("picture"));
  EXPECT_TRUE(picture == "loading_1" || picture == "loading_2") << picture;
  EXPECT_EQ(kHints.count(CaptionOf(screen->FindByPath("hint"))), 1u) << CaptionOf(screen->FindByPath("hint"));
  EXPECT_EQ(CaptionOf(screen->FindByPath("title")), "Loading Ulmar");
  // Hidden when the load ended: the view is the map's again.
  EXPECT_FALSE(screen->Visible());
  EXPECT_EQ(screen->ShowCount, 0);
  const std::unique_ptr<TKRTBitmap32> after = project->Viewer().Buffer()->CreateSnapshot();
  EXPECT_LT(CountPixels(*after, [](int32_t, int32_t, const uint8_t* p) { return NightBlue(p); }),
            after->Width() * after->Height() / 2);
}

// The program's first paint loads the start map, drawing frames of the load
// screen (the frames counted before the first paint's end are the load's),
// then builds the sample scene.
TEST(LoadingScreen, TheProgramShowsItWhileTheStartMapLoads) {
  InFolder in(kSamples);
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(kSamples, false);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 2;
  bool firstPaint = false;
  options.OnFirstPaint = [&](TXProject& project) {
    firstPaint = true;
    EXPECT_GE(project.Viewer().FrameCount(), 2);
    auto* screen = dynamic_cast<TXProgressBar*>(project.RenderTree().ProgressBar());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->IsLoaded());
    EXPECT_EQ(screen->TotalPercent(), 100);
    EXPECT_EQ(kHints.count(CaptionOf(screen->FindByPath("hint"))), 1u) << CaptionOf(screen->FindByPath("hint"));
    EXPECT_FALSE(screen->Visible());
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(firstPaint);
  // Failures inside the first paint went to the captured output.
  EXPECT_EQ(out.find("Failure"), std::string::npos) << out;
}
