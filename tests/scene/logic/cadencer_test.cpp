// The frame clock: time steps with fed time, the ASAP tick chain through
// the real event loop, subscribers and the scene link.
#include "scene/tree/cadencer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"

using namespace engine;
namespace pf = engine::platform;

namespace {

struct Step {
  double delta, time;
  bool operator==(const Step&) const = default;
};

struct TestScene : TKRTCadencedScene {
  std::vector<Step> steps;
  std::function<void()> during;
  void Progress(double deltaTime, double newTime) override {
    steps.push_back({deltaTime, newTime});
    if (during) during();
  }
};

struct Counter : TKRTCadenceAbleComponent {
  std::vector<Step> steps;
  std::function<void()> during;
  void ProgressFrame(const TKRTProgressTimes& times) override {
    steps.push_back({times.DeltaTime, times.NewTime});
    if (during) during();
  }
};

// A manual clock on fed time: Feed(t) sets the raw time to t seconds.
struct FedClock {
  TKRTCadencer cadencer;
  TestScene scene;
  FedClock() {
    cadencer.SetMode(TKRTCadencerMode::cmManual);
    cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
    cadencer.CurrentTime = 0;
    cadencer.RestartClock();
    cadencer.SetScene(&scene);
  }
  void TickAt(double t) {
    cadencer.CurrentTime = t;
    cadencer.Progress();
  }
};

class CadencerTest : public ::testing::Test {
 protected:
  void SetUp() override { pf::EventLoop().ProcessMessages(); }
  void TearDown() override {
    pf::EventLoop().OnException = nullptr;
    pf::EventLoop().OnIdle = nullptr;
    pf::EventLoop().ResetTerminated();
  }
};

}  // namespace

TEST_F(CadencerTest, ModeNamesConvert) {
  EXPECT_EQ(std::string(EnumToName(TKRTCadencerMode::cmApplicationIdle)), "cmApplicationIdle");
  EXPECT_EQ(EnumFromName("cmasap", TKRTCadencerMode::cmManual), TKRTCadencerMode::cmASAP);
  EXPECT_EQ(EnumFromName("cmExternal", TKRTCadencerTimeReference::cmRTC), TKRTCadencerTimeReference::cmExternal);
}

// With MaxDeltaTime 1, a 5-second stall gives one step of exactly 1 s and
// the clock moves 1 s, not 5; later steps continue from there.
TEST_F(CadencerTest, StallIsCutToMaxDeltaTime) {
  FedClock c;
  c.cadencer.MaxDeltaTime = 1.0;
  c.TickAt(0.5);
  c.TickAt(5.5);
  c.TickAt(5.75);
  EXPECT_EQ(c.scene.steps, (std::vector<Step>{{0.5, 0.5}, {1.0, 1.5}, {0.25, 1.75}}));
  EXPECT_EQ(c.cadencer.Frames, 3);
}

// A real long sleep inside a tick: the next step is exactly MaxDeltaTime.
TEST_F(CadencerTest, LongSleepInsideATickGivesMaxDeltaTime) {
  TKRTCadencer cadencer;
  TestScene scene;
  cadencer.SetMode(TKRTCadencerMode::cmManual);
  cadencer.SetScene(&scene);
  cadencer.MaxDeltaTime = 0.05;
  cadencer.OnProgress = [&](TObject*, double, double) {
    if (scene.steps.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(80));
  };
  cadencer.Progress();
  double before = cadencer.NewTime;
  cadencer.Progress();
  ASSERT_EQ(scene.steps.size(), 2u);
  EXPECT_EQ(scene.steps[1].delta, 0.05);
  EXPECT_EQ(cadencer.NewTime, before + 0.05);
}

// FixedDeltaTime cuts the elapsed time into whole steps and carries the
// rest; too little time runs nothing and fires nothing.
TEST_F(CadencerTest, FixedStepsWithFedTime) {
  FedClock c;
  Counter sub;
  c.cadencer.AddSubscriber(&sub);
  c.cadencer.FixedDeltaTime = 0.1;
  int begins = 0, ends = 0, progresses = 0;
  c.cadencer.OnProgressBegin = [&](TObject*, double, double) { ++begins; };
  c.cadencer.OnProgressEnd = [&](TObject*, double, double) { ++ends; };
  c.cadencer.OnProgress = [&](TObject*, double, double) { ++progresses; };

  c.TickAt(0.05);  // less than one step
  EXPECT_TRUE(c.scene.steps.empty());
  EXPECT_EQ(begins + ends + progresses, 0);

  c.TickAt(0.35);  // three steps, 0.05 carried
  EXPECT_EQ(c.scene.steps.size(), 3u);
  EXPECT_EQ(sub.steps.size(), 3u);
  EXPECT_EQ(progresses, 3);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(c.cadencer.LastTime, 0.3, 1e-12);
  for (const Step& s : c.scene.steps) EXPECT_EQ(s.delta, 0.1);

  c.TickAt(0.45);  // 0.15 with the carry: one more step
  EXPECT_EQ(c.scene.steps.size(), 4u);
  EXPECT_NEAR(c.scene.steps.back().time, 0.4, 1e-12);
  EXPECT_EQ(sub.steps, c.scene.steps);
}

