// Sections:
//   Life            construction, the render tree, the world renderers
//   Extents         distance, extents, projection
//   The pass        RenderContent and the four passes
#include "terrain/borders/horizon.h"

#include <cmath>

#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/shaders/lightshader.h"
#include "scene/sceneclasses.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// Life

TXHorizonRender::TXHorizonRender(TComponent* owner) : TKRTBaseSceneObject(owner) {
  // The passes draw ground on every side of the map, so a visibility test of this object must not
  // drop them.
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  // The children are drawn in their order, whatever the scene sorts.
  SetObjectsSorting(TKRTObjectsSorting::osNone);
  // Wraps a member function in a direct-draw child. Build lists are off so that the callback runs
  // at each draw, because what it draws depends on state such as MapTextureDirty. The order of the
  // calls below is the drawing order.
  auto pass = [this](void (TXHorizonRender::*draw)(TRenderContextInfo&)) {
    auto* object = CreateChild<TKRTDirectOpenGL>();
    object->SetUseBuildList(false);
    object->OnRender = [this, draw](TObject*, TRenderContextInfo& ctx) { (this->*draw)(ctx); };
    return object;
  };
  mapSurface_ = pass(&TXHorizonRender::RenderMapSurface);
  worldObjects_ = pass(&TXHorizonRender::RenderWorldObjects);
  borders_ = CreateChild<TXTerrainBorders>();
  brushes_ = pass(&TXHorizonRender::RenderBrushes);
  groupMarkers_ = pass(&TXHorizonRender::RenderGroupMarkers);
}

TXHorizonRender::~TXHorizonRender() = default;

// Copies the placements once, at the time of the call; an object moved later is followed only
// after another call. The parent must already be set, since the lookups go through it. A null tree
// still places the passes, but the map surface and world passes then draw nothing.
void TXHorizonRender::SetRenderTree(TKRTBaseSceneObject* tree) {
  renderTree_ = tree;
  // Each pass stands where the object it draws stands.
  auto place = [](TKRTBaseSceneObject* pass, TKRTBaseSceneObject* from) {
    if (!from) return;
    pass->SetDirection(from->Direction().AsVector());
    pass->SetUp(from->Up().AsVector());
    pass->SetPosition(from->Position().AsVector());
  };
  place(worldObjects_, SpacePartition());
  place(mapSurface_, HeightField());
  if (auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent())) place(groupMarkers_, shadowMap->GroupDataViewer());
}

TXSpacePartition* TXHorizonRender::SpacePartition() const {
  auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent());
  return shadowMap ? dynamic_cast<TXSpacePartition*>(shadowMap->SpacePartition()) : nullptr;
}

// The terrain given to the borders wins over the shadow map's. Null when neither supplies one,
// which callers have to handle.
IXBorderTerrain* TXHorizonRender::Terrain() const {
  if (borders_ && borders_->Terrain) return borders_->Terrain;
  auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent());
  return shadowMap ? dynamic_cast<IXBorderTerrain*>(shadowMap->Terrain()) : nullptr;
}

TXHeightField* TXHorizonRender::HeightField() const {
  IXBorderTerrain* terrain = Terrain();
  return terrain ? terrain->HeightField() : nullptr;
}

TKRTBaseSceneObject* TXHorizonRender::TerrainBorders() const { return borders_; }

// ---------------------------------------------------------------------------
// Extents

void TXHorizonRender::MapExtents(float& width, float& depth) const {
  // Without terrain data both extents are 0, so the distances built on them shrink to the border's
  // share.
  const IXBorderTerrain* terrain = Terrain();
  const TXTerrainData* data = terrain ? terrain->TerrainData() : nullptr;
  width = data ? float(data->Rows()) : 0;
  depth = data ? float(data->Cols()) : 0;
}

float TXHorizonRender::GetHorizonDistance() const {
  float dw = 0, dh = 0;
  MapExtents(dw, dh);
  const float w = borders_ ? borders_->Width() : 0;
  // The map's diagonal plus the diagonals of two border corners, each w by w. A 300 x 400 map with
  // w = 100 gives 500 + 2 * 141.4 = 782.8. Unlike the extents below, this counts the border even
  // when it is disabled or hidden.
  return std::sqrt(dw * dw + dh * dh) + 2 * std::sqrt(2 * w * w);
}

float TXHorizonRender::GetHorizonExtentX() const {
  float dw = 0, dh = 0;
  MapExtents(dw, dh);
  // The border lies on both sides, so a 300 wide map with a shown border of 100 gives 500, and 300
  // when the border is disabled or hidden.
  return dw + (borders_ && borders_->Enabled() && borders_->Visible() ? 2 * borders_->Width() : 0);
}

float TXHorizonRender::GetHorizonExtentZ() const {
  float dw = 0, dh = 0;
  MapExtents(dw, dh);
  return dh + (borders_ && borders_->Enabled() && borders_->Visible() ? 2 * borders_->Width() : 0);
}

// One side's width only, and it depends on this object being enabled too. A hidden but enabled
// border still counts here.
float TXHorizonRender::BorderReach() const {
  return Enabled && borders_ && borders_->Enabled() ? borders_->Width() : 0;
}

int32_t TXHorizonRender::TerrainExtent() const {
  float dw = 0, dh = 0;
  MapExtents(dw, dh);
  return int32_t(std::max(dw, dh));
}

void TXHorizonRender::SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) {
  viewQuad_ = viewQuad;
  farQuad_ = farQuad;
}

