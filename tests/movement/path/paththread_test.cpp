// The path thread on a real world and its worker: the queue's order and
// in-place updates, the objects' job marks and states on the main thread,
// cancelling, cleaning, suspension, stopping, the worker's priority and its
// sleeps between batches. Waits are bounded loops on what the queue shows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../objects/gameobject_fixture.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/paththread.h"
#include "platform/events.h"

namespace engine {
namespace {

using namespace engine::test;

class PathThread : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    g_scriptNotes.clear();
    thread = std::make_unique<TPathDataThread>();
    thread->SleepLength = 0;
    thread->SetWorld(&world);
    // A wall along x = 0 with gaps at its ends.
    for (float z = -8; z <= 8; z += 0.5f) {
      const TXCellIndex c = world.PositionToCell({0, 0, z});
      world.SetCellState(c.Row, c.Col, 100);
    }
  }
  void TearDown() override {
    objects.clear();
    thread.reset();
    ScriptFolderTest::TearDown();
  }
  TXGameObject* Make(const std::string& name) {
    auto object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->GetStateMachine()->AddScriptState("Idle", "");
    sm->GetStateMachine()->AddScriptState("Done", "Note('" + name + "');");
    auto* ci = new TXGridCollisionInterface;
    ci->SetWorld(&world);
    ci->Priority = 90;
    ci->Options.Include(TXCollisionOption::coTest);
    ci->TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
    ci->TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
    object->SetOwnCollisionInterface(ci);
    object->SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(object.get()));
    objects.push_back(std::move(object));
    return objects.back().get();
  }
  // Waits (bounded) until the queue is empty and the worker idle, then
  // hands the results over as the main loop does each tick.
  void FinishJobs() {
    for (int i = 0; i < 1000 && thread->Count() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    world.PathThread().Pause();
    world.PathThread().Resume();
    platform::EventLoop().CheckSynchronize();
  }
  static int32_t Handle(TXGameObject* o) { return ScriptHandleOf(o); }

  TXWorld world{40, 40};
  std::unique_ptr<TPathDataThread> thread;
  std::vector<std::unique_ptr<TXGameObject>> objects;
};

TEST_F(PathThread, JobsAreQueuedUpdatedInPlaceAndSwappedToTheFront) {
  TXGameObject *a = Make("a"), *b = Make("b"), *c = Make("c");
  world.PathThread().Pause();
  ASSERT_TRUE(a->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done"));
  ASSERT_TRUE(b->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done"));
  ASSERT_TRUE(c->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done"));
  EXPECT_EQ(a->PathStatus, PathStatusQueued);
  EXPECT_EQ(thread->QueuedObjects(), (std::vector<int32_t>{Handle(a), Handle(b), Handle(c)}));
  // b again: updated where it stands; c urgent: it and a swap.
  ASSERT_TRUE(b->RequestPath({-4, 0, 0}, {-2, 0, 0}, 0, 0, 0, true, "Done"));
  EXPECT_EQ(thread->Count(), 3);
  ASSERT_TRUE(c->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done", true));
  EXPECT_EQ(thread->QueuedObjects(), (std::vector<int32_t>{Handle(c), Handle(b), Handle(a)}));
  world.PathThread().Resume();
  FinishJobs();
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(b->TrackPoint()->GetPointCount(), 2);  // the updated, straight job
  EXPECT_GE(a->TrackPoint()->GetPointCount(), 3);  // round the wall
  // An object without an interface of its own queues nothing.
  TXGameObject plain;
  EXPECT_FALSE(plain.RequestPath({0, 0, 0}, {1, 0, 0}, 0, 0, 0, true, ""));
}

TEST_F(PathThread, TheMarkGoesFromQueuedToTheResult) {
  // (start, end, rings, result)
  const struct {
    TVec3f start, end;
    int32_t rings, result;
  } cases[] = {{{-4, 0, 0}, {4, 0, 0}, 0, 1},
               {{-4, 0, 0}, {4, 0, 0.2f}, 0, 1},
               {{-4, 0, 0}, {0, 0, 3}, 0, -1},
               {{0, 0, -3}, {4, 0, 0}, 0, -2}};
  std::vector<TXGameObject*> made;
  for (size_t i = 0; i < std::size(cases); ++i) made.push_back(Make(std::to_string(i)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    made[i]->RequestPath(cases[i].start, cases[i].end, cases[i].rings, 0, 0, true, "Done");
    EXPECT_EQ(made[i]->PathStatus, PathStatusQueued);
  }
  FinishJobs();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(made[i]->PathStatus, cases[i].result) << i;
  // The states ran on this thread, one per job, whatever the result.
  EXPECT_EQ(g_scriptNotes.size(), std::size(cases));
  // A closed wall: no path.
  for (float z : {-10.0f, -9.5f, -9.0f, -8.5f, 8.5f, 9.0f, 9.5f}) {
    const TXCellIndex c = world.PositionToCell({0, 0, z});
    world.SetCellState(c.Row, c.Col, 100);
  }
  world.PathResetPending = true;
  made[0]->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "");
  FinishJobs();
  EXPECT_EQ(made[0]->PathStatus, 0);
}

TEST_F(PathThread, CancelCleanSuspendAndStop) {
  TXGameObject *a = Make("a"), *b = Make("b");
  world.PathThread().Pause();
  a->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done");
  b->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done");
  // Cancel drops only that object's jobs.
  a->CancelPathJob();
  EXPECT_EQ(thread->QueuedObjects(), (std::vector<int32_t>{Handle(b)}));
  world.PathThread().Resume();
  FinishJobs();
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"b"}));

  // An object freed while its job waits gets nothing, and nothing breaks.
  g_scriptNotes.clear();
  world.PathThread().Pause();
  a->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done");
  objects.erase(objects.begin());
  world.PathThread().Resume();
  FinishJobs();
  EXPECT_TRUE(g_scriptNotes.empty());

  // Suspended, jobs wait; resumed, they run.
  thread->Suspend();
  EXPECT_TRUE(thread->Suspended());
  b->RequestPath({-4, 0, 0}, {-2, 0, 0}, 0, 0, 0, true, "Done");
  world.PathThread().Pause();
  world.PathThread().Resume();
  EXPECT_EQ(thread->Count(), 1);
  thread->Resume();
  FinishJobs();
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"b"}));

  // SafeClean frees the queue; Stop refuses new jobs.
  world.PathThread().Pause();
  b->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done");
  thread->SafeClean();
  EXPECT_EQ(thread->Count(), 0);
  world.PathThread().Resume();
  thread->Stop();
  EXPECT_TRUE(thread->Terminated());
  EXPECT_FALSE(b->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done"));
}

