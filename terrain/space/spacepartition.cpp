// The space partition's grid, sectors, children and progress step. The
// wrapper lives in spacechild.cpp, the queries in spacequeries.cpp, the
// unique ids and the destroy list in uniqueids.cpp.
//
// Sections:
//   TXSpaceSector
//   TXSpacePartition: construction, geometry, axes, reset and assign,
//                     children and wrappers, progress, roles

#include "terrain/space/spacepartition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/classes/typecast.h"
#include "objects/world/worldobject.h"
#include "scene/sceneclasses.h"
#include "scene/tree/behaviours.h"

namespace engine {

void RegisterSpacePartitionClass() { RegisterSceneObjectClass<TXSpacePartition>(); }

// ---------------------------------------------------------------------------
// TXSpaceSector

static_assert(sizeof(TXSpaceSector) == 8, "a sector is an 8-byte cell");

namespace {

// The sector arrays of the partitions alive, and the last one a sector
// was found in. Partitions live on the main thread.
struct SectorArray {
  // Byte addresses, with end one past the last sector, so an empty record with begin and end both
  // 0 matches no address.
  uintptr_t begin = 0, end = 0;
  TXSpacePartition* owner = nullptr;
};
std::vector<SectorArray>& SectorArrays() {
  static auto* arrays = new std::vector<SectorArray>;  // outlives every partition
  return *arrays;
}
SectorArray lastSectorArray;

}  // namespace

// A sector holds no pointer to its partition, which keeps the cell at 8 bytes. The owner is found
// from the sector's own address, first in the array that matched last, then in the others. A
// sector outside every registered array, such as a copy on the stack, gives null.
TXSpacePartition* TXSpaceSector::SpacePartition() const {
  const auto at = reinterpret_cast<uintptr_t>(this);
  // One unsigned comparison tests both ends. With begin 1000 and end 1800, address 1080 gives 80 <
  // 800, a hit, while 992 wraps to a huge number and misses.
  if (at - lastSectorArray.begin < lastSectorArray.end - lastSectorArray.begin) return lastSectorArray.owner;
  for (const SectorArray& array : SectorArrays())
    if (at >= array.begin && at < array.end) {
      lastSectorArray = array;
      return array.owner;
    }
  return nullptr;
}

// Replaces the array and registers its address range, without which SpacePartition() could not
// find the owner of the new sectors. Callers set columns_ and rows_ to match count.
void TXSpacePartition::MakeSectors(size_t count) {
  FreeSectors();
  sectors_ = std::make_unique<TXSpaceSector[]>(count);
  // One bit for each sector, rounded up to whole words: 65 sectors take (65 + 63) / 64 = 2 words.
  stampBits_.assign((count + 63) / 64, 0);
  stamped_.clear();
  const auto begin = reinterpret_cast<uintptr_t>(sectors_.get());
  SectorArrays().push_back({begin, begin + count * sizeof(TXSpaceSector), this});
}

// Does nothing without an array, so it may be called twice. The range is unregistered before the
// memory goes back, because a later allocation may reuse the same addresses for another partition.
void TXSpacePartition::FreeSectors() {
  if (!sectors_) return;
  const auto begin = reinterpret_cast<uintptr_t>(sectors_.get());
  std::vector<SectorArray>& arrays = SectorArrays();
  std::erase_if(arrays, [begin](const SectorArray& array) { return array.begin == begin; });
  // The remembered array must go too, as it is tested before the list and would still answer with
  // this partition.
  if (lastSectorArray.begin == begin) lastSectorArray = {};
  sectors_.reset();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint64_t>().swap(stampBits_);
  std::vector<uint32_t>().swap(stamped_);
}

// Clears by the list of stamped sectors, so the cost follows what the last pass stamped and not
// the size of the grid. Zeroing the whole word is enough, since each set bit has its index in
// stamped_.
void TXSpacePartition::ResetStamps() {
  for (const uint32_t index : stamped_) stampBits_[index / 64] = 0;
  stamped_.clear();
}

// Returns true the first time a sector is stamped in a render pass and false after that. The
// stamps of an older pass are cleared on the first call after renderCount_ has changed. The sector
// must belong to this partition, as its index is its distance from the array's start.
bool TXSpacePartition::StampSector(const TXSpaceSector& sector) {
  if (stampCount_ != renderCount_) {
    ResetStamps();
    stampCount_ = renderCount_;
  }
  const auto index = uint32_t(&sector - sectors_.get());
  uint64_t& word = stampBits_[index / 64];
  const uint64_t bit = uint64_t(1) << (index % 64);
  if (word & bit) return false;
  word |= bit;
  stamped_.push_back(index);
  return true;
}

// Being const, it cannot clear old stamps, so it treats stamps from another pass as not set.
bool TXSpacePartition::SectorStamped(const TXSpaceSector& sector) const {
  if (stampCount_ != renderCount_ || !sectors_) return false;
  const auto index = size_t(&sector - sectors_.get());
  return (stampBits_[index / 64] >> (index % 64)) & 1;
}

// Sectors lie row by row, so the index splits by the column count: with 10 columns, index 23 is
// column 3, row 2. These accessors use the owner without a null test and need a sector that lies
// in a live grid.
int32_t TXSpaceSector::GridIndex() const { return int32_t(this - SpacePartition()->sectors_.get()); }
int32_t TXSpaceSector::IndexXSectorArray() const { return GridIndex() % SpacePartition()->columns_; }
int32_t TXSpaceSector::IndexYSectorArray() const { return GridIndex() / SpacePartition()->columns_; }
float TXSpaceSector::PositionX() const { return SpacePartition()->SectorCenterX(IndexXSectorArray()); }
float TXSpaceSector::PositionY() const { return SpacePartition()->SectorCenterY(IndexYSectorArray()); }
TVector4f TXSpaceSector::GetBounds() const {
  return SpacePartition()->SectorBounds(IndexXSectorArray(), IndexYSectorArray());
}
TVector4f TXSpaceSector::GetExtendedBounds() const {
  const TXSpacePartition& p = *SpacePartition();
  return p.ExtendedSectorBounds(IndexXSectorArray(), IndexYSectorArray(), p.BorderReach());
}

TXSpaceChild* TXSpaceSector::Child(int32_t index) const { return SpacePartition()->ListChild(*this, index); }

int32_t TXSpaceSector::IndexOf(const TXSpaceChild* child) const { return IndexIn(*SpacePartition(), child); }

// Lists hold the wrappers' numbers, not pointers. The partition is passed in to spare the address
// lookup when the caller has it already.
int32_t TXSpaceSector::IndexIn(const TXSpacePartition& p, const TXSpaceChild* child) const {
  const TXSpacePartition::ListSlot* slots = p.listPool_.data() + start_;
  for (int32_t i = 0; i < Count(); ++i)
    if (slots[i] == child->number_) return i;
  return -1;
}

// watched_ is set exactly while the map holds an entry for this sector, so find() cannot miss here
// and unwatched sectors skip the lookup.
int32_t TXSpaceSector::NotifyCount() const {
  return watched_ ? SpacePartition()->notifyCounts_.find(GridIndex())->second : 0;
}

// Keeps the map and watched_ in step: a positive value stores an entry, 0 erases it, and a
// negative value is ignored.
void TXSpaceSector::SetNotifyCount(int32_t value) {
  if (value < 0) return;
  TXSpacePartition& p = *SpacePartition();
  if (value > 0)
    p.notifyCounts_[GridIndex()] = value;
  else if (watched_)
    p.notifyCounts_.erase(GridIndex());
  watched_ = value > 0;
}

// Appends without looking for a duplicate, which is the caller's duty. A full sector throws before
// anything has changed.
void TXSpaceSector::Add(TXSpacePartition& p, TXSpaceChild* child) {
  if (Count() == MaxCount) throw std::length_error("too many objects in one sector");
  if (Count() == Capacity()) {
    // Into a span of the next size (the first takes one slot).
    const auto grown = uint8_t(spanClass_ + 1);
    // This may move the whole pool, so data() is read again below. start_ is an offset and stays
    // valid.
    const uint32_t fresh = p.TakeSpan(grown);
    if (spanClass_) {
      // The entries must be out before the old span is given back, because a free span's first
      // slot holds the link to the next free one.
      std::copy_n(p.listPool_.data() + start_, Count(), p.listPool_.data() + fresh);
      p.GiveSpan(start_, uint8_t(spanClass_));
    }
    start_ = fresh;
    spanClass_ = grown;
  }
  p.listPool_[size_t(start_) + size_t(count_)] = child->number_;
  ++count_;
  ++p.listChanges_;
}

// Closes the gap and keeps the order: removing index 1 from 4, 7, 9 leaves 4, 9. The index must be
// below Count(). The span keeps its size until the last entry goes.
void TXSpaceSector::Delete(TXSpacePartition& p, int32_t index) {
  TXSpacePartition::ListSlot* slots = p.listPool_.data() + start_;
  std::copy(slots + index + 1, slots + Count(), slots + index);
  ++p.listChanges_;
  if (--count_ == 0) {
    p.GiveSpan(start_, uint8_t(spanClass_));
    // Class 0 means that no span is held, and the next Add() takes a new one.
    start_ = 0;
    spanClass_ = 0;
  }
}

void TXSpaceSector::RemoveChild(TXSpaceChild* child) { Remove(*SpacePartition(), child); }

// Takes out the first entry that matches, and a wrapper that is not listed is no error.
void TXSpaceSector::Remove(TXSpacePartition& p, TXSpaceChild* child) {
  const int32_t index = IndexIn(p, child);
  if (index < 0) return;
  Delete(p, index);
}

int32_t TXSpaceSector::CollisionCount() const {
  // An empty sector answers without searching for its partition.
  if (count_ == 0) return 0;
  const TXSpacePartition& p = *SpacePartition();
  int32_t detecting = 0;
  for (int32_t i = 0; i < Count(); ++i) detecting += p.ListChild(*this, i)->CollisionDetection() ? 1 : 0;
  return detecting;
}

// ---------------------------------------------------------------------------
// TXSectorLinks

void TXSectorLinks::Set(const int32_t* sectors, int32_t count, const TXSectorRect& rect, int32_t columns) {
  // A short list is packed into the one word bits_: bit 0 marks the packed form, and each sector
  // takes 4 bits from bit 4 up, as its place inside rect. The rect may therefore span at most 16
  // sectors, or a place would run into its neighbour. Neither form stores count, so the owner of
  // the links has to know it.
  if (!OnHeap() && count <= InPlace) {
    const int32_t width = rect.MaxX - rect.MinX + 1;
    uint64_t bits = 1;
    for (int32_t i = 0; i < count; ++i) {
      // With 10 columns and a rect from column 2 to 4 starting at row 3, sector 43 is row 4,
      // column 3: place (4 - 3) * 3 + 3 - 2 = 4.
      const int32_t place = (sectors[i] / columns - rect.MinY) * width + sectors[i] % columns - rect.MinX;
      bits |= uint64_t(place) << (4 + 4 * i);
    }
    bits_ = bits;
    return;
  }
  // Links that have once moved to the heap stay there, even for a short list. Element 0 holds the
  // capacity and the sectors follow from element 1. Growth at least doubles: a capacity of 20
  // asked for 21 becomes 40.
  if (!OnHeap() || Heap()[0] < count) {
    const int32_t capacity = std::max(count, OnHeap() ? 2 * Heap()[0] : 2 * InPlace);
    auto* fresh = new int32_t[size_t(capacity) + 1];
    fresh[0] = capacity;
    // The old sectors need no copying, as the whole list is written below.
    if (OnHeap()) delete[] Heap();
    // An array of int32_t starts at an even address, so bit 0 stays clear and tells this form from
    // the packed one.
    bits_ = uint64_t(reinterpret_cast<uintptr_t>(fresh));
  }
  std::copy_n(sectors, count, Heap() + 1);
}

// Adds to what the list already holds. A wrapper filed in several sectors is added once for each
// sector collected, unless the list itself refuses duplicates.
void TXSpaceSector::CollectChildren(TPersistentObjectList& list) const {
  const TXSpacePartition& p = *SpacePartition();
  for (int32_t i = 0; i < Count(); ++i) list.Add(p.ListChild(*this, i));
}

namespace {

// The sector filter: onlyColliding skips wrappers without collision
// detection; onlyGameObjects skips all but game objects, and those of other
// players when a player is given.
bool PassesSectorFilter(const TXSpaceChild& child, bool onlyColliding, const IXPlayerLink* player,
                        bool onlyGameObjects) {
  if (onlyColliding && !child.CollisionDetection()) return false;
  if (!onlyGameObjects) return true;
  const auto* game = dynamic_cast<const IXWorldObject*>(child.Child());
  // Without a player any game object passes, including one that belongs to nobody.
  return game && (!player || game->GetPlayer() == player);
}

}  // namespace

void TXSpaceSector::CollectChildrenFiltered(TPersistentObjectList& list, bool onlyColliding, const IXPlayerLink* player,
                                            bool onlyGameObjects) const {
  const TXSpacePartition& p = *SpacePartition();
  for (int32_t i = 0; i < Count(); ++i) {
    TXSpaceChild* child = p.ListChild(*this, i);
    if (PassesSectorFilter(*child, onlyColliding, player, onlyGameObjects)) list.Add(child);
  }
}

// ---------------------------------------------------------------------------
// TXSpacePartition: construction

TXSpacePartition::TXSpacePartition(TComponent* owner) : TKRTBaseSceneObject(owner) {
  // The lists below refer to objects owned elsewhere, so clearing them must not free anything. The
  // pool is reset before the first grid is built, because sectors take their spans from it.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  for (TPersistentObjectList* list : {&noSPCullList_, &uniqueGOList_, &destroyList_}) list->ReleaseOnClear = false;
  uniqueGOList_.SetCapacity(0x7FFF);
  // Slot 0 stays taken by null, so that an id of 0 can mean "not registered", as DetachChild()
  // tests it.
  uniqueGOList_.Add(nullptr);
  ResetListPool();
  BuildSectors();
}

TXSpacePartition::~TXSpacePartition() {
  // Children go first, while the sectors and wrappers they are filed in still exist. Detaching
  // also takes them off the destroy list.
  FreeChildren();
  // What is still queued lives elsewhere and is freed by its own owner.
  for (int32_t i = destroyList_.Count() - 1; i >= 0; --i)
    RemoveFreeNotification(static_cast<TKRTBaseSceneObject*>(destroyList_[i]));
  destroyList_.Clear();
  for (const auto& entry : destroyItems_) RemoveFreeNotification(entry.first);
  destroyItems_.clear();
  // The sectors are emptied while the array stands. FreeSectors() then unregisters it, so that no
  // lookup can return this partition afterwards.
  ClearSectors();
  FreeSectors();
}

// ---------------------------------------------------------------------------
// Geometry

namespace {

// Sectors along an axis: the whole part of extent / step, capped.
int32_t SectorCount(float extent, float step) {
  // An extent of 100 with a step of 30 gives 3 sectors, and the remaining 10 are not covered.
  const double n = std::floor(double(extent) / double(step));
  // Written as a negation so that a NaN, as from 0 / 0, also ends in "no sectors".
  if (!(n >= 1)) return 0;
  // The cap is tested in double, before the conversion, since a huge quotient does not fit an
  // int32_t.
  return n > TXSpacePartition::MaxSectorsPerAxis ? TXSpacePartition::MaxSectorsPerAxis : int32_t(n);
}

// Refuses 0, negative values and NaN, and spares a rebuild when nothing changes.
bool Accepts(float value, float current) { return value > 0 && value != current; }

}  // namespace

// Each of the four setters rebuilds the grid and files all children again. To change several
// values, SetGeometry() does it with one rebuild.
void TXSpacePartition::SetWidth(float value) {
  if (!Accepts(value, width_)) return;
  width_ = value;
  BuildSectors();
}

void TXSpacePartition::SetHeight(float value) {
  if (!Accepts(value, height_)) return;
  height_ = value;
  BuildSectors();
}

void TXSpacePartition::SetStepX(float value) {
  if (!Accepts(value, stepX_)) return;
  stepX_ = value;
  BuildSectors();
}

void TXSpacePartition::SetStepY(float value) {
  if (!Accepts(value, stepY_)) return;
  stepY_ = value;
  BuildSectors();
}

void TXSpacePartition::SetGeometry(float width, float height, float stepX, float stepY) {
  // A step of 0 would divide by zero, a tiny one ask for billions of
  // sectors: values of 0 or below are refused one by one, as the setters do.
  if (width > 0) width_ = width;
  if (height > 0) height_ = height;
  if (stepX > 0) stepX_ = stepX;
  if (stepY > 0) stepY_ = stepY;
  // The old rect may reach past the new grid. The rebuild below runs even when no value has
  // changed, unlike in the single setters.
  VisibleSectorRect = {};
  BuildSectors();
}

void TXSpacePartition::ClearSectors() { EmptySectors(true); }

// ---------------------------------------------------------------------------
// The list pool

uint32_t TXSpacePartition::TakeSpan(uint8_t spanClass) {
  // Each span class has its own chain of free spans, linked through the pool itself: freeSpans_
  // holds the first start and each free span's first slot the next. Without a free span the pool
  // is extended at its end. The span comes back with old contents, and the caller fills it.
  const size_t size = TXSpaceSector::SpanSize(spanClass);
  if (const uint32_t start = freeSpans_[spanClass]; start != NoSpan) {
    freeSpans_[spanClass] = listPool_[start];
    freeSlots_ -= size;
    return start;
  }
  const size_t start = listPool_.size();
  // Beyond the walkers' room (a sector crowded past anything before): the
  // pool grows by a quarter.
  if (start + size > listPool_.capacity()) listPool_.reserve(start + size + (start + size) / 4);
  listPool_.resize(start + size);
  return uint32_t(start);
}

// Gives a wrapper its index in numbered_, which is what sector lists store. Freed numbers are
// reused first, the latest freed one before the others. A full table of 800 makes room for 800 +
// 100 + 64 = 964.
uint32_t TXSpacePartition::TakeNumber(TXSpaceChild* child) {
  if (freeNumbers_.empty()) {
    // The table grows by an eighth, not by doubling: it holds a pointer
    // for every wrapper, and the copies stay few beside the wrappers made.
    if (numbered_.size() == numbered_.capacity()) numbered_.reserve(numbered_.size() + numbered_.size() / 8 + 64);
    numbered_.push_back(child);
    return uint32_t(numbered_.size() - 1);
  }
  const uint32_t number = freeNumbers_.back();
  freeNumbers_.pop_back();
  numbered_[number] = child;
  return number;
}

// The number must be out of every sector list by now, or those lists would name the next wrapper
// that takes it.
void TXSpacePartition::GiveNumber(uint32_t number) {
  numbered_[number] = nullptr;
  freeNumbers_.push_back(number);
}

// Does the costly pool work at the start of a step, so that adding to sectors during it seldom has
// to move the pool. With 800000 slots in use, and if the fixed minimum is smaller, room is 100000,
// and compaction waits for more than 200000 free slots.
void TXSpacePartition::ReadyWalkerRoom() {
  const size_t used = listPool_.size() - freeSlots_;
  const size_t room = std::max(size_t(TXSpaceSector::WalkerRoom) * 128, used / 8);
  if (freeSlots_ > room && freeSlots_ > used / 4)
    CompactListPool(room);
  else if (listPool_.capacity() - listPool_.size() < room)
    listPool_.reserve(listPool_.size() + 2 * room);
}

// Copies all lists into a new pool in sector order, dropping the free spans between them. Spans
// keep their class, so a list can still grow as far as before. Any pointer into the old pool is
// invalid afterwards.
void TXSpacePartition::CompactListPool(size_t room) {
  const size_t count = sectors_ ? size_t(columns_) * size_t(rows_) : 0;
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    TXSpaceSector& sector = sectors_[i];
    // A sector that was emptied but kept its span gives it up here.
    if (sector.count_ == 0) sector.spanClass_ = 0;
    used += size_t(sector.Capacity());
  }
  std::vector<ListSlot> fresh;
  fresh.reserve(used + 2 * room);
  for (size_t i = 0; i < count; ++i) {
    TXSpaceSector& sector = sectors_[i];
    const size_t start = fresh.size();
    fresh.resize(start + size_t(sector.Capacity()));
    std::copy_n(listPool_.data() + sector.start_, sector.count_, fresh.data() + start);
    sector.start_ = uint32_t(start);
  }
  listPool_.swap(fresh);
  // The chains hold offsets into the old pool, and nothing is free in the new one.
  std::fill(std::begin(freeSpans_), std::end(freeSpans_), NoSpan);
  freeSlots_ = 0;
}

