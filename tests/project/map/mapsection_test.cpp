// The map section of map files: written, read and written again; sections
// of older track-node versions made by hand; merge reads; the state
// machine's storage switches; missing groups and damaged sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/tiles/seasons.h"
#include "core/exception.h"
#include "map_fixture.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/camera/camera.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/waterfields.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "script/varstack.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/water/water.h"

namespace engine {
namespace {

using test::MapProjectTest;

// Drives a map's section through memory streams and checks what each read leaves in the map. Tests
// fill a map, write it to a byte vector, change either the map or the bytes, and read the vector
// back. Where the current writer cannot produce the layout, a helper class builds the stream field
// by field instead. Several tests first plant values that differ from the stored ones, so a value
// that was read can be told from one that was left alone. Offsets into the bytes are computed from
// the section's fixed head, so a change to the head's layout has to be followed here.
std::vector<uint8_t> Bytes(TMemoryStream& stream) {
  const uint8_t* data = stream.Memory();
  return {data, data + stream.Size()};
}

// Adds to the project fixture a map with known contents, and a write and read that work on plain
// byte vectors, so tests can compare, patch or cut a section.
class MapSectionTest : public MapProjectTest {
 protected:
  // A 32 x 32 map with world cells, a track node, two water fields, an AI
  // region, a camera preset, a camera track, an information tree and the
  // map's states.
  void Fill() {
    // The size comes first: it gives the world its 64 x 64 cells, two per map cell each way, and
    // the loops below take their bounds from that.
    map->SetSize(32, 32, 2.0f, 4);
    TXWorld& world = map->World();
    for (int32_t r = 0; r < world.Height(); ++r)
      for (int32_t c = 0; c < world.Width(); ++c) world.Cell(r, c).State = (r * 7 + c) % 5;
    TXTrackNode* node = world.TrackNodes().GetActiveList()->NewNode();
    node->Name = "Ford";
    node->SetPosition({3, 0, -4});
    node->Layer = 1;
    node->Group = "River";
    TXTrackNode* bank = world.TrackNodes().GetActiveList()->NewNode();
    bank->SetPosition({6, 0, -4});
    // The link is expected in both directions after a load, so the second node needs no call of
    // its own.
    world.TrackNodes().GetActiveList()->Connect(node, bank);
    world.TrackNodes().GetActiveList()->Offset = 0.5f;
    TXWaterField* pond = map->WaterFields().Add();
    pond->SetRect(-4, -2, 2, 6);
    pond->OffsetY = 0.25f;
    pond->Name = "Pond";
    // The second field gets no name on purpose: it keeps the one made from its place in the list,
    // WaterField1, which the round trip checks.
    TXWaterField* moat = map->WaterFields().Add();
    moat->SetRect(10, 10, 12, 15);
    TXAIRegion* region = map->AIRegionManager().AIRegions().Add();
    region->Name = "Gate";
    region->SetBounds(-5, -6, 5, 7);
    region->Enabled = true;
    region->Interval = 250;
    region->OnInclude = "In";
    // The region has a state machine of its own, so this state does not count among the map's
    // states.
    region->StateMachine().AddScriptState("In");
    map->AIRegionManager().Enabled = true;
    map->GetCameraList()->AddCameraInfo("Overview");
    TXCameraTrack* track = map->CameraTrackList().AddTrack();
    track->Name = "Fly";
    track->AddPoint()->Target = {1, 2, 3};
    map->InfoStruct().WriteString("Quest", "Open");
    map->StateMachine().AddScriptState("Init");
    map->StateMachine().SetValueByName("Gold", "12");
    map->InitState = "Init";
    map->LoadFullState = "Full";
  }
  // Each call writes to a new stream, so two results can be compared byte by byte.
  std::vector<uint8_t> Write() {
    TMemoryStream stream;
    map->WriteToStream(stream);
    return Bytes(stream);
  }
  void Read(const std::vector<uint8_t>& bytes, bool merge) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, so without this step the read would start with no
    // bytes left.
    stream.Seek(0, TSeekOrigin::soBeginning);
    map->ReadFromStream(stream, merge);
  }
};

// The cell states a load takes in are what later writes keep the path
// blocks' flags by: clearing one block cell by cell frees it with its last
// blocked cell, and its flag follows each write after.
TEST_F(MapSectionTest, StatesWrittenAfterALoadKeepTheBlockFlags) {
  Fill();
  const std::vector<uint8_t> bytes = Write();
  // Clearing first means the states and flags checked below come from the load and not from the
  // filling.
  map->Clear();
  Read(bytes, false);
  TXWorld& world = map->World();
  // If the block were not occupied at the start, clearing its cells would prove nothing.
  ASSERT_TRUE(world.Block(1, 2).Occupied);
  // These bounds are block (1, 2) with 16 cells a side: rows 16 to 31 and columns 32 to 47.
  for (int32_t r = 16; r < 32; ++r)
    for (int32_t c = 32; c < 48; ++c) {
      world.SetCellState(r, c, 0);
      // After each cell the stored flag is compared with a fresh query of the block, so the first
      // write that lets them drift apart is reported with its cell.
      ASSERT_EQ(world.Block(1, 2).Occupied, world.IsBlockOccupied(1, 2)) << r << ", " << c;
    }
  EXPECT_FALSE(world.Block(1, 2).Occupied);
  EXPECT_TRUE(world.Block(1, 1).Occupied);
  // The states change one cell in the emptied block, 20 / 16 = 1 and 40 / 16 = 2, so the flag
  // depends on that cell alone. It must go on and off twice: 3 and 7 block, 1 and -2 do not.
  for (const auto& [state, occupied] : {std::pair{1, false}, {3, true}, {1, false}, {7, true}, {-2, false}}) {
    world.SetCellState(20, 40, state);
    EXPECT_EQ(world.Block(1, 2).Occupied, occupied) << state;
  }
}

// The cell states follow the section's head row by row, each as four
// little-endian bytes.
TEST_F(MapSectionTest, TheCellStatesFollowTheHeadRowByRowLittleEndian) {
  Fill();
  TXWorld& world = map->World();
  // The cells are the grid's first and last, the end of row 0 and the start of row 1, so swapped
  // rows and columns or a wrong row length would show. The value -2 is 0xFFFFFFFE, stored as FE FF
  // FF FF.
  const struct {
    int32_t row, col, state;
    uint8_t bytes[4];
  } cases[] = {
      {0, 0, 0x04030201, {1, 2, 3, 4}},
      {0, 63, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {1, 0, 0x7F00FF80, {0x80, 0xFF, 0x00, 0x7F}},
      {63, 63, 3, {3, 0, 0, 0}},
  };
  for (const auto& c : cases) world.Cell(c.row, c.col).State = c.state;
  const std::vector<uint8_t> bytes = Write();
  // The marker (length and text), width, height, resolution, partition step.
  const size_t first = 4 + std::strlen("TerrainMapBegin") + 4 + 4 + 1 + 4;
  for (const auto& c : cases) {
    // A row holds 64 cells of 4 bytes and the head takes 19 + 4 + 4 + 1 + 4 = 32 bytes. Cell (1,
    // 0) thus starts at 32 + 64 * 4 = 288.
    const size_t at = first + (size_t(c.row) * 64 + size_t(c.col)) * 4;
    // This stops the test before the slice below could run past the end of the vector.
    ASSERT_LE(at + 4, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at) + 4),
              std::vector<uint8_t>(c.bytes, c.bytes + 4))
        << c.row << ", " << c.col;
  }
}

