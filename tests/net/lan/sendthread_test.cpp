// The send thread over real loopback connections: order, priority, closed
// connections, termination and idling.
#include "net/lan/sendthread.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../net_fixture.h"
#include "platform/threadpriority.h"

namespace engine {
namespace {

using test::Loopback;
using test::Pump;

TEST(SendThread, PriorityFollowsTheQueueAndTheDivisorStaysPositive) {
  struct Case {
    int count;
    int32_t divisor;
    int priority;
  };
  for (const Case& c : {Case{0, 50, 2}, Case{49, 50, 2}, Case{50, 50, 3}, Case{99, 50, 3}, Case{100, 50, 4},
                        Case{5000, 50, 4}, Case{0, 1, 2}, Case{1, 1, 3}, Case{2, 1, 4}})
    EXPECT_EQ(TSendDataThread::PriorityFor(c.count, c.divisor), c.priority) << c.count << " / " << c.divisor;

  TSendDataThread thread;
  EXPECT_EQ(thread.Divisor(), 50);
  EXPECT_EQ(thread.Priority(), 1);  // the lowest until the first send
  EXPECT_FALSE(thread.SetDivisor(0));
  EXPECT_FALSE(thread.SetDivisor(-3));
  EXPECT_EQ(thread.Divisor(), 50);
  EXPECT_TRUE(thread.SetDivisor(10));
  EXPECT_EQ(thread.Divisor(), 10);
}

// A listener on 127.0.0.1 and a client from 127.0.0.2 that collects the
// packages it receives.
struct SendWire : ::testing::Test {
  platform::TTcpListener listener;
  platform::TTcpClient client;
  platform::TTcpConnection* server = nullptr;
  TXPackage incoming;
  std::vector<std::array<int32_t, 4>> received;  // code, sender, target, first body integer

  void SetUp() override {
    listener.Events.OnConnect = [&](platform::TTcpConnection& c) { server = &c; };
    ASSERT_TRUE(listener.Open(Loopback(1), 0));
    incoming.Reset();
    client.Events.OnRead = [&](platform::TTcpConnection& c) {
      while (incoming.ReceiveFrom(c)) {
        int32_t first = -1;
        incoming.TryReadInteger(first);
        received.push_back({incoming.Code(), incoming.SenderId(), incoming.TargetId(), first});
      }
    };
    client.Open("127.0.0.1", listener.Port(), Loopback(2));
    ASSERT_TRUE(Pump([&] { return server && client.Connection() && client.Connection()->Connected(); }));
  }
  static std::shared_ptr<TXPackage> Numbered(int32_t n, int extraBytes = 0) {
    auto p = std::make_shared<TXPackage>();
    p->Clear(1200);
    p->WriteInteger(n);
    for (int i = 0; i < extraBytes; ++i) p->WriteByte(uint8_t(i));
    p->SetSenderId(77);
    p->SetTargetId(88);
    return p;
  }
};

TEST_F(SendWire, OrdersLeaveInQueueOrderWithTheirOwnIdsAndThePackageUntouched) {
  TSendDataThread thread;
  thread.Suspend();
  std::vector<std::shared_ptr<TXPackage>> packages;
  for (int i = 0; i < 120; ++i) {
    packages.push_back(Numbered(i, i % 7 * 100));
    ASSERT_TRUE(thread.Enqueue(packages.back(), 1000 + i, 2000 + i, server->Id()));
  }
  EXPECT_EQ(thread.Count(), 120);
  thread.Resume();
  // The thread counts an order once its bytes have gone, and sets its
  // priority after that.
  ASSERT_TRUE(Pump([&] { return received.size() == 120 && thread.Sent() == 120 && thread.Priority() == 2; }, 5000));
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(received[size_t(i)], (std::array<int32_t, 4>{1200, 1000 + i, 2000 + i, i}));
    // The thread sent a header of its own.
    EXPECT_EQ(packages[size_t(i)]->SenderId(), 77);
    EXPECT_EQ(packages[size_t(i)]->TargetId(), 88);
  }
  EXPECT_EQ(thread.Count(), 0);
  EXPECT_EQ(thread.Sent(), 120);
  // The queue emptied: the last order left nothing behind it.
  EXPECT_EQ(thread.Priority(), 2);
}

TEST_F(SendWire, OrdersOfAClosedConnectionAreDroppedAndTerminationFreesTheRest) {
  TSendDataThread thread;
  thread.Suspend();
  const uint64_t id = server->Id();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(thread.Enqueue(Numbered(i), 1, 0, id));
  server->Close();
  thread.Resume();
  ASSERT_TRUE(Pump([&] { return thread.Dropped() == 3; }));
  EXPECT_EQ(thread.Sent(), 0);

  // Orders still queued at termination are freed unsent; later ones are
  // refused.
  thread.Suspend();
  std::weak_ptr<TXPackage> kept;
  {
    auto p = Numbered(7);
    kept = p;
    ASSERT_TRUE(thread.Enqueue(p, 1, 0, id));
  }
  EXPECT_FALSE(kept.expired());
  thread.Terminate();
  EXPECT_TRUE(thread.Terminated());
  EXPECT_TRUE(kept.expired());
  EXPECT_EQ(thread.Count(), 0);
  EXPECT_FALSE(thread.Enqueue(Numbered(8), 1, 0, id));
  EXPECT_EQ(thread.Count(), 0);
  EXPECT_EQ(thread.Sent(), 0);
}

// Takes from the calling thread the privilege to raise priorities, as an
// ordinary user runs without it; threads it starts inherit that.
void DropNicePrivilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  data[0].effective &= ~(1u << CAP_SYS_NICE);
  ::syscall(SYS_capset, &header, data);
}