// Forgets every span, so no sector may still hold one: its start_ would point into a pool that is
// gone.
void TXSpacePartition::ResetListPool() {
  std::vector<ListSlot>().swap(listPool_);
  std::fill(std::begin(freeSpans_), std::end(freeSpans_), NoSpan);
  freeSlots_ = 0;
}

// With keep, the array, the pool and the blocks stay for a grid of the same size; without it they
// are freed. It counts sectors by columns_ and rows_, which must still describe the old array. The
// wrappers survive, but are no longer filed anywhere.
void TXSpacePartition::EmptySectors(bool keep) {
  if (sectors_)
    for (size_t i = 0, n = size_t(columns_) * size_t(rows_); i < n; ++i) {
      TXSpaceSector& sector = sectors_[i];
      sector.Clear();
      if (!keep) continue;
      // As a new sector, with the room its list has grown to.
      sector.watched_ = 0;
      sector.Visible = sector.VisibleFull = false;
    }
  ++listChanges_;
  // In a kept array an old stamp would count again once renderCount_ returns to the same value.
  ResetStamps();
  if (keep) {
    for (QueryBlock& block : blocks_) {
      block.spans.clear();
      block.entries.clear();
    }
  } else {
    FreeSectors();
    ResetListPool();
    blocks_.clear();
    blockColumns_ = 0;
  }
  // The pool items go with the collections below: no wrapper may keep one.
  for (const auto& wrapper : wrappers_) {
    wrapper->rect_ = EmptySectorRect;
    wrapper->filed_ = false;
    wrapper->MeshPool = wrapper->ImpPool = nullptr;
    wrapper->RSLODPool = nullptr;
  }
  for (TXRenderPoolCollection* pools : {&MeshPoolCollection, &ImpPoolCollection, &MeshPoolChildren}) pools->Clean();
  RSLPoolCollection.Clean();
  RSLPoolChildren.Clean();
  reflectionSectors_.Clear();  // the sectors are gone
  notifyCounts_.clear();
}

