// The selection taken as one body: its centroid and the state targets that
// keep its layout around one point, on real groups of real game objects.
#include "project/managers/selection.h"

#include <gtest/gtest.h>

#include "../../movement/group_fixture.h"
#include "base/files/persistent.h"

namespace engine::test {

namespace {

class SelectionTest : public GroupsTest {
 protected:
  // A group of game objects at the given ground points.
  TXFormationGroup* GroupAt(std::initializer_list<TVec3f> points) {
    TXFormationGroup* group = NewGroup();
    for (const TVec3f& p : points) group->AddGameObject(Member(p.x, p.z));
    return group;
  }
  TXGameObject* ObjectAt(float x, float y, float z) {
    TXGameObject* object = Member(x, z);
    object->Position().SetPoint(x, y, z);
    return object;
  }
};

void ExpectNear(const TVec3f& got, const TVec3f& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

}  // namespace

TEST_F(SelectionTest, TheCentroidDividesByEveryEntryWhateverItsKind) {
  TVec3f centre{9, 9, 9};
  SelectionCentroid(nullptr, centre);
  ExpectNear(centre, {0, 0, 0}, "a nil list");
  TPersistentObjectList list;
  centre = {9, 9, 9};
  SelectionCentroid(&list, centre);
  ExpectNear(centre, {0, 0, 0}, "an empty list");

  // The group's members moved after it last computed its centre: the
  // centroid refreshes it first.
  TXFormationGroup* group = GroupAt({{0, 0, 0}, {4, 0, 0}});
  group->CentralPosition = {100, 0, 100};
  TXGameObject* object = ObjectAt(6, 3, 0);
  TXGroups other(nullptr);  // an entry of another kind: counted, adds nothing
  list.Add(group);
  list.Add(object);
  list.Add(&other);
  SelectionCentroid(&list, centre);
  ExpectNear(centre, {(2 + 6) / 3.0f, 1, 0}, "(group centre + object) / 3");
}

TEST_F(SelectionTest, TargetsKeepTheLayoutOfGroupsAndOfObjectsEachAroundTheTarget) {
  const TVec3f target{10, 5, 20};
  struct Case {
    const char* what;
    std::vector<TVec3f> groupCentres;  // one group of one member each
    std::vector<TVec3f> objects;
    std::vector<TVec3f> groupTargets, objectTargets;
  } cases[] = {
      {"one group goes exactly there (keeping the target's y)", {{3, 0, 4}}, {}, {{10, 5, 20}}, {}},
      {"one object goes exactly there", {}, {{-2, 1, 7}}, {}, {{10, 5, 20}}},
      {"two groups 10 apart side by side, centred on the target",
       {{0, 0, 0}, {10, 0, 0}},
       {},
       {{5, 5, 20}, {15, 5, 20}},
       {}},
      {"groups and objects centred apart around the one target",
       {{0, 0, 0}, {0, 0, 6}},
       {{50, 2, 50}, {54, 0, 50}},
       {{10, 5, 17}, {10, 5, 23}},
       {{8, 6, 20}, {12, 4, 20}}},
  };
  for (const Case& c : cases) {
    TPersistentObjectList list;
    std::vector<TXFormationGroup*> groups;
    std::vector<TXGameObject*> objects;
    for (const TVec3f& p : c.groupCentres) {
      groups.push_back(GroupAt({p}));
      list.Add(groups.back());
    }
    for (const TVec3f& p : c.objects) {
      objects.push_back(ObjectAt(p.x, p.y, p.z));
      list.Add(objects.back());
    }
    SelectionSetTargetPositions(&list, target);
    for (size_t i = 0; i < groups.size(); ++i) ExpectNear(groups[i]->StateTargetPosition, c.groupTargets[i], c.what);
    for (size_t i = 0; i < objects.size(); ++i) ExpectNear(objects[i]->StateTargetPosition, c.objectTargets[i], c.what);
  }
  // A nil or empty list does nothing (and does not fail).
  SelectionSetTargetPositions(nullptr, target);
  TPersistentObjectList empty;
  SelectionSetTargetPositions(&empty, target);
}

}  // namespace engine::test
