// The animated mesh actor's state: stepping through its frames in every
// mode, at the game clock's speed, with its frame events; the range and
// frame setters; copies; the material chosen by index; blend weights and
// the whole-actor (TLF) transforms. Drawing is tested in gl/.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../actor_fixture.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/modelformats.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "script/gameclock.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

using enum TActorAnimationMode;

const std::string kModels = std::string(ENGINE_SOURCE_DIR) + "/samples/data/models/";

// Only the first field, the step in seconds, is filled; ProgressFrame turns it into frames with
// Interval, so 0.25 at Interval 100 is 2.5 frames.
TKRTProgressTimes Elapsed(double seconds) { return {seconds, 0}; }

// Each row advances one frame at a time, so every wrap, bounce and stop shows up in the recorded
// list instead of only the final frame. The aamNone row still moves from 4 to 6, because
// AdvanceFrames is called directly; ProgressFrame would not step in that mode.
TEST(BaseActor, StepsThroughItsRangeInEveryMode) {
  struct Case {
    TActorAnimationMode mode;
    int32_t start, end, from;
    std::vector<int32_t> frames;  // after each single step
    // Differs from mode only for aamPlayOnce, which switches itself to aamNone once its end frame
    // is reached.
    TActorAnimationMode modeAfter;
  } cases[] = {
      {aamLoop, 5, 8, 8, {5, 6}, aamLoop},
      {aamLoopBackward, 5, 8, 5, {8, 7}, aamLoopBackward},
      {aamBounceForward, 0, 3, 0, {1, 2, 3, 2, 1, 0, 1}, aamBounceForward},
      {aamBounceBackward, 0, 3, 2, {1, 0, 1, 2, 3, 2}, aamBounceBackward},
      {aamPlayOnce, 0, 3, 1, {2, 3, 3}, aamNone},
      {aamNone, 2, 6, 4, {5, 6, 6}, aamNone},
      {aamExternal, 0, 3, 2, {2, 2}, aamExternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ActorAnimationModeToName(c.mode) + " from " + std::to_string(c.from));
    auto actor = test::MakeMovingSquareActor(10);
    actor->SetStartFrame(c.start);
    actor->SetEndFrame(c.end);
    // Set after the range, because the range setters can drag the current frame along: an end
    // below it pulls it down, and a start that pushes the end up takes it with it.
    actor->SetCurrentFrame(c.from);
    actor->AnimationMode = c.mode;
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      // In the bounce modes the end frames are shown once per turn: 0..3 forward from 0 gives 1,
      // 2, 3, 2, 1, 0, 1, with no repeated 3 or 0.
      actor->AdvanceFrames(1);
      seen.push_back(actor->CurrentFrame());
    }
    EXPECT_EQ(seen, c.frames);
    EXPECT_EQ(actor->AnimationMode, c.modeAfter);
  }
}

