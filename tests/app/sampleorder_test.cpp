// The sample's move order end to end: the Guard on the loaded sample map,
// headless with fixed frames, finds its way round the farm and stands in
// its two columns at the pond; two loads with
// the same player key lay the same points and walk the same steps; and the
// engine program gives the order when it starts the sample map.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/samplemap.h"
#include "app/sampleorder.h"
#include "app/samplereplay.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/collisioninterface.h"
#include "objects/gameobject.h"
#include "objects/world.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::kSamples;

namespace {

float FlatDistance(const TVec3f& a, const TVec3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TXFormationGroup* GuardOf(TXProject& project) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  return aldric ? dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard")) : nullptr;
}

TXMovingTrackPoint* TrackOf(TXGameObject* member) {
  return member->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint()) : nullptr;
}

// The sample project on its map, headless, every object stepped each frame
// (no view decides what is seen) on fixed frames of 1/60 s.
std::unique_ptr<TXProject> LoadSample() {
  app::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, app::kProjectFile);
  project->SetMode(TXProjectMode::pmRun);
  if (!project->LoadGameMapFile(app::kSampleMapFile, "", false)) return nullptr;
  if (TXSpacePartition* space = project->SpacePartition())
    space->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
  app::UseFixedFrames(*project);
  return project;
}

constexpr int32_t kFrames = 900;  // 15 s of game time

}  // namespace

TEST(SampleOrder, TheGuardGoesRoundTheFarmAndStandsInFormation) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSample();
  ASSERT_NE(project, nullptr);
  TXFormationGroup* guard = GuardOf(*project);
  ASSERT_NE(guard, nullptr);
  ASSERT_EQ(guard->CountGameObjects(), 3);
  std::string error;
  ASSERT_TRUE(app::OrderSampleGuard(*project, error)) << error;

  // The way: the farm stands on the straight line, so the route is
  // searched, and each of its legs is free.
  const TXMoveOrder& order = guard->LastMoveOrder();
  EXPECT_TRUE(guard->FindPath);
  EXPECT_FALSE(guard->DirectPath);
  EXPECT_FALSE(guard->IsLineFree(order.Start, app::kSampleGuardTarget, 0.5f)) << "the farm is in the way";
  ASSERT_GE(order.Route.size(), 3u);
  for (size_t i = 0; i + 1 < order.Route.size(); ++i)
    EXPECT_TRUE(guard->IsLineFree(order.Route[i], order.Route[i + 1], 0.5f)) << "leg " << i;
  EXPECT_LT(FlatDistance(guard->FormationPosition, app::kSampleGuardTarget), 0.75f);

  // Each member has a lane of its own round the farm (no formation blocks
  // in the sample: nothing tagged) and ends in its slot: the two columns
  // MinX apart across the facing, the rows MinY apart along it (the random
  // offsets move each point a little).
  const TXGameObjectsGrid& grid = guard->GameObjectsGrid();
  const TVec3f facing = guard->FormationDirection;
  auto endOf = [&](TXGameObject* member) {
    TXMovingTrackPoint* track = TrackOf(member);
    return track->GetPoint(track->GetPointCount() - 1);
  };
  std::vector<std::vector<TVec3f>> ways;
  for (TXGameObject* member : guard->GameObjects()) {
    TXMovingTrackPoint* track = TrackOf(member);
    ASSERT_NE(track, nullptr) << member->GetBaseName();
    ASSERT_GE(track->GetPointCount(), 3) << member->GetBaseName() << ": round the farm";
    for (int32_t i = 0; i < track->GetPointCount(); ++i) EXPECT_EQ(track->GetPointTag(i), 0);
    const std::vector<TVec3f> all = track->Points();
    ways.emplace_back(all.begin() + track->CurrentPointIndex, all.end());
  }
  const float tolerance = 0.15f;
  for (int32_t r = grid.UsedTopRowIndex; r <= grid.UsedBottomRowIndex; ++r)
    for (int32_t c = grid.UsedLeftColIndex; c <= grid.UsedRightColIndex; ++c) {
      TXGameObject* member = grid.GetObject(r, c);
      if (!member) continue;
      if (TXGameObject* beside = c + 1 <= grid.UsedRightColIndex ? grid.GetObject(r, c + 1) : nullptr) {
        const TVec3f d = Sub(endOf(beside), endOf(member));
        EXPECT_NEAR(std::hypot(d.x, d.z), guard->MinX(), tolerance) << r << "," << c;
        EXPECT_NEAR(d.x * facing.x + d.z * facing.z, 0, tolerance) << "across the facing";
      }
      if (TXGameObject* behind = r + 1 <= grid.UsedBottomRowIndex ? grid.GetObject(r + 1, c) : nullptr) {
        const TVec3f d = Sub(endOf(member), endOf(behind));
        EXPECT_NEAR(d.x * facing.x + d.z * facing.z, guard->MinY(), tolerance) << "row " << r << " ahead";
        EXPECT_NEAR(std::fabs(d.x * facing.z - d.z * facing.x), 0, tolerance);
      }
    }

  // Walking: each member passes every point of its way in turn, never
  // stands in the farm (a lane may graze its edge: in it means the farm's
  // cells all round, a tenth of a unit each way), and stops on its end
  // point.
  TXGameObject* farm = nullptr;
  for (TXPlayer* owner : {project->Players().FindPlayerByName("Aldric")})
    for (int32_t i = 0; i < owner->GetGameObjectCount(); ++i)
      if (owner->GetGameObjectAt(i)->GetBaseName() == "Farm") farm = owner->GetGameObjectAt(i);
  ASSERT_NE(farm, nullptr);
  TXWorld& world = project->Map().World();
  auto farmCell = [&](const TVec3f& p) {
    const TXCellIndex cell = world.PositionToCell(p);
    return world.IsInside(cell.Row, cell.Col) &&
           world.Cell(cell.Row, cell.Col).IndexOf(farm->CollisionInterface()) >= 0;
  };
  auto InFarm = [&](const TVec3f& p) {
    return farmCell({p.x + 0.1f, 0, p.z}) && farmCell({p.x - 0.1f, 0, p.z}) && farmCell({p.x, 0, p.z + 0.1f}) &&
           farmCell({p.x, 0, p.z - 0.1f});
  };
  ASSERT_TRUE(InFarm(farm->Position().GetAsAffine()));
  std::vector<size_t> reached(3, 0);
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    app::StepFixedFrame(*project);
    for (size_t i = 0; i < 3; ++i) {
      const TVec3f at = guard->GetGameObject(int32_t(i))->Position().GetAsAffine();
      EXPECT_FALSE(InFarm(at)) << guard->GetGameObject(int32_t(i))->GetBaseName() << " at " << at.x << ", " << at.z
                               << " in frame " << frame;
      // Within its arrival distance of a point, give or take one frame's
      // step past it.
      const TXMovingTrackPoint* track = TrackOf(guard->GetGameObject(int32_t(i)));
      const float epsilon = track->EpsilonDistance + track->MoveStep * 1000.0f / 60 / float(track->MoveStepInterval);
      while (reached[i] < ways[i].size() && FlatDistance(at, ways[i][reached[i]]) <= epsilon) ++reached[i];
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    TXGameObject* member = guard->GetGameObject(int32_t(i));
    TXMovingTrackPoint* track = TrackOf(member);
    SCOPED_TRACE(member->GetBaseName());
    EXPECT_EQ(reached[i], ways[i].size()) << "every point of its way in turn";
    EXPECT_EQ(track->GetMovementMode(), TXMovementMode::mmNone) << "arrived and stopped";
    EXPECT_LE(FlatDistance(member->Position().GetAsAffine(), endOf(member)), track->EpsilonDistance + 1e-4f);
    // Standing by the pond, west of it, with the farm behind.
    EXPECT_LT(FlatDistance(member->Position().GetAsAffine(), app::kSampleGuardTarget), 1.5f);
  }
}

