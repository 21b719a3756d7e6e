// The scene, its buffers and the viewers without a window.
//
// Sections:
//   helpers (context and flag scopes, light count), performance counter,
//     colour-depth and depth-precision bits
//   TKRTScene
//     lights, buffers, rendering (the render context record, scene and
//     texture renders), picking
//   TKRTSceneBuffer
//     context, camera, viewport, rendering, matrix stacks, screen and
//     world, capture, frame statistics
//   TKRTNonVisualViewer / TKRTMemoryViewer
#include "scene/tree/scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "base/files/log.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "core/listsnapshot.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/behaviours.h"

namespace engine {

namespace {

// Makes a context current for a scope unless it already is; releases only
// what it made current.
class CurrentScope {
 public:
  // A null context is accepted and makes the scope do nothing. made_ is set only after MakeCurrent
  // returns, so nested scopes work: the inner one finds the context current and leaves its release
  // to the outer one.
  explicit CurrentScope(TKRTContext* context) : context_(context) {
    if (context_ && !context_->IsCurrent()) {
      context_->MakeCurrent();
      made_ = true;
    }
  }
  ~CurrentScope() {
    if (made_) {
      // An exception leaving a destructor would end the program, so a failed release is only
      // logged.
      try {
        context_->ReleaseCurrent();
      } catch (const std::exception& e) {
        LogError(std::string("Releasing the rendering context: ") + e.what());
      }
    }
  }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  TKRTContext* context_;
  bool made_ = false;
};

// Sets a flag for a scope and clears it on every exit.
struct FlagScope {
  // The flag is cleared at the end, not restored to its earlier value, so two nested scopes on one
  // flag would clear it when the inner one ends.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  bool& flag_;
};

// Reads the matrix back from GL, so a context must be current and the matrix already loaded.
TMat4f CurrentGLMatrix(GLenum which) {
  TMat4f m;
  glGetFloatv(which, m.data());
  return m;
}

// The driver's number of fixed-function lights.
GLint GLMaxLights() {
  // Preset to 8, the least number of lights fixed-function GL guarantees, in case the query writes
  // nothing.
  GLint n = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &n);
  return n;
}

// GLU takes its matrices in double precision; the element order stays the same.
void ToDoubles(const TMat4f& m, GLdouble out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = m.data()[i];
}

}  // namespace

int64_t PerformanceCounter() {
  // The steady clock never runs backwards, so differences between two readings are not upset by
  // changes of the system time. The unit must agree with PerformanceFrequency: nanoseconds,
  // 1000000000 to the second.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t PerformanceFrequency() { return 1000000000; }

int32_t ColorDepthBits(TKRTColorDepth depth) {
  // Indexed by the enum's value, so the entries must follow its order. The assertion below catches
  // a changed number of values, not a changed order.
  static constexpr int32_t bits[] = {24, 8, 16, 24, 64, 128};
  static_assert(std::size(bits) == std::size(TKRTColorDepthNames));
  return bits[size_t(depth)];
}

int32_t DepthPrecisionBits(TKRTDepthPrecision precision) {
  static constexpr int32_t bits[] = {24, 16, 24, 32};
  static_assert(std::size(bits) == std::size(TKRTDepthPrecisionNames));
  return bits[size_t(precision)];
}

// ---------------------------------------------------------------------------
// TKRTScene

TKRTScene::TKRTScene(TComponent* owner) : TKRTCadencedScene(owner) {
  // Two separate trees: the object tree is what RenderScene draws by default and what
  // RayCastNearest searches, while the camera tree is only progressed along with it.
  objectRoot_ = std::make_unique<TKRTSceneRootObject>();
  objectRoot_->Name = "ObjectRoot";
  objectRoot_->SetScene(this);
  cameraRoot_ = std::make_unique<TKRTSceneRootObject>();
  cameraRoot_->Name = "CameraRoot";
  cameraRoot_->SetScene(this);
}

TKRTScene::~TKRTScene() {
  ++updateCount_;  // nobody listens while the tree goes
  // Leaving the scene releases the tree's GL resources.
  objectRoot_->SetScene(nullptr);
  cameraRoot_.reset();  // buffers looking through a camera let go of it
  objectRoot_.reset();
  // Buffers still listed (their camera left the tree earlier) forget us.
  buffers_.clear();
  sharedContext_ = nullptr;
}

void TKRTScene::NotifyChange(TObject*) {
  // A change during an update block is made up for by ReleaseChanges; one that arrives while
  // RedrawSuspendCount is positive is not recorded here.
  if (updateCount_ > 0 || RedrawSuspendCount > 0 || buffers_.empty()) return;
  // A buffer's handler may remove buffers: walk a copy.
  for (TKRTSceneBuffer* buffer : TListSnapshot(buffers_)) buffer->NotifyChange(this);
}

void TKRTScene::ReleaseChanges() {
  // Only the release that brings the count to zero notifies: with two nested blocks the first call
  // goes from 2 to 1 silently and the second sends one notification. A call without an open block
  // does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) NotifyChange(this);
}

void TKRTScene::Progress(double deltaTime, double newTime) {
  const TKRTProgressTimes times{deltaTime, newTime};
  // Objects progress before cameras, so code run in the camera tree finds the objects already
  // advanced to this frame's time.
  objectRoot_->ProgressFrame(times);
  cameraRoot_->ProgressFrame(times);
}

void TKRTScene::SetObjectsSorting(TKRTObjectsSorting value) {
  // The scene has nothing to inherit from, so osInherited becomes the concrete default. This comes
  // before the comparison, so that setting osInherited on a scene already at the default raises no
  // change.
  if (value == TKRTObjectsSorting::osInherited) value = TKRTObjectsSorting::osRenderBlendedLast;
  if (value == objectsSorting_) return;
  objectsSorting_ = value;
  NotifyChange(this);
}

void TKRTScene::SetVisibilityCulling(TKRTVisibilityCulling value) {
  if (value == TKRTVisibilityCulling::vcInherited) value = TKRTVisibilityCulling::vcNone;
  if (value == visibilityCulling_) return;
  visibilityCulling_ = value;
  NotifyChange(this);
}

// --- Lights

void TKRTScene::RegisterLight(TKRTBaseSceneObject* object) {
  // Objects that are not light sources and lights that already hold a slot are ignored. With all
  // slots taken the light gets none and its LightID stays as it was.
  auto* light = dynamic_cast<TKRTLightSource*>(object);
  if (!light || std::find(lights_.begin(), lights_.end(), light) != lights_.end()) return;
  // The first empty slot is taken, so slots are reused: if slots 0 to 2 are held and slot 1 is
  // freed, the next light gets GL_LIGHT0 + 1.
  auto free = std::find(lights_.begin(), lights_.end(), nullptr);
  if (free == lights_.end()) return;
  *free = light;
  light->LightID = GL_LIGHT0 + uint32_t(free - lights_.begin());
}

void TKRTScene::UnregisterLight(TKRTBaseSceneObject* light) {
  // The slot is emptied in place and the others do not move up, because each light's LightID is
  // derived from its index here.
  for (auto& slot : lights_)
    if (slot == light) slot = nullptr;
}

TKRTLightSource* TKRTScene::GetFirstLightSource() const {
  for (TKRTLightSource* light : lights_)
    if (light) return light;
  return nullptr;
}

void TKRTScene::SetupLights(int32_t maxLights) {
  // Expects the model-view matrix mode with the camera's view loaded, as PrepareMatrices leaves
  // it. The pushed copy of that matrix is the starting point for each light.
  const int n = std::min<int>(LightSlotCount, maxLights);
  glPushMatrix();
  for (int i = 0; i < n; ++i) {
    TKRTLightSource* light = lights_[size_t(i)];
    // GL keeps a light enabled until told otherwise, so an empty slot must be switched off or a
    // light from an earlier frame would go on shining.
    if (!light) {
      glDisable(GLenum(GL_LIGHT0 + i));
      continue;
    }
    if (!light->Shining()) {
      glDisable(light->LightID);
      continue;
    }
    glEnable(light->LightID);
    // Each light starts from the matrix in force on entry: the camera's view.
    glPopMatrix();
    glPushMatrix();
    light->LocalMatrixRef();
    // GL transforms a light's position by the model-view matrix in force when it is set. A
    // parallel light's direction is given in its own space and needs its own matrix; the Position
    // of the other styles is relative to the parent, so a light without parent uses the view
    // alone.
    if (light->LightStyle() == TLightStyle::lsParallel)
      glMultMatrixf(light->GetAbsoluteMatrix().data());
    else if (TKRTBaseSceneObject* parent = light->Parent())
      glMultMatrixf(parent->GetAbsoluteMatrix().data());
    SetupGLLight(light->LightID, light->Record());
  }
  glPopMatrix();
  // Lights beyond the scene's slots are switched off too: on a driver with 16 lights, n is 8 and
  // lights 8 to 15 are disabled here.
  for (int i = n; i < maxLights; ++i) glDisable(GLenum(GL_LIGHT0 + i));
}

// --- Buffers

void TKRTScene::AddBuffer(TKRTSceneBuffer* buffer) {
  // RenderFrame and RenderToTexture call this for every frame, so a buffer already listed must
  // pass through without effect.
  if (!buffer || std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) return;
  buffers_.push_back(buffer);
  // The first context found becomes the one that later buffers share their GL objects with, so
  // that textures and lists made in one can be used in the others.
  if (!sharedContext_) sharedContext_ = buffer->RenderingContext();
  if (buffers_.size() > 1 && sharedContext_ && buffer->RenderingContext() &&
      buffer->RenderingContext() != sharedContext_)
    sharedContext_->ShareObjectsWith(buffer->RenderingContext());
}

void TKRTScene::RemoveBuffer(TKRTSceneBuffer* buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end()) return;
  buffers_.erase(it);
  if (CurrentBuffer == buffer) CurrentBuffer = nullptr;
  // The pointer does not own the context, so it must move on to a remaining buffer before the
  // removed one destroys its own. If the front buffer has no context yet, the pointer is null and
  // the next buffer added supplies it.
  sharedContext_ = buffers_.empty() ? nullptr : buffers_.front()->RenderingContext();
}

