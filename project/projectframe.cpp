// The project's frame steps, the routing of the view's input and the
// ground under the mouse.
//
// Sections:
//   frame steps (begin, frame step with the deferred requests, end)
//   input routing
//   ground and rays
//
// Frames: the frame clock calls the begin step, advances the scene and its
// subscribers, then the frame step and the end step. The frame step turns
// a moving camera into a synthetic mouse move (the ground under a still
// mouse changes), ticks the manager of the mode, the ambient sound and the
// sound output, keeps the cursor, and serves at most one deferred request.
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "base/files/log.h"
#include "environment/rendertree.h"
#include "objects/world/worldobject.h"
#include "platform/desktop.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// Shorter vectors have no direction to speak of.
constexpr float kNoLength = 1e-20f;

TVec3f Mirrored(const TVec3f& v) { return {v.x, v.y, -v.z}; }

float Length(const TVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TVec3f Scaled(const TVec3f& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

TVec3f Sum(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

TVec3f Difference(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

// ---------------------------------------------------------------------------
// Frame steps

void TXProject::CadencerProgressBegin(TObject*, double deltaTime, double newTime) {
  DeltaTime = deltaTime;
  NewTime = newTime;
  recordManager_->AdvanceClock({DeltaTime, NewTime});
}

void TXProject::CadencerProgress(TObject* sender, double, double) {
  // 1. The times for the sound step; the previous mouse position.
  const TKRTProgressTimes times{DeltaTime, NewTime};
  prevMouseX_ = lastMouseX_;
  prevMouseY_ = lastMouseY_;

  // 2. A moving camera changes the ground under a still mouse.
  TKRTCamera* camera = Camera();
  const TVector4f cameraPosition = camera ? camera->AbsolutePosition() : prevCameraPosition_;
  if (InvokeMouseMove || std::memcmp(&cameraPosition, &prevCameraPosition_, sizeof cameraPosition) != 0) {
    InvokeMouseMove = true;
    MouseMove(sender, shiftState_, lastMouseX_, lastMouseY_);
  }
  prevCameraPosition_ = cameraPosition;

  // 3-4. The cursor hides while the mouse steers the camera; the manager
  // of the mode does the frame's work.
  auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer());
  const bool navigating = IsMouseNavigationMode();
  if (navigating && cursor) cursor->SetCursorVisible(false);
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->FrameStep();
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->FrameStep();

  // 5-7. Ambient sound and sound output. (The water shader's clock joins
  // when the map owns a water manager.)
  map_->AmbientSound().Advance(DeltaTime);
  soundManager_->ProgressSound(times);

  // 8. Mouse navigation keeps the cursor where the press left it.
  if (IsMouseNavigationMode())
    platform::WarpMouseGlobal(downScreenX_, downScreenY_);
  else if (cursor)
    cursor->SetCursorVisible(true);

  // 9. At most one deferred request: close before load before generation.
  if (NeededClose) {
    NeededClose = false;
    if (platform::TPlatformWindow* form = viewer_->Form()) form->Close();
  } else if (NeededMap) {
    // A copy: the load clears the request's name while it still reads it.
    const std::string fileName = NeededMapFileName;
    // A damaged file is reported and the program goes on: a load asked for
    // by a script or a key never ends the frames.
    try {
      LoadGameMapFile(fileName, "", false);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      LogError(what.rfind("The map file ", 0) == 0 ? what : "The map file " + fileName + " is not loaded: " + what);
    }
  } else if (NeededGenMap) {
    GenerateNeededMap();
  }

  // 10.
  mouseMoved_ = false;
}

void TXProject::CadencerProgressEnd(TObject*, double, double) { recordManager_->ProcessFrame({DeltaTime, NewTime}); }

// ---------------------------------------------------------------------------
// Input routing

void TXProject::MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) {
  shiftState_ = shift;
  prevMouseX_ = lastMouseX_;
  prevMouseY_ = lastMouseY_;
  UpdateMouseGround(x, y);
  InvokeMouseMove = false;
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->MouseEvent(sender, shift, x, y);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->MouseMove(sender, shift, x, y);
  cutGroundCopy_ = cutGround_;
  if (!IsMouseNavigationMode())
    if (auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer())) cursor->SetCursorPosition(x, y);
}

void TXProject::MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                          int32_t y) {
  platform::GlobalMousePosition(downScreenX_, downScreenY_);
  shiftState_ = shift;
  mouseDownX_ = x;
  mouseDownY_ = y;
  UpdateMouseGround(x, y);
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->MouseDown(sender, button, shift, x, y);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->MouseDown(sender, button, shift, x, y);
  WasMouseDown = true;
  WasMouseUp = false;
  cutGroundCopy_ = cutGround_;
  if (auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer())) cursor->SetCursorPosition(x, y);
}

