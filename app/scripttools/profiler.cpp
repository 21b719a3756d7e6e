/*
 * Counts ticks of named, nestable sections during a cycle, turns them into seconds and shares when
 * the cycle ends, and shows the outcome as a table. BeginSection and EndSection touch just the
 * tick fields, Stop derives the results from them, and ReportRows formats what the last Stop left,
 * so the useful order is Start, sections, Stop, report. Tool scripts reach the same process-wide
 * manager through a link object that turns their handles into sections on each call.
 */
#include "app/scripttools/profiler.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "app/scripttools/toolwindow.h"
#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "scriptapi/editor/editor.h"

namespace engine::app {

namespace {

// Its unit has to match the frequency of 1000000000 that the default constructor passes; the
// steady clock also never runs backwards, so differences of two readings are not negative.
int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The slot outlives the manager in it, so the manager can be freed early and made again by the
// next ProfilerManager call.
std::unique_ptr<TProfilerManager>& ManagerSlot() {
  static std::unique_ptr<TProfilerManager> manager;
  return manager;
}

}  // namespace

TProfilerManager::TProfilerManager() : TProfilerManager(SteadyNanoseconds, 1000000000) {}

TProfilerManager::TProfilerManager(TCounter counter, int64_t frequency)
    : counter_(std::move(counter)), frequency_(frequency) {}

TProfilerManager::~TProfilerManager() {
  // Items go from the last to the first.
  while (!items_.empty()) items_.pop_back();
}

TProfilerItem* TProfilerManager::CreateProfiler(const std::string& name) {
  // Shared by all managers, so a new section does not take over the number of one just destroyed.
  static int32_t lastHandle = 0;
  items_.push_back(std::make_unique<TProfilerItem>());
  items_.back()->Name = name;
  if (++lastHandle <= 0) lastHandle = 1;
  items_.back()->Handle = lastHandle;
  return items_.back().get();
}

TProfilerItem* TProfilerManager::FindProfiler(const std::string& name) const {
  // Searching from the back lets a newer section hide an older one of the same name until the
  // newer one is destroyed.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (SameText((*it)->Name, name)) return it->get();
  return nullptr;
}

void TProfilerManager::DestroyProfiler(TProfilerItem* item) {
  // Only addresses are compared, so item is not dereferenced. The other sections keep their
  // addresses when one is erased, since the vector holds pointers to them.
  auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
  if (it != items_.end()) items_.erase(it);
}

// Call it with no section open: nesting also returns to 0, so the pending end would take it to -1
// and the next begin only to 0, which starts no measurement.
void TProfilerManager::Start() {
  for (auto& item : items_) {
    const std::string name = item->Name;
    const int32_t handle = item->Handle;
    *item = TProfilerItem{};
    item->Name = name;
    item->Handle = handle;
  }
  // Read last, so that the time spent resetting is not part of the cycle.
  cycleStart_ = Now();
}

void TProfilerManager::Stop() {
  // Read before the results are computed, to keep that work out of this cycle. The tick sums stay
  // as they are; Start clears them.
  const int64_t now = Now();
  const int64_t cycle = now - cycleStart_;
  const double f = double(frequency_);
  for (auto& p : items_) {
    TProfilerItem& item = *p;
    // Without a counter frequency nothing can be told in seconds: 0.
    item.TotalTime = frequency_ > 0 ? double(item.TotalTicks) / f : 0;
    item.MaxTime = frequency_ > 0 ? double(item.MaxTicks) / f : 0;
    item.MinTime = frequency_ > 0 ? double(item.MinTicks) / f : 0;
    // With 1000000000 ticks per second, 3 measurements of 6000000 ticks in total average 2000000
    // ticks, or 0.002 s; in a cycle of 24000000 ticks their usage is 0.25. Sections nested in one
    // another each count their full time, so shares can add up to more than 1.
    item.AvgTime = frequency_ > 0 && item.Count > 0 ? double(item.TotalTicks) / double(item.Count) / f : 0;
    // A cycle of no length (a stop right after the start) has no shares.
    item.Usage = cycle > 0 ? double(item.TotalTicks) / double(cycle) : 0;
  }
  cycleStart_ = now;
}

void TProfilerManager::BeginSection(TProfilerItem* item) {
  if (!item) return;
  // Just the outermost begin reads the clock, so recursion is not counted twice: begins at 100 and
  // 120 with ends at 150 and 180 give one measurement of 80 ticks.
  if (++item->Nesting == 1) item->Started = Now();
}

void TProfilerManager::EndSection(TProfilerItem* item) {
  if (!item) return;
  if (--item->Nesting != 0) return;
  ++item->Count;
  const int64_t ticks = Now() - item->Started;
  item->Started = ticks;
  item->TotalTicks += ticks;
  if (ticks >= item->MaxTicks) item->MaxTicks = ticks;
  // MinTicks starts at 0, which no later measurement could undercut, so the first one (Count is
  // already 1 here) sets it unconditionally.
  if (item->Count == 1 || ticks <= item->MinTicks) item->MinTicks = ticks;
}

std::vector<std::vector<std::string>> TProfilerManager::ReportRows() const {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"", "Name", "MinTime", "MaxTime", "AvgTime", "TotalTime", "Count", "% Usage"});
  int32_t listed = 0;
  for (const auto& p : items_) {
    const TProfilerItem& item = *p;
    // Skipped sections use up no number, so the first column runs without gaps.
    if (item.Count == 0) continue;
    rows.push_back({std::to_string(listed), item.Name, Format("%0.5f", item.MinTime), Format("%0.5f", item.MaxTime),
                    Format("%0.5f", item.AvgTime), Format("%0.5f", item.TotalTime), std::to_string(item.Count),
                    Format("%0.5f%%", item.Usage * 100)});
    ++listed;
  }
  // Eight empty cells, to match the eight header columns.
  if (listed == 0) rows.push_back(std::vector<std::string>(8));
  return rows;
}

