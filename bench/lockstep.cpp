// The record manager's frame step while recording: 2,000 game objects in a
// space partition, 200 of them with a changed states tag each frame, and
// 50 runs of a recorded state (50 synch blocks) of two players' machines;
// against a plain loop that runs the same states and tag steps without
// recording. The target: under 1 ms a frame; the plain loop is a floor only
// (recording writes every changed tag and run into the frame's synch blocks,
// about 2 KB a frame, which the loop does not).
//
// The lockstep: a host and 8 members on loopback (all in this process)
// play 120 frames at the wall clock's 60 frames a second; the process's
// processor time over the wall time is the share of a core all nine take,
// so the host's own is below it (target: under 5%). And the game state's
// digest of the sample map, which every copy takes once a game second:
// its cost and its share of a 60 fps frame (target: under 2%).
//
// The host apart: the same game with the 8 members in another process, so
// that this process's processor time is the host's own (target: under 5%
// of a core), and with one member flooding the host with tiny packages
// just under the host's cap on a connection's rate (what the flood costs
// the host: under 10% of its frame time).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/races.h"
#include "net/record/digest.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "platform/events.h"
#include "platform/sockets.h"
#include "project/players/players.h"
#include "sampleproject.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kObjects = 2000, kChanged = 200, kRuns = 50;

struct CountedState : TXBaseState {
  int64_t runs = 0;
  void Execute() override { ++runs; }
};

struct BenchHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct Scene {
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  BenchHost host;
  TXPlayers players;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXStateMachine*> machines;
  std::vector<CountedState*> states;

  Scene() {
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = players.AddPlayer();
      TXStateMachine& machine = player->GlobalStateMachine();
      machine.OwnerObject = player;
      auto* state = new CountedState;
      state->Name = "Recorded";
      state->Flags = sfLanServerRecord;
      machine.AddState(state);
      machines.push_back(&machine);
      states.push_back(state);
    }
    for (int i = 1; i <= kObjects; ++i) {
      objects.push_back(std::make_unique<TXGameObject>());
      space.SetUniqueId(objects.back().get(), i);
    }
  }
  ~Scene() { players.ClearPlayers(); }

  TXRecordWorld View() {
    TXRecordWorld w;
    w.players = &players;
    w.space = &space;
    w.mapWidth = w.mapHeight = 256;
    return w;
  }
  // This frame's changes: every tenth object gets a new tag.
  void ChangeTags(int32_t frame) {
    for (int i = 0; i < kChanged; ++i) objects[size_t(i) * (kObjects / kChanged)]->SetStatesTag(frame * 7 + i);
  }
  void RunStates() {
    for (int i = 0; i < kRuns; ++i) machines[size_t(i % 2)]->ExecuteStateIndex(0);
  }
};

void BM_RecordedFrameStep(benchmark::State& state) {
  Scene scene;
  TXRecordManager records;
  records.SetWorld([&] { return scene.View(); });
  records.SetRecordMode(2);
  records.RecordEnabled = true;
  DMScriptInstance().SetStateExecutionGate(&records);
  int32_t frame = 0;
  for (auto _ : state) {
    scene.ChangeTags(++frame);
    scene.RunStates();
    records.AdvanceClock({1.0 / 60, frame / 60.0});
    records.ProcessFrame({1.0 / 60, frame / 60.0});
    if (frame % 1000 == 0) {
      state.PauseTiming();
      records.RestartRecording();
      records.SetRecordMode(2);
      state.ResumeTiming();
    }
  }
  DMScriptInstance().SetStateExecutionGate(nullptr);
  state.counters["bytes/frame"] =
      records.RecordPackages().empty() ? 0 : double(records.RecordPackages().back()->BodyLength());
}
BENCHMARK(BM_RecordedFrameStep)->Unit(benchmark::kMicrosecond);

