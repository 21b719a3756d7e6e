// Sections:
//   construction, settings
//   hardware check, textures
//   suspend and resume
//   world render (RenderContent)
//   depth pass, shadow receiving
#include "terrain/shadows/shadowmap.h"

#include <algorithm>
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/color.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/scene.h"
#include "terrain/shadows/lightfit_internal.h"
#include "terrain/space/viewfrustum.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// Clearing the lowest set bit with v & (v - 1) leaves zero when v has a single bit: 1024 & 1023 is
// 0, while 1000 & 999 is 992. The v > 0 test rejects zero and negative sizes.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The largest power of two not above v (v >= 1).
int32_t PowerOfTwoBelow(int32_t v) {
  // Comparing p with v / 2 before doubling keeps p * 2 within v, so the product cannot overflow.
  // For v = 1000, p stops at 512, since 512 is above 500; for v = 1 the loop does not run and the
  // result is 1.
  int32_t p = 1;
  while (p <= v / 2) p *= 2;
  return p;
}

// Without the multitexture entry point this does nothing, and the calls that follow act on the
// unit already current.
void ActiveUnit(int unit) {
  if (glActiveTextureARB) glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, settings

TXShadowMap::TXShadowMap(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      lightShader_(std::make_unique<TXLightShader>()),
      frustum_(std::make_unique<TXViewFrustum>()),
      blendingDiffuse_(std::make_unique<TKRTColor>(this, TVector4f{84 / 255.0f, 84 / 255.0f, 84 / 255.0f, 1})),
      lightPosition_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)),
      lightTarget_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)),
      lightUp_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 1, 0, 0}, TKRTCoordinatesKind::ckDirection)),
      depthTexture_(std::make_unique<TKRTTextureHandle>()),
      colorTexture_(std::make_unique<TKRTTextureHandle>()),
      framebuffer_(std::make_unique<TKRTFBOHandle>()) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  frustum_->SetPlaneWidth(10);
  frustum_->SetPlaneHeight(10);
}

// GL objects go first, while the context that made them may still exist.
TXShadowMap::~TXShadowMap() { FreeTextures(); }

// FreeTextures also marks the textures for reallocation, so the next depth pass builds them again
// in whatever context is current then.
void TXShadowMap::ReleaseGLResources() {
  FreeTextures();
  TKRTBaseSceneObject::ReleaseGLResources();
}

