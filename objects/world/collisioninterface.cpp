// The collision interface's cell test, record and factory.
#include "objects/world/collisioninterface.h"

#include <atomic>
#include <cmath>

#include "base/classes/format.h"
#include "core/exception.h"
#include "objects/world/world.h"

namespace engine {

// ---------------------------------------------------------------------------
// Cell test

bool TXCollisionInterface::IsUsed() const {
  return Mask && Mask->Height() > 0 && Mask->Width() > 0 && !Options.Empty();
}

// This interface's Priority is the left operand: with ctpoLess and Priority 3, value 5 passes and
// value 3 does not.
bool TXCollisionInterface::PassesPriority(int32_t value) const {
  using enum TXCollisionTestPriorityOption;
  switch (TestPriorityOption) {
    case ctpoLess:
      return Priority < value;
    case ctpoLequal:
      return Priority <= value;
    case ctpoEqual:
      return Priority == value;
    case ctpoGequal:
      return Priority >= value;
    case ctpoGreater:
      return Priority > value;
    case ctpoNotEqual:
      return Priority != value;
    case ctpoNever:
    case ctpoAlways:
      break;
  }
  return true;
}

bool TXCollisionInterface::IsCellFree(int32_t col, int32_t row) const {
  // The grid takes row first, while this method takes column first.
  if (!World || !World->IsInside(row, col)) return false;
  const TXCell& cell = World->Cell(row, col);
  // Read once, so both tests below judge the same value even if the cell's state changes
  // meanwhile.
  const int32_t state = cell.State;
  // Returns before the participant list is looked at, so state 1 passes whatever the priorities
  // are.
  if (state == 1) return true;
  if (!PassesPriority(state)) return false;
  // For a search copy this is the original, which is what the cells list; comparing with this
  // instead would let the original block its own path search. With ctpoGreater and Priority 5, a
  // cell of state 3 passes here, but another participant of priority 5 in it still blocks.
  const TXCollisionInterface* self = Identity();
  for (const TXCollisionInterface* other : cell)
    if (other && other != self && !PassesPriority(other->Priority)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Record

void TXCollisionInterface::WriteToStream(TStream& stream) const {
  using enum TXCollisionTransformMaskOption;
  using enum TXCollisionLayerOption;
  using enum TXCollisionOption;
  stream.WriteValue(Rotate);
  stream.WriteValue(ScaleFactor);
  stream.WriteValue(Priority);
  // The position is the format: 0 to 2 transform flags, 3 to 5 layers, 6 and 7 options, 8 to 10
  // enumeration values. ReadFromStream picks them by the same indices, so both must change
  // together.
  const uint8_t bytes[] = {TransformMaskOptions.Contains(tmoScale),
                           TransformMaskOptions.Contains(tmoRotate),
                           TransformMaskOptions.Contains(tmoIntervalRotate),
                           LayerOptions.Contains(cloTerrain),
                           LayerOptions.Contains(cloWater),
                           LayerOptions.Contains(cloSky),
                           Options.Contains(coTest),
                           Options.Contains(coWrite),
                           uint8_t(TestTypeOption),
                           uint8_t(TestPriorityOption),
                           uint8_t(TestUnitOption)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

void TXCollisionInterface::ReadFromStream(TStream& stream) {
  using enum TXCollisionTransformMaskOption;
  using enum TXCollisionLayerOption;
  using enum TXCollisionOption;
  // Everything is read into locals and checked first, so an exception leaves the interface as it
  // was.
  const auto rotate = stream.ReadValue<int32_t>();
  const auto scale = stream.ReadValue<float>();
  const auto priority = stream.ReadValue<int32_t>();
  uint8_t b[11];
  stream.ReadBuffer(b, sizeof b);
  // The limits are the first values past each enumeration, such as 8 for the eight priority
  // options; they must grow with the enumerations.
  if (b[8] >= 4 || b[9] >= 8 || b[10] >= 4)
    throw EReadError(
        Format("Collision interface with test options %d, %d, %d outside their values", b[8], b[9], b[10]));
  // Rejects infinities as well as NaN.
  if (!std::isfinite(scale)) throw EReadError("Collision interface with a scale that is not a number");
  Rotate = rotate;
  ScaleFactor = scale;
  Priority = priority;
  TransformMaskOptions.Set(tmoScale, b[0]);
  TransformMaskOptions.Set(tmoRotate, b[1]);
  TransformMaskOptions.Set(tmoIntervalRotate, b[2]);
  LayerOptions.Set(cloTerrain, b[3]);
  LayerOptions.Set(cloWater, b[4]);
  LayerOptions.Set(cloSky, b[5]);
  Options.Set(coTest, b[6]);
  Options.Set(coWrite, b[7]);
  TestTypeOption = TXCollisionTestTypeOption(b[8]);
  TestPriorityOption = TXCollisionTestPriorityOption(b[9]);
  TestUnitOption = TXCollisionTestUnitOption(b[10]);
}

// ---------------------------------------------------------------------------
// What the base gives

TXPlannedPath TXCollisionInterface::PlanPath(const TVec3f& start, const TVec3f& end, int32_t snapRings) {
  (void)snapRings;
  // Reports success with just the two given points and looks at no cell, so snapRings has nothing
  // to act on.
  return {1, true, {start, end}};
}

// Creates the base class by name, so a derived class has to override this for its copies to keep
// its own behaviour.
std::unique_ptr<TXCollisionInterface> TXCollisionInterface::CloneForSearch() const {
  auto copy = std::make_unique<TXCollisionInterface>();
  copy->CopySearchSettings(*this);
  return copy;
}

// Copied field by field because the copy constructor is deleted; a new setting that the cell test
// reads must be added here too. World and Mask are shared pointers to unowned objects, so they
// must outlive the copy.
void TXCollisionInterface::CopySearchSettings(const TXCollisionInterface& source) {
  World = source.World;
  Mask = source.Mask;
  Priority = source.Priority;
  NullPriority = source.NullPriority;
  Rotate = source.Rotate;
  ScaleFactor = source.ScaleFactor;
  TransformMaskOptions = source.TransformMaskOptions;
  LayerOptions = source.LayerOptions;
  Options = source.Options;
  TestTypeOption = source.TestTypeOption;
  TestPriorityOption = source.TestPriorityOption;
  TestUnitOption = source.TestUnitOption;
  // Takes the source's identity rather than its address, so a copy of a copy still points to the
  // first original, the one registered in the cells.
  identity_ = source.Identity();
}

// ---------------------------------------------------------------------------
// Factory

namespace {
std::atomic<TXCollisionInterfaceFactory> g_factory{nullptr};
}  // namespace

void SetCollisionInterfaceFactory(TXCollisionInterfaceFactory factory) { g_factory = factory; }

TXCollisionInterface* NewCollisionInterface() {
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // installs a factory in between.
  const TXCollisionInterfaceFactory factory = g_factory;
  return factory ? factory() : new TXCollisionInterface;
}

}  // namespace engine
