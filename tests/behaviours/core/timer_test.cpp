// The interval timer that timed behaviours share.
#include <gtest/gtest.h>

#include <vector>

#include "behaviours/core/behaviourlinks.h"
#include "script/gameclock.h"

namespace engine {
namespace {

// Replays short frame sequences through an interval timer and checks after each frame whether the
// callback ran and what remains in Accumulator. The frames of a case share one timer, so their
// order matters: 0.4 three times makes 1.2, which runs once and leaves 0.2. A clock made current
// in a case scales the time and is gone again before the next case.
TEST(IntervalTimer, RunsOnceAFramePastOneAndKeepsTheFraction) {
  struct TFrame {
    double dt, time;
    bool ready;
    bool runs;
    // Counted in intervals, not seconds: 0.3 s at 1000 ms with clock factor 2 gives 0.6.
    float accumulator;  // after the frame
  };
  struct TCase {
    const char* name;
    float intervalMs;
    float clockFactor;  // 0: no clock
    std::vector<TFrame> frames;
  } cases[] = {
      {"a second at 1000 ms runs at the end of the third 0.4 s frame",
       1000,
       0,
       {{0.4, 0.4, true, false, 0.4f}, {0.4, 0.8, true, false, 0.8f}, {0.4, 1.2, true, true, 0.2f}}},
      {"exactly 1.0 is not enough", 1000, 0, {{0.5, 0.5, true, false, 0.5f}, {0.5, 1.0, true, false, 1.0f}}},
      {"a 2.5 s frame runs once and keeps 0.5", 1000, 0, {{2.5, 2.5, true, true, 0.5f}}},
      {"the same time again does nothing",
       1000,
       0,
       {{0.6, 0.6, true, false, 0.6f}, {0.6, 0.6, true, false, 0.6f}, {0.6, 1.2, true, true, 0.2f}}},
      {"not ready: nothing, the last time included",
       1000,
       0,
       {{0.6, 0.6, false, false, 0}, {0.6, 0.6, true, false, 0.6f}}},
      {"clock factor 2 halves the interval", 1000, 2, {{0.3, 0.3, true, false, 0.6f}, {0.3, 0.6, true, true, 0.2f}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXDateTimeManager clock;
    if (c.clockFactor > 0) {
      clock.SetNormalSpeedFactor(100);
      // The timer sees the ratio to the normal factor: 200 against 100 doubles the time.
      clock.SetSpeedFactor(100 * c.clockFactor);
      clock.MakeCurrent();
    }
    ASSERT_EQ(CurrentDateTimeManager() != nullptr, c.clockFactor > 0);
    TXIntervalTimer timer;
    int runs = 0;
    for (const TFrame& f : c.frames) {
      const int before = runs;
      const bool ran = timer.Progress({f.dt, f.time}, c.intervalMs, f.ready, [&] { ++runs; });
      EXPECT_EQ(ran, f.runs) << "at " << f.time;
      EXPECT_EQ(runs - before, f.runs ? 1 : 0) << "at " << f.time;
      EXPECT_NEAR(timer.Accumulator, f.accumulator, 1e-5) << "at " << f.time;
    }
  }
  // The last clock went out of scope while current, so its destruction must have cleared the
  // global pointer.
  EXPECT_EQ(CurrentDateTimeManager(), nullptr);
}

}  // namespace
}  // namespace engine
