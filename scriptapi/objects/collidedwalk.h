// What the collided-list routines share (internal to the game-object
// family): a snapshot of an object's collided list that survives the states
// run while it is walked, the friend and enemy tests by player, the track's
// front quarter and end flag, and a state index carried from object to
// object.
//
// A state run from a walk may free objects, move them or change any
// collided list. Walks therefore go over a snapshot taken before the first
// run: each entry is held by its script handle and read back before use,
// so a freed object reads as none and is passed over.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/files/texthelpers.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/statemachine.h"
#include "script/symbols/checkedref.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

// The collided list of o, from its last entry to its first.
inline TXCheckedList<TXGameObject> CollidedBackwards(const TXGameObject& o) {
  TXCheckedList<TXGameObject> list;
  for (int32_t i = o.GetCollidedObjectCount() - 1; i >= 0; --i)
    if (TXGameObject* other = o.GetCollidedObject(i)) list.Add(other, other->ScriptId.Handle());
  return list;
}

inline TXPlayer* PlayerOfObject(const TXGameObject& o) { return PlayerOf(o); }

// player is p or a friend of p (a missing player is nobody's friend, not
// even another missing one's).
inline bool SameOrFriend(const TXPlayer* p, const TXPlayer* player) {
  return p && player && (p == player || p->IsFriend(player));
}
inline bool IsEnemyPlayer(const TXPlayer* p, const TXPlayer* player) { return p && player && p->IsEnemy(player); }

// The quarter of the track's current target as o sees it (a field of view
// of 90 degrees), low 7 bits; an object whose track moves nothing looks
// straight at its target (rqFront).
inline int32_t FrontQuarter(const TXGameObject& o) {
  const TXMovingTrackPoint* track = HeldTrack(o);
  return track ? track->GetMoveRelativeQuarter() & 0x7F : int32_t(TXRelativeQuarter::rqFront);
}
// The track has reached its last point (a track that moves nothing has).
inline bool AtTrackEnd(const TXGameObject& o) {
  const TXMovingTrackPoint* track = HeldTrack(o);
  return !track || track->IsEndPointReached();
}

// The quarter in which other stands as seen from o with a field of view of
// fov whole degrees.
inline int32_t QuarterOf(TXGameObject& o, TXGameObject& other, int32_t fov) {
  return o.GetRelativeQuarterExt(&other, float(fov)) & 0x7F;
}

// The index of one state carried from object to object: looked up again
// only when an object's machine names another state (any case) at the kept
// index, so that objects of one kind share one lookup.
struct TCarriedState {
  std::string_view Name;
  int32_t Index = -1;
  int32_t For(TXStateMachine& machine) {
    if (!SameText(machine.GetStateName(Index), Name)) Index = machine.IndexOfState(Name);
    return Index;
  }
  int32_t For(const TXGameObject& o) {
    TXStateMachine* machine = o.GetStateMachine();
    return machine ? For(*machine) : -1;
  }
};

// An integer variable of a group's machine moved by delta (nothing for an
// object without a group, a group without a machine or an index outside
// its variables).
inline void AddToGroupVariable(const TXGameObject& o, int32_t index, int32_t delta) {
  TXGroup* group = GroupOf(o);
  TXStateMachine* machine = group ? group->GetStateMachine() : nullptr;
  if (machine && machine->IsValidVarIndex(index))
    machine->SetIntValueByIndex(index, machine->GetIntValueByIndex(index) + delta);
}

}  // namespace engine::scriptapi