// Interval is the milliseconds per frame. Whole frames move CurrentFrame and the remainder stays
// in CurrentFrameDelta for the next call: from frame 3, 0.25 s at 100 ms is 2.5 frames, giving
// frame 5 and 0.5, and another 0.04 s adds 0.4.
TEST(BaseActor, ProgressFollowsTheIntervalAndTheGameSpeed) {
  auto actor = test::MakeMovingSquareActor(30);
  actor->Interval = 100;
  actor->SetCurrentFrame(3);
  actor->ProgressFrame(Elapsed(0.25));
  EXPECT_EQ(actor->CurrentFrame(), 5);
  EXPECT_FLOAT_EQ(actor->CurrentFrameDelta, 0.5f);
  actor->ProgressFrame(Elapsed(0.04));  // 0.9: no step yet
  EXPECT_EQ(actor->CurrentFrame(), 5);
  EXPECT_NEAR(actor->CurrentFrameDelta, 0.9f, 1e-6);
  {
    // The game runs at twice its normal speed: 0.25 s is five frames.
    TXDateTimeManager clock;
    // The speed is the ratio of the two factors, 400 / 200 = 2, so 0.25 s counts as 0.5 s, or five
    // frames of 100 ms: 5 becomes 10.
    clock.SetNormalSpeedFactor(200);
    clock.SetSpeedFactor(400);
    clock.MakeCurrent();
    // Clears the 0.9 left by the calls above; otherwise it would carry through the five whole
    // frames and the remainder would not be 0.
    actor->CurrentFrameDelta = 0;
    actor->ProgressFrame(Elapsed(0.25));
    EXPECT_EQ(actor->CurrentFrame(), 10);
    EXPECT_FLOAT_EQ(actor->CurrentFrameDelta, 0.0f);
  }
  // The clock was current only while its block lasted. The cases below need it gone, so that its
  // doubled speed cannot affect them.
  ASSERT_EQ(CurrentDateTimeManager(), nullptr);

  // Nothing steps without a mode, with an interval below 1 or an empty range.
  for (auto change : std::vector<void (*)(TXBaseActor&)>{[](TXBaseActor& a) { a.AnimationMode = aamNone; },
                                                         [](TXBaseActor& a) { a.Interval = 0; },
                                                         [](TXBaseActor& a) { a.SetDirectEndFrame(a.StartFrame()); }}) {
    // Each change gets a fresh actor that could otherwise step, so one blocking condition is
    // tested at a time. The third change uses the direct setter because SetEndFrame would also
    // pull the current frame down from 2.
    auto still = test::MakeMovingSquareActor(10);
    still->SetCurrentFrame(2);
    change(*still);
    still->ProgressFrame(Elapsed(1));
    EXPECT_EQ(still->CurrentFrame(), 2);
    EXPECT_EQ(still->CurrentFrameDelta, 0);
  }
}

// A step far larger than the rest of the range must not run past the end. The leftover time is
// dropped too: the delta is 0 after the second call, so a later mode change starts from a whole
// frame.
TEST(BaseActor, PlayOnceStopsOnItsLastFrame) {
  auto actor = test::MakeMovingSquareActor(10);
  actor->SetEndFrame(4);
  actor->SetCurrentFrame(2);
  actor->AnimationMode = aamPlayOnce;
  actor->ProgressFrame(Elapsed(0.5));
  EXPECT_EQ(actor->CurrentFrame(), 4);
  EXPECT_EQ(actor->AnimationMode, aamNone);
  actor->ProgressFrame(Elapsed(0.5));
  EXPECT_EQ(actor->CurrentFrame(), 4);
  EXPECT_EQ(actor->CurrentFrameDelta, 0);
}

// The frame count depends on Reference, not on the mesh alone: the six morph targets are there
// from the start but count only once Reference is aarMorph.
TEST(BaseActor, ActorsWithoutFramesNeverAdvance) {
  TXBaseActor actor;
  test::AddMovingSquare(actor, 6);
  actor.MeshDataLoaded();
  EXPECT_EQ(actor.Reference, TActorAnimationReference::aarNone);
  EXPECT_EQ(actor.FrameCount(), 0);
  actor.AnimationMode = aamLoop;
  // Gives the actor a range of 0..5 and a running mode although it has no frames, so neither an
  // empty range nor a missing mode can be what holds it still.
  actor.SetDirectEndFrame(5);
  actor.ProgressFrame(Elapsed(1));
  EXPECT_EQ(actor.CurrentFrame(), 0);
  // The mesh has morph targets but no skeleton frames were added, so this reference counts none
  // either.
  actor.Reference = TActorAnimationReference::aarSkeleton;
  EXPECT_EQ(actor.FrameCount(), 0);
  actor.Reference = TActorAnimationReference::aarMorph;
  EXPECT_EQ(actor.FrameCount(), 6);
  // ScaleFrames multiplies the stored frames: 6 x 3 = 18.
  actor.ScaleFrames = 3;
  EXPECT_EQ(actor.FrameCount(), 18);
}

