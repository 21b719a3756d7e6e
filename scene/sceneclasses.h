// Scene-object classes by name. A subsystem registers the classes that
// others create without including its headers (the render tree creates the
// GUI root, the terrain, the effect renderers ... this way); the scene's
// own containers and cameras are registered from the start. Names compare
// ignoring ASCII case.
#pragma once

#include <string_view>

#include "scene/tree/sceneobject.h"

namespace engine {

// A second registration of a name replaces the first.
void RegisterSceneObjectClass(std::string_view name, TKRTSceneObjectClass objectClass);
void UnregisterSceneObjectClass(std::string_view name);
// nullptr when the name is not registered.
TKRTSceneObjectClass FindSceneObjectClass(std::string_view name);

template <class T>
void RegisterSceneObjectClass() {
  RegisterSceneObjectClass(T::StaticClassName(), &T::NewObject);
}

}  // namespace engine
