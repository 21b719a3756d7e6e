// The game object's animation, mesh, material and identity operations: the
// proxy's state behind small getters and setters, how child objects follow
// their parent's animation, and season materials.
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"

namespace engine {

using enum TActorAnimationMode;
using enum TXFrameAnimationSynchronizeOption;

// ---------------------------------------------------------------------------
// Mesh and LOD actor

TXLODActor* TXGameObject::GetLODActor() const { return proxy_->LODActor(); }

// The object's osIgnoreDepthBuffer style mirrors the actor's. A null actor takes the else branch,
// so detaching the actor also clears the style instead of leaving the old actor's setting behind.
void TXGameObject::SetLODActor(TXLODActor* actor) {
  proxy_->SetLODActor(actor);
  const int style = int(TKRTObjectStyle::osIgnoreDepthBuffer);
  if (actor && actor->HasStyle(TKRTObjectStyle::osIgnoreDepthBuffer))
    IncludeStyle(style);
  else
    ExcludeStyle(style);
}

std::string TXGameObject::GetActorName() const { return proxy_->GetActorName(); }

// Choosing another actor, by name here or by index in SetActorIndex, is followed by
// MarkStructureChanged. SetLODIndex writes its field without that call.
void TXGameObject::SetActorName(const std::string& name) {
  proxy_->SetActorName(name);
  MarkStructureChanged();
}

int32_t TXGameObject::GetActorIndex() const { return proxy_->ActorIndex; }

void TXGameObject::SetActorIndex(int32_t index) {
  proxy_->SetActorIndex(index);
  MarkStructureChanged();
}

void TXGameObject::SetLODIndex(int32_t index) { proxy_->LODIndex = index; }

// ---------------------------------------------------------------------------
// Frames

int32_t TXGameObject::GetStartFrame() const { return proxy_->StartFrame(); }
void TXGameObject::SetStartFrame(int32_t value) { proxy_->SetStartFrame(value); }
int32_t TXGameObject::GetEndFrame() const { return proxy_->EndFrame(); }
void TXGameObject::SetEndFrame(int32_t value) { proxy_->SetEndFrame(value); }
int32_t TXGameObject::GetCurrentFrame() const { return proxy_->CurrentFrame(); }
void TXGameObject::SetCurrentFrame(int32_t value) { proxy_->SetCurrentFrame(value); }
int32_t TXGameObject::GetCurrentFrameBlend() const { return proxy_->CurrentFrameBlend(); }

// The proxy takes its three blend values together, so the present ones are read first and start
// and end are written back unchanged. Only the current blend frame moves.
void TXGameObject::SetCurrentFrameBlend(int32_t value) {
  int32_t current, start, end;
  proxy_->GetBlendState(current, start, end);
  proxy_->SetBlendState(value, start, end);
}

void TXGameObject::SetCurrentFrameDelta(float value) { proxy_->CurrentFrameDelta = value; }
TActorAnimationMode TXGameObject::GetAnimationMode() const { return proxy_->AnimationMode; }
int32_t TXGameObject::GetAnimationIndex() const { return proxy_->AnimationIndex; }
std::string TXGameObject::GetAnimationName() const { return proxy_->GetCurrentAnimationName(); }

// ---------------------------------------------------------------------------
// Animation switching

TXFrameAnimationProperty* TXGameObject::EnabledFrameAnimation() const {
  // This is the gate for the animation methods: no properties, no frame animation property and a
  // disabled one all give null. The switching and positioning methods then return without touching
  // the proxy or the children.
  TXFrameAnimationProperty* fa = properties_ ? properties_->FrameAnimationProperty() : nullptr;
  return fa && fa->Enabled ? fa : nullptr;
}

bool TXGameObject::SwitchesChildren() const {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  return fa && fa->FrameAnimationSwitchChildren;
}

// While the shared actor holds this object's state (a state run from one of
// its animation events), the actor takes the mode too: the pull after the
// step would otherwise bring back the mode the actor stopped in.
void TXGameObject::SetProxyAnimationMode(TActorAnimationMode mode) {
  proxy_->AnimationMode = mode;
  // The actor is dereferenced without a null test, so this relies on an owning proxy having an
  // actor.
  if (proxy_->IsOwner()) proxy_->LODActor()->AnimationMode = mode;
}

void TXGameObject::SetAnimationMode(TActorAnimationMode mode) {
  // Stopping first settles what was under way. The pending animation is applied before the mode
  // and end frame are read, so both tests see the resulting state. A play-once animation over
  // frames 10 to 40 stopped at 25 then rests on 40, and SyncFrame passes that frame on.
  if (mode == aamNone) {
    proxy_->ApplyPendingAnimation();
    if (proxy_->AnimationMode == aamPlayOnce) {
      proxy_->SetCurrentFrame(proxy_->EndFrame());
      proxy_->SyncFrame();
    }
  }
  // The requested mode is stored even when frame animation is absent or disabled; the early return
  // below only skips the parent and child handling.
  SetProxyAnimationMode(mode);
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  if (!fa) return;
  // A world object never takes its parent's mode. It hands the requested mode to its children and
  // is done.
  if (isWorldObject_) {
    if (fa->FrameAnimationSwitchChildren)
      for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->SetAnimationMode(mode);
    return;
  }
  const TXGameObject* parent = GetParentObject();
  const auto option = fa->FrameAnimationSynchronizeOption;
  // For fasoInherited and fasoAnimation the parent's mode replaces the one just set: asking such a
  // child for aamNone while its parent is in aamPlayOnce leaves it in aamPlayOnce. With fasoFrame
  // and fasoNone the requested mode stands.
  if (parent && (option == fasoInherited || option == fasoAnimation)) SetProxyAnimationMode(parent->GetAnimationMode());
  // Children get the mode this proxy ended up with, which may be the parent's, not the argument.
  if (fa->FrameAnimationSwitchChildren)
    for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i)
      GetChildObject(i)->SetAnimationMode(proxy_->AnimationMode);
}