TEST_F(PathThread, TheWorkersPriorityFollowsTheQueue) {
  // The worker's nice value as its level: below normal 5, normal 0.
  auto nice = [&] {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, id_t(world.PathThread().NativeThreadId()));
  };
  world.PathThread().Pause();
  std::vector<TXGameObject*> made;
  for (int i = 0; i < 3; ++i) made.push_back(Make(std::to_string(i)));
  thread->UpdatePriority();
  EXPECT_EQ(thread->Priority(), 2);
  EXPECT_EQ(nice(), 5);
  made[0]->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "");
  made[1]->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "");
  EXPECT_EQ(thread->Priority(), 2);
  made[2]->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "");
  EXPECT_EQ(thread->Priority(), 3);
  EXPECT_EQ(nice(), 0);
  // Static: the level stays.
  thread->DynamicPriority = false;
  thread->StaticPriority = 1;
  thread->UpdatePriority();
  EXPECT_EQ(nice(), 10);
  world.PathThread().Resume();
  FinishJobs();
  EXPECT_EQ(thread->Priority(), 1);
}

TEST_F(PathThread, TheWorkerSleepsAfterEachBatch) {
  // Batches of 2 and a sleep far longer than the test: of four jobs, two
  // run, the worker sleeps with two left, and Stop ends the sleep.
  thread->SleepStep = 2;
  thread->SleepLength = 600000;
  thread->UpdatePriority();
  world.PathThread().Pause();
  std::vector<TXGameObject*> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(Make(std::to_string(i)));
    made.back()->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Done");
  }
  world.PathThread().Resume();
  for (int i = 0; i < 1000 && thread->Count() > 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(thread->Count(), 2);
  // Sleeping is not running: a pause returns at once.
  world.PathThread().Pause();
  world.PathThread().Resume();
  platform::EventLoop().CheckSynchronize();
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"0", "1"}));
  thread->Stop();
  world.PathThread().Stop();  // wakes the sleeping worker
  EXPECT_EQ(made[3]->PathStatus, PathStatusQueued);

  // Without sleeping all four run.
  g_scriptNotes.clear();
}

}  // namespace
}  // namespace engine
