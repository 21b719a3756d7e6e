// The game camera's interactive control under the project's real frame
// clock over a flat test terrain: the move state machine, the step ticker,
// the eye's distance and height limits, the followed object and preset
// normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../players/players_fixture.h"
#include "../project_fixture.h"
#include "../world_object_fake.h"
#include "base/classes/classes.h"
#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/worldobject.h"
#include "project/camera/cameralist.h"
#include "project/players/players.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using namespace engine::test;

namespace {

// Default tolerance for comparing floats; checks that meet more rounding pass a wider one or use
// their own.
constexpr float kEps = 1e-4f;

// Uses EXPECT rather than ASSERT, so one failing call still reports the other components and the
// test goes on.
void ExpectVec(const TVec3f& v, const TVec3f& expected, float eps = kEps) {
  EXPECT_NEAR(v.x, expected.x, eps);
  EXPECT_NEAR(v.y, expected.y, eps);
  EXPECT_NEAR(v.z, expected.z, eps);
}

// Ground at height Level everywhere.
class FlatTerrain : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  ENGINE_SCENE_OBJECT(FlatTerrain)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  // Static because the class list creates the terrain, not the test: a test changes the ground
  // without holding a pointer to the object. The value outlives a test, so SetUp puts it back to
  // 0.
  static inline float level = 0;
  float GetHeightAt(float, float) const override { return level; }
  // No ray ever hits and the output point is left untouched, so ground heights have to come from
  // GetHeightAt.
  bool RayCastIntersect(const TVec3f&, const TVec3f&, TVec3f&) const override { return false; }
  int32_t Width() const override { return 64; }
  int32_t Height() const override { return 64; }
  float BordersWidth() const override { return 0; }
  TXTerrainData* TerrainData() const override { return nullptr; }
};

// A world object the camera can follow: belongs to Owner, playable while
// Playable.
class Unit : public test::TestWorldObject {
 public:
  ENGINE_SCENE_OBJECT(Unit)
  using TestWorldObject::TestWorldObject;
  // Borrowed from the project's player list; a unit does not free its owner.
  TXPlayer* Owner = nullptr;
  bool Playable = true;
  IXPlayerLink* GetPlayer() const override { return Owner; }
  bool IsPlayableObject() const override { return Playable; }
  // Declared last, so it is built after the other fields and destroyed before them. The following
  // test frees a unit and then expects the camera to read null.
  TScriptObjectId ScriptId{this};
};

// Holds a project with a real camera list and steps it by hand. The project owns the objects; list
// and camera are borrowed pointers that become invalid once TearDown resets it.
class CameraControlTest : public ProjectTest {
 protected:
  // The order matters: classes are registered before Make(), and the camera list is expected right
  // after it. A failed ASSERT here keeps the test body from running with null pointers.
  void SetUp() override {
    ProjectTest::SetUp();
    FlatTerrain::level = 0;
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXTerrain", &FlatTerrain::NewObject);
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    project = Make();
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    camera = list->Camera();
    ASSERT_NE(camera, nullptr);
    // A wide map rectangle and the usual limits.
    camera->SetRestrictInfo({-100, 100, -100, 100, 0.1f, 10, 0.5f, 10, 1});
  }
  void TearDown() override { project.reset(); }
  // Tick takes the absolute time, so now accumulates over the whole test. With the default
  // IntervalTime the camera counts two units per second: a step of 0.25 gives u = 0.5, one of 0.05
  // gives u = 0.1.
  void Step(double dt) {
    now += dt;
    Tick(*project, now);
  }
  // Many short frames are not the same as one long frame: gliding and accelerating steps are
  // computed anew on each.
  void Steps(int count, double dt) {
    for (int i = 0; i < count; ++i) Step(dt);
  }
  // The camera list's own position is the point looked at, and the camera's position is an offset
  // from it. The eye in the world is therefore TargetPoint() + EyeOffset().
  TVec3f TargetPoint() const { return list->Position().GetAsAffine(); }
  TVec3f EyeOffset() const { return camera->Position().GetAsAffine(); }
  // Takes an offset from the target, not a world position.
  void SetEye(const TVec3f& eye) { camera->Position().SetAsAffine(eye); }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXCameraList* list = nullptr;
  TXCamera* camera = nullptr;
  double now = 0;
};