void TXShadowMap::Notification(TComponent* component, TOperation operation) {
  // The loop goes on after a match because one object may sit in more than one slot; a slot left
  // behind would have RenderContent draw through a dangling pointer.
  if (operation == TOperation::opRemove)
    for (TKRTBaseSceneObject** slot : {&horizonRender_, &terrain_, &groupDataViewer_, &spacePartition_})
      if (*slot == component) *slot = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXShadowMap::SetSlot(TKRTBaseSceneObject*& slot, TKRTBaseSceneObject* object) {
  // The slots do not own their objects, so a change moves the free notification from the old
  // object to the new one and deletes nothing. That notification is what lets Notification empty
  // the slot.
  if (slot == object) return;
  if (slot) RemoveFreeNotification(slot);
  slot = object;
  if (slot) FreeNotification(slot);
}

void TXShadowMap::ProgressFrame(const TKRTProgressTimes& times) {
  // Kept until RenderContent hands it to the light shader.
  time_ = float(times.NewTime);
  TKRTBaseSceneObject::ProgressFrame(times);
}

void TXShadowMap::SetDepthTextureSize(int32_t width, int32_t height) {
  // Both sizes must pass, so one bad value leaves the stored pair untouched. No GL call is made
  // here, which lets the setter run without a context; the depth pass does the reallocation. On
  // the copy path that pass replaces the sizes with ones taken from the viewport.
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return;
  if (width == depthWidth_ && height == depthHeight_) return;
  depthWidth_ = width;
  depthHeight_ = height;
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetShadowMapResolution(int32_t value) {
  // The floor of 128 is applied before the driver's limit, so the limit wins if the two conflict.
  // A value of 1500 gives 1024 where the driver allows it, and 100 gives 128.
  value = std::max(value, 128);
  // A value from a profile can ask for any size; the driver has a largest.
  if (GLGetCurrentContext()) value = std::min(value, MaxTextureSize());
  depthWidth_ = depthHeight_ = PowerOfTwoBelow(value);
  ReallocateDepthTextureHandleNeeded = true;
}

int32_t TXShadowMap::MaxTextureSize() const {
  // A query that writes nothing leaves 0 here, and the result is then 64. Rounding down to a power
  // of two lets callers clamp with std::min and still have a power of two.
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size >= 64 ? PowerOfTwoBelow(size) : 64;
}

void TXShadowMap::SetBlendingDiffuse(const TKRTColor& color) { blendingDiffuse_->SetColor(color.Color()); }
void TXShadowMap::SetLightPosition(const TKRTCoordinates& value) { lightPosition_->Assign(&value); }
void TXShadowMap::SetLightTarget(const TKRTCoordinates& value) { lightTarget_->Assign(&value); }
void TXShadowMap::SetLightUp(const TKRTCoordinates& value) { lightUp_->Assign(&value); }
int32_t TXShadowMap::FrustumMaxWidth() const { return frustum_->PlaneWidth(); }
int32_t TXShadowMap::FrustumMaxHeight() const { return frustum_->PlaneHeight(); }
void TXShadowMap::SetFrustumMaxWidth(int32_t value) { frustum_->SetPlaneWidth(value); }
void TXShadowMap::SetFrustumMaxHeight(int32_t value) { frustum_->SetPlaneHeight(value); }
float TXShadowMap::FrustumZOffset() const { return frustum_->ZOffset; }
void TXShadowMap::SetFrustumZOffset(float value) { frustum_->ZOffset = value; }
uint32_t TXShadowMap::DepthTextureName() const { return depthTexture_->Name(); }

// ---------------------------------------------------------------------------
// Hardware check, textures

void TXShadowMap::CheckHardware() {
  // A positive answer is final, but a negative one is not: each later call with a current context
  // asks again. Without a context the flags keep their values.
  if (capable_ || !GLGetCurrentContext()) return;
  arbMultitexture_ = GLCaps.ARB_multitexture && glActiveTextureARB;
  arbDepthTexture_ = GLCaps.ARB_depth_texture;
  arbShadow_ = GLCaps.ARB_shadow;
  arbShadowAmbient_ = GLCaps.ARB_shadow_ambient;
  extFrameBufferObject_ = GLCaps.EXT_framebuffer_object;
  GLint units = 0;
  // The unit count stays 0 when multitexture is absent, which makes the test on maxTextureUnits_
  // below fail as well.
  if (arbMultitexture_) glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  maxTextureUnits_ = units;
  // The depth texture is projected from unit 3: four units at least.
  capable_ = arbMultitexture_ && arbDepthTexture_ && arbShadow_ && maxTextureUnits_ > ShadowTextureUnit;
  useColorAttachment_ = capable_ && extFrameBufferObject_ && GLGetVendorID() == 1;
}

bool TXShadowMap::HardwareCapable() {
  CheckHardware();
  return capable_;
}

// The hardware check stands first so that it runs, and fills the extension flags, even while the
// switch is off.
bool TXShadowMap::GetShadowed() { return HardwareCapable() && shadowed_; }

bool TXShadowMap::BlendingShadow() {
  CheckHardware();
  return blendingShadow_ && arbShadowAmbient_;
}

bool TXShadowMap::LightShaderActive() const {
  // This tells whether the shader's programs can run at all. The drawing methods also require a
  // state cache, since that is where they push the shader.
  return lightShader_->Enabled() && lightShader_->ShaderLevel() != TXShaderType::stNone && lightShader_->GLSLSupport();
}

void TXShadowMap::CreateTextures() {
  // Relies on CheckHardware having run. On this return the reallocation mark stays set and no
  // texture is made.
  if (!capable_) return;
  // The framebuffer goes too, because it refers to the old textures. DepthPass attaches the new
  // ones when it finds the framebuffer without a name.
  FreeTextures();
  // Within what the driver takes.
  const int32_t largest = MaxTextureSize();
  depthWidth_ = std::min(depthWidth_, largest);
  depthHeight_ = std::min(depthHeight_, largest);
  const TVector4f& shade = blendingDiffuse_->Color();
  ActiveUnit(ShadowTextureUnit);
  depthTexture_->Allocate();
  glBindTexture(GL_TEXTURE_2D, depthTexture_->Name());
  // A null pointer reserves storage without uploading anything; the depth pass supplies the
  // contents, by rendering into the texture or by copying to it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, depthWidth_, depthHeight_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
               nullptr);
  // Level 0 is the one level defined, so the filter must not use mipmaps; GL's default minifying
  // filter does, and the texture would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLfloat border[4] = {1, 1, 1, 0};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Luminance mode puts the comparison result in red, green and blue with alpha 1, so the modulate
  // environment darkens a fragment's colour and leaves its alpha alone.
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
  // The comparison yields 1 (lit) when the fragment's light depth in R is not above the stored
  // depth. Otherwise it yields 0, or the fail value where GL_ARB_shadow_ambient provides one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
  if (arbShadowAmbient_)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, (shade.x + shade.y + shade.z) / 3);
  for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  // The texture matrix, like the environment, coordinate generation and enables around it, belongs
  // to the active unit, so these calls must come while the shadow unit is selected. Model-view is
  // made the current mode again for the code that follows.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
  if (useColorAttachment_) {
    colorTexture_->Allocate();
    glBindTexture(GL_TEXTURE_2D, colorTexture_->Name());
    // Same size as the depth texture, as GL_EXT_framebuffer_object demands of attachments to one
    // framebuffer.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, depthWidth_, depthHeight_, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  ActiveUnit(0);
  // Cleared at the end because FreeTextures set the mark again at the start.
  ReallocateDepthTextureHandleNeeded = false;
}

void TXShadowMap::FreeTextures() {
  // The framebuffer is released before the textures attached to it.
  framebuffer_->Release();
  depthTexture_->Release();
  colorTexture_->Release();
  ReallocateDepthTextureHandleNeeded = true;
}

// ---------------------------------------------------------------------------
// Suspend and resume

void TXShadowMap::SetUnit3Texturing(bool on) {
  // Just the enable changes. The bound texture, the generated coordinates and the texture matrix
  // of the unit stay, so switching it on again resumes shadowing without another BeginReceiving.
  ActiveUnit(ShadowTextureUnit);
  on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
  ActiveUnit(0);
}

void TXShadowMap::SuspendShadow(TRenderContextInfo& ctx, TXShadowSuspension& saved) {
  saved = TXShadowSuspension{};
  TKRTStateCache* cache = ctx.StateCache;
  // The shader is popped only when it is on top and applied; a pop at another moment would break
  // the stack's order for whoever pushed last.
  if (cache && cache->GetTopShader() == lightShader_.get() && lightShader_->Applied()) {
    saved.ShaderWasApplied = true;
    // Drawing during the suspension may use the same shader object with other settings, so these
    // three are saved for ResumeShadow.
    saved.SavedId = lightShader_->ShaderID;
    saved.SavedLevel = lightShader_->ShaderLevel();
    saved.SavedTarget = lightShader_->ShaderTarget();
    cache->PopShader(lightShader_.get(), ctx);
    if (lightShader_->Shadowed) {
      SetUnit3Texturing(false);
      saved.TextureWasDisabled = true;
    }
  } else if (GetShadowed() && arbShadowAmbient_) {
    SetUnit3Texturing(false);
    saved.TextureWasDisabled = true;
  }
}

void TXShadowMap::ResumeShadow(TRenderContextInfo& ctx, const TXShadowSuspension& saved) {
  if (saved.ShaderWasApplied && ctx.StateCache) {
    // The settings go back before the push, so the shader returns to the stack with the id, level
    // and target it had at suspension.
    lightShader_->SetShaderLevel(saved.SavedLevel);
    lightShader_->SetShaderTarget(saved.SavedTarget);
    lightShader_->ShaderID = saved.SavedId;
    ctx.StateCache->PushShader(lightShader_.get(), ctx, this);
  }
  if (saved.TextureWasDisabled) SetUnit3Texturing(true);
}

void TXShadowMap::DriverFlush() {
  if (GLGetVendorID() != 1 || !LightShaderActive()) return;
  // Lighting is switched off here behind the state cache's back; restoring the enable bits brings
  // GL back to what the cache believes.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glBegin(GL_TRIANGLES);
  glEnd();
  glPopAttrib();
}

// ---------------------------------------------------------------------------
// World render

void TXShadowMap::DrawRenderer(TKRTBaseSceneObject* object, TRenderContextInfo& ctx, TXShaderTarget target) {
  if (!object) return;
  // Decided once, so that the pop below matches the push even if drawing the object changes the
  // shader's settings.
  const bool shader = LightShaderActive() && ctx.StateCache;
  if (shader) {
    lightShader_->SetShaderTarget(target);
    ctx.StateCache->PushShader(lightShader_.get(), ctx, this);
  }
  object->RenderObject(ctx);
  if (shader) ctx.StateCache->PopShader(lightShader_.get(), ctx);
}

void TXShadowMap::DrawCover(TRenderContextInfo& ctx) {
  // The cast yields null both for an empty slot and for a terrain that has no cover interface, so
  // one test handles both.
  auto* cover = dynamic_cast<IXCoverView*>(terrain_);
  if (!cover || !cover->IsCoverDrawn()) return;
  const bool shader = LightShaderActive() && ctx.StateCache;
  if (shader) {
    lightShader_->SetShaderTarget(cover->CoverWantsGrassShader() ? TXShaderTarget::stGrass : TXShaderTarget::stNon);
    ctx.StateCache->PushShader(lightShader_.get(), ctx, this);
  }
  cover->RenderCover(ctx);
  if (shader) ctx.StateCache->PopShader(lightShader_.get(), ctx);
}

void TXShadowMap::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool) {
  const bool shader = LightShaderActive();
  // The switch alone is not enough: something must do the darkening, either the comparison's fail
  // value or the light shader's programs.
  const bool shadows = GetShadowed() && renderSelf && (arbShadowAmbient_ || shader);
  if (shader) {
    // Set before DepthPass, which may itself draw the terrain through this shader.
    lightShader_->NewTime = time_;
    lightShader_->ShadowColor = blendingDiffuse_->Color();
    lightShader_->Shadowed = shadows;
  }
  if (shadows) {
    // The depth pass must come before any world drawing: on the copy path it renders into the
    // window's own depth buffer and clears it afterwards.
    DepthPass(ctx);
    if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  }
  // Drawn between the depth pass and BeginReceiving, so the horizon takes no shadow.
  if (horizonRender_) horizonRender_->RenderObject(ctx);
  if (shadows) BeginReceiving();
  DrawRenderer(terrain_, ctx, TXShaderTarget::stHF);
  if (groupDataViewer_) {
    // Drawn with the shadow unit off, this renderer receives no shadow; DepthPass does not draw it
    // either, so it casts none.
    if (shadows) SetUnit3Texturing(false);
    groupDataViewer_->RenderObject(ctx);
    if (shadows) SetUnit3Texturing(true);
  }
  DrawRenderer(spacePartition_, ctx, TXShaderTarget::stDef);
  DrawCover(ctx);
  if (shadows) EndReceiving();
}