// --- Rendering

void TKRTScene::FillRenderContext(TRenderContextInfo& rci, TKRTSceneBuffer* buffer, int32_t viewportWidth,
                                  int32_t viewportHeight, TDrawState drawState) {
  // Starts from defaults, so nothing carries over from an earlier frame. The GL matrices are read
  // back further down, which is why PrepareMatrices must have run first.
  rci = TRenderContextInfo{};
  rci.Scene = this;
  rci.Buffer = buffer;
  rci.FogMode = uint8_t(buffer->FogEnvironment().FogMode());
  rci.ObjectsSorting = objectsSorting_;
  rci.VisibilityCulling = visibilityCulling_;
  rci.FaceCulling = buffer->FaceCulling();
  rci.DrawState = drawState;
  rci.SceneAmbientColor = buffer->AmbientColor().Color();
  rci.CameraPosition = buffer->CameraAbsolutePosition;
  if (TKRTCamera* camera = buffer->Camera()) {
    // Rebuilds a perpendicular pair from the camera's direction and up. With direction (0, 0, -1)
    // and a tilted up (0, 1, -1), right becomes (1, 0, 0) and the new up (0, 1, 0). Without a
    // camera the record keeps its default vectors.
    TVector4f dir = Vec4fNormalizeXYZ(camera->LastDirection());
    dir.w = 0;
    const TVector4f right = Vec4fCross(dir, camera->Up().AsVector());
    TVector4f up = Vec4fNormalizeXYZ(Vec4fCross(right, dir));
    up.w = 0;
    rci.CameraDirection = dir;
    rci.CameraUp = up;
    rci.Clipping.ViewportRadius = camera->ViewportRadius();
    // DepthOfView counts from the near plane: near 1 and depth 100 put the far distance at 101.
    rci.Clipping.FarClippingDistance = camera->NearPlane() + camera->DepthOfView();
    rci.NearValue = camera->NearPlane();
  }
  rci.Clipping.Origin = rci.CameraPosition;
  rci.Clipping.Direction = rci.CameraDirection;
  // View and projection are combined so that the frustum planes come out in world space, where
  // objects can be tested against them directly.
  rci.Clipping.Frustum =
      FrustumFromMatrix(Mat4fMultiply(CurrentGLMatrix(GL_MODELVIEW_MATRIX), CurrentGLMatrix(GL_PROJECTION_MATRIX)));
  rci.ViewportWidth = viewportWidth;
  rci.ViewportHeight = viewportHeight;
  rci.RenderDPI = buffer->RenderDPI;
  // The record points into the buffer instead of copying, so a matrix pushed during the frame is
  // seen at once, and the record must not outlive the buffer.
  rci.ModelViewMatrix = &buffer->ModelViewMatrix;
  rci.StateCache = &buffer->StateCache;
  buffer->StateCache.ResetFullState();
  // Both scene renders also derive their colour mask from this, so a picking frame, or one without
  // a colour buffer, writes no colours at all.
  rci.IgnoreMaterials = buffer->HasOption(TContextOption::roNoColorBuffer) || drawState == TDrawState::dsPicking;
}

