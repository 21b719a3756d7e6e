// Finding what a native routine acts on, once for every family.
//
// Resolvers answer the engine object or none, never fault and never log.
// Each handle kind has one, under the script host's name for it:
//   CheckGameObjectHandle(h), CheckPlayerHandle(h), ResolveGroupHandle(h),
//   CheckStateMachineHandle(h), CheckTrackNodeHandle(h),
//   CheckAIRegionHandle(h), CheckDecalHandle(h), CheckLODActorHandle(h),
//   CheckQueriesHandle(h), CheckQueryHandle(h), CheckResultsHandle(h),
//   CheckResultHandle(h)
//   ResolveGuiHandle(h), ResolveLiveGuiHandle(h)   the GUI root, its layers
//                    (-4..-1) and the root's live controls
//   IsLiveObject(h)  any live object
//   ByHandle<T>(h)   an object-identity handle of class T (or derived), for
//                    the kinds a family defines itself (behaviours, regular
//                    expressions, tree nodes, sound objects)
// The owner of the running state machine (the My and Current forms):
//   MyGameObject(), CurrentGroup(), CurrentPlayer(), tested by
//   IsOwnerGameObject(), IsOwnerGroup(), IsOwnerPlayer()
// The project's parts: BoundProject(), GetProjectPlayers(),
//   GetQueryMachine(), FreeQueryMachine()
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
class TKRTBaseGuiControl;
class TKRTCollection;
class TXAIRegion;
class TXBaseControl;
class TXDecal;
class TXLODActor;
class TXMapGenerator;
class TXPFXCollection;
class TXProject;
class TXQueries;
class TXQuery;
class TXQueryMachine;
class TXResult;
class TXResults;
class TXStretchBrush;
class TXTrackNode;
}  // namespace engine

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Resolvers

// The owner of the running state machine when it is of that kind; none
// outside a run or for an owner of another kind.
TXGameObject* MyGameObject();
TXGroup* CurrentGroup();
TXPlayer* CurrentPlayer();
inline bool IsOwnerGameObject() { return MyGameObject() != nullptr; }
inline bool IsOwnerGroup() { return CurrentGroup() != nullptr; }
inline bool IsOwnerPlayer() { return CurrentPlayer() != nullptr; }

// An object-identity handle of class T (or derived): none for 0, a negative
// value, a freed object or another class.
template <class T>
T* ByHandle(int32_t handle) {
  return handle > 0 ? CheckScriptHandle<T>(handle) : nullptr;
}
// The object-identity kinds, one resolver each.
TXGameObject* CheckGameObjectHandle(int32_t handle);
TXPlayer* CheckPlayerHandle(int32_t handle);
TXStateMachine* CheckStateMachineHandle(int32_t handle);
TXTrackNode* CheckTrackNodeHandle(int32_t handle);
TXAIRegion* CheckAIRegionHandle(int32_t handle);
TXDecal* CheckDecalHandle(int32_t handle);
TXLODActor* CheckLODActorHandle(int32_t handle);
TXQueries* CheckQueriesHandle(int32_t handle);
TXQuery* CheckQueryHandle(int32_t handle);
TXResults* CheckResultsHandle(int32_t handle);
TXResult* CheckResultHandle(int32_t handle);
// A group handle (player and group place, bit 15 set in both halves)
// through the bound project's players: whatever group stands at that place.
TXGroup* ResolveGroupHandle(int32_t handle);
// The GUI root the GUI rows act on: the bound project's, else the one the
// script host was given; none without one.
TXBaseControl* ScriptGuiRoot();
// The loading screen the render tree keeps beside the root (none without a
// project): scripts build inside it, but no row frees, moves or reorders it.
const TKRTBaseSceneObject* GuiLoadingScreen();
// A GUI handle's object: 0 none; -4 the GUI root, -2, -3 and -1 its first,
// second and third layer, whatever their class; any other value a live GUI
// control of the root's (below it, or waiting in its removal list) or of
// the loading screen; the engine's other controls (overlays) and freed or
// parked controls do not resolve. The script host's CheckGuiHandle answers
// through it.
TObject* ResolveGuiHandle(int32_t handle);
// -4..-1: the root and its layers.
bool IsFixedGuiHandle(int32_t handle);
// The same as a GUI control; none for a fixed handle whose object is not
// one. With the root already found, the lookup skips finding it again.
TKRTBaseGuiControl* ResolveLiveGuiHandle(int32_t handle);
TKRTBaseGuiControl* ResolveLiveGuiHandle(TXBaseControl* root, int32_t handle);
inline bool IsLiveObject(int32_t handle) { return handle > 0 && FindScriptObject(handle) != nullptr; }
// A scene object's handle, 0 for none. Game objects carry theirs; any other
// scene object (a camera, the sound listener) gets one when a script first
// asks for it, withdrawn when the object is freed.
int32_t SceneObjectHandle(TKRTBaseSceneObject* object);

// The project bound to the host; none without one (tests bind players of
// their own).
TXProject* BoundProject();
// The players of the bound project (or of the players a test bound).
TXPlayers* GetProjectPlayers();
// The host's quest machine, made now when there is none: owned by the
// bound project (its frame clock steps the quest progress) and kept in the
// host's slot.
TXQueryMachine& GetQueryMachine();
// The host's quest machine; none before a row made it.
TXQueryMachine* ExistingQueryMachine();
// Frees (or detaches, during its runs) the host's quest machine.
void FreeQueryMachine();
// The player of that name (ASCII case ignored) among them; none.
TXPlayer* PlayerNamed(std::string_view name);
// The bound project's map generator and stretch brush; none without a
// project or where its role is not filled by the real class.
TXMapGenerator* BoundMapGenerator();
TXStretchBrush* BoundStretchBrush();

// The effect managers scripts reach: the bound project's resource
// collection, else the process's current one (none possible).
TXPFXCollection* ScriptPFXCollection();

// Withdraws the handles of what object owns and takes with it when freed:
// a scene object's children (game objects, GUI controls) down the tree, a
// game object's own machine, a player's groups, game objects and machines,
// a group's machine. The script host calls it for every object it holds
// until a run ends, so that all of them stop resolving at the free.
void WithdrawOwnedHandles(TObject& object);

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
  static Target* Find(int32_t handle) { return CheckGameObjectHandle(handle); }
};
struct GroupOwner {
  using Target = TXGroup;
  static Target* Mine() { return CurrentGroup(); }
  static Target* Find(int32_t handle) { return ResolveGroupHandle(handle); }
};
struct PlayerOwner {
  using Target = TXPlayer;
  static Target* Mine() { return CurrentPlayer(); }
  static Target* Find(int32_t handle) { return CheckPlayerHandle(handle); }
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
