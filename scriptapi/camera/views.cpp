// Named views (the camera list's presets) from scripts: made, listed,
// filled from the camera or from given points, read, applied (smoothly
// when the list smooths changes), copied and deleted. A name that names no
// view does nothing and answers the default.
//
// While the camera tracks, moves to or turns to its mark object it is
// busy: saving the current view into a preset, looking from a point and
// applying a view then change nothing.
#include "base/maths/vectorgeometry.h"
#include "scriptapi/camera/routines_internal.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi::cameraapi {

namespace camera_views {
namespace {

bool Busy(const TXCamera& c) { return c.Tracking() || c.MoveToMarkObject() || c.TurnToMarkObject(); }

// The list's view of that name (ASCII case ignored); none.
TXCameraInfo* Named(TXCameraList& list, TScriptStringRef name) {
  const int32_t index = list.IndexOfName(name.str());
  return index >= 0 ? list.CameraInfoAt(index) : nullptr;
}

// body(list, view) when the view exists.
template <class R = void, class F>
R OnView(TScriptStringRef name, F&& body) noexcept {
  TXCameraList* list = BoundCameraList();
  return Act<R>(list ? Named(*list, name) : nullptr, [&](TXCameraInfo& view) { return body(*list, view); });
}

}  // namespace
}  // namespace camera_views

void AddView(TScriptStringRef name) noexcept {
  OnCameraList([&](TXCameraList& l) { l.AddCameraInfo(name.str()); });
}
int32_t ViewCount() noexcept {
  return OnCameraList<int32_t>([](TXCameraList& l) { return l.Count(); });
}
void ViewNameAt(TScriptString* result, int32_t index) noexcept {
  ActText(result, BoundCameraList(), [&](TXCameraList& l) {
    return index >= 0 && index < l.Count() ? l.CameraInfoAt(index)->Name : std::string();
  });
}
bool ViewExists(TScriptStringRef name) noexcept {
  return OnCameraList<bool>([&](TXCameraList& l) { return l.IndexOfName(name.str()) >= 0; });
}
void DeleteView(TScriptStringRef name) noexcept {
  OnCameraList([&](TXCameraList& l) { l.DeleteCameraInfoByName(name.str()); });
}

void SaveViewFromCamera(TScriptStringRef name) noexcept {
  camera_views::OnView(name, [](TXCameraList& l, TXCameraInfo& view) {
    if (TXCamera* camera = l.Camera(); camera && !camera_views::Busy(*camera)) camera->SaveToCameraInfo(&view);
  });
}
void NormalizeViewToElastic(TScriptStringRef name) noexcept {
  camera_views::OnView(name, [](TXCameraList& l, TXCameraInfo& view) {
    if (TXCamera* camera = l.Camera()) camera->NormalizeInfoToElastic(view);
  });
}
void NormalizeViewToFreeRotation(TScriptStringRef name) noexcept {
  camera_views::OnView(name, [](TXCameraList& l, TXCameraInfo& view) {
    if (TXCamera* camera = l.Camera()) camera->NormalizeInfoToFreeRotation(view);
  });
}

// The camera's eye at c looking at t: a glide over the list's smoothing
// time when it smooths changes, else at once.
bool LookFromAt(float tx, float ty, float tz, float cx, float cy, float cz) noexcept {
  return OnCameraList<bool>([&](TXCameraList& l) {
    TXCamera* camera = l.Camera();
    if (!camera || camera_views::Busy(*camera)) return false;
    const TVec3f target{tx, ty, tz}, offset = Vec3fSub({cx, cy, cz}, target);
    if (l.SmoothingChange) {
      camera->MoveEndTarget = target;
      camera->MoveEndEye = offset;
      camera->SetMoveToPosition(true);
    } else {
      if (TKRTBaseSceneObject* targetObject = camera->TargetObject()) targetObject->Position().SetAsAffine(target);
      camera->Position().SetAsAffine(offset);
    }
    return true;
  });
}

// The view filled from the camera, then its target t and its eye c.
bool SaveViewWith(TScriptStringRef name, float tx, float ty, float tz, float cx, float cy, float cz) noexcept {
  return camera_views::OnView<bool>(name, [&](TXCameraList& l, TXCameraInfo& view) {
    if (TXCamera* camera = l.Camera()) camera->SaveToCameraInfo(&view);
    view.TargetX = tx, view.TargetY = ty, view.TargetZ = tz;
    view.PosX = cx - tx, view.PosY = cy - ty, view.PosZ = cz - tz;
    return true;
  });
}
bool ReadView(TScriptStringRef name, float* tx, float* ty, float* tz, float* cx, float* cy, float* cz) noexcept {
  return camera_views::OnView<bool>(name, [&](TXCameraList&, TXCameraInfo& view) {
    *tx = view.TargetX, *ty = view.TargetY, *tz = view.TargetZ;
    *cx = view.TargetX + view.PosX, *cy = view.TargetY + view.PosY, *cz = view.TargetZ + view.PosZ;
    return true;
  });
}

void ApplyView(TScriptStringRef name) noexcept {
  camera_views::OnView(name, [](TXCameraList& l, TXCameraInfo& view) {
    if (TXCamera* camera = l.Camera(); !camera || !camera_views::Busy(*camera)) l.ApplyCameraInfo(&view);
  });
}
// from's values into name's view, which keeps its own name.
void CopyView(TScriptStringRef name, TScriptStringRef from) noexcept {
  camera_views::OnView(name, [&](TXCameraList& l, TXCameraInfo& view) {
    if (TXCameraInfo* source = camera_views::Named(l, from)) TXCameraList::CopyCameraInfo(source, &view);
  });
}

// Milliseconds; a time that is not above 0 is ignored.
void SetSmoothingTime(float milliseconds) noexcept {
  OnCameraList([&](TXCameraList& l) {
    if (milliseconds > 0) l.SmoothingTime = milliseconds;
  });
}

float ViewDepthOfView(TScriptStringRef name) noexcept {
  return camera_views::OnView<float>(name, [](TXCameraList&, TXCameraInfo& view) { return view.DepthOfView; });
}
void SetViewDepthOfView(TScriptStringRef name, float depth) noexcept {
  camera_views::OnView(name, [&](TXCameraList&, TXCameraInfo& view) { view.DepthOfView = depth; });
}

}  // namespace engine::scriptapi::cameraapi