// The end and start events belong to a step that lands on, or is spent on, that frame, while
// OnFrameChanged needs the frame to differ. The two therefore count differently once play-once has
// stopped moving.
TEST(BaseActor, FrameEventsFireOncePerStepOnTheirFrame) {
  auto actor = test::MakeMovingSquareActor(10);
  int ends = 0, starts = 0, changes = 0;
  actor->OnEndFrameReached = [&](TObject* sender) {
    EXPECT_EQ(sender, actor.get());
    ++ends;
  };
  actor->OnStartFrameReached = [&](TObject*) { ++starts; };
  actor->OnFrameChanged = [&](TObject*) { ++changes; };
  actor->SetEndFrame(2);
  actor->AnimationMode = aamLoop;
  // One call of six steps raises the events for each step, not once for the call. The range 0..2
  // is passed twice, so frames 2 and 0 are each reached twice.
  actor->AdvanceFrames(6);  // 1 2 0 1 2 0
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(changes, 6);
  // Play-once: 1, then the end frame, then two more steps spent on it.
  ends = starts = changes = 0;
  actor->AnimationMode = aamPlayOnce;
  actor->AdvanceFrames(4);
  EXPECT_EQ(actor->CurrentFrame(), 2);
  EXPECT_EQ(ends, 3);
  // Only 0 to 1 and 1 to 2 change the frame; the two steps spent on frame 2 raise the end event
  // but no change.
  EXPECT_EQ(changes, 2);
}

// The setters keep start <= end by moving the other bound, and a start that is no frame of the
// actor is ignored rather than clamped.
TEST(BaseActor, RangeSettersKeepToTheFrames) {
  auto actor = test::MakeMovingSquareActor(10);
  EXPECT_EQ(actor->StartFrame(), 0);
  EXPECT_EQ(actor->EndFrame(), 9);
  actor->SetEndFrame(5);
  actor->SetStartFrame(10);  // not a frame: ignored
  actor->SetStartFrame(-1);
  EXPECT_EQ(actor->StartFrame(), 0);
  actor->SetCurrentFrame(1);
  actor->CurrentFrameDelta = 0.5f;
  actor->SetStartFrame(7);  // above the end: the end and the current frame follow
  EXPECT_EQ(actor->StartFrame(), 7);
  EXPECT_EQ(actor->EndFrame(), 7);
  EXPECT_EQ(actor->CurrentFrame(), 7);
  // The fraction belonged to the frame that was left, so it is cleared with the move from 1 to 7.
  EXPECT_EQ(actor->CurrentFrameDelta, 0);
  actor->SetEndFrame(9);
  actor->SetCurrentFrame(9);
  actor->SetEndFrame(8);  // the current frame comes down with it
  EXPECT_EQ(actor->CurrentFrame(), 8);
  EXPECT_EQ(actor->StartFrame(), 7);
  // SetCurrentFrame clamps to the actor's frames, not to its range: with the range at 7..8, 40
  // gives 9, the last of ten frames, and -4 gives 0.
  actor->SetCurrentFrame(40);
  EXPECT_EQ(actor->CurrentFrame(), 9);
  actor->SetCurrentFrame(-4);
  EXPECT_EQ(actor->CurrentFrame(), 0);
}

TEST(BaseActor, LoadingAModelResetsTheRangeAndEmptiesTheNamedRanges) {
  RegisterModelFileFormats();
  // Declared before the actor, so it is destroyed after it; the actor refers to this list rather
  // than owning a copy.
  TXAnimations animations;
  animations.Add()->Name = "stale";
  TXBaseActor actor;
  actor.SetAnimations(&animations);
  actor.Reference = TActorAnimationReference::aarMorph;
  // Puts the frame and the blend frame at values the load has to reset, even though the actor has
  // no frames yet.
  actor.SetDirectCurrentFrame(5);
  actor.CurrentFrameBlend = 3;
  int changes = 0;
  actor.OnMaterialChanged = [&](TObject*) { ++changes; };
  ASSERT_TRUE(actor.LoadFromFile(kModels + "flag.md2"));
  EXPECT_EQ(animations.Count(), 0);
  EXPECT_EQ(actor.FrameCount(), 2);
  EXPECT_EQ(actor.StartFrame(), 0);
  EXPECT_EQ(actor.EndFrame(), 1);
  EXPECT_EQ(actor.CurrentFrame(), 0);
  EXPECT_EQ(actor.CurrentFrameBlend, -1);
  EXPECT_EQ(actor.MaterialIndex(), -1);
  EXPECT_EQ(changes, 1);
  // A stream under a name that names no file is not read.
  TMemoryStream empty;
  // This entry and the mesh loaded above show that the refused load returns before it clears
  // anything.
  animations.Add();
  actor.LoadFromStream(kModels + "missing.md2", empty);
  EXPECT_EQ(animations.Count(), 1);
  EXPECT_EQ(actor.GetMeshObjects().Count(), 1);
}

