// The main loop's cost: posted messages through the event loop against raw
// SDL push/poll, and frame-clock ticks with an empty scene, as fast as
// possible and with a 1 ms sleep per tick (the idle main loop: its cpu_use
// is the share of a processor the process takes while it idles).
//   build/default/bench/bench_scene --benchmark_filter='Asap|Push|Chain'
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include "platform/events.h"
#include "scene/tree/cadencer.h"

namespace pf = engine::platform;

namespace {

// Reference: one SDL user event pushed and polled back, no dispatch.
void BM_RawSdlPushPoll(benchmark::State& state) {
  pf::EventLoop();
  Uint32 type = SDL_RegisterEvents(1);
  SDL_Event event{};
  event.type = type;
  for (auto _ : state) {
    SDL_PushEvent(&event);
    SDL_Event out;
    while (SDL_PollEvent(&out) && out.type != type) {
    }
  }
  state.counters["messages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawSdlPushPoll);

// A target that posts itself its next message: the shape of the tick chain.
void BM_PostedMessageChain(benchmark::State& state) {
  int64_t handled = 0;
  pf::TWindowHandle target = pf::AllocateHWnd([&](pf::TMessage& m) {
    ++handled;
    pf::PostMessage(static_cast<pf::TWindowHandle>(m.WParam), pf::WM_USER, m.WParam);
  });
  pf::PostMessage(target, pf::WM_USER, target);
  for (auto _ : state) pf::EventLoop().HandleMessage();
  pf::DeallocateHWnd(target);
  pf::EventLoop().ProcessMessages();
  state.counters["messages/s"] = benchmark::Counter(double(handled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostedMessageChain);

// Seconds of the given clock.
double ClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct EmptyScene : engine::TKRTCadencedScene {
  void Progress(double, double) override {}
};

// ASAP ticks with an empty scene; range(0) is the cadencer's SleepLength
// (-1 = no sleep).
void BM_AsapTicksEmptyScene(benchmark::State& state) {
  engine::TKRTCadencer cadencer;
  EmptyScene scene;
  cadencer.SleepLength = static_cast<int32_t>(state.range(0));
  cadencer.SetScene(&scene);
  double cpu0 = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID), real0 = ClockSeconds(CLOCK_MONOTONIC);
  for (auto _ : state) {
    int64_t frames = cadencer.Frames;
    while (cadencer.Frames == frames) pf::EventLoop().HandleMessage();
  }
  double cpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, real = ClockSeconds(CLOCK_MONOTONIC) - real0;
  cadencer.SetScene(nullptr);
  pf::EventLoop().ProcessMessages();
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The share of one processor the whole process used while ticking.
  state.counters["cpu_use"] = real > 0 ? cpu / real : 0;
}
BENCHMARK(BM_AsapTicksEmptyScene)->Arg(-1)->Arg(1)->UseRealTime();

}  // namespace
