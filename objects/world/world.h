// The world cell grid: square cells of half a unit laid over the map,
// columns along world X, rows along world Z, the grid's centre at the world
// origin. Every cell has a collision state and lists the collision
// interfaces standing on it; 16 x 16-cell blocks record which areas hold
// anything, so that the path search can cross empty ground in one step. The
// grid also owns what the path search works on: the A* node array, the
// scratch lists, the path worker, the track-node lists and its own collision
// interface (the one scripts scan the map with). The map creates one grid,
// sizes it with the map and derives the cell states from the terrain.
//
// Sections:
//   TXRelaxed            a field both threads read and write
//   TXParticipantsGuard  the participant lists between the two threads
//   TXCell               a cell: its state and participants (TXCellLinks,
//                        TXCellChain)
//   TXAStarCell, TXPathCellChanged, TXPathScratchLists   what the search uses
//   TXWorldGround        what the grid reads of a map's ground
//   TXWorld              the grid (world.cpp); states from the ground
//                        (worldstates.cpp)
//
// Threads. The path worker's jobs read cells, blocks and nodes while the
// main thread changes cell states: states, block flags and node costs are
// relaxed atomics for that, and whatever reallocates or rewrites the grid as
// a whole (SetSize, Clear, RefreshAStarRect, ResetChangedBlocks) pauses the
// worker first. The participant lists are guarded instead
// (TXParticipantsGuard): a job holds the guard while it reads them and
// gives it up between two cell tests whenever the main thread waits to
// register or unregister a footprint. Everything else runs on the main
// thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TXAngleCollisionTagCollection;
class TXCollisionInterface;
class IXPathJobs;
class TXCollisionMask;
class TXPathWorker;
class TXTileBlockLibrary;
class TXTileCollisionTagCollection;
class TXTrackNodeSet;
class TXWorld;

// ---------------------------------------------------------------------------
// TXRelaxed

// A value that one thread may write while another reads it, with no order
// implied for other memory: reads and writes are relaxed atomics, which on
// x86 cost what plain ones do.
template <typename T>
class TXRelaxed {
 public:
  static_assert(std::atomic<T>::is_always_lock_free);
  constexpr TXRelaxed(T value = T()) noexcept : value_(value) {}
  TXRelaxed(const TXRelaxed& other) noexcept : value_(T(other)) {}
  TXRelaxed& operator=(const TXRelaxed& other) noexcept { return *this = T(other); }
  operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
  TXRelaxed& operator=(T value) noexcept {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<T> value_;
};

// ---------------------------------------------------------------------------
// TXParticipantsGuard

// The main thread registers and unregisters footprints in the cells' lists
// every frame while a path job reads those lists. The job holds the guard
// for its whole search and calls Checkpoint between cell tests: when the
// main thread waits for the guard, the job lets it in and goes on after.
// A registration thus waits for one cell test at most, never for a whole
// search. Code on the main thread reads the lists without the guard (it is
// their only writer).
class TXParticipantsGuard {
 public:
  // The job's side.
  void LockRead();
  void UnlockRead();
  // Nothing unless the calling thread holds the guard for reading and the
  // main thread waits.
  void Checkpoint();
  // The main thread's side.
  void LockWrite();
  void UnlockWrite() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
  std::atomic<int32_t> writers_{0};  // main-thread calls waiting for the guard
};

// Holds the guard for writing for the scope (nothing for nullptr).
class TXParticipantsWrite {
 public:
  explicit TXParticipantsWrite(TXParticipantsGuard* guard) : guard_(guard) {
    if (guard_) guard_->LockWrite();
  }
  ~TXParticipantsWrite() {
    if (guard_) guard_->UnlockWrite();
  }
  TXParticipantsWrite(const TXParticipantsWrite&) = delete;
  TXParticipantsWrite& operator=(const TXParticipantsWrite&) = delete;

 private:
  TXParticipantsGuard* guard_;
};

// Holds the guard for reading for the scope (nothing for nullptr).
class TXParticipantsRead {
 public:
  explicit TXParticipantsRead(TXParticipantsGuard* guard) : guard_(guard) {
    if (guard_) guard_->LockRead();
  }
  ~TXParticipantsRead() {
    if (guard_) guard_->UnlockRead();
  }
  TXParticipantsRead(const TXParticipantsRead&) = delete;
  TXParticipantsRead& operator=(const TXParticipantsRead&) = delete;

