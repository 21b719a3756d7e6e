/*
 * Builds two ordered lists of item classes, one of behaviours and one of object effects, and
 * enters them in or removes them from the collection class registry. Each list is made at its
 * first use: every class goes into the slot its name has in a row table, then the empty slots are
 * squeezed out. The row tables therefore decide the order. Registering the behaviours brings in
 * the effects first, and unregistering takes the effects out last; the effects can also be handled
 * alone.
 */
#include "behaviours/behaviourclasses.h"

#include <array>

#include "base/collections.h"
#include "behaviours/animation/tlfanimation.h"
#include "behaviours/core/behaviourtable.h"
#include "behaviours/decals/decalchildren.h"
#include "behaviours/decals/decaltransform.h"
#include "behaviours/ground/raycast.h"
#include "behaviours/lifetime/delaydestroy.h"
#include "behaviours/objecteffects/alphafade.h"
#include "behaviours/objecteffects/depthbuffer.h"
#include "behaviours/objecteffects/effecttable.h"
#include "behaviours/objecteffects/fadearound.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "behaviours/objecteffects/secmaterial.h"
#include "behaviours/objecteffects/tlfeffect.h"
#include "behaviours/paths/movement.h"
#include "behaviours/paths/moverotatewave.h"
#include "behaviours/physics/falls.h"
#include "behaviours/physics/inertia.h"
#include "behaviours/physics/turnobject.h"
#include "behaviours/timed/conditions.h"
#include "behaviours/timed/minimapmarker.h"
#include "behaviours/timed/progress.h"
#include "behaviours/turning/roll.h"
#include "behaviours/turning/rotation.h"
#include "behaviours/turning/tilt.h"

namespace engine {

namespace {

// There are two flags because the effects can be registered alone. With a single one, a later
// RegisterBehaviourTableClasses would take the behaviours for registered and skip them.
bool registered = false;
bool effectsRegistered = false;

}  // namespace

// The reference is to a function-local static, so later calls return the same list without
// building it again.
const std::vector<const TKRTCollectionItemClass*>& BehaviourClassesInOrder() {
  static const std::vector<const TKRTCollectionItemClass*> ordered = [] {
    // Each class takes the slot of its row, whatever the order below.
    const TKRTCollectionItemClass* defined[] = {
        TKRTBInertia::StaticItemClass(),
        TKRTMovement::StaticItemClass(),
        TXRayCastBehaviour::StaticItemClass(),
        TXPhysicalFallBehaviour::StaticItemClass(),
        TXTurnObjectBehaviour::StaticItemClass(),
        TXThrowBehaviour::StaticItemClass(),
        TXThrowUpBehaviour::StaticItemClass(),
        TXProgressChildrenBehaviour::StaticItemClass(),
        TXProgressStateMachineBehaviour::StaticItemClass(),
        TXMiniMapPrimitiveBehaviour::StaticItemClass(),
        TXConditionMachineBehaviour::StaticItemClass(),
        TXMoveRotateWaveBehaviour::StaticItemClass(),
        TXDecalTransformBehaviour::StaticItemClass(),
        TXDecalChildrenBehaviour::StaticItemClass(),
        TXDelayDestroyBehaviour::StaticItemClass(),
        TXDelayDestroyListBehaviour::StaticItemClass(),
        TXRotationBehaviour::StaticItemClass(),
        TXTiltBehaviour::StaticItemClass(),
        TXRollBehaviour::StaticItemClass(),
        TXTLFAnimationBehaviour::StaticItemClass(),
        TXTLFAnimationChildrenBehaviour::StaticItemClass(),
    };
    // The braces set all slots to null, which marks rows without a class. The index is not
    // range-checked, so a class added above needs its row in BehaviourRows. If two classes shared
    // a row, the later one would replace the earlier.
    std::array<const TKRTCollectionItemClass*, BehaviourRows.size()> slots{};
    for (const TKRTCollectionItemClass* itemClass : defined)
      slots[size_t(BehaviourRowIndex(itemClass->ClassName()))] = itemClass;
    // Positions in the result are not row indexes: if the middle one of three rows has no class,
    // the third row's class ends up at index 1.
    std::vector<const TKRTCollectionItemClass*> list;
    for (const TKRTCollectionItemClass* itemClass : slots)
      if (itemClass) list.push_back(itemClass);
    return list;
  }();
  return ordered;
}

void RegisterBehaviourTableClasses() {
  // This stands before the guard, so effects that were unregistered on their own come back even
  // when the behaviours are still registered.
  RegisterObjectEffectClasses();
  if (registered) return;
  registered = true;
  for (const TKRTCollectionItemClass* itemClass : BehaviourClassesInOrder()) RegisterCollectionItemClass(itemClass);
}

void UnregisterBehaviourTableClasses() {
  // The flag is cleared without being tested, so the loop also runs when nothing was registered
  // before.
  registered = false;
  for (const TKRTCollectionItemClass* itemClass : BehaviourClassesInOrder()) UnregisterCollectionItemClass(itemClass);
  UnregisterObjectEffectClasses();
}

const std::vector<const TKRTCollectionItemClass*>& ObjectEffectClassesInOrder() {
  static const std::vector<const TKRTCollectionItemClass*> ordered = [] {
    // Each class takes the slot of its row.
    const TKRTCollectionItemClass* defined[] = {
        TXAlphaFadeAnimationEffect::StaticItemClass(), TXZBufferEffect::StaticItemClass(),
        TXLifeColorEffect::StaticItemClass(),          TXSecMaterialEffect::StaticItemClass(),
        TXRenderDeferredEffect::StaticItemClass(),     TXTLFAnimationEffect::StaticItemClass(),
        TXAlphaFadeAroundEffect::StaticItemClass(),
    };
    // The same placement as for the behaviours, but against ObjectEffectRows: an effect class
    // needs its row in that table, and rows without a class stay null and are left out below.
    std::array<const TKRTCollectionItemClass*, ObjectEffectRows.size()> slots{};
    for (const TKRTCollectionItemClass* itemClass : defined)
      slots[size_t(ObjectEffectRowIndex(itemClass->ClassName()))] = itemClass;
    std::vector<const TKRTCollectionItemClass*> list;
    for (const TKRTCollectionItemClass* itemClass : slots)
      if (itemClass) list.push_back(itemClass);
    return list;
  }();
  return ordered;
}

void RegisterObjectEffectClasses() {
  // Both direct callers and RegisterBehaviourTableClasses come through here; whichever is first
  // does the work, and the others return at once.
  if (effectsRegistered) return;
  effectsRegistered = true;
  for (const TKRTCollectionItemClass* itemClass : ObjectEffectClassesInOrder()) RegisterCollectionItemClass(itemClass);
}

void UnregisterObjectEffectClasses() {
  // Only the effects' flag changes. The behaviours stay registered, and the next
  // RegisterBehaviourTableClasses restores just the effects.
  effectsRegistered = false;
  for (const TKRTCollectionItemClass* itemClass : ObjectEffectClassesInOrder())
    UnregisterCollectionItemClass(itemClass);
}

}  // namespace engine
