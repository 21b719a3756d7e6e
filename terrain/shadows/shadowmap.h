// The scene object that draws the world with sun shadows.
//
// The render tree makes one shadow map and hangs the four world renderers
// under it (horizon, terrain, group data viewer, space partition). Each
// frame the shadow map, when shadows are on and the hardware can do them,
// first renders a depth texture from the sun (the depth pass: the partition
// and the terrain draw in their depth mode), then draws the world with that
// texture projected onto it on texture unit 3: the fixed-function depth
// comparison, or the light shader's programs, darken what the sun does not
// reach. Renderers that must draw a moment without shadow (overlays, water)
// bracket that drawing with SuspendShadow / ResumeShadow. The terrain's
// ground cover is drawn last, after the space partition.
//
// Ownership: the shadow map owns its light shader, its light frustum, its
// colour and coordinates and its GL objects; the four world renderers are
// its children in the scene tree and only pointed to from the slots.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/tree/sceneobject.h"
#include "terrain/space/worldviews.h"

namespace engine {

class TXLightShader;
class TKRTColor;
class TKRTCoordinates;
class TKRTFBOHandle;
class TKRTTextureHandle;
class TXViewFrustum;
struct TXLightFit;

class TXShadowMap : public TKRTBaseSceneObject, public IXShadowReceiving {
 public:
  ENGINE_SCENE_OBJECT(TXShadowMap)
  // The texture unit the depth texture is projected from.
  static constexpr int ShadowTextureUnit = 3;

  explicit TXShadowMap(TComponent* owner = nullptr);
  ~TXShadowMap() override;

  // --- Slots
  // The world render: depth pass and shadow receiving when shadows are on,
  // else the renderers alone (see the .cpp).
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Nothing: the renderers are drawn only through RenderContent.
  void RenderChildRange(int, int, TRenderContextInfo&) override {}
  // Remembers NewTime (the light shader's time), then the base progress.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void ReleaseGLResources() override;
  // A freed world renderer leaves its slot.
  void Notification(TComponent* component, TOperation operation) override;

  // --- Shadows
  // The stored switch, and False while the hardware cannot do shadows.
  bool GetShadowed();
  void SetShadowed(bool value) { shadowed_ = value; }
  // The flag itself, whether or not the hardware can shadow.
  bool ShadowedFlag() const { return shadowed_; }
  // Stored as set; False without GL_ARB_shadow_ambient.
  bool BlendingShadow();
  void SetBlendingShadow(bool value) { blendingShadow_ = value; }
  // The extensions the hardware check found (False before it ran).
  bool ARBShadowAmbient() const { return arbShadowAmbient_; }
  bool EXTFrameBufferObject() const { return extFrameBufferObject_; }
  // Reading the flags above needs the check to have run in a context.
  bool HardwareCapable();

  // --- Depth texture size (powers of two)
  int32_t DepthTextureWidth() const { return depthWidth_; }
  int32_t DepthTextureHeight() const { return depthHeight_; }
  // Other values are ignored; a change marks the texture for reallocation.
  void SetDepthTextureWidth(int32_t value) { SetDepthTextureSize(value, depthHeight_); }
  void SetDepthTextureHeight(int32_t value) { SetDepthTextureSize(depthWidth_, value); }
  void SetDepthTextureSize(int32_t width, int32_t height);
  // Both sizes := the largest power of two not above value (128 at least,
  // and within the driver's largest texture once a context has told it).
  void SetShadowMapResolution(int32_t value);
  int32_t GetShadowMapResolution() const { return depthWidth_; }
  bool ReallocateDepthTextureHandleNeeded = true;

  // --- Suspend and resume shadow receiving
  // Pops the light shader when it is applied on top (unit 3 texturing off
  // when it was told of shadows), else switches unit 3 off when the
  // fixed-function shadow is on.
  void SuspendShadow(TRenderContextInfo& ctx, TXShadowSuspension& saved) override;
  void ResumeShadow(TRenderContextInfo& ctx, const TXShadowSuspension& saved) override;
  // An empty batch that some drivers need after a suspend (not NVidia, with
  // the light shader's programs running).
  void DriverFlush() override;
  // The world is being drawn with the depth texture projected on it.
  bool Receiving() const { return receiving_; }
  // 2-D texturing of the shadow texture's unit on or off (unit 0 active
  // afterwards), for a renderer that draws a moment without shadow.
  void SetShadowTexturing(bool on) { SetUnit3Texturing(on); }

