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

// Some cell holds a participant. The blocks count their cells that do; the
// cells past the last whole block (the last rows mod BlockSize rows and
// columns) are looked at one by one.
template <class BlockCells>
bool AnyParticipants(const BlockCells& blockCells, const TXCellChain* chains, int32_t rows, int32_t cols) {
  for (const auto& cells : blockCells)
    if (cells.Participants > 0) return true;
  constexpr int32_t s = TXWorld::BlockSize;
  const int32_t wholeRows = rows / s * s, wholeCols = cols / s * s;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = r < wholeRows ? wholeCols : 0; c < cols; ++c)
      if (chains[size_t(r) * size_t(cols) + size_t(c)].Count > 0) return true;
  return false;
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
  if (index < 0 || index >= chain_->Count) return nullptr;
  int32_t link = chain_->First;
  while (index-- > 0) link = (*links_)[link].Next;
  return (*links_)[link].Item;
}

int32_t TXCell::IndexOf(const TXCollisionInterface* item) const {
  int32_t index = 0;
  for (int32_t link = chain_->First; link >= 0; link = (*links_)[link].Next, ++index)
    if ((*links_)[link].Item == item) return index;
  return -1;
}

int32_t TXCell::Add(TXCollisionInterface* item) {
  TXCellChain& chain = *chain_;
  if (chain.Count == 0) links_->world_->ParticipantsChanged(row_, col_, State, 1);
  const int32_t link = links_->Take(item);
  if (chain.Last >= 0)
    (*links_)[chain.Last].Next = link;
  else
    chain.First = link;
  chain.Last = link;
  return chain.Count++;
}

int32_t TXCell::Remove(const TXCollisionInterface* item) {
  TXCellChain& chain = *chain_;
  int32_t before = -1, index = 0;
  for (int32_t link = chain.First; link >= 0; before = link, link = (*links_)[link].Next, ++index) {
    if ((*links_)[link].Item != item) continue;
    const int32_t next = (*links_)[link].Next;
    if (before >= 0)
      (*links_)[before].Next = next;
    else
      chain.First = next;
    if (chain.Last == link) chain.Last = before;
    links_->Give(link);
    if (--chain.Count == 0) links_->world_->ParticipantsChanged(row_, col_, State, -1);
    return index;
  }
  return -1;
}

