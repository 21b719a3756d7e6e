/*
 * Enters the effect classes in the engine's registries by kind: collection items, scene objects, a
 * persistent class and project objects. It also gives the sprite code a function that reads the
 * game clock's speed. UnregisterEffectClasses removes the collection items, scene objects and
 * project objects, so a new class of these kinds needs a line in both functions.
 */
#include "effects/effectclasses.h"

#include "base/collections.h"
#include "effects/animated/animatedsprite.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/particles.h"
#include "effects/particles/source.h"
#include "effects/shapes/sphere.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trailfx.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/sprite.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// Sprites turn, scroll and fade at the game clock's speed (1 without one).
float GameClockSpeed() {
  // The clock is looked up on each call and not kept, so one that is made, replaced or removed
  // later is noticed at once. Without a clock the factor 1 leaves speeds unchanged.
  TXDateTimeManager* clock = CurrentDateTimeManager();
  return clock ? clock->GetCurrentIntervalFactor() : 1;
}

}  // namespace

void RegisterEffectClasses() {
  // Hands over the function, not a value, so the speed can be asked for afresh whenever it is
  // needed.
  SetSpriteGameSpeed(&GameClockSpeed);
  // The effects that sit in an object's effects collection. They are registered by class type, and
  // removed the same way below.
  RegisterCollectionItemClass<TKRTBFireFX>();
  RegisterCollectionItemClass<TKRTSourcePFXEffect>();
  RegisterCollectionItemClass<TKRTBAtmosphereFX>();
  RegisterCollectionItemClass<TKRTBFountainFX>();
  RegisterCollectionItemClass<TKRTBThorFX>();
  RegisterCollectionItemClass<TKRTBSpriteFX>();
  RegisterCollectionItemClass<TKRTBAnimatedSpriteFX>();
  RegisterCollectionItemClass<TKRTBTrailFX>();
  RegisterCollectionItemClass<TXTracerFX>();
  // Scene objects: the renderers of the families, together with shapes such as the trail and the
  // sphere that stand in the scene themselves.
  RegisterSceneObjectClass<TKRTSpriteFXRenderer>();
  RegisterSceneObjectClass<TKRTAnimatedSpriteFXRenderer>();
  RegisterSceneObjectClass<TKRTFireFXRenderer>();
  RegisterSceneObjectClass<TKRTParticleFXRenderer>();
  RegisterSceneObjectClass<TKRTAnimatedSprite>();
  RegisterSceneObjectClass<TKRTAtmosphereFXRenderer>();
  RegisterSceneObjectClass<TKRTFountainFXRenderer>();
  RegisterSceneObjectClass<TKRTThorFXRenderer>();
  RegisterSceneObjectClass<TKRTTrailFXRenderer>();
  RegisterSceneObjectClass<TKRTTrail>();
  RegisterSceneObjectClass<TXTracerFXRenderer>();
  RegisterSceneObjectClass<TKRTAtmosphere>();
  RegisterSceneObjectClass<TKRTSphere>();
  RegisterSpriteSheetClasses();
  RegisterPersistentClass<TKRTParticle>();
  // These two work together: the library's templates name managers held by the collection.
  RegisterProjectObject<TXPFXCollection>();
  RegisterProjectObject<TXPFXSourceLibrary>();
}

void UnregisterEffectClasses() {
  UnregisterCollectionItemClass<TKRTBFireFX>();
  UnregisterCollectionItemClass<TKRTSourcePFXEffect>();
  UnregisterCollectionItemClass<TKRTBAtmosphereFX>();
  UnregisterCollectionItemClass<TKRTBFountainFX>();
  UnregisterCollectionItemClass<TKRTBThorFX>();
  UnregisterCollectionItemClass<TKRTBSpriteFX>();
  UnregisterCollectionItemClass<TKRTBAnimatedSpriteFX>();
  UnregisterCollectionItemClass<TKRTBTrailFX>();
  UnregisterCollectionItemClass<TXTracerFX>();
  // From here on removal goes by class name, where the item classes above are given as template
  // arguments. Taking the name from StaticClassName avoids a second spelling that could drift from
  // the class.
  UnregisterSceneObjectClass(TKRTSpriteFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAnimatedSpriteFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTFireFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTParticleFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAnimatedSprite::StaticClassName());
  UnregisterSceneObjectClass(TKRTAtmosphereFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTFountainFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTThorFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTTrailFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTTrail::StaticClassName());
  UnregisterSceneObjectClass(TXTracerFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAtmosphere::StaticClassName());
  UnregisterSceneObjectClass(TKRTSphere::StaticClassName());
  UnregisterProjectObject(TXPFXCollection::StaticClassName());
  UnregisterProjectObject(TXPFXSourceLibrary::StaticClassName());
}

}  // namespace engine