TEST_F(MapSectionTest, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  Fill();
  const std::vector<uint8_t> first = Write();
  map->Clear();
  // The information tree is emptied by its own call, so the entry found after the read must come
  // from the bytes.
  map->InfoStruct().Clear();
  ASSERT_EQ(map->WaterFields().Count(), 0);

  Read(first, false);
  EXPECT_EQ(map->Width(), 32);
  EXPECT_EQ(map->Height(), 32);
  EXPECT_EQ(terrain->Width(), 32);
  EXPECT_EQ(map->World().Width(), 64);
  // The filling rule gives (21 + 5) % 5 = 1 here and (441 + 62) % 5 = 3 in the next check.
  EXPECT_EQ(map->World().Cell(3, 5).State, (3 * 7 + 5) % 5);
  EXPECT_EQ(map->World().Cell(63, 62).State, (63 * 7 + 62) % 5);
  EXPECT_TRUE(map->World().PathResetPending);
  const TXTrackNode* node = map->World().TrackNodes().GetActiveList()->GetNode(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Name, "Ford");
  EXPECT_EQ(node->Position.z, -4);
  EXPECT_EQ(node->Group, "River");
  const TXTrackNodeList* nodes = map->World().TrackNodes().GetActiveList();
  EXPECT_FLOAT_EQ(nodes->Offset, 0.5f);
  ASSERT_EQ(nodes->Count(), 2);
  // Neighbours are compared as pointers: the load must link the new nodes with each other, in both
  // directions, and not just keep their names.
  EXPECT_EQ(node->GetNeighbour(0), nodes->GetNode(1));
  EXPECT_EQ(nodes->GetNode(1)->GetNeighbour(0), node);
  ASSERT_EQ(map->WaterFields().Count(), 2);
  EXPECT_EQ(map->WaterFields().GetFieldAt(0)->Name, "Pond");
  EXPECT_EQ(map->WaterFields().GetFieldAt(1)->Name, "WaterField1");
  ASSERT_EQ(map->AIRegionManager().AIRegions().Count(), 1);
  EXPECT_EQ(map->AIRegionManager().AIRegions().GetRegionAt(0)->Name, "Gate");
  EXPECT_EQ(map->AIRegionManager().AIRegions().GetRegionAt(0)->MaxY(), 7);
  EXPECT_TRUE(map->AIRegionManager().Enabled);
  EXPECT_EQ(map->GetCameraList()->IndexOfName("Overview"), 0);
  ASSERT_EQ(map->CameraTrackList().TrackCount(), 1);
  EXPECT_EQ(map->CameraTrackList().TrackAt(0)->PointAt(0)->Target.y, 2);
  EXPECT_EQ(map->InfoStruct().ReadString("Quest", ""), "Open");
  EXPECT_EQ(map->InitState, "Init");
  EXPECT_EQ(map->LoadFullState, "Full");
  EXPECT_EQ(map->StateMachine().GetValueByName("Gold"), "12");

  // The byte comparison also covers stored values that have no check of their own above.
  EXPECT_EQ(Write(), first);
}