TEST(SampleOrder, OneKeyLaysTheSamePointsAndWalksTheSameSteps) {
  InFolder in(kSamples);
  auto run = [](std::vector<TVec3f>& points, std::vector<TVec3f>& positions) {
    std::unique_ptr<TXProject> project = LoadSample();
    ASSERT_NE(project, nullptr);
    TXFormationGroup* guard = GuardOf(*project);
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(guard->RandomOffset()) << "the points draw from the player's generator";
    std::string error;
    ASSERT_TRUE(app::OrderSampleGuard(*project, error)) << error;
    for (TXGameObject* member : guard->GameObjects())
      for (const TVec3f& p : TrackOf(member)->Points()) points.push_back(p);
    for (int32_t frame = 0; frame < 300; ++frame) app::StepFixedFrame(*project);
    for (TXGameObject* member : guard->GameObjects()) positions.push_back(member->Position().GetAsAffine());
  };
  std::vector<TVec3f> pointsA, pointsB, positionsA, positionsB;
  run(pointsA, positionsA);
  run(pointsB, positionsB);
  ASSERT_EQ(pointsA.size(), pointsB.size());
  ASSERT_GT(pointsA.size(), 6u);
  for (size_t i = 0; i < pointsA.size(); ++i) {
    EXPECT_EQ(pointsA[i].x, pointsB[i].x) << i;
    EXPECT_EQ(pointsA[i].z, pointsB[i].z) << i;
  }
  ASSERT_EQ(positionsA.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(positionsA[i].x, positionsB[i].x) << i;
    EXPECT_EQ(positionsA[i].z, positionsB[i].z) << i;
  }
}

// The program gives the order at its first paint, once the sample map is
// loaded, and the Guard sets off.
TEST(SampleOrder, TheProgramSendsTheGuardToThePond) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 30;
  bool ordered = false, lastFrame = false;
  std::vector<TVec3f> starts;
  options.OnFirstPaint = [&](TXProject& project) {
    TXFormationGroup* guard = GuardOf(project);
    ASSERT_NE(guard, nullptr);
    ordered = guard->FindPath && !guard->DesignTime;
    EXPECT_LT(FlatDistance(guard->FormationPosition, app::kSampleGuardTarget), 0.75f);
    for (TXGameObject* member : guard->GameObjects()) {
      TXMovingTrackPoint* track = TrackOf(member);
      ASSERT_NE(track, nullptr);
      EXPECT_NE(track->GetMovementMode(), TXMovementMode::mmNone) << member->GetBaseName();
      starts.push_back(member->Position().GetAsAffine());
    }
  };
  options.OnLastFrame = [&](TXProject& project) {
    lastFrame = true;
    TXFormationGroup* guard = GuardOf(project);
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(starts.size(), 3u);
    // On the way: nobody still where the order found it.
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_GT(FlatDistance(guard->GetGameObject(i)->Position().GetAsAffine(), starts[size_t(i)]), 0.01f)
          << guard->GetGameObject(i)->GetBaseName();
  };
  testing::internal::CaptureStdout();
  const int code = app::RunProject(options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(lastFrame);
}
