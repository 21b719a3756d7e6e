// Camera tracks: points, tracks with their segment and smooth playback,
// the list on the frame clock, and their stream records.
//
// Sections: points | tracks (points, indices, settings, splines and
// lengths, playback, records) | the list

#include "project/camera/cameratracks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "base/maths/scalar.h"
#include "base/maths/spline.h"
#include "base/maths/vectorgeometry.h"
#include "scene/tree/camera.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// Maps the share p of a segment's time to the share of its way. Each curve keeps 0 at 0 and 1 at
// 1, so easing changes the pace but not the end points: at p = 0.25 the square gives 0.0625 and
// the root 0.5. An unknown easing byte counts as linear.
float Ease(float p, uint8_t easing) {
  switch (easing) {
    case 1:
      return 0.5f - std::cos(float(M_PI) * p) / 2;
    case 2:
      return p * p;
    case 3:
      // A p below 0 is raised to 0, since the root of a negative number is NaN and would end up in
      // a position.
      return std::sqrt(std::max(p, 0.0f));
    default:
      return p;
  }
}

// A count read from a stream, refused when the records it announces
// cannot fit in the bytes left.
int32_t ReadCount(TStream& stream, int64_t minRecordSize, const char* what) {
  const int32_t count = stream.ReadValue<int32_t>();
  // The product is taken in 64 bits, so a huge count cannot wrap round and pass. Three point
  // records of 45 bytes need 135 bytes left. Refusing here comes before the caller allocates a
  // single record.
  if (count < 0 || int64_t(count) * minRecordSize > stream.Remaining())
    throw EReadError(std::string("Camera tracks: bad ") + what + " count " + std::to_string(count));
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Points

void TXCameraTrackPoint::SaveToStream(TStream& stream) const {
  // The order and widths here are the record format and must match LoadFromStream and RecordSize:
  // five single bytes, 24 bytes for the two vectors and 16 for the steps make 45.
  stream.WriteValue(Order);
  stream.WriteValue(uint8_t(TargetSpline));
  stream.WriteValue(uint8_t(EyeSpline));
  stream.WriteValue(TargetEasing);
  stream.WriteValue(EyeEasing);
  StreamWriteVec3(&stream, Target);
  StreamWriteVec3(&stream, Eye);
  stream.WriteValue(TargetStepInterval);
  stream.WriteValue(TargetStep);
  stream.WriteValue(EyeStepInterval);
  stream.WriteValue(EyeStep);
}

void TXCameraTrackPoint::LoadFromStream(TStream& stream) {
  Order = stream.ReadValue<uint8_t>();
  TargetSpline = stream.ReadValue<uint8_t>() != 0;
  EyeSpline = stream.ReadValue<uint8_t>() != 0;
  TargetEasing = stream.ReadValue<uint8_t>();
  EyeEasing = stream.ReadValue<uint8_t>();
  Target = StreamReadVec3(&stream);
  Eye = StreamReadVec3(&stream);
  TargetStepInterval = stream.ReadValue<int32_t>();
  TargetStep = stream.ReadValue<float>();
  EyeStepInterval = stream.ReadValue<int32_t>();
  EyeStep = stream.ReadValue<float>();
}

// ---------------------------------------------------------------------------
// Tracks

TXCameraTrack::TXCameraTrack(TXCameraTrackList* list) : list_(list) {
  // With no points yet the index 0 is clamped to -1, so a new track has no current point until
  // SetCurrentIndex is called after points were added.
  SetCurrentIndex(0);
  SetSmooth(true);
}

// Defined here and not in the header because the header only forward-declares TCubicSpline, and
// destroying the unique_ptr splines needs the complete type.
TXCameraTrack::~TXCameraTrack() = default;

// The track owns the point. The vector holds pointers, so the returned address stays valid when
// more points are added, until this point is deleted or the track cleared. The current index does
// not move.
TXCameraTrackPoint* TXCameraTrack::AddPoint() {
  points_.push_back(std::make_unique<TXCameraTrackPoint>());
  return points_.back().get();
}

TXCameraTrackPoint* TXCameraTrack::InsertPoint(int32_t index) {
  // An index equal to the count is refused too, so appending, and the first point of an empty
  // track, go through AddPoint.
  if (index < 0 || index >= PointCount()) return nullptr;
  return points_.insert(points_.begin() + index, std::make_unique<TXCameraTrackPoint>())->get();
}

TXCameraTrackPoint* TXCameraTrack::PointAt(int32_t index) const {
  return index >= 0 && index < PointCount() ? points_[size_t(index)].get() : nullptr;
}

void TXCameraTrack::DeletePoint(int32_t index) {
  // The current index is not adjusted: after a deletion it can name the following point or lie
  // past the end, where CurrentPoint gives nullptr and NextIndex starts again at 0.
  if (index >= 0 && index < PointCount()) points_.erase(points_.begin() + index);
}

void TXCameraTrack::ClearPoints() { points_.clear(); }

void TXCameraTrack::SetCurrentIndex(int32_t index) {
  if (index < 0)
    currentIndex_ = -1;
  else if (index >= PointCount())
    currentIndex_ = PointCount() - 1;
  else
    currentIndex_ = index;
}

int32_t TXCameraTrack::NextIndex() const {
  if (currentIndex_ < 0 || currentIndex_ >= PointCount()) return 0;
  const int32_t first = FirstIndex(), last = LastIndex();
  // With four points, looping goes from 3 to 0, bouncing forward from 3 to 2 and bouncing backward
  // from 0 to 1. The outer min and max serve a track of one point, where the turn would otherwise
  // land on -1 or 1.
  switch (movementMode_) {
    case TXMovementMode::mmNone:
    case TXMovementMode::mmDoTrackOnce:
      return std::min(currentIndex_ + 1, last);
    case TXMovementMode::mmDoTrackListLoop:
      return currentIndex_ + 1 > last ? first : currentIndex_ + 1;
    case TXMovementMode::mmDoTrackListBounceForward:
      return std::max(currentIndex_ + 1 > last ? last - 1 : currentIndex_ + 1, first);
    case TXMovementMode::mmDoTrackListBounceBackward:
      return std::min(currentIndex_ - 1 < first ? first + 1 : currentIndex_ - 1, last);
    case TXMovementMode::mmDoTrackPosition:
      return 0;
  }
  return 0;
}

// Also restarts the movement: StartSegment clears the travel of a smooth track, or takes the
// camera's present position as the start of a stepped one. The splines must be built before it,
// because it measures them.
void TXCameraTrack::SetMovementMode(TXMovementMode mode) {
  movementMode_ = mode;
  BuildSplines();
  StartSegment();
}

void TXCameraTrack::SetSmooth(bool value) {
  smooth_ = value;
  BuildSplines();
  StartSegment();
}

void TXCameraTrack::SetSmoothMoveTime(float seconds) {
  if (points_.empty()) return;
  BuildSplines();
  StartSegment();
  if (TargetLength > 0 && seconds > 0)
    SmoothMoveStep = TargetLength * (2 * AccelerationFactor + 1) * (float(SmoothMoveStepInterval) / 1000) / seconds;
}

// Computes the time afresh through StartSegment, which on a smooth track also sets travel and
// elapsed time back to zero. Calling this during playback therefore starts the run over.
float TXCameraTrack::GetSmoothMoveTime() {
  if (points_.empty()) return 0;
  BuildSplines();
  StartSegment();
  return TargetSmoothTime;
}

// The eye's counterpart of SetSmoothMoveTime: same formula, with the eye's own length, step and
// interval, so eye and target can be given different durations.
void TXCameraTrack::SetSmoothLocalMoveTime(float seconds) {
  if (points_.empty()) return;
  BuildSplines();
  StartSegment();
  if (EyeLength > 0 && seconds > 0)
    SmoothLocalMoveStep =
        EyeLength * (2 * AccelerationFactor + 1) * (float(SmoothLocalMoveStepInterval) / 1000) / seconds;
}

float TXCameraTrack::GetSmoothLocalMoveTime() {
  if (points_.empty()) return 0;
  BuildSplines();
  StartSegment();
  return EyeSmoothTime;
}

// --- Splines and lengths

void TXCameraTrack::GatherCoordinates(std::vector<float>& into) const {
  // Six floats for each point, its target and then its eye. Resizing keeps the buffer's capacity,
  // so the comparison made on each stepped frame does not have to allocate again.
  into.resize(points_.size() * 6);
  float* at = into.data();
  for (const auto& point : points_) {
    for (const TVec3f* v : {&point->Target, &point->Eye}) *at++ = v->x, *at++ = v->y, *at++ = v->z;
  }
}

// Splines of the same points are the same splines: they are built again
// only when a point was added, removed or moved since.
void TXCameraTrack::BuildSplines() {
  const int32_t n = PointCount();
  // A spline needs two points. With fewer, the members stay as they were, including splines built
  // from an earlier set of points.
  if (n < 2) return;
  GatherCoordinates(gathered_);
  // Comparing the coordinates themselves also catches points moved through the pointers that
  // AddPoint and PointAt hand out, which the track is not told about.
  if (targetSpline_ && eyeSpline_ && gathered_ == builtFrom_) return;
  std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), z(static_cast<size_t>(n));
  for (bool eye : {false, true}) {
    for (int32_t i = 0; i < n; ++i) {
      const TVec3f& v = eye ? points_[size_t(i)]->Eye : points_[size_t(i)]->Target;
      x[size_t(i)] = v.x, y[size_t(i)] = v.y, z[size_t(i)] = v.z;
    }
    (eye ? eyeSpline_ : targetSpline_) = std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, n);
  }
  // The swap makes the new coordinates the reference without a copy. Clearing measured_ then makes
  // the next smooth StartSegment measure the new curves.
  builtFrom_.swap(gathered_);
  measured_ = false;
}

