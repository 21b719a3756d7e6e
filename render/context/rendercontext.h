// The render context record handed by reference to every render operation,
// and the draw-state enumeration it carries (the sorting and culling modes
// are in base/files/texthelpers.h). The record lives in the rendering layer so
// that materials and shaders read it directly; the scene layer fills it.
//
// Every field starts zeroed. The scene buffer (or a camera drawing a list
// of objects) fills a fresh record before each scene render; RenderChildRange
// and proxies change a few fields for a subtree and restore them before they
// return, so siblings see their parent's modes.
#pragma once

#include <cstdint>

#include "base/files/gametypes.h"
#include "base/files/texthelpers.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTScene;
class TKRTSceneBuffer;
class TKRTMaterialLibrary;
class TKRTLibMaterial;
class TKRTStateCache;

enum class TDrawState : uint8_t { dsRendering, dsPicking, dsPrinting, dsCustom };
ENGINE_ENUM_NAMES(TDrawState, 4, "dsRendering", "dsPicking", "dsPrinting", "dsCustom")

struct TRenderContextInfo {
  TKRTScene* Scene = nullptr;         // the scene being drawn; not owned
  TKRTSceneBuffer* Buffer = nullptr;  // nil when a camera draws a list of objects
  // The fog mode of Buffer's fog environment (0 linear, 1 exponential,
  // 2 squared exponential), set with Buffer; shaders send it to programs.
  uint8_t FogMode = 0;
  TVector4f CameraPosition{};
  TVector4f CameraDirection{};              // unit, w = 0
  TVector4f CameraUp{};                     // unit, orthogonal to CameraDirection, w = 0
  const TMat4f* ModelViewMatrix = nullptr;  // the buffer's, for this render
  int32_t ViewportWidth = 0;
  int32_t ViewportHeight = 0;
  int32_t RenderDPI = 0;  // 96 in every engine render
  // Set by a base mesh around the drawing of its mesh objects.
  TKRTMaterialLibrary* MaterialLibrary = nullptr;
  TKRTMaterialLibrary* LightmapLibrary = nullptr;
  int32_t FogDisableCount = 0;       // nested materials that switched fog off
  int32_t LightingDisableCount = 0;  // nested materials that switched lighting off
  TDrawState DrawState = TDrawState::dsRendering;
  TKRTObjectsSorting ObjectsSorting = TKRTObjectsSorting::osInherited;
  TKRTVisibilityCulling VisibilityCulling = TKRTVisibilityCulling::vcInherited;
  TKRTStateCache* StateCache = nullptr;  // the buffer's; not owned
  TRenderContextClippingInfo Clipping{};
  TVector4f SceneAmbientColor{};
  bool FaceCulling = false;
  bool ProxyRendering = false;      // a proxy draws its master
  bool IgnoreMaterials = false;     // no colour writes, or picking: geometry only
  bool NoBlending = false;          // materials leave blending alone
  bool IgnoreDisplayLists = false;  // every object draws its geometry directly
  bool DeferredPass = false;        // deferred objects are drawn now, not queued

  // --- Fields the world, shadow and GUI passes use.
  float NearValue = 0;                            // near clipping distance of the camera
  TKRTLibMaterial* CurrentLibMaterial = nullptr;  // set by render pools while they draw
  bool IMMode = false;                            // a pass rendering into an intermediate target (shadow map, imposter)
  bool ShadowPass = false;                        // the shadow map draws its casters
  bool DepthOnly = false;                         // depth-only pass (shadow depth, passes without colour)
  bool DepthOnly2 = false;                        // the second depth flag of the shadow map's driver branch
  bool SortedRender = false;                      // the sorted-object pass of the space partition
  bool NoColor = false;                           // colour writes are masked: GUI and overlays draw nothing
  bool Amalgamating = false;                      // an amalgamated display list is being compiled
  int32_t GUINesting = 0;                         // 0 outside GUI drawing; the outermost GUI control sets 1
};

// The name other subsystems use for the same record.
using TKRTRenderContext = TRenderContextInfo;

}  // namespace engine
