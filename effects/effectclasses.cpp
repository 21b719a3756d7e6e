#include "effects/effectclasses.h"

#include "base/collections.h"
#include "effects/animated/animatedsprite.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/particles.h"
#include "effects/particles/source.h"
#include "effects/shapes/sphere.h"
#include "scene/sceneclasses.h"

namespace engine {

void RegisterEffectClasses() {
  RegisterCollectionItemClass<TKRTBFireFX>();
  RegisterCollectionItemClass<TKRTSourcePFXEffect>();
  RegisterCollectionItemClass<TKRTBAtmosphereFX>();
  RegisterCollectionItemClass<TKRTBFountainFX>();
  RegisterCollectionItemClass<TKRTBThorFX>();
  RegisterSceneObjectClass<TKRTFireFXRenderer>();
  RegisterSceneObjectClass<TKRTParticleFXRenderer>();
  RegisterSceneObjectClass<TKRTAnimatedSprite>();
  RegisterSceneObjectClass<TKRTAtmosphereFXRenderer>();
  RegisterSceneObjectClass<TKRTFountainFXRenderer>();
  RegisterSceneObjectClass<TKRTThorFXRenderer>();
  RegisterSceneObjectClass<TKRTAtmosphere>();
  RegisterSceneObjectClass<TKRTSphere>();
  RegisterSpriteSheetClasses();
  RegisterPersistentClass<TKRTParticle>();
}

void UnregisterEffectClasses() {
  UnregisterCollectionItemClass<TKRTBFireFX>();
  UnregisterCollectionItemClass<TKRTSourcePFXEffect>();
  UnregisterCollectionItemClass<TKRTBAtmosphereFX>();
  UnregisterCollectionItemClass<TKRTBFountainFX>();
  UnregisterCollectionItemClass<TKRTBThorFX>();
  UnregisterSceneObjectClass(TKRTFireFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTParticleFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAnimatedSprite::StaticClassName());
  UnregisterSceneObjectClass(TKRTAtmosphereFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTFountainFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTThorFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAtmosphere::StaticClassName());
  UnregisterSceneObjectClass(TKRTSphere::StaticClassName());
}

}  // namespace engine
