// An empty container scene object: it draws nothing of its own and has no
// surface for ray tests; it only carries a transformation for its children.
#pragma once

#include "scene/sceneobject.h"

namespace engine {

class TKRTDummyCube : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTDummyCube)
  // Drawn directly: there is no geometry to compile into a display list.
  explicit TKRTDummyCube(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
};

}  // namespace engine
