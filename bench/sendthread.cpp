// 10,000 packages of 200 bytes to two loopback members: through the send
// thread against the same bytes sent directly from the main thread. The
// members' sides read everything as it arrives, from the event loop. And the
// cost of queueing one order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "net/lan/sendthread.h"
#include "net/package/package.h"
#include "platform/events.h"
#include "platform/sockets.h"

using namespace engine;

namespace {

constexpr int kPackages = 10000;
constexpr int kBody = 200;

// A listener on 127.0.0.1 and two members on .2 and .3 that count the bytes
// they receive.
struct Members {
  platform::TTcpListener listener;
  platform::TTcpClient clients[2];
  std::vector<uint64_t> serverSide;
  int64_t received = 0;
  Members() {
    listener.Events.OnConnect = [this](platform::TTcpConnection& c) { serverSide.push_back(c.Id()); };
    listener.Open(0x0100007F, 0);
    for (int i = 0; i < 2; ++i) {
      clients[i].Events.OnRead = [this](platform::TTcpConnection& c) {
        uint8_t buffer[65536];
        for (int32_t n; (n = c.ReceiveBuf(buffer, sizeof buffer)) > 0;) received += n;
      };
      clients[i].Open("127.0.0.1", listener.Port(), 0x7F | uint32_t(2 + i) << 24);
    }
    while (serverSide.size() < 2) Pump();
  }
  static void Pump() {
    platform::WaitForSockets(1);
    platform::EventLoop().ProcessMessages();
  }
  void Drain(int64_t expected) {
    while (received < expected) Pump();
    received = 0;
  }
};

std::shared_ptr<TXPackage> Package() {
  auto p = std::make_shared<TXPackage>();
  p->Clear(1200);
  for (int i = 0; i < kBody; ++i) p->WriteByte(uint8_t(i));
  return p;
}

constexpr int64_t kBytes = int64_t(kPackages) * 2 * (kPackageHeaderSize + kBody);

void BM_ThroughTheSendThread(benchmark::State& state) {
  Members members;
  TSendDataThread thread;
  const std::shared_ptr<TXPackage> p = Package();
  for (auto _ : state) {
    for (int i = 0; i < kPackages; ++i)
      for (uint64_t id : members.serverSide) thread.Enqueue(p, 1, 0, id);
    members.Drain(kBytes);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ThroughTheSendThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectFromTheMainThread(benchmark::State& state) {
  Members members;
  const std::shared_ptr<TXPackage> p = Package();
  uint8_t header[kPackageHeaderSize];
  p->HeaderFor(1, 0, header);
  for (auto _ : state) {
    for (int i = 0; i < kPackages; ++i)
      for (uint64_t id : members.serverSide)
        platform::SendToConnection(id, header, kPackageHeaderSize, p->Body(), size_t(p->BodyLength()));
    members.Drain(kBytes);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DirectFromTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Queueing alone: the thread is held, so nothing is sent meanwhile (a new
// one takes over every 100,000 orders).
void BM_QueueOneOrder(benchmark::State& state) {
  auto thread = std::make_unique<TSendDataThread>();
  thread->Suspend();
  const std::shared_ptr<TXPackage> p = Package();
  int queued = 0;
  for (auto _ : state) {
    thread->Enqueue(p, 1, 0, 1);
    if (++queued == 100000) {
      state.PauseTiming();
      thread = std::make_unique<TSendDataThread>();
      thread->Suspend();
      queued = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_QueueOneOrder)->Unit(benchmark::kNanosecond);

}  // namespace
