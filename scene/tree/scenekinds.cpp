/*
 * Draws scene objects with OpenGL and keeps their material, callback and master links valid as
 * objects change or go away. RenderContent is the way in: the custom object binds its material
 * around DrawSelf, which picks immediate drawing or a display list, while the other kinds hand
 * over to the base RenderContent after setting matrices or redirecting to another object. The GL
 * matrix stack, the buffer's model-view stack and the flags in the render context are shared by
 * the whole traversal, so code that changes them here puts them back, also when an exception
 * passes through. Setters compare first and signal a change only when the value differs, apart
 * from those that merely swap a link or a style.
 */
#include "scene/tree/scenekinds.h"

#include <algorithm>

#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/images/texcoord_mapping.h"
#include "scene/tree/behaviours.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTCustomSceneObject

TKRTCustomSceneObject::TKRTCustomSceneObject(TComponent* owner) : TKRTBaseSceneObject(owner) {
  material_ = std::make_unique<TKRTMaterial>(this);
  // A new texture mapping changes what the display list holds.
  material_->OnOwnerTexMappingChange = [this](TObject*) { MarkStructureChanged(); };
}

TKRTCustomSceneObject::~TKRTCustomSceneObject() {
  // The scene holds a plain pointer to the object drawn last, which would dangle once this object
  // is gone.
  if (Scene() && Scene()->CurrentObject == this) Scene()->CurrentObject = nullptr;
  // The handler captures this, and the material outlives the destructor body because members are
  // destroyed after it. Dropping the handler keeps a late texture event from reaching a
  // half-destroyed object.
  material_->OnOwnerTexMappingChange = nullptr;
}

void TKRTCustomSceneObject::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTCustomSceneObject*>(source)) {
    if (other != this) {
      material_->Assign(other->material_.get());
      Hint = other->Hint;
    }
  }
  // Runs for every source, so a source of another kind still reaches the base class with material
  // and Hint left as they were.
  TKRTBaseSceneObject::Assign(source);
}

void TKRTCustomSceneObject::ReleaseGLResources() {
  TKRTBaseSceneObject::ReleaseGLResources();
  material_->FreeTextureHandle();
}

bool TKRTCustomSceneObject::HasBlending() const { return material_->IsBlended(); }

// A list handle of 0 means there is nothing to call, and the object is then not drawn in this
// pass.
void TKRTCustomSceneObject::DrawSelf(TRenderContextInfo& ctx) {
  if (HasStyle(TKRTObjectStyle::osDirectDraw) || ctx.IgnoreDisplayLists)
    DrawGeometry(ctx);
  else if (const GLuint list = ObtainDisplayList(ctx))
    glCallList(list);
}

void TKRTCustomSceneObject::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    if (Scene()) Scene()->CurrentObject = this;
    if (ctx.IgnoreMaterials) {
      DrawSelf(ctx);
    } else {
      // Each bind is matched by UnbindAfterRender calls repeated until one returns false. With two
      // extra passes the geometry is drawn three times: once here and twice in the loop.
      material_->BindForRender(ctx);
      DrawSelf(ctx);
      // A multi-pass material asks for the geometry again.
      while (material_->UnbindAfterRender(ctx)) DrawSelf(ctx);
    }
  }
  if (renderChildren) RenderChildRange(0, GetChildCount() - 1, ctx);
}

// ---------------------------------------------------------------------------
// TKRTSceneObject

void TKRTSceneObject::SetMaterial(const TKRTMaterial& material) {
  Material().Assign(&material);
  NotifyChange(this);
}

// ---------------------------------------------------------------------------
// TKRTCameraInvariantObject

void TKRTCameraInvariantObject::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTCameraInvariantObject*>(source))
    camInvarianceMode_ = other->camInvarianceMode_;
  TKRTCustomSceneObject::Assign(source);
}

void TKRTCameraInvariantObject::SetCamInvarianceMode(TKRTCameraInvarianceMode value) {
  if (value == camInvarianceMode_) return;
  camInvarianceMode_ = value;
  NotifyChange(this);
}

