#include "scene/sceneclasses.h"

#include "base/nameregistry.h"
#include "scene/camera.h"
#include "scene/dummycube.h"
#include "scene/lights.h"

namespace engine {

namespace {

TNameRegistry<TKRTSceneObjectClass>& Registry() {
  static TNameRegistry<TKRTSceneObjectClass> registry = {
      {TKRTBaseSceneObject::StaticClassName(), &TKRTBaseSceneObject::NewObject},
      {TKRTDummyCube::StaticClassName(), &TKRTDummyCube::NewObject},
      {TKRTCamera::StaticClassName(), &TKRTCamera::NewObject},
      {TKRTLightSource::StaticClassName(), &TKRTLightSource::NewObject},
  };
  return registry;
}

}  // namespace

void RegisterSceneObjectClass(std::string_view name, TKRTSceneObjectClass objectClass) {
  Registry().Register(name, objectClass);
}

void UnregisterSceneObjectClass(std::string_view name) { Registry().Unregister(name); }

TKRTSceneObjectClass FindSceneObjectClass(std::string_view name) { return Registry().Lookup(name); }

}  // namespace engine