TEST(BaseActor, AssignSharesRangesAndTransformsAndCopiesTheState) {
  // Outlives both actors, since Assign passes on the same list and not a copy.
  TXAnimations animations;
  auto copy = std::make_unique<TXBaseActor>();
  {
    auto source = test::MakeMovingSquareActor(8);
    source->SetAnimations(&animations);
    source->TransformationFrameList().Positions.AppendXYZ(1, 2, 3);
    source->TransformationFrameList().Quaternions.AppendXYZW(0, 0, 0, 1);
    // Must come before the end frame: eight stored frames scaled by 2 give sixteen, so 15 is the
    // last one only after this line.
    source->ScaleFrames = 2;
    source->SetEndFrame(15);
    source->SetCurrentFrame(6);
    source->CurrentFrameDelta = 0.25f;
    source->FrameInterpolation = TActorFrameInterpolation::afpLinear;
    source->SetOptions(1 << aoRenderOptimize);
    copy->Assign(source.get());
    EXPECT_EQ(copy->Animations(), &animations);
    // Compared by address: the list is shared, so a change made through one actor is seen by the
    // other.
    EXPECT_EQ(&copy->TransformationFrameList(), &source->TransformationFrameList());
    EXPECT_EQ(copy->Reference, TActorAnimationReference::aarMorph);
    EXPECT_EQ(copy->CurrentFrame(), 6);
    EXPECT_EQ(copy->EndFrame(), 15);
    EXPECT_EQ(copy->CurrentFrameDelta, 0.25f);
    EXPECT_EQ(copy->FrameInterpolation, TActorFrameInterpolation::afpLinear);
    EXPECT_TRUE(copy->HasOption(aoRenderOptimize));
    EXPECT_EQ(copy->GetMeshObjects().Count(), 1);
  }
  // The source is gone; the shared transforms stay with the copy.
  EXPECT_EQ(copy->TransformationFrameList().TransformCount(), 1);
  EXPECT_EQ(copy->GetTransformationFramePosition(0).y, 2);

  // Frames this actor does not have are not taken.
  auto shortActor = test::MakeMovingSquareActor(3);
  // The incoming current frame 6 and end frame 15 do not exist in a three-frame actor, so its own
  // 0 and 2 stay. The delta does not depend on the frame count and is taken over.
  shortActor->CopyAnimationState(*copy);
  EXPECT_EQ(shortActor->CurrentFrame(), 0);
  EXPECT_EQ(shortActor->EndFrame(), 2);
  EXPECT_EQ(shortActor->CurrentFrameDelta, 0.25f);
}

TEST(BaseActor, MaterialIndexClampsToTheLibraryAndKeepsItWhenEmpty) {
  TKRTMaterialLibrary library;  // outlives the actor
  TXBaseActor actor;
  int changes = 0;
  actor.OnMaterialChanged = [&](TObject*) { ++changes; };
  // Without a library there is nothing to index, so the index stays at -1 and no change is
  // reported.
  actor.SetMaterialIndex(1);  // no library
  EXPECT_EQ(actor.MaterialIndex(), -1);

  actor.Material().SetMaterialLibrary(&library);
  actor.SetMaterialIndex(0);  // an empty library: nothing to show
  actor.SetMaterialIndex(3);
  EXPECT_EQ(actor.MaterialIndex(), -1);
  EXPECT_EQ(actor.MaterialCount(), 0);
  EXPECT_EQ(changes, 0);

  for (const char* name : {"red", "green", "blue"}) library.Materials().AddItem()->SetName(name);
  EXPECT_EQ(actor.MaterialCount(), 3);
  actor.SetMaterialIndex(7);
  EXPECT_EQ(actor.MaterialIndex(), 2);
  EXPECT_EQ(actor.GetMaterialName(), "blue");
  EXPECT_EQ(actor.Material().LibMaterial(), library.Materials().GetItems(2));
  actor.SetMaterialIndex(-5);
  EXPECT_EQ(actor.MaterialIndex(), 0);
  actor.SetMaterialName("green");
  EXPECT_EQ(actor.MaterialIndex(), 1);
  actor.SetMaterialName("purple");  // a missing name gives the first material
  EXPECT_EQ(actor.MaterialIndex(), 0);
  // One change for each setter call since the library was filled: 7 gave 2, -5 gave 0, "green"
  // gave 1 and "purple" gave 0. The calls made while it was empty added none.
  EXPECT_EQ(changes, 4);
  // Reports a change of its own and forgets the chosen index, so the index has to be set again
  // afterwards.
  actor.MaterialChanged();
  EXPECT_EQ(actor.MaterialIndex(), -1);
  EXPECT_EQ(changes, 5);
}