TEST_F(MapSectionTest, TheStoredStepIsIgnored) {
  map->SetSize(8, 8, 2.0f, 4);
  std::vector<uint8_t> bytes = Write();
  // The step follows the two sizes and the resolution byte.
  const size_t at = 4 + std::strlen("TerrainMapBegin") + 4 + 4 + 1;
  const float step = 7.5f;
  // The step lies at offset 19 + 4 + 4 + 1 = 28. Only its four bytes change, so the rest of the
  // section stays valid.
  std::memcpy(&bytes[at], &step, 4);
  Read(bytes, false);
  // Both the map and its space partition must keep the 2 set before the read, not the 7.5 from the
  // bytes.
  EXPECT_EQ(map->SpacePartitionStep(), 2.0f);
  EXPECT_EQ(partition->StepX(), 2.0f);
}

// A map section made by hand for a track-node version: a 4 x 4 map of
// world cells 7, one track node "Ford", the information tree, a region
// "Gate", the state names and one water field "Lake".
class HandMadeSection {
 public:
  // Writes the fields in the order the reader takes them, so any change of order or width here
  // shifts everything after it. The version selects the track-node layout and which state names
  // are stored; without modules the whole modules group is left out.
  explicit HandMadeSection(int32_t version, bool modules = true) {
    TMemoryStream& s = stream;
    StreamWriteString(&s, "TerrainMapBegin");
    s.WriteValue<int32_t>(4);
    s.WriteValue<int32_t>(4);
    s.WriteValue<uint8_t>(4);
    s.WriteValue<float>(2.0f);
    // A 4 x 4 map has 8 x 8 world cells, hence 64 states.
    for (int i = 0; i < 64; ++i) s.WriteValue<int32_t>(7);
    s.WriteValue<int32_t>(version);
    // One node list with a single node. Its last field names a neighbour that is not in the list,
    // so the reader meets a name it cannot resolve.
    auto list = [&] {
      s.WriteValue<float>(0);
      s.WriteValue<int32_t>(1);
      Zeros(16);
      StreamWriteString(&s, "Ford");
      for (float v : {1.0f, 0.0f, 2.0f}) s.WriteValue<float>(v);
      s.WriteValue<int32_t>(0);
      s.WriteValue<int32_t>(1);
      StreamWriteString(&s, "");
      Zeros(12);
      StreamWriteString(&s, "Neighbour");
    };
    // Version 0 stores no node at all, and version 1 stores its list directly. From version 2 on a
    // number stands before the list and another after it, and version 3 adds four more bytes.
    if (version == 0) {
      Zeros(8);
    } else if (version == 1) {
      list();
      Zeros(8);
    } else {
      s.WriteValue<int32_t>(1);
      list();
      s.WriteValue<int32_t>(0);
      if (version >= 3) Zeros(4);
    }
    // A temporary terrain of the same size writes its own part, so the terrain's layout is not
    // repeated here. The cameras, season, decals, triggers and regions below are made the same
    // way.
    TXTerrain sized;
    sized.SetSize(4, 4);
    sized.SaveToStream(s);

    StreamWriteString(&s, "MergeCameraBegin");
    TXCameraList cameras;
    cameras.SaveToStream(s);
    cameras.Camera()->SaveToStream(s);
    StreamWriteString(&s, "MergeCameraEnd");
    const TXSeasonSet season;
    season.WriteToStream(&s);
    TXDecalManager decals;
    decals.SaveToStream(&s);
    s.WriteValue<int32_t>(-1);  // no water type

    if (modules) {
      StreamWriteString(&s, "MergeModulesBegin");
      TKRTParserStruct info;
      info.WriteString("Quest", "Open");
      // From version 3 on, two bytes stand before the information tree; older versions start with
      // the tree itself.
      if (version >= 3) {
        s.WriteValue<uint8_t>(1);
        s.WriteValue<uint8_t>(1);
      }
      info.WriteBinary(s);
      TXTriggerManager triggers;
      triggers.WriteToStream(s);
      TXAIRegionManager regions;
      regions.AIRegions().Add()->Name = "Gate";
      regions.WriteToStream(s);
      TXCameraTrackList tracks;
      tracks.SaveToStream(s);
      TXStateMachine machine;
      machine.AddScriptState("Init");
      // Before version 3 only the initial state's name is stored. Version 3 puts three bytes
      // before the names and adds the save and load states, and version 4 adds the full-load
      // state.
      if (version < 3) {
        StreamWriteString(&s, "Init");
      } else {
        for (uint8_t flag : {1, 1, 1}) s.WriteValue<uint8_t>(flag);
        for (const char* name : {"Init", "Save", "Load"}) StreamWriteString(&s, name);
        if (version >= 4) StreamWriteString(&s, "Full");
      }
      machine.WriteToStream(s);
      StreamWriteString(&s, "MergeModulesEnd");
    }
    s.WriteValue<int32_t>(0);
    s.WriteValue<int32_t>(-1);
    s.WriteValue<int32_t>(-1);
    s.WriteValue<int32_t>(1);
    // This is the number of water fields; the name and the five floats after it are the single
    // record.
    s.WriteValue<int32_t>(1);
    StreamWriteString(&s, "Lake");
    for (float v : {2.0f, 3.0f, 0.5f, -1.0f, 1.0f}) s.WriteValue<float>(v);
    StreamWriteString(&s, "TerrainMapEnd");
    // The section is handed over rewound, so a test can pass the stream straight to the reader.
    s.Seek(0, TSeekOrigin::soBeginning);
  }
  void Zeros(int n) {
    for (int i = 0; i < n; ++i) stream.WriteValue<uint8_t>(0);
  }
  // The stream is public because tests read from it directly and check its position afterwards. It
  // lives only as long as this object.
  TMemoryStream stream;
};