// Rebuilds the grid from the extents and steps, then files all children again. With an extent
// smaller than its step there are no sectors and no array is made.
void TXSpacePartition::BuildSectors() {
  const int32_t columns = SectorCount(width_, stepX_), rows = SectorCount(height_, stepY_);
  // A grid of the same size (the next map of a size) is emptied in place.
  const bool same = sectors_ && columns == columns_ && rows == rows_ && columns > 0 && rows > 0;
  // Must come before the new columns_ and rows_ are set, as it walks the old array with the old
  // ones.
  EmptySectors(same);
  columns_ = columns;
  rows_ = rows;
  if (HasSectors() && !same) {
    const size_t count = size_t(columns_) * size_t(rows_);
    MakeSectors(count);
    // Rounds up to whole blocks: with a shift of 3, 17 columns give (16 >> 3) + 1 = 3 blocks.
    blockColumns_ = ((columns_ - 1) >> BlockShift) + 1;
    blocks_.resize(size_t(blockColumns_) * size_t(((rows_ - 1) >> BlockShift) + 1));
  }
  renderCount_ = progressCount_ = collisionStamp_ = queryStamp_ = 0;
  // The counts start again: so do the stamps, or an old stamp would match
  // a new count and skip its object once.
  for (const auto& wrapper : wrappers_) {
    wrapper->collisionStamp_ = wrapper->queryStamp_ = 0;
    wrapper->RenderCount = wrapper->ProgressCount = 0;
  }
  maxSpaceChildHeight_ = 0;
  // Last, since it needs the finished grid and wrappers with no rect left from the old one.
  ResectorAll();
}

