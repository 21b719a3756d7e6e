// The scene and the scene buffer, as far as the object tree, its rendering
// traversal and the effects rely on them: the two roots, the light slots,
// change notification with HoldChanges/ReleaseChanges, the per-frame
// progress for the cadencer, and the buffer's state cache, deferred lists
// and end-of-scene effect list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/persistent.h"
#include "base/typedlists.h"
#include "render/state_cache.h"
#include "scene/cadencer.h"
#include "scene/sceneobject.h"

namespace engine {

class TKRTObjectEffect;

class TKRTScene : public TKRTCadencedScene {
public:
  ENGINE_CLASS(TKRTScene)
  static constexpr int LightSlotCount = 8;

  explicit TKRTScene(TComponent* owner = nullptr);
  ~TKRTScene() override;

  // Passes the change on (OnChange) unless changes are held or redraws are
  // suspended.
  void NotifyChange(TObject* sender) override;
  void HoldChanges() { ++updateCount_; }
  // When the outermost hold ends, one NotifyChange(self).
  void ReleaseChanges();
  // Advances both roots (ProgressFrame).
  void Progress(double deltaTime, double newTime) override;

  TKRTSceneRootObject& ObjectRoot() const { return *objectRoot_; }
  TKRTSceneRootObject& CameraRoot() const { return *cameraRoot_; }

  // A light takes the first free slot (nothing when all are taken or it is
  // listed already); unregistering frees its slot.
  void RegisterLight(TKRTBaseSceneObject* light);
  void UnregisterLight(TKRTBaseSceneObject* light);
  TKRTBaseSceneObject* Light(int slot) const { return lights_.at(size_t(slot)); }

  // The buffer rendering now; set by the buffer around a render.
  TKRTSceneBuffer* CurrentBuffer = nullptr;  // not owned
  TKRTObjectsSorting ObjectsSorting = TKRTObjectsSorting::osRenderBlendedLast;
  TKRTVisibilityCulling VisibilityCulling = TKRTVisibilityCulling::vcNone;
  int32_t RedrawSuspendCount = 0;
  TNotifyEvent OnChange;

private:
  std::unique_ptr<TKRTSceneRootObject> objectRoot_, cameraRoot_;
  std::array<TKRTBaseSceneObject*, LightSlotCount> lights_{};  // not owned
  int32_t updateCount_ = 0;
};

class TKRTSceneBuffer : public TObject {
public:
  ENGINE_CLASS(TKRTSceneBuffer)
  TKRTStateCache StateCache;
  // Effects queued during a render to be drawn after the tree; not owning.
  std::vector<TKRTObjectEffect*> EndOfSceneEffects;
  // Assigned by the owner of the deferred pass; not owned.
  TPersistentObjectList* DeferredObjList = nullptr;
  TSingleList* DeferredDistList = nullptr;
  bool DepthTest = true;
  // The camera whose scene is shown; not owned.
  TKRTBaseSceneObject* Camera = nullptr;

  // Queues obj with its distance key unless both lists are assigned and obj
  // is listed already (or a list is missing).
  void AddDeferred(TKRTBaseSceneObject* obj, float distance);
};

}  // namespace engine