namespace {
// The smooth range as points of a track of count points: a record or a
// script may name points the track does not have, so both ends are held to
// its points.
std::pair<int32_t, int32_t> SmoothRange(int32_t first, int32_t last, int32_t count) {
  // An empty track gives the range 0 to 0, and the max keeps the clamp's upper bound from falling
  // below its lower one. A first point after the last is not swapped; it leaves a range without
  // segments and a length of 0.
  const int32_t top = std::max(count - 1, 0);
  return {std::clamp(first, 0, top), std::clamp(last, 0, top)};
}
}  // namespace

// Measures each segment as 16 straight chords, then adds up the segments in the smooth range and
// stores each one's share of that sum. Segments of 10, 30 and 20 with the range 1 to 3 give a
// length of 50 and shares of 0.6 and 0.4.
void TXCameraTrack::MeasurePath(bool eye, Path& path, float& length) {
  const TCubicSpline* spline = (eye ? eyeSpline_ : targetSpline_).get();
  const int32_t n = PointCount();
  path.lengths.assign(size_t(std::max(n - 1, 0)), 0.0f);
  const auto [first, last] = SmoothRange(SmoothFirst, SmoothLast, n);
  path.fractions.assign(size_t(std::max(last - first, 0)), 0.0f);
  length = 0;
  if (!spline || n < 2) return;
  for (int32_t i = 0; i + 1 < n; ++i) {
    float sum = 0;
    // Spline parameter i lies at point i, so segment i covers the parameters i to i + 1.
    TVec3f previous = spline->EvaluateVec3f(float(i));
    for (int j = 1; j <= 16; ++j) {
      const TVec3f next = spline->EvaluateVec3f(float(i) + float(j) / 16);
      sum += Vec3fDistance(previous, next);
      previous = next;
    }
    path.lengths[size_t(i)] = sum;
  }
  for (int32_t i = first; i < last; ++i) length += path.lengths[size_t(i)];
  // A range whose points all coincide has length 0; its shares stay 0 instead of being divided by
  // zero.
  if (length > 0)
    for (int32_t i = first; i < last; ++i) path.fractions[size_t(i - first)] = path.lengths[size_t(i)] / length;
}