TEST_F(MapSectionTest, OlderTrackNodeVersionsAreReadByTheirRules) {
  struct Case {
    int32_t version;
    bool node;                       // the track node was stored
    const char *save, *load, *full;  // the names after reading
  };
  // The expected names follow the layouts: versions 0 to 2 carry neither save nor load name,
  // version 3 carries both, and version 4 carries the full-load name too.
  const Case cases[] = {
      {0, false, "OldSave", "OldLoad", "OldFull"}, {1, true, "OldSave", "OldLoad", "OldFull"},
      {2, true, "OldSave", "OldLoad", "OldFull"},  {3, true, "Save", "Load", "OldFull"},
      {4, true, "Save", "Load", "Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    map->Clear();
    // The old names are set after the clearing, so a name the version does not store must still be
    // there after the read.
    map->SaveState = "OldSave";
    map->LoadState = "OldLoad";
    map->LoadFullState = "OldFull";
    HandMadeSection section(c.version);
    map->ReadFromStream(section.stream, false);
    EXPECT_EQ(section.stream.Position(), section.stream.Size()) << "read to the end marker";
    EXPECT_EQ(map->Width(), 4);
    // Cell (7, 7) is the last of the 64, so a wrong count or row length would show here.
    EXPECT_EQ(map->World().Cell(7, 7).State, 7);
    // The first list must exist for version 0 as well, where it is empty.
    const TXTrackNodeList* list = map->World().TrackNodes().GetList(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), c.node ? 1 : 0);
    if (c.node) {
      EXPECT_EQ(list->GetNode(0)->Name, "Ford");
      EXPECT_EQ(list->GetNode(0)->NeighbourNames, std::vector<std::string>{"Neighbour"}) << "kept, naming no node";
      EXPECT_EQ(list->GetNode(0)->GetNeighbour(0), nullptr);
    }
    EXPECT_EQ(map->InfoStruct().ReadString("Quest", ""), "Open");
    ASSERT_EQ(map->AIRegionManager().AIRegions().Count(), 1);
    EXPECT_EQ(map->AIRegionManager().AIRegions().GetRegionAt(0)->Name, "Gate");
    EXPECT_EQ(map->InitState, "Init");
    EXPECT_EQ(map->SaveState, c.save);
    EXPECT_EQ(map->LoadState, c.load);
    EXPECT_EQ(map->LoadFullState, c.full);
    EXPECT_EQ(map->StateMachine().GetStateCount(), 1);
    ASSERT_EQ(map->WaterFields().Count(), 1);
    EXPECT_EQ(map->WaterFields().GetFieldAt(0)->Name, "Lake");
  }
}

