// Typed lists: storage and growth, the filer form, vector operations and
// the key-sorting routines.
//
// Sections:
//   TBaseList
//   TBaseVectorList
//   Typed lists
//   Sorting
#include "base/files/typedlists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace engine {

namespace {
// Under the address sanitizer the block's items past the count are marked
// unaddressable (as libstdc++ marks a vector's spare capacity), so that a
// read past the count faults at once instead of finding stale items inside
// the capacity. The shadow always shows exactly the first count items open:
// every change of the count or the block goes through here.
void MarkTypedListItems(const uint8_t* storage, int32_t allocated, int32_t itemSize, int32_t oldCount,
                        int32_t newCount) {
#if defined(__SANITIZE_ADDRESS__)
  // Nothing to mark without a block, and equal counts leave the shadow as it already is.
  if (!storage || allocated <= 0 || itemSize <= 0 || oldCount == newCount) return;
  const size_t size = size_t(itemSize);
  __sanitizer_annotate_contiguous_container(storage, storage + size_t(allocated) * size,
                                            storage + size_t(oldCount) * size, storage + size_t(newCount) * size);
#else
  (void)storage, (void)allocated, (void)itemSize, (void)oldCount, (void)newCount;
#endif
}

// The comma expression runs the eight registrations during static initialisation and yields true.
// Nothing reads the constant: it only carries the calls. A new concrete list class is added here.
[[maybe_unused]] const bool registeredTypedlists =
    (RegisterPersistentClass<TAffineVectorList>(), RegisterPersistentClass<TVectorList>(),
     RegisterPersistentClass<TMatrixList>(), RegisterPersistentClass<TQuaternionList>(),
     RegisterPersistentClass<TTexPointList>(), RegisterPersistentClass<TIntegerList>(),
     RegisterPersistentClass<TSingleList>(), RegisterPersistentClass<TByteList>(), true);
}  // namespace

// ---------------------------------------------------------------------------
// TBaseList

TBaseList::~TBaseList() {
  // The whole block is opened before it goes back to the heap, so that no closed marks outlive the
  // list's ownership of it.
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, allocated_);
  std::free(storage_);
  std::free(scratch_);
}

// capacity_ is what callers see, allocated_ what the block holds. The block is replaced only when
// n outgrows it or falls below a quarter of it: with 100 items allocated, n = 30 keeps the block
// and only lowers capacity_, while n = 24 reallocates to 24.
void TBaseList::SetStorage(int32_t n, bool amortized) {
  if (n < 0) n = 0;
  if (n == capacity_) return;
  // Zero frees the block outright instead of going through realloc, and leaves Data() null and all
  // three counters at 0.
  if (n == 0) {
    MarkTypedListItems(storage_, allocated_, itemSize_, count_, allocated_);
    std::free(storage_);
    storage_ = nullptr;
    allocated_ = capacity_ = count_ = 0;
    return;
  }
  int32_t want = n;
  int32_t open = count_;  // items the shadow shows addressable
  if (n > allocated_ || n < allocated_ / 4) {
    // A list growing step by step gets half as much again underneath, so
    // that a million appends do not mean tens of thousands of copies.
    if (amortized && n > allocated_)
      want = int32_t(std::min<int64_t>(std::numeric_limits<int32_t>::max(),
                                       std::max<int64_t>(n, int64_t(allocated_) + allocated_ / 2)));
    // The product is taken in 64 bits so that it cannot wrap. A block is held to INT32_MAX bytes,
    // which is 178,956,970 items of 12 bytes. An item size of 0 counts as 1, so realloc is not
    // asked for zero bytes.
    uint64_t bytes = uint64_t(want) * uint64_t(std::max(itemSize_, 1));
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
    // realloc may move the block, so all of it is opened first, the spare items included.
    MarkTypedListItems(storage_, allocated_, itemSize_, count_, allocated_);
    open = allocated_;
    void* block = std::realloc(storage_, size_t(bytes));
    // A failed realloc leaves the old block valid. The shadow is closed again down to the count,
    // and the list stays as it was before the throw.
    if (!block) {
      MarkTypedListItems(storage_, allocated_, itemSize_, allocated_, count_);
      throw std::bad_alloc();
    }
    storage_ = static_cast<uint8_t*>(block);
    // The block now counts as wholly open; the last call below closes the items past the count.
    allocated_ = open = want;
  }
  capacity_ = n;
  count_ = std::min(count_, n);
  MarkTypedListItems(storage_, allocated_, itemSize_, open, count_);
}