// ---------------------------------------------------------------------------
// Wishes and limits without a frame

TEST(CameraControlAlone, ElasticHeightIsAQuarterCosineOverTheBand) {
  TXCamera camera;
  camera.SphereLength = 10;
  camera.SphereHeight = 4;
  // The height is SphereHeight x (1 - cos(90 degrees x r / SphereLength)), with r the distance in
  // the XZ plane. At r = 0 the cosine is 1 and the height 0; (6, 8) has r = 10, the full length,
  // and gives 4.
  EXPECT_NEAR(camera.ElasticHeight(0, 0), 0, kEps);
  EXPECT_NEAR(camera.ElasticHeight(6, 8), 4, kEps);
  // Half the length is 45 degrees, whose cosine is sqrt(0.5), so the height is about 1.17 and not
  // the 2 of a straight slope.
  EXPECT_NEAR(camera.ElasticHeight(5, 0), 4 * (1 - std::sqrt(0.5f)), kEps);
  // A band of no length gives the height at the target, never NaN.
  camera.SphereLength = 0;
  EXPECT_EQ(camera.ElasticHeight(3, 0), 0);
}

// Setting the limits must also correct values that were there before. The distance is clamped
// between lengthMin and length, while the target height is only checked here against its lower
// limit.
TEST(CameraControlAlone, RestrictInfoBringsDistanceAndTargetHeightInside) {
  struct Case {
    float dist, heightTarget, lengthMin, length, heightTargetMin;
    float wantDist, wantHeightTarget;
  } cases[] = {
      {20, 0, 1, 10, 0.1f, 10, 0.1f},  // too far, target too low
      {0.5f, 2, 1, 10, 0.1f, 1, 2},    // too near, target height kept
      {6, 0.5f, 1, 10, 0.75f, 6, 0.75f},
  };
  for (const Case& c : cases) {
    TXCamera camera;
    camera.ElasticCameraDist = c.dist;
    camera.HeightTarget = c.heightTarget;
    // The limits are given by position: left, right, forward and backward edge, then the least
    // target height as fifth, the greatest distance as eighth and the least distance as ninth.
    camera.SetRestrictInfo({-5, 5, -6, 6, c.heightTargetMin, 10, 0.5f, c.length, c.lengthMin});
    EXPECT_FLOAT_EQ(camera.ElasticCameraDist, c.wantDist);
    EXPECT_FLOAT_EQ(camera.HeightTarget, c.wantHeightTarget);
    EXPECT_EQ(camera.LeftX, -5);
    EXPECT_EQ(camera.BackwardY, 6);
  }
  TXCamera camera;
  camera.SetRestrictInfo({-5, 5, -5, 5, 0.5f, 10, 0.5f, 10, 1});
  // The setter applies the lower limit on its own, without another SetRestrictInfo: 0.2 becomes
  // 0.5.
  camera.SetHeightTarget(0.2f);
  EXPECT_FLOAT_EQ(camera.HeightTarget, 0.5f);
}

