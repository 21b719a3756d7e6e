// Sections:
//   GL helpers
//   TXPHDR: creation, support, settings
//   TXPHDR: buffers
//   TXPHDR: capture
//   TXPHDR: blur and tone map
//   TXPHDR: shader names
//   TXPHDRItem
//   TXPHDRCollection: items, selection, files
//   TXPHDRCollection: blends
#include "environment/hdr.h"

#include <algorithm>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "environment/lightpatterns.h"
#include "environment/sky/blend.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// GL helpers

// A texture of the given size with clamped edges and linear filtering: an
// 8-bit RGB colour texture or a 24-bit depth texture read as luminance.
// The binding of the target is left as it was.
std::unique_ptr<TKRTTextureHandle> MakeTexture(GLenum target, int32_t width, int32_t height, bool depth) {
  auto texture = std::make_unique<TKRTTextureHandle>();
  texture->Allocate();
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(target, texture->Name());
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A filter without mipmaps is needed here, since only level 0 is created. With OpenGL's default
  // minifying filter such a texture would be incomplete and could not be sampled.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (depth) {
    // Sized like the capture's depth render buffers, so that a resolve
    // blit may copy depth into it.
    glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    glTexImage2D(target, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  } else {
    // The null pointer reserves storage without filling it. The contents are undefined until
    // something is rendered or copied into the texture.
    glTexImage2D(target, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(target, GLuint(previous));
  return texture;
}

// Name 0 is OpenGL's "no texture", so callers can ask for a buffer that has not been built yet.
GLuint NameOf(const std::unique_ptr<TKRTTextureHandle>& texture) { return texture ? texture->Name() : 0; }

// Each PushFBO needs a PopFBO with the same handle, in nested order, because the state cache is
// told which buffer is being taken off.
void PushFBO(TRenderContextInfo& ctx, TKRTFBOHandle& fbo) {
  if (ctx.StateCache)
    ctx.StateCache->PushFramebuffer(&fbo);
  else
    fbo.Bind();
}

void PopFBO(TRenderContextInfo& ctx, TKRTFBOHandle& fbo) {
  if (ctx.StateCache)
    ctx.StateCache->PopFramebuffer(&fbo);
  else
    fbo.Unbind();
}

// Shaders go through the state cache (applied directly without one).
void PushShader(TRenderContextInfo& ctx, TKRTShader& shader) {
  if (ctx.StateCache)
    ctx.StateCache->PushShader(&shader, ctx, nullptr);
  else
    shader.Apply(ctx, nullptr);
}

void PopShader(TRenderContextInfo& ctx, TKRTShader& shader) {
  if (ctx.StateCache)
    ctx.StateCache->PopShader(&shader, ctx);
  else
    shader.UnApply(ctx);
}

// Binds a texture to a unit through the state cache (directly without one).
void BindUnit(TRenderContextInfo& ctx, int unit, GLenum target, GLuint name) {
  // The unit is made active before the bind and stays active afterwards. Later calls that work on
  // the active unit, such as glEnable of a texture target, depend on which unit was bound last.
  if (glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  if (ctx.StateCache)
    ctx.StateCache->BindTexture(unit, target, name);
  else
    glBindTexture(target, name);
}

// Notes a state and switches it as asked; Restore puts the noted value back.
struct TNotedState {
  // The old value comes from the cache when there is one, and from OpenGL otherwise. There is no
  // destructor that puts it back, so each user must call Restore before leaving.
  TNotedState(TKRTStateCache* cache, TKRTGLState state, bool on) : cache(cache), state(state) {
    const GLenum cap = GLStateEnum(state);
    was = cache ? cache->StateEnabled(state) : glIsEnabled(cap) == GL_TRUE;
    Set(on);
  }
  void Set(bool on) {
    // With a cache the switch goes through it and not straight to OpenGL, so that the cache's
    // record of the state stays in step with the context.
    if (cache)
      cache->SetStateEnabled(state, on);
    else if (on)
      glEnable(GLStateEnum(state));
    else
      glDisable(GLStateEnum(state));
  }
  void Restore() { Set(was); }
  TKRTStateCache* cache;
  TKRTGLState state;
  bool was = false;
};

// The buffer's anti-aliasing as a render buffer's multisample code (1
// single, 2 and 3 two samples, 4 and 5 four); 0 without a buffer.
uint8_t SampleCode(const TRenderContextInfo& ctx) { return ctx.Buffer ? uint8_t(ctx.Buffer->AntiAliasing()) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// TXPHDR: creation, support, settings

TXPHDR::TXPHDR()
    : GaussShader(std::make_unique<TXPHDRGaussShader>()),
      FilterShader(std::make_unique<TXPHDRFilterShader>()),
      ToneMapShader(std::make_unique<TXPHDRToneMapShader>()),
      materialLibrary_(std::make_unique<TKRTMaterialLibrary>()) {}

TXPHDR::~TXPHDR() {
  // The collection keeps a plain pointer to this object and has to drop it before the object is
  // gone. The releases below run in a fixed order: the depth texture goes before the base buffer,
  // because detaching it needs that buffer.
  if (collection_) collection_->HDRFreed(this);
  GaussShader.reset();
  FilterShader.reset();
  ToneMapShader.reset();
  ReleaseBlur();
  ReleaseMultisample();
  ReleaseDepthTexture();
  ReleaseBase();
  materialLibrary_.reset();
}

bool TXPHDR::HDRSupport() {
  // Needs frame buffer objects, the shaders, float textures and one of the two extensions for
  // textures of any size, as the buffers take the viewport's size, which is seldom a power of two.
  return GLCaps.EXT_framebuffer_object && TXPHDRShaderBase::Support() &&
         (GLCaps.EXT_texture_rectangle || GLCaps.ARB_texture_non_power_of_two) && GLCaps.ARB_texture_float;
}

bool TXPHDR::DOFSupport() { return HDRSupport() && GLCaps.ARB_draw_buffers; }

bool TXPHDR::MultisampleSupport() {
  return GLCaps.EXT_framebuffer_object && GLCaps.EXT_framebuffer_multisample && GLCaps.EXT_framebuffer_blit;
}

bool TXPHDR::MultisampleUsable(const TRenderContextInfo& ctx) {
  // A negative count means that OpenGL has not been asked yet. The answer is kept, so the query
  // runs once, and it is 0 where the extension is missing, which rules multisampling out below.
  if (maxSamples_ < 0) {
    GLint most = 0;
    if (GLCaps.EXT_framebuffer_multisample) glGetIntegerv(GL_MAX_SAMPLES_EXT, &most);
    maxSamples_ = most;
  }
  // The sample code must be above 1: code 0 (no buffer) and code 1 (single sample) both capture
  // straight into the base buffer.
  return maxSamples_ >= 2 && MultisampleSupport() && SampleCode(ctx) > 1 && GLGetVendorID() != 1 &&
         AdapterSubVersionBuild <= 131090;
}

// Pass counts are limited to 0 through kMaxHDRBlurPasses here as well as in LoadFromNode, so
// values set from code keep the same range as values from a file.
void TXPHDR::SetNumPassesBlur(int32_t value) { numPassesBlur_ = std::clamp(value, 0, kMaxHDRBlurPasses); }
void TXPHDR::SetNumPassesHDRBlur(int32_t value) { numPassesHDRBlur_ = std::clamp(value, 0, kMaxHDRBlurPasses); }

void TXPHDR::SetPHDRCollection(TXPHDRCollection* collection) { collection_ = collection; }

void TXPHDR::SetBaseSize(int32_t width, int32_t height) {
  // An unchanged size returns early, so calling this for each frame costs no rebuild. A change
  // only raises flags; the buffers are rebuilt by the next BeginCapture that uses them. The blur
  // buffers have a size and flag of their own.
  if (width == baseWidth_ && height == baseHeight_) return;
  baseWidth_ = width, baseHeight_ = height;
  FSAAReallocationNeeded = BaseTextureReallocationNeeded = DepthTextureReallocationNeeded = true;
}

void TXPHDR::SetBlurSize(int32_t width, int32_t height) {
  if (width == blurWidth_ && height == blurHeight_) return;
  blurWidth_ = width, blurHeight_ = height;
  BlurTextureReallocationNeeded = true;
}

uint32_t TXPHDR::BaseTexture() const { return NameOf(baseTexture_); }
uint32_t TXPHDR::DepthTexture() const { return NameOf(depthTexture_); }
// The index counts from 1: BlurTexture(1) is the scratch texture, 2 the blurred picture and 3 the
// blurred bright parts. Another index, or a texture not built yet, gives 0.
uint32_t TXPHDR::BlurTexture(int index) const { return index >= 1 && index <= 3 ? NameOf(blurTexture_[index - 1]) : 0; }

// ---------------------------------------------------------------------------
// TXPHDR: buffers

void TXPHDR::BuildBase() {
  baseTexture_ = MakeTexture(TexTarget, baseWidth_, baseHeight_, false);
  baseFBO_ = std::make_unique<TKRTFBOHandle>();
  baseFBO_->AttachTexture(TexTarget, baseTexture_->Name(), baseWidth_, baseHeight_, nullptr, false);
  ++buildCounts_.Base;
}

// The frame buffer goes before the texture attached to it. The attachment flag is cleared too,
// since a new base buffer starts without the depth texture.
void TXPHDR::ReleaseBase() {
  baseFBO_.reset();
  baseTexture_.reset();
  depthAttached_ = false;
}

void TXPHDR::BuildDepthTexture() {
  depthTexture_ = MakeTexture(TexTarget, baseWidth_, baseHeight_, true);
  ++buildCounts_.Depth;
}

void TXPHDR::ReleaseDepthTexture() {
  // The base buffer must not keep a texture that is about to be deleted as its depth attachment,
  // so its own depth buffer is put back first.
  if (depthAttached_) DetachDepthTexture();
  depthTexture_.reset();
}

// Both run with any frame buffer bound and leave it bound.
void TXPHDR::AttachDepthTexture() {
  // Without both objects this does nothing and depthAttached_ stays false, so the next
  // BeginCapture with depth of field tries again.
  if (!baseFBO_ || !depthTexture_) return;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, baseFBO_->Name());
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, TexTarget, depthTexture_->Name(), 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
  depthAttached_ = true;
}

void TXPHDR::DetachDepthTexture() {
  depthAttached_ = false;
  if (!baseFBO_) return;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, baseFBO_->Name());
  // The depth render buffer that the frame buffer object owns takes the texture's place, so depth
  // testing goes on working. Without one, name 0 leaves the depth attachment empty.
  TKRTRBOHandle* own = baseFBO_->DepthBuffer();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, own ? own->Name() : 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
}

void TXPHDR::BuildMultisample() {
  msColor_ = std::make_unique<TKRTRBOHandle>();
  msDepth_ = std::make_unique<TKRTRBOHandle>();
  const uint8_t code = msSampleCode_;
  msColor_->SetStorageFormat(GL_RGB8);
  msDepth_->SetStorageFormat(GL_DEPTH_COMPONENT24);  // as the base buffers' depth, for the resolve blit
  // Both buffers take the base size and the same sample code. All attachments of a frame buffer
  // must agree in their number of samples, and a resolve blit needs source and target areas of
  // equal size.
  for (TKRTRBOHandle* buffer : {msColor_.get(), msDepth_.get()}) {
    buffer->SetWidth(baseWidth_);
    buffer->SetHeight(baseHeight_);
    buffer->SetMultisample(code);
  }
  msFBO_ = std::make_unique<TKRTFBOHandle>();
  msFBO_->Allocate();
  msFBO_->Bind();
  msFBO_->AttachRenderBuffer(GL_COLOR_ATTACHMENT0_EXT, msColor_.get());
  msFBO_->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, msDepth_.get());
  msFBO_->CheckStatus();
  msFBO_->Unbind();
  ++buildCounts_.Multisample;
}

void TXPHDR::ReleaseMultisample() {
  msFBO_.reset();
  msColor_.reset();
  msDepth_.reset();
}

void TXPHDR::BuildBlur() {
  // The three targets have the same size, so one viewport and one matrix serve all passes. Texture
  // 0 is scratch space, 1 holds the plain picture and 2 the bright parts; RenderBlur and
  // RenderToneMap rely on these roles.
  for (int i = 0; i < 3; ++i) {
    blurTexture_[i] = MakeTexture(TexTarget, blurWidth_, blurHeight_, false);
    blurFBO_[i] = std::make_unique<TKRTFBOHandle>();
    blurFBO_[i]->AttachTexture(TexTarget, blurTexture_[i]->Name(), blurWidth_, blurHeight_, nullptr, false);
  }
  ++buildCounts_.Blur;
}

void TXPHDR::ReleaseBlur() {
  for (int i = 0; i < 3; ++i) {
    blurFBO_[i].reset();
    blurTexture_[i].reset();
  }
}

void TXPHDR::ReleaseBuffers() {
  // The depth texture is released while the base buffer still exists, because detaching it works
  // on that buffer. The flags raised at the end make the next capture and blur rebuild what they
  // need.
  ReleaseDepthTexture();
  ReleaseBase();
  ReleaseMultisample();
  ReleaseBlur();
  InvalidateBuffers();
  depthAttached_ = false;
}

void TXPHDR::InvalidateBuffers() {
  FSAAReallocationNeeded = BlurTextureReallocationNeeded = BaseTextureReallocationNeeded =
      DepthTextureReallocationNeeded = true;
}

// ---------------------------------------------------------------------------
// TXPHDR: capture

void TXPHDR::BeginCapture(TRenderContextInfo& ctx) {
  // A frame runs BeginCapture, the scene's drawing, EndCapture, RenderBlur and RenderToneMap. This
  // call sends the drawing into the base buffer, or into the multisample buffer that EndCapture
  // resolves into it.
  if (!Enabled()) return;
  applyed_ = true;
  // A viewport side of 0 becomes 1, so that no buffer is created with an empty side.
  SetBaseSize(std::max(ctx.ViewportWidth, 1), std::max(ctx.ViewportHeight, 1));
  // A new anti-aliasing setting needs new multisample buffers.
  const uint8_t code = SampleCode(ctx);
  if (code != msSampleCode_) {
    FSAAReallocationNeeded = true;
    msSampleCode_ = code;
  }
  if (BaseTextureReallocationNeeded || !baseFBO_) {
    // The depth texture goes along with the old base buffer, as it was attached to it and has its
    // size. It is built again below if depth of field is on.
    ReleaseDepthTexture();
    ReleaseBase();
    BuildBase();
    BaseTextureReallocationNeeded = false;
  }
  // The base buffer is bound even when multisampling follows, because the draw buffer chosen below
  // belongs to the frame buffer bound at that moment.
  PushFBO(ctx, *baseFBO_);
  if (DOFEnabled()) {
    // The flag stays raised while depth of field is off, so a size change in that time is still
    // noticed once it is switched on. The second branch covers a texture that was released without
    // the flag being set.
    if (DepthTextureReallocationNeeded) {
      ReleaseDepthTexture();
      BuildDepthTexture();
      DepthTextureReallocationNeeded = false;
    } else if (!depthTexture_) {
      BuildDepthTexture();
    }
    if (!depthAttached_) AttachDepthTexture();
    // Only the colour attachment is a draw buffer; the passes read the
    // depth texture itself.
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  } else if (depthAttached_) {
    DetachDepthTexture();
  }
  // The choice is stored, not worked out again in EndCapture, so that both calls push and pop the
  // same buffer even if the context's anti-aliasing changes in between.
  capturedMultisample_ = MultisampleUsable(ctx);
  if (capturedMultisample_) {
    // The base buffer is taken off before the multisample buffer goes on, which leaves one push
    // for EndCapture to undo in either case.
    PopFBO(ctx, *baseFBO_);
    if (FSAAReallocationNeeded || !msFBO_) {
      ReleaseMultisample();
      BuildMultisample();
      FSAAReallocationNeeded = false;
    }
    PushFBO(ctx, *msFBO_);
  }
  // Clears the depth of whichever buffer is now bound. Colour is not cleared here.
  glClear(GL_DEPTH_BUFFER_BIT);
}

void TXPHDR::EndCapture(TRenderContextInfo& ctx) {
  // Tests the mark left by BeginCapture and not Enabled(), so a capture that was begun is also
  // ended when the effect is switched off in the middle. A call without a capture does nothing.
  if (!applyed_) return;
  applyed_ = false;
  if (!capturedMultisample_) {
    if (baseFBO_) PopFBO(ctx, *baseFBO_);
    return;
  }
  // Resolve: colour with a linear filter, then depth in a blit of its own
  // (depth copies only with the nearest filter).
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, msFBO_->Name());
  // The base buffer receives the resolved picture. With depth of field its depth attachment is the
  // depth texture, so the second blit fills the texture that the tone map reads.
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, baseFBO_->Name());
  glBlitFramebufferEXT(0, 0, baseWidth_, baseHeight_, 0, 0, baseWidth_, baseHeight_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBlitFramebufferEXT(0, 0, baseWidth_, baseHeight_, 0, 0, baseWidth_, baseHeight_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
  PopFBO(ctx, *msFBO_);
}

// ---------------------------------------------------------------------------
// TXPHDR: blur and tone map

void TXPHDR::DrawTexturedQuad(TRenderContextInfo& ctx, uint32_t texture, int32_t width, int32_t height) {
  BindUnit(ctx, 0, TexTarget, texture);
  glEnable(TexTarget);
  // The quad is centred on the origin. The caller's matrix scales by 2 / size, so for a width of
  // 256 the corner at 128 lands on 128 * 2 / 256 = 1, the edge of the viewport.
  const float w = float(width) / 2, h = float(height) / 2;
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex2f(w, -h);
  glTexCoord2f(1, 1);
  glVertex2f(w, h);
  glTexCoord2f(0, 1);
  glVertex2f(-w, h);
  glTexCoord2f(0, 0);
  glVertex2f(-w, -h);
  glEnd();
  BindUnit(ctx, 0, TexTarget, 0);
  glDisable(TexTarget);
}

void TXPHDR::BlurPass(TRenderContextInfo& ctx, TKRTShader* shader, uint32_t source, TKRTFBOHandle& target) {
  // A null shader means that whatever is already in force is used: plain texturing for the copy,
  // or the blur shader that RenderBlur keeps pushed around its loops. The source must not be the
  // target's own texture, as reading and writing one texture in the same draw is undefined.
  if (shader) PushShader(ctx, *shader);
  PushFBO(ctx, target);
  DrawTexturedQuad(ctx, source, blurWidth_, blurHeight_);
  PopFBO(ctx, target);
  if (shader) PopShader(ctx, *shader);
}

void TXPHDR::RenderBlur(TRenderContextInfo& ctx) {
  // Without a base texture there has been no capture yet, so there is nothing to blur.
  if (!Enabled() || !baseTexture_) return;
  // The blur works at a quarter of the viewport in each direction, rounded down and at least 1:
  // 1022 by 766 gives 255 by 191. This is a sixteenth of the pixels for each pass.
  SetBlurSize(std::max(ctx.ViewportWidth / 4, 1), std::max(ctx.ViewportHeight / 4, 1));
  if (BlurTextureReallocationNeeded || !blurFBO_[0]) {
    ReleaseBlur();
    BuildBlur();
    BlurTextureReallocationNeeded = false;
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(2.0f / float(blurWidth_), 2.0f / float(blurHeight_), 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, blurWidth_, blurHeight_);
  TNotedState lighting(ctx.StateCache, TKRTGLState::Lighting, false);
  TNotedState blend(ctx.StateCache, TKRTGLState::Blend, false);
  TNotedState depth(ctx.StateCache, TKRTGLState::DepthTest, false);
  glColor4f(1, 1, 1, 1);

  const GLuint base = baseTexture_->Name(), blur1 = blurTexture_[0]->Name(), blur2 = blurTexture_[1]->Name(),
               blur3 = blurTexture_[2]->Name();
  // Both targets are filled from the full-size picture before the blur loops start, so with 0
  // passes they still hold valid, unblurred pictures for the tone map.
  BlurPass(ctx, FilterShader.get(), base, *blurFBO_[2]);  // bright pass
  BlurPass(ctx, nullptr, base, *blurFBO_[1]);             // plain copy
  PushShader(ctx, *GaussShader);
  // Each round goes from texture 3 to the scratch texture and back, so the result is in texture 3
  // again whatever the count. Five rounds make ten draws. The second loop does the same with
  // texture 2 and can reuse the scratch texture, since its contents are no longer needed.
  for (int32_t i = 0; i < numPassesHDRBlur_; ++i) {
    BlurPass(ctx, nullptr, blur3, *blurFBO_[0]);
    BlurPass(ctx, nullptr, blur1, *blurFBO_[2]);
  }
  for (int32_t i = 0; i < numPassesBlur_; ++i) {
    BlurPass(ctx, nullptr, blur2, *blurFBO_[0]);
    BlurPass(ctx, nullptr, blur1, *blurFBO_[1]);
  }
  PopShader(ctx, *GaussShader);

  depth.Restore();
  blend.Restore();
  lighting.Restore();
  // The passes ran with the small blur viewport; the tone map, which sets none of its own, needs
  // the full one back.
  glViewport(0, 0, ctx.ViewportWidth, ctx.ViewportHeight);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The modelview matrix was pushed first and is popped last, which also leaves modelview as the
  // current matrix mode.
  glPopMatrix();
}

void TXPHDR::RenderToneMap(TRenderContextInfo& ctx) {
  // The blur textures exist only after RenderBlur has run, so that call has to come first.
  if (!Enabled() || !baseTexture_ || !blurTexture_[0]) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(2.0f / float(std::max(ctx.ViewportWidth, 1)), 2.0f / float(std::max(ctx.ViewportHeight, 1)), 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  TNotedState depth(ctx.StateCache, TKRTGLState::DepthTest, false);
  TNotedState lighting(ctx.StateCache, TKRTGLState::Lighting, false);
  TNotedState blend(ctx.StateCache, TKRTGLState::Blend, true);
  TNotedState texture2D(ctx.StateCache, TKRTGLState::Texture2D, false);
  // The tone-mapped picture replaces what the screen holds.
  GLint blendSource = GL_ONE, blendDest = GL_ZERO;
  // TNotedState covers only states that are switched on or off, so the blend factors are saved and
  // put back by hand.
  glGetIntegerv(GL_BLEND_SRC, &blendSource);
  glGetIntegerv(GL_BLEND_DST, &blendDest);
  glBlendFunc(GL_ONE, GL_ZERO);
  glEnable(TexTarget);

  const bool dof = DOFEnabled() && depthTexture_;
  // The curve's texture is made (and bound by that) on its own unit first.
  TKRTLibMaterial* gamma = GammaEnabled() ? ToneMapShader->GammaTexture : nullptr;
  // The curve has unit 4 whether or not depth of field uses unit 3, so its place does not move
  // between the shader variants.
  if (gamma) {
    if (glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB + 4);
    BindUnit(ctx, 4, GL_TEXTURE_2D, gamma->Material().Texture().AcquireHandle());
  }
  // The units are a contract with the tone-map shader: 0 the sharp picture, 1 the blurred picture,
  // 2 the blurred bright parts and 3 the depth when depth of field is on.
  BindUnit(ctx, 0, TexTarget, baseTexture_->Name());
  BindUnit(ctx, 1, TexTarget, blurTexture_[1]->Name());
  BindUnit(ctx, 2, TexTarget, blurTexture_[2]->Name());
  if (dof) BindUnit(ctx, 3, TexTarget, depthTexture_->Name());

  PushShader(ctx, *ToneMapShader);
  const float w = float(baseWidth_) / 2, h = float(baseHeight_) / 2;
  // Each corner sends its coordinates to each unit in use, so the textures line up although the
  // blurred ones are smaller than the base.
  const int units = dof ? 4 : 3;
  const float corners[4][4] = {{1, 0, w, -h}, {1, 1, w, h}, {0, 1, -w, h}, {0, 0, -w, -h}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    for (int u = 0; u < units; ++u) glMultiTexCoord2fARB(GL_TEXTURE0_ARB + u, c[0], c[1]);
    glVertex2f(c[2], c[3]);
  }
  glEnd();
  PopShader(ctx, *ToneMapShader);

  if (gamma) BindUnit(ctx, 4, GL_TEXTURE_2D, 0);
  if (dof) BindUnit(ctx, 3, TexTarget, 0);
  // Counting down ends on unit 0, which stays active, so the glDisable that follows acts on that
  // unit.
  for (int u = 2; u >= 0; --u) BindUnit(ctx, u, TexTarget, 0);
  glDisable(TexTarget);
  glBlendFunc(GLenum(blendSource), GLenum(blendDest));
  texture2D.Restore();
  blend.Restore();
  lighting.Restore();
  depth.Restore();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// TXPHDR: shader names

void TXPHDR::LoadShaderNames(const std::string& fileName) {
  TKRTParserEx document;
  // A file that is missing or cannot be parsed, or that has no section, leaves the shaders' names
  // and texts as they are.
  if (!FileStreamExists(fileName) || !document.LoadFromFile(fileName)) return;
  const TKRTParserStruct* section = document.GetSection(0);
  if (!section) return;
  auto name = [&](const char* key) {
    const std::string value = section->ReadString(key, "");
    // An empty value stays empty and is not turned into a path.
    return value.empty() ? value : DataTreeFileName(value, "The HDR shader names file");
  };
  FilterShader->FileFP = name("FilterFP");
  FilterShader->FileVP = name("FilterVP");
  GaussShader->FileFP = name("GaussFP");
  GaussShader->FileVP = name("GaussVP");
  // The bits of i choose the variant: 1 adds "Cont", 2 adds "Gamma" and 4 adds "DOF", which is put
  // first. So i = 0 reads "ToneFP" and "ToneVP", i = 5 reads "ToneDOFContFP" and i = 7 reads
  // "ToneDOFContGammaFP".
  for (int i = 0; i < kToneVariantCount; ++i) {
    const std::string stem =
        std::string("Tone") + ((i & 4) ? "DOF" : "") + ((i & 1) ? "Cont" : "") + ((i & 2) ? "Gamma" : "");
    ToneMapShader->FileFP[i] = name((stem + "FP").c_str());
    ToneMapShader->FileVP[i] = name((stem + "VP").c_str());
  }
  // The texts are loaded only after all names are in place.
  FilterShader->LoadTexts();
  GaussShader->LoadTexts();
  ToneMapShader->LoadTexts();
}

// ---------------------------------------------------------------------------
// TXPHDRItem

void TXPHDRItem::SetGammaTexName(const std::string& name) {
  // A new name makes the earlier lookup void, whether it found a material or not, so the next
  // GammaTexture call searches again.
  gammaTexName_ = name;
  gammaTexture_ = nullptr;
  gammaLooked_ = false;
}

TKRTLibMaterial* TXPHDRItem::GammaTexture(TKRTMaterialLibrary& library) {
  // The library is searched once for each name and the result is kept, even when it is null. Later
  // calls ignore their library argument. A name that is not found is cleared.
  if (!gammaLooked_ && !gammaTexName_.empty()) {
    gammaTexture_ = library.FindLibMaterial(gammaTexName_);
    if (!gammaTexture_) gammaTexName_.clear();
  }
  gammaLooked_ = true;
  return gammaTexture_;
}

void TXPHDRItem::LoadFromNode(const TKRTParserStruct& node) {
  // Pass counts from the file are limited on reading, so the blends of two items start from values
  // within the allowed range.
  auto passes = [&](const char* key, int32_t def) {
    return std::clamp(node.ReadInteger(key, def), 0, kMaxHDRBlurPasses);
  };
  Name = node.ReadString("Name", "HDRDefName");
  Enabled = node.ReadBoolean("Enabled", true);
  // The default is 1 / 256.
  BlurOffset = node.ReadSingle("BlurOffset", 0.00390625f);
  BlurNumPasses = passes("BlurNumPasses", 5);
  HDRNumPasses = passes("HDRNumPasses", 5);
  ContrastBright = node.ReadSingle("ContrastBright", 1);
  ContrastSaturate = node.ReadSingle("ContrastSaturate", 1);
  ContrastContrast = node.ReadSingle("ContrastContrast", 1);
  ContrastAvgLumR = node.ReadSingle("ContrastAvgLumR", 0.5f);
  ContrastAvgLumG = node.ReadSingle("ContrastAvgLumG", 0.5f);
  ContrastAvgLumB = node.ReadSingle("ContrastAvgLumB", 0.5f);
  ContrastAfterBlur = node.ReadSingle("ContrastAfterBlur", 0);
  ContrastVignetteInner = node.ReadSingle("ContrastVignetteInner", 2);
  ContrastVignetteOuter = node.ReadSingle("ContrastVignetteOuter", 2);
  ContrastVignetteAdjust = node.ReadSingle("ContrastVignetteAdjust", 1);
  TMBlurOpacity = node.ReadSingle("TMBlurOpacity", 0.4f);
  TMHDRIntencity = node.ReadSingle("TMHDRIntencity", 0.7f);
  node.ReadVector("TMMulColor", {1, 1, 1, 1}, TMMulColor);
  TMBrightMax = node.ReadSingle("TMBrightMax", 0.7f);
  DOFEnable = node.ReadBoolean("DOFEnable", false);
  FocalLength = node.ReadSingle("FocalLength", 128);
  FocalDNear = node.ReadSingle("FocalDNear", 256);
  FocalDFar = node.ReadSingle("FocalDFar", 256);
  node.ReadVector("HDRFilterColor", {0.125f, 0, 1, 1}, HDRFilterColor);
  HDRFilterStart = node.ReadSingle("HDRFilterStart", 0);
  HDRFilterEnd = node.ReadSingle("HDRFilterEnd", 1);
  HDRSmoothStart = node.ReadSingle("HDRSmoothStart", 0.5f);
  HDRSmoothEnd = node.ReadSingle("HDRSmoothEnd", 1);
  ContrastEnabled = node.ReadBoolean("ContrastEnabled", false);
  TwoSideHDREnabled = node.ReadBoolean("TwoSideHDREnabled", false);
  // The default of -1 is no valid index, so ItemAt finds no second item and the setting stays
  // one-sided.
  SecondHDRIndex = node.ReadInteger("SecondHDRIndex", -1);
  GammaEnabled = node.ReadBoolean("GammaEnabled", false);
  GammaFade = node.ReadSingle("GammaFade", 1);
  // Goes through the setter, so that an item loaded a second time does not keep the texture of its
  // former name.
  SetGammaTexName(node.ReadString("GammaTexName", ""));
}

namespace {

// The values of a setting onto the phdr (the Booleans and the gamma
// texture as given).
void ApplyValues(TXPHDR& phdr, const TXPHDRItem& v, bool withFocus, TKRTLibMaterial* gammaTexture) {
  TXPHDRToneMapShader& tone = *phdr.ToneMapShader;
  phdr.SetEnabled(v.Enabled);
  tone.ToneBlurOpacity = v.TMBlurOpacity;
  tone.ToneHDRIntencity = v.TMHDRIntencity;
  tone.MulColor = v.TMMulColor;
  tone.ToneBrightMax = v.TMBrightMax;
  // Without withFocus the shader keeps its present focus distances, for instance those given by
  // SetDOFFocus, while the other values change.
  if (withFocus) {
    tone.DOFFocalLength = v.FocalLength;
    tone.DOFFocalDNear = v.FocalDNear;
    tone.DOFFocalDFar = v.FocalDFar;
  }
  tone.ContBright = v.ContrastBright;
  tone.ContSaturate = v.ContrastSaturate;
  tone.ContContrast = v.ContrastContrast;
  tone.ContAvgLumR = v.ContrastAvgLumR;
  tone.ContAvgLumG = v.ContrastAvgLumG;
  tone.ContAvgLumB = v.ContrastAvgLumB;
  tone.ContAfterBlur = v.ContrastAfterBlur;
  tone.ContVignetteInner = v.ContrastVignetteInner;
  tone.ContVignetteOuter = v.ContrastVignetteOuter;
  tone.ContVignetteAdjust = v.ContrastVignetteAdjust;
  phdr.SetContrastEnabled(v.ContrastEnabled);
  phdr.GaussShader->Offset = v.BlurOffset;
  phdr.SetNumPassesBlur(v.BlurNumPasses);
  phdr.SetNumPassesHDRBlur(v.HDRNumPasses);
  TXPHDRFilterShader& filter = *phdr.FilterShader;
  filter.FilterColor = v.HDRFilterColor;
  filter.FilterStart = v.HDRFilterStart;
  filter.FilterEnd = v.HDRFilterEnd;
  filter.SmoothStart = v.HDRSmoothStart;
  filter.SmoothEnd = v.HDRSmoothEnd;
  phdr.SetGammaEnabled(v.GammaEnabled);
  tone.GammaFade = v.GammaFade;
  tone.GammaTexture = gammaTexture;
}

// Every real, colour and pass count of a and b blended at t (Booleans too;
// names and gamma textures stay a's).
TXPHDRItem LerpValues(const TXPHDRItem& a, const TXPHDRItem& b, float t) {
  using blend::Lerp;
  using blend::LerpBool;
  using blend::LerpInt;
  // Starting from a copy of a means that a field not named below keeps a's value, such as
  // SecondHDRIndex. A new numeric setting has to be added here, or it will jump instead of blend.
  TXPHDRItem r = a;
  r.Enabled = LerpBool(a.Enabled, b.Enabled, t);
  r.BlurOffset = Lerp(a.BlurOffset, b.BlurOffset, t);
  r.BlurNumPasses = LerpInt(a.BlurNumPasses, b.BlurNumPasses, t);
  r.HDRNumPasses = LerpInt(a.HDRNumPasses, b.HDRNumPasses, t);
  r.ContrastBright = Lerp(a.ContrastBright, b.ContrastBright, t);
  r.ContrastSaturate = Lerp(a.ContrastSaturate, b.ContrastSaturate, t);
  r.ContrastContrast = Lerp(a.ContrastContrast, b.ContrastContrast, t);
  r.ContrastAvgLumR = Lerp(a.ContrastAvgLumR, b.ContrastAvgLumR, t);
  r.ContrastAvgLumG = Lerp(a.ContrastAvgLumG, b.ContrastAvgLumG, t);
  r.ContrastAvgLumB = Lerp(a.ContrastAvgLumB, b.ContrastAvgLumB, t);
  r.ContrastAfterBlur = Lerp(a.ContrastAfterBlur, b.ContrastAfterBlur, t);
  r.ContrastVignetteInner = Lerp(a.ContrastVignetteInner, b.ContrastVignetteInner, t);
  r.ContrastVignetteOuter = Lerp(a.ContrastVignetteOuter, b.ContrastVignetteOuter, t);
  r.ContrastVignetteAdjust = Lerp(a.ContrastVignetteAdjust, b.ContrastVignetteAdjust, t);
  r.TMBlurOpacity = Lerp(a.TMBlurOpacity, b.TMBlurOpacity, t);
  r.TMHDRIntencity = Lerp(a.TMHDRIntencity, b.TMHDRIntencity, t);
  r.TMMulColor = Lerp(a.TMMulColor, b.TMMulColor, t);
  r.TMBrightMax = Lerp(a.TMBrightMax, b.TMBrightMax, t);
  r.FocalLength = Lerp(a.FocalLength, b.FocalLength, t);
  r.FocalDNear = Lerp(a.FocalDNear, b.FocalDNear, t);
  r.FocalDFar = Lerp(a.FocalDFar, b.FocalDFar, t);
  r.HDRFilterColor = Lerp(a.HDRFilterColor, b.HDRFilterColor, t);
  r.HDRFilterStart = Lerp(a.HDRFilterStart, b.HDRFilterStart, t);
  r.HDRFilterEnd = Lerp(a.HDRFilterEnd, b.HDRFilterEnd, t);
  r.HDRSmoothStart = Lerp(a.HDRSmoothStart, b.HDRSmoothStart, t);
  r.HDRSmoothEnd = Lerp(a.HDRSmoothEnd, b.HDRSmoothEnd, t);
  r.ContrastEnabled = LerpBool(a.ContrastEnabled, b.ContrastEnabled, t);
  r.GammaEnabled = LerpBool(a.GammaEnabled, b.GammaEnabled, t);
  r.GammaFade = Lerp(a.GammaFade, b.GammaFade, t);
  return r;
}

}  // namespace

void TXPHDRItem::ApplyToPHDR(TXPHDR& phdr, bool withFocus) {
  // The gamma texture is looked up in the material library of the TXPHDR that receives the values.
  ApplyValues(phdr, *this, withFocus, GammaTexture(phdr.MaterialLibrary()));
}

// ---------------------------------------------------------------------------
// TXPHDRCollection: items, selection, files

TXPHDRCollection::~TXPHDRCollection() {
  // Each link back is cleared only if it still points here, as the other object may have been
  // given to another collection since.
  if (hdr_ && hdr_->PHDRCollection() == this) hdr_->SetPHDRCollection(nullptr);
  if (lightPatterns_ && lightPatterns_->PHDRCollection() == this) lightPatterns_->SetPHDRCollection(nullptr);
}

TXPHDRItem& TXPHDRCollection::AddItem() { return *items_.emplace_back(std::make_unique<TXPHDRItem>()); }

void TXPHDRCollection::Clear() {
  items_.clear();
  // The index must not outlive the items it counts. The attached TXPHDR is not told and keeps the
  // values applied last.
  currentHDRIndex_ = -1;
}

TXPHDRItem* TXPHDRCollection::ItemAt(int32_t index) const {
  // The one place where indices are checked: a negative or too large index gives null, so indices
  // from files and streams can be passed in unchecked.
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TXPHDRCollection::SetHDR(TXPHDR* hdr) {
  hdr_ = hdr;
  // Applies the current item at once, so the order of loading the items and attaching the TXPHDR
  // does not matter. A null hdr just detaches.
  if (TXPHDRItem* item = ItemAt(currentHDRIndex_); item && hdr_) item->ApplyToPHDR(*hdr_, true);
}

void TXPHDRCollection::SetLightPatterns(TXLightPatterns* patterns) {
  // Giving the same patterns again changes nothing. Otherwise the old patterns lose their link to
  // this collection before the new ones get theirs, so two sets never both point here through this
  // call.
  if (lightPatterns_ == patterns) return;
  if (lightPatterns_ && lightPatterns_->PHDRCollection() == this) lightPatterns_->SetPHDRCollection(nullptr);
  lightPatterns_ = patterns;
  if (patterns) patterns->SetPHDRCollection(this);
}

void TXPHDRCollection::HDRFreed(const TXPHDR* hdr) {
  // Only the attached object is forgotten; notice from another one, replaced earlier by SetHDR, is
  // ignored.
  if (hdr_ == hdr) hdr_ = nullptr;
}

void TXPHDRCollection::LightPatternsFreed(const TXLightPatterns* patterns) {
  if (lightPatterns_ == patterns) lightPatterns_ = nullptr;
}

void TXPHDRCollection::SetCurrentHDRIndex(int32_t index) {
  // An index without an item switches the effect off and is stored as -1: with three items, index
  // 3 does this just as -5 does. A valid index is applied even if it is already the current one,
  // which brings back the item's plain values.
  if (TXPHDRItem* item = ItemAt(index)) {
    if (hdr_) item->ApplyToPHDR(*hdr_, true);
    currentHDRIndex_ = index;
  } else {
    if (hdr_) hdr_->SetEnabled(false);
    currentHDRIndex_ = -1;
  }
}

void TXPHDRCollection::LoadFromFile(const std::string& fileName) {
  TKRTParserEx document;
  if (!FileStreamExists(fileName) || !document.LoadFromFile(fileName)) return;
  const TKRTParserStruct* section = document.GetSection(0);
  if (!section) return;
  // Items are added behind those already in the list, and the index read afterwards counts from
  // the start of the whole list. To have only the file's items, call Clear first.
  if (const TKRTParserStruct* items = section->FindPath("Items"))
    for (int i = 0; i < items->ChildCount(); ++i)
      if (const TKRTParserStruct* child = items->GetChild(i)) AddItem().LoadFromNode(*child);
  SetCurrentHDRIndex(section->ReadInteger("CurrentHDRIndex", 0));
}

// Only the index is stored, not the items, so the same list has to be loaded before ReadFromStream
// for the index to mean the same setting.
void TXPHDRCollection::WriteToStream(TStream& stream) const { stream.WriteValue<int32_t>(currentHDRIndex_); }

void TXPHDRCollection::ReadFromStream(TStream& stream) { SetCurrentHDRIndex(stream.ReadValue<int32_t>()); }

// ---------------------------------------------------------------------------
// TXPHDRCollection: blends

TXPHDRItem* TXPHDRCollection::SecondItem(const TXPHDRItem& item) const {
  // Null stands for "one-sided": the switch is off, the index has no item, or the item names
  // itself, which would blend it with itself.
  if (!item.TwoSideHDREnabled) return nullptr;
  TXPHDRItem* second = ItemAt(item.SecondHDRIndex);
  return second == &item ? nullptr : second;
}

TXPHDRItem* TXPHDRCollection::BlendTargetItem() const {
  if (!lightPatterns_ || !lightPatterns_->IsBlending()) return nullptr;
  // The target pattern is asked for only during a blend. Its HDRIndex may have no item, and then
  // the caller goes on as if no blend were running.
  const TXLightPattern* target = lightPatterns_->BlendToPattern();
  return target ? ItemAt(target->HDRIndex) : nullptr;
}

namespace {

// A two-sided item's values: its second item's at x = 0, its own at 1;
// the switches stay the item's own.
TXPHDRItem TwoSidedValues(const TXPHDRItem& item, const TXPHDRItem& second, float x) {
  // The second item is the starting side, so fields that are not blended, the name among them,
  // come from it. That is why the switches are set back below and the callers pass the gamma
  // texture separately.
  TXPHDRItem r = LerpValues(second, item, x);
  r.Enabled = item.Enabled;
  r.ContrastEnabled = item.ContrastEnabled;
  r.GammaEnabled = item.GammaEnabled;
  return r;
}

}  // namespace

void TXPHDRCollection::ApplyTwoSided(const TXPHDRItem& item, bool withFocus, float x) {
  TXPHDRItem* second = SecondItem(item);
  // With a one-sided item nothing is applied, and the values set when the item was selected stay
  // in force.
  if (!second || !hdr_) return;
  // The cast is needed because GammaTexture stores the result of its lookup in the item.
  TKRTLibMaterial* gamma = const_cast<TXPHDRItem&>(item).GammaTexture(hdr_->MaterialLibrary());
  ApplyValues(*hdr_, TwoSidedValues(item, *second, x), withFocus, gamma);
}

void TXPHDRCollection::BlendItems(const TXPHDRItem& current, const TXPHDRItem& target, bool withFocus, float t,
                                  float x) {
  if (!hdr_) return;
  auto effective = [&](const TXPHDRItem& item) {
    const TXPHDRItem* second = SecondItem(item);
    return second ? TwoSidedValues(item, *second, x) : item;
  };
  // Each side is first reduced to its own two-sided values at the same x, and only then are the
  // two blended at t. At t = 0 this gives what ApplyTwoSided would give for a two-sided current
  // item.
  const TXPHDRItem a = effective(current), b = effective(target);
  TXPHDRItem r = LerpValues(a, b, t);
  // One curve at a time: the current one fades out, then the target's in.
  TKRTLibMaterial* gamma;
  // Only one curve texture can be bound, so the swap happens at t = 0.5, where both fades are 0
  // and it cannot be seen. With fades of 1 for the current item and 0.8 for the target, t = 0.25
  // gives 1 * (1 - 0.5) = 0.5 and t = 0.75 gives 0.8 * 0.25 * 2 = 0.4.
  if (t >= 0.5f) {
    r.GammaFade = b.GammaFade * (t - 0.5f) * 2;
    gamma = const_cast<TXPHDRItem&>(target).GammaTexture(hdr_->MaterialLibrary());
  } else {
    r.GammaFade = a.GammaFade * (1 - 2 * t);
    gamma = const_cast<TXPHDRItem&>(current).GammaTexture(hdr_->MaterialLibrary());
  }
  ApplyValues(*hdr_, r, withFocus, gamma);
}

void TXPHDRCollection::ApplyFrameSettings(bool withFocus, float x) {
  TXPHDRItem* current = ItemAt(currentHDRIndex_);
  if (!current || !hdr_) return;
  // A running pattern blend takes precedence, and BlendItems handles the two-sided case for both
  // of its items itself. With neither a blend nor a second item, this changes nothing.
  if (TXPHDRItem* target = BlendTargetItem())
    BlendItems(*current, *target, withFocus, lightPatterns_->BlendToPatternLerp(), x);
  else
    ApplyTwoSided(*current, withFocus, x);
}

void TXPHDRCollection::SetDOFFocus(float length, float dnear, float dfar) {
  // The shader gets the distances at once. They are also written into the items, so that a later
  // call with withFocus set does not bring the old focus back.
  if (hdr_) {
    hdr_->ToneMapShader->DOFFocalLength = length;
    hdr_->ToneMapShader->DOFFocalDNear = dnear;
    hdr_->ToneMapShader->DOFFocalDFar = dfar;
  }
  TXPHDRItem* current = ItemAt(currentHDRIndex_);
  // These are the items whose values the frame settings can draw on: the current one, its second
  // and the target of a running blend. Null entries are skipped, and an item that appears twice
  // just gets the same values again. Their loaded focus distances are lost.
  for (TXPHDRItem* item : {current, current ? ItemAt(current->SecondHDRIndex) : nullptr, BlendTargetItem()})
    if (item) {
      item->FocalLength = length;
      item->FocalDNear = dnear;
      item->FocalDFar = dfar;
    }
}

}  // namespace engine