TEST_F(MapSectionTest, AMissingModulesGroupIsSkipped) {
  map->InitState = "Before";
  {
    // Here the group is absent altogether: the water fields' part follows the camera, season,
    // decal and water type parts directly.
    HandMadeSection section(4, false);
    map->ReadFromStream(section.stream, false);
    EXPECT_EQ(map->InitState, "Before");
    EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 0);
    ASSERT_EQ(map->WaterFields().Count(), 1) << "what follows the group is read";
    EXPECT_EQ(map->WaterFields().GetFieldAt(0)->Name, "Lake");
  }
  // A group whose begin marker is damaged is passed over to its end.
  HandMadeSection section(4);
  std::vector<uint8_t> bytes = Bytes(section.stream);
  const std::string marker = "MergeModulesBegin";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  // Index 5 is the M of Modules. The marker's length stays 17, so only its text no longer matches.
  at[5] = 'X';
  // The first read left a Lake behind. With the list emptied, the field counted below must come
  // from the second read.
  map->WaterFields().Clear();
  Read(bytes, false);
  EXPECT_EQ(map->InitState, "Before");
  EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 0);
  ASSERT_EQ(map->WaterFields().Count(), 1);
  EXPECT_EQ(map->WaterFields().GetFieldAt(0)->Name, "Lake");

  // Without its begin marker nothing of the section is read.
  TMemoryStream empty;
  StreamWriteString(&empty, "SomethingElse");
  empty.Seek(0, TSeekOrigin::soBeginning);
  map->ReadFromStream(empty, false);
  // The one field is still the Lake of the read before, so the unknown marker cleared nothing
  // either.
  EXPECT_EQ(map->WaterFields().Count(), 1);
}

