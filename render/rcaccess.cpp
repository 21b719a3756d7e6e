#include "render/rcaccess.h"

#include "scene/rendercontext.h"

namespace engine {

TKRTStateCache& RCStateCache(TRenderContextInfo& rc) { return *rc.StateCache; }
bool RCFaceCulling(const TRenderContextInfo& rc) { return rc.FaceCulling; }
bool RCNoBlending(const TRenderContextInfo& rc) { return rc.NoBlending; }
int32_t& RCFogDisableCount(TRenderContextInfo& rc) { return rc.FogDisableCount; }
int32_t& RCLightingDisableCount(TRenderContextInfo& rc) { return rc.LightingDisableCount; }
const TMat4f* RCModelViewMatrix(const TRenderContextInfo& rc) { return rc.ModelViewMatrix; }
TVector4f RCCameraUp(const TRenderContextInfo& rc) { return rc.CameraUp; }
TVector4f RCCameraDirection(const TRenderContextInfo& rc) { return rc.CameraDirection; }

void TRenderContextInfoDeleter::operator()(TRenderContextInfo* rc) const { delete rc; }

TRenderContextInfoPtr RCCreate(TKRTStateCache* cache) {
  TRenderContextInfoPtr rc(new TRenderContextInfo());
  rc->StateCache = cache;
  return rc;
}

void RCSetFaceCulling(TRenderContextInfo& rc, bool value) { rc.FaceCulling = value; }

}  // namespace engine
