// Timing of named code sections: a measuring cycle runs from Start to
// Stop; in between every section adds up the time between its outermost
// begin and end; Stop turns the sums into seconds and each section's share
// of the cycle, and the report lists them in a table window.
//
// The counter is a function the owner may replace (tests drive a clock of
// their own); by default it is the steady clock in nanoseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::app {

class TToolWindow;

struct TProfilerItem {
  int32_t Handle = 0;   // the section's number for scripts, never 0, kept for its life
  int64_t Started = 0;  // counter at the outermost begin; after the end, that measurement's ticks
  int32_t Nesting = 0;  // open begins; an end without a begin makes it negative
  std::string Name;
  uint32_t Count = 0;  // measurements completed in this cycle
  int64_t TotalTicks = 0, MaxTicks = 0, MinTicks = 0;
  // Results of the last Stop, in seconds; Usage a fraction of the cycle.
  double TotalTime = 0, MaxTime = 0, MinTime = 0, AvgTime = 0;
  double Usage = 0;
};

class TProfilerManager {
 public:
  // A counter of `frequency` ticks per second.
  using TCounter = std::function<int64_t()>;
  TProfilerManager();
  TProfilerManager(TCounter counter, int64_t frequency);
  ~TProfilerManager();
  TProfilerManager(const TProfilerManager&) = delete;
  TProfilerManager& operator=(const TProfilerManager&) = delete;

  // Appends a section (names need not be unique); owned by the manager.
  TProfilerItem* CreateProfiler(const std::string& name);
  // The last section of that name, letter case ignored; nullptr when none.
  TProfilerItem* FindProfiler(const std::string& name) const;
  // Frees a section of this manager (nothing for another pointer).
  void DestroyProfiler(TProfilerItem* item);
  const std::vector<std::unique_ptr<TProfilerItem>>& Items() const { return items_; }

  // Every section back to zero, then the cycle starts now.
  void Start();
  // The cycle ends now: every section computes its results; the next cycle
  // is timed from here.
  void Stop();
  void BeginSection(TProfilerItem* item);
  void EndSection(TProfilerItem* item);

  // The report's cells, header row first: "", "Name", "MinTime", "MaxTime",
  // "AvgTime", "TotalTime", "Count", "% Usage"; then one row per section
  // measured in the cycle (numbered from 0), seconds "%0.5f", usage
  // "%0.5f%%". Sections never measured are left out; with none, one empty
  // row follows the header.
  std::vector<std::vector<std::string>> ReportRows() const;
  // Fills the report window with ReportRows and shows it.
  void ShowReport();
  // The report window; nullptr before the first ShowReport.
  TToolWindow* ReportForm() const { return reportForm_.get(); }

  int64_t Frequency() const { return frequency_; }
  int64_t CycleStart() const { return cycleStart_; }

 private:
  int64_t Now() const { return counter_(); }

  TCounter counter_;
  int64_t frequency_ = 0;
  int64_t cycleStart_ = 0;
  std::vector<std::unique_ptr<TProfilerItem>> items_;  // owned, in creation order
  std::vector<std::vector<std::string>> shownRows_;    // what the report window shows
  std::unique_ptr<TToolWindow> reportForm_;            // owned; made on first report
};

// The process-wide manager, made on first use, freed by
// FreeProfilerManager (the program's end).
TProfilerManager& ProfilerManager();
void FreeProfilerManager();
// Tool scripts reach the process-wide manager (scriptapi/editor/editor.h)
// from now on.
void InstallScriptProfiler();

// Draws rows (ReportRows' form) as a table with a header row.
void DrawProfilerReport(const std::vector<std::vector<std::string>>& rows);

}  // namespace engine::app
