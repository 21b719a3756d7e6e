// The space partition's queries: objects and groups by rectangle, circle,
// point, quad and ray, and the distance sort.
//
// Sections:
//   footprints, ranges and the walk helpers, the block store
//   rectangle, circle and point queries
//   group queries and the first-match tests
//   KeepObjectsAtPoint, SortByDistance
//   ray and segment queries
//
// A collecting query visits its sectors rows outer, columns inner (both
// ascending), each sector's wrappers in list order, and examines what it
// met from the last to the first. Each wrapper is examined once per query
// (an object in several sectors is met several times); the caller's list
// is searched only over the entries it held before the query. The
// rectangle and circle queries give exactly that order, but reach their
// candidates through the partition's block store (CollectBackwards); the
// other walks run the order backwards directly.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/classes/classes.h"
#include "base/classes/typecast.h"
#include "base/maths/bounds.h"
#include "base/maths/geometry.h"
#include "base/scopedflag.h"
#include "objects/world/worldobject.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"

namespace engine {

// ---------------------------------------------------------------------------
// Footprints, ranges and walks

// The sector box with its second and third components exchanged, widened
// by margin, moved by the position, as (min, max) on the two ground axes.
// (Sectoring itself uses the box without the exchange.)
TVector4f TXSpacePartition::FootprintOf(TAxisBox box, const TVec3f& position, float margin) const {
  for (int i = 0; i < 3; ++i) {
    box.min[i] -= margin;
    box.max[i] += margin;
  }
  std::swap(box.min.y, box.min.z);
  std::swap(box.max.y, box.max.z);
  const TVec3f a = Vec3fAdd(box.min, position), b = Vec3fAdd(box.max, position);
  const int ax = AxisX(), az = AxisZ();
  return {std::min(a[ax], b[ax]), std::min(a[az], b[az]), std::max(a[ax], b[ax]), std::max(a[az], b[az])};
}

TVector4f TXSpacePartition::Footprint(const TXSpaceChild& child, float margin) const {
  if (margin == 0 && !child.footprintUnsteady_) return child.footprint_;
  TAxisBox box;
  child.GetSectorBox(box);
  return FootprintOf(box, child.Child()->AbsolutePosition().xyz(), margin);
}

bool TXSpacePartition::SectorRange(float x1, float y1, float x2, float y2, TXSectorRect& range) const {
  if (!HasSectors()) return false;
  range = {SectorIndexX(std::min(x1, x2)), SectorIndexY(std::min(y1, y2)), SectorIndexX(std::max(x1, x2)),
           SectorIndexY(std::max(y1, y2))};
  return true;
}

void TXSpacePartition::UniqueAdd(TPersistentObjectList& list, int32_t firstNew, TObject* object) const {
  for (int32_t i = 0; i < firstNew; ++i)
    if (list[i] == object) return;
  list.Add(object);
}

namespace {

// The game-object role of a wrapper's object; nullptr for other objects.
IXWorldObject* GameObject(const TXSpaceChild& child) {
  return child.WorldClass() ? CachedCast<IXWorldObject>(child.Child()) : nullptr;
}

bool SectorFilter(const TXSpaceChild& child, bool onlyColliding, const IXPlayerLink* player, bool onlyGameObjects) {
  if (onlyColliding && !child.CollisionDetection()) return false;
  if (!onlyGameObjects) return true;
  const IXWorldObject* game = GameObject(child);
  return game && (!player || game->GetPlayer() == player);
}

// Whether a footprint meets a circle (RectFCircleOverlap), the plain cases
// answered first: a footprint beyond the circle's square by more than the
// exact test's tolerance and rounding can reach never meets it, and one
// whose nearest point lies inside the circle by more than that always does.
// (The exact test takes a centre within a ten-thousandth of the
// footprint's size outside it as inside: the margin grows with the size.)
bool MeetsCircle(const TVector4f& f, float radius, float x, float y) {
  const float slack =
      2e-4f * (1 + std::fabs(x) + std::fabs(y) + std::fabs(radius) + std::fabs(f.z - f.x) + std::fabs(f.w - f.y));
  const float reach = std::max(radius, 0.0f) + slack;
  const float outX = std::max({f.x - x, x - f.z, 0.0f}), outY = std::max({f.y - y, y - f.w, 0.0f});
  if (outX > reach || outY > reach) return false;
  const float within = radius - slack;
  if ((outX > slack || outY > slack) && within > 0 && outX * outX + outY * outY < within * within) return true;
  return RectFCircleOverlap(f, radius, x, y);
}

// Whether the ray from s along d may meet the box over the ground
// rectangle rect (x, z) between the heights low and high, widened by
// slack; True when it cannot tell.
bool RayMayMeet(const TVector4f& rect, float low, float high, const double s[3], const double d[3], double slack) {
  const double lo[3] = {rect.x - slack, low - slack, rect.y - slack};
  const double hi[3] = {rect.z + slack, high + slack, rect.w + slack};
  double enter = 0, leave = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) {
      if (s[i] < lo[i] || s[i] > hi[i]) return false;
      continue;
    }
    double a = (lo[i] - s[i]) / d[i], b = (hi[i] - s[i]) / d[i];
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    if (enter > leave) return false;
  }
  return true;
}

// Whether the ray from s along d (of squared length dd > 0) may pass within
// the ball (centre, radius) widened by slack.
bool RayMayMeetBall(const TVector4f& ball, const double s[3], const double d[3], double dd, double slack) {
  const double p[3] = {ball.x - s[0], ball.y - s[1], ball.z - s[2]};
  const double t = std::max(0.0, (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / dd);
  const double q[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
  const double reach = double(ball.w) + slack;
  return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] <= reach * reach;
}

// RectFOverlaps(footprint, rect), inline for the block store's scan.
struct RectMeets {
  TVector4f rect;
  bool operator()(const TVector4f& f) const {
    return (f.x <= rect.z) & (rect.x <= f.z) & (f.y <= rect.w) & (rect.y <= f.w);
  }
};

// MeetsCircle(footprint, radius, x, y) for the block store's scan.
struct CircleMeets {
  float radius, x, y;
  bool operator()(const TVector4f& f) const { return MeetsCircle(f, radius, x, y); }
};

void AddGroupOnce(TPersistentObjectList& list, TObject* group) {
  if (group && list.IndexOf(group) < 0) list.Add(group);
}

}  // namespace