namespace {
// The state every scene render leaves behind. Colour writes are switched
// back on: a mask left from a picking frame would keep the next frame's
// clear from reaching the colour buffer.
void EndOfRenderState(TKRTStateCache& cache) {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  cache.DisableState(TKRTGLState::Blend);
  cache.DisableState(TKRTGLState::Texture2D);
  cache.DisableState(TKRTGLState::TextureRect);
  // With this test a fragment of alpha 0 is dropped altogether, so it leaves no depth behind
  // either.
  cache.EnableState(TKRTGLState::AlphaTest);
  glAlphaFunc(GL_GREATER, 0);
}
}  // namespace

void TKRTScene::RenderScene(TKRTSceneBuffer* buffer, int32_t viewportWidth, int32_t viewportHeight,
                            TDrawState drawState, TKRTBaseSceneObject* baseObject) {
  CurrentObject = nullptr;
  // Emptied before the tree is walked, since effects queued during this walk are run after it.
  buffer->EndOfSceneEffects.clear();
  CurrentBuffer = buffer;
  TRenderContextInfo rci;
  FillRenderContext(rci, buffer, viewportWidth, viewportHeight, drawState);
  const GLboolean colour = rci.IgnoreMaterials ? GL_FALSE : GL_TRUE;
  glColorMask(colour, colour, colour, colour);
  // The handler runs once the record is complete and before the first object is drawn; its
  // counterpart WrapUpRendering runs after the last queued effect.
  if (buffer->InitiateRendering) buffer->InitiateRendering(buffer, rci);
  (baseObject ? baseObject : objectRoot_.get())->CullAndRender(rci);
  // An effect may queue more effects: index, not iterators.
  for (size_t i = 0; i < buffer->EndOfSceneEffects.size(); ++i) buffer->EndOfSceneEffects[i]->RenderEffect(buffer, rci);
  if (buffer->WrapUpRendering) buffer->WrapUpRendering(buffer, rci);
  EndOfRenderState(buffer->StateCache);
}

