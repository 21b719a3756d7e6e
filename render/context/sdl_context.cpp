/*
 * Creates, activates and destroys an OpenGL context, either on a caller's window or on a hidden
 * window that draws into a frame buffer object. Creation fills RC and DC, loads the entry points,
 * and in the off-screen case builds the textures and buffers the frame buffer needs. Each later
 * activation goes through DoMakeCurrent, which brings the entry points and the multisample hint in
 * line with that context and rebinds its frame buffer. The record of what was last loaded is
 * shared by every context here, so activating a context by another route leaves that record
 * describing a different one.
 */
#include "render/context/sdl_context.h"

#include "base/classes/format.h"
#include "base/files/log.h"
#include "platform/gl_context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// The pixel format and vendor text the entry points were last loaded for.
int loadedFormat = -1;
// Cleared after each context creation, so the next SyncEntryPoints compares the vendor text even
// when the format number is unchanged.
bool haveLoadedFormat = false;
std::string loadedVendor;
bool haveLoadedVendor = false;

// Translates the context's options into a platform request. The HQ modes ask for the same sample
// count as their plain counterparts, aa4xHQ and aa4x both giving 4; they differ only in the hint
// chosen by SetMultisampleHint. aaDefault sends -1, which keeps it distinct from the explicit 0 of
// aaNone.
platform::GLPixelFormat FormatOf(const TKRTContext& c) {
  platform::GLPixelFormat f;
  f.colorBits = c.ColorBits();
  f.alphaBits = c.AlphaBits();
  f.depthBits = c.DepthBits();
  f.stencilBits = c.StencilBits();
  f.accumBits = c.AccumBits();
  f.doubleBuffered = (c.Options() & coDoubleBuffered) != 0;
  f.stereo = (c.Options() & coStereo) != 0;
  switch (c.AntiAliasing()) {
    case TKRTAntiAliasing::aaDefault:
      f.samples = -1;
      break;
    case TKRTAntiAliasing::aaNone:
      f.samples = 0;
      break;
    case TKRTAntiAliasing::aa2x:
    case TKRTAntiAliasing::aa2xHQ:
      f.samples = 2;
      break;
    case TKRTAntiAliasing::aa4x:
    case TKRTAntiAliasing::aa4xHQ:
      f.samples = 4;
      break;
  }
  return f;
}

// Software renderers name themselves in the renderer text.
uint8_t AccelerationOfCurrent() {
  // The match is a case-sensitive substring search, so a text such as "llvmpipe (LLVM)" yields 2
  // and a text with none of these words yields 1. A context must be current for the query.
  std::string r = GLText(GL_RENDERER);
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast"})
    if (r.find(soft) != std::string::npos) return 2;
  return 1;
}

}  // namespace

TKRTContextFactory SDLContextFactory() {
  return [] { return std::unique_ptr<TKRTContext>(new TKRTSDLContext); };
}

TKRTSDLContext::TKRTSDLContext() : textureTarget_(GL_TEXTURE_2D) {}

// Virtual calls stop reaching this class once its destructor has ended, so the context has to be
// destroyed here. The exception is logged because one that left a destructor would end the
// program.
TKRTSDLContext::~TKRTSDLContext() {
  if (IsCreated()) {
    try {
      DestroyRenderingContext();
    } catch (const std::exception& e) {
      LogError(std::string("TKRTSDLContext: ") + e.what());
    }
  }
}

// Needs RC to be current, since the vendor text and the entry points are read from the current
// context. With format 7 loaded, another activation with 7 returns at once; one with 9 and the
// same vendor refreshes only the window-system part, and a new vendor text reloads everything.
void TKRTSDLContext::SyncEntryPoints() {
  int format = RC->FormatId();
  if (haveLoadedFormat && format == loadedFormat && GLEntryPointsLoaded()) return;
  std::string vendor = GLText(GL_VENDOR);
  if (!haveLoadedVendor || vendor != loadedVendor || !GLEntryPointsLoaded()) {
    GLLoadEntryPoints();
    GLDetectCapabilities();
    loadedVendor = vendor;
    haveLoadedVendor = true;
  } else {
    GLLoadWGLEntryPoints();
    GLDetectWGLCapabilities();
  }
  loadedFormat = format;
  haveLoadedFormat = true;
}

