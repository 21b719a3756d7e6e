/*
 * Maps class names to the functions that create scene objects, so that callers need no header of
 * the class. Registering, removing and finding share one registry, which starts with four classes.
 */
#include "scene/sceneclasses.h"

#include "base/classes/nameregistry.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/lights.h"

namespace engine {

namespace {

TNameRegistry<TKRTSceneObjectClass>& Registry() {
  // Built on the first call, so a registration made during static initialization of another source
  // file finds it ready.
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
