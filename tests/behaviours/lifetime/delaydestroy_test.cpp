// Delayed destruction in a real project: the owner or listed objects go
// through the space partition's destroy list once their game time has run
// out; the list's records and tree nodes name objects by unique id and
// names.
#include <gtest/gtest.h>

#include "behaviours/core/behaviourlinks.h"
#include "behaviours/lifetime/delaydestroy.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Runs the delayed destruction of a single owner and of a list of objects, and checks how the list
// survives records, tree nodes and objects freed elsewhere. Destruction takes two stages: a
// behaviour's step puts an object whose time is up on the partition's destroy list, and a later
// Frame frees it. Step progresses the behaviours of one object only, so a test can look at the
// queue between the two stages. Tests that destroy the list's owner see their result at once,
// without a Frame.
class DelayDestroyTest : public BehaviourProjectTest {
 protected:
  // The behaviours of object progressed as in a frame of dt seconds.
  void Step(TXGameObject& object, double dt) { object.GetBehaviours().ProgressBehaviours({dt, now += dt}); }
  // An object found here is still alive; it is freed when the partition next progresses.
  bool Queued(TObject* object) const { return space->DestroyList().IndexOf(object) >= 0; }
  TXDelayDestroyListBehaviour* List(TXGameObject& owner) {
    return dynamic_cast<TXDelayDestroyListBehaviour*>(CreateBehaviourByName(owner, "TXDelayDestroyListBehaviour"));
  }
};

TEST_F(DelayDestroyTest, ADelayOfZeroOrLessDestroysTheOwnerInTheFirstFrame) {
  for (float delay : {0.0f, -3.0f}) {
    SCOPED_TRACE(delay);
    TXGameObject* owner = Knight(1, 1, "Crate");
    // The checked reference turns null when the object is freed, whereas the raw owner pointer
    // must not be used after the Frame below.
    const TXCheckedRef<TXGameObject> ref(owner);
    auto* behaviour = dynamic_cast<TXDelayDestroyBehaviour*>(CreateBehaviourByName(*owner, "TXDelayDestroyBehaviour"));
    behaviour->SetFloatProperty("DelayTime", delay);
    Step(*owner, 0.01);
    // The behaviour pointer is dangling from here on, so the check goes through the owner, which
    // is only queued so far.
    EXPECT_EQ(owner->GetBehaviours().Count(), 0) << "the behaviour freed itself";
    EXPECT_TRUE(Queued(owner));
    Frame(0.01);  // the partition frees what it queued
    EXPECT_EQ(ref.Get(), nullptr);
  }
}

TEST_F(DelayDestroyTest, TheGameClockFactorScalesTheDelay) {
  TXDateTimeManager clock;
  clock.SetNormalSpeedFactor(100);
  // 200 against the normal 100 makes game time run twice as fast, so a delay of 10 is used up in 5
  // s.
  clock.SetSpeedFactor(200);
  clock.MakeCurrent();
  TXGameObject* owner = Knight(1, 1, "Crate");
  CreateBehaviourByName(*owner, "TXDelayDestroyBehaviour")->SetFloatProperty("DelayTime", 10);
  for (int second = 1; second <= 4; ++second) {
    Step(*owner, 1);
    EXPECT_FALSE(Queued(owner)) << second;
  }
  // Four steps of 1 s took off 2 each: 10 - 8 = 2.
  EXPECT_FLOAT_EQ(owner->GetBehaviours().GetBehaviour(0)->GetFloatProperty("DelayTime"), 2);
  Step(*owner, 1);
  EXPECT_TRUE(Queued(owner)) << "after 5 s";
}

