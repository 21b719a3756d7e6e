// Finding what a native routine acts on, once for every family.
//
// Resolvers answer the engine object or none, never fault and never log:
//   MyGameObject()   the owner of the running state machine when that is a
//                    game object (the My forms)
//   CurrentGroup(), CurrentPlayer()   the same for groups and players
//   ByHandle<T>(h)   an object-identity handle of class T (or derived)
//   ByGroup(h)       a group handle through the bound project's players
//   ByPlayer(h)      a player's handle
//   ByGui(h)         the GUI root and its layers (-4..-1), else a control
//   IsLiveObject(h)  any live object
//
// Act() and ActText() run a routine's body on a resolved target inside the
// native guard and answer the row's default when the target is missing or
// the body throws; Twins<Owner, Body> makes both forms of a pair (the My or
// Current form and the ByHandle form) from one body. A routine therefore
// states only what it does:
//
//   float PositionX(TXGameObject& o) { return o.Position().X(); }
//   using PositionXForms = Twins<GameObjectOwner, &PositionX>;
//   Row<&PositionXForms::My>(..., "function GetGameObjectMyPositionX(): Float"),
//   Row<&PositionXForms::ByHandle>(..., "function GetGameObjectPositionXByHandle(GOHandle: Integer): Float",
//                                 HandleArg(THandleKind::GameObject)),
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TKRTCollection;
class TXMapGenerator;
class TXPFXCollection;
class TXProject;
class TXStretchBrush;
}  // namespace engine

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Resolvers

TXGameObject* MyGameObject();
TXGroup* CurrentGroup();
TXPlayer* CurrentPlayer();

template <class T>
T* ByHandle(int32_t handle) {
  return handle > 0 ? CheckScriptHandle<T>(handle) : nullptr;
}
TXGroup* ByGroup(int32_t handle);
inline TXPlayer* ByPlayer(int32_t handle) { return ByHandle<TXPlayer>(handle); }
// The fixed controls for -4..-1 while a GUI root is set; other values name
// no element until the GUI registers its controls with handles.
TObject* ByGui(int32_t handle);
inline bool IsLiveObject(int32_t handle) { return handle > 0 && FindScriptObject(handle) != nullptr; }
// A scene object's handle, 0 for none. Game objects carry theirs; any other
// scene object (a camera, the sound listener) gets one when a script first
// asks for it, withdrawn when the object is freed.
int32_t SceneObjectHandle(TKRTBaseSceneObject* object);

// The project bound to the host; none without one (tests bind players of
// their own).
TXProject* BoundProject();
// The players of the bound project (or of the players a test bound).
TXPlayers* BoundPlayers();
// The player of that name (ASCII case ignored) among them; none.
TXPlayer* PlayerNamed(std::string_view name);
// The bound project's map generator and stretch brush; none without a
// project or where its role is not filled by the real class.
TXMapGenerator* BoundMapGenerator();
TXStretchBrush* BoundStretchBrush();

// The effect managers scripts reach: the bound project's resource
// collection, else the process's current one (none possible).
TXPFXCollection* ScriptPFXCollection();

// Takes the behaviour or effect at index out of its collection and
// withdraws its handle (an effect also leaves its manager). While a state
// runs the item may be what runs it (a lightning's point state), or the
// collection may be stepping through it: it is then kept until the
// players' next frame (or its game object's end) instead of freed under
// the running code. ReleaseAllItems empties the collection so, last first.
void ReleaseItem(TKRTCollection& items, int index);
void ReleaseAllItems(TKRTCollection& items);

// A variable count that a script asks of a machine: negative empties the
// list; above kMaxScriptVarsCount nothing changes (one log line).
inline constexpr int32_t kMaxScriptVarsCount = 65536;
void SetScriptVarsCount(TXStateMachine& machine, int32_t count);

// ---------------------------------------------------------------------------
// Defaults

