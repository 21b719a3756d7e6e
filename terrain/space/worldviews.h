// What the render tree asks of the world's renderers each frame, what the
// project asks of the terrain's ground, and what the renderers ask of one
// another (the space partition of the shadow map above it and of the water
// it draws). The terrain, the space partition, the horizon renderer and the
// minimap are scene objects held by their base class; each also implements
// the interface of its role, which is found with a dynamic_cast. A renderer
// without the interface simply is not asked.
#pragma once

#include <cstdint>

#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTFBOHandle;
class TKRTSceneBuffer;
class TKRTTexture;
class TXLightShader;
class TXShadowMap;
class TXSpacePartition;
class TXTerrainData;
struct TRenderContextInfo;
// The light shader's selection (render/shaders/lightshader.h), declared here so that
// this header stays free of the GL headers.
enum class TXShaderTarget : uint8_t;
enum class TXShaderType : uint8_t;

// Takes the camera's ground quads: viewQuad the camera's own view, farQuad
// the far view of the horizon (48-byte copies, kept until the next frame).
// The height field, the space partition, the horizon and the minimap
// receive them.
class IXViewQuadTarget {
 public:
  virtual ~IXViewQuadTarget() = default;
  virtual void SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) = 0;
};

// The terrain.
class IXTerrainView {
 public:
  virtual ~IXTerrainView() = default;
  // The lowest and highest ground height over the cells the quad covers;
  // 3.4e38 and -3.4e38 when it covers none.
  virtual void GroundHeightRange(const TQuadCorners& quad, float& minHeight, float& maxHeight) = 0;
  // The world objects it places hang under the space partition; its height
  // field receives shadows from the shadow map.
  virtual void BindWorld(TXShadowMap* shadowMap, TKRTBaseSceneObject* spacePartition,
                         TKRTBaseSceneObject* terrainBorders) = 0;
  // Back to no map: origin, size 0 x 0, no terrain set.
  virtual void ResetForMap() = 0;
};

// The terrain's ground cover, which the shadow map draws after the world
// objects.
class IXCoverView {
 public:
  virtual ~IXCoverView() = default;
  // The cover is switched on and the map's season set allows it.
  virtual bool IsCoverDrawn() const = 0;
  // Per-pixel lighting of the cover: the light shader's grass programs.
  virtual bool CoverWantsGrassShader() const = 0;
  // Draws the cover of the last view box, in the renderer's own frame.
  virtual void RenderCover(TRenderContextInfo& ctx) = 0;
};

// The terrain's ground as the project asks it. The terrain's frame has
// its z axis the other way: a world point (x, y, z) is (x, y, -z) there.
class IXTerrainGround {
 public:
  virtual ~IXTerrainGround() = default;
  // The ground height at the world point (x, z), asked with x and -z.
  virtual float GetHeightAt(float x, float negatedZ) const = 0;
  // Start and direction in the terrain's frame; true when the ray meets
  // the ground, with the point (terrain's frame) in point.
  virtual bool RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& point) const = 0;
  // The map's size in cells, and the width of the border patches around it.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual float BordersWidth() const = 0;
  // Its grid of cells, with the water cells the camera treats as ground;
  // nullptr when it has none.
  virtual TXTerrainData* TerrainData() const { return nullptr; }
};

// What SuspendShadow took away, for ResumeShadow to give back.
struct TXShadowSuspension {
  bool ShaderWasApplied = false;
  TXShaderTarget SavedTarget{};
  TXShaderType SavedLevel{};
  int32_t SavedId = 0;
  bool TextureWasDisabled = false;
};

// The shadow map, as the renderers under it draw: the light shader they
// draw with, and shadow receiving paused around what must be drawn
// without shadow.
class IXShadowReceiving {
 public:
  virtual ~IXShadowReceiving() = default;
  virtual TXLightShader& LightShader() const = 0;
  // Pops the light shader when it is applied on top (unit 3 texturing off
  // when it was told of shadows), else switches unit 3 off when the
  // fixed-function shadow is on.
  virtual void SuspendShadow(TRenderContextInfo& ctx, TXShadowSuspension& saved) = 0;
  virtual void ResumeShadow(TRenderContextInfo& ctx, const TXShadowSuspension& saved) = 0;
  // An empty batch that some drivers need after a suspend (not NVidia, with
  // the light shader's programs running).
  virtual void DriverFlush() = 0;
};

