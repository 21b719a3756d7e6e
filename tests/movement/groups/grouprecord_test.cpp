// A group's record: written and read back byte for byte with members in
// the space partition, the empty group, hand-made records of the earlier
// versions, the collision blocks, what reading does to members and times,
// members that no longer resolve, and damaged counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "../group_fixture.h"
#include "base/classes/classes.h"
#include "content/properties/collisionmask.h"
#include "movement/groups/group.h"
#include "objects/world/collisioninterface.h"
#include "script/statemachine.h"
#include "script/varstack.h"

namespace engine {
namespace {

using namespace engine::test;

// Copies the bytes out while the stream still lives, with an explicit size, because a record holds
// zero bytes that would end a plain C string early.
std::string RecordOf(TXGroup* group) {
  TMemoryStream stream;
  group->WriteToStream(stream, 0);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Reads the bytes into the group; the bytes left over.
int64_t ReadRecord(TXGroup* group, const std::string& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), int32_t(bytes.size()));
  // Writing leaves the position at the end, so the stream is rewound or the group would find
  // nothing to read. The result is what the reader left behind: 0 means the record was consumed
  // exactly.
  stream.SetPosition(0);
  group->ReadFromStream(stream, 0);
  return stream.Remaining();
}

// The four bytes as they lie in memory, used to patch or search for integer fields in a record.
// The length is passed because small values contain zero bytes.
std::string Int32Bytes(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The bytes after the version field of a record with no track positions and
// no actions: version 1's 54, version 2's 37, then 2, 8, 1 and 5.
constexpr size_t kTailAfterVersion = 54 + 37 + 2 + 8 + 1 + 5;
// The sizes by which the tail after the version field grows with each version, used to cut records
// short: a version 2 record keeps 54 + 37 = 91 bytes, a version 4 record 101 of the 107.
constexpr size_t kVersion1Fields = 54, kVersion2Fields = 37, kVersion3Fields = 2, kVersion4Fields = 8;

// Red's groups with a machine of three states; members are world objects
// of the space partition.
class GroupRecord : public GroupsOn<ScriptFolderTest> {
 protected:
  void SetUp() override {
    GroupsOn<ScriptFolderTest>::SetUp();
    // The players' machines share its states: it lives as long as they do.
    for (const char* name : {"Idle", "Gathered", "Later"}) machine.AddScriptState(name, "");
    red->SetGroupsStateMachine(&machine);
  }
  void TearDown() override {
    // The players go first, while the machine they point to is still there; it is a member of the
    // fixture and is destroyed after TearDown.
    players.ClearPlayers();
    GroupsOn<ScriptFolderTest>::TearDown();
  }
  // Makes a named object of red's in the space, so that a record can find it again by id or by
  // name. The own properties must be set before the main one can be enabled.
  TXGameObject* WorldMember(const std::string& name, float x) {
    auto* object = space.CreateChild<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Properties()->MainProperty()->Enabled = true;
    object->SetCustomName(name);
    object->Position().SetPoint(x, 0, 0);
    object->SetPlayer(red);
    red->AddGameObject(object);
    return object;
  }
  // A group of three world members in a built 2-column grid.
  TXFormationGroup* GroupOfThree() {
    TXFormationGroup* group = NewGroup();
    group->Name = "Guard";
    for (int i = 0; i < 3; ++i) {
      TXGameObject* m = WorldMember("M" + std::to_string(i), float(i));
      group->AddGameObject(m);
      // Kept in the order added, so made[i] is the member at index i and stands at x = i. Reading
      // a record moves members to another group, and the tests still reach them here.
      made.push_back(m);
    }
    // Three members in two columns give two rows with one slot empty. The slots are filled by the
    // rebuild, so it must come before anything looks at the grid or writes it.
    group->GameObjectsGrid().SetColumns(2);
    group->GameObjectsGrid().RebuildIfChanged();
    return group;
  }
  TXStateMachine machine;
  std::vector<TXGameObject*> made;
};

TEST_F(GroupRecord, AGroupWrittenAndReadBackWritesTheSameBytes) {
  TXFormationGroup* group = GroupOfThree();
  group->Priority = 3;
  group->Interval = 250;
  group->DeltaTime = 0.375f;
  group->TagControl = 8;
  group->SetMinX(0.75f);
  group->SetOffsetY(0.2f);
  group->Angle = 45;
  group->MovementMode = TXMovementMode::mmDoTrackListLoop;
  group->StateTargetPosition = {1, 2, 3};
  group->FormationPosition = {4, 0, 5};
  group->FormationDirection = {0, 0, -1};
  group->SetRandomOffset(false);
  group->StretchFactor = 0.5f;
  group->Tag = 11;
  group->TagFloat = 1.5f;
  group->TagString = "front";
  group->CollectingCount = 2;
  group->StateCollectingPointReached = "Gathered";
  group->StretchCols = 3;
  group->StretchPosition = {7, 0, 8};
  group->StretchArrowAngle = 30;
  // The track position takes over the stretch values set just above: the 3 columns come back from
  // GetTrackCols(0) in the copy.
  group->AddTrackPosition();
  group->AddAction()->SetValueByName("Kind", "Charge");
  group->SetCollectingIndex(2);
  group->AlignCount = 4;
  group->SetAlignIndex(3);
  group->SetFlagman(made[2]);
  group->UnitMinAlign = made[0];
  group->UnitMaxAlign = made[1];
  group->GameObjectsGrid().Static = true;
  group->StretchWallMode = true;
  group->DelayExecuteState("Later", 2.5f);
  group->SetPicked(true);
  const std::string bytes = RecordOf(group);
  // A copy of the slots taken now, since reading the record takes the members out of this group.
  const std::vector<TXGameObject*> slots = group->GameObjectsGrid().Slots();
  for (TXGameObject* m : made) EXPECT_GT(m->UniqueId, 0) << "members get ids when written";
  // The record already holds the mark and the pending delay. Both are undone here so that what the
  // copy shows later, including the single countdown at red, can come from reading alone.
  group->SetPicked(false);
  group->CancelDelayExecuteState();

  TXFormationGroup* copy = NewGroup();
  EXPECT_EQ(ReadRecord(copy, bytes), 0);
  // Writing the copy again compares the fields that have no check of their own below.
  EXPECT_EQ(RecordOf(copy), bytes);
  EXPECT_EQ(copy->Name, "Guard");
  ASSERT_EQ(copy->CountGameObjects(), 3);
  EXPECT_EQ(group->CountGameObjects(), 0) << "the members moved to the group read";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->GetGameObject(i), made[size_t(i)]);
  EXPECT_EQ(copy->GameObjectsGrid().Slots(), slots);
  EXPECT_EQ(copy->Flagman(), made[2]);
  EXPECT_EQ(copy->UnitMaxAlign, made[1]);
  EXPECT_TRUE(copy->Picked());
  EXPECT_FALSE(made[0]->Picked) << "reading sets the mark only";
  EXPECT_EQ(copy->GetAction(0)->GetValueByName("Kind"), "Charge");
  EXPECT_EQ(copy->GetTrackCols(0), 3);
  EXPECT_TRUE(copy->FormationChanged);
  EXPECT_EQ(red->GetGroupCountdownCount(), 1) << "the pending delay is registered at the player";
  EXPECT_FLOAT_EQ(copy->DirectDelayExecuteTime, 2.5f);
  EXPECT_EQ(copy->DirectDelayExecuteState, 2);
}

TEST_F(GroupRecord, AnEmptyGroupAndMembersByName) {
  TXFormationGroup* empty = NewGroup();
  const std::string bytes = RecordOf(empty);
  TXFormationGroup* copy = NewGroup();
  EXPECT_EQ(ReadRecord(copy, bytes), 0);
  EXPECT_EQ(copy->CountGameObjects(), 0);
  EXPECT_EQ(copy->GameObjectsGrid().GridRows(), 0);
  EXPECT_EQ(RecordOf(copy), bytes);

  // The switch must be off for both writing and reading, as the record then holds names where it
  // otherwise holds ids. It is put back before the ASSERT, which would leave the test on failure.
  GroupMembersByUniqueId() = false;
  TXFormationGroup* named = GroupOfThree();
  const std::string byName = RecordOf(named);
  TXFormationGroup* again = NewGroup();
  EXPECT_EQ(ReadRecord(again, byName), 0);
  GroupMembersByUniqueId() = true;
  ASSERT_EQ(again->CountGameObjects(), 3);
  EXPECT_EQ(again->GetGameObject(1)->GetCustomName(), "M1");
}

TEST_F(GroupRecord, EarlierVersionsReadWhatTheyHold) {
  TXFormationGroup* group = GroupOfThree();
  group->StretchCols = 5;
  group->CollectingCount = 3;
  group->SetVisible(false);
  group->DelayExecuteState("Later", 4);
  const std::string bytes = RecordOf(group);
  // Shown again and the delay cancelled after writing, so hidden members or a countdown seen below
  // come from the records read.
  group->SetVisible(true);
  group->CancelDelayExecuteState();
  ASSERT_GT(bytes.size(), kTailAfterVersion + 4);
  // Counted from the end: the last 107 bytes follow the 4-byte version field. This holds because
  // the group has no track positions and no actions, which would make the tail longer.
  const size_t version = bytes.size() - kTailAfterVersion - 4;
  const std::string head = bytes.substr(0, version);
  const std::string tail = bytes.substr(version + 4);

  struct Case {
    int32_t version;
    size_t fields;  // bytes of the tail a record of that version holds
  };
  const Case cases[] = {{0, 0},
                        {1, kVersion1Fields},
                        {2, kVersion1Fields + kVersion2Fields},
                        {4, kVersion1Fields + kVersion2Fields + kVersion3Fields + kVersion4Fields}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    std::string record = head + Int32Bytes(c.version) + tail.substr(0, c.fields);
    // A version 1 record goes on for 56 bytes after its 54, and the reader must pass over them to
    // end with 0 left. The filler must not show up either: the collecting count and align index
    // both come out as 1, although the head was written with a count of 3.
    if (c.version == 1) record += std::string(56, '\x7f');
    TXFormationGroup* copy = NewGroup();
    EXPECT_EQ(ReadRecord(copy, record), 0);
    EXPECT_EQ(copy->CountGameObjects(), 3);
    EXPECT_EQ(copy->StretchCols, c.version >= 1 ? 5 : 0);
    EXPECT_EQ(copy->Visible(), c.version == 0) << "the hidden flag comes with version 1";
    EXPECT_EQ(copy->CollectingCount, c.version == 1 ? 1 : 3);
    EXPECT_EQ(copy->AlignIndex(), c.version == 1 ? 1 : 0);
    EXPECT_EQ(red->GetGroupCountdownCount(), c.version >= 4 ? 1 : 0);
    // The countdown is registered at red, not at the copy, so without this the next case would
    // start with one already counted.
    red->CancelGroupCountdown(copy);
    // The members go back for the next case.
    copy->SetVisible(true);
  }
}

TEST_F(GroupRecord, ACollisionBlockFlagBringsTheInterfaceAndItsMask) {
  TXFormationGroup* group = GroupOfThree();
  std::string bytes = RecordOf(group);
  // The flag is the single byte just before the version field. The check that it is 0 also guards
  // the offset, should the layout change.
  const size_t flag = bytes.size() - kTailAfterVersion - 4 - 1;
  ASSERT_EQ(bytes[flag], '\0') << "written as 0";
  TXCollisionInterface blocks;
  blocks.Priority = 42;
  TXCollisionMask mask(2, 3);
  TMemoryStream stream;
  blocks.WriteToStream(stream);
  mask.SaveToStream(&stream);
  bytes[flag] = 1;
  // The interface comes first and its mask right after, both between the flag and the version
  // field. The mask is made as (2, 3) and reads back with width 3, so the second number is the
  // width.
  bytes.insert(flag + 1, std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())));
  TXFormationGroup* copy = NewGroup();
  EXPECT_EQ(ReadRecord(copy, bytes), 0);
  EXPECT_EQ(copy->CollisionInterface().Priority, 42);
  ASSERT_NE(copy->CollisionInterface().Mask, nullptr);
  EXPECT_EQ(copy->CollisionInterface().Mask->Width(), 3);
}