 private:
  TXParticipantsGuard* guard_;
};

// ---------------------------------------------------------------------------
// TXCell

// The links every cell of a grid chains its participants through. A cell
// holds no storage of its own: an interface that enters cells takes links
// the cells it left gave back, so a footprint walking over ground it never
// stood on does not grow anything. The store grows (by doubling) only when
// more participants stand on the grid at once than ever before.
class TXCellLinks {
 public:
  struct TLink {
    TXCollisionInterface* Item = nullptr;
    int32_t Next = -1;  // the next link of the cell or of the free chain
  };
  // A link for item, its Next -1.
  int32_t Take(TXCollisionInterface* item);
  void Give(int32_t link);
  // Every link free again, room for at least n.
  void Reset(size_t n);
  const TLink& operator[](int32_t link) const { return links_[size_t(link)]; }
  TLink& operator[](int32_t link) { return links_[size_t(link)]; }
  size_t Room() const { return links_.size(); }

 private:
  friend class TXCell;
  friend class TXWorld;
  std::vector<TLink> links_;
  int32_t free_ = -1;
  TXWorld* world_ = nullptr;  // told when a cell gains its first participant or loses its last
};

// Where a cell's chain of participants starts and ends in the links.
struct TXCellChain {
  int32_t First = -1;
  int32_t Last = -1;
  int32_t Count = 0;
};

// A cell of the grid as TXWorld::Cell gives it: a view of its state and its
// participants, which the grid keeps in arrays of their own (a write of a
// state touches 4 bytes, not the whole cell). A view is valid while the
// grid keeps its size; copies see the same cell.
//
// The participants standing on a cell are the collision interfaces
// registered in it (not owned), in the order they came. State: 0 no
// collision tag, 1 always passable whatever stands on the cell, any other
// value a collision tag that interfaces compare with their priority; the
// grid's own rules count 2 or more as blocked.
class TXCell {
 public:
  class Iterator {
   public:
    Iterator(const TXCellLinks* links, int32_t link) : links_(links), link_(link) {}
    TXCollisionInterface* operator*() const { return (*links_)[link_].Item; }
    Iterator& operator++() {
      link_ = (*links_)[link_].Next;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return link_ != other.link_; }

   private:
    const TXCellLinks* links_;
    int32_t link_;
  };
  Iterator begin() const { return {links_, chain_->First}; }
  Iterator end() const { return {links_, -1}; }

  int32_t Count() const { return chain_->Count; }
  // The index-th participant (walks the chain); nullptr outside.
  TXCollisionInterface* Get(int32_t index) const;
  // -1 when absent.
  int32_t IndexOf(const TXCollisionInterface* item) const;
  // Appends; the index.
  int32_t Add(TXCollisionInterface* item);
  // The first occurrence goes; its index, -1 when absent.
  int32_t Remove(const TXCollisionInterface* item);
  void Clear();

  // Written through TXWorld::SetCellState or StoreCellState, which keep the
  // block's count of occupying cells; code that writes it directly (whole
  // grids at a time) calls UpdateBlocks or UpdateBlocksInRect over the
  // cells it wrote before the next of those.
  TXRelaxed<int32_t>& State;