// The weight is the part of the blend range still ahead, (end - (frame + delta)) / (end - start),
// held within 0..1. For 10..20 at 15.5 that is 4.5 / 10 = 0.45; before the range it is 1, past it
// 0.
TEST(BaseActor, BlendWeightFallsOverTheBlendRange) {
  struct Case {
    int32_t scale, start, end, frame;
    float delta, weight;
  } cases[] = {
      {1, 10, 20, 10, 0, 1},       {1, 10, 20, 20, 0, 0}, {1, 10, 20, 15, 0.5f, 0.45f}, {1, 10, 20, 25, 0, 0},
      {1, 10, 20, 5, 0, 1},        {1, 10, 10, 10, 0, 0}, {1, 10, 10, 9, 0.5f, 0},  // an empty range is over
      {2, 10, 21, 15, 0.5f, 0.5f},                                                  // stored 5..10, at 7.5
      {2, 10, 11, 10, 0, 0},                                                        // one stored frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.frame << " S " << c.scale);
    TXBaseActor actor;
    // The bounds and the frame are scaled down first and the delta is added afterwards: 10..21 at
    // scale 2 is 5..10, frame 15 is 7, and (10 - 7.5) / 5 = 0.5.
    actor.ScaleFrames = c.scale;
    actor.StartFrameBlend = c.start;
    actor.EndFrameBlend = c.end;
    actor.CurrentFrameBlend = c.frame;
    actor.CurrentFrameDelta = c.delta;
    EXPECT_NEAR(actor.BlendWeight(), c.weight, 1e-6);
  }
}

// ScaledFrame divides by ScaleFrames and clamps to the scaled range. With 4..11 at scale 2 that
// range is 2..5, so frame 12 gives 5 instead of 6, and frame 2 gives 2 instead of 1.
TEST(BaseActor, ScaledFramesKeepInsideTheRange) {
  auto actor = test::MakeMovingSquareActor(6);
  actor->ScaleFrames = 2;
  actor->SetDirectStartFrame(4);
  actor->SetDirectEndFrame(11);
  const int32_t expected[][2] = {{4, 2}, {5, 2}, {6, 3}, {11, 5}, {12, 5}, {2, 2}};
  for (auto [frame, stored] : expected) EXPECT_EQ(actor->ScaledFrame(frame), stored) << frame;
  actor->ScaleFrames = 0;  // no scaling below 1
  EXPECT_EQ(actor->ScaledFrame(7), 7);
}

// Two TLF frames: at the origin unturned, and at (4, 2, 0) turned 90
// degrees about Y.
void AddTwoTransforms(TXBaseActor& actor) {
  TSkeletonFrame& frames = actor.TransformationFrameList();
  // A quaternion holds half the turn, so 90 degrees needs the sine and cosine of 45 degrees, a
  // quarter of pi.
  const float s = std::sin(0.25f * 3.14159265f), c = std::cos(0.25f * 3.14159265f);
  frames.Positions.AppendXYZ(0, 0, 0);
  frames.Quaternions.AppendXYZW(0, 0, 0, 1);
  frames.Positions.AppendXYZ(4, 2, 0);
  frames.Quaternions.AppendXYZW(0, s, 0, c);
  // The lists were filled directly, so matrices cached earlier would not include the new frames.
  frames.DropMatrixCache();
}

