// Collision footprints: the byte grid an object covers in the world's cells,
// and the option enumerations that say how a footprint is transformed,
// tested and written. The class definitions store them (collision-mask
// slot); the movement layer's collision interfaces use them.
//
// Sections:
//   TXOptionSet                   a set of values of a small enumeration
//   collision option enumerations and their name tables
//   TXCollisionMask               rows by columns of cells, with its stream form
#pragma once

#include <cstdint>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXOptionSet

// A set of values of an enumeration of at most 8 values: bit n stands for
// value n (the one-byte set form files and streams use).
template <typename E>
struct TXOptionSet {
  uint8_t Bits = 0;

  bool Contains(E v) const { return (Bits >> unsigned(v)) & 1u; }
  void Include(E v) { Bits = uint8_t(Bits | (1u << unsigned(v))); }
  void Exclude(E v) { Bits = uint8_t(Bits & ~(1u << unsigned(v))); }
  void Set(E v, bool on) { on ? Include(v) : Exclude(v); }
  bool Empty() const { return Bits == 0; }
  bool operator==(const TXOptionSet&) const = default;
};

// ---------------------------------------------------------------------------
// Collision options

// How a footprint follows the object's scale and turn.
enum class TXCollisionTransformMaskOption : uint8_t { tmoScale, tmoRotate, tmoIntervalRotate };
// The layers that take part in a test.
enum class TXCollisionLayerOption : uint8_t { cloTerrain, cloWater, cloSky };
// coTest: the footprint is tested before a move; coWrite: it is entered in
// the world's cells.
enum class TXCollisionOption : uint8_t { coTest, coWrite };
enum class TXCollisionTestTypeOption : uint8_t { cttoNone, cttoPriority, cttoClassificationUnit, cttoBaseNameUnit };
enum class TXCollisionTestPriorityOption : uint8_t {
  ctpoNever,
  ctpoAlways,
  ctpoLess,
  ctpoLequal,
  ctpoEqual,
  ctpoGequal,
  ctpoGreater,
  ctpoNotEqual
};
enum class TXCollisionTestUnitOption : uint8_t { ctuoAlways, ctuoNever, ctuoAlwaysWithList, ctuoNeverWithList };

using TXCollisionTransformMaskOptions = TXOptionSet<TXCollisionTransformMaskOption>;
using TXCollisionLayerOptions = TXOptionSet<TXCollisionLayerOption>;
using TXCollisionOptions = TXOptionSet<TXCollisionOption>;

ENGINE_ENUM_NAMES(TXCollisionTransformMaskOption, 3, "tmoScale", "tmoRotate", "tmoIntervalRotate")
ENGINE_ENUM_NAMES(TXCollisionLayerOption, 3, "cloTerrain", "cloWater", "cloSky")
ENGINE_ENUM_NAMES(TXCollisionOption, 2, "coTest", "coWrite")
ENGINE_ENUM_NAMES(TXCollisionTestTypeOption, 4, "cttoNone", "cttoPriority", "cttoClassificationUnit",
                  "cttoBaseNameUnit")
ENGINE_ENUM_NAMES(TXCollisionTestPriorityOption, 8, "ctpoNever", "ctpoAlways", "ctpoLess", "ctpoLequal", "ctpoEqual",
                  "ctpoGequal", "ctpoGreater", "ctpoNotEqual")
ENGINE_ENUM_NAMES(TXCollisionTestUnitOption, 4, "ctuoAlways", "ctuoNever", "ctuoAlwaysWithList", "ctuoNeverWithList")

// ---------------------------------------------------------------------------
// TXCollisionMask

// A footprint: Height rows by Width columns of byte cells, indexed
// [row][column]; 0 = not covered, any other value = covered. OnChange fires
// after a change of size or of a cell value.
class TXCollisionMask : public TObject {
 public:
  ENGINE_CLASS(TXCollisionMask)
  TXCollisionMask() = default;
  // Sized and cleared.
  TXCollisionMask(int32_t height, int32_t width);
  TXCollisionMask(const TXCollisionMask&) = delete;
  TXCollisionMask& operator=(const TXCollisionMask&) = delete;

  // The largest side a stream may give: the largest world grid's.
  static constexpr int32_t MaxSide = 8192;

  int32_t Height() const { return height_; }
  int32_t Width() const { return width_; }

  // Nothing when the size stays; else cells inside the old size keep their
  // values, new cells are 0, and OnChange fires. A negative size counts as 0.
  void SetSize(int32_t height, int32_t width);
  void SetHeight(int32_t height) { SetSize(height, width_); }
  void SetWidth(int32_t width) { SetSize(height_, width); }

  // The cell's byte; 0 outside the mask.
  uint8_t Get(int32_t row, int32_t col) const;
  // Stores value and fires OnChange when it differs from the cell's. A
  // cell outside the mask is left alone.
  void SetCell(int32_t row, int32_t col, uint8_t value);
  // Every cell 0, then OnChange (Clear first sets the size again, which
  // changes nothing).
  void Clear();
  void Zero();
  // The size, every cell and the OnChange handler of source; nothing for
  // nullptr.
  void Assign(const TXCollisionMask* source);

  // int32 Height, int32 Width, then one byte per cell row by row. Nothing
  // without a stream. Reading checks both sizes before anything changes: a
  // negative size, a side above MaxSide, or more cells than the bytes left,
  // raises EReadError.
  void SaveToStream(TStream* stream) const;
  void LoadFromStream(TStream* stream);

  TNotifyEvent OnChange;

 private:
  void Changed();
  // Every cell from cells (of the current size), with one OnChange when
  // any differed.
  void SetCells(const std::vector<uint8_t>& cells);

  int32_t height_ = 0;
  int32_t width_ = 0;
  std::vector<uint8_t> cells_;  // height_ x width_, row by row
};

}  // namespace engine
