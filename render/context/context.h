// Rendering contexts: the abstract context with its pixel-format options,
// the context current on each thread, groups of contexts that share GL
// objects, and the process-wide manager that makes contexts of the
// registered concrete class.
//
// A context owns the GL object handles (render/context/handles.h) allocated while it
// was current; when it is destroyed it hands them to a context it shares
// objects with, or deletes their GL objects.
//
// Concrete classes implement the Do* slots and must call
// DestroyRenderingContext() in their own destructor while they are still
// whole (the base destructor cannot reach the concrete slots).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "core/exception.h"

namespace engine {

namespace platform {
class GLWindow;
}

ENGINE_EXCEPTION(EKRTContext, Exception);
ENGINE_EXCEPTION(EKRTShader, EKRTContext);

class TKRTContextHandle;
class TKRTContextManager;

enum class TKRTAntiAliasing : uint8_t { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
extern const char* const KRTAntiAliasingNames[6];
const char* EnumName(TKRTAntiAliasing value);
// False (value unchanged) for an unknown name.
bool EnumFromName(std::string_view name, TKRTAntiAliasing& value);

enum class TKRTRenderTextureFormat : uint8_t { rtfRGB, rtfRGBA };
enum class TKRTRenderTextureTarget : uint8_t { rttCubeMap, rtt1D, rtt2D };
const char* EnumName(TKRTRenderTextureFormat value);
const char* EnumName(TKRTRenderTextureTarget value);

// Context options, a set in one byte.
enum TKRTContextOption : uint8_t { coDoubleBuffered = 1, coStereo = 2 };

// What a context renders to: a window of the platform layer.
using TDeviceContext = platform::GLWindow*;

class TKRTContext : public TObject {
 public:
  ENGINE_CLASS(TKRTContext)
  // Sets the defaults and registers with the process's manager.
  TKRTContext();
  // Unregisters. Concrete classes destroy the rendering context first.
  ~TKRTContext() override;
  TKRTContext(const TKRTContext&) = delete;
  TKRTContext& operator=(const TKRTContext&) = delete;

  // Pixel-format options. Setting one while the context is current raises
  // EKRTContext "Cannot alter an active context".
  int32_t ColorBits() const { return colorBits_; }
  int32_t AlphaBits() const { return alphaBits_; }
  int32_t DepthBits() const { return depthBits_; }
  int32_t StencilBits() const { return stencilBits_; }
  int32_t AccumBits() const { return accumBits_; }
  int32_t AuxBuffers() const { return auxBuffers_; }
  TKRTAntiAliasing AntiAliasing() const { return antiAliasing_; }
  uint8_t Options() const { return options_; }
  bool RenderTexture() const { return renderTexture_; }
  bool RenderDepthTexture() const { return renderDepthTexture_; }
  bool RenderTextureMipMap() const { return renderTextureMipMap_; }
  TKRTRenderTextureFormat RenderTextureFormat() const { return renderTextureFormat_; }
  TKRTRenderTextureTarget RenderTextureTarget() const { return renderTextureTarget_; }
  void SetColorBits(int32_t v) { SetOption(colorBits_, v); }
  void SetAlphaBits(int32_t v) { SetOption(alphaBits_, v); }
  void SetDepthBits(int32_t v) { SetOption(depthBits_, v); }
  void SetStencilBits(int32_t v) { SetOption(stencilBits_, v); }
  void SetAccumBits(int32_t v) { SetOption(accumBits_, v); }
  void SetAuxBuffers(int32_t v) { SetOption(auxBuffers_, v); }
  void SetAntiAliasing(TKRTAntiAliasing v) { SetOption(antiAliasing_, v); }
  void SetOptions(uint8_t v) { SetOption(options_, v); }
  void SetRenderTexture(bool v) { SetOption(renderTexture_, v); }
  void SetRenderDepthTexture(bool v) { SetOption(renderDepthTexture_, v); }
  void SetRenderTextureMipMap(bool v) { SetOption(renderTextureMipMap_, v); }
  void SetRenderTextureFormat(TKRTRenderTextureFormat v) { SetOption(renderTextureFormat_, v); }
  void SetRenderTextureTarget(TKRTRenderTextureTarget v) { SetOption(renderTextureTarget_, v); }

