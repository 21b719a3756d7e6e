// The path thread of the current map's world from scripts: stopping it for
// good, suspending and resuming it, dropping its queued jobs, its priority
// and sleep settings, and the number of jobs waiting.
//
// Every row acts on the thread of the bound project's map; without one (or
// before the map has a thread) it does nothing and answers 0 or False.
//
// No row waits on the main thread's own work: the worker hands its results
// to the main thread's queue and never waits for them, so stopping or
// suspending from a running state returns once the search under way ends.
//
// Sections: the thread | rows
#include <algorithm>

#include "movement/path/paththread.h"
#include "project/map/map.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/map/map.h"

namespace engine::scriptapi {

namespace map_paththread {
namespace {

// ---------------------------------------------------------------------------
// The thread

TPathDataThread* Thread() {
  TXMap* map = CurrentMap();
  return map ? PathThreadOf(*map) : nullptr;
}
template <class R, class F>
R OnThread(F&& body) noexcept {
  return Act<R>(Thread(), std::forward<F>(body));
}

void Terminate() {
  OnThread<void>([](TPathDataThread& t) { t.Stop(); });
}
void Resume() {
  OnThread<void>([](TPathDataThread& t) { t.Resume(); });
}
void Suspend() {
  OnThread<void>([](TPathDataThread& t) { t.Suspend(); });
}
bool Suspended() {
  return OnThread<bool>([](TPathDataThread& t) { return t.Suspended(); });
}
// Queued jobs go; their objects keep the status 100 until a script sets it.
void SafeClean() {
  OnThread<void>([](TPathDataThread& t) { t.SafeClean(); });
}
int32_t Count() {
  return OnThread<int32_t>([](TPathDataThread& t) { return t.Count(); });
}

// The settings take effect for the worker at once (it reads a copy under
// the thread's lock).
template <class F>
void Setting(F&& change) {
  OnThread<void>([&](TPathDataThread& t) {
    change(t);
    t.UpdatePriority();
  });
}
// Queued jobs per priority step: below 1 counts as 1.
void DeltaPriority(int32_t value) {
  Setting([&](TPathDataThread& t) { t.DeltaPriority = std::max(value, 1); });
}
void DynamicPriority(int32_t value) {
  Setting([&](TPathDataThread& t) { t.DynamicPriority = ArgBool(value); });
}
// Priorities are the levels idle 0 .. time-critical 6; others are brought
// into that range.
uint8_t Level(int32_t value) { return uint8_t(std::clamp(value, 0, 6)); }
void StaticPriority(int32_t value) {
  Setting([&](TPathDataThread& t) { t.StaticPriority = Level(value); });
}
void MinPriority(int32_t value) {
  Setting([&](TPathDataThread& t) { t.MinPriority = Level(value); });
}
void MaxPriority(int32_t value) {
  Setting([&](TPathDataThread& t) { t.MaxPriority = Level(value); });
}
void SleepLength(int32_t ms) {
  Setting([&](TPathDataThread& t) { t.SleepLength = ms; });
}
void SleepStep(int32_t jobs) {
  Setting([&](TPathDataThread& t) { t.SleepStep = jobs; });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<map_order::PathThread + 1>({
    Row<&Terminate>("procedure PathDataThreadTerminate"),
    Row<&Resume>("procedure PathDataThreadResume"),
    Row<&Suspend>("procedure PathDataThreadSuspend"),
    Row<&Suspended>("function PathDataThreadSuspended : Boolean"),
    Row<&SafeClean>("procedure PathDataThreadSafeClean"),
    Row<&DeltaPriority>("procedure PathDataThreadDeltaPriority(const val : Integer)"),
    Row<&DynamicPriority>("procedure PathDataThreadDynamicPriority(const val : Boolean)"),
    Row<&StaticPriority>("procedure PathDataThreadStaticPriority(const val : Integer)"),
    Row<&MinPriority>("procedure PathDataThreadMinPriority(const val : Integer)"),
    Row<&MaxPriority>("procedure PathDataThreadMaxPriority(const val : Integer)"),
    Row<&SleepLength>("procedure PathDataThreadSleepLength(const val : Integer)"),
    Row<&SleepStep>("procedure PathDataThreadSleepStep(const val : Integer)"),
    Row<&Count>("function PathDataThreadCount : Integer"),
});
static_assert(std::size(kRows) == 13, "the path thread has 13 members");

}  // namespace
}  // namespace map_paththread

TApiTable MapPathThreadRows() { return map_paththread::kRows; }

}  // namespace engine::scriptapi
