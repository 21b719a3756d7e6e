// Typed lists: growable arrays of plain values kept in one contiguous block
// (vertices, normals, texture coordinates, colours, indices, matrices,
// quaternions), so that they go to OpenGL and to files as they are. They are
// persistent objects and store themselves through the binary filer.
//
// Sections:
//   TBaseList        raw storage, count, capacity, growth step, filer
//   TBaseVectorList  whole-list vector operations
//   TAffineVectorList, TVectorList, TMatrixList, TQuaternionList
//   TTexPointList, TIntegerList, TSingleList, TByteList
//   Sorting a key list together with a parallel list
//
// Growth: a single append that finds the list full adds exactly one growth
// step (16) to the capacity; multi-item appends add steps until the count
// fits; SetItemCount, AddZeroedItems, AppendList and EnsureCapacity size
// the capacity exactly. Capacity is what these rules say; underneath, a
// list growing step by step reserves more memory so that appending stays
// cheap. Indices are not range-checked: callers keep them valid.
#pragma once

#include <cstdint>

#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"

namespace engine {

// ---------------------------------------------------------------------------
// TBaseList

class TBaseList : public TPersistentObject {
 public:
  ENGINE_CLASS(TBaseList)
  TBaseList() : TBaseList(0) {}
  ~TBaseList() override;
  TBaseList(const TBaseList&) = delete;
  TBaseList& operator=(const TBaseList&) = delete;

  // Items added to the capacity when a single append finds the list full.
  int32_t GrowthDelta = 0;
  // Items added by SetItemCount are zero-filled.
  bool ZeroNewItems = true;
  // RemoveAllItems also releases the storage.
  bool ReleaseOnClear = true;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t ItemSize() const { return itemSize_; }
  uint8_t* Data() { return storage_; }
  const uint8_t* Data() const { return storage_; }
  int64_t DataSize() const { return int64_t(count_) * itemSize_; }

  // Reallocates the storage to exactly n items (contents kept up to the
  // smaller size); the count is cut to n.
  virtual void ResizeStorage(int32_t n);
  void SetCapacity(int32_t n) { ResizeStorage(n); }
  void SetItemCount(int32_t n);
  void SetCount(int32_t n) { SetItemCount(n); }
  void AddZeroedItems(int32_t n);
  void EnsureCapacity(int32_t n);
  // A one-item buffer, allocated (uninitialised) on first use.
  void* ScratchItem();
  // Count 0; the storage is kept.
  void Flush();
  // Count 0; the storage is released when ReleaseOnClear is set.
  void RemoveAllItems();
  void RemoveAt(int32_t i);
  void RemoveRange(int32_t i, int32_t n);
  void DeleteItems(int32_t first, int32_t n) { RemoveRange(first, n); }
  void SwapItems(int32_t i, int32_t j);
  void Reverse();

  // nullptr empties the list; another list is copied (from a list of
  // another class, the bytes that fit, the rest zeroed).
  void Assign(const TPersistent* source) override;
  // Version 0, count, item size, then the items' bytes.
  void StoreToWriter(TVirtualWriter& writer) const override;
  // The stored item size must equal this class's; the stored bytes must be
  // in the stream.
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  explicit TBaseList(int32_t itemSize) : itemSize_(itemSize) {}
  // Appends one item (growing by one step when full); gives its index.
  int32_t AppendItem(const void* item);
  // Raises the count by n, then grows by whole steps until it fits; gives
  // the index of the first new item.
  int32_t GrowCountBySteps(int32_t n);
  // Opens a gap of one item at i (growing by one step when full).
  void InsertGap(int32_t i);
  uint8_t* ItemPtr(int32_t i) { return storage_ + size_t(i) * size_t(itemSize_); }
  const uint8_t* ItemPtr(int32_t i) const { return storage_ + size_t(i) * size_t(itemSize_); }