  TKRTContextManager* Manager = nullptr;  // the manager that made the context
  // 0 not yet determined, 1 hardware, 2 software.
  uint8_t Acceleration = 0;
  int32_t ActivationCount() const { return activationCount_; }
  // The GL object handles whose names this context created.
  const std::vector<TKRTContextHandle*>& Handles() const { return handles_; }
  // The contexts sharing GL objects with this one, itself included once created.
  const std::vector<TKRTContext*>& ShareList() const { return shareList_; }

  // Slots of the concrete class.
  virtual void BindPBufferTexture() = 0;
  virtual void ReleasePBufferTexture() = 0;
  virtual void SetPBufferFace(int face) = 0;
  virtual void DoCreateContext(TDeviceContext dc) = 0;
  virtual void DoCreatePBuffer(TDeviceContext dc, int width, int height, int bufferCount) = 0;
  virtual bool DoShareLists(TKRTContext* other) = 0;
  virtual void DoDestroyContext() = 0;
  virtual void DoMakeCurrent() = 0;
  virtual void DoReleaseCurrent() = 0;
  virtual bool IsCreated() const = 0;
  virtual void SwapFrameBuffers() = 0;
  virtual TDeviceContext GetDeviceContext() const = 0;

  bool IsCurrent() const { return activationCount_ > 0; }
  // Creates the platform context on dc; raises "Context already created".
  // The context is the thread's current context afterwards (a context that
  // was current before is released first).
  void CreateOnDevice(TDeviceContext dc);
  // An off-screen context of width x height; not current afterwards (the
  // context current before stays current).
  void CreateOffscreen(TDeviceContext dc, int width, int height, int bufferCount);
  void MakeCurrent();
  void ReleaseCurrent();
  bool SetActive(bool active);
  void ShareObjectsWith(TKRTContext* other);
  void PropagateShareLists();
  TKRTContext* FirstSharingContext() const;
  // Hands the handles to a sharing context (or deletes their GL objects),
  // leaves the share group and destroys the platform context. The context
  // current before stays current.
  void DestroyRenderingContext();

 private:
  friend class TKRTContextHandle;
  template <typename T>
  void SetOption(T& field, T value) {
    if (IsCurrent()) throw EKRTContext("Cannot alter an active context");
    field = value;
  }
  void AddHandle(TKRTContextHandle* handle) { handles_.push_back(handle); }
  void RemoveHandle(TKRTContextHandle* handle);

  int32_t colorBits_ = 32, alphaBits_ = 0, depthBits_ = 0, stencilBits_ = 0, accumBits_ = 0, auxBuffers_ = 0;
  TKRTAntiAliasing antiAliasing_ = TKRTAntiAliasing::aaDefault;
  uint8_t options_ = 0;
  bool renderTexture_ = false, renderDepthTexture_ = false, renderTextureMipMap_ = false;
  TKRTRenderTextureFormat renderTextureFormat_ = TKRTRenderTextureFormat::rtfRGB;
  TKRTRenderTextureTarget renderTextureTarget_ = TKRTRenderTextureTarget::rtt2D;
  int32_t activationCount_ = 0;
  std::vector<TKRTContextHandle*> handles_;  // not owned: each handle owns itself
  std::vector<TKRTContext*> shareList_;
};

// The calling thread's current context, or nullptr.
TKRTContext* GLGetCurrentContext();
// While set, releasing a context clears the thread's current context without
// releasing the platform context. Destroying any context clears it.
bool GLSkipRelease();
void SetGLSkipRelease(bool value);

using TKRTContextFactory = std::function<std::unique_ptr<TKRTContext>()>;
// Registers a concrete context class; the first registered is the one made.
void AddContextClass(const char* className, TKRTContextFactory factory);

class TKRTContextManager : public TObject {
 public:
  ENGINE_CLASS(TKRTContextManager)
  // A new context of the first registered class, or nullptr when none is.
  std::unique_ptr<TKRTContext> NewContext();
  // Raise EKRTContext "Invalid context registration" when the context is
  // already registered / not registered.
  void Register(TKRTContext* context);
  void Unregister(TKRTContext* context);
  int ContextCount() const;

 private:
  mutable std::mutex lock_;
  std::vector<TKRTContext*> contexts_;
};

// The process's manager.
TKRTContextManager& KRTContextManager();

}  // namespace engine
