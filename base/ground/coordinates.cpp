/*
 * Carries out the changes to a four-float coordinate and to the point nodes of a spline, and
 * passes word of each change on to the owner. The setters of a coordinate write coords_ first and
 * call NotifyChange afterwards, so the owner finds the new values when it is told. Nodes report to
 * their collection, which stays quiet while an update is open and otherwise tells its component
 * owner. Assigning and reading from a stream replace the values without telling anyone, so whoever
 * calls them must pass the change on if it matters.
 */
#include "base/ground/coordinates.h"

#include <cmath>
#include <cstring>

#include "base/classes/format.h"
#include "base/files/persistent.h"
#include "base/maths/rotations.h"
#include "base/maths/spline.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

void TKRTCoordinates::NotifyChange(TObject* sender) {
  // Moving objects change their position often: the owner is cast once.
  if (!handler_) handler_ = dynamic_cast<TKRTCoordinatesOwner*>(GetOwner());
  // Returning here keeps a change from being reported twice: a handler is told instead of the
  // ordinary chain, never as well. For other owners handler_ stays null and the cast is tried
  // again at the next change.
  if (handler_) {
    handler_->AdjustToCoordinateChange(this);
    return;
  }
  TKRTUpdateAbleObject::NotifyChange(sender);
}

void TKRTCoordinates::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTCoordinates*>(source)) {
    // Only the values are taken. The style stays the receiver's own and ForceW is not run, so w
    // arrives exactly as the source held it.
    coords_ = other->coords_;
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

void TKRTCoordinates::SetComponent(int index, float value) {
  // The mask wraps the index into 0..3: 4 writes x and -1 writes w. The style is not applied, so
  // SetW can give a point any w.
  coords_[index & 3] = value;
  NotifyChange(this);
}

void TKRTCoordinates::ForceW() {
  switch (style_) {
    case TKRTCoordinatesKind::ckPoint:
      coords_.w = 1;
      break;
    case TKRTCoordinatesKind::ckDirection:
      coords_.w = 0;
      break;
    case TKRTCoordinatesKind::ckFree:
      break;
  }
}

void TKRTCoordinates::SetPoint(float x, float y, float z) { SetXYZW(x, y, z, 1); }

void TKRTCoordinates::SetVector(float x, float y, float z) { SetXYZW(x, y, z, 0); }

void TKRTCoordinates::SetXYZW(float x, float y, float z, float w) {
  coords_ = {x, y, z, w};
  NotifyChange(this);
}

void TKRTCoordinates::SetXYZWSilently(float x, float y, float z, float w) { coords_ = {x, y, z, w}; }

void TKRTCoordinates::SetAsVector4(const TVector4f& v) {
  coords_ = v;
  ForceW();
  NotifyChange(this);
}

void TKRTCoordinates::AssignAffineSilently(const TVec3f& v) {
  // A ckFree coordinate gets a w of 0 here, whereas SetAsVector4 would keep the w it is given.
  coords_ = {v.x, v.y, v.z, style_ == TKRTCoordinatesKind::ckPoint ? 1.0f : 0.0f};
}

void TKRTCoordinates::SetAsAffine(const TVec3f& v) {
  AssignAffineSilently(v);
  NotifyChange(this);
}

void TKRTCoordinates::Translate(const TVector4f& v) { TranslateAffine(v.xyz()); }

void TKRTCoordinates::TranslateAffine(const TVec3f& v) {
  coords_.x += v.x;
  coords_.y += v.y;
  coords_.z += v.z;
  NotifyChange(this);
}

void TKRTCoordinates::AddScaledVector(const TVector4f& v, float f) {
  // w takes part too: a v whose w is 0 leaves a point's w at 1.
  for (int i = 0; i < 4; ++i) coords_[i] += v[i] * f;
  NotifyChange(this);
}

void TKRTCoordinates::AddScaledAffine(const TVec3f& v, float f) {
  for (int i = 0; i < 3; ++i) coords_[i] += v[i] * f;
  NotifyChange(this);
}

void TKRTCoordinates::Invert() {
  for (int i = 0; i < 4; ++i) coords_[i] = -coords_[i];
  NotifyChange(this);
}

void TKRTCoordinates::Scale(float f) {
  for (int i = 0; i < 3; ++i) coords_[i] *= f;
  NotifyChange(this);
}

void TKRTCoordinates::Rotate(const TVec3f& axis, float angle) {
  Vec4fRotateAroundInPlace(coords_, axis, angle);
  NotifyChange(this);
}

void TKRTCoordinates::Normalize() {
  Vec4fNormalizeXYZInPlace(coords_);
  NotifyChange(this);
}

float TKRTCoordinates::VectorLength() const {
  return std::sqrt(coords_.x * coords_.x + coords_.y * coords_.y + coords_.z * coords_.z);
}

float TKRTCoordinates::MaxXYZ() const {
  float m = coords_.x;
  if (coords_.y > m) m = coords_.y;
  if (coords_.z > m) m = coords_.z;
  return m;
}

// Comparing bytes makes 0 and -0 differ, while a non-number equals one with the same bits. The
// three floats must lie first and without gaps in TVector4f.
bool TKRTCoordinates::EqualsXYZ(const TVector4f& v) const { return std::memcmp(&coords_, &v, 3 * sizeof(float)) == 0; }

void TKRTCoordinates::WriteCoordinates(TStream& stream) const {
  for (int i = 0; i < 4; ++i) stream.WriteValue<float>(coords_[i]);
}

void TKRTCoordinates::ReadCoordinates(TStream& stream) {
  TVector4f v;
  for (int i = 0; i < 4; ++i) v[i] = stream.ReadValue<float>();
  coords_ = v;  // all or nothing: a short stream raises and keeps the values
}

void TKRTCoordinates::WriteData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  // ReadData takes this flag as its sign that 16 data bytes follow, so the order of the three
  // writes must match its reads.
  writer.WriteBoolValue(true);
  WriteCoordinates(writer.Stream());
}

