// What the shaders of the rendering layer read from the render context
// record: the state cache, the camera, the model-view matrix, the viewport
// and the fog mode of the scene buffer. The fog mode lives in the buffer's
// fog environment, which belongs to the scene layer above: that layer
// registers a reader for it (without one the mode is 0, linear).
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

// A reader of the whole view, set by the scene layer once (and by tests);
// without one the view comes from the record's own fields, with fog mode 0
// or what the fog-mode reader says.
using TXRenderContextReader = std::function<TXRenderContextView(TRenderContextInfo& rc)>;
void SetRenderContextReader(TXRenderContextReader reader);
// The fog mode of rc's buffer (called only when rc has one).
using TXBufferFogModeReader = std::function<uint8_t(TRenderContextInfo& rc)>;
void SetBufferFogModeReader(TXBufferFogModeReader reader);
TXRenderContextView ReadRenderContext(TRenderContextInfo& rc);
// The library material drawn now (set by render pools and the water shader).
TKRTLibMaterial* RCCurrentLibMaterial(const TRenderContextInfo& rc);
void RCSetCurrentLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material);

}  // namespace engine
