// The textured quad scene object with its own material, as far as the HUD
// sprite builds on it: size, rotation and alpha.
#pragma once

#include "scene/scenekinds.h"

namespace engine {

class TKRTSprite : public TKRTCustomSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSprite)
  // Drawn directly and never culled; 1 x 1, no rotation, opaque.
  explicit TKRTSprite(TComponent* owner = nullptr);

  float Width() const { return width_; }
  float Height() const { return height_; }
  // A different value is stored and reported (NotifyChange).
  void SetWidth(float value);
  void SetHeight(float value);
  float Rotation = 0;  // degrees
  float AlphaChannel = 1;

 private:
  float width_ = 1, height_ = 1;
};

}  // namespace engine
