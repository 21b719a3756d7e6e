// Rotation: turns the owner about one axis, either all the time or towards
// a target (a direction in the owner's frame, a point in the world or
// another game object), within a left and a right limit measured from the
// rest direction, and runs a state on a chosen game object while the angle
// still to turn is within a tolerance.
//
// Settings come from tree nodes and records; by name only the target
// objects, the mode, the reached state and the tolerance are reached.
#pragma once

#include <cstdint>
#include <numbers>
#include <string>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXGameObject;

enum class TXRotationBehaviourMode : uint8_t { rbmNone, rbmLoop, rbmToDirection, rbmToPosition, rbmTargetObject };
ENGINE_ENUM_NAMES(TXRotationBehaviourMode, 5, "rbmNone", "rbmLoop", "rbmToDirection", "rbmToPosition",
                  "rbmTargetObject")

class TXRotationBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXRotationBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXRotationBehaviour)
  explicit TXRotationBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  float Speed = 0.005f;      // radians per second of frame time
  TVec3f UpVector{0, 0, 1};  // the axis, in the owner's parent frame
  // The owner's forward axis in its own frame, and its rest direction.
  TVec3f DirVector{0, 1, 0};
  // The largest total turn to each side (radians): Left where the target
  // lies counter-clockwise of the forward axis seen from UpVector.
  float LeftAngle = std::numbers::pi_v<float>;
  float RightAngle = std::numbers::pi_v<float>;
  TXRotationBehaviourMode Mode = TXRotationBehaviourMode::rbmNone;
  TVec3f TargetDir{0, 0, 0};  // rbmToDirection, in the owner's frame
  TVec3f TargetPos{0, 0, 0};  // rbmToPosition, in the world
  std::string ReachedEvent;   // the state run on ReachedObj
  float ReachedEpsilon = 0;   // degrees

  // Checked references: an object freed elsewhere reads as none. Only a
  // game object with a script id can be held.
  TXGameObject* TargetObj() const;
  void SetTargetObj(TXGameObject* object);
  TXGameObject* ReachedObj() const;
  void SetReachedObj(TXGameObject* object);

  // Mode by name, letter case ignored; any other text is rbmNone.
  void SetModeName(std::string_view name);

  // The turning settings (not the references, the state or the
  // tolerance), then the name.
  void Assign(const TPersistent* source) override;
  // The references are stored as unique id, player name and custom name,
  // and found again from the owner (FindRecordedGameObject).
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // Angles in degrees in the node. An absent "ReachedEpsilon" reads 0; a
  // reference whose three keys are all absent stays as it is.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // "TargetObj" and "ReachedObj" take and answer game-object script
  // handles (another handle sets none).
  ENGINE_PROPERTY_TABLE

  // One frame's turn of at most Speed x dt, never past the remaining angle
  // or a limit; then the reached state, when due.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  TXCheckedRef<TXGameObject> targetObj_;   // not owned
  TXCheckedRef<TXGameObject> reachedObj_;  // not owned
};

}  // namespace engine