// Prepares the movement to the current point, or in smooth mode the run over the whole range. Call
// it after any change of index, mode or points, with the splines already built.
void TXCameraTrack::StartSegment() {
  if (!smooth_) {
    TargetSegmentTime = EyeSegmentTime = TargetSegmentElapsed = EyeSegmentElapsed = 0;
    // A stepped segment starts where the camera and its target really are, not at the previous
    // point, so playback can begin from any view. Without a camera the start is the origin.
    StartTarget = StartEye = {0, 0, 0};
    if (TKRTCamera* camera = Camera()) {
      StartEye = camera->Position().GetAsAffine();
      if (const TKRTBaseSceneObject* target = camera->TargetObject()) StartTarget = target->Position().GetAsAffine();
    }
    const TXCameraTrackPoint* point = CurrentPoint();
    if (!point) return;
    EndTarget = point->Target;
    EndEye = point->Eye;
    // Distance over speed, in seconds: 20 units at 1 unit per 100 ms take 20 x 0.1 / 1 = 2
    // seconds. A step of 0 gives time 0, and the segment counts as finished at once.
    TargetSegmentTime = point->TargetStep != 0 ? Vec3fDistance(EndTarget, StartTarget) *
                                                     (double(point->TargetStepInterval) / 1000) / point->TargetStep
                                               : 0;
    // With order 3 the eye takes the target's time so that both arrive together. If the target has
    // no way to go, the eye falls back to its own speed.
    if (point->Order == 3 && TargetSegmentTime > 0)
      EyeSegmentTime = TargetSegmentTime;
    else
      EyeSegmentTime = point->EyeStep != 0
                           ? Vec3fDistance(EndEye, StartEye) * (double(point->EyeStepInterval) / 1000) / point->EyeStep
                           : 0;
    return;
  }
  // The paths' measure depends on the splines, the count and the range.
  if (!measured_ || measuredCount_ != PointCount() || measuredFirst_ != SmoothFirst || measuredLast_ != SmoothLast) {
    MeasurePath(false, targetPath_, TargetLength);
    MeasurePath(true, eyePath_, EyeLength);
    measured_ = true;
    measuredCount_ = PointCount(), measuredFirst_ = SmoothFirst, measuredLast_ = SmoothLast;
  }
  const float targetSpeed = SmoothMoveStepInterval != 0 ? SmoothMoveStep / (float(SmoothMoveStepInterval) / 1000) : 0;
  const float eyeSpeed =
      SmoothLocalMoveStepInterval != 0 ? SmoothLocalMoveStep / (float(SmoothLocalMoveStepInterval) / 1000) : 0;
  // Speeding up and slowing down each last 2 x factor x length / speed at half the speed on
  // average. For length 100, speed 10 and factor 0.3 that is 6 + 4 + 6 = 16 seconds covering 30 +
  // 40 + 30 units, or 1.6 x 100 / 10. The ramps stay apart only while the factor is at most 0.5.
  TargetSmoothTime = targetSpeed != 0 ? (2 * AccelerationFactor + 1) * TargetLength / targetSpeed : 0;
  EyeSmoothTime = eyeSpeed != 0 ? (2 * AccelerationFactor + 1) * EyeLength / eyeSpeed : 0;
  TargetTravelled = EyeTravelled = 0;
  TargetElapsed = EyeElapsed = 0;
}