void TKRTCoordinates::ReadData(TVirtualReader& reader) {
  reader.ReadIntValue();  // a version, ignored
  if (reader.ReadBoolValue()) ReadCoordinates(reader.Stream());
}

// ---------------------------------------------------------------------------
// Nodes

void TKRTNode::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTNode*>(source)) {
    coords_ = other->coords_;
    return;
  }
  TCollectionItem::Assign(source);
}

std::string TKRTNode::GetDisplayName() const { return Format("%.4f; %.4f; %.4f", X(), Y(), Z()); }

void TKRTNode::NotifyCollection() {
  if (auto* nodes = dynamic_cast<TKRTNodes*>(Collection())) nodes->NotifyChange();
}

void TKRTNode::SetComponent(int index, float value) {
  // Clamped, not wrapped: -1 writes x and 5 writes z, so w cannot be reached this way.
  coords_[index < 0 ? 0 : index > 2 ? 2 : index] = value;
  NotifyCollection();
}

void TKRTNode::SetAsVector(const TVector4f& v) {
  coords_ = v;
  NotifyCollection();
}

TKRTNodes::TKRTNodes(TPersistent* owner, TItemFactory itemFactory)
    : TOwnedCollection(
          owner,
          itemFactory ? std::move(itemFactory) : [](TCollection* c) -> TCollectionItem* { return new TKRTNode(c); }) {}

void TKRTNodes::Update(TCollectionItem* item) {
  TOwnedCollection::Update(item);
  NotifyChange();
}

void TKRTNodes::NotifyChange() {
  // Changes made inside an open update are dropped here; they are not queued one by one.
  if (UpdateCount() != 0) return;
  if (auto* owner = dynamic_cast<TKRTUpdateAbleComponent*>(GetOwner())) owner->NotifyChange(this);
}

std::unique_ptr<TCubicSpline> TKRTNodes::CreateSpline() const {
  const int n = Count();
  std::vector<float> x(static_cast<size_t>(n)), y(x), z(x);
  for (int i = 0; i < n; ++i) {
    const TVector4f& v = Items(i)->AsVector();
    x[size_t(i)] = v.x, y[size_t(i)] = v.y, z[size_t(i)] = v.z;
  }
  // Entry i of each array belongs to node i, so the spline runs in collection order. The nodes' w
  // is not passed on.
  return std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, n);
}

}  // namespace engine