TEST_F(MapSectionTest, AMergeReadKeepsTheGroundAndTakesTheRest) {
  Fill();
  map->WaterManager().Collection().AddItem()->Name = "Clear";
  map->WaterManager().Collection().AddItem()->Name = "Murky";
  // The bytes carry index 0 and the map later switches to 1, so the check can tell a kept water
  // type from one that was read.
  map->WaterManager().SetCurrentWaterIndex(0);
  const std::vector<uint8_t> bytes = Write();

  // The current map: other ground and water type, other world cells and
  // contents.
  TXTerrainCliffCell cliff = terrain->TerrainData()->GetCliffCell(3, 3);
  // The filled map's level is 0 here, so a 2 after the merge means the terrain in the bytes was
  // not taken.
  cliff.Levels = {2, 2, 2, 2};
  terrain->TerrainData()->SetCliffCell(3, 3, cliff);
  map->WaterManager().SetCurrentWaterIndex(1);
  map->World().Cell(0, 0).State = 99;
  // Fields and regions are emptied, so their counts after the merge can only come from the bytes.
  map->WaterFields().Clear();
  map->AIRegionManager().AIRegions().Clear();
  map->InitState = "Other";

  Read(bytes, true);
  EXPECT_EQ(terrain->TerrainData()->GetCliffCell(3, 3).Levels[0], 2) << "the terrain stays";
  EXPECT_EQ(map->WaterManager().GetCurrentWaterIndex(), 1) << "the water type stays";
  EXPECT_EQ(map->Width(), 32);
  EXPECT_EQ(map->World().Cell(0, 0).State, 0) << "the cells are taken";
  EXPECT_EQ(map->WaterFields().Count(), 2);
  EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 1);
  EXPECT_EQ(map->InitState, "Init");
  // The track Fly was still in the map before the read, so a count of one shows that tracks are
  // replaced and not added to.
  EXPECT_EQ(map->CameraTrackList().TrackCount(), 1);

  // A plain read takes the ground too.
  Read(bytes, false);
  EXPECT_EQ(terrain->TerrainData()->GetCliffCell(3, 3).Levels[0], 0);
  EXPECT_EQ(map->WaterManager().GetCurrentWaterIndex(), 0);
}

TEST_F(MapSectionTest, TheStorageSwitchesOfTheStateMachine) {
  Fill();
  // Only the variables are stored: reading keeps the states and replaces
  // the variables.
  map->StateMachineStore = false;
  map->StackStore = true;
  const std::vector<uint8_t> stackOnly = Write();
  // All these changes come after the write. The state and the initial name must survive the read,
  // while both variables must go back to what was stored.
  map->StateMachine().AddScriptState("Later");
  map->StateMachine().SetValueByName("Gold", "40");
  map->StateMachine().SetValueByName("Extra", "1");
  map->InitState = "Changed";
  Read(stackOnly, false);
  EXPECT_EQ(map->StateMachine().GetStateCount(), 2) << "the states stay";
  EXPECT_EQ(map->StateMachine().GetValueByName("Gold"), "12");
  EXPECT_FALSE(map->StateMachine().ValueExists("Extra"));
  // The initial state's name goes with the states and not with the variables, so it stays too.
  EXPECT_EQ(map->InitState, "Changed");

  // Nothing stored, reset set: reading empties the machine and its names.
  map->StackStore = false;
  // The states' own storage is still off from above, so now neither states nor variables are in
  // the bytes.
  map->StateMachineReset = true;
  const std::vector<uint8_t> nothing = Write();
  Read(nothing, false);
  EXPECT_EQ(map->StateMachine().GetStateCount(), 0);
  EXPECT_EQ(map->InitState, "");

  // Without the information tree stored, its reset switch empties it.
  map->InfoStruct().WriteString("Quest", "Open");
  // The entry is written again just before, so the empty result below must come from the reset.
  map->InfoStructStore = false;
  map->InfoStructReset = true;
  const std::vector<uint8_t> noInfo = Write();
  Read(noInfo, false);
  EXPECT_EQ(map->InfoStruct().ReadString("Quest", ""), "");
}

