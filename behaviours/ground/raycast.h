// Multiple-point ray cast: seats its owner on the ground like a vehicle on
// two axes of two wheels. Every frame each wheel's point (owner space) is
// dropped onto the ground through a height query; the owner moves to the
// mean of the four ground points and turns so that it lies in the plane
// of the two axes. Without a height query the behaviour does nothing: the
// script creation path (and the sample scene) install the project's
// terrain height there; one read from a record or tree node has none.
#pragma once

#include <functional>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

// Writes the ground height under the world point (x, z) into y.
using TXRayCastFunction = std::function<void(float x, float z, float& y)>;

struct TXRayCastBehaviourWheel {
  TVec3f Position{0, 0, 0};     // owner space
  TVec3f GroundPoint{0, 0, 0};  // world point below the wheel; each frame
  // Suspension settings: kept, stored and copied; the step does not use them.
  float Min = 0, Max = 0, Stiffness = 0;
};

struct TXRayCastBehaviourAxis {
  TVec3f Dir{0, 0, 1};  // left minus right ground point, unit; each frame
  TXRayCastBehaviourWheel WheelLeft, WheelRight;
};

class TXRayCastBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXRayCastBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXRayCastBehaviour)
  explicit TXRayCastBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  TXRayCastBehaviourAxis Axis1, Axis2;
  // Not stored, not copied.
  TXRayCastFunction RayCastFunction;

  // Wheels (positions and suspension) and axis directions, then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE

  // Drops the wheels, then places and turns the owner. A frame whose
  // axes give no plane (a wheel pair on one ground point, or parallel
  // axes) leaves the owner as it was.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  bool UpdateAxis(TKRTBaseSceneObject& owner, TXRayCastBehaviourAxis& axis);
};

}  // namespace engine