TEST_F(DelayDestroyTest, ListEntriesThatRunOutInOneFrameAllGoLastIndexFirst) {
  TXGameObject* owner = Knight(0, 0, "Owner");
  TXDelayDestroyListBehaviour* list = List(*owner);
  TXGameObject* a = Knight(1, 1, "A");
  TXGameObject* b = Knight(2, 2, "B");
  TXDecal* decal = Decals().AddDecal();
  TXGameObject* late = Knight(3, 3, "Late");
  // Game objects and a decal go into the same list through their script handles.
  for (TObject* object : std::initializer_list<TObject*>{a, b, decal, late})
    list->SetIntProperty("Add", ScriptHandleOf(object));
  list->SetIntProperty("Add", ScriptHandleOf(a));
  ASSERT_EQ(list->GetIntProperty("Count"), 4) << "no object twice";
  list->SetFloatProperty("Delay[0]", 0.5f);
  list->SetFloatProperty("Delay[1]", 0.2f);
  // Set and Delay write the same value, just as the keys Object and Get read the same handle.
  list->SetFloatProperty("Set[2]", 0.5f);
  list->SetFloatProperty("Delay[3]", 5);
  EXPECT_EQ(list->GetIntProperty("Object"), ScriptHandleOf(a));
  EXPECT_FLOAT_EQ(list->GetFloatProperty("Get[3]"), 5);

  // The step leaves a at 0, b at -0.3 and the decal at 0, so three entries run out together. Late
  // goes from 5 to 4.5 and stays.
  Step(*owner, 0.5);
  EXPECT_EQ(list->Count(), 1);
  // The last entry has moved from index 3 to 0. Going through the list from the end keeps such
  // shifts from skipping an entry that is still to be visited.
  EXPECT_EQ(list->GetIntProperty("Get[0]"), ScriptHandleOf(late));
  EXPECT_FLOAT_EQ(list->GetFloatProperty("Delay"), 4.5f);
  // Queued from the last index down: the decal, then b, then a.
  const TPersistentObjectList& queue = space->DestroyList();
  ASSERT_EQ(queue.Count(), 3);
  EXPECT_EQ(queue[0], decal);
  EXPECT_EQ(queue[1], b);
  EXPECT_EQ(queue[2], a);
  Frame(0.01);
  EXPECT_EQ(Decals().Count(), 0);
  EXPECT_EQ(player->FindGameObjectByName("A"), nullptr);
  EXPECT_NE(player->FindGameObjectByName("Late"), nullptr);
}

TEST_F(DelayDestroyTest, KeysNameObjectsByHandleAndFreedObjectsLeaveTheList) {
  TXGameObject* owner = Knight(0, 0, "Owner");
  TXDelayDestroyListBehaviour* list = List(*owner);
  // Its handle is valid, so the refusal below depends on the class and not on a failed lookup.
  TXStateMachine machine;  // an object scripts name by handle, of another class
  list->SetIntProperty("Add", machine.ScriptId.Handle());
  list->SetIntProperty("Add", 7);
  EXPECT_EQ(list->Count(), 0) << "a handle of another class, or of nothing, adds nothing";
  TXGameObject* a = Knight(1, 1, "A");
  TXGameObject* b = Knight(2, 2, "B");
  list->SetIntProperty("Add", ScriptHandleOf(a));
  list->SetIntProperty("Add", ScriptHandleOf(b));
  list->SetIntProperty("Object[1]", machine.ScriptId.Handle());
  EXPECT_EQ(list->GetIntProperty("Object[1]"), ScriptHandleOf(b)) << "not replaced by another class";
  // Remove only takes the entry out; the object lives on, as the lookup by name shows.
  list->SetIntProperty("Remove", ScriptHandleOf(a));
  EXPECT_EQ(list->Count(), 1);
  EXPECT_NE(player->FindGameObjectByName("A"), nullptr);
  // The object is freed without telling the list, which has to drop the entry by itself.
  player->FreeGameObject(b);
  EXPECT_EQ(list->Count(), 0) << "b was freed elsewhere";
  EXPECT_EQ(list->GetIntProperty("Clean"), 0);
}

TEST_F(DelayDestroyTest, RecordsResolveByUniqueIdThenNamesAndChildrenThroughTheirRoot) {
  TXGameObject* root = Knight(1, 1, "Keep");
  TXGameObject* child = Knight(1, 2, "Gate");
  // Attaching makes the child part of another object's tree, so it is no longer a world object and
  // its record has to go through the root.
  child->AttachToParentKeepingPlace(root);
  ASSERT_FALSE(child->IsWorldObject());
  // World objects of a map have unique ids.
  space->GetOrAssignUniqueId(root);
  ASSERT_GT(root->UniqueId, 0);

  TXGameObjectRecord byId = TXGameObjectRecord::Of(*root);
  EXPECT_TRUE(byId.IsWorldObject);
  EXPECT_EQ(byId.Resolve(), root);
  // A unique id that names a game object wins over the names.
  TXGameObject* other = Knight(5, 5, "Other");
  // The id is needed so that both objects are valid targets when the id and the name in a record
  // disagree.
  space->GetOrAssignUniqueId(other);
  TXGameObjectRecord wrongNames = byId;
  wrongNames.CustomName = "Other";
  EXPECT_EQ(wrongNames.Resolve(), root);
  // An id that names nothing (or none) falls back to the names.
  TXGameObjectRecord byNames = byId;
  // No object here has this id, so the lookup goes on to the name, which matches "Other" without
  // regard to case.
  byNames.UniqueId = 9999;
  byNames.CustomName = "other";
  EXPECT_EQ(byNames.Resolve(), other);
  byNames.UniqueId = 0;
  EXPECT_EQ(byNames.Resolve(), other);

  // The child was given no id of its own in this test; the record keeps the root's name, and the
  // search starts from there.
  const TXGameObjectRecord childRecord = TXGameObjectRecord::Of(*child);
  EXPECT_FALSE(childRecord.IsWorldObject);
  EXPECT_EQ(childRecord.RootCustomName, "Keep");
  EXPECT_EQ(childRecord.Resolve(), child);
}

