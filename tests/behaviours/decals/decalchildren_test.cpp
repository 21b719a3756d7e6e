// Decal children on a real decal manager and space partition: attaching,
// indexed keys, following the owner, freeing, records and tree nodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "behaviours/decals/decalchildren.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Drives a decal children behaviour through its script keys, its direct methods, its binary record
// and its tree node, and compares its list with the decals that live in the map's manager. Two
// kinds of decal run through the tests: those made by the manager and then listed, and those the
// behaviour makes from a template and tags with its owner. The list only refers to decals, so
// taking one out and freeing one are checked separately. Many checks count the manager's decals,
// which is why some tests clear the manager between rounds.
class DecalChildrenTest : public BehaviourProjectTest {
 protected:
  // The cast gives null when the created behaviour is of another class, so a caller can assert on
  // it.
  TXDecalChildrenBehaviour* Children(TXGameObject& owner) {
    return dynamic_cast<TXDecalChildrenBehaviour*>(CreateBehaviourByName(owner, "TXDecalChildrenBehaviour"));
  }
  // The manager makes the decal, so it exists before a behaviour lists it and has no owner in Tag.
  TXDecal* Named(const std::string& name) {
    TXDecal* decal = Decals().AddDecal();
    decal->Name = name;
    return decal;
  }
};

TEST_F(DecalChildrenTest, DecalsAreAttachedOnceAndAddressedByIndexedKeys) {
  TXGameObject* owner = Knight(1, 2, "Owner");
  TXDecalChildrenBehaviour* children = Children(*owner);
  ASSERT_NE(children, nullptr);
  TXDecal* a = Named("A");
  TXDecal* b = Named("B");

  children->SetIntProperty("Add", a->ScriptId.Handle());
  // The key in lower case reaches the same action, so this is a true second attempt to add the
  // decal.
  children->SetIntProperty("add", a->ScriptId.Handle());
  EXPECT_EQ(children->Count(), 1) << "a listed decal is not added again";
  // The owner's handle is valid but names a game object, while 12345 stands for a handle that
  // names nothing.
  children->SetIntProperty("Add", owner->ScriptId.Handle());
  children->SetIntProperty("Add", 12345);
  EXPECT_EQ(children->Count(), 1) << "a handle of another class or of nothing adds nothing";
  children->SetIntProperty("Add", b->ScriptId.Handle());

  // A decal made from a sample template is named by the manager's running
  // number until a name is given.
  children->SetStringProperty("AddNewDecal", "Rune");
  ASSERT_EQ(children->Count(), 3);
  TXDecal* rune = children->GetEntry(2)->Decal.Get();
  ASSERT_NE(rune, nullptr);
  EXPECT_FALSE(rune->Name.empty());
  EXPECT_TRUE(std::all_of(rune->Name.begin(), rune->Name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      << rune->Name;
  // The width comes from the template, as no key has set it.
  EXPECT_FLOAT_EQ(rune->Width(), 2.2f);
  EXPECT_EQ(rune->Parent(), space);
  // It belongs to the owner, which makes it again from its class: the
  // map's decal section leaves it out.
  EXPECT_EQ(rune->Tag, owner);
  EXPECT_EQ(a->Tag, nullptr);
  // The key renames the decal itself, not just its list entry.
  children->SetStringProperty("Name[2]", "Rune circle");
  EXPECT_EQ(rune->Name, "Rune circle");

  // The key writes the offset from the owner, and only that of the indexed entry.
  children->SetVectorProperty("Position[2]", 1, 0.5f, -1);
  EXPECT_EQ(children->GetEntry(2)->Offset.z, -1);
  EXPECT_EQ(children->GetEntry(0)->Offset.z, 0);

  // Getters: a bare name is entry 0; handles, never addresses.
  EXPECT_EQ(children->GetIntProperty("Get"), a->ScriptId.Handle());
  EXPECT_EQ(children->GetIntProperty("Decal[1]"), b->ScriptId.Handle());
  // Index 3 is one past the last of three entries and gives -1 instead of failing.
  EXPECT_EQ(children->GetIntProperty("Get[3]"), -1);
  EXPECT_EQ(children->GetIntProperty("GetCount"), 3);
  // For IndexOf the brackets hold a decal's handle, not a list position.
  EXPECT_EQ(children->GetIntProperty("IndexOf[" + std::to_string(rune->ScriptId.Handle()) + "]"), 2);
  EXPECT_EQ(children->GetIntProperty("IndexOf[" + std::to_string(owner->ScriptId.Handle()) + "]"), -1);
  std::string text;
  children->GetStringProperty("Name[1]", text);
  EXPECT_EQ(text, "B");
  float x = 0, y = 0, z = 0;
  children->GetVectorProperty("Position[2]", x, y, z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 0.5f, -1}));

  // Removal by name and by handle leaves the decals alive.
  const int32_t live = Decals().Count();
  // Names match without regard to case: "b" takes out the decal named "B".
  children->SetStringProperty("Remove", "b");
  children->SetIntProperty("Remove", a->ScriptId.Handle());
  EXPECT_EQ(children->Count(), 1);
  EXPECT_EQ(Decals().Count(), live);
  // With entries 0 and 1 gone, the rune has moved from index 2 to 0, so an index kept across a
  // removal would be stale.
  EXPECT_EQ(children->GetIntProperty("Get"), rune->ScriptId.Handle());
}

