// A collision participant: the footprint (a collision mask) that a game
// object, a group or the world itself stands on in the world's cells, and
// the settings that say whether it is entered into the cells and how it
// tests them. Cells list the interfaces registered in them
// (objects/world/world.h).
//
// This folder keeps the interface's data, the single-cell test and the
// stream record. The footprint test, registration, the line marches and
// the path search belong to the movement layer, which derives the working
// class and installs its factory at program start
// (SetCollisionInterfaceFactory); until then NewCollisionInterface makes
// this base, which tests nothing (every place free, every line free),
// enters nothing into the cells and plans straight paths.
//
// Sections: TXPlannedPath | TXCollisionInterface | factory
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"
#include "content/properties/collisionmask.h"

namespace engine {

class TStream;
class TXGameObject;
class TXWorld;

// ---------------------------------------------------------------------------
// TXPlannedPath

// What a path request found, before it reaches the track point: Code 1
// points found, 0 no path, -1 end blocked, -2 start blocked. Straight: the
// way between the two given points was free and Points holds just them;
// else Points holds the start cell's centre, the corners and the target
// cell's centre, and the track drops the points that a free line skips.
struct TXPlannedPath {
  int32_t Code = 0;
  bool Straight = false;
  std::vector<TVec3f> Points;
};

// ---------------------------------------------------------------------------
// TXCollisionInterface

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

  // --- Cell test and record (collisioninterface.cpp)

  // A mask with cells is set and Options is not empty.
  bool IsUsed() const;
  // Whether this interface passes value (a cell state or another
  // participant's priority) by TestPriorityOption; ctpoNever and
  // ctpoAlways pass.
  bool PassesPriority(int32_t value) const;
  // False outside the world (or without one). A cell of state 1 passes;
  // otherwise its state must pass and then every other participant
  // registered in it, the last registered first (the interface never
  // blocks itself, nor a copy made for a path job blocks the original).
  bool IsCellFree(int32_t col, int32_t row) const;
  // Rotate, ScaleFactor, Priority, the option bytes (one per value), the
  // test type, priority and unit bytes. Reading raises EReadError when
  // short or for a byte outside its enumeration, before anything changes.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

  // --- What the movement layer gives (the base's answers in brackets)

  // The world of the interface, and of its path where it has one [the
  // world only]. Whoever gives an interface its world goes through here, so
  // that a search on its path looks at the same cells as its tests.
  virtual void SetWorld(TXWorld* world) { World = world; }

  // The footprint test at cell (x = column, z = row) [true].
  virtual bool IsPlaceFree(int32_t x, int32_t z) const {
    (void)x, (void)z;
    return true;
  }
  // Enters the footprint into the world's cells at (x, z), leaving the
  // cells it stood in [nothing].
  virtual void RegisterAt(int32_t x, int32_t z) { (void)x, (void)z; }
  // Leaves the cells it was entered in [nothing].
  virtual void Unregister() {}
  // 0 the segment is free, 1 it leaves the world, 2 a cell blocks it;
  // lastFree the last free point [0, lastFree = end].
  virtual int32_t CheckLine(const TVec3f& start, const TVec3f& end, TVec3f& lastFree) const {
    (void)start;
    lastFree = end;
    return 0;
  }
  // The path from start to end for the owner's path request, the target
  // and then the start moved to a free cell within snapRings rings when
  // snapRings is above 0 [the two points, straight].
  virtual TXPlannedPath PlanPath(const TVec3f& start, const TVec3f& end, int32_t snapRings);
  // A copy of the test settings that a path job searches with on the path
  // worker while this one stays with the main thread: same world and
  // mask, never entered into the cells, and its cell test treats this
  // interface as itself.
  virtual std::unique_ptr<TXCollisionInterface> CloneForSearch() const;

 protected:
  // Copies the settings (not GameObject, IsStanding or Failed) and takes
  // source's identity in cell tests.
  void CopySearchSettings(const TXCollisionInterface& source);
  // The interface the cell test treats as itself.
  const TXCollisionInterface* Identity() const { return identity_ ? identity_ : this; }

 private:
  const TXCollisionInterface* identity_ = nullptr;  // the original of a search copy; not owned
};

// ---------------------------------------------------------------------------
// Factory

using TXCollisionInterfaceFactory = TXCollisionInterface* (*)();
// Installed once at program start by the movement layer; nullptr goes back
// to the base.
void SetCollisionInterfaceFactory(TXCollisionInterfaceFactory factory);
// A new interface of the installed class; the caller owns it.
TXCollisionInterface* NewCollisionInterface();

}  // namespace engine