void TKRTScene::RenderSceneToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer, TKRTBaseSceneObject* baseObject,
                                     TDrawState drawState, int32_t viewportWidth, int32_t viewportHeight,
                                     TKRTSceneBuffer* buffer) {
  const TVector4f clear = ColorVectorFromTColor(buffer->BackgroundColor(), buffer->BackgroundAlpha);
  const int32_t width = texture->Image()->GetWidth(), height = texture->Image()->GetHeight();
  TKRTTextureHandle& handle = texture->Handle();
  // A name of 0 means the texture has no GL object yet. Storage and attachment are made only in
  // this case; later calls bind the frame buffer as it is, so the texture and frame buffer must
  // stay paired between calls.
  if (handle.Name() == 0) {
    if (texture->OnUploadImage) {
      texture->AcquireHandle();
    } else {
      handle.Allocate();
      glBindTexture(GL_TEXTURE_2D, handle.Name());
      // GL's default minifying filter expects mipmaps, and a texture without them would count as
      // incomplete, so the filter is set to fit.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      texture->UsesMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // Null pixels reserve storage of the right size and leave its content undefined; the render
      // fills it.
      glTexImage2D(GL_TEXTURE_2D, 0, texture->ChooseInternalFormat(), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
      if (texture->UsesMipmaps()) glGenerateMipmapEXT(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    frameBuffer->AttachTexture(GL_TEXTURE_2D, handle.Name(), width, height, nullptr, false);
    buffer->StateCache.ForgetTextures();  // bound behind the cache's back
  }
  // From here to the matching PopFramebuffer, the clear and all drawing go to the texture's frame
  // buffer.
  buffer->StateCache.PushFramebuffer(frameBuffer);
  const TRectangle& viewport = buffer->Viewport();
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  buffer->PrepareMatrices(viewport, buffer->RenderDPI);
  SetTexCoordModeMain();
  // Must follow PrepareMatrices, because the lights are placed through the camera's view matrix.
  SetupLights(GLMaxLights());
  buffer->ApplyFogSwitch();
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  // The clear comes before the colour mask is set, as GL applies that mask to clears as well.
  buffer->ClearBuffers();
  CurrentObject = nullptr;
  CurrentBuffer = buffer;
  TRenderContextInfo rci;
  // This path calls neither the buffer's InitiateRendering and WrapUpRendering handlers nor its
  // end-of-scene effects.
  FillRenderContext(rci, buffer, viewportWidth, viewportHeight, drawState);
  const GLboolean colour = rci.IgnoreMaterials ? GL_FALSE : GL_TRUE;
  glColorMask(colour, colour, colour, colour);
  (baseObject ? baseObject : objectRoot_.get())->CullAndRender(rci);
  EndOfRenderState(buffer->StateCache);
  buffer->StateCache.PopFramebuffer(frameBuffer);
  // Drawing changed the image, so the smaller levels derived from it must be built anew, after the
  // frame buffer is unbound. The direct binds bypass the state cache, which is then told to forget
  // its textures.
  if (texture->UsesMipmaps()) {
    glBindTexture(GL_TEXTURE_2D, handle.Name());
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    buffer->StateCache.ForgetTextures();
  }
}

// --- Picking

namespace {
// Walks the tree depth first and keeps the closest hit so far in best, result, point and normal,
// which are shared by all levels of the recursion. best is a squared distance, which saves the
// square root without changing the order.
void RayCastWalk(TKRTBaseSceneObject* object, const TVector4f& start, const TVector4f& vector, float& best,
                 TKRTBaseSceneObject*& result, TVector4f* point, TVector4f* normal) {
  for (int i = 0; i < object->GetChildCount(); ++i) {
    TKRTBaseSceneObject* child = object->GetChild(i);
    // An invisible child hides its whole subtree from the ray.
    if (!child->Visible()) continue;
    TVector4f hit{}, hitNormal{};
    if (child->IntersectRay(start, vector, &hit, &hitNormal)) {
      const float dx = hit.x - start.x, dy = hit.y - start.y, dz = hit.z - start.z;
      const float d = dx * dx + dy * dy + dz * dz;
      // A hit at distance 3 gives 9; a later one at distance 2 gives 4 and replaces it. On equal
      // distances the first one found stays.
      if (d < best) {
        best = d;
        result = child;
        if (point) *point = hit;
        if (normal) *normal = hitNormal;
      }
    }
    // Runs whether or not the child was hit, because children may lie outside their parent's
    // shape.
    RayCastWalk(child, start, vector, best, result, point, normal);
  }
}
}  // namespace

TKRTBaseSceneObject* TKRTScene::RayCastNearest(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                               TVector4f* normal) {
  // As a squared distance this limits hits to less than 1e10 units from the start. The root itself
  // is not tested, and without a hit the result is null and point and normal are left untouched.
  float best = 1e20f;
  TKRTBaseSceneObject* result = nullptr;
  RayCastWalk(objectRoot_.get(), rayStart, rayVector, best, result, point, normal);
  return result;
}

// ---------------------------------------------------------------------------
// TKRTSceneBuffer

TKRTSceneBuffer::TKRTSceneBuffer(TPersistent* owner) : TKRTUpdateAbleObject(owner) {
  fogEnvironment_ = std::make_unique<TKRTFogEnvironment>(this);
  // Asked for at each use and not stored, because the context is replaced whenever it is destroyed
  // and created again.
  fogEnvironment_->RenderingContext = [this] { return renderingContext_.get(); };
  // The same value as GL's own default for the global ambient light.
  ambientColor_ = std::make_unique<TKRTColor>(this, TVector4f{0.2f, 0.2f, 0.2f, 1});
  ResetPerformanceMonitor();
}

TKRTSceneBuffer::~TKRTSceneBuffer() {
  // The scene is reached through the camera, so the buffer must leave it before camera_ is
  // cleared. The context goes last, when the scene no longer refers to it.
  LeaveScene();
  if (camera_) std::erase(camera_->buffers_, this);
  camera_ = nullptr;
  renderingContext_.reset();
}

void TKRTSceneBuffer::Assign(const TPersistent* source) {
  const auto* b = dynamic_cast<const TKRTSceneBuffer*>(source);
  // A source of another type is left to the base class.
  if (!b) {
    TKRTUpdateAbleObject::Assign(source);
    return;
  }
  if (b == this) return;
  // Only settings are copied: the camera, the viewport, the context and the event handlers remain
  // this buffer's own.
  fogEnvironment_->Assign(b->fogEnvironment_.get());
  ambientColor_->SetInitialColor(b->ambientColor_->Color());
  backgroundColor_ = b->backgroundColor_;
  BackgroundAlpha = b->BackgroundAlpha;
  contextOptions_ = b->contextOptions_;
  accumBufferBits_ = b->accumBufferBits_;
  depthTest_ = b->depthTest_, faceCulling_ = b->faceCulling_, fogEnable_ = b->fogEnable_;
  lighting_ = b->lighting_;
  antiAliasing_ = b->antiAliasing_;
  depthPrecision_ = b->depthPrecision_;
  colorDepth_ = b->colorDepth_;
  shadeModel_ = b->shadeModel_;
  renderTexture_ = b->renderTexture_, renderDepthTexture_ = b->renderDepthTexture_;
  renderTextureMipMap_ = b->renderTextureMipMap_;
  renderTextureFormat_ = b->renderTextureFormat_;
  renderTextureTarget_ = b->renderTextureTarget_;
  DrawState = b->DrawState;
  // The fields were written directly, so one structural change stands for them all; it is raised
  // even if no value differed.
  StructuralChange();
}

bool TKRTSceneBuffer::OwnerIsComponent() const { return dynamic_cast<TComponent*>(Owner()) != nullptr; }

void TKRTSceneBuffer::NotifyChange(TObject*) {
  // Changes made while a frame is being drawn are not reported, otherwise drawing could keep
  // asking for another frame.
  if (!Rendering && OnChange) OnChange(this);
}

void TKRTSceneBuffer::StructuralChange() {
  if (OnStructuralChange) OnStructuralChange(this);
}

// For settings the GL context is created with: they need a new context, which the listener
// arranges, as TKRTNonVisualViewer does by destroying the old one. Setting an equal value keeps
// the context.
template <typename T>
void TKRTSceneBuffer::SetStructural(T& field, T value) {
  if (field == value) return;
  field = value;
  StructuralChange();
}

// For settings applied anew in each frame, so a redraw is enough and the context stays.
template <typename T>
void TKRTSceneBuffer::SetNotify(T& field, T value) {
  if (field == value) return;
  field = value;
  NotifyChange(this);
}

void TKRTSceneBuffer::SetBackgroundColor(int32_t color) { SetNotify(backgroundColor_, color); }
// Treated as structural as a whole, although some options, such as roNoSwapBuffers, are read only
// while drawing.
void TKRTSceneBuffer::SetContextOptions(TContextOptions value) { SetStructural(contextOptions_, value); }
void TKRTSceneBuffer::SetAccumBufferBits(int32_t value) { SetStructural(accumBufferBits_, value); }
void TKRTSceneBuffer::SetDepthTest(bool value) { SetNotify(depthTest_, value); }
void TKRTSceneBuffer::SetFaceCulling(bool value) { SetNotify(faceCulling_, value); }
void TKRTSceneBuffer::SetFogEnable(bool value) { SetNotify(fogEnable_, value); }
void TKRTSceneBuffer::SetLighting(bool value) { SetNotify(lighting_, value); }
void TKRTSceneBuffer::SetAntiAliasing(TKRTAntiAliasing value) { SetStructural(antiAliasing_, value); }
void TKRTSceneBuffer::SetDepthPrecision(TKRTDepthPrecision value) { SetStructural(depthPrecision_, value); }
void TKRTSceneBuffer::SetColorDepth(TKRTColorDepth value) { SetStructural(colorDepth_, value); }
void TKRTSceneBuffer::SetShadeModel(TKRTShadeModel value) { SetNotify(shadeModel_, value); }
void TKRTSceneBuffer::SetRenderTexture(bool value) { SetStructural(renderTexture_, value); }
void TKRTSceneBuffer::SetRenderDepthTexture(bool value) { SetStructural(renderDepthTexture_, value); }
void TKRTSceneBuffer::SetRenderTextureMipMap(bool value) { SetStructural(renderTextureMipMap_, value); }
void TKRTSceneBuffer::SetRenderTextureFormat(TKRTRenderTextureFormat value) {
  SetStructural(renderTextureFormat_, value);
}
void TKRTSceneBuffer::SetRenderTextureTarget(TKRTRenderTextureTarget value) {
  SetStructural(renderTextureTarget_, value);
}

// --- Context

void TKRTSceneBuffer::CreateRenderingContext(TDeviceContext deviceContext, bool offscreen, int32_t bufferCount) {
  DestroyRenderingContext();
  // Keeps NotifyChange silent while the context is being built, including during the
  // OnPrepareGLContext handler.
  FlagScope rendering(Rendering);
  std::unique_ptr<TKRTContext> context = KRTContextManager().NewContext();
  if (!context) throw Exception("Failed to create RenderingContext.");
  // Pixel format settings must be in place before the context is created below; this is why
  // changing one of them later calls for a new context.
  context->SetColorBits(HasOption(TContextOption::roNoColorBuffer) ? 0 : ColorDepthBits(colorDepth_));
  uint8_t options = 0;
  if (HasOption(TContextOption::roDoubleBuffer)) options |= coDoubleBuffered;
  if (HasOption(TContextOption::roStereo)) options |= coStereo;
  context->SetOptions(options);
  context->SetDepthBits(DepthPrecisionBits(depthPrecision_));
  context->SetStencilBits(HasOption(TContextOption::roStencilBuffer) ? 8 : 0);
  context->SetAlphaBits(HasOption(TContextOption::roDestinationAlpha) ? 8 : 0);
  context->SetAccumBits(accumBufferBits_);
  context->SetAuxBuffers(0);
  context->SetAntiAliasing(antiAliasing_);
  context->SetRenderTexture(renderTexture_);
  context->SetRenderDepthTexture(renderDepthTexture_);
  context->SetRenderTextureMipMap(renderTextureMipMap_);
  context->SetRenderTextureFormat(renderTextureFormat_);
  context->SetRenderTextureTarget(renderTextureTarget_);
  // Stored before the handler runs, so that OnPrepareGLContext can reach the context through the
  // buffer and adjust it. If the handler or the creation throws, it is dropped again and the
  // buffer is left without one.
  renderingContext_ = std::move(context);
  try {
    if (OnPrepareGLContext) OnPrepareGLContext(this);
    if (offscreen)
      renderingContext_->CreateOffscreen(deviceContext, viewport_.width, viewport_.height, bufferCount);
    else
      renderingContext_->CreateOnDevice(deviceContext);
  } catch (...) {
    renderingContext_.reset();
    throw;
  }
  // Creation may also end without an exception and without a usable context, so callers test
  // IsCreated before drawing.
  if (!renderingContext_->IsCreated()) return;
  // A context made on a device is current already; either way it is not
  // current when this returns.
  renderingContext_->MakeCurrent();
  // CurrentScope would not do here: it releases only what it made current itself, while a context
  // created on a device arrives current. Errors are swallowed because this may run while another
  // exception is on its way out.
  struct Release {
    TKRTContext* c;
    ~Release() {
      try {
        c->ReleaseCurrent();
      } catch (const std::exception&) {
      }
    }
  } release{renderingContext_.get()};
  if (!GLCaps.GL_1_1) throw EOpenGLError("Need at least OpenGL version 1.1");
  glViewport(0, 0, viewport_.width, viewport_.height);
  SetupRenderingState();
  const TVector4f clear = ColorVectorFromTColor(backgroundColor_, 1);
  glClearColor(clear.x, clear.y, clear.z, 1);
}

void TKRTSceneBuffer::DestroyRenderingContext() {
  if (!renderingContext_) return;
  // The scene may hold this context as the one it shares from, so the buffer leaves first. The
  // next frame adds it to the scene again.
  LeaveScene();
  renderingContext_.reset();
}

void TKRTSceneBuffer::LeaveScene() {
  if (camera_ && camera_->Scene()) camera_->Scene()->RemoveBuffer(this);
}

// --- Camera

void TKRTSceneBuffer::AttachCamera(TKRTCamera* camera) {
  if (camera == camera_) return;
  if (camera_) {
    // Needs camera_ to find the scene, so it comes before the pointer is cleared.
    LeaveScene();
    std::erase(camera_->buffers_, this);
    camera_ = nullptr;
  }
  // A camera outside a scene is not accepted and the buffer ends up without one, so a caller must
  // read Camera() to learn the outcome. The scene itself lists the buffer only when the next frame
  // calls AddBuffer.
  if (camera && camera->Scene()) {
    camera_ = camera;
    camera->buffers_.push_back(this);
    camera->MarkTransformationChanged();
  }
  NotifyChange(this);
}

// --- Viewport

void TKRTSceneBuffer::SetViewportSize(int32_t width, int32_t height) {
  // At least 1 by 1, which keeps the aspect ratio free of a division by zero. Unlike SetViewport
  // this keeps the origin and raises no change.
  viewport_.width = std::max(width, 1);
  viewport_.height = std::max(height, 1);
  if (renderingContext_ && renderingContext_->IsCreated()) {
    CurrentScope current(renderingContext_.get());
    glViewport(0, 0, viewport_.width, viewport_.height);
  }
}

void TKRTSceneBuffer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  viewport_ = {x, y, width, height};
  NotifyChange(this);
}

// --- Rendering

void TKRTSceneBuffer::Render(TKRTBaseSceneObject* baseObject) { RenderFrame(baseObject, true); }

void TKRTSceneBuffer::RenderFrame(TKRTBaseSceneObject* baseObject, bool swap) {
  TKRTContext* context = renderingContext_.get();
  // Refuses to draw inside another frame or while the context is already current, since the scope
  // below must be the one that makes it current and releases it. A held, unfinished or cameraless
  // buffer is skipped silently.
  if (Rendering || FramesHeld || !context || !context->IsCreated() || context->IsCurrent() || !camera_ ||
      !camera_->Scene())
    return;
  const TVector4f clear = ColorVectorFromTColor(backgroundColor_, BackgroundAlpha);
  const int64_t t0 = PerformanceCounter();
  camera_->GetAbsoluteMatrix();
  camera_->Scene()->AddBuffer(this);
  {
    // The block ends before AfterRender, so that handler runs with the context released and
    // Rendering cleared and may ask for changes or another frame.
    FlagScope rendering(Rendering);
    CurrentScope current(context);
    BeginContextFrame();
    glClearColor(clear.x, clear.y, clear.z, clear.w);
    ClearBuffers();
    // Checking after each stage shows whether an error came from the set-up, the scene or the
    // swap.
    GLCheckError();
    RenderScene(viewport_, RenderDPI, baseObject, DrawState);
    GLCheckError();
    // CreateSnapshot passes false because it must read the back buffer first and does the swap
    // itself. The swap precedes CountFrame, so its time counts as part of the frame.
    if (swap && !HasOption(TContextOption::roNoSwapBuffers)) context->SwapFrameBuffers();
    CountFrame(t0);
    GLCheckError();
  }
  if (AfterRender && OwnerIsComponent()) AfterRender(this);
}

void TKRTSceneBuffer::BeginContextFrame() {
  // Taken at the start of the first frame, so the average rate includes the time that frame took.
  if (frameCount_ == 0) firstFrameTime_ = PerformanceCounter();
  RenderDPI = 96;
  // Old errors are discarded so that the checks that follow report only what this frame caused.
  GLClearErrors();
  // Repeated for each frame, which is how settings such as lighting or depth testing take effect
  // without a new context.
  SetupRenderingState();
}

void TKRTSceneBuffer::CountFrame(int64_t t0) {
  ++frameCount_;
  const int64_t now = PerformanceCounter();
  // In seconds: a difference of 16000000 nanoseconds gives 0.016.
  lastFrameTime_ = float(double(now - t0) / double(PerformanceFrequency()));
  // The rate is an average since the first frame, not that of the last one: 120 frames over
  // 2000000000 ns give 60. The test avoids dividing by zero when the clock has not moved on.
  if (now - firstFrameTime_ > 0)
    framesPerSecond_ = float(double(frameCount_) * double(PerformanceFrequency()) / double(now - firstFrameTime_));
}

void TKRTSceneBuffer::RenderScene(const TRectangle& viewport, int32_t dpi, TKRTBaseSceneObject* baseObject,
                                  TDrawState drawState) {
  // The matrices come first, so that the handlers below can already map points with them.
  PrepareMatrices(viewport, dpi);
  SetTexCoordModeMain();
  if (OnFrameStart) OnFrameStart(this);
  if (BeforeRender && OwnerIsComponent()) BeforeRender(this);
  // Read only after the handlers, which may have changed the camera. Lights and fog are also set
  // up after them, so changes made there count for this frame.
  if (TKRTScene* scene = camera_ ? camera_->Scene() : nullptr) {
    scene->SetupLights(GLMaxLights());
    ApplyFogSwitch();
    scene->RenderScene(this, viewport.width, viewport.height, drawState, baseObject);
  }
  if (PostRender && OwnerIsComponent()) PostRender(this);
}

void TKRTSceneBuffer::ApplyFogSwitch() {
  if (fogEnable_) {
    glEnable(GL_FOG);
    fogEnvironment_->ApplyFog(true);
  } else {
    glDisable(GL_FOG);
  }
}

// Loads projection and view into GL and keeps copies in the buffer, which the mapping methods use
// later without a current context.
void TKRTSceneBuffer::PrepareMatrices(const TRectangle& viewport, int32_t dpi, const TRectangle* pickRect) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (pickRect) {
    // pickRect holds left, top, right, bottom in its four fields.
    const int32_t left = pickRect->x, top = pickRect->y, right = pickRect->width, bottom = pickRect->height;
    GLint vp[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
    // The pick matrix has to be multiplied in before the perspective. Screen rows count downwards
    // and GL rows upwards, hence the flip: in a viewport 600 high, top 100 and bottom 120 give a
    // centre of 600 - 110 = 490 and a height of 20.
    gluPickMatrix((left + right) / 2, viewport_.height - (top + bottom) / 2, std::abs(right - left),
                  std::abs(bottom - top), vp);
  }
  // The projection before the camera adds its perspective: identity, or the pick matrix alone.
  BaseProjectionMatrix = CurrentGLMatrix(GL_PROJECTION_MATRIX);
  ProjectionMatrix = BaseProjectionMatrix;
  if (camera_) {
    camera_->ApplyPerspective(viewport, viewport_.width, viewport_.height, dpi);
    ProjectionMatrix = CurrentGLMatrix(GL_PROJECTION_MATRIX);
  }
  // The mode stays on model-view afterwards; SetupLights and the drawing of objects rely on that.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (camera_) {
    if (camera_->Scene()) camera_->Scene()->CurrentCamera = camera_;
    camera_->Apply();
    CameraAbsolutePosition = camera_->AbsolutePosition();
  }
  // Read back after the camera was applied, so it holds the pure view matrix, before any object's
  // own transformation.
  ModelViewMatrix = CurrentGLMatrix(GL_MODELVIEW_MATRIX);
}

void TKRTSceneBuffer::RenderToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer,
                                      TKRTBaseSceneObject* baseObject) {
  TKRTContext* context = renderingContext_.get();
  // Unlike RenderFrame this accepts a context that is already current, and then leaves it current
  // at the end.
  if (!texture || !frameBuffer || !GLCaps.EXT_framebuffer_object || Rendering || !context || !context->IsCreated() ||
      !camera_ || !camera_->Scene())
    return;
  const int64_t t0 = PerformanceCounter();
  camera_->GetAbsoluteMatrix();
  camera_->Scene()->AddBuffer(this);
  FlagScope rendering(Rendering);
  CurrentScope current(context);
  BeginContextFrame();
  const int32_t width = texture->Image()->GetWidth(), height = texture->Image()->GetHeight();
  // RenderSceneToTexture takes its viewport from the buffer, so the texture's size stands in for
  // the window's during the render. The old viewport is put back on both the normal and the
  // failing path.
  const TRectangle saved = viewport_;
  glViewport(0, 0, width, height);
  viewport_ = {0, 0, width, height};
  try {
    camera_->Scene()->RenderSceneToTexture(texture, frameBuffer, baseObject, DrawState, width, height, this);
  } catch (...) {
    viewport_ = saved;
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    throw;
  }
  viewport_ = saved;
  glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  GLCheckError();
  // There is no swap here, so waiting for GL to finish makes the time counted below cover the
  // actual drawing.
  glFinish();
  CountFrame(t0);
}