TEST_F(GroupRecord, HiddenGroupsHideTheirMembersAndMovementKeepsItsAge) {
  TXFormationGroup* group = GroupOfThree();
  group->SetVisible(false);
  host.now = 10;
  // Written at time 10, the last movement is 3 old. Read at time 100 it becomes 100 - 3 = 97: the
  // record keeps the age, not the moment.
  group->LastMovementTime = 7;
  const std::string bytes = RecordOf(group);
  // The members are visible again before reading, so their being hidden afterwards is the work of
  // the read.
  group->SetVisible(true);
  for (TXGameObject* m : made) ASSERT_TRUE(m->Visible());
  host.now = 100;
  TXFormationGroup* copy = NewGroup();
  EXPECT_EQ(ReadRecord(copy, bytes), 0);
  EXPECT_FALSE(copy->Visible());
  for (TXGameObject* m : made) EXPECT_FALSE(m->Visible());
  EXPECT_FLOAT_EQ(copy->LastMovementTime, 97);
}

TEST_F(GroupRecord, MembersThatNoLongerResolveLeaveTheirSlotsEmpty) {
  TXFormationGroup* group = GroupOfThree();
  group->SetFlagman(made[2]);
  group->UnitMinAlign = made[1];
  const std::string bytes = RecordOf(group);
  // The slots are noted before reading, which moves the members out of this grid.
  const int32_t row = SlotRow(group->GameObjectsGrid().FindObjectPosition(made[1]));
  const int32_t col = SlotCol(group->GameObjectsGrid().FindObjectPosition(made[1]));
  const int32_t third = group->GameObjectsGrid().FindObjectPosition(made[2]);
  // Done after writing, so the record still holds the old id, which now finds no object. The
  // flagman was written as index 2 but stands at index 1 of the two members left, so the reader
  // has to match by the recorded order.
  space.SetUniqueId(made[1], 0);
  TXFormationGroup* copy = NewGroup();
  EXPECT_EQ(ReadRecord(copy, bytes), 0);
  ASSERT_EQ(copy->CountGameObjects(), 2);
  EXPECT_EQ(copy->GameObjectsGrid().GetObject(row, col), nullptr) << "the lost member's slot stays empty";
  EXPECT_EQ(copy->GameObjectsGrid().FindObjectPosition(made[2]), third) << "the others keep theirs";
  EXPECT_EQ(copy->Flagman(), made[2]) << "not the member now at index 2";
  EXPECT_EQ(copy->UnitMinAlign, nullptr);
}

