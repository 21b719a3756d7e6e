// The drawing benches' view: an 800 x 600 off-screen viewer over a camera
// of the scene, its context made and current.
#pragma once

#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

namespace engine::bench {

inline constexpr int kViewWidth = 800, kViewHeight = 600;

// Opens viewer on a new camera of scene. With a target the camera stands at
// position and looks at it, seeing depth units far; without one it keeps a
// new camera's place (the 2D layers draw in screen units).
inline TKRTCamera* OpenView(TKRTMemoryViewer& viewer, TKRTScene& scene, TKRTBaseSceneObject* target = nullptr,
                            const TVector4f& position = {0, 0, 0, 1}, float depth = 100) {
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  if (target) {
    camera->SetPosition(position);
    camera->SetDepthOfView(depth);
    camera->SetTargetObject(target);
  }
  viewer.SetWidth(kViewWidth);
  viewer.SetHeight(kViewHeight);
  viewer.SetCamera(camera);
  viewer.EnsureContext();
  return camera;
}

}  // namespace engine::bench
