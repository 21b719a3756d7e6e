// Registration of native routines with a check of their C++ signature
// against their declaration text.
//
// Compiled code hands over the arguments the declaration implies (see
// nativeshape.h) and the routine reads what its C++ signature implies; any
// difference passes garbage silently. BindNative therefore derives, at
// compile time, the argument classes of the C++ signature and compares
// them, at registration, with those of the parsed declaration. A mismatch
// registers nothing and reports both signatures.
//
//   extern "C" void ENGINE_SCRIPT_CALL NativeSubStr(TScriptString* result, TScriptStringRef source,
//                                                   int32_t index, int32_t count);
//   BindNative(unit, "function SubStr(const source: String; aIndex, aCount: Integer): String", &NativeSubStr);
//
// Argument classes: integers, Char and Boolean are Integer (32 bits at
// most); Float is a single; a String is its character pointer
// (TScriptStringRef); "var" parameters, arrays and records passed by value
// are addresses; a String, record or array result is a pointer to the
// caller's result variable, the routine's first parameter.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "script/compiler/unitscope.h"
#include "script/symbols/nativecall.h"
#include "script/symbols/nativeshape.h"
#include "script/symbols/scriptstring.h"

namespace engine {

namespace native_detail {

template <typename T>
constexpr TNativeSlot SlotOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, void>)
    return TNativeSlot::None;
  else if constexpr (std::is_same_v<U, float>)
    return TNativeSlot::Float;
  else if constexpr (std::is_same_v<U, TScriptStringRef>)
    return TNativeSlot::String;
  else if constexpr (std::is_pointer_v<U>)
    return TNativeSlot::Address;
  else if constexpr ((std::is_integral_v<U> || std::is_enum_v<U>)&&sizeof(U) <= 4)
    return TNativeSlot::Integer;
  else {
    static_assert(sizeof(U) == 0,
                  "a native takes integers up to 32 bits, bool, float, TScriptStringRef or pointers "
                  "(var parameters, records, hidden results); nothing larger, no C++ strings");
    return TNativeSlot::None;
  }
}

}  // namespace native_detail

// The argument classes of a C++ native signature (a compile-time type list).
template <typename R, typename... A>
TNativeShape NativeShapeOf(R (*)(A...)) {
  static_assert(!std::is_same_v<std::remove_cv_t<R>, TScriptString>,
                "a String result is written through a TScriptString* first parameter, never returned");
  static_assert(!std::is_same_v<R, double> && !std::is_same_v<R, long double>, "a Float result is a float");
  TNativeShape shape;
  shape.Result = native_detail::SlotOf<R>();
  shape.Arguments = {TNativeArgument{native_detail::SlotOf<A>(), 0, false}...};
  return shape;
}

// Compares and, when equal, keeps the function; otherwise removes and
// frees it and reports both shapes. Gives the function or none.
TDSFunction* AcceptNativeShape(TDSUnit& unit, TDSFunction* function, const TNativeShape& routine,
                               const std::string& declaration);

// Registers a native routine by its declaration text after checking the
// declaration against the routine's C++ signature.
template <typename R, typename... A>
TDSFunction* BindNative(TDSUnit& unit, const std::string& declaration, R (*routine)(A...)) {
  TDSFunction* f = unit.CreateFunction(declaration, reinterpret_cast<const void*>(routine));
  return AcceptNativeShape(unit, f, NativeShapeOf(routine), declaration);
}

}  // namespace engine
