/*
 * Connects the movement classes to the rest of the program with one registration call per
 * component, run in a fixed sequence on the calling thread.
 */
#include "movement/movement.h"

#include "movement/brush/stretchbrush.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/path/paththread.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/collisioninertia.h"
#include "movement/track/trackpoint.h"

namespace engine {

// A movement class made through a factory needs its registration call in this list.
void RegisterMovementClasses() {
  RegisterGridCollisionInterface();
  RegisterMovingTrackPoint();
  RegisterCollisionInertia();
  RegisterPathDataThread();
  RegisterFormationGroups();
  RegisterStretchGroups();
  RegisterFormationLogics();
  RegisterStretchBrush();
}

}  // namespace engine
