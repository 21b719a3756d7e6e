// Sections: marks | TXPickedObjects | TXPickedGameObjects
#include "project/managers/pickedobjects.h"

#include "objects/gameobject.h"
#include "project/managers/gamemanager.h"
#include "project/managers/managershost.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "terrain/decals/decal.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Marks

TXGroup* GroupOf(const TXGameObject* object) { return object ? dynamic_cast<TXGroup*>(object->Group) : nullptr; }

// A game object's picked mark, a decal's Selected, a group's Picked;
// nothing for other classes.
void SetMark(TObject* object, bool value) {
  // The first cast that fits decides. A null object fits none of them, so the call then does
  // nothing.
  if (auto* game = dynamic_cast<TXGameObject*>(object))
    game->Picked = value;
  else if (auto* decal = dynamic_cast<TXDecal*>(object))
    decal->Selected = value;
  else if (auto* group = dynamic_cast<TXGroup*>(object))
    group->SetPicked(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPickedObjects

TXPickedObjects::TXPickedObjects(IXManagersHost* project) : project_(project) { Objects.ReleaseOnClear = false; }

TXSpacePartition* TXPickedObjects::SpacePartition() const { return project_ ? project_->SpacePartition() : nullptr; }

// The mark follows the list: an object already in the set returns early, so the list keeps one
// entry for it and its mark is not raised a second time.
void TXPickedObjects::Add(TObject* object) {
  if (!object || Contains(object)) return;
  Objects.Add(object);
  SetMark(object, true);
}

// The mark is lowered even when the object was not in the list, so a caller that must leave other
// objects' marks alone has to test Contains first.
void TXPickedObjects::Remove(TObject* object) {
  if (!object) return;
  Objects.Remove(object);
  SetMark(object, false);
}

TObject* TXPickedObjects::GetAt(int32_t index) const {
  return index >= 0 && index < Objects.Count() ? Objects.Get(index) : nullptr;
}

void TXPickedObjects::Clear() {
  // The list shrinks from the front until it is empty, so index 0 is a new element in each round.
  // Remove is virtual, and a null element makes it return without taking anything out; the count
  // check below then drops that entry directly.
  while (Objects.Count() > 0) {
    const int32_t before = Objects.Count();
    Remove(Objects.Get(0));
    // A Remove that took nothing out would loop for ever.
    if (Objects.Count() == before) Objects.Delete(0);
  }
}

void TXPickedObjects::Toggle(TObject* object) {
  if (Contains(object))
    Remove(object);
  else
    Add(object);
}

// Both ways go through the virtual Add and Remove, so a subclass can still refuse or replace what
// was found. With replace, a duplicate in the found list is ignored by Add; without it, an object
// found twice goes in and comes out again.
void TXPickedObjects::Apply(const TPersistentObjectList& found, bool replace) {
  if (replace) {
    Clear();
    for (int32_t i = 0; i < found.Count(); ++i) Add(found.Get(i));
    return;
  }
  for (int32_t i = 0; i < found.Count(); ++i) Toggle(found.Get(i));
}

void TXPickedObjects::SelectInRect(bool replace, float x1, float y1, float x2, float y2) {
  TXSpacePartition* space = SpacePartition();
  if (!space) return;
  TPersistentObjectList found;
  // The list borrows objects that belong to others, so clearing it must not release them.
  found.ReleaseOnClear = false;
  if (x1 == x2 && y1 == y2) {
    // The caller's y runs against the world's z, hence the sign change here and in the rectangle
    // query.
    space->GetObjectsAtPoint(&found, x1, -y1);
  } else {
    // At most one of these two lines applies, since equal x and equal y together were handled as a
    // point. For corners (2, 3) and (2, 7), x2 becomes 2.1 and the query spans x 2 to 2.1 and z -3
    // to -7.
    if (x1 == x2) x2 = x1 + 0.1f;
    if (y1 == y2) y2 = y1 + 0.1f;
    space->GetObjectsInRect(&found, x1, -y1, x2, -y2);
  }
  Apply(found, replace);
}

void TXPickedObjects::DestroyAll() {
  for (int32_t i = Objects.Count() - 1; i >= 0; --i) {
    // Freeing one object may take others out of the set too, so the index is checked against the
    // current count before it is used.
    if (i >= Objects.Count()) continue;
    TObject* object = Objects.Get(i);
    if (auto* game = dynamic_cast<TXGameObject*>(object)) {
      // The entry goes before the object is freed, so the list holds no pointer to a dead object
      // while the destruction runs. Delete is used instead of Remove: the mark of an object about
      // to die needs no lowering.
      Objects.Delete(i);
      // Through its player, which takes it out of every picked set.
      if (auto* player = dynamic_cast<TXPlayer*>(game->GetGamePlayer()))
        player->FreeGameObject(game);
      else
        delete game;
    } else if (auto* decal = dynamic_cast<TXDecal*>(object)) {
      Objects.Delete(i);
      delete decal;
    }
  }
}

// ---------------------------------------------------------------------------
// TXPickedGameObjects

TXPickedGameObjects::TXPickedGameObjects(IXManagersHost* project, TXGameManager* manager)
    : TXPickedObjects(project), manager_(manager) {}

TObject* TXPickedGameObjects::GuiBaseControl() const { return Project() ? Project()->GuiBaseControl() : nullptr; }

void TXPickedGameObjects::Add(TObject* object) {
  if (!object || Contains(object)) return;
  TXPlayer* player = manager_ ? manager_->Player() : nullptr;
  if (auto* game = dynamic_cast<TXGameObject*>(object)) {
    // Without a manager or a player nothing can be accepted, because ownership is compared with
    // that player.
    if (!player || game->GetGamePlayer() != player || !game->IsPlayableObject()) return;
    if (TXGroup* group = GroupOf(game)) {
      // A second member of a group that is already picked changes nothing, so it returns before
      // the selection-changed step.
      if (Contains(group)) return;
      group->SetPicked(true);
      Objects.Add(group);
    } else {
      Objects.Add(game);
      game->Picked = true;
    }
  } else if (auto* group = dynamic_cast<TXGroup*>(object)) {
    if (!player || group->GetPlayer() != player) return;
    Objects.Add(group);
    group->SetPicked(true);
  } else {
    return;
  }
  // Refused objects have returned by now, and both the list and the mark are up to date when the
  // manager looks at them.
  if (manager_) manager_->SelectionChanged();
}

void TXPickedGameObjects::Take(TObject* object, bool groupMark) {
  Objects.Remove(object);
  if (auto* game = dynamic_cast<TXGameObject*>(object)) {
    TXGroup* group = groupMark ? GroupOf(game) : nullptr;
    if (group)
      group->SetPicked(false);
    else
      game->Picked = false;
    return;
  }
  if (auto* group = dynamic_cast<TXGroup*>(object)) group->SetPicked(false);
  if (manager_) manager_->SelectionChanged();
}

void TXPickedGameObjects::Remove(TObject* object) {
  if (object) Take(object, true);
}

void TXPickedGameObjects::RemoveObject(TObject* object) {
  if (object) Take(object, false);
}

void TXPickedGameObjects::PickAt(TPersistentObjectList* list, float x, float z) {
  TXSpacePartition* space = SpacePartition();
  if (!space || !list) return;
  // The coordinates are ground x and z already, so no sign is changed here, unlike in
  // SelectInRect.
  space->GetObjectsAtPoint(list, x, z);
  // The filter walks the whole list, so entries the caller had in it before are dropped as well
  // when they are not game objects. Going backwards keeps the indexes still to be visited valid
  // after a Delete.
  for (int32_t i = list->Count() - 1; i >= 0; --i)
    if (!dynamic_cast<TXGameObject*>(list->Get(i))) list->Delete(i);
}

void TXPickedGameObjects::SelectInArea(const TQuadCorners& quad, TXSelectionPickingMode mode, const TXPlayer* player) {
  TXSpacePartition* space = SpacePartition();
  if (mode == TXSelectionPickingMode::spmNone || !space) return;
  TPersistentObjectList found;
  found.ReleaseOnClear = false;
  // The player argument narrows the search only; what is added to the set is still checked against
  // the manager's own player in Add.
  space->GetGroupsInQuad(quad, &found, player);
  switch (mode) {
    case TXSelectionPickingMode::spmClear:
    case TXSelectionPickingMode::spmRunTime:
      Apply(found, true);
      break;
    case TXSelectionPickingMode::spmXor:
      Apply(found, false);
      break;
    case TXSelectionPickingMode::spmNot:
      // The Contains test keeps Remove from lowering marks and running the manager's step for
      // groups that were not picked.
      for (int32_t i = 0; i < found.Count(); ++i)
        if (Contains(found.Get(i))) Remove(found.Get(i));
      break;
    case TXSelectionPickingMode::spmNone:
      break;
  }
}

void TXPickedGameObjects::SelectByRay(const TVec3f& rayStart, const TVec3f& rayEnd, TXSelectionPickingMode mode) {
  TXSpacePartition* space = SpacePartition();
  if (mode == TXSelectionPickingMode::spmNone || !space) return;
  TPersistentObjectList found;
  found.ReleaseOnClear = false;
  space->GetObjectsOnMouseRay(&found, rayStart, rayEnd);
  // The count is taken before the loop appends groups to the same list, so the walk covers the
  // ray's hits and not the groups added behind them.
  const int32_t hits = found.Count();
  for (int32_t i = 0; i < hits; ++i)
    if (TXGroup* group = GroupOf(dynamic_cast<TXGameObject*>(found.Get(i))))
      if (found.IndexOf(group) < 0) found.Add(group);
  switch (mode) {
    case TXSelectionPickingMode::spmClear:
    case TXSelectionPickingMode::spmRunTime:
      // Units and groups may both be in the list: a unit brings in its group through Add, and the
      // group's own entry is then refused as a duplicate.
      Apply(found, true);
      break;
    case TXSelectionPickingMode::spmXor:
      // Toggling the units too would undo the result. With units u1 and u2 of an unpicked group g,
      // the list is u1, u2, g: u1 would add g, u2 would change nothing, and g would then be
      // toggled out again.
      for (int32_t i = 0; i < found.Count(); ++i)
        if (dynamic_cast<TXGroup*>(found.Get(i))) Toggle(found.Get(i));
      break;
    case TXSelectionPickingMode::spmNot:
      for (int32_t i = 0; i < found.Count(); ++i)
        if (dynamic_cast<TXGroup*>(found.Get(i)) && Contains(found.Get(i))) Remove(found.Get(i));
      break;
    case TXSelectionPickingMode::spmNone:
      break;
  }
}

}  // namespace engine