// --- Playback

TKRTCamera* TXCameraTrack::Camera() const { return list_ ? list_->Camera : nullptr; }

float TXCameraTrack::ClockFactor() const {
  return list_ && list_->DateTimeManager ? list_->DateTimeManager->GetCurrentIntervalFactor() : 1.0f;
}

// Places the eye or the target for the time elapsed so far and only then adds the frame. The
// caller must have made sure that there is a current point.
void TXCameraTrack::SegmentStep(bool eye, double dt) {
  const TXCameraTrackPoint* point = CurrentPoint();
  double& elapsed = eye ? EyeSegmentElapsed : TargetSegmentElapsed;
  const double time = eye ? EyeSegmentTime : TargetSegmentTime;
  const float p = Ease(time > 0 ? float(elapsed / time) : 1, eye ? point->EyeEasing : point->TargetEasing);
  TKRTCamera* camera = Camera();
  TKRTBaseSceneObject* target = camera ? camera->TargetObject() : nullptr;
  if (camera && target) {
    const TCubicSpline* spline = (eye ? eyeSpline_ : targetSpline_).get();
    const bool useSpline = (eye ? point->EyeSpline : point->TargetSpline) && spline;
    const bool backward = movementMode_ == TXMovementMode::mmDoTrackListBounceBackward;
    TVec3f v;
    // The segment leading to point 2 runs over parameters 1 to 2 forward and 3 to 2 backward, so p
    // = 0.25 gives 1.25 or 2.75. Going forward, point 0 has no predecessor and is reached in a
    // straight line from the start position.
    if (currentIndex_ > 0 && useSpline)
      v = spline->EvaluateVec3f(backward ? float(currentIndex_) + (1 - p) : float(currentIndex_) + p - 1);
    else if (backward && useSpline)
      v = spline->EvaluateVec3f(1 - p);
    else
      v = Vec3fLerp(eye ? StartEye : StartTarget, eye ? EndEye : EndTarget, p);
    if (eye)
      camera->Position().SetAsAffine(v);
    else
      target->Position().SetAsAffine(v);
  }
  // Time advances even without a camera or target, so a track still works through its points. The
  // clock factor scales it with the game clock.
  elapsed += dt * ClockFactor();
}

