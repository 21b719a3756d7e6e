/*
 * Copies the render-context fields that shaders need into the rendering layer's own view, and
 * registers that conversion as its reader.
 */
#include "scene/rendercontext.h"

#include "render/rcaccess.h"
#include "scene/scene.h"

namespace engine {

namespace {

TXRenderContextView ViewOf(TRenderContextInfo& rc) {
  TXRenderContextView view;
  view.StateCache = rc.StateCache;
  view.EyePos = {rc.CameraPosition.x, rc.CameraPosition.y, rc.CameraPosition.z, 1};
  view.ModelViewMatrix = rc.ModelViewMatrix;
  view.HasBuffer = rc.Buffer != nullptr;
  // Without a buffer the mode is 0, and no fog environment is asked for.
  view.FogMode = rc.Buffer ? uint8_t(rc.Buffer->FogEnvironment().FogMode()) : 0;
  view.ViewportWidth = rc.ViewportWidth;
  view.ViewportHeight = rc.ViewportHeight;
  return view;
}

}  // namespace

void InstallRenderContextReader() {
  // The static's initializer runs once, so later calls do nothing.
  static const bool installed = [] {
    SetRenderContextReader(&ViewOf);
    return true;
  }();
  (void)installed;
}

}  // namespace engine