// Turns a coordinate into a column or row of a grid centred on 0. Values outside land in the
// nearest border sector, NaN in sector 0, and without sectors the result is -1. The limits are
// tested in double, before a conversion that could overflow.
int32_t TXSpacePartition::SectorIndex(float v, int32_t count, float step) const {
  if (count <= 0) return -1;
  // Half the grid's extent. For 5 sectors of step 10 it is 2 * 10 + 5 = 25, so v = -3 gives t =
  // 2.2 and index 2.
  const double origin = double(count / 2) * step + double(count % 2) * 0.5 * step;
  const double t = (double(v) + origin) / step;
  if (!(t >= 0)) return 0;  // negative, or not a number
  if (t >= count) return count - 1;
  return int32_t(t);
}

// The middle of 5 sectors of step 10 has index 2: 20 + 5 - (20 + 5) = 0. The index is not clamped,
// so one outside the grid continues the same spacing.
float TXSpacePartition::SectorCenter(int32_t index, int32_t count, float step) const {
  return float(index) * step + step / 2 - (float(count / 2) * step + float(count % 2) * step / 2);
}

int32_t TXSpacePartition::SectorIndexX(float x) const { return SectorIndex(x, columns_, stepX_); }
int32_t TXSpacePartition::SectorIndexY(float y) const { return SectorIndex(y, rows_, stepY_); }
float TXSpacePartition::SectorCenterX(int32_t column) const { return SectorCenter(column, columns_, stepX_); }
float TXSpacePartition::SectorCenterY(int32_t row) const { return SectorCenter(row, rows_, stepY_); }