 private:
  friend class TXWorld;
  TXCell(TXRelaxed<int32_t>& state, TXCellChain& chain, TXCellLinks& links, int32_t row, int32_t col)
      : State(state), chain_(&chain), links_(&links), row_(row), col_(col) {}
  TXCellChain* chain_;
  TXCellLinks* links_;  // the grid's
  int32_t row_, col_;
};
// A cell keeps 16 bytes in the grid: a 2048 x 2048 grid holds 64 MB.
static_assert(sizeof(TXRelaxed<int32_t>) + sizeof(TXCellChain) == 16);

// ---------------------------------------------------------------------------
// Path-search records

struct TXCellIndex {
  int32_t Col = 0;
  int32_t Row = 0;
  bool operator==(const TXCellIndex&) const = default;
};

// Node costs the grid writes.
inline constexpr int32_t AStarOpenCost = 0x7FFF;
inline constexpr int32_t AStarBlockedCost = -2;
// The arrival direction of a node not reached yet.
inline constexpr uint8_t AStarNoDirection = 8;

// A node of the A* array. The grid writes its own indices (once per
// resize), the cost, the search flags and the arrival direction; the rest
// belongs to the search.
struct TXAStarCell {
  int16_t Row = 0;
  int16_t Col = 0;
  TXRelaxed<int32_t> Cost;  // AStarOpenCost, AStarBlockedCost or the search's
  uint8_t Flags = 0;
  uint8_t Direction = 0;
  std::array<uint8_t, 2> Search{};
};
static_assert(sizeof(TXAStarCell) == 12);

// A 16 x 16-cell block. Changed: the search touched its nodes. Occupied: a
// cell of it is blocked or holds a participant on a state other than 1.
struct TXPathCellChanged {
  TXRelaxed<bool> Changed;
  TXRelaxed<bool> Occupied;
};
static_assert(sizeof(TXPathCellChanged) == 2);

// Working lists of the path search, kept with the grid so that searches
// do not allocate; new items are not zeroed.
struct TXPathScratchLists {
  TXPathScratchLists();
  std::array<TAffineVectorList, 7> Points;
  TSingleList Singles;
  TIntegerList Integers;
  std::array<TAffineVectorList, 2> Tracks;
};

// ---------------------------------------------------------------------------
// TXWorldGround

// What the grid reads of a map's ground to derive cell states: the terrain's
// size in tile cells, its height source, the terrain types of the cells'
// quarters, and the resource's tile blocks and collision tags. The map
// fills it (terrain/worldground.h makes one from a height field). A missing
// library or collection gives no tags.
//
// Tile cell (X index j, Z index i) covers world rows 2i, 2i+1 and columns
// 2j, 2j+1; its quarter k is world cell (2i + (k and 1), 2j + (k div 2)).
struct TXWorldGround {
  int32_t Rows = 0;  // tile cells along world X
  int32_t Cols = 0;  // tile cells along world Z
  // The ground height at map point (x, y), y = -Z.
  std::function<float(float x, float y)> Height;
  // When set: Height at (x0 + k, y) into out[k] for k < count, in one call.
  std::function<void(float y, int32_t x0, int32_t count, float* out)> HeightRow;
  // The terrain types of the four quarters of tile cell (j, i); each is an
  // index into TileBlocks.
  std::function<std::array<uint8_t, 4>(int32_t j, int32_t i)> QuarterTypes;
  const TXTileBlockLibrary* TileBlocks = nullptr;
  const TXTileCollisionTagCollection* TileTags = nullptr;
  const TXAngleCollisionTagCollection* AngleTags = nullptr;
};

// What CountBlockedNeighbours finds around a cell.
struct TXBlockedNeighbours {
  int32_t Orth = 0;  // orthogonal neighbours with state >= 2
  int32_t Diag = 0;  // Orth plus the diagonal neighbours with state > 1
  // The last of (row+1, col), (row-1, col), (row, col+1), (row, col-1)
  // with state < 2; (-1, -1) when all four are blocked.
  TXCellIndex LastOpen{-1, -1};
};

// ---------------------------------------------------------------------------
// TXWorld

class TXWorld : public TObject {
 public:
  ENGINE_CLASS(TXWorld)
  // Largest number of rows or columns: sizes read from map files above it
  // are refused before anything is allocated.
  static constexpr int32_t MaxSize = 8192;
  // Cells per A* node along each axis.
  static constexpr int32_t PathStep = 1;
  // Edge of a block in cells.
  static constexpr int32_t BlockSize = 16;

  // The grid's collision interface (a 1 x 1 mask of 1, coTest, priority
  // 90, cttoPriority, ctpoGreater), the path worker and the track-node set
  // with one active list; then SetSize and Clear. A refused size leaves
  // the grid 0 x 0.
  TXWorld(int32_t rows, int32_t cols);
  // Stops the path worker first, then frees everything.
  ~TXWorld() override;
  TXWorld(const TXWorld&) = delete;
  TXWorld& operator=(const TXWorld&) = delete;

