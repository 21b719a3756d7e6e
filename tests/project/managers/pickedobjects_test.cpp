// Picked sets on a real space partition with real game objects and players:
// the editor's set (marks, point and rectangle picks, toggling, DestroyAll)
// and the game manager's set (player and playable filter, groups in place
// of their objects, the selection-changed step).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "project/managers/pickedobjects.h"
#include "terrain/decals/decal.h"

using namespace engine;
using namespace engine::test;

namespace {

using PickedSets = GameProjectTest;

std::vector<std::string> Names(const TXPickedObjects& set) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < set.GetCount(); ++i) {
    TObject* o = set.GetAt(i);
    if (auto* scene = dynamic_cast<TKRTBaseSceneObject*>(o))
      names.push_back(scene->Name);
    else if (auto* group = dynamic_cast<TXGroup*>(o))
      names.push_back(group->Name);
  }
  return names;
}

int Changes() { return TestGameGui::Count(TXGameGuiNotice::gnSelectionChanged); }

// ---------------------------------------------------------------------------
// The editor's set

TEST_F(PickedSets, AddingRaisesTheMarkOnceAndRemovingLowersIt) {
  TXPickedObjects set(project.get());
  TXGameObject* unit = AddUnit(me, "unit", 0, 0);
  auto* decal = new TXDecal(nullptr);
  MemberGroup* group = AddGroup(other, {});
  TObject plain;

  for (TObject* o : {static_cast<TObject*>(unit), static_cast<TObject*>(decal), static_cast<TObject*>(group), &plain,
                     static_cast<TObject*>(unit)})
    set.Add(o);
  EXPECT_EQ(set.GetCount(), 4) << "the second unit is not taken";
  EXPECT_TRUE(unit->Picked);
  EXPECT_TRUE(decal->Selected);
  EXPECT_TRUE(group->Picked());
  EXPECT_TRUE(set.Contains(&plain));
  EXPECT_EQ(set.GetAt(4), nullptr);
  EXPECT_EQ(set.GetAt(-1), nullptr);

  set.Remove(nullptr);
  set.Remove(decal);
  EXPECT_FALSE(decal->Selected);
  EXPECT_EQ(set.GetCount(), 3);
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_FALSE(unit->Picked);
  EXPECT_FALSE(group->Picked());
  delete decal;
}

// Footprints are one unit wide about the object. A at x 2 reaches to 2.5,
// B at x 3.02 starts at 2.52: a point at 2.45 meets only A, a rectangle of
// no width there, widened to 0.1, meets both; the same on the other axis
// (y is z negated).
TEST_F(PickedSets, SelectInRectPointPickAndDegenerateRectangles) {
  TXPickedObjects set(project.get());
  AddUnit(me, "A", 2, 0);
  AddUnit(me, "B", 3.02f, 0);
  AddUnit(me, "C", 0, -2);
  AddUnit(me, "D", 0, -3.02f);

  const struct {
    float x1, y1, x2, y2;
    std::vector<std::string> want;
  } cases[] = {
      {2.45f, 0, 2.45f, 0, {"A"}},              // a point
      {2.45f, -0.2f, 2.45f, 0.2f, {"A", "B"}},  // equal x: 0.1 wide
      {-0.2f, 2.45f, 0.2f, 2.45f, {"C", "D"}},  // equal y: 0.1 deep
      {1.0f, -1.0f, 3.1f, 1.0f, {"A", "B"}},    // a rectangle
  };
  for (const auto& c : cases) {
    set.SelectInRect(true, c.x1, c.y1, c.x2, c.y2);
    std::vector<std::string> names = Names(set);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.want) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
}

// Without Replace each found object is toggled once, in the order found:
// what was picked goes, the rest comes.
TEST_F(PickedSets, SelectInRectWithoutReplaceTogglesEachFoundObject) {
  TXPickedObjects set(project.get());
  TXGameObject* a = AddUnit(me, "A", 2, 0);
  TXGameObject* b = AddUnit(me, "B", 4, 0);
  TXGameObject* far = AddUnit(me, "far", 20, 0);
  set.Add(a);
  set.Add(far);
  set.SelectInRect(false, 1, -1, 5, 1);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"far", "B"}));
  EXPECT_FALSE(a->Picked);
  EXPECT_TRUE(b->Picked);
  set.SelectInRect(false, 1, -1, 5, 1);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"far", "A"}));

  // No space partition: nothing happens.
  TXPickedObjects alone(nullptr);
  alone.SelectInRect(true, 1, -1, 5, 1);
  EXPECT_EQ(alone.GetCount(), 0);
}

