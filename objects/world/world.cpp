// The world cell grid: creation and size, states and blocks, the A* node
// array, positions, and stamping collision masks.
#include "objects/world/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "content/properties/collisionmask.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/pathworker.h"
#include "objects/world/tracknodes.h"

namespace engine {

namespace {

// Links a grid keeps from the start: the participants of a small map fit.
constexpr size_t InitialCellLinks = 1024;

// A value of 64-bit arithmetic clipped into int32.
int32_t Clip32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Floor(2 v) + half; a non-number gives INT32_MIN. The line tests ask
// this for every sample, so the floor is the integer truncation stepped
// down for negative fractions rather than a call: 2 v is exact in double,
// and within the bounds the truncation is exact too.
int32_t CellCoordinate(float v, int32_t half) {
  const double d = 2.0 * double(v);
  if (!(d >= -4e18 && d <= 4e18))
    return d > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  int64_t floored = int64_t(d);
  if (double(floored) > d) --floored;
  return Clip32(floored + half);
}

}  // namespace

TXPathScratchLists::TXPathScratchLists() {
  for (TAffineVectorList& list : Points) list.ZeroNewItems = false;
  for (TAffineVectorList& list : Tracks) list.ZeroNewItems = false;
  Singles.ZeroNewItems = false;
  Integers.ZeroNewItems = false;
}

// ---------------------------------------------------------------------------
// Participants guard

namespace {
// The guard the calling thread holds for reading, if any.
thread_local const TXParticipantsGuard* t_reading = nullptr;
}  // namespace

void TXParticipantsGuard::LockRead() {
  mutex_.lock();
  t_reading = this;
}

void TXParticipantsGuard::UnlockRead() {
  t_reading = nullptr;
  mutex_.unlock();
}

void TXParticipantsGuard::Checkpoint() {
  if (t_reading != this || writers_.load(std::memory_order_relaxed) == 0) return;
  mutex_.unlock();
  // The writer counts itself out only once it holds the mutex, so the
  // lock below waits for its change to end.
  while (writers_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  mutex_.lock();
}

void TXParticipantsGuard::LockWrite() {
  writers_.fetch_add(1, std::memory_order_relaxed);
  mutex_.lock();
  writers_.fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Cells and their links

int32_t TXCellLinks::Take(TXCollisionInterface* item) {
  if (free_ < 0) {
    // Every link is in use: twice the room, the new half chained free.
    const size_t old = links_.size(), grown = std::max<size_t>(2 * old, 64);
    links_.resize(grown);
    for (size_t i = grown; i-- > old;) {
      links_[i].Next = free_;
      free_ = int32_t(i);
    }
  }
  const int32_t link = free_;
  free_ = links_[size_t(link)].Next;
  links_[size_t(link)] = {item, -1};
  return link;
}

void TXCellLinks::Give(int32_t link) {
  links_[size_t(link)] = {nullptr, free_};
  free_ = link;
}

void TXCellLinks::Reset(size_t n) {
  if (links_.size() < n) links_.resize(n);
  free_ = -1;
  for (size_t i = links_.size(); i-- > 0;) links_[i] = {nullptr, std::exchange(free_, int32_t(i))};
}

TXCollisionInterface* TXCell::Get(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  int32_t link = first_;
  while (index-- > 0) link = (*links_)[link].Next;
  return (*links_)[link].Item;
}

int32_t TXCell::IndexOf(const TXCollisionInterface* item) const {
  int32_t index = 0;
  for (int32_t link = first_; link >= 0; link = (*links_)[link].Next, ++index)
    if ((*links_)[link].Item == item) return index;
  return -1;
}

int32_t TXCell::Add(TXCollisionInterface* item) {
  const int32_t link = links_->Take(item);
  if (last_ >= 0)
    (*links_)[last_].Next = link;
  else
    first_ = link;
  last_ = link;
  return count_++;
}

int32_t TXCell::Remove(const TXCollisionInterface* item) {
  int32_t before = -1, index = 0;
  for (int32_t link = first_; link >= 0; before = link, link = (*links_)[link].Next, ++index) {
    if ((*links_)[link].Item != item) continue;
    const int32_t next = (*links_)[link].Next;
    if (before >= 0)
      (*links_)[before].Next = next;
    else
      first_ = next;
    if (last_ == link) last_ = before;
    links_->Give(link);
    --count_;
    return index;
  }
  return -1;
}

void TXCell::Clear() {
  while (first_ >= 0) {
    const int32_t link = first_;
    first_ = (*links_)[link].Next;
    links_->Give(link);
  }
  last_ = -1;
  count_ = 0;
}

// ---------------------------------------------------------------------------
// Creation and size

TXWorld::TXWorld(int32_t rows, int32_t cols)
    : scratch_(std::make_unique<TXPathScratchLists>()),
      ownMask_(std::make_unique<TXCollisionMask>(1, 1)),
      collisionInterface_(NewCollisionInterface()),
      trackNodes_(std::make_unique<TXTrackNodeSet>()) {
  ownMask_->SetCell(0, 0, 1);
  TXCollisionInterface& ci = *collisionInterface_;
  ci.Mask = ownMask_.get();
  ci.Options.Include(TXCollisionOption::coTest);
  ci.Priority = 90;
  ci.TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
  ci.TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
  ci.World = this;

  pathThread_ = std::make_unique<TXPathWorker>();
  trackNodes_->AddList();

  if (!SetSize(rows, cols)) SetSize(0, 0);
  Clear();
  PathResetPending = true;
}

TXWorld::~TXWorld() { pathThread_->Stop(); }

bool TXWorld::SetSize(int32_t rows, int32_t cols) {
  if (rows < 0 || cols < 0 || rows > MaxSize || cols > MaxSize) {
    LogError(Format("World grid of %d x %d cells refused (at most %d x %d)", rows, cols, MaxSize, MaxSize));
    return false;
  }
  const size_t cellCount = size_t(rows) * size_t(cols);
  const size_t nodeRows = size_t(rows / PathStep + 1), nodeCols = size_t(cols / PathStep + 1);
  if (cells_ && rows == height_ && cols == width_) {
    // The same size again (a map loaded over one of its size): the grid is
    // emptied in place, a pass over it rather than a new one touched for
    // the first time.
    TXPathWorkerPause pause(pathThread_.get());
    trackNodes_->ClearLists();
    for (size_t r = 0; r < nodeRows; ++r)
      for (size_t c = 0; c < nodeCols; ++c) {
        TXAStarCell& node = nodes_[r * nodeCols + c];
        node = TXAStarCell{};
        node.Row = int16_t(r);
        node.Col = int16_t(c);
      }
    Clear();
    return true;
  }
  std::unique_ptr<TXCell[]> cells;
  std::unique_ptr<TXAStarCell[]> nodes;
  std::vector<TXPathCellChanged> blocks;
  try {
    cells = std::make_unique<TXCell[]>(cellCount);
    for (size_t i = 0; i < cellCount; ++i) cells[i].links_ = &cellLinks_;
    nodes = std::make_unique<TXAStarCell[]>(nodeRows * nodeCols);
    blocks.resize(size_t(rows / BlockSize) * size_t(cols / BlockSize));
  } catch (const std::bad_alloc&) {
    LogError(Format("World grid of %d x %d cells: out of memory", rows, cols));
    return false;
  }
  for (size_t r = 0; r < nodeRows; ++r)
    for (size_t c = 0; c < nodeCols; ++c) {
      TXAStarCell& node = nodes[r * nodeCols + c];
      node.Row = int16_t(r);
      node.Col = int16_t(c);
    }

  TXPathWorkerPause pause(pathThread_.get());
  trackNodes_->ClearLists();
  cells_ = std::move(cells);
  nodes_ = std::move(nodes);
  blocks_ = std::move(blocks);
  width_ = cols;
  height_ = rows;
  ResetChangedBlocks();
  Clear();
  return true;
}

void TXWorld::Clear() {
  TXPathWorkerPause pause(pathThread_.get());
  const size_t count = size_t(width_) * size_t(height_);
  for (size_t i = 0; i < count; ++i) {
    TXCell& cell = cells_[i];
    cell.first_ = cell.last_ = -1;
    cell.count_ = 0;
    cell.State = 0;
  }
  cellLinks_.Reset(InitialCellLinks);
  for (TXPathCellChanged& block : blocks_) block.Changed = block.Occupied = false;
}

void TXWorld::ClearCellStates() {
  const size_t count = size_t(width_) * size_t(height_);
  for (size_t i = 0; i < count; ++i) cells_[i].State = 0;
  UpdateBlocks();
}

void TXWorld::SetCellState(int32_t row, int32_t col, int32_t state) {
  if (!IsInside(row, col)) return;
  Cell(row, col).State = state;
  TXPathCellChanged* block = BlockOfCell(row, col);
  if (state == 1) {
    AStarCell(row / PathStep, col / PathStep).Cost = AStarOpenCost;
    if (block) block->Occupied = IsBlockOccupied(row / BlockSize, col / BlockSize);
  } else if (state >= 2) {
    if (block) block->Occupied = true;
  } else if (block && block->Occupied) {
    block->Occupied = IsBlockOccupied(row / BlockSize, col / BlockSize);
  }
}

void TXWorld::StampCollisionMask(const TXCollisionMask& mask, int32_t col, int32_t row, float angle, int32_t state) {
  if (width_ == 0 || height_ == 0) return;
  const float hw = float(mask.Width() / 2), hh = float(mask.Height() / 2);
  double sd, cd;
  DetSinCos(double(angle), sd, cd);
  const float s = float(sd), c = float(cd);

  // The turned corners bound the cells visited, with a margin.
  int64_t rowMin = std::numeric_limits<int64_t>::max(), rowMax = std::numeric_limits<int64_t>::min();
  int64_t colMin = rowMin, colMax = rowMax;
  const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (const auto& [x, z] : corners) {
    const int64_t cc = int64_t(col) + FloatRound(c * x + s * z);
    const int64_t rr = int64_t(row) + FloatRound(c * z - s * x);
    rowMin = std::min(rowMin, rr), rowMax = std::max(rowMax, rr);
    colMin = std::min(colMin, cc), colMax = std::max(colMax, cc);
  }
  const int64_t before = FloatRound(float(std::sqrt(double(mask.Width()))));
  const int64_t after = FloatRound(float(std::sqrt(double(mask.Height()))));
  const int32_t r0 = Clip32(std::max<int64_t>(rowMin - before, 0));
  const int32_t r1 = Clip32(std::min<int64_t>(rowMax + after, height_ - 1));
  const int32_t c0 = Clip32(std::max<int64_t>(colMin - before, 0));
  const int32_t c1 = Clip32(std::min<int64_t>(colMax + after, width_ - 1));

  // Each cell reads the mask turned back by the angle.
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t cc = c0; cc <= c1; ++cc) {
      const float vx = float(int64_t(r) - row), vz = float(int64_t(cc) - col);
      const int32_t maskRow = FloatRound(hh + (c * vz + s * vx));
      const int32_t maskCol = FloatRound(hw + (c * vx - s * vz));
      if (mask.Get(maskRow, maskCol) != 0) SetCellState(r, cc, state);
    }
}

// ---------------------------------------------------------------------------
// Blocks

TXPathCellChanged* TXWorld::BlockOfCell(int32_t row, int32_t col) {
  const int32_t br = row / BlockSize, bc = col / BlockSize;
  if (row < 0 || col < 0 || br >= BlockRows() || bc >= BlockCols()) return nullptr;
  return &Block(br, bc);
}

bool TXWorld::IsBlockOccupied(int32_t blockRow, int32_t blockCol) const {
  if (blockRow < 0 || blockCol < 0 || blockRow >= BlockRows() || blockCol >= BlockCols()) return false;
  for (int32_t r = blockRow * BlockSize; r < (blockRow + 1) * BlockSize; ++r)
    for (int32_t c = blockCol * BlockSize; c < (blockCol + 1) * BlockSize; ++c) {
      const TXCell& cell = Cell(r, c);
      const int32_t state = cell.State;
      if (state > 1 || (state != 1 && cell.Count() > 0)) return true;
    }
  return false;
}

void TXWorld::UpdateBlock(int32_t blockRow, int32_t blockCol) {
  Block(blockRow, blockCol).Occupied = IsBlockOccupied(blockRow, blockCol);
}

void TXWorld::UpdateBlocks() {
  // IsBlockOccupied for every block, in one pass along the rows of cells:
  // a band of 16 rows fills a row of blocks, and a block found occupied is
  // not looked at again.
  const int32_t blockRows = BlockRows(), blockCols = BlockCols();
  if (blockRows == 0 || blockCols == 0) return;
  std::vector<uint8_t> occupied(size_t(blockCols), 0);
  for (int32_t br = 0; br < blockRows; ++br) {
    std::fill(occupied.begin(), occupied.end(), uint8_t(0));
    for (int32_t r = br * BlockSize; r < (br + 1) * BlockSize; ++r) {
      const TXCell* row = &cells_[size_t(r) * size_t(width_)];
      for (int32_t bc = 0; bc < blockCols; ++bc) {
        if (occupied[size_t(bc)]) continue;
        const TXCell* cell = row + size_t(bc) * BlockSize;
        bool any = false;
        for (int32_t c = 0; c < BlockSize; ++c) {
          const int32_t state = cell[c].State;
          any |= state > 1 || (state != 1 && cell[c].count_ > 0);
        }
        occupied[size_t(bc)] = any;
      }
    }
    for (int32_t bc = 0; bc < blockCols; ++bc) Block(br, bc).Occupied = occupied[size_t(bc)] != 0;
  }
}

void TXWorld::UpdateBlocksInRect(int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo) {
  const int32_t br0 = std::max(rowFrom / BlockSize, 0), br1 = std::min(rowTo / BlockSize, BlockRows() - 1);
  const int32_t bc0 = std::max(colFrom / BlockSize, 0), bc1 = std::min(colTo / BlockSize, BlockCols() - 1);
  for (int32_t br = br0; br <= br1; ++br)
    for (int32_t bc = bc0; bc <= bc1; ++bc) UpdateBlock(br, bc);
}

bool TXWorld::GetBlockOccupied(int32_t row, int32_t col) const {
  const int32_t br = row / BlockSize, bc = col / BlockSize;
  if (row < 0 || col < 0 || br >= BlockRows() || bc >= BlockCols()) return true;
  return blocks_[size_t(br) * size_t(BlockCols()) + size_t(bc)].Occupied;
}

void TXWorld::ResetChangedBlocks() {
  TXPathWorkerPause pause(pathThread_.get());
  for (int32_t br = 0; br < BlockRows(); ++br)
    for (int32_t bc = 0; bc < BlockCols(); ++bc) {
      TXPathCellChanged& block = Block(br, bc);
      if (!block.Changed) continue;
      for (int32_t r = br * BlockSize; r < (br + 1) * BlockSize; ++r)
        for (int32_t c = bc * BlockSize; c < (bc + 1) * BlockSize; ++c) {
          TXAStarCell& node = AStarCell(r / PathStep, c / PathStep);
          if (node.Cost == AStarBlockedCost) continue;
          node.Cost = AStarOpenCost;
          node.Flags = 0;
          node.Direction = AStarNoDirection;
        }
      block.Changed = false;
    }
}

// ---------------------------------------------------------------------------
// Nodes and positions

void TXWorld::RefreshAStarRect(int32_t colFrom, int32_t colTo, int32_t rowFrom, int32_t rowTo) {
  TXPathWorkerPause pause(pathThread_.get());
  const int32_t r0 = std::max(rowFrom, 0), r1 = std::min(rowTo, height_ - 1);
  const int32_t c0 = std::max(colFrom, 0), c1 = std::min(colTo, width_ - 1);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      AStarCell(r / PathStep, c / PathStep).Cost = Cell(r, c).State <= 1 ? AStarOpenCost : AStarBlockedCost;
}

TXCellIndex TXWorld::PositionToCell(const TVec3f& pos) const {
  return {CellCoordinate(pos.x, width_ / 2), CellCoordinate(pos.z, height_ / 2)};
}

TVec3f TXWorld::CellCenter(int32_t row, int32_t col) const {
  return {0.5f * float(int64_t(col) - width_ / 2) + 0.25f, 0, 0.5f * float(int64_t(row) - height_ / 2) + 0.25f};
}

}  // namespace engine