TEST_F(DecalChildrenTest, DecalsFollowTheOwnerEveryFrame) {
  TXGameObject* owner = Knight(1, 2, "Owner");
  TXDecalChildrenBehaviour* children = Children(*owner);
  children->AddDecalAt(Named("A"), {0.5f, 0.1f, -1});
  children->AddNewDecal("Rune", {0, 0, 2});
  for (const TVec3f& place : {TVec3f{1, 0, 2}, TVec3f{-3, 0.5f, 4}}) {
    owner->Position().SetPoint(place.x, place.y, place.z);
    // The argument advances the fixture's clock as well, so successive steps see rising times.
    owner->ProgressFrame({0.1, now += 0.1});  // the object's step in the partition's progress
    // Where the object stands after its step (it keeps to the ground).
    const TVector4f at = owner->Position().AsVector();
    EXPECT_FLOAT_EQ(at.x, place.x);
    for (int32_t i = 0; i < children->Count(); ++i) {
      const TXDecalChild& entry = *children->GetEntry(i);
      // The expected place is built from where the owner stands after its step, not from the
      // requested place, whose height the step may change. In the first round A belongs at x = 1 +
      // 0.5 = 1.5 and the rune at z = 2 + 2 = 4.
      const TVector4f p = entry.Decal.Get()->Position().AsVector();
      EXPECT_FLOAT_EQ(p.x, at.x + entry.Offset.x) << i;
      EXPECT_FLOAT_EQ(p.y, at.y + entry.Offset.y) << i;
      EXPECT_FLOAT_EQ(p.z, at.z + entry.Offset.z) << i;
    }
  }
}

TEST_F(DecalChildrenTest, ClearKeepsTheDecalsCleanFreesThem) {
  TXGameObject* owner = Knight(1, 2, "Owner");
  TXDecalChildrenBehaviour* children = Children(*owner);
  const int32_t before = Decals().Count();
  // Lists one decal of each kind, so Clear and Clean are tested both on a decal that was there
  // before and on one the behaviour made.
  auto fill = [&] {
    children->AddDecal(Named("A"));
    children->AddNewDecal("Rune", {0, 0, 0});
  };
  fill();
  children->SetStringProperty("Clear", "");
  EXPECT_EQ(children->Count(), 0);
  EXPECT_EQ(Decals().Count(), before + 2);
  // Let go, the decal it made is the map's.
  for (int32_t i = 0; i < Decals().Count(); ++i) EXPECT_EQ(Decals().GetDecal(i)->Tag, nullptr) << i;
  // Clear left both decals alive in the manager. They must go before the next round, which expects
  // a count of exactly zero.
  Decals().ClearDecals();

  fill();
  children->SetStringProperty("Clean", "");
  EXPECT_EQ(children->Count(), 0);
  EXPECT_EQ(Decals().Count(), 0);

  fill();
  std::string text = "x";
  // Reading the key performs the action too: the decals are freed and the text comes back empty.
  children->GetStringProperty("Clean", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Decals().Count(), 0);

  // One decal by index, one by handle.
  fill();
  TXDecal* a = children->GetEntry(0)->Decal.Get();
  // This key takes a list index, so 1 frees the rune and leaves A. The next key takes a handle
  // instead.
  children->SetIntProperty("DeleteAndDestroy", 1);
  EXPECT_EQ(Decals().Count(), 1);
  children->SetIntProperty("RemoveAndDestroy", a->ScriptId.Handle());
  EXPECT_EQ(Decals().Count(), 0);
  EXPECT_EQ(children->Count(), 0);
}

