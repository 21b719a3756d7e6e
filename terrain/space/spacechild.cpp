// The space partition's wrapper of one world object: the sectors its
// footprint covers, its collision settings and contacts, its flags and its
// stream record.
//
// Sections:
//   construction and destruction
//   sectors (UpdateSectors, RemoveFromAllSectors)
//   collision settings and flags
//   contact tests and the collision step
//   stream record
//
// Collision notifications run inside the object's transformation change:
// moving one object may tell several pairs that they touch or separate
// before the move returns. Handlers must not free objects (the destroy list
// frees them after the progress step).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "base/classes/classes.h"
#include "base/classes/typecast.h"
#include "base/maths/bounds.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/worldobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// Construction and destruction

TXSpaceChild::TXSpaceChild(TXSpacePartition* partition, TKRTBaseSceneObject* object)
    : object_(object), rect_(EmptySectorRect), partition_(partition) {
  collided_.ReleaseOnClear = false;
  collided_.GrowthDelta = 4;
  object_->OnTransformationChanged = [this](TObject*) { UpdateSectors(); };
  object_->OnStructureChanged = [this](TObject*) { UpdateSectors(); };
  object_->SpaceLink = this;
  classUnsteady_ = CachedCast<const IXUnannouncedExtents>(object_) != nullptr;
  classWorld_ = CachedCast<const IXWorldObject>(object_) != nullptr;
  number_ = partition_->TakeNumber(this);
  UpdateSectors();
}

TXSpaceChild::~TXSpaceChild() {
  if (OnDestroy) OnDestroy(this);
  if (object_->SpaceLink == this) object_->SpaceLink = nullptr;
  RemoveFromAllSectors(true);
  object_->OnTransformationChanged = nullptr;
  object_->OnStructureChanged = nullptr;
  EndAllCollisions();
  if (NoSPCull()) partition_->noSPCullList_.Remove(this);
  partition_->GiveNumber(number_);
}

TXSpaceSector* TXSpaceChild::Sector(int32_t index) const {
  return &partition_->sectors_[size_t(sectors_.At(index, rect_, partition_->columns_))];
}

TXSpaceChild* TXSpaceChild::Of(const TKRTBaseSceneObject* object) {
  return object ? static_cast<TXSpaceChild*>(object->SpaceLink) : nullptr;
}

// ---------------------------------------------------------------------------
// Sectors

void TXSpaceChild::GetSectorBox(TAxisBox& box) const {
  if (CustAABBforSP())
    box = customBox_;
  else
    object_->GetBoundingBox(box);
}

bool TXSpaceChild::FiledAs::Same(const FiledAs& other) const {
  // Bit for bit: the filing computes from the bits.
  return std::memcmp(&matrix, &other.matrix, sizeof matrix) == 0 && std::memcmp(&box, &other.box, sizeof box) == 0 &&
         std::memcmp(&unscaled, &other.unscaled, sizeof unscaled) == 0 &&
         std::memcmp(&radius, &other.radius, sizeof radius) == 0 && children == other.children &&
         visible == other.visible;
}

void TXSpaceChild::ReadShape(FiledAs& now) const {
  now.matrix = object_->GetAbsoluteMatrix();
  now.children = object_->GetChildCount();
  if (!classWorld_) return;
  object_->GetBoundingBoxUnscaled(now.unscaled);
  now.radius = std::fabs(object_->GetBoundingRadius());
}

void TXSpaceChild::ReadObject(FiledAs& now) const {
  GetSectorBox(now.box);
  ReadShape(now);
  now.visible = object_->Visible();
}

void TXSpaceChild::NoteFootprint(const TAxisBox& sectorBox, const TVec3f& position) {
  FiledAs now;
  ReadShape(now);
  NoteFootprint(sectorBox, position, now);
}

