#include "effects/effectclasses.h"

#include "base/collections.h"
#include "effects/animated/animatedsprite.h"
#include "effects/fire/fire.h"
#include "effects/particles/particles.h"
#include "effects/particles/source.h"
#include "scene/sceneclasses.h"

namespace engine {

void RegisterEffectClasses() {
  RegisterCollectionItemClass<TKRTBFireFX>();
  RegisterCollectionItemClass<TKRTSourcePFXEffect>();
  RegisterSceneObjectClass<TKRTFireFXRenderer>();
  RegisterSceneObjectClass<TKRTParticleFXRenderer>();
  RegisterSceneObjectClass<TKRTAnimatedSprite>();
  RegisterSpriteSheetClasses();
  RegisterPersistentClass<TKRTParticle>();
}

void UnregisterEffectClasses() {
  UnregisterCollectionItemClass<TKRTBFireFX>();
  UnregisterCollectionItemClass<TKRTSourcePFXEffect>();
  UnregisterSceneObjectClass(TKRTFireFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTParticleFXRenderer::StaticClassName());
  UnregisterSceneObjectClass(TKRTAnimatedSprite::StaticClassName());
}

}  // namespace engine
