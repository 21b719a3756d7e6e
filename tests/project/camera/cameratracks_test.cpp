// Camera tracks: the point order, easing, smooth timing and the movement
// modes on a plain camera and its target object, and the stream records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "project/camera/cameratracks.h"
#include "scene/tree/camera.h"

using namespace engine;

namespace {

// The tests build a track from points, choose a movement mode, then advance time by hand and read
// the result off the scene objects. The fixture joins a camera, its target object and a track
// list, and playback writes to the camera through the list. Most playback runs through the list's
// ProgressFrame, which needs a current track selected first, while the easing test steps a track
// directly. The record test needs no camera and works only on memory streams.
constexpr float kEps = 1e-4f;

class TrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.SetTargetObject(&target);
    camera.Position().SetAsAffine({0, 0, 0});
    list.Camera = &camera;
  }
  TVec3f Target() const { return target.Position().GetAsAffine(); }
  TVec3f Eye() { return camera.Position().GetAsAffine(); }
  // Fields other than the two positions keep their defaults; the returned pointer lets a test tune
  // them in place.
  TXCameraTrackPoint* Point(TXCameraTrack* track, TVec3f at, TVec3f eye) {
    TXCameraTrackPoint* point = track->AddPoint();
    point->Target = at;
    point->Eye = eye;
    return point;
  }

  // Members are destroyed in reverse order, so the list goes before the camera it points to, and
  // the camera before its target. Keep this order.
  TKRTBaseSceneObject target;
  TKRTCamera camera;
  TXCameraTrackList list;
};

TEST_F(TrackTest, AnEmptySmoothRangeEndsATrackOnceInItsFirstFrame) {
  TXCameraTrack* track = list.AddTrack();
  Point(track, {0, 0, 0}, {0, 1, 1});
  Point(track, {10, 0, 0}, {0, 1, 1});
  list.SetCurrentTrackIndex(0);
  // SmoothLast is left at its default here, so two points alone give the smooth run nothing to
  // travel.
  track->SetMovementMode(TXMovementMode::mmDoTrackOnce);
  list.ProgressFrame({0.1, 0.1});
  EXPECT_EQ(track->MovementMode(), TXMovementMode::mmNone);
}

TEST_F(TrackTest, OrderThreeMovesTargetAndEyeInTheTargetsTime) {
  TXCameraTrack* track = list.AddTrack();
  track->SetSmooth(false);
  TXCameraTrackPoint* point = Point(track, {10, 0, 0}, {0, 4, 0});
  point->TargetSpline = false;
  point->TargetStep = 1;  // 10 units per second
  point->EyeStep = 100;   // would be far faster on its own
  track->SetCurrentIndex(0);
  list.SetCurrentTrackIndex(0);
  track->SetMovementMode(TXMovementMode::mmDoTrackOnce);
  // Ten units at 10 units per second take one second. The eye gets that same second for its 4
  // units, whatever its own step says.
  EXPECT_NEAR(track->TargetSegmentTime, 1, 1e-6);
  EXPECT_NEAR(track->EyeSegmentTime, 1, 1e-6);
  list.ProgressFrame({0.5, 0.5});
  // A frame draws at the time reached before it and then adds its own. This one draws at 0.5 of 1
  // second, giving 5 of 10 and 2 of 4, and then reaches the end and clears the mode.
  list.ProgressFrame({0.5, 1.0});
  EXPECT_NEAR(Target().x, 5, kEps);
  EXPECT_NEAR(Eye().y, 2, kEps);
  EXPECT_EQ(track->MovementMode(), TXMovementMode::mmNone);
}

TEST_F(TrackTest, EasingShapesTheStart) {
  struct Case {
    uint8_t easing;
    // Expected x a quarter of the way through a 10-unit segment: 2.5 is a quarter of the distance,
    // 0.625 a sixteenth and 5 a half.
    float afterQuarter;
  } cases[] = {{0, 2.5f}, {2, 0.625f}, {3, 5}};
  for (const Case& c : cases) {
    // The segment starts where the target stands, so the previous case's movement must be undone.
    target.Position().SetAsAffine({0, 0, 0});
    TXCameraTrack track(&list);
    track.SetSmooth(false);
    TXCameraTrackPoint* point = track.AddPoint();
    point->Target = {10, 0, 0};
    point->TargetSpline = false;
    point->Order = 0;
    point->TargetEasing = c.easing;
    track.SetCurrentIndex(0);
    track.SetMovementMode(TXMovementMode::mmDoTrackOnce);  // one second
    track.Progress(0.25);
    track.Progress(0.25);  // drawn at a quarter of the time
    // The cast prints a number; a bare uint8_t would print as a character.
    EXPECT_NEAR(Target().x, c.afterQuarter, kEps) << int(c.easing);
  }
}

// The splines and the measured length are kept between calls, but never
// past a change of the points: moved through a point's pointer, added,
// deleted, or a change of the smooth range.
TEST_F(TrackTest, TheMeasuredLengthFollowsEveryChangeOfThePoints) {
  TXCameraTrack* track = list.AddTrack();
  Point(track, {0, 0, 0}, {0, 1, 0});
  Point(track, {10, 0, 0}, {0, 1, 0});
  Point(track, {20, 0, 0}, {0, 1, 0});
  track->SmoothLast = 2;
  const float step = track->SmoothMoveStep;
  // TargetLength is brought up to date by GetSmoothMoveTime, so the call matters even though its
  // result is dropped.
  auto length = [&] {
    track->GetSmoothMoveTime();
    return track->TargetLength;
  };
  EXPECT_NEAR(length(), 20, 1e-3f);
  EXPECT_NEAR(length(), 20, 1e-3f) << "asked again";
  // This writes straight to the field with no setter involved, so the track has to notice the
  // change by itself.
  track->PointAt(2)->Target = {30, 0, 0};
  EXPECT_NEAR(length(), 30, 1e-3f) << "a point moved";
  Point(track, {30, 0, 10}, {0, 1, 0});
  // The wider tolerance leaves room for the new point to bend the curve inside the range.
  EXPECT_NEAR(length(), 30, 1.0f) << "a point added outside the range";
  track->SmoothLast = 3;
  // The straight pieces are 10, 20 and 10 long, and a curve through the same points that rounds
  // the corner is longer than their sum of 40.
  EXPECT_GT(length(), 40) << "the range grown round the corner";
  track->DeletePoint(3);
  track->SmoothLast = 2;
  EXPECT_NEAR(length(), 30, 1e-3f) << "deleted again";
  // Measuring the length must leave the speed setting alone.
  EXPECT_EQ(track->SmoothMoveStep, step);
}

