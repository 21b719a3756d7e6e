/*
 * Reduces a mixed list of groups and game objects to one mean point, or spreads state targets
 * around a given point. Both functions sort entries by dynamic_cast and refresh a group's
 * CentralPosition before reading it. Setting targets takes two passes, since no offset can be
 * formed until both means are known.
 */
#include "project/managers/selection.h"

#include "base/files/persistent.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"

namespace engine {

namespace {

TVec3f Add(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// A count of zero returns the sum untouched, so an empty list or an absent kind never divides by
// zero.
TVec3f Div(const TVec3f& a, int32_t n) { return n > 0 ? TVec3f{a.x / float(n), a.y / float(n), a.z / float(n)} : a; }

}  // namespace

void SelectionCentroid(const TPersistentObjectList* list, TVec3f& centre) {
  centre = {0, 0, 0};
  if (!list) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TObject* entry = list->Get(i);
    if (auto* group = dynamic_cast<TXGroup*>(entry)) {
      group->CalcCentralPosition();
      centre = Add(centre, group->CentralPosition);
    } else if (auto* object = dynamic_cast<TXGameObject*>(entry)) {
      centre = Add(centre, object->Position().GetAsAffine());
    }
  }
  // The divisor is the whole list: one object at x = 10 beside an entry of another kind gives x =
  // 5.
  centre = Div(centre, list->Count());
}

void SelectionSetTargetPositions(const TPersistentObjectList* list, const TVec3f& target) {
  if (!list || list->Count() == 0) return;
  TVec3f groupsMean{0, 0, 0}, objectsMean{0, 0, 0};
  int32_t groups = 0, objects = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TObject* entry = list->Get(i);
    if (auto* group = dynamic_cast<TXGroup*>(entry)) {
      group->CalcCentralPosition();
      groupsMean = Add(groupsMean, group->CentralPosition);
      ++groups;
    } else if (auto* object = dynamic_cast<TXGameObject*>(entry)) {
      objectsMean = Add(objectsMean, object->Position().GetAsAffine());
      ++objects;
    }
  }
  groupsMean = Div(groupsMean, groups);
  objectsMean = Div(objectsMean, objects);
  // CentralPosition is still fresh from the first pass. Objects at x = 10 and 20 have the mean 15,
  // so a target of 100 sends them to 95 and 105.
  for (int32_t i = 0; i < list->Count(); ++i) {
    TObject* entry = list->Get(i);
    if (auto* group = dynamic_cast<TXGroup*>(entry))
      group->SetStateTargetPosition(Add(target, Sub(group->CentralPosition, groupsMean)));
    else if (auto* object = dynamic_cast<TXGameObject*>(entry))
      object->StateTargetPosition = Add(target, Sub(object->Position().GetAsAffine(), objectsMean));
  }
}

}  // namespace engine