  // --- Light and fitting settings
  TKRTColor& BlendingDiffuse() const { return *blendingDiffuse_; }
  void SetBlendingDiffuse(const TKRTColor& color);
  TKRTCoordinates& LightPosition() const { return *lightPosition_; }
  TKRTCoordinates& LightTarget() const { return *lightTarget_; }
  TKRTCoordinates& LightUp() const { return *lightUp_; }
  void SetLightPosition(const TKRTCoordinates& value);
  void SetLightTarget(const TKRTCoordinates& value);
  void SetLightUp(const TKRTCoordinates& value);
  int32_t FrustumMaxWidth() const;
  int32_t FrustumMaxHeight() const;
  void SetFrustumMaxWidth(int32_t value);
  void SetFrustumMaxHeight(int32_t value);
  float FrustumZOffset() const;
  void SetFrustumZOffset(float value);
  float PolygonOffsetScale = 2, PolygonOffsetBias = 2;
  float MinShadowedHeight = 0, AvShadowedHeight = 0, MaxShadowedHeight = 0;  // kept for the height field
  float LightDepth = 100;
  float SpaceMinHeight = 0, SpaceMaxHeight = 0;  // ground heights under the view, set each frame
  float SpaceHeightScale = 1;
  float CriticalAltitude = 0.07f;
  float CorrectAltitude = 0.07f;  // kept
  float AddHeight = 3;

  // --- Owned parts
  TXLightShader& LightShader() const override { return *lightShader_; }
  TXViewFrustum& Frustum() const { return *frustum_; }
  // The light's matrices of the last depth pass.
  const TMat4f& LightProjection() const { return lightProjection_; }
  const TMat4f& LightModelView() const { return lightModelView_; }
  // The depth texture's GL name (0 before the first depth pass).
  uint32_t DepthTextureName() const;

  // --- World renderers (children; not owned by the slots)
  TKRTBaseSceneObject* HorizonRender() const { return horizonRender_; }
  TKRTBaseSceneObject* Terrain() const { return terrain_; }
  TKRTBaseSceneObject* GroupDataViewer() const { return groupDataViewer_; }
  TKRTBaseSceneObject* SpacePartition() const { return spacePartition_; }
  void SetHorizonRender(TKRTBaseSceneObject* object) { SetSlot(horizonRender_, object); }
  void SetTerrain(TKRTBaseSceneObject* object) { SetSlot(terrain_, object); }
  void SetGroupDataViewer(TKRTBaseSceneObject* object) { SetSlot(groupDataViewer_, object); }
  void SetSpacePartition(TKRTBaseSceneObject* object) { SetSlot(spacePartition_, object); }

  // Counts of the depth passes drawn, by path (frame buffer or copy).
  int32_t FramebufferPasses = 0, CopyPasses = 0;

 private:
  void SetSlot(TKRTBaseSceneObject*& slot, TKRTBaseSceneObject* object);
  void CheckHardware();
  bool LightShaderActive() const;
  void CreateTextures();
  void FreeTextures();
  void DepthPass(TRenderContextInfo& ctx);
  void BeginReceiving();
  void EndReceiving();
  // Draws one world renderer, with the light shader's target pushed while
  // its programs run.
  void DrawRenderer(TKRTBaseSceneObject* object, TRenderContextInfo& ctx, TXShaderTarget target);
  // The terrain's cover, when it draws one, under the grass target (stNon
  // when the cover does not ask for the grass programs).
  void DrawCover(TRenderContextInfo& ctx);
  void SetUnit3Texturing(bool on);
  int32_t MaxTextureSize() const;

  std::unique_ptr<TXLightShader> lightShader_;
  std::unique_ptr<TXViewFrustum> frustum_;
  std::unique_ptr<TKRTColor> blendingDiffuse_;
  std::unique_ptr<TKRTCoordinates> lightPosition_, lightTarget_, lightUp_;
  std::unique_ptr<TKRTTextureHandle> depthTexture_, colorTexture_;
  std::unique_ptr<TKRTFBOHandle> framebuffer_;
  TKRTBaseSceneObject *horizonRender_ = nullptr, *terrain_ = nullptr, *groupDataViewer_ = nullptr,
                      *spacePartition_ = nullptr;  // not owned; free-notified
  bool shadowed_ = false, blendingShadow_ = false;
  bool receiving_ = false;  // between BeginReceiving and EndReceiving
  int32_t depthWidth_ = 1024, depthHeight_ = 1024;
  // Filled by the hardware check.
  bool capable_ = false, arbMultitexture_ = false, arbDepthTexture_ = false, arbShadow_ = false,
       arbShadowAmbient_ = false, extFrameBufferObject_ = false, useColorAttachment_ = false;
  int32_t maxTextureUnits_ = 0;
  TMat4f lightProjection_ = IdentityMat4f, lightModelView_ = IdentityMat4f;
  float time_ = 0;
};

}  // namespace engine
