/*
 * Owns the two object roots of a scene, filters its change notifications, and keeps the light
 * slots and the buffer's deferred queue. A change reaches OnChange while neither a hold nor a
 * redraw suspension is active; the outermost release then sends one notification for the whole
 * group.
 */
#include "scene/scene.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------
// TKRTScene

TKRTScene::TKRTScene(TComponent* owner) : TKRTCadencedScene(owner) {
  InstallRenderContextReader();
  objectRoot_ = std::make_unique<TKRTSceneRootObject>();
  objectRoot_->Name = "ObjectRoot";
  objectRoot_->SetScene(this);
  cameraRoot_ = std::make_unique<TKRTSceneRootObject>();
  cameraRoot_->Name = "CameraRoot";
  cameraRoot_->SetScene(this);
}

TKRTScene::~TKRTScene() {
  ++updateCount_;  // nobody listens while the tree goes
  objectRoot_.reset();
  cameraRoot_.reset();
}

void TKRTScene::NotifyChange(TObject* sender) {
  if (updateCount_ > 0 || RedrawSuspendCount > 0) return;
  if (OnChange) OnChange(sender);
}

void TKRTScene::ReleaseChanges() {
  // A release without a hold does nothing, so the count cannot go negative here. After two holds
  // the first release goes from 2 to 1 silently, and the second reaches 0 and notifies.
  if (updateCount_ > 0 && --updateCount_ == 0) NotifyChange(this);
}

void TKRTScene::Progress(double deltaTime, double newTime) {
  const TKRTProgressTimes times{deltaTime, newTime};
  objectRoot_->ProgressFrame(times);
  cameraRoot_->ProgressFrame(times);
}

void TKRTScene::RegisterLight(TKRTBaseSceneObject* light) {
  if (!light || std::find(lights_.begin(), lights_.end(), light) != lights_.end()) return;
  auto free = std::find(lights_.begin(), lights_.end(), nullptr);
  if (free != lights_.end()) *free = light;
}

void TKRTScene::UnregisterLight(TKRTBaseSceneObject* light) {
  for (auto& slot : lights_)
    if (slot == light) slot = nullptr;
}

// ---------------------------------------------------------------------------
// TKRTSceneBuffer

void TKRTSceneBuffer::AddDeferred(TKRTBaseSceneObject* obj, float distance) {
  // Both lists grow together, so entry i of one belongs to entry i of the other. An object queued
  // twice keeps its first distance.
  if (!DeferredObjList || !DeferredDistList || DeferredObjList->IndexOf(obj) >= 0) return;
  DeferredObjList->Add(obj);
  DeferredDistList->AppendValue(distance);
}

}  // namespace engine