TEST(CameraControlAlone, MoveModeStates) {
  TXCamera camera;
  // A zero vector has no direction to normalise, so the default of +X has to survive it.
  camera.SetElasticMoveDirection({0, 0, 0});  // ignored
  ExpectVec(camera.WantedMoveDirection, {1, 0, 0});
  // The length is dropped: -3 along Z becomes the unit vector -1. How fast the camera moves comes
  // from MoveSpeed.
  camera.SetElasticMoveDirection({0, 0, -3});
  ExpectVec(camera.WantedMoveDirection, {0, 0, -1});

  // Starting takes the wanted direction over as the current one and sets movement and acceleration
  // together, with the speed beginning at 0.
  camera.SetElasticMoveMode(true);
  EXPECT_TRUE(camera.HasElasticMode(TXElasticMode::emMovement));
  EXPECT_TRUE(camera.HasElasticMode(TXElasticMode::emMoveAcceleration));
  EXPECT_EQ(camera.MoveSpeed, 0);
  ExpectVec(camera.CurrentMoveDirection, {0, 0, -1});
  EXPECT_FLOAT_EQ(camera.CurrentTargetOffset, camera.TargetOffset);
  EXPECT_FLOAT_EQ(camera.CurrentCameraOffset, camera.CameraOffset);
  EXPECT_FALSE(camera.GetElasticMoveMode()) << "reads False without the elastic mode";

  // Stopping swaps acceleration for deceleration and does not end the move at once; the speed
  // still has to run down under the clock.
  camera.SetElasticMoveMode(false);
  EXPECT_TRUE(camera.HasElasticMode(TXElasticMode::emMoveDeceleration));
  EXPECT_FALSE(camera.HasElasticMode(TXElasticMode::emMoveAcceleration));
  EXPECT_EQ(camera.CurrentTargetOffset, 0);
  // No frame runs in this test, so the speed is written by hand to stand for a camera that is
  // still rolling.
  camera.MoveSpeed = 3;
  camera.SetElasticMoveMode(true);  // resumes from the current speed
  EXPECT_FALSE(camera.HasElasticMode(TXElasticMode::emMoveDeceleration));
  EXPECT_TRUE(camera.HasElasticMode(TXElasticMode::emMoveAcceleration));
  EXPECT_EQ(camera.MoveSpeed, 3);

  TXCamera instant;
  // With no acceleration time there is nothing to ramp, so the start goes straight to full speed
  // and skips the acceleration state.
  instant.StepTimeMoveAccel = 0;
  instant.SetElasticMoveMode(true);
  EXPECT_EQ(instant.MoveSpeed, instant.MoveVelocity);
  EXPECT_TRUE(instant.HasElasticMode(TXElasticMode::emMovement));
  EXPECT_FALSE(instant.HasElasticMode(TXElasticMode::emMoveAcceleration));
}

// ---------------------------------------------------------------------------
// The elastic step under the frame clock

TEST_F(CameraControlTest, AMoveRunsItsStatesAndMovesOnlyWithAMoveFactor) {
  // The speed and the states must run alike for both factors; the factor decides only whether the
  // target is carried along.
  for (float factor : {0.0f, 1.0f}) {
    // The second pass must start from the initial view again, so the view is reset and the limits
    // are given anew.
    camera->ResetView();
    camera->SetRestrictInfo({-100, 100, -100, 100, 0.1f, 10, 0.5f, 10, 1});
    camera->SetAllowElasticMode(true);
    camera->MoveFactor = factor;
    camera->SetElasticMoveDirection({1, 0, 0});
    camera->SetElasticMoveMode(true);
    Steps(100, 0.05);
    // An exact comparison: the ramp has to end on MoveVelocity itself, not merely close to it.
    EXPECT_EQ(camera->MoveSpeed, camera->MoveVelocity);
    EXPECT_FALSE(camera->HasElasticMode(TXElasticMode::emMoveAcceleration));
    if (factor == 0)
      EXPECT_EQ(TargetPoint().x, 0);
    else
      EXPECT_GT(TargetPoint().x, 5);
    EXPECT_NEAR(TargetPoint().z, 0, kEps);
    camera->SetElasticMoveMode(false);
    // Once the speed has run down to exactly 0, the movement state is cleared along with
    // deceleration.
    Steps(100, 0.05);
    EXPECT_EQ(camera->MoveSpeed, 0);
    EXPECT_FALSE(camera->HasElasticMode(TXElasticMode::emMovement));
    EXPECT_FALSE(camera->HasElasticMode(TXElasticMode::emMoveDeceleration));
    camera->SetAllowElasticMode(false);
  }
}