TEST_F(DelayDestroyTest, AnObjectOfAnotherClassIsWrittenAsKindMinusOneAndSkipped) {
  TXGameObject* owner = Knight(0, 0, "Owner");
  TXDelayDestroyListBehaviour* list = List(*owner);
  TXGameObject* a = Knight(1, 1, "A");
  TXDecal* decal = Decals().AddDecal();
  decal->Name = "Scorch";
  list->AddEntry(a)->Delay = 3;
  TXStateMachine machine;
  // Calling AddEntry directly accepts an object that the Add key refuses, which is how another
  // class gets into the list. It sits between two valid entries so that a misread would spoil the
  // one after it.
  list->AddEntry(&machine)->Delay = 4;
  list->AddEntry(decal)->Delay = 5;
  ASSERT_EQ(list->Count(), 3);

  TMemoryStream stream;
  {
    TBinaryWriter writer(stream);
    list->SaveItemData(writer);
  }
  TXDelayDestroyListBehaviour* copy = List(*Knight(9, 9, "Copy"));
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  copy->LoadItemData(reader);
  // The skipped entry still has its delay in the record. Were that left unread, the decal's entry
  // would begin at the wrong byte.
  EXPECT_EQ(stream.Remaining(), 0) << "the other class's delay was read too";
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->GetEntry(0)->Object.Get(), a);
  EXPECT_FLOAT_EQ(copy->GetEntry(0)->Delay, 3);
  // The decal moves from index 2 to 1, because the skipped entry leaves no gap.
  EXPECT_EQ(copy->GetEntry(1)->Object.Get(), decal);
  EXPECT_FLOAT_EQ(copy->GetEntry(1)->Delay, 5);

  // The tree leaves the other class out altogether.
  TTreeDoc doc(TreeText(*list));
  EXPECT_EQ(doc.Root()->FindPath("DestroyList")->ChildCount(), 2);

  // A count the record cannot hold is refused and the list stays.
  TMemoryStream bad;
  {
    TBinaryWriter writer(bad);
    // A temporary base behaviour writes the leading part of the record, so the fields written by
    // hand follow where the load expects them.
    TKRTBehaviour(nullptr).SaveItemData(writer);
    writer.WriteIntValue(0);
    writer.WriteBoolValue(false);
    // The record claims 500 entries but holds a single number after the count.
    writer.WriteIntValue(500);
    writer.WriteIntValue(-1);
  }
  bad.SetPosition(0);
  TBinaryReader badReader(bad);
  EXPECT_THROW(copy->LoadItemData(badReader), EReadError);
  EXPECT_EQ(copy->Count(), 2);
}

TEST_F(DelayDestroyTest, DestructionFreesTheListedObjectsOnlyWithCleanOnDestroy) {
  for (bool clean : {false, true}) {
    SCOPED_TRACE(clean);
    TXGameObject* owner = Knight(0, 0, "Owner");
    TXDelayDestroyListBehaviour* list = List(*owner);
    list->CleanOnDestroy = clean;
    TXGameObject* a = Knight(1, 1, "A");
    list->AddEntry(a);
    list->AddEntry(Decals().AddDecal());
    // The owner goes at once and takes its behaviour along, so list is dangling after this call.
    player->FreeGameObject(owner);
    EXPECT_EQ(player->FindGameObjectByName("A") != nullptr, !clean);
    EXPECT_EQ(Decals().Count(), clean ? 0 : 1);
    // In the first round A and the decal survive. Left in place, they would upset the next round's
    // lookup by name and its decal count.
    player->FreeAllGameObjects();
    Decals().ClearDecals();
  }
}

}  // namespace
}  // namespace engine::test
