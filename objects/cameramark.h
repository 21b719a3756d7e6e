// What the game camera asks of a game object it marks: the object it moves
// to, tracks from a chosen side or orbits toward that side, and finds again
// by its player's name and its own custom name once it was freed. A marked
// object without this role has no direction to be viewed from, and the
// camera does not move for it.
#pragma once

#include <string>

#include "base/maths/vectortypes.h"

namespace engine {

class IXCameraMark {
 public:
  virtual ~IXCameraMark() = default;
  // The direction the object faces in the world.
  virtual TVec3f GetTransformedVirtualDirection() = 0;
  // The name of the object's player ('' without one) and the object's
  // custom name.
  virtual std::string GetPlayerName() const = 0;
  virtual std::string GetCustomName() const = 0;
};

}  // namespace engine