TEST_F(SendWire, TheNiceValueFollowsThePriorityOnlyWhereItCanComeBack) {
  const int base = platform::ThreadNice(platform::CurrentThreadId());
  for (bool dropPrivilege : {false, true}) {
    std::unique_ptr<TSendDataThread> thread;
    bool mayRaise = false;
    std::thread([&] {
      if (dropPrivilege) DropNicePrivilege();
      mayRaise = platform::MayRaiseThreadPriority();
      thread = std::make_unique<TSendDataThread>();
    }).join();
    // Lowest before the first send, lower once the queue is empty again;
    // without the privilege the thread keeps its nice value (it could never
    // come back from the lowest).
    int expected = mayRaise ? std::min(19, base + 10) : base;
    // A thread at a raised nice value may wait long for a core on a loaded
    // machine: the bound is generous, a pass returns as soon as it holds.
    Pump([&] { return thread->NiceValue() == expected; }, 20000);
    EXPECT_EQ(thread->NiceValue(), expected) << "privilege dropped: " << dropPrivilege;
    ASSERT_TRUE(thread->Enqueue(Numbered(1), 1, 0, server->Id()));
    expected = mayRaise ? std::min(19, base + 5) : base;
    // The priority falls back once the thread finds the queue empty after
    // the send, a moment after the send is counted.
    Pump([&] { return thread->Sent() == 1 && thread->Priority() == 2 && thread->NiceValue() == expected; }, 20000);
    EXPECT_EQ(thread->Priority(), 2);
    EXPECT_EQ(thread->NiceValue(), expected) << "privilege dropped: " << dropPrivilege;
  }
}

TEST(SendThread, AnIdleThreadWaitsInsteadOfSpinning) {
  TSendDataThread thread;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Woken only by what it is told; an incomplete package is refused.
  EXPECT_LE(thread.Wakeups(), 3);
  TXPackage incomplete;
  incomplete.Reset();
  EXPECT_FALSE(thread.Enqueue(std::make_shared<TXPackage>(incomplete), 1, 0, 1));
  EXPECT_FALSE(thread.Enqueue(nullptr, 1, 0, 1));
}

}  // namespace
}  // namespace engine
