// The lit drawing of the mesh benches: an omni light above and in front of
// the view, and a drawer whose geometry takes one grey material.
#pragma once

#include <functional>
#include <utility>

#include "render/context/opengl.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

namespace engine::bench {

// Adds the light and a direct-GL drawer to scene; each drawing sets the
// grey material, then runs draw.
inline TKRTDirectOpenGL* AddLitGreyDrawer(TKRTScene& scene, std::function<void(TRenderContextInfo&)> draw) {
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SetLightStyle(TLightStyle::lsOmni);
  light->SetPosition({20, 20, 30, 1});
  auto* drawer = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
  drawer->OnRender = [draw = std::move(draw)](TObject*, TRenderContextInfo& ctx) {
    const float grey[4] = {0.8f, 0.75f, 0.7f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
    draw(ctx);
  };
  return drawer;
}

}  // namespace engine::bench
