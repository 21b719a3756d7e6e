#include "scene/sceneclasses.h"

#include <string>
#include <utility>
#include <vector>

#include "base/classes.h"
#include "scene/camera.h"
#include "scene/dummycube.h"
#include "scene/lights.h"

namespace engine {

namespace {

using Entry = std::pair<std::string, TKRTSceneObjectClass>;

std::vector<Entry>& Registry() {
  static std::vector<Entry> registry = {
      {TKRTBaseSceneObject::StaticClassName(), &TKRTBaseSceneObject::NewObject},
      {TKRTDummyCube::StaticClassName(), &TKRTDummyCube::NewObject},
      {TKRTCamera::StaticClassName(), &TKRTCamera::NewObject},
      {TKRTLightSource::StaticClassName(), &TKRTLightSource::NewObject},
  };
  return registry;
}

std::vector<Entry>::iterator Find(std::string_view name) {
  auto& r = Registry();
  for (auto it = r.begin(); it != r.end(); ++it)
    if (SameText(it->first, name)) return it;
  return r.end();
}

}  // namespace

void RegisterSceneObjectClass(std::string_view name, TKRTSceneObjectClass objectClass) {
  if (name.empty() || !objectClass) return;
  auto it = Find(name);
  if (it != Registry().end())
    it->second = objectClass;
  else
    Registry().emplace_back(std::string(name), objectClass);
}

void UnregisterSceneObjectClass(std::string_view name) {
  auto it = Find(name);
  if (it != Registry().end()) Registry().erase(it);
}

TKRTSceneObjectClass FindSceneObjectClass(std::string_view name) {
  auto it = Find(name);
  return it != Registry().end() ? it->second : nullptr;
}

}  // namespace engine