void TXSpacePartition::GetGridBounds(float& minX, float& maxX, float& minY, float& maxY) const {
  minX = SectorCenterX(0);
  maxX = SectorCenterX(columns_);
  minY = SectorCenterY(0);
  maxY = SectorCenterY(rows_);
}

// The low corner is in x and y, the high corner in z and w.
TVector4f TXSpacePartition::SectorBounds(int32_t column, int32_t row) const {
  const float x = SectorCenterX(column), y = SectorCenterY(row);
  const float hx = stepX_ / 2, hy = stepY_ / 2;
  return {x - hx, y - hy, x + hx, y + hy};
}

// Moves the outer side of a border sector outward, so that it also covers what lies beyond the
// grid. With 5 columns of step 10 and a reach of 50, column 0 starts at -75 and not at -25. Inner
// sectors keep their bounds.
TVector4f TXSpacePartition::ExtendedSectorBounds(int32_t column, int32_t row, float reach) const {
  TVector4f b = SectorBounds(column, row);
  if (reach != 0) {
    if (column == 0)
      b.x -= reach;
    else if (column == columns_ - 1)
      b.z += reach;
    if (row == 0)
      b.y -= reach;
    else if (row == rows_ - 1)
      b.w += reach;
  }
  return b;
}

// Packs both flags of a sector into one byte: 1 for Visible, 2 for VisibleFull, so 3 is both.
void TXSpacePartition::SaveVisibility(TXSpaceVisibility& into) const {
  into.Visible = VisibleSectorRect;
  into.Horizon = HorizonSectorRect;
  into.Flags.resize(sectors_ ? size_t(columns_) * size_t(rows_) : 0);
  for (size_t i = 0; i < into.Flags.size(); ++i)
    into.Flags[i] = uint8_t((sectors_[i].Visible ? 1 : 0) | (sectors_[i].VisibleFull ? 2 : 0));
}