// Replaces the current matrix instead of adding to it, so parent transforms do not affect the
// object. Without a scene buffer there is no view matrix to start from, and drawing falls back to
// the ordinary path.
void TKRTCameraInvariantObject::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTSceneBuffer* buffer = Scene() ? Scene()->CurrentBuffer : nullptr;
  if (camInvarianceMode_ == TKRTCameraInvarianceMode::cimNone || !buffer) {
    TKRTImmaterialSceneObject::RenderContent(ctx, renderSelf, renderChildren);
    return;
  }
  glPushMatrix();
  if (camInvarianceMode_ == TKRTCameraInvarianceMode::cimPosition) {
    glLoadMatrixf(buffer->ModelViewMatrix.data());
    // Cancels the translation of the view but keeps its rotation. With an unrotated camera at (5,
    // 0, 0) the view moves points by -5 in x and this moves them back by 5, so the local origin
    // lands on the eye.
    glTranslatef(ctx.CameraPosition.x, ctx.CameraPosition.y, ctx.CameraPosition.z);
  } else {
    glLoadIdentity();
    // Starting from identity leaves the camera out altogether. Y and z are flipped, so (0, 1, 2)
    // becomes (0, -1, -2), in front of an eye that looks down negative z.
    glScalef(1, -1, -1);
  }
  glMultMatrixf(LocalMatrixRef().data());
  TMat4f modelView;
  // Reads the combined matrix back from GL so that the buffer's own stack agrees with it while the
  // object and its children draw.
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  buffer->PushModelViewMatrix(modelView);
  try {
    TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren && GetChildCount() > 0);
  } catch (...) {
    buffer->PopModelViewMatrix();
    glPopMatrix();
    throw;
  }
  buffer->PopModelViewMatrix();
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// TKRTDirectOpenGL

TKRTDirectOpenGL::TKRTDirectOpenGL(TComponent* owner) : TKRTImmaterialSceneObject(owner) {
  // Matches the initial useBuildList_ of false; SetUseBuildList keeps the style and the flag
  // opposite to each other from here on.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding));
}

void TKRTDirectOpenGL::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTDirectOpenGL*>(source)) {
    // Goes through the setter because the direct-draw style has to follow the flag.
    SetUseBuildList(other->useBuildList_);
    OnRender = other->OnRender;
    OnProgress = other->OnProgress;
    blend_ = other->blend_;
  }
  TKRTCustomSceneObject::Assign(source);
}

void TKRTDirectOpenGL::DrawGeometry(TRenderContextInfo& ctx) {
  if (!OnRender) return;
  SetTexCoordModeMain();
  OnRender(this, ctx);
}

void TKRTDirectOpenGL::SetUseBuildList(bool value) {
  if (value == useBuildList_) return;
  useBuildList_ = value;
  if (value)
    ExcludeStyle(int(TKRTObjectStyle::osDirectDraw));
  else
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

void TKRTDirectOpenGL::SetBlend(bool value) {
  if (value == blend_) return;
  blend_ = value;
  MarkStructureChanged();
}

// ---------------------------------------------------------------------------
// TKRTRenderPoint

TKRTRenderPoint::TKRTRenderPoint(TComponent* owner) : TKRTImmaterialSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding));
}

TKRTRenderPoint::~TKRTRenderPoint() { Clear(); }

void TKRTRenderPoint::DrawGeometry(TRenderContextInfo& ctx) {
  // A callback may unregister itself: index, not iterators.
  for (size_t i = 0; i < callbacks_.size(); ++i)
    if (callbacks_[i].Render) callbacks_[i].Render(this, ctx);
}

// Duplicates are not merged: the same registrant and tag added twice draws twice and takes two
// UnregisterCallback calls to remove.
void TKRTRenderPoint::RegisterCallback(const void* registrant, TDirectRenderEvent renderEvent, TNotifyEvent freeEvent,
                                       int32_t tag) {
  callbacks_.push_back({registrant, tag, std::move(renderEvent), std::move(freeEvent)});
}

void TKRTRenderPoint::UnregisterCallback(const void* registrant, int32_t tag) {
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [&](const Callback& c) { return c.Registrant == registrant && c.Tag == tag; });
  if (it != callbacks_.end()) callbacks_.erase(it);
}

void TKRTRenderPoint::Clear() {
  while (!callbacks_.empty()) {
    // Held as a copy because the event may erase its own entry while it is still running.
    TNotifyEvent onFree = callbacks_.back().Free;
    if (onFree) onFree(this);
    // The free event may have unregistered the pair itself.
    if (!callbacks_.empty()) callbacks_.pop_back();
  }
}

// ---------------------------------------------------------------------------
// TKRTProxyObject

TKRTProxyObject::TKRTProxyObject(TComponent* owner) : TKRTBaseSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding));
}

// Withdraws the free notification from a master that may outlive the proxy.
TKRTProxyObject::~TKRTProxyObject() { SetMasterObject(nullptr); }