TEST_F(DecalChildrenTest, ADecalFreedElsewhereLeavesTheList) {
  TXGameObject* owner = Knight(1, 2, "Owner");
  TXDecalChildrenBehaviour* children = Children(*owner);
  TXDecal* a = Named("A");
  children->AddDecal(a);
  children->AddDecal(Named("B"));
  // Nothing tells the behaviour about this. Its list must drop the entry by itself, which moves B
  // from index 1 to 0.
  Decals().DeleteDecal(a);
  EXPECT_EQ(children->Count(), 1);
  EXPECT_EQ(children->IndexOfDecalName("B"), 0);
  Decals().ClearDecals();
  owner->ProgressFrame({0.1, now += 0.1});  // the step meets no freed decal
  EXPECT_EQ(children->Count(), 0);
}

TEST_F(DecalChildrenTest, DestructionFreesTheDecalsOnlyWithDoCleanOnDestroy) {
  // Each round needs an empty manager at its start, because the count is asserted to be exactly 2.
  for (bool clean : {true, false}) {
    SCOPED_TRACE(clean);
    TXGameObject* owner = Knight(1, 2, "Owner");
    TXDecalChildrenBehaviour* children = Children(*owner);
    children->SetBoolProperty("DoCleanOnDestroy", clean);
    children->AddDecal(Named("A"));
    children->AddNewDecal("Rune", {0, 0, 0});
    ASSERT_EQ(Decals().Count(), 2);
    // Freeing the owner destroys its behaviours, so children must not be used after this call.
    player->FreeAllGameObjects();
    EXPECT_EQ(Decals().Count(), clean ? 0 : 2);
    Decals().ClearDecals();
  }
}

TEST_F(DecalChildrenTest, RecordsKeepTheOffsetsTreesTheirXAndZ) {
  TXGameObject* owner = Knight(1, 2, "Owner");
  TXDecalChildrenBehaviour* children = Children(*owner);
  // With the flag off, destroying this behaviour leaves its decals alone, which the lists of copy
  // and fromTree also name.
  children->DoCleanOnDestroy = false;
  children->AddDecalAt(Named("A"), {1, 2, 3});
  children->AddDecalAt(Named("B"), {-1, -2, -3});

  // The record, read by a behaviour of another object: the decals by name,
  // all three offset coordinates.
  TXDecalChildrenBehaviour* copy = Children(*Knight(5, 5, "Copy"));
  {
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    children->SaveItemData(writer);
    // Writing left the position at the end of the record, so it has to go back before reading.
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    copy->LoadItemData(reader);
  }
  ASSERT_EQ(copy->Count(), 2);
  // The same pointer shows that loading found the living decal by its name and did not make a
  // second one.
  EXPECT_EQ(copy->GetEntry(1)->Decal.Get(), children->GetEntry(1)->Decal.Get());
  EXPECT_EQ(copy->GetEntry(1)->Offset.y, -2);

  // The tree: x and z; y keeps its value (0 for a new entry).
  TXDecalChildrenBehaviour* fromTree = Children(*Knight(6, 6, "Tree"));
  TTreeDoc doc(TreeText(*children));
  ASSERT_TRUE(fromTree->LoadFromParserStruct(doc.Root()));
  ASSERT_EQ(fromTree->Count(), 2);
  EXPECT_EQ(fromTree->GetEntry(0)->Offset.x, 1);
  EXPECT_EQ(fromTree->GetEntry(0)->Offset.y, 0);
  EXPECT_EQ(fromTree->GetEntry(0)->Offset.z, 3);

  // A node without "Clean" describes the whole list: the decals listed so
  // far are freed first.
  TTreeDoc empty("section.begin\n   Name = N\nsection.end\n");
  // Copy frees A and B here although children lists them too, so children's entries vanish along
  // with the decals.
  copy->LoadFromParserStruct(empty.Root());
  EXPECT_EQ(copy->Count(), 0);
  EXPECT_EQ(children->Count(), 0) << "the shared decals are gone";
}