TEST_F(CameraControlTest, ALongFrameRunsAStepOnceWithWholePeriods) {
  camera->SetElasticTargetRaycastMode(false);
  camera->SetElasticCameraRaycastMode(false);
  // Makes one unit of camera time last one second, so the step lengths below can be read directly
  // as units.
  camera->IntervalTime = 1000;
  camera->StepTimeRotation = 0.25f;
  camera->RotateFactor = 1;
  camera->RotationVelocity = 1;
  SetEye({0, 5, 6});
  camera->SetAllowElasticMode(true);
  camera->SetElasticRotateMode(true);
  EXPECT_TRUE(camera->GetElasticRotateMode());
  // 0.6 units: two whole periods, one turn by 0.5, 0.1 left over.
  Step(0.6);
  // The turn is whole periods x StepTimeRotation x velocity x factor: 2 x 0.25 x 1 x 1 = 0.5
  // radians.
  const TVec3f turned = Vec3fRotateY({0, 0, 6}, 0.5f);
  EXPECT_NEAR(EyeOffset().x, turned.x, kEps);
  EXPECT_NEAR(EyeOffset().z, turned.z, kEps);
  // Index 4 is the rotation step's accumulator. The remainder is carried into the next frame,
  // otherwise the turning speed would depend on the frame rate.
  EXPECT_NEAR(camera->StepAccumulators[4], 0.1, 1e-5);
  Step(0.1);  // 0.2 < 0.25: no turn
  EXPECT_NEAR(EyeOffset().x, turned.x, kEps);
  Step(0.1);  // 0.3: one period
  // The angle adds to the earlier turn: 0.5 + 0.25 = 0.75 radians from the start.
  const TVec3f again = Vec3fRotateY({0, 0, 6}, 0.75f);
  EXPECT_NEAR(EyeOffset().x, again.x, kEps);
  EXPECT_NEAR(EyeOffset().z, again.z, kEps);
}

TEST_F(CameraControlTest, ANearEyeIsPushedOutAndTheHeightsFollowTheGround) {
  camera->SetAllowElasticMode(true);
  // An eye closer than the least distance of 1 is moved out along its own direction in the XZ
  // plane: (0.3, -0.4) has length 0.5 and is doubled to (0.6, -0.8). Straight above the target
  // there is no direction, and +Z is taken.
  struct Case {
    TVec3f eye, pushed;
  } cases[] = {{{0, 5, 0}, {0, 0, 1}}, {{0.2f, 5, 0}, {1, 0, 0}}, {{0.3f, 5, -0.4f}, {0.6f, 0, -0.8f}}};
  for (const Case& c : cases) {
    SetEye(c.eye);
    Step(0.05);
    EXPECT_NEAR(EyeOffset().x, c.pushed.x, kEps);
    EXPECT_NEAR(EyeOffset().z, c.pushed.z, kEps);
  }
  // With the wanted distance forced the raycast heights jump: the target
  // HeightTarget above the ground, the eye at its elastic height.
  FlatTerrain::level = 2;
  // With the ground at 2 this puts the target at a height of 3, the figure used in the checks
  // below.
  camera->HeightTarget = 1;
  camera->SetElasticCameraDist(8);
  // Ten seconds of frames let the change of distance finish, after which emDistance must be
  // cleared.
  Steps(200, 0.05);
  EXPECT_FALSE(camera->HasElasticMode(TXElasticMode::emDistance));
  EXPECT_NEAR(TargetPoint().y, 3, kEps);
  EXPECT_NEAR(camera->GetElasticTargetDistance(), 8, 1e-3f);
  const TVec3f eye = EyeOffset();
  // The eye's y is an offset, so 3 is added to get its world height; the elastic height is counted
  // from the ground at 2.
  EXPECT_NEAR(3 + eye.y, 2 + camera->ElasticHeight(eye.x, eye.z), 1e-3f);
}

TEST_F(CameraControlTest, TheTargetStaysInTheMapRectangle) {
  camera->SetRestrictInfo({-4, 4, -3, 3, 0.1f, 10, 0.5f, 10, 1});
  camera->SetAllowElasticMode(true);
  // SetTargetX and SetTargetY use map axes: the map's Y is the world's Z. After a frame 9 is cut
  // to 4 and -7 to -3.
  camera->SetTargetX(9);
  camera->SetTargetY(-7);
  Step(0.05);
  EXPECT_NEAR(TargetPoint().x, 4, kEps);
  EXPECT_NEAR(TargetPoint().z, -3, kEps);
}