// Moves one of the two along its path by speed times ramp, adding to the distance travelled. Zero
// length or speed leaves it untouched; the negated comparisons also turn away NaN.
void TXCameraTrack::SmoothStep(bool eye, double dt) {
  const float length = eye ? EyeLength : TargetLength;
  if (!(length > 0)) return;
  const float step = eye ? SmoothLocalMoveStep : SmoothMoveStep;
  const int32_t interval = eye ? SmoothLocalMoveStepInterval : SmoothMoveStepInterval;
  const float v = interval != 0 ? step / (float(interval) / 1000) : 0;
  if (!(v > 0)) return;
  const float ramp = 2 * AccelerationFactor * length / v;
  const float total = eye ? EyeSmoothTime : TargetSmoothTime;
  const float factor = ClockFactor();
  float& elapsed = eye ? EyeElapsed : TargetElapsed;
  elapsed += float(dt) * (eye ? factor : 1);
  // Between the ramps, and after the total time, the factor is 1. Any distance that frame-sized
  // steps left over is therefore still covered, and the travel passes the length, which Progress
  // needs to see the end.
  float k = 1;
  if (ramp > 0 && elapsed <= ramp)
    k = elapsed / ramp;
  else if (ramp > 0 && total - ramp <= elapsed && elapsed <= total)
    k = 1 - (elapsed - (total - ramp)) / ramp;
  float& travelled = eye ? EyeTravelled : TargetTravelled;
  travelled += float(dt) * v * k * factor;
  const float h = travelled / length;
  // Past the end nothing is placed, but the travel keeps its value above the length as the sign
  // that this path is done.
  if (h < 0 || h > 1) return;
  TVec3f position;
  switch (movementMode_) {
    case TXMovementMode::mmDoTrackOnce:
    case TXMovementMode::mmDoTrackListLoop:
    case TXMovementMode::mmDoTrackListBounceForward:
      position = PathPositionAt(eye, h);
      break;
    case TXMovementMode::mmDoTrackListBounceBackward:
      position = PathPositionAt(eye, 1 - h);
      break;
    default:
      return;
  }
  if (TKRTCamera* camera = Camera()) {
    if (eye)
      camera->Position().SetAsAffine(position);
    else if (TKRTBaseSceneObject* target = camera->TargetObject())
      target->Position().SetAsAffine(position);
  }
}