void TXProject::MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                        int32_t y) {
  shiftState_ = shift;
  mouseUpX_ = x;
  mouseUpY_ = y;
  UpdateMouseGround(x, y);
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->MouseUp(sender, button, shift, x, y);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->MouseUp(sender, button, shift, x, y);
  WasMouseUp = true;
  cutGroundCopy_ = cutGround_;
  if (auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer())) cursor->SetCursorPosition(x, y);
}

void TXProject::MouseWheel(TObject* sender, platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y,
                           bool& handled) {
  UpdateMouseGround(lastMouseX_, lastMouseY_);
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->MouseWheel(shift, wheelDelta);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->MouseWheel(sender, shift, wheelDelta, x, y, handled);
  cutGroundCopy_ = cutGround_;
  if (auto* cursor = LinkOf<IXCursorLayerLink>(CursorLayer())) cursor->SetCursorPosition(lastMouseX_, lastMouseY_);
}

void TXProject::KeyDown(TObject* sender, uint16_t& key, platform::TShiftState shift) {
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->KeyDown(key);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->KeyDown(sender, key, shift);
}

void TXProject::KeyUp(TObject* sender, uint16_t& key, platform::TShiftState shift) {
  if (mode_ == TXProjectMode::pmEdit)
    editManager_->KeyUp(key);
  else if (mode_ == TXProjectMode::pmRun)
    gameManager_->KeyUp(sender, key, shift);
}

void TXProject::FormResized() {
  if (mode_ != TXProjectMode::pmRun) return;
  if (auto* gui = LinkOf<IXGuiRootLink>(GuiBaseControl())) gui->LayoutAfterResize();
}

// ---------------------------------------------------------------------------
// Ground and rays

TVec3f TXProject::CameraGroundPoint(const TVector4f& cameraPosition) const {
  float height = 0;
  TerrainHeightAt(height, cameraPosition.x, cameraPosition.z);
  return {cameraPosition.x, height, -cameraPosition.z};
}

bool TXProject::TerrainRayCast(const TVec3f& start, const TVec3f& direction, TVec3f& point) const {
  if (auto* ground = dynamic_cast<IXTerrainGround*>(Terrain()))
    return ground->RayCastIntersect(start, direction, point);
  // No terrain: the ground is flat at height 0.
  if (direction.y == 0) return false;
  const float t = -start.y / direction.y;
  if (!(t >= 0)) return false;
  point = {start.x + direction.x * t, 0, start.z + direction.z * t};
  return true;
}

void TXProject::ScreenToGround(int32_t x, int32_t y, TVec3f& point) const {
  const TKRTSceneBuffer* buffer = viewer_->Buffer();
  if (!buffer) {
    point = {};
    return;
  }
  const TVector4f& camera = buffer->CameraAbsolutePosition;
  const TVec3f start{camera.x, camera.y, -camera.z};
  const TVec3f ray = Difference(Mirrored(buffer->ScreenToWorld(x, y)), start);
  point = CameraGroundPoint(camera);
  // A ray of no length has no direction: the ground under the camera.
  const float length = Length(ray);
  if (!(length > kNoLength)) return;
  TerrainRayCast(start, Scaled(ray, 1 / length), point);
}

