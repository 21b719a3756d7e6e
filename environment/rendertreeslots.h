// What the render tree asks of the objects of its own and later subsystems
// that it creates by class name and holds as base scene objects: the
// environment, the camera list, the GUI root, the progress bar, the minimap
// and the overlays that look at the terrain. Each such class implements
// the interface of its role; the tree finds it with a dynamic_cast and
// skips the step when an object lacks it (or its class is not registered).
#pragma once

#include <cstdint>

#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTCamera;
class TXRenderTree;
struct TKRTProgressTimes;
struct TRenderContextInfo;

// The sun the shadow map follows, as the environment sees it this frame.
struct TXShadowLight {
  TVector4f Position{0, 0, 0, 1};                                       // the shadow light's absolute position
  TVector4f Up{0, 1, 0, 0};                                             // its absolute up vector
  bool Shining = false;                                                 // the main light shines
  TVector4f BlendingDiffuse{84 / 255.0f, 84 / 255.0f, 84 / 255.0f, 1};  // the shadow colour now
  float SpaceHeightScale = 1;
};

// The environment (sky, weather, lights, particle cubes, flares).
class IXEnvironmentView {
 public:
  virtual ~IXEnvironmentView() = default;
  // False when its light-source manager has no shadow light.
  virtual bool GetShadowLight(TXShadowLight& light) = 0;
  virtual bool HasParticleCubes() const = 0;
  virtual void ProgressParticleCubes(const TKRTProgressTimes& times) = 0;
  virtual void RenderParticleCubes(TRenderContextInfo& ctx) = 0;
  // The visible sun flare and the moon.
  virtual void RenderFlares(TRenderContextInfo& ctx) = 0;
  virtual void SetHorizonRender(TKRTBaseSceneObject* horizon) = 0;
  // 0 looking away from the sun, 1 toward it (two-sided HDR settings blend
  // by it).
  virtual float BackLightLerpFactor() const { return 0; }
};

// The camera list: the main camera and the map's size as it sees it.
class IXCameraListView {
 public:
  virtual ~IXCameraListView() = default;
  virtual TKRTCamera* MainCamera() const = 0;
  virtual int32_t MapW() const = 0;
  virtual int32_t MapH() const = 0;
  virtual void ResetForMap() = 0;
  // When the main camera drives the depth of field (its dynamic DOF): true
  // with its focal length and near and far focus distances.
  virtual bool MainCameraDynamicDOF(float& /*length*/, float& /*dnear*/, float& /*dfar*/) const { return false; }
};

// The GUI root.
class IXGuiRootView {
 public:
  virtual ~IXGuiRootView() = default;
  // While set, its drawing does nothing (it is drawn last, on its own).
  virtual void SetSuppressDrawing(bool value) = 0;
  // Takes the minimap as its first child.
  virtual void AdoptMiniMap(TKRTBaseSceneObject* miniMap) = 0;
};

// The loading screen.
class IXProgressBarView {
 public:
  virtual ~IXProgressBarView() = default;
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  virtual void SetScreenSize(int32_t width, int32_t height) = 0;
  // Its "FullScreen" setting: while visible it is the only thing drawn.
  virtual bool FullScreen() const = 0;
};

// The minimap (its view quad comes through IXViewQuadTarget).
class IXMiniMapView {
 public:
  virtual ~IXMiniMapView() = default;
  virtual void SetCamera(TKRTCamera* camera) = 0;
  virtual void SetTargetObject(TKRTBaseSceneObject* target) = 0;
  virtual void SetRenderTree(TXRenderTree* tree) = 0;
};

// The overlays that show something of the terrain (world viewer, pattern
// mask, armies viewer, AI-region viewer).
class IXTerrainOverlay {
 public:
  virtual ~IXTerrainOverlay() = default;
  virtual void SetTerrain(TKRTBaseSceneObject* terrain) = 0;
};

}  // namespace engine
