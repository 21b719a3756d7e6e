// A group's formation grid: rows x columns of slots, each member of the
// group in at most one of them, row 0 in front. A build sizes the map for
// the requested format and column count, fills it in the format's order,
// keeps the relative places of the members that were already in it and
// pulls members with a priority to the front or to the middle. Between
// builds the map can close its holes, centre its rows, compact itself and
// mirror its columns or rows; the hole and balance measures are cached.
//
// A member's slot is kept beside the grid as a packed tag (column in the
// low 16 bits, row in the high 16 bits); a tag is only trusted when the
// slot it names holds that member.
//
// Sections: slot tags | TXGameObjectsGrid
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/files/gametypes.h"

namespace engine {

class TStream;
class TXGameObject;
class TXFormationGroup;

// ---------------------------------------------------------------------------
// Slot tags

constexpr int32_t PackSlot(int32_t col, int32_t row) {
  return int32_t((uint32_t(row) << 16) | (uint32_t(col) & 0xFFFFu));
}
constexpr int32_t SlotCol(int32_t tag) { return int16_t(uint32_t(tag) & 0xFFFFu); }
constexpr int32_t SlotRow(int32_t tag) { return int16_t(uint32_t(tag) >> 16); }
// A member without a slot, and a member already settled by a build.
inline constexpr int32_t SlotNone = PackSlot(-1, -1);
inline constexpr int32_t SlotPlaced = PackSlot(-2, -2);

// The passes a grid can run instead of its next build (bits of DefragModes).
enum TXGridDefragMode : uint8_t {
  gdmHoleVertical = 1,
  gdmBalanceVertical = 2,
  gdmHoleHorizontal = 4,
  gdmBalanceHorizontal = 8,
};

// ---------------------------------------------------------------------------
// TXGameObjectsGrid

class TXGameObjectsGrid {
 public:
  // The group's members are the objects the grid places.
  explicit TXGameObjectsGrid(TXFormationGroup* group);
  TXGameObjectsGrid(const TXGameObjectsGrid&) = delete;
  TXGameObjectsGrid& operator=(const TXGameObjectsGrid&) = delete;

  TXFormationGroup* Group() const { return group_; }

  // --- Settings
  int32_t GridCols() const { return gridCols_; }
  // Values below 1 become 1; a new value marks the grid changed.
  void SetColumns(int32_t cols);
  TXGridFormat GridFormat() const { return format_; }
  void SetGridFormat(TXGridFormat format);
  bool UsePriorities() const { return usePriorities_; }
  void SetUsePriorities(bool value);
  int32_t MinCols = 1, MaxCols = 100;  // the stretch brush's bounds
  bool NeedDefragmentation = true;     // kept for scripts
  bool Static = false;                 // the stretch brush keeps GridCols
  uint8_t DefragModes = 0;             // TXGridDefragMode bits
  // Called after every full build.
  std::function<void(TXGameObjectsGrid&)> OnRebuild;

  // --- The map
  int32_t GridRows() const { return rows_; }
  int32_t BuiltCols() const { return cols_; }
  TXGridFormat BuiltFormat() const { return builtFormat_; }
  // nullptr outside the map or for an empty slot.
  TXGameObject* GetObject(int32_t row, int32_t col) const;
  int32_t BuildedGameObjectsCount = 0;
  bool GridAfterDefrag = false;
  int32_t UsedLeftColIndex = 0, UsedRightColIndex = -1, UsedTopRowIndex = 0, UsedBottomRowIndex = -1;
  // The changed flag, or a member count other than the last build's.
  bool GridChanged() const;

  // --- Builds
  void Clear();
  // Rebuild (GridFormat, GridCols) after a change, a defragmentation pass
  // or with passes pending.
  void RebuildIfChanged();
  // Asks the group's record gate first. With DefragModes set, runs those
  // passes and cuts the map to its used range instead of building.
  void Rebuild(TXGridFormat format, int32_t cols);
  // Rows for the group's member count with the built format.
  int32_t CalcRows(int32_t cols) const;