void TXSpacePartition::RestoreVisibility(const TXSpaceVisibility& saved) {
  VisibleSectorRect = saved.Visible;
  HorizonSectorRect = saved.Horizon;
  // Sectors laid out anew since the save were seen by no pass yet.
  const size_t count = sectors_ ? size_t(columns_) * size_t(rows_) : 0;
  const bool same = saved.Flags.size() == count;
  for (size_t i = 0; i < count; ++i) {
    // same is tested first, so a save of another size is not indexed and the flag becomes false.
    sectors_[i].Visible = same && (saved.Flags[i] & 1);
    sectors_[i].VisibleFull = same && (saved.Flags[i] & 2);
  }
}

// Searches the partition's siblings at each call and takes the first horizon view. Without a
// parent or a horizon view the reach is 0.
float TXSpacePartition::BorderReach() const {
  if (!Parent()) return 0;
  for (int i = 0; i < Parent()->GetChildCount(); ++i)
    if (const auto* horizon = dynamic_cast<const IXHorizonView*>(Parent()->GetChild(i))) return horizon->BorderReach();
  return 0;
}

// Files the children again without a rebuild, so the sectors and the running counts stay.
void TXSpacePartition::SetDirAxis(TXSpacePartitionAxis value) {
  if (value == dirAxis_) return;
  dirAxis_ = value;
  ResectorAll();
}

void TXSpacePartition::SetUpAxis(TXSpacePartitionAxis value) {
  if (value == upAxis_) return;
  upAxis_ = value;
  ResectorAll();
}

// ---------------------------------------------------------------------------
// Reset and assign

void TXSpacePartition::Reset() {
  // Children go first, so that the rebuild in SetGeometry() has none to file. For the same reason
  // the axes are set directly, not through their setters.
  FreeChildren();
  ProgressMode = TXSpacePartitionProgressMode::sppmVisibledList;
  RenderMode = TXSpacePartitionRenderMode::sprmVisibilityCulling;
  dirAxis_ = TXSpacePartitionAxis::spaX;
  upAxis_ = TXSpacePartitionAxis::spaZ;
  VisibleDebug = false;
  // An extent of 1 with a step of 1 leaves a grid of a single sector.
  SetGeometry(1, 1, 1, 1);
  VisibleSectorRect = {};
  renderCount_ = progressCount_ = collisionStamp_ = 0;
  inProgress_ = false;
  maxSpaceChildHeight_ = 0;
}

// Copies settings, not children. The fields are set directly so that the grid is built once, and
// this partition's own children are then filed in it. A source of another type goes to the base
// class.
void TXSpacePartition::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXSpacePartition*>(source);
  if (!src) {
    TKRTBaseSceneObject::Assign(source);
    return;
  }
  if (src == this) return;
  width_ = src->width_;
  height_ = src->height_;
  stepX_ = src->stepX_;
  stepY_ = src->stepY_;
  ProgressMode = src->ProgressMode;
  RenderMode = src->RenderMode;
  VisibleDebug = src->VisibleDebug;
  dirAxis_ = src->dirAxis_;
  upAxis_ = src->upAxis_;
  inProgress_ = src->inProgress_;
  OnAfterRender = src->OnAfterRender;
  OnBeforeRender = src->OnBeforeRender;
  BuildSectors();
  // The counts follow the rebuild, which sets them to 0.
  renderCount_ = src->renderCount_;
  progressCount_ = src->progressCount_;
  collisionStamp_ = src->collisionStamp_;
}

// ---------------------------------------------------------------------------
// Children and wrappers

void TXSpacePartition::AppendChild(TKRTBaseSceneObject* child) {
  if (!child) return;
  TKRTBaseSceneObject::AppendChild(child);
  // The counter comes from map files as it was saved: past the largest
  // value it wraps, and the child count below lifts it again.
  UniqIdCounter = static_cast<int32_t>(static_cast<uint32_t>(UniqIdCounter) + 1u);
  // wrappers_ runs parallel to the child list: the wrapper at index i belongs to child i, and the
  // lookups by GetIndexInParent() rely on it.
  AddChildWrapper(child);
  UniqIdCounter = std::max(UniqIdCounter, GetChildCount());
}