void TKRTSceneBuffer::ClearBuffers() {
  // Depth is cleared for every frame; colour stays when the buffer has none or its clearing is
  // switched off, and stencil is cleared only if one was requested.
  GLbitfield mask = GL_DEPTH_BUFFER_BIT;
  if (!HasOption(TContextOption::roNoColorBuffer) && !HasOption(TContextOption::roNoColorBufferClear))
    mask |= GL_COLOR_BUFFER_BIT;
  if (HasOption(TContextOption::roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
  glClear(mask);
}

void TKRTSceneBuffer::SetupRenderingState() {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor_->GetColorPointer());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, HasOption(TContextOption::roTwoSideLighting) ? 1 : 0);
  // GL is called directly as well as the cache being told, so both agree whatever state they held
  // before.
  auto set = [this](TKRTGLState state, bool on) {
    StateCache.SetStateEnabled(state, on);
    on ? glEnable(GLStateEnum(state)) : glDisable(GLStateEnum(state));
  };
  // Dithering only helps with coarse colours: with 5 blue bits it is switched on, with 8 it stays
  // off. The preset 8 means off if the query writes nothing.
  GLint blueBits = 8;
  glGetIntegerv(GL_BLUE_BITS, &blueBits);
  set(TKRTGLState::Normalize, true);
  set(TKRTGLState::DepthTest, depthTest_);
  set(TKRTGLState::CullFace, faceCulling_);
  set(TKRTGLState::Lighting, lighting_);
  set(TKRTGLState::Fog, fogEnable_);
  set(TKRTGLState::Dither, blueBits < 8);
  // Accepts equal depth, so a further pass over the same geometry is not rejected.
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glShadeModel(shadeModel_ == TKRTShadeModel::smFlat ? GL_FLAT : GL_SMOOTH);
}

