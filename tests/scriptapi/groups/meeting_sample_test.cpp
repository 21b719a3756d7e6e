// The sample map's meeting on real frames: Aldric and Sylva are at war,
// the ranger's compiled Init state has it watch for enemies (the enemy
// rule always, the collided state "Meet"), and the archer marching with
// the Guard walks into the ranger standing on its way. Meet runs once
// with the archer as the ranger's state-collision object, stops the ranger
// and turns it to the archer, and asks for WalkOn three seconds later; the
// ranger's enemy search finds the archer, and the quarter Meet noted is
// the one their places gave.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "movement/track/trackpoint.h"

namespace engine {
namespace {

class SampleMeeting : public test::SampleObjects {
 protected:
  static TXMovingTrackPoint& TrackOf(TXGameObject* o) { return *dynamic_cast<TXMovingTrackPoint*>(o->TrackPoint()); }
  static TVec3f Ground(TXGameObject* o) {
    TVec3f p = o->Position().GetAsAffine();
    p.y = 0;
    return p;
  }
  int32_t RangerValue(const char* name) { return ranger->GetStateMachine()->GetIntValueByName(name); }
};

// The quarter of a point seen from a unit facing f at p (field of view 90).
int32_t QuarterSeen(TVec3f p, TVec3f f, TVec3f point) {
  const double vx = double(p.x) - point.x, vz = double(p.z) - point.z, length = std::hypot(vx, vz);
  if (length < 1e-5) return 2;
  const double fl = std::hypot(f.x, f.z), c = (f.x * vx + f.z * vz) / (fl * length);
  if (c > std::sqrt(0.5)) return 0;
  if (c < -std::sqrt(0.5)) return 2;
  return f.z * vx - f.x * vz >= 0 ? 3 : 1;
}

TEST_F(SampleMeeting, TheArcherWalksIntoTheWatchingRangerWhoMeetsItTurnsToItAndFindsItAsItsEnemy) {
  EXPECT_TRUE(aldric->IsEnemy(sylva));
  EXPECT_TRUE(sylva->IsEnemy(aldric));
  Frame(0.05);  // the game starts: the units' Init states have run
  EXPECT_EQ(ranger->GetCollidedStateName(), "Meet");
  EXPECT_EQ(ranger->CollisionResponses[crgEnemyCollide].Response, 5);
  EXPECT_EQ(ranger->CollisionResponses[crgFriendCollide].Response, 4);

  // The ranger stands still where the archer's walk ends (the archer
  // marches with the Guard to the hill's shoulder as the map starts).
  TXMovingTrackPoint& walk = TrackOf(archer);
  ASSERT_NE(walk.GetMovementMode(), TXMovementMode::mmNone) << "the archer walks";
  ASSERT_GT(walk.GetPointCount(), 0);
  TrackOf(ranger).SetMovementMode(TXMovementMode::mmNone);
  const TVec3f end = walk.GetPoint(walk.GetPointCount() - 1);
  ranger->SetPosition({end.x, ranger->Position().GetAsAffine().y, end.z, 1});
  ASSERT_EQ(ranger->GetCollidedObjectCount(), 0);

  TVec3f facing = ranger->GetTransformedVirtualDirection();
  int32_t expectedQuarter = -1;
  for (int frame = 0; frame < 400 && RangerValue("Meetings") == 0; ++frame) {
    facing = ranger->GetTransformedVirtualDirection();
    Frame(0.05);
    // Without a viewer no sector is seen, so the frame steps no track: the
    // archer's steps are taken here.
    walk.Progress(0.05);
    if (RangerValue("Meetings") > 0) expectedQuarter = QuarterSeen(Ground(ranger), facing, Ground(archer));
  }
  ASSERT_EQ(RangerValue("Meetings"), 1) << "the archer never reached the ranger";
  EXPECT_EQ(RangerValue("Met"), archer->ScriptId.Handle());
  EXPECT_EQ(ranger->GetStateCollisionObject(), archer);
  EXPECT_EQ(RangerValue("MetQuarter"), expectedQuarter);
  EXPECT_EQ(TrackOf(ranger).GetMovementMode(), TXMovementMode::mmNone) << "the ranger stopped";
  // It faces the archer now.
  const TVec3f to = Vec3fSub(Ground(archer), Ground(ranger));
  const TVec3f now = ranger->GetTransformedVirtualDirection();
  EXPECT_GT((now.x * to.x + now.z * to.z) / (std::hypot(now.x, now.z) * std::hypot(to.x, to.z)), 0.99);
  EXPECT_EQ(Line("IntToStr(GetGameObjectDoFindEnemyStateLogic0(" + H(ranger) + ", 0, -12345, 0, 0, 0))"), H(archer));
  EXPECT_EQ(Line("IntToStr(GetGameObjectCountCollidedObjectsByHandle(" + H(ranger) + "))"), "1");

  // It walks on three seconds later.
  EXPECT_EQ(Line("GetGameObjectDelayExecuteStateNameByHandle(" + H(ranger) + ")"), "WalkOn");
  EXPECT_FLOAT_EQ(ranger->DelayTime, 3);
}

}  // namespace
}  // namespace engine
