/*
 * Holds the part of both sprite effect families that does not depend on the sprite's type. A
 * manager keeps one borrowed library pointer and lends it to its effects whenever it is set, when
 * the library is freed (if the family wants that) or when an effect joins. An effect keeps its
 * settings here and copies, publishes and stores them; the tree form finds values by name, the
 * record form only by their order. While stepping, the header's templates ask this code whether
 * the owner's animation matches and what the scene clock says; while drawing, the sprite's matrix
 * is combined with the owner's.
 */
#include "effects/spritefx/spritefxcommon.h"

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// Managers

TKRTSpriteFXManagerCommon::~TKRTSpriteFXManagerCommon() {
  // The library may outlive the manager, so the registration is withdrawn here; otherwise the
  // library would later notify a destroyed object.
  if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
}

void TKRTSpriteFXManagerCommon::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  if (library != materialLibrary_) {
    // The old registration goes before the pointer is overwritten, so the manager is registered
    // with the library it holds and no other.
    if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
    materialLibrary_ = library;
    if (materialLibrary_) FreeNotification(materialLibrary_);
  }
  // Stands outside the test above, so setting the same library again still reaches the effects.
  // Null is passed on like any other value.
  for (TXPFXEffect* effect : Effects()) LendLibrary(*effect, library);
}

void TKRTSpriteFXManagerCommon::Notification(TComponent* component, TOperation operation) {
  // The null test on the component keeps an empty library pointer from counting as a match. The
  // pointer is cleared before the effects are visited, so nothing called from the loop can fetch
  // the dying library from this manager.
  if (operation == TOperation::opRemove && component && component == materialLibrary_) {
    materialLibrary_ = nullptr;
    if (TakesBackFreedLibrary())
      for (TXPFXEffect* effect : Effects()) LendLibrary(*effect, nullptr);
  }
  // Passed on for every component, the library included, so the base class sees each removal too.
  TXPFXManager::Notification(component, operation);
}

// Cadencer, renderer and library go through their setters rather than being copied as pointers;
// the library's setter moves the registration and lends to the effects of this manager, not those
// of the source.
void TKRTSpriteFXManagerCommon::CopyManagerSettings(const TKRTSpriteFXManagerCommon& source) {
  SetCadencer(source.Cadencer());
  SetRenderer(source.Renderer());
  ManagerName = source.ManagerName;
  SetMaterialLibrary(source.MaterialLibrary());
}

// Covers effects that join after the library was set, which the loop in SetMaterialLibrary could
// not reach. With no library set, null is lent.
void TKRTSpriteFXManagerCommon::EffectAdded(TXPFXEffect* effect) {
  if (effect) LendLibrary(*effect, materialLibrary_);
}

// ---------------------------------------------------------------------------
// Effects

// The family publishes no name of the effect base ("Deferred"): the chain
// goes straight to the root's.
const TPropertyTable& TKRTSpriteFXCommon::Properties() {
  using P = TPropertyRows<TKRTSpriteFXCommon>;
  using C = TKRTSpriteFXCommon;
  // Built once, on the first call, which also makes sure the parent's table exists before this one
  // links to it.
  static const TPropertyTableOf<C> table(TKRTBaseBehaviour::Properties(),
                                         {
                                             P::Field<&C::OnEndTimeFree>("OnEndTimeFree"),
                                             P::Field<&C::OnEndTimeHide>("OnEndTimeHide"),
                                             P::Field<&C::OnEndTimeDisable>("OnEndTimeDisable"),
                                             P::Field<&C::OnEndTimeFreeOwner>("OnEndTimeFreeOwner"),
                                             P::Field<&C::Unscale>("Unscale"),
                                             P::Field<&C::Unrotate>("Unrotate"),
                                             P::Field<&C::Unposition>("Unposition"),
                                             P::Field<&C::UseTLF>("UseTLF"),
                                             P::Field<&C::UseAnim>("UseAnim"),
                                             P::Field<&C::AnimIgnoreBlend>("AnimIgnoreBlend"),
                                             P::Field<&C::AnimIndOnly>("AnimIndOnly"),
                                             P::Field<&C::AnimStartFrame>("AnimStartFrame"),
                                             P::Field<&C::AnimEndFrame>("AnimEndFrame"),
                                             P::Field<&C::AnimFadeTime>("AnimFadeTime"),
                                             P::Field<&C::OnEndTimeState>("OnEndTimeState"),
                                             P::Field<&C::AnimNameOnly>("AnimNameOnly"),
                                         });
  return table;
}