TVec3f TXCameraTrack::TrackPositionAt(float h) const { return PathPositionAt(false, h); }

// Turns a share of the range's length into a spline parameter, so speed stays even across segments
// of different length. With shares 0.6 and 0.4 from point 1, h = 0.8 lies in the second segment,
// halfway: 1 + 1 + 0.5 = 2.5. Without a length it returns the first point. It relies on the last
// measurement and does not renew it.
TVec3f TXCameraTrack::PathPositionAt(bool eye, float h) const {
  const float length = eye ? EyeLength : TargetLength;
  const TCubicSpline* spline = (eye ? eyeSpline_ : targetSpline_).get();
  if (!(length > 0) || !spline) return points_.empty() ? TVec3f{} : (eye ? points_[0]->Eye : points_[0]->Target);
  const std::vector<float>& fractions = (eye ? eyePath_ : targetPath_).fractions;
  const int32_t first = SmoothRange(SmoothFirst, SmoothLast, PointCount()).first;
  float start = 0;
  size_t segment = 0;
  for (; segment < fractions.size(); ++segment) {
    // The search stops at the last segment whatever h is, so h = 1 or a rounded sum of shares just
    // below 1 still finds a segment.
    if (start + fractions[segment] > h || segment + 1 == fractions.size()) break;
    start += fractions[segment];
  }
  const float width = segment < fractions.size() ? fractions[segment] : 0;
  const float local = width > 0 ? (h - start) / width : 0;
  return spline->EvaluateVec3f(float(first) + float(segment) + local);
}

void TXCameraTrack::Progress(double dt) {
  if (smooth_) {
    if (movementMode_ == TXMovementMode::mmNone) return;
    SmoothStep(false, dt);
    SmoothStep(true, dt);
    const bool targetDone =
        TargetLength == 0 || TargetTravelled / TargetLength < 0 || TargetTravelled / TargetLength > 1;
    const bool eyeDone = EyeLength == 0 || EyeTravelled / EyeLength < 0 || EyeTravelled / EyeLength > 1;
    // Target and eye have their own lengths and speeds; the run ends only when both are through,
    // and the faster one waits at its end. A path of length 0 counts as done from the start.
    if (!targetDone || !eyeDone) return;
    if (movementMode_ == TXMovementMode::mmDoTrackOnce)
      SetMovementMode(TXMovementMode::mmNone);
    else if (movementMode_ == TXMovementMode::mmDoTrackListBounceForward)
      SetMovementMode(TXMovementMode::mmDoTrackListBounceBackward);
    else if (movementMode_ == TXMovementMode::mmDoTrackListBounceBackward)
      SetMovementMode(TXMovementMode::mmDoTrackListBounceForward);
    // Looping keeps its mode and so needs this call to set the travel back to zero for the next
    // round.
    StartSegment();
    return;
  }
  if (points_.empty() || movementMode_ == TXMovementMode::mmNone) return;
  BuildSplines();
  const TXCameraTrackPoint* point = CurrentPoint();
  if (!point) return;
  // These read the members afresh at each call, so the check after the switch sees the time that
  // SegmentStep has just added.
  auto targetRunning = [&] { return TargetSegmentElapsed < TargetSegmentTime; };
  auto eyeRunning = [&] { return EyeSegmentElapsed < EyeSegmentTime; };
  // SegmentStep places before it adds time, so its last frame falls short of the end. This puts
  // the target exactly on its point once its time is up.
  auto settleTarget = [&] {
    if (TKRTCamera* camera = Camera())
      if (TKRTBaseSceneObject* target = camera->TargetObject()) target->Position().SetAsAffine(point->Target);
  };
  switch (point->Order) {
    case 0:
      if (targetRunning()) SegmentStep(false, dt);
      break;
    case 1:
      if (eyeRunning())
        SegmentStep(true, dt);
      else if (targetRunning())
        SegmentStep(false, dt);
      break;
    case 2:
      if (targetRunning()) {
        SegmentStep(false, dt);
      } else {
        settleTarget();
        if (eyeRunning()) SegmentStep(true, dt);
      }
      break;
    default:
      if (targetRunning())
        SegmentStep(false, dt);
      else
        settleTarget();
      if (eyeRunning()) SegmentStep(true, dt);
      break;
  }
  if (targetRunning() || eyeRunning()) return;
  // The direction turns before NextIndex is asked, because NextIndex goes by the mode: of four
  // points, forward at 3 becomes backward and goes on to 2. A single run ends in mmNone and stays
  // on the last point.
  if (movementMode_ == TXMovementMode::mmDoTrackOnce && currentIndex_ == LastIndex())
    movementMode_ = TXMovementMode::mmNone;
  else if (movementMode_ == TXMovementMode::mmDoTrackListBounceForward && currentIndex_ == LastIndex())
    movementMode_ = TXMovementMode::mmDoTrackListBounceBackward;
  else if (movementMode_ == TXMovementMode::mmDoTrackListBounceBackward && currentIndex_ == FirstIndex())
    movementMode_ = TXMovementMode::mmDoTrackListBounceForward;
  SetCurrentIndex(NextIndex());
  // Must follow the index change, since the new segment's end and times come from the current
  // point.
  StartSegment();
}