// ---------------------------------------------------------------------------
// Depth pass, shadow receiving

void TXShadowMap::DepthPass(TRenderContextInfo& ctx) {
  TXLightFitInput in;
  // The camera's matrices must be read now, before the light's matrices are loaded over them
  // further down.
  glGetFloatv(GL_PROJECTION_MATRIX, in.CameraProjection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, in.CameraModelView.data());
  in.CameraDirectionY = ctx.CameraDirection.y;
  in.LightPosition = lightPosition_->GetAsAffine();
  in.LightTarget = lightTarget_->GetAsAffine();
  in.LightDepth = LightDepth;
  in.SpaceMinHeight = SpaceMinHeight;
  in.SpaceMaxHeight = SpaceMaxHeight;
  in.SpaceHeightScale = SpaceHeightScale;
  in.AddHeight = AddHeight;
  in.CriticalAltitude = CriticalAltitude;

  const bool viaFramebuffer = extFrameBufferObject_;
  if (viaFramebuffer) {
    if (!IsPowerOfTwo(depthWidth_) || !IsPowerOfTwo(depthHeight_)) SetShadowMapResolution(1024);
    if (ReallocateDepthTextureHandleNeeded || depthTexture_->Name() == 0) CreateTextures();
    if (framebuffer_->Name() == 0) {
      if (useColorAttachment_) {
        framebuffer_->AttachColorAndDepth(GL_TEXTURE_2D, depthTexture_->Name(), colorTexture_->Name(), depthWidth_,
                                          depthHeight_, nullptr);
      } else {
        framebuffer_->AttachTexture(GL_TEXTURE_2D, depthTexture_->Name(), depthWidth_, depthHeight_, nullptr, true);
      }
    }
    if (ctx.StateCache)
      ctx.StateCache->PushFramebuffer(framebuffer_.get());
    else
      framebuffer_->Bind();
  } else {
    // Here the light's view is drawn into the window's depth buffer, so the map must fit inside
    // the viewport: 1280 x 720 gives 1024 x 512. The lower bound of 1 meets the precondition of
    // PowerOfTwoBelow for an empty viewport.
    const int32_t w = PowerOfTwoBelow(std::max(ctx.ViewportWidth, 1)),
                  h = PowerOfTwoBelow(std::max(ctx.ViewportHeight, 1));
    if (w != depthWidth_ || h != depthHeight_) {
      depthWidth_ = w;
      depthHeight_ = h;
      ReallocateDepthTextureHandleNeeded = true;
    }
    if (ReallocateDepthTextureHandleNeeded || depthTexture_->Name() == 0) CreateTextures();
  }

  TXLightFit fit;
  FitLightFrustum(*frustum_, in, fit);
  // Kept for BeginReceiving, whose texture matrix must use the very matrices the depth was drawn
  // with; otherwise the shadows would shift away from their casters.
  lightProjection_ = fit.Projection;
  lightModelView_ = fit.ModelView;
  // Set after CreateTextures, which may have lowered the sizes to the driver's limit.
  glViewport(0, 0, depthWidth_, depthHeight_);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(lightProjection_.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(lightModelView_.data());

  TKRTStateCache* cache = ctx.StateCache;
  const bool cullFace = cache ? cache->StateEnabled(TKRTGLState::CullFace) : false;
  const bool lighting = cache ? cache->StateEnabled(TKRTGLState::Lighting) : false;
  if (cache) {
    // With culling off, surfaces facing away from the light also write depth, so open or one-sided
    // geometry still casts a shadow.
    cache->DisableState(TKRTGLState::CullFace);
    cache->DisableState(TKRTGLState::Lighting);
  }
  // Just depth is wanted, and on the copy path this also protects the colours already in the
  // window.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Pushes the stored depths away from the light, by a part that grows with the polygon's slope
  // and a constant part, so that a lit surface does not fail the comparison against its own depth.
  glPolygonOffset(PolygonOffsetScale, PolygonOffsetBias);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Both paths start from a cleared depth buffer: on the copy path the
  // window's depth holds whatever was drawn before the world.
  glClear(GL_DEPTH_BUFFER_BIT);

  const bool savedDepthOnly = ctx.DepthOnly;
  ctx.DepthOnly = true;
  // The special branch needs vendor 1 and one of two ranges: version 217200 with renderer 1500
  // takes it, and so does 217100 with renderer 2500. From version 217275 on neither range matches,
  // and renderer 2000 falls outside both.
  const int32_t version = GLGetVersionNumber(), renderer = GLGetRendererNumber();
  const bool driverBranch = GLGetVendorID() == 1 && ((version > 217168 && version < 217275 && renderer < 2000) ||
                                                     (version < 217169 && renderer > 2000));
  if (driverBranch) {
    const bool blend = cache && cache->StateEnabled(TKRTGLState::Blend);
    const bool alpha = cache && cache->StateEnabled(TKRTGLState::AlphaTest);
    if (cache) {
      cache->DisableState(TKRTGLState::Blend);
      cache->DisableState(TKRTGLState::AlphaTest);
    }
    // Unlike the ordinary branch, this one draws the terrain directly, without pushing the light
    // shader, and tells the renderers so through a second flag that is lowered again at once.
    ctx.DepthOnly2 = true;
    if (spacePartition_) spacePartition_->RenderObject(ctx);
    if (terrain_) terrain_->RenderObject(ctx);
    ctx.DepthOnly2 = false;
    if (cache) {
      cache->SetStateEnabled(TKRTGLState::Blend, blend);
      cache->SetStateEnabled(TKRTGLState::AlphaTest, alpha);
    }
  } else {
    if (spacePartition_) spacePartition_->RenderObject(ctx);
    DrawRenderer(terrain_, ctx, TXShaderTarget::stNon);
  }
  ctx.DepthOnly = savedDepthOnly;

  if (!viaFramebuffer) {
    ActiveUnit(ShadowTextureUnit);
    glBindTexture(GL_TEXTURE_2D, depthTexture_->Name());
    // Copies the lower left corner of the window's depth buffer, where the viewport above placed
    // the light's view. It must happen before that buffer is cleared below.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depthWidth_, depthHeight_);
    glBindTexture(GL_TEXTURE_2D, 0);
    ActiveUnit(0);
    // The texture was bound with direct GL calls, so what the cache remembers about bindings may
    // no longer hold.
    if (cache) cache->ForgetTextures();
  }

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (cache) {
    cache->SetStateEnabled(TKRTGLState::Lighting, lighting);
    cache->SetStateEnabled(TKRTGLState::CullFace, cullFace);
  }
  glViewport(0, 0, ctx.ViewportWidth, ctx.ViewportHeight);
  // Pops the two matrices pushed above and ends in model-view mode with the camera's view current,
  // which BeginReceiving depends on.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (viaFramebuffer) {
    if (ctx.StateCache)
      ctx.StateCache->PopFramebuffer(framebuffer_.get());
    else
      framebuffer_->Unbind();
    ++FramebufferPasses;
  } else {
    // The window's depth buffer still holds distances from the light; left there, they would hide
    // parts of the world drawn next.
    glClear(GL_DEPTH_BUFFER_BIT);
    ++CopyPasses;
  }
}

