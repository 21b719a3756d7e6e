// The intro video player, its play list and its window, on clips written
// here with libavcodec: the play clock, the states, the layout, decoded
// pictures, the list's order, skips and ends, and pixels of the window's
// frames through Mesa.
#include "app/video/videoplayer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/pak_writer.h"
#include "../../support/temp_folder.h"
#include "../app_fixture.h"
#include "app/introvideos.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "platform/videofile.h"
#include "platform/window.h"

namespace engine::app {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteWholeFile;

constexpr uint32_t kRed = 0xD02020, kBlue = 0x2040D0, kGreen = 0x20C040;

// A clip of one colour per frame (colours[i % size]).
std::string Clip(int32_t width, int32_t height, int32_t fps, int32_t frames, std::vector<uint32_t> colours) {
  std::string bytes, error;
  const bool ok = platform::WriteVideoClip(
      width, height, fps, frames, 2,
      [&](int32_t frame, std::vector<uint8_t>& rgba) {
        const uint32_t c = colours[size_t(frame) % colours.size()];
        for (size_t i = 0; i < rgba.size(); i += 4) {
          rgba[i] = uint8_t(c >> 16);
          rgba[i + 1] = uint8_t(c >> 8);
          rgba[i + 2] = uint8_t(c);
          rgba[i + 3] = 255;
        }
      },
      bytes, &error);
  EXPECT_TRUE(ok) << error;
  return bytes;
}

bool Near(uint32_t colour, uint32_t expected, int tolerance = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((colour >> shift) & 255) - int((expected >> shift) & 255)) > tolerance) return false;
  return true;
}

// The colour of the picture's centre.
uint32_t CentreOf(const TXVideoPlayer& player) {
  const TVideoRect r = player.DisplayRect();
  const std::vector<uint8_t>& p = player.Picture();
  if (p.empty()) return 0;
  const size_t at = (size_t(r.Height / 2) * size_t(r.Width) + size_t(r.Width / 2)) * 4;
  return uint32_t(p[at]) << 16 | uint32_t(p[at + 1]) << 8 | p[at + 2];
}

// A folder entered for the test, with clips in data/video.
struct VideoFolder {
  TempFolder folder;
  test::InFolder in{folder.Path()};
  VideoFolder() {
    WriteWholeFile(folder / "data/video/red.avi", Clip(64, 36, 10, 10, {kRed}));  // 1 s
    WriteWholeFile(folder / "data/video/steps.avi", Clip(64, 36, 10, 10, {kRed, kBlue, kGreen}));
    WriteWholeFile(folder / "data/video/short.avi", Clip(32, 18, 10, 3, {kBlue}));  // 0.3 s
    WriteWholeFile(folder / "data/video/broken.avi", "RIFF this is not a video at all");
    ClearDiskFileCache();
  }
  ~VideoFolder() { ClearDiskFileCache(); }
};

struct ManualClock {
  double now = 100;
  std::function<double()> Source() {
    return [this] { return now; };
  }
};

