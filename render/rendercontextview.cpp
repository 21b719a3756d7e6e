/*
 * Builds the view of the render context that shaders read, and tracks the current library material
 * in the record. Two replaceable readers, shared program-wide, steer it: a view reader takes over
 * completely, while the fog reader only adds to the view built here.
 */
#include "render/rendercontextview.h"

#include <utility>

#include "scene/rendercontext.h"

namespace engine {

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
  if (ViewReader()) return ViewReader()(rc);
  TXRenderContextView view;
  view.StateCache = rc.StateCache;
  view.EyePos = {rc.CameraPosition.x, rc.CameraPosition.y, rc.CameraPosition.z, 1};
  view.ModelViewMatrix = rc.ModelViewMatrix;
  view.HasBuffer = rc.Buffer != nullptr;
  // Calling an empty std::function throws, hence the test; without a reader FogMode stays 0.
  if (view.HasBuffer && FogReader()) view.FogMode = FogReader()(rc);
  view.ViewportWidth = rc.ViewportWidth;
  view.ViewportHeight = rc.ViewportHeight;
  return view;
}

TKRTLibMaterial* RCCurrentLibMaterial(const TRenderContextInfo& rc) { return rc.CurrentLibMaterial; }
void RCSetCurrentLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material) {
  rc.CurrentLibMaterial = material;
}

}  // namespace engine