// Runs after SyncEntryPoints because it tests GLCaps. Modes without a speed or quality preference
// send GL_DONT_CARE, which also replaces a hint set earlier.
void TKRTSDLContext::SetMultisampleHint() {
  if (!GLCaps.NV_multisample_filter_hint || !GLCaps.ARB_multisample) return;
  GLenum mode = GL_DONT_CARE;
  switch (AntiAliasing()) {
    case TKRTAntiAliasing::aa2xHQ:
    case TKRTAntiAliasing::aa4xHQ:
      mode = GL_NICEST;
      break;
    case TKRTAntiAliasing::aa2x:
    case TKRTAntiAliasing::aa4x:
      mode = GL_FASTEST;
      break;
    default:
      break;
  }
  glHint(GL_MULTISAMPLE_FILTER_HINT_NV, mode);
}

void TKRTSDLContext::DoCreateContext(TDeviceContext dc) {
  // Checked before anything is stored, so a failed call leaves RC and DC as they were.
  if (!dc) throw EKRTContext("No window to create the context on");
  std::string error;
  RC = platform::GLContext::Create(*dc, FormatOf(*this), &error);
  if (!RC) throw EKRTContext("Context creation failed: " + error);
  DC = dc;
  haveLoadedFormat = false;
  // Reads the renderer text straight after creation and so relies on Create leaving the new
  // context current.
  Acceleration = AccelerationOfCurrent();
  // A context whose window goes is destroyed first.
  dc->Watch(this, [this] { DestroyRenderingContext(); });
  SyncEntryPoints();
  SetMultisampleHint();
}

// Builds the off-screen variant: hidden window, context, colour texture, frame buffer, then
// optional depth storage. The device context and buffer count passed in are not used. On success
// the previously current context is made current again, so callers don't notice the switch.
void TKRTSDLContext::DoCreatePBuffer(TDeviceContext, int width, int height, int bufferCount) {
  (void)bufferCount;
  std::string error;
  pbufferWindow_ = platform::GLWindow::Create("pbuffer", width, height, false, &error);
  if (!pbufferWindow_) throw Exception("Unabled to create pbuffer.");
  RC = platform::GLContext::Create(*pbufferWindow_, FormatOf(*this), &error);
  if (!RC) {
    // RC is null at this point, so dropping the window returns the object to its uncreated state.
    pbufferWindow_.reset();
    throw Exception("Unabled to create pbuffer's RC.");
  }
  DC = pbufferWindow_.get();
  haveLoadedFormat = false;
  Acceleration = AccelerationOfCurrent();
  try {
    SyncEntryPoints();
    // The entry points must be synchronised first: this flag and the EXT calls below depend on
    // them.
    if (!GLCaps.EXT_framebuffer_object) throw Exception("Format not supported for pbuffer operation.");
    // Destination alpha asked for in the pixel format needs an alpha channel.
    GLenum format = RenderTextureFormat() == TKRTRenderTextureFormat::rtfRGBA || AlphaBits() > 0 ? GL_RGBA : GL_RGB;
    textureTarget_ = RenderTextureTarget() == TKRTRenderTextureTarget::rttCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &colorTexture_);
    glBindTexture(textureTarget_, colorTexture_);
    glTexParameteri(textureTarget_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(textureTarget_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (RenderTextureMipMap() && GLCaps.SGIS_generate_mipmap)
      glTexParameteri(textureTarget_, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    // A cube map is complete only when its six faces have the same size and format, so storage is
    // allocated for each of them, not just the one attached first.
    if (textureTarget_ == GL_TEXTURE_CUBE_MAP) {
      for (int face = 0; face < 6; ++face)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE,
                     nullptr);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(textureTarget_, 0);
    glGenFramebuffersEXT(1, &framebuffer_);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    // One face is attached at a time. Cube maps begin with positive X, and SetPBufferFace moves
    // the attachment afterwards.
    GLenum colorTarget = textureTarget_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, colorTarget, colorTexture_, 0);
    // A depth texture can be sampled later through BindPBufferTexture; a renderbuffer serves depth
    // testing only. With neither requested, the frame buffer has no depth attachment.
    if (RenderDepthTexture()) {
      glGenTextures(1, &depthTexture_);
      glBindTexture(GL_TEXTURE_2D, depthTexture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                   nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture_, 0);
    } else if (DepthBits() > 0) {
      glGenRenderbuffersEXT(1, &depthRenderbuffer_);
      glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer_);
      glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   depthRenderbuffer_);
    }
    GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) LogError("Off-screen context: " + FramebufferStatusText(status));
    glViewport(0, 0, width, height);
    GLCheckError();
  } catch (...) {
    // GL names are deleted while their context still exists, then the context goes, and its window
    // last.
    DeleteOffscreenObjects();
    RC.reset();
    pbufferWindow_.reset();
    DC = nullptr;
    throw;
  }
  // The context that was current before stays current.
  if (TKRTContext* previous = GLGetCurrentContext())
    previous->DoMakeCurrent();
  else
    platform::GLContext::ReleaseCurrent();
}

