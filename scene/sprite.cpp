/*
 * Sets up a quad scene object that is drawn directly and never culled, and reports a new width or
 * height when the value differs.
 */
#include "scene/sprite.h"

namespace engine {

TKRTSprite::TKRTSprite(TComponent* owner) : TKRTCustomSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

void TKRTSprite::SetWidth(float value) {
  if (value == width_) return;
  width_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetHeight(float value) {
  if (value == height_) return;
  height_ = value;
  NotifyChange(this);
}

}  // namespace engine