// --- Records

void TXCameraTrack::SaveToStream(TStream& stream) const {
  // The field order must match LoadFromStream. The current index and the state of a stepped
  // segment are not written.
  StreamWriteString(&stream, Name);
  stream.WriteValue(int32_t(PointCount()));
  for (const auto& point : points_) point->SaveToStream(stream);
  stream.WriteValue(uint8_t(smooth_));
  stream.WriteValue(SmoothMoveStepInterval);
  stream.WriteValue(SmoothMoveStep);
  stream.WriteValue(SmoothLocalMoveStepInterval);
  stream.WriteValue(SmoothLocalMoveStep);
  stream.WriteValue(AccelerationFactor);
  stream.WriteValue(SmoothFirst);
  stream.WriteValue(SmoothLast);
  stream.WriteValue(TargetTravelled);
  stream.WriteValue(EyeTravelled);
  stream.WriteValue(uint8_t(movementMode_));
  stream.WriteValue(TargetElapsed);
  stream.WriteValue(EyeElapsed);
}

void TXCameraTrack::LoadFromStream(TStream& stream) {
  Name = StreamReadString(&stream);
  const int32_t count = ReadCount(stream, TXCameraTrackPoint::RecordSize, "point");
  // Points are appended to those already present, so the record belongs in a new track, as the
  // list's loader provides.
  for (int32_t i = 0; i < count; ++i) AddPoint()->LoadFromStream(stream);
  smooth_ = stream.ReadValue<uint8_t>() != 0;
  SmoothMoveStepInterval = stream.ReadValue<int32_t>();
  SmoothMoveStep = stream.ReadValue<float>();
  SmoothLocalMoveStepInterval = stream.ReadValue<int32_t>();
  SmoothLocalMoveStep = stream.ReadValue<float>();
  AccelerationFactor = stream.ReadValue<float>();
  SmoothFirst = stream.ReadValue<int32_t>();
  SmoothLast = stream.ReadValue<int32_t>();
  TargetTravelled = stream.ReadValue<float>();
  EyeTravelled = stream.ReadValue<float>();
  const uint8_t mode = stream.ReadValue<uint8_t>();
  // A mode byte above the known range becomes mmNone, so a bad record leaves the track standing
  // still.
  SetMovementMode(mode <= uint8_t(TXMovementMode::mmDoTrackPosition) ? TXMovementMode(mode) : TXMovementMode::mmNone);
  TargetElapsed = stream.ReadValue<float>();
  EyeElapsed = stream.ReadValue<float>();
}

// ---------------------------------------------------------------------------
// The list

TXCameraTrackList::TXCameraTrackList(TComponent* owner) : TKRTCustomCadencedComponent(owner) {}

