// The table of behaviour classes: each class's caption, hint and singleton
// answer in the order the classes register. A class takes its row with
// ENGINE_BEHAVIOUR_ROW; the registration (behaviours/behaviourclasses.h)
// walks the rows in order, so classes register and unregister in this
// order whichever file defines them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {

struct TXBehaviourRow {
  std::string_view ClassName;
  std::string_view Caption;
  std::string_view Hint;
  bool Singleton;
};

// "Rool Behaviour" is the roll behaviour's hint as stored files and
// scripts know it. The throw behaviour answers as its parent, the
// physical fall.
inline constexpr std::array<TXBehaviourRow, 21> BehaviourRows{{
    {"TKRTBInertia", "Simple Inertia", "A simple translation and rotation inertia", true},
    {"TKRTMovement", "Movement controls", "Object movement path controls", true},
    {"TXRayCastBehaviour", "MultipleRayCast", "Multiple points raycast behaviour", true},
    {"TXRotationBehaviour", "RotationBehaviour", "Rotation behaviour", false},
    {"TXTiltBehaviour", "Tilt", "Tilt behaviour", true},
    {"TXProgressChildrenBehaviour", "TXProgressChildrenBehaviour", "TXProgressChildrenBehaviour Description", true},
    {"TXPhysicalFallBehaviour", "Physical fall", "Physical fall behaviour", true},
    {"TXTurnObjectBehaviour", "Turn object", "Turn object behaviour", true},
    {"TXTLFAnimationBehaviour", "TLFAnimationBehaviour", "TLFAnimationBehaviour", false},
    {"TXThrowBehaviour", "Physical fall", "Physical fall behaviour", true},
    {"TXTLFAnimationChildrenBehaviour", "TLFAnimationChildrenBehaviour", "TLFAnimationChildrenBehaviour", false},
    {"TXRollBehaviour", "RollBehaviour", "Rool Behaviour", true},
    {"TXThrowUpBehaviour", "TXThrowUpBehaviour", "TXThrowUpBehaviour", true},
    {"TXProgressStateMachineBehaviour", "TXProgressStateMachineBehaviour",
     "TXProgressStateMachineBehaviour Description", true},
    {"TXMiniMapPrimitiveBehaviour", "TXMiniMapPrimitiveBehaviour", "TXMiniMapPrimitiveBehaviour Description", true},
    {"TXConditionMachineBehaviour", "TXConditionMachineBehaviour", "TXConditionMachineBehaviour Description", false},
    {"TXMoveRotateWaveBehaviour", "MoveRotateWaveBehaviour", "Move Rotate Wave behaviour", false},
    {"TXDecalTransformBehaviour", "DecalTransformBehaviour", "Decal Transformation Behaviour", true},
    {"TXDecalChildrenBehaviour", "DecalChildrenBehaviour", "Decal Children Behaviour", true},
    {"TXDelayDestroyBehaviour", "DelayDestroyBehaviour", "Delay Destroy Behaviour", true},
    {"TXDelayDestroyListBehaviour", "DelayDestroyListBehaviour", "Delay DestroyList Behaviour", true},
}};
static_assert(BehaviourRows.size() == 21, "one row per registered behaviour class");

// The row of a class name (exact), -1 when the table has none.
constexpr int BehaviourRowIndex(std::string_view className) {
  for (size_t i = 0; i < BehaviourRows.size(); ++i)
    if (BehaviourRows[i].ClassName == className) return int(i);
  return -1;
}

}  // namespace engine

// Inside a behaviour class T: its class functions from its table row.
#define ENGINE_BEHAVIOUR_ROW(T)                                                            \
  static_assert(::engine::BehaviourRowIndex(#T) >= 0, #T " needs a row in BehaviourRows"); \
  static constexpr const ::engine::TXBehaviourRow& Row() {                                 \
    return ::engine::BehaviourRows[size_t(::engine::BehaviourRowIndex(#T))];               \
  }                                                                                        \
  static std::string ItemTypeCaption() { return std::string(Row().Caption); }              \
  static std::string ItemTypeHint() { return std::string(Row().Hint); }                    \
  static bool IsSingletonItem() { return Row().Singleton; }