void TXCell::Clear() {
  TXCellChain& chain = *chain_;
  if (chain.Count > 0) links_->world_->ParticipantsChanged(row_, col_, State, -1);
  while (chain.First >= 0) {
    const int32_t link = chain.First;
    chain.First = (*links_)[link].Next;
    links_->Give(link);
  }
  chain = TXCellChain{};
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
  ci.SetWorld(this);
  cellLinks_.world_ = this;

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
  if (states_ && rows == height_ && cols == width_) {
    // The same size again (a map loaded over one of its size): the grid is
    // emptied in place, a pass over it rather than a new one touched for
    // the first time.
    TXPathWorkerPause pause(pathThread_.get());
    trackNodes_->ClearLists();
    // Most nodes are as a new grid has them (no search ran over them): a
    // node is written only where it differs, which spares the write-back
    // of the untouched ones (12 bytes a cell).
    for (size_t r = 0; r < nodeRows; ++r)
      for (size_t c = 0; c < nodeCols; ++c) {
        TXAStarCell& node = nodes_[r * nodeCols + c];
        if (node.Row == int16_t(r) && node.Col == int16_t(c) && int32_t(node.Cost) == 0 && node.Flags == 0 &&
            node.Direction == 0 && node.Search[0] == 0 && node.Search[1] == 0)
          continue;
        node = TXAStarCell{};
        node.Row = int16_t(r);
        node.Col = int16_t(c);
      }
    Clear();
    return true;
  }
  std::unique_ptr<TXRelaxed<int32_t>[]> states;
  std::unique_ptr<TXCellChain[]> chains;
  std::unique_ptr<TXAStarCell[]> nodes;
  std::vector<TXPathCellChanged> blocks;
  std::vector<TBlockCells> blockCells;
  try {
    states = std::make_unique<TXRelaxed<int32_t>[]>(cellCount);
    chains = std::make_unique<TXCellChain[]>(cellCount);
    nodes = std::make_unique<TXAStarCell[]>(nodeRows * nodeCols);
    blocks.resize(size_t(rows / BlockSize) * size_t(cols / BlockSize));
    blockCells.resize(blocks.size());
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
  states_ = std::move(states);
  chains_ = std::move(chains);
  nodes_ = std::move(nodes);
  blocks_ = std::move(blocks);
  blockCells_ = std::move(blockCells);
  width_ = cols;
  height_ = rows;
  ResetChangedBlocks();
  Clear();
  return true;
}

void TXWorld::Clear() {
  TXPathWorkerPause pause(pathThread_.get());
  const size_t count = size_t(width_) * size_t(height_);
  // A chain is left empty by the last participant that goes: with no cell
  // holding one every chain is empty already (as after the objects of a
  // map were freed), and only the states are written.
  if (AnyParticipants(blockCells_, chains_.get(), height_, width_))
    for (size_t i = 0; i < count; ++i) chains_[i] = TXCellChain{};
  for (size_t i = 0; i < count; ++i) states_[i] = 0;
  cellLinks_.Reset(InitialCellLinks);
  for (TXPathCellChanged& block : blocks_) block.Changed = block.Occupied = false;
  std::fill(blockCells_.begin(), blockCells_.end(), TBlockCells{});
}

void TXWorld::ClearCellStates() {
  const size_t count = size_t(width_) * size_t(height_);
  for (size_t i = 0; i < count; ++i) states_[i] = 0;
  UpdateBlocks();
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

void TXWorld::TakeBlockCells(int32_t b) {
  TBlockCells& cells = blockCells_[size_t(b)];
  const int32_t row0 = b / BlockCols() * BlockSize, col0 = b % BlockCols() * BlockSize;
  cells.Occupying = {};
  cells.Count = 0;
  for (int32_t r = 0; r < BlockSize; ++r) {
    const size_t i = size_t(row0 + r) * size_t(width_) + size_t(col0);
    for (int32_t c = 0; c < BlockSize; ++c)
      SetOccupying(cells, r, c, Occupies(states_[i + size_t(c)], chains_[i + size_t(c)].Count));
  }
  cells.Known = true;
}

void TXWorld::ParticipantsChanged(int32_t row, int32_t col, int32_t state, int32_t delta) {
  const int32_t b = BlockIndexOfCell(row, col);
  if (b < 0) return;
  TBlockCells& cells = blockCells_[size_t(b)];
  cells.Participants += delta;
  if (cells.Known) SetOccupying(cells, row, col, Occupies(state, delta > 0 ? 1 : 0));
}

bool TXWorld::IsBlockOccupied(int32_t blockRow, int32_t blockCol) const {
  if (blockRow < 0 || blockCol < 0 || blockRow >= BlockRows() || blockCol >= BlockCols()) return false;
  for (int32_t r = blockRow * BlockSize; r < (blockRow + 1) * BlockSize; ++r)
    for (int32_t c = blockCol * BlockSize; c < (blockCol + 1) * BlockSize; ++c) {
      const size_t i = size_t(r) * size_t(width_) + size_t(c);
      if (Occupies(states_[i], chains_[i].Count)) return true;
    }
  return false;
}

void TXWorld::UpdateBlock(int32_t blockRow, int32_t blockCol) {
  Block(blockRow, blockCol).Occupied = IsBlockOccupied(blockRow, blockCol);
  blockCells_[size_t(blockRow) * size_t(BlockCols()) + size_t(blockCol)].Known = false;
}

void TXWorld::UpdateBlocks() {
  // IsBlockOccupied for every block, in one pass along the rows of cells:
  // a band of 16 rows fills a row of blocks, and a block found occupied is
  // not looked at again.
  const int32_t blockRows = BlockRows(), blockCols = BlockCols();
  if (blockRows == 0 || blockCols == 0) return;
  for (TBlockCells& cells : blockCells_) cells.Known = false;
  // Without a participant anywhere only the states decide (the chains,
  // three times the bytes of the states, are not read).
  const bool participants = AnyParticipants(blockCells_, chains_.get(), height_, width_);
  std::vector<uint8_t> occupied(size_t(blockCols), 0);
  for (int32_t br = 0; br < blockRows; ++br) {
    std::fill(occupied.begin(), occupied.end(), uint8_t(0));
    for (int32_t r = br * BlockSize; r < (br + 1) * BlockSize; ++r) {
      const size_t row = size_t(r) * size_t(width_);
      for (int32_t bc = 0; bc < blockCols; ++bc) {
        if (occupied[size_t(bc)]) continue;
        const size_t i = row + size_t(bc) * BlockSize;
        bool any = false;
        if (participants)
          for (size_t c = i; c < i + BlockSize; ++c) any |= Occupies(states_[c], chains_[c].Count);
        else
          for (size_t c = i; c < i + BlockSize; ++c) any |= Occupies(states_[c], 0);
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
      AStarCell(r / PathStep, c / PathStep).Cost = CellState(r, c) <= 1 ? AStarOpenCost : AStarBlockedCost;
}

TXCellIndex TXWorld::PositionToCell(const TVec3f& pos) const {
  return {CellCoordinate(pos.x, width_ / 2), CellCoordinate(pos.z, height_ / 2)};
}

TVec3f TXWorld::CellCenter(int32_t row, int32_t col) const {
  return {0.5f * float(int64_t(col) - width_ / 2) + 0.25f, 0, 0.5f * float(int64_t(row) - height_ / 2) + 0.25f};
}

}  // namespace engine
