// Collision inertia on real game objects with moving track points: the
// push operations by mass and limit, the immovable push-out, the side step
// of two objects meeting head on and detours round a standing object, first
// called directly, then through a real space partition whose contact tests
// call the inertia as objects walk: two walkers meeting head on, a walker
// passing a standing object, and one pressed into a gap between two posts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "content/properties/properties.h"
#include "movement/track/collisioninertia.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {
namespace {

using enum TXMovementMode;

class CollisionInertiaTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCollisionInertia(); }
  void TearDown() override {
    objects.clear();
    SetCollisionInertiaFactory(nullptr);
  }
  // An object at (x, 0, z) facing +x, with its inertia and a track point;
  // walking toward `to` when given.
  TXGameObject* Walker(float x, float z, const TVec3f* to = nullptr) {
    auto object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Position().SetPoint(x, 0, z);
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(0, 0, -1);
    object->VirtualAxesChanged = true;
    auto* track = new TXMovingTrackPoint(object.get());
    object->SetOwnTrackPoint(track);
    object->SetInertiaEnabled(true);
    if (to) {
      track->AddPoint(*to);
      track->SetCurrentPointIndex(0);
      track->UpdateTargetPosition();
      track->SetMovementMode(mmDoTrackOnce);
    }
    objects.push_back(std::move(object));
    return objects.back().get();
  }
  static TXMovingCollisionInertia& In(TXGameObject* object) { return *MovingInertiaOf(object); }
  static TXMovingTrackPoint& Track(TXGameObject* object) {
    return *dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint());
  }
  static TVec3f At(TXGameObject* object) { return object->Position().GetAsAffine(); }

  std::vector<std::unique_ptr<TXGameObject>> objects;
};