TEST_F(CameraControlTest, TheFollowedObjectLeadsTheTarget) {
  TXPlayer* me = project->Players().AddPlayer();
  TXPlayer* foe = project->Players().AddPlayer();
  me->AddEnemy(foe);
  camera->Player = me;
  // Held by a pointer so the test can free the enemy later while the camera still follows it.
  auto enemyHolder = std::make_unique<Unit>();
  Unit* enemy = enemyHolder.get();
  enemy->Owner = foe;
  auto unitHolder = std::make_unique<Unit>();
  Unit* unit = unitHolder.get();
  unit->Owner = me;
  unit->Position().SetPoint(10, 0, -4);

  camera->SetBounded(true);
  camera->SetElasticTargetObject(enemy);
  EXPECT_EQ(camera->ElasticTargetObject(), nullptr) << "an enemy's object is refused while bounded";
  camera->SetBounded(false);
  camera->SetElasticTargetObject(enemy);
  EXPECT_EQ(camera->ElasticTargetObject(), enemy);

  // Without the elastic mode the target follows with t = u per frame.
  camera->SetElasticTargetObject(unit);
  ASSERT_EQ(camera->ElasticTargetObject(), unit);
  Step(0.25);  // u = 0.5
  // At t = 0.5 the target covers half the way from the origin to (10, -4), which is (5, -2).
  EXPECT_NEAR(TargetPoint().x, 5, kEps);
  EXPECT_NEAR(TargetPoint().z, -2, kEps);
  // A step of 0.5 seconds gives u = 1, so the first of these frames already arrives and the others
  // must not overshoot.
  Steps(3, 0.5);
  EXPECT_NEAR(TargetPoint().x, 10, kEps);

  // A unit no longer playable is dropped; a freed one reads as none.
  unit->Playable = false;
  Step(0.05);
  EXPECT_EQ(camera->ElasticTargetObject(), nullptr);
  camera->SetElasticTargetObject(enemy);
  enemyHolder.reset();
  EXPECT_EQ(camera->ElasticTargetObject(), nullptr);
  Step(0.05);
  // No frame ran between following the enemy and freeing it, so the target must still stand where
  // the unit left it.
  EXPECT_NEAR(TargetPoint().x, 10, kEps);
}

TEST_F(CameraControlTest, PresetsAreBroughtInsideTheLimits) {
  FlatTerrain::level = 1;
  camera->SetRestrictInfo({-4, 4, -4, 4, 0.5f, 10, 0.5f, 10, 1});
  // Written to the field directly, which bypasses the limit in SetHeightTarget. Normalising must
  // still use the minimum of 0.5, giving TargetY = 1 + 0.5.
  camera->HeightTarget = 0.2f;
  TXCameraInfo info;
  // Pos is an offset from the target, and it is the eye that must stay on the map. The eye would
  // be at x = 6 + 3 = 9, so the target moves to 4 - 3 = 1; in z the offset is 0 and the target
  // itself stops at -4.
  info.TargetX = 6;
  info.TargetZ = -9;
  info.PosX = 3;
  info.PosY = 40;
  info.PosZ = 0;
  camera->NormalizeInfoToElastic(info);
  EXPECT_FLOAT_EQ(info.TargetX, 1);   // eye at the right edge
  EXPECT_FLOAT_EQ(info.TargetZ, -4);  // eye at the front edge
  EXPECT_FLOAT_EQ(info.TargetY, 1.5f);
  // The eye over the ground: ground - target + elastic height.
  EXPECT_NEAR(info.PosY, 1 - 1.5f + camera->ElasticHeight(3, 0), kEps);

  // Without the camera raycast the ground plays no part, and the eye's height is counted from the
  // target alone.
  camera->SetElasticCameraRaycastMode(false);
  // Put back to an impossible height so the second result cannot be left over from the first call.
  info.PosY = 40;
  camera->NormalizeInfoToElastic(info);
  EXPECT_NEAR(info.PosY, camera->ElasticHeight(3, 0), kEps);
}

// ---------------------------------------------------------------------------
// The area around the groups

