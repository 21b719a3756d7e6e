// The editor's transform gizmo: its entries, frames, picking and dragging.
// Its drawing is in editorbrushdraw.cpp.
//
// Sections: entries | frames | picking | dragging | registration
#include "gui/brushes/editorbrush.h"

#include <algorithm>
#include <cmath>

#include "base/maths/bounds.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "scene/sceneclasses.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// Candidates whose score is not below this are never taken.
constexpr float kNoScore = 3.4e38f;

TVec3f Cross(const TVec3f& a, const TVec3f& b) { return Vec3fCross(a, b); }

}  // namespace

TXEditorBrush::TXEditorBrush(TComponent* owner) : TKRTBaseSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osIgnoreDepthBuffer));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

// Clear also takes back the free notifications, so no object later reports to a destroyed gizmo.
TXEditorBrush::~TXEditorBrush() { Clear(); }

// ---------------------------------------------------------------------------
// Entries

void TXEditorBrush::AddObject(TComponent* object) {
  if (!object || IndexOfObject(object) >= 0) return;
  FreeNotification(object);
  auto entry = std::make_unique<TXBrushSceneObject>();
  entry->Target = object;
  objects_.push_back(std::move(entry));
}

int32_t TXEditorBrush::IndexOfObject(const TComponent* object) const {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->Target == object) return int32_t(i);
  return -1;
}

TXBrushSceneObject* TXEditorBrush::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? objects_[size_t(index)].get() : nullptr;
}

void TXEditorBrush::Clear() {
  // The objects need not tell a gizmo that no longer holds them.
  for (const auto& entry : objects_)
    if (entry->Target && IndexOfObject(entry->Target) >= 0) RemoveFreeNotification(entry->Target);
  // Pointers from GetItem or in an earlier pick go stale here; DragEntries copes because it
  // compares them without reading through them.
  objects_.clear();
}

void TXEditorBrush::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    const int32_t index = IndexOfObject(component);
    if (index >= 0) objects_.erase(objects_.begin() + index);
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXEditorBrush::SetEditorSwitches() {
  CommonFrame = true;
  WorldAxes = false;
  ShowBoxes = true;
  Mode = 1;
}

// ---------------------------------------------------------------------------
// Frames

void TXEditorBrush::ObjectCorners(TKRTBaseSceneObject& object, bool spaceBox, std::array<TVector4f, 8>& corners) {
  TAxisBoxCornersHmg c;
  const TXSpaceChild* entry = spaceBox && dynamic_cast<TXGameObject*>(&object) ? TXSpaceChild::Of(&object) : nullptr;
  if (entry && entry->CustAABBforSP()) {
    // The entry's box, moved to where the object stands.
    TAxisBox box = entry->CustomBoundingBox();
    // Only the position is applied, so this box stays aligned with the world axes however the
    // object is turned; the other branch sends its corners through the whole matrix and keeps the
    // turn.
    AxisBoxOffsetAffine(box, object.AbsolutePosition().xyz());
    AxisBoxToCornersHmg(box, c);
  } else {
    TAxisBox box;
    object.GetBoundingBoxUnscaled(box);
    AxisBoxToCornersHmg(box, c);
    const TMat4f& m = object.GetAbsoluteMatrix();
    for (TVector4f& corner : c) corner = Vec4fTransform(corner, m);
  }
  std::copy(std::begin(c), std::end(c), corners.begin());
}