// Not amortized: a block that must grow gets exactly n items. SetItemCount, AddZeroedItems and
// EnsureCapacity come through here, the step-by-step appends do not.
void TBaseList::ResizeStorage(int32_t n) { SetStorage(n, false); }

// Lowering the count keeps the capacity. With ZeroNewItems off, added items hold whatever bytes
// the block had there, and the caller must write them before reading.
void TBaseList::SetItemCount(int32_t n) {
  if (n < 0) n = 0;
  if (n > capacity_) ResizeStorage(n);
  // Must come before the memset, which writes past the old count.
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, n);
  if (n > count_ && ZeroNewItems) std::memset(ItemPtr(count_), 0, size_t(n - count_) * size_t(itemSize_));
  count_ = n;
}

// Zeroes the new items whatever ZeroNewItems says.
void TBaseList::AddZeroedItems(int32_t n) {
  if (n <= 0) return;
  if (count_ + n > capacity_) ResizeStorage(count_ + n);
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, count_ + n);
  std::memset(ItemPtr(count_), 0, size_t(n) * size_t(itemSize_));
  count_ += n;
}

void TBaseList::EnsureCapacity(int32_t n) {
  if (capacity_ < n) ResizeStorage(n);
}

// The buffer is made once, at the item size, and kept until the destructor. SwapItems, and so
// Reverse, overwrites it for items that are not 4 bytes, so a caller's value does not survive
// those calls.
void* TBaseList::ScratchItem() {
  if (!scratch_) {
    scratch_ = static_cast<uint8_t*>(std::malloc(size_t(std::max(itemSize_, 1))));
    if (!scratch_) throw std::bad_alloc();
  }
  return scratch_;
}

void TBaseList::Flush() { SetItemCount(0); }

// With ReleaseOnClear set, the capacity falls to 0 too and pointers from Data() or List() become
// invalid.
void TBaseList::RemoveAllItems() {
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, 0);
  count_ = 0;
  if (ReleaseOnClear) ResizeStorage(0);
}

void TBaseList::RemoveAt(int32_t i) { RemoveRange(i, 1); }

// Closes the gap by moving the tail down: with 10 items, RemoveRange(2, 3) moves items 5 to 9 to
// index 2 and leaves 7. The range must lie within the list, because the count drops by n
// regardless. The capacity is unchanged.
void TBaseList::RemoveRange(int32_t i, int32_t n) {
  if (n <= 0) return;
  // Source and target may overlap, hence memmove. A range that reaches the end has no tail to
  // move.
  if (i + n < count_) std::memmove(ItemPtr(i), ItemPtr(i + n), size_t(count_ - i - n) * size_t(itemSize_));
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, count_ - n);
  count_ -= n;
}

void TBaseList::SwapItems(int32_t i, int32_t j) {
  // Four-byte items, such as integers and floats, are swapped through locals and need no scratch
  // buffer.
  if (itemSize_ == 4) {
    uint32_t a, b;
    std::memcpy(&a, ItemPtr(i), 4);
    std::memcpy(&b, ItemPtr(j), 4);
    std::memcpy(ItemPtr(i), &b, 4);
    std::memcpy(ItemPtr(j), &a, 4);
    return;
  }
  void* tmp = ScratchItem();
  std::memcpy(tmp, ItemPtr(i), size_t(itemSize_));
  // memmove, since i and j may be the same item.
  std::memmove(ItemPtr(i), ItemPtr(j), size_t(itemSize_));
  std::memcpy(ItemPtr(j), tmp, size_t(itemSize_));
}