 private:
  // Sets the capacity to n; amortized lets the block grow geometrically.
  void SetStorage(int32_t n, bool amortized);

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t allocated_ = 0;       // items the block holds (>= capacity_)
  uint8_t* storage_ = nullptr;  // owned: malloc'd block of allocated_ items
  uint8_t* scratch_ = nullptr;  // owned: one item
  int32_t itemSize_;
};

// Typed access to the storage of a list of T.
#define ENGINE_TYPED_LIST(NAME, T)                                     \
  ENGINE_PERSISTENT_CLASS(NAME)                                        \
  using TItem = T;                                                     \
  T* List() { return reinterpret_cast<T*>(Data()); }                   \
  const T* List() const { return reinterpret_cast<const T*>(Data()); } \
  T& operator[](int32_t i) { return List()[i]; }                       \
  const T& operator[](int32_t i) const { return List()[i]; }           \
  T* begin() { return List(); }                                        \
  T* end() { return List() + Count(); }                                \
  const T* begin() const { return List(); }                            \
  const T* end() const { return List() + Count(); }

// ---------------------------------------------------------------------------
// TBaseVectorList: items read as TVec3f through their first three floats.

class TBaseVectorList : public TBaseList {
 public:
  ENGINE_CLASS(TBaseVectorList)
  TVec3f* ItemAddress(int32_t i) { return reinterpret_cast<TVec3f*>(ItemPtr(i)); }
  const TVec3f* ItemAddress(int32_t i) const { return reinterpret_cast<const TVec3f*>(ItemPtr(i)); }

  // min from +inf, max from -inf; an empty list leaves the infinities.
  virtual void ComputeBounds(TVec3f& min, TVec3f& max) const;
  virtual TVec3f SumItems() const;
  virtual void NormalizeItems();
  // The largest distance between item i here and item i of other.
  virtual float MaxSpacingTo(const TBaseVectorList& other) const;
  virtual void OffsetItems(const TVec3f& delta);
  virtual void OffsetItemsByList(const TBaseVectorList& other);
  virtual void SubtractList(const TBaseVectorList& other);
  // Per-item interpolation between two lists of this class.
  virtual void InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t);
  virtual void InterpolateAngleLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t);
  virtual void AddScaledList(const TBaseVectorList& other, float f);

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  explicit TBaseVectorList(int32_t itemSize) : TBaseList(itemSize) { GrowthDelta = 16; }
};

class TAffineVectorList : public TBaseVectorList {
 public:
  ENGINE_TYPED_LIST(TAffineVectorList, TVec3f)
  TAffineVectorList() : TBaseVectorList(sizeof(TVec3f)) {}

  int32_t AppendVector(const TVec3f& v) { return AppendItem(&v); }
  int32_t Push(const TVec3f& v) { return AppendItem(&v); }
  int32_t AppendXYZ(float x, float y, float z);
  int32_t AppendVec2f(const TTexPoint& p) { return AppendXYZ(p.x, p.y, 0); }
  void AppendTriangle(const TVec3f& a, const TVec3f& b, const TVec3f& c);
  void AppendList(const TAffineVectorList* other);
  void InsertAt(int32_t i, const TVec3f& v);
  TVec3f ItemAt(int32_t i) const { return List()[i]; }
  void StoreAt(int32_t i, const TVec3f& v) { List()[i] = v; }
  // First item equal to v as bit patterns, else -1.
  int32_t IndexOf(const TVec3f& v) const;
  // Removes and gives the last item; (0, 0, 0) when empty.
  TVec3f Pop();
  void AddToItem(int32_t i, const TVec3f& v);
  void AddScaledToItem(int32_t i, const TVec3f& v, float f);
  void ScaleComponents(const TVec3f& s);
  void TransformAsPoints(const TMat4f& m);
  void TransformAsVectors(const TMat4f& m);
  void TransformByMat3f(const TMat3f& m);
  void NormalizeItems() override;
  // Items equal to (0, 0, 0) become XAxis, the others are normalised.
  void NormalizeItemsSafe();
  void OffsetItems(const TVec3f& delta) override;
  void InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) override;
};

class TVectorList : public TBaseVectorList {
 public:
  ENGINE_TYPED_LIST(TVectorList, TVector4f)
  TVectorList() : TBaseVectorList(sizeof(TVector4f)) {}

  int32_t AppendVector(const TVector4f& v) { return AppendItem(&v); }
  int32_t AppendVectorAlt(const TVector4f& v) { return AppendItem(&v); }
  int32_t AppendAffine(const TVec3f& v, float w) { return AppendXYZW(v.x, v.y, v.z, w); }
  int32_t AppendXYZW(float x, float y, float z, float w);
  int32_t AppendPoint(const TVec3f& v) { return AppendXYZW(v.x, v.y, v.z, 1); }
  TVector4f ItemAt(int32_t i) const { return List()[i]; }
  void StoreAt(int32_t i, const TVector4f& v) { List()[i] = v; }
  // Removes and gives the last item; (0, 0, 0, 0) when empty.
  TVector4f Pop();
  void InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) override;
};