void TXSpaceChild::NoteFootprint(const TAxisBox& sectorBox, const TVec3f& position, const FiledAs& now) {
  footprint_ = partition_->FootprintOf(sectorBox, position, 0);
  // A child's move changes its parent's box without the parent hearing,
  // unless the object's box leaves out such children.
  footprintUnsteady_ = classUnsteady_ || (now.children > 0 && BoxFollowsChildren());
  if (!classWorld_) return;
  filedBox_ = sectorBox;
  AxisBoxOffsetAffine(filedBox_, position);
  // The ground extent of the pick box, from the very corners the pick test
  // transforms, and of the pick sphere.
  TAxisBoxCornersHmg corners;
  AxisBoxToCornersHmg(now.unscaled, corners);
  const TMat4f& m = now.matrix;
  const float r = now.radius;
  TVector4f reach{position.x - r, position.z - r, position.x + r, position.z + r};
  float low = position.y - r, high = position.y + r;
  TVector4f placed[8];
  for (int i = 0; i < 8; ++i) {
    const TVector4f c = placed[i] = Vec4fTransform(corners[i], m);
    reach = {std::min(reach.x, c.x), std::min(reach.y, c.z), std::max(reach.z, c.x), std::max(reach.w, c.z)};
    low = std::min(low, c.y);
    high = std::max(high, c.y);
  }
  pickReach_ = reach;
  pickLow_ = low;
  pickHigh_ = high;
  // The ball: around the middle of that extent, out to the farthest corner
  // and to the far side of the sphere.
  const double cx = (double(reach.x) + reach.z) / 2, cy = (double(low) + high) / 2,
               cz = (double(reach.y) + reach.w) / 2;
  auto squared = [&](double x, double y, double z) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
  };
  // One root for the corners: the farthest by square is the farthest.
  double corner = 0;
  for (const TVector4f& c : placed) corner = std::max(corner, squared(c.x, c.y, c.z));
  const double ball = std::max(std::sqrt(squared(position.x, position.y, position.z)) + r, std::sqrt(corner));
  pickBall_ = {float(cx), float(cy), float(cz), float(ball)};
}

bool TXSpaceChild::BoxFollowsChildren() const {
  const auto* world = classWorld_ ? CachedCast<const IXWorldObject>(object_) : nullptr;
  return !world || world->BoxFollowsChildren();
}

void TXSpaceChild::UpdateSectors() {
  // An object is often told of changes that leave what the wrapper reads of
  // it as it was (a matrix set to the axes it has, the several notices of
  // one placing): the filing is done again only when that changed, and the
  // collision step only when there may be somebody to meet.
  FiledAs now;
  ReadObject(now);
  if (!filed_ || !now.Same(filedAs_)) File(now);
  if (!collisionDetection_) return;
  if (quiet_ && quietAt_ == partition_->listChanges_ && collided_.Count() == 0) {
    // Nobody detecting in the sectors held and no contact: the step would
    // only finish the inertia's pending response.
    if (CollisionInertia && CollisionInertia->HasPendingResponse()) CollisionInertia->FinishPendingResponse();
    return;
  }
  DetectCollisions();
}

