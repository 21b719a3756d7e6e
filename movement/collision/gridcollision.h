// The working collision interface: the footprint test against the world's
// cells, entering a footprint into the cells and leaving them, the
// interface's path search, and the three line marches that walk a segment
// cell by cell (crossing empty 16 x 16 blocks in one step).
//
// A footprint of W columns and H rows, scaled by S (tmoScale) and turned by
// A degrees (Rotate with tmoRotate, else 90), is laid over the cells around
// (x, z) so that cell (xx, zz) reads the mask cell of column
// Round(HC + c dz - s dx) and row Round(HR + c dx + s dz), with dx = xx -
// x, dz = zz - z, HC = (W div 2) S, HR = (H div 2) S and c, s the cosine
// and sine of A. At the default 90 degrees the mask's rows run along +Z
// and its columns along -X. The cells looked at are bounded by the turned
// mask rectangle plus a margin of Round(sqrt W) cells before and
// Round(sqrt H) after.
//
// Sections: TXGridCollisionInterface | marches
#pragma once

#include <cstdint>
#include <memory>

#include "base/maths/vectortypes.h"
#include "movement/path/path.h"
#include "objects/world/collisioninterface.h"

namespace engine {

class TXGridCollisionInterface : public TXCollisionInterface {
 public:
  ENGINE_CLASS(TXGridCollisionInterface)
  TXGridCollisionInterface();
  // Unregisters (the mask stays).
  ~TXGridCollisionInterface() override;

  // The settings of source (world and mask shared, not GameObject,
  // IsStanding or Failed); nothing for nullptr.
  void Assign(const TXCollisionInterface* source);
  // Clears the mask's cells (when there is a mask) and every setting.
  void Reset();
  // The world of the interface and of its path.
  void SetWorld(TXWorld* world) override;
  // The mask; its OnChange then does nothing (a registered owner leaves the
  // cells before it changes its mask and comes back after).
  void SetMask(TXCollisionMask* mask);
  TXPath& Path() { return path_; }

  // The footprint test: true without coTest or with cttoNone; false for a
  // cell outside the world; with cttoPriority ctpoNever false and
  // ctpoAlways true; a mask below 2 x 2 tests the single cell; else every
  // cell the footprint covers must pass the cell test.
  bool IsPlaceFree(int32_t x, int32_t z) const override;
  // Unregister, the registration snapshot, then Register. Standing at the
  // same cell with the same settings already, nothing changes.
  void RegisterAt(int32_t x, int32_t z) override;
  // Only with coWrite: the interface joins the lists of the cells its
  // footprint covers (flagging their blocks unless the state is 1), and the
  // empty cells of the mask rectangle and one row and column beyond it
  // whose state is 0 take NullPriority when that is above 0.
  void Register(int32_t x, int32_t z);
  // Only when standing: the same scan with the snapshot leaves the lists
  // and gives back the NullPriority cells still holding it; the blocks of
  // the scanned cells are recomputed.
  void Unregister() override;

  int32_t RegisteredX = 0, RegisteredZ = 0;
  float RegisteredScaleFactor = 1;
  int32_t RegisteredRotate = 0;
  TXCollisionTransformMaskOptions RegisteredTransformOptions;
  TXCollisionLayerOptions RegisteredLayerOptions;
  TXCollisionOptions RegisteredOptions;
  TXCollisionTestTypeOption RegisteredTestType = TXCollisionTestTypeOption::cttoNone;
  TXCollisionTestPriorityOption RegisteredTestPriority = TXCollisionTestPriorityOption::ctpoNever;
  TXCollisionTestUnitOption RegisteredTestUnit = TXCollisionTestUnitOption::ctuoAlways;

  // --- Marches (the box left each step is the cell, or its whole block
  // when the block holds no obstacle)

  // 0 free (lastFree = end with y 0), 1 the segment leaves the world, 2 a
  // cell the footprint may not take (lastFree = where the march entered
  // it, or start). A segment shorter than 0.000001 tests start's cell
  // (lastFree = start). A segment with no ground length ends free at once.
  int32_t CheckLine(const TVec3f& start, const TVec3f& end, TVec3f& lastFree) const override;
  // Walks from start along dir for length: 1 outside the world; through
  // blocked cells it goes on (result 2) and stops at the first free cell
  // after them, exit being where it left them; before is where it entered
  // the last free cell before the first blocked one (start when none).
  // Length reached: 0, or 2 inside an obstacle.
  int32_t ProbeThrough(const TVec3f& start, const TVec3f& dir, TVec3f& exit, TVec3f& before, float length) const;
  // Walks with IsCellPassable: 1 outside; 2 at the first cell that fails,
  // after its exit is computed (exit that exit, before the one before);
  // length reached: 0.
  int32_t ProbeLoose(const TVec3f& start, const TVec3f& dir, TVec3f& exit, TVec3f& before, float length) const;
  // The cell passes, or one horizontal and one vertical neighbour pass (a
  // diagonal gap between obstacles).
  bool IsCellPassable(int32_t x, int32_t z) const;

  // --- The owner's path request (see TXCollisionInterface)
  TXPlannedPath PlanPath(const TVec3f& start, const TVec3f& end, int32_t snapRings) override;
  std::unique_ptr<TXCollisionInterface> CloneForSearch() const override;

 private:
  // The cell rectangle a footprint at (x, z) turned by angle (degrees)
  // scans, clipped to the world; empty when r0 > r1 or c0 > c1.
  struct TScan {
    int32_t r0 = 0, r1 = -1, c0 = 0, c1 = -1;
    double c = 0, s = 1, hc = 0, hr = 0;
    int32_t MaskCol(int32_t dx, int32_t dz) const;
    int32_t MaskRow(int32_t dx, int32_t dz) const;
  };
  TScan ScanOf(int32_t x, int32_t z, double scale, double rectAngle, double maskAngle) const;
  enum class TMarch { CheckLine, Through, Loose };
  int32_t March(TMarch kind, const TVec3f& start, const TVec3f& dir, float length, TVec3f& exit, TVec3f& before,
                bool& reachedEnd) const;

  // Every interface has its path search: held in place, so that an
  // object's interface is one block.
  TXPath path_{this};
};

// Installs TXGridCollisionInterface as the class every new collision
// interface is made of.
void RegisterGridCollisionInterface();

}  // namespace engine