  int32_t Width() const { return width_; }    // columns, world X
  int32_t Height() const { return height_; }  // rows, world Z
  bool IsInside(int32_t row, int32_t col) const { return row >= 0 && row < height_ && col >= 0 && col < width_; }
  // Unchecked: callers test IsInside.
  TXCell Cell(int32_t row, int32_t col) {
    const size_t i = size_t(row) * size_t(width_) + size_t(col);
    return {states_[i], chains_[i], cellLinks_, row, col};
  }
  const TXCell Cell(int32_t row, int32_t col) const { return const_cast<TXWorld*>(this)->Cell(row, col); }
  // The state of a cell; unchecked.
  int32_t CellState(int32_t row, int32_t col) const { return states_[size_t(row) * size_t(width_) + size_t(col)]; }
  // The links the cells chain their participants through.
  const TXCellLinks& CellLinks() const { return cellLinks_; }

  // Read by the path search.
  int32_t SearchLimit = 2147483647;
  // Set at creation and by the map after a load: the next collision
  // interface to find it set resets path state over the whole grid. Read
  // by path jobs.
  TXRelaxed<bool> PathResetPending = true;

  // --- Size and states (world.cpp)

  // Empties every track-node list and rebuilds the grid with new cells
  // (state 0, no participants), node indices and clear blocks. False, with
  // a log line and nothing changed, for a negative size, a size above
  // MaxSize or memory that cannot be had.
  bool SetSize(int32_t rows, int32_t cols);
  // Every cell: participants dropped, state 0; every block {False, False}.
  void Clear();
  // Every state 0, then UpdateBlocks; participants stay.
  void ClearCellStates();
  // Stores the state and keeps the cell's block current: 1 opens the
  // cell's node and recomputes the block, 2 and more mark the block, 0 and
  // less recompute a marked block. The node of a cell that becomes blocked
  // keeps its cost until RefreshAStarRect. Ignored outside the grid.
  // Costs the same whatever the block holds: each block counts the cells
  // that make it occupied.
  void SetCellState(int32_t row, int32_t col, int32_t state);
  // Stores the state and keeps the block's count, nothing else: no flag,
  // no node. Unchecked: the cell must lie in the grid.
  void StoreCellState(int32_t row, int32_t col, int32_t state);
  // Writes state into the cells under the mask turned by angle (radians)
  // about (col, row): the corners of the turned mask rectangle, widened by
  // Round(sqrt(mask width)) before and Round(sqrt(mask height)) after,
  // bound the cells visited, and each visited cell reads the mask cell at
  // row Round(Height div 2 + v.z), column Round(Width div 2 + v.x), v being
  // (row offset, 0, column offset) turned back by angle. Mask rows thus run
  // along world columns at angle 0. Cells outside the grid are skipped.
  void StampCollisionMask(const TXCollisionMask& mask, int32_t col, int32_t row, float angle, int32_t state);

  // --- Blocks

  // Whole blocks only: the last Height mod 16 rows and Width mod 16 columns
  // belong to none.
  int32_t BlockRows() const { return int32_t(uint32_t(height_) / BlockSize); }
  int32_t BlockCols() const { return int32_t(uint32_t(width_) / BlockSize); }
  // Unchecked.
  TXPathCellChanged& Block(int32_t blockRow, int32_t blockCol) {
    return blocks_[size_t(blockRow) * size_t(BlockCols()) + size_t(blockCol)];
  }
  // A cell of the block is blocked (state > 1) or holds participants on a
  // state other than 1; False for a block that does not exist. Looks at
  // the block's cells.
  bool IsBlockOccupied(int32_t blockRow, int32_t blockCol) const;
  // Occupied = IsBlockOccupied for every block; the blocks' counts are
  // taken again when next needed.
  void UpdateBlocks();
  // UpdateBlocks for the blocks that hold the cell rectangle (inclusive
  // bounds, clipped to the blocks).
  void UpdateBlocksInRect(int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo);
  // Occupied of the cell's block; True for a cell that has no block (at
  // the far edges or outside), which the search must then look at itself.
  bool GetBlockOccupied(int32_t row, int32_t col) const;
  // Every node of a block marked Changed whose cost is not
  // AStarBlockedCost: open cost, flags 0, no direction; the marks cleared.
  void ResetChangedBlocks();

  // --- Nodes and positions