TEST_F(MapSectionTest, SizesAndCountsFromTheFileAreBoundedBeforeAnythingChanges) {
  Fill();
  const std::vector<uint8_t> good = Write();
  const size_t sizeAt = 4 + std::strlen("TerrainMapBegin");
  // Returns a copy of the good section with four bytes replaced, so each case has exactly one
  // wrong number.
  auto withInt = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cut falls at 19 + 9 + 100 = 128 bytes. The head ends at 32, so 96 bytes are left, which is
  // 24 of the 4096 cells.
  std::vector<uint8_t> cut(good.begin(), good.begin() + int64_t(sizeAt + 9 + 100));
  // A width of 4000 would need 8000 x 64 world cells, or 2,048,000 bytes, far more than the states
  // of this 32 x 32 map take.
  const Case cases[] = {
      {"width above the terrain's limit", withInt(sizeAt, TXTerrainData::MaxSize + 1)},
      {"negative height", withInt(sizeAt + 4, -3)},
      {"cells beyond the bytes left", withInt(sizeAt, 4000)},
      {"a section cut inside the cells", cut},
  };
  // The map is not filled again between the cases, so a change made by one refused section would
  // also show in those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Read(c.bytes, false), EReadError);
    EXPECT_EQ(map->Width(), 32) << "nothing was resized";
    EXPECT_EQ(map->World().Width(), 64);
    EXPECT_EQ(map->WaterFields().Count(), 2) << "nothing was cleared";
    EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 1);
  }

  // The counts of water fields and regions are bounded by the bytes left.
  TMemoryStream fields;
  // The count claims 1000 records, but only the 8 bytes of one short name follow.
  fields.WriteValue<int32_t>(1000);
  StreamWriteString(&fields, "Only");
  fields.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(map->WaterFields().ReadFromStream(fields), EReadError);
  EXPECT_EQ(map->WaterFields().Count(), 2);
  TMemoryStream regions;
  regions.WriteValue<uint8_t>(1);
  // The largest positive count stands at the very end of the stream, so not even one region could
  // follow it.
  regions.WriteValue<int32_t>(0x7FFFFFFF);
  regions.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(map->AIRegionManager().ReadFromStream(regions), EReadError);
  EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 1);
}

TEST_F(MapSectionTest, ASectionCutAnywhereGivesAReadErrorAndNoCrash) {
  map->SetSize(8, 8, 2.0f, 4);
  map->WaterFields().Add()->Name = "Pond";
  map->AIRegionManager().AIRegions().Add()->Name = "Gate";
  map->GetCameraList()->AddCameraInfo("Overview");
  map->CameraTrackList().AddTrack()->AddPoint();
  map->StateMachine().AddScriptState("Init");
  map->InfoStruct().WriteString("Quest", "Open");
  const std::vector<uint8_t> whole = Write();
  int errors = 0, cuts = 0;
  // The first cut lies one byte past the 19-byte begin marker, so the marker is always found and
  // the section is entered. The map is not cleared between cuts, so each read also starts from
  // what the one before left.
  for (size_t cut = 20; cut < whole.size(); cut += 3, ++cuts) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + int64_t(cut));
    try {
      Read(bytes, false);
    } catch (const EReadError&) {
      ++errors;
    } catch (const Exception& e) {
      // Any other engine exception is recorded with the offset of its cut, and the loop goes on to
      // the remaining cuts.
      ADD_FAILURE() << "cut at " << cut << " of " << whole.size() << ": " << e.what();
    }
  }
  // Only a section cut inside its end marker reads without an error.
  EXPECT_GE(errors, cuts - 6);
  // The whole section still reads after all that.
  Read(whole, false);
  EXPECT_EQ(map->Width(), 8);
  EXPECT_EQ(map->WaterFields().Count(), 1);
}

}  // namespace
}  // namespace engine