// --- Matrix stacks

void TKRTSceneBuffer::PushModelViewMatrix(const TMat4f& m) {
  // These stacks hold only the buffer's copies of the matrices; GL's own matrices are not touched,
  // so the caller loads them if needed.
  ModelViewStack.push_back(ModelViewMatrix);
  ModelViewMatrix = m;
}

void TKRTSceneBuffer::PopModelViewMatrix() {
  // A pop without a matching push leaves the matrix as it is.
  if (ModelViewStack.empty()) return;
  ModelViewMatrix = ModelViewStack.back();
  ModelViewStack.pop_back();
}

void TKRTSceneBuffer::PushProjectionMatrix(const TMat4f& m) {
  ProjectionStack.push_back(ProjectionMatrix);
  ProjectionMatrix = m;
}

void TKRTSceneBuffer::PopProjectionMatrix() {
  if (ProjectionStack.empty()) return;
  ProjectionMatrix = ProjectionStack.back();
  ProjectionStack.pop_back();
}

// --- Screen and world

namespace {
// gluProject and gluUnProject: a point through the model-view and
// projection matrices and the viewport, one way or the other.
using TGLUProjection = GLint (*)(GLdouble, GLdouble, GLdouble, const GLdouble*, const GLdouble*, const GLint*,
                                 GLdouble*, GLdouble*, GLdouble*);

// In double precision; the point unchanged when GLU cannot map it.
TVec3f MapPoint(TGLUProjection map, const TVec3f& p, const TMat4f& modelView, const TMat4f& projection,
                const TRectangle& viewport) {
  GLdouble mv[16], pr[16], x, y, z;
  ToDoubles(modelView, mv);
  ToDoubles(projection, pr);
  const GLint vp[4] = {viewport.x, viewport.y, viewport.width, viewport.height};
  // GLU fails for instance when the matrices cannot be inverted.
  if (map(p.x, p.y, p.z, mv, pr, vp, &x, &y, &z) != GL_TRUE) return p;
  return {float(x), float(y), float(z)};
}
}  // namespace