TEST_F(CadencerTest, FpsGivesFixedStepsRegardlessOfRealTime) {
  FedClock c;
  c.cadencer.SetTimeMultiplier(2.0);
  c.cadencer.FPS = 25;
  c.TickAt(0.001);
  c.TickAt(100.0);
  ASSERT_EQ(c.scene.steps.size(), 2u);
  EXPECT_DOUBLE_EQ(c.scene.steps[0].delta, 0.08);
  EXPECT_DOUBLE_EQ(c.scene.steps[1].delta, 0.08);
  EXPECT_DOUBLE_EQ(c.cadencer.NewTime, 0.16);
}

// A multiplier of 0 disables; enabling is refused meanwhile; a multiplier
// of 1 again enables and the clock goes on from where it stood.
TEST_F(CadencerTest, ZeroMultiplierStopsTheClock) {
  FedClock c;
  c.TickAt(2.0);
  c.cadencer.SetTimeMultiplier(0);
  EXPECT_FALSE(c.cadencer.Enabled());
  c.cadencer.SetEnabled(true);
  EXPECT_FALSE(c.cadencer.Enabled());
  c.TickAt(7.0);  // disabled: nothing
  EXPECT_EQ(c.scene.steps.size(), 1u);
  c.cadencer.SetTimeMultiplier(1.0);
  EXPECT_TRUE(c.cadencer.Enabled());
  EXPECT_DOUBLE_EQ(c.cadencer.GetCurrentTime(), 2.0);
  c.TickAt(7.5);
  EXPECT_EQ(c.scene.steps.back(), (Step{0.5, 2.5}));

  // Disabling keeps the clock still as well. (Fed time: the raw time is
  // written before every clock operation.)
  c.cadencer.CurrentTime = 7.5;
  c.cadencer.SetEnabled(false);
  c.cadencer.CurrentTime = 20.0;
  c.cadencer.SetEnabled(true);
  c.TickAt(20.25);
  EXPECT_EQ(c.scene.steps.back(), (Step{0.25, 2.75}));
}

TEST_F(CadencerTest, RestartPauseAndTimeOnly) {
  FedClock c;
  Counter sub;
  c.cadencer.AddSubscriber(&sub);
  c.TickAt(3.0);
  c.cadencer.RestartClock();
  c.TickAt(3.0);
  EXPECT_EQ(c.cadencer.NewTime, 0.0);

  // Paused: the scene advances by the real step at the frozen time; the
  // subscribers stand still.
  c.TickAt(4.0);
  size_t subSteps = sub.steps.size();
  c.cadencer.Paused = true;
  c.TickAt(4.5);
  EXPECT_EQ(c.scene.steps.back(), (Step{0.5, 1.0}));
  EXPECT_EQ(sub.steps.size(), subSteps);
  c.cadencer.Paused = false;
  c.TickAt(5.0);
  EXPECT_EQ(c.scene.steps.back(), (Step{0.5, 1.5}));  // the paused half second is not on the clock

  // Time only: the clock moves, nothing is advanced.
  size_t sceneSteps = c.scene.steps.size();
  int64_t frames = c.cadencer.Frames;
  c.cadencer.CurrentTime = 6.0;
  c.cadencer.ProgressTimeOnly();
  EXPECT_EQ(c.cadencer.LastTime, 2.5);
  EXPECT_EQ(c.scene.steps.size(), sceneSteps);
  EXPECT_EQ(c.cadencer.Frames, frames);
}

// A tick started from inside the scene's progress is refused; one started
// from a subscriber runs nested.
TEST_F(CadencerTest, ReentryFromSceneIsRefused) {
  FedClock c;
  Counter sub;
  c.cadencer.AddSubscriber(&sub);
  c.scene.during = [&] { c.cadencer.Progress(); };
  c.TickAt(1.0);
  EXPECT_EQ(c.scene.steps.size(), 1u);
  EXPECT_EQ(c.cadencer.ProgressCounter(), 0);
  c.scene.during = nullptr;
  sub.during = [&] {
    if (sub.steps.size() == 2) c.cadencer.Progress();
  };
  c.TickAt(2.0);
  EXPECT_EQ(c.cadencer.Frames, 3);
}