void TBaseList::Reverse() {
  // The two indices meet in the middle; an odd middle item stays put, and a list of 0 or 1 items
  // never enters the loop.
  for (int32_t i = 0, j = count_ - 1; i < j; ++i, --j) SwapItems(i, j);
}

// The max keeps a list whose GrowthDelta is 0 growing, by one item at a time. The index returned
// is the count before the append.
int32_t TBaseList::AppendItem(const void* item) {
  if (count_ == capacity_) SetStorage(capacity_ + std::max(GrowthDelta, 1), true);
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, count_ + 1);
  std::memcpy(ItemPtr(count_), item, size_t(itemSize_));
  return count_++;
}

// The new items are left unwritten, even with ZeroNewItems set, so the caller must fill them. It
// must also fetch List() afterwards, as the block may have moved.
int32_t TBaseList::GrowCountBySteps(int32_t n) {
  int32_t first = count_;
  int32_t needed = count_ + n;
  if (needed > capacity_) {
    int32_t step = std::max(GrowthDelta, 1);
    // Division rounded up. With count and capacity 16, step 16 and n = 3, needed is 19 and (19 -
    // 16 + 15) / 16 gives 1 step, so the capacity becomes 32.
    int32_t steps = (needed - capacity_ + step - 1) / step;
    SetStorage(capacity_ + steps * step, true);
  }
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, needed);
  count_ = needed;
  return first;
}

// i may run from 0 to Count(), where nothing moves and the gap is at the end. The gap keeps its
// old bytes until the caller writes it.
void TBaseList::InsertGap(int32_t i) {
  if (count_ == capacity_) SetStorage(capacity_ + std::max(GrowthDelta, 1), true);
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, count_ + 1);
  std::memmove(ItemPtr(i + 1), ItemPtr(i), size_t(count_ - i) * size_t(itemSize_));
  ++count_;
}

// The capacity becomes exactly the source's count. GrowthDelta is copied too, but ZeroNewItems and
// ReleaseOnClear keep this list's own settings.
void TBaseList::Assign(const TPersistent* source) {
  if (!source) {
    RemoveAllItems();
    return;
  }
  auto* src = dynamic_cast<const TBaseList*>(source);
  if (!src) {
    TPersistentObject::Assign(source);
    return;
  }
  // Without this return, the count would be reset to 0 before the items were copied.
  if (src == this) return;
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, 0);
  count_ = 0;
  ResizeStorage(src->count_);
  GrowthDelta = src->GrowthDelta;
  MarkTypedListItems(storage_, allocated_, itemSize_, 0, capacity_);
  count_ = capacity_;
  // Sized by this list's items, not the source's. Four floats assigned to a list of 12-byte
  // vectors give 4 items of 48 bytes: 16 are copied and 32 zeroed.
  size_t bytes = size_t(count_) * size_t(itemSize_);
  // From another list class: the bytes that fit, the rest zeroed, so the
  // contents are always defined.
  size_t copy = std::min(bytes, size_t(src->DataSize()));
  // The test also keeps null pointers of empty lists away from memcpy.
  if (copy > 0) std::memcpy(storage_, src->storage_, copy);
  if (bytes > copy) std::memset(storage_ + copy, 0, bytes - copy);
}

void TBaseList::StoreToWriter(TVirtualWriter& writer) const {
  TPersistentObject::StoreToWriter(writer);
  writer.WriteIntValue(0);  // archive version
  writer.WriteIntValue(count_);
  writer.WriteIntValue(itemSize_);
  // The items go out as they lie in memory. The narrowing loses nothing, since SetStorage holds a
  // block to INT32_MAX bytes.
  if (count_ > 0) writer.WriteRaw(storage_, int32_t(DataSize()));
}