namespace {

// The child takes its parent's blend settings and speed.
void TakeBlendSettings(TXLODProxyActor& child, const TXLODProxyActor& parent) {
  child.BlendFrames = parent.BlendFrames;
  child.BlendFramesMax = parent.BlendFramesMax;
  child.SpeedFactor = parent.SpeedFactor;
}

// The child copies its parent's animation state, and plays it with the
// parent's animation group's actor.
void CopyParentAnimation(TXLODProxyActor& child, const TXLODProxyActor& parent) {
  child.CopyAnimationStateFrom(parent);
  TakeBlendSettings(child, parent);
  // Either actor may be missing, in which case only the state is copied. The group switch is also
  // skipped when the parent's AAGroup is negative or both actors are already in the same group.
  const TXLODActor* parentActor = parent.LODActor();
  const TXLODActor* childActor = child.LODActor();
  if (parentActor && childActor && parentActor->AAGroup >= 0 && parentActor->AAGroup != childActor->AAGroup)
    child.SwitchToGroupActor(parentActor->AAGroup);
}

// A child's proxy follows its parent's as the frame animation's
// synchronisation option says: the parent's state and group actor, its
// blend settings and current animation (playParents), or the animation
// asked for (playOwn).
template <class PlayOwn, class PlayParents>
void FollowParentAnimation(TXLODProxyActor& proxy, const TXLODProxyActor& parent,
                           TXFrameAnimationSynchronizeOption option, PlayOwn&& playOwn, PlayParents&& playParents) {
  // fasoFrame is handled like fasoInherited here, although SetAnimationMode treats the two
  // differently.
  switch (option) {
    case fasoInherited:
    case fasoFrame:
      CopyParentAnimation(proxy, parent);
      break;
    case fasoAnimation:
      // Blend settings, frame delta and mode are taken over before playParents runs, so the switch
      // starts from the parent's values. The child keeps its own actor; no group switch happens in
      // this case.
      TakeBlendSettings(proxy, parent);
      proxy.CurrentFrameDelta = parent.CurrentFrameDelta;
      proxy.AnimationMode = parent.AnimationMode;
      playParents();
      break;
    case fasoNone:
      playOwn();
      break;
  }
}

}  // namespace