// A routine's answer when it fails: 0, False, 0.0, or the row's stated
// value (an Integer, a Float such as 1.0, or True for 1).
template <class R>
R Fallback(int32_t stated = 0) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_arithmetic_v<R>)
    return R(stated);
  else
    return R{};
}

// Zeroes the targets of var parameters (pointers among args).
template <class A>
void ZeroVar(A arg) {
  if constexpr (std::is_pointer_v<A>)
    if (arg) *arg = std::remove_pointer_t<A>{};
}
template <class... A>
void ZeroVars(A... args) {
  (ZeroVar(args), ...);
}

// Runs body(*target) when target is found; the default otherwise, and when
// the body throws.
template <class R, class T, class F>
R Act(T* target, F&& body, int32_t stated = 0) noexcept {
  if (!target) return Fallback<R>(stated);
  try {
    return body(*target);
  } catch (const std::exception& e) {
    ReportNativeFault("script API", e.what());
  } catch (...) {
    ReportNativeFault("script API", "unknown exception");
  }
  return Fallback<R>(stated);
}

// For String results: *result := body(), or the empty string when the
// body throws (never the caller's old value).
template <class F>
void Text(TScriptString* result, F&& body) noexcept {
  if (!result) return;
  try {
    *result = TScriptString(body());
    return;
  } catch (const std::exception& e) {
    ReportNativeFault("script API", e.what());
  } catch (...) {
    ReportNativeFault("script API", "unknown exception");
  }
  *result = TScriptString();
}

// *result := body(*target), or the empty string when the target is missing.
template <class T, class F>
void ActText(TScriptString* result, T* target, F&& body) noexcept {
  if (!target) {
    if (result) *result = TScriptString();
    return;
  }
  Text(result, [&] { return body(*target); });
}

// ---------------------------------------------------------------------------
// Owners: how each pair finds its object

struct GameObjectOwner {
  using Target = TXGameObject;
  static Target* Mine() { return MyGameObject(); }
  static Target* Find(int32_t handle) { return ByHandle<TXGameObject>(handle); }
};
struct GroupOwner {
  using Target = TXGroup;
  static Target* Mine() { return CurrentGroup(); }
  static Target* Find(int32_t handle) { return ByGroup(handle); }
};
struct PlayerOwner {
  using Target = TXPlayer;
  static Target* Mine() { return CurrentPlayer(); }
  static Target* Find(int32_t handle) { return ByPlayer(handle); }
};

// Both forms of a pair from one body R(Target&, A...); a body giving
// std::string makes String routines. Fail is the stated default, Vars what
// a failed call does to the var parameters.
template <class Owner, auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left,
          class Signature = decltype(Body)>
struct Twins;

template <class Owner, auto Body, int32_t Fail, TVarsOnFailure Vars, class R, class T, class... A>
struct Twins<Owner, Body, Fail, Vars, R (*)(T&, A...)> {
  static R Run(typename Owner::Target* target, A... args) noexcept {
    if (!target && Vars == TVarsOnFailure::Zeroed) ZeroVars(args...);
    return Act<R>(
        target, [&](T& t) { return Body(t, args...); }, Fail);
  }
  static R My(A... args) noexcept { return Run(Owner::Mine(), args...); }
  static R ByHandle(int32_t handle, A... args) noexcept { return Run(Owner::Find(handle), args...); }
};

template <class Owner, auto Body, int32_t Fail, TVarsOnFailure Vars, class T, class... A>
struct Twins<Owner, Body, Fail, Vars, std::string (*)(T&, A...)> {
  static void Run(TScriptString* result, typename Owner::Target* target, A... args) noexcept {
    if (!target && Vars == TVarsOnFailure::Zeroed) ZeroVars(args...);
    ActText(result, target, [&](T& t) { return Body(t, args...); });
  }
  static void My(TScriptString* result, A... args) noexcept { Run(result, Owner::Mine(), args...); }
  static void ByHandle(TScriptString* result, int32_t handle, A... args) noexcept {
    Run(result, Owner::Find(handle), args...);
  }
};

}  // namespace engine::scriptapi
