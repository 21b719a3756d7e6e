// The game camera and its list: the camera as the render tree makes it in a
// project, its motions under the project's real frame clock over a test
// terrain (with a water cell) and a real space partition, the lens and the
// dynamic fog, presets, the binary records, the text form and the files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../project_fixture.h"
#include "../world_object_fake.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "environment/rendertree.h"
#include "objects/cameramark.h"
#include "objects/world/worldobject.h"
#include "platform/paths.h"
#include "project/camera/cameralist.h"
#include "script/symbols/handles.h"
#include "terrain/grid/terraindata.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/water/water.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr float kEps = 1e-4f;

void ExpectVec(const TVec3f& v, const TVec3f& expected, float eps = kEps) {
  EXPECT_NEAR(v.x, expected.x, eps);
  EXPECT_NEAR(v.y, expected.y, eps);
  EXPECT_NEAR(v.z, expected.z, eps);
}

// A terrain whose height rises with x (height = Slope x x) and that may
// carry a grid of cells with water cells.
class CameraTerrain : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  ENGINE_SCENE_OBJECT(CameraTerrain)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  static inline float slope = 0;
  static inline TXTerrainData* data = nullptr;
  float GetHeightAt(float x, float) const override { return slope * x; }
  bool RayCastIntersect(const TVec3f&, const TVec3f&, TVec3f&) const override { return false; }
  int32_t Width() const override { return 8; }
  int32_t Height() const override { return 8; }
  float BordersWidth() const override { return 0; }
  TXTerrainData* TerrainData() const override { return data; }
};

// A game object the camera can mark: faces Facing, belongs to "Red".
class MarkObject : public TKRTBaseSceneObject, public IXCameraMark {
 public:
  ENGINE_SCENE_OBJECT(MarkObject)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  TVec3f Facing{1, 0, 0};
  TVec3f GetTransformedVirtualDirection() override { return Facing; }
  std::string GetPlayerName() const override { return "Red"; }
  std::string GetCustomName() const override { return "Hero"; }
  TScriptObjectId ScriptId{this};
};

// An object with a script handle that is no game object.
class PlainObject : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(PlainObject)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  TScriptObjectId ScriptId{this};
};

// A box of the space partition reaching from the ground to its top, which
// a ray from above meets.
class Building : public test::TestWorldObject, public IXRayPickTarget {
 public:
  ENGINE_SCENE_OBJECT(Building)
  using TestWorldObject::TestWorldObject;
  float top = 0;
  void GetHalfExtentsUnscaled(TVector4f& out) const override { out = {0.5f, top, 0.5f, 0}; }
  bool IsRayCastIntersectEnabled() const override { return true; }
  bool RayCastIntersect(const TVec3f& start, const TVec3f& d, TVec3f& hit) override {
    if (d.y >= 0 || start.y < top) return false;
    hit = {start.x, top, start.z};
    return true;
  }
};

// A project whose render tree made the camera list over the test terrain
// and a space partition; its frame clock is turned by the test.
class CameraTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    CameraTerrain::slope = 0;
    CameraTerrain::data = nullptr;
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXTerrain", &CameraTerrain::NewObject);
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    project = Make();
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    camera = list->Camera();
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override {
    project.reset();
    CameraTerrain::data = nullptr;
  }
  // One frame of dt seconds on the project's clock.
  void Step(double dt) {
    now += dt;
    Tick(*project, now);
  }
  void Steps(int count, double dt) {
    for (int i = 0; i < count; ++i) Step(dt);
  }
  TVec3f TargetPoint() const { return list->Position().GetAsAffine(); }
  TVec3f EyeOffset() const { return camera->Position().GetAsAffine(); }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXCameraList* list = nullptr;
  TXCamera* camera = nullptr;
  double now = 0;
};

// ---------------------------------------------------------------------------
// Creation, the render tree and the project

TEST(CameraAlone, ResetViewAndNoList) {
  TXCamera camera;
  ExpectVec(camera.Direction().GetAsAffine(), {0, 0, -1});
  ExpectVec(camera.Up().GetAsAffine(), {0, 1, 0});
  ExpectVec(camera.Position().GetAsAffine(), {0, 12, 6});
  EXPECT_EQ(camera.FocalLength(), 50);
  EXPECT_EQ(camera.DepthOfView(), 50);
  EXPECT_EQ(camera.SceneScaleX(), 2);
  EXPECT_EQ(camera.SceneScaleY(), 2);
  EXPECT_FLOAT_EQ(camera.ElasticCameraDist, 6);
  // Without a list: a 1 x 1 map, flat ground at 0.
  EXPECT_EQ(camera.MapW(), 1);
  EXPECT_EQ(camera.MapH(), 1);
  EXPECT_EQ(camera.LeftX, -0.5f);
  EXPECT_EQ(camera.RightX, 0.5f);
  EXPECT_EQ(camera.ForwardY, -0.5f);
  EXPECT_EQ(camera.BackwardY, 0.5f);
  EXPECT_EQ(camera.GroundHeightAt(3, 4), 0);
  float height;
  TVec3f point;
  EXPECT_FALSE(camera.GetObjectTopAt(0, 0, height, point));
}