void TXGameObject::SwitchToAnimationByName(const std::string& name) {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  if (!fa) return;
  const TXGameObject* parent = GetParentObject();
  // Without a parent to follow, or as a world object, the requested name is played directly and
  // the synchronisation option is not consulted.
  if (isWorldObject_ || !parent) {
    proxy_->SwitchToAnimationByName(name, false);
    if (fa->FrameAnimationSwitchChildren)
      for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->SwitchToAnimationByName(name);
  } else {
    const TXLODProxyActor& p = *parent->proxy_;
    // The option decides whether the requested name counts at all: only fasoNone plays it. With
    // fasoAnimation the parent's current animation is played by name, and the parent's blending
    // state is passed along.
    FollowParentAnimation(
        *proxy_, p, fa->FrameAnimationSynchronizeOption, [&] { proxy_->SwitchToAnimationByName(name, false); },
        [&] { proxy_->SwitchToAnimationByName(p.GetCurrentAnimationName(), p.IsBlending()); });
  }
  if (fa->FrameAnimationSwitchChildren) {
    // The name is read back after the switch, so grandchildren follow what this object reports. If
    // the parent plays "walk" and this object follows it, a request for "run" is passed down as
    // "walk" once the proxy reports that name.
    const std::string current = GetAnimationName();
    for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->SwitchToAnimationByName(current);
  }
}

void TXGameObject::SwitchToAnimationByIndex(int32_t index, bool force) {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  if (!fa) return;
  const TXGameObject* parent = GetParentObject();
  if (isWorldObject_ || !parent) {
    proxy_->SwitchToAnimation(index, false);
    if (fa->FrameAnimationSwitchChildren)
      for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i)
        GetChildObject(i)->SwitchToAnimationByIndex(index, force);
  } else {
    const TXLODProxyActor& p = *parent->proxy_;
    // This works as in SwitchToAnimationByName, but the parent's animation is taken over by its
    // index, used as it stands.
    FollowParentAnimation(
        *proxy_, p, fa->FrameAnimationSynchronizeOption, [&] { proxy_->SwitchToAnimation(index, false); },
        [&] { proxy_->SwitchToAnimation(p.AnimationIndex, p.IsBlending()); });
  }
  // Children receive the index the proxy holds after the switch, which for a following object
  // comes from its parent.
  if (fa->FrameAnimationSwitchChildren)
    for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i)
      GetChildObject(i)->SwitchToAnimationByIndex(proxy_->AnimationIndex, force);
}

// The name is looked up in this object's own actor. IndexOfAnimation gives -1 for an object
// without an actor or animations, and that value is passed on as is.
void TXGameObject::SwitchToAnimationByNameEx(const std::string& name, bool applyRandomOffset, bool startBlend) {
  SwitchToAnimationIndex(IndexOfAnimation(name), applyRandomOffset, startBlend);
}

void TXGameObject::SwitchToAnimationIndex(int32_t index, bool applyRandomOffset, bool startBlend) {
  // The blend has to start while the proxy still holds the old animation; after the switch it
  // would see the new one.
  if (startBlend) proxy_->StartBlend();
  SwitchToAnimationByIndex(index, true);
  // The offset comes last because it applies to the animation just chosen. The random value is
  // drawn once and passed down through SetAnimationPosition, so children that use it share the
  // same one.
  if (applyRandomOffset) SetAnimationPosition(AnimationRandomHalf());
}

