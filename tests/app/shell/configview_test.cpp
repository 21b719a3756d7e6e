// The configuration dialog's window on the sample game folder: real
// clicks pushed as SDL events go through the profile step and
// "Apply/run"; a run without a user applies by itself; the window's close
// button asks and ends the start even after applying.
#include "app/configview.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "../app_fixture.h"
#include "app/configdialog.h"
#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "platform/imguihost.h"

namespace engine::app {
namespace {

using platform::TModalResult;

void ClickDialogAt(platform::TImGuiHost& host, int x, int y) {
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = host.Window().SystemId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

// The save folder's files the dialog writes, removed before and after.
struct TDialogOutputs {
  std::string save = GetSaveDirectory();
  TDialogOutputs() { Remove(); }
  ~TDialogOutputs() { Remove(); }
  void Remove() {
    std::error_code ec;
    for (const char* name : {"hardware.info", "sample.res", "profiles"}) std::filesystem::remove_all(save + name, ec);
  }
  bool Written() const {
    return std::filesystem::exists(save + "hardware.info") && std::filesystem::exists(save + "sample.res") &&
           std::filesystem::exists(save + "profiles/player0/profile.cfg");
  }
};

// Answers the close question with the answer given.
struct TCloseAnswer final : platform::TMessageService {
  TModalResult answer;
  int asked = 0;
  platform::TMessageService* previous = platform::SetMessageService(this);
  explicit TCloseAnswer(TModalResult a) : answer(a) {}
  ~TCloseAnswer() override { platform::SetMessageService(previous); }
  TModalResult ShowMessage(const platform::TMessageRequest&) override {
    ++asked;
    return answer;
  }
  bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

TEST(ConfigDialogWindow, ClicksContinueAndApplyRunWriteTheFiles) {
  test::InFolder in(test::kSamples);
  TDialogOutputs outputs;
  TConfigDialogView view;
  int32_t clicked = 0;
  view.OnFrame = [&](TFormConfig& form, platform::TImGuiHost& host, int32_t frame) {
    ASSERT_LT(frame, 300) << "the dialog never closed";
    const int w = host.Window().ClientWidth(), h = host.Window().ClientHeight();
    // "Continue" and "Apply/run" share the bottom right corner.
    if (frame == 3 && form.Step() == TConfigStep::csSelectProfile) {
      ClickDialogAt(host, w - 64, h - 20);
      ++clicked;
    }
    if (frame == 10 && form.Step() == TConfigStep::csSetupConfig) {
      EXPECT_EQ(form.Config.ProfileName, "player0");
      EXPECT_NE(form.FindSettingControl("ScreenResolution"), nullptr);
      ClickDialogAt(host, w - 64, h - 20);
      ++clicked;
    }
  };
  EXPECT_EQ(view.ShowModal(false), TModalResult::mrOk);
  EXPECT_EQ(clicked, 2);
  EXPECT_TRUE(outputs.Written());
  TKRTParserEx resource;
  ASSERT_TRUE(resource.LoadFromFile(outputs.save + "sample.res"));
  EXPECT_EQ(resource.GetSection(0)->ReadString("ProfileName", ""), "player0");
  EXPECT_EQ(resource.GetSection(0)->ReadString("RacesFileName", ""), "races\\races.txt");
}

// What the sample's settings step shows: every page it shows holds
// settings, the screen modes read "W x H R Hz" with a rate, the sliders
// show their values, and the preset buttons and the automatic choice end
// before "Apply/run" in the window's width.
TEST(ConfigDialogWindow, TheSamplesSettingsFillEveryPageAndTheBottomRowFits) {
  test::InFolder in(test::kSamples);
  TDialogOutputs outputs;
  TConfigDialogView view;
  bool checked = false;
  view.OnFrame = [&](TFormConfig& form, platform::TImGuiHost& host, int32_t frame) {
    ASSERT_LT(frame, 300) << "the dialog never closed";
    const int w = host.Window().ClientWidth(), h = host.Window().ClientHeight();
    if (frame == 3 && form.Step() == TConfigStep::csSelectProfile) ClickDialogAt(host, w - 64, h - 20);
    if (frame != 10 || form.Step() != TConfigStep::csSetupConfig) return;
    for (const TConfigPage& page : form.Pages) {
      if (page.TabVisible) {
        EXPECT_FALSE(page.Controls.empty()) << page.Name << " shows nothing";
      }
    }
    const TConfigControl* modes = form.FindSettingControl("ScreenResolution");
    ASSERT_NE(modes, nullptr);
    for (const std::string& item : modes->Items) {
      EXPECT_NE(item.find(" Hz"), std::string::npos) << item;
      EXPECT_EQ(item.find(" 0 Hz"), std::string::npos) << item;
    }
    int32_t sliders = 0;
    for (const TConfigPage& page : form.Pages)
      for (const TConfigControl& c : page.Controls)
        if (page.TabVisible && c.Class == TConfigControlClass::Slider) {
          ++sliders;
          const std::string shown = SliderValueText(c);
          EXPECT_TRUE(shown.size() > 2 && shown.substr(shown.size() - 2) == " %") << c.Name << ": " << shown;
        }
    EXPECT_EQ(sliders, 3) << "the sample's three volumes";
    const TBottomRow row = BottomRowLayout(form, float(w), 8);
    EXPECT_LE(row.RightEdge, row.ApplyLeft - 8) << "the buttons reach under Apply/run";
    EXPECT_GE(row.PresetWidth, 40.f);
    checked = true;
    ClickDialogAt(host, w - 64, h - 20);
  };
  EXPECT_EQ(view.ShowModal(false), TModalResult::mrOk);
  EXPECT_TRUE(checked);
}

// A slider's track shows its value: a track of 100 steps (either way
// round) its place in per cent, another its place in hundredths.
TEST(ConfigDialogWindow, SlidersShowTheirValues) {
  struct Case {
    int32_t min, max, position;
    const char* shown;
  };
  const Case cases[] = {
      {0, 100, 40, "40 %"}, {100, 0, 40, "40 %"}, {-50, 50, 0, "50 %"}, {0, 200, 125, "1.25"}, {0, 1000, 0, "0.00"}};
  for (const Case& c : cases) {
    TConfigControl slider;
    slider.Class = TConfigControlClass::Slider;
    slider.Min = c.min;
    slider.Max = c.max;
    slider.Position = c.position;
    EXPECT_EQ(SliderValueText(slider), c.shown) << c.min << ".." << c.max << " at " << c.position;
  }
}

TEST(ConfigDialogWindow, WithoutAUserTheProfileIsTakenAndApplied) {
  test::InFolder in(test::kSamples);
  TDialogOutputs outputs;
  TConfigDialogView view(3);
  EXPECT_EQ(view.ShowModal(false), TModalResult::mrOk);
  EXPECT_TRUE(outputs.Written());
}

// The window's close button: the question, then Yes applies and still ends
// the start; Cancel keeps the dialog until a later close answered No.
TEST(ConfigDialogWindow, TheCloseButtonAsksAndEndsTheStartEvenAfterApplying) {
  test::InFolder in(test::kSamples);
  for (TModalResult answer : {TModalResult::mrYes, TModalResult::mrCancel}) {
    SCOPED_TRACE(int(answer));
    TDialogOutputs outputs;
    TCloseAnswer question(answer);
    TConfigDialogView view;
    view.OnFrame = [&](TFormConfig& form, platform::TImGuiHost& host, int32_t frame) {
      ASSERT_LT(frame, 300) << "the dialog never closed";
      if (frame == 2) form.ButtonSelectProfileClick();
      if (frame == 4) host.Window().Close();
      if (frame == 8) {
        question.answer = TModalResult::mrNo;
        host.Window().Close();
      }
    };
    EXPECT_EQ(view.ShowModal(false), TModalResult::mrCancel);
    EXPECT_EQ(question.asked, answer == TModalResult::mrYes ? 1 : 2);
    EXPECT_EQ(outputs.Written(), answer == TModalResult::mrYes);
  }
}

}  // namespace
}  // namespace engine::app
