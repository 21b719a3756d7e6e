// The game object's binary record: a write, read and write again gives the
// same bytes; the state-machine flag without a machine; removed decals;
// static children; custom children; unique ids of grouped objects; stored
// indices out of range; hostile records refused or tamed; and the player
// section's markers bringing a misread record back into step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/generalhelpers.h"
#include "core/exception.h"
#include "gameobject_fixture.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodproxyactor.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXChildPropertyMode;

// The record comes back as a std::string, so two records can be compared with ==, searched with
// find and changed in place. A string can hold zero bytes, so binary content does no harm.
std::string Bytes(TMemoryStream& stream) { return StreamText(stream); }

// Each call writes to a fresh stream, so offsets in the result count from the record's first byte.
// Writing can change the object: a grouped one gets its unique id on the way.
std::string Record(TXGameObject& object) {
  TMemoryStream stream;
  object.WriteToStream(&stream);
  return Bytes(stream);
}

// Where the fixed fields of a record without a state-machine record lie.
struct Offsets {
  // All are byte offsets from the start of the record.
  int64_t actorIndex, lodIndex, animationMode, smFlag, smInterval, uniqueId, position, delayTime, delayStateIndex;
};

// Walks the record from the front, because strings of varying length lie between the fixed fields
// and shift all that follows them. The steps hold only for a record with an empty state target and
// a state-machine flag of 0; with a machine's own record in between, the offsets after the flag
// would be off.
Offsets Locate(const std::string& record) {
  TMemoryStream s;
  LoadText(s, record);
  Offsets o{};
  for (int i = 0; i < 4; ++i) StreamReadString(&s);
  s.ReadValue<uint8_t>();
  s.ReadValue<double>();
  EXPECT_EQ(StreamReadString(&s), "");  // no state target
  s.Seek(12 + 4 + 1, TSeekOrigin::soCurrent);
  StreamReadString(&s);
  o.actorIndex = s.Position();
  o.lodIndex = o.actorIndex + 4;
  // The first 8 bytes are the actor index and the level just located. The sum is 32, so the
  // animation mode lies 32 bytes after the actor index.
  s.Seek(8 + 2 + 4 + 4 + 1 + 4 + 4 + 1 + 4, TSeekOrigin::soCurrent);
  o.animationMode = s.Position();
  s.ReadValue<uint8_t>();
  StreamReadString(&s);
  s.ReadValue<int32_t>();
  StreamReadString(&s);
  s.ReadValue<int32_t>();
  o.smFlag = s.Position();
  o.smInterval = o.smFlag + 1;
  // Steps over the flag, the interval and twelve more bytes, the first four of which are the
  // reserved number that a test below expects to be zero.
  s.Seek(1 + 4 + 12, TSeekOrigin::soCurrent);
  StreamReadString(&s);
  s.Seek(12, TSeekOrigin::soCurrent);
  o.uniqueId = s.Position();
  // From here to the delay fields there is no string, so plain sums do: the position is three
  // floats, and the delayed state's index lies 4 + 12 + 1 = 17 bytes after the delay time.
  o.position = o.uniqueId + 4;
  o.delayTime = o.position + 12;
  o.delayStateIndex = o.delayTime + 4 + 12 + 1;
  return o;
}

// Overwrites bytes in place, so the record keeps its length and the offsets stay good. The type of
// the value decides how many bytes change: a one-byte field needs Patch<uint8_t>, since a plain
// int would also overwrite the three bytes after it. There is no range check, so the caller must
// pass an offset with enough bytes behind it.
template <typename T>
void Patch(std::string& record, int64_t at, T value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}
// Copies the bytes out instead of casting a pointer, because the fields follow strings and single
// bytes and may lie at any alignment.
template <typename T>
T Peek(const std::string& record, int64_t at) {
  T value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

// Passes on the reader's own answer and lets its exceptions through. Bytes left over after the
// record go unnoticed here; a test that cares must hold the stream itself and compare position and
// size.
bool ReadInto(TXGameObject& object, const std::string& record) {
  TMemoryStream s;
  LoadText(s, record);
  return object.ReadFromStream(&s);
}

class GameObjectRecord : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    site = std::make_unique<FixtureSite>();
    // The site keeps the address of the player. The player is declared before the site, so it is
    // also destroyed after it.
    site->players = {&red};
  }
  void TearDown() override {
    // The site goes before the base class cleans up, the reverse of SetUp. Objects are locals of
    // the test bodies, so they are gone before the site is.
    site.reset();
    ScriptFolderTest::TearDown();
  }
  // A class on the tower actor with its frame animation enabled.
  TXProperties& TowerClass(const std::string& baseName) {
    // The definition is returned for further changes. These must come before Make, because an
    // object takes its settings from the class when it is set up.
    TXProperties& definition = site->AddClass("Men", baseName);
    FixtureSite::UseTower(definition);
    definition.FrameAnimationProperty()->Enabled = true;
    return definition;
  }
  std::unique_ptr<TXGameObject> Make(const std::string& baseName) { return MakeObject(*site, red, "Men", baseName); }

  FixturePlayer red{"Red"};
  std::unique_ptr<FixtureSite> site;
};

