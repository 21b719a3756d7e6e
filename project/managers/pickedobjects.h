// Picked sets: the current selection of a manager. The edit manager keeps
// a TXPickedObjects of the game objects and decals the editor works on; the
// game manager keeps a TXPickedGameObjects of its player's groups and
// ungrouped game objects that orders go to.
//
// Adding an object raises its picked mark (a game object's Picked, a
// decal's Selected, a group's Picked, which the group copies to its game
// objects); removing it lowers the mark again. The sets hold references
// only: an object destroyed while picked is taken out by its own
// destruction path (a game object through its player), and DestroyAll takes
// out each object it frees.
//
// Sections: TXPickedObjects | TXPickedGameObjects
#pragma once

#include <cstdint>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TXGameManager;
class TXPlayer;
class IXManagersHost;
class TXSpacePartition;

// ---------------------------------------------------------------------------
// TXPickedObjects

class TXPickedObjects : public TObject {
 public:
  ENGINE_CLASS(TXPickedObjects)
  explicit TXPickedObjects(IXManagersHost* project);
  ~TXPickedObjects() override = default;
  TXPickedObjects(const TXPickedObjects&) = delete;
  TXPickedObjects& operator=(const TXPickedObjects&) = delete;

  IXManagersHost* Project() const { return project_; }
  // The project's, read at call time; nullptr without one.
  TXSpacePartition* SpacePartition() const;
  // The picked objects in the order they came; references only, never an
  // object twice.
  TPersistentObjectList Objects;

  // Nothing when the object is in the set; else appended and its mark
  // raised (objects of other classes are held without a mark).
  virtual void Add(TObject* object);
  // Nothing for nullptr; else out of the set and its mark lowered.
  virtual void Remove(TObject* object);

  bool Contains(const TObject* object) const { return Objects.IndexOf(object) >= 0; }
  int32_t GetCount() const { return Objects.Count(); }
  // nullptr outside 0 .. count - 1.
  TObject* GetAt(int32_t index) const;
  // Removes the first element while there is one (the subclass's Remove).
  void Clear();

  // The objects the space partition finds at a ground point or in a
  // ground rectangle, x from X1 and X2, z from the negated Y1 and Y2.
  // Equal corners are a point; a rectangle with equal x (or equal y) is
  // 0.1 wide there. Replace clears the set and adds what was found;
  // otherwise each found object is toggled (in the found order, each time
  // it was found). Nothing without a space partition.
  void SelectInRect(bool replace, float x1, float y1, float x2, float y2);

  // Frees every game object and decal of the set, last first (a game
  // object through its player); each leaves the set. Other elements stay.
  void DestroyAll();

 protected:
  // Removes what is in the set, adds what is not.
  void Toggle(TObject* object);
  // The found list applied: replace, or toggle each.
  void Apply(const TPersistentObjectList& found, bool replace);

 private:
  IXManagersHost* project_;  // the owner's project; not owned
};

// ---------------------------------------------------------------------------
// TXPickedGameObjects

// The game manager's set: only its player's groups and playable game
// objects; a game object of a group is picked as its group. Accepted
// changes run the manager's selection-changed step.
class TXPickedGameObjects : public TXPickedObjects {
 public:
  ENGINE_CLASS(TXPickedGameObjects)
  TXPickedGameObjects(IXManagersHost* project, TXGameManager* manager);

  TXGameManager* Manager() const { return manager_; }
  // The project's GUI root; nullptr without a project.
  TObject* GuiBaseControl() const;

  // A game object of the manager's player that is playable (its group in
  // its place when it has one), or a group of that player; anything else
  // is ignored. Each accepted addition runs the selection-changed step.
  void Add(TObject* object) override;
  // Out of the set; a grouped game object lowers its group's mark, an
  // ungrouped one its own, a group its own. The selection-changed step
  // runs when the element is not a game object.
  void Remove(TObject* object) override;
  // The same as Add.
  void AddObject(TObject* object) { Add(object); }
  // Out of the set, lowering the element's own mark only (never the
  // group's of a game object); the step runs as for Remove.
  void RemoveObject(TObject* object);

  // The game objects at ground point (x, z) appended to list. Nothing
  // without a space partition or list.
  void PickAt(TPersistentObjectList* list, float x, float z);
  // The groups of the player's visible game objects whose footprint meets
  // the quad, applied by mode: spmClear and spmRunTime replace the set,
  // spmXor toggles, spmNot removes; spmNone asks nothing.
  void SelectInArea(const TQuadCorners& quad, TXSelectionPickingMode mode, const TXPlayer* player);
  // The playable game objects on the ray (with the group of each grouped
  // one appended once), applied by mode: spmClear and spmRunTime replace
  // the set with all of them, spmXor toggles the groups only, spmNot
  // removes the groups that are in the set; spmNone does nothing.
  void SelectByRay(const TVec3f& rayStart, const TVec3f& rayEnd, TXSelectionPickingMode mode);

 private:
  // Out of the list; mark lowered on the group of a grouped game object
  // when groupMark.
  void Take(TObject* object, bool groupMark);

  TXGameManager* manager_;  // the owner; not owned
};

}  // namespace engine