TEST_F(PickedSets, DestroyAllFreesGameObjectsAndDecalsAndKeepsTheRest) {
  TXPickedObjects set(project.get());
  TXGameObject* a = AddUnit(me, "A", 2, 0);
  TXGameObject* b = AddUnit(other, "B", 4, 0);
  auto* decal = space->CreateChild<TXDecal>();
  MemberGroup* group = AddGroup(me, {});
  for (TObject* o :
       {static_cast<TObject*>(a), static_cast<TObject*>(group), static_cast<TObject*>(b), static_cast<TObject*>(decal)})
    set.Add(o);
  const int32_t children = space->GetChildCount();
  set.DestroyAll();
  EXPECT_EQ(Names(set), (std::vector<std::string>{group->Name}));
  EXPECT_EQ(me->GetGameObjectCount(), 0) << "freed through its player";
  EXPECT_EQ(other->GetGameObjectCount(), 0);
  EXPECT_EQ(space->GetChildCount(), children - 3);
}

// ---------------------------------------------------------------------------
// The game manager's set

TEST_F(PickedSets, TheGameSetTakesOnlyThePlayersPlayableObjectsOnce) {
  TXGameObject* mine = AddUnit(me, "mine", 0, 0);
  TXGameObject* theirs = AddUnit(other, "theirs", 2, 0);
  TXGameObject* prop = AddUnit(me, "prop", 4, 0, false);
  MemberGroup* theirGroup = AddGroup(other, {});
  TObject plain;

  for (TObject* o : {static_cast<TObject*>(theirs), static_cast<TObject*>(prop), static_cast<TObject*>(theirGroup),
                     &plain, static_cast<TObject*>(nullptr)})
    picked().Add(o);
  EXPECT_EQ(picked().GetCount(), 0);
  EXPECT_FALSE(theirs->Picked);
  EXPECT_FALSE(prop->Picked);
  EXPECT_FALSE(theirGroup->Picked());
  EXPECT_EQ(Changes(), 0);

  picked().Add(mine);
  picked().AddObject(mine);
  EXPECT_EQ(picked().GetCount(), 1);
  EXPECT_TRUE(mine->Picked);
  EXPECT_EQ(Changes(), 1) << "the second addition changes nothing";

  // Without a player nothing is taken.
  manager().SetPlayer(nullptr);
  picked().Add(mine);
  EXPECT_EQ(picked().GetCount(), 0);
}

TEST_F(PickedSets, AGroupStandsForItsObjectsInTheGameSet) {
  TXGameObject* a = AddUnit(me, "A", 0, 0);
  TXGameObject* b = AddUnit(me, "B", 2, 0);
  MemberGroup* group = AddGroup(me, {a, b});
  picked().Add(a);
  picked().Add(b);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{group->Name}));
  EXPECT_TRUE(group->Picked());
  EXPECT_TRUE(b->Picked) << "the group's mark reaches its members";
  EXPECT_EQ(Changes(), 1);

  // Removing a member lowers the whole group's mark; the group stays.
  picked().Remove(a);
  EXPECT_TRUE(picked().Contains(group));
  EXPECT_FALSE(group->Picked());
  EXPECT_FALSE(b->Picked);
  EXPECT_EQ(Changes(), 1) << "a game object's removal runs no step";

  // RemoveObject lowers the object's own mark only.
  group->SetPicked(true);
  picked().RemoveObject(a);
  EXPECT_TRUE(group->Picked());
  EXPECT_FALSE(a->Picked);
  EXPECT_TRUE(b->Picked);
}