// Reads the fields in the order StoreToWriter wrote them. Item size and count are checked before
// the list is touched, so either exception leaves the old items in place.
void TBaseList::RestoreFromReader(TVirtualReader& reader) {
  TPersistentObject::RestoreFromReader(reader);
  int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  int32_t count = reader.ReadIntValue();
  int32_t itemSize = reader.ReadIntValue();
  if (itemSize != itemSize_)
    throw EFilerException(std::string(ClassName()) + " : stored item size " + std::to_string(itemSize) + ", expected " +
                          std::to_string(itemSize_));
  // Taken in 64 bits: 400,000,000 items of 12 bytes would not fit in 32. Comparing with the bytes
  // left stops a damaged count before it leads to a large allocation.
  int64_t bytes = int64_t(count) * itemSize;
  if (count < 0 || bytes > reader.Stream().Remaining())
    throw EFilerException(std::string(ClassName()) + " : stored item count " + std::to_string(count) +
                          " exceeds the data");
  MarkTypedListItems(storage_, allocated_, itemSize_, count_, 0);
  count_ = 0;
  ResizeStorage(count);
  MarkTypedListItems(storage_, allocated_, itemSize_, 0, count);
  count_ = count;
  if (bytes > 0) reader.ReadRaw(storage_, int32_t(bytes));
}

// ---------------------------------------------------------------------------
// TBaseVectorList

void TBaseVectorList::StoreToWriter(TVirtualWriter& writer) const {
  TBaseList::StoreToWriter(writer);
  writer.WriteIntValue(0);  // archive version of the vector layer
}

// The base layer must be read first, because its items precede this version number in the stream.
void TBaseVectorList::RestoreFromReader(TVirtualReader& reader) {
  TBaseList::RestoreFromReader(reader);
  int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
}

// The infinities let the first item set both corners. A NaN component fails both comparisons and
// is passed over. Items longer than three floats count by their first three only.
void TBaseVectorList::ComputeBounds(TVec3f& min, TVec3f& max) const {
  const float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  for (int32_t i = 0; i < Count(); ++i) {
    const TVec3f& v = *ItemAddress(i);
    for (int k = 0; k < 3; ++k) {
      if (v[k] < min[k]) min[k] = v[k];
      if (v[k] > max[k]) max[k] = v[k];
    }
  }
}

TVec3f TBaseVectorList::SumItems() const {
  TVec3f sum{0, 0, 0};
  for (int32_t i = 0; i < Count(); ++i) {
    const TVec3f& v = *ItemAddress(i);
    sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
  }
  return sum;
}

void TBaseVectorList::NormalizeItems() {
  for (int32_t i = 0; i < Count(); ++i) Vec3fNormalizeInPlace(*ItemAddress(i));
}

// Reads other at each index of this list, so other must hold at least Count() items; any beyond
// that are ignored. Two empty lists give 0.
float TBaseVectorList::MaxSpacingTo(const TBaseVectorList& other) const {
  float result = 0;
  for (int32_t i = 0; i < Count(); ++i) result = std::max(result, Vec3fSpacing(*ItemAddress(i), *other.ItemAddress(i)));
  return result;
}

// Only the first three floats of an item change; the fourth component of a four-float item stays
// as it is. The list-wise operations below work the same way.
void TBaseVectorList::OffsetItems(const TVec3f& delta) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVec3f& v = *ItemAddress(i);
    v = {v.x + delta.x, v.y + delta.y, v.z + delta.z};
  }
}

void TBaseVectorList::OffsetItemsByList(const TBaseVectorList& other) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVec3f& v = *ItemAddress(i);
    const TVec3f& d = *other.ItemAddress(i);
    v = {v.x + d.x, v.y + d.y, v.z + d.z};
  }
}

void TBaseVectorList::SubtractList(const TBaseVectorList& other) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVec3f& v = *ItemAddress(i);
    const TVec3f& d = *other.ItemAddress(i);
    v = {v.x - d.x, v.y - d.y, v.z - d.z};
  }
}

