// The section profiler on a clock the test drives (one tick a microsecond).
#include "app/scripttools/profiler.h"

#include <gtest/gtest.h>

namespace engine::app {
namespace {

// Profiling runs against a counter that moves only through Advance, at 1000000 ticks to the
// second, so times and shares can be checked as exact numbers. The tests create items, open a
// cycle with Start, bracket work with BeginSection and EndSection, and read the results from the
// item or from ReportRows. The manager's clock captures `this`, so a TDrivenClock has to stay
// where it was built.
struct TDrivenClock {
  int64_t now = 1000;
  TProfilerManager manager{[this] { return now; }, 1000000};
  void Advance(int64_t us) { now += us; }
};

TEST(Profiler, NestedBeginsMeasureOnceFromTheOuterBeginToTheOuterEnd) {
  TDrivenClock c;
  TProfilerItem* item = c.manager.CreateProfiler("Frame");
  c.manager.Start();
  c.manager.BeginSection(item);
  c.Advance(300);
  c.manager.BeginSection(item);
  c.Advance(400);
  c.manager.EndSection(item);
  c.Advance(500);
  c.manager.EndSection(item);
  c.Advance(800);
  c.manager.Stop();
  EXPECT_EQ(item->Count, 1u);
  // 300 + 400 + 500 ticks lie between the outer begin and end. The last 800 belong to the cycle
  // only, so the share is 1200 / 2000 = 0.6.
  EXPECT_EQ(item->TotalTicks, 1200);
  EXPECT_DOUBLE_EQ(item->TotalTime, 0.0012);
  EXPECT_DOUBLE_EQ(item->Usage, 0.6);
}

TEST(Profiler, TheReportListsMeasuredSectionsWithTheirTimesAndShares) {
  TDrivenClock c;
  TProfilerItem* frame = c.manager.CreateProfiler("Frame");
  c.manager.CreateProfiler("Never begun");
  c.manager.Start();
  for (int64_t ms : {2, 5}) {
    c.manager.BeginSection(frame);
    c.Advance(ms * 1000);
    c.manager.EndSection(frame);
    c.Advance(1500);
  }
  c.manager.Stop();
  const auto rows = c.manager.ReportRows();
  ASSERT_EQ(rows.size(), 2u);  // the header and Frame; the item never begun is left out
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"", "Name", "MinTime", "MaxTime", "AvgTime", "TotalTime", "Count", "% Usage"}));
  // The sections take 2000 and 5000 ticks and each is followed by 1500 idle ones: 7000 of 10000
  // ticks is 70%, and the average is 7000 / 2.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"0", "Frame", "0.00200", "0.00500", "0.00350", "0.00700", "2", "70.00000%"}));
  // A new cycle starts from zero: nothing measured, one empty row.
  c.manager.Start();
  c.manager.Stop();
  EXPECT_EQ(c.manager.ReportRows().size(), 2u);
  EXPECT_EQ(c.manager.ReportRows()[1], std::vector<std::string>(8));
}

TEST(Profiler, FindGivesTheLastOfEqualNamesIgnoringCase) {
  TDrivenClock c;
  TProfilerItem* first = c.manager.CreateProfiler("Path");
  TProfilerItem* second = c.manager.CreateProfiler("PATH");
  c.manager.CreateProfiler("Other");
  EXPECT_EQ(c.manager.FindProfiler("path"), second);
  c.manager.DestroyProfiler(second);
  EXPECT_EQ(c.manager.FindProfiler("Path"), first);
  EXPECT_EQ(c.manager.FindProfiler("Missing"), nullptr);
}

TEST(Profiler, AnEndWithoutABeginDelaysTheNextMeasurement) {
  TDrivenClock c;
  TProfilerItem* item = c.manager.CreateProfiler("Late");
  c.manager.Start();
  c.manager.EndSection(item);  // depth -1
  c.manager.BeginSection(item);
  c.Advance(100);
  c.manager.EndSection(item);  // the pair only brought the depth back to -1
  EXPECT_EQ(item->Count, 0u);
  // From depth -1 the first begin only reaches 0 and the second reaches 1, where timing starts.
  // One end then closes the measurement, and the earlier 100 ticks are not in it.
  c.manager.BeginSection(item);
  c.manager.BeginSection(item);  // depth 1: measuring
  c.Advance(250);
  c.manager.EndSection(item);
  EXPECT_EQ(item->Count, 1u);
  EXPECT_EQ(item->TotalTicks, 250);
}

TEST(Profiler, AStopRightAfterTheStartGivesNoShare) {
  TDrivenClock c;
  TProfilerItem* item = c.manager.CreateProfiler("Instant");
  c.manager.Start();
  c.manager.BeginSection(item);
  c.manager.EndSection(item);
  c.manager.Stop();  // a cycle of no length
  EXPECT_EQ(item->Count, 1u);
  // The section was measured once with zero ticks, and dividing by the cycle's zero length would
  // give no number, so the share has to come out as plain 0.
  EXPECT_EQ(item->Usage, 0.0);
  EXPECT_EQ(c.manager.ReportRows()[1][7], "0.00000%");
}

}  // namespace
}  // namespace engine::app