bool TXSpacePartition::TrimRange(TXSectorRect& r, const TVector4f& rect, float reach) const {
  // A sector's bounds on one axis depend on its column or row alone, and
  // grow with it: the sectors that meet rect form a rectangle.
  auto meetsX = [&](int32_t column) {
    const TVector4f b = ExtendedSectorBounds(column, r.MinY, reach);
    return b.x <= rect.z && rect.x <= b.z;
  };
  auto meetsY = [&](int32_t row) {
    const TVector4f b = ExtendedSectorBounds(r.MinX, row, reach);
    return b.y <= rect.w && rect.y <= b.w;
  };
  while (r.MinX <= r.MaxX && !meetsX(r.MinX)) ++r.MinX;
  while (r.MinX <= r.MaxX && !meetsX(r.MaxX)) --r.MaxX;
  if (r.MinX > r.MaxX) return false;
  while (r.MinY <= r.MaxY && !meetsY(r.MinY)) ++r.MinY;
  while (r.MinY <= r.MaxY && !meetsY(r.MaxY)) --r.MaxY;
  return r.MinY <= r.MaxY;
}

void TXSpacePartition::StoreWrapper(TXSpaceChild& child, const TXSectorRect& old) {
  if (blocks_.empty()) return;
  auto blocksOf = [](const TXSectorRect& r) {
    if (r.MinX > r.MaxX || r.MinY > r.MaxY) return EmptySectorRect;
    return TXSectorRect{r.MinX >> BlockShift, r.MinY >> BlockShift, r.MaxX >> BlockShift, r.MaxY >> BlockShift};
  };
  const TXSectorRect& now = child.rect_;
  const TXSectorRect was = blocksOf(old), is = blocksOf(now);
  const uintptr_t tagged = reinterpret_cast<uintptr_t>(child.object_) |
                           (child.footprintUnsteady_ ? QueryEntry::kUnsteady : 0) |
                           (child.object_->Visible() ? 0 : QueryEntry::kHidden);
  QueryEntry entry{child.footprint_, {0, 0}, child.entrySeq_};
  std::memcpy(entry.tagged, &tagged, sizeof(tagged));
  // The rectangle as block (bx, by) sees it (QuerySpan).
  auto spanIn = [&](int32_t bx, int32_t by) {
    auto offset = [](int32_t v, int32_t first) { return int8_t(std::clamp(v - first, 0, BlockSide)); };
    const int32_t x = bx << BlockShift, y = by << BlockShift;
    return QuerySpan{offset(now.MinX, x), offset(now.MinY, y), offset(now.MaxX, x), offset(now.MaxY, y)};
  };
  // A block holds an object once. The search runs from the back: the
  // objects filed last lie there, and a map's objects are freed from the
  // last made, so a free mostly finds its entry at once.
  auto find = [&](const QueryBlock& block) {
    for (size_t i = block.entries.size(); i-- > 0;)
      if (block.entries[i].Object() == child.object_) return std::ptrdiff_t(i);
    return std::ptrdiff_t(block.entries.size());
  };
  for (int32_t by = was.MinY; by <= was.MaxY; ++by)
    for (int32_t bx = was.MinX; bx <= was.MaxX; ++bx) {
      if (is.Contains(bx, by)) continue;
      QueryBlock& block = blocks_[size_t(by) * size_t(blockColumns_) + size_t(bx)];
      if (const auto i = find(block); i < std::ptrdiff_t(block.entries.size())) {
        block.entries[size_t(i)] = block.entries.back();
        block.entries.pop_back();
        block.spans[size_t(i)] = block.spans.back();
        block.spans.pop_back();
      }
    }
  // A wrapper held by no sector until now is placed; one that was walks
  // into the blocks it reaches and takes from their room.
  const bool placed = was.MinX > was.MaxX;
  for (int32_t by = is.MinY; by <= is.MaxY; ++by)
    for (int32_t bx = is.MinX; bx <= is.MaxX; ++bx) {
      QueryBlock& block = blocks_[size_t(by) * size_t(blockColumns_) + size_t(bx)];
      const QuerySpan span = spanIn(bx, by);
      if (was.Contains(bx, by))
        if (const auto i = find(block); i < std::ptrdiff_t(block.entries.size())) {
          block.entries[size_t(i)] = entry;
          block.spans[size_t(i)] = span;
          continue;
        }
      // The room grows by an eighth beside the walkers' room: a block
      // holds few dozen entries, so a larger step would mostly stay empty.
      const size_t size = block.entries.size();
      if (placed && block.entries.capacity() < size + 1 + TXSpaceSector::WalkerRoom) {
        const size_t room = size + 1 + TXSpaceSector::WalkerRoom + size / 8;
        block.entries.reserve(room);
        block.spans.reserve(room);
      }
      block.entries.push_back(entry);
      block.spans.push_back(span);
    }
}

uint32_t TXSpacePartition::NextEntrySeq() {
  if (entrySeq_ >= entrySeqLimit_) {
    entrySeq_ = 0;
    for (const auto& wrapper : wrappers_) wrapper->entrySeq_ = 0;
    for (QueryBlock& block : blocks_)
      for (QueryEntry& entry : block.entries) entry.entrySeq = 0;
  }
  return ++entrySeq_;
}

size_t TXSpacePartition::QueryStoreBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(blocks_[0]) + (found_.capacity() + sorted_.capacity()) * sizeof(Found) +
                 placeStarts_.capacity() * sizeof(int32_t);
  for (const QueryBlock& block : blocks_)
    bytes += block.spans.capacity() * sizeof(QuerySpan) + block.entries.capacity() * sizeof(QueryEntry);
  return bytes;
}

// The walk backwards over the range meets a wrapper first in the last
// sector of its rectangle within the range (rows before columns): the
// block holding that sector examines it, the others pass it over. The
// footprints are tested in the store as the blocks are scanned; the
// objects that pass are reached only after (and only when keep asks about
// them), and what is kept is sorted back into the walk's order: by that
// sector, then by the place in the sector's list (read only for the
// sectors that gave more than one).
template <class Meets, class Keep>
void TXSpacePartition::CollectBackwards(const TXSectorRect& range, TPersistentObjectList& list, int32_t firstNew,
                                        bool visibleOnly, Meets meets, Keep keep) {
  if (range.MinX > range.MaxX || range.MinY > range.MaxY || blocks_.empty()) return;
  // A test that queried again would find the shared list in use.
  std::vector<Found> own;
  std::vector<Found>& found = collecting_ ? own : found_;
  const TScopedFlag busy(collecting_);
  // The list only grows (its size is a high-water mark); n counts what it
  // holds for this query.
  size_t n = 0;
  const int32_t blockMinX = range.MinX >> BlockShift, blockMaxX = range.MaxX >> BlockShift;
  const int32_t blockMinY = range.MinY >> BlockShift, blockMaxY = range.MaxY >> BlockShift;
  for (int32_t by = blockMinY; by <= blockMaxY; ++by)
    for (int32_t bx = blockMinX; bx <= blockMaxX; ++bx) {
      const QueryBlock& block = blocks_[size_t(by) * size_t(blockColumns_) + size_t(bx)];
      // Every line of the block's lists is asked for at once, so that the
      // fetches overlap. No address is formed past a list's end (an empty
      // list has none).
      const size_t count = block.spans.size();
      const char* spans = reinterpret_cast<const char*>(block.spans.data());
      for (size_t at = 0; at < count * sizeof(QuerySpan); at += 64) __builtin_prefetch(spans + at);
      const char* entries = reinterpret_cast<const char*>(block.entries.data());
      for (size_t at = 0; at < count * sizeof(QueryEntry); at += 64) __builtin_prefetch(entries + at);
    }
  // The rectangles of the range's blocks, for the entries met first
  // there. An entry of block (bx, by) meets the range when its rectangle
  // reaches it, and is met first there when the last sector of it within
  // the range lies in the block: as its rectangle reaches the block, that
  // is when it ends in the block's last column (row) or the range does not
  // go past the block. Both together are one test of the four sector
  // indices against a lower and an upper bound each, taken four entries at
  // a time without branches on what each holds. The bounds are counted
  // from the block's first column and row, as the rectangles are, and
  // clamped as they are (a range starting before the block starts before
  // every rectangle's end, one ending after it after every start). An
  // entry that passes is then kept when it is shown (or hidden ones are
  // asked for) and its footprint passes meets (an unsteady one worked out
  // afresh). What is kept notes as its sector the place of the sector of
  // its first meeting in the walk (0 for the range's last sector, counted
  // back row by row), and as its order the update in which it entered its
  // sectors (or, where that is not known, its place in that sector's
  // list).
  constexpr int8_t kNone = std::numeric_limits<int8_t>::min(), kAll = std::numeric_limits<int8_t>::max();
  auto bound = [](int32_t v) { return int8_t(std::clamp(v, -1, BlockSide + 1)); };
  const int32_t width = range.MaxX - range.MinX + 1;
  const uintptr_t skipped = visibleOnly ? QueryEntry::kHidden : 0;
  // Whether some entry kept does not know the order it entered its sectors
  // in (see NextEntrySeq).
  bool unordered = false;
  for (int32_t by = blockMinY; by <= blockMaxY; ++by)
    for (int32_t bx = blockMinX; bx <= blockMaxX; ++bx) {
      const QueryBlock& block = blocks_[size_t(by) * size_t(blockColumns_) + size_t(bx)];
      const size_t count = block.spans.size();
      if (found.size() < n + count) found.resize(std::max(n + count, 2 * found.size()));
      const QuerySpan* spans = block.spans.data();
      const QueryEntry* entries = block.entries.data();
      Found* out = found.data();
      const int32_t x = bx << BlockShift, y = by << BlockShift;
      const int8_t lastX = bx == blockMaxX ? kAll : int8_t(BlockSide - 1);
      const int8_t lastY = by == blockMaxY ? kAll : int8_t(BlockSide - 1);
      const int8_t lo[4] = {kNone, kNone, bound(range.MinX - x), bound(range.MinY - y)};
      const int8_t hi[4] = {bound(range.MaxX - x), bound(range.MaxY - y), lastX, lastY};
      // The place of the last sector of a rectangle within the range, from
      // its last column and row counted in the block.
      const int32_t placeX = range.MaxX - x, placeY = range.MaxY - y;
      // Entry k, whose rectangle passed.
      auto examine = [&](size_t k) __attribute__((always_inline)) {
        const QueryEntry& e = entries[k];
        const uintptr_t tagged = e.Tagged();
        if (tagged & skipped) return;
        if (!((tagged & QueryEntry::kUnsteady) ? meets(Footprint(*e.Child())) : meets(e.footprint))) return;
        const QuerySpan& s = spans[k];
        const int32_t column = std::min<int32_t>(s.maxX, placeX), row = std::min<int32_t>(s.maxY, placeY);
        out[n++] = {&e, &s, (placeY - row) * width + (placeX - column), int32_t(e.entrySeq)};
        unordered |= e.entrySeq == 0;
      };
      size_t k = 0;
#if defined(__SSE2__)
      const __m128i lower = _mm_setr_epi8(lo[0], lo[1], lo[2], lo[3], lo[0], lo[1], lo[2], lo[3], lo[0], lo[1], lo[2],
                                          lo[3], lo[0], lo[1], lo[2], lo[3]);
      const __m128i upper = _mm_setr_epi8(hi[0], hi[1], hi[2], hi[3], hi[0], hi[1], hi[2], hi[3], hi[0], hi[1], hi[2],
                                          hi[3], hi[0], hi[1], hi[2], hi[3]);
      for (; k + 4 <= count; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spans + k));
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi8(four, upper), _mm_cmpgt_epi8(lower, four));
        // A bit an entry whose four indices are all within bounds.
        int pass = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(outside, _mm_setzero_si128())));
        for (; pass != 0; pass &= pass - 1) examine(k + size_t(__builtin_ctz(unsigned(pass))));
      }
#endif
      for (; k < count; ++k) {
        const QuerySpan& e = spans[k];
        if ((lo[2] <= e.maxX) & (e.maxX <= hi[2]) & (lo[3] <= e.maxY) & (e.maxY <= hi[3]) & (e.minX <= hi[0]) &
            (e.minY <= hi[1]))
          examine(k);
      }
    }
  if constexpr (!std::is_same_v<Keep, KeepAll>) {
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k)
      if (keep(*found[k].entry->Object())) found[kept++] = found[k];
    n = kept;
  }
  // Within a sector, what the walk backwards meets first: the wrapper that
  // entered its sectors in a later update, or that stands later in the
  // sector's list.
  auto later = [](const Found& a, const Found& b) { return uint32_t(a.order) > uint32_t(b.order); };
  // A run of what one sector gave, into that sector's list order: the
  // order in which the wrappers entered their sectors, where each entered
  // all of its sectors at once, else their places in the sector's list.
  auto orderSector = [&](Found* begin, Found* end) {
    if (end - begin < 2) return;
    if (unordered && std::any_of(begin, end, [](const Found& f) { return f.entry->entrySeq == 0; })) {
      const int32_t row = range.MaxY - begin->sector / width;
      const int32_t column = range.MaxX - begin->sector % width;
      const TXSpaceSector& sector = sectors_[size_t(row) * size_t(columns_) + size_t(column)];
      for (Found* it = begin; it != end; ++it) it->order = sector.IndexIn(*this, it->entry->Child());
    }
    // Mostly two or three: an insertion sort, last entered first.
    for (Found* it = begin + 1; it != end; ++it) {
      const Found f = *it;
      Found* to = it;
      for (; to != begin && later(f, *(to - 1)); --to) *to = *(to - 1);
      *to = f;
    }
  };
  // Into the walk's order: by sector (counted into place when the range
  // is small beside what was found), then within a sector by its list.
  const size_t area = size_t(width) * size_t(range.MaxY - range.MinY + 1);
  Found* sorted = found.data();
  if (!busy.Was() && n > 1 && area <= 16 * n + 256) {
    // Each found object goes to the end of its place's run, before those
    // of the run that entered their sectors earlier (the runs are short).
    std::vector<int32_t>& starts = placeStarts_;
    starts.assign(2 * (area + 1), 0);
    int32_t* const ends = starts.data() + area + 1;
    for (size_t k = 0; k < n; ++k) ++ends[found[k].sector + 1];
    for (size_t k = 1; k <= area; ++k) ends[k] += ends[k - 1];
    std::copy(ends, ends + area + 1, starts.data());
    if (sorted_.size() < n) sorted_.resize(std::max(n, 2 * sorted_.size()));
    sorted = sorted_.data();
    for (size_t k = 0; k < n; ++k) {
      const Found f = found[k];
      const int32_t begin = starts[f.sector];
      int32_t to = ends[f.sector]++;
      for (; to > begin && later(f, sorted[to - 1]); --to) sorted[to] = sorted[to - 1];
      sorted[to] = f;
    }
    if (unordered)
      for (size_t p = 0; p < area; ++p) orderSector(sorted + starts[p], sorted + ends[p]);
  } else {
    std::sort(found.begin(), found.begin() + std::ptrdiff_t(n),
              [](const Found& a, const Found& b) { return a.sector < b.sector; });
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && sorted[j].sector == sorted[i].sector) ++j;
      orderSector(sorted + i, sorted + j);
      i = j;
    }
  }
  if (firstNew == 0) {
    // Nothing to look through: the objects go in at once.
    const int32_t at = list.Count();
    list.AddNils(int32_t(n));
    for (size_t k = 0; k < n; ++k) list.Put(at + int32_t(k), sorted[k].entry->Object());
  } else {
    for (size_t k = 0; k < n; ++k) UniqueAdd(list, firstNew, sorted[k].entry->Object());
  }
}

// ---------------------------------------------------------------------------
// Rectangle, circle and point queries

void TXSpacePartition::GetObjectsInRect(TPersistentObjectList* list, float x1, float y1, float x2, float y2) {
  TXSectorRect range;
  if (!list || !SectorRange(x1, y1, x2, y2, range)) return;
  const TVector4f rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // Sectors whose extended bounds miss the rectangle are not walked.
  if (!TrimRange(range, rect, BorderReach())) return;
  CollectBackwards(range, *list, list->Count(), true, RectMeets{rect}, KeepAll());
}

void TXSpacePartition::GetObjectsInRadius(TPersistentObjectList* list, float x, float y, float radius) {
  TXSectorRect range;
  if (!list || !SectorRange(x - radius, y - radius, x + radius, y + radius, range)) return;
  CollectBackwards(range, *list, list->Count(), true, CircleMeets{radius, x, y}, KeepAll());
}

void TXSpacePartition::GetObjectsAtPoint(TPersistentObjectList* list, float x, float y) {
  TXSpaceSector* sector = SectorAt(x, y);
  if (!list || !sector) return;
  const int32_t firstNew = list->Count();
  for (int32_t i = sector->Count() - 1; i >= 0; --i) {
    const TXSpaceChild& c = *ListChild(*sector, i);
    if (PointInRectF(Footprint(c), x, y) && c.Child()->Visible()) UniqueAdd(*list, firstNew, c.Child());
  }
}

void TXSpacePartition::GetObjectsInRectEx(TPersistentObjectList* list, bool onlyColliding, float x1, float y1, float x2,
                                          float y2, bool onlyGameObjects, const IXPlayerLink* player) {
  TXSectorRect range;
  if (!list || !SectorRange(x1, y1, x2, y2, range)) return;
  const TVector4f rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (!TrimRange(range, rect, 0)) return;
  CollectBackwards(range, *list, list->Count(), true, RectMeets{rect}, [&](const TKRTBaseSceneObject& object) {
    return SectorFilter(*TXSpaceChild::Of(&object), onlyColliding, player, onlyGameObjects);
  });
}

void TXSpacePartition::GetObjectsInRadiusEx(TPersistentObjectList* list, bool onlyColliding, float x, float y,
                                            float radius, bool onlyGameObjects, const IXPlayerLink* player) {
  TXSectorRect range;
  if (!list || !SectorRange(x - radius, y - radius, x + radius, y + radius, range)) return;
  CollectBackwards(range, *list, list->Count(), true, CircleMeets{radius, x, y},
                   [&](const TKRTBaseSceneObject& object) {
                     return SectorFilter(*TXSpaceChild::Of(&object), onlyColliding, player, onlyGameObjects);
                   });
}

void TXSpacePartition::GetObjectsInRadiusFiltered(TPersistentObjectList* list, float x, float y, float radius,
                                                  const TXRadiusFilter& f) {
  TXSectorRect range;
  if (!list || !SectorRange(x - radius, y - radius, x + radius, y + radius, range)) return;
  const bool relations = f.JustSrcPlayer && (f.JustEnemy || f.JustFriend || f.JustNeutral || f.JustNotEnemy ||
                                             f.JustNotFriend || f.JustNotNeutral);
  // The tests are all required: the cheap footprint goes first.
  auto passes = [&](const TKRTBaseSceneObject& object) {
    const TXSpaceChild& c = *TXSpaceChild::Of(&object);
    if (!SectorFilter(c, f.JustCollision, f.JustPlayer, true)) return false;
    const IXWorldObject& game = *GameObject(c);
    if (f.JustRaceTag != -1) {
      int32_t tag = 0;
      if (!game.GetRaceTag(tag) || tag != f.JustRaceTag) return false;
    }
    if (relations) {
      const IXPlayerLink* owner = game.GetPlayer();
      const bool enemy = f.JustSrcPlayer->IsEnemy(owner), isFriend = f.JustSrcPlayer->IsFriend(owner);
      const bool neutral = !enemy && !isFriend;
      if ((f.JustEnemy && !enemy) || (f.JustFriend && !isFriend) || (f.JustNeutral && !neutral) ||
          (f.JustNotEnemy && enemy) || (f.JustNotFriend && isFriend) || (f.JustNotNeutral && neutral))
        return false;
    }
    return true;
  };
  CollectBackwards(range, *list, list->Count(), f.JustVisible, CircleMeets{radius, x, y}, passes);
}

// ---------------------------------------------------------------------------
// Group queries and the first-match tests

void TXSpacePartition::GetGroupsInRect(TPersistentObjectList* list, const IXPlayerLink* player, float x1, float y1,
                                       float x2, float y2) {
  TXSectorRect range;
  if (!list || !SectorRange(x1, y1, x2, y2, range)) return;
  const TVector4f rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  for (int32_t row = range.MinY; row <= range.MaxY; ++row)
    for (int32_t column = range.MinX; column <= range.MaxX; ++column) {
      TXSpaceSector& sector = *GetSector(column, row);
      if (!RectFOverlaps(sector.GetBounds(), rect)) continue;
      for (int32_t i = 0; i < sector.Count(); ++i) {
        const TXSpaceChild& c = *ListChild(sector, i);
        const IXWorldObject* game = GameObject(c);
        if (game && c.Child()->Visible() && (!player || game->GetPlayer() == player))
          AddGroupOnce(*list, game->GetGroup());
      }
    }
}

void TXSpacePartition::GetGroupsInQuad(const TQuadCorners& quad, TPersistentObjectList* list,
                                       const IXPlayerLink* player) {
  TVec3f min, max;
  QuadBounds(quad, min, max);
  TXSectorRect range;
  if (!list || !SectorRange(min.x, min.z, max.x, max.z, range)) return;
  for (int32_t row = range.MinY; row <= range.MaxY; ++row)
    for (int32_t column = range.MinX; column <= range.MaxX; ++column) {
      TXSpaceSector& sector = *GetSector(column, row);
      const TVector4f& b = sector.GetBounds();
      bool full = false;
      if (sector.Count() == 0 || !SectorInQuad(quad, full, b.x, b.z, b.y, b.w)) continue;
      auto candidate = [&](const TXSpaceChild& c) -> TObject* {
        const IXWorldObject* game = GameObject(c);
        if (!game || !c.Child()->Visible() || (player && game->GetPlayer() != player)) return nullptr;
        return game->GetGroup();
      };
      if (full) {
        for (int32_t i = 0; i < sector.Count(); ++i) AddGroupOnce(*list, candidate(*ListChild(sector, i)));
        continue;
      }
      for (int32_t i = sector.Count() - 1; i >= 0; --i) {
        const TXSpaceChild& c = *ListChild(sector, i);
        TObject* group = candidate(c);
        if (!group || list->IndexOf(group) >= 0) continue;
        const TVector4f f = Footprint(c);
        bool inside = false;
        if (SectorInQuad(quad, inside, f.x, f.z, f.y, f.w)) list->Add(group);
      }
    }
}

bool TXSpacePartition::IsGameObjectInCircle(const IXPlayerLink* player, std::string_view baseName, float x, float y,
                                            float radius) {
  TXSectorRect range;
  if (!SectorRange(x - radius, y - radius, x + radius, y + radius, range)) return false;
  for (int32_t row = range.MinY; row <= range.MaxY; ++row)
    for (int32_t column = range.MinX; column <= range.MaxX; ++column) {
      const TXSpaceSector& sector = *GetSector(column, row);
      for (int32_t i = 0; i < sector.Count(); ++i) {
        const TXSpaceChild& c = *ListChild(sector, i);
        if (!MeetsCircle(Footprint(c), radius, x, y)) continue;
        const IXWorldObject* game = GameObject(c);
        if (!game || !c.Child()->Visible() || (player && game->GetPlayer() != player)) continue;
        if (baseName.empty() || SameText(game->GetBaseName(), baseName)) return true;
      }
    }
  return false;
}

bool TXSpacePartition::IsDecalInCircle(std::string_view materialName, float x, float y, float radius) {
  TXSectorRect range;
  if (!SectorRange(x - radius, y - radius, x + radius, y + radius, range)) return false;
  for (int32_t row = range.MinY; row <= range.MaxY; ++row)
    for (int32_t column = range.MinX; column <= range.MaxX; ++column) {
      const TXSpaceSector& sector = *GetSector(column, row);
      for (int32_t i = 0; i < sector.Count(); ++i) {
        const TXSpaceChild& c = *ListChild(sector, i);
        if (!MeetsCircle(Footprint(c), radius, x, y)) continue;
        const auto* decal = dynamic_cast<const IXDecalObject*>(c.Child());
        if (!decal || !c.Child()->Visible()) continue;
        if (materialName.empty() || SameText(decal->SeasonMaterialName(), materialName)) return true;
      }
    }
  return false;
}

// ---------------------------------------------------------------------------
// KeepObjectsAtPoint, SortByDistance

void TXSpacePartition::KeepObjectsAtPoint(TPersistentObjectList* list, float x, float y, float margin) {
  if (!list) return;
  if (const TXSpaceSector* sector = SectorAt(x, y)) sector->CollectChildren(*list);
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    // Entries the caller put there that are not wrappers are left alone.
    const auto* c = dynamic_cast<const TXSpaceChild*>(list->Get(i));
    if (!c || !c->Child()->Visible()) continue;
    if (!PointInRectF(Footprint(*c, margin), x, y)) list->Delete(i);
  }
}

void TXSpacePartition::SortByDistance(TPersistentObjectList* list, const TVec3f& point) {
  if (!list || list->Count() < 2) return;
  const int32_t n = list->Count();
  std::vector<double> distance(static_cast<size_t>(n), std::numeric_limits<double>::max());
  std::vector<TObject*> items(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    items[size_t(i)] = list->Get(i);
    if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(items[size_t(i)]))
      distance[size_t(i)] = SqrDistance3d(point, object->AbsolutePosition().xyz());
  }
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return distance[size_t(a)] < distance[size_t(b)]; });
  for (int32_t i = 0; i < n; ++i) list->Put(i, items[size_t(order[size_t(i)])]);
}

// ---------------------------------------------------------------------------
// Ray and segment queries

// Visits the sectors under start-end on the ground (x and z, whatever the
// axes) in the order the segment crosses them, from the sector under start
// (clamped into the grid) until the segment ends or leaves the map; a
// segment starting off the map visits only the sector under its start. A
// grid traversal: each step goes to the column or row boundary the segment
// crosses next, so every sector the segment passes is visited, however
// briefly it passes (where it crosses a corner exactly, the two sectors
// beside the corner too). Beyond the grid's inner boundaries the edge
// sectors hold everything, so only those boundaries are crossed. A segment
// straight down visits the one sector under it.
template <class Visit>
void TXSpacePartition::WalkRay(const TVec3f& start, const TVec3f& end, Visit visit) {
  if (!HasSectors() || !(SqrDistance3d(start, end) > 0)) return;
  int32_t column = SectorIndexX(start.x), row = SectorIndexY(start.z);
  visit(*GetSector(column, row));
  const double sx = start.x, sz = start.z, dx = double(end.x) - sx, dz = double(end.z) - sz;
  const double halfW = width_ / 2.0, halfH = height_ / 2.0;
  if (!(-halfW <= sx && sx <= halfW && -halfH <= sz && sz <= halfH)) return;
  // The walk ends where the segment ends or leaves the map.
  double stop = 1;
  if (dx > 0) stop = std::min(stop, (halfW - sx) / dx);
  if (dx < 0) stop = std::min(stop, (-halfW - sx) / dx);
  if (dz > 0) stop = std::min(stop, (halfH - sz) / dz);
  if (dz < 0) stop = std::min(stop, (-halfH - sz) / dz);
  const double originX = double(columns_ / 2) * stepX_ + double(columns_ % 2) * 0.5 * stepX_;
  const double originZ = double(rows_ / 2) * stepY_ + double(rows_ % 2) * 0.5 * stepY_;
  // Where the segment crosses the next inner boundary on each axis
  // (infinity when it crosses none).
  constexpr double kNever = std::numeric_limits<double>::infinity();
  auto nextX = [&] {
    if (dx > 0 && column < columns_ - 1) return ((column + 1) * double(stepX_) - originX - sx) / dx;
    if (dx < 0 && column > 0) return (column * double(stepX_) - originX - sx) / dx;
    return kNever;
  };
  auto nextZ = [&] {
    if (dz > 0 && row < rows_ - 1) return ((row + 1) * double(stepY_) - originZ - sz) / dz;
    if (dz < 0 && row > 0) return (row * double(stepY_) - originZ - sz) / dz;
    return kNever;
  };
  const int32_t stepColumn = dx > 0 ? 1 : -1, stepRow = dz > 0 ? 1 : -1;
  double tx = nextX(), tz = nextZ();
  while (true) {
    const double t = std::min(tx, tz);
    if (!(t < stop)) return;
    if (tx < tz) {
      column += stepColumn;
      tx = nextX();
    } else if (tz < tx) {
      row += stepRow;
      tz = nextZ();
    } else {
      visit(*GetSector(column + stepColumn, row));
      visit(*GetSector(column, row + stepRow));
      column += stepColumn;
      row += stepRow;
      tx = nextX();
      tz = nextZ();
    }
    visit(*GetSector(column, row));
  }
}

// WalkRay in batches of sectors: the sectors' lists and then the first
// lines of their wrappers are asked for together before the visits read
// them, so that the memory fetches overlap instead of waiting one by one.
// visit must leave the sectors' lists as they are.
template <class Visit>
void TXSpacePartition::WalkRayFetched(const TVec3f& start, const TVec3f& end, Visit visit) {
  constexpr int32_t kBatch = 16;
  TXSpaceSector* batch[kBatch];
  int32_t n = 0;
  auto flush = [&] {
    for (int32_t k = 0; k < n; ++k)
      for (int32_t i = batch[k]->Count() - 1; i >= 0; --i) {
        const char* wrapper = reinterpret_cast<const char*>(ListChild(*batch[k], i));
        __builtin_prefetch(wrapper);
        __builtin_prefetch(wrapper + 64);
      }
    for (int32_t k = 0; k < n; ++k) visit(*batch[k]);
    n = 0;
  };
  WalkRay(start, end, [&](TXSpaceSector& sector) {
    if (sector.Count() > 0) __builtin_prefetch(listPool_.data() + sector.start_);
    batch[n++] = &sector;
    if (n == kBatch) flush();
  });
  flush();
}

void TXSpacePartition::GetObjectsOnMouseRay(TPersistentObjectList* list, const TVec3f& rayStart, const TVec3f& rayEnd) {
  if (!list) return;
  const int32_t firstNew = list->Count();
  const int32_t stamp = ++queryStamp_;
  const TVector4f start{rayStart.x, rayStart.y, rayStart.z, 1}, through{rayEnd.x, rayEnd.y, rayEnd.z, 1};
  // Candidates whose pick reach the ray's ground track misses are passed
  // over before their object is reached; the slack covers the rounding of
  // the pick test's own ray.
  const double s[3] = {rayStart.x, rayStart.y, rayStart.z};
  const double d[3] = {double(rayEnd.x) - s[0], double(rayEnd.y) - s[1], double(rayEnd.z) - s[2]};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double slack = 1e-4 * (1 + std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) + std::fabs(s[0]) +
                               std::fabs(s[1]) + std::fabs(s[2]) + std::fabs(rayEnd.y));
  // The pick box turned by the matrix, and the pick sphere.
  auto boxHit = [&](const TAxisBox& box, const TMat4f& m) {
    TAxisBoxCornersHmg corners;
    AxisBoxToCornersHmg(box, corners);
    for (TVector4f& corner : corners) corner = Vec4fTransform(corner, m);
    return RayIntersectsCornerBox(corners, start, through);
  };
  auto sphereHit = [&](float radius, const TVector4f& position) {
    return radius > DistanceToSegment(position.xyz(), rayStart, rayEnd);
  };
  // The candidates in the order the walk meets them, their objects asked
  // about after the walk, so that the reads of several objects overlap. A
  // wrapper filed since its object last changed holds the object's pick
  // box, matrix and sphere as they are now: a candidate that meets neither
  // is passed over before its object is reached. Those records lie apart
  // from the fields the walk reads, so the walk only fetches them and they
  // are tested after it, in the order the walk met their wrappers.
  struct Candidate {
    TXSpaceChild* child;
    bool filed, sphere, box;
  };
  thread_local std::vector<Candidate> candidates;
  const size_t firstCandidate = candidates.size();  // a query within a query keeps the outer one's
  WalkRayFetched(rayStart, rayEnd, [&](TXSpaceSector& sector) {
    for (int32_t i = sector.Count() - 1; i >= 0; --i) {
      TXSpaceChild& c = *ListChild(sector, i);
      if (c.queryStamp_ == stamp) continue;
      c.queryStamp_ = stamp;
      if (!c.classWorld_) continue;
      if (c.footprintUnsteady_) {
        candidates.push_back({&c, false, false, false});
        continue;
      }
      if (!(RayMayMeet(c.pickReach_, c.pickLow_, c.pickHigh_, s, d, slack) &&
            RayMayMeetBall(c.pickBall_, s, d, dd, slack)))
        continue;
      // Steady and within reach: its filed record is tested below.
      candidates.push_back({&c, true, false, false});
      const char* filed = reinterpret_cast<const char*>(&c.filedAs_);
      for (size_t at = 0; at < sizeof(c.filedAs_); at += 64) __builtin_prefetch(filed + at);
      __builtin_prefetch(&c.filed_);
    }
  });
  size_t kept = firstCandidate;
  for (size_t k = firstCandidate; k < candidates.size(); ++k) {
    Candidate candidate = candidates[k];
    TXSpaceChild& c = *candidate.child;
    if (candidate.filed && !c.filed_) {
      candidate.filed = false;
    } else if (candidate.filed) {
      const TMat4f& m = c.filedAs_.matrix;
      candidate.sphere = sphereHit(c.filedAs_.radius, m[3]);
      candidate.box = boxHit(c.filedAs_.unscaled, m);
      if (!candidate.sphere && !candidate.box) continue;
    }
    candidates[kept++] = candidate;
    __builtin_prefetch(c.Child());
  }
  candidates.resize(kept);
  for (size_t k = firstCandidate; k < candidates.size(); ++k) {
    const Candidate candidate = candidates[k];
    TXSpaceChild& c = *candidate.child;
    TKRTBaseSceneObject* object = c.Child();
    const IXWorldObject* game = GameObject(c);
    if (!game || !object->Visible() || !game->IsPlayableObject()) continue;
    bool hit;
    if (candidate.filed) {
      // Where the sphere and the box agree, the pick mode does not matter.
      hit = candidate.sphere == candidate.box                                ? candidate.box
            : game->PickBoundingMode() == TXCollisionBoundingMode::cbmSphere ? candidate.sphere
                                                                             : candidate.box;
    } else if (game->PickBoundingMode() == TXCollisionBoundingMode::cbmSphere) {
      hit = sphereHit(object->GetBoundingRadius(), object->AbsolutePosition());
    } else {
      TAxisBox box;
      object->GetBoundingBoxUnscaled(box);
      hit = boxHit(box, object->GetAbsoluteMatrix());
    }
    if (hit) UniqueAdd(*list, firstNew, object);
  }
  candidates.resize(firstCandidate);
  // Thinning: a hit far from the ray stays only beside two more of its
  // group. Near the start the allowed distance shrinks.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    auto* object = CachedCast<TKRTBaseSceneObject>(list->Get(i));
    if (!object) continue;
    // A wrapper of this partition filed since its object last changed
    // holds the object's place and sphere.
    const TXSpaceChild* c = TXSpaceChild::Of(object);
    const bool filed = c && c->partition_ == this && c->filed_ && !c->footprintUnsteady_;
    const TVec3f position = filed ? c->filedAs_.matrix[3].xyz() : object->AbsolutePosition().xyz();
    const TVec3f closest = ClosestPointOnSegment(position, rayStart, rayEnd);
    float r = filed ? c->filedAs_.radius : object->GetBoundingRadius();
    const float fromStart = Vec3fDistance(rayStart, closest);
    if (fromStart < 10) r = r * fromStart / 10;
    if (Vec3fDistance(position, closest) <= r) continue;
    const auto* game = CachedCast<const IXWorldObject>(object);
    TObject* group = game ? game->GetGroup() : nullptr;
    int32_t members = 0;
    if (group)
      for (int32_t j = 0; j < list->Count(); ++j) {
        const auto* other = CachedCast<const IXWorldObject>(list->Get(j));
        if (other && other->GetGroup() == group) ++members;
      }
    if (members < 3) list->Delete(i);
  }
}

