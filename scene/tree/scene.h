// The scene and the scene buffer.
//
// Sections:
//   enumerations           context options, depth, colour and shade settings
//   TKRTScene              the two roots, the eight light slots, the buffers
//                          that show the scene, change notification, the
//                          per-frame progress, the nearest ray cast
//   TKRTSceneBuffer        one rendering target bound to a camera: its
//                          context, colour/depth/lighting/fog settings, the
//                          frame in a fixed order of steps, render to
//                          texture, snapshots, screen <-> world conversion,
//                          frame statistics, deferred and end-of-scene lists
//   TKRTNonVisualViewer    windowless viewers: the base and the memory viewer
//   TKRTMemoryViewer
//
// One frame of TKRTSceneBuffer::Render: the context is made current; the
// clear colour, rendering state and clear; the projection from the camera's
// lens and the view from the camera (PrepareMatrices); the scene's lights
// and the buffer's fog; the render context record filled and the object
// tree drawn (TKRTScene::RenderScene); the end-of-scene effects; the swap
// unless roNoSwapBuffers; the frame statistics.
//
// Ownership: the scene owns its two roots; a buffer owns its state cache,
// rendering context, fog environment and ambient colour. The scene's buffer
// list, a buffer's camera and the deferred lists are references only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "render/context/context.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "render/images/color.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/lights.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTObjectEffect;
class TKRTCustomSceneObject;
class TKRTTexture;
class TKRTFBOHandle;
class TKRTSceneBuffer;

// ---------------------------------------------------------------------------
// Enumerations

enum class TContextOption : uint8_t {
  roDoubleBuffer,
  roStencilBuffer,
  roRenderToWindow,
  roTwoSideLighting,
  roStereo,
  roDestinationAlpha,
  roNoColorBuffer,
  roNoColorBufferClear,
  roNoSwapBuffers
};
ENGINE_ENUM_NAMES(TContextOption, 9, "roDoubleBuffer", "roStencilBuffer", "roRenderToWindow", "roTwoSideLighting",
                  "roStereo", "roDestinationAlpha", "roNoColorBuffer", "roNoColorBufferClear", "roNoSwapBuffers")
// A set of context options: bit i stands for option i.
using TContextOptions = uint16_t;
constexpr TContextOptions ContextOptionBit(TContextOption o) { return TContextOptions(1u << unsigned(o)); }
inline bool HasContextOption(TContextOptions set, TContextOption o) { return set & ContextOptionBit(o); }

enum class TKRTDepthPrecision : uint8_t { dpDefault, dp16bits, dp24bits, dp32bits };
ENGINE_ENUM_NAMES(TKRTDepthPrecision, 4, "dpDefault", "dp16bits", "dp24bits", "dp32bits")

enum class TKRTColorDepth : uint8_t { cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits, cdFloat128bits };
ENGINE_ENUM_NAMES(TKRTColorDepth, 6, "cdDefault", "cd8bits", "cd16bits", "cd24bits", "cdFloat64bits", "cdFloat128bits")

enum class TKRTShadeModel : uint8_t { smDefault, smSmooth, smFlat };
ENGINE_ENUM_NAMES(TKRTShadeModel, 3, "smDefault", "smSmooth", "smFlat")

// Context attribute tables.
int32_t ColorDepthBits(TKRTColorDepth depth);
int32_t DepthPrecisionBits(TKRTDepthPrecision precision);

// Sender and the render context of the draw in progress.
using TDirectRenderEvent = std::function<void(TObject* sender, TRenderContextInfo& rci)>;

// The system button-face colour: the buffer's default background.
inline constexpr int32_t clBtnFace = -16777201;

// ---------------------------------------------------------------------------
// TKRTScene

class TKRTScene : public TKRTCadencedScene {
 public:
  ENGINE_CLASS(TKRTScene)
  static constexpr int LightSlotCount = KRTLightSlotCount;

