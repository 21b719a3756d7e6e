// The concrete rendering context of the engine: an OpenGL context of the
// platform layer (SDL2) on a platform window. The context manager makes
// contexts of this class.
//
// - Pixel-format options become the platform's format request, with its
//   fallback order (depth, then colour, then without multisampling, then
//   without acceleration).
// - Sharing: every context joins the process's share group when it is made
//   (the window system shares only at creation), so DoShareLists succeeds
//   for any two created contexts of the same group; ShareObjectsWith then
//   records the pair as the engine's share list.
// - Off-screen contexts (CreateOffscreen) are a context on a hidden window
//   that renders into a frame buffer object with a colour texture (and a
//   depth buffer, or a depth texture with RenderDepthTexture);
//   BindPBufferTexture binds that texture in any context of the group.
// - Entry points follow the pixel format: each activation with a format
//   other than the last one reloads the window-system flags, or every entry
//   point and flag when the driver's vendor text changed.
#pragma once

#include <memory>

#include "render/context/context.h"
#include "render/context/gltypes.h"

namespace engine {

namespace platform {
class GLContext;
}

class TKRTSDLContext : public TKRTContext {
 public:
  ENGINE_CLASS(TKRTSDLContext)
  TKRTSDLContext();
  ~TKRTSDLContext() override;

  void BindPBufferTexture() override;
  void ReleasePBufferTexture() override;
  void SetPBufferFace(int face) override;
  void DoCreateContext(TDeviceContext dc) override;
  void DoCreatePBuffer(TDeviceContext dc, int width, int height, int bufferCount) override;
  bool DoShareLists(TKRTContext* other) override;
  void DoDestroyContext() override;
  void DoMakeCurrent() override;
  void DoReleaseCurrent() override;
  bool IsCreated() const override { return RC != nullptr; }
  void SwapFrameBuffers() override;
  TDeviceContext GetDeviceContext() const override { return DC; }

  // Vertical sync: sets the swap interval only when it differs.
  void ApplyVSync(bool sync);
  // The off-screen colour texture (0 for window contexts).
  GLuint PBufferTexture() const { return colorTexture_; }

  std::unique_ptr<platform::GLContext> RC;
  TDeviceContext DC = nullptr;
  TKRTSDLContext* ShareContext = nullptr;  // not owned

 private:
  void SyncEntryPoints();
  void SetMultisampleHint();
  void DeleteOffscreenObjects();
  std::unique_ptr<platform::GLWindow> pbufferWindow_;  // the off-screen context's window
  GLuint framebuffer_ = 0, colorTexture_ = 0, depthTexture_ = 0, depthRenderbuffer_ = 0;
  GLenum textureTarget_;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
};

// The factory the context manager uses by default.
TKRTContextFactory SDLContextFactory();

}  // namespace engine
