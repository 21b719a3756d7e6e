// The class of collision inertia game objects make, and what an inertia
// does when one of its object's contacts begins.
//
// Game objects make the do-nothing base until the movement layer installs
// its own class at program start.
#pragma once

namespace engine {

class TXCollisionInertia;
class TXCollisionMeshProperty;
class TXGameObject;

// The class of the inertia an object makes when its inertia is switched on:
// without one (or after nullptr) the base, which responds to nothing.
using TXCollisionInertiaFactory = TXCollisionInertia* (*)(TXGameObject* owner);
void SetCollisionInertiaFactory(TXCollisionInertiaFactory factory);
TXCollisionInertia* NewCollisionInertia(TXGameObject* owner);

// An inertia that plans a way round another object: told when a contact
// with other begins while its object moves and both objects have an
// inertia.
class IXContactAvoidance {
 public:
  virtual ~IXContactAvoidance() = default;
  virtual void AvoidObject(TXGameObject* other) = 0;
};

// An inertia that takes its settings from its object's collision mesh
// property (CIMovable and CIMass to CIMaxCollideCounter).
class IXInertiaSettings {
 public:
  virtual ~IXInertiaSettings() = default;
  virtual void TakeSettings(const TXCollisionMeshProperty& property) = 0;
};

}  // namespace engine