TEST_F(CameraTest, TheRenderTreeMakesTheListAndItsCamera) {
  EXPECT_EQ(project->Camera(), camera);
  EXPECT_EQ(camera->Parent(), list);
  EXPECT_EQ(camera->TargetObject(), list);
  EXPECT_EQ(camera->CameraList(), list);
  EXPECT_EQ(list->Project(), project.get());
  // The map's size reaches the camera; a reset for the next map forgets it.
  list->SetMapSize(64, 32);
  camera->ResetMotion();
  EXPECT_EQ(camera->RightX, 32);
  EXPECT_EQ(camera->ForwardY, -16);
  list->AddCameraInfo("a");
  list->SetPosition({5, 1, 5, 1});
  camera->SetPosition({1, 2, 3, 1});
  project->RenderTree().ResetForMap();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->MapW(), 1);
  ExpectVec(TargetPoint(), {0, 0, 0});
  ExpectVec(EyeOffset(), {0, 12, 6});
}

TEST(CameraAlone, TurnAroundTargetKeepsClearOfTheVertical) {
  struct Case {
    TVec3f eye;
    float angleToUp;  // after the turn
  } cases[] = {
      {{0, 10, 0.0001f}, 0.025f},       // almost straight above
      {{0, -10, 0.0001f}, 3.1165926f},  // almost straight below
      {{0, 10, 0}, 0.025f},             // exactly above
      {{6, 8, 0}, std::acos(0.8f)},     // ordinary: kept
  };
  for (const Case& c : cases) {
    TXCamera camera;
    camera.SetPosition({c.eye.x, c.eye.y, c.eye.z, 1});
    camera.TurnAroundTarget(30);
    const TVec3f eye = camera.Position().GetAsAffine();
    const float length = Vec3fLength(eye);
    EXPECT_NEAR(length, Vec3fLength(c.eye), 1e-3f);
    EXPECT_NEAR(std::acos(eye.y / length), c.angleToUp, 1e-4f) << c.eye.y;
    EXPECT_NEAR(camera.ElasticCameraDist, std::hypot(eye.x, eye.z), 1e-5f);
  }
  // The ordinary eye turned 30 degrees about Up.
  TXCamera camera;
  camera.SetPosition({6, 8, 0, 1});
  camera.TurnAroundTarget(30);
  const TVec3f eye = camera.Position().GetAsAffine();
  EXPECT_NEAR(std::atan2(std::fabs(eye.z), eye.x), 30 * 3.14159265f / 180, 1e-4f);
  // Nothing while a move runs.
  camera.SetMoveToPosition(true);
  camera.TurnAroundTarget(30);
  ExpectVec(camera.Position().GetAsAffine(), eye);
}

// ---------------------------------------------------------------------------
// Ground

