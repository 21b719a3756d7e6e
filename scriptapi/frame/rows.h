// One row of the script API: a native routine, the declaration text scripts
// call it by, and what it answers when its target cannot be found. A family
// is a set of tables of rows; each table fills a block of the family's
// places, its rows taking them in the order they are written. Registration,
// the name checks, the failure sweep and the benches read nothing else.
//
//   const auto kRows = Places<player_order::Players + 1>({
//       Row<&IsPlayerByHandle>("function IsPlayerByHandle(PlHandle: Integer): Boolean",
//                              HandleArg(THandleKind::Player)),
//       ...
//   });
//
// The declaration text is the one script writers read, kept exactly as
// written (blanks, letter case, trailing "; stdcall" and all).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "script/nativebind.h"

namespace engine::scriptapi {

// What a routine's handle parameter names, and so how it is resolved.
enum class THandleKind : uint8_t {
  None,
  GameObject,    // a TXGameObject's id
  Player,        // a TXPlayer's id
  Group,         // player and group index, bit 15 set in both halves
  Gui,           // -4 the GUI root, -2/-3/-1 its layers, else a control's id
  StateMachine,  // a TXStateMachine's id
  TrackNode,
  AIRegion,
  Decal,
  LODActor,
  Query,          // the quest machine's queries, query, results and result
  LiveObject,     // any live object
  RegExpr,        // a regular expression made by RegExprCreate
  SceneObject,    // any scene object: game objects, cameras, the sound listener
  SoundEmitter,   // a sound emitter an object carries
  AmbientThread,  // a thread of the map's ambient sound
  ThreadSound,    // a sound of an ambient thread
  ParserNode,     // a node of a structured tree (scriptapi/parser)
  Profiler,       // a section of the program's profiler (scriptapi/editor)
  Behaviour,      // a behaviour or effect item of a scene object (scriptapi/behaviours)
};
const char* HandleKindName(THandleKind kind);

// What a failed call leaves in its var parameters: as they were, zeroes,
// -1 in each, or values of the row's own (which its tests check).
enum class TVarsOnFailure : uint8_t { Left, Zeroed, Stated, MinusOne };

// The failure contract of a row.
struct TApiFailure {
  THandleKind Handle = THandleKind::None;  // kind of the handle parameter
  int8_t HandleArgument = 0;               // its place among the declared parameters
  int32_t IntegerResult = 0;               // the result on failure: 0 or the stated value (1 is 1.0 or True)
  TVarsOnFailure Vars = TVarsOnFailure::Left;
  const char* TextResult = "";  // a String result on failure
  float FloatResult = 0;        // a Float result on failure other than IntegerResult (when not 0)
};

// A row whose parameter number `argument` is a handle of that kind.
constexpr TApiFailure HandleArg(THandleKind kind, int8_t argument = 0) { return {kind, argument, 0, {}, ""}; }
constexpr TApiFailure HandleArg(THandleKind kind, int32_t failResult, TVarsOnFailure vars, int8_t argument = 0) {
  return {kind, argument, failResult, vars, ""};
}
// A row whose Float result on failure is value (3.4e38: no distance).
constexpr TApiFailure HandleArgFloat(THandleKind kind, float value, int8_t argument = 0) {
  return {kind, argument, 0, TVarsOnFailure::Left, "", value};
}
// A row whose String result on failure is text.
constexpr TApiFailure HandleArgText(THandleKind kind, const char* text, int8_t argument = 0) {
  return {kind, argument, 0, TVarsOnFailure::Left, text};
}

namespace detail {
struct RowMaker;
}

// A row is made only by Row<> (below), so its routine is always the guarded
// entry: compiled script frames carry no unwind information, and an
// exception that left a native would end the process.
class TApiRow {
 public:
  int16_t Order = 0;                  // place in the family's registration, from 1 (set by Places)
  const char* Declaration = nullptr;  // the text scripts see
  const void* Routine = nullptr;      // the native entry point, always guarded
  TNativeShape (*Shape)() = nullptr;  // the routine's argument classes, checked at registration
  TApiFailure Failure;

