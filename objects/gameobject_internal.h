// Helpers shared by the game object's own sources (gameobject*.cpp).
#pragma once

#include "objects/gameobject.h"

namespace engine {

// The object's collision mesh property when it has one and it is enabled.
TXCollisionMeshProperty* EnabledCollisionMesh(const TXGameObject& object);

}  // namespace engine
