// Animation cycles and controllers.
//
// Loading a cycles file of 1,000 named cycles and 2,000 transitions, in
// time, peak heap during the load and heap kept by the loaded list, against
// the same document read into a plain std::unordered_map keyed by the
// folded (from, name) pair. The dense N x N transition matrix the list
// avoids is reported beside it (dense_matrix_MB).
//
// One frame's animation ends for 5,000 controllers playing looping cycles
// (two animation steps and an action step), in microseconds per frame,
// against a plain loop stepping the same counters and indexes over an
// array of structs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"

using namespace engine;

// ---------------------------------------------------------------------------
// Heap use of the C++ allocations: current and peak bytes.

namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

void* Allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  int64_t now = gHeapNow += int64_t(malloc_usable_size(p));
  int64_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  gHeapNow -= int64_t(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

constexpr int kNamed = 1000;
constexpr int kTransitions = 2000;
constexpr int kControllers = 5000;

// The cycles file under /tmp, written at its first use and removed at exit.
const std::string kCyclesFile = "/tmp/bench_animation_" + std::to_string(::getpid()) + ".txt";

const std::string& CyclesFile() {
  static const bool written = [] {
    std::ofstream out(kCyclesFile, std::ios::binary);
    out << "section.begin\n";
    auto step = [&](const std::string& animation, int count) {
      out << "         [*] : struct.begin\n            AnimationName = " << animation
          << "\n            NumberCycle = " << count << "\n         struct.end\n";
    };
    for (int i = 0; i < kNamed; ++i) {
      out << "   [*] : struct.begin\n      Name = Cycles" << i << "\n      items : struct.begin\n";
      step("walk", 2);
      step("idle", 1);
      out << "      struct.end\n   struct.end\n";
    }
    // Two transitions leave every cycles, to the next ones round the list.
    for (int t = 0; t < kTransitions; ++t) {
      int from = t / 2, to = (from + 1 + t % 2) % kNamed;
      out << "   [*] : struct.begin\n      From = Cycles" << from << "\n      Name = Cycles" << to
          << "\n      items : struct.begin\n";
      step("turn", 1);
      out << "      struct.end\n   struct.end\n";
    }
    out << "section.end\n";
    std::atexit([] { std::remove(kCyclesFile.c_str()); });
    return true;
  }();
  (void)written;
  return kCyclesFile;
}

void ReportHeap(benchmark::State& state, int64_t before, int64_t peak, int64_t kept) {
  state.counters["peak_MB"] = double(peak - before) / (1 << 20);
  state.counters["kept_MB"] = double(kept - before) / (1 << 20);
}

void BM_CyclesFileLoad(benchmark::State& state) {
  const std::string& file = CyclesFile();
  int64_t before = 0, peak = 0, kept = 0;
  for (auto _ : state) {
    before = gHeapNow.load();
    gHeapPeak = before;
    auto list = std::make_unique<TXAnimationCyclesList>();
    list->LoadFromFile(file);
    peak = gHeapPeak.load();
    kept = gHeapNow.load();
    if (list->Count() != kNamed || !list->GetTransition(0, 1)) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(list.get());
  }
  ReportHeap(state, before, peak, kept);
  state.counters["dense_matrix_MB"] = double(kNamed) * kNamed * sizeof(void*) / (1 << 20);
}
BENCHMARK(BM_CyclesFileLoad)->Unit(benchmark::kMillisecond);

// The reference: the same keys into plain structs, one hash map for named
// cycles and transitions alike.
struct RefStep {
  std::string animationName;
  int32_t numberCycle = 0;
  std::string action, trackPointPreset, executeStateName;
};
struct RefCycles {
  std::string from, name;
  std::vector<RefStep> steps;
};

std::string Folded(std::string_view s) { return LowerCase(s); }

void BM_CyclesFileLoadUnorderedMap(benchmark::State& state) {
  const std::string& file = CyclesFile();
  int64_t before = 0, peak = 0, kept = 0;
  for (auto _ : state) {
    before = gHeapNow.load();
    gHeapPeak = before;
    auto table = std::make_unique<std::unordered_map<std::string, RefCycles>>();
    {
      TKRTParserEx document;
      document.LoadFromFile(file);
      for (const TKRTParserStruct* node : document.GetSection(0)->Children()) {
        std::string from = node->ReadString("From", ""), name = node->ReadString("Name", "");
        if (from.empty()) from = name;
        RefCycles& cycles = (*table)[Folded(from) + '\n' + Folded(name)];
        cycles = RefCycles{from, name, {}};
        if (const TKRTParserStruct* items = node->FindPath("items"))
          for (const TKRTParserStruct* s : items->Children())
            cycles.steps.push_back({s->ReadString("AnimationName", ""), s->ReadInteger("NumberCycle", 0),
                                    s->ReadString("Action", ""), s->ReadString("TrackPointPreset", ""),
                                    s->ReadString("ExecuteStateName", "")});
      }
    }
    peak = gHeapPeak.load();
    kept = gHeapNow.load();
    if (table->size() != size_t(kNamed + kTransitions)) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(table.get());
  }
  ReportHeap(state, before, peak, kept);
}
BENCHMARK(BM_CyclesFileLoadUnorderedMap)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Animation ends

// A game object that answers and does nothing else.
class QuietObject : public IXAnimatedObject {
 public:
  int32_t IndexOfAnimation(std::string_view name) const override { return name == "walk" ? 0 : 1; }
  void SwitchToAnimationIndex(int32_t index, bool, bool) override { playing = index; }
  int32_t GetPlayingAnimationIndex() const override { return playing; }
  void SetAnimationMode(TActorAnimationMode) override {}
  void RestOnEndFrame() override {}
  void PushProxyFramesToActor() override {}
  void SetOnEndFrameReachedHandler(std::function<void(TObject*)>) override {}
  void ExecuteState(const std::string&) override { ++states; }
  void ClearTrackPointCycles() override {}
  void SetTrackPointSteps(float, float) override {}
  void SetTrackPointIdleCycles(const std::string&) override {}
  void SetTrackPointMovementMode(TXMovementMode) override {}
  void ApplyTrackPointPreset(TXTrackPointPreset*) override {}
  void RequestTrackPointPreset(TXTrackPointPreset*) override {}
  int32_t playing = -1;
  int64_t states = 0;
};

void BM_AnimationEnd(benchmark::State& state) {
  TXAnimationCyclesList list;
  TXAnimationCycles* cycles = list.AddCycles();
  cycles->AddItem(-1)->SetAnimationName("walk");
  cycles->GetItem(0)->SetNumberCycle(2);
  cycles->AddItem(-1)->SetAnimationName("idle");
  TXAnimationCycleItem* action = cycles->AddItem(-1);
  action->SetAction(TXAnimationCycleItemAction::actExecuteState);
  action->ExecuteStateName = "Step";

  std::vector<QuietObject> objects(kControllers);
  std::vector<std::unique_ptr<TXAnimationController>> controllers;
  for (int i = 0; i < kControllers; ++i) {
    auto& c = controllers.emplace_back(std::make_unique<TXAnimationController>());
    c->SetGameObject(&objects[size_t(i)]);
    c->SetEnabled(true);
    c->OnStateStartCyclesReached = "Start";
    c->SwitchToAnimationCycles(cycles, TXAnimationControllerSwitchAnimation::acsaFirst,
                               TXAnimationControllerSwitchAnimation::acsaFirst);
    // Spread the controllers over the steps.
    for (int k = 0; k < i % 4; ++k) c->AnimationEnd();
  }
  for (auto _ : state)
    for (auto& c : controllers) c->AnimationEnd();
}
BENCHMARK(BM_AnimationEnd)->Unit(benchmark::kMicrosecond);

// The reference: the same stepping over plain structs.
void BM_AnimationEndPlainLoop(benchmark::State& state) {
  struct Step {
    int32_t numberCycle, animation;
    bool action;
  };
  const Step steps[] = {{2, 0, false}, {1, 1, false}, {0, -1, true}};
  struct Player {
    int32_t index = 0, counter = 1, playing = 0;
    int64_t states = 0;
  };
  std::vector<Player> players(kControllers);
  for (int i = 0; i < kControllers; ++i) players[size_t(i)].index = i % 2;
  for (auto _ : state) {
    for (Player& p : players) {
      if (++p.counter > steps[p.index].numberCycle) {
        p.counter = 1;
        ++p.index;
        while (p.index < 3 && steps[p.index].action) ++p.states, ++p.index;
        if (p.index >= 3) p.index = 0;
      }
      if (steps[p.index].animation != p.playing) p.playing = steps[p.index].animation;
      if (p.counter == 1 && p.index == 0) ++p.states;
    }
    benchmark::DoNotOptimize(players.data());
  }
}
BENCHMARK(BM_AnimationEndPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