TVec3f TKRTSceneBuffer::ScreenToWorld(const TVec3f& p) const {
  // Uses the matrices kept by the last PrepareMatrices, so the answer reflects the last prepared
  // frame, not a camera moved since. The y of p counts from the bottom; z runs from 0 at the near
  // plane to 1 at the far one.
  return camera_ ? MapPoint(&gluUnProject, p, ModelViewMatrix, ProjectionMatrix, viewport_) : p;
}

TVector4f TKRTSceneBuffer::ScreenToWorld(const TVector4f& p) const {
  const TVec3f r = ScreenToWorld(TVec3f{p.x, p.y, p.z});
  return {r.x, r.y, r.z, 0};
}

TVec3f TKRTSceneBuffer::ScreenToWorld(int32_t x, int32_t y) const {
  // Takes window coordinates with y downwards and flips them: in a viewport 600 high, y = 100
  // becomes 500. The zero depth places the result on the near plane.
  return ScreenToWorld(TVec3f{float(x), float(viewport_.height - y), 0});
}

TVec3f TKRTSceneBuffer::WorldToScreen(const TVec3f& p) const {
  // The y that comes back counts from the bottom of the viewport, as GLU gives it.
  return camera_ ? MapPoint(&gluProject, p, ModelViewMatrix, ProjectionMatrix, viewport_) : p;
}

TVector4f TKRTSceneBuffer::WorldToScreen(const TVector4f& p) const {
  const TVec3f r = WorldToScreen(TVec3f{p.x, p.y, p.z});
  return {r.x, r.y, r.z, 0};
}

TVector4f TKRTSceneBuffer::ScreenToVector(const TVector4f& screenPoint) const {
  // The direction from the camera through the screen point, not normalised. The point is used
  // without a flip, so its y must count from the bottom.
  const TVector4f w = ScreenToWorld(screenPoint);
  return {w.x - CameraAbsolutePosition.x, w.y - CameraAbsolutePosition.y, w.z - CameraAbsolutePosition.z, 0};
}

bool TKRTSceneBuffer::ScreenVectorIntersectWithPlane(const TVector4f& screenPoint, const TVector4f& planePoint,
                                                     const TVector4f& planeNormal, TVector4f& intersection) const {
  // Without a camera intersection is left as it was; otherwise its w is set to 1 even when there
  // is no hit.
  if (!camera_) return false;
  const bool hit =
      RayPlaneIntersect(CameraAbsolutePosition, ScreenToVector(screenPoint), planePoint, planeNormal, &intersection);
  intersection.w = 1;
  return hit;
}

bool TKRTSceneBuffer::ScreenVectorIntersectWithPlaneXZ(const TVector4f& screenPoint, float planeY,
                                                       TVector4f& intersection) const {
  const bool hit = ScreenVectorIntersectWithPlane(screenPoint, {0, planeY, 0, 1}, {0, 1, 0, 0}, intersection);
  // Returned with w = 0, unlike the general version above, which returns a point with w = 1.
  intersection.w = 0;
  return hit;
}

// --- Capture

std::unique_ptr<TKRTBitmap32> TKRTSceneBuffer::CreateSnapshot() {
  auto bitmap = std::make_unique<TKRTBitmap32>();
  bitmap->SetWidth(viewport_.width);
  bitmap->SetHeight(viewport_.height);
  TKRTContext* context = renderingContext_.get();
  // Without the means to draw, the caller still gets a bitmap of the viewport's size, never null.
  if (!camera_ || !camera_->Scene() || !context || !context->IsCreated() || context->IsCurrent()) return bitmap;
  // The frame is drawn again and read before the swap: after a swap the
  // back buffer holds nothing defined.
  RenderFrame(nullptr, false);
  // RenderFrame has released the context again, so it must be made current for reading.
  CurrentScope current(context);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, bitmap->Width());
  glReadPixels(0, 0, viewport_.width, viewport_.height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap->Data());
  // Pack settings persist in GL, so the defaults are put back for later reads.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (!HasOption(TContextOption::roNoSwapBuffers)) context->SwapFrameBuffers();
  GLClearErrors();
  return bitmap;
}

TBitmapPixels TKRTSceneBuffer::CaptureBitmap() { return CreateSnapshot()->ToBitmap(); }