// Load, Play, Pause and Stop with the state setters, on a clock the test
// moves: the position runs only while playing, stops at the length, and a
// Stop unloads the file. Nothing loaded: no state changes and the length
// and position are 0, which Progress takes as the video's end.
TEST(VideoPlayer, TheStatesDriveThePlayClock) {
  VideoFolder videos;
  ManualClock clock;
  TXVideoPlayer player;
  player.Clock = clock.Source();
  int ends = 0;
  player.OnVideoEnd = [&](TObject* sender) {
    EXPECT_EQ(sender, &player);
    ++ends;
  };

  player.Play();
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsStop);
  EXPECT_EQ(player.Duration(), 0);
  EXPECT_EQ(player.TimePosition(), 0);
  player.Progress({});
  EXPECT_EQ(ends, 1);

  EXPECT_FALSE(player.Load(""));
  EXPECT_FALSE(player.Load("data\\video\\missing.avi"));
  EXPECT_FALSE(player.Load("data\\video\\broken.avi"));
  EXPECT_EQ(player.FileName(), "");
  ASSERT_TRUE(player.Load("data\\video\\red.avi"));
  EXPECT_EQ(player.FileName(), "data\\video\\red.avi");
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsStop);
  EXPECT_NEAR(player.Duration(), 1.0, 0.11);
  const double length = player.Duration();
  EXPECT_EQ(player.TimePosition(), 0);
  player.SetVideoPlayerState(0);  // already stopped: the file stays
  EXPECT_TRUE(player.Loaded());

  player.SetVideoPlayerState(2);
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsPlay);
  clock.now += 0.3;
  EXPECT_NEAR(player.TimePosition(), 0.3, 1e-9);
  player.SetVideoPlayerState(1);
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsPause);
  clock.now += 5;
  EXPECT_NEAR(player.TimePosition(), 0.3, 1e-9);
  player.Progress({});
  EXPECT_EQ(ends, 1);
  player.Play();
  clock.now += 0.2;
  EXPECT_NEAR(player.TimePosition(), 0.5, 1e-9);
  player.SetTimePositionProperty(0.8);
  EXPECT_NEAR(player.TimePosition(), 0.8, 1e-9);
  player.SetTimePositionProperty(0.1);
  EXPECT_NEAR(player.TimePosition(), 0.1, 1e-9);
  player.SetTimePositionProperty(-3);
  EXPECT_EQ(player.TimePosition(), 0);
  clock.now += length - 0.05;
  player.Progress({});
  EXPECT_EQ(ends, 1);
  clock.now += 0.1;
  EXPECT_EQ(player.TimePosition(), length);
  player.Progress({});
  EXPECT_EQ(ends, 2);

  player.SetVideoPlayerState(0);
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsStop);
  EXPECT_FALSE(player.Loaded());
  EXPECT_EQ(player.FileName(), "");
  EXPECT_EQ(player.Duration(), 0);
  player.SetVideoPlayerState(2);
  EXPECT_EQ(player.VideoPlayerState(), TXVideoPlayerState::vpsStop);
}

// The picture fills the width with the video's proportions, centred
// vertically: a 1920 x 800 video in a 1280 x 1024 window is 1280 x 533 at
// top 245; the position moves it; a size change lays it out again.
TEST(VideoPlayer, ThePictureFillsTheWidthCentredVertically) {
  VideoFolder videos;
  WriteWholeFile(videos.folder / "data/video/wide.avi", Clip(1920, 800, 10, 2, {kGreen}));
  TXVideoPlayer player;
  player.SetSize(1280, 1024);
  ASSERT_TRUE(player.Load("data\\video\\wide.avi"));
  EXPECT_EQ(player.NativeWidth(), 1920);
  EXPECT_EQ(player.NativeHeight(), 800);
  EXPECT_EQ(player.DisplayRect(), (TVideoRect{0, 245, 1280, 533}));
  player.Play();
  ASSERT_TRUE(player.UpdatePicture());
  EXPECT_EQ(player.Picture().size(), size_t(1280) * 533 * 4);
  EXPECT_TRUE(Near(CentreOf(player), kGreen)) << std::hex << CentreOf(player);
  player.SetPositionX(10);
  player.SetPositionY(20);
  EXPECT_EQ(player.DisplayRect(), (TVideoRect{10, 265, 1280, 533}));
  player.SetWidth(640);
  EXPECT_EQ(player.DisplayRect(), (TVideoRect{10, 20 + (1024 - 266) / 2, 640, 266}));
  EXPECT_EQ(player.Picture().size(), size_t(640) * 266 * 4);
}

// Pictures follow the play clock: the frame shown is the last one whose
// time has come, late frames are passed over, and going back in time
// decodes from the start again.
TEST(VideoPlayer, PicturesFollowThePlayClock) {
  VideoFolder videos;
  ManualClock clock;
  TXVideoPlayer player;
  player.Clock = clock.Source();
  player.SetSize(64, 36);
  ASSERT_TRUE(player.Load("data\\video\\steps.avi"));
  EXPECT_TRUE(player.Picture().empty());
  player.Play();
  struct Step {
    double at;
    uint32_t colour;
  };
  // Frames 0.1 s apart in red, blue, green, red ...
  const Step steps[] = {{0.0, kRed},   {0.05, kRed}, {0.12, kBlue}, {0.25, kGreen},
                        {0.71, kBlue}, {0.99, kRed}, {0.45, kBlue}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    player.SetTimePosition(s.at);
    player.UpdatePicture();
    EXPECT_TRUE(Near(CentreOf(player), s.colour)) << std::hex << CentreOf(player);
  }
}

