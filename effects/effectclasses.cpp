#include "effects/effectclasses.h"

#include "base/collections.h"
#include "effects/fire/fire.h"
#include "scene/sceneclasses.h"

namespace engine {

void RegisterEffectClasses() {
  RegisterCollectionItemClass<TKRTBFireFX>();
  RegisterSceneObjectClass<TKRTFireFXRenderer>();
}

void UnregisterEffectClasses() {
  UnregisterCollectionItemClass<TKRTBFireFX>();
  UnregisterSceneObjectClass(TKRTFireFXRenderer::StaticClassName());
}

}  // namespace engine