void TXProject::UpdateMouseGround(int32_t x, int32_t y) {
  if (mode_ == TXProjectMode::pmNone) return;
  TVec3f ground;
  ScreenToGround(x, y, ground);
  MouseRayX = ground.x;
  MouseRayY = ground.y;
  MouseRayZ = ground.z;
  mouseMoved_ = InvokeMouseMove || x != lastMouseX_ || y != lastMouseY_;
  lastMouseX_ = x;
  lastMouseY_ = y;

  // The map and its borders on each side.
  auto* terrain = dynamic_cast<IXTerrainGround*>(Terrain());
  const int32_t borders = terrain ? int32_t(std::lrint(2 * terrain->BordersWidth())) : 0;
  const int32_t halfWidth = (borders + (terrain ? terrain->Width() : 0)) / 2;
  const int32_t halfHeight = (borders + (terrain ? terrain->Height() : 0)) / 2;
  TVector4f plane;
  if (viewer_->ScreenToGround(x, y, plane)) {
    cutGround_.x = std::fmax(float(-halfWidth), std::fmin(plane.x, float(halfWidth)));
    cutGround_.y = plane.y;
    cutGround_.z = std::fmax(float(-halfHeight), std::fmin(plane.z, float(halfHeight)));
  }

  int32_t cursorX = 0, cursorY = 0;
  if (platform::GlobalMousePosition(cursorX, cursorY)) {
    dragDX_ = downScreenX_ - cursorX;
    dragDY_ = cursorY - downScreenY_;
  }
}

void TXProject::MouseRayHit(TVec3f& point) const {
  TVec3f ground;
  ScreenToGround(lastMouseX_, lastMouseY_, ground);
  TKRTCamera* camera = Camera();
  const TVector4f eye = camera ? camera->AbsolutePosition() : TVector4f{0, 0, 0, 1};
  const TVec3f start{eye.x, eye.y, -eye.z};
  // The ground under the camera answers where the ray has no direction to
  // follow over the ground.
  const TVec3f under = Mirrored(CameraGroundPoint(eye));
  TVec3f ray = Difference(ground, start);
  const float length = Length(ray);
  if (!(length > kNoLength)) {
    point = under;
    return;
  }
  ray = Scaled(ray, 1 / length);
  TVec3f hit = ground;
  if (TerrainRayCast(start, ray, hit)) {
    point = Mirrored(hit);
    return;
  }
  // A miss: the point the ray reaches over the ground distance between the
  // camera and what the terrain's test left.
  const TVec3f left = Mirrored(hit), direction = Mirrored(ray);
  const float dx = left.x - eye.x, dz = left.z - eye.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  const float along = distance > kNoLength ? (direction.x * dx + direction.z * dz) / distance : 0;
  if (!(distance > kNoLength) || along == 0) {
    point = under;
    return;
  }
  point = Sum(eye.xyz(), Scaled(direction, distance / along));
}

bool TXProject::PickObjectOnRay(TPersistentObjectList* list, const TVec3f& start, TVec3f& hit,
                                TKRTBaseSceneObject*& object, const TVec3f& end) {
  TPersistentObjectList& candidates = list ? *list : *rayPickList_;
  candidates.Clear();
  if (TXSpacePartition* space = SpacePartition()) space->GetObjectsOnSegment(&candidates, start, end);
  object = nullptr;
  const TVec3f segment = Difference(end, start);
  const float length = Length(segment);
  if (!(length > kNoLength)) return false;
  const TVec3f direction = Scaled(segment, 1 / length);

  // An item and its children after the first, recursively; a child's hit
  // counts for the item.
  bool found = false;
  float nearest = 0;
  auto test = [&](auto& self, TKRTBaseSceneObject* candidate, TKRTBaseSceneObject* item) -> void {
    auto* target = dynamic_cast<IXRayPickTarget*>(candidate);
    if (!target || !target->IsRayCastIntersectEnabled()) return;
    TVec3f point;
    if (target->RayCastIntersect(start, direction, point)) {
      const float distance = Length(Difference(point, start));
      if (!found || distance < nearest) {
        found = true;
        nearest = distance;
        hit = point;
        object = item;
      }
    }
    for (int i = 1; i < candidate->GetChildCount(); ++i) self(self, candidate->GetChild(i), item);
  };
  for (int32_t i = 0; i < candidates.Count(); ++i)
    if (auto* item = dynamic_cast<TKRTBaseSceneObject*>(candidates.Get(i))) test(test, item, item);
  if (!found) return false;

  // The ground in front of the object hides it.
  TVec3f ground;
  if (TerrainRayCast(Mirrored(start), Mirrored(direction), ground)) {
    ground = Mirrored(ground);
    if (Length(Difference(ground, start)) < nearest) {
      hit = ground;
      object = nullptr;
      return false;
    }
  }
  return true;
}

}  // namespace engine