TXCameraTrackList::~TXCameraTrackList() { ClearTracks(); }

TXCameraTrack* TXCameraTrackList::AddTrack() {
  tracks_.push_back(std::make_unique<TXCameraTrack>(this));
  return tracks_.back().get();
}

void TXCameraTrackList::DeleteTrack(int32_t index) {
  // Frees the track, so pointers to it end here. The current track index stays, and may then name
  // the next track or none.
  if (index >= 0 && index < TrackCount()) tracks_.erase(tracks_.begin() + index);
}

TXCameraTrack* TXCameraTrackList::TrackAt(int32_t index) const {
  return index >= 0 && index < TrackCount() ? tracks_[size_t(index)].get() : nullptr;
}

// An unknown name gives index -1, which TrackAt turns into nullptr.
TXCameraTrack* TXCameraTrackList::FindTrack(const std::string& name) const { return TrackAt(IndexOfTrackName(name)); }

int32_t TXCameraTrackList::IndexOfTrackName(const std::string& name) const {
  // Of several tracks with the same name only the first can be found this way; new tracks share
  // one default name until they are given their own.
  for (int32_t i = 0; i < TrackCount(); ++i)
    if (SameText(tracks_[size_t(i)]->Name, name)) return i;
  return -1;
}

int32_t TXCameraTrackList::IndexOfTrack(const TXCameraTrack* track) const {
  for (int32_t i = 0; i < TrackCount(); ++i)
    if (tracks_[size_t(i)].get() == track) return i;
  return -1;
}

void TXCameraTrackList::ClearTracks() { tracks_.clear(); }

void TXCameraTrackList::SetCurrentTrackIndex(int32_t index) {
  // An index out of range is ignored and the earlier choice stays, unlike the clamping in a
  // track's SetCurrentIndex.
  if (index >= 0 && index < TrackCount()) currentTrackIndex_ = index;
}

std::string TXCameraTrackList::GetCurrentTrackName() const {
  const TXCameraTrack* track = TrackAt(currentTrackIndex_);
  return track ? track->Name : std::string();
}

void TXCameraTrackList::SetCurrentTrackName(const std::string& name) {
  const int32_t index = IndexOfTrackName(name);
  if (index >= 0) SetCurrentTrackIndex(index);
}

bool TXCameraTrackList::PlayTrack(const std::string& name) {
  TXCameraTrack* track = FindTrack(name);
  if (!track) return false;
  // Set before the mode, because SetMovementMode starts the segment towards the current point.
  track->SetCurrentIndex(0);
  // A track plays while it has a movement mode: one that stands still
  // plays once.
  if (track->MovementMode() == TXMovementMode::mmNone) track->SetMovementMode(TXMovementMode::mmDoTrackOnce);
  SetCurrentTrackName(name);
  Enabled = true;
  return true;
}

void TXCameraTrackList::ProgressFrame(const TKRTProgressTimes& times) {
  if (Enabled)
    if (TXCameraTrack* track = TrackAt(currentTrackIndex_)) track->Progress(times.DeltaTime);
  TKRTCustomCadencedComponent::ProgressFrame(times);
}

void TXCameraTrackList::SaveToStream(TStream& stream) const {
  stream.WriteValue(uint8_t(Enabled));
  stream.WriteValue(int32_t(TrackCount()));
  for (const auto& track : tracks_) track->SaveToStream(stream);
}

void TXCameraTrackList::LoadFromStream(TStream& stream) {
  // The old tracks go before anything is read: if a count is refused or a read throws, they are
  // already gone. The current track index is not in the record and keeps its value.
  ClearTracks();
  Enabled = stream.ReadValue<uint8_t>() != 0;
  // A track record holds at least its name's length, two counts and its
  // settings: 4 + 4 + 1 + 4 x 9 + 1 + 1 bytes.
  const int32_t count = ReadCount(stream, 47, "track");
  for (int32_t i = 0; i < count; ++i) AddTrack()->LoadFromStream(stream);
}

}  // namespace engine