void TXSpacePartition::InsertChild(int index, TKRTBaseSceneObject* child) {
  if (!child) return;
  TKRTBaseSceneObject::InsertChild(index, child);
  // Asks the child for its index, as the base class may have placed it elsewhere than requested.
  InsertChildWrapper(child->GetIndexInParent(), child);
}

void TXSpacePartition::DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren) {
  // Undoes all that the partition knows about a child: its id, its place on the destroy list, its
  // wrapper, and at last its place among the children. A null pointer or the child of another
  // parent is ignored.
  if (!child || child->Parent() != this) return;
  // A game object freed with delete is past its own destructor here and no
  // longer answers as one: its wrapper remembers where it was registered.
  auto* game = CachedCast<IXWorldObject>(child);
  const TXSpaceChild* wrapper = TXSpaceChild::Of(child);
  const int32_t id = game ? game->UniqueId : wrapper ? wrapper->uniqueId_ : 0;
  // Only the object's own entry: a stale id must not unregister the object
  // that holds that id now.
  if (0 < id && id < uniqueGOList_.Count() && uniqueGOList_[id] == child) uniqueGOList_.Put(id, nullptr);
  if (game) game->UniqueId = 0;
  // An object that leaves is no longer this partition's to free.
  if (destroyList_.Remove(child) >= 0 && !IsWatched(child)) RemoveFreeNotification(child);
  // Before the base class detaches the child, because the quick lookup needs the child's index in
  // its parent.
  RemoveChildWrapper(child);
  TKRTBaseSceneObject::DetachChild(child, keepGrandChildren);
}

// Detaching first lets the wrapper go while the object still exists.
void TXSpacePartition::DetachAndFree(TKRTBaseSceneObject* child) {
  DetachChild(child, false);
  delete child;
}

// Frees from the end, so the remaining children keep their indices, and reads the count again each
// time because one object may take others with it.
void TXSpacePartition::FreeChildren() {
  ClearUniqueIds();
  UniqIdCounter = 0;
  UniqNullIndex = 0;
  while (GetChildCount() > 0) DetachAndFree(GetChild(GetChildCount() - 1));
}

void TXSpacePartition::FreePlayerObjects() {
  ClearUniqueIds();
  UniqIdCounter = 0;
  UniqNullIndex = 0;
  // Freeing an object may free other children with it (its decal), which
  // can move the children below it: passes run until one frees nothing.
  for (bool freed = true; freed;) {
    freed = false;
    for (int i = GetChildCount() - 1; i >= 0; --i) {
      // The last deletion may have shortened the list by more than one.
      if (i >= GetChildCount()) continue;
      TKRTBaseSceneObject* child = GetChild(i);
      const auto* game = CachedCast<const IXWorldObject>(child);
      if (game && game->GetPlayer()) {
        DetachAndFree(child);
        freed = true;
      }
    }
  }
}

void TXSpacePartition::ChildVisibilityChanged(TKRTBaseSceneObject& child) {
  const int index = child.GetIndexInParent();
  if (index < 0 || index >= int(wrappers_.size())) return;
  TXSpaceChild& wrapper = *wrappers_[size_t(index)];
  // The index can be out of step while children come and go, so the wrapper is used only if it
  // really is this child's. It is stored again with the rect it already has.
  if (wrapper.Child() == &child) StoreWrapper(wrapper, wrapper.rect_);
}

void TXSpacePartition::AddChildWrapper(TKRTBaseSceneObject* object) {
  if (!object) return;
  wrappers_.push_back(std::make_unique<TXSpaceChild>(this, object));
}

// An index out of range is moved to the nearest end, and a null object gets no wrapper.
void TXSpacePartition::InsertChildWrapper(int index, TKRTBaseSceneObject* object) {
  if (!object) return;
  index = std::clamp(index, 0, int(wrappers_.size()));
  wrappers_.insert(wrappers_.begin() + index, std::make_unique<TXSpaceChild>(this, object));
}

void TXSpacePartition::RemoveChildWrapper(TKRTBaseSceneObject* object) {
  int index = object->GetIndexInParent();
  // Normally the child's index leads straight to its wrapper. If the two lists are out of step,
  // all wrappers are searched, and an object without one is left alone.
  if (index < 0 || index >= int(wrappers_.size()) || wrappers_[size_t(index)]->Child() != object) {
    index = -1;
    for (size_t i = 0; i < wrappers_.size(); ++i)
      if (wrappers_[i]->Child() == object) index = int(i);
  }
  if (index < 0) return;
  // Out of the list before it goes: its destruction notifies objects.
  std::unique_ptr<TXSpaceChild> wrapper = std::move(wrappers_[size_t(index)]);
  wrappers_.erase(wrappers_.begin() + index);
  wrapper.reset();
}

void TXSpacePartition::FreeChildWrappers() {
  while (!wrappers_.empty()) {
    // Each wrapper leaves the list before it is destroyed, so code called by its destructor does
    // not find it there.
    std::unique_ptr<TXSpaceChild> wrapper = std::move(wrappers_.back());
    wrappers_.pop_back();
    wrapper.reset();
  }
}

void TXSpacePartition::RecreateChildWrappers() {
  FreeChildWrappers();
  for (int i = 0; i < GetChildCount(); ++i) AddChildWrapper(GetChild(i));
}