  // Width div PathStep, Height div PathStep: the node array has one more
  // row and column.
  int32_t AStarWidth() const { return width_ / PathStep; }
  int32_t AStarHeight() const { return height_ / PathStep; }
  // Node (row, col) of 0..AStarHeight by 0..AStarWidth; unchecked.
  TXAStarCell& AStarCell(int32_t row, int32_t col) {
    return nodes_[size_t(row) * size_t(AStarWidth() + 1) + size_t(col)];
  }
  TXAStarCell* GetAStarCells() { return nodes_.get(); }
  TXPathCellChanged* GetBlocks() { return blocks_.data(); }
  TXPathScratchLists& ScratchLists() { return *scratch_; }
  // For every cell of the rectangle (inclusive bounds) inside the grid:
  // node cost open for a state <= 1, else blocked.
  void RefreshAStarRect(int32_t colFrom, int32_t colTo, int32_t rowFrom, int32_t rowTo);

  // Column Floor(2x) + Width div 2, row Floor(2z) + Height div 2; not
  // clamped (callers test IsInside). A non-number gives a cell outside.
  TXCellIndex PositionToCell(const TVec3f& pos) const;
  // The centre of the cell PositionToCell gives: x = 0.5 (col - Width div
  // 2) + 0.25, y = 0, z likewise with row and Height.
  TVec3f CellCenter(int32_t row, int32_t col) const;
  TVec3f CellCenter(const TXCellIndex& cell) const { return CellCenter(cell.Row, cell.Col); }

  // --- What the grid owns

  TXCollisionInterface& CollisionInterface() { return *collisionInterface_; }
  TXPathWorker& PathThread() { return *pathThread_; }
  TXParticipantsGuard& Participants() { return participants_; }
  // The path thread that queues game objects' path jobs on this world's
  // worker; nullptr when none serves it (path requests then queue
  // nothing). Not owned: the path thread sets and clears it.
  IXPathJobs* PathJobs = nullptr;
  TXTrackNodeSet& TrackNodes() { return *trackNodes_; }
  // The turning points of the formation logics' last path search, for
  // scripts to read one by one (empty at first).
  TAffineVectorList LogicTrackPoints;

  // --- States from the ground (worldstates.cpp)

  // Nothing without a ground. Else: (1) each tile cell's two triangles get
  // the angle tag of their slope (the cells on the cell's split diagonal
  // the steeper one's), written where the state is 0 or an angle tag; (2)
  // quarters still 0 get the tag of their tile block; (3) CleanupStates;
  // (4) UpdateBlocks.
  void BuildStatesFromTerrain(const TXWorldGround* ground);
  // One pass over rows 1..2 x ground Cols - 2 and columns 1..2 x ground
  // Rows - 2 (within the grid) that removes specks and pairs, closes
  // diagonal gaps, fills dead ends and fills the gap beside a wall end
  // between two parallel walls one cell apart. Nothing without a ground.
  void CleanupStates(const TXWorldGround* ground);
  // Unchecked: the cell's eight neighbours must lie in the grid.
  TXBlockedNeighbours CountBlockedNeighbours(int32_t row, int32_t col) const;

 private:
  friend class TXCell;
  // The index of the block holding the cell; -1 when none does.
  int32_t BlockIndexOfCell(int32_t row, int32_t col) const {
    if (row < 0 || col < 0) return -1;
    const int32_t br = int32_t(uint32_t(row) / BlockSize), bc = int32_t(uint32_t(col) / BlockSize);
    if (br >= BlockRows() || bc >= BlockCols()) return -1;
    return br * BlockCols() + bc;
  }
  void UpdateBlock(int32_t blockRow, int32_t blockCol);
  // What the grid keeps of a block's cells so that a state written costs
  // the same whatever the block holds. Main thread only.
  struct TBlockCells {
    // A bit for each cell that makes the block occupied (IsBlockOccupied's
    // rule): cell (r, c) of the block is bit 16 r + c.
    std::array<uint64_t, 4> Occupying{};
    int32_t Count = 0;         // bits set in Occupying
    int32_t Participants = 0;  // cells holding participants
    bool Known = true;         // Occupying matches the cells
  };
  static constexpr bool Occupies(int32_t state, int32_t participants) {
    return state > 1 || (state != 1 && participants > 0);
  }
  // Occupying of block b follows the state just written into cell i at
  // (row, col), inside the grid.
  void NoteCellState(int32_t b, int32_t row, int32_t col, size_t i, int32_t state);
  // Sets the bit of cell (row, col) of the grid in cells to occupies.
  static void SetOccupying(TBlockCells& cells, int32_t row, int32_t col, bool occupies) {
    const uint32_t bit = (uint32_t(row) % BlockSize) * BlockSize + uint32_t(col) % BlockSize;
    uint64_t& word = cells.Occupying[bit / 64];
    const uint64_t mask = uint64_t(1) << (bit % 64), was = word & mask;
    word = occupies ? word | mask : word & ~mask;
    cells.Count += int32_t(occupies) - int32_t(was != 0);
  }
  // Occupying of block b from its cells.
  void TakeBlockCells(int32_t b);
  // A cell's first participant came (+1) or its last went (-1).
  void ParticipantsChanged(int32_t row, int32_t col, int32_t state, int32_t delta);