// Subscribers come once each, leave when freed, and cadenced components
// follow their cadencer's life.
TEST_F(CadencerTest, SubscribersAndSceneLinks) {
  auto cadencer = std::make_unique<TKRTCadencer>();
  cadencer->SetMode(TKRTCadencerMode::cmManual);
  auto a = std::make_unique<Counter>();
  Counter b;
  cadencer->AddSubscriber(a.get());
  cadencer->AddSubscriber(&b);
  cadencer->AddSubscriber(a.get());
  EXPECT_EQ(cadencer->Subscribers(), (std::vector<TKRTCadenceAbleComponent*>{a.get(), &b}));
  a.reset();
  EXPECT_EQ(cadencer->Subscribers(), (std::vector<TKRTCadenceAbleComponent*>{&b}));
  cadencer->RemoveSubscriber(&b);
  EXPECT_TRUE(cadencer->Subscribers().empty());

  TKRTCadencedComponent follower;
  follower.SetCadencer(cadencer.get());
  EXPECT_EQ(cadencer->Subscribers().size(), 1u);
  auto scene = std::make_unique<TestScene>();
  cadencer->SetScene(scene.get());
  EXPECT_EQ(scene->Cadencer(), cadencer.get());
  scene.reset();
  EXPECT_EQ(cadencer->Scene(), nullptr);
  cadencer.reset();
  EXPECT_EQ(follower.Cadencer(), nullptr);
}

// ASAP: ticks come from posted messages while the loop runs; a cadencer
// without a scene is never registered; the tick target goes when the last
// cadencer leaves.
TEST_F(CadencerTest, AsapTicksAreDrivenByPostedMessages) {
  TKRTCadencer cadencer;
  EXPECT_EQ(cadencer.Mode(), TKRTCadencerMode::cmASAP);
  EXPECT_FALSE(CadencerASAPHandlerExists());
  Counter sub;
  cadencer.AddSubscriber(&sub);
  TestScene scene;
  cadencer.SetScene(&scene);
  EXPECT_TRUE(CadencerASAPHandlerExists());
  while (sub.steps.size() < 5) pf::EventLoop().HandleMessage();
  EXPECT_FALSE(scene.steps.empty());  // every tick with a non-zero step
  EXPECT_GE(cadencer.Frames, 5);

  cadencer.SetScene(nullptr);  // unregistered; the pending tick frees the target
  pf::EventLoop().ProcessMessages();
  EXPECT_FALSE(CadencerASAPHandlerExists());
  size_t steps = sub.steps.size();
  pf::EventLoop().ProcessMessages();
  EXPECT_EQ(sub.steps.size(), steps);
}

// Disabling the cadencer from a message handled in the tick's message
// processing ends that tick before it is counted.
TEST_F(CadencerTest, AsapTickEndsWhenDisabledByAMessage) {
  TKRTCadencer cadencer;
  TestScene scene;
  cadencer.SetScene(&scene);  // posts the first tick
  pf::TWindowHandle disabler = pf::AllocateHWnd([&](pf::TMessage&) { cadencer.SetEnabled(false); });
  pf::PostMessage(disabler, pf::WM_USER);
  pf::EventLoop().HandleMessage();  // the tick, which handles the disabling message
  EXPECT_EQ(cadencer.Frames, 0);
  EXPECT_TRUE(scene.steps.empty());
  pf::DeallocateHWnd(disabler);
  pf::EventLoop().ProcessMessages();
  EXPECT_FALSE(CadencerASAPHandlerExists());
}

// An exception escaping a tick is shown and stops that clock; a
// terminating application disables instead of ticking.
TEST_F(CadencerTest, AsapFailureStopsTheClock) {
  std::string shown;
  pf::EventLoop().OnException = [&](const std::exception& e) { shown = e.what(); };
  TKRTCadencer failing;
  TestScene scene;
  failing.OnProgress = [](TObject*, double, double) { throw std::runtime_error("frame failed"); };
  failing.SetScene(&scene);
  while (failing.Enabled()) pf::EventLoop().HandleMessage();
  EXPECT_EQ(shown, "frame failed");

  TKRTCadencer other;
  TestScene otherScene;
  other.SetScene(&otherScene);
  pf::EventLoop().Terminate();
  while (other.Enabled()) pf::EventLoop().HandleMessage();
  EXPECT_TRUE(otherScene.steps.empty());
}

TEST_F(CadencerTest, IdleModeTicksFromTheIdleStep) {
  TKRTCadencer cadencer;
  TestScene scene;
  cadencer.SetMode(TKRTCadencerMode::cmApplicationIdle);
  cadencer.SetScene(&scene);
  EXPECT_FALSE(CadencerASAPHandlerExists());
  while (scene.steps.size() < 3) pf::EventLoop().HandleMessage();
  cadencer.SetMode(TKRTCadencerMode::cmManual);
  EXPECT_FALSE(pf::EventLoop().OnIdle);
}