// The water the partition draws (the terrain's water manager implements
// it): the pool of water cells, the reflection pass and the water shader's
// textures follow its quality.
class IXSpaceWater {
 public:
  virtual ~IXSpaceWater() = default;
  // The shader draws the GLSL water (else the fixed-function fallback).
  virtual bool ShaderActive() const = 0;
  // The lowest quality: the water cells are drawn even while the partition
  // is hidden.
  virtual bool LowQuality() const = 0;
  // The world shows in the reflection: the partition draws a reflection
  // pass of the sectors beside the water.
  virtual bool ReflectionActive() const = 0;
  // The highest quality: the world's meshes show in the reflection too.
  virtual bool ReflectsMeshes() const = 0;
  // Around the water cells' batch.
  virtual void BeginWaterPass(TXSpacePartition& partition, TRenderContextInfo& ctx) = 0;
  virtual void EndWaterPass(TXSpacePartition& partition, TRenderContextInfo& ctx) = 0;
  // The water shader's reflection textures drawn, once per frame number.
  virtual void UpdateReflection(TRenderContextInfo& ctx, int32_t frame) = 0;
};

// The space partition.
class IXSpaceView {
 public:
  virtual ~IXSpaceView() = default;
  // Its render mode is visibility culling (the quads cut the world).
  virtual bool CullsByViewQuads() const = 0;
  // The height of the tallest object it holds.
  virtual float MaxSpaceChildHeight() const = 0;
  // Every object and sector dropped.
  virtual void ResetForMap() = 0;
};

// The minimap's top view of the whole map, lent to the horizon renderer,
// which dresses its far ring with it (the minimap implements it; the
// terrain cannot see the GUI).
class IXTopViewSource {
 public:
  virtual ~IXTopViewSource() = default;
  // The top view into a texture the caller owns, taking the look (colours,
  // culling, shading) of buffer when one is given, with the fog and
  // lighting asked for; baseObject nullptr draws the source's own target.
  // Copy draws off screen and copies the frame in; FBO draws straight
  // into the texture through the caller's frame buffer object.
  virtual void RenderTopViewCopy(TKRTTexture* texture, TKRTSceneBuffer* buffer, bool fog, bool lighting,
                                 TKRTBaseSceneObject* baseObject) = 0;
  virtual void RenderTopViewFBO(TKRTTexture* texture, TKRTFBOHandle* fbo, bool fog, bool lighting,
                                TKRTBaseSceneObject* baseObject, TKRTSceneBuffer* buffer) = 0;
  // The caller used the view: the source renders its own image again.
  virtual void TopViewUsed() = 0;
};

// The horizon renderer.
class IXHorizonView {
 public:
  virtual ~IXHorizonView() = default;
  // Multiplies its far perspective for the context's viewport onto the
  // current projection.
  virtual void ApplyFarProjection(TRenderContextInfo& ctx) = 0;
  // The drawn world's full width and depth (the height field's size plus
  // the borders while they show).
  virtual float FullWidth() const = 0;
  virtual float FullDepth() const = 0;
  // Its border patches (the tree's TerrainBorders), or nullptr.
  virtual TKRTBaseSceneObject* TerrainBorders() const = 0;
  // The render tree that made it (told once its other parts exist).
  virtual void SetRenderTree(TKRTBaseSceneObject* tree) { (void)tree; }
  // How far the space partition's outer sectors reach beyond the map: the
  // borders' width while the horizon and its borders are enabled, else 0.
  virtual float BorderReach() const { return 0; }
  // What the environment's fog follows. While the horizon is enabled the
  // fog takes its horizon distances; while it corrects the fog, the fog
  // ends at the larger of its height field's rows and columns (the
  // terrain extent) times the fog depth factor.
  virtual bool IsEnabled() const { return false; }
  // The far distance the water shader draws its reflection to while the
  // horizon is enabled.
  virtual float WaterFarDistance() const { return 0; }
  virtual bool IsFogCorrecting() const { return false; }
  virtual int32_t TerrainExtent() const { return 0; }
  // While enabled, a map texture that is dirty or not made yet is drawn
  // from source's top view (mainBuffer: the frame's scene buffer).
  virtual void RefreshHorizonTexture(IXTopViewSource& source, TKRTSceneBuffer* mainBuffer) {
    (void)source;
    (void)mainBuffer;
  }
};

}  // namespace engine