// Turns on as many optional parts of the record as one class can carry here, changes the object
// away from what its class gives, and compares the bytes of both writes.
TEST_F(GameObjectRecord, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  TXProperties& keep = TowerClass("Keep");
  TXStateMachineProperty* sm = keep.StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->StateMachineInterval = 300;
  sm->GetStateMachine()->AddScriptState("Idle", "");
  sm->GetStateMachine()->AddScriptState("Alarm", "");
  sm->GetStateMachine()->SetVarsCount(2);
  keep.MoveProperty()->Enabled = true;
  keep.CollisionMaskProperty()->Enabled = true;
  keep.CollisionMaskProperty()->Priority = 30;
  keep.CollisionMeshProperty()->Enabled = true;
  keep.MaterialProperty()->Enabled = true;
  keep.MaterialProperty()->SetMeshMaterialsCount(3);
  keep.ScaleProperty()->Enabled = true;
  // A random scale makes the two objects differ before the read: they are set up with keys 5 and
  // 77, so an equal scale afterwards has to come from the record.
  keep.ScaleProperty()->RandomScale = true;
  keep.ScaleProperty()->MaxScaleFactor = 3;
  TXProperties& guard = TowerClass("Guard");
  guard.MaterialProperty()->Enabled = true;
  guard.MaterialProperty()->SetMeshMaterialsCount(3);
  // Two children of one class that differ only in material. If the reader looked children up by
  // class name alone, both would take the same record.
  for (const char* material : {"Wood", "Snow"}) {
    TXChildProperty& child = FixtureSite::AddChild(keep, "Men", "Guard", achildRequered);
    child.DefaultMeshName = "m0";
    child.DefaultMaterialName = material;
  }

  SetupRandomGenerator().SetKey(5);
  auto written = Make("Keep");
  ASSERT_EQ(written->GetChildObjectCount(), 2);
  written->AuxPoint = {1, 2, 3};
  written->StatesTag = 9;
  written->CollidedTag = 4;
  written->StateMachineAccumulator = 0.25f;
  written->LastProgressTime = 9.5;
  written->SetMaterialName("Stone");
  written->GetStateMachine()->SelectStateByName("Alarm");
  written->GetStateMachine()->SetIntValueByIndex(1, 77);
  written->TrackPoint()->AddPoint({5, 0, 5});
  written->TrackPoint()->AddPoint({6, 0, 7});
  // The class gives the second child Snow. Stone can therefore reach the reader's child only
  // through the record.
  written->GetChildObject(1)->SetMaterialName("Stone");
  written->CollisionResponses[crgEnemySeparate] = {3, 12.5f, true, false};
  written->SetCustomName("Keep of the East");
  const std::string first = Record(*written);

  SetupRandomGenerator().SetKey(77);
  auto read = Make("Keep");
  ASSERT_TRUE(ReadInto(*read, first));
  // Equal bytes show that what is written is also read, but a field that the writer left out would
  // not show up here. The checks below look at the object itself for that reason.
  EXPECT_EQ(Record(*read), first);
  EXPECT_EQ(read->GetCustomName(), "Keep of the East");
  EXPECT_EQ(read->GetChildObject(0)->GetMaterialName(), "Wood");
  EXPECT_EQ(read->GetChildObject(1)->GetMaterialName(), "Stone") << "each child of a class takes its own record";
  EXPECT_EQ(read->Scale().X(), written->Scale().X());
  EXPECT_EQ(read->GetStateMachine()->GetCurrentStateName(), "Alarm");
  EXPECT_EQ(read->CollisionResponses[crgEnemySeparate].Response, 3);
}