// The default for classes without an override, such as TMatrixList.
void TBaseVectorList::InterpolateLists(const TBaseVectorList&, const TBaseVectorList&, float) {
  throw Exception(std::string(ClassName()) + " : InterpolateLists is not available");
}

// At t = 0 or 1, or with one list given twice, the result is a plain copy through Assign with no
// interpolation rounding. Otherwise list2 must hold at least as many items as list1, whose count
// sets the result's.
void TBaseVectorList::InterpolateAngleLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) {
  if (&list1 == &list2 || t == 0) {
    Assign(&list1);
    return;
  }
  if (t == 1) {
    Assign(&list2);
    return;
  }
  // SetItemCount alone would keep a larger old capacity; this call trims it to the new count
  // first.
  ResizeStorage(list1.Count());
  SetItemCount(list1.Count());
  for (int32_t i = 0; i < Count(); ++i)
    *ItemAddress(i) = Vec3fAngleLerp(*list1.ItemAddress(i), *list2.ItemAddress(i), t);
}

void TBaseVectorList::AddScaledList(const TBaseVectorList& other, float f) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVec3f& v = *ItemAddress(i);
    const TVec3f& d = *other.ItemAddress(i);
    v = {v.x + d.x * f, v.y + d.y * f, v.z + d.z * f};
  }
}

// ---------------------------------------------------------------------------
// Typed lists

int32_t TAffineVectorList::AppendXYZ(float x, float y, float z) {
  int32_t i = GrowCountBySteps(1);
  List()[i] = {x, y, z};
  return i;
}

// Grows once for all three corners, then takes the pointer, because growing may move the block.
void TAffineVectorList::AppendTriangle(const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  int32_t i = GrowCountBySteps(3);
  TVec3f* p = List() + i;
  p[0] = a;
  p[1] = b;
  p[2] = c;
}

void TAffineVectorList::AppendList(const TAffineVectorList* other) {
  if (!other || other->Count() == 0) return;
  // Both counts are read before the resize, because other may be this list. Appending a list of 3
  // to itself then copies items 0 to 2 into 3 to 5.
  int32_t n = other->Count(), first = Count();
  EnsureCapacity(first + n);
  SetItemCount(first + n);
  std::memmove(List() + first, other->List(), size_t(n) * sizeof(TVec3f));
}

void TAffineVectorList::InsertAt(int32_t i, const TVec3f& v) {
  InsertGap(i);
  List()[i] = v;
}

int32_t TAffineVectorList::IndexOf(const TVec3f& v) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Vec3fEquals(List()[i], v)) return i;
  return -1;
}

// The value is copied out before RemoveAt takes the item out of the counted range. The capacity is
// kept.
TVec3f TAffineVectorList::Pop() {
  if (Count() == 0) return {0, 0, 0};
  TVec3f v = List()[Count() - 1];
  RemoveAt(Count() - 1);
  return v;
}

void TAffineVectorList::AddToItem(int32_t i, const TVec3f& v) {
  TVec3f& p = List()[i];
  p = {p.x + v.x, p.y + v.y, p.z + v.z};
}

void TAffineVectorList::AddScaledToItem(int32_t i, const TVec3f& v, float f) {
  TVec3f& p = List()[i];
  p = {p.x + v.x * f, p.y + v.y * f, p.z + v.z * f};
}

void TAffineVectorList::ScaleComponents(const TVec3f& s) {
  for (TVec3f& v : *this) v = {v.x * s.x, v.y * s.y, v.z * s.z};
}

void TAffineVectorList::TransformAsPoints(const TMat4f& m) {
  for (TVec3f& v : *this) v = Vec3fTransformPoint(v, m);
}

