// The horizon renderer: draws the distant view in a pass of its own before
// the ordinary scene. Under a projection whose far plane lies at the
// horizon distance it draws, in this order, the map surface seen from afar,
// the world objects the space partition draws for the horizon, the ring of
// terrain border patches (which it owns), the editor brushes and the group
// markers; then it clears the depth buffer, so that the ordinary scene
// drawn afterwards with the camera's own projection lies on top.
//
// The render tree makes it the shadow map's first child, takes its
// TerrainBorders and hands the borders the terrain.
#pragma once

#include <cstdint>

#include "scene/tree/sceneobject.h"
#include "terrain/space/worldviews.h"

namespace engine {

class TKRTDirectOpenGL;
class TXHeightField;
class IXBorderTerrain;
class TXSpacePartition;
class TXTerrainBorders;

class TXHorizonRender : public TKRTBaseSceneObject, public IXHorizonView, public IXViewQuadTarget {
 public:
  ENGINE_SCENE_OBJECT(TXHorizonRender)
  // Never culled, drawn directly; the five children in drawing order: the
  // map-surface pass, the world-objects pass, the borders, the brushes
  // pass, the group-marker pass. Disabled, correcting the fog.
  explicit TXHorizonRender(TComponent* owner = nullptr);
  ~TXHorizonRender() override;

  // The render tree (not owned). Setting it places each pass where the
  // object it draws stands.
  TKRTBaseSceneObject* RenderTree() const { return renderTree_; }
  void SetRenderTree(TKRTBaseSceneObject* tree) override;
  // The world renderers, from the shadow map this object hangs under
  // (nullptr when it has none).
  TXSpacePartition* SpacePartition() const;
  IXBorderTerrain* Terrain() const;
  TXHeightField* HeightField() const;

  bool Enabled = false;
  bool FogCorrecting = true;
  TObject* Players = nullptr;  // set by the project; not used here
  TXTerrainBorders& Borders() const { return *borders_; }

  // The map's diagonal plus twice a border diagonal.
  float GetHorizonDistance() const;
  // The map's extent along x (z), plus both borders while they are
  // enabled and visible.
  float GetHorizonExtentX() const;
  float GetHorizonExtentZ() const;
  // The scene camera's perspective for the context's viewport, with the
  // horizon distance as its depth, multiplied onto the current projection.
  void SetupHorizonProjection(TRenderContextInfo& ctx);

  // The horizon pass; nothing in a pass without colour writes or while
  // disabled.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  // --- IXHorizonView
  void ApplyFarProjection(TRenderContextInfo& ctx) override { SetupHorizonProjection(ctx); }
  float FullWidth() const override { return GetHorizonExtentX(); }
  float FullDepth() const override { return GetHorizonExtentZ(); }
  TKRTBaseSceneObject* TerrainBorders() const override;
  float BorderReach() const override;
  bool IsEnabled() const override { return Enabled; }
  float WaterFarDistance() const override { return GetHorizonDistance(); }
  bool IsFogCorrecting() const override { return FogCorrecting; }
  int32_t TerrainExtent() const override;
  // The height field's map texture, while it is dirty or has no GL name
  // yet: drawn by the source through the frame buffer object (copied
  // without one, or on NVidia drivers of version number 212 or less), fog
  // and lighting off; then clean, and the source told that its view was
  // used.
  void RefreshHorizonTexture(IXTopViewSource& source, TKRTSceneBuffer* mainBuffer) override;
  // --- IXViewQuadTarget: the ground footprints of the normal and the far
  // view, kept until the next frame.
  void SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) override;
  const TQuadCorners& ViewQuad() const { return viewQuad_; }
  const TQuadCorners& FarQuad() const { return farQuad_; }

  // Counts of the passes that drew something in the last horizon pass.
  int32_t WorldPasses = 0;

 private:
  void RenderMapSurface(TRenderContextInfo& ctx);
  void RenderWorldObjects(TRenderContextInfo& ctx);
  void RenderBrushes(TRenderContextInfo& ctx);
  void RenderGroupMarkers(TRenderContextInfo& ctx);
  // The shadow map's light shader, pushed for a pass while its programs
  // run (false when it was not).
  bool PushLightShader(TRenderContextInfo& ctx);
  void PopLightShader(TRenderContextInfo& ctx);
  // The terrain data's extents (0 without one).
  void MapExtents(float& width, float& depth) const;

  TKRTBaseSceneObject* renderTree_ = nullptr;  // not owned
  TKRTDirectOpenGL *mapSurface_ = nullptr, *worldObjects_ = nullptr, *brushes_ = nullptr,
                   *groupMarkers_ = nullptr;  // children
  TXTerrainBorders* borders_ = nullptr;       // child
  TQuadCorners viewQuad_{}, farQuad_{};
};

void RegisterHorizonRenderClass();

}  // namespace engine
