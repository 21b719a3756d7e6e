// Registration of native routines with a check of their C++ signature
// against their declaration text.
//
// Compiled code pushes the arguments the declaration implies and the
// routine (stdcall) pops what its C++ signature implies; any difference
// corrupts the stack silently. BindNative therefore derives, at compile
// time, the stack slots of the C++ signature and compares them, at
// registration, with the slots of the parsed declaration: the byte count
// and the class of every slot (integer, float, String, address). A
// mismatch registers nothing and reports both signatures. A routine
// without the stdcall convention does not compile.
//
//   extern "C" void ENGINE_SCRIPT_CALL NativeSubStr(TScriptString* result, TScriptStringRef source,
//                                                   int32_t index, int32_t count);
//   BindNative(unit, "function SubStr(const source: String; aIndex, aCount: Integer): String", &NativeSubStr);
//
// Slot rules (the native call convention): integers, Char and Boolean widen
// to one 32-bit slot; Float is a 4-byte single; a String is its character
// pointer (TScriptStringRef); "var" parameters and arrays pass an address;
// a String, class or array result is a pointer to the caller's result
// variable, pushed last, so it is the routine's first parameter.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "script/nativecall.h"
#include "script/scriptstring.h"
#include "script/unitscope.h"

namespace engine {

// The class of one 32-bit stack slot or of a result.
enum class TNativeSlot : uint8_t { None, Integer, Float, String, Address };
const char* NativeSlotName(TNativeSlot slot);

// What a declaration implies: the result's class (None for a procedure or
// a hidden result) and the argument slots in declaration order, a hidden
// result address first.
struct TNativeShape {
  TNativeSlot Result = TNativeSlot::None;
  std::vector<TNativeSlot> Slots;
  int StackBytes() const { return int(Slots.size()) * 4; }
  std::string Describe() const;
};

// The shape that compiled code expects of a function's routine.
TNativeShape NativeShapeOf(const TDSFunction& function);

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
                  "(var parameters, hidden results); nothing larger, no C++ strings");
    return TNativeSlot::None;
  }
}

}  // namespace native_detail

// The shape of a C++ native signature (a compile-time type list).
template <typename R, typename... A>
TNativeShape NativeShapeOf(R(ENGINE_SCRIPT_CALL*)(A...)) {
  static_assert(!std::is_same_v<std::remove_cv_t<R>, TScriptString>,
                "a String result is written through a TScriptString* first parameter, never returned");
  static_assert(!std::is_same_v<R, double> && !std::is_same_v<R, long double>, "a Float result is a float");
  TNativeShape shape;
  shape.Result = native_detail::SlotOf<R>();
  shape.Slots = {native_detail::SlotOf<A>()...};
  return shape;
}

// Compares and, when equal, keeps the function; otherwise removes and
// frees it and reports both shapes. Gives the function or none.
TDSFunction* AcceptNativeShape(TDSUnit& unit, TDSFunction* function, const TNativeShape& routine,
                               const std::string& declaration);

// Registers a native routine by its declaration text after checking the
// declaration against the routine's C++ signature.
template <typename R, typename... A>
TDSFunction* BindNative(TDSUnit& unit, const std::string& declaration, R(ENGINE_SCRIPT_CALL* routine)(A...)) {
  TDSFunction* f = unit.CreateFunction(declaration, reinterpret_cast<const void*>(routine));
  return AcceptNativeShape(unit, f, NativeShapeOf(routine), declaration);
}

}  // namespace engine
