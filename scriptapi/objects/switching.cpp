// Animation switching from scripts: frame animations of the object's
// library actor by name, the main, tree and feedback cycles of its
// animation controller (each also in a Default form and under a blend
// window of its own), the controller's cycles list and names, the state it
// runs when feedback cycles end, and its state set.
//
// A switch takes the length of the blend it starts from the proxy's blend
// window (BlendFrames at least, BlendFramesMax at most). The Blend forms
// put the window they are given in place for the one switch and then give
// the object its own window back.
//
// Sections: switches | cycles list and names | state set | rows
#include "content/animations/animation.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobjectsite.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_switching {
namespace {

// ---------------------------------------------------------------------------
// Switches

// True: a random cycle or frame; False: the first.
TXAnimationControllerSwitchAnimation Choice(int32_t flag) {
  // Gives only these two values. The third one in use, acsaDefault, can't be asked for with a
  // flag, which is why the Default forms exist.
  return ArgBool(flag) ? TXAnimationControllerSwitchAnimation::acsaRandom
                       : TXAnimationControllerSwitchAnimation::acsaFirst;
}

// Runs a switch while the proxy's blend window is [least, most].
template <class F>
void InWindow(TXGameObject& o, int32_t least, int32_t most, F&& change) {
  // The proxy actor must exist, as it is dereferenced without a test. The reference is held until
  // the window is put back, so the switch that runs in between must not destroy the proxy.
  TXLODProxyActor& proxy = *o.ProxyActor();
  // Both of the object's own values are read before either is overwritten.
  const int32_t ownLeast = proxy.BlendFrames, ownMost = proxy.BlendFramesMax;
  // The two limits are stored as the script gave them; nothing here checks their range or that
  // least is not above most.
  proxy.BlendFrames = least;
  proxy.BlendFramesMax = most;
  // Puts the window back in a destructor, so it happens on every way out of the function, an
  // exception from the switch included. With an own window of 4 to 8 and a call that gives 10 to
  // 20, the switch sees 10 to 20 and the object has 4 to 8 again afterwards. Without it, later
  // plain switches would go on using the window of this one call.
  struct Restore {
    TXLODProxyActor& proxy;
    int32_t least, most;
    ~Restore() {
      proxy.BlendFrames = least;
      proxy.BlendFramesMax = most;
    }
  } restore{proxy, ownLeast, ownMost};
  // Must run while restore is alive, that is, inside this function. A switch that read the window
  // later, after the return, would find the object's own values.
  change();
}

// The animation starts at once: a running blend ends first; with
// randomOffset the start moves by the controller's random draw.
void SetFrameAnimation(TXGameObject& o, TScriptStringRef name, int32_t randomOffset) {
  // The name is looked up on the object, and the index is passed on without a test, so an unknown
  // name reaches the switch as -1.
  const int32_t index = o.IndexOfAnimation(name.view());
  // Has to come before the switch, or the new animation would begin with the old blend still
  // running. It happens for an unknown name too, since the index is not tested.
  o.ProxyActor()->ApplyPendingAnimation();
  o.SwitchToAnimationIndex(index, ArgBool(randomOffset), false);
}
// Only the feedback animation's index (-1 for an unknown name).
void SetFBFrameAnimation(TXGameObject& o, TScriptStringRef name, int32_t) {
  // The unnamed argument is the RandomOffsetFrameAnimation of the script declaration. It has no
  // effect here, but it must keep its place so that the wrapper's parameters match the declared
  // ones.
  o.AnimationController().SetFBFrameAnimation(o.IndexOfAnimation(name.view()));
}
void SwitchToFrameAnimation(TXGameObject& o, TScriptStringRef name, int32_t randomOffset) {
  // Goes to the controller by name, where SetFrameAnimation goes to the object by index. The last
  // argument is the smooth flag, fixed to true here; the Blend form below lets the script choose
  // it. The blend uses the proxy's window as it stands.
  o.AnimationController().SwitchToFrameAnimation(name.view(), ArgBool(randomOffset), true);
}
void SwitchToFrameAnimationBlend(TXGameObject& o, TScriptStringRef name, int32_t randomFrame, int32_t smooth,
                                 int32_t least, int32_t most) {
  // The lambda captures by reference, which holds because InWindow calls it before returning and
  // doesn't keep it. The flags are converted inside, and randomFrame takes the place that
  // randomOffset has in the plain form.
  InWindow(o, least, most,
           [&] { o.AnimationController().SwitchToFrameAnimation(name.view(), ArgBool(randomFrame), ArgBool(smooth)); });
}

void Cycles(TXGameObject& o, std::string_view name, TXAnimationControllerSwitchAnimation cycles,
            TXAnimationControllerSwitchAnimation frame) {
  // Cycles, Tree and Feedback are the three places where this code calls the controller's cycle
  // switches. The plain, Default and Blend forms all end in one of them, so a change to how a
  // switch is made belongs here. The first choice picks the cycle of the named set, the second the
  // frame.
  o.AnimationController().SwitchToAnimationCycles(name, cycles, frame);
}
void Tree(TXGameObject& o, std::string_view name, TXAnimationControllerSwitchAnimation cycles,
          TXAnimationControllerSwitchAnimation frame, TXAnimationControllerSwitchAnimation fbCycles,
          TXAnimationControllerSwitchAnimation fbFrame) {
  // Takes two pairs of choices, the main cycles first and the feedback cycles after them. All four
  // have the same type, so the compiler won't notice if they are swapped.
  o.AnimationController().SwitchToTreeAnimationCycles(name, cycles, frame, fbCycles, fbFrame);
}
void Feedback(TXGameObject& o, std::string_view name, TXAnimationControllerSwitchAnimation cycles,
              TXAnimationControllerSwitchAnimation frame) {
  o.AnimationController().SwitchToFBAnimationCycles(name, cycles, frame);
}

void SwitchCycles(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame) {
  // Each flag is converted on its own: cycles True with frame False gives acsaRandom and
  // acsaFirst, a random cycle that starts at its first frame.
  Cycles(o, name.view(), Choice(cycles), Choice(frame));
}
void SwitchTree(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame, int32_t fbCycles,
                int32_t fbFrame) {
  // The flags keep the order of the script declaration: RandomCycles, RandomFrame, RandomFBCycles,
  // RandomFBFrame.
  Tree(o, name.view(), Choice(cycles), Choice(frame), Choice(fbCycles), Choice(fbFrame));
}
void SwitchFeedback(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame) {
  Feedback(o, name.view(), Choice(cycles), Choice(frame));
}
void CyclesDefault(TXGameObject& o, TScriptStringRef name) {
  // With acsaDefault the script makes no choice of cycle or frame and leaves both to the
  // controller. This is not the same as passing False twice, which asks for the first of each.
  Cycles(o, name.view(), TXAnimationControllerSwitchAnimation::acsaDefault,
         TXAnimationControllerSwitchAnimation::acsaDefault);
}
void TreeDefault(TXGameObject& o, TScriptStringRef name) {
  // All four choices, main and feedback, are left to the controller.
  Tree(o, name.view(), TXAnimationControllerSwitchAnimation::acsaDefault,
       TXAnimationControllerSwitchAnimation::acsaDefault, TXAnimationControllerSwitchAnimation::acsaDefault,
       TXAnimationControllerSwitchAnimation::acsaDefault);
}
void FeedbackDefault(TXGameObject& o, TScriptStringRef name) {
  Feedback(o, name.view(), TXAnimationControllerSwitchAnimation::acsaDefault,
           TXAnimationControllerSwitchAnimation::acsaDefault);
}
void CyclesBlend(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame, int32_t least, int32_t most) {
  // The Blend forms call the plain form inside the window, so the flags are converted in one place
  // and the two can't drift apart. The path is CyclesBlend, InWindow, SwitchCycles, Cycles and
  // then the controller.
  InWindow(o, least, most, [&] { SwitchCycles(o, name, cycles, frame); });
}
void FeedbackBlend(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame, int32_t least, int32_t most) {
  InWindow(o, least, most, [&] { SwitchFeedback(o, name, cycles, frame); });
}
void TreeBlend(TXGameObject& o, TScriptStringRef name, int32_t cycles, int32_t frame, int32_t fbCycles, int32_t fbFrame,
               int32_t least, int32_t most) {
  // The two window limits come last in the script's argument list but first in the call to
  // InWindow. As everything here is int32_t, a mix-up of limits and flags would still compile.
  InWindow(o, least, most, [&] { SwitchTree(o, name, cycles, frame, fbCycles, fbFrame); });
}
void CyclesBlendDefault(TXGameObject& o, TScriptStringRef name, int32_t least, int32_t most) {
  // Joins the two variations: the window comes from the script, the choice of cycle and frame from
  // the controller.
  InWindow(o, least, most, [&] { CyclesDefault(o, name); });
}
void FeedbackBlendDefault(TXGameObject& o, TScriptStringRef name, int32_t least, int32_t most) {
  InWindow(o, least, most, [&] { FeedbackDefault(o, name); });
}
void TreeBlendDefault(TXGameObject& o, TScriptStringRef name, int32_t least, int32_t most) {
  InWindow(o, least, most, [&] { TreeDefault(o, name); });
}

// ---------------------------------------------------------------------------
// Cycles list and names

TXAnimationCyclesList* ListOf(TXGameObject& o) { return o.AnimationController().AnimationCyclesList; }

// The list of that name in the animations library, else the library's
// default list; nothing without a library.
void SetCyclesList(TXGameObject& o, TScriptStringRef name) {
  // The library is reached through the site of the player that owns the object. When the site or
  // the library is missing, the function returns early and the controller keeps the list it had.
  IXGameObjectSite* site = GameObjectSiteOf(o.GetGamePlayer());
  TXAnimationsLibrary* library = site ? site->AnimationsLibrary() : nullptr;
  if (!library) return;
  TXAnimationCyclesList* list = library->FindList(name.view());
  // An unknown name doesn't keep the old list but replaces it with the default one. Only the
  // controller's list is set here; no switch is started, so a script that wants an animation from
  // the new list must ask for it separately.
  o.AnimationController().AnimationCyclesList = list ? list : library->GetDefaultList();
}
// The controller may have no list, so each function that reads it tests for that first; here the
// answer is then empty text.
std::string CyclesList(TXGameObject& o) { return ListOf(o) ? ListOf(o)->ListName : std::string(); }
int32_t CycleIndex(TXGameObject& o, TScriptStringRef name) {
  // The -1 for a missing list is the same value that the row below gives for a bad handle. 0 would
  // not do, as it could be read as the first index.
  return ListOf(o) ? ListOf(o)->IndexOfCycles(name.view()) : -1;
}
std::string CycleName(TXGameObject& o, int32_t index) {
  // Two things can be missing, the list and the cycles at that index, and both end in empty text.
  // The index itself is passed on unchecked.
  const TXAnimationCycles* cycles = ListOf(o) ? ListOf(o)->GetCycles(index) : nullptr;
  return cycles ? cycles->GetName() : std::string();
}
std::string DefaultCycles(TXGameObject& o) {
  // Reads the object's properties and not its controller, so the name is the configured one:
  // SetCyclesList and the switches above don't write it. Either the properties or their frame
  // animation part may be absent, and the result is then empty.
  const TXFrameAnimationProperty* fa = o.Properties() ? o.Properties()->FrameAnimationProperty() : nullptr;
  return fa ? fa->DefaultFrameAnimationCycles : std::string();
}
std::string FBCyclesName(TXGameObject& o) { return o.AnimationController().GetFBAnimationCyclesName(); }
// Judged by whether the controller has feedback cycles at the moment; the frame they have reached
// plays no part.
bool FeedbackPlays(TXGameObject& o) { return o.AnimationController().GetFBAnimationCycles() != nullptr; }
std::string FBEndState(TXGameObject& o) { return o.AnimationController().OnStateFBEndCyclesReached; }
void SetFBEndState(TXGameObject& o, TScriptStringRef state) {
  // Only stores the name. Whether the object has such a state is not tested here, and nothing runs
  // at this point.
  o.AnimationController().OnStateFBEndCyclesReached = state.str();
}

// ---------------------------------------------------------------------------
// State set: states 0 to 7 are the bits of States (0 the enabled bit);
// other values change nothing.

void IncludeState(TXGameObject& o, int32_t state) {
  // State 3 is the bit 1 << 3 = 8, so States of 5 become 13; including a state twice changes
  // nothing more. The range test matters because a shift by a negative count, or by 32 and more,
  // is undefined, and 1 << 8 would be cut to 0 by the cast.
  if (state >= 0 && state <= 7) o.AnimationController().States |= uint8_t(1u << state);
}
void ExcludeState(TXGameObject& o, int32_t state) {
  // The inverse mask clears one bit and leaves the others: for state 3 the cast gives 0xF7, so 13
  // becomes 5. Excluding a state that isn't set has no effect.
  if (state >= 0 && state <= 7) o.AnimationController().States &= uint8_t(~(1u << state));
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Short name for the usual two forms, on the script's own object and by handle, with the default
// failure settings. A row that needs another failure value has to write out Twins, as CycleIndex
// does.
template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

// The ByHandle rows add the handle as first argument and pass a failure description; the My rows
// have neither. CycleIndex is the exception in its failure value: -1 is given both to Twins and to
// HandleArg, and the two must stay equal so that a bad handle never looks like index 0. Booleans
// are declared for the scripts but arrive as int32_t, which is why the bodies take numbers.
const auto kRows = Places<go_order::Switching + 1>({
    // Frame animations
    Row<&Pair<&SetFrameAnimation>::My>("procedure GameObjectMySetFrameAnimation(const FrameAnimationName: String; "
                                       "RandomOffsetFrameAnimation: Boolean)"),
    Row<&Pair<&SetFrameAnimation>::ByHandle>("procedure GameObjectSetFrameAnimationByHandle(GOHandle: Integer; const "
                                             "FrameAnimationName: String; RandomOffsetFrameAnimation: Boolean)",
                                             kObject),
    Row<&Pair<&SetFBFrameAnimation>::My>("procedure GameObjectMySetFBFrameAnimation(const FrameAnimationName: String; "
                                         "RandomOffsetFrameAnimation: Boolean)"),
    Row<&Pair<&SetFBFrameAnimation>::ByHandle>("procedure GameObjectSetFBFrameAnimationByHandle(GOHandle: Integer; "
                                               "const FrameAnimationName: String; RandomOffsetFrameAnimation: Boolean)",
                                               kObject),
    Row<&Pair<&SwitchToFrameAnimation>::My>("procedure GameObjectMySwitchToFrameAnimation(const FrameAnimationName: "
                                            "String; RandomOffsetFrameAnimation: Boolean)"),
    Row<&Pair<&SwitchToFrameAnimation>::ByHandle>(
        "procedure GameObjectSwitchToFrameAnimationByHandle(GOHandle: Integer; const FrameAnimationName: String; "
        "RandomOffsetFrameAnimation: Boolean)",
        kObject),
    Row<&Pair<&SwitchToFrameAnimationBlend>::My>(
        "procedure GameObjectMySwitchToFrameAnimationBlend(const name : String; const randomFrame, smooth : Boolean; "
        "const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&SwitchToFrameAnimationBlend>::ByHandle>(
        "procedure GameObjectSwitchToFrameAnimationBlendByHandle(const goHnd : Integer; const name : String; const "
        "randomFrame, smooth : Boolean; const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    // Animation cycles
    Row<&Pair<&SwitchCycles>::My>("procedure GameObjectMySwitchToAnimationCycles(const Name: String; RandomCycles: "
                                  "Boolean; RandomFrame: Boolean)"),
    Row<&Pair<&SwitchCycles>::ByHandle>("procedure GameObjectSwitchToAnimationCyclesByHandle(GOHandle: Integer; const "
                                        "Name: String; RandomCycles: Boolean; RandomFrame: Boolean)",
                                        kObject),
    Row<&Pair<&SwitchTree>::My>("procedure GameObjectMySwitchToTreeAnimationCycles(const Name: String; RandomCycles: "
                                "Boolean; RandomFrame: Boolean; RandomFBCycles: Boolean; RandomFBFrame: Boolean)"),
    Row<&Pair<&SwitchTree>::ByHandle>(
        "procedure GameObjectSwitchToTreeAnimationCyclesByHandle(GOHandle: Integer; const Name: String; RandomCycles: "
        "Boolean; RandomFrame: Boolean; RandomFBCycles: Boolean; RandomFBFrame: Boolean)",
        kObject),
    Row<&Pair<&SwitchFeedback>::My>("procedure GameObjectMySwitchToFBAnimationCycles(const Name: String; RandomCycles: "
                                    "Boolean; RandomFrame: Boolean)"),
    Row<&Pair<&SwitchFeedback>::ByHandle>("procedure GameObjectSwitchToFBAnimationCyclesByHandle(GOHandle: Integer; "
                                          "const Name: String; RandomCycles: Boolean; RandomFrame: Boolean)",
                                          kObject),
    Row<&Pair<&CyclesDefault>::My>("procedure GameObjectMySwitchToAnimationCyclesDefault(const Name: String)"),
    Row<&Pair<&CyclesDefault>::ByHandle>(
        "procedure GameObjectSwitchToAnimationCyclesDefaultByHandle(GOHandle: Integer; const Name: String)", kObject),
    Row<&Pair<&TreeDefault>::My>("procedure GameObjectMySwitchToTreeAnimationCyclesDefault(const Name: String)"),
    Row<&Pair<&TreeDefault>::ByHandle>(
        "procedure GameObjectSwitchToTreeAnimationCyclesDefaultByHandle(GOHandle: Integer; const Name: String)",
        kObject),
    Row<&Pair<&FeedbackDefault>::My>("procedure GameObjectMySwitchToFBAnimationCyclesDefault(const Name: String)"),
    Row<&Pair<&FeedbackDefault>::ByHandle>(
        "procedure GameObjectSwitchToFBAnimationCyclesDefaultByHandle(GOHandle: Integer; const Name: String)", kObject),
    Row<&Pair<&CyclesBlend>::My>("procedure GameObjectMySwitchToAnimationCyclesBlend(const name : String; const "
                                 "randomCycles, randomFrame : Boolean; const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&CyclesBlend>::ByHandle>(
        "procedure GameObjectSwitchToAnimationCyclesBlendByHandle(const goHnd : Integer; const name : String; const "
        "randomCycles, randomFrame : Boolean; const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    Row<&Pair<&FeedbackBlend>::My>(
        "procedure GameObjectMySwitchToFBAnimationCyclesBlend(const name : String; const randomCycles, randomFrame : "
        "Boolean; const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&FeedbackBlend>::ByHandle>(
        "procedure GameObjectSwitchToFBAnimationCyclesBlendByHandle(const goHnd : Integer; const name : String; const "
        "randomCycles, randomFrame : Boolean; const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    Row<&Pair<&TreeBlend>::My>("procedure GameObjectMySwitchToTreeAnimationCyclesBlend(const name : String; const "
                               "randomCycles, randomFrame, randomFBCycles, randomFBFrame : Boolean; const "
                               "minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&TreeBlend>::ByHandle>(
        "procedure GameObjectSwitchToTreeAnimationCyclesBlendByHandle(const goHnd : Integer; const name : String; "
        "const randomCycles, randomFrame, randomFBCycles, randomFBFrame : Boolean; const minFrameBlend, maxFrameBlend "
        ": Integer)",
        kObject),
    Row<&Pair<&CyclesBlendDefault>::My>("procedure GameObjectMySwitchToAnimationCyclesBlendDefault(const name : "
                                        "String; const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&CyclesBlendDefault>::ByHandle>(
        "procedure GameObjectSwitchToAnimationCyclesBlendDefaultByHandle(const goHnd : Integer; const name : String; "
        "const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    Row<&Pair<&FeedbackBlendDefault>::My>("procedure GameObjectMySwitchToFBAnimationCyclesBlendDefault(const name : "
                                          "String; const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&FeedbackBlendDefault>::ByHandle>(
        "procedure GameObjectSwitchToFBAnimationCyclesBlendDefaultByHandle(const goHnd : Integer; const name : "
        "String; const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    Row<&Pair<&TreeBlendDefault>::My>("procedure GameObjectMySwitchToTreeAnimationCyclesBlendDefault(const name : "
                                      "String; const minFrameBlend, maxFrameBlend : Integer)"),
    Row<&Pair<&TreeBlendDefault>::ByHandle>(
        "procedure GameObjectSwitchToTreeAnimationCyclesBlendDefaultByHandle(const goHnd : Integer; const name : "
        "String; const minFrameBlend, maxFrameBlend : Integer)",
        kObject),
    // Cycles list and names
    Row<&Twins<GameObjectOwner, &CycleIndex, -1>::ByHandle>(
        "function GetGameObjectAnimationCycleIndexByName(GOHandle: Integer; const AnimName: String): Integer",
        HandleArg(THandleKind::GameObject, -1, TVarsOnFailure::Left)),
    Row<&Pair<&CycleName>::ByHandle>(
        "function GetGameObjectAnimationCycleNameByIndex(GOHandle: Integer; AnimIndex: Integer): String", kObject),
    Row<&Pair<&DefaultCycles>::ByHandle>(
        "function GetGameObjectDefaultFrameAnimationCyclesNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&FBCyclesName>::My>("function GetGameObjectMyFBAnimationCycleName(): String"),
    Row<&Pair<&FBCyclesName>::ByHandle>("function GetGameObjectFBAnimationCycleNameByHandle(GOHandle: Integer): String",
                                        kObject),
    Row<&Pair<&FeedbackPlays>::My>("function GetGameObjectMyFeedBackPlayed(): Boolean"),
    Row<&Pair<&FeedbackPlays>::ByHandle>("function GetGameObjectFeedBackPlayedByHandle(GOHandle: Integer): Boolean",
                                         kObject),
    Row<&Pair<&FBEndState>::My>("function GetGameObjectMyOnStateFBEndCyclesReached(): String"),
    Row<&Pair<&FBEndState>::ByHandle>(
        "function GetGameObjectOnStateFBEndCyclesReachedByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetFBEndState>::My>("procedure SetGameObjectMyOnStateFBEndCyclesReached(const State: String)"),
    Row<&Pair<&SetFBEndState>::ByHandle>(
        "procedure SetGameObjectOnStateFBEndCyclesReachedByHandle(GOHandle: Integer; const State: String)", kObject),
});

// All four are offered by handle only, so a script must pass a handle even for its own object. The
// state number of the last two is a plain Integer, and IncludeState and ExcludeState do the range
// test themselves.
const auto kExRows = Places<go_order::SwitchingEx + 1>({
    // Registered with the Ex rows
    Row<&Pair<&SetCyclesList>::ByHandle>(
        "procedure SetGameObjectAnimationCyclesListByHandle(const goHnd : Integer; const animCyclesLibName : String)",
        kObject),
    Row<&Pair<&CyclesList>::ByHandle>(
        "function GetGameObjectAnimationCyclesListByHandle(const goHnd : Integer) : String", kObject),
    Row<&Pair<&IncludeState>::ByHandle>(
        "procedure GameObjectAnimationControllerStatesInclude(const GOHandle, State : Integer)", kObject),
    Row<&Pair<&ExcludeState>::ByHandle>(
        "procedure GameObjectAnimationControllerStatesExclude(const GOHandle, State : Integer)", kObject),
});
// Checks the sum only, so a row moved from one table to the other passes unnoticed; an added or
// lost row stops the build.
static_assert(std::size(kRows) + std::size(kExRows) == 47,
              "the switching topic has 43 members and 4 registered with the Ex rows");

}  // namespace
}  // namespace objects_switching

// The rows leave in two tables because the Ex rows are registered separately.
TApiTable GameObjectSwitchingRows() { return objects_switching::kRows; }
TApiTable GameObjectSwitchingExRows() { return objects_switching::kExRows; }

}  // namespace engine::scriptapi