  explicit TKRTScene(TComponent* owner = nullptr);
  // The object tree releases its GL resources, then both roots go.
  ~TKRTScene() override;

  // --- Change notification
  // Every buffer's NotifyChange, in list order, unless changes are held,
  // redraws are suspended or no buffer shows the scene.
  void NotifyChange(TObject* sender) override;
  void HoldChanges() { ++updateCount_; }
  // When the outermost hold ends, one NotifyChange(self).
  void ReleaseChanges();
  int32_t UpdateCount() const { return updateCount_; }
  void SuspendRedraw() { ++RedrawSuspendCount; }
  // Sends no notification itself.
  void ResumeRedraw() {
    if (RedrawSuspendCount > 0) --RedrawSuspendCount;
  }

  // Advances ObjectRoot, then CameraRoot.
  void Progress(double deltaTime, double newTime) override;

  TKRTSceneRootObject& ObjectRoot() const { return *objectRoot_; }
  TKRTSceneRootObject& CameraRoot() const { return *cameraRoot_; }

  // --- Lights
  // A light takes the first free slot and GL_LIGHT0 + slot as its LightID
  // (nothing when all are taken or it holds a slot already); unregistering
  // frees its slot.
  void RegisterLight(TKRTBaseSceneObject* light);
  void UnregisterLight(TKRTBaseSceneObject* light);
  TKRTLightSource* Light(int slot) const { return lights_.at(size_t(slot)); }
  // The light of the lowest occupied slot; nullptr.
  TKRTLightSource* GetFirstLightSource() const;
  // Loads the lights of the first min(8, maxLights) slots into GL (relative
  // to the model-view matrix in force: the camera's view) and disables the
  // GL lights of empty slots, of lights that do not shine and from the
  // last slot up to maxLights - 1.
  void SetupLights(int32_t maxLights);

  // --- Buffers
  // The buffer joins once; the first buffer's context becomes the shared
  // context and every later buffer's context shares objects with it.
  void AddBuffer(TKRTSceneBuffer* buffer);
  void RemoveBuffer(TKRTSceneBuffer* buffer);
  const std::vector<TKRTSceneBuffer*>& Buffers() const { return buffers_; }
  TKRTContext* SharedContext() const { return sharedContext_; }

  // --- Rendering
  // Fills a fresh render context record for buffer and draws baseObject
  // (ObjectRoot when nullptr), then the buffer's end-of-scene effects.
  void RenderScene(TKRTSceneBuffer* buffer, int32_t viewportWidth, int32_t viewportHeight, TDrawState drawState,
                   TKRTBaseSceneObject* baseObject);
  // The same frame drawn into texture through frameBuffer (the buffer's
  // context is current, its viewport is the texture's size).
  void RenderSceneToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer, TKRTBaseSceneObject* baseObject,
                            TDrawState drawState, int32_t viewportWidth, int32_t viewportHeight,
                            TKRTSceneBuffer* buffer);

  // --- Picking
  // The visible object whose ray hit lies nearest to rayStart (the first
  // met in a depth-first walk on a tie); an invisible object hides its
  // subtree. point and normal (may be nullptr) receive the hit.
  virtual TKRTBaseSceneObject* RayCastNearest(const TVector4f& rayStart, const TVector4f& rayVector,
                                              TVector4f* point = nullptr, TVector4f* normal = nullptr);

  // --- Modes: osInherited is stored as osRenderBlendedLast, vcInherited as
  // vcNone (the scene gives definite modes); NotifyChange on a change.
  TKRTObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  void SetObjectsSorting(TKRTObjectsSorting value);
  TKRTVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  void SetVisibilityCulling(TKRTVisibilityCulling value);

  // The camera whose view is being set up or rendered; not owned.
  TKRTCamera* CurrentCamera = nullptr;
  // The buffer rendering now; not owned.
  TKRTSceneBuffer* CurrentBuffer = nullptr;
  // The custom scene object drawn last (cleared at the start of a render).
  TKRTCustomSceneObject* CurrentObject = nullptr;
  int32_t RedrawSuspendCount = 0;
  // Stored only: the scene's progress does not fire it.
  TKRTProgressEvent OnProgress;

 private:
  void FillRenderContext(TRenderContextInfo& rci, TKRTSceneBuffer* buffer, int32_t viewportWidth,
                         int32_t viewportHeight, TDrawState drawState);
  std::unique_ptr<TKRTSceneRootObject> objectRoot_, cameraRoot_;
  std::array<TKRTLightSource*, LightSlotCount> lights_{};  // not owned
  std::vector<TKRTSceneBuffer*> buffers_;                  // not owned
  TKRTContext* sharedContext_ = nullptr;                   // not owned
  int32_t updateCount_ = 0;
  TKRTObjectsSorting objectsSorting_ = TKRTObjectsSorting::osRenderBlendedLast;
  TKRTVisibilityCulling visibilityCulling_ = TKRTVisibilityCulling::vcNone;
};