void BM_PlainFrameStep(benchmark::State& state) {
  Scene scene;
  TXRunNowGate runNow;
  DMScriptInstance().SetStateExecutionGate(&runNow);
  int32_t frame = 0;
  for (auto _ : state) {
    scene.ChangeTags(++frame);
    scene.RunStates();
    // The tag steps: every object with a pending step takes it.
    const TPersistentObjectList& list = scene.space.UniqueGOList();
    for (int32_t i = list.Count() - 1; i > 0; --i) {
      auto* object = static_cast<TXGameObject*>(list[i]);
      if (!object || !(object->StatesTagFlags & StatesTagRunChanged)) continue;
      object->ExecuteTagStatesChangedState();
      object->PrevStatesTag = object->StatesTag;
      object->StatesTagFlags = 0;
    }
  }
  DMScriptInstance().SetStateExecutionGate(nullptr);
}
BENCHMARK(BM_PlainFrameStep)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The lockstep on loopback

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Serves the sockets and timers until done() holds (false after bound).
bool PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration bound = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    platform::WaitForSockets(1);
    platform::EventLoop().ProcessMessages();
  }
  return true;
}

void BM_LockstepEightMembersAt60(benchmark::State& state) {
  constexpr int kMembers = 8, kFrames = 120;
  platform::TUdpSocket udp;
  udp.Bind(0xFFFFFF7F, 0, true);
  std::vector<std::unique_ptr<TXRecordManager>> copies;
  for (int i = 0; i <= kMembers; ++i) {
    auto copy = std::make_unique<TXRecordManager>();
    copy->SetWorld([] { return TXRecordWorld{}; });
    copy->SetOwnAddress(0x7F | uint32_t(i + 1) << 24);
    copy->SetBroadcastAddress(0xFFFFFF7F);
    copy->SetUDPPort(udp.Port());
    copies.push_back(std::move(copy));
  }
  TXRecordManager& host = *copies[0];
  host.SetPort(0);
  if (!host.CreateGame("")) {
    state.SkipWithError("no session");
    return;
  }
  // The map each copy is told to load (no project here loads it).
  host.SetMapFile("data\\maps\\sample.map");
  for (int i = 1; i <= kMembers; ++i) {
    copies[size_t(i)]->SetPort(host.ListenPort());
    copies[size_t(i)]->JoinGame("", "127.0.0.1", false);
  }
  auto all = [&](const std::function<bool(TXRecordManager&)>& test) {
    for (auto& copy : copies)
      if (!test(*copy)) return false;
    return true;
  };
  bool ready = PumpUntil([&] { return all([&](TXRecordManager& c) { return c.MemberCount() == kMembers + 1; }); });
  for (auto& copy : copies) copy->DoStart();
  ready = ready && PumpUntil([&] { return all([](TXRecordManager& c) { return c.GameState() == 2; }); });
  for (auto& copy : copies) copy->DoReady();
  ready = ready && PumpUntil([&] { return all([](TXRecordManager& c) { return c.GameState() == 3; }); });
  if (!ready) {
    state.SkipWithError(("the session did not start: members " + std::to_string(host.MemberCount()) + ", game state " +
                         std::to_string(host.GameState()))
                            .c_str());
    return;
  }
  for (auto& copy : copies) {
    copy->SetRecordMode(3);
    copy->RecordEnabled = true;
  }
  double share = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessSeconds();
    const int32_t last = host.Lockstep().Frame() + kFrames;
    PumpUntil([&] {
      for (auto& copy : copies)
        if (copy->Lockstep().Frame() < last && copy->Lockstep().FrameAllowed()) copy->ProcessFrame({1.0 / 60, 0});
      return all([&](TXRecordManager& c) { return c.Lockstep().Frame() >= last; });
    });
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = (ProcessSeconds() - cpu) / wall;
    state.SetIterationTime(wall);
  }
  // The loop's own share, sessions open and no frames (after the
  // game, so the host does not catch up on its clock): what this loop costs
  // whatever it serves.
  double idle = 0;
  {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessSeconds();
    PumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(1); });
    idle = (ProcessSeconds() - cpu) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["cpu share, all 9 (%)"] = share * 100;
  state.counters["of it the idle loop (%)"] = idle * 100;
  state.counters["frames"] = host.Lockstep().Frame();
  for (auto& copy : copies) copy->Terminate(0);
}
BENCHMARK(BM_LockstepEightMembersAt60)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The host apart from its members