TEST_F(PickedSets, ClearRunsTheStepOncePerGroupAndNotForObjects) {
  MemberGroup* g1 = AddGroup(me, {AddUnit(me, "A", 0, 0)});
  MemberGroup* g2 = AddGroup(me, {AddUnit(me, "B", 2, 0)});
  TXGameObject* loose = AddUnit(me, "loose", 4, 0);
  picked().Add(g1);
  picked().Add(loose);
  picked().Add(g2);
  TestGameGui::notices.clear();
  picked().Clear();
  EXPECT_EQ(picked().GetCount(), 0);
  EXPECT_EQ(Changes(), 2);
  EXPECT_FALSE(loose->Picked);
  EXPECT_FALSE(g1->Picked() || g2->Picked());
}

// A game object freed while picked leaves the set through its player, and
// so does a group its player deletes; a player that goes takes the
// manager's selection with it.
TEST_F(PickedSets, FreedObjectsAndPlayersLeaveTheGameSet) {
  TXGameObject* loose = AddUnit(me, "loose", 4, 0);
  picked().Add(loose);
  me->FreeGameObject(loose);
  EXPECT_EQ(picked().GetCount(), 0);

  // A picked group that its player deletes leaves the set.
  MemberGroup* gone = AddGroup(me, {});
  picked().Add(gone);
  ASSERT_EQ(picked().GetCount(), 1);
  me->Groups().Delete(me->Groups().IndexOf(gone));
  EXPECT_EQ(picked().GetCount(), 0);

  picked().Add(AddGroup(me, {}));
  ASSERT_EQ(picked().GetCount(), 1);
  project->Players().RemovePlayer(me);
  EXPECT_EQ(manager().Player(), nullptr);
  EXPECT_EQ(picked().GetCount(), 0);
}

// The player's groups in a ground quad (modes as scripts give them), and
// the groups and loose objects on a ray.
TEST_F(PickedSets, SelectInAreaAndSelectByRayApplyTheirMode) {
  MemberGroup* g1 = AddGroup(me, {AddUnit(me, "A", 2, 2)});
  MemberGroup* g2 = AddGroup(me, {AddUnit(me, "B", 6, 2)});
  AddGroup(other, {AddUnit(other, "C", 4, 2)});
  const TQuadCorners all{TVec3f{0, 0, 0}, TVec3f{8, 0, 0}, TVec3f{8, 0, 4}, TVec3f{0, 0, 4}};
  const TQuadCorners left{TVec3f{0, 0, 0}, TVec3f{3, 0, 0}, TVec3f{3, 0, 4}, TVec3f{0, 0, 4}};
  using M = TXSelectionPickingMode;

  picked().SelectInArea(all, M::spmClear, me);
  EXPECT_EQ(picked().GetCount(), 2);
  picked().SelectInArea(left, M::spmXor, me);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{g2->Name}));
  picked().SelectInArea(left, M::spmXor, me);
  picked().SelectInArea(left, M::spmNot, me);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{g2->Name}));
  picked().SelectInArea(left, M::spmNone, me);
  picked().SelectInArea(left, M::spmRunTime, me);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{g1->Name}));

  // A ray down onto B: its group; toggled by spmXor, removed by spmNot.
  TXGameObject* loose = AddUnit(me, "loose", 10, 2);
  picked().SelectByRay({6, 10, 2}, {6, -1, 2}, M::spmClear);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{g2->Name}));
  picked().SelectByRay({6, 10, 2}, {6, -1, 2}, M::spmXor);
  EXPECT_EQ(picked().GetCount(), 0);
  picked().Add(g1);
  picked().SelectByRay({2, 10, 2}, {2, -1, 2}, M::spmNot);
  EXPECT_EQ(picked().GetCount(), 0);
  // A loose object is taken by spmClear, skipped by spmXor.
  picked().SelectByRay({10, 10, 2}, {10, -1, 2}, M::spmXor);
  EXPECT_EQ(picked().GetCount(), 0);
  picked().SelectByRay({10, 10, 2}, {10, -1, 2}, M::spmRunTime);
  EXPECT_EQ(Names(picked()), (std::vector<std::string>{"loose"}));
  EXPECT_TRUE(loose->Picked);

  // PickAt keeps only game objects.
  TPersistentObjectList list;
  list.ReleaseOnClear = false;
  space->CreateChild<TXDecal>()->SetPosition({10, 0, 2, 1});
  picked().PickAt(&list, 10, 2);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), loose);
}

}  // namespace