TEST_F(DecalChildrenTest, ATreeNodeMakesAndSetsUpDecals) {
  TXGameObject* owner = Knight(2, 0, "Owner");
  // The decal has to exist before the node is loaded, since the second entry only looks one up.
  TXDecal* live = Named("Scorch");
  TTreeDoc doc(R"(section.begin
   Name = Marks
   DoCleanOnDestroy = False
   Decals : struct.begin
      [*] : struct.begin
         Lib = Rune
         Name = Circle
         PositionX = 1.5
         PositionZ = -0.5
         Width = 3
         TexRollAngle = 40
         TexOffsetEnable = True
      struct.end
      [*] : struct.begin
         Get = True
         New = False
         Name = scorch
      struct.end
      [*] : struct.begin
         Get = True
         New = False
         Name = Nowhere
      struct.end
   struct.end
section.end
)");
  TXDecalChildrenBehaviour* children =
      dynamic_cast<TXDecalChildrenBehaviour*>(CreateBehaviourByName(*owner, "TXDecalChildrenBehaviour", doc.Root()));
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children->Name(), "Marks");
  EXPECT_FALSE(children->DoCleanOnDestroy);
  // Three nodes give two entries: the first makes a decal from the template, the second finds the
  // living one whatever the case of its name, and the third finds nothing and adds no entry.
  ASSERT_EQ(children->Count(), 2);
  TXDecal* circle = children->GetEntry(0)->Decal.Get();
  EXPECT_EQ(circle->Name, "Circle");
  EXPECT_FLOAT_EQ(circle->Width(), 3);
  // The node sets only the width, so the height keeps the template's value.
  EXPECT_FLOAT_EQ(circle->Height(), 2.2f);
  EXPECT_FLOAT_EQ(circle->TexRollAngle(), 40);
  EXPECT_TRUE(circle->TexOffsetEnable);
  // The owner stands at x = 2 and the offset is 1.5, giving 3.5 without a frame having run.
  EXPECT_FLOAT_EQ(circle->Position().X(), 3.5f) << "placed at once";
  EXPECT_FLOAT_EQ(circle->Position().Z(), -0.5f);
  EXPECT_EQ(children->GetEntry(1)->Decal.Get(), live);
  EXPECT_EQ(live->Name, "scorch") << "the node's name is given to the decal";
}

TEST_F(DecalChildrenTest, ARecordWhoseCountExceedsItsBytesIsRefused) {
  TXDecalChildrenBehaviour* children = Children(*Knight(1, 1, "Owner"));
  children->AddDecal(Named("A"));
  TMemoryStream stream;
  {
    TBinaryWriter writer(stream);
    // A plain base behaviour writes the part of the record that comes before the list's own
    // fields, so the values written by hand below line up with what the load expects.
    TKRTBehaviour probe(nullptr);
    probe.SaveItemData(writer);
    writer.WriteIntValue(0);
    writer.WriteBoolValue(true);
    // The count claims a million entries while a single name follows, so the load has to notice
    // the shortage before it touches the list.
    writer.WriteIntValue(1000000);
    writer.WriteStrValue("A");
  }
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  EXPECT_THROW(children->LoadItemData(reader), EReadError);
  EXPECT_EQ(children->Count(), 1) << "the list as it was";
  // The refused load neither freed the listed decal nor made a new one.
  EXPECT_EQ(Decals().Count(), 1);
}

}  // namespace
}  // namespace engine::test
