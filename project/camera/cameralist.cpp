// The camera list: the main camera's owner, its presets and how a preset is
// applied.
//
// Sections: creation | presets | applying a preset | registration

#include "project/camera/cameralist.h"

#include "base/classes/classes.h"
#include "scene/sceneclasses.h"

namespace engine {

// ---------------------------------------------------------------------------
// Creation

TXCameraList::TXCameraList(TComponent* owner) : TKRTBaseSceneObject(owner) {
  Position().SetPoint(0, 0, 0);
  mainCamera_ = CreateChild<TXCamera>();
  // The list is what the camera looks at, so moving the list's Position() moves the view's target,
  // and ApplyCameraInfo relies on this.
  mainCamera_->SetTargetObject(this);
  // The back pointer gives the camera its SmoothingTime; SmoothMoveStep ends a move at once
  // without it.
  mainCamera_->cameraList_ = this;
  // Has Notification called if the camera is destroyed before the list, so that mainCamera_ never
  // dangles.
  FreeNotification(mainCamera_);
  InitCameraInfo(&current_);
  InitCameraInfo(&previous_);
}

TXCameraList::~TXCameraList() {
  Clear();
  // The camera may outlive this body as a child, so it must not keep a pointer to a list being
  // destroyed.
  if (mainCamera_) mainCamera_->cameraList_ = nullptr;
}

void TXCameraList::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == mainCamera_) mainCamera_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

TKRTCamera* TXCameraList::MainCamera() const { return mainCamera_; }

void TXCameraList::SetProject(TXProject* project, std::unique_ptr<IXCameraHost> host) {
  project_ = project;
  // The former host is destroyed here; without a project the new one is not kept either.
  host_ = project ? std::move(host) : nullptr;
}

void TXCameraList::SetMapSize(int32_t width, int32_t height) {
  mapW_ = width;
  mapH_ = height;
}

// The smoothing settings, the project and its host stay as they are.
void TXCameraList::Reset() {
  Clear();
  if (mainCamera_) mainCamera_->ResetView();
  mapW_ = mapH_ = 1;
  Position().SetPoint(0, 0, 0);
  InitCameraInfo(&current_);
  InitCameraInfo(&previous_);
}

// ---------------------------------------------------------------------------
// Presets

bool TXCameraList::InitCameraInfo(TXCameraInfo* info) {
  if (!info) return false;
  *info = TXCameraInfo{};
  return true;
}

void TXCameraList::Clear() {
  while (!items_.empty()) items_.pop_back();
}

int32_t TXCameraList::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name, name)) return int32_t(i);
  return -1;
}

int32_t TXCameraList::AddCameraInfo(const std::string& name) {
  if (IndexOfName(name) >= 0) return -1;
  // Each record has its own allocation, so pointers to presets stay valid while the vector grows,
  // until that preset is deleted.
  auto info = std::make_unique<TXCameraInfo>();
  info->Name = CameraNameCut(name);
  items_.push_back(std::move(info));
  return Count() - 1;
}

bool TXCameraList::DeleteCameraInfo(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  // Later presets move down by one: after deleting index 1, the former 2 is 1.
  items_.erase(items_.begin() + index);
  return true;
}

bool TXCameraList::DeleteCameraInfoByName(const std::string& name) {
  const int32_t index = IndexOfName(name);
  return index >= 0 && DeleteCameraInfo(index);
}

TXCameraInfo* TXCameraList::FindCameraInfo(const std::string& name) {
  const int32_t index = IndexOfName(name);
  return index >= 0 ? items_[size_t(index)].get() : &current_;
}

TXCameraInfo* TXCameraList::CameraInfoAt(int32_t index) {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : &current_;
}

int32_t TXCameraList::CopyCameraInfo(const TXCameraInfo* source, TXCameraInfo* destination) {
  if (!source || !destination) return 0;
  if (source == destination) return 1;
  // The whole record is assigned, so the name is set aside first and put back afterwards.
  std::string name = std::move(destination->Name);
  *destination = *source;
  destination->Name = std::move(name);
  return 1;
}

// ---------------------------------------------------------------------------
// Applying a preset

bool TXCameraList::ApplyCameraInfoByName(const std::string& name) {
  // An unknown name changes nothing here, unlike FindCameraInfo, which falls back to the current
  // preset.
  const int32_t index = IndexOfName(name);
  return index >= 0 && ApplyCameraInfo(items_[size_t(index)].get());
}

bool TXCameraList::ApplyCameraInfo(const TXCameraInfo* info) {
  if (!info) return false;
  TXCamera* camera = mainCamera_;
  // A copy: the record may be the current preset itself.
  const TXCameraInfo record = *info;
  // Must precede the overwrite of current_. Applying PreviousInfo() thus swaps the two held
  // presets, apart from current_'s name, which CopyCameraInfo keeps.
  previous_ = current_;
  CopyCameraInfo(&record, &current_);
  if (!camera) return true;

  // The starting view is read before LoadFromCameraInfo, as a glide needs it back.
  const TVec3f startTarget = Position().GetAsAffine();
  const TVector4f startWorld = camera->AbsolutePosition();
  const float focalLength = camera->FocalLength();
  camera->LoadFromCameraInfo(&record);
  const TVec3f endTarget{record.TargetX, record.TargetY, record.TargetZ};
  const TVec3f endEye{record.PosX, record.PosY, record.PosZ};
  if (SmoothingChange) {
    // The camera goes back to where it was and glides to the preset.
    camera->SetFocalLength(focalLength);
    // The list goes first: it is the camera's parent, so moving it later would carry the camera
    // off startWorld.
    Position().SetAsAffine(startTarget);
    camera->SetAbsolutePosition(startWorld);
    camera->target_ = startTarget;
    camera->eye_ = camera->Position().GetAsAffine();
    // SetMoveToPosition(true) would switch the mark modes off, so no glide starts while one is on.
    if (!camera->Tracking() && !camera->MoveToMarkObject() && !camera->TurnToMarkObject()) {
      camera->MoveEndTarget = endTarget;
      camera->MoveEndEye = endEye;
      // Needs both end points set, since it computes the end lens from them and may clip them.
      camera->SetMoveToPosition(true);
      // Set after the call, which filled EndFocalLength from the height band; the glide must end
      // on the preset's own value.
      camera->EndFocalLength = record.FocalLength;
    }
  } else {
    // A jump: a running glide stops where the preset is.
    camera->MoveEndTarget = endTarget;
    camera->MoveEndEye = endEye;
    // In free rotation mode this also refits MaxHeight and ElasticCameraDist to target_, even when
    // no glide was running.
    camera->SetMoveToPosition(false);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterCameraListClass() { RegisterSceneObjectClass<TXCameraList>(); }

}  // namespace engine
