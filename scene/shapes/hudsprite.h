// A textured rectangle drawn in screen space on top of the scene: placed in
// pixels from the viewport's top-left corner (its centre at Position x, y),
// sized in pixels, ignoring the camera and the depth buffer; the texture
// may repeat across it. The GUI's mouse cursor is one.
#pragma once

#include <cstdint>

#include "scene/shapes/sprite.h"

namespace engine {

class TKRTHUDSprite : public TKRTSprite {
 public:
  ENGINE_SCENE_OBJECT(TKRTHUDSprite)
  // Drawn directly and never culled; 16 x 16 pixels, one tile each way.
  explicit TKRTHUDSprite(TComponent* owner = nullptr);

  int32_t XTiles() const { return xTiles_; }
  int32_t YTiles() const { return yTiles_; }
  // A change marks the structure changed.
  void SetXTiles(int32_t value);
  void SetYTiles(int32_t value);

  // Nothing (and no child) while materials are ignored (picking); sizes and
  // positions scale with RenderDPI / 96.
  void RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 private:
  void DrawQuad(TRenderContextInfo& rci, float scale);
  int32_t xTiles_ = 1, yTiles_ = 1;
};

}  // namespace engine
