/*
 * Keeps a grid of byte cells in one vector, row by row, and reports changes through a single
 * optional handler. Size changes go through SetSize, which builds the new vector aside and swaps
 * it in; cell values change through SetCell, SetCells or Zero. Assign and LoadFromStream therefore
 * set the size first and the cells second. The vector's length must stay height times width, since
 * Get and SetCell check only row and column before they index it.
 */
#include "content/properties/collisionmask.h"

#include <algorithm>

#include "base/classes/format.h"

namespace engine {

TXCollisionMask::TXCollisionMask(int32_t height, int32_t width) {
  height_ = std::max(height, 0);
  width_ = std::max(width, 0);
  cells_.assign(size_t(height_) * size_t(width_), 0);
}

void TXCollisionMask::Changed() {
  if (OnChange) OnChange(this);
}

void TXCollisionMask::SetSize(int32_t height, int32_t width) {
  height = std::max(height, 0);
  width = std::max(width, 0);
  if (height == height_ && width == width_) return;
  std::vector<uint8_t> cells(size_t(height) * size_t(width), 0);
  int32_t keepRows = std::min(height, height_);
  int32_t keepCols = std::min(width, width_);
  // Rows are copied one at a time because the row stride changes with the width: going from 2 x 3
  // to 3 x 2, row 1 moves from offset 3 to offset 2 and loses its last cell.
  for (int32_t r = 0; r < keepRows; ++r)
    std::copy_n(cells_.begin() + ptrdiff_t(size_t(r) * size_t(width_)), keepCols,
                cells.begin() + ptrdiff_t(size_t(r) * size_t(width)));
  cells_.swap(cells);
  height_ = height;
  width_ = width;
  Changed();
}

uint8_t TXCollisionMask::Get(int32_t row, int32_t col) const {
  if (row < 0 || row >= height_ || col < 0 || col >= width_) return 0;
  return cells_[size_t(row) * size_t(width_) + size_t(col)];
}

void TXCollisionMask::SetCell(int32_t row, int32_t col, uint8_t value) {
  if (row < 0 || row >= height_ || col < 0 || col >= width_) return;
  uint8_t& cell = cells_[size_t(row) * size_t(width_) + size_t(col)];
  if (cell == value) return;
  cell = value;
  Changed();
}

void TXCollisionMask::SetCells(const std::vector<uint8_t>& cells) {
  if (cells == cells_) return;
  cells_ = cells;
  Changed();
}

void TXCollisionMask::Clear() {
  SetSize(height_, width_);
  Zero();
}

void TXCollisionMask::Zero() {
  std::fill(cells_.begin(), cells_.end(), uint8_t(0));
  Changed();
}

void TXCollisionMask::Assign(const TXCollisionMask* source) {
  if (!source || source == this) return;
  SetSize(source->height_, source->width_);
  SetCells(source->cells_);
  // Taken last, so the changes made above are reported to the handler this mask had before.
  OnChange = source->OnChange;
}

void TXCollisionMask::SaveToStream(TStream* stream) const {
  if (!stream) return;
  stream->WriteValue<int32_t>(height_);
  stream->WriteValue<int32_t>(width_);
  if (!cells_.empty()) stream->WriteBuffer(cells_.data(), int64_t(cells_.size()));
}

void TXCollisionMask::LoadFromStream(TStream* stream) {
  if (!stream) return;
  int32_t height = stream->ReadValue<int32_t>();
  int32_t width = stream->ReadValue<int32_t>();
  // The cell count in 64 bits: two int32 sizes cannot overflow it.
  int64_t count = int64_t(height) * int64_t(width);
  // The signs are tested apart from the count, since two negative sides multiply to a positive
  // one.
  if (height < 0 || width < 0 || height > MaxSide || width > MaxSide || count > stream->Remaining())
    throw EReadError(Format("Collision mask of %d x %d cells does not fit in the stream", height, width));
  std::vector<uint8_t> cells(static_cast<size_t>(count));
  if (count > 0) stream->ReadBuffer(cells.data(), count);
  SetSize(height, width);
  SetCells(cells);
}

}  // namespace engine
