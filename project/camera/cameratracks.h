// The map's camera tracks: named camera paths for cut scenes and
// fly-overs. A track is a list of points (a target position and an eye
// offset each); playing it moves the camera's target object and the
// camera's local position from point to point, segment by segment with
// easing, or smoothly along splines with speeding up and slowing down. The
// list plays its current track on the frame clock, after the scene's
// progress, so within a frame it overrides the camera's own step.
//
// Sections: movement modes | TXCameraTrackPoint | TXCameraTrack |
// TXCameraTrackList
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/cadencer.h"

namespace engine {

class TCubicSpline;
class TKRTCamera;
class TStream;
class TXCameraTrackList;
class TXDateTimeManager;

// One point of a track.
struct TXCameraTrackPoint {
  // The size of a point record in streams.
  static constexpr int32_t RecordSize = 45;
  // 0 target only; 1 eye first, then target; 2 target first, then eye;
  // 3 both at once (the eye in the target's time).
  uint8_t Order = 3;
  bool TargetSpline = true, EyeSpline = false;
  // 0 linear, 1 cosine in-out, 2 square, 3 square root.
  uint8_t TargetEasing = 0, EyeEasing = 0;
  TVec3f Target{}, Eye{};
  int32_t TargetStepInterval = 100;  // ms
  float TargetStep = 1.0f;           // units per TargetStepInterval
  int32_t EyeStepInterval = 100;
  float EyeStep = 1.0f;

  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);
};

class TXCameraTrack {
 public:
  explicit TXCameraTrack(TXCameraTrackList* list = nullptr);
  ~TXCameraTrack();
  TXCameraTrack(const TXCameraTrack&) = delete;
  TXCameraTrack& operator=(const TXCameraTrack&) = delete;

  std::string Name = "defname";
  TXCameraTrackList* List() const { return list_; }

  // --- Points (owned)
  TXCameraTrackPoint* AddPoint();
  // nullptr outside 0..count-1.
  TXCameraTrackPoint* InsertPoint(int32_t index);
  TXCameraTrackPoint* PointAt(int32_t index) const;
  void DeletePoint(int32_t index);
  void ClearPoints();
  int32_t PointCount() const { return int32_t(points_.size()); }
  int32_t FirstIndex() const { return points_.empty() ? -1 : 0; }
  int32_t LastIndex() const { return PointCount() - 1; }
  TXCameraTrackPoint* CurrentPoint() const { return PointAt(currentIndex_); }
  int32_t CurrentIndex() const { return currentIndex_; }
  // Clamped to -1 .. count-1.
  void SetCurrentIndex(int32_t index);
  // The point after the current one in the movement mode; 0 when the
  // current index is outside the points.
  int32_t NextIndex() const;

  // --- Playback settings
  TXMovementMode MovementMode() const { return movementMode_; }
  void SetMovementMode(TXMovementMode mode);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool value);
  int32_t SmoothMoveStepInterval = 100;
  float SmoothMoveStep = 1.0f;
  int32_t SmoothLocalMoveStepInterval = 100;
  float SmoothLocalMoveStep = 1.0f;
  float AccelerationFactor = 0.3f;
  int32_t SmoothFirst = 0, SmoothLast = 0;  // point range of smooth playback
  // The smooth target (eye) speed set so that playback takes seconds.
  void SetSmoothMoveTime(float seconds);
  float GetSmoothMoveTime();
  void SetSmoothLocalMoveTime(float seconds);
  float GetSmoothLocalMoveTime();

  // --- Playback state
  float TargetLength = 0, EyeLength = 0, TargetTravelled = 0, EyeTravelled = 0;
  float TargetSmoothTime = 0, EyeSmoothTime = 0, TargetElapsed = 0, EyeElapsed = 0;
  double TargetSegmentTime = 0, EyeSegmentTime = 0, TargetSegmentElapsed = 0, EyeSegmentElapsed = 0;
  TVec3f StartTarget{}, StartEye{}, EndTarget{}, EndEye{};

  void BuildSplines();
  void StartSegment();
  void Progress(double dt);
  // The smooth range's target at share h of its length.
  TVec3f TrackPositionAt(float h) const;

  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  struct Path {
    std::vector<float> lengths, fractions;
  };
  float ClockFactor() const;
  TKRTCamera* Camera() const;
  void SegmentStep(bool eye, double dt);
  void SmoothStep(bool eye, double dt);
  TVec3f PathPositionAt(bool eye, float h) const;
  void MeasurePath(bool eye, Path& path, float& length);

  // The point coordinates (targets, then eyes) the splines were built
  // from: while the points stay the same the splines are kept, and so are
  // the measured paths while the smooth range and the count stay too.
  void GatherCoordinates(std::vector<float>& into) const;
  std::vector<float> builtFrom_, gathered_;
  bool measured_ = false;
  int32_t measuredCount_ = 0, measuredFirst_ = 0, measuredLast_ = 0;

  TXCameraTrackList* list_;  // the owner; not owned
  std::vector<std::unique_ptr<TXCameraTrackPoint>> points_;
  int32_t currentIndex_ = -1;
  TXMovementMode movementMode_ = TXMovementMode::mmNone;
  bool smooth_ = true;
  std::unique_ptr<TCubicSpline> targetSpline_, eyeSpline_;
  Path targetPath_, eyePath_;
};

class TXCameraTrackList : public TKRTCustomCadencedComponent {
 public:
  ENGINE_CLASS(TXCameraTrackList)
  explicit TXCameraTrackList(TComponent* owner = nullptr);
  ~TXCameraTrackList() override;

  bool Enabled = true;
  TKRTCamera* Camera = nullptr;                  // not owned
  TXDateTimeManager* DateTimeManager = nullptr;  // not owned

  TXCameraTrack* AddTrack();
  void DeleteTrack(int32_t index);
  TXCameraTrack* TrackAt(int32_t index) const;
  // Name ignoring ASCII case; the first match.
  TXCameraTrack* FindTrack(const std::string& name) const;
  int32_t IndexOfTrackName(const std::string& name) const;
  int32_t IndexOfTrack(const TXCameraTrack* track) const;
  void ClearTracks();
  int32_t TrackCount() const { return int32_t(tracks_.size()); }

  int32_t CurrentTrackIndex() const { return currentTrackIndex_; }
  // Only inside 0..count-1.
  void SetCurrentTrackIndex(int32_t index);
  std::string GetCurrentTrackName() const;
  void SetCurrentTrackName(const std::string& name);
  // The track of that name from its first point, once when it stands
  // still, as the current track with the list enabled; False (nothing
  // changed) when there is none.
  bool PlayTrack(const std::string& name);

  void ProgressFrame(const TKRTProgressTimes& times) override;

  // Enabled, the count and the tracks. Reading frees the tracks first;
  // counts are bounded by the bytes left.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  std::vector<std::unique_ptr<TXCameraTrack>> tracks_;
  int32_t currentTrackIndex_ = -1;
};

}  // namespace engine
