// The general-purpose kinds of scene object every other one derives from.
//
//   TKRTCustomSceneObject      an owned material bound around the drawing
//   TKRTImmaterialSceneObject  draws without applying a material
//   TKRTSceneObject            the same, publishing Material for subclasses
//   TKRTCameraInvariantObject  centred on the camera, or fixed in eye space
//   TKRTDirectOpenGL           draws through its OnRender event
//   TKRTRenderPoint            a place in the tree where registrants draw
//   TKRTProxyObject            draws another object (its master) in its place
//
// The scene roots (TKRTSceneRootObject) are in scene/tree/sceneobject.h, lights
// in scene/tree/lights.h and cameras in scene/tree/camera.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "render/materials/material.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTCustomSceneObject

class TKRTCustomSceneObject : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTCustomSceneObject)
  explicit TKRTCustomSceneObject(TComponent* owner = nullptr);
  ~TKRTCustomSceneObject() override;

  // From another custom object: the material assigned, Hint copied; then
  // the base Assign.
  void Assign(const TPersistent* source) override;
  void ReleaseGLResources() override;
  bool HasBlending() const override;
  // Binds the material around the geometry (repeated for every extra pass
  // the material asks for); with ctx.IgnoreMaterials draws once, unbound.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  TKRTMaterial& Material() const { return *material_; }
  std::string Hint;

 protected:
  // Draws the geometry once: directly or through the display list.
  void DrawSelf(TRenderContextInfo& ctx);

 private:
  std::unique_ptr<TKRTMaterial> material_;  // owned
};

// ---------------------------------------------------------------------------
// TKRTImmaterialSceneObject / TKRTSceneObject

// Draws as the base scene object: no material is applied.
class TKRTImmaterialSceneObject : public TKRTCustomSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTImmaterialSceneObject)
  using TKRTCustomSceneObject::TKRTCustomSceneObject;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override {
    TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
  }
};

// Publishes Material; binding it is up to the subclass's drawing.
class TKRTSceneObject : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSceneObject)
  using TKRTImmaterialSceneObject::TKRTImmaterialSceneObject;
  // The given material assigned into the own one, then NotifyChange.
  void SetMaterial(const TKRTMaterial& material);
};

// ---------------------------------------------------------------------------
// TKRTCameraInvariantObject

enum class TKRTCameraInvarianceMode : uint8_t { cimNone, cimPosition, cimOrientation };
ENGINE_ENUM_NAMES(TKRTCameraInvarianceMode, 3, "cimNone", "cimPosition", "cimOrientation")

class TKRTCameraInvariantObject : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTCameraInvariantObject)
  using TKRTImmaterialSceneObject::TKRTImmaterialSceneObject;
  void Assign(const TPersistent* source) override;
  // cimPosition: drawn centred on the camera (the camera's view, then a
  // translation to the camera position); cimOrientation: a fixed
  // orientation in eye space. The local matrix applies on top.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  TKRTCameraInvarianceMode CamInvarianceMode() const { return camInvarianceMode_; }
  // NotifyChange on a change.
  void SetCamInvarianceMode(TKRTCameraInvarianceMode value);

 private:
  TKRTCameraInvarianceMode camInvarianceMode_ = TKRTCameraInvarianceMode::cimNone;
};

// ---------------------------------------------------------------------------
// TKRTDirectOpenGL

class TKRTDirectOpenGL : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTDirectOpenGL)
  explicit TKRTDirectOpenGL(TComponent* owner = nullptr);
  void Assign(const TPersistent* source) override;
  // OnRender with plain texture-coordinate routing; nothing without it.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  bool HasBlending() const override { return blend_; }

  bool UseBuildList() const { return useBuildList_; }
  // True: OnRender is compiled into the display list and replayed until
  // the structure changes; False: OnRender runs every frame.
  void SetUseBuildList(bool value);
  bool Blend() const { return blend_; }
  // MarkStructureChanged on a change.
  void SetBlend(bool value);

  TDirectRenderEvent OnRender;

 private:
  bool useBuildList_ = false;
  bool blend_ = false;
};

// ---------------------------------------------------------------------------
// TKRTRenderPoint

// A point in the tree where other components draw: each registered render
// event runs, in registration order, when the point is drawn. Registrants
// are told through their free event when the point goes first.
class TKRTRenderPoint : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTRenderPoint)
  explicit TKRTRenderPoint(TComponent* owner = nullptr);
  ~TKRTRenderPoint() override;
  void DrawGeometry(TRenderContextInfo& ctx) override;

  // A registration is known by its registrant and a tag of the
  // registrant's choosing (one registrant may register several events).
  void RegisterCallback(const void* registrant, TDirectRenderEvent renderEvent, TNotifyEvent freeEvent,
                        int32_t tag = 0);
  // Removes the first registration of (registrant, tag); unknown ones are
  // ignored.
  void UnregisterCallback(const void* registrant, int32_t tag = 0);
  // From the last registration to the first: its free event, then removal.
  void Clear();
  int CallbackCount() const { return int(callbacks_.size()); }

 private:
  struct Callback {
    const void* Registrant;
    int32_t Tag;
    TDirectRenderEvent Render;
    TNotifyEvent Free;
  };
  std::vector<Callback> callbacks_;
};

// ---------------------------------------------------------------------------
// TKRTProxyObject

enum class TKRTProxyObjectOption : uint8_t { pooEffects, pooObjects, pooTransformation };
ENGINE_ENUM_NAMES(TKRTProxyObjectOption, 3, "pooEffects", "pooObjects", "pooTransformation")
using TKRTProxyObjectOptions = uint8_t;  // bit i = option i
constexpr TKRTProxyObjectOptions ProxyOptionBit(TKRTProxyObjectOption o) {
  return TKRTProxyObjectOptions(1u << unsigned(o));
}
inline constexpr TKRTProxyObjectOptions AllProxyOptions = 7;

// Draws its master at its own place; the master is not copied, so a change
// of the master shows at once.
class TKRTProxyObject : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTProxyObject)
  explicit TKRTProxyObject(TComponent* owner = nullptr);
  ~TKRTProxyObject() override;

  void Assign(const TPersistent* source) override;
  // A freed master is cleared.
  void Notification(TComponent* component, TOperation operation) override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  // The ray carried into the master's place, tested there, and the hit
  // carried back.
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;
  // The master (once, even when it reaches this proxy again), the own
  // children, then the master's post-render effects.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  TKRTBaseSceneObject* MasterObject() const { return masterObject_; }
  // Moves the free notification; no change notification.
  void SetMasterObject(TKRTBaseSceneObject* object);
  TKRTProxyObjectOptions ProxyOptions() const { return proxyOptions_; }
  bool HasProxyOption(TKRTProxyObjectOption o) const { return proxyOptions_ & ProxyOptionBit(o); }
  // MarkStructureChanged on a change.
  void SetProxyOptions(TKRTProxyObjectOptions value);

  bool RenderingGuard = false;

 private:
  TKRTBaseSceneObject* masterObject_ = nullptr;  // not owned; free-notified
  TKRTProxyObjectOptions proxyOptions_ = AllProxyOptions;
};

}  // namespace engine