TEST_F(GameObjectRecord, AnObjectWithoutAMachineWritesFlagAndIntervalZero) {
  TowerClass("Rock");
  auto rock = Make("Rock");
  const std::string record = Record(*rock);
  const Offsets at = Locate(record);
  EXPECT_EQ(Peek<uint8_t>(record, at.smFlag), 0);
  EXPECT_EQ(Peek<int32_t>(record, at.smInterval), 0);
  EXPECT_EQ(Peek<int32_t>(record, at.smInterval + 4), 0) << "reserved";
}

// An object without its own track point or collision interface stands on defaults shared with
// other objects. Reading a record that has both must not store their values there, yet must
// consume their bytes so that the later fields are read from the right place.
TEST_F(GameObjectRecord, AReaderOnTheSharedDefaultsLeavesThemAlone) {
  TXProperties& walker = TowerClass("Walker");
  walker.MoveProperty()->Enabled = true;
  walker.CollisionMaskProperty()->Enabled = true;
  walker.CollisionMaskProperty()->Priority = 55;
  auto written = Make("Walker");
  ASSERT_TRUE(written->HasOwnTrackPoint());
  ASSERT_TRUE(written->HasOwnCollisionInterface());
  written->TrackPoint()->AddPoint({1, 0, 1});
  const std::string record = Record(*written);

  auto read = Make("Walker");
  // Setting null drops the object's own part and puts it back on the shared default.
  read->SetOwnTrackPoint(nullptr);
  read->SetOwnCollisionInterface(nullptr);
  ASSERT_TRUE(ReadInto(*read, record));
  EXPECT_EQ(DefaultTrackPoint()->GetPointCount(), 0);
  EXPECT_EQ(DefaultCollisionInterface()->Priority, 0);
  // One point is three floats, 12 bytes. The reader did not keep it, so its own record is shorter
  // by just that much.
  EXPECT_EQ(Record(*read).size(), record.size() - 12) << "the same record without the point";
}

// A track point whose record carries one more field than the base's, as the
// movement layer's does.
class LongerTrackPoint : public TXTrackPoint {
 public:
  using TXTrackPoint::TXTrackPoint;
  // Overridden so that a track point made after the pattern of this one is of this class too and
  // reads as many bytes as this one writes.
  TXTrackPoint* CreateLike(TObject* owner) const override { return new LongerTrackPoint(owner); }
  // The extra field comes after the base's bytes, and ReadFromStream must keep the same order. A
  // base reader would stop four bytes early and shift every field that follows in the object's
  // record.
  void WriteToStream(TStream& stream) const override {
    TXTrackPoint::WriteToStream(stream);
    stream.WriteValue<int32_t>(Extra);
  }
  void ReadFromStream(TStream& stream) override {
    TXTrackPoint::ReadFromStream(stream);
    Extra = stream.ReadValue<int32_t>();
  }
  int32_t Extra = 0;
};