void TXShadowMap::BeginReceiving() {
  receiving_ = true;
  ActiveUnit(ShadowTextureUnit);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, depthTexture_->Name());
  // Eye planes given under the current model-view (the camera's view at
  // the shadow map) generate the shadow map's own coordinates.
  const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int i = 0; i < 4; ++i) {
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    // GL multiplies each plane by the inverse of the model-view current at this call and keeps the
    // result. Identity planes therefore undo the camera's view, and matrices that the renderers
    // load later do not disturb the coordinates.
    glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
    glEnable(gens[i]);
  }
  // Shadow map coordinates -> light clip space -> [0, 1].
  TMat4f bias{};
  // Each axis becomes 0.5 * x + 0.5 * w with w unchanged, so after the division -1 maps to 0 and 1
  // to 1. Taking the offset from w keeps this right when the trapezoid warp makes w differ from 1.
  bias[0].x = bias[1].y = bias[2].z = 0.5f;
  bias[3] = {0.5f, 0.5f, 0.5f, 1};
  // With row vectors the product reads left to right: light view, light projection, then bias.
  const TMat4f texture = Mat4fMultiply(Mat4fMultiply(lightModelView_, lightProjection_), bias);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadMatrixf(texture.data());
  glMatrixMode(GL_MODELVIEW);
  if (arbShadowAmbient_) {
    const TVector4f& shade = blendingDiffuse_->Color();
    // Set again for each frame because the colour and the blending switch may have changed. The
    // default colour gives 84 / 255, about 0.33 of the lit brightness; without blending the value
    // is 0. It applies to the texture bound above, so the binding must come first.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB,
                    BlendingShadow() ? (shade.x + shade.y + shade.z) / 3 : 0.0f);
  }
  ActiveUnit(0);
}

void TXShadowMap::EndReceiving() {
  receiving_ = false;
  // The unit must be selected before the rest: the enables and the texture matrix stack are its
  // own, and the pop has to meet the push made in BeginReceiving.
  ActiveUnit(ShadowTextureUnit);
  glDisable(GL_TEXTURE_2D);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
  glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  ActiveUnit(0);
}

}  // namespace engine