class CameraAreaTest : public CameraControlTest {
 protected:
  void SetUp() override {
    CameraControlTest::SetUp();
    me = project->Players().AddPlayer();
    ally = project->Players().AddPlayer();
    foe = project->Players().AddPlayer();
    me->AddFriend(ally);
    camera->Player = me;
    // The margin by which the area is widened around the groups on each side.
    camera->DistToGroups = 10;
  }
  // The cast is unchecked and holds only while AddGroup creates FixtureGroup objects. The player
  // keeps the group; the caller gets a borrowed pointer.
  FixtureGroup* Group(TXPlayer* player, float x, float z) {
    auto* group = static_cast<FixtureGroup*>(player->AddGroup());
    group->Place(x, z);
    return group;
  }
  // Compares the extent alone, so the check depends neither on the polygon's first point nor on
  // its direction or bevelled corners.
  void ExpectBounds(float minX, float maxX, float minZ, float maxZ) {
    const TAffineVectorList& polygon = camera->RestrictPolygon();
    ASSERT_GT(polygon.Count(), 0);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int32_t i = 0; i < polygon.Count(); ++i) {
      const TVec3f v = polygon.ItemAt(i);
      lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
      lo[1] = std::min(lo[1], v.z), hi[1] = std::max(hi[1], v.z);
    }
    EXPECT_NEAR(lo[0], minX, kEps);
    EXPECT_NEAR(hi[0], maxX, kEps);
    EXPECT_NEAR(lo[1], minZ, kEps);
    EXPECT_NEAR(hi[1], maxZ, kEps);
  }
  FixtureGroupFactory factory;
  TXPlayer *me = nullptr, *ally = nullptr, *foe = nullptr;
};

TEST_F(CameraAreaTest, TheAreaIsTheWidenedHullOfOwnAndFriendlyGroups) {
  camera->RebuildRestrictPolygon();
  EXPECT_EQ(camera->RestrictPolygon().Count(), 0) << "no groups, no area";

  // One group at (2, 3) with a margin of 10 gives a square from -8 to 12 in x and from -7 to 13 in
  // z.
  Group(me, 2, 3);
  Group(foe, 80, 80);                  // an enemy's group does not count
  Group(me, -50, 0)->Enabled = false;  // nor a disabled one
  Group(me, 0, -50)->TagControl = GroupTagControlExcluded;
  camera->RebuildRestrictPolygon();
  // ASSERT, because the lines below index four points.
  ASSERT_EQ(camera->RestrictPolygon().Count(), 4);
  ExpectVec(camera->RestrictPolygon().ItemAt(0), {12, 0, 13});
  ExpectVec(camera->RestrictPolygon().ItemAt(1), {12, 0, -7});
  ExpectVec(camera->RestrictPolygon().ItemAt(2), {-8, 0, -7});
  ExpectVec(camera->RestrictPolygon().ItemAt(3), {-8, 0, 13});

  // The second group lies 20 further along x, so only the right edge moves, from 12 to 32.
  Group(ally, 22, 3);  // two: the rectangle around them
  camera->RebuildRestrictPolygon();
  EXPECT_EQ(camera->RestrictPolygon().Count(), 4);
  ExpectBounds(-8, 32, -7, 13);

  // Four corners and a centre: the centre is no hull point; the square's
  // corners are bevelled, two points each.
  Group(me, 2, 43);
  Group(ally, 22, 43);
  Group(me, 12, 23);
  camera->RebuildRestrictPolygon();
  EXPECT_EQ(camera->RestrictPolygon().Count(), 8);
  // The upper groups at z = 43 raise that edge to 53; the other three stay as they were.
  ExpectBounds(-8, 32, -7, 53);
  // These points lie half a unit inside an edge, apart from the centre, and the outside ones about
  // one unit beyond, so a wrong margin shows up.
  for (const TVec3f& inside : {TVec3f{-7.5f, 0, 23}, TVec3f{12, 0, -6.5f}, TVec3f{31.5f, 0, 43}, TVec3f{12, 0, 23}})
    EXPECT_TRUE(PointInPolygonXZ(camera->RestrictPolygon(), inside)) << inside.x << " " << inside.z;
  for (const TVec3f& outside : {TVec3f{-9, 0, 23}, TVec3f{12, 0, 54}, TVec3f{33, 0, 3}})
    EXPECT_FALSE(PointInPolygonXZ(camera->RestrictPolygon(), outside)) << outside.x << " " << outside.z;
}