// The factory is installed after an object already stood on the default (a
// test, or anything at start-up, made one before the movement layer
// registered): the default, the objects on it and the records read aside are
// of the installed class from then on.
TEST_F(GameObjectRecord, TheDefaultTrackPointFollowsAFactoryInstalledAfterTheFirstObject) {
  // The factory is global, and a failed ASSERT leaves the test early, so a destructor puts it
  // back. Being declared first, it runs last, after the objects of the test are gone.
  struct Restore {
    ~Restore() { SetTrackPointFactory(nullptr); }
  } restore;
  // Clears the factory first, so the default met below is the plain one whatever ran before.
  SetTrackPointFactory(nullptr);
  TXProperties& walker = TowerClass("Walker");
  walker.MoveProperty()->Enabled = true;
  auto early = Make("Walker");
  early->SetOwnTrackPoint(nullptr);
  // Kept to be handed back after the switch, so the old default must outlive its replacement.
  TXTrackPoint* plain = early->TrackPoint();
  EXPECT_EQ(dynamic_cast<LongerTrackPoint*>(plain), nullptr);

  SetTrackPointFactory([](TObject* owner) -> TXTrackPoint* { return new LongerTrackPoint(owner); });
  EXPECT_NE(dynamic_cast<LongerTrackPoint*>(DefaultTrackPoint()), nullptr);
  EXPECT_EQ(early->TrackPoint(), DefaultTrackPoint()) << "the early object stands on the new default";
  EXPECT_FALSE(early->HasOwnTrackPoint());
  early->SetOwnTrackPoint(plain);
  EXPECT_FALSE(early->HasOwnTrackPoint()) << "a default, even one set aside, is never owned";

  auto written = Make("Walker");
  ASSERT_TRUE(written->HasOwnTrackPoint());
  auto* own = dynamic_cast<LongerTrackPoint*>(written->TrackPoint());
  ASSERT_NE(own, nullptr) << "an object's own track point is made like the default";
  own->Extra = 77;
  written->TrackPoint()->AddPoint({1, 0, 1});
  // This field is stored behind the track point. It arrives as 3 only if the reader consumed the
  // four bytes of Extra as well.
  written->CollisionResponses[crgEnemySeparate].Response = 3;
  const std::string record = Record(*written);

  // The early object reads the longer track point record aside and the
  // fields after it in step.
  TMemoryStream s;
  LoadText(s, record);
  ASSERT_TRUE(early->ReadFromStream(&s));
  // The reader has to stop exactly at the end of the record, neither short nor beyond.
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(early->CollisionResponses[crgEnemySeparate].Response, 3);
  // The record held 77 and one point. Zero and an empty list show that they were read into
  // something other than the shared default.
  EXPECT_EQ(static_cast<LongerTrackPoint*>(DefaultTrackPoint())->Extra, 0);
  EXPECT_EQ(DefaultTrackPoint()->GetPointCount(), 0);
  // The difference is 12 bytes and not 16, so the early object, which has no track point of its
  // own, still writes the four bytes of Extra.
  EXPECT_EQ(Record(*early).size(), record.size() - 12) << "the same record without the point";
}

TEST_F(GameObjectRecord, ARemovedDecalWritesNoneAndLeavesTheReadersDecal) {
  TXProperties& camp = TowerClass("Camp");
  camp.DecalProperty()->Enabled = true;
  camp.DecalProperty()->DefaultDecalName = "Rune";
  site->partition = true;
  auto written = Make("Camp");
  ASSERT_NE(written->Decal(), nullptr);
  const std::string withDecal = Record(*written);
  written->ReleaseDecal();
  const std::string without = Record(*written);
  // The length in front of the name is written in both cases, so only the four letters and the
  // decal's own data disappear.
  EXPECT_EQ(withDecal.size() - without.size(), 4u + 4u) << "the name \"Rune\" and the decal's 4 bytes";

  auto read = Make("Camp");
  // A value that differs from the 7 in the record with a decal. If the read replaced the reader's
  // decal, 42 would be lost.
  static_cast<FixtureDecal*>(read->Decal())->Value = 42;
  ASSERT_TRUE(ReadInto(*read, without));
  ASSERT_NE(read->Decal(), nullptr);
  EXPECT_EQ(static_cast<FixtureDecal*>(read->Decal())->Value, 42);
  EXPECT_EQ(read->Decal()->GetName(), "Rune");
  // A record with a decal gives a reader without one the decal.
  written.reset();
  // Now the reader has no decal, so the read must make one from the stored name before it can load
  // the decal's data.
  read->ReleaseDecal();
  ASSERT_TRUE(ReadInto(*read, withDecal));
  ASSERT_NE(read->Decal(), nullptr);
  EXPECT_EQ(static_cast<FixtureDecal*>(read->Decal())->Value, 7);
  // The object is destroyed before the count is checked, so the zero covers the decal made during
  // the read too.
  read.reset();
  EXPECT_EQ(site->liveDecals, 0);
}

