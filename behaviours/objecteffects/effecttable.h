// The table of object effect classes: each class's caption, hint and
// singleton answer in the order the classes register. A class takes its row
// with ENGINE_OBJECT_EFFECT_ROW; the registration
// (behaviours/behaviourclasses.h) walks the rows in order, so the classes
// register and unregister in this order whichever file defines them. A row
// whose class is not linked into the program is passed over.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "behaviours/core/behaviourtable.h"

namespace engine {

inline constexpr std::array<TXBehaviourRow, 7> ObjectEffectRows{{
    {"TXAlphaFadeAnimationEffect", "AlphaFadeAnimationEffect", "alpha fade animation using frame as lerp factor", true},
    {"TXZBufferEffect", "ZBufferEffect", "depth buffer functions", true},
    {"TXLifeColorEffect", "LifeColorEffect", "Life Color", true},
    {"TXSecMaterialEffect", "SecMaterialEffect", "Secondary Material Effect", true},
    {"TXRenderDeferredEffect", "RenderDeferredEffect", "Render Deferred Effect", true},
    {"TXTLFAnimationEffect", "TLFAnimationEffect", "TLF Animation Effect", true},
    {"TXAlphaFadeAroundEffect", "AlphaFadeAroundEffect", "Alpha Fade Around Effect", true},
}};
static_assert(ObjectEffectRows.size() == 7, "one row per registered object effect class");

// The row of a class name (exact), -1 when the table has none.
constexpr int ObjectEffectRowIndex(std::string_view className) {
  for (size_t i = 0; i < ObjectEffectRows.size(); ++i)
    if (ObjectEffectRows[i].ClassName == className) return int(i);
  return -1;
}

}  // namespace engine

// Inside an object effect class T: its class functions from its table row.
#define ENGINE_OBJECT_EFFECT_ROW(T)                                                              \
  static_assert(::engine::ObjectEffectRowIndex(#T) >= 0, #T " needs a row in ObjectEffectRows"); \
  static constexpr const ::engine::TXBehaviourRow& Row() {                                       \
    return ::engine::ObjectEffectRows[size_t(::engine::ObjectEffectRowIndex(#T))];               \
  }                                                                                              \
  static std::string ItemTypeCaption() { return std::string(Row().Caption); }                    \
  static std::string ItemTypeHint() { return std::string(Row().Hint); }                          \
  static bool IsSingletonItem() { return Row().Singleton; }