namespace {

// Whether the segment from start to end meets the box (faces and edges
// count): the part of the segment inside each pair of planes, narrowed
// axis by axis, is not empty. A box whose corners are mirrored still
// spans the space between them.
bool SegmentMeetsBox(const TAxisBox& box, const TVec3f& start, const TVec3f& end) {
  double enter = 0, leave = 1;
  for (int i = 0; i < 3; ++i) {
    const double lo = std::min(box.min[i], box.max[i]), hi = std::max(box.min[i], box.max[i]);
    const double s = start[i], d = double(end[i]) - s;
    if (d == 0) {
      if (s < lo || s > hi) return false;
      continue;
    }
    double a = (lo - s) / d, b = (hi - s) / d;
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

void TXSpacePartition::GetObjectsOnSegment(TPersistentObjectList* list, const TVec3f& start, const TVec3f& end) {
  if (!list) return;
  const int32_t firstNew = list->Count();
  const int32_t stamp = ++queryStamp_;
  // The wrappers whose box the segment crosses, in the order the walk
  // meets them; their objects are asked whether they are shown after the
  // walk, their first lines fetched meanwhile, so that those reads overlap
  // (a game object's wrapper knows its class: classWorld_).
  thread_local std::vector<TXSpaceChild*> hits;
  const size_t firstHit = hits.size();  // a query within a query keeps the outer one's
  auto visit = [&](TXSpaceSector& sector) {
    for (int32_t i = sector.Count() - 1; i >= 0; --i) {
      TXSpaceChild& c = *ListChild(sector, i);
      if (c.queryStamp_ == stamp) continue;
      c.queryStamp_ = stamp;
      if (!c.classWorld_) continue;
      // The box the object is filed by (its children's included), where
      // the object stands: as filed, unless it may have changed since.
      TAxisBox box = c.filedBox_;
      if (c.footprintUnsteady_) {
        c.GetSectorBox(box);
        AxisBoxOffsetAffine(box, c.Child()->AbsolutePosition().xyz());
      }
      if (!SegmentMeetsBox(box, start, end)) continue;
      hits.push_back(&c);
      __builtin_prefetch(c.Child());
    }
  };
  auto collect = [&] {
    for (size_t k = firstHit; k < hits.size(); ++k)
      if (TKRTBaseSceneObject* object = hits[k]->Child(); object->Visible()) UniqueAdd(*list, firstNew, object);
    hits.resize(firstHit);
  };
  if (std::fabs(start.x - end.x) <= 1e-5f && std::fabs(start.z - end.z) <= 1e-5f) {
    if (TXSpaceSector* sector = SectorAt(start.x, start.z)) visit(*sector);
    collect();
    return;
  }
  // A segment that starts off the map is walked from where it enters it:
  // every box it crosses on the map lies in a sector under it there.
  TVec3f from = start;
  const double halfW = width_ / 2.0, halfH = height_ / 2.0;
  const double sx = start.x, sz = start.z, dx = double(end.x) - sx, dz = double(end.z) - sz;
  if (!(-halfW <= sx && sx <= halfW && -halfH <= sz && sz <= halfH)) {
    double enter = 0, leave = 1;
    const double s[2] = {sx, sz}, d[2] = {dx, dz}, half[2] = {halfW, halfH};
    for (int i = 0; i < 2 && enter <= leave; ++i) {
      if (d[i] == 0) {
        if (std::fabs(s[i]) > half[i]) enter = 2;
        continue;
      }
      double a = (-half[i] - s[i]) / d[i], b = (half[i] - s[i]) / d[i];
      if (a > b) std::swap(a, b);
      enter = std::max(enter, a);
      leave = std::min(leave, b);
    }
    if (enter <= leave) {
      from = Vec3fAdd(start, Vec3fScale(Vec3fSub(end, start), float(enter)));
      // Rounding must not leave the entry point off the map.
      from.x = float(std::clamp(double(from.x), -halfW, halfW));
      from.z = float(std::clamp(double(from.z), -halfH, halfH));
    }
  }
  WalkRayFetched(from, end, visit);
  collect();
}

}  // namespace engine