// A static child has no record of its own, so the reader keeps the one its class gave it and must
// bring it to the parent's frame itself.
TEST_F(GameObjectRecord, StaticChildrenAreNotWrittenAndFollowTheParentsFrames) {
  TXAnimations& animations = *site->actors.rig.actor.Animations();
  TXAnimation* wave = animations.Add();
  wave->Name = "wave";
  wave->StartFrame = 0;
  wave->EndFrame = 3;
  TXProperties& gate = TowerClass("Gate");
  gate.FrameAnimationProperty()->DefaultFrameAnimationName = "wave";
  TXProperties& banner = TowerClass("Banner");
  banner.MainProperty()->StaticObject = true;
  banner.FrameAnimationProperty()->FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption::fasoAnimation;
  TowerClass("Sentry");
  FixtureSite::AddChild(gate, "Men", "Banner", achildRequered);
  FixtureSite::AddChild(gate, "Men", "Sentry", achildRequered);

  auto written = Make("Gate");
  ASSERT_EQ(written->GetChildObjectCount(), 2);
  ASSERT_EQ(written->GetEndFrame(), 3);
  written->SetCurrentFrame(2);
  const std::string record = Record(*written);
  // Strings lie in the record as plain characters, so a search of the bytes finds a class name.
  // The Sentry check proves that the search works at all.
  EXPECT_EQ(record.find("Banner"), std::string::npos);
  EXPECT_NE(record.find("Sentry"), std::string::npos);

  auto read = Make("Gate");
  TXGameObject* child = read->GetChildObject(0);
  ASSERT_EQ(child->GetBaseName(), "Banner");
  // A range with another start and length tells a share of the range from a copied frame number.
  // The parent at frame 2 of 0..3 gives 10 + 6 * 2 / 3 = 14; a plain copy would give 2.
  child->SetStartFrame(10);
  child->SetEndFrame(16);
  ASSERT_TRUE(ReadInto(*read, record));
  EXPECT_EQ(read->GetCurrentFrame(), 2);
  EXPECT_EQ(child->GetCurrentFrame(), 14) << "two thirds of 10..16";
  EXPECT_EQ(read->GetChildObjectCount(), 2);
}

TEST_F(GameObjectRecord, CustomChildrenAreRebuiltFromTheStoredNamesInOrder) {
  TowerClass("Tent");
  TowerClass("Pole");
  TowerClass("Rope");
  auto written = Make("Tent");
  written->CustomChildren = true;
  // Rope appears twice and the order is not alphabetical, so merging duplicates or sorting the
  // names would be noticed.
  for (const char* name : {"Rope", "Pole", "Rope"}) ASSERT_NE(written->AddNewChild(name, "Men"), nullptr);
  const std::string record = Record(*written);

  auto read = Make("Tent");
  // A child that the reader already has must go. If the stored ones were merely added, the list
  // would begin with an additional Pole.
  read->AddNewChild("Pole", "Men");
  ASSERT_TRUE(ReadInto(*read, record));
  std::string names;
  for (int32_t i = 0; i < read->GetChildObjectCount(); ++i) names += read->GetChildObject(i)->GetBaseName() + " ";
  EXPECT_EQ(names, "Rope Pole Rope ");
  // A stored class that no race holds stops the read with False.
  std::string unknown = record;
  const size_t pole = unknown.find("Pole");
  // The new name has the same length, so the length in front of it and everything behind it stay
  // valid. Only the lookup of the class can fail.
  unknown.replace(pole, 4, "Pale");
  EXPECT_FALSE(ReadInto(*read, unknown));
}

TEST_F(GameObjectRecord, AGroupedObjectGetsAUniqueIdBeforeItIsWritten) {
  TowerClass("Archer");
  auto archer = Make("Archer");
  TObject group;
  archer->Group = &group;
  // The counter is advanced before its value is used, so 11 gives the id 12. It happens during the
  // write, and both the object and the record hold the new id.
  site->uniqIdCounter = 11;
  const std::string record = Record(*archer);
  EXPECT_EQ(archer->UniqueId, 12);
  EXPECT_EQ(Peek<int32_t>(record, Locate(record).uniqueId), 12);
}

TEST_F(GameObjectRecord, StoredIndicesOutOfRangeSelectTheFirst) {
  TowerClass("Tower");
  auto written = Make("Tower");
  written->SetActorIndex(2);
  written->SetLODIndex(1);
  const std::string record = Record(*written);
  const Offsets at = Locate(record);
  // (stored actor index, stored level, actor index read, level read);
  // mesh 2 has two levels, the others one.
  const struct {
    int32_t actor, lod, actorRead, lodRead;
  } cases[] = {{2, 1, 2, 1}, {3, 0, 0, 0}, {-1, 0, 0, 0}, {2, 2, 2, 0}, {1, 1, 1, 0}, {2, -4, 2, 0}};
  // The level is judged against the mesh that was read: level 1 stays with mesh 2 but becomes 0
  // with mesh 1, which has a single level. An index such as 3 or -1 gives mesh 0, not the nearest
  // valid one.
  for (const auto& c : cases) {
    std::string patched = record;
    Patch(patched, at.actorIndex, c.actor);
    Patch(patched, at.lodIndex, c.lod);
    auto read = Make("Tower");
    ASSERT_TRUE(ReadInto(*read, patched));
    EXPECT_EQ(read->GetActorIndex(), c.actorRead) << c.actor << "," << c.lod;
    EXPECT_EQ(read->ProxyActor()->LODIndex, c.lodRead) << c.actor << "," << c.lod;
  }
}