// The 8 members of BM_LockstepHostApart, in a process of their own: they
// join the host at port, play every frame the host lets them play, and end
// when the session does (or after two minutes). With floodRate, the first
// member also sends the host that many tiny game packets a second, under
// the host's cap on a connection's rate.
[[noreturn]] void RunMembersApart(uint16_t udpPort, int readPort, int floodRate) {
  constexpr int kMembers = 8;
  uint16_t port = 0;
  if (::read(readPort, &port, sizeof port) != sizeof port) ::_exit(2);
  std::vector<std::unique_ptr<TXRecordManager>> members;
  for (int i = 0; i < kMembers; ++i) {
    auto member = std::make_unique<TXRecordManager>();
    member->SetWorld([] { return TXRecordWorld{}; });
    member->SetOwnAddress(0x7F | uint32_t(i + 2) << 24);
    member->SetBroadcastAddress(0xFFFFFF7F);
    member->SetUDPPort(udpPort);
    member->SetPort(port);
    member->JoinGame("", "127.0.0.1", false);
    members.push_back(std::move(member));
  }
  auto all = [&](const std::function<bool(TXRecordManager&)>& test) {
    for (auto& member : members)
      if (!test(*member)) return false;
    return true;
  };
  if (!PumpUntil([&] { return all([&](TXRecordManager& m) { return m.MemberCount() == kMembers + 1; }); })) ::_exit(3);
  for (auto& member : members) member->DoStart();
  if (!PumpUntil([&] { return all([](TXRecordManager& m) { return m.GameState() == 2; }); })) ::_exit(3);
  for (auto& member : members) member->DoReady();
  if (!PumpUntil([&] { return all([](TXRecordManager& m) { return m.GameState() == 3; }); })) ::_exit(3);
  for (auto& member : members) {
    member->SetRecordMode(3);
    member->RecordEnabled = true;
  }
  TXPackage tiny;
  tiny.Clear(1300);
  const auto start = std::chrono::steady_clock::now();
  int64_t flooded = 0;
  while (!all([](TXRecordManager& m) { return m.LanMode() == 0; })) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::minutes(2)) break;
    // Woken by the host's frames; the flood goes out in bursts of a frame.
    platform::WaitForSockets(16);
    platform::EventLoop().ProcessMessages();
    for (auto& member : members)
      if (member->LanMode() != 0 && member->Lockstep().FrameAllowed()) member->ProcessFrame({1.0 / 60, 0});
    if (floodRate > 0 && members[0]->LanMode() != 0) {
      const auto due = int64_t(std::chrono::duration<double>(now - start).count() * floodRate);
      for (; flooded < due; ++flooded) members[0]->SendToSession(tiny, nullptr, false);
    }
  }
  for (auto& member : members) member->Terminate(0);
  ::_exit(0);
}