bool TXEditorBrush::NextFrame(int32_t& index, TXBrushFrame& frame) {
  frame = TXBrushFrame{};
  if (CommonFrame) {
    if (index != 0) return false;
    ++index;
    int32_t count = 0;
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
      auto* object = dynamic_cast<TKRTBaseSceneObject*>((*it)->Target);
      if (!object) continue;
      std::array<TVector4f, 8> corners;
      ObjectCorners(*object, UseSpaceBoxes, corners);
      // The first box keeps its turned corners. From the second object on, both boxes become
      // axis-aligned and are merged, so one selected object shows a fitted box and several share a
      // world-aligned one.
      if (count == 0) {
        frame.Box = corners;
      } else {
        TAxisBoxCornersHmg a, b;
        std::copy(frame.Box.begin(), frame.Box.end(), a);
        std::copy(corners.begin(), corners.end(), b);
        TAxisBox box = AxisBoxFromCorners(a);
        AxisBoxInclude(box, AxisBoxFromCorners(b));
        AxisBoxToCornersHmg(box, a);
        std::copy(std::begin(a), std::end(a), frame.Box.begin());
      }
      const TVec3f up = object->Up().GetAsAffine(), direction = object->Direction().GetAsAffine();
      Vec3fAddInPlace(frame.AxisA, up);
      Vec3fAddInPlace(frame.AxisB, direction);
      Vec3fAddInPlace(frame.AxisC, Cross(direction, up));
      Vec3fAddInPlace(frame.Centre, object->AbsolutePosition().xyz());
      ++count;
    }
    // An empty selection has no frame to draw or pick.
    if (count == 0) return false;
    const float share = 1.0f / float(count);
    // The centre is the mean of the positions, not the middle of the box: objects at x = 0, 0 and
    // 3 give 1. The averaged axes survive only for a single object; those of several could shorten
    // or cancel out, so the world's replace them.
    for (TVec3f* v : {&frame.AxisA, &frame.AxisB, &frame.AxisC, &frame.Centre}) Vec3fScaleInPlace(*v, share);
    if (WorldAxes || count != 1) {
      frame.AxisA = {1, 0, 0};
      frame.AxisB = {0, 1, 0};
      frame.AxisC = {0, 0, 1};
    }
    frame.Entry = objects_.front().get();
    return true;
  }
  while (index >= 0 && index < Count()) {
    // index moves on before the cast can fail, so entries that are not scene objects are passed
    // over.
    TXBrushSceneObject* entry = objects_[size_t(index++)].get();
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(entry->Target);
    if (!object) continue;
    ObjectCorners(*object, false, frame.Box);
    if (WorldAxes) {
      frame.AxisA = {1, 0, 0};
      frame.AxisB = {0, 1, 0};
      frame.AxisC = {0, 0, 1};
    } else {
      const TVec3f up = object->Up().GetAsAffine(), direction = object->Direction().GetAsAffine();
      frame.AxisA = up;
      frame.AxisB = direction;
      frame.AxisC = Cross(direction, up);
    }
    frame.Centre = object->AbsolutePosition().xyz();
    frame.Entry = entry;
    return true;
  }
  return false;
}

TVec3f TXEditorBrush::PerpendicularOf(const TVec3f& axis) {
  // For a unit axis the squared length is 1 - x * x, so the fallback starts when x is beyond about
  // 0.95 either way. Axis (1, 0, 0) gives (0, 0, 1).
  TVec3f e = Cross(axis, {1, 0, 0});
  if (Vec3fSqrLength(e) < 0.1f) e = Cross(axis, {0, 1, 0});
  return Vec3fNormalize(e);
}

void TXEditorBrush::RingPoints(const TVec3f& centre, const TVec3f& axis, float radius, int32_t count,
                               std::vector<TVec3f>& points) {
  points.clear();
  const TVec3f e = PerpendicularOf(axis);
  // k = count and k = 0 are one full turn apart, so the ring closes and neighbouring points form
  // count segments: count 4 gives 360, 270, 180, 90 and 0 degrees. count must be above 0, as it
  // divides the angle.
  for (int32_t k = count; k >= 0; --k) {
    const TVec3f turned = Vec3fRotateAround(e, axis, kTwoPi * float(k) / float(count));
    points.push_back(Vec3fAddScaled(centre, turned, radius));
  }
}

// ---------------------------------------------------------------------------
// Picking

bool TXEditorBrush::PickAt(int32_t x, int32_t y) {
  if (Mode == 0) return false;
  SetPickRay(x, y);
  PickHandle();
  return pick_.PickMode != 0;
}

void TXEditorBrush::SetPickRay(int32_t x, int32_t y) {
  TKRTScene* scene = Scene();
  const TKRTSceneBuffer* buffer = scene ? scene->CurrentBuffer : nullptr;
  if (!buffer) return;
  const TVec3f through = buffer->ScreenToWorld(x, y);
  RayOrigin = buffer->CameraAbsolutePosition.xyz();
  const TVec3f d = Vec3fSub(through, RayOrigin);
  // A point at the camera gives no direction: the last one stays.
  if (Vec3fSqrLength(d) > 0) RayDirection = Vec3fNormalize(d);
}