// Files every wrapper anew after the grid or the axes have changed. If the numbers of wrappers and
// children differ, the parallel order is lost and all wrappers are made again.
void TXSpacePartition::ResectorAll() {
  if (int(wrappers_.size()) != GetChildCount()) {
    RecreateChildWrappers();
    return;
  }
  for (size_t i = 0; i < wrappers_.size(); ++i) {
    // Taken out of the old sectors first, since the update may lead to others.
    wrappers_[i]->RemoveFromAllSectors(true);
    wrappers_[i]->UpdateSectors();
  }
}

// ---------------------------------------------------------------------------
// Progress

void TXSpacePartition::ProgressWrapper(TXSpaceChild& child, const TKRTProgressTimes& times) {
  // An object that spans several sectors is met once in each. The stamp is set before the call, so
  // meeting it again during its own step does nothing.
  if (child.ProgressCount == progressCount_) return;
  child.ProgressCount = progressCount_;
  child.Child()->ProgressFrame(times);
}

void TXSpacePartition::ProgressFrame(const TKRTProgressTimes& times) {
  // Without a grid nothing steps, and the two destroy queues wait as well.
  if (!HasSectors()) return;
  // The objects that walk during the step find their room here.
  ReadyWalkerRoom();
  // Clears the flag on every way out, also when an object's step throws.
  struct InProgress {
    bool& flag;
    explicit InProgress(bool& f) : flag(f) { flag = true; }
    ~InProgress() { flag = false; }
  } inProgress(inProgress_);
  // Either the base class steps all children, or only those in visible sectors step, along with
  // the wrappers on noSPCullList_. Both queues are emptied afterwards, when no sector list is
  // being walked any more.
  if (ProgressMode == TXSpacePartitionProgressMode::sppmFullList ||
      RenderMode != TXSpacePartitionRenderMode::sprmVisibilityCulling) {
    ++progressCount_;
    TKRTBaseSceneObject::ProgressFrame(times);
  } else if (ProgressMode == TXSpacePartitionProgressMode::sppmVisibledList) {
    // Raising the count makes the stamps of the previous step stale.
    ++progressCount_;
    // What the last pass saw. An object's step may move it to another
    // sector or take it out of one: the lists are read again at every
    // index, and the stamp lets each object step once.
    const TXSectorRect r = VisibleSectorRect;
    for (int32_t row = r.MinY; row <= r.MaxY; ++row)
      for (int32_t column = r.MinX; column <= r.MaxX; ++column) {
        TXSpaceSector* sector = GetSector(column, row);
        if (!sector || !sector->Visible) continue;
        // Runs backwards, so an object that leaves during its own step shifts only entries already
        // visited.
        for (int32_t i = sector->Count() - 1; i >= 0; --i)
          if (i < sector->Count()) ProgressWrapper(*ListChild(*sector, i), times);
      }
    for (int32_t i = noSPCullList_.Count() - 1; i >= 0; --i)
      if (i < noSPCullList_.Count()) ProgressWrapper(*static_cast<TXSpaceChild*>(noSPCullList_[i]), times);
    // This branch does not call the base class's step, so the behaviours and the event are run
    // here.
    if (HasBehaviours()) GetBehaviours().ProgressBehaviours(times);
    if (OnProgress) OnProgress(this, times.DeltaTime, times.NewTime);
  }
  // Queued items, then the destroy list (last queued first).
  while (!destroyItems_.empty()) {
    // Copied and popped before anything is deleted, because the deletion may change the queue.
    const auto [owner, item] = destroyItems_.back();
    destroyItems_.pop_back();
    // The same owner may have further items queued, so its notification is kept for as long as it
    // is watched.
    if (!IsWatched(owner)) RemoveFreeNotification(owner);
    TKRTCollection* held = item->Collection();
    // The item may have left its owner's collection since it was queued.
    if (held && held->GetOwner() == owner)
      for (int i = 0; i < held->Count(); ++i)
        if (held->GetItem(i) == item) {
          // Deleting can change the collection, so the loop ends at once.
          delete item;
          break;
        }
  }
  while (destroyList_.Count() > 0) {
    auto* object = static_cast<TKRTBaseSceneObject*>(destroyList_.Pop());
    // The object is off the list and no longer watched before it is deleted. Objects queued by its
    // destructor are freed in this same loop.
    RemoveFreeNotification(object);
    if (object->Parent() == this) DetachChild(object, false);
    delete object;
  }
}

// An object that dies elsewhere leaves both queues here, or the next step would use a dangling
// pointer.
void TXSpacePartition::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    destroyList_.Remove(component);
    std::erase_if(destroyItems_, [&](const auto& entry) { return entry.first == component; });
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXSpacePartition::SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) {
  viewQuad_ = viewQuad;
  horizonQuad_ = farQuad;
}

// Finds the largest scaled half extent along y among the children inside the grid bounds. It is
// half a height: a child 12 high counts as 6. With no child inside, the result is 0.
void TXSpacePartition::PrepareSpaceChildren() {
  float minX, maxX, minY, maxY;
  GetGridBounds(minX, maxX, minY, maxY);
  float highest = 0;
  for (int i = 0; i < GetChildCount(); ++i) {
    TKRTBaseSceneObject* child = GetChild(i);
    const float x = child->Position().X(), z = child->Position().Z();
    // The child's z is tested against the grid's y range. The negated form also skips a position
    // that is NaN.
    if (!(minX <= x && x <= maxX && minY <= z && z <= maxY)) continue;
    TVector4f half;
    child->GetHalfExtentsScaled(half);
    highest = std::max(highest, half.y);
  }
  maxSpaceChildHeight_ = highest;
}

}  // namespace engine