 private:
  friend struct detail::RowMaker;
  TApiRow(int16_t order, const char* declaration, const void* routine, TNativeShape (*shape)(), TApiFailure failure)
      : Order(order), Declaration(declaration), Routine(routine), Shape(shape), Failure(failure) {}
};

namespace detail {
template <auto Routine>
TNativeShape ShapeOfRoutine() {
  return NativeShapeOf(Routine);
}

// What a routine answers when its body throws: the row's failure result;
// a String result (the first parameter's slot) gets the row's failure text.
template <class R, class... A>
R ThrownResult(const TApiFailure& failure, A... args) noexcept {
  if constexpr (std::is_void_v<R> && sizeof...(A) > 0) {
    if constexpr (std::is_same_v<std::tuple_element_t<0, std::tuple<A...>>, TScriptString*>) {
      TScriptString* result = std::get<0>(std::tuple<A...>(args...));
      if (result) *result = TScriptString(failure.TextResult ? failure.TextResult : "");
    }
  }
  if constexpr (std::is_same_v<R, float>)
    return failure.FloatResult != 0 ? failure.FloatResult : float(failure.IntegerResult);
  else if constexpr (std::is_arithmetic_v<R>)
    return R(failure.IntegerResult);
  else if constexpr (!std::is_void_v<R>)
    return R{};
}

// The entry a row registers: its routine run inside the frame's guard. A
// routine declared noexcept keeps its own promise and is called as it is;
// any other has every exception caught here, reported, and the row's
// failure result given instead. Either way the entry cannot throw.
template <auto Routine, class Signature = decltype(Routine)>
struct Guarded {
  static_assert(sizeof(Signature) == 0, "a row's routine is a plain function");
};
template <auto Routine, class R, class... A, bool Nothrow>
struct Guarded<Routine, R (*)(A...) noexcept(Nothrow)> {
  static inline TApiFailure Failure;  // the row's, set when the row is made
  static R Call(A... args) noexcept {
    if constexpr (Nothrow) {
      return Routine(args...);
    } else {
      try {
        return Routine(args...);
      } catch (const std::exception& e) {
        ReportNativeFault("script API", e.what());
      } catch (...) {
        ReportNativeFault("script API", "unknown exception");
      }
      return ThrownResult<R>(Failure, args...);
    }
  }
};

template <class F>
struct IsNothrowEntry : std::false_type {};
template <class R, class... A>
struct IsNothrowEntry<R (*)(A...) noexcept> : std::true_type {};

struct RowMaker {
  template <auto Routine>
  static TApiRow Make(const char* declaration, TApiFailure failure) {
    using Guard = Guarded<Routine>;
    static_assert(IsNothrowEntry<decltype(&Guard::Call)>::value, "a row's entry lets no exception out");
    Guard::Failure = failure;
    return TApiRow(0, declaration, reinterpret_cast<const void*>(&Guard::Call), &ShapeOfRoutine<&Guard::Call>, failure);
  }
};
}  // namespace detail

// The row of a routine: registered under declaration, its entry the
// routine inside the frame's guard; its place is the one its table gives.
template <auto Routine>
TApiRow Row(const char* declaration, TApiFailure failure = {}) {
  return detail::RowMaker::Make<Routine>(declaration, failure);
}

// A table of rows that fill the family's places First, First + 1, ... in
// the order they are written.
template <int16_t First, size_t N>
std::array<TApiRow, N> Places(TApiRow (&&rows)[N]) {
  static_assert(First >= 1 && First + N - 1 <= INT16_MAX, "a table's places lie in 1..32767");
  std::array<TApiRow, N> table = std::to_array(std::move(rows));
  for (size_t i = 0; i < N; ++i) table[i].Order = int16_t(First + int16_t(i));
  return table;
}

using TApiTable = std::span<const TApiRow>;

// Raw values of Boolean and Char arguments: the low byte of the slot.
inline bool ArgBool(int32_t slot) { return (slot & 0xFF) != 0; }
inline char ArgChar(int32_t slot) { return char(slot & 0xFF); }

// How a value crosses the script boundary: a Boolean arrives as an
// Integer slot.
template <class V>
using ArgOf = std::conditional_t<std::is_same_v<V, bool>, int32_t, V>;
template <class V>
V FromArg(ArgOf<V> value) {
  if constexpr (std::is_same_v<V, bool>)
    return ArgBool(value);
  else
    return value;
}

// The value type a data member stores or a one-argument setter takes, for
// rows made from a pointer to either.
template <class M>
struct MemberValue;
template <class T, class V>
struct MemberValue<V T::*> {
  using type = V;
};
template <class T, class R, class A>
struct MemberValue<R (T::*)(A)> {
  using type = std::remove_cvref_t<A>;
};

}  // namespace engine::scriptapi