void TXEditorBrush::PickHandle() {
  // Cleared before the early return, so a miss reads as PickMode 0. The box, centre and axes keep
  // values from an earlier pick and count only after a hit.
  pick_.PickMode = 0;
  pick_.PickAxes = 0;
  pick_.PickObject = nullptr;
  float best = kNoScore;
  const TVec3f& o = RayOrigin;
  const TVec3f& d = RayDirection;
  if (!(Vec3fSqrLength(d) > 0)) return;
  const TVec3f rayEnd = Vec3fAddScaled(o, d, 10000);
  std::vector<TVec3f> ring;
  int32_t index = 0;
  TXBrushFrame frame;
  while (NextFrame(index, frame)) {
    const TVec3f& c = frame.Centre;
    if (DistanceToLine(c, o, d) > 1.01f * AxisLength) continue;
    const TVec3f axes[3] = {frame.AxisA, frame.AxisB, frame.AxisC};
    const auto offer = [&](uint8_t code, const TVec3f& hit) {
      // The score is measured from the frame's own centre, not from the camera, so with several
      // frames the hit nearest its centre wins over one nearer the viewer. The strict comparison
      // keeps the earlier of two equal hits.
      const float score = Vec3fSqrDistance(c, hit);
      if (!(score < best)) return;
      best = score;
      pick_.PickMode = Mode;
      pick_.PickAxes = code;
      pick_.PickObject = frame.Entry;
      pick_.PickBox = frame.Box;
      pick_.PickCentre = c;
      pick_.PickAxisA = frame.AxisA;
      pick_.PickAxisB = frame.AxisB;
      pick_.PickAxisC = frame.AxisC;
      pick_.PickPoint = hit;
    };
    // A tip within radius of the ray's line; the hit is the line's point
    // nearest the tip.
    const auto tips = [&](float radius) {
      for (int k = 0; k < 3; ++k) {
        const TVec3f tip = Vec3fAddScaled(c, axes[k], AxisLength);
        const TVec3f near = ClosestPointOnLine(tip, o, d);
        if (Vec3fDistance(tip, near) <= radius) offer(uint8_t(1 << k), near);
      }
    };
    switch (Mode) {
      case 3:
        tips(BoxSize * 1.1f);
        break;
      case 1: {
        tips(ArrowLength);
        // The planes AB, BC, CA: inside the circle over the square's two
        // outer corners on the axes.
        static constexpr int kPlanes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        // The codes add the axis bits 1, 2 and 4, so the planes come out as 3, 6 and 5 and the
        // centre, below, as 7.
        for (const auto& [i, j] : kPlanes) {
          const TVec3f pi = Vec3fAddScaled(c, axes[i], PlaneSize), pj = Vec3fAddScaled(c, axes[j], PlaneSize);
          TVec3f q;
          if (LinePlaneIntersect(o, d, PlaneFromPoints(c, pi, pj), &q) != 1) continue;
          // The dot product is not positive when q sees pi and pj at a right angle or wider, that
          // is, inside the circle that has them as its diameter. With PlaneSize 0.1 and q at
          // (0.05, 0.05) along two perpendicular axes it is -0.005, a hit; at (0.2, 0.05) it is
          // 0.0175, a miss.
          if (Vec3fDot(Vec3fSub(pi, q), Vec3fSub(pj, q)) <= 0) offer(uint8_t((1 << i) | (1 << j)), q);
        }
        const TVec3f near = ClosestPointOnLine(c, o, d);
        // near is the line's closest point to the centre, so no other hit on that line scores
        // lower: within CenterSize the centre beats this frame's arrows and planes unless they
        // tie.
        if (Vec3fDistance(c, near) <= CenterSize) offer(7, near);
        break;
      }
      case 2:
        for (int k = 0; k < 3; ++k) {
          RingPoints(c, axes[k], AxisLength, 32, ring);
          // Chords stand in for the circle: 32 of them at radius 0.4 stray about 0.002 inside it,
          // well within the 0.02 tolerance. The first chord in reach ends the walk, so each ring
          // makes at most one offer.
          for (size_t s = 1; s < ring.size(); ++s) {
            if (!(SegmentToSegmentDistance(ring[s - 1], ring[s], o, rayEnd) < 0.02f)) continue;
            TVec3f onRing, onRay;
            ClosestPointsOfSegments(ring[s - 1], ring[s], o, rayEnd, onRing, onRay);
            offer(uint8_t(1 << k), onRay);
            break;
          }
        }
        break;
      default:
        break;
    }
  }
  // A null PickObject makes DragEntries take the whole selection. A miss leaves it null as well,
  // so PickMode has to be checked before a drag.
  if (CommonFrame) pick_.PickObject = nullptr;
}

