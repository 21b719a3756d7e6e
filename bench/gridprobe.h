// The benches' grid collision interface: it tests the world's cells and
// finds a cell taken when the cell's state is above its priority of 90
// (one 1 x 1 mask cell when a mask is given).
#pragma once

#include "content/properties/collisionmask.h"
#include "movement/collision/gridcollision.h"
#include "objects/world/world.h"

namespace engine::bench {

inline void SetUpGridProbe(TXGridCollisionInterface& ci, TXWorld& world, TXCollisionMask* mask) {
  ci.SetWorld(&world);
  if (mask) {
    mask->SetCell(0, 0, 1);
    ci.SetMask(mask);
  }
  ci.Priority = 90;
  ci.TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
  ci.TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
  ci.Options.Include(TXCollisionOption::coTest);
}

}  // namespace engine::bench