void TProfilerManager::ShowReport() {
  // A snapshot: an open report keeps these rows until the next ShowReport, whatever is measured
  // meanwhile.
  shownRows_ = ReportRows();
  if (!reportForm_) {
    reportForm_ = std::make_unique<TToolWindow>("Profiler", 8 * 100, 320);
    // Capturing this is sound because the manager owns the window, and reportForm_, declared last,
    // is destroyed before shownRows_.
    reportForm_->Draw = [this] { DrawToolForm("##profiler", [this] { DrawProfilerReport(shownRows_); }); };
  }
  reportForm_->Show();
}

void DrawProfilerReport(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return;
  const int columns = int(rows.front().size());
  const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
  // ImGui wants EndTable only after a BeginTable that returned true.
  if (!ImGui::BeginTable("StringGrid", columns, flags)) return;
  // Keeps the header row in view while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  for (int c = 0; c < columns; ++c)
    ImGui::TableSetupColumn(rows.front()[size_t(c)].c_str(), ImGuiTableColumnFlags_WidthFixed, c == 0 ? 23.0f : 100.0f);
  ImGui::TableHeadersRow();
  for (size_t r = 1; r < rows.size(); ++r) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, 16);
    for (int c = 0; c < columns && c < int(rows[r].size()); ++c) {
      ImGui::TableSetColumnIndex(c);
      // Unformatted, so a percent sign in a section's name or in the usage column is printed as it
      // is.
      ImGui::TextUnformatted(rows[r][size_t(c)].c_str());
    }
  }
  ImGui::EndTable();
}

TProfilerManager& ProfilerManager() {
  auto& slot = ManagerSlot();
  if (!slot) slot = std::make_unique<TProfilerManager>();
  return *slot;
}

void FreeProfilerManager() { ManagerSlot().reset(); }

namespace {

// The manager as tool scripts see it: sections by their handles.
class TScriptProfilerLink final : public scriptapi::IXScriptProfiler {
 public:
  void Start() override { ProfilerManager().Start(); }
  void Stop() override { ProfilerManager().Stop(); }
  void ShowReport() override { ProfilerManager().ShowReport(); }
  int32_t FindProfiler(const std::string& name) override {
    TProfilerItem* item = ProfilerManager().FindProfiler(name);
    return item ? item->Handle : 0;
  }
  int32_t CreateProfiler(const std::string& name) override { return ProfilerManager().CreateProfiler(name)->Handle; }
  void DestroyProfiler(const std::string& name) override {
    if (TProfilerItem* item = ProfilerManager().FindProfiler(name)) ProfilerManager().DestroyProfiler(item);
  }
  void BeginSection(int32_t handle) override {
    if (TProfilerItem* item = Section(handle)) ProfilerManager().BeginSection(item);
  }
  void EndSection(int32_t handle) override {
    if (TProfilerItem* item = Section(handle)) ProfilerManager().EndSection(item);
  }

 private:
  // Looking the handle up each time means that a destroyed section's handle, or 0, finds nothing
  // and the call is ignored.
  static TProfilerItem* Section(int32_t handle) {
    for (const auto& item : ProfilerManager().Items())
      if (item->Handle == handle) return item.get();
    return nullptr;
  }
};

}  // namespace

void InstallScriptProfiler() {
  // Static, as the script side keeps its address; it stores no manager, so it still works after
  // FreeProfilerManager.
  static TScriptProfilerLink link;
  scriptapi::SetScriptProfiler(&link);
}

}  // namespace engine::app
