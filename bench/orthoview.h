// The shape benches' view: Mesa's software renderer on the offscreen
// driver, a memory viewer's context made current, and an orthographic
// projection with an identity model view.
#pragma once

#include <cstdlib>

#include "render/context/context.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

namespace engine::bench {

// A width x height view of x in [-halfWidth, halfWidth], y in
// [-halfHeight, halfHeight] and z in [-10, 10].
inline void MakeOrthoView(TKRTMemoryViewer& viewer, int width, int height, double halfWidth, double halfHeight) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  viewer.SetWidth(width);
  viewer.SetHeight(height);
  viewer.EnsureContext();
  viewer.Buffer().RenderingContext()->MakeCurrent();
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace engine::bench