// Compares element by element with a tolerance, because the expected values come from float sines
// and cosines.
void ExpectMatrixNear(const TMat4f& a, const TMat4f& b) {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[r][k], b[r][k], 1e-5) << "row " << r << " column " << k;
}

TEST(BaseActor, TLFFramesInterpolateAndBlend) {
  TXBaseActor actor;
  AddTwoTransforms(actor);
  actor.Reference = TActorAnimationReference::aarTransform;
  EXPECT_EQ(actor.FrameCount(), 2);
  actor.SetEndFrame(1);
  actor.AnimationMode = aamLoop;
  actor.CurrentFrameDelta = 0.5f;
  // Halfway: the middle position, turned 45 degrees.
  TMat4f expected = QuatToMat4f({0, std::sin(0.125f * 3.14159265f), 0, std::cos(0.125f * 3.14159265f)});
  // Row 3 holds the translation, here the midpoint of (0, 0, 0) and (4, 2, 0).
  expected[3] = {2, 1, 0, 1};
  ExpectMatrixNear(actor.TLFInterpolatedMatrix(), expected);
  ExpectMatrixNear(actor.InterpolateTLF(0, 1, 0.5f), expected);
  // Not interpolated: frame 0 itself; blended into frame 1 by the weight.
  ExpectMatrixNear(actor.TLFFrameMatrix(), IdentityMat4f);
  actor.StartFrameBlend = 0;
  actor.EndFrameBlend = 4;
  actor.CurrentFrameBlend = 1;  // weight (4 - 1.5) / 4
  // The delta counts towards the weight, which is 0.625, but does not move the current frame. This
  // blend is a plain lerp of the two matrices, unlike the interpolation above, which turns through
  // the middle angle.
  ExpectMatrixNear(actor.TLFFrameMatrix(), Mat4fLerp(IdentityMat4f, actor.GetTransformationFrameMatrix(1), 2.5f / 4));
  // An empty blend range is over: the current frame alone.
  actor.SetDirectCurrentFrame(1);
  actor.StartFrameBlend = actor.EndFrameBlend = 1;
  actor.CurrentFrameBlend = 0;
  ExpectMatrixNear(actor.TLFFrameMatrix(), actor.GetTransformationFrameMatrix(1));

  const TVector4f position = actor.GetTransformationFramePosition(1);
  EXPECT_TRUE(position.x == 4 && position.y == 2 && position.z == 0 && position.w == 0);
  TMat4f turn = actor.GetTransformationFrameMatrix(1);
  // Clearing the translation row leaves the pure turn, which is what the rotation getter must
  // return.
  turn[3] = {0, 0, 0, 1};
  ExpectMatrixNear(actor.GetTransformationFrameRotation(1), turn);
  ExpectMatrixNear(actor.GetTransformationFrameMatrix(7), IdentityMat4f);  // no such frame
}

// The first call appends an identity transform behind the existing ones and remembers its index,
// so repeated calls do not make the list grow. With two transforms present that index is 2.
TEST(BaseActor, IdentityTLFFrameIsAppendedOnce) {
  TXBaseActor actor;
  EXPECT_EQ(actor.GetIdentityTLFFrame(), -1);  // no transforms: nothing appended
  EXPECT_EQ(actor.TransformationFrameList().TransformCount(), 0);
  AddTwoTransforms(actor);
  EXPECT_EQ(actor.GetIdentityTLFFrame(), 2);
  EXPECT_EQ(actor.GetIdentityTLFFrame(), 2);
  EXPECT_EQ(actor.IdentityTLFFrame(), 2);
  EXPECT_EQ(actor.TransformationFrameList().TransformCount(), 3);
  ExpectMatrixNear(actor.GetTransformationFrameMatrix(2), IdentityMat4f);
  // At weight 1 the interpolation is entirely its second frame, so this also shows that the append
  // left frame 1 unchanged.
  ExpectMatrixNear(actor.GetTransformationFrameMatrix(1), actor.InterpolateTLF(0, 1, 1));
}

}  // namespace
}  // namespace engine
