// Path requests on a real world grid: the straight way with no search, the
// answers for blocked ends, appending to a track, a detour around a wall,
// and jobs queued on the world's path thread whose result and state arrive
// on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../objects/gameobject_fixture.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/paththread.h"
#include "objects/world/pathworker.h"
#include "platform/events.h"

namespace engine {
namespace {

using namespace engine::test;

// A 40 x 40 cell grid (20 x 20 units, x and z from -10 to 10) and an
// object whose interface has priority 90 and passes states below 90.
class GameObjectPath : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    g_scriptNotes.clear();
    object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    auto* ci = new TXGridCollisionInterface;
    ci->SetWorld(&world);
    ci->Priority = 90;
    ci->Options.Include(TXCollisionOption::coTest);
    ci->TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
    ci->TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
    object->SetOwnCollisionInterface(ci);
    object->SetOwnTrackPoint(new TXTrackPoint(object.get()));
    thread.SetWorld(&world);
    thread.SleepLength = 0;
  }
  void TearDown() override {
    object.reset();
    ScriptFolderTest::TearDown();
  }
  void Block(float x, float z) {
    const TXCellIndex c = world.PositionToCell({x, 0, z});
    world.SetCellState(c.Row, c.Col, 100);
  }
  // A wall along x = 0 from z = -8 to z = 8 (its gaps at the grid's ends).
  void Wall() {
    for (float z = -8; z <= 8; z += 0.5f) Block(0, z);
  }
  std::vector<TVec3f> Points() const { return object->TrackPoint()->Points(); }
  // Waits for the worker, then hands its results over as the main loop
  // does each tick.
  void FinishJobs() {
    for (int i = 0; i < 500 && (thread.Count() > 0 || world.PathThread().Count() > 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    world.PathThread().Pause();
    world.PathThread().Resume();
    platform::EventLoop().CheckSynchronize();
  }

  TXWorld world{40, 40};
  TPathDataThread thread;
  std::unique_ptr<TXGameObject> object;
};

bool SamePoint(const TVec3f& a, const TVec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A world object with a footprint of its own stands in the cells of its
// place: it moves there with the object, and leaves them when freed.
TEST_F(GameObjectPath, AFootprintStandsWhereTheObjectIsAndGoesWithIt) {
  TXCollisionMask mask(2, 2);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) mask.SetCell(r, c, 1);
  auto* ci = static_cast<TXGridCollisionInterface*>(object->CollisionInterface());
  ci->SetMask(&mask);
  ci->Options.Include(TXCollisionOption::coWrite);
  auto cellsHolding = [&] {
    std::vector<TXCellIndex> cells;
    for (int32_t r = 0; r < world.Height(); ++r)
      for (int32_t c = 0; c < world.Width(); ++c)
        if (world.Cell(r, c).IndexOf(ci) >= 0) cells.push_back({c, r});
    return cells;
  };
  object->Position().SetPoint(2.1f, 0, -3.1f);
  const TXCellIndex at = world.PositionToCell({2.1f, 0, -3.1f});
  // Rows along +z, columns along -x: the cell and the ones before it.
  EXPECT_EQ(cellsHolding(),
            (std::vector<TXCellIndex>{
                {at.Col, at.Row - 1}, {at.Col + 1, at.Row - 1}, {at.Col, at.Row}, {at.Col + 1, at.Row}}));
  object->Position().SetPoint(-4.1f, 0, 5.1f);
  const TXCellIndex moved = world.PositionToCell({-4.1f, 0, 5.1f});
  ASSERT_EQ(cellsHolding().size(), 4u);
  EXPECT_EQ(cellsHolding()[3], (TXCellIndex{moved.Col + 1, moved.Row}));
  // A place its footprint may not take leaves it where it stood.
  Block(7.1f, 7.1f);
  object->Position().SetPoint(7.1f, 0, 7.1f);
  EXPECT_EQ(cellsHolding()[3], (TXCellIndex{moved.Col + 1, moved.Row}));
  object.reset();
  EXPECT_TRUE(cellsHolding().empty());
}

TEST_F(GameObjectPath, AFreeStraightWayGivesExactlyItsTwoPoints) {
  const TVec3f start{-5.1f, 0.3f, -5.2f}, end{5.3f, 0.7f, 4.9f};
  for (int32_t depth : {0, 60}) {
    EXPECT_EQ(object->FindPath(start, end, depth, 2, 1, true), 1) << depth;
    ASSERT_EQ(Points().size(), 2u) << depth;
    EXPECT_TRUE(SamePoint(Points()[0], start));
    EXPECT_TRUE(SamePoint(Points()[1], end));
    EXPECT_EQ(object->TrackPoint()->CurrentPointIndex, 1);
    EXPECT_EQ(object->TrackPoint()->SkipIndex, 2);
    EXPECT_TRUE(SamePoint(object->TrackPoint()->Target, end));
  }
}

TEST_F(GameObjectPath, BlockedEndsAnswerWithoutASearch) {
  Wall();
  Block(5, 5);
  Block(-5, -5);
  // (start, end, depth, result)
  const struct {
    TVec3f start, end;
    int32_t depth, result;
  } cases[] = {
      {{-5, 0, -5}, {5, 0, 5}, 0, -1},  // both blocked: the end is looked at first
      {{-5, 0, -5}, {5, 0, 4}, 0, -2},  // only the start
      {{-5, 0, -5}, {5, 0, 5}, 3, 1},   // both moved to a free cell nearby
      {{-5, 0, 0}, {12, 0, 0}, 0, -1},  // off the grid
      {{-5, 0, 0}, {12, 0, 0}, 60, 1},  // an edge cell within reach
  };
  for (const auto& c : cases) {
    object->TrackPoint()->ClearPoints();
    EXPECT_EQ(object->FindPath(c.start, c.end, c.depth, 0, 0, true), c.result)
        << c.start.x << "," << c.start.z << " -> " << c.end.x << "," << c.end.z << " depth " << c.depth;
    if (c.result != 1) {
      EXPECT_TRUE(Points().empty());
    }
  }
}

TEST_F(GameObjectPath, ADetourGoesRoundTheWallThroughFreeCells) {
  Wall();
  const TVec3f start{-4, 0, 0}, end{4, 0, 0};
  ASSERT_EQ(object->FindPath(start, end, 0, 0, 0, true), 1);
  const std::vector<TVec3f> points = Points();
  ASSERT_GE(points.size(), 3u);
  EXPECT_TRUE(SamePoint(points.front(), world.CellCenter(world.PositionToCell(start))));
  EXPECT_TRUE(SamePoint(points.back(), world.CellCenter(world.PositionToCell(end))));
  // Consecutive points are joined through free cells only, and the path
  // goes past an end of the wall.
  float farthest = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    TVec3f lastFree;
    EXPECT_EQ(object->CollisionInterface()->CheckLine(points[i], points[i + 1], lastFree), 0) << i;
    farthest = std::max(farthest, std::abs(points[i].z));
  }
  EXPECT_GT(farthest, 8);
  // A closed wall leaves no way.
  for (float z : {-10.0f, -9.5f, -9.0f, -8.5f, 8.5f, 9.0f, 9.5f}) Block(0, z);
  EXPECT_EQ(object->FindPath(start, end, 0, 0, 0, true), 0);
}

TEST_F(GameObjectPath, WithoutClearTheNewPointsAreAppendedAndTheIndexKept) {
  TXTrackPoint& track = *object->TrackPoint();
  for (float x : {1.0f, 2.0f, 3.0f}) track.AddPoint({x, 0, 0});
  track.SetCurrentPointIndex(1);
  track.SkipIndex = 5;
  ASSERT_EQ(object->FindPath({3, 0, 0}, {3, 0, 6}, 0, 9, 0, false), 1);
  ASSERT_EQ(track.GetPointCount(), 5);
  EXPECT_TRUE(SamePoint(track.GetPoint(3), {3, 0, 0}));
  EXPECT_TRUE(SamePoint(track.GetPoint(4), {3, 0, 6}));
  EXPECT_EQ(track.CurrentPointIndex, 1);
  EXPECT_EQ(track.SkipIndex, 5);
  // With clear: the index goes where asked, clamped.
  ASSERT_EQ(object->FindPath({3, 0, 0}, {3, 0, 6}, 0, 0, 7, true), 1);
  EXPECT_EQ(track.CurrentPointIndex, 1);
}

TEST_F(GameObjectPath, AQueuedJobReportsItsResultAndRunsItsStateOnTheMainThread) {
  object->SetOwnProperties(std::make_unique<TXProperties>());
  TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->GetStateMachine()->AddScriptState("Idle", "Note('idle');");
  sm->GetStateMachine()->AddScriptState("Arrived", "Note('arrived');");
  Wall();

  world.PathThread().Pause();  // the job waits until the test looks
  ASSERT_TRUE(object->RequestPath({-4, 0, 0}, {4, 0, 0}, 60, 0, 0, true, "Arrived"));
  EXPECT_EQ(object->PathStatus, PathStatusQueued);
  EXPECT_TRUE(Points().empty());
  world.PathThread().Resume();
  FinishJobs();
  EXPECT_EQ(object->PathStatus, 1);
  EXPECT_GE(Points().size(), 3u);
  EXPECT_EQ(g_scriptNotes, std::vector<std::string>{"arrived"});

  // A blocked end reaches the object as -1.
  Block(4, 3);
  object->RequestPath({-4, 0, 0}, {4, 0, 3}, 0, 0, 0, true, "");
  FinishJobs();
  EXPECT_EQ(object->PathStatus, -1);
}

TEST_F(GameObjectPath, AJobOfAnObjectThatWentIsDropped) {
  world.PathThread().Pause();
  ASSERT_TRUE(object->RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "Arrived"));
  object.reset();
  world.PathThread().Resume();
  FinishJobs();  // nothing to hand over, nothing freed twice
  // A newer request replaces a waiting one.
  TXGameObject other;
  auto* ci = new TXCollisionInterface;
  ci->World = &world;
  other.SetOwnCollisionInterface(ci);
  other.SetOwnTrackPoint(new TXTrackPoint(&other));
  world.PathThread().Pause();
  other.RequestPath({-4, 0, 0}, {4, 0, 0}, 0, 0, 0, true, "");
  other.RequestPath({-4, 0, 0}, {-2, 0, 0}, 0, 0, 0, true, "");
  world.PathThread().Resume();
  FinishJobs();
  ASSERT_EQ(other.TrackPoint()->GetPointCount(), 2);
  EXPECT_EQ(other.TrackPoint()->GetPoint(1).x, -2);
}

}  // namespace
}  // namespace engine