TEST_F(CollisionInertiaTest, PushesShareTheOverlapByMassAndLimit) {
  struct Case {
    const char* what;
    bool apart;
    float massA, massB, overlap;
    bool limit;
    float movedA, movedB;
  };
  // Radii 0.08 each; A at the origin, B on +x.
  const Case cases[] = {
      {"apart, the lighter further", true, 3, 1, 0.008f, true, 0.002f, 0.006f},
      {"apart, a tenth beyond DeltaStep", true, 1, 1, 0.05f, true, 0.007f, 0.007f},
      {"apart, unlimited", true, 1, 1, 0.05f, false, 0.025f, 0.025f},
      {"other, limited", false, 1, 1, 0.05f, true, 0, 0.01f},
      {"other, unlimited", false, 1, 1, 0.05f, false, 0, 0.05001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* a = Walker(0, 0);
    TXGameObject* b = Walker(0.16f - c.overlap, 0);
    In(a).Mass = c.massA;
    In(b).Mass = c.massB;
    c.apart ? In(a).PushApart(b, c.limit) : In(a).PushOther(b, c.limit);
    EXPECT_NEAR(At(a).x, -c.movedA, 1e-6f);
    EXPECT_NEAR(At(b).x, 0.16f - c.overlap + c.movedB, 1e-6f);
    EXPECT_TRUE(In(b).Pushed);
    EXPECT_FALSE(In(a).Pushed);
  }
  // No direction between two objects on one spot: along +x, never a value
  // that is not a number.
  TXGameObject* a = Walker(1, 1);
  TXGameObject* b = Walker(1, 1);
  In(a).PushApart(b, true);
  EXPECT_GT(At(b).x, 1);
  EXPECT_LT(At(a).x, 1);
  EXPECT_FLOAT_EQ(At(b).z, 1);
}

TEST_F(CollisionInertiaTest, AnImmovableObjectPushesFullyOutAndBlocks) {
  const TVec3f east{5, 0, 0};
  TXGameObject* walker = Walker(0, 0, &east);
  TXGameObject* post = Walker(0.11f, 0);
  In(post).Movable = false;
  In(walker).Collide(post);
  EXPECT_NEAR(At(walker).x, 0.11f - 0.16001f, 1e-6f) << "out in one frame";
  EXPECT_TRUE(In(walker).Blocked);
  EXPECT_FALSE(In(walker).Pushed);
  EXPECT_FLOAT_EQ(At(post).x, 0.11f);
  In(walker).EndFrame();
  EXPECT_TRUE(In(walker).Blocked) << "hit this frame";
  walker->Position().SetPoint(-2, 0, 0);
  In(walker).Collide(post);  // no longer touching
  In(walker).EndFrame();
  EXPECT_FALSE(In(walker).Blocked);
}

TEST_F(CollisionInertiaTest, ObjectsMeetingHeadOnStepAside) {
  const TVec3f east{5, 0, 0}, west{-5, 0, 0};
  TXGameObject* a = Walker(0, 0, &east);
  TXGameObject* b = Walker(0.12f, 0, &west);
  In(a).MoveDirection = {1, 0, 0};
  In(b).MoveDirection = {-1, 0, 0};
  In(a).Collide(b);
  EXPECT_NEAR(At(a).x, 0, 1e-6f);
  EXPECT_NEAR(At(a).z, -In(a).EpsilonShift, 1e-6f) << "one side step, across the way";
  EXPECT_NEAR(At(b).x, 0.13f, 1e-6f) << "pushed by at most DeltaStep";
  EXPECT_EQ(In(b).LastPusher, a);
  // Meeting its pusher again, b is pushed on by a and takes no side step.
  const float apart = std::hypot(At(b).x - At(a).x, At(b).z - At(a).z);
  const float bz = At(b).z;
  In(b).Collide(a);
  EXPECT_TRUE(In(b).PusherHitAgain);
  EXPECT_NEAR(std::hypot(At(b).x - At(a).x, At(b).z - At(a).z), apart + In(a).DeltaStep, 1e-5f);
  EXPECT_NEAR(At(b).z - bz, (bz - At(a).z) / apart * In(a).DeltaStep, 1e-6f) << "along the line, no side step";
  In(a).EndFrame();
  In(b).EndFrame();
  EXPECT_EQ(In(b).LastPusher, a) << "hit again this frame: kept";
}

TEST_F(CollisionInertiaTest, ADetourRoundAStandingObjectEndsOncePassed) {
  const TVec3f east{5, 0, 0};
  TXGameObject* walker = Walker(0, 0, &east);
  TXGameObject* stone = Walker(0.3f, 0.01f);
  In(walker).MoveDirection = {1, 0, 0};
  In(walker).AvoidObject(stone);
  TXMovingTrackPoint& track = Track(walker);
  ASSERT_TRUE(track.ExtPointEnabled);
  EXPECT_TRUE(In(walker).AvoidActive);
  EXPECT_NEAR(track.ExtPoint.x, 0.3f, 1e-5f);
  EXPECT_NEAR(track.ExtPoint.z, 0.01f - 0.16001f, 1e-5f) << "the nearer side";

  // Off the way, behind, or out of the cone: no detour.
  struct Case {
    const char* what;
    TVec3f stone;
  };
  const Case cases[] = {
      {"off the way", {0.3f, 0, 0.5f}},
      {"behind", {-0.3f, 0, 0}},
      {"beyond the current point", {6, 0, 0}},
  };
  for (const Case& c : cases) {
    TXGameObject* w = Walker(0, 0, &east);
    In(w).MoveDirection = {1, 0, 0};
    In(w).AvoidObject(Walker(c.stone.x, c.stone.z));
    EXPECT_FALSE(Track(w).ExtPointEnabled) << c.what;
  }

  // Passed the detour point: the next frame drops it.
  walker->Position().SetPoint(0.4f, 0, -0.1f);
  In(walker).Collide(stone);
  EXPECT_FALSE(track.ExtPointEnabled);
  EXPECT_FALSE(In(walker).AvoidActive);
}

// ---------------------------------------------------------------------------
// Through the space partition

// Objects on a flat map in a real space partition, facing +x, walking
// 0.005 a frame of 20 ms; every move runs the mover's contact tests. The
// contact sphere may reach beyond the inertia's radius, so that a contact
// begins before the two overlap.
class InertiaOnTheGroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCollisionInertia();
    space.SetGeometry(16, 16, 2, 2);
  }
  void TearDown() override { SetCollisionInertiaFactory(nullptr); }
  TXGameObject* Put(float x, float z, float contact = 0.08f, float facingX = 1) {
    auto* object = space.CreateChild<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(0, 0, -facingX);
    object->VirtualAxesChanged = true;
    object->SetPosition({x, 0, z, 1});
    auto* track = new TXMovingTrackPoint(object);
    object->SetOwnTrackPoint(track);
    track->MoveStep = 0.005f;
    track->MoveStepInterval = 20;
    track->EpsilonDistance = 0.01f;
    object->SetInertiaEnabled(true);
    TXSpaceChild& child = *TXSpaceChild::Of(object);
    child.SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
    child.SetCollisionBoundingMode(TXCollisionBoundingMode::cbmSphere);
    child.SetCustomBoundingSphere(contact);
    child.SetCollisionDetection(true);
    return object;
  }
  static TXMovingTrackPoint& TrackOn(TXGameObject* object) {
    return *dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint());
  }
  static TXMovingCollisionInertia& InertiaOn(TXGameObject* object) { return *MovingInertiaOf(object); }
  static TVec3f Where(TXGameObject* object) { return object->Position().GetAsAffine(); }
  static float Apart(TXGameObject* a, TXGameObject* b) {
    return std::hypot(Where(a).x - Where(b).x, Where(a).z - Where(b).z);
  }
  static void WalkTo(TXGameObject* object, const TVec3f& to) {
    TXMovingTrackPoint& track = TrackOn(object);
    track.AddPoint(to);
    track.UpdateTargetPosition();
    track.SetMovementMode(mmDoTrackOnce);
  }

  TXSpacePartition space;
};

