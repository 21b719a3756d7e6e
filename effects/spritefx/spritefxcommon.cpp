#include "effects/spritefx/spritefxcommon.h"

#include "base/classes/classes.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"

namespace engine {

TXGameObject* TKRTSpriteFXCommon::OwnerGameObject() const { return dynamic_cast<TXGameObject*>(GetOrigin()); }

bool TKRTSpriteFXCommon::AnimationMatches() const {
  const TXGameObject* owner = OwnerGameObject();
  if (!owner) return false;
  if (owner->GetStartFrame() >= owner->GetEndFrame()) return false;
  if (AnimIgnoreBlend && owner->GetCurrentFrameBlend() != -1) return false;
  if (!AnimNameOnly.empty() && !SameText(AnimNameOnly, owner->GetAnimationName())) return false;
  if (AnimIndOnly != -1 && AnimIndOnly != owner->GetAnimationIndex()) return false;
  const int32_t frame = owner->GetCurrentFrame();
  if (AnimStartFrame != -1 && AnimStartFrame > frame) return false;
  if (AnimEndFrame != -1 && AnimEndFrame < frame) return false;
  return true;
}

void TKRTSpriteFXCommon::GetRenderMatrix(TMat4f& out) {
  TMat4f owner;
  GetOwnerMatrixWithout(Unscale, Unrotate, Unposition, owner);
  if (UseTLF) {
    TMat4f frame;
    if (TXGameObject* object = OwnerGameObject(); object && object->GetCurrentTLFMatrix(frame))
      owner = Mat4fMultiply(frame, owner);
  }
  out = Mat4fMultiply(SpriteObject().LocalMatrixRef(), owner);
}

void TKRTSpriteFXCommon::RunOwnerState(const std::string& state) const {
  if (state.empty()) return;
  if (TXGameObject* owner = OwnerGameObject()) owner->ExecuteState(state);
}

void TKRTSpriteFXCommon::QueueOwnerDestroy() const {
  TXProject* project = CurrentProject();
  TXSpacePartition* space = project ? project->SpacePartition() : nullptr;
  if (TKRTBaseSceneObject* owner = GetOrigin(); owner && space) space->AddToDestroyList(owner);
}

double TKRTSpriteFXCommon::OwnerClockTime(bool& known) const {
  TKRTBaseSceneObject* owner = GetOrigin();
  TKRTCadencer* cadencer = owner && owner->Scene() ? owner->Scene()->Cadencer() : nullptr;
  known = cadencer != nullptr;
  return cadencer ? cadencer->CurrentTime : 0;
}

}  // namespace engine
