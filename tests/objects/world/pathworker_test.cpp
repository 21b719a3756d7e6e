// The path worker: jobs in order, pausing, dropping and stopping, failing
// jobs; and path jobs reading the world grid while the main thread changes
// it (run this program under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "content/properties/collisionmask.h"
#include "objects/world/pathworker.h"
#include "objects/world/world.h"

namespace engine {
namespace {

// Posts a job that fulfils the promise and waits for it: every job posted
// before has ended.
void Drain(TXPathWorker& worker) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  worker.Post([&done] { done.set_value(); });
  ended.wait();
}

TEST(PathWorker, RunsJobsInOrderAndGoesOnAfterAFailingJob) {
  TXPathWorker worker;
  std::vector<int> order;  // written by the jobs only, read after Drain
  for (int i = 0; i < 50; ++i) {
    worker.Post([&order, i] { order.push_back(i); });
    if (i == 20) worker.Post([] { throw std::runtime_error("no path"); });
  }
  worker.Post(nullptr);
  Drain(worker);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_EQ(worker.Count(), 0);
}

TEST(PathWorker, PauseWaitsForTheRunningJobAndHoldsTheRest) {
  TXPathWorker worker;
  std::atomic<bool> started{false}, finished{false}, release{false};
  worker.Post([&] {
    started = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  while (!started) std::this_thread::yield();

  std::atomic<bool> pauseReturned{false};
  bool finishedWhenPaused = false;
  std::thread pauser([&] {
    worker.Pause();
    finishedWhenPaused = finished;
    pauseReturned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pauseReturned);
  release = true;
  pauser.join();
  EXPECT_TRUE(finishedWhenPaused);
  EXPECT_TRUE(worker.Paused());

  // Jobs posted while paused wait; pauses nest.
  std::atomic<int> ran{0};
  worker.Post([&ran] { ++ran; });
  worker.Pause();
  worker.Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(worker.Count(), 1);
  worker.Resume();
  Drain(worker);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(worker.Paused());

  // A job that pauses the worker it runs on goes on at once.
  worker.Post([&worker, &ran] {
    TXPathWorkerPause pause(&worker);
    ++ran;
  });
  Drain(worker);
  EXPECT_EQ(ran, 2);
}

TEST(PathWorker, ClearAndStopDropWaitingJobs) {
  TXPathWorker worker;
  std::atomic<int> ran{0};
  worker.Pause();
  for (int i = 0; i < 5; ++i) worker.Post([&ran] { ++ran; });
  EXPECT_EQ(worker.Count(), 5);
  worker.Clear();
  EXPECT_EQ(worker.Count(), 0);
  for (int i = 0; i < 3; ++i) worker.Post([&ran] { ++ran; });
  worker.Stop();  // while paused: the waiting jobs go
  EXPECT_TRUE(worker.Stopped());
  worker.Post([&ran] { ++ran; });
  EXPECT_EQ(worker.Count(), 0);
  worker.Stop();
  EXPECT_EQ(ran, 0);
}

// Jobs scan the grid as a search would (states, block flags, node costs and
// the nodes' own indices) while the main thread stamps and sets states,
// refreshes costs, resets changed blocks, clears and resizes the grid.
TEST(PathWorker, JobsReadTheGridWhileTheMainThreadChangesIt) {
  TXWorld world(64, 64);
  TXPathWorker& worker = world.PathThread();
  std::atomic<int> jobs{0}, misplacedNodes{0};
  std::atomic<int64_t> seen{0};
  auto scan = [&] {
    const int32_t rows = world.Height(), cols = world.Width();
    int64_t sum = 0;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) {
        sum += world.Cell(r, c).State;
        sum += world.GetBlockOccupied(r, c);
        TXAStarCell& node = world.AStarCell(r, c);
        sum += node.Cost;
        if (node.Row != r || node.Col != c) ++misplacedNodes;
      }
    world.Block(0, 0).Changed = true;  // as a search marks what it touched
    seen += sum;
    ++jobs;
  };
  const int kJobs = 300;
  for (int i = 0; i < kJobs; ++i) worker.Post(scan);

  TXCollisionMask mask(3, 5);
  for (int32_t c = 0; c < 5; ++c) mask.SetCell(1, c, 1);
  uint32_t key = 7;
  for (int step = 0; jobs < kJobs; ++step) {
    key = key * 64525u + 1013904223u;
    const int32_t row = int32_t(key >> 20) % 64, col = int32_t(key >> 8) % 64;
    world.SetCellState(row, col, int32_t(key % 4));
    world.StampCollisionMask(mask, col, row, float(key % 7), int32_t(key % 3));
    if (step % 50 == 0) world.RefreshAStarRect(col - 8, col + 8, row - 8, row + 8);
    if (step % 70 == 0) world.ResetChangedBlocks();
    if (step % 300 == 0) world.Clear();
    if (step % 500 == 0) world.SetSize((step / 500) % 2 ? 48 : 64, (step / 500) % 2 ? 80 : 64);
  }
  Drain(worker);
  EXPECT_EQ(jobs, kJobs);
  EXPECT_EQ(misplacedNodes, 0);
}

}  // namespace
}  // namespace engine