TEST_F(GroupRecord, CountsTheBytesLeftCannotHoldAreRefused) {
  TXFormationGroup* group = GroupOfThree();
  const std::string bytes = RecordOf(group);
  // The record opens with a 4-byte name length and the name, so for "Guard" the member count lies
  // at 4 + 5 = 9.
  const size_t members = 4 + group->Name.size();
  // Built columns and rows, after the member ids.
  const size_t grid = bytes.find(Int32Bytes(2) + Int32Bytes(2), members + 4 + 12);
  ASSERT_NE(grid, std::string::npos);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    int32_t next = 0;  // the field after, when not 0
  };
  // Each value asks for more than the bytes left could hold, or is negative. With 0x10000 columns
  // the two rows would need 131072 slots; in the last case the product of columns and rows no
  // longer fits in 32 bits.
  const Case cases[] = {{"members", members, 0x7fffffff},
                        {"negative members", members, -1},
                        {"grid columns", grid, 0x10000},
                        {"grid rows", grid + 4, 0x7fffffff},
                        {"grid columns and rows", grid, 0x7fffffff, 0x7fffffff}};
  for (const Case& c : cases) {
    std::string damaged = bytes;
    damaged.replace(c.at, 4, Int32Bytes(c.value));
    if (c.next) damaged.replace(c.at + 4, 4, Int32Bytes(c.next));
    TXFormationGroup* copy = NewGroup();
    EXPECT_THROW(ReadRecord(copy, damaged), EReadError) << c.what;
  }
}

}  // namespace
}  // namespace engine