TEST_F(InertiaOnTheGroundTest, WalkersMeetingHeadOnSidestepAndPass) {
  TXGameObject* a = Put(0, 0);
  TXGameObject* b = Put(0.5f, 0, 0.08f, -1);
  WalkTo(a, {1.5f, 0, 0});
  WalkTo(b, {-1, 0, 0});
  const float reach = InertiaOn(a).IntersectRadius + InertiaOn(b).IntersectRadius;
  float nearest = 1;
  bool met = false;
  for (int frame = 0; frame < 600 && (TrackOn(a).IsMoving() || TrackOn(b).IsMoving()); ++frame) {
    const float az = Where(a).z;
    TrackOn(a).Progress(0.02);
    if (!met && Where(a).z != az) {
      // The frame they meet (a walks into b): a steps aside by EpsilonShift
      // besides its own step of 0.005.
      met = true;
      EXPECT_LE(Apart(a, b), reach + 0.005f) << frame;
      EXPECT_GE(std::fabs(Where(a).z - az), InertiaOn(a).EpsilonShift - 1e-5f) << frame;
      EXPECT_LE(std::fabs(Where(a).z - az), InertiaOn(a).EpsilonShift + 0.005f) << frame;
    }
    TrackOn(b).Progress(0.02);
    nearest = std::min(nearest, Apart(a, b));
  }
  EXPECT_TRUE(met);
  EXPECT_GT(nearest, reach - InertiaOn(a).DeltaStep) << "never through each other";
  EXPECT_LT(Where(a).z, 0) << "a passed on one side";
  EXPECT_GT(Where(b).z, 0) << "b on the other";
  EXPECT_FALSE(TrackOn(a).IsMoving());
  EXPECT_FALSE(TrackOn(b).IsMoving());
  EXPECT_NEAR(Where(a).x, 1.5f, 0.02f);
  EXPECT_NEAR(Where(b).x, -1, 0.02f);
}

