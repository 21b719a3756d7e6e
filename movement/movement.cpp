#include "movement/movement.h"

#include "movement/collision/gridcollision.h"

namespace engine {

void RegisterMovementClasses() { RegisterGridCollisionInterface(); }

}  // namespace engine