// ---------------------------------------------------------------------------
// TKRTSceneBuffer

class TKRTSceneBuffer : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTSceneBuffer)
  // owner is the viewer that shows the buffer (may be nullptr).
  explicit TKRTSceneBuffer(TPersistent* owner = nullptr);
  // Leaves the camera's scene and destroys the rendering context.
  ~TKRTSceneBuffer() override;
  // From another buffer: the published settings (not the camera, the
  // context or the events).
  void Assign(const TPersistent* source) override;

  // --- Rendering context
  // Destroys any existing context and creates one from the buffer's
  // settings: on deviceContext, or off-screen (Viewport size, bufferCount
  // buffers). Raises "Failed to create RenderingContext." when the manager
  // makes none and EOpenGLError "Need at least OpenGL version 1.1". The
  // context is not current afterwards.
  void CreateRenderingContext(TDeviceContext deviceContext, bool offscreen = false, int32_t bufferCount = 1);
  // Frees the context (the buffer leaves its camera's scene).
  void DestroyRenderingContext();
  bool HasRenderingContext() const { return renderingContext_ != nullptr; }
  TKRTContext* RenderingContext() const { return renderingContext_.get(); }

  // --- Camera
  TKRTCamera* Camera() const { return camera_; }
  // Nothing for the same camera; the buffer leaves the old camera's scene; a
  // camera outside any scene is refused (Camera becomes nullptr); then
  // NotifyChange.
  void AttachCamera(TKRTCamera* camera);

  // --- Viewport (window pixels, y from the bottom)
  const TRectangle& Viewport() const { return viewport_; }
  // Width and height at least 1; applied with glViewport when a context
  // exists.
  void SetViewportSize(int32_t width, int32_t height);
  // Stored as given, then NotifyChange.
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t GetViewportWidth() const { return viewport_.width; }
  int32_t GetViewportHeight() const { return viewport_.height; }

  // --- Rendering
  // One frame of the camera's scene (baseObject nullptr: the whole
  // ObjectRoot). Nothing while Rendering, without a context, while the
  // context is current elsewhere, without a camera or when the camera has
  // no scene. GL errors raise EOpenGLError.
  void Render(TKRTBaseSceneObject* baseObject = nullptr);
  // Matrices, lights, fog and the scene's tree for the current context.
  void RenderScene(const TRectangle& viewport, int32_t dpi, TKRTBaseSceneObject* baseObject, TDrawState drawState);
  // Projection (identity, or a pick matrix around pickRect: left, top,
  // right, bottom in window pixels, y down) and the camera's projection and
  // view; records the matrices and the camera position.
  void PrepareMatrices(const TRectangle& viewport, int32_t dpi, const TRectangle* pickRect = nullptr);
  // The frame drawn into texture through frameBuffer (frame-buffer objects
  // needed); no swap, no AfterRender.
  void RenderToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer, TKRTBaseSceneObject* baseObject = nullptr);
  // Depth, colour (unless roNoColorBuffer or roNoColorBufferClear) and
  // stencil (with roStencilBuffer).
  void ClearBuffers();
  // Ambient light, two-side lighting and the enable states, set both in
  // the state cache and in GL.
  void SetupRenderingState();

  // --- Matrix stacks used by camera-invariant objects and object lists
  void PushModelViewMatrix(const TMat4f& m);
  void PopModelViewMatrix();
  void PushProjectionMatrix(const TMat4f& m);
  void PopProjectionMatrix();

  // --- Screen and world (screen points: window pixels, y from the bottom,
  // z the depth 0..1). Without a camera the input is returned.
  TVec3f ScreenToWorld(const TVec3f& screenPoint) const;
  TVector4f ScreenToWorld(const TVector4f& screenPoint) const;  // w := 0
  // (x, Viewport.Height - y, 0): y from the top.
  TVec3f ScreenToWorld(int32_t x, int32_t y) const;
  TVec3f WorldToScreen(const TVec3f& point) const;
  TVector4f WorldToScreen(const TVector4f& point) const;  // w := 0
  // From the camera through the screen point (not normalised), w = 0.
  TVector4f ScreenToVector(const TVector4f& screenPoint) const;
  // The camera's ray through screenPoint against a plane; w := 1.
  bool ScreenVectorIntersectWithPlane(const TVector4f& screenPoint, const TVector4f& planePoint,
                                      const TVector4f& planeNormal, TVector4f& intersection) const;
  // The plane y = planeY; w := 0.
  bool ScreenVectorIntersectWithPlaneXZ(const TVector4f& screenPoint, float planeY, TVector4f& intersection) const;

  // --- Capture
  // The frame as a new bitmap (Viewport size; the caller owns it). With a
  // camera in a scene the frame is drawn again and read before the buffers
  // are swapped: after a swap the back buffer's content is undefined.
  std::unique_ptr<TKRTBitmap32> CreateSnapshot();
  // The snapshot as a 32-bit bitmap, top row first.
  TBitmapPixels CaptureBitmap();
  // Copies a rectangle of the frame into texture (see the .cpp).
  void CopyToTexture(TKRTTexture* texture, int32_t xSrc, int32_t ySrc, int32_t width, int32_t height, int32_t xDest,
                     int32_t yDest, GLenum target = 0, bool forceReadPixels = false);

  // --- Frame statistics
  void ResetPerformanceMonitor();
  void AddFrames(int32_t count);
  int32_t FrameCount() const { return frameCount_; }
  float FramesPerSecond() const { return framesPerSecond_; }
  float LastFrameTime() const { return lastFrameTime_; }
  int64_t FirstFrameTime() const { return firstFrameTime_; }

  // --- Deferred objects: appended only when both lists are assigned; with
  // checkDuplicate an object already listed is not added again.
  void AddDeferred(TKRTBaseSceneObject* object, bool checkDuplicate, float distanceKey);

  // --- Notification
  // OnChange(self) unless Rendering.
  void NotifyChange(TObject* sender) override;
  // OnStructuralChange(self): the owner must recreate the context.
  void StructuralChange();

  // --- Published settings. Setters that notify: NotifyChange; structural:
  // StructuralChange.
  TKRTFogEnvironment& FogEnvironment() const { return *fogEnvironment_; }
  void SetFogEnvironment(const TKRTFogEnvironment& fog) { fogEnvironment_->Assign(&fog); }
  int32_t BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(int32_t color);  // notify
  TKRTColor& AmbientColor() const { return *ambientColor_; }
  void SetAmbientColor(const TKRTColor& color) { ambientColor_->SetInitialColor(color.Color()); }
  TContextOptions ContextOptions() const { return contextOptions_; }
  bool HasOption(TContextOption o) const { return HasContextOption(contextOptions_, o); }
  void SetContextOptions(TContextOptions value);  // structural
  int32_t AccumBufferBits() const { return accumBufferBits_; }
  void SetAccumBufferBits(int32_t value);  // structural
  bool DepthTest() const { return depthTest_; }
  void SetDepthTest(bool value);  // notify
  bool FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(bool value);  // notify
  bool FogEnable() const { return fogEnable_; }
  void SetFogEnable(bool value);  // notify
  bool Lighting() const { return lighting_; }
  void SetLighting(bool value);  // notify
  TKRTAntiAliasing AntiAliasing() const { return antiAliasing_; }
  void SetAntiAliasing(TKRTAntiAliasing value);  // structural
  void SetDirectAntiAliasing(TKRTAntiAliasing value) { antiAliasing_ = value; }
  TKRTDepthPrecision DepthPrecision() const { return depthPrecision_; }
  void SetDepthPrecision(TKRTDepthPrecision value);  // structural
  TKRTColorDepth ColorDepth() const { return colorDepth_; }
  void SetColorDepth(TKRTColorDepth value);  // structural
  TKRTShadeModel ShadeModel() const { return shadeModel_; }
  void SetShadeModel(TKRTShadeModel value);  // notify
  bool RenderTexture() const { return renderTexture_; }
  void SetRenderTexture(bool value);  // structural
  bool RenderDepthTexture() const { return renderDepthTexture_; }
  void SetRenderDepthTexture(bool value);  // structural
  bool RenderTextureMipMap() const { return renderTextureMipMap_; }
  void SetRenderTextureMipMap(bool value);  // structural
  TKRTRenderTextureFormat RenderTextureFormat() const { return renderTextureFormat_; }
  void SetRenderTextureFormat(TKRTRenderTextureFormat value);  // structural
  TKRTRenderTextureTarget RenderTextureTarget() const { return renderTextureTarget_; }
  void SetRenderTextureTarget(TKRTRenderTextureTarget value);  // structural

  // --- Plain state
  TKRTStateCache StateCache;
  // Effects queued during a render to be drawn after the tree; not owning.
  std::vector<TKRTObjectEffect*> EndOfSceneEffects;
  TMat4f ProjectionMatrix = IdentityMat4f;
  TMat4f ModelViewMatrix = IdentityMat4f;
  TMat4f BaseProjectionMatrix = IdentityMat4f;
  std::vector<TMat4f> ModelViewStack, ProjectionStack;
  TVector4f CameraAbsolutePosition{0, 0, 0, 1};
  float BackgroundAlpha = 1.0f;
  int32_t RenderDPI = 96;
  // True while the buffer creates its context or renders.
  bool Rendering = false;
  // While set, Render draws nothing: the program holds its frames (a run
  // asked to stop after a number of frames that the start already drew).
  bool FramesHeld = false;
  TDrawState DrawState = TDrawState::dsRendering;
  // Assigned by the owner of the deferred pass; not owned.
  TPersistentObjectList* DeferredObjList = nullptr;
  TSingleList* DeferredDistList = nullptr;

  // --- Events
  TNotifyEvent OnChange, OnStructuralChange, OnPrepareGLContext;
  // Fired right after the frame's matrices are set up.
  TNotifyEvent OnFrameStart;
  // Fired only when the owner is a component (a viewer).
  TNotifyEvent BeforeRender, PostRender, AfterRender;
  TDirectRenderEvent InitiateRendering, WrapUpRendering;

 private:
  friend class TKRTScene;
  friend class TKRTCamera;
  template <typename T>
  void SetStructural(T& field, T value);
  template <typename T>
  void SetNotify(T& field, T value);
  bool OwnerIsComponent() const;
  // Render's steps; swap false leaves the frame in the back buffer.
  void RenderFrame(TKRTBaseSceneObject* baseObject, bool swap);
  // The start of a frame in the current context, shared by screen and
  // texture renders: first-frame time, DPI, GL errors cleared, state set up.
  void BeginContextFrame();
  void CountFrame(int64_t t0);
  // GL_FOG on with the fog parameters loaded (FogEnable), or off.
  void ApplyFogSwitch();
  void LeaveScene();

  std::unique_ptr<TKRTContext> renderingContext_;  // owned
  std::unique_ptr<TKRTFogEnvironment> fogEnvironment_;
  std::unique_ptr<TKRTColor> ambientColor_;
  TKRTCamera* camera_ = nullptr;  // not owned
  TRectangle viewport_{0, 0, 1, 1};
  int32_t backgroundColor_ = clBtnFace;
  TContextOptions contextOptions_ =
      ContextOptionBit(TContextOption::roDoubleBuffer) | ContextOptionBit(TContextOption::roRenderToWindow);
  int32_t accumBufferBits_ = 0;
  bool depthTest_ = true, faceCulling_ = true, fogEnable_ = false, lighting_ = true;
  TKRTAntiAliasing antiAliasing_ = TKRTAntiAliasing::aaDefault;
  TKRTDepthPrecision depthPrecision_ = TKRTDepthPrecision::dpDefault;
  TKRTColorDepth colorDepth_ = TKRTColorDepth::cdDefault;
  TKRTShadeModel shadeModel_ = TKRTShadeModel::smDefault;
  bool renderTexture_ = false, renderDepthTexture_ = false, renderTextureMipMap_ = false;
  TKRTRenderTextureFormat renderTextureFormat_ = TKRTRenderTextureFormat::rtfRGB;
  TKRTRenderTextureTarget renderTextureTarget_ = TKRTRenderTextureTarget::rtt2D;
  int32_t frameCount_ = 0;
  float framesPerSecond_ = 0;
  float lastFrameTime_ = 0;
  int64_t firstFrameTime_ = 0;
};

