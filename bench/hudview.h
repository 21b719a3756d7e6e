// The view the HUD benches place banners through: looking down -z from
// (0, 0, eyeZ) (or down +z, turned), 90 degrees of view, 1,024 x 768.
#pragma once

#include "gui/hud/grouphud.h"

namespace engine::bench {

inline TXHUDView HudViewFrom(float eyeZ, bool turned) {
  TXHUDView view;
  const float n = 0.1f, f = 1000;
  TMat4f p{};
  p[0] = {0.75f, 0, 0, 0};
  p[1] = {0, 1, 0, 0};
  p[2] = {0, 0, (f + n) / (n - f), -1};
  p[3] = {0, 0, 2 * f * n / (n - f), 0};
  TMat4f mv = IdentityMat4f;
  if (turned) {
    // Looking down +z: x and z mirrored.
    mv[0] = {-1, 0, 0, 0};
    mv[2] = {0, 0, -1, 0};
  }
  mv[3] = {0, 0, turned ? eyeZ : -eyeZ, 1};
  view.ModelView = mv;
  view.Projection = p;
  view.ViewportWidth = 1024;
  view.ViewportHeight = 768;
  view.CameraPosition = {0, 0, eyeZ};
  view.Prepare();
  return view;
}

}  // namespace engine::bench
