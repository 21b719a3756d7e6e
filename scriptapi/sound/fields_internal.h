// Rows of the sound family that only read or write one value of their
// target, made from the member itself:
//
//   Row<&Get<&TXAmbientThreadItem::Priority>>(" function GetSndAmbientThreadPriority(Thread: Integer): Integer",
//                                              ...),
//   Row<&Set<&TXAmbientThreadItem::SetPriority>>(
//       "procedure SetSndAmbientThreadPriority(Value: Integer; Thread: Integer)", ...),
//
// Set takes the value first and the handle last, SetFirst the other way
// round. The target is found by the handle's class: an ambient thread, a
// thread's sound, an emitter, or an emitter's source (a member of the
// source is reached through the emitter's handle).
#pragma once

#include <cstdint>
#include <type_traits>

#include "scriptapi/frame/owners.h"
#include "sound/core/soundemitter.h"

namespace engine::scriptapi {

template <class T>
struct Target {
  static T* Find(int32_t handle) { return ByHandle<T>(handle); }
};
template <>
struct Target<TKRTBaseSoundSource> {
  static TKRTBaseSoundSource* Find(int32_t handle) {
    auto* emitter = ByHandle<TKRTBSoundEmitter>(handle);
    return emitter ? &emitter->Source() : nullptr;
  }
};

// body(target) on the handle's target of class T; the default otherwise.
template <class T, class R = void, class F>
R On(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  return Act<R>(Target<T>::Find(handle), std::forward<F>(body), stated);
}

template <class M>
struct Member;
template <class C, class R>
struct Member<R (C::*)() const> {
  using Class = C;
  using Value = std::decay_t<R>;
};
template <class C, class V>
struct Member<void (C::*)(V)> {
  using Class = C;
  using Value = std::decay_t<V>;
};

// Booleans arrive in a full slot.
template <class V>
using ScriptArg = std::conditional_t<std::is_same_v<V, bool>, int32_t, V>;
template <class V>
V FromScript(ScriptArg<V> value) {
  if constexpr (std::is_same_v<V, bool>)
    return ArgBool(value);
  else
    return value;
}

template <auto Getter, class M = Member<decltype(Getter)>>
typename M::Value Get(int32_t handle) noexcept {
  return On<typename M::Class, typename M::Value>(handle, [](typename M::Class& t) { return (t.*Getter)(); });
}

template <auto Setter, class M = Member<decltype(Setter)>>
void Set(ScriptArg<typename M::Value> value, int32_t handle) noexcept {
  On<typename M::Class>(handle, [&](typename M::Class& t) { (t.*Setter)(FromScript<typename M::Value>(value)); });
}

template <auto Setter, class M = Member<decltype(Setter)>>
void SetFirst(int32_t handle, ScriptArg<typename M::Value> value) noexcept {
  Set<Setter>(value, handle);
}

}  // namespace engine::scriptapi
