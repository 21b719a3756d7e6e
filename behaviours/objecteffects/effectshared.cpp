/*
 * Reads an effect's deferred flag from either of two tree keys, and carries out what a finished
 * effect does to its owner: hide it, or queue the effect or the owner for destruction.
 */
#include "behaviours/objecteffects/effectshared.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "objects/gameobject.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/sceneobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// Deferred keys

void ReadDeferredKeys(TKRTObjectEffect& effect, const TKRTParserStruct& node) {
  const char* key = node.HasPath("RenderDeferred") ? "RenderDeferred" : "Deferred";
  effect.SetDeferred(node.ReadBoolean(key, effect.Deferred()));
}

// ---------------------------------------------------------------------------
// End reactions

void RunEndReactions(TKRTObjectEffect& effect, bool invisible, bool freeEffect, bool freeOwner) {
  TKRTBaseSceneObject* owner = effect.GetOrigin();
  if (invisible && owner) owner->SetVisible(false);
  TXSpacePartition* space = CurrentSpacePartition();
  // Hiding needs just an owner; destruction also needs a current space partition, whose list takes
  // the requests, so without one both free flags do nothing.
  if (!space || !owner) return;
  if (freeEffect) space->AddItemToDestroyList(owner, &effect);
  if (freeOwner) space->AddToDestroyList(owner);
}

}  // namespace engine
