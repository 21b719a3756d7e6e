// What the shaders of the rendering layer read from the render context
// record. The record belongs to the scene layer above; the scene layer
// registers a reader that fills this view from it, so that the shaders need
// no include of the scene. Without a reader the view is empty (no state
// cache, no camera), and the shaders skip what needs it.
#pragma once

#include <cstdint>
#include <functional>

#include "base/vectortypes.h"

namespace engine {

struct TRenderContextInfo;
class TKRTStateCache;
class TKRTLibMaterial;

struct TXRenderContextView {
  TKRTStateCache* StateCache = nullptr;  // not owned
  // Absolute position of the scene's current camera (w = 1).
  TVector4f EyePos{0, 0, 0, 1};
  const TMat4f* ModelViewMatrix = nullptr;  // not owned
  // The scene buffer exists; FogMode is its fog environment's mode
  // (0 linear, 1 exponential, 2 squared exponential).
  bool HasBuffer = false;
  uint8_t FogMode = 0;
  int32_t ViewportWidth = 0;
  int32_t ViewportHeight = 0;
};

using TXRenderContextReader = std::function<TXRenderContextView(TRenderContextInfo& rc)>;

// Set once by the scene layer at start-up (and by tests).
void SetRenderContextReader(TXRenderContextReader reader);
TXRenderContextView ReadRenderContext(TRenderContextInfo& rc);

}  // namespace engine
