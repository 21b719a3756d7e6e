// The display-mode list: built from a scripted display and from SDL's.
#include "scene/viewers/videomodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/display.h"

using namespace engine;
using engine::platform::TDisplayMode;

namespace {

// A display with the given modes; it can set every mode in `settable`.
TDisplayModeSource ScriptedDisplay(std::vector<TDisplayMode> listed, std::vector<TDisplayMode> settable) {
  TDisplayModeSource s;
  s.Enumerate = [listed](int32_t i, TDisplayMode& m) {
    if (i >= int32_t(listed.size())) return false;
    m = listed[size_t(i)];
    return true;
  };
  s.Test = [settable](const TDisplayMode& m) {
    return std::find(settable.begin(), settable.end(), m) != settable.end();
  };
  s.Desktop = [] { return TDisplayMode{1920, 1080, 32, 60}; };
  return s;
}

std::vector<std::string> Descriptions(const std::vector<TVideoMode>& modes) {
  std::vector<std::string> d;
  for (const TVideoMode& m : modes) d.push_back(m.Description + " @" + std::to_string(m.MaxFrequency));
  return d;
}

TVideoMode Mode(uint16_t w, uint16_t h, uint8_t bits, uint8_t freq) { return {w, h, bits, freq, ""}; }

}  // namespace

// Listed modes come once each and only when settable; a display that
// refuses 42 x 37 gets the settable low resolutions, at the frequency of the
// last mode it listed.
TEST(VideoModes, ListFromAScriptedDisplay) {
  std::vector<TDisplayMode> listed = {
      {800, 600, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {640, 480, 16, 50}};
  std::vector<TDisplayMode> settable = {
      {800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {320, 200, 16, 50}, {512, 384, 32, 50}};
  std::vector<TVideoMode> modes = BuildVideoModeList(ScriptedDisplay(listed, settable));
  EXPECT_EQ(Descriptions(modes),
            (std::vector<std::string>{"default @0", "800 x 600, 32 bpp @60", "1024 x 768, 32 bpp @60",
                                      "1024 x 768, 32 bpp @75", "320 x 200, 16 bpp @50"}));
  EXPECT_EQ(modes[0].Width, 1920);
  EXPECT_EQ(modes[0].ColorDepth, 32);

  settable.push_back({42, 37, 8, 0});  // takes anything: no low resolutions
  EXPECT_EQ(BuildVideoModeList(ScriptedDisplay(listed, settable)).size(), 4u);
}

TEST(VideoModes, FindTheSmallestFittingEntry) {
  std::vector<TVideoMode> modes = {Mode(1920, 1080, 32, 0), Mode(800, 600, 32, 60),  Mode(1024, 768, 16, 60),
                                   Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 75), Mode(1600, 1200, 32, 60)};
  const std::tuple<int, int, int, int, int> cases[] = {
      {800, 600, 32, 0, 1},   {1024, 768, 32, 0, 4},   // of equal entries the later
      {1024, 768, 32, 60, 3}, {1024, 768, 32, 75, 4},  // an exact entry of the wanted frequency
      {1024, 768, 16, 0, 2},  {900, 700, 32, 0, 4},   {1280, 1024, 32, 0, 5},
      {2000, 1500, 32, 0, 0}, {640, 480, 8, 0, 1},
  };
  for (auto [w, h, bits, freq, index] : cases)
    EXPECT_EQ(FindVideoModeIn(modes, w, h, bits, freq), index) << w << "x" << h << "x" << bits << "@" << freq;
}

TEST(VideoModes, RefreshRateOfARequest) {
  const std::tuple<uint8_t, int, int> cases[] = {
      {75, 60, 60}, {75, 100, 75}, {75, 0, 75}, {0, 0, 0}, {0, 60, 0},
  };
  for (auto [maxFrequency, refresh, expected] : cases) {
    TDisplayMode m = VideoModeRequest(Mode(800, 600, 32, maxFrequency), refresh);
    EXPECT_EQ(m, (TDisplayMode{800, 600, 32, expected})) << int(maxFrequency) << " " << refresh;
  }
}

// The process-wide list from SDL's display: setting an entry changes the
// mode; a failing or unknown entry leaves the current one.
TEST(VideoModes, SystemListSetsAndRestores) {
  ASSERT_GE(VideoModeCount(), 2);
  TDisplayMode desktop = platform::DesktopDisplayMode();
  EXPECT_EQ(VideoModes()[0].Description, "default");
  EXPECT_EQ(VideoModes()[0].Width, desktop.Width);
  int found = FindVideoMode(desktop.Width, desktop.Height, desktop.BitsPerPixel, 0);
  ASSERT_GT(found, 0);
  EXPECT_EQ(CurrentVideoMode(), 0);
  EXPECT_FALSE(SetFullScreenMode(VideoModeCount(), 0));
  ASSERT_TRUE(SetFullScreenMode(found, 0));
  EXPECT_EQ(CurrentVideoMode(), found);
  EXPECT_TRUE(platform::DisplayModeChanged());
  EXPECT_FALSE(SetFullScreenMode(-1, 0));
  EXPECT_EQ(CurrentVideoMode(), found);
  RestoreDesktopMode();
  EXPECT_EQ(CurrentVideoMode(), 0);
  EXPECT_FALSE(platform::DisplayModeChanged());
}