void TXHorizonRender::SetupHorizonProjection(TRenderContextInfo& ctx) {
  TKRTCamera* camera = ctx.Scene ? ctx.Scene->CurrentCamera : nullptr;
  // With no current camera the projection stays the identity that RenderContent has just loaded.
  if (!camera) return;
  camera->ApplyPerspectiveWithDepth({0, 0, ctx.ViewportWidth, ctx.ViewportHeight}, ctx.ViewportWidth,
                                    ctx.ViewportHeight, 96, GetHorizonDistance());
}

// ---------------------------------------------------------------------------
// The pass

void TXHorizonRender::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // Reset before the early return, so a skipped pass reads 0 and not the count of the previous
  // frame.
  WorldPasses = 0;
  // Leaving here, ahead of the matrix push, keeps the projection stack balanced and spares the
  // depth buffer the clear at the end.
  if (ctx.DrawState == TDrawState::dsPicking || ctx.NoColor || !Enabled) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  SetupHorizonProjection(ctx);
  glMatrixMode(GL_MODELVIEW);

  auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent());
  // Carries the state between SuspendShadow and ResumeShadow, so the same object must reach both
  // calls, with the children drawn in between.
  TXShadowSuspension suspension;
  if (shadowMap) shadowMap->SuspendShadow(ctx, suspension);
  const TDrawState drawState = ctx.DrawState;
  ctx.DrawState = TDrawState::dsCustom;
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
  ctx.DrawState = drawState;
  if (shadowMap) shadowMap->ResumeShadow(ctx, suspension);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The horizon's depths come from its own projection and can't be compared with those of the main
  // one. Clearing them lets whatever is drawn next cover the horizon, but it also wipes the depth
  // of anything drawn earlier.
  glClear(GL_DEPTH_BUFFER_BIT);
}

// True only when the shader was really pushed. Callers must pop in that case alone, or the pushes
// and pops no longer match; PopLightShader relies on this and uses the state cache without
// checking it again.
bool TXHorizonRender::PushLightShader(TRenderContextInfo& ctx) {
  auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent());
  if (!shadowMap || !ctx.StateCache) return false;
  TXLightShader& shader = shadowMap->LightShader();
  if (!shader.Enabled() || !shader.GLSLSupport()) return false;
  shader.SetShaderTarget(TXShaderTarget::stNon);
  ctx.StateCache->PushShader(&shader, ctx, this);
  return true;
}

void TXHorizonRender::PopLightShader(TRenderContextInfo& ctx) {
  if (auto* shadowMap = dynamic_cast<TXShadowMap*>(Parent())) ctx.StateCache->PopShader(&shadowMap->LightShader(), ctx);
}

// Redraws the map's top view only when it is dirty or has no GL name; otherwise it returns without
// touching the source. It has to run before the pass for a changed map to show, as
// RenderMapSurface skips a dirty texture.
void TXHorizonRender::RefreshHorizonTexture(IXTopViewSource& source, TKRTSceneBuffer* mainBuffer) {
  if (!Enabled) return;
  TXHeightField* field = HeightField();
  if (!field) return;
  TKRTTexture& texture = field->MapTexture().Texture();
  if (!field->MapTextureDirty && texture.HasHandle()) return;
  if (!texture.HasHandle()) field->ConfigureMapTexture();
  // This vendor and version range takes the copy path even when the field reports that it uses
  // framebuffers.
  const bool oldNVidia = GLGetVendorID() == 2 && GLGetVersionNumber() <= 212;
  if (!field->UsesFramebuffer() || oldNVidia)
    source.RenderTopViewCopy(&texture, mainBuffer, false, false, nullptr);
  else
    source.RenderTopViewFBO(&texture, &field->MapFramebuffer(), false, false, nullptr, mainBuffer);
  // Cleared only after the view is drawn, since a clean mark is what allows RenderMapSurface to
  // use the texture.
  field->MapTextureDirty = false;
  source.TopViewUsed();
}

// The far sectors of the map wearing its top-view texture, once that
// texture holds a drawn view (it is not dirty and has a GL name).
void TXHorizonRender::RenderMapSurface(TRenderContextInfo& ctx) {
  // The tree serves only as a switch here: the geometry comes from the height field, not from
  // renderTree_.
  if (!renderTree_) return;
  TXHeightField* field = HeightField();
  if (!field || field->MapTextureDirty || !field->MapTexture().Texture().HasHandle()) return;
  const bool pushed = PushLightShader(ctx);
  field->DrawOuterRing(ctx);
  if (pushed) PopLightShader(ctx);
}

void TXHorizonRender::RenderWorldObjects(TRenderContextInfo& ctx) {
  if (!renderTree_) return;
  TXSpacePartition* space = SpacePartition();
  if (!space) return;
  const bool pushed = PushLightShader(ctx);
  space->RenderHorizonPass(ctx);
  if (pushed) PopLightShader(ctx);
  // Counts only passes that reached the space partition, with or without the light shader.
  ++WorldPasses;
}

// The horizon render does not draw the stretch brush or the group data
// overlay: these passes draw nothing.
void TXHorizonRender::RenderBrushes(TRenderContextInfo&) {}

void TXHorizonRender::RenderGroupMarkers(TRenderContextInfo&) {}

void RegisterHorizonRenderClass() { RegisterSceneObjectClass<TXHorizonRender>(); }

}  // namespace engine
