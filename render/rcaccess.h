// Internal to render/: the one place where the rendering layer reads the
// render context record, which belongs to the scene layer above. Textures
// and materials read single fields through the RC functions; shaders read
// a whole view (TXRenderContextView), filled by a reader the scene layer
// installs, since part of it (the fog mode) lives in the scene buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/vectortypes.h"

namespace engine {

struct TRenderContextInfo;
class TKRTStateCache;
class TKRTLibMaterial;

TKRTStateCache& RCStateCache(TRenderContextInfo& rc);
bool RCFaceCulling(const TRenderContextInfo& rc);
bool RCNoBlending(const TRenderContextInfo& rc);
int32_t& RCFogDisableCount(TRenderContextInfo& rc);
int32_t& RCLightingDisableCount(TRenderContextInfo& rc);
// The buffer's model-view matrix, or nullptr.
const TMat4f* RCModelViewMatrix(const TRenderContextInfo& rc);
TVector4f RCCameraUp(const TRenderContextInfo& rc);
TVector4f RCCameraDirection(const TRenderContextInfo& rc);

// A zeroed record on a state cache, for drawing outside a scene (tools,
// previews, tests).
struct TRenderContextInfoDeleter {
  void operator()(TRenderContextInfo* rc) const;
};
using TRenderContextInfoPtr = std::unique_ptr<TRenderContextInfo, TRenderContextInfoDeleter>;
TRenderContextInfoPtr RCCreate(TKRTStateCache* cache);
void RCSetFaceCulling(TRenderContextInfo& rc, bool value);

// ---------------------------------------------------------------------------
// The view the shaders read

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
