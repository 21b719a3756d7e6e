// A selection of groups and single game objects (the game manager's picked
// set) taken as one body: the point an aiming arrow starts from, and a
// state target for every entry that keeps the selection's layout around
// one target point.
#pragma once

#include "base/maths/vectortypes.h"

namespace engine {

class TPersistentObjectList;

// The mean of the entries' places: a group's CentralPosition (refreshed
// first), a game object's Position. Every entry counts in the divisor,
// whatever its kind; (0, 0, 0) for nullptr or an empty list.
void SelectionCentroid(const TPersistentObjectList* list, TVec3f& centre);

// Every group's state target := target + (its CentralPosition - the groups'
// mean), every game object's := target + (its Position - the objects'
// mean): the groups and the objects are each centred on the target. Other
// entries are passed over; nothing for nullptr or an empty list.
void SelectionSetTargetPositions(const TPersistentObjectList* list, const TVec3f& target);

}  // namespace engine
