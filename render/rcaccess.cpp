/*
 * Gives access to the render context record for callers that know it only by forward declaration.
 * Most functions read or write one field directly. ReadRenderContext builds the whole view, using
 * an installed view reader if there is one and the record's own fields otherwise. The two
 * installed readers are shared by the whole program, so setting one replaces the previous one for
 * everybody.
 */
#include "render/rcaccess.h"

#include <utility>

#include "scene/rendercontext.h"

namespace engine {

// Needs a record with a state cache, because the pointer is dereferenced untested.
TKRTStateCache& RCStateCache(TRenderContextInfo& rc) { return *rc.StateCache; }
bool RCFaceCulling(const TRenderContextInfo& rc) { return rc.FaceCulling; }
bool RCNoBlending(const TRenderContextInfo& rc) { return rc.NoBlending; }
// Returns the counter itself, so callers change the record in place.
int32_t& RCFogDisableCount(TRenderContextInfo& rc) { return rc.FogDisableCount; }
int32_t& RCLightingDisableCount(TRenderContextInfo& rc) { return rc.LightingDisableCount; }
const TMat4f* RCModelViewMatrix(const TRenderContextInfo& rc) { return rc.ModelViewMatrix; }
TVector4f RCCameraUp(const TRenderContextInfo& rc) { return rc.CameraUp; }
TVector4f RCCameraDirection(const TRenderContextInfo& rc) { return rc.CameraDirection; }

void TRenderContextInfoDeleter::operator()(TRenderContextInfo* rc) const { delete rc; }

TRenderContextInfoPtr RCCreate(TKRTStateCache* cache) {
  TRenderContextInfoPtr rc(new TRenderContextInfo());
  // The cache is borrowed: it must outlive the record, whose deleter frees only the record.
  rc->StateCache = cache;
  return rc;
}

void RCSetFaceCulling(TRenderContextInfo& rc, bool value) { rc.FaceCulling = value; }

// ---------------------------------------------------------------------------
// The view the shaders read

namespace {
TXBufferFogModeReader& FogReader() {
  static TXBufferFogModeReader reader;
  return reader;
}
TXRenderContextReader& ViewReader() {
  static TXRenderContextReader reader;
  return reader;
}
}  // namespace

void SetRenderContextReader(TXRenderContextReader reader) { ViewReader() = std::move(reader); }

void SetBufferFogModeReader(TXBufferFogModeReader reader) { FogReader() = std::move(reader); }

TXRenderContextView ReadRenderContext(TRenderContextInfo& rc) {
  // An installed view reader replaces everything below, including the fog reader.
  if (ViewReader()) return ViewReader()(rc);
  TXRenderContextView view;
  view.StateCache = rc.StateCache;
  view.EyePos = {rc.CameraPosition.x, rc.CameraPosition.y, rc.CameraPosition.z, 1};
  view.ModelViewMatrix = rc.ModelViewMatrix;
  view.HasBuffer = rc.Buffer != nullptr;
  if (view.HasBuffer && FogReader()) view.FogMode = FogReader()(rc);
  view.ViewportWidth = rc.ViewportWidth;
  view.ViewportHeight = rc.ViewportHeight;
  return view;
}

TKRTLibMaterial* RCCurrentLibMaterial(const TRenderContextInfo& rc) { return rc.CurrentLibMaterial; }
void RCSetCurrentLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material) { rc.CurrentLibMaterial = material; }

}  // namespace engine
