// The names of the states a game object runs when something happens to
// it: its animation frames (held by the object), its track (points, the
// distance to the point, the end of a turn, an arrow's landing, a followed
// object moving away) and its animation controller's cycles.
//
// A setter stores the text as given, whether or not the object's machine
// has such a state; track setters first give the object its own track, as
// every track setter does. The direction-reached name is also the
// observation-target name: one text, set and read under either.
//
// Sections: holders | rows
#include "content/animations/animation.h"
#include "movement/track/trackpoint.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_eventstates {
namespace {

// ---------------------------------------------------------------------------
// Holders

template <std::string TXGameObject::*Field>
std::string ObjectName(TXGameObject& o) {
  return o.*Field;
}
template <std::string TXGameObject::*Field>
void SetObjectName(TXGameObject& o, TScriptStringRef state) {
  o.*Field = state.str();
}

template <std::string TXMovingTrackPoint::*Field>
std::string TrackName(TXGameObject& o) {
  TXMovingTrackPoint* track = HeldTrack(o);
  return track ? track->*Field : std::string();
}
template <std::string TXMovingTrackPoint::*Field>
void SetTrackName(TXGameObject& o, TScriptStringRef state) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) track->*Field = state.str();
}

template <std::string TXAnimationController::*Field>
std::string CyclesName(TXGameObject& o) {
  return o.AnimationController().*Field;
}
template <std::string TXAnimationController::*Field>
void SetCyclesName(TXGameObject& o, TScriptStringRef state) {
  o.AnimationController().*Field = state.str();
}

// The end-point name goes through its setter, which forgets the index of
// the state it ran last, so that the next end runs the new one.
std::string EndPointName(TXGameObject& o) {
  TXMovingTrackPoint* track = HeldTrack(o);
  return track ? track->OnStateEndPointReached() : std::string();
}
void SetEndPointName(TXGameObject& o, TScriptStringRef state) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) track->SetOnStateEndPointReached(state.str());
}

// The distance goes with the name; the getters read only the name.
void SetDistanceName(TXGameObject& o, TScriptStringRef state, float distance) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) {
    track->OnStateDistanceToPoint = state.str();
    track->DistanceToPoint = distance;
  }
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

// The four rows of an event (getters My and ByHandle, then setters).
#define ENGINE_EVENT_ROWS(GET, SET, EVENT)                                                                             \
  Row<&Pair<GET>::My>("function GetGameObjectMyOnState" EVENT "(): String"),                                           \
      Row<&Pair<GET>::ByHandle>("function GetGameObjectOnState" EVENT "ByHandle(GOHandle: Integer): String", kObject), \
      Row<&Pair<SET>::My>("procedure SetGameObjectMyOnState" EVENT "(const State: String)"),                           \
      Row<&Pair<SET>::ByHandle>(                                                                                       \
          "procedure SetGameObjectOnState" EVENT "ByHandle(GOHandle: Integer; const State: String)", kObject)

const auto kRows = Places<go_order::EventStates + 1>({
    ENGINE_EVENT_ROWS(&ObjectName<&TXGameObject::OnFrameChangedState>,
                      &SetObjectName<&TXGameObject::OnFrameChangedState>, "FrameChanged"),
    ENGINE_EVENT_ROWS(&ObjectName<&TXGameObject::OnEndFrameReachedState>,
                      &SetObjectName<&TXGameObject::OnEndFrameReachedState>, "EndFrameReached"),
    ENGINE_EVENT_ROWS(&ObjectName<&TXGameObject::OnStartFrameReachedState>,
                      &SetObjectName<&TXGameObject::OnStartFrameReachedState>, "StartFrameReached"),
    ENGINE_EVENT_ROWS(&TrackName<&TXMovingTrackPoint::OnStatePointChanged>,
                      &SetTrackName<&TXMovingTrackPoint::OnStatePointChanged>, "PointChanged"),
    ENGINE_EVENT_ROWS(&EndPointName, &SetEndPointName, "EndPointReached"),
    ENGINE_EVENT_ROWS(&TrackName<&TXMovingTrackPoint::OnStateStartPointReached>,
                      &SetTrackName<&TXMovingTrackPoint::OnStateStartPointReached>, "StartPointReached"),
    Row<&Pair<&TrackName<&TXMovingTrackPoint::OnStateDistanceToPoint>>::My>(
        "function GetGameObjectMyOnStateDistanceToPoint(): String"),
    Row<&Pair<&TrackName<&TXMovingTrackPoint::OnStateDistanceToPoint>>::ByHandle>(
        "function GetGameObjectOnStateDistanceToPointByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetDistanceName>::My>(
        "procedure SetGameObjectMyOnStateDistanceToPoint(const State: String; Distance: Float)"),
    Row<&Pair<&SetDistanceName>::ByHandle>(
        "procedure SetGameObjectOnStateDistanceToPointByHandle(GOHandle: Integer; const State: String; Distance: "
        "Float)",
        kObject),
    ENGINE_EVENT_ROWS(&TrackName<&TXMovingTrackPoint::OnStateDirectionReached>,
                      &SetTrackName<&TXMovingTrackPoint::OnStateDirectionReached>, "DirectionReached"),
    ENGINE_EVENT_ROWS(&TrackName<&TXMovingTrackPoint::OnStateDirectionReached>,
                      &SetTrackName<&TXMovingTrackPoint::OnStateDirectionReached>, "ObservationTargetReached"),
    ENGINE_EVENT_ROWS(&TrackName<&TXMovingTrackPoint::OnStateArrowTargetReached>,
                      &SetTrackName<&TXMovingTrackPoint::OnStateArrowTargetReached>, "ArrowTargetReached"),
    Row<&Pair<&SetTrackName<&TXMovingTrackPoint::OnStateFollowTargetMoveAway>>::ByHandle>(
        "procedure SetGameObjectOnStateFollowTargetMoveAway(GOHandle: Integer; const aEvent: String)", kObject),
    ENGINE_EVENT_ROWS(&CyclesName<&TXAnimationController::OnStateEndCyclesReached>,
                      &SetCyclesName<&TXAnimationController::OnStateEndCyclesReached>, "EndCyclesReached"),
    ENGINE_EVENT_ROWS(&CyclesName<&TXAnimationController::OnStateStartCyclesReached>,
                      &SetCyclesName<&TXAnimationController::OnStateStartCyclesReached>, "StartCyclesReached"),
});
#undef ENGINE_EVENT_ROWS
static_assert(std::size(kRows) == 49, "the event-state topic has 49 members: 12 events of four, and one setter");

}  // namespace
}  // namespace objects_eventstates

TApiTable GameObjectEventStateRows() { return objects_eventstates::kRows; }

}  // namespace engine::scriptapi