TEST_F(CameraTest, GroundIsTheTerrainOrAHigherWaterSurface) {
  TXTerrainData data;
  data.SetSize(8, 8);
  TXWaterProxy water;  // no water manager: the surface is 0.5 above its place
  water.SetPosition({0, 2, 0, 1});
  // Cell (floor(x) + 4, floor(z) + 4).
  data.SetWaterProxy(4, 2, &water);
  CameraTerrain::data = &data;
  CameraTerrain::slope = 1;
  struct Case {
    float x, z, ground;
  } cases[] = {
      {0.5f, -1.5f, 2.5f},  // water above the terrain (0.5)
      {0.9f, -1.1f, 2.5f},  // the same cell
      {1.5f, -1.5f, 1.5f},  // the next cell: no water
      {0.5f, -0.5f, 0.5f},  // the cell beside it
      {-40, 40, -40},       // outside the grid: the terrain
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(camera->GroundHeightAt(c.x, c.z), c.ground) << c.x << " " << c.z;
  CameraTerrain::slope = 0;
  water.SetPosition({0, -3, 0, 1});  // below the terrain: the terrain
  EXPECT_FLOAT_EQ(camera->GroundHeightAt(0.5f, -1.5f), 0);
}

TEST_F(CameraTest, ObjectTopsCountOnlyForCameraColliders) {
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_NE(space, nullptr);
  space->SetGeometry(64, 64, 2, 2);
  auto add = [&](float x, float top, bool collider) {
    auto* building = space->CreateChild<Building>();
    building->top = top;
    building->SetPosition({x, 0, 0, 1});
    TXSpaceChild::Of(building)->SetCameraCollider(collider);
    return building;
  };
  add(0, 3, true);
  add(0.2f, 9, false);  // taller but no collider
  Building* tower = add(10, 4, true);
  // A game object on the tower counts with it.
  auto* flag = tower->CreateChild<Building>();
  flag->top = 6;
  float height;
  TVec3f point;
  ASSERT_TRUE(camera->GetObjectTopAt(0.1f, 0, height, point));
  EXPECT_FLOAT_EQ(height, 3);
  ExpectVec(point, {0.1f, 3, 0});
  ASSERT_TRUE(camera->GetObjectTopAt(10, 0, height, point));
  EXPECT_FLOAT_EQ(height, 6);
  EXPECT_FALSE(camera->GetObjectTopAt(20, 20, height, point));
  EXPECT_EQ(height, -3.4e38f);
}

// ---------------------------------------------------------------------------
// Target setters

TEST_F(CameraTest, RayCastTargetSettersWorkDuringATargetMove) {
  CameraTerrain::slope = 0.5f;
  camera->SetTargetX(2);
  EXPECT_FLOAT_EQ(camera->TargetX(), 2);
  // The ray-cast form drops the target to the ground under the camera and
  // keeps the camera 1 above it.
  camera->SetPosition({4, 0.2f, 0, 1});
  camera->SetRayCastTargetX(6);
  EXPECT_FLOAT_EQ(camera->TargetZ(), 5);  // ground at x 6 + 4
  EXPECT_FLOAT_EQ(camera->AbsolutePosition().y, 6);

  camera->MoveToTargetX = 20;
  camera->SetMoveToTarget(true);
  camera->SetTargetX(7);
  camera->SetTargetY(7);
  EXPECT_FLOAT_EQ(camera->TargetX(), 6);  // ignored
  EXPECT_FLOAT_EQ(camera->TargetY(), 0);
  camera->SetRayCastTargetX(8);
  EXPECT_FLOAT_EQ(camera->TargetX(), 8);  // taken, without the ground snap
  EXPECT_FLOAT_EQ(camera->TargetZ(), 5);
  camera->SetTargetZ(1);
  EXPECT_FLOAT_EQ(camera->TargetZ(), 1);
}

// ---------------------------------------------------------------------------
// Motions under the frame clock

// The elastic limits the passive step applies after a target move are
// switched off: the move alone is measured.
void WithoutElasticLimits(TXCamera* camera) {
  camera->SetElasticTargetRaycastMode(false);
  camera->SetElasticCameraRaycastMode(false);
  camera->SetElasticCameraRastrictMode(false);
}

TEST_F(CameraTest, ATargetMoveTakesOneSecondWhateverTheDistance) {
  CameraTerrain::slope = 0.25f;
  WithoutElasticLimits(camera);
  for (float distance : {2.0f, 50.0f}) {
    camera->ResetView();
    camera->MoveToTargetX = distance;
    camera->MoveToTargetY = -distance / 2;
    camera->SetMoveToTarget(true);
    Steps(2, 0.25);
    ASSERT_TRUE(camera->MoveToTarget());
    ExpectVec(TargetPoint(), {distance / 2, 0.25f * distance / 2 + camera->HeightTarget, -distance / 4});
    Steps(2, 0.25);
    EXPECT_NEAR(TargetPoint().x, distance, kEps);
    EXPECT_TRUE(camera->MoveToTarget());  // at one second it has just arrived
    Step(0.25);
    EXPECT_FALSE(camera->MoveToTarget());
    ExpectVec(TargetPoint(), {distance, 0.25f * distance + camera->HeightTarget, -distance / 2});
    ExpectVec(EyeOffset(), {0, 12, 6});
  }
}

TEST_F(CameraTest, ATargetMoveOfConstantSpeedNeverProgresses) {
  WithoutElasticLimits(camera);
  camera->MoveToTargetStyle = TXMovingStyle::movConstantSpeed;
  camera->MoveToTargetX = 5;
  camera->SetMoveToTarget(true);
  Steps(3, 1.0);
  EXPECT_TRUE(camera->MoveToTarget());
  EXPECT_EQ(camera->MoveToTargetTime, 0);
  ExpectVec(TargetPoint(), {0, 0, 0});
}

TEST_F(CameraTest, ASmoothMoveEasesOverTheSmoothingTime) {
  list->SmoothingTime = 3000;
  camera->MoveEndTarget = {10, 0, -4};
  camera->MoveEndEye = {0, 8, 6};
  camera->SetMoveToPosition(true);
  Steps(3, 0.5);
  ASSERT_TRUE(camera->MoveToPosition());
  // Half way in time is half way in place (k = 0.5).
  ExpectVec(TargetPoint(), {5, 0, -2});
  ExpectVec(EyeOffset(), {0, 10, 6});
  // At 3 s it stands at the end; the next frame is past the time.
  Steps(3, 0.5);
  ExpectVec(TargetPoint(), {10, 0, -4});
  Step(0.5);
  EXPECT_FALSE(camera->MoveToPosition());
  ExpectVec(TargetPoint(), {10, 0, -4});
  ExpectVec(EyeOffset(), {0, 8, 6});
}

TEST_F(CameraTest, ASmoothMoveAlreadyThereEndsInItsFirstFrame) {
  camera->MoveEndTarget = {0.001f, 0, 0.002f};
  camera->MoveEndEye = {0, 12.003f, 6};
  camera->SetMoveToPosition(true);
  Step(0.02);
  EXPECT_FALSE(camera->MoveToPosition());
  EXPECT_FLOAT_EQ(camera->MoveElapsed, 3);
}

TEST_F(CameraTest, MovingToTheMarkStopsOnIt) {
  MarkObject mark;
  mark.SetPosition({2.5f, 0, 0, 1});
  camera->SetMarkObject(&mark);
  EXPECT_EQ(camera->MarkPlayerName, "Red");
  EXPECT_EQ(camera->MarkCustomName, "Hero");
  camera->SetMoveToMarkObject(true);
  Step(1);
  ExpectVec(TargetPoint(), {1, 0, 0});
  Step(1);
  ExpectVec(TargetPoint(), {2, 0, 0});
  Step(1);
  EXPECT_EQ(TargetPoint().x, 2.5f);  // exactly on it, not beyond
  Step(1);
  EXPECT_EQ(TargetPoint().x, 2.5f);
  ExpectVec(EyeOffset(), {0, 12, 6});
}

TEST_F(CameraTest, TheOrbitStopsOnTheWantedSide) {
  MarkObject mark;  // at the target, facing +x: its back side is +x
  camera->SetMarkObject(&mark);
  camera->TurnSpeedToMark = 1;
  camera->SetMoveToMarkObject(true);
  camera->SetTurnToMarkObject(true);
  Step(1);
  ExpectVec(EyeOffset(), {6 * std::sin(1.0f), 12, 6 * std::cos(1.0f)});
  Step(1);
  EXPECT_EQ(EyeOffset().x, 6);
  EXPECT_EQ(EyeOffset().z, 0);
  Step(1);
  EXPECT_EQ(EyeOffset().x, 6);
}

TEST_F(CameraTest, TrackingAndTurningOnly) {
  MarkObject mark;
  mark.Facing = {0, 0, 1};
  mark.SetPosition({3, 0, 0, 1});
  camera->SetMarkObject(&mark);
  camera->RelativeMarkQuarter = TXRelativeQuarter::rqLeft;  // +z turned by +90 degrees: +x
  camera->TrackingDistance = 2;
  camera->MoveSpeedToMark = 100;
  camera->SetTracking(true);
  Step(0.5);
  ExpectVec(TargetPoint(), {3, 0, 0});
  ExpectVec(EyeOffset(), {2, 1, 0});

  // Turning only: the camera keeps its place and looks at the moved target.
  camera->SetTracking(false);
  camera->SetTurnToMarkObject(true);
  const TVec3f place = camera->AbsolutePosition().xyz();
  mark.SetPosition({-4, 0, 0, 1});
  Step(0.5);
  ExpectVec(TargetPoint(), {-4, 0, 0});
  ExpectVec(camera->AbsolutePosition().xyz(), place);
}

TEST_F(CameraTest, AutoRayCastKeepsTheMarkCameraAboveTheGround) {
  CameraTerrain::slope = 1;
  MarkObject mark;
  mark.SetPosition({4, 0, 0, 1});
  camera->SetMarkObject(&mark);
  camera->SetPosition({2, 1, 0, 1});
  camera->AutoRayCast = true;
  camera->MoveSpeedToMark = 100;
  camera->SetMoveToMarkObject(true);
  Step(0.5);
  // Target at the mark (4, 0, 0); the camera over x 6 where the ground is 6.
  ExpectVec(camera->AbsolutePosition().xyz(), {6, 7, 0});
}

TEST_F(CameraTest, MovesAndMarkModesSwitchEachOtherOff) {
  using Start = void (*)(TXCamera&);
  const Start marks[] = {[](TXCamera& c) { c.SetMoveToMarkObject(true); },
                         [](TXCamera& c) { c.SetTurnToMarkObject(true); }, [](TXCamera& c) { c.SetTracking(true); }};
  for (Start mark : marks) {
    mark(*camera);
    camera->SetMoveToPosition(true);
    EXPECT_FALSE(camera->AnyMarkMode());
    mark(*camera);
    EXPECT_FALSE(camera->MoveToPosition());
    camera->SetMoveToTarget(true);
    EXPECT_FALSE(camera->AnyMarkMode());
    mark(*camera);
    EXPECT_FALSE(camera->MoveToTarget());
    EXPECT_TRUE(camera->AnyMarkMode());
    camera->ResetMotion();
  }
  camera->SetMoveToTarget(true);
  camera->SetMoveToPosition(true);
  EXPECT_FALSE(camera->MoveToTarget());
  camera->SetMoveToTarget(true);
  EXPECT_FALSE(camera->MoveToPosition());
}

TEST_F(CameraTest, AFrameWithoutAMotionWritesNothingBack) {
  int changes = 0;
  list->OnTransformationChanged = [&](TObject*) { ++changes; };
  camera->OnTransformationChanged = [&](TObject*) { ++changes; };
  auto frame = [&] {
    list->LocalMatrixRef();
    camera->LocalMatrixRef();
    changes = 0;
    Step(0.1);
    return changes;
  };
  EXPECT_EQ(frame(), 0);
  camera->DynamicFocalLength = true;  // the lens alone is no motion
  EXPECT_EQ(frame(), 0);
  camera->SetMoveToTarget(true);  // a motion writes eye and target back
  EXPECT_GT(frame(), 0);
  list->OnTransformationChanged = nullptr;
  camera->OnTransformationChanged = nullptr;
}

// ---------------------------------------------------------------------------
// The mark's checked reference

TEST_F(CameraTest, AFreedMarkReadsAsNoneAndIsLookedUpByName) {
  auto mark = std::make_unique<MarkObject>();
  mark->SetPosition({3, 0, 0, 1});
  camera->SetMarkObject(mark.get());
  EXPECT_EQ(camera->GetMarkObject(), mark.get());
  camera->SetMoveToMarkObject(true);
  mark.reset();
  // Freed: none, and the names found nothing (no player has it).
  EXPECT_EQ(camera->GetMarkObject(), nullptr);
  EXPECT_EQ(camera->MarkPlayerName, "");
  Step(1);
  ExpectVec(TargetPoint(), {0, 0, 0});

  // An object that is no game object has no side to be viewed from.
  PlainObject plain;
  plain.SetPosition({3, 0, 0, 1});
  camera->SetMarkObject(&plain);
  EXPECT_EQ(camera->GetMarkObject(), &plain);
  EXPECT_EQ(camera->MarkCustomName, "");
  Step(1);
  ExpectVec(TargetPoint(), {0, 0, 0});
}

// ---------------------------------------------------------------------------
// Lens and fog

TEST(CameraAlone, DynamicFocalLengthFollowsTheHeightBand) {
  struct Case {
    float eyeY, focal;
  } cases[] = {
      {10, 50},
      {20, 50},  // top of the band and above
      {0.5f, 45},
      {0, 45},                            // bottom and below
      {5.25f, 45 + 5 * std::sqrt(0.5f)},  // middle: lerp (Min, Max, 0.707)
  };
  for (const Case& c : cases) {
    TXCamera camera;
    camera.DynamicFocalLength = true;
    // The elastic heights hold still: no raycast steps, no target floor.
    camera.StepTimeCameraRaycast = 0;
    camera.StepTimeTargetRaycast = 0;
    camera.HeightTargetMin = 0;
    camera.SetAllowElasticMode(true);
    camera.SetPosition({0, c.eyeY, 6, 1});
    camera.ProgressFrame({0.1, 0.1});
    EXPECT_NEAR(camera.FocalLength(), c.focal, 1e-4f) << c.eyeY;
    EXPECT_EQ(camera.EndFocalLength, -1);  // no move prepared
  }
}

TEST_F(CameraTest, TheLensFollowsTheGroundShareOfAMove) {
  camera->MinFocalLength = 30;
  // Start and end targets at one ground point: the end value at once.
  camera->MoveEndTarget = {0, 0, 0};
  camera->MoveEndEye = {0, 2, 6};
  camera->SetMoveToPosition(true);
  const float end = camera->EndFocalLength;
  EXPECT_NEAR(end, 30 + 20 * std::sqrt(1.5f / 9.5f), 1e-4f);
  Step(0.1);
  EXPECT_FLOAT_EQ(camera->FocalLength(), end);

  // Along a move on the ground: the share travelled, not the time.
  camera->ResetView();
  camera->MoveEndTarget = {8, 0, 0};
  camera->MoveEndEye = {0, 2, 6};
  camera->SetMoveToPosition(true);
  EXPECT_EQ(camera->StartFocalLength, 50);
  Steps(3, 0.5);
  EXPECT_NEAR(camera->FocalLength(), 50 + (camera->EndFocalLength - 50) * std::sqrt(0.5f), 1e-3f);
}

TEST(CameraFog, DistanceToTheMapEdgeAlongTheView) {
  TXCameraList list;
  list.SetMapSize(256, 256);
  TXCamera& camera = *list.Camera();
  // At the centre looking along +x.
  list.SetPosition({10, 0, 0, 1});
  camera.SetPosition({-10, 5, 0, 1});
  float maxDistance, distance, weight;
  camera.GetDynamicFogDistance(false, maxDistance, distance, weight);
  EXPECT_FLOAT_EQ(maxDistance, 128);
  EXPECT_FLOAT_EQ(distance, 128);
  EXPECT_FLOAT_EQ(weight, 0);
  // Half way to the edge.
  list.SetPosition({74, 0, 0, 1});
  camera.GetDynamicFogDistance(false, maxDistance, distance, weight);
  EXPECT_FLOAT_EQ(distance, 64);
  EXPECT_NEAR(weight, std::sqrt(0.5f), 1e-5f);
  // Outside the map the last distance stays; the rectangle grows.
  list.SetPosition({310, 0, 200, 1});
  camera.GetDynamicFogDistance(false, maxDistance, distance, weight);
  EXPECT_FLOAT_EQ(maxDistance, 200);
  EXPECT_FLOAT_EQ(distance, 64);
  // A map of no size weighs nothing.
  list.SetMapSize(0, 0);
  list.SetPosition({10, 0, 0, 1});
  camera.GetDynamicFogDistance(false, maxDistance, distance, weight);
  EXPECT_EQ(maxDistance, 0);
  EXPECT_EQ(weight, 0);
}

TEST_F(CameraTest, FogAlongTheFrustumSidesAveragesTheRays) {
  list->SetMapSize(256, 256);
  list->SetPosition({0, 0, -10, 1});
  camera->SetPosition({0, 5, 10, 1});  // at the centre looking along -z
  // An orthographic view along -z, 10 wide, from 28 to 100 ahead.
  TMat4f projection{};
  const float l = -5, r = 5, b = -5, t = 5, n = 28, f = 100;
  projection[0] = {2 / (r - l), 0, 0, 0};
  projection[1] = {0, 2 / (t - b), 0, 0};
  projection[2] = {0, 0, -2 / (f - n), 0};
  projection[3] = {-(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
  TXViewFrustum& frustum = project->RenderTree().ShadowMap()->Frustum();
  frustum.SetMatrices(projection, IdentityMat4f);
  ExpectVec(frustum.Corners()[0], {-5, 5, -28}, 1e-3f);
  float maxDistance, distance, weight;
  camera->GetDynamicFogDistance(true, maxDistance, distance, weight);
  // The side rays run 100 to the edge, the centre ray 128: (100 + 100 +
  // 128 + 100) / 4.
  EXPECT_NEAR(distance, 107, 1e-3f);
  EXPECT_NEAR(weight, std::sqrt(21.0f / 128), 1e-4f);
}

// ---------------------------------------------------------------------------
// Presets

TEST(CameraPresets, NamesAreUniqueIgnoringCaseAndCut) {
  TXCameraList list;
  EXPECT_EQ(list.AddCameraInfo("Overview"), 0);
  EXPECT_EQ(list.AddCameraInfo("OVERVIEW"), -1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.AddCameraInfo("A name of more than twenty characters"), 1);
  EXPECT_EQ(list.CameraInfoAt(1)->Name, "A name of more than ");
  EXPECT_EQ(list.IndexOfName("a NAME of more than "), 1);
  // Unknown names and indices fall back to the current preset.
  EXPECT_EQ(list.FindCameraInfo("none"), &list.CurrentInfo());
  EXPECT_EQ(list.CameraInfoAt(5), &list.CurrentInfo());
  EXPECT_FALSE(list.DeleteCameraInfo(2));
  EXPECT_TRUE(list.DeleteCameraInfoByName("overview"));
  EXPECT_EQ(list.Count(), 1);
  TXCameraInfo copy;
  copy.Name = "kept";
  EXPECT_EQ(TXCameraList::CopyCameraInfo(list.CameraInfoAt(0), &copy), 1);
  EXPECT_EQ(copy.Name, "kept");
  EXPECT_EQ(TXCameraList::CopyCameraInfo(nullptr, &copy), 0);
  EXPECT_FALSE(list.ApplyCameraInfo(nullptr));
}

TEST_F(CameraTest, ALoadedListJumpsThenPresetsGlide) {
  TXCameraList source;
  TXCameraInfo* near = source.CameraInfoAt(source.AddCameraInfo("Near"));
  near->TargetX = 4, near->PosY = 5, near->FocalLength = 40;
  TXCameraInfo* far = source.CameraInfoAt(source.AddCameraInfo("Far"));
  far->TargetX = -8, far->TargetZ = 6, far->PosY = 11;
  source.SmoothingChange = true;
  source.SmoothingTime = 2000;
  TMemoryStream stream;
  source.SaveToStream(stream);
  stream.SetPosition(0);
  list->LoadFromStream(stream, true);
  // A jump to the first preset, the smoothing kept for later.
  EXPECT_TRUE(list->SmoothingChange);
  EXPECT_FALSE(camera->MoveToPosition());
  ExpectVec(TargetPoint(), {4, 0, 0});
  ExpectVec(EyeOffset(), {0, 5, 6});
  EXPECT_EQ(camera->FocalLength(), 40);
  EXPECT_EQ(camera->CameraName, "Near");

  ASSERT_TRUE(list->ApplyCameraInfoByName("FAR"));
  EXPECT_EQ(list->PreviousInfo().TargetX, 4);
  EXPECT_EQ(list->CurrentInfo().TargetX, -8);
  EXPECT_TRUE(camera->MoveToPosition());
  ExpectVec(TargetPoint(), {4, 0, 0});  // still where it was
  Step(1);
  ExpectVec(TargetPoint(), {-2, 0, 3});  // half of 2000 ms
  Steps(2, 0.6);
  EXPECT_FALSE(camera->MoveToPosition());
  ExpectVec(TargetPoint(), {-8, 0, 6});
  ExpectVec(EyeOffset(), {0, 11, 6});
  EXPECT_EQ(camera->FocalLength(), 50);
}

TEST_F(CameraTest, ATextFileWithoutCamerasAppliesTheDefaults) {
  list->SetPosition({3, 3, 3, 1});
  camera->SetPosition({1, 1, 1, 1});
  list->AddCameraInfo("old");
  const std::string file = folder / "cameras.txt";
  WriteWholeFile(file, "section.begin\n   SmoothingTime = 500\nsection.end\n");
  list->ImportTextCameras(file, true);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->SmoothingChange);
  EXPECT_EQ(list->SmoothingTime, 500);
  ExpectVec(TargetPoint(), {0, 0, 0});
  ExpectVec(EyeOffset(), {0, 12, 6});
  list->ImportTextCameras(folder / "missing.txt", true);  // nothing
  EXPECT_EQ(list->SmoothingTime, 500);
}

// ---------------------------------------------------------------------------
// Records

std::string Bytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

TEST(CameraRecords, PresetAndListSizes) {
  TXCameraList list;
  TMemoryStream empty;
  list.SaveToStream(empty);
  EXPECT_EQ(empty.Size(), 9);
  list.AddCameraInfo("One");
  TMemoryStream one;
  list.SaveToStream(one);
  EXPECT_EQ(one.Size(), 123);  // a preset of 114 bytes
  list.CameraInfoAt(0)->MarkCustomName = "Hero";
  TMemoryStream named;
  list.SaveToStream(named);
  EXPECT_EQ(named.Size(), 127);
}

TEST(CameraRecords, TheMainCameraRecordHoldsTheTargetAsXZY) {
  TXCameraList list;
  list.SetPosition({1, 2, 3, 1});
  TMemoryStream stream;
  list.Camera()->SaveToStream(stream);
  ASSERT_EQ(stream.Size(), 231);
  float target[3];
  std::memcpy(target, stream.Memory() + 21, sizeof target);
  EXPECT_EQ(target[0], 1);
  EXPECT_EQ(target[1], 3);
  EXPECT_EQ(target[2], 2);
}

TEST(CameraRecords, WriteReadWriteIsByteIdentical) {
  enum Motion { smooth, target, marks };
  for (Motion motion : {smooth, target, marks}) {
    TXCameraList list;
    TXCamera& c = *list.Camera();
    c.CameraName = "Overview";
    list.SetPosition({3, 1.5f, -4, 1});
    c.SetPosition({2, 9, 5, 1});
    c.SetDirection({1, 0, 0, 0});
    c.SetFocalLength(40);
    c.SetDepthOfView(70);
    c.MoveSpeedToMark = 2, c.TurnSpeedToMark = 0.3f;
    c.RelativeMarkQuarter = TXRelativeQuarter::rqFront;
    c.MarkPlayerName = "Red", c.MarkCustomName = "Hero";
    c.MoveToTargetX = 7, c.MoveToTargetY = -2;
    c.MoveToTargetStyle = TXMovingStyle::movConstantSpeed;
    c.RotateToTargetDir = true;
    c.LeftX = -20, c.SphereLength = 14, c.MoveVelocity = 3, c.IntervalTime = 250, c.StepTimeRotation = 0.1f;
    c.HeightTarget = 0.4f;
    c.MoveEndEye = {1, 2, 3};
    c.MoveEndTarget = {4, 5, 6};
    if (motion == smooth) c.SetMoveToPosition(true);
    if (motion == target) c.SetMoveToTarget(true);
    if (motion == marks) {
      c.SetTracking(true);
      c.SetTurnToMarkObject(true);
      c.AutoRayCast = true;
    }
    TMemoryStream first;
    c.SaveToStream(first);
    first.SetPosition(0);
    TXCameraList other;
    other.Camera()->LoadFromStream(first);
    EXPECT_EQ(first.Position(), first.Size());
    TMemoryStream second;
    other.Camera()->SaveToStream(second);
    EXPECT_EQ(Bytes(first), Bytes(second)) << int(motion);
  }

  TXCameraList list;
  TXCameraInfo* p = list.CameraInfoAt(list.AddCameraInfo("Gate"));
  p->TargetY = 2, p->DirX = 0.5f, p->RelativeMarkQuarter = TXRelativeQuarter::rqRight, p->Tracking = true;
  p->MarkPlayerName = "Blue", p->AutoRayCast = true;
  list.AddCameraInfo("Hill");
  list.SmoothingTime = 1234;
  TMemoryStream first;
  list.SaveToStream(first);
  first.SetPosition(0);
  TXCameraList other;
  other.LoadFromStream(first, true);
  TMemoryStream second;
  other.SaveToStream(second);
  EXPECT_EQ(Bytes(first), Bytes(second));
}

TEST(CameraRecords, DamagedRecordsAreRefusedOrCut) {
  TXCameraList list;
  list.AddCameraInfo("Keep");
  TMemoryStream good;
  list.SaveToStream(good);
  const std::string bytes = Bytes(good);

  auto load = [&](std::string damaged) {
    TMemoryStream s;
    s.WriteBuffer(damaged.data(), int64_t(damaged.size()));
    s.SetPosition(0);
    TXCameraList target;
    target.AddCameraInfo("Old");
    try {
      target.LoadFromStream(s, true);
    } catch (const EReadError&) {
      EXPECT_EQ(target.Count(), 1);  // nothing changed
      EXPECT_EQ(target.CameraInfoAt(0)->Name, "Old");
      return std::string("refused");
    }
    return target.CameraInfoAt(0)->Name;
  };
  std::string manyPresets = bytes;
  manyPresets[0] = 2;  // two presets announced, one there
  EXPECT_EQ(load(manyPresets), "refused");
  std::string hugeCount = bytes;
  hugeCount[3] = 0x7f;
  EXPECT_EQ(load(hugeCount), "refused");
  std::string badQuarter = bytes;
  badQuarter[4 + 21 + 64] = 9;
  EXPECT_EQ(load(badQuarter), "refused");
  EXPECT_EQ(load(bytes.substr(0, bytes.size() - 2)), "refused");
  // A length byte above 20 is cut to 20: the field is never read past.
  std::string longName = bytes;
  longName[4] = char(200);
  EXPECT_EQ(load(longName).size(), 20u);
  // A negative count holds no preset.
  std::string negative = bytes.substr(0, 4) + bytes.substr(4 + 114);
  std::memset(negative.data(), 0xff, 4);
  EXPECT_EQ(load(negative), TXCameraInfo{}.Name);

  TXCamera camera;
  TMemoryStream record;
  camera.SaveToStream(record);
  std::string cameraBytes = Bytes(record);
  cameraBytes[21 + 48 + 16] = 4;  // the quarter
  TMemoryStream damaged;
  damaged.WriteBuffer(cameraBytes.data(), int64_t(cameraBytes.size()));
  damaged.SetPosition(0);
  camera.SetPosition({1, 1, 1, 1});
  EXPECT_THROW(camera.LoadFromStream(damaged), EReadError);
  ExpectVec(camera.Position().GetAsAffine(), {1, 1, 1});
}

TEST(CameraRecords, TheTextFormRoundTrips) {
  TXCameraList list;
  TXCameraInfo* p = list.CameraInfoAt(list.AddCameraInfo("Gate"));
  p->TargetX = 1.25f, p->PosZ = -3, p->UpY = 0.5f, p->DepthOfView = 80;
  p->RelativeMarkQuarter = TXRelativeQuarter::rqFront, p->TurnToMarkObject = true;
  p->TrackingOffsetY = 2.5f, p->MarkCustomName = "Hero", p->AutoRayCast = true;
  list.AddCameraInfo("Hill");
  list.SmoothingChange = false;
  list.SmoothingTime = 1500;
  TKRTParserEx first;
  list.SaveToNode(first.AddSection());
  TXCameraList other;
  other.LoadFromNode(first.GetSection(0), true);
  ASSERT_EQ(other.Count(), 2);
  const TXCameraInfo& q = *other.CameraInfoAt(0);
  EXPECT_EQ(q.TargetX, 1.25f);
  EXPECT_EQ(q.RelativeMarkQuarter, TXRelativeQuarter::rqFront);
  EXPECT_TRUE(q.TurnToMarkObject);
  EXPECT_EQ(q.MarkCustomName, "Hero");
  EXPECT_EQ(other.SmoothingTime, 1500);
  TKRTParserEx second;
  other.SaveToNode(second.AddSection());
  TMemoryStream a, b;
  first.SaveToStream(&a);
  second.SaveToStream(&b);
  EXPECT_EQ(Bytes(a), Bytes(b));

  // Missing keys read as 0, an unknown quarter as rqBack.
  const std::string text =
      "section.begin\n Cameras : struct.begin\n  * : struct.begin\n   Name = Bare\n   RelativeMarkQuarter = rqUp\n"
      "  struct.end\n struct.end\nsection.end\n";
  TMemoryStream textStream;
  textStream.WriteBuffer(text.data(), int64_t(text.size()));
  textStream.SetPosition(0);
  TKRTParserEx sparse;
  ASSERT_TRUE(sparse.LoadFromStream(&textStream));
  other.LoadFromNode(sparse.GetSection(0), true);
  ASSERT_EQ(other.Count(), 1);
  EXPECT_EQ(other.CameraInfoAt(0)->PosY, 0);
  EXPECT_EQ(other.CameraInfoAt(0)->FocalLength, 0);
  EXPECT_EQ(other.CameraInfoAt(0)->RelativeMarkQuarter, TXRelativeQuarter::rqBack);
}

TEST(CameraRecords, ExportTakesOnlySafeNames) {
  TempFolder folder;
  const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string previous = documents ? documents : "";
  setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
  ResetSaveDirectoryCache();
  const std::string save = platform::SlashPath(GetSaveDirectory());
  TXCameraList list;
  list.AddCameraInfo("Saved");
  EXPECT_FALSE(list.ExportTextCameras(""));
  EXPECT_FALSE(list.ExportTextCameras("..\\outside.txt"));
  EXPECT_FALSE(list.ExportTextCameras(folder / "outside.txt"));
  EXPECT_FALSE(FileStreamExists(folder / "outside.txt"));
  const std::string name = save + "/cameras/list.txt";
  ASSERT_TRUE(list.ExportTextCameras(name));
  TXCameraList back;
  back.ImportTextCameras(name, true);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.CameraInfoAt(0)->Name, "Saved");
  // The test program's own documents folder again, for the tests after.
  if (documents)
    setenv("XDG_DOCUMENTS_DIR", previous.c_str(), 1);
  else
    unsetenv("XDG_DOCUMENTS_DIR");
  ResetSaveDirectoryCache();
}

// ---------------------------------------------------------------------------
// The camera properties file

TEST(CameraProperties, DefaultsForMissingKeysAndMissingGroupsLeftAlone) {
  TempFolder folder;
  const std::string file = folder / "elastic.cfg";
  WriteWholeFile(file,
                 "section.begin\n"
                 "   ElasticInfo : struct.begin\n"
                 "      IntervalTime = 250\n"
                 "   struct.end\n"
                 "   DynFogDepth = True\n"
                 "   MaxFocalLength = 60\n"
                 "section.end\n");
  TXCamera camera;
  camera.SphereHeight = 77;  // its group is missing: kept
  camera.MinHeightMinAngle = -5;
  camera.LoadPropertiesFromFile(file);
  EXPECT_EQ(camera.SphereHeight, 77);
  EXPECT_EQ(camera.MinHeightMinAngle, -5);
  EXPECT_EQ(camera.IntervalTime, 250);
  EXPECT_EQ(camera.MoveVelocity, 1);  // the group is there: the file's default
  EXPECT_EQ(camera.HeightVelocityFactor, 0);
  EXPECT_EQ(camera.StepTimeCameraDistance, 0.05f);
  EXPECT_EQ(camera.DistToGroups, 10);
  EXPECT_FALSE(camera.Bounded());
  EXPECT_EQ(camera.MinFocalLength, 30);
  EXPECT_EQ(camera.MaxFocalLength, 60);
  EXPECT_TRUE(camera.DynFogDepth());
  EXPECT_TRUE(camera.HasElasticMode(TXElasticMode::emTargetRaycast));
  camera.LoadPropertiesFromFile(folder / "missing.cfg");  // nothing
  EXPECT_EQ(camera.MaxFocalLength, 60);
}

TEST(CameraProperties, TheSampleFile) {
  TXCamera camera;
  camera.LoadPropertiesFromFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/camera/elastic.cfg");
  EXPECT_EQ(camera.SphereLength, 40);
  EXPECT_EQ(camera.MoveVelocity, 6);
  EXPECT_FALSE(camera.Bounded());
  EXPECT_TRUE(camera.DynFogDepth());
}

}  // namespace
