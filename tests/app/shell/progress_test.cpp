// The progress window: its caption and size, and the bar drawn at the
// position SetProgress gives, read back as pixels of its ImGui frame.
#include "app/progressform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine::app {
namespace {

TEST(ProgressForm, IsOneWindowOfFixedSizeWhoseBarFollowsTheFraction) {
  TProgressForm* form = GetProgressForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(GetProgressForm(), form);
  EXPECT_EQ(form->Caption(), "Progress");
  EXPECT_EQ(form->Host().Window().ClientWidth(), 492);
  EXPECT_EQ(form->Host().Window().ClientHeight(), 22);
  form->Show();
  EXPECT_TRUE(form->Visible());

  struct Case {
    double fraction;
    int32_t position;
  };
  for (const Case& c : {Case{0.0, 0}, Case{0.254, 25}, Case{0.255, 26}, Case{0.5, 50}, Case{1.0, 100}}) {
    SCOPED_TRACE(c.fraction);
    SetProgress(form, c.fraction);
    EXPECT_EQ(form->Position(), c.position);
    ASSERT_TRUE(form->Render());
    int32_t edge = int32_t(std::lround(492.0 * c.position / 100));
    if (edge > 3) {
      EXPECT_EQ(form->Host().PixelAt(edge - 3, 11), TProgressForm::kBarColour);
    }
    if (edge < 489) {
      EXPECT_EQ(form->Host().PixelAt(edge + 3, 11), TProgressForm::kTroughColour);
    }
  }
  form->Hide();
  EXPECT_FALSE(form->Visible());
  FreeProgressForm();
  SetProgress(nullptr, 0.5);  // no window: nothing happens
}

}  // namespace
}  // namespace engine::app
