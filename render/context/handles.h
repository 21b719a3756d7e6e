// Handles of OpenGL objects: each remembers its GL name and the context that
// made it, is listed in that context, and deletes its object in the right
// context (at once when the owner, or a context sharing with it, is
// current; otherwise after switching to the owner for the call).
//
// Sections:
//   TKRTContextHandle                      the base
//   TKRTVirtualHandle                      objects made by callbacks
//   TKRTListHandle, TKRTTextureHandle, TKRTOcclusionQueryHandle
//   TKRTGLSLHandle, TKRTShaderHandle (vertex, fragment), TKRTProgramHandle
//   TKRTRBOHandle, TKRTFBOHandle           render and frame buffers
//
// Every class that deletes a GL object releases it in its own destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/maths/vectortypes.h"
#include "render/context/context.h"
#include "render/context/gltypes.h"

namespace engine {

class TKRTContextHandle : public TObject {
 public:
  ENGINE_CLASS(TKRTContextHandle)
  TKRTContextHandle() = default;
  ~TKRTContextHandle() override;
  TKRTContextHandle(const TKRTContextHandle&) = delete;
  TKRTContextHandle& operator=(const TKRTContextHandle&) = delete;

  TKRTContext* Owner() const { return owner_; }
  GLuint Name() const { return name_; }

  virtual bool ReturnTrue() { return true; }
  virtual GLuint DoCreateGLObject() = 0;
  virtual void DoDeleteGLObject() = 0;

  // Makes a handle of class T and allocates it; with failIfNone, a name of
  // 0 raises EKRTContext "Auto-allocation failed".
  template <typename T, typename... A>
  static std::unique_ptr<T> CreateAllocated(bool failIfNone, A&&... args) {
    auto h = std::make_unique<T>(std::forward<A>(args)...);
    h->Allocate();
    if (failIfNone && h->Name() == 0) throw EKRTContext("Auto-allocation failed");
    return h;
  }
  // Nothing when the handle has a name or no context is current; otherwise
  // makes the object and, with a name, lists the handle in the current context.
  void Allocate();
  // Deletes the object in its owner's share group and clears name and owner.
  void Release();
  // Make and delete the object in whatever context is current, without an
  // owner (throw-away contexts).
  void AllocateUnowned();
  void ReleaseUnowned();

 protected:
  // Clears name and owner without deleting the GL object, and leaves the
  // owner's list so that the owner never touches this handle again.
  void Forget();

 private:
  friend class TKRTContext;
  TKRTContext* owner_ = nullptr;  // not owned
  GLuint name_ = 0;
};

// Objects made and deleted by callbacks. The create event sets the name.
class TKRTVirtualHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTVirtualHandle)
  ~TKRTVirtualHandle() override { Release(); }
  using TObjectEvent = std::function<void(TKRTVirtualHandle* sender, GLuint& name)>;
  TObjectEvent OnCreateObject;
  TObjectEvent OnDeleteObject;
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;
};

class TKRTListHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTListHandle)
  ~TKRTListHandle() override { Release(); }
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;
};

class TKRTTextureHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTTextureHandle)
  ~TKRTTextureHandle() override { Release(); }
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;
};

class TKRTOcclusionQueryHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTOcclusionQueryHandle)
  ~TKRTOcclusionQueryHandle() override { Release(); }
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;
  void BeginQuery();
  void EndQuery();
  // The result of the last query; waits for the drawing it counts when
  // the driver does not have it yet (see ResultAvailable).
  GLuint PixelCount();
  // Whether PixelCount can answer at once (GL_QUERY_RESULT_AVAILABLE): a
  // caller that must not stall asks this first and keeps an older answer
  // until it is true.
  bool ResultAvailable();
  bool Active = false;
};

class TKRTGLSLHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTGLSLHandle)
  ~TKRTGLSLHandle() override { Release(); }
  void DoDeleteGLObject() override;
  std::string GetInfoLog();
};

class TKRTShaderHandle : public TKRTGLSLHandle {
 public:
  ENGINE_CLASS(TKRTShaderHandle)
  explicit TKRTShaderHandle(GLenum shaderType = 0) : ShaderType(shaderType) {}
  GLuint DoCreateGLObject() override;
  void SetSource(const std::string& text);
  bool Compile();
  GLenum ShaderType;
};

class TKRTVertexShaderHandle : public TKRTShaderHandle {
 public:
  ENGINE_CLASS(TKRTVertexShaderHandle)
  TKRTVertexShaderHandle();
};

class TKRTFragmentShaderHandle : public TKRTShaderHandle {
 public:
  ENGINE_CLASS(TKRTFragmentShaderHandle)
  TKRTFragmentShaderHandle();
};

class TKRTProgramHandle : public TKRTGLSLHandle {
 public:
  ENGINE_CLASS(TKRTProgramHandle)
  GLuint DoCreateGLObject() override;

