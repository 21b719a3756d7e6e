// The render context record handed by reference to every render operation,
// and the draw-state and object-style enumerations it and the scene objects
// use (the sorting and culling modes are in base/texthelpers.h).
//
// Every field starts zeroed. The scene buffer (or a camera drawing a list
// of objects) fills a fresh record before each scene render; RenderChildRange
// and proxies change a few fields for a subtree and restore them before they
// return, so siblings see their parent's modes.
#pragma once

#include <cstdint>

#include "base/gametypes.h"
#include "base/texthelpers.h"
#include "base/vectortypes.h"

namespace engine {

class TKRTScene;
class TKRTSceneBuffer;
class TKRTMaterialLibrary;
class TKRTLibMaterial;
class TKRTStateCache;

enum class TDrawState : uint8_t { dsRendering, dsPicking, dsPrinting, dsCustom };
ENGINE_ENUM_NAMES(TDrawState, 4, "dsRendering", "dsPicking", "dsPrinting", "dsCustom")

// The style switches of a scene object (bit = value).
enum class TKRTObjectStyle : uint8_t {
  osDirectDraw,                         // DrawGeometry every frame, no display list
  osDoesTemperWithColorsOrFaceWinding,  // the state cache forgets colours, textures, front face after
  osIgnoreDepthBuffer,                  // depth test off around RenderContent
  osNoVisibilityCulling,                // passes every visibility test
  osParentMatrix,                       // absolute and inverse matrices are the parent's
  osIdentityChild                       // a transformation change does not mark the children
};
ENGINE_ENUM_NAMES(TKRTObjectStyle, 6, "osDirectDraw", "osDoesTemperWithColorsOrFaceWinding", "osIgnoreDepthBuffer",
                  "osNoVisibilityCulling", "osParentMatrix", "osIdentityChild")

struct TRenderContextInfo {
  TKRTScene* Scene = nullptr;         // the scene being drawn; not owned
  TKRTSceneBuffer* Buffer = nullptr;  // nil when a camera draws a list of objects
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

// Lets the rendering layer's shaders read this record (the render layer's
// TXRenderContextView): installed once, by the first scene made, or by
// anyone who draws without a scene.
void InstallRenderContextReader();

}  // namespace engine