// The list plays its sections in order. A skip moves on only where
// "CanSkip" allows: the second video here plays to its end before the next
// starts. After the last one the list ends; a file that does not play ends
// it too (the entries after it are not tried); a missing list file ends at
// Start and again at the first progress step. Names that leave the game
// folder are refused.
TEST(VideoPlayList, SectionsPlayInOrderAndSkipsObeyCanSkip) {
  VideoFolder videos;
  WriteWholeFile(videos.folder / "data/video/list.txt",
                 "section.begin\n   FileName = data\\video\\red.avi\nsection.end\n"
                 "section.begin\n   FileName = data\\video\\short.avi\n   CanSkip = False\nsection.end\n"
                 "section.begin\n   FileName = data\\video\\steps.avi\nsection.end\n");
  ManualClock clock;
  TXVideoPlayList list;
  list.VideoPlayer().Clock = clock.Source();
  std::vector<int32_t> ends;
  list.OnPlayListEnd = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ends.push_back(list.Current());
  };
  list.LoadList("data\\video\\list.txt");
  list.Skip();  // nothing started: nothing to skip
  EXPECT_EQ(list.Current(), -1);
  list.Start();
  EXPECT_EQ(list.Current(), 0);
  EXPECT_EQ(list.VideoPlayer().FileName(), "data\\video\\red.avi");
  EXPECT_EQ(list.VideoPlayer().VideoPlayerState(), TXVideoPlayerState::vpsPlay);
  clock.now += 0.2;
  list.Skip();
  EXPECT_EQ(list.Current(), 1);
  EXPECT_EQ(list.VideoPlayer().FileName(), "data\\video\\short.avi");
  clock.now += 0.1;
  list.Skip();  // not skippable
  EXPECT_EQ(list.Current(), 1);
  EXPECT_NEAR(list.VideoPlayer().TimePosition(), 0.1, 1e-9);
  list.Progress({55, 0});
  EXPECT_EQ(list.Current(), 1);
  clock.now += 0.25;
  list.Progress({55, 0});
  EXPECT_EQ(list.Current(), 2) << "the end of the second video starts the third";
  EXPECT_EQ(list.VideoPlayer().FileName(), "data\\video\\steps.avi");
  clock.now += 1.5;
  EXPECT_TRUE(ends.empty());
  list.Progress({55, 0});
  EXPECT_EQ(ends, std::vector<int32_t>{3});

  struct Case {
    const char* name;
    std::string list;  // "" for no list file
    std::vector<int32_t> endsAtStart, endsAfterTwoSteps;
    std::string loaded;  // after Start
  };
  const std::string good = "section.begin\n   FileName = data\\video\\short.avi\nsection.end\n";
  const auto entry = [](const std::string& name) { return "section.begin\n   FileName = " + name + "\nsection.end\n"; };
  const Case cases[] = {
      {"an unplayable entry between two good ones",
       good + entry("data\\video\\broken.avi") + good,
       {},
       {1},
       "data\\video\\short.avi"},
      {"a missing list file", "", {0}, {0, 0}, ""},
      {"a name above the game folder", entry("..\\outside.avi") + good, {0}, {0}, ""},
      {"an absolute name", entry(videos.folder / "data/video/short.avi") + good, {0}, {0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(videos.folder / "data/video/case.txt");
    if (!c.list.empty()) WriteWholeFile(videos.folder / "data/video/case.txt", c.list);
    ClearDiskFileCache();
    TXVideoPlayList other;
    other.VideoPlayer().Clock = clock.Source();
    ends.clear();
    other.OnPlayListEnd = [&](TObject*) { ends.push_back(other.Current()); };
    other.LoadList("data\\video\\case.txt");
    other.Start();
    EXPECT_EQ(ends, c.endsAtStart);
    EXPECT_EQ(other.VideoPlayer().FileName(), c.loaded);
    // Past the first video's end; a list that ended stays with its window
    // closed, but the steps still reach the list.
    clock.now += 1;
    other.Progress({55, 0});
    if (c.endsAfterTwoSteps.size() > ends.size()) {
      clock.now += 1;
      other.Progress({55, 0});
    }
    EXPECT_EQ(ends, c.endsAfterTwoSteps);
  }
}

// Videos come through the file layer: a clip inside a pack archive plays.
TEST(VideoPlayer, AVideoInAnArchivePlays) {
  TempFolder folder;
  test::InFolder in(folder.Path());
  test::WritePak(folder / "videos.pak", {{".\\data\\video\\packed.avi", Clip(32, 18, 10, 2, {kBlue})}});
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  TXVideoPlayer player;
  player.SetSize(32, 18);
  ASSERT_TRUE(player.Load("data\\video\\packed.avi"));
  player.Play();
  ASSERT_TRUE(player.UpdatePicture());
  EXPECT_TRUE(Near(CentreOf(player), kBlue)) << std::hex << CentreOf(player);
}

// The window: black around the picture, the picture's colour where the
// player placed it, each video's frames in turn; a key press skips the
// first (skippable) video; the list's end closes the window once. Without a
// list the window closes at the first step.
TEST(IntroVideoForm, TheWindowShowsTheFramesAndClosesAtTheListsEnd) {
  VideoFolder videos;
  WriteWholeFile(videos.folder / "data/video/long.avi", Clip(64, 36, 10, 30, {kRed}));  // 3 s
  WriteWholeFile(videos.folder / "data/video/intro.txt",
                 "section.begin\n   FileName = data\\video\\long.avi\nsection.end\n"
                 "section.begin\n   FileName = data\\video\\short.avi\n   CanSkip = False\nsection.end\n");
  TIntroVideoForm form;
  std::vector<std::string> seen;
  bool pressed = false;
  double lastRedPosition = 0;
  form.OnFrameDrawn = [&](TIntroVideoForm& f) {
    const TVideoRect r = f.PlayList().VideoPlayer().DisplayRect();
    EXPECT_EQ(r.Width, f.Window()->ClientWidth());
    const uint32_t centre = f.DrawnPixel(r.Left + r.Width / 2, r.Top + r.Height / 2);
    if (r.Top > 0) {
      EXPECT_EQ(f.DrawnPixel(r.Left + r.Width / 2, r.Top / 2), 0u) << "black above the picture";
    }
    const std::string name = Near(centre, kRed) ? "red" : Near(centre, kBlue) ? "blue" : "other";
    if (seen.empty() || seen.back() != name) seen.push_back(name);
    if (name == "red") lastRedPosition = f.PlayList().VideoPlayer().TimePosition();
    if (name == "red" && !pressed) {
      pressed = true;
      SDL_Event e{};
      e.key.type = SDL_KEYDOWN;
      e.key.windowID = f.Window()->SystemId();
      e.key.keysym.scancode = SDL_SCANCODE_SPACE;
      e.key.keysym.sym = SDLK_SPACE;
      SDL_PushEvent(&e);
      e.type = SDL_TEXTINPUT;
      e.text.windowID = f.Window()->SystemId();
      e.text.text[0] = ' ';
      e.text.text[1] = 0;
      SDL_PushEvent(&e);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  form.Play("data\\video\\intro.txt");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(seen, (std::vector<std::string>{"red", "blue"}));
  EXPECT_EQ(form.ListEndCount(), 1);
  EXPECT_EQ(form.CloseCount(), 1);
  EXPECT_EQ(form.Window(), nullptr) << "the window goes with the run";
  // The video's own clock, not the wall clock: a loaded machine may take
  // over a second to open the window, but the skip still comes early.
  EXPECT_LT(lastRedPosition, 1.5) << "the first, three-second video was skipped";
  EXPECT_GE(seconds, 0.25) << "the second one plays whole";

  TIntroVideoForm none;
  none.Play("data\\video\\missing.txt");
  EXPECT_EQ(none.ListEndCount(), 2);
  EXPECT_EQ(none.CloseCount(), 1);
}

}  // namespace
}  // namespace engine::app