void TAffineVectorList::TransformAsVectors(const TMat4f& m) {
  // The matrix is reduced to 3x3 once for the whole list, and not at all for an empty one.
  if (Count() > 0) TransformByMat3f(Mat3fFromMat4f(m));
}

void TAffineVectorList::TransformByMat3f(const TMat3f& m) {
  for (TVec3f& v : *this) v = Vec3fTransformByMat3f(v, m);
}

void TAffineVectorList::NormalizeItems() { Vec3fArrayNormalizeInPlace(List(), Count()); }

// A zero vector has no direction to normalise, so it is replaced instead of being divided by its
// length.
void TAffineVectorList::NormalizeItemsSafe() {
  constexpr TVec3f zero{0, 0, 0};
  for (TVec3f& v : *this) {
    if (Vec3fEquals(v, zero))
      v = XAxis;
    else
      Vec3fNormalizeInPlace(v);
  }
}

void TAffineVectorList::OffsetItems(const TVec3f& delta) {
  if (Count() > 0) Vec3fArrayAddVector(List(), delta, Count(), List());
}

// All three lists must have exactly the same dynamic class, which is also what makes the casts
// below valid; on a mismatch the list is left unchanged without an error. The result takes list1's
// count, so list2 must be at least as long.
void TAffineVectorList::InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) {
  if (typeid(list1) != typeid(*this) || typeid(list2) != typeid(*this)) return;
  auto& a = static_cast<const TAffineVectorList&>(list1);
  auto& b = static_cast<const TAffineVectorList&>(list2);
  ResizeStorage(a.Count());
  SetItemCount(a.Count());
  Vec3fArrayLerp(a.List(), b.List(), Count(), t, List());
}

int32_t TVectorList::AppendXYZW(float x, float y, float z, float w) {
  TVector4f v{x, y, z, w};
  return AppendItem(&v);
}

TVector4f TVectorList::Pop() {
  if (Count() == 0) return {0, 0, 0, 0};
  TVector4f v = List()[Count() - 1];
  RemoveAt(Count() - 1);
  return v;
}

// Same rules as TAffineVectorList's version, but all four components are interpolated.
void TVectorList::InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) {
  if (typeid(list1) != typeid(*this) || typeid(list2) != typeid(*this)) return;
  auto& a = static_cast<const TVectorList&>(list1);
  auto& b = static_cast<const TVectorList&>(list2);
  ResizeStorage(a.Count());
  SetItemCount(a.Count());
  Vec4fArrayLerp(a.List(), b.List(), Count(), t, List());
}

int32_t TQuaternionList::AppendXYZW(float x, float y, float z, float w) {
  TQuatf q{x, y, z, w};
  return AppendItem(&q);
}

// Same class check and length rule as the vector lists, with a spherical interpolation for each
// item.
void TQuaternionList::InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) {
  if (typeid(list1) != typeid(*this) || typeid(list2) != typeid(*this)) return;
  auto& a = static_cast<const TQuaternionList&>(list1);
  auto& b = static_cast<const TQuaternionList&>(list2);
  ResizeStorage(a.Count());
  SetItemCount(a.Count());
  for (int32_t i = 0; i < Count(); ++i) List()[i] = QuatSlerp(a[i], b[i], t);
}

// f scales the rotation: 0 leaves the item as it was, 1 applies the other quaternion whole. It is
// the right-hand factor, and quaternion products depend on order.
void TQuaternionList::AddScaledList(const TBaseVectorList& other, float f) {
  auto* q = dynamic_cast<const TQuaternionList*>(&other);
  if (!q) {
    TBaseVectorList::AddScaledList(other, f);
    return;
  }
  for (int32_t i = 0; i < Count(); ++i) List()[i] = QuatMultiply(List()[i], QuatSlerp(IdentityQuatf, (*q)[i], f));
}

void TIntegerList::AppendPair(int32_t a, int32_t b) {
  int32_t first = GrowCountBySteps(2);  // may move the storage
  int32_t* p = List() + first;
  p[0] = a;
  p[1] = b;
}

