// A collision participant: the footprint (a collision mask) that a game
// object, a group or the world itself stands on in the world's cells, and
// the settings that say whether it is written into the cells and how it
// tests them. Cells list the interfaces registered in them
// (objects/world.h). This is the interface's data, with the cell test and
// the stream record that a game object's record and path requests need;
// registration and the footprint tests belong to the movement layer.
#pragma once

#include <cstdint>

#include "base/classes.h"
#include "base/updateable.h"
#include "content/collisionmask.h"

namespace engine {

class TStream;
class TXGameObject;
class TXWorld;

class TXCollisionInterface : public TObject {
 public:
  ENGINE_CLASS(TXCollisionInterface)
  TXCollisionInterface() = default;
  TXCollisionInterface(const TXCollisionInterface&) = delete;
  TXCollisionInterface& operator=(const TXCollisionInterface&) = delete;

  TXWorld* World = nullptr;            // the grid whose cells it uses; not owned
  TXCollisionMask* Mask = nullptr;     // the footprint; not owned
  TXGameObject* GameObject = nullptr;  // whose footprint this is; none for the world's and the shared one
  int32_t Priority = 0;                // compared with cell states and other participants
  int32_t NullPriority = 0;            // state written into the empty cells around the footprint
  int32_t Rotate = 0;                  // degrees
  float ScaleFactor = 1;
  TXCollisionTransformMaskOptions TransformMaskOptions;
  TXCollisionLayerOptions LayerOptions;
  TXCollisionOptions Options;
  TXCollisionTestTypeOption TestTypeOption = TXCollisionTestTypeOption::cttoNone;
  TXCollisionTestPriorityOption TestPriorityOption = TXCollisionTestPriorityOption::ctpoNever;
  TXCollisionTestUnitOption TestUnitOption = TXCollisionTestUnitOption::ctuoAlways;
  bool IsStanding = false;  // entered in the world's cells
  bool Failed = false;
  TNotifyEvent OnFailed;  // the owning game object's handler

  // --- Cell tests and record (pathsearch.cpp)

  // Whether this interface passes value (a cell state or another
  // participant's priority) by TestPriorityOption; ctpoNever and
  // ctpoAlways pass.
  bool PassesPriority(int32_t value) const;
  // False outside the world (or without one). A cell of state 1 passes;
  // otherwise its state must pass and then every other participant
  // registered in it, the last registered first. Reads only what the
  // path worker may read while the main thread runs.
  bool IsCellFree(int32_t col, int32_t row) const;
  // Rotate, ScaleFactor, Priority, the option bytes (one per value), the
  // test type, priority and unit bytes. Reading raises EReadError when
  // short or for a byte outside its enumeration, before anything changes.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
};

}  // namespace engine