void TXGameObject::SetAnimationPosition(float x) {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  if (!fa) return;
  const TXGameObject* parent = GetParentObject();
  if (isWorldObject_ || !parent) {
    proxy_->SetAnimationPosition(x);
  } else {
    const TXLODProxyActor& p = *parent->proxy_;
    // With fasoInherited and fasoFrame, x is ignored and the parent's frame, delta and pending
    // frame are copied, which keeps both in step. With fasoAnimation the child takes x itself but
    // shares the parent's delta. With fasoNone an object under a parent keeps its position.
    switch (fa->FrameAnimationSynchronizeOption) {
      case fasoInherited:
      case fasoFrame:
        proxy_->SetCurrentFrame(p.CurrentFrame());
        proxy_->CurrentFrameDelta = p.CurrentFrameDelta;
        proxy_->PendingFrame = p.PendingFrame;
        break;
      case fasoAnimation:
        proxy_->SetAnimationPosition(x);
        proxy_->CurrentFrameDelta = p.CurrentFrameDelta;
        break;
      case fasoNone:
        break;
    }
  }
  // The children get the original x, not the resulting frame, and each applies its own option to
  // it.
  if (fa->FrameAnimationSwitchChildren)
    for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->SetAnimationPosition(x);
}

void TXGameObject::SetRandomFramePosition(float x) {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  if (!fa) return;
  // Unlike SetAnimationPosition, this gives x to the proxy whatever the option is. The parent's
  // speed is written afterwards, so it overrides any speed the proxy had by then.
  proxy_->SetRandomFramePosition(x);
  const TXGameObject* parent = GetParentObject();
  if (parent && fa->FrameAnimationSynchronizeOption != fasoNone) proxy_->SpeedFactor = parent->proxy_->SpeedFactor;
  if (fa->FrameAnimationSwitchChildren)
    for (int32_t i = GetChildObjectCount() - 1; i >= 0; --i) GetChildObject(i)->SetRandomFramePosition(x);
}

// Brings this one object in line with its parent and does not descend to its children. It needs
// both an enabled frame animation and a parent; otherwise nothing changes.
void TXGameObject::SyncAnimationWithParent() {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  const TXGameObject* parent = GetParentObject();
  if (!fa || !parent) return;
  const TXLODProxyActor& p = *parent->proxy_;
  switch (fa->FrameAnimationSynchronizeOption) {
    case fasoInherited:
    case fasoFrame:
      CopyParentAnimation(*proxy_, p);
      break;
    case fasoAnimation:
      // The frame advances by the parent's progress, not by a time of its own. A switch follows
      // only when the animation names differ, so a child already playing the parent's animation
      // keeps its place.
      proxy_->ProgressFrame(p.ProgressTimes());
      if (!SameText(proxy_->GetCurrentAnimationName(), p.GetCurrentAnimationName())) {
        TakeBlendSettings(*proxy_, p);
        proxy_->SwitchToAnimationByName(p.GetCurrentAnimationName(), p.IsBlending());
      }
      // When the names match, TakeBlendSettings is skipped, so the speed has to be copied here for
      // the child to follow a change of the parent's speed.
      proxy_->SpeedFactor = p.SpeedFactor;
      break;
    case fasoNone:
      // An independent child still advances by its parent's progress, but a stopped one stays on
      // its frame.
      if (proxy_->AnimationMode != aamNone) proxy_->ProgressFrame(p.ProgressTimes());
      break;
  }
}

// Applies the pending animation in the whole subtree, whatever the frame animation property or its
// switch-children flag says.
void TXGameObject::StopBlendRecursive() {
  proxy_->ApplyPendingAnimation();
  for (int32_t i = GetChildObjectCount() - 1; i >= 0; --i) GetChildObject(i)->StopBlendRecursive();
}

void TXGameObject::StopTLFAnimation() {
  TXLODActor* actor = GetLODActor();
  // An actor without transformation frames has no identity frame to rest on, so it is left running
  // as it is.
  if (!actor || actor->TransformationFrameList().TransformCount() == 0) return;
  // The stop must come before the frames are set: it applies the pending animation and may jump to
  // the end frame, which would overwrite the identity frame.
  SetAnimationMode(aamNone);
  const int32_t identity = actor->GetIdentityTLFFrame();
  // Start, end and current frame all become the identity frame, leaving a range of one frame. The
  // pending frame and the current blend frame are then set to -1 so neither keeps a value from
  // before the stop.
  proxy_->SetStartFrame(identity);
  proxy_->SetEndFrame(identity);
  proxy_->SetCurrentFrame(identity);
  proxy_->PendingFrame = -1;
  SetCurrentFrameBlend(-1);
}