  // Compiles source as a shader of class T and attaches it; a compile
  // failure (or, with warningsAsErrors, a warning) raises EKRTShader with
  // the class name, ": " and the driver's log.
  template <typename T>
  void AddShader(const std::string& source, bool warningsAsErrors = false) {
    auto shader = TKRTContextHandle::CreateAllocated<T>(true);
    CompileAndAttach(*shader, T::StaticClassName(), source, warningsAsErrors);
  }
  // The same with a shader object that no context owns.
  template <typename T>
  void AddShaderUnowned(const std::string& source, bool warningsAsErrors = false) {
    T shader;
    shader.AllocateUnowned();
    if (shader.Name() == 0) throw EKRTShader(std::string("Couldn't allocate ") + T::StaticClassName());
    try {
      CompileAndAttach(shader, T::StaticClassName(), source, warningsAsErrors);
    } catch (...) {
      shader.ReleaseUnowned();
      throw;
    }
    shader.ReleaseUnowned();
  }
  void AttachShader(const TKRTShaderHandle& shader);
  bool LinkProgram();
  bool ValidateProgram();
  GLint GetAttribLocation(const std::string& name);
  GLint GetUniformLocation(const std::string& name);
  void UseProgram();
  void EndUseProgram();

  void SetUniform1f(const std::string& name, float value);
  void SetUniform1i(const std::string& name, int32_t value);
  void SetUniform2f(const std::string& name, const TTexPoint& value);
  void SetUniform4f(const std::string& name, const TVector4f& value);
  void SetUniform1fAt(GLint location, float value);
  void SetUniform1iAt(GLint location, int32_t value);
  void SetUniform2fAt(GLint location, const TTexPoint& value);
  void SetUniform3fAt(GLint location, const TVec3f& value);
  void SetUniform4fAt(GLint location, const TVector4f& value);
  void SetUniformMatrix4At(GLint location, const TMat4f& value);

 private:
  void CompileAndAttach(TKRTShaderHandle& shader, const char* className, const std::string& source,
                        bool warningsAsErrors);
};

// A render buffer. Multisample: 1 single, 2 two samples, 3 two with
// coverage sampling, 4 four samples, 5 four with coverage sampling.
class TKRTRBOHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTRBOHandle)
  ~TKRTRBOHandle() override { Release(); }
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;

  static constexpr GLenum DefaultStorageFormat = 0x81A6;  // GL_DEPTH_COMPONENT24
  GLenum StorageFormat() const { return storageFormat_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t Multisample() const { return multisample_; }
  bool StorageDefined() const { return storageDefined_; }
  // A different value clears StorageDefined.
  void SetStorageFormat(GLenum v) { Change(storageFormat_, v); }
  void SetWidth(int32_t v) { Change(width_, v); }
  void SetHeight(int32_t v) { Change(height_, v); }
  void SetMultisample(uint8_t v) { Change(multisample_, v); }

  // Allocates when needed, then binds and defines the storage once per
  // change; returns the name.
  GLuint PrepareStorage();
  // Forgets the object without deleting it (and leaves the owner's list).
  void Abandon();

 private:
  template <typename T>
  void Change(T& field, T value) {
    if (field != value) field = value, storageDefined_ = false;
  }
  GLenum storageFormat_ = DefaultStorageFormat;
  int32_t width_ = 512, height_ = 512;
  bool storageDefined_ = false;
  uint8_t multisample_ = 1;
};

class TKRTFBOHandle : public TKRTContextHandle {
 public:
  ENGINE_CLASS(TKRTFBOHandle)
  ~TKRTFBOHandle() override { Release(); }
  GLuint DoCreateGLObject() override;
  void DoDeleteGLObject() override;

  // Bind remembers the frame buffer bound before it (an off-screen
  // context's own, or 0 for the window) and Unbind goes back to it.
  void Bind();
  void Unbind();
  bool Bound() const { return bound_; }
  TKRTRBOHandle* DepthBuffer() const { return depthBuffer_; }
  bool DepthBufferExternal() const { return depthBufferExternal_; }
  bool DepthOnly() const { return depthOnly_; }

  void SetDrawBuffer(GLenum buffer);
  void SetDrawBuffers(int count, const GLenum* buffers);
  void SetReadBuffer(GLenum buffer);
  void AttachRenderBuffer(GLenum attachment, TKRTRBOHandle* buffer);
  // A new own render buffer of that format and size, attached.
  TKRTRBOHandle* CreateDepthBuffer(GLenum attachment, GLenum format, int32_t width, int32_t height);
  void AttachTexture(GLenum target, GLuint texture, int32_t width, int32_t height, TKRTRBOHandle* externalDepth,
                     bool depthOnly);
  void AttachColorAndDepth(GLenum target, GLuint depthTexture, GLuint colorTexture, int32_t width, int32_t height,
                           TKRTRBOHandle* externalDepth);
  // The frame buffer status; an incomplete one is logged, never raised.
  GLenum CheckStatus();
  void FreeDepthBuffer();
  // Forgets the object (and an own depth buffer) without deleting it.
  void Abandon();

 private:
  void PrepareAttach(int32_t width, int32_t height, TKRTRBOHandle* externalDepth, bool depthOnly);
  void AttachTextureAt(GLenum attachment, GLenum target, GLuint texture);
  void ClearState();
  bool bound_ = false;
  GLuint previous_ = 0;
  TKRTRBOHandle* depthBuffer_ = nullptr;  // own (in ownDepth_) or external (not owned)
  std::unique_ptr<TKRTRBOHandle> ownDepth_;
  bool depthBufferExternal_ = false;
  bool depthOnly_ = false;
};

// The text of a frame buffer status ("" for a complete one).
std::string FramebufferStatusText(GLenum status);

}  // namespace engine
