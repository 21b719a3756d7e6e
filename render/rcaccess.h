// Internal to render/: the fields of the render context record that
// textures and materials use. The record is the scene's; reading it through
// these functions keeps the scene's header out of units that also include
// the render layer's own enumerations.
#pragma once

#include <cstdint>
#include <memory>

#include "base/vectortypes.h"

namespace engine {

struct TRenderContextInfo;
class TKRTStateCache;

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

}  // namespace engine