// Copies the published settings but not stepping_ or freePending_. Those belong to the running
// step of one effect; a copied freePending_ would make the target delete itself at its next step.
// A new setting has to be added here as well as to the table and the stored forms.
void TKRTSpriteFXCommon::CopyCommonSettings(const TKRTSpriteFXCommon& s) {
  OnEndTimeFree = s.OnEndTimeFree, OnEndTimeHide = s.OnEndTimeHide, OnEndTimeDisable = s.OnEndTimeDisable;
  OnEndTimeFreeOwner = s.OnEndTimeFreeOwner;
  OnEndTimeState = s.OnEndTimeState;
  Unscale = s.Unscale, Unrotate = s.Unrotate, Unposition = s.Unposition, UseTLF = s.UseTLF, UseAnim = s.UseAnim;
  AnimIgnoreBlend = s.AnimIgnoreBlend;
  AnimNameOnly = s.AnimNameOnly;
  AnimIndOnly = s.AnimIndOnly, AnimStartFrame = s.AnimStartFrame, AnimEndFrame = s.AnimEndFrame;
  AnimFadeTime = s.AnimFadeTime;
}

// Each member's present value is handed over as the default, so a node holding only some keys
// changes only those settings. The end-of-time settings are not read here.
void TKRTSpriteFXCommon::ReadFilterKeys(const TKRTParserStruct& node) {
  Unscale = node.ReadBoolean("Unscale", Unscale);
  Unrotate = node.ReadBoolean("Unrotate", Unrotate);
  Unposition = node.ReadBoolean("Unposition", Unposition);
  UseTLF = node.ReadBoolean("UseTLF", UseTLF);
  UseAnim = node.ReadBoolean("UseAnim", UseAnim);
  AnimIgnoreBlend = node.ReadBoolean("AnimIgnoreBlend", AnimIgnoreBlend);
  AnimNameOnly = node.ReadString("AnimNameOnly", AnimNameOnly);
  AnimIndOnly = node.ReadInteger("AnimIndOnly", AnimIndOnly);
  AnimStartFrame = node.ReadInteger("AnimStartFrame", AnimStartFrame);
  AnimEndFrame = node.ReadInteger("AnimEndFrame", AnimEndFrame);
  AnimFadeTime = node.ReadSingle("AnimFadeTime", AnimFadeTime);
}

void TKRTSpriteFXCommon::WriteFilterKeys(TKRTParserStruct& node) const {
  node.WriteBoolean("Unscale", Unscale);
  node.WriteBoolean("Unrotate", Unrotate);
  node.WriteBoolean("Unposition", Unposition);
  node.WriteBoolean("UseTLF", UseTLF);
  node.WriteBoolean("UseAnim", UseAnim);
  node.WriteBoolean("AnimIgnoreBlend", AnimIgnoreBlend);
  node.WriteString("AnimNameOnly", AnimNameOnly);
  node.WriteInteger("AnimIndOnly", AnimIndOnly);
  node.WriteInteger("AnimStartFrame", AnimStartFrame);
  node.WriteInteger("AnimEndFrame", AnimEndFrame);
  node.WriteSingle("AnimFadeTime", AnimFadeTime);
}

// The record carries no names, so the order is the format: six booleans, a string, three integers,
// a float. Any change must be made in ReadFilterRecord at the same place.
void TKRTSpriteFXCommon::WriteFilterRecord(TVirtualWriter& w) const {
  for (bool b : {Unscale, Unrotate, Unposition, UseTLF, UseAnim, AnimIgnoreBlend}) w.WriteBoolValue(b);
  w.WriteStrValue(AnimNameOnly);
  w.WriteIntValue(AnimIndOnly);
  w.WriteIntValue(AnimStartFrame);
  w.WriteIntValue(AnimEndFrame);
  w.WriteFloatValue(AnimFadeTime);
}