TEST_F(TrackTest, SmoothTimeRoundTripsAndModesTurn) {
  TXCameraTrack* track = list.AddTrack();
  Point(track, {0, 0, 0}, {0, 1, 0});
  Point(track, {10, 0, 0}, {0, 1, 0});
  Point(track, {10, 0, 10}, {0, 1, 0});
  track->SmoothLast = 2;
  track->SetSmoothMoveTime(7);
  EXPECT_NEAR(track->GetSmoothMoveTime(), 7, 1e-3f);
  EXPECT_GT(track->TargetLength, 19);

  // Segment playback bouncing forward turns at the last point and back at
  // the first.
  track->SetSmooth(false);
  struct Case {
    TXMovementMode mode;
    // With three points the last index is 2: playing once stays there, looping wraps to 0, and
    // bouncing turns to the neighbour.
    int32_t current, next;
  } cases[] = {
      {TXMovementMode::mmDoTrackOnce, 2, 2},
      {TXMovementMode::mmDoTrackListLoop, 2, 0},
      {TXMovementMode::mmDoTrackListBounceForward, 2, 1},
      {TXMovementMode::mmDoTrackListBounceBackward, 0, 1},
      {TXMovementMode::mmDoTrackPosition, 1, 0},
  };
  for (const Case& c : cases) {
    track->SetMovementMode(c.mode);
    track->SetCurrentIndex(c.current);
    EXPECT_EQ(track->NextIndex(), c.next) << int(c.mode);
  }
  TXCameraTrack empty(&list);
  EXPECT_EQ(empty.CurrentIndex(), -1);
  // Index 0 is returned although no point exists there.
  EXPECT_EQ(empty.NextIndex(), 0);

  list.SetCurrentTrackIndex(0);
  track->SetMovementMode(TXMovementMode::mmDoTrackListBounceForward);
  track->SetCurrentIndex(2);
  track->StartSegment();
  // The frame limit, 20 seconds of play, makes a track that never turns fail the check below
  // instead of hanging.
  for (int i = 0; i < 200 && track->MovementMode() == TXMovementMode::mmDoTrackListBounceForward; ++i)
    list.ProgressFrame({0.1, 0.1});
  EXPECT_EQ(track->MovementMode(), TXMovementMode::mmDoTrackListBounceBackward);
  EXPECT_EQ(track->CurrentIndex(), 1);
  for (int i = 0; i < 2000 && track->MovementMode() == TXMovementMode::mmDoTrackListBounceBackward; ++i)
    list.ProgressFrame({0.1, 0.1});
  EXPECT_EQ(track->MovementMode(), TXMovementMode::mmDoTrackListBounceForward);
}

TEST(TrackRecords, WriteReadWriteIsByteIdenticalAndCountsAreBounded) {
  TXCameraTrackList list;
  TXCameraTrack* track = list.AddTrack();
  track->Name = "Flyover";
  for (int i = 0; i < 3; ++i) {
    TXCameraTrackPoint* point = track->AddPoint();
    point->Target = {float(i), 1, 2};
    point->Eye = {0, 3, float(i)};
    // Values that differ from point to point make mixed-up records show in the comparison.
    point->Order = uint8_t(i);
    point->EyeEasing = 3;
  }
  track->SmoothLast = 2;
  track->SetMovementMode(TXMovementMode::mmDoTrackListLoop);
  // A track without points covers the zero count.
  list.AddTrack()->Name = "Empty";

  TMemoryStream one;
  track->PointAt(0)->SaveToStream(one);
  EXPECT_EQ(one.Size(), TXCameraTrackPoint::RecordSize);

  TMemoryStream first;
  list.SaveToStream(first);
  // Writing leaves the position at the end, so rewind before reading.
  first.SetPosition(0);
  TXCameraTrackList read;
  read.LoadFromStream(first);
  ASSERT_EQ(read.TrackCount(), 2);
  // Names are found regardless of case.
  EXPECT_EQ(read.FindTrack("FLYOVER"), read.TrackAt(0));
  EXPECT_EQ(read.TrackAt(0)->PointCount(), 3);
  TMemoryStream second;
  read.SaveToStream(second);
  // Equal sizes must be established first, or memcmp could read past the shorter buffer.
  ASSERT_EQ(first.Size(), second.Size());
  EXPECT_EQ(std::memcmp(first.Memory(), second.Memory(), size_t(first.Size())), 0);

  // A point count beyond the bytes left is refused before any point is read.
  TMemoryStream bad;
  bad.WriteValue(uint8_t(1));
  bad.WriteValue(int32_t(1));
  StreamWriteString(&bad, "x");
  // The stream ends right after this count, so not even one of the million points is there.
  bad.WriteValue(int32_t(1000000));
  bad.SetPosition(0);
  EXPECT_THROW(read.LoadFromStream(bad), EReadError);
}

}  // namespace