  // --- Members
  // The member's packed slot by searching the map (rows and columns from
  // the last); SlotNone when absent.
  int32_t FindObjectPosition(const TXGameObject* object) const;
  // Its trusted tag, else the search, stored as its tag.
  int32_t GetObjectPosition(const TXGameObject* object);
  bool IsObjectInRow(const TXGameObject* object, int32_t row);
  bool IsObjectInCol(const TXGameObject* object, int32_t col);
  // The occupant of the slot, else the nearest one along its column
  // (rowNearest) or row (colNearest); an index outside the map is clamped
  // when its nearest flag is set, else gives nullptr.
  TXGameObject* GetNearestObject(int32_t row, int32_t col, bool rowNearest, bool colNearest) const;
  // Empties the member's slot; nothing when it is not in the map.
  void RemoveObject(const TXGameObject* object);
  // The member's tag (SlotNone when it has none); the group drops it when
  // the member leaves.
  int32_t Tag(const TXGameObject* object) const;
  void SetTag(const TXGameObject* object, int32_t tag) { tags_[object] = tag; }
  void ForgetTag(const TXGameObject* object) { tags_.erase(object); }

  // --- Compactions and mirrors (the scripts' and the move order's)
  // Columns closed toward row 0 (gfLine, gfChess keeping its pattern).
  void Defragmentation();
  // Rows closed toward the middle column (gfLine, gfChess).
  void DefragmentationH();
  bool IsDefragmentationNeeded() const;
  bool IsDefragmentationNeededH() const;
  void MirrorColumns();
  // Rows mirrored, then Defragmentation unless the built format is gfWedge.
  void MirrorRowsAndDefragment();

  // --- Measures (cached until the map changes)
  int32_t MaxHoleHorizontal();
  int32_t MaxHoleVertical();
  int32_t MaxUnbalanceHorizontal();
  int32_t MaxUnbalanceVertical();

  // The record's view of the map (rows x built columns, row by row).
  const std::vector<TXGameObject*>& Slots() const { return map_; }
  // Replaces the map as a record gives it: the slots' occupants with their
  // tags, the used range the whole map, the grid marked changed.
  void SetMap(TXGridFormat builtFormat, int32_t rows, int32_t cols, std::vector<TXGameObject*> slots);

  // --- Record: built columns and rows, built format, changed flag, built
  // member count, GridCols, GridFormat, MinCols, MaxCols,
  // NeedDefragmentation, UsePriorities, then each slot row by row as the
  // occupant's index among the group's members (-1 for an empty slot).
  // Reading checks the map's size against the bytes left and the format
  // bytes before anything changes, raising EReadError; a slot index takes
  // its occupant from occupant (nullptr: an empty slot).
  void WriteToStream(TStream& stream, const std::function<int32_t(const TXGameObject*)>& indexOf) const;
  void ReadFromStream(TStream& stream, const std::function<TXGameObject*(int32_t)>& occupant);

 private:
  TXGameObject*& At(int32_t row, int32_t col) { return map_[size_t(row) * size_t(cols_) + size_t(col)]; }
  TXGameObject* At(int32_t row, int32_t col) const { return map_[size_t(row) * size_t(cols_) + size_t(col)]; }
  // Puts the object (or nothing) into the slot, rewriting its tag.
  void Put(int32_t row, int32_t col, TXGameObject* object);
  bool TrustedTag(const TXGameObject* object, int32_t& row, int32_t& col) const;
  void InvalidateMeasures() { holeH_ = holeV_ = unbalanceH_ = unbalanceV_ = -1; }
  void Fill();
  void KeepRelativePlaces(int32_t oldRows, int32_t oldCols);
  void PlacePriorityObject(int32_t& row, TXGameObject* object, bool fromCentre);
  void HoleHorizontal();
  void HoleVertical();
  void BalanceHorizontal();
  void BalanceVertical();
  void CutToUsedRange();
  void MeasureHorizontal();
  void MeasureVertical();

  TXFormationGroup* group_;  // the owner; not owned
  std::vector<TXGameObject*> map_;
  int32_t rows_ = 0, cols_ = 0, gridCols_ = 0;
  TXGridFormat format_ = TXGridFormat::gfLine, builtFormat_ = TXGridFormat::gfLine;
  bool usePriorities_ = true, changed_ = true;
  int32_t holeH_ = -1, holeV_ = -1, unbalanceH_ = -1, unbalanceV_ = -1;
  std::unordered_map<const TXGameObject*, int32_t> tags_;
  std::vector<TXGameObject*> work_;
  // Scratch of a rebuild, kept to spare the allocations: the old map, then
  // its members by place; the priorities, then where each place's holder stands.
  std::vector<TXGameObject*> oldMap_;
  std::vector<int32_t> scratch_;
};

}  // namespace engine