// The performance counter the frame statistics use: ticks and ticks per
// second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// ---------------------------------------------------------------------------
// TKRTNonVisualViewer / TKRTMemoryViewer

// A viewer without a window: owns its buffer, which shows Camera.
class TKRTNonVisualViewer : public TComponent {
 public:
  ENGINE_CLASS(TKRTNonVisualViewer)
  explicit TKRTNonVisualViewer(TComponent* owner = nullptr);
  ~TKRTNonVisualViewer() override;

  void Notification(TComponent* component, TOperation operation) override;

  virtual void PrepareGLContext() {}
  virtual void DoBufferChange() {}
  // Destroys the buffer's context so that the next render recreates it.
  virtual void DoBufferStructuralChange();
  virtual void Render(TKRTBaseSceneObject* baseObject = nullptr) = 0;
  // The whole Width x Height frame into texture at (0, 0).
  virtual void CopyToTexture(TKRTTexture* texture);

  TKRTSceneBuffer& Buffer() const { return *buffer_; }
  // Assigns the given buffer's settings into the own one.
  void SetBuffer(const TKRTSceneBuffer& buffer);
  TKRTCamera* Camera() const { return buffer_->Camera(); }
  void SetCamera(TKRTCamera* camera);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // A value <= 0 becomes 1; a change calls DoBufferStructuralChange.
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);

 private:
  std::unique_ptr<TKRTSceneBuffer> buffer_;
  int32_t width_ = 256, height_ = 256;
};

// Renders off-screen into its own context of Width x Height.
class TKRTMemoryViewer : public TKRTNonVisualViewer {
 public:
  ENGINE_CLASS(TKRTMemoryViewer)
  explicit TKRTMemoryViewer(TComponent* owner = nullptr);

  // Creates the off-screen context when the buffer has none.
  void EnsureContext();
  void Render(TKRTBaseSceneObject* baseObject = nullptr) override;
  void RenderToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer, TKRTBaseSceneObject* baseObject = nullptr);
  int32_t BufferCount() const { return bufferCount_; }
  // Clamped to 1..4; a change destroys the buffer's context.
  void SetBufferCount(int32_t value);

 private:
  int32_t bufferCount_ = 1;
};

}  // namespace engine