class TMatrixList : public TBaseVectorList {
 public:
  ENGINE_TYPED_LIST(TMatrixList, TMat4f)
  TMatrixList() : TBaseVectorList(sizeof(TMat4f)) {}
  int32_t AppendMatrix(const TMat4f& m) { return AppendItem(&m); }
  TMat4f ItemAt(int32_t i) const { return List()[i]; }
};

class TQuaternionList : public TBaseVectorList {
 public:
  ENGINE_TYPED_LIST(TQuaternionList, TQuatf)
  TQuaternionList() : TBaseVectorList(sizeof(TQuatf)) {}
  int32_t AppendQuat(const TQuatf& q) { return AppendItem(&q); }
  // Imaginary part (x, y, z), real part w.
  int32_t AppendXYZW(float x, float y, float z, float w);
  TQuatf ItemAt(int32_t i) const { return List()[i]; }
  void StoreAt(int32_t i, const TQuatf& q) { List()[i] = q; }
  void InterpolateLists(const TBaseVectorList& list1, const TBaseVectorList& list2, float t) override;
  // With another quaternion list: item i := item i * slerp(identity, other
  // i, f). Otherwise item i += other i * f.
  void AddScaledList(const TBaseVectorList& other, float f) override;
};

// ---------------------------------------------------------------------------
// Lists of plain values

class TTexPointList : public TBaseList {
 public:
  ENGINE_TYPED_LIST(TTexPointList, TTexPoint)
  TTexPointList() : TBaseList(sizeof(TTexPoint)) { GrowthDelta = 16; }
  int32_t AppendPoint(const TTexPoint& p) { return AppendItem(&p); }
  TTexPoint ItemAt(int32_t i) const { return List()[i]; }
};

class TIntegerList : public TBaseList {
 public:
  ENGINE_TYPED_LIST(TIntegerList, int32_t)
  TIntegerList() : TBaseList(sizeof(int32_t)) { GrowthDelta = 16; }
  int32_t AppendValue(int32_t v) { return AppendItem(&v); }
  int32_t PushValue(int32_t v) { return AppendItem(&v); }
  void AppendPair(int32_t a, int32_t b);
  void AppendTriple(int32_t a, int32_t b, int32_t c);
  // n values start, start + step, start + 2 step, ...
  void AppendSeries(int32_t start, int32_t step, int32_t n);
  int32_t ValueAt(int32_t i) const { return List()[i]; }
  void StoreAt(int32_t i, int32_t v) { List()[i] = v; }
  int32_t IndexOf(int32_t v) const;
  // Removes the first item equal to v.
  void RemoveValue(int32_t v);
};

// Index of the first of count items equal to v, else -1.
int32_t IntIndexOf(int32_t v, const int32_t* items, int32_t count);

class TSingleList : public TBaseList {
 public:
  ENGINE_TYPED_LIST(TSingleList, float)
  TSingleList() : TBaseList(sizeof(float)) { GrowthDelta = 16; }
  int32_t AppendValue(float v) { return AppendItem(&v); }
  float ValueAt(int32_t i) const { return List()[i]; }
};

class TByteList : public TBaseList {
 public:
  ENGINE_TYPED_LIST(TByteList, uint8_t)
  TByteList() : TBaseList(sizeof(uint8_t)) { GrowthDelta = 16; }
  int32_t AppendValue(uint8_t v) { return AppendItem(&v); }
  void StoreAt(int32_t i, uint8_t v) { List()[i] = v; }
};

// ---------------------------------------------------------------------------
// Sorting keys [first, last] ascending together with a parallel list
// (unstable quicksort). The parallel list must hold at least last + 1 items.

void QuickSortSingleList(int32_t first, int32_t last, TSingleList& keys, TPersistentObjectList& objects);
// Keys compared as their 32-bit patterns read as signed integers: the
// non-negative keys ascend, the negative ones come first in descending order.
void QuickSortSingleListByBits(int32_t first, int32_t last, TSingleList& keys, TPersistentObjectList& objects);
void QuickSortIntegerList(int32_t first, int32_t last, TIntegerList& keys, TPersistentObjectList& objects);

}  // namespace engine