  int32_t width_ = 0;
  int32_t height_ = 0;
  TXCellLinks cellLinks_;                                     // the cells' participants
  std::unique_ptr<TXRelaxed<int32_t>[]> states_;              // owned; height_ x width_, row by row
  std::unique_ptr<TXCellChain[]> chains_;                     // owned; likewise
  std::unique_ptr<TXAStarCell[]> nodes_;                      // owned; (AStarHeight+1) x (AStarWidth+1)
  std::vector<TXPathCellChanged> blocks_;                     // BlockRows x BlockCols
  std::vector<TBlockCells> blockCells_;                       // BlockRows x BlockCols
  TXRelaxed<int32_t> unreadCost_;                             // SetCellState's
  std::unique_ptr<TXPathScratchLists> scratch_;               // owned
  std::unique_ptr<TXCollisionMask> ownMask_;                  // owned; the 1 x 1 mask of collisionInterface_
  std::unique_ptr<TXCollisionInterface> collisionInterface_;  // owned
  std::unique_ptr<TXTrackNodeSet> trackNodes_;                // owned, with its lists
  TXParticipantsGuard participants_;
  std::unique_ptr<TXPathWorker> pathThread_;  // owned; stopped before anything else goes
};

// Inline: stamps and the editor's brushes write states by the thousand.

inline void TXWorld::NoteCellState(int32_t b, int32_t row, int32_t col, size_t i, int32_t state) {
  TBlockCells& cells = blockCells_[size_t(b)];
  if (!cells.Known) return TakeBlockCells(b);
  // The chain is looked at only in a block where some cell has one.
  const int32_t participants = cells.Participants > 0 ? chains_[i].Count : 0;
  SetOccupying(cells, row, col, Occupies(state, participants));
}

// Random states make poor guesses for branches: the node and the flag are
// written whatever the state, with the same values the rules give.
inline void TXWorld::SetCellState(int32_t row, int32_t col, int32_t state) {
  if (!IsInside(row, col)) return;
  const size_t i = size_t(row) * size_t(width_) + size_t(col);
  states_[i] = state;
  // State 1 opens the node; any other writes a cost nobody reads.
  TXRelaxed<int32_t>& cost = state == 1 ? AStarCell(row / PathStep, col / PathStep).Cost : unreadCost_;
  cost = AStarOpenCost;
  const int32_t b = BlockIndexOfCell(row, col);
  if (b < 0) return;
  NoteCellState(b, row, col, i, state);
  // 2 and more mark the block; 1 looks at it, and so does 0 or less in a
  // marked block (Occupying answers IsBlockOccupied for it).
  TXPathCellChanged& block = blocks_[size_t(b)];
  const bool any = blockCells_[size_t(b)].Count > 0;
  block.Occupied = (state >= 2) | (((state == 1) | bool(block.Occupied)) & any);
}

inline void TXWorld::StoreCellState(int32_t row, int32_t col, int32_t state) {
  const size_t i = size_t(row) * size_t(width_) + size_t(col);
  states_[i] = state;
  const int32_t b = BlockIndexOfCell(row, col);
  if (b >= 0) NoteCellState(b, row, col, i, state);
}

}  // namespace engine