TXAnimationCyclesList* TXGameObject::GetAnimationCyclesList() const {
  // controller_ is dereferenced without a test, so it must exist whenever the frame animation is
  // enabled.
  return EnabledFrameAnimation() ? controller_->AnimationCyclesList : nullptr;
}

TXAnimationControllerSwitchAnimation TXGameObject::GetRandomOffsetFrameAnimation() const {
  const TXFrameAnimationProperty* fa = EnabledFrameAnimation();
  return fa ? fa->RandomOffsetFrameAnimation : TXAnimationControllerSwitchAnimation::acsaDefault;
}

// ---------------------------------------------------------------------------
// The animated-object role of the controller

int32_t TXGameObject::IndexOfAnimation(std::string_view name) const {
  const TXLODActor* actor = GetLODActor();
  return actor && actor->Animations() ? actor->Animations()->IndexOfAnimation(name) : -1;
}

int32_t TXGameObject::GetPlayingAnimationIndex() const { return proxy_->AnimationIndex; }

void TXGameObject::RestOnEndFrame() {
  // The range is shortened to where the animation is now: at frame 25 of 10 to 40, the end becomes
  // 25 and the object already stands on it. Frame and mode are then synchronised together.
  proxy_->SetEndFrame(proxy_->CurrentFrame());
  proxy_->SyncFrameAndMode();
}

void TXGameObject::PushProxyFramesToActor() { proxy_->SyncFrame(); }

// ---------------------------------------------------------------------------
// Material

std::string TXGameObject::GetMaterialName() const { return proxy_->GetMaterialName(); }

void TXGameObject::SetMaterialName(const std::string& name) {
  // Both material setters end with UpdateRenderPools, and ApplySeasonMaterial gets it by going
  // through this one. Writing the proxy's material directly would skip it.
  proxy_->SetMaterialName(name);
  UpdateRenderPools();
}

int32_t TXGameObject::GetMaterialIndex() const { return proxy_->MaterialIndex; }

void TXGameObject::SetMaterialIndex(int32_t index) {
  proxy_->MaterialIndex = index;
  UpdateRenderPools();
}

// Swaps the material for its counterpart in the current season. The four lists are parallel: the
// same position in each names the same material in another season. If the current name is at
// position 2 of the summer list and the season is 2, entry 2 of the winter list is set.
void TXGameObject::ApplySeasonMaterial() {
  const TXMaterialProperty* mp = properties_ ? properties_->MaterialProperty() : nullptr;
  const TXMeshMaterialProperty* entry =
      mp && mp->Enabled && proxy_->MaterialIndex >= 0 ? mp->GetMeshMaterial(proxy_->ActorIndex) : nullptr;
  if (entry && entry->UseSeasonMaterial) {
    // The array order is the season numbering used below: 0 summer, 1 autumn, 2 winter, 3 spring.
    // It also sets the search order, so a name found in several lists takes its position from the
    // first.
    const TStringList* lists[4] = {&*entry->UseableSummerMaterials, &*entry->UseableAutumnMaterials,
                                   &*entry->UseableWinterMaterials, &*entry->UseableSpringMaterials};
    const std::string current = GetMaterialName();
    int32_t position = -1;
    for (const TStringList* list : lists)
      if ((position = list->IndexOf(current)) >= 0) break;
    // Without a player the season is 0, summer. An unknown material, a season outside 0 to 3 or a
    // season list too short for the position leaves the material as it is.
    const int32_t season = player_ ? player_->GetCurrentSeason() : 0;
    if (position >= 0 && season >= 0 && season < 4 && position < lists[season]->Count())
      SetMaterialName(lists[season]->Strings(position));
  }
  // Children are visited even when this object has no season material, since each looks up its own
  // entry.
  for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) GetChildObject(i)->ApplySeasonMaterial();
}

// ---------------------------------------------------------------------------
// Identity