// A host whose 8 members play in another process, at the wall clock's 60
// frames a second: this process's processor time over the wall time is
// the host's own share of a core (target: under 5%), beside the same loop
// with the session open and no frames. With an argument, one member floods
// the host with tiny game packets at that rate (just under the host's cap
// on a connection): the share above the plain game is what the flood
// costs the host (target: under 10% of its frame time).
void BM_LockstepHostApart(benchmark::State& state) {
  constexpr int kMembers = 8, kFrames = 300;
  const int floodRate = int(state.range(0));
  platform::TUdpSocket udp;
  udp.Bind(0xFFFFFF7F, 0, true);
  int ports[2];
  if (::pipe(ports) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    state.SkipWithError("no fork");
    return;
  }
  if (child == 0) {
    ::close(ports[1]);
    RunMembersApart(udp.Port(), ports[0], floodRate);
  }
  ::close(ports[0]);
  TXRecordManager host;
  host.SetWorld([] { return TXRecordWorld{}; });
  host.SetOwnAddress(0x0100007F);
  host.SetBroadcastAddress(0xFFFFFF7F);
  host.SetUDPPort(udp.Port());
  host.SetPort(0);
  bool ready = host.CreateGame("");
  host.SetMapFile("data\\maps\\sample.map");
  const uint16_t port = host.ListenPort();
  ready = ready && ::write(ports[1], &port, sizeof port) == sizeof port;
  ::close(ports[1]);
  ready = ready && PumpUntil([&] { return host.MemberCount() == kMembers + 1; });
  host.DoStart();
  ready = ready && PumpUntil([&] { return host.GameState() == 2; });
  host.DoReady();
  ready = ready && PumpUntil([&] { return host.GameState() == 3; });
  auto finish = [&] {
    host.Terminate(0);
    for (int waited = 0; waited < 10000; waited += 10) {
      if (::waitpid(child, nullptr, WNOHANG) == child) return;
      PumpUntil([] { return false; }, std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  };
  if (!ready) {
    state.SkipWithError(("the session did not start: members " + std::to_string(host.MemberCount()) + ", game state " +
                         std::to_string(host.GameState()))
                            .c_str());
    finish();
    return;
  }
  host.SetRecordMode(3);
  host.RecordEnabled = true;
  // The host's loop as a program's: it sleeps until its next frame is due
  // or a socket wakes it.
  using Clock = std::chrono::steady_clock;
  auto serve = [&](Clock::time_point until, bool frames) {
    const Clock::time_point begin = Clock::now();
    const int32_t first = host.Lockstep().Frame();
    for (Clock::time_point now = begin; now < until; now = Clock::now()) {
      const auto due = begin + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(double(host.Lockstep().Frame() - first) / 60.0));
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - now).count();
      // A frame that is due but held for the members waits for their
      // packets, as the program's held cadencer does, instead of polling.
      const bool held = frames && !host.Lockstep().FrameAllowed();
      platform::WaitForSockets(frames && !held ? int(std::clamp<int64_t>((left + 999) / 1000, 0, 16)) : 16);
      platform::EventLoop().ProcessMessages();
      if (!frames) continue;
      if (host.Lockstep().FrameAllowed()) host.ProcessFrame({1.0 / 60, 0});
      if (host.Lockstep().Frame() >= first + kFrames) return;
    }
  };
  // The loop's own share with the session open and no frames.
  double idle = 0;
  {
    const auto start = Clock::now();
    const double cpu = ProcessSeconds();
    serve(start + std::chrono::seconds(1), false);
    idle = (ProcessSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
  }
  double share = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessSeconds();
    serve(start + std::chrono::seconds(60), true);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = (ProcessSeconds() - cpu) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["host's cpu share (%)"] = share * 100;
  state.counters["of it the idle loop (%)"] = idle * 100;
  state.counters["members"] = host.MemberCount() - 1;
  state.counters["frames"] = host.Lockstep().Frame();
  finish();
}
BENCHMARK(BM_LockstepHostApart)->Arg(0)->Arg(950)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_GameStateDigestOfTheSampleMap(benchmark::State& state) {
  engine::bench::TSampleProject sample("lockstepdigest", 64);
  TXProject& project = *sample.project;
  project.SetMode(TXProjectMode::pmRun);
  if (!project.LoadGameMapFile(samplegame::kSampleMapFile, "", false)) {
    state.SkipWithError("no sample map (build the sample_map target)");
    return;
  }
  uint64_t digest = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(digest ^= GameStateDigest(&project.Players(), project.SpacePartition()));
  state.counters["objects"] = project.SpacePartition() ? project.SpacePartition()->UniqueGOList().Count() : 0;
}
BENCHMARK(BM_GameStateDigestOfTheSampleMap)->Unit(benchmark::kMicrosecond);

// The same over the 2,000 objects and two players of the frame-step scene.
void BM_GameStateDigestOf2000Objects(benchmark::State& state) {
  Scene scene;
  uint64_t digest = 0;
  for (auto _ : state) benchmark::DoNotOptimize(digest ^= GameStateDigest(&scene.players, &scene.space));
}
BENCHMARK(BM_GameStateDigestOf2000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace
