/*
 * Arranges the members of a formation group in rows and columns as a line, a chess pattern or a
 * wedge. The map holds the objects row by row, and the tags remember each object's slot; the map
 * decides, and a tag counts only when its slot still holds the object. The setters merely mark the
 * grid as changed, and RebuildIfChanged then calls Rebuild. That either runs the requested
 * defragmentation passes on the present map and cuts it to the used range, or lays out a new one:
 * Fill, then KeepRelativePlaces, then the priority swaps. Changes to the map drop the hole and
 * unbalance measures, which the Max getters compute again on demand.
 */
#include "movement/groups/formationgrid.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/files/log.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"

namespace engine {

namespace {

// Columns visited from the outer edges inward: the last, the first, the
// second to last, the second ... (lastFirst), or the first, the last ...
std::vector<int32_t> EdgesInward(int32_t cols, bool lastFirst) {
  // With 5 columns and lastFirst the order is 4, 0, 3, 1, 2; without it 0, 4, 1, 3, 2. The middle
  // column of an odd width is met when l equals r and goes in once. No columns give an empty
  // order.
  std::vector<int32_t> order;
  order.reserve(size_t(std::max(cols, 0)));
  for (int32_t l = 0, r = cols - 1; l <= r; ++l, --r) {
    order.push_back(lastFirst ? r : l);
    if (l < r) order.push_back(lastFirst ? l : r);
  }
  return order;
}

int32_t Div(int32_t a, int32_t b) { return a / b; }  // truncates toward zero, as the row counts want

}  // namespace

TXGameObjectsGrid::TXGameObjectsGrid(TXFormationGroup* group) : group_(group) {}

// ---------------------------------------------------------------------------
// Settings and the map

void TXGameObjectsGrid::SetColumns(int32_t cols) {
  // At least one column can be asked for here; Rebuild lowers the number further when the group
  // has fewer members.
  cols = std::max(cols, 1);
  if (cols != gridCols_) changed_ = true;
  gridCols_ = cols;
}

// Only the wanted format changes here. The map keeps the shape named by builtFormat_ until the
// next full rebuild, and CalcRows and the defragmentation code go by that one.
void TXGameObjectsGrid::SetGridFormat(TXGridFormat format) {
  if (format != format_) changed_ = true;
  format_ = format;
}

void TXGameObjectsGrid::SetUsePriorities(bool value) {
  if (value != usePriorities_) changed_ = true;
  usePriorities_ = value;
}

TXGameObject* TXGameObjectsGrid::GetObject(int32_t row, int32_t col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return nullptr;
  return At(row, col);
}

bool TXGameObjectsGrid::GridChanged() const {
  // Comparing the counts notices members that joined or left the group without anyone marking the
  // grid as changed.
  return changed_ || (group_ && group_->CountGameObjects() != BuildedGameObjectsCount);
}

int32_t TXGameObjectsGrid::Tag(const TXGameObject* object) const {
  const auto found = tags_.find(object);
  return found == tags_.end() ? SlotNone : found->second;
}

// Does not empty the slot the object came from, so a caller that moves an object clears that slot
// first. A null object empties the slot and leaves the tags alone.
void TXGameObjectsGrid::Put(int32_t row, int32_t col, TXGameObject* object) {
  At(row, col) = object;
  if (object) tags_[object] = PackSlot(col, row);
}

// A tag may be stale, so it counts only when it lies inside the map and that slot holds this very
// object. For an object that is not null, row and col are written even when the result is false;
// callers must not use them then.
bool TXGameObjectsGrid::TrustedTag(const TXGameObject* object, int32_t& row, int32_t& col) const {
  if (!object) return false;
  const int32_t tag = Tag(object);
  row = SlotRow(tag), col = SlotCol(tag);
  return row >= 0 && row < rows_ && col >= 0 && col < cols_ && At(row, col) == object;
}

void TXGameObjectsGrid::SetMap(TXGridFormat builtFormat, int32_t rows, int32_t cols, std::vector<TXGameObject*> slots) {
  builtFormat_ = builtFormat;
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  // Pads a short list with empty slots and cuts a long one, so that the map has exactly rows x
  // columns entries, as the index arithmetic expects.
  slots.resize(size_t(rows_) * size_t(cols_), nullptr);
  map_ = std::move(slots);
  // By slot, not by row and column: a record of 0 rows may still give
  // billions of columns.
  for (size_t i = 0; i < map_.size(); ++i)
    if (TXGameObject* o = map_[i]) tags_[o] = PackSlot(int32_t(i % size_t(cols_)), int32_t(i / size_t(cols_)));
  UsedLeftColIndex = 0, UsedRightColIndex = cols_ - 1;
  UsedTopRowIndex = 0, UsedBottomRowIndex = rows_ - 1;
  InvalidateMeasures();
  changed_ = true;
}

// ---------------------------------------------------------------------------
// Record

namespace {

// The byte is checked before the cast, so a value above gfChess ends the read with an exception
// instead of becoming a format.
TXGridFormat ReadFormat(TStream& s) {
  const uint8_t value = s.ReadValue<uint8_t>();
  if (value > uint8_t(TXGridFormat::gfChess))
    throw EReadError(Format("Formation grid record with format %d", int(value)));
  return TXGridFormat(value);
}

}  // namespace

// The order of the fields must match ReadFromStream, columns before rows. Members are stored as
// the numbers indexOf gives them, one 32-bit value a slot in map order, with -1 for an empty slot.
void TXGameObjectsGrid::WriteToStream(TStream& stream,
                                      const std::function<int32_t(const TXGameObject*)>& indexOf) const {
  stream.WriteValue(int32_t(cols_));
  stream.WriteValue(int32_t(rows_));
  stream.WriteValue(uint8_t(builtFormat_));
  formation::WriteBool(stream, changed_);
  stream.WriteValue(int32_t(BuildedGameObjectsCount));
  stream.WriteValue(int32_t(gridCols_));
  stream.WriteValue(uint8_t(format_));
  stream.WriteValue(int32_t(MinCols));
  stream.WriteValue(int32_t(MaxCols));
  formation::WriteBool(stream, NeedDefragmentation);
  formation::WriteBool(stream, usePriorities_);
  for (const TXGameObject* object : map_) stream.WriteValue(int32_t(object ? indexOf(object) : -1));
}

// Everything is read into locals first, so an exception from a bad format, a bad size or the
// occupant lookup leaves the present grid as it was.
void TXGameObjectsGrid::ReadFromStream(TStream& stream, const std::function<TXGameObject*(int32_t)>& occupant) {
  const int32_t cols = stream.ReadValue<int32_t>();
  const int32_t rows = stream.ReadValue<int32_t>();
  const TXGridFormat builtFormat = ReadFormat(stream);
  const bool changed = stream.ReadValue<uint8_t>() != 0;
  const int32_t built = stream.ReadValue<int32_t>();
  const int32_t gridCols = stream.ReadValue<int32_t>();
  const TXGridFormat format = ReadFormat(stream);
  const int32_t minCols = stream.ReadValue<int32_t>();
  const int32_t maxCols = stream.ReadValue<int32_t>();
  const bool needDefragmentation = stream.ReadValue<uint8_t>() != 0;
  const bool usePriorities = stream.ReadValue<uint8_t>() != 0;
  // The slots are counted in 64 bits: rows x columns of a damaged record
  // overflow 32 (and four bytes a slot would overflow 64).
  const int64_t slots = int64_t(rows) * int64_t(cols);
  // The signs are tested on their own because two negative numbers have a positive product: -1 x
  // -1 would pass as one slot. The test comes before the map is allocated, so a damaged size
  // cannot ask for more slots than the record has bytes for.
  if (rows < 0 || cols < 0 || slots > stream.Remaining() / 4)
    throw EReadError(Format("Formation grid record of %d x %d slots larger than the bytes left", rows, cols));
  std::vector<TXGameObject*> map(size_t(slots), nullptr);
  for (TXGameObject*& slot : map) {
    const int32_t index = stream.ReadValue<int32_t>();
    slot = index >= 0 ? occupant(index) : nullptr;
  }
  // Clear and SetMap both set changed_, so the stored flag has to be put back last.
  Clear();
  SetMap(builtFormat, rows, cols, std::move(map));
  BuildedGameObjectsCount = built;
  gridCols_ = gridCols;
  format_ = format;
  MinCols = minCols;
  MaxCols = maxCols;
  NeedDefragmentation = needDefragmentation;
  usePriorities_ = usePriorities;
  changed_ = changed;
}

// ---------------------------------------------------------------------------
// Builds

void TXGameObjectsGrid::Clear() {
  // The wanted format, the column count and the tags survive a clear. A leftover tag does no harm
  // to lookups, since TrustedTag finds no such slot in the empty map.
  work_.clear();
  InvalidateMeasures();
  map_.clear();
  cols_ = rows_ = 0;
  BuildedGameObjectsCount = 0;
  changed_ = true;
  GridAfterDefrag = false;
}

void TXGameObjectsGrid::RebuildIfChanged() {
  // GridAfterDefrag is tested so that a map altered by the passes lasts only until the next call,
  // which lays the formation out afresh from the settings.
  if (GridAfterDefrag || GridChanged() || DefragModes != 0) Rebuild(format_, gridCols_);
}

// Reads builtFormat_, not the wanted format, so Rebuild must set builtFormat_ before it asks for
// the rows.
int32_t TXGameObjectsGrid::CalcRows(int32_t cols) const {
  if (cols == 0) return 1;
  const int32_t n = group_ ? group_->CountGameObjects() : 0;
  switch (builtFormat_) {
    case TXGridFormat::gfNone:
    case TXGridFormat::gfLine:
      // Rounds up: 10 members in 4 columns give 13 / 4 = 3 rows.
      return Div(n + cols - 1, cols);
    case TXGridFormat::gfChess:
      // Members take only every other slot, so the count is doubled before rounding up: 5 members
      // in 4 columns give (10 + 3) / 4 = 3 rows of two slots each.
      return Div(2 * n + cols - 1, cols);
    case TXGridFormat::gfWedge: {
      // c is the number of rows until the wedge reaches full width and d the members these rows
      // hold. 5 columns give c = 3 and d = 1 + 3 + 5 = 9; 4 columns give c = 3 and d = 1 + 3 + 4 =
      // 8.
      int32_t c, d;
      if (cols % 2 == 0) {
        c = (cols + 2) / 2;
        d = c * c - 1;
      } else {
        c = (cols + 1) / 2;
        d = c * c;
      }
      // Members beyond d fill rows of full width: 12 members in 5 columns leave 3, which need one
      // row more, so 4. With fewer than d members the difference is negative and so is its
      // remainder, which never adds a row; 7 members in 7 columns give 4 + (-9 / 7) = 3.
      return (n - d) % cols > 0 ? c + Div(n - d, cols) + 1 : c + Div(n - d, cols);
    }
  }
  AssertionHandler(false, "formation grid: unknown grid format");
  return 1;
}

void TXGameObjectsGrid::Rebuild(TXGridFormat format, int32_t cols) {
  if (group_ && !group_->AllowGridRebuild()) return;
  // With passes requested, format and cols are ignored and OnRebuild is not called; the members
  // only move within the present map. On each axis balancing takes precedence over closing holes,
  // and the vertical pass runs first, so the horizontal one works on its result.
  if (DefragModes != 0) {
    if (DefragModes & gdmBalanceVertical)
      BalanceVertical();
    else if (DefragModes & gdmHoleVertical)
      HoleVertical();
    if (DefragModes & gdmBalanceHorizontal)
      BalanceHorizontal();
    else if (DefragModes & gdmHoleHorizontal)
      HoleHorizontal();
    DefragModes = 0;
    GridAfterDefrag = true;
    CutToUsedRange();
    return;
  }

  GridAfterDefrag = false;
  // The old map goes to the scratch vector and the new one takes the
  // scratch's room: a rebuild of a grid that keeps its size allocates
  // nothing.
  oldMap_.swap(map_);
  const int32_t oldRows = rows_, oldCols = cols_;
  builtFormat_ = format;
  const int32_t members = group_ ? group_->CountGameObjects() : 0;
  // A grid is never wider than its group: 3 members asked into 10 columns stand in 3. The limited
  // width also becomes gridCols_, so a wider grid for a group that grows needs a new column count
  // from the caller.
  cols = std::min(cols, members);
  cols_ = std::max(cols, 0);
  rows_ = std::max(CalcRows(cols_), 0);
  map_.assign(size_t(rows_) * size_t(cols_), nullptr);
  gridCols_ = cols_;
  format_ = builtFormat_;
  UsedLeftColIndex = 0, UsedRightColIndex = cols_ - 1;
  UsedTopRowIndex = 0, UsedBottomRowIndex = rows_ - 1;
  InvalidateMeasures();
  BuildedGameObjectsCount = 0;
  // An empty group leaves one row without slots. A missing group also counts as no members and
  // returns here, which is why the steps below can use group_ without a check.
  if (cols_ <= 0) return;

  // Fill fixes which slots are occupied; the two steps after it only exchange occupants, so the
  // shape stays. KeepRelativePlaces must come before the priorities because it also collects
  // work_, the members with a priority above 0.
  Fill();
  KeepRelativePlaces(oldRows, oldCols);
  if (usePriorities_) {
    // Highest priority first (a selection pass, as stable as the scripts
    // expect), each freed of its mark and placed.
    std::vector<int32_t>& priorities = scratch_;
    priorities.clear();
    for (TXGameObject* o : work_) priorities.push_back(o->GetPriority());
    for (size_t i = 0; i < work_.size(); ++i)
      for (size_t j = i + 1; j < work_.size(); ++j)
        if (priorities[j] > priorities[i]) {
          std::swap(work_[i], work_[j]);
          std::swap(priorities[i], priorities[j]);
        }
    for (TXGameObject* o : work_) tags_[o] = SlotNone;
    // Each row number is a cursor that PlacePriorityObject moves on, so the next object starts in
    // the row where the last one of its kind ended. Priorities of 500 and more start from the
    // middle row (row 2 of 5), the others from the front row.
    int32_t front = 0, middle = rows_ / 2;
    for (size_t i = 0; i < work_.size(); ++i) {
      const bool centre = priorities[i] >= 500;
      PlacePriorityObject(centre ? middle : front, work_[i], centre);
    }
  }
  // By slot, not by row and column: a record of 0 rows may still give
  // billions of columns.
  for (size_t i = 0; i < map_.size(); ++i)
    if (TXGameObject* o = map_[i]) tags_[o] = PackSlot(int32_t(i % size_t(cols_)), int32_t(i / size_t(cols_)));
  // Cleared before the callback, so that a setting changed inside it still marks the grid for the
  // next rebuild.
  changed_ = false;
  if (OnRebuild) OnRebuild(*this);
  work_.clear();
}

void TXGameObjectsGrid::Fill() {
  const std::vector<TXGameObject*>& members = group_->GameObjects();
  size_t next = 0;
  // Members are taken in group order. A slot already filled uses up no member, and when the
  // members run out the remaining slots stay empty.
  auto place = [&](int32_t row, int32_t col) {
    if (next >= members.size() || At(row, col)) return;
    At(row, col) = members[next++];
    ++BuildedGameObjectsCount;
  };
  switch (builtFormat_) {
    case TXGridFormat::gfNone:
    case TXGridFormat::gfLine: {
      // Filling from the edges puts the gap of a short last row in its middle: 10 members in 4
      // columns leave two for the third row, which stand in columns 3 and 0.
      const std::vector<int32_t> order = EdgesInward(cols_, true);
      for (int32_t r = 0; r < rows_ && next < members.size(); ++r)
        for (int32_t c : order) place(r, c);
      break;
    }
    case TXGridFormat::gfChess:
      for (int32_t r = 0; r < rows_ && next < members.size(); ++r)
        for (int32_t c = r % 2; c < cols_; c += 2) place(r, c);
      break;
    case TXGridFormat::gfWedge: {
      // Row i reaches i columns to either side of the tip at h. With 5 columns the rows cover
      // column 2, then 1 to 3, then 0 to 4. An even width is clipped on the right: with 4 columns
      // the third row covers 0 to 3.
      const int32_t h = cols_ / 2;
      for (int32_t i = 0; i + 1 < rows_ && next < members.size(); ++i)
        for (int32_t c = std::max(h - i, 0); c <= std::min(h + i, cols_ - 1); ++c) place(i, c);
      // The last row may be short, so it is filled from the edges: 12 members in 5 columns leave
      // three for row 3, in columns 0, 4 and 1.
      if (rows_ > 0)
        for (int32_t c : EdgesInward(cols_, false)) place(rows_ - 1, c);
      break;
    }
    default:
      AssertionHandler(false, "formation grid: unknown grid format");
  }
}

// Members that stood in the old map take the places they had there, counted
// without gaps (their rank in their row, the rank of their row); new
// members take what is left.
void TXGameObjectsGrid::KeepRelativePlaces(int32_t oldRows, int32_t oldCols) {
  work_.clear();
  // Every member starts without a place. Those found in the old map below receive their rank
  // there, and new members keep SlotNone.
  for (TXGameObject* o : group_->GameObjects()) {
    tags_[o] = SlotNone;
    if (o->GetPriority() > 0) work_.push_back(o);
  }
  // The gapless old place of each old occupant (its tag) and who holds which
  // place, by place (k * oldCols + j for place (j, k)). The old map turns
  // into that list in place: place (j, k) of slot (c, r) has j <= c and k <= r,
  // so it lands on a slot already read.
  std::vector<TXGameObject*>& oldMap = oldMap_;
  std::vector<TXGameObject*>& byPlace = oldMap_;
  // j counts the members met in this row and k the rows that held any. If row 0 is empty and row 1
  // of 4 columns holds A in column 1 and B in column 3, A gets place (0, 0) and B place (1, 0).
  for (int32_t r = 0, k = 0; r < oldRows; ++r) {
    int32_t j = 0;
    for (int32_t c = 0; c < oldCols; ++c) {
      TXGameObject* o = oldMap[size_t(r) * size_t(oldCols) + size_t(c)];
      // Emptied before the place is written: without gaps the place is this same slot, and
      // clearing it afterwards would erase the entry.
      oldMap[size_t(r) * size_t(oldCols) + size_t(c)] = nullptr;
      if (!o) continue;
      const auto tag = tags_.find(o);
      if (tag == tags_.end()) continue;
      tag->second = PackSlot(j, k);
      byPlace[size_t(k) * size_t(oldCols) + size_t(j)] = o;
      ++j;
    }
    if (j > 0) ++k;
  }
  // Gives -1 for a tag that names no place of the old map, so marks and places beyond the old
  // width never index the lists.
  const auto placeIndex = [&](int32_t tag) -> int64_t {
    const int32_t j = SlotCol(tag), k = SlotRow(tag);
    return j >= 0 && j < oldCols && k >= 0 && k < oldRows ? int64_t(k) * oldCols + j : -1;
  };
  // Where the holder of each old place stands in the new map, by place.
  std::vector<int32_t>& where = scratch_;
  where.assign(byPlace.size(), -1);
  for (size_t s = 0; s < map_.size(); ++s)
    if (map_[s])
      if (const int64_t p = placeIndex(Tag(map_[s])); p >= 0) where[size_t(p)] = int32_t(s);
  // Ranks are counted as in the old map, and the former holder of each rank is brought to it. Say
  // 2 columns held B A, and C joins with 3 columns. Fill yields B C A; B already has rank 0, A is
  // fetched to rank 1, and C moves to the slot A left, giving B A C.
  for (int32_t r = 0, k = 0; r < rows_; ++r) {
    int32_t j = 0;
    for (int32_t c = 0; c < cols_; ++c) {
      TXGameObject*& slot = At(r, c);
      if (!slot) continue;
      int32_t& tag = tags_[slot];
      if (tag != SlotPlaced) {
        const int32_t target = PackSlot(j, k);
        if (tag != target)
          if (const int64_t p = placeIndex(target); p >= 0 && byPlace[size_t(p)]) {
            // The holder of the target place comes here; this slot's member
            // goes to where the holder stood.
            TXGameObject* other = byPlace[size_t(p)];
            const int32_t otherSlot = where[size_t(p)];
            map_[size_t(otherSlot)] = slot;
            // The member pushed out has an old place of its own, so its new slot is noted;
            // otherwise a later swap would fetch it from where it no longer stands.
            if (const int64_t own = placeIndex(tag); own >= 0) where[size_t(own)] = otherSlot;
            slot = other;
            where[size_t(p)] = r * cols_ + c;
          }
        int32_t& placed = tags_[slot];
        // A settled member gives up its old place, so that no later slot can pull it away again.
        if (const int64_t own = placeIndex(placed); own >= 0) byPlace[size_t(own)] = nullptr;
        placed = SlotPlaced;
      }
      ++j;
    }
    if (j > 0) ++k;
  }
}

// Takes the first slot, from the caller's row on, whose occupant has a lower priority, and
// exchanges the two. It relies on being called with the highest priority first, so that objects
// already placed are not displaced by later ones. Empty slots are passed over, which keeps the
// formation's shape.
void TXGameObjectsGrid::PlacePriorityObject(int32_t& row, TXGameObject* object, bool fromCentre) {
  if (Tag(object) == SlotPlaced) return;
  tags_[object] = SlotPlaced;
  // Searches the map because the tags hold marks during this phase, not positions.
  const int32_t own = FindObjectPosition(object);
  const int32_t ownRow = SlotRow(own), ownCol = SlotCol(own);
  const int32_t priority = object->GetPriority();
  for (; row >= 0 && row < rows_; ++row) {
    // The columns in pairs (i, cols - 1 - i): from the middle outward in the
    // front row and from the centre, else from the edges inward.
    const bool outward = row == 0 || fromCentre;
    const int32_t half = cols_ / 2;
    for (int32_t n = 0; n < 2 * (half + 1); ++n) {
      // With 5 columns outward visits 2, 2, 1, 3, 0, 4, and inward 0, 4, 1, 3, 2, 2. Meeting the
      // middle twice is harmless.
      const int32_t i = outward ? half - n / 2 : n / 2;
      const int32_t c = n % 2 == 0 ? i : cols_ - 1 - i;
      if (c < 0 || c >= cols_) continue;
      TXGameObject* occupant = At(row, c);
      // The object already stands here, and the slots tried before this one held no lower
      // priority, so it stays.
      if (occupant == object) return;
      if (!occupant) continue;
      const int32_t other = occupant->GetPriority();
      if (other < priority) {
        // The displaced occupant moves to the slot the object leaves, and its mark is removed so
        // that its own turn, if it has one, still runs.
        if (ownRow >= 0 && ownRow < rows_ && ownCol >= 0 && ownCol < cols_) At(ownRow, ownCol) = occupant;
        tags_[occupant] = SlotNone;
        At(row, c) = object;
        return;
      }
      // An equal priority already holds a good slot; the mark makes its own turn return at once
      // instead of moving it.
      if (other == priority) tags_[occupant] = SlotPlaced;
    }
  }
}

// ---------------------------------------------------------------------------
// Members

int32_t TXGameObjectsGrid::FindObjectPosition(const TXGameObject* object) const {
  // Without this test a null object would match the first empty slot.
  if (!object) return SlotNone;
  for (int32_t r = rows_ - 1; r >= 0; --r)
    for (int32_t c = cols_ - 1; c >= 0; --c)
      if (At(r, c) == object) return PackSlot(c, r);
  return SlotNone;
}

int32_t TXGameObjectsGrid::GetObjectPosition(const TXGameObject* object) {
  int32_t row, col;
  // The slow search runs only when the tag fails, and its result is stored, so the next question
  // about the same object is answered from the tag.
  if (TrustedTag(object, row, col)) return PackSlot(col, row);
  const int32_t found = FindObjectPosition(object);
  if (object) tags_[object] = found;
  return found;
}

bool TXGameObjectsGrid::IsObjectInRow(const TXGameObject* object, int32_t row) {
  int32_t r, c;
  if (TrustedTag(object, r, c)) return r == row;
  // Only the asked row is searched, so a negative answer says nothing about other rows and leaves
  // the tag as it was. The null test keeps empty slots from matching.
  if (!object || row < 0 || row >= rows_) return false;
  for (c = 0; c < cols_; ++c)
    if (At(row, c) == object) {
      tags_[object] = PackSlot(c, row);
      return true;
    }
  return false;
}

bool TXGameObjectsGrid::IsObjectInCol(const TXGameObject* object, int32_t col) {
  int32_t r, c;
  // Works like IsObjectInRow, with the search limited to one column.
  if (TrustedTag(object, r, c)) return c == col;
  if (!object || col < 0 || col >= cols_) return false;
  for (r = 0; r < rows_; ++r)
    if (At(r, col) == object) {
      tags_[object] = PackSlot(col, r);
      return true;
    }
  return false;
}

// Looks along the column of the asked slot with rowNearest and along its row with colNearest,
// never diagonally. The same flags also decide whether a position outside the map is moved to its
// edge or answered with nullptr.
TXGameObject* TXGameObjectsGrid::GetNearestObject(int32_t row, int32_t col, bool rowNearest, bool colNearest) const {
  if (rows_ <= 0 || cols_ <= 0) return nullptr;
  if (row < 0 || row >= rows_) {
    if (!rowNearest) return nullptr;
    row = std::clamp(row, 0, rows_ - 1);
  }
  if (col < 0 || col >= cols_) {
    if (!colNearest) return nullptr;
    col = std::clamp(col, 0, cols_ - 1);
  }
  if (TXGameObject* o = At(row, col)) return o;
  TXGameObject* byRow = nullptr;
  TXGameObject* byCol = nullptr;
  int32_t rowDistance = 0, colDistance = 0;
  if (rowNearest)
    for (int32_t d = 1; d < rows_ && !byRow; ++d) {
      // At equal distance the lower row wins, and in the loop below the lower column.
      if (row - d >= 0 && At(row - d, col))
        byRow = At(row - d, col);
      else if (row + d < rows_ && At(row + d, col))
        byRow = At(row + d, col);
      rowDistance = d;
    }
  if (colNearest)
    for (int32_t d = 1; d < cols_ && !byCol; ++d) {
      if (col - d >= 0 && At(row, col - d))
        byCol = At(row, col - d);
      else if (col + d < cols_ && At(row, col + d))
        byCol = At(row, col + d);
      colDistance = d;
    }
  // On a tie the object in the same row wins: one row away against one column away returns byCol.
  if (byRow && byCol) return rowDistance < colDistance ? byRow : byCol;
  return byRow ? byRow : byCol;
}

void TXGameObjectsGrid::RemoveObject(const TXGameObject* object) {
  int32_t row = -1, col = -1;
  if (!TrustedTag(object, row, col)) {
    // TrustedTag may have left stale values here, and the search below takes a row of 0 or more as
    // found.
    row = col = -1;
    for (int32_t c = cols_ - 1; c >= 0 && row < 0; --c)
      for (int32_t r = rows_ - 1; r >= 0; --r)
        if (At(r, c) == object) {
          row = r, col = c;
          break;
        }
  }
  if (row < 0 || !object) return;
  At(row, col) = nullptr;
  // The count follows the map, since GridChanged compares it with the group. The object's tag
  // stays, but TrustedTag rejects it now that the slot is empty.
  --BuildedGameObjectsCount;
  changed_ = true;
  InvalidateMeasures();
}

// ---------------------------------------------------------------------------
// Defragmentation passes

void TXGameObjectsGrid::HoleHorizontal() {
  const int32_t h = cols_ / 2;
  UsedLeftColIndex = UsedRightColIndex = h;
  for (int32_t r = rows_ - 1; r >= 0; --r) {
    for (int32_t b = h; b >= 1; --b) {
      if (At(r, b)) {
        UsedLeftColIndex = std::min(UsedLeftColIndex, b);
        continue;
      }
      for (int32_t f = b - 1; f >= 0; --f)
        if (TXGameObject* o = At(r, f)) {
          At(r, f) = nullptr;
          Put(r, b, o);
          UsedLeftColIndex = std::min(UsedLeftColIndex, f);
          break;
        }
    }
    // The loop above ends at column 1, so a member that stays in column 0 has to be counted here.
    if (cols_ > 0 && At(r, 0)) UsedLeftColIndex = 0;
    for (int32_t c = h; c < cols_; ++c) {
      if (At(r, c)) {
        UsedRightColIndex = std::max(UsedRightColIndex, c);
        continue;
      }
      for (int32_t f = c + 1; f < cols_; ++f)
        if (TXGameObject* o = At(r, f)) {
          At(r, f) = nullptr;
          Put(r, c, o);
          UsedRightColIndex = std::max(UsedRightColIndex, f);
          break;
        }
    }
    if (cols_ > 0 && At(r, cols_ - 1)) UsedRightColIndex = cols_ - 1;
  }
  InvalidateMeasures();
}

// The same pass along the columns, toward the middle row h: in 4 rows a column A _ _ B ends with A
// in row 2 and B in row 3.
void TXGameObjectsGrid::HoleVertical() {
  const int32_t h = rows_ / 2;
  UsedTopRowIndex = UsedBottomRowIndex = h;
  for (int32_t c = cols_ - 1; c >= 0; --c) {
    for (int32_t b = h; b >= 1; --b) {
      if (At(b, c)) {
        UsedTopRowIndex = std::min(UsedTopRowIndex, b);
        continue;
      }
      for (int32_t f = b - 1; f >= 0; --f)
        if (TXGameObject* o = At(f, c)) {
          At(f, c) = nullptr;
          Put(b, c, o);
          UsedTopRowIndex = std::min(UsedTopRowIndex, f);
          break;
        }
    }
    if (rows_ > 0 && At(0, c)) UsedTopRowIndex = 0;
    for (int32_t b = h; b < rows_; ++b) {
      if (At(b, c)) {
        UsedBottomRowIndex = std::max(UsedBottomRowIndex, b);
        continue;
      }
      for (int32_t f = b + 1; f < rows_; ++f)
        if (TXGameObject* o = At(f, c)) {
          At(f, c) = nullptr;
          Put(b, c, o);
          UsedBottomRowIndex = std::max(UsedBottomRowIndex, f);
          break;
        }
    }
    if (rows_ > 0 && At(rows_ - 1, c)) UsedBottomRowIndex = rows_ - 1;
  }
  InvalidateMeasures();
}

// Packs every row without gaps around the centre of the columns in use, which are measured over
// the whole map first so that all rows share one centre.
void TXGameObjectsGrid::BalanceHorizontal() {
  int32_t left = cols_, right = -1;
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < cols_; ++c)
      if (At(r, c)) left = std::min(left, c), right = std::max(right, c);
  // Without members the range would be inverted; column 0 stands in for it, so that CutToUsedRange
  // gets valid bounds.
  if (right < 0) {
    UsedLeftColIndex = UsedRightColIndex = 0;
    holeH_ = holeV_ = unbalanceH_ = unbalanceV_ = 0;
    return;
  }
  UsedLeftColIndex = left, UsedRightColIndex = right;
  std::vector<TXGameObject*> row;
  for (int32_t r = rows_ - 1; r >= 0; --r) {
    row.clear();
    for (int32_t c = cols_ - 1; c >= 0; --c)
      if (TXGameObject* o = At(r, c)) row.push_back(o), At(r, c) = nullptr;
    // The column of the row's rightmost member. With columns 0 to 4 in use, 3 members start at (5
    // + 3) / 2 - 1 = 3 and fill 3, 2, 1, while 2 members take 2 and 1, leaning left by the
    // rounding. The row was gathered from the right, so the order is kept.
    const int32_t start = (right + left + 1 + int32_t(row.size())) / 2 - 1;
    for (size_t i = 0; i < row.size(); ++i) Put(r, start - int32_t(i), row[i]);
  }
  // Packed rows have no holes and count as balanced, so the horizontal values are set directly.
  // The columns may have changed, and a negative value makes the vertical getters measure again.
  holeV_ = unbalanceV_ = -1;
  holeH_ = unbalanceH_ = 0;
}

void TXGameObjectsGrid::BalanceVertical() {
  int32_t top = rows_, bottom = -1;
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < cols_; ++c)
      if (At(r, c)) top = std::min(top, r), bottom = std::max(bottom, r);
  if (bottom < 0) {
    UsedTopRowIndex = UsedBottomRowIndex = 0;
    holeH_ = holeV_ = unbalanceH_ = unbalanceV_ = 0;
    return;
  }
  UsedTopRowIndex = top, UsedBottomRowIndex = bottom;
  std::vector<TXGameObject*> column;
  for (int32_t c = cols_ - 1; c >= 0; --c) {
    column.clear();
    for (int32_t r = rows_ - 1; r >= 0; --r)
      if (TXGameObject* o = At(r, c)) column.push_back(o), At(r, c) = nullptr;
    // The bottom row of the packed column, by the same formula as in BalanceHorizontal with rows
    // for columns.
    const int32_t start = (bottom + top + 1 + int32_t(column.size())) / 2 - 1;
    for (size_t i = 0; i < column.size(); ++i) Put(start - int32_t(i), c, column[i]);
  }
  holeH_ = unbalanceH_ = -1;
  holeV_ = unbalanceV_ = 0;
}

// After a pass: the used range moved to the top left corner and the map cut
// to it.
void TXGameObjectsGrid::CutToUsedRange() {
  if (rows_ <= 0 || cols_ <= 0) return;
  // The bounds are clamped in this order so that right never falls below left nor bottom below
  // top, and at least one slot remains.
  const int32_t left = std::clamp(UsedLeftColIndex, 0, cols_ - 1), top = std::clamp(UsedTopRowIndex, 0, rows_ - 1);
  const int32_t right = std::clamp(UsedRightColIndex, left, cols_ - 1);
  const int32_t bottom = std::clamp(UsedBottomRowIndex, top, rows_ - 1);
  const int32_t newRows = bottom - top + 1, newCols = right - left + 1;
  UsedLeftColIndex = UsedTopRowIndex = 0;
  UsedRightColIndex = newCols - 1, UsedBottomRowIndex = newRows - 1;
  // An equal size means that the range began at row 0 and column 0, so nothing would move.
  if (newRows == rows_ && newCols == cols_) return;
  std::vector<TXGameObject*> cut(size_t(newRows) * size_t(newCols), nullptr);
  for (int32_t r = 0; r < newRows; ++r)
    for (int32_t c = 0; c < newCols; ++c) cut[size_t(r) * size_t(newCols) + size_t(c)] = At(r + top, c + left);
  // Occupants outside the used range have no slot left.
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < cols_; ++c)
      if (TXGameObject* o = At(r, c); o && (r < top || r > bottom || c < left || c > right)) {
        tags_[o] = SlotNone;
        --BuildedGameObjectsCount;
      }
  // Map and dimensions are replaced only after the loops above, which still read the old map with
  // the old dimensions.
  map_ = std::move(cut);
  rows_ = newRows, cols_ = newCols;
  // By slot, not by row and column: a record of 0 rows may still give
  // billions of columns.
  for (size_t i = 0; i < map_.size(); ++i)
    if (TXGameObject* o = map_[i]) tags_[o] = PackSlot(int32_t(i % size_t(cols_)), int32_t(i / size_t(cols_)));
  InvalidateMeasures();
}

// ---------------------------------------------------------------------------
// Compactions and mirrors

void TXGameObjectsGrid::Defragmentation() {
  // Moves the members of each column toward row 0 in their order. Only a line and a chess grid are
  // changed; other formats return with the map untouched.
  const int32_t right = std::min(UsedRightColIndex, cols_ - 1), bottom = std::min(UsedBottomRowIndex, rows_ - 1);
  std::vector<TXGameObject*> column;
  if (builtFormat_ == TXGridFormat::gfLine) {
    for (int32_t c = 0; c <= right; ++c) {
      column.clear();
      for (int32_t r = 0; r <= bottom; ++r)
        if (TXGameObject* o = At(r, c)) column.push_back(o), At(r, c) = nullptr;
      for (size_t i = 0; i < column.size(); ++i) Put(int32_t(i), c, column[i]);
    }
  } else if (builtFormat_ == TXGridFormat::gfChess) {
    // The first column with as many members as there are even rows is taken as one that starts at
    // row 0, and its parity decides which columns do. In 5 rows, 3 members in column 1 make the
    // odd columns start at row 0 and the even ones at row 1.
    int32_t parity = 0;
    for (int32_t c = 0; c <= right; ++c) {
      int32_t count = 0;
      for (int32_t r = 0; r <= bottom; ++r) count += At(r, c) ? 1 : 0;
      if (count == (rows_ + 1) / 2) {
        parity = c % 2 != 0 ? 1 : 0;
        break;
      }
    }
    for (int32_t c = 0; c <= right; ++c) {
      column.clear();
      for (int32_t r = 0; r <= bottom; ++r)
        if (TXGameObject* o = At(r, c)) column.push_back(o), At(r, c) = nullptr;
      const int32_t s = parity == (c % 2 == 0 ? 1 : 0) ? 1 : 0;
      // A column that cannot take its occupants on every other row keeps
      // them gapless instead (no member loses its slot).
      const bool fits = s + 2 * (int32_t(column.size()) - 1) < rows_;
      for (size_t i = 0; i < column.size(); ++i) Put(fits ? s + 2 * int32_t(i) : int32_t(i), c, column[i]);
    }
  } else {
    return;
  }
  InvalidateMeasures();
}

// Closes gaps within the rows toward the middle column m of the used width, each side for itself:
// in a line of 5 columns A _ _ _ B becomes _ _ A B _.
void TXGameObjectsGrid::DefragmentationH() {
  const int32_t right = std::min(UsedRightColIndex, cols_ - 1), bottom = std::min(UsedBottomRowIndex, rows_ - 1);
  if (right < 0) return;
  const int32_t m = right / 2;
  std::vector<TXGameObject*> run;
  // Takes the members out of the row from one column to the other inclusive, nearest the middle
  // first. The loop ends on equality, so from must not lie past to + step.
  auto collect = [&](int32_t r, int32_t from, int32_t to, int32_t step) {
    run.clear();
    for (int32_t c = from; c != to + step; c += step)
      if (TXGameObject* o = At(r, c)) run.push_back(o), At(r, c) = nullptr;
  };
  if (builtFormat_ == TXGridFormat::gfLine) {
    for (int32_t r = 0; r <= bottom; ++r) {
      collect(r, m, 0, -1);
      for (size_t i = 0; i < run.size(); ++i) Put(r, m - int32_t(i), run[i]);
      if (m + 1 <= right) {
        collect(r, m + 1, right, 1);
        for (size_t i = 0; i < run.size(); ++i) Put(r, m + 1 + int32_t(i), run[i]);
      }
    }
  } else if (builtFormat_ == TXGridFormat::gfChess) {
    for (int32_t r = 0; r <= bottom; ++r) {
      // True when column m belongs to this row's chess pattern; otherwise the runs begin one
      // column to either side of it.
      const bool even = (r + m % 2) % 2 == 0;
      collect(r, m, 0, -1);
      const int32_t l = even ? m : m - 1;
      // A run too long for every other column is packed without gaps from m instead. With m = 0 in
      // an odd row l is -1, so a single member stays in column 0.
      const bool leftFits = l - 2 * (int32_t(run.size()) - 1) >= 0;
      for (size_t i = 0; i < run.size(); ++i) Put(r, leftFits ? l - 2 * int32_t(i) : m - int32_t(i), run[i]);
      // Starts at m again, so a member the left run has just put there is gathered once more; when
      // m belongs to the pattern it comes first and returns to m.
      collect(r, m, right, 1);
      const int32_t rr = even ? m : m + 1;
      const bool rightFits = rr + 2 * (int32_t(run.size()) - 1) <= right;
      for (size_t i = 0; i < run.size(); ++i) Put(r, rightFits ? rr + 2 * int32_t(i) : m + int32_t(i), run[i]);
    }
  } else {
    return;
  }
  InvalidateMeasures();
}

// Tests only the front slot of each column against the next one behind it, so gaps farther back
// are not reported.
bool TXGameObjectsGrid::IsDefragmentationNeeded() const {
  switch (builtFormat_) {
    case TXGridFormat::gfNone:
    case TXGridFormat::gfLine:
      if (rows_ <= 1) return false;
      for (int32_t c = 0; c < cols_; ++c)
        if (!At(0, c) && At(1, c)) return true;
      return false;
    case TXGridFormat::gfChess:
      if (rows_ <= 2) return false;
      for (int32_t c = 0; c < cols_; ++c)
        if (!At(0, c) && At(2, c)) return true;
      return false;
    case TXGridFormat::gfWedge:
      for (int32_t c = 0; c < cols_; ++c) {
        // The wedge's front slot of a column lies as many rows back as the column is away from the
        // tip: with 5 columns, column 0 begins in row 2.
        const int32_t a = std::abs(cols_ / 2 - c);
        if (a + 1 < rows_ && !At(a, c) && At(a + 1, c)) return true;
      }
      return false;
  }
  return false;
}

bool TXGameObjectsGrid::IsDefragmentationNeededH() const {
  const int32_t right = std::min(UsedRightColIndex, cols_ - 1), bottom = std::min(UsedBottomRowIndex, rows_ - 1);
  if (right < 0) return false;
  const int32_t m = right / 2;
  // Neighbours in a chess row stand two columns apart. The bounds of both loops keep the neighbour
  // inside the used width.
  const int32_t gap = builtFormat_ == TXGridFormat::gfChess ? 2 : 1;
  for (int32_t r = 0; r <= bottom; ++r) {
    for (int32_t b = m; b >= gap; --b)
      if (!At(r, b) && At(r, b - gap)) return true;
    for (int32_t b = m; b <= right - gap; ++b)
      if (!At(r, b) && At(r, b + gap)) return true;
  }
  return false;
}

// A map without slots mirrors to itself: a grid built with no columns still
// has one row, and the pairs would start at column 0 of no column.
void TXGameObjectsGrid::MirrorColumns() {
  if (map_.empty()) return;
  // Works outward from the middle; with an odd width the middle column is exchanged with itself.
  // Both occupants are read before either is written.
  for (int32_t c = (cols_ - 1) / 2; c >= 0; --c)
    for (int32_t r = 0; r < rows_; ++r) {
      TXGameObject* a = At(r, c);
      TXGameObject* b = At(r, cols_ - 1 - c);
      Put(r, c, b);
      Put(r, cols_ - 1 - c, a);
    }
  InvalidateMeasures();
}

void TXGameObjectsGrid::MirrorRowsAndDefragment() {
  if (map_.empty()) return;
  for (int32_t r = (rows_ - 1) / 2; r >= 0; --r)
    for (int32_t c = 0; c < cols_; ++c) {
      TXGameObject* a = At(r, c);
      TXGameObject* b = At(rows_ - 1 - r, c);
      Put(r, c, b);
      Put(rows_ - 1 - r, c, a);
    }
  InvalidateMeasures();
  // The former last row is now in front and may have gaps, which moving the columns toward row 0
  // closes. A wedge keeps its turned shape.
  if (builtFormat_ != TXGridFormat::gfWedge) Defragmentation();
}

// ---------------------------------------------------------------------------
// Measures

void TXGameObjectsGrid::MeasureHorizontal() {
  // Finds the longest gap between two members of a row and the largest surplus of one half over
  // the other. With columns 0 to 4 in use mid is 2, so A _ _ _ B has a hole of 3 and a balance of
  // 0. A full row has a balance of 1, because the middle column counts to the right. Empty slots
  // outside the outermost members are no hole.
  holeH_ = unbalanceH_ = 0;
  const int32_t left = std::max(UsedLeftColIndex, 0), right = std::min(UsedRightColIndex, cols_ - 1);
  const int32_t top = std::max(UsedTopRowIndex, 0), bottom = std::min(UsedBottomRowIndex, rows_ - 1);
  const int32_t mid = (right + left + 1) / 2;
  for (int32_t r = bottom; r >= top; --r) {
    int32_t c = right;
    while (c >= left && !At(r, c)) --c;
    int32_t balance = 0;
    while (c >= left) {
      balance += c < mid ? -1 : 1;
      int32_t e = c - 1;
      while (e >= left && !At(r, e)) --e;
      if (e < left) break;  // the empty run reaches the left end
      holeH_ = std::max(holeH_, (c - 1) - e);
      c = e;
    }
    unbalanceH_ = std::max(unbalanceH_, std::abs(balance));
  }
}

// The vertical counterpart: gaps and surplus within each column, with the middle row counted to
// the bottom half.
void TXGameObjectsGrid::MeasureVertical() {
  holeV_ = unbalanceV_ = 0;
  const int32_t left = std::max(UsedLeftColIndex, 0), right = std::min(UsedRightColIndex, cols_ - 1);
  const int32_t top = std::max(UsedTopRowIndex, 0), bottom = std::min(UsedBottomRowIndex, rows_ - 1);
  const int32_t mid = (bottom + top + 1) / 2;
  for (int32_t c = right; c >= left; --c) {
    int32_t r = bottom;
    while (r >= top && !At(r, c)) --r;
    int32_t balance = 0;
    while (r >= top) {
      balance += r < mid ? -1 : 1;
      int32_t e = r - 1;
      while (e >= top && !At(e, c)) --e;
      if (e < top) break;
      holeV_ = std::max(holeV_, (r - 1) - e);
      r = e;
    }
    unbalanceV_ = std::max(unbalanceV_, std::abs(balance));
  }
}

int32_t TXGameObjectsGrid::MaxHoleHorizontal() {
  // One measurement fills both values of its axis, so asking for the unbalance afterwards costs
  // nothing until the map changes.
  if (holeH_ < 0 || unbalanceH_ < 0) MeasureHorizontal();
  return holeH_;
}

int32_t TXGameObjectsGrid::MaxHoleVertical() {
  if (holeV_ < 0 || unbalanceV_ < 0) MeasureVertical();
  return holeV_;
}

int32_t TXGameObjectsGrid::MaxUnbalanceHorizontal() {
  if (unbalanceH_ < 0) MeasureHorizontal();
  AssertionHandler(unbalanceH_ >= 0, "formation grid: negative horizontal unbalance");
  return unbalanceH_;
}

int32_t TXGameObjectsGrid::MaxUnbalanceVertical() {
  if (unbalanceV_ < 0) MeasureVertical();
  AssertionHandler(unbalanceV_ >= 0, "formation grid: negative vertical unbalance");
  return unbalanceV_;
}

}  // namespace engine