void TKRTProxyObject::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTProxyObject*>(source)) SetMasterObject(other->masterObject_);
  TKRTBaseSceneObject::Assign(source);
}

void TKRTProxyObject::Notification(TComponent* component, TOperation operation) {
  // Only the pointer is cleared, since the master is already being removed and its notification
  // needs no withdrawal.
  if (operation == TOperation::opRemove && component == masterObject_) masterObject_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TKRTProxyObject::SetMasterObject(TKRTBaseSceneObject* object) {
  if (object == masterObject_) return;
  if (masterObject_) RemoveFreeNotification(masterObject_);
  masterObject_ = object;
  if (masterObject_) FreeNotification(masterObject_);
}

void TKRTProxyObject::SetProxyOptions(TKRTProxyObjectOptions value) {
  if (value == proxyOptions_) return;
  proxyOptions_ = value;
  MarkStructureChanged();
}

void TKRTProxyObject::GetHalfExtentsUnscaled(TVector4f& out) const {
  if (masterObject_)
    masterObject_->GetHalfExtentsUnscaled(out);
  else
    TKRTBaseSceneObject::GetHalfExtentsUnscaled(out);
}

bool TKRTProxyObject::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                   TVector4f* normal) {
  if (!masterObject_) return false;
  TVector4f local, start, vector;
  // Local coordinates are the bridge between the two places: a point at (1, 0, 0) in the proxy's
  // space is taken as (1, 0, 0) in the master's, whatever the position of either.
  AbsoluteToLocal(rayStart, local);
  masterObject_->LocalToAbsolute(local, start);
  AbsoluteToLocal(rayVector, local);
  masterObject_->LocalToAbsolute(local, vector);
  // The two transforms may scale the direction, so its length is restored to 1 before the test; w
  // of 0 marks it as a direction, which translation must not move.
  vector = Vec4fNormalizeXYZ(vector);
  vector.w = 0;
  TVector4f hit{}, hitNormal{};
  if (!masterObject_->IntersectRay(start, vector, &hit, &hitNormal)) return false;
  // Both outputs are optional, and on a miss neither is written.
  if (point) {
    masterObject_->AbsoluteToLocal(hit, local);
    LocalToAbsolute(local, *point);
  }
  if (normal) {
    masterObject_->AbsoluteToLocal(hitNormal, local);
    LocalToAbsolute(local, *normal);
  }
  return true;
}

void TKRTProxyObject::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // If the proxy is a child of its own master, drawing the master reaches the proxy, which draws
  // the master again and meets itself there. The guard stops that second visit, leaving one extra
  // copy instead of endless recursion.
  if (RenderingGuard) return;  // reached again through the master
  RenderingGuard = true;
  // The destructor lowers the guard on every way out, exceptions included; otherwise the proxy
  // would stay invisible afterwards.
  struct Guard {
    TKRTProxyObject* p;
    ~Guard() {
      p->RenderingGuard = false;
      p->ClearStructureChanged();
    }
  } guard{this};
  TKRTBaseSceneObject* master = masterObject_;
  const bool drawEffects = master && HasProxyOption(TKRTProxyObjectOption::pooEffects) && master->HasEffects();
  if (master && HasProxyOption(TKRTProxyObjectOption::pooObjects)) {
    const bool savedProxy = ctx.ProxyRendering;
    ctx.ProxyRendering = true;
    // The master's transform applies to the master alone, not to the
    // proxy's own children drawn after it.
    glPushMatrix();
    // Multiplies in only the master's matrix relative to its parent, on top of the proxy's own
    // place. With options 7 all three bits are set; with 3 this bit is off and the master draws
    // exactly at the proxy.
    if (HasProxyOption(TKRTProxyObjectOption::pooTransformation)) glMultMatrixf(master->LocalMatrixRef().data());
    try {
      // The master's children follow the master's own child count, not renderChildren, which
      // concerns the proxy's children alone.
      master->RenderContent(ctx, renderSelf, master->GetChildCount() > 0);
    } catch (...) {
      glPopMatrix();
      ctx.ProxyRendering = savedProxy;
      throw;
    }
    glPopMatrix();
    ctx.ProxyRendering = savedProxy;
  }
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
  // Depends on the effects option alone, so effects are rendered even when the option for drawing
  // the master is off.
  if (drawEffects) master->GetEffects().RenderPostAll(Scene() ? Scene()->CurrentBuffer : nullptr, ctx);
}

}  // namespace engine