TEST_F(GameObjectRecord, HostileRecordsAreRefusedOrTamed) {
  TXProperties& hut = TowerClass("Hut");
  // Without a machine the flag is 0, which the offsets from Locate depend on.
  hut.StateMachineProperty()->Enabled = false;
  auto written = Make("Hut");
  // With custom children and none added, the record ends with a child count of zero. That is why
  // the count can be patched in the last four bytes.
  written->CustomChildren = true;
  const std::string record = Record(*written);
  const Offsets at = Locate(record);
  const int64_t childCount = int64_t(record.size()) - 4;
  ASSERT_EQ(Peek<int32_t>(record, childCount), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

  // Refused with EReadError.
  for (auto [at, value] :
       {std::pair{at.position, nan}, std::pair{at.position + 8, inf}, std::pair{at.delayTime, nan}}) {
    std::string patched = record;
    Patch(patched, at, value);
    auto read = Make("Hut");
    EXPECT_THROW(ReadInto(*read, patched), EReadError) << at;
  }
  // Nothing follows the count, so the larger numbers announce children whose records are not
  // there.
  for (int32_t count : {-1, 1000, 1 << 30}) {
    std::string patched = record;
    Patch(patched, childCount, count);
    auto read = Make("Hut");
    EXPECT_THROW(ReadInto(*read, patched), EReadError) << count;
  }
  EXPECT_THROW(ReadInto(*Make("Hut"), record.substr(0, record.size() / 2)), EReadError);

  // Tamed: an animation mode outside the enumeration, unique ids outside
  // 1..32766, a delayed state the machine does not have.
  {
    std::string patched = record;
    Patch<uint8_t>(patched, at.animationMode, 99);
    auto read = Make("Hut");
    // Starts from another mode, so that aamNone must be the result of the read and not a leftover.
    read->SetAnimationMode(TActorAnimationMode::aamLoop);
    ASSERT_TRUE(ReadInto(*read, patched));
    EXPECT_EQ(read->GetAnimationMode(), TActorAnimationMode::aamNone);
  }
  site->partition = true;
  // The ids sit on both sides of each limit: 0 and 32767 are just outside, 1 and 32766 just
  // inside. The site counts how often an id is set, and the counter is cleared before each object
  // is made.
  for (auto [id, sets] : {std::pair{0, 0}, std::pair{-5, 0}, std::pair{32767, 0}, std::pair{40000, 0},
                          std::pair{32766, 1}, std::pair{1, 1}}) {
    std::string patched = record;
    Patch(patched, at.uniqueId, id);
    site->uniqueIdSets = 0;
    auto read = Make("Hut");
    ASSERT_TRUE(ReadInto(*read, patched));
    EXPECT_EQ(site->uniqueIdSets, sets) << id;
  }
  // The machine gets one added state. A delay with index 1 survives the read, while 0 and 3 leave
  // the reader without a delay. Each case has its own class name, because every pass adds a class.
  for (auto [index, delayed] : {std::pair{0, false}, std::pair{3, false}, std::pair{1, true}}) {
    TXProperties& guarded = TowerClass("Guarded" + std::to_string(index));
    guarded.StateMachineProperty()->Enabled = true;
    guarded.StateMachineProperty()->GetStateMachine()->AddScriptState("Only", "");
    auto writer = Make(guarded.MainProperty()->BaseName);
    writer->DelayTime = 2;
    writer->DelayStateIndex = index;
    std::string bytes = Record(*writer);
    auto read = Make(guarded.MainProperty()->BaseName);
    ASSERT_TRUE(ReadInto(*read, bytes));
    EXPECT_EQ(read->DelayTime > 0, delayed) << index;
  }
}

TEST_F(GameObjectRecord, ChildRecordsNestAtMostSixteenDeep) {
  TXProperties& doll = TowerClass("Doll");
  (void)doll;
  // Chains made past the children's own depth limit, as another program's
  // record could describe them: the reader makes no child below 16 levels
  // and stops there.
  for (auto [levels, refused] : {std::pair{16, false}, std::pair{17, true}, std::pair{40, true}}) {
    auto top = Make("Doll");
    TXGameObject* inner = top.get();
    for (int i = 0; i < levels; ++i) {
      inner->CustomChildren = true;
      // The chain is built by hand, one child in the other, because the usual ways of making
      // children would stop at the limit that the test has to exceed.
      auto* child = static_cast<TXGameObject*>(inner->CreateChild(&TXGameObject::NewObject));
      child->SetPlayer(&red);
      child->SetupFromProperties(site->races.FindRace("Men")->FindObjectItem("Doll")->GetProperties(), {0, 0, 0});
      inner = child;
    }
    const std::string record = Record(*top);
    auto read = Make("Doll");
    bool answer = false;
    // A refusal may come as False or as EReadError. In both cases the answer stays false, so the
    // test accepts either.
    try {
      answer = ReadInto(*read, record);
    } catch (const EReadError&) {
    }
    EXPECT_EQ(answer, !refused) << levels;
    // Measured even after a refusal, since the reader may have built part of the chain by then.
    // Following the first child is enough, as each level has only one.
    int32_t depth = 0;
    for (TXGameObject* o = read.get(); o->GetChildObjectCount() > 0; o = o->GetChildObject(0)) ++depth;
    EXPECT_LE(depth, MaxChildObjectDepth) << levels;
  }
}

TEST_F(GameObjectRecord, TheEndMarkerBringsAMisreadRecordBackIntoStep) {
  // A mill's record ends with its behaviour and effect counts, which a
  // well does not read.
  TXProperties& mill = TowerClass("Mill");
  mill.PFXProperty()->Enabled = true;
  mill.PFXProperty()->BehavioursStored = mill.PFXProperty()->EffectsStored = true;
  TowerClass("Well");
  // The player's section: for each object the begin marker, race, class
  // and position, the record, the end marker.
  TMemoryStream section;
  // The three floats stand for the position outside the object's record. They are skipped when
  // reading back, so their values do not matter.
  auto frame = [&](TXGameObject& object) {
    StreamWriteString(&section, "GameObjectBegin");
    StreamWriteString(&section, object.GetRaceName());
    StreamWriteString(&section, object.GetBaseName());
    for (float v : {1.0f, 2.0f, 3.0f}) section.WriteValue(v);
    object.WriteToStream(&section);
    StreamWriteString(&section, "GameObjectEnd");
  };
  auto mill1 = Make("Mill");
  auto well = Make("Well");
  well->AuxPoint = {8, 9, 10};
  frame(*mill1);
  frame(*well);

  section.SetPosition(0);
  // The first record is read into an object of another class: it reads
  // short, and the end marker restores the step.
  ASSERT_TRUE(StreamSeekMarker(&section, "GameObjectBegin"));
  // Finding the marker leaves the stream just behind it. Skipped are the length and letters of Men
  // and of Mill, then the position: 7 + 8 + 12 = 27 bytes.
  section.Seek(4 + 3 + 4 + 4 + 12, TSeekOrigin::soCurrent);
  auto wrong = Make("Well");
  ASSERT_TRUE(wrong->ReadFromStream(&section));
  // The mill's last counts are still unread, so the next string is not the marker. The search then
  // goes forward to it, and a second search finds the beginning of the next object.
  EXPECT_FALSE(StreamExpectString(&section, "GameObjectEnd", false));
  ASSERT_TRUE(StreamSeekMarker(&section, "GameObjectEnd"));
  ASSERT_TRUE(StreamSeekMarker(&section, "GameObjectBegin"));
  EXPECT_EQ(StreamReadString(&section), "Men");
  EXPECT_EQ(StreamReadString(&section), "Well");
  section.Seek(12, TSeekOrigin::soCurrent);
  auto read = Make("Well");
  ASSERT_TRUE(read->ReadFromStream(&section));
  EXPECT_EQ(read->AuxPoint.z, 10);
  EXPECT_TRUE(StreamExpectString(&section, "GameObjectEnd", true));
}

}  // namespace
}  // namespace engine