void TKRTSpriteFXCommon::ReadFilterRecord(TVirtualReader& r) {
  // The list holds addresses so that the values land in the members, in the order
  // WriteFilterRecord stored them.
  for (bool* b : {&Unscale, &Unrotate, &Unposition, &UseTLF, &UseAnim, &AnimIgnoreBlend}) *b = r.ReadBoolValue();
  AnimNameOnly = r.ReadStrValue();
  AnimIndOnly = r.ReadIntValue();
  AnimStartFrame = r.ReadIntValue();
  AnimEndFrame = r.ReadIntValue();
  AnimFadeTime = float(r.ReadFloatValue());
}

// Null both without an owner and for an owner of another kind; the callers here test for it.
TXGameObject* TKRTSpriteFXCommon::OwnerGameObject() const { return dynamic_cast<TXGameObject*>(GetOrigin()); }

bool TKRTSpriteFXCommon::AnimationMatches() const {
  const TXGameObject* owner = OwnerGameObject();
  if (!owner) return false;
  // An animation without a span of frames never matches: start 5 and end 5 is refused, start 5 and
  // end 6 goes on to the other tests.
  if (owner->GetStartFrame() >= owner->GetEndFrame()) return false;
  // A current blend frame of -1 means that no blend is running.
  if (AnimIgnoreBlend && owner->GetCurrentFrameBlend() != -1) return false;
  if (!AnimNameOnly.empty() && !SameText(AnimNameOnly, owner->GetAnimationName())) return false;
  if (AnimIndOnly != -1 && AnimIndOnly != owner->GetAnimationIndex()) return false;
  const int32_t frame = owner->GetCurrentFrame();
  // Both limits are inclusive and each can be open. With 10 and 20, frames 10 and 20 match while 9
  // and 21 do not; with 10 and -1, every frame from 10 on matches.
  if (AnimStartFrame != -1 && AnimStartFrame > frame) return false;
  if (AnimEndFrame != -1 && AnimEndFrame < frame) return false;
  return true;
}

void TKRTSpriteFXCommon::GetRenderMatrix(TMat4f& out) {
  TMat4f owner;
  GetOwnerMatrixWithout(Unscale, Unrotate, Unposition, owner);
  if (UseTLF) {
    TMat4f frame;
    // An owner that is no game object, or has no frame matrix to give, leaves the plain owner
    // matrix in use.
    if (TXGameObject* object = OwnerGameObject(); object && object->GetCurrentTLFMatrix(frame))
      owner = Mat4fMultiply(frame, owner);
  }
  // The factors stand as sprite, frame, owner from left to right. Matrix products do not commute,
  // so swapping them would move the sprite in the wrong space.
  out = Mat4fMultiply(SpriteObject().LocalMatrixRef(), owner);
}

void TKRTSpriteFXCommon::RunOwnerState(const std::string& state) const {
  if (state.empty()) return;
  if (TXGameObject* owner = OwnerGameObject()) owner->ExecuteState(state);
}

void TKRTSpriteFXCommon::QueueOwnerDestroy() const {
  TXProject* project = CurrentProject();
  TXSpacePartition* space = project ? project->SpacePartition() : nullptr;
  // The owner is queued rather than deleted because this can run from inside the sprite's step,
  // which the owner's effect is still carrying out.
  if (TKRTBaseSceneObject* owner = GetOrigin(); owner && space) space->AddToDestroyList(owner);
}

// The result is 0 both without a cadencer and for a clock standing at 0; only the flag tells them
// apart, so callers must test it before using the time.
double TKRTSpriteFXCommon::OwnerClockTime(bool& known) const {
  TKRTBaseSceneObject* owner = GetOrigin();
  TKRTCadencer* cadencer = owner && owner->Scene() ? owner->Scene()->Cadencer() : nullptr;
  known = cadencer != nullptr;
  return cadencer ? cadencer->CurrentTime : 0;
}

}  // namespace engine
