// The launcher's handshake: starting a tiny child with the notice channel and
// reading its notices up to "shown" against a plain posix_spawn and waitpid
// of the same child; and the processor time the launcher spends watching a
// shown window for 60 s (the target: under 10 ms).
//
// The bench program is its own child: started with BENCH_LAUNCHER_CHILD set
// it sends its notices and ends ("watch" keeps its window for 60 s first).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "launcher/launcher.h"
#include "platform/process.h"

extern char** environ;

namespace {

const bool kRunAsChild = [] {
  const char* mode = std::getenv("BENCH_LAUNCHER_CHILD");
  if (!mode) return false;
  engine::platform::OpenNoticeChannel();
  engine::platform::SendReadyNotice();
  engine::platform::SendNotice("shown");
  if (std::strcmp(mode, "watch") == 0) std::this_thread::sleep_for(std::chrono::seconds(60));
  engine::platform::SendNotice("closed");
  ::_exit(0);
  return true;
}();

std::string Self() { return engine::platform::OwnProgramFile(); }

void BM_HandshakeUpToShown(benchmark::State& state) {
  ::setenv("BENCH_LAUNCHER_CHILD", "quick", 1);
  const std::string self = Self();
  for (auto _ : state) {
    engine::platform::TWatchedProcess child;
    child.Start(self, true, nullptr);
    std::string line;
    while (child.ReadNotice(line, 10000) == engine::platform::TWatchedProcess::TNotice::Line && line != "shown") {
    }
    child.Wait(10000);
  }
  ::unsetenv("BENCH_LAUNCHER_CHILD");
}
BENCHMARK(BM_HandshakeUpToShown)->Unit(benchmark::kMillisecond);

void BM_PlainSpawnAndWait(benchmark::State& state) {
  ::setenv("BENCH_LAUNCHER_CHILD", "quick", 1);
  std::string self = Self();
  char* argv[] = {self.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) == 0) {
      int status;
      ::waitpid(pid, &status, 0);
    }
  }
  ::unsetenv("BENCH_LAUNCHER_CHILD");
}
BENCHMARK(BM_PlainSpawnAndWait)->Unit(benchmark::kMillisecond);

double ProcessorMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The launcher itself (its real waits) over a child whose window stays 60 s.
void BM_WatchAShownWindowFor60s(benchmark::State& state) {
  char pattern[] = "/tmp/bench_launcher_XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::filesystem::create_symlink(Self(), folder + "/ulmar_kqt");
  ::setenv("BENCH_LAUNCHER_CHILD", "watch", 1);
  for (auto _ : state) {
    const double before = ProcessorMs();
    engine::launcher::RunLauncher(folder + "/ulmar");
    state.counters["launcher_cpu_ms"] = ProcessorMs() - before;
  }
  ::unsetenv("BENCH_LAUNCHER_CHILD");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WatchAShownWindowFor60s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