TEST_F(CameraAreaTest, MovesAreCutAtTheBoundary) {
  Group(me, 0, 0);
  camera->RebuildRestrictPolygon();  // the square of half side 10
  // How far a cut move stops short of the edge, so that its end counts as inside the polygon.
  const float shift = 20 * camera->ShiftEpsilon;
  struct Case {
    TVec3f from, to, want;
  } cases[] = {
      {{0, 0, 0}, {5, 0, -3}, {5, 0, -3}},          // ends inside: kept
      {{0, 0, 0}, {30, 0, 0}, {10 - shift, 0, 0}},  // leaves: cut at the edge, a little inside
      {{0, 0, 0}, {0, 0, -40}, {0, 0, -10 + shift}},
      {{15, 0, 20}, {25, 0, 20}, {10, 0, 10}},  // outside all along: the nearest edge point
  };
  // The last case moves from outside to outside: the nearest point to (25, 20) is the corner (10,
  // 10), returned without the inward shift.
  for (const Case& c : cases) ExpectVec(camera->ClipMoveToPolygon(c.from, c.to), c.want);
}

TEST_F(CameraAreaTest, AnOutsideTargetGlidesBackAndAnInsideOneStays) {
  Group(me, 0, 0);
  camera->RebuildRestrictPolygon();
  camera->SetAllowElasticMode(true);
  camera->SetTargetX(3);
  camera->SetTargetY(2);
  // Inside the area the target must not drift, however many frames pass.
  Steps(5, 0.05);
  EXPECT_NEAR(TargetPoint().x, 3, kEps);
  EXPECT_NEAR(TargetPoint().z, 2, kEps);
  EXPECT_FALSE(camera->MoveToTarget());

  // The area ends at x = 10, so this target is 5 units outside, and the nearest boundary point is
  // (10, 0).
  camera->SetTargetX(15);
  camera->SetTargetY(0);
  Step(0.05);
  ASSERT_TRUE(camera->MoveToTarget());
  // The nearest boundary point, a little inside, then StepForward further.
  EXPECT_NEAR(camera->MoveToTargetX, 10 - 20 * camera->ShiftEpsilon - camera->StepForward, kEps);
  EXPECT_NEAR(camera->MoveToTargetY, 0, kEps);
  Steps(30, 0.05);
  EXPECT_FALSE(camera->MoveToTarget());
  // The goal stays readable after the glide has ended, and the target must have arrived on it.
  EXPECT_NEAR(TargetPoint().x, camera->MoveToTargetX, kEps);

  // Following a unit out of the area, then letting it go: the glide back.
  Unit unit;
  unit.Owner = me;
  unit.Position().SetPoint(25, 0, 0);
  camera->SetElasticTargetObject(&unit);
  Steps(20, 0.25);
  EXPECT_NEAR(TargetPoint().x, 25, kEps) << "no glide while following";
  // Letting the unit go starts the glide within the call itself, before another frame. The unit is
  // a local that dies before the project, so the camera must not keep it either.
  camera->SetElasticTargetObject(nullptr);
  EXPECT_TRUE(camera->MoveToTarget());
  EXPECT_NEAR(camera->MoveToTargetX, 10 - 20 * camera->ShiftEpsilon - camera->StepForward, kEps);
}

// ---------------------------------------------------------------------------
// Free rotation

TEST(CameraFreeRotation, ThePairKeepsTheWorldEye) {
  TXCamera camera;
  TVec3f target{1, 2, 3}, eye{0, 3, 4};
  // The offset (0, 3, 4) of length 5 shrinks to length 0.1 in the same direction. The world eye
  // (1, 5, 7) must not move, so the target becomes (1, 5, 7) - (0, 0.06, 0.08).
  camera.NormalizePairToFreeRotation(target, eye);
  ExpectVec(eye, {0, 0.06f, 0.08f});
  ExpectVec(target, {1, 4.94f, 6.92f});
}