TEST_F(InertiaOnTheGroundTest, AWalkerPassingAStandingObjectTakesADetour) {
  // The contact begins 0.6 ahead, before the two overlap.
  TXGameObject* walker = Put(0, 0, 0.52f);
  TXGameObject* stone = Put(0.8f, 0.03f);
  WalkTo(walker, {2, 0, 0});
  TXMovingTrackPoint& track = TrackOn(walker);
  const float reach = InertiaOn(walker).IntersectRadius + InertiaOn(stone).IntersectRadius;
  bool planned = false, dropped = false;
  float nearest = 1;
  for (int frame = 0; frame < 600 && track.IsMoving(); ++frame) {
    const bool before = track.ExtPointEnabled;
    const TVec3f from = Where(walker);
    track.Progress(0.02);
    nearest = std::min(nearest, Apart(walker, stone));
    if (!before && track.ExtPointEnabled) {
      ASSERT_FALSE(planned) << "one detour";
      planned = true;
      // Beside the stone on the nearer side, within AvoidPointMaxAngle of
      // the way the walker moves.
      EXPECT_NEAR(track.ExtPoint.x, 0.8f, 1e-5f);
      EXPECT_NEAR(track.ExtPoint.z, 0.03f - (reach + 0.00001f), 1e-5f);
      const TVec3f to{track.ExtPoint.x - from.x, 0, track.ExtPoint.z - from.z};
      const TVec3f& way = InertiaOn(walker).MoveDirection;
      EXPECT_GT((to.x * way.x + to.z * way.z) / std::hypot(to.x, to.z),
                std::cos(InertiaOn(walker).AvoidPointMaxAngle * 3.14159265f / 180));
    }
    if (before && !track.ExtPointEnabled) dropped = true;
    if (Where(walker).x > 0.8f + reach) {
      EXPECT_FALSE(track.ExtPointEnabled) << "passed: the detour is gone";
    }
  }
  EXPECT_TRUE(planned);
  EXPECT_TRUE(dropped);
  EXPECT_GT(nearest, reach - 1e-3f) << "round, not through";
  EXPECT_NEAR(Where(walker).x, 2, 0.02f);
}

TEST_F(InertiaOnTheGroundTest, AWalkerPressedIntoAGapWalksRoundAPost) {
  TXGameObject* walker = Put(0.4f, 0, 0.3f);
  // Two posts touching each other: no way between them.
  TXGameObject* north = Put(0.6f, 0.08f);
  TXGameObject* south = Put(0.6f, -0.08f);
  InertiaOn(north).Movable = InertiaOn(south).Movable = false;
  WalkTo(walker, {2, 0, 0});
  TXMovingTrackPoint& track = TrackOn(walker);
  struct Detour {
    TVec3f point, from;
    float rotation;
    int stuckFrames;
  };
  std::vector<Detour> detours;
  int pressed = 0;
  for (int frame = 0; frame < 60; ++frame) {
    // Pressed on toward the gap whatever its detour says; the posts push
    // it out again.
    walker->SetPosition({Where(walker).x + 0.004f, 0, Where(walker).z, 1});
    pressed = InertiaOn(walker).Blocked ? pressed + 1 : 0;
    if (track.ExtPointEnabled && (detours.empty() || !Vec3fNearlyEquals(detours.back().point, track.ExtPoint)))
      detours.push_back({track.ExtPoint, Where(walker), InertiaOn(walker).AvoidRotation, pressed});
  }
  EXPECT_FLOAT_EQ(Where(north).z, 0.08f);
  EXPECT_FLOAT_EQ(Where(south).z, -0.08f);
  ASSERT_GE(detours.size(), 4u);
  // The first: after more than MaxCollideCounter frames stuck, on the far
  // side of one post, away from the other.
  EXPECT_GT(detours[0].stuckFrames, InertiaOn(walker).MaxCollideCounter);
  EXPECT_NEAR(detours[0].point.x, 0.6f, 1e-5f);
  EXPECT_NEAR(std::fabs(detours[0].point.z), 0.08f + 0.16f, 1e-5f);
  EXPECT_EQ(detours[0].rotation, 0);
  // A new point where the last one was turns 5 degrees further about the
  // walker each time.
  int turned = 0;
  for (size_t i = 1; i < detours.size(); ++i) {
    SCOPED_TRACE(i);
    const float step = detours[i].rotation - detours[i - 1].rotation;
    if (step == 0) continue;
    EXPECT_FLOAT_EQ(step, InertiaOn(walker).RotationSpeed);
    const TVec3f& w = detours[i].from;
    const float before = std::atan2(detours[i - 1].point.z - w.z, detours[i - 1].point.x - w.x);
    const float after = std::atan2(detours[i].point.z - w.z, detours[i].point.x - w.x);
    EXPECT_NEAR(std::fabs(after - before) * 180 / 3.14159265f, InertiaOn(walker).RotationSpeed, 0.05f);
    ++turned;
  }
  EXPECT_GE(turned, 2);
  for (const Detour& d : detours) EXPECT_TRUE(std::isfinite(d.point.x) && std::isfinite(d.point.z));
}

}  // namespace
}  // namespace engine