void TKRTSceneBuffer::CopyToTexture(TKRTTexture* texture, int32_t xSrc, int32_t ySrc, int32_t width, int32_t height,
                                    int32_t xDest, int32_t yDest, GLenum target, bool forceReadPixels) {
  TKRTContext* context = renderingContext_.get();
  if (!texture || !context || !context->IsCreated()) return;
  CurrentScope current(context);
  if (target == 0) target = texture->Image()->NativeTextureTarget();
  GLenum bindTarget = target;
  // A single cube face cannot be bound; the cube map as a whole is bound and the face is named in
  // the upload. The six face constants are consecutive, which makes the range test valid.
  if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
    bindTarget = GL_TEXTURE_CUBE_MAP;
  TKRTTextureHandle& handle = texture->Handle();
  // A mipmapped texture is always rebuilt: releasing its name leads into the upload path below,
  // which creates all levels, while a partial copy would renew only level 0.
  if (texture->UsesMipmaps() && handle.Name() != 0) handle.Release();
  const bool fresh = handle.Name() == 0;
  if (fresh) handle.Allocate();
  StateCache.BindTexture(0, bindTarget, handle.Name());
  // A fresh texture has no storage yet, and glCopyTexSubImage2D can only write into existing
  // storage, so the first copy goes through memory.
  if (forceReadPixels || fresh) {
    // Four bytes to a pixel; a negative size counts as 0.
    std::vector<uint8_t> pixels(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const GLint format = texture->ChooseInternalFormat();
    if (!texture->UsesMipmaps()) {
      glTexImage2D(target, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else if (GLCaps.SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
      // Must be set before the upload, because GL builds the smaller levels at the moment level 0
      // is specified.
      glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
      glTexImage2D(target, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
      gluBuild2DMipmaps(target, format, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
  } else {
    glCopyTexSubImage2D(target, 0, xDest, yDest, xSrc, ySrc, width, height);
  }
  GLClearErrors();
}

// --- Frame statistics

void TKRTSceneBuffer::ResetPerformanceMonitor() {
  // A count of 0 makes the next frame take a new start time, so clearing firstFrameTime_ alone
  // would not restart the average.
  frameCount_ = 0;
  framesPerSecond_ = 0;
  firstFrameTime_ = 0;
}

void TKRTSceneBuffer::AddFrames(int32_t count) {
  const int64_t start = PerformanceCounter();
  if (frameCount_ == 0) firstFrameTime_ = start;
  // Counted into the same average as drawn frames, from the same firstFrameTime_.
  frameCount_ += count;
  const int64_t now = PerformanceCounter();
  if (now - firstFrameTime_ > 0)
    framesPerSecond_ = float(double(frameCount_) * double(PerformanceFrequency()) / double(now - firstFrameTime_));
  lastFrameTime_ = float(double(now - start) / double(PerformanceFrequency()));
}

void TKRTSceneBuffer::AddDeferred(TKRTBaseSceneObject* object, bool checkDuplicate, float distanceKey) {
  // The two lists run in parallel, entry i of one belonging to entry i of the other, so both must
  // exist and each object adds to both. The duplicate check searches the whole list, which is why
  // the caller chooses it.
  if (!DeferredObjList || !DeferredDistList) return;
  if (checkDuplicate && DeferredObjList->IndexOf(object) >= 0) return;
  DeferredObjList->Add(object);
  DeferredDistList->AppendValue(distanceKey);
}

// ---------------------------------------------------------------------------
// TKRTNonVisualViewer / TKRTMemoryViewer

TKRTNonVisualViewer::TKRTNonVisualViewer(TComponent* owner) : TComponent(owner) {
  buffer_ = std::make_unique<TKRTSceneBuffer>(this);
  // The handlers capture this, which holds because the viewer owns the buffer and destroys it in
  // its own destructor.
  buffer_->OnChange = [this](TObject*) { DoBufferChange(); };
  buffer_->OnStructuralChange = [this](TObject*) { DoBufferStructuralChange(); };
  buffer_->OnPrepareGLContext = [this](TObject*) { PrepareGLContext(); };
}

TKRTNonVisualViewer::~TKRTNonVisualViewer() {
  // The buffer still knows the camera here, so the notification must be removed before the buffer
  // goes.
  if (TKRTCamera* camera = buffer_->Camera()) RemoveFreeNotification(camera);
  buffer_.reset();
}

void TKRTNonVisualViewer::Notification(TComponent* component, TOperation operation) {
  // A camera being destroyed is detached here, so the buffer keeps no dangling pointer. buffer_
  // may already be null while the viewer itself is being destroyed.
  if (operation == TOperation::opRemove && buffer_ && component == buffer_->Camera()) buffer_->AttachCamera(nullptr);
  TComponent::Notification(component, operation);
}

// Only drops the context; TKRTMemoryViewer makes a new one with the new settings at its next
// render.
void TKRTNonVisualViewer::DoBufferStructuralChange() { buffer_->DestroyRenderingContext(); }

void TKRTNonVisualViewer::CopyToTexture(TKRTTexture* texture) {
  buffer_->CopyToTexture(texture, 0, 0, width_, height_, 0, 0);
}

void TKRTNonVisualViewer::SetBuffer(const TKRTSceneBuffer& buffer) { buffer_->Assign(&buffer); }

void TKRTNonVisualViewer::SetCamera(TKRTCamera* camera) {
  if (TKRTCamera* old = buffer_->Camera()) RemoveFreeNotification(old);
  buffer_->AttachCamera(camera);
  // Read back from the buffer, since AttachCamera refuses a camera that is in no scene.
  if (TKRTCamera* taken = buffer_->Camera()) FreeNotification(taken);
}

void TKRTNonVisualViewer::SetWidth(int32_t value) {
  // Clamped before the comparison, so setting 0 on a viewer of width 1 changes nothing and keeps
  // the context.
  value = std::max(value, 1);
  if (value == width_) return;
  width_ = value;
  DoBufferStructuralChange();
}

void TKRTNonVisualViewer::SetHeight(int32_t value) {
  value = std::max(value, 1);
  if (value == height_) return;
  height_ = value;
  DoBufferStructuralChange();
}

TKRTMemoryViewer::TKRTMemoryViewer(TComponent* owner) : TKRTNonVisualViewer(owner) {}

void TKRTMemoryViewer::EnsureContext() {
  if (Buffer().HasRenderingContext()) return;
  // The viewport comes first, because the offscreen surface is created at the viewport's size.
  Buffer().SetViewport(0, 0, Width(), Height());
  Buffer().CreateRenderingContext(nullptr, true, bufferCount_);
}

void TKRTMemoryViewer::Render(TKRTBaseSceneObject* baseObject) {
  EnsureContext();
  // Creating the context can fail without an exception; the render is then skipped.
  if (Buffer().RenderingContext() && Buffer().RenderingContext()->IsCreated()) Buffer().Render(baseObject);
}

void TKRTMemoryViewer::RenderToTexture(TKRTTexture* texture, TKRTFBOHandle* frameBuffer,
                                       TKRTBaseSceneObject* baseObject) {
  EnsureContext();
  if (Buffer().RenderingContext() && Buffer().RenderingContext()->IsCreated())
    Buffer().RenderToTexture(texture, frameBuffer, baseObject);
}

void TKRTMemoryViewer::SetBufferCount(int32_t value) {
  value = std::clamp(value, 1, 4);
  if (value == bufferCount_) return;
  bufferCount_ = value;
  // The number of buffers is fixed when the context is created, so the old one is dropped and
  // EnsureContext builds the next with the new count.
  Buffer().DestroyRenderingContext();
}

}  // namespace engine
