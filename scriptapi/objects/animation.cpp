// How a game object is drawn and animated, from scripts: the animation its
// own state plays, the current frame and play mode, the actor variant and
// material it shows, its animation controller's cycles, mode and enabled
// flag, and the frame interval of the library actor it shows.
//
// The object's animation state lives in its proxy actor; the proxy's
// setters also write the shared library actor while that actor holds this
// proxy's state. The library actor's Interval is shared by every object
// that shows it.
//
// Sections: names and modes | routines | rows
#include "content/animations/animation.h"
#include "base/files/gametypes.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_animation {
namespace {

using enum TActorAnimationMode;

// ---------------------------------------------------------------------------
// Names and modes

// "aamNone" also without an object.
void ModeName(TScriptString* result, TXGameObject* o) {
  Text(result, [&] { return std::string(EnumToName(o ? o->GetAnimationMode() : aamNone)); });
}
void MyModeName(TScriptString* result) { ModeName(result, MyGameObject()); }
void ModeNameByHandle(TScriptString* result, int32_t handle) { ModeName(result, CheckGameObjectHandle(handle)); }
// Value names without regard to case; an unknown one stops the animation.
void SetMode(TXGameObject& o, TScriptStringRef name) { o.SetAnimationMode(EnumFromName(name.view(), aamNone)); }

// ---------------------------------------------------------------------------
// Routines

std::string AnimationName(TXGameObject& o) { return o.GetAnimationName(); }
int32_t CurrentFrame(TXGameObject& o) { return o.GetCurrentFrame(); }
void SetCurrentFrame(TXGameObject& o, int32_t frame) { o.SetCurrentFrame(frame); }

std::string ActorName(TXGameObject& o) { return o.GetActorName(); }
void SetActorName(TXGameObject& o, TScriptStringRef name) { o.SetActorName(name.str()); }

// Without a material library the object shows no named material.
bool HasMaterials(const TXGameObject& o) { return o.ProxyActor()->GetMaterialLibrary() != nullptr; }
std::string MaterialName(TXGameObject& o) { return HasMaterials(o) ? o.GetMaterialName() : std::string(); }
void SetMaterialName(TXGameObject& o, TScriptStringRef name) {
  if (HasMaterials(o)) o.SetMaterialName(name.str());
}

std::string CyclesName(TXGameObject& o) { return o.AnimationController().GetAnimationCyclesName(); }
std::string CyclesMode(TXGameObject& o) { return std::string(EnumToName(o.AnimationController().GetMode())); }
// acmPlayOnce and acmLoop also loop each animation, acmNone stops it.
void SetCyclesMode(TXGameObject& o, TScriptStringRef name) {
  o.AnimationController().SetMode(EnumFromName(name.view(), TXAnimationCyclesMode::acmNone));
}
bool ControllerEnabled(TXGameObject& o) { return o.AnimationController().GetEnabled(); }
void SetControllerEnabled(TXGameObject& o, int32_t enabled) { o.AnimationController().SetEnabled(ArgBool(enabled)); }

// The library actor is shared: every object showing it changes.
int32_t Interval(TXGameObject& o) { return o.GetLODActor() ? o.GetLODActor()->Interval : 0; }
void SetInterval(TXGameObject& o, int32_t interval) {
  if (TXLODActor* actor = o.GetLODActor()) actor->Interval = interval;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

const auto kRows = Places<go_order::Animation + 1>({
    Row<&Pair<&AnimationName>::My>("function GetGameObjectMyFrameAnimationName(): String"),
    Row<&Pair<&AnimationName>::ByHandle>("function GetGameObjectFrameAnimationNameByHandle(GOHandle: Integer): String",
                                         kObject),
    Row<&Pair<&CurrentFrame>::My>("function GetGameObjectMyCurrentFrame(): Integer"),
    Row<&Pair<&CurrentFrame>::ByHandle>("function GetGameObjectCurrentFrameByHandle(GOHandle: Integer): Integer",
                                        kObject),
    Row<&Pair<&SetCurrentFrame>::My>("procedure SetGameObjectMyCurrentFrame(CurrentFrame: Integer)"),
    Row<&Pair<&SetCurrentFrame>::ByHandle>(
        "procedure SetGameObjectCurrentFrameByHandle(GOHandle: Integer; CurrentFrame: Integer)", kObject),
    Row<&MyModeName>("function GetGameObjectMyAnimationMode(): String"),
    Row<&ModeNameByHandle>("function GetGameObjectAnimationModeByHandle(GOHandle: Integer): String",
                           HandleArgText(THandleKind::GameObject, "aamNone")),
    Row<&Pair<&SetMode>::My>("procedure SetGameObjectMyAnimationMode(const AnimationMode: String)"),
    Row<&Pair<&SetMode>::ByHandle>(
        "procedure SetGameObjectAnimationModeByHandle(GOHandle: Integer; const AnimationMode: String)", kObject),
    Row<&Pair<&ActorName>::My>("function GameObjectGetMyActorName(): String"),
    Row<&Pair<&ActorName>::ByHandle>("function GameObjectGetActorNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetActorName>::My>("procedure SetGameObjectMyActorName(const ActorName: String)"),
    Row<&Pair<&SetActorName>::ByHandle>(
        "procedure SetGameObjectActorNameByHandle(GOHandle: Integer; const ActorName: String)", kObject),
    Row<&Pair<&MaterialName>::My>("function GetGameObjectMyMaterialName(): String"),
    Row<&Pair<&MaterialName>::ByHandle>("function GetGameObjectMaterialNameByHandle(GOHandle: Integer): String",
                                        kObject),
    Row<&Pair<&SetMaterialName>::My>("procedure SetGameObjectMyMaterialName(const MaterialName: String)"),
    Row<&Pair<&SetMaterialName>::ByHandle>(
        "procedure SetGameObjectMaterialNameByHandle(GOHandle: Integer; const MaterialName: String)", kObject),
    Row<&Pair<&CyclesName>::My>("function GetGameObjectMyAnimationCycleName(): String"),
    Row<&Pair<&CyclesName>::ByHandle>("function GetGameObjectAnimationCycleNameByHandle(GOHandle: Integer): String",
                                      kObject),
    Row<&Pair<&CyclesMode>::My>("function GetGameObjectMyAnimationCyclesMode(): String"),
    Row<&Pair<&CyclesMode>::ByHandle>("function GetGameObjectAnimationCyclesModeByHandle(GOHandle: Integer): String",
                                      kObject),
    Row<&Pair<&SetCyclesMode>::My>("procedure SetGameObjectMyAnimationCyclesMode(const AnimationCyclesMode: String)"),
    Row<&Pair<&SetCyclesMode>::ByHandle>("procedure SetGameObjectAnimationCyclesModeByHandle(GOHandle: Integer; const "
                                         "AnimationCyclesMode: String)",
                                         kObject),
    Row<&Pair<&ControllerEnabled>::My>("function GetGameObjectMyAnimationControlerEnabled(): Boolean"),
    Row<&Pair<&ControllerEnabled>::ByHandle>(
        "function GetGameObjectAnimationControlerEnabledByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&SetControllerEnabled>::My>("procedure SetGameObjectMyAnimationControlerEnabled(Enabled: Boolean)"),
    Row<&Pair<&SetControllerEnabled>::ByHandle>(
        "procedure SetGameObjectAnimationControlerEnabledByHandle(GOHandle: Integer; Enabled: Boolean)", kObject),
    Row<&Pair<&Interval>::My>("function GetGameObjectMyInterval(): Integer"),
    Row<&Pair<&SetInterval>::My>("procedure SetGameObjectMyInterval(Interval: Integer)"),
});
static_assert(std::size(kRows) == 30, "the animation topic has 30 members");

}  // namespace
}  // namespace objects_animation

TApiTable GameObjectAnimationRows() { return objects_animation::kRows; }

}  // namespace engine::scriptapi