// Needs the owning context to be current. Zero means not created, and the names are zeroed
// afterwards, so a second call does nothing.
void TKRTSDLContext::DeleteOffscreenObjects() {
  if (framebuffer_) glDeleteFramebuffersEXT(1, &framebuffer_);
  if (depthRenderbuffer_) glDeleteRenderbuffersEXT(1, &depthRenderbuffer_);
  if (colorTexture_) glDeleteTextures(1, &colorTexture_);
  if (depthTexture_) glDeleteTextures(1, &depthTexture_);
  framebuffer_ = colorTexture_ = depthTexture_ = depthRenderbuffer_ = 0;
}

// Sharing is settled when contexts are created, so this only records the partner and reports
// whether the two are distinct, created and in one share group.
bool TKRTSDLContext::DoShareLists(TKRTContext* other) {
  auto* o = dynamic_cast<TKRTSDLContext*>(other);
  if (!o) throw Exception("Incompatible contexts");
  ShareContext = o;
  return RC && o->RC && o->RC != RC && o->RC->ShareGroup() == RC->ShareGroup();
}

void TKRTSDLContext::DoDestroyContext() {
  if (!RC) return;
  // Only contexts on a caller's window registered a watch; the hidden window never did.
  if (DC && !pbufferWindow_) DC->Unwatch(this);
  // These names can be deleted only from inside their own context, so it is made current first.
  if (framebuffer_ || colorTexture_ || depthTexture_ || depthRenderbuffer_) {
    if (RC->MakeCurrent()) DeleteOffscreenObjects();
  }
  // The context is detached from the thread before it is freed, and the window outlives the
  // context drawn on it.
  if (platform::GLContext::Current() == RC.get()) platform::GLContext::ReleaseCurrent();
  RC.reset();
  pbufferWindow_.reset();
  DC = nullptr;
  ShareContext = nullptr;
}

void TKRTSDLContext::DoMakeCurrent() {
  std::string error;
  if (!RC->MakeCurrent(&error)) throw EKRTContext(Format("Context activation failed: %X, %s", 0, error.c_str()));
  SyncEntryPoints();
  SetMultisampleHint();
  // Off-screen contexts must draw into their own frame buffer rather than the hidden window.
  // Window contexts hold 0 here and skip the bind.
  if (framebuffer_) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
}

void TKRTSDLContext::DoReleaseCurrent() {
  if (!platform::GLContext::ReleaseCurrent()) throw Exception("Context deactivation failed");
}

// Off-screen and single-buffered contexts have nothing to present, so the call does nothing for
// them.
void TKRTSDLContext::SwapFrameBuffers() {
  if (RC && DC && !pbufferWindow_ && (Options() & coDoubleBuffered)) RC->SwapBuffers();
}

void TKRTSDLContext::ApplyVSync(bool sync) {
  if (!GLCaps.WGL_EXT_swap_control || !RC) return;
  int wanted = sync ? 1 : 0;
  if (RC->GetSwapInterval() != wanted) RC->SetSwapInterval(wanted);
}

// Binds on whichever texture unit is active. The depth texture takes precedence over the colour
// texture and is two-dimensional even when the colour target is a cube map.
void TKRTSDLContext::BindPBufferTexture() {
  if (!pbufferWindow_) return;
  if (RenderDepthTexture() && depthTexture_)
    glBindTexture(GL_TEXTURE_2D, depthTexture_);
  else
    glBindTexture(textureTarget_, colorTexture_);
}

void TKRTSDLContext::ReleasePBufferTexture() {
  if (!pbufferWindow_) return;
  // Repeats the choice made in BindPBufferTexture so that the same target is unbound.
  glBindTexture(RenderDepthTexture() && depthTexture_ ? GL_TEXTURE_2D : textureTarget_, 0);
}

// Faces run from 0 to 5 in GL's order, so 3 selects negative Y. Other values, and targets that are
// not cube maps, are ignored. The attachment goes to the bound frame buffer, which DoMakeCurrent
// has set.
void TKRTSDLContext::SetPBufferFace(int face) {
  if (!pbufferWindow_ || textureTarget_ != GL_TEXTURE_CUBE_MAP || face < 0 || face > 5) return;
  // The frame buffer lives in this context: it must be current.
  if (platform::GLContext::Current() != RC.get()) return;
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                            colorTexture_, 0);
}

}  // namespace engine
