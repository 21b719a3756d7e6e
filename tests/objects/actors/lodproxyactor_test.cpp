// The LOD proxy actor: each proxy's own animation state through push and
// pull, smooth switches and their blend ranges, the queue of switches made
// during a blend, the speed factor, the change to another animation
// group's actor, and the answers of the frame-position helpers.
//
// The shared actor is animated as a whole (TLF frames): 200 frames to play
// in, no meshes needed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../base/base_fixture.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/actors/lodproxyactor.h"

namespace engine {
namespace {

using enum TActorAnimationMode;

struct Range {
  const char* name;
  int32_t start, end, group = -1;
};

// A shared actor with 200 TLF frames and the named ranges given.
void Prepare(TXLODActor& actor, const std::vector<Range>& ranges) {
  TSkeletonFrame& frames = actor.TransformationFrameList();
  for (int i = 0; i < 200; ++i) {
    frames.Positions.AppendXYZ(float(i), 0, 0);
    frames.Quaternions.AppendXYZW(0, 0, 0, 1);
  }
  actor.Reference = TActorAnimationReference::aarTransform;
  for (const Range& r : ranges) {
    TXAnimation* a = actor.Animations()->Add();
    a->Name = r.name;
    a->StartFrame = r.start;
    a->EndFrame = r.end;
    a->AAGroup = r.group;
  }
}

// Seconds from the last advance that move a 100 ms animation n frames.
TKRTProgressTimes After(double& clock, int frames) {
  clock += 0.1 * frames + 0.001;
  return {0.1 * frames + 0.001, clock};
}

class LODProxyActor : public ::testing::Test {
 protected:
  void SetUp() override {
    Prepare(actor,
            {{"walk", 0, 40}, {"run", 50, 80}, {"turn", 10, 30}, {"stand", 0, 20}, {"die", 100, 120}, {"short", 0, 5}});
    proxy.SetLODActor(&actor);
  }
  // The proxy on animation index at frame, playing in mode.
  void Playing(TXLODProxyActor& p, int32_t index, int32_t frame, TActorAnimationMode mode = aamLoop) {
    p.SwitchToAnimation(index, false);
    p.SetCurrentFrame(frame);
    p.AnimationMode = mode;
  }
  TXLODActor actor;
  TXLODProxyActor proxy;
  double clock = 0;
};

TEST_F(LODProxyActor, EachProxyGetsItsOwnFrameBackAfterThePull) {
  TXLODProxyActor other;
  other.SetLODActor(&actor);
  Playing(proxy, 0, 3);
  Playing(other, 1, 60);
  int changes = 0;
  other.OnFrameChanged = [&](TObject*) { ++changes; };
  double otherClock = 0;
  proxy.AdvanceNow(After(clock, 2));
  other.AdvanceNow(After(otherClock, 3));
  EXPECT_EQ(proxy.CurrentFrame(), 5);
  EXPECT_EQ(other.CurrentFrame(), 63);
  EXPECT_EQ(changes, 3);  // the events reach their own proxy's owner only
  // The actor keeps the last proxy's state, and no owner or events.
  EXPECT_EQ(actor.CurrentFrame(), 63);
  EXPECT_EQ(actor.StartFrame(), 50);
  EXPECT_EQ(actor.ProxyOwner, nullptr);
  EXPECT_FALSE(actor.OnFrameChanged);
  proxy.AdvanceNow(After(clock, 1));
  EXPECT_EQ(proxy.CurrentFrame(), 6);
  EXPECT_EQ(other.CurrentFrame(), 63);
  EXPECT_EQ(changes, 3);

  // Time is spent once: an older time does nothing.
  proxy.AdvanceNow({0.5, clock - 1});
  EXPECT_EQ(proxy.CurrentFrame(), 6);
  // A frame outside the range is pushed as the range's start.
  proxy.SetCurrentFrame(77);
  proxy.PushState();
  EXPECT_EQ(actor.CurrentFrame(), 0);
  EXPECT_TRUE(proxy.IsOwner());
  // While owner, the proxy's setters write through.
  proxy.SetCurrentFrame(9);
  EXPECT_EQ(actor.CurrentFrame(), 9);
  proxy.PullState();
  EXPECT_EQ(proxy.CurrentFrame(), 9);
}

TEST_F(LODProxyActor, ASmoothSwitchPlaysTheOldAnimationOutInABlendRange) {
  struct Case {
    const char* what;
    int32_t from, frame, to;
    int32_t blend, blendStart, blendEnd;
  } cases[] = {
      {"many frames left", 0, 10, 1, 10, 10, 18},
      {"the new range starts at the frame", 0, 10, 2, -1, 10, 18},
      {"two frames before the end", 3, 18, 1, 14, 14, 20},
  };
  for (const Case& c : cases) {
    TXLODProxyActor p;
    p.SetLODActor(&actor);
    Playing(p, c.from, c.frame);
    p.SwitchToAnimation(c.to, true);
    const TXAnimation& to = *actor.Animations()->Items(c.to);
    EXPECT_EQ(p.CurrentFrameBlend(), c.blend) << c.what;
    EXPECT_EQ(p.StartFrameBlend(), c.blendStart) << c.what;
    EXPECT_EQ(p.EndFrameBlend(), c.blendEnd) << c.what;
    EXPECT_EQ(p.CurrentFrame(), to.StartFrame) << c.what;
    EXPECT_EQ(p.StartFrame(), to.StartFrame) << c.what;
    EXPECT_EQ(p.EndFrame(), to.EndFrame) << c.what;
    EXPECT_EQ(p.AnimationIndex, c.to) << c.what;
  }
  // Without the queue's rule, a blend lacking most of its frames starts at
  // the range's start.
  TXLODProxyActor p;
  p.SetLODActor(&actor);
  p.QueueAnimations = false;
  Playing(p, 3, 19);
  p.SwitchToAnimation(1, true);
  EXPECT_EQ(p.CurrentFrameBlend(), 0);
  EXPECT_EQ(p.EndFrameBlend(), 6);
}

TEST_F(LODProxyActor, ASwitchDuringABlendWaitsForItsEnd) {
  Playing(proxy, 3, 18);
  proxy.SwitchToAnimation(1, true);  // blend 14..20 from 14, now at 50
  proxy.SwitchToAnimation(2, true);
  EXPECT_TRUE(proxy.HasPendingAnimation());
  EXPECT_EQ(proxy.PendingStartFrame, 10);
  EXPECT_EQ(proxy.PendingEndFrame, 30);
  EXPECT_EQ(proxy.PendingFrame, 10);
  EXPECT_EQ(proxy.AnimationIndex, 2);
  EXPECT_EQ(proxy.CurrentFrame(), 50);

  // Three frames: the blend still runs, the switch still waits.
  proxy.AdvanceNow(After(clock, 3));
  EXPECT_EQ(proxy.CurrentFrameBlend(), 17);
  EXPECT_EQ(proxy.CurrentFrame(), 53);
  EXPECT_TRUE(proxy.HasPendingAnimation());
  // Four more end the blend: the pull starts the waiting animation, with
  // the one left behind blended out.
  proxy.AdvanceNow(After(clock, 4));
  EXPECT_FALSE(proxy.HasPendingAnimation());
  EXPECT_EQ(proxy.StartFrame(), 10);
  EXPECT_EQ(proxy.EndFrame(), 30);
  EXPECT_EQ(proxy.CurrentFrame(), 10);
  EXPECT_EQ(proxy.CurrentFrameBlend(), 57);
  EXPECT_EQ(proxy.StartFrameBlend(), 57);
  EXPECT_EQ(proxy.EndFrameBlend(), 65);

  // Taken at once on request: the blend ends.
  proxy.SwitchToAnimation(4, false);
  ASSERT_TRUE(proxy.HasPendingAnimation());
  proxy.ApplyPendingAnimation();
  EXPECT_EQ(proxy.CurrentFrame(), 100);
  EXPECT_EQ(proxy.EndFrame(), 120);
  EXPECT_FALSE(proxy.IsBlending());
}

TEST_F(LODProxyActor, APlayOnceEndWithAQueuedAnimationShowsItsLastFrame) {
  Playing(proxy, 5, 3, aamPlayOnce);
  proxy.SetBlendState(1, 0, 5);
  proxy.SwitchToAnimation(4, true);
  ASSERT_TRUE(proxy.HasPendingAnimation());
  // The old animation is held back one frame at each push while the queued
  // one waits; ten frames reach its end all the same.
  proxy.AdvanceNow(After(clock, 10));
  EXPECT_EQ(proxy.AnimationMode, aamNone);
  EXPECT_EQ(proxy.StartFrame(), 100);
  EXPECT_EQ(proxy.EndFrame(), 120);
  EXPECT_EQ(proxy.CurrentFrame(), 120);
  EXPECT_FALSE(proxy.IsBlending());
  EXPECT_FALSE(proxy.HasPendingAnimation());
}

TEST_F(LODProxyActor, TheSpeedFactorScalesTheIntervalWhilePushed) {
  actor.OrignInterval = actor.Interval = 100;
  struct Case {
    float speed;
    int32_t interval, frames;
  } cases[] = {{2, 50, 4}, {1, 100, 2}, {0.5f, 200, 1}, {0, 0, 0}, {1e-30f, std::numeric_limits<int32_t>::max(), 0}};
  for (const Case& c : cases) {
    Playing(proxy, 0, 0);
    proxy.SpeedFactor = c.speed;
    proxy.PushState();
    EXPECT_EQ(actor.Interval, c.interval) << c.speed;
    proxy.PullState();
    EXPECT_EQ(actor.Interval, 100) << c.speed;
    proxy.AdvanceNow(After(clock, 2));
    EXPECT_EQ(proxy.CurrentFrame(), c.frames) << c.speed;
  }
}

TEST_F(LODProxyActor, AnAnimationOfAnotherGroupChangesTheActor) {
  TXLODActorLibrary library;
  TXLODActorLibItem& swordEntry = *library.AddItem();
  TXLODActorLibItem& bowEntry = *library.AddItem();
  TXLODActor& sword = *swordEntry.GetLODActor();
  TXLODActor& bow = *bowEntry.GetLODActor();
  for (TXLODActor* a : {&sword, &bow}) Prepare(*a, {{"idle", 0, 10}, {"shoot", 20, 40, 1}});
  sword.AAGroup = 0;
  bow.AAGroup = 1;
  sword.AAGroups = {&sword, &bow};
  sword.AddVariant();
  sword.AddVariant();

  TXLODProxyActor p;
  p.SetLODActor(&sword);
  p.ActorIndex = 1;
  Playing(p, 0, 5);
  std::vector<TXLODActor*> changes;
  p.OnActorChanged = [&](TXLODProxyActor& who, TXLODActor* previous) {
    EXPECT_EQ(&who, &p);
    changes.push_back(previous);
  };
  EXPECT_FALSE(p.SwitchToGroupActor(0));  // its own group
  p.SwitchToAnimation(1, true);
  EXPECT_EQ(p.LODActor(), &bow);
  EXPECT_EQ(changes, std::vector<TXLODActor*>{&sword});
  // The bow's entry was asked to load (it has no file: requested only);
  // its actor has no second variant.
  EXPECT_EQ(bowEntry.State(), 2);
  EXPECT_EQ(p.ActorIndex, 0);
  // Not smooth across actors.
  EXPECT_FALSE(p.IsBlending());
  EXPECT_EQ(p.CurrentFrame(), 20);
  // The bow actor knows no groups: its animations play on it.
  p.SwitchToAnimation(0, false);
  EXPECT_EQ(p.LODActor(), &bow);
  EXPECT_EQ(changes.size(), 1u);

  // A freed actor is forgotten.
  TXLODProxyActor q;
  {
    TXLODActor gone;
    q.SetLODActor(&gone);
  }
  EXPECT_EQ(q.LODActor(), nullptr);
  q.SwitchToAnimation(0, true);
  q.PushState();
  q.PullState();
}

TEST_F(LODProxyActor, FramePositionsOfARangeAndOfASingleFrame) {
  Playing(proxy, 3, 0);
  proxy.SetAnimationPosition(0.5f);
  EXPECT_EQ(proxy.CurrentFrame(), 10);
  EXPECT_FLOAT_EQ(proxy.AnimationProgress(), 0.5f);
  proxy.SetAnimationPosition(0.125f);  // 2.5 rounds to even
  EXPECT_EQ(proxy.CurrentFrame(), 2);
  struct Case {
    float x;
    int32_t frame;
  } cases[] = {{0, 0}, {0.01f, 1}, {0.5f, 10}, {0.999f, 19}};
  for (const Case& c : cases) {
    proxy.CurrentFrameDelta = 0.7f;
    proxy.SetRandomFramePosition(c.x);
    EXPECT_EQ(proxy.CurrentFrame(), c.frame) << c.x;
    EXPECT_EQ(proxy.CurrentFrameDelta, 0) << c.x;
  }
  // A range of one frame: its start, and no progress to divide.
  proxy.SetStartFrame(7);
  proxy.SetEndFrame(7);
  proxy.SetCurrentFrame(7);
  proxy.CurrentFrameDelta = 0.3f;
  proxy.SetRandomFramePosition(0.6f);
  EXPECT_EQ(proxy.CurrentFrame(), 7);
  EXPECT_EQ(proxy.CurrentFrameDelta, 0);
  EXPECT_EQ(proxy.AnimationProgress(), 0);
  // With a switch waiting, the position is the waiting animation's.
  Playing(proxy, 3, 18);
  proxy.SwitchToAnimation(1, true);
  proxy.SwitchToAnimation(4, true);
  proxy.SetAnimationPosition(0.5f);
  EXPECT_EQ(proxy.PendingFrame, 110);
  EXPECT_EQ(proxy.CurrentFrame(), 50);
  EXPECT_EQ(proxy.GetCurrentAnimationName(), "die");
}

}  // namespace
}  // namespace engine