// ---------------------------------------------------------------------------
// Dragging

std::vector<TXBrushSceneObject*> TXEditorBrush::DragEntries(const TXEditorBrushPick& pick) const {
  std::vector<TXBrushSceneObject*> entries;
  for (const auto& entry : objects_)
    // The pick's entry only while it is still ours: its object may have
    // gone since the pick.
    if (!pick.PickObject || pick.PickObject == entry.get()) entries.push_back(entry.get());
  return entries;
}

void TXEditorBrush::BeginDrag(const TXEditorBrushPick& pick) {
  // Every scene object is recorded, whichever was picked. MoveTo and Rotate work from these
  // values, so this must run before them in each drag.
  for (const auto& entry : objects_) {
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(entry->Target);
    if (!object) continue;
    TVector4f direction, up;
    object->GetAbsoluteDirection(direction);
    object->GetAbsoluteUp(up);
    entry->StartPosition = object->AbsolutePosition().xyz();
    entry->StartDirection = Vec3fNormalize(direction.xyz());
    entry->StartUp = Vec3fNormalize(up.xyz());
    // With objects at x = 1 and 3 and the centre at 2, the offsets are -1 and 1; MoveTo to x = 5
    // then puts them at 4 and 6, keeping their spacing however often it is called.
    entry->Offset = Vec3fSub(entry->StartPosition, pick.PickCentre);
  }
}

void TXEditorBrush::MoveTo(const TXEditorBrushPick& pick, const TVec3f& point) {
  for (TXBrushSceneObject* entry : DragEntries(pick)) {
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(entry->Target);
    if (!object) continue;
    TVec3f p = Vec3fAdd(point, entry->Offset);
    // Position is relative to the parent, so the world point goes through its inverse matrix;
    // without a parent it is used as it is.
    if (TKRTBaseSceneObject* parent = object->Parent()) p = Vec3fTransformPoint(p, parent->GetInverseAbsoluteMatrix());
    object->Position().SetPoint(p.x, p.y, p.z);
  }
}

void TXEditorBrush::Rotate(const TXEditorBrushPick& pick, const TVec3f& axis, float angle) {
  if (!(Vec3fSqrLength(axis) > 0)) return;
  for (TXBrushSceneObject* entry : DragEntries(pick)) {
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(entry->Target);
    if (!object) continue;
    // angle is the whole turn since BeginDrag, not a step: starting from the recorded vectors each
    // time keeps calls from adding up. The position is untouched, so each object turns in place.
    TVec3f up = Vec3fRotateAround(entry->StartUp, axis, angle);
    TVec3f direction = Vec3fRotateAround(entry->StartDirection, axis, angle);
    // World vectors into the parent's frame, as the position is.
    if (TKRTBaseSceneObject* parent = object->Parent()) {
      const TMat4f& inverse = parent->GetInverseAbsoluteMatrix();
      up = Vec3fTransformDirection(up, inverse);
      direction = Vec3fTransformDirection(direction, inverse);
    }
    object->Up().SetXYZWSilently(up.x, up.y, up.z, 0);
    object->SetDirection({direction.x, direction.y, direction.z, 0});
  }
}

// ---------------------------------------------------------------------------
// Registration

void RegisterEditorBrushClass() { RegisterSceneObjectClass<TXEditorBrush>(); }

}  // namespace engine
