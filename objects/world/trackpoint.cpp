// The base track point's steps, points and record.
#include <algorithm>
#include <cmath>

#include "base/classes/format.h"
#include "core/exception.h"
#include "objects/world/gamelinks.h"

namespace engine {

namespace {

template <typename T>
T Read(TStream& stream) {
  return stream.ReadValue<T>();
}

// False for infinities as well as NaN in any one coordinate.
bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Target is copied along with the index and points, so it needs no recomputing. A null source, or
// the object itself, changes nothing.
void TXTrackPoint::Assign(const TXTrackPoint* source) {
  if (!source || source == this) return;
  FullStep = source->FullStep;
  MoveStepInterval = source->MoveStepInterval;
  MoveStep = source->MoveStep;
  EpsilonDistance = source->EpsilonDistance;
  TurnStepInterval = source->TurnStepInterval;
  TurnStep = source->TurnStep;
  EpsilonAngle = source->EpsilonAngle;
  CurrentPointIndex = source->CurrentPointIndex;
  SkipIndex = source->SkipIndex;
  Target = source->Target;
  points_ = source->points_;
}

std::vector<TVec3f> TXTrackPoint::Points() const {
  std::vector<TVec3f> out;
  out.reserve(points_.size());
  for (const TPointInfo& p : points_) out.push_back(p.Position);
  return out;
}

// Out-of-range indexes are clamped: with 3 points, 7 appends at 3 and -2 inserts at the front.
// CurrentPointIndex and Target are not touched.
void TXTrackPoint::InsertPoint(int32_t index, const TVec3f& point, int32_t tag) {
  index = std::clamp(index, 0, GetPointCount());
  points_.insert(points_.begin() + index, {point, tag});
}

void TXTrackPoint::SetCurrentPointIndex(int32_t index) {
  if (index == CurrentPointIndex) return;
  const int32_t last = GetPointCount() - 1;
  // With 4 points, 9 becomes 3 and -2 becomes 0. In an empty list last is -1, so 5 becomes -1,
  // which UpdateTargetPosition ignores.
  CurrentPointIndex = index > last ? last : index < 0 ? 0 : index;
  UpdateTargetPosition();
}

void TXTrackPoint::UpdateTargetPosition() {
  // An index without a point leaves Target at its previous value.
  if (CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount())
    Target = points_[size_t(CurrentPointIndex)].Position;
}

// The field order must match ReadFromStream. FullStep, Target and the points' tags are not
// written.
void TXTrackPoint::WriteToStream(TStream& stream) const {
  stream.WriteValue(MoveStepInterval);
  stream.WriteValue(MoveStep);
  stream.WriteValue(EpsilonDistance);
  stream.WriteValue(TurnStepInterval);
  stream.WriteValue(TurnStep);
  stream.WriteValue(EpsilonAngle);
  stream.WriteValue(CurrentPointIndex);
  stream.WriteValue(SkipIndex);
  stream.WriteValue(int32_t(points_.size()));
  for (const TPointInfo& info : points_) {
    const TVec3f& p = info.Position;
    stream.WriteValue(p.x);
    stream.WriteValue(p.y);
    stream.WriteValue(p.z);
  }
}

// Everything is read into locals and checked first, so a rejected record leaves the members as
// they were.
void TXTrackPoint::ReadFromStream(TStream& stream) {
  const auto moveInterval = Read<int32_t>(stream);
  const auto moveStep = Read<float>(stream);
  const auto epsDistance = Read<float>(stream);
  const auto turnInterval = Read<int32_t>(stream);
  const auto turnStep = Read<float>(stream);
  const auto epsAngle = Read<float>(stream);
  const auto current = Read<int32_t>(stream);
  const auto skip = Read<int32_t>(stream);
  const auto count = Read<int32_t>(stream);
  // A point takes 12 bytes, three 4-byte floats. The 64-bit product keeps a count such as
  // 200,000,000 from overflowing, and the test precedes the allocation sized by count.
  if (count < 0 || int64_t(count) * 12 > stream.Remaining())
    throw EReadError(Format("Track point of %d points does not fit the %d bytes left", count, int(stream.Remaining())));
  std::vector<TVec3f> points(static_cast<size_t>(count));
  for (TVec3f& p : points) {
    p.x = Read<float>(stream);
    p.y = Read<float>(stream);
    p.z = Read<float>(stream);
    if (!Finite(p)) throw EReadError("Track point with a point that is not a number");
  }
  if (!std::isfinite(moveStep) || !std::isfinite(epsDistance) || !std::isfinite(turnStep) || !std::isfinite(epsAngle))
    throw EReadError("Track point with a step that is not a number");
  MoveStepInterval = moveInterval;
  MoveStep = moveStep;
  EpsilonDistance = epsDistance;
  TurnStepInterval = turnInterval;
  TurnStep = turnStep;
  EpsilonAngle = epsAngle;
  // Stored without a range check; UpdateTargetPosition tests it before indexing.
  CurrentPointIndex = current;
  SkipIndex = skip;
  points_.clear();
  // The record carries no tags, so each point gets 0.
  for (const TVec3f& p : points) points_.push_back({p, 0});
  // Must follow the assignments of CurrentPointIndex and points_, from which Target is derived.
  UpdateTargetPosition();
}

}  // namespace engine