TEST_F(CameraControlTest, AFallingHeightLimitPullsTheTargetDown) {
  FlatTerrain::level = 5;
  camera->SetAllowElasticMode(true);
  camera->SetFreeRotationMode(true);
  // The height limit is the ground below plus the sixth restrict value: 5 + 10 = 15.
  EXPECT_NEAR(camera->DTimeMaxHeight, 15, kEps);
  EXPECT_NEAR(Vec3fLength(EyeOffset()), 0.1f, kEps);
  // SetTargetZ sets the height, which is the world's y. At 14 the target lies between the old
  // limit of 15 and the new one of 10.
  camera->SetTargetZ(14);
  FlatTerrain::level = 0;  // the limit falls to 10
  Step(0.05);              // u = 0.1: the limit stops at the target
  EXPECT_NEAR(camera->DTimeMaxHeight, 14, kEps);
  Step(0.05);  // then moves by MaxHeightLerpFactor x u and takes the target along
  // The limit covers a hundredth of the remaining way per frame, 0.1 x 0.1: from 14 towards 10
  // that is 0.04.
  EXPECT_NEAR(camera->DTimeMaxHeight, 14 - 4 * 0.01f, kEps);
  EXPECT_NEAR(TargetPoint().y, camera->DTimeMaxHeight, kEps);
  // The gap of 4 shrinks by 1% a frame and needs about 600 frames to fall below 0.01. Without the
  // snap the limit would only creep towards 10.
  Steps(3000, 0.05);
  EXPECT_EQ(camera->DTimeMaxHeight, 10) << "snaps when within 0.01";
  EXPECT_LE(TargetPoint().y, 10);
}

TEST_F(CameraControlTest, ThePitchStaysInsideItsAngles) {
  camera->SetAllowElasticMode(true);
  camera->SetFreeRotationMode(true);
  // Above the band: the angles of the greatest height; the view looked
  // down 63.4 degrees and is raised to -60.
  EXPECT_EQ(camera->HeightFactor, 1);
  EXPECT_FLOAT_EQ(camera->MinAngle, camera->MaxHeightMinAngle);
  EXPECT_FLOAT_EQ(camera->MaxAngle, camera->MaxHeightMaxAngle);
  EXPECT_NEAR(camera->GetPitchAngle(), -60, 1e-2f);
  // Each factor drives the pitch against one end of its range: negative down to MinAngle, positive
  // up to MaxAngle.
  for (float factor : {-5.0f, 5.0f}) {
    camera->VRotateFactor = factor;
    camera->SetElasticVRotateMode(true);
    Steps(20, 0.05);
    EXPECT_GE(camera->PitchAngle, camera->MinAngle - 1e-3f);
    EXPECT_LE(camera->PitchAngle, camera->MaxAngle + 1e-3f);
    // The stored angle and the one read back from the view must agree, or later turns would start
    // from the wrong pitch.
    EXPECT_NEAR(camera->GetPitchAngle(), camera->PitchAngle, 1e-2f);
    EXPECT_NEAR(camera->PitchAngle, factor < 0 ? camera->MinAngle : camera->MaxAngle, 1e-2f);
  }
  camera->SetElasticVRotateMode(false);
  // The mouse turn: 80 degrees down from the upper limit, then past the
  // lower one.
  camera->RotateFreeCamera(-80, 10);
  EXPECT_NEAR(camera->GetPitchAngle(), camera->MaxAngle - 80, 1e-2f);
  // Together the two turns ask for 140 degrees down from MaxAngle, more than the range holds, so
  // the second is cut at MinAngle. The horizontal turn of 10 before it must not alter the pitch.
  camera->RotateFreeCamera(-60, 0);
  EXPECT_NEAR(camera->GetPitchAngle(), camera->MinAngle, 1e-2f);
}

// The horizontal and the vertical rotation share one accumulator, and each adds the frame's time
// to it. Alone, 0.6 stays below the period of 1; with both it reaches 1.2, one period is used and
// 0.2 remains.
TEST_F(CameraControlTest, BothRotationsTickTheRotationStepTwice) {
  camera->SetAllowElasticMode(true);
  camera->SetFreeRotationMode(true);
  camera->IntervalTime = 1000;
  camera->StepTimeRotation = 1;
  struct Case {
    bool vertical;
    double left;
  } cases[] = {{false, 0.6}, {true, 0.2}};
  for (const Case& c : cases) {
    // Cleared so the remainder of the first case does not count towards the second.
    camera->StepAccumulators[4] = 0;
    camera->SetElasticRotateMode(true);
    camera->SetElasticVRotateMode(c.vertical);
    Step(0.6);
    EXPECT_NEAR(camera->StepAccumulators[4], c.left, 1e-5) << c.vertical;
  }
}

}  // namespace
