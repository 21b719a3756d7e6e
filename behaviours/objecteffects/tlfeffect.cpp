#include "behaviours/objecteffects/tlfeffect.h"

#include <algorithm>

#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "scene/tree/sceneobject.h"

namespace engine {

void TXTLFAnimationEffect::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXTLFAnimationEffect*>(source)) FullHierarchy = other->FullHierarchy;
  TKRTObjectPrePostEffect::Assign(source);
}

bool TXTLFAnimationEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  // No deferred keys: Deferred lives in the record alone.
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  FullHierarchy = node->ReadBoolean("FullHierarchy", FullHierarchy);
  return true;
}

bool TXTLFAnimationEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("FullHierarchy", FullHierarchy);
  return true;
}

// No row: the hook below answers every Boolean name, the effect base's
// "Deferred" too, so the chain leaves the base's table out.
const TPropertyTable& TXTLFAnimationEffect::Properties() {
  static const TPropertyTableOf<TXTLFAnimationEffect> table(TKRTBaseBehaviour::Properties(), {});
  return table;
}

bool TXTLFAnimationEffect::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  if (const bool* on = std::get_if<bool>(&value)) {
    FullHierarchy = *on;
    return true;
  }
  return TKRTObjectPrePostEffect::SetComputedProperty(name, value);
}

bool TXTLFAnimationEffect::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  if (!std::holds_alternative<bool>(value)) return TKRTObjectPrePostEffect::GetComputedProperty(name, value);
  value = FullHierarchy;
  return true;
}

bool TXTLFAnimationEffect::FrameMatrix(TXGameObject& owner, TMat4f& m) {
  TXLODProxyActor* proxy = owner.ProxyActor();
  const TXLODActor* actor = owner.GetLODActor();
  if (!proxy || !actor || actor->Reference != TActorAnimationReference::aarTransform ||
      actor->TransformationFrameList().TransformCount() < 1)
    return false;
  m = actor->GetTransformationFrameMatrix(proxy->CurrentFrame());
  int32_t blend, start, end;
  proxy->GetBlendState(blend, start, end);
  // A blend range of no length has nothing to blend: the current frame.
  if (blend <= -1 || end == start) return true;
  const float t = std::clamp((float(end) - (float(blend) + proxy->CurrentFrameDelta)) / float(end - start), 0.0f, 1.0f);
  m = Mat4fLerp(m, actor->GetTransformationFrameMatrix(blend), t);
  return true;
}

namespace {

// The children of parent from index 1 (index 0 of a game object is its
// proxy actor) get (O x M) x their own placement.
void PlaceChildren(TKRTBaseSceneObject& parent, const TMat4f& frame, bool deep) {
  for (int i = 1; i < parent.GetChildCount(); ++i) {
    TKRTBaseSceneObject& child = *parent.GetChild(i);
    TMat4f own;
    child.BuildLocalMatrixEx(false, false, false, own);
    child.SetUseIdentityMatrix(false);
    child.SetLocalMatrixRaw(Mat4fMultiply(frame, own));
    if (deep) PlaceChildren(child, frame, deep);
  }
}

}  // namespace

void TXTLFAnimationEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo&) {
  auto* owner = dynamic_cast<TXGameObject*>(GetOrigin());
  TMat4f m;
  if (!owner || !FrameMatrix(*owner, m)) return;
  TMat4f o;
  owner->CopyLocalMatrix(o);
  PlaceChildren(*owner, Mat4fMultiply(o, m), FullHierarchy);
}

}  // namespace engine
