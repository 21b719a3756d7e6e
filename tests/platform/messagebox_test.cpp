// The SDL message box without a desktop: the answer is "not shown", given
// at once, with no helper process started for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/messages.h"

namespace engine::platform {
namespace {

std::atomic<int> childEnds{0};
void CountChildEnd(int) { ++childEnds; }

// Keeps a variable unset while it lives, and puts it back after.
struct Unset {
  const char* name;
  std::string previous;
  bool had = false;
  explicit Unset(const char* n) : name(n) {
    if (const char* v = std::getenv(name)) previous = v, had = true;
    unsetenv(name);
  }
  ~Unset() {
    if (had) setenv(name, previous.c_str(), 1);
  }
};

TEST(MessageBox, WithoutADesktopAnswersNotShownAndStartsNoProcess) {
  Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY");
  struct sigaction count {
  }, before{};
  count.sa_handler = CountChildEnd;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &count, &before), 0);
  childEnds = 0;

  TMessageRequest request;
  request.Text = "No sound device";
  request.Kind = TMsgDlgType::mtWarning;
  request.Buttons = {TModalResult::mrOk, TModalResult::mrCancel};
  EXPECT_EQ(MessageService().ShowMessage(request), TModalResult::mrNone);
  EXPECT_EQ(childEnds.load(), 0) << "a helper process was started (and ended) for the box";

  sigaction(SIGCHLD, &before, nullptr);
}

}  // namespace
}  // namespace engine::platform