void TIntegerList::AppendTriple(int32_t a, int32_t b, int32_t c) {
  int32_t first = GrowCountBySteps(3);  // may move the storage
  int32_t* p = List() + first;
  p[0] = a;
  p[1] = b;
  p[2] = c;
}

// Sizes the capacity exactly, without growth steps. For example, start 10, step -3 and n = 4 give
// 10, 7, 4, 1.
void TIntegerList::AppendSeries(int32_t start, int32_t step, int32_t n) {
  if (n <= 0) return;
  EnsureCapacity(Count() + n);
  int32_t first = Count();
  SetItemCount(first + n);
  int32_t* p = List() + first;
  // Unsigned arithmetic makes a series that leaves the int32 range wrap around, where signed
  // overflow would be undefined.
  for (int32_t i = 0; i < n; ++i) p[i] = int32_t(uint32_t(start) + uint32_t(i) * uint32_t(step));
}

int32_t IntIndexOf(int32_t v, const int32_t* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == v) return i;
  return -1;
}

int32_t TIntegerList::IndexOf(int32_t v) const { return IntIndexOf(v, List(), Count()); }

// Later duplicates stay, the remaining order is kept, and an absent value changes nothing.
void TIntegerList::RemoveValue(int32_t v) {
  int32_t i = IndexOf(v);
  if (i >= 0) RemoveAt(i);
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

// Ascending quicksort of keys[first..last], exchanging the parallel entries
// alongside. Recurses into the left part, loops on the right.
template <class K, class Less>
void QuickSortKeys(int32_t first, int32_t last, K* keys, TPersistentObjectList& objects, Less less) {
  // Ends the recursion: two keys need one comparison at most, and an empty range, with last below
  // first, returns untouched.
  if (last - first < 2) {
    if (last - first == 1 && less(keys[last], keys[first])) {
      std::swap(keys[first], keys[last]);
      objects.Exchange(first, last);
    }
    return;
  }
  do {
    int32_t i = first, j = last;
    // A copy, since the swaps below may move the pivot key. With keys 5, 2, 9, 2, 7 the pivot is
    // 9: it is swapped with 7, giving 5, 2, 7, 2, 9, then 0 to 3 is sorted on its own and 4 is
    // already placed.
    K pivot = keys[(first + last) >> 1];
    do {
      while (less(keys[i], pivot)) ++i;
      while (less(pivot, keys[j])) --j;
      // Equality is included so that both indices still step past each other when they meet, which
      // ends the loop.
      if (i <= j) {
        std::swap(keys[i], keys[j]);
        objects.Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // Here keys up to j are not above the pivot and keys from i on are not below it. A key left
    // between them is already in place.
    if (first < j) QuickSortKeys(first, j, keys, objects, less);
    first = i;
  } while (first < last);
}

// memcpy reads the pattern without breaking the aliasing rules.
int32_t FloatBits(float f) {
  int32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

// The key pointer is taken once; that holds because sorting swaps items in place and never resizes
// the list.
void QuickSortSingleList(int32_t first, int32_t last, TSingleList& keys, TPersistentObjectList& objects) {
  QuickSortKeys(first, last, keys.List(), objects, [](float a, float b) { return a < b; });
}

// Keys 2, -2, 1, -1 come out as -1, -2, 1, 2: the pattern of -1 (0xBF800000) is a lower signed
// integer than that of -2 (0xC0000000).
void QuickSortSingleListByBits(int32_t first, int32_t last, TSingleList& keys, TPersistentObjectList& objects) {
  QuickSortKeys(first, last, keys.List(), objects, [](float a, float b) { return FloatBits(a) < FloatBits(b); });
}

void QuickSortIntegerList(int32_t first, int32_t last, TIntegerList& keys, TPersistentObjectList& objects) {
  QuickSortKeys(first, last, keys.List(), objects, [](int32_t a, int32_t b) { return a < b; });
}

}  // namespace engine
