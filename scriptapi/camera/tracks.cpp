// Camera tracks from scripts: the list's tracks by index and by name
// (ASCII case ignored, the first match), their points, playback settings
// and travel times. Without the list (no project) every row does nothing
// and answers its default; a name that names no track likewise.
//
// Tracks that scripts build play smoothly over all their points: a track
// whose smooth range spans every point keeps spanning them as scripts add,
// insert and delete points (a map's tracks carry the range their writer
// gave them; one left at its start would never play).
#include <algorithm>

#include "base/files/gametypes.h"
#include "scriptapi/camera/routines_internal.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi::cameraapi {

namespace camera_tracks {
namespace {

template <class R = void, class F>
R OnTracks(F&& body) noexcept {
  return Act<R>(BoundCameraTracks(), std::forward<F>(body));
}
template <class R = void, class F>
R OnTrack(TScriptStringRef name, F&& body) noexcept {
  TXCameraTrackList* tracks = BoundCameraTracks();
  return Act<R>(tracks ? tracks->FindTrack(name.str()) : nullptr, std::forward<F>(body));
}

bool SpansAllPoints(const TXCameraTrack& track) {
  return track.SmoothFirst <= 0 && track.SmoothLast >= track.PointCount() - 1;
}

// Runs edit on the track's points, then keeps a range that spanned every
// point spanning them; a track that plays is measured again.
template <class F>
void EditPoints(TXCameraTrack& track, F&& edit) {
  const bool spanned = SpansAllPoints(track);
  edit();
  if (spanned) {
    track.SmoothFirst = 0;
    track.SmoothLast = std::max(track.PointCount() - 1, 0);
  }
  if (track.MovementMode() != TXMovementMode::mmNone) {
    track.BuildSplines();
    track.StartSegment();
  }
}

void SetPoint(TXCameraTrackPoint& point, float tx, float ty, float tz, float ex, float ey, float ez) {
  point.Target = {tx, ty, tz};
  point.Eye = {ex, ey, ez};
}

}  // namespace
}  // namespace camera_tracks

// --- The list

int32_t CurrentTrackIndex() noexcept {
  return camera_tracks::OnTracks<int32_t>([](TXCameraTrackList& l) { return l.CurrentTrackIndex(); });
}
void SetCurrentTrackIndex(int32_t index) noexcept {
  camera_tracks::OnTracks([&](TXCameraTrackList& l) { l.SetCurrentTrackIndex(index); });
}
int32_t TrackCount() noexcept {
  return camera_tracks::OnTracks<int32_t>([](TXCameraTrackList& l) { return l.TrackCount(); });
}
void ClearTracks() noexcept {
  camera_tracks::OnTracks([](TXCameraTrackList& l) { l.ClearTracks(); });
}
void DeleteTrack(int32_t index) noexcept {
  camera_tracks::OnTracks([&](TXCameraTrackList& l) { l.DeleteTrack(index); });
}
void TrackNameAt(TScriptString* result, int32_t index) noexcept {
  ActText(result, BoundCameraTracks(), [&](TXCameraTrackList& l) {
    const TXCameraTrack* track = l.TrackAt(index);
    return track ? track->Name : std::string();
  });
}
// -1 without the list or the track.
int32_t TrackIndexOf(TScriptStringRef name) {
  TXCameraTrackList* tracks = BoundCameraTracks();
  return tracks ? tracks->IndexOfTrackName(name.str()) : -1;
}
// A new track named "defname"; its index, -1 without the list.
int32_t AddTrack() noexcept {
  TXCameraTrackList* tracks = BoundCameraTracks();
  if (!tracks) return -1;
  return Act<int32_t>(
      tracks,
      [](TXCameraTrackList& l) {
        l.AddTrack();
        return l.TrackCount() - 1;
      },
      -1);
}

// --- A track's points

void ClearTrack(TScriptStringRef name) noexcept {
  camera_tracks::OnTrack(name, [](TXCameraTrack& t) { camera_tracks::EditPoints(t, [&] { t.ClearPoints(); }); });
}
void DeleteTrackPoint(TScriptStringRef name, int32_t index) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) {
    if (index >= 0 && index < t.PointCount()) camera_tracks::EditPoints(t, [&] { t.DeletePoint(index); });
  });
}
void AddTrackPoint(TScriptStringRef name, float tx, float ty, float tz, float ex, float ey, float ez) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) {
    camera_tracks::EditPoints(t, [&] { camera_tracks::SetPoint(*t.AddPoint(), tx, ty, tz, ex, ey, ez); });
  });
}
// Before an existing point only: appending is AddTrackPoint.
void InsertTrackPoint(TScriptStringRef name, int32_t index, float tx, float ty, float tz, float ex, float ey,
                      float ez) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) {
    if (index >= 0 && index < t.PointCount())
      camera_tracks::EditPoints(t, [&] { camera_tracks::SetPoint(*t.InsertPoint(index), tx, ty, tz, ex, ey, ez); });
  });
}

// --- Playback settings

// An unknown name gives mmNone.
void SetTrackMovementMode(TScriptStringRef name, TScriptStringRef mode) noexcept {
  camera_tracks::OnTrack(
      name, [&](TXCameraTrack& t) { t.SetMovementMode(EnumFromName(mode.view(), TXMovementMode::mmNone)); });
}
void TrackMovementMode(TScriptString* result, TScriptStringRef name) noexcept {
  TXCameraTrackList* tracks = BoundCameraTracks();
  ActText(result, tracks ? tracks->FindTrack(name.str()) : nullptr,
          [](TXCameraTrack& t) { return std::string(EnumToName(t.MovementMode())); });
}
void SetTrackAccelerationFactor(TScriptStringRef name, float factor) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.AccelerationFactor = factor; });
}
void SetTrackMoveStepInterval(TScriptStringRef name, int32_t milliseconds) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SmoothMoveStepInterval = milliseconds; });
}
void SetTrackMoveStep(TScriptStringRef name, float step) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SmoothMoveStep = step; });
}
void SetTrackLocalMoveStepInterval(TScriptStringRef name, int32_t milliseconds) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SmoothLocalMoveStepInterval = milliseconds; });
}
void SetTrackLocalMoveStep(TScriptStringRef name, float step) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SmoothLocalMoveStep = step; });
}
void SetTrackSmooth(TScriptStringRef name, int32_t smooth) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SetSmooth(ArgBool(smooth)); });
}
bool TrackSmooth(TScriptStringRef name) noexcept {
  return camera_tracks::OnTrack<bool>(name, [](TXCameraTrack& t) { return t.Smooth(); });
}

// Travel times in seconds: setting one sets the step that makes the
// smooth travel last that long (ignored without points, for a track of
// length 0 and for times not above 0); reading gives 0.0 without points.
void SetTrackMoveTime(TScriptStringRef name, float seconds) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SetSmoothMoveTime(seconds); });
}
void SetTrackLocalMoveTime(TScriptStringRef name, float seconds) noexcept {
  camera_tracks::OnTrack(name, [&](TXCameraTrack& t) { t.SetSmoothLocalMoveTime(seconds); });
}
float TrackMoveTime(TScriptStringRef name) noexcept {
  return camera_tracks::OnTrack<float>(name, [](TXCameraTrack& t) { return t.GetSmoothMoveTime(); });
}
float TrackLocalMoveTime(TScriptStringRef name) noexcept {
  return camera_tracks::OnTrack<float>(name, [](TXCameraTrack& t) { return t.GetSmoothLocalMoveTime(); });
}

}  // namespace engine::scriptapi::cameraapi