namespace {
// Reading requires the property to be enabled, while writing through WritableMain only requires it
// not to be static. A value written to a disabled, non-static property is therefore stored, but
// the getters return their defaults until it is enabled.
const TXMainProperty* EnabledMain(const TXProperties* properties) {
  const TXMainProperty* main = properties ? properties->MainProperty() : nullptr;
  return main && main->Enabled ? main : nullptr;
}
TXMainProperty* WritableMain(const TXProperties* properties) {
  TXMainProperty* main = properties ? properties->MainProperty() : nullptr;
  return main && !main->Static ? main : nullptr;
}
}  // namespace

std::string TXGameObject::GetCustomName() const {
  const TXMainProperty* main = EnabledMain(properties_.get());
  return main ? main->CustomName : std::string();
}

// The name is silently dropped when the main property is missing or static.
void TXGameObject::SetCustomName(const std::string& name) {
  if (TXMainProperty* main = WritableMain(properties_.get())) main->CustomName = name;
}

std::string TXGameObject::GetBaseName() const {
  const TXMainProperty* main = EnabledMain(properties_.get());
  return main ? main->BaseName : std::string();
}

std::string TXGameObject::GetRaceName() const {
  const TXMainProperty* main = EnabledMain(properties_.get());
  return main ? main->RaceName : std::string();
}

std::string TXGameObject::GetPlayerName() const { return player_ ? player_->GetName() : std::string(); }

int32_t TXGameObject::GetPriority() const {
  const TXMainProperty* main = EnabledMain(properties_.get());
  return main ? main->Priority : 0;
}

bool TXGameObject::IsPlayableObject() const {
  const TXMainProperty* main = EnabledMain(properties_.get());
  return main && main->PlayableObject;
}

void TXGameObject::SetPlayableObject(bool value) {
  if (TXMainProperty* main = WritableMain(properties_.get())) main->PlayableObject = value;
}

std::string TXGameObject::GetGroupName() const {
  // Groups come with the movement code; a group names itself through its
  // description.
  return {};
}

TXRace* TXGameObject::GetRace() const {
  IXGameObjectSite* site = GameObjectSite();
  // The player's races take precedence; the site's are used only when there is no player or it has
  // none. An empty race name gives null without a lookup.
  TXRaces* races = player_ ? player_->GetRaces() : nullptr;
  if (!races && site) races = site->Races();
  const std::string name = GetRaceName();
  return races && !name.empty() ? races->FindRace(name) : nullptr;
}

// On false, tag keeps the caller's value.
bool TXGameObject::GetRaceTag(int32_t& tag) const {
  const TXRace* race = GetRace();
  if (!race) return false;
  tag = race->Tag;
  return true;
}

// The object changes hands only when it has a player and the name finds a different one; otherwise
// the call does nothing.
void TXGameObject::SetPlayerByName(const std::string& name) {
  if (!player_) return;
  IXGamePlayer* other = player_->FindFellowPlayer(name);
  if (other && other != player_) player_->MoveGameObject(this, other);
}

// Resets the whole subtree to animation 0, frame 0, stopped. The mode is written straight to the
// proxy, bypassing SetAnimationMode, which would apply the pending animation and might jump to the
// end frame. An actor shared with the proxy does not get the mode here.
void TXGameObject::ResetAnimationStates() {
  proxy_->PendingFrame = proxy_->PendingStartFrame = proxy_->PendingEndFrame = -1;
  proxy_->AnimationMode = TActorAnimationMode::aamNone;
  proxy_->AnimationIndex = 0;
  proxy_->SetStartFrame(0);
  proxy_->SetEndFrame(0);
  proxy_->SetCurrentFrame(0);
  proxy_->CurrentFrameDelta = 0;
  for (int32_t i = GetChildObjectCount() - 1; i >= 0; --i) GetChildObject(i)->ResetAnimationStates();
}

// The colon is present even when a name is empty, so an object without an enabled main property
// yields just ":".
void TXGameObject::GetDescription(std::string& text) const { text = GetBaseName() + ":" + GetCustomName(); }

}  // namespace engine