void TXSpaceChild::File(const FiledAs& now) {
  TXSpacePartition& p = *partition_;
  TAxisBox box = now.box;
  const TVector4f position = now.matrix[3];
  NoteFootprint(box, position.xyz(), now);
  if (!p.HasSectors()) {
    // An empty grid holds nobody: the wrapper keeps the empty rectangle.
    if (!(rect_ == EmptySectorRect)) RemoveFromAllSectors(true);
  } else {
    // A custom collision sphere reaching past the box still finds the
    // wrappers it touches: the sectors cover it too (the collision step
    // looks for contacts only in the wrapper's own sectors).
    if (boundingMode_ == TXCollisionBoundingMode::cbmSphere && boundingData_ == TXCollisionBoundingData::cbdCustom &&
        customRadius_ > 0)
      for (int i = 0; i < 3; ++i) {
        const float lo = std::min({box.min[i], box.max[i], -customRadius_});
        const float hi = std::max({box.min[i], box.max[i], customRadius_});
        box.min[i] = lo, box.max[i] = hi;
      }
    AxisBoxOffset(box, position);
    const int ax = p.AxisX(), az = p.AxisZ();
    // A mirrored object's box has min above max: the range is ordered so
    // that it still covers its sectors.
    const int32_t x0 = p.SectorIndexX(box.min[ax]), x1 = p.SectorIndexX(box.max[ax]);
    const int32_t y0 = p.SectorIndexY(box.min[az]), y1 = p.SectorIndexY(box.max[az]);
    const TXSectorRect fresh{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    if (!(fresh == rect_)) {
      const TXSectorRect old = rect_;
      // A wrapper that holds no sector yet is placed; one that does walks.
      const bool placed = SectorCount() == 0;
      // The new order: the sectors kept, in their order, then those
      // entered now, row by row.
      const int32_t total = (fresh.MaxX - fresh.MinX + 1) * (fresh.MaxY - fresh.MinY + 1);
      int32_t local[2 * TXSectorLinks::InPlace];
      int32_t* order = local;
      if (total > 2 * TXSectorLinks::InPlace) {
        if (p.linkOrder_.size() < size_t(total)) p.linkOrder_.resize(size_t(total));
        order = p.linkOrder_.data();
      }
      const int32_t held = SectorCount(), columns = p.columns_;
      int32_t kept = 0;
      bool watched = false;
      for (int32_t i = 0; i < held; ++i) {
        const int32_t g = sectors_.At(i, old, columns);
        if (fresh.Contains(g % columns, g / columns)) order[kept++] = g;
      }
      for (int32_t i = held - 1; i >= 0; --i) {
        const int32_t g = sectors_.At(i, old, columns);
        if (fresh.Contains(g % columns, g / columns)) continue;
        TXSpaceSector& sector = p.sectors_[size_t(g)];
        watched |= sector.Watched();
        sector.Remove(p, this);
      }
      // Sectors inside the old rectangle are still held, unless none is.
      const TXSectorRect still = kept > 0 ? old : EmptySectorRect;
      // Entered all at once, or some kept from before.
      entrySeq_ = kept > 0 ? 0 : p.NextEntrySeq();
      int32_t n = kept;
      for (int32_t row = fresh.MinY; row <= fresh.MaxY; ++row)
        for (int32_t column = fresh.MinX; column <= fresh.MaxX; ++column) {
          if (still.Contains(column, row)) continue;
          TXSpaceSector* sector = p.GetSector(column, row);
          watched |= sector->Watched();
          LinkSector(sector);
          order[n++] = row * columns + column;
        }
      sectors_.Set(order, n, fresh, columns);
      rect_ = fresh;
      // A placed wrapper leaves the walkers' room as it found it.
      if (placed) p.ReadyWalkerRoom();
      p.StoreWrapper(*this, old);
      // Noted before the watchers hear of it: a change they make files the
      // wrapper again.
      filedAs_ = now;
      filed_ = true;
      if (watched && p.OnChange) p.OnChange(this, old.MinX, old.MinY, old.MaxX, old.MaxY);
    } else {
      p.StoreWrapper(*this, rect_);
      filedAs_ = now;
      filed_ = true;
    }
  }
}

void TXSpaceChild::LinkSector(TXSpaceSector* sector) { sector->Add(*partition_, this); }

void TXSpaceChild::RemoveFromAllSectors(bool unlink) {
  filed_ = false;
  const TXSectorRect old = rect_;
  bool watched = false;
  for (int32_t i = SectorCount() - 1; i >= 0; --i) {
    TXSpaceSector* sector = Sector(i);
    watched |= sector->Watched();
    if (unlink) sector->Remove(*partition_, this);
  }
  rect_ = EmptySectorRect;
  partition_->StoreWrapper(*this, old);
  if (watched && partition_->OnChange) partition_->OnChange(this, old.MinX, old.MinY, old.MaxX, old.MaxY);
}

// ---------------------------------------------------------------------------
// Collision settings and flags

void TXSpaceChild::SetCollisionFlag(bool value, bool endOnSwitchOn, bool detect) {
  if (value == collisionDetection_) return;
  if (!value || endOnSwitchOn) EndAllCollisions();
  collisionDetection_ = value;
  ++partition_->listChanges_;
  if (value && detect) DetectCollisions();
}

void TXSpaceChild::SetCollisionDetection(bool value) { SetCollisionFlag(value, true, true); }
void TXSpaceChild::SetCollisionDetectionNoCollide(bool value) { SetCollisionFlag(value, false, false); }

void TXSpaceChild::SetCollisionBoundingMode(TXCollisionBoundingMode value) {
  if (value == boundingMode_) return;
  EndAllCollisions();
  boundingMode_ = value;
  filed_ = false;  // a custom sphere widens the sector box
  if (collisionDetection_) DetectCollisions();
}

void TXSpaceChild::SetCollisionBoundingData(TXCollisionBoundingData value) {
  if (value == boundingData_) return;
  EndAllCollisions();
  boundingData_ = value;
  filed_ = false;
  if (collisionDetection_) DetectCollisions();
}

void TXSpaceChild::SetCollisionBoundingSpace(TXCollisionBoundingSpace value) {
  if (value == boundingSpace_) return;
  EndAllCollisions();
  boundingSpace_ = value;
  if (collisionDetection_) DetectCollisions();
}

void TXSpaceChild::SetCustomBoundingBox(const TVec3f& min, const TVec3f& max) {
  const TAxisBox box{min, max};
  if (std::memcmp(&box, &customBox_, sizeof box) == 0) return;
  EndAllCollisions();
  customBox_ = box;
  filed_ = false;
  // The sectors stay (callers re-sector when they want to), but the
  // queries take the box in use from now on.
  if (CustAABBforSP()) {
    NoteFootprint(customBox_, object_->AbsolutePosition().xyz());
    partition_->StoreWrapper(*this, rect_);
  }
  if (collisionDetection_ && boundingData_ == TXCollisionBoundingData::cbdCustom &&
      boundingMode_ == TXCollisionBoundingMode::cbmAABB)
    DetectCollisions();
}

void TXSpaceChild::SetCustomBoundingSphere(float radius) {
  if (std::memcmp(&radius, &customRadius_, sizeof radius) == 0) return;
  EndAllCollisions();
  customRadius_ = radius;
  filed_ = false;
  if (collisionDetection_ && boundingData_ == TXCollisionBoundingData::cbdCustom &&
      boundingMode_ == TXCollisionBoundingMode::cbmSphere)
    DetectCollisions();
}

void TXSpaceChild::SetCustAABBforSP(bool value) {
  if (value == CustAABBforSP()) return;
  flags_ = value ? uint8_t(flags_ | kCustAABBforSP) : uint8_t(flags_ & ~kCustAABBforSP);
  RemoveFromAllSectors(true);
  UpdateSectors();
}

void TXSpaceChild::SetCameraCollider(bool value) {
  flags_ = value ? uint8_t(flags_ | kCameraCollider) : uint8_t(flags_ & ~kCameraCollider);
}

void TXSpaceChild::SetNoSPCull(bool value) {
  if (value == NoSPCull()) return;
  if (value) {
    flags_ |= kNoSPCull;
    partition_->noSPCullList_.Add(this);
  } else {
    flags_ &= uint8_t(~kNoSPCull);
    partition_->noSPCullList_.Remove(this);
  }
}

// ---------------------------------------------------------------------------
// Contact tests and the collision step

void TXSpaceChild::GetCollisionBox(TAxisBox& box) const {
  if (boundingData_ == TXCollisionBoundingData::cbdCustom)
    box = customBox_;
  else
    object_->GetBoundingBox(box);
}

float TXSpaceChild::GetCollisionRadius() const {
  return boundingData_ == TXCollisionBoundingData::cbdCustom ? customRadius_ : object_->GetBoundingRadius();
}

namespace {

double Sqr(double v) { return v * v; }

// The sphere touches the box (a touch counts).
bool SphereMeetsBox(const TVec3f& centre, float radius, const TAxisBox& box) {
  return SqrDistance3d(centre, ClampPointToAxisBox(centre, box)) <= Sqr(radius);
}

// What the contact tests read of a wrapper, taken once per collision step
// for the wrapper that moved and once per test for the other.
struct Shape {
  const TXSpaceChild* child = nullptr;
  bool sphere, inSpace;
  TVec3f centre;  // absolute position
  float radius;
  TAxisBox box;    // absolute collision box
  TVector4f rect;  // its ground rectangle

  Shape() = default;

  explicit Shape(const TXSpaceChild& c)
      : child(&c),
        sphere(c.CollisionBoundingMode() == TXCollisionBoundingMode::cbmSphere),
        inSpace(c.CollisionBoundingSpace() == TXCollisionBoundingSpace::cbsAbs),
        centre(c.Child()->AbsolutePosition().xyz()),
        radius(sphere ? c.GetCollisionRadius() : 0) {
    c.GetCollisionBox(box);
    AxisBoxOffsetAffine(box, centre);
    for (int i = 0; i < 3; ++i)
      if (box.min[i] > box.max[i]) std::swap(box.min[i], box.max[i]);
    const int ax = c.SpacePartition()->AxisX(), az = c.SpacePartition()->AxisZ();
    rect = {box.min[ax], box.min[az], box.max[ax], box.max[az]};
  }
};

// The contact test (keep: the keep test, widened by the two deltas) of w
// against c: on the ground unless one of them tests in space.
bool Touching(const Shape& w, const Shape& c, bool keep) {
  const double d = keep ? double(w.child->CollisionUncollideDelta) + c.child->CollisionUncollideDelta : 0;
  if (w.inSpace || c.inSpace) {
    if (w.sphere && c.sphere) return SqrDistance3d(w.centre, c.centre) <= Sqr(double(w.radius) + c.radius + d);
    if (w.sphere) return SphereMeetsBox(w.centre, w.radius, c.box);
    if (c.sphere) return SphereMeetsBox(c.centre, c.radius, w.box);
    return AxisBoxesIntersect(w.box, c.box);
  }
  const int ax = w.child->SpacePartition()->AxisX(), az = w.child->SpacePartition()->AxisZ();
  if (w.sphere && c.sphere)
    return Sqr(double(w.centre[ax]) - c.centre[ax]) + Sqr(double(w.centre[az]) - c.centre[az]) <=
           Sqr(double(w.radius) + d + c.radius);
  if (w.sphere) return RectFCircleOverlap(c.rect, float(w.radius + d), w.centre[ax], w.centre[az]);
  if (c.sphere) return RectFCircleOverlap(w.rect, float(c.radius + d), c.centre[ax], c.centre[az]);
  return RectFOverlaps(w.rect, c.rect);
}

// The fields the contact test reads, bit for bit.
bool SameShape(const Shape& a, const Shape& b) {
  return a.sphere == b.sphere && a.inSpace == b.inSpace && std::memcmp(&a.centre, &b.centre, sizeof a.centre) == 0 &&
         std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0 && std::memcmp(&a.box, &b.box, sizeof a.box) == 0 &&
         std::memcmp(&a.rect, &b.rect, sizeof a.rect) == 0;
}

// The new-contact tests of the last collision step, with the shapes they
// were made of. An object's placing tells its wrapper of several changes
// in a row that leave its shape as it was, and each runs a step over the
// same neighbours: a test whose two shapes (and the partition's axes) are
// as they were gives the answer it gave. Only the circle-against-rectangle
// test is kept, the others cost less than the comparison. A step run inside
// another (a handler's move) starts a memo of its own, and the outer step
// stops reading and writing it.
struct TouchMemo {
  uint64_t generation = 0;
  bool holds = false;
  Shape self{};
  int ax = 0, az = 0;
  struct Entry {
    Shape other;
    bool touching;
  };
  std::vector<Entry> entries;
};
thread_local TouchMemo touchMemo;

// Touching(w, c, false) through the memo: cursor is the step's place in it,
// generation what the memo was when the step took it.
bool TouchingNew(const Shape& w, const Shape& c, uint64_t generation, size_t& cursor) {
  const bool circleOnRect = !w.inSpace && !c.inSpace && w.sphere != c.sphere;
  if (!circleOnRect || touchMemo.generation != generation) return Touching(w, c, false);
  std::vector<TouchMemo::Entry>& entries = touchMemo.entries;
  for (; cursor < entries.size(); ++cursor)
    if (entries[cursor].other.child == c.child) {
      if (SameShape(entries[cursor].other, c)) return entries[cursor++].touching;
      break;
    }
  const bool touching = Touching(w, c, false);
  // The test runs no handler: the memo is still this step's.
  if (cursor < entries.size())
    entries[cursor] = {c, touching};
  else
    entries.push_back({c, touching});
  ++cursor;
  return touching;
}

// Takes the memo for a step of self: kept when self and the axes are as
// they were, else emptied for it. Returns the generation the step holds.
uint64_t TakeTouchMemo(const Shape& self, int ax, int az) {
  TouchMemo& memo = touchMemo;
  ++memo.generation;
  if (!memo.holds || memo.self.child != self.child || !SameShape(memo.self, self) || memo.ax != ax || memo.az != az) {
    memo.holds = true;
    memo.self = self;
    memo.ax = ax;
    memo.az = az;
    memo.entries.clear();
  }
  return memo.generation;
}

}  // namespace

TVector4f TXSpaceChild::GetGroundCollisionRect() const { return Shape(*this).rect; }

TXSpaceChild* TXSpaceChild::GetCollided(int32_t index) const {
  if (index < 0 || index >= collided_.Count()) return nullptr;
  return collided_.GetAs<TXSpaceChild>(index);
}

TKRTBaseSceneObject* TXSpaceChild::SlotCollidedObject(int32_t index) const {
  const TXSpaceChild* other = GetCollided(index);
  return other ? other->Child() : nullptr;
}

void TXSpaceChild::AddContact(TXSpaceChild* other) {
  collided_.Add(other);
  other->collided_.Add(this);
}

void TXSpaceChild::RemoveContact(TXSpaceChild* other) {
  collided_.Remove(other);
  other->collided_.Remove(this);
}

void TXSpaceChild::Notify(TXSpaceChild* other, bool collide) {
  TXSpaceChild* first = this;
  TXSpaceChild* second = other;
  if (other->CollisionPriority > CollisionPriority) std::swap(first, second);
  TKRTBaseSceneObject* firstObject = first->object_;
  TKRTBaseSceneObject* secondObject = second->object_;
  // An object in the middle of its destruction no longer answers as a game
  // object; its partner still hears of the separation.
  if (auto* game = dynamic_cast<IXWorldObject*>(firstObject))
    collide ? game->OnCollide(secondObject) : game->OnSeparate(secondObject);
  if (auto* game = dynamic_cast<IXWorldObject*>(secondObject))
    collide ? game->OnCollide(firstObject) : game->OnSeparate(firstObject);
}

void TXSpaceChild::DetectCollisions() {
  const uint64_t listsAt = partition_->listChanges_;
  bool metSomebody = false;
  const int32_t stamp = ++partition_->collisionStamp_;
  const Shape self(*this);
  const uint64_t memo = TakeTouchMemo(self, partition_->AxisX(), partition_->AxisZ());
  size_t cursor = 0;
  auto contact = [this](TXSpaceChild* other) {
    if (CollisionInertia && other->CollisionInertia) CollisionInertia->HandleContact(other->object_);
  };
  // The contacts: kept while the widened test holds.
  for (int32_t i = collided_.Count() - 1; i >= 0; --i) {
    if (i >= collided_.Count()) continue;
    TXSpaceChild* other = collided_.GetAs<TXSpaceChild>(i);
    other->collisionStamp_ = stamp;
    if (Touching(self, Shape(*other), true)) {
      contact(other);
    } else {
      RemoveContact(other);
      Notify(other, false);
    }
  }
  // New contacts in the sectors where somebody else detects collisions too
  // (the wrapper itself may have stopped detecting them in a handler of
  // this step: then two others are needed).
  for (int32_t s = SectorCount() - 1; s >= 0; --s) {
    if (s >= SectorCount()) continue;
    TXSpaceSector* sector = Sector(s);
    if (!collisionDetection_ && sector->CollisionCount() <= 1) continue;
    for (int32_t j = sector->Count() - 1; j >= 0; --j) {
      if (j >= sector->Count()) continue;
      TXSpaceChild* other = partition_->ListChild(*sector, j);
      if (other == this || !other->collisionDetection_) continue;
      metSomebody = true;
      if (other->collisionStamp_ == stamp) continue;
      other->collisionStamp_ = stamp;
      if (!TouchingNew(self, Shape(*other), memo, cursor) || collided_.IndexOf(other) >= 0) continue;
      AddContact(other);
      Notify(other, true);
      contact(other);
    }
  }
  // A handler that changed the lists or the detection during the step
  // leaves it unsure.
  quiet_ = !metSomebody && collided_.Count() == 0 && partition_->listChanges_ == listsAt;
  quietAt_ = listsAt;
  if (CollisionInertia && CollisionInertia->HasPendingResponse()) CollisionInertia->FinishPendingResponse();
}

void TXSpaceChild::EndAllCollisions() {
  while (collided_.Count() > 0) {
    TXSpaceChild* other = collided_.GetAs<TXSpaceChild>(collided_.Count() - 1);
    RemoveContact(other);
    Notify(other, false);
  }
}

// ---------------------------------------------------------------------------
// Stream record

namespace {

template <class T>
void Put(uint8_t* record, int offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

template <class T>
T Take(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// A byte that indexes the collision tests must name a value.
template <class E>
E CheckedEnum(uint8_t value, const char* what) {
  if (value >= EnumNameTable<E>.size())
    throw EReadError("Space child record: " + std::string(what) + " " + std::to_string(value) + " is not one of its " +
                     std::to_string(EnumNameTable<E>.size()) + " values");
  return E(value);
}

}  // namespace

void TXSpaceChild::WriteToStream(TStream& stream) const {
  uint8_t record[RecordSize] = {};
  record[0] = collisionDetection_;
  record[1] = uint8_t(boundingMode_);
  record[2] = uint8_t(boundingData_);
  record[3] = uint8_t(boundingSpace_);
  for (int i = 0; i < 3; ++i) {
    Put(record, 4 + 4 * i, customBox_.min[i]);
    Put(record, 16 + 4 * i, customBox_.max[i]);
  }
  Put(record, 28, customRadius_);
  record[32] = CustAABBforSP();
  record[33] = CameraCollider();
  Put(record, 34, CollisionUncollideDelta);
  Put(record, 38, CollisionPriority);
  record[42] = NoSPCull();
  stream.WriteBuffer(record, RecordSize);
}

void TXSpaceChild::ReadFromStream(TStream& stream) {
  uint8_t record[RecordSize];
  stream.ReadBuffer(record, RecordSize);
  const auto mode = CheckedEnum<TXCollisionBoundingMode>(record[1], "bounding mode");
  const auto data = CheckedEnum<TXCollisionBoundingData>(record[2], "bounding data");
  const auto space = CheckedEnum<TXCollisionBoundingSpace>(record[3], "bounding space");
  boundingMode_ = mode;
  boundingData_ = data;
  boundingSpace_ = space;
  filed_ = false;
  for (int i = 0; i < 3; ++i) {
    customBox_.min[i] = Take<float>(record, 4 + 4 * i);
    customBox_.max[i] = Take<float>(record, 16 + 4 * i);
  }
  customRadius_ = Take<float>(record, 28);
  SetCustAABBforSP(record[32] != 0);
  if (CustAABBforSP()) {
    NoteFootprint(customBox_, object_->AbsolutePosition().xyz());
    partition_->StoreWrapper(*this, rect_);
  }
  SetCameraCollider(record[33] != 0);
  CollisionUncollideDelta = Take<float>(record, 34);
  CollisionPriority = Take<int32_t>(record, 38);
  SetNoSPCull(record[42] != 0);
  // Detection goes on last, once every setting is in place.
  SetCollisionDetection(record[0] != 0);
}

}  // namespace engine
