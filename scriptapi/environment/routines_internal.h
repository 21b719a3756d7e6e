// The environment family's routines, seen only by the family's sources:
// the targets of each table, and Get/Set, which make the plain property
// rows from a member (a field, or a getter and a setter) of a target.
#pragma once

#include <functional>
#include <type_traits>

#include "scriptapi/environment/environment.h"
#include "scriptapi/frame/owners.h"

namespace engine {
class TXAir;
class TXCloudsBlock;
class TXColorTableInterface;
class TXLightPatterns;
class TXParticleCubeManager;
class TXSkyDome;
class TXWaterFields;
class TXWaterManager;
}  // namespace engine

namespace engine::scriptapi::environmentapi {

// ---------------------------------------------------------------------------
// Targets: none without the environment or the part.

TXAir* ScriptAir();
TXCloudsBlock* ScriptClouds();
TXSkyDome* ScriptSkyDome();
TXParticleCubeManager* ScriptParticleCubes();
TXColorTableInterface* ScriptColorTables();
// The bound project's map's.
TXWaterManager* ScriptWaterManager();
TXWaterFields* ScriptWaterFields();

// ---------------------------------------------------------------------------
// Plain property rows

// How a value crosses the script boundary: Booleans and the engine's
// narrow integers travel as Integer slots (a narrow property keeps the low
// bits of what a script passes); Floats as themselves.
template <class V>
using SlotOf = std::conditional_t<std::is_integral_v<V>, int32_t, V>;
template <class V>
using AnswerOf = std::conditional_t<std::is_same_v<V, bool>, bool, SlotOf<V>>;
template <class V>
V FromSlot(SlotOf<V> value) {
  if constexpr (std::is_same_v<V, bool>)
    return ArgBool(value);
  else
    return V(value);
}

// A field or a const getter of what Find answers; the default without it.
template <auto Find, auto Member>
auto Get() noexcept {
  using Target = std::remove_pointer_t<decltype(Find())>;
  using Value = AnswerOf<std::remove_cvref_t<std::invoke_result_t<decltype(Member), Target&>>>;
  return Act<Value>(Find(), [](Target& target) -> Value { return Value(std::invoke(Member, target)); });
}

// Stores into a field, or calls a setter, of what Find answers; nothing
// without it.
template <auto Find, auto Member, class V = typename MemberValue<decltype(Member)>::type>
void Set(SlotOf<V> value) noexcept {
  using Target = std::remove_pointer_t<decltype(Find())>;
  Act<void>(Find(), [&](Target& target) {
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>)
      (target.*Member)(FromSlot<V>(value));
    else
      target.*Member = FromSlot<V>(value);
  });
}

}  // namespace engine::scriptapi::environmentapi
