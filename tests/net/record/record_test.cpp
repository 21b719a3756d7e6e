// The record manager on real players, formation groups, game objects and a
// space partition: the state gate, the writers' go-ahead, the bytes of the
// action records and their execution, the frame step, the record section,
// members' requests on the host, and a LAN host and member in lockstep.
#include "net/record/recordmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../project/players/players_fixture.h"
#include "../net_fixture.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "gui/root/basecontrol.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "net/record/digest.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/roles/projectlinks.h"
#include "script/scripthost.h"
#include "script/symbols/handles.h"
#include "script/triggers.h"

namespace engine {
namespace {

using test::Pump;

// A state that counts its runs.
struct CountedState : TXBaseState {
  int runs = 0;
  void Execute() override { ++runs; }
};

struct RecordHost : test::TestPlayersHost {
  IXRecordManager* records = nullptr;
  IXRecordManager* RecordManager() const override { return records; }
  TXWorld* world = nullptr;
  TXWorld* World() const override { return world; }
};

// One side's world: two players ("Red", "Blue") with formation groups and
// game objects named by unique ids in a space partition of a 256 x 128 map.
struct RecordWorld {
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  RecordHost host;
  TXPlayers players;
  TXPlayer* red = nullptr;
  TXPlayer* blue = nullptr;
  IXGuiRootLink* gui = nullptr;  // the GUI root, when a test gives one
  std::vector<std::unique_ptr<TXGameObject>> owned;

  explicit RecordWorld(IXRecordManager* records) {
    RegisterFormationGroups();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    host.records = records;
    players.SetHost(&host);
    red = players.AddPlayer();
    red->PlayerName = "Red";
    blue = players.AddPlayer();
    blue->PlayerName = "Blue";
  }
  ~RecordWorld() { players.ClearPlayers(); }

  TXRecordWorld View() {
    TXRecordWorld w;
    w.players = &players;
    w.space = &space;
    w.mapWidth = 256;
    w.mapHeight = 128;
    w.groundHeight = [](float x, float) { return x / 16; };
    w.speedFactor = 1;
    w.guiRoot = gui;
    return w;
  }
  TXFormationGroup* Group(TXPlayer* player) { return static_cast<TXFormationGroup*>(player->AddGroup()); }
  // A game object with unique id, at (x, 0, z) facing +z (its own up axis
  // is the world's up, as the groups' members stand).
  TXGameObject* Object(int32_t id, float x = 0, float z = 0) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Position().SetPoint(x, 0, z);
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(1, 0, 0);
    object->VirtualAxesChanged = true;
    space.SetUniqueId(object.get(), id);
    owned.push_back(std::move(object));
    return owned.back().get();
  }
  // A player's global machine with count states of these flags.
  std::vector<CountedState*> States(TXPlayer* player, std::vector<uint8_t> flags) {
    player->GlobalStateMachine().OwnerObject = player;
    return States(player->GlobalStateMachine(), flags);
  }
  static std::vector<CountedState*> States(TXStateMachine& machine, std::vector<uint8_t> flags) {
    std::vector<CountedState*> made;
    for (uint8_t f : flags) {
      auto* state = new CountedState;
      state->Name = "S" + std::to_string(made.size());
      state->Flags = f;
      machine.AddState(state);
      made.push_back(state);
    }
    return made;
  }
};

std::vector<uint8_t> BodyOf(const TXPackage& p) { return {p.Body(), p.Body() + p.BodyLength()}; }

template <class T>
void Put(std::vector<uint8_t>& bytes, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

TXPackage PackageOf(const std::vector<uint8_t>& body) {
  TXPackage p;
  p.Clear(kLanActions);
  p.WriteData(body.data(), int32_t(body.size()));
  return p;
}

bool Logged(const test::LogCapture& log, const std::string& text) {
  const std::vector<std::string> texts = log.Texts();
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// The state gate routes the machines' runs to the manager while it lives.
struct GateScope {
  explicit GateScope(IStateExecutionGate* gate) { DMScriptInstance().SetStateExecutionGate(gate); }
  ~GateScope() { DMScriptInstance().SetStateExecutionGate(nullptr); }
};

class RecordTest : public ::testing::Test {
 protected:
  test::LogCapture log;
  TXRecordManager rm;
  RecordWorld world{&rm};
  GateScope gate{&rm};

  void SetUp() override {
    rm.SetWorld([this] { return world.View(); });
  }
  void Mode(int32_t mode, bool enabled = true) {
    rm.SetRecordMode(mode);
    rm.RecordEnabled = enabled;
  }
};

// ---------------------------------------------------------------------------
// The gate and the writers without a LAN session

TEST_F(RecordTest, TheGateRunsRecordsOrWithholdsByModeEnabledExecutingAndFlags) {
  const uint8_t lsr = sfLanServerRecord, lcr = sfLanClientRecord, lce = sfLanClientExecute;
  struct Row {
    int32_t mode;
    bool enabled, executing;
    uint8_t flags;
    bool runs, recorded;
  };
  const Row rows[] = {
      {0, true, false, lsr, true, false}, {2, false, false, lsr, true, false}, {2, true, false, lsr, false, true},
      {2, true, false, lcr, true, false}, {2, true, true, lsr, true, false},   {1, true, false, lsr, false, false},
      {1, true, true, lsr, true, false},  {1, true, false, lce, true, false},  {1, true, true, lcr, false, false},
      {1, false, false, 0, true, false},
  };
  std::vector<CountedState*> states = world.States(world.red, {lsr, lcr, lce, 0});
  TXStateMachine& machine = world.red->GlobalStateMachine();
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " flags " + std::to_string(row.flags) + " executing " +
                 std::to_string(row.executing) + " enabled " + std::to_string(row.enabled));
    Mode(row.mode, row.enabled);
    rm.Executing = row.executing;
    rm.FramePackage().Clear(kLanActions);
    const int index = row.flags == lsr ? 0 : row.flags == lcr ? 1 : row.flags == lce ? 2 : 3;
    const int before = states[size_t(index)]->runs;
    machine.ExecuteStateIndex(index);
    EXPECT_EQ(states[size_t(index)]->runs - before, row.runs ? 1 : 0);
    EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
    if (row.recorded) {
      // Left for the frame's end, where it runs from its bytes and stays in
      // the recording: a synch of the player (index 0) with the state and
      // the end tag.
      rm.ProcessFrame({0.1, 0.1});
      EXPECT_EQ(states[size_t(index)]->runs - before, 1);
      ASSERT_FALSE(rm.RecordPackages().empty());
      EXPECT_EQ(BodyOf(*rm.RecordPackages().back()), (std::vector<uint8_t>{7, 3, 0, 1, uint8_t(index), 0, 0}));
    }
  }
  rm.Executing = false;

  // A recorded run waits for the end of the frame, runs there once from
  // its recorded bytes, as a replay runs it, and stays in the recording.
  Mode(2);
  rm.FramePackage().Clear(kLanActions);
  rm.ProcessFrame({0.1, 0.1});
  const size_t kept = rm.RecordPackages().size();
  const int before = states[0]->runs;
  machine.ExecuteStateIndex(0);
  EXPECT_EQ(states[0]->runs, before);
  rm.ProcessFrame({0.1, 0.1});
  EXPECT_EQ(states[0]->runs, before + 1);
  ASSERT_EQ(rm.RecordPackages().size(), kept + 1);
  EXPECT_EQ(BodyOf(*rm.RecordPackages().back()), (std::vector<uint8_t>{7, 3, 0, 1, 0, 0, 0}));
  rm.ProcessFrame({0.1, 0.2});
  EXPECT_EQ(states[0]->runs, before + 1);
}

TEST_F(RecordTest, WritersGoAheadAndWriteByModeAndExecuting) {
  TXFormationGroup* group = world.Group(world.red);
  struct Row {
    int32_t mode;
    bool enabled, executing, runs, written;
  };
  const Row rows[] = {{0, true, false, true, false},  {2, false, false, true, false}, {2, true, false, true, true},
                      {2, true, true, true, false},  // what runs while executing runs everywhere
                      {1, true, false, false, false}, {1, true, true, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " executing " + std::to_string(row.executing));
    Mode(row.mode, row.enabled);
    rm.Executing = row.executing;
    for (int writer = 0; writer < 2; ++writer) {
      rm.FramePackage().Clear(kLanActions);
      const bool runs = writer == 0 ? rm.RecordGroupFormation(group) : rm.RecordGroupGrid(group);
      EXPECT_EQ(runs, row.runs);
      EXPECT_EQ(rm.FramePackage().BodyLength() > 0, row.written);
      if (row.written) {
        EXPECT_EQ(rm.FramePackage().Body()[0], writer == 0 ? kActGroupFormation : kActGroupGrid);
      }
    }
  }
  rm.Executing = false;
}

// ---------------------------------------------------------------------------
// Bytes and execution

TEST_F(RecordTest, FormationGridAndTrackRecordsHaveTheirBytesAndComeBackOnRealGroups) {
  Mode(2);
  world.Group(world.red);
  TXFormationGroup* group = world.Group(world.blue);
  world.Group(world.blue);
  for (int32_t i = 0; i < 9; ++i) group->AddGameObject(world.Object(10 + i, float(i), 0));
  group->SetRandomOffset(false);
  group->SetMinX(1.5f);
  group->SetMinY(2);
  group->SetOffsetX(0.25f);
  group->SetOffsetY(-1);
  group->FormationChanged = true;
  EXPECT_TRUE(rm.RecordGroupFormation(group));
  EXPECT_FALSE(group->FormationChanged);
  std::vector<uint8_t> golden{kActGroupFormation, 1, 0, 0};
  for (float f : {1.5f, 2.0f, 0.25f, -1.0f}) Put(golden, f);
  EXPECT_EQ(BodyOf(rm.FramePackage()), golden);

  TXGameObjectsGrid& grid = group->GameObjectsGrid();
  grid.SetColumns(7);
  grid.SetGridFormat(TXGridFormat(2));
  grid.MinCols = 3;
  grid.MaxCols = 9;
  grid.DefragModes = 0;
  grid.SetUsePriorities(true);
  grid.NeedDefragmentation = false;
  grid.GridAfterDefrag = true;
  rm.FramePackage().Clear(kLanActions);
  EXPECT_TRUE(rm.RecordGroupGrid(group));
  std::vector<uint8_t> gridGolden{kActGroupGrid, 1, 0};
  Put<int16_t>(gridGolden, 7);
  gridGolden.push_back(2);
  Put<int16_t>(gridGolden, 3);
  Put<int16_t>(gridGolden, 9);
  gridGolden.push_back(0);
  gridGolden.push_back(0b101);
  EXPECT_EQ(BodyOf(rm.FramePackage()), gridGolden);
  // A column count and bounds a script set out of the record's range are
  // written as numbers that work the same, and that its reader takes (a
  // count cut to its low 16 bits would have read 70,000 as 4,464 and 2^20
  // as 0, refused).
  for (const auto& [cols, minCols, maxCols, written] :
       {std::tuple{7, -5, 1 << 20, std::array<int16_t, 3>{7, 0, INT16_MAX}},
        {7, INT32_MIN, 40000, {7, 0, INT16_MAX}},
        {70000, 3, 9, {INT16_MAX, 3, 9}},
        {1 << 20, 3, 9, {INT16_MAX, 3, 9}}}) {
    grid.SetColumns(cols);
    grid.MinCols = minCols;
    grid.MaxCols = maxCols;
    rm.FramePackage().Clear(kLanActions);
    EXPECT_TRUE(rm.RecordGroupGrid(group));
    std::vector<uint8_t> bounded(gridGolden.begin(), gridGolden.begin() + 3);
    Put<int16_t>(bounded, written[0]);
    bounded.push_back(2);
    Put<int16_t>(bounded, written[1]);
    Put<int16_t>(bounded, written[2]);
    bounded.insert(bounded.end(), gridGolden.end() - 2, gridGolden.end());
    EXPECT_EQ(BodyOf(rm.FramePackage()), bounded) << cols << " " << minCols << " " << maxCols;
  }
  grid.SetColumns(7);
  grid.MinCols = 3;
  grid.MaxCols = 9;

  // Both executed back after the group changed.
  TXPackage both = PackageOf(golden);
  both.WriteData(gridGolden.data(), int32_t(gridGolden.size()));
  group->SetMinX(9);
  group->SetRandomOffset(true);
  grid.SetColumns(2);
  grid.MaxCols = 50;
  Mode(0);
  EXPECT_TRUE(rm.ExecuteActions(both));
  EXPECT_EQ(group->MinX(), 1.5f);
  EXPECT_FALSE(group->RandomOffset());
  EXPECT_EQ(group->OffsetY(), -1.0f);
  EXPECT_EQ(grid.GridCols(), 7);
  EXPECT_EQ(grid.MaxCols, 9);
  EXPECT_EQ(int(grid.GridFormat()), 2);
}

// A formation record's spacings and offsets, a grid's or a stretch's
// column count and a move's extra points' distances out of their ranges
// refuse the action with a line that names the field; the group keeps what
// it had. The widest spacing itself is taken.
TEST_F(RecordTest, RecordedFormationNumbersOutOfRangeAreRefusedWithTheirName) {
  Mode(0);
  TXFormationGroup* group = world.Group(world.blue);
  for (int32_t i = 0; i < 4; ++i) group->AddGameObject(world.Object(40 + i, float(i), 0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto formation = [](float minX, float minY, float offsetX, float offsetY) {
    std::vector<uint8_t> bytes{kActGroupFormation, 1, 0, 0};
    for (float f : {minX, minY, offsetX, offsetY}) Put(bytes, f);
    return bytes;
  };
  auto grid = [](int16_t cols, int16_t minCols = 1, int16_t maxCols = 100) {
    std::vector<uint8_t> bytes{kActGroupGrid, 1, 0};
    Put<int16_t>(bytes, cols);
    bytes.push_back(0);
    Put<int16_t>(bytes, minCols);
    Put<int16_t>(bytes, maxCols);
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  auto stretch = [](int16_t cols) {
    std::vector<uint8_t> bytes{kActGroupStretch, 1, 0};
    for (float f : {0.0f, 1.0f, 0.0f, 1.0f}) Put(bytes, f);
    Put<int16_t>(bytes, cols);
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  auto move = [](float extMin, float extMax) {
    std::vector<uint8_t> bytes{kActGroupMove, 1, 0, 0, 0, 0};
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) Put(bytes, f);
    bytes.insert(bytes.end(), {0, 0x10});  // the extra points' bit
    for (float f : {0.5f, extMin, extMax, 4.0f, 0.0f, 4.0f}) Put(bytes, f);
    return bytes;
  };
  auto refusals = [this](const std::string& line) {
    const std::vector<std::string> texts = log.Texts();
    return size_t(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.find(line) != std::string::npos; }));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    const char* named;  // empty: taken
  };
  const Case cases[] = {
      {"spacing not a number", formation(nan, 1, 0, 0), "formation spacing"},
      {"spacing far beyond the widest", formation(1, 1e30f, 0, 0), "formation spacing"},
      {"offset infinite", formation(1, 1, inf, 0), "formation offset"},
      {"offset beyond the widest", formation(1, 1, 0, -2000), "formation offset"},
      {"the widest spacing and offset", formation(1024, -1024, 1024, 0.5f), ""},
      {"grid of -1 columns", grid(-1), "grid column count"},
      {"grid of 2 columns", grid(2), ""},
      {"grid's smallest stretch of -1 columns", grid(2, -1, 100), "grid column bounds"},
      {"grid's widest stretch of -32768 columns", grid(2, 1, INT16_MIN), "grid column bounds"},
      {"grid's stretch bounds 0 and 32767", grid(2, 0, INT16_MAX), ""},
      {"stretch of -3 columns", stretch(-3), "stretch column count"},
      {"extra points 5000 apart", move(5000, 1), "extra points' distance"},
      {"extra points' spread beyond the widest", move(1, -3000), "extra points' distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    group->SetMinX(2);
    group->SetMinY(3);
    group->SetOffsetX(0.25f);
    group->SetOffsetY(0);
    TXPackage package = PackageOf(c.record);
    const bool taken = *c.named == 0;
    const std::string line = std::string("action's ") + c.named + " is out of range";
    const size_t before = refusals(line);
    EXPECT_EQ(rm.ExecuteActions(package), taken);
    EXPECT_EQ(refusals(line), before + (taken ? 0 : 1));
    if (!taken) {
      EXPECT_EQ(group->MinX(), 2);
      EXPECT_EQ(group->MinY(), 3);
      EXPECT_EQ(group->OffsetX(), 0.25f);
    }
  }
  EXPECT_EQ(group->MinY(), 3);
}

// What a group's orders leave behind: its place and facing, the members'
// positions and track points, the player's generator.
std::vector<float> GroupOutcome(TXFormationGroup* group) {
  std::vector<float> out{group->FormationPosition.x, group->FormationPosition.z, group->FormationDirection.x,
                         group->FormationDirection.z, float(group->GetPlayer()->RandomKey)};
  for (int32_t i = 0; i < group->CountGameObjects(); ++i) {
    TXGameObject* member = group->GetGameObject(i);
    const TVec3f p = member->Position().GetAsAffine();
    out.insert(out.end(), {p.x, p.z});
    const auto* track = member->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint()) : nullptr;
    out.push_back(track ? float(track->GetPointCount()) : -1.0f);
    for (int32_t k = 0; track && k < track->GetPointCount(); ++k)
      out.insert(out.end(), {track->GetPoint(k).x, track->GetPoint(k).z});
  }
  for (const TVec3f& p : group->LastMoveOrder().Route) out.insert(out.end(), {p.x, p.z});
  return out;
}

TEST_F(RecordTest, MoveAndLayoutOrdersRunFromTheirRecordedBytesAsTheirReplayRunsThem) {
  // A recording side and a replaying side, each on a 32 x 32 unit world
  // with a blue group of six members in three columns at random offsets.
  struct Side {
    TXRecordManager records;
    RecordWorld world{&records};
    TXWorld ground{64, 64};
    TXFormationGroup* group = nullptr;
    Side() {
      world.host.world = &ground;
      records.SetWorld([this] { return world.View(); });
      world.Group(world.blue);
      group = world.Group(world.blue);
      for (int32_t i = 0; i < 6; ++i) group->AddGameObject(world.Object(30 + i, float(i % 3) - 1, float(i / 3)));
      group->GameObjectsGrid().SetColumns(3);
      group->GameObjectsGrid().RebuildIfChanged();
      group->SetRandomOffset(true);
      group->SetOffsetX(0.25f);
      group->SetOffsetY(0.25f);
      group->DesignTime = false;
      group->UseArrowAngle = false;
      group->FormationPosition = {2, 0, 1};
      group->FormationDirection = {0, 0, 1};
      group->Angle = 40;
      world.blue->RandomKey = 12345;
    }
  };
  const std::vector<TVec3f> route{{0, 0, 0.5f}, {4, 0, 2}, {6, 0, 6}};
  struct Case {
    const char* what;
    uint8_t id;
    std::function<void(TXRecordManager&, TXFormationGroup*)> order;
  };
  const Case cases[] = {
      {"apply", kActGroupApply, [](TXRecordManager&, TXFormationGroup* g) { g->Apply(); }},
      {"apply, extended", kActGroupApplyExt, [](TXRecordManager&, TXFormationGroup* g) { g->ApplyExt(); }},
      {"move on a straight line", kActGroupMove,
       [](TXRecordManager&, TXFormationGroup* g) {
         g->SetPosition({5, 0, 4});
       }},
      {"move on the spot (it lays the rows inside)", kActGroupMove,
       [](TXRecordManager&, TXFormationGroup* g) {
         g->FastCalcCentralPosition();
         g->SetPosition(g->CentralPosition);
       }},
      {"move along a handed route", kActGroupMove,
       [&route](TXRecordManager&, TXFormationGroup* g) {
         g->RoutePoints = &route;
         g->SetPosition({6, 0, 6});
         g->RoutePoints = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Side recording, replay;
    recording.records.SetRecordMode(2);
    recording.records.RecordEnabled = true;
    c.order(recording.records, recording.group);
    const TXPackage& frame = recording.records.FramePackage();
    // The formation first (it changed), then the order, and nothing the
    // order did inside.
    ASSERT_GT(frame.BodyLength(), 20);
    EXPECT_EQ(frame.Body()[0], kActGroupFormation);
    const uint8_t* order = frame.Body() + 20;
    EXPECT_EQ(order[0], c.id);
    EXPECT_EQ(std::vector<uint8_t>(order + 1, order + 6), (std::vector<uint8_t>{1, 1, 0x39, 0x30, 0}))
        << "blue's second group, the generator's key 12345";
    const int32_t orderBytes = c.id == kActGroupMove ? 1 + 2 + 3 + 48 + 4 + 2 + 12 + 12 : 1 + 2 + 3 + 24 + 4 + 1;
    const bool routed = c.id == kActGroupMove && order[59] & 0x20;
    EXPECT_EQ(frame.BodyLength(), 20 + orderBytes + (routed ? 2 + 12 * int32_t(route.size()) : 0));
    EXPECT_EQ(recording.records.IncomingCount(), 0u);

    // The replay runs the recorded bytes on its own side alike.
    replay.records.SetRecordMode(1);
    replay.records.RecordEnabled = true;
    replay.records.Executing = true;
    TXPackage copy;
    copy.Assign(&frame);
    EXPECT_TRUE(replay.records.ExecuteActions(copy));
    EXPECT_EQ(GroupOutcome(replay.group), GroupOutcome(recording.group));
    // A route point far off any map, or not a number, refuses the order.
    if (routed)
      for (const float bad : {3e9f, std::numeric_limits<float>::quiet_NaN()}) {
        Side damaged;
        damaged.records.SetRecordMode(1);
        damaged.records.RecordEnabled = true;
        damaged.records.Executing = true;
        TXPackage wrong;
        wrong.Assign(&frame);
        ASSERT_TRUE(wrong.WriteAt(&bad, 4, kPackageHeaderSize + 20 + orderBytes + 2 + 12));
        EXPECT_FALSE(damaged.records.ExecuteActions(wrong)) << bad;
      }
    if (c.id != kActGroupMove) {
      EXPECT_NE(recording.world.blue->RandomKey, 12345) << "the offsets drew from blue's generator";
    }
    // The members were given their tracks.
    EXPECT_TRUE(recording.group->GetGameObject(0)->HasOwnTrackPoint());
  }
}

TEST_F(RecordTest, MoveAndApplyRecordsHaveTheirBytes) {
  Mode(2);
  world.Group(world.red);
  TXFormationGroup* group = world.Group(world.red);
  // The fields the records carry; each order changes some of them.
  auto set = [&] {
    group->FormationChanged = false;
    world.red->RandomKey = 0x010203;
    group->CentralPosition = {1, 2, 3};
    group->CentralDirection() = {0, 0, 1};
    group->FormationPosition = {-4, 0, 5};
    group->FormationDirection = {1, 0, 0};
    group->Angle = 90;
    group->DesignTime = true;  // at once: a group without members does nothing
    group->MakeCollectingPoints = false;
    group->SmoothPointsStart = true;
    group->SmoothPointsEnd = false;
    group->UseArrowAngle = true;
    group->Circular = false;
    group->CircularBuilded = true;
    group->PermitWidthReflection = false;
    group->PermitHeightReflection = true;
    group->NearestPoint = true;
    group->AdditingMode = false;
    group->CCDirToPos = true;
    group->ExtPointsBuild = true;
    group->ExtPointsAngle = 1.5f;
    group->ExtPointsMinDist = 0.25f;
    group->ExtPointsMaxDist = 2;
  };
  const std::vector<TVec3f> route{{1, 0, 1}, {2, 0, 2}};
  const std::vector<uint8_t> head{0, 1, 3, 2, 1};  // player 0, group 1, the key
  auto vectors = [](std::vector<uint8_t>& bytes, std::initializer_list<float> values) {
    for (float f : values) Put(bytes, f);
  };
  for (const bool routed : {false, true}) {
    SCOPED_TRACE(routed ? "with a handed route" : "finding its own");
    set();
    rm.FramePackage().Clear(kLanActions);
    EXPECT_FALSE(rm.RecordGroupSetPosition(group, {7, 0, -7}, routed ? &route : nullptr))
        << "it ran from its bytes already";
    std::vector<uint8_t> golden{kActGroupMove};
    golden.insert(golden.end(), head.begin(), head.end());
    vectors(golden, {1, 2, 3, 0, 0, 1, -4, 0, 5, 1, 0, 0, 90});
    // DesignTime 1, MakeCollectingPoints 0, SmoothPointsStart 1, SmoothPointsEnd 0,
    // UseArrowAngle 1, Circular 0, CircularBuilded 1, PermitWidthReflection 0;
    // PermitHeightReflection 1, NearestPoint 1, AdditingMode 0, CCDirToPos 1,
    // ExtPointsBuild 1, the route 0 or 1.
    golden.push_back(0b01010101);
    golden.push_back(routed ? 0b111011 : 0b011011);
    vectors(golden, {1.5f, 0.25f, 2, 7, 0, -7});
    if (routed) {
      Put<int16_t>(golden, 2);
      vectors(golden, {1, 0, 1, 2, 0, 2});
    }
    EXPECT_EQ(BodyOf(rm.FramePackage()), golden);
    // Moved to the target at once (design time), the target limited to the
    // map's edge where a world has one; here none does.
    EXPECT_EQ(group->FormationPosition.x, 7);
  }
  for (const bool extended : {false, true}) {
    set();
    rm.FramePackage().Clear(kLanActions);
    EXPECT_FALSE(rm.RecordGroupApply(group, extended));
    std::vector<uint8_t> golden{extended ? kActGroupApplyExt : kActGroupApply};
    golden.insert(golden.end(), head.begin(), head.end());
    vectors(golden, {-4, 0, 5, 1, 0, 0, 90});
    golden.push_back(0b1011);  // DesignTime, UseArrowAngle, Circular, CircularBuilded
    EXPECT_EQ(BodyOf(rm.FramePackage()), golden);
  }
  // A member of no player's groups has no reference: it runs unrecorded.
  TXFormationGroup loose;
  rm.FramePackage().Clear(kLanActions);
  EXPECT_TRUE(rm.RecordGroupApply(&loose, false));
  EXPECT_TRUE(rm.RecordGroupSetPosition(&loose, {1, 0, 1}, nullptr));
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
}

TEST_F(RecordTest, StretchAndTrackPositionRecordsHaveTheirBytesAndComeBackOnRealGroups) {
  Mode(2);
  TXFormationGroup* group = world.Group(world.blue);
  for (int32_t i = 0; i < 3; ++i) group->AddGameObject(world.Object(20 + i, float(i), 0));
  group->StretchArrowAngle = 30;
  group->StretchPosition = {4, 0, -6};
  group->StretchCols = 3;
  group->StretchAdditive = true;
  std::vector<uint8_t> stretch{kActGroupStretch, 1, 0};
  Put(stretch, 30.0f);
  for (float f : {4.0f, 0.0f, -6.0f}) Put(stretch, f);
  Put<int16_t>(stretch, 3);
  stretch.push_back(1);
  std::vector<uint8_t> walls = stretch;
  stretch.push_back(0);
  // With wall mode every member writes a place; walls here carry no names,
  // so each place is the empty name.
  walls.push_back(1);
  Put<int16_t>(walls, 3);
  walls.insert(walls.end(), {0, 0, 0});

  // The actions in the frame package as the group's operations made them.
  // The apply changed the grid's columns: the grid's own record follows.
  group->ApplyStretch();
  std::vector<uint8_t> body = BodyOf(rm.FramePackage());
  ASSERT_GT(body.size(), stretch.size());
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + std::ptrdiff_t(stretch.size())), stretch);
  EXPECT_EQ(body[stretch.size()], kActGroupGrid);
  EXPECT_EQ(group->GameObjectsGrid().GridCols(), 3);
  rm.FramePackage().Clear(kLanActions);
  group->StretchWallMode = true;
  group->ApplyStretch();
  EXPECT_EQ(BodyOf(rm.FramePackage()), walls);
  group->StretchWallMode = false;
  rm.FramePackage().Clear(kLanActions);
  group->AddTrackPosition();
  group->AddTrackPosition();
  group->DeleteTrackPosition(-2);
  group->ClearTrackPositions();
  std::vector<uint8_t> tracks{kActAddTrackPosition, 1, 0, kActAddTrackPosition, 1, 0, kActDeleteTrackPosition, 1, 0};
  Put<int16_t>(tracks, -2);
  tracks.insert(tracks.end(), {kActClearTrackPositions, 1, 0});
  EXPECT_EQ(BodyOf(rm.FramePackage()), tracks);
  EXPECT_EQ(group->GetTrackPositionCount(), 0);

  // Replayed on the group after it changed: only while the replay executes
  // do the operations run, and then they write nothing.
  group->StretchCols = 5;
  group->StretchPosition = {0, 0, 0};
  group->GameObjectsGrid().SetColumns(1);
  group->GameObjectsGrid().RebuildIfChanged();
  Mode(1);
  group->AddTrackPosition();
  EXPECT_EQ(group->GetTrackPositionCount(), 0);
  rm.FramePackage().Clear(kLanActions);
  rm.Executing = true;
  std::vector<uint8_t> replayed = stretch;
  replayed.insert(replayed.end(),
                  {kActAddTrackPosition, 1, 0, kActAddTrackPosition, 1, 0, kActDeleteTrackPosition, 1, 0});
  Put<int16_t>(replayed, 0);
  TXPackage p = PackageOf(replayed);
  EXPECT_TRUE(rm.ExecuteActions(p));
  rm.Executing = false;
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
  EXPECT_EQ(group->StretchCols, 3);
  EXPECT_EQ(group->GameObjectsGrid().GridCols(), 3);
  EXPECT_EQ(group->StateTargetPosition.z, -6.0f);
  ASSERT_EQ(group->GetTrackPositionCount(), 1);
  TVec3f at;
  ASSERT_TRUE(group->GetTrackPosition(0, at));
  EXPECT_EQ(at.x, 4.0f);
  EXPECT_EQ(group->GetTrackAngle(0), 30.0f);
  EXPECT_EQ(group->GetTrackCols(0), 3);
  TXPackage cleared = PackageOf({kActClearTrackPositions, 1, 0});
  rm.Executing = true;
  EXPECT_TRUE(rm.ExecuteActions(cleared));
  rm.Executing = false;
  EXPECT_EQ(group->GetTrackPositionCount(), 0);
}

TEST_F(RecordTest, ATrackRecordPutsTheObjectBackOnTheGroundFacingItsHeading) {
  Mode(2);
  TXGameObject* object = world.Object(3, 40, -20);
  object->MakeOwnTrackPoint();
  object->VirtualTurn(-30);
  const TVec3f facing = object->GetTransformedVirtualDirection();
  EXPECT_TRUE(rm.RecordMovementMode(object));
  const std::vector<uint8_t> body = BodyOf(rm.FramePackage());
  ASSERT_EQ(body.size(), 1u + 4 + 4 + 1 + 4 + 4);
  EXPECT_EQ(body[0], kActObjectTrack);
  EXPECT_EQ(body[1], 3);

  object->VirtualTurn(100);
  object->Position().SetPoint(0, 0, 0);
  TXPackage p = PackageOf(body);
  EXPECT_TRUE(rm.ExecuteActions(p));
  const TVec3f back = object->GetTransformedVirtualDirection();
  EXPECT_NEAR(back.x, facing.x, 1e-4);
  EXPECT_NEAR(back.z, facing.z, 1e-4);
  const TVec3f at = object->Position().GetAsAffine();
  EXPECT_EQ(at.x, 40.0f);
  EXPECT_EQ(at.z, -20.0f);
  EXPECT_EQ(at.y, 40.0f / 16 + 3.25f);
}

// An object that its frame's step placed already, put back by a track
// record at the end of the frame (as a LAN member's and a replay's are):
// it stands on the ground there, where the copy that recorded it stands,
// not the record's clearance above it.
TEST_F(RecordTest, AnObjectPlacedInItsFrameAndPutBackByATrackRecordStandsOnTheGround) {
  struct SlopeGround : IXGameGround {
    float GetGroundHeight(float x, float) const override { return x / 16; }
    void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override {
      t1 = {p.x, p.x / 16, p.z};
      t2 = {p.x, p.x / 16, p.z + 1};
      t3 = {p.x + 1, (p.x + 1) / 16, p.z};
    }
    void PlateauTerrain(int32_t, int32_t, bool, int32_t, bool) override {}
    void SmoothTerrain(int32_t, int32_t, bool, int32_t) override {}
  } ground;
  world.host.ground = &ground;
  Mode(2);
  TXGameObject* object = world.Object(3, 40, -20);
  object->SetIsWorldObject(true);
  object->SetPlayer(world.red);
  TXOffsetProperty* offset = object->Properties()->OffsetProperty();
  offset->Enabled = true;
  offset->AutoOffset = true;
  object->MakeOwnTrackPoint();
  object->Position().SetPoint(40, 0, -20);
  EXPECT_EQ(object->Position().GetAsAffine().y, 40.0f / 16);
  EXPECT_TRUE(rm.RecordMovementMode(object));
  const std::vector<uint8_t> body = BodyOf(rm.FramePackage());

  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed ? "placed in its frame" : "not placed yet");
    object->Position().SetPoint(8, 5, 8);
    object->PlacedThisFrame = placed;
    TXPackage p = PackageOf(body);
    EXPECT_TRUE(rm.ExecuteActions(p));
    const TVec3f at = object->Position().GetAsAffine();
    EXPECT_EQ(at.x, 40.0f);
    EXPECT_EQ(at.z, -20.0f);
    EXPECT_EQ(at.y, 40.0f / 16);
  }
  object->SetPlayer(nullptr);
  world.host.ground = nullptr;
}

TEST_F(RecordTest, StatesTagsAreWrittenOnlyWhenChangedAndCountedInPlace) {
  Mode(2);
  TXGameObject* a = world.Object(1);
  TXGameObject* b = world.Object(2);
  TXGameObject* c = world.Object(4);
  rm.CollectStatesTags();
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);  // nothing changed: no action at all

  rm.FrameSeed = 1234;
  a->SetStatesTag(5);
  b->SetStatesTag(6);
  c->SetStatesTag(7);
  c->SetStateTargetObject(a);
  rm.CollectStatesTags();
  const std::vector<uint8_t> body = BodyOf(rm.FramePackage());
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[0], kActStatesTags);
  int32_t count = 0;
  std::memcpy(&count, &body[4], 4);
  EXPECT_EQ(count, 3);
  for (TXGameObject* o : {a, b, c}) EXPECT_FALSE(o->StatesTagFlags & StatesTagUnrecorded);
  // Last entry first: c with its target a.
  std::vector<uint8_t> first{kActStatesTags, 0xD2, 0x04, 0};
  Put<int32_t>(first, 3);
  Put<int32_t>(first, 4);
  first.push_back(StatesTagTargetChanged | StatesTagRunChanged | StatesTagUnrecorded);
  Put<int32_t>(first, 7);
  Put<int32_t>(first, 1);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), body.begin()));

  // Executed on fresh tags: every object gets its tag and the step bit.
  a->StatesTag = b->StatesTag = c->StatesTag = 0;
  a->StatesTagFlags = b->StatesTagFlags = c->StatesTagFlags = 0;
  Mode(0);
  TXPackage p = PackageOf(body);
  EXPECT_TRUE(rm.ExecuteActions(p));
  EXPECT_EQ(a->StatesTag, 5);
  EXPECT_EQ(c->StatesTag, 7);
  EXPECT_EQ(c->GetStateTargetObject(), a);
  EXPECT_EQ(c->StatesTagFlags, StatesTagTargetChanged | StatesTagRunChanged);
  EXPECT_EQ(rm.FrameSeed, 1234);

  // An entry naming an object that does not exist stops the package.
  std::vector<uint8_t> unknown{kActStatesTags, 0, 0, 0};
  Put<int32_t>(unknown, 1);
  Put<int32_t>(unknown, 99);
  unknown.push_back(StatesTagRunChanged);
  Put<int32_t>(unknown, 1);
  TXPackage q = PackageOf(unknown);
  EXPECT_FALSE(rm.ExecuteActions(q));
  EXPECT_TRUE(Logged(log, "Invalid synch package : unknown gameobject"));
}

TEST_F(RecordTest, SynchBlocksCarryOwnersEntriesAndRegisters) {
  Mode(2);
  // An owner of no known kind opens nothing and writes nothing.
  TXStateMachine loose;
  TObject stranger;
  loose.OwnerObject = &stranger;
  EXPECT_TRUE(rm.BeginSynch(&loose));
  rm.SynchState(1);
  rm.SynchIntRegister(0);
  rm.EndSynch();
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
  EXPECT_FALSE(rm.BeginSynch(nullptr));

  // A game object at the map's edge comes back exactly there (it has no
  // machine of its own: the owner data is read, no entry runs).
  TXGameObject* edge = world.Object(2, 128, -64);
  TXStateMachine objectMachine;
  objectMachine.OwnerObject = edge;
  ASSERT_TRUE(rm.BeginSynch(&objectMachine));
  EXPECT_FALSE(rm.BeginSynch(&objectMachine));  // one block at a time
  EXPECT_TRUE(Logged(log, "TXRecordManager.BeginSynch in progress"));
  rm.EndSynch();
  std::vector<uint8_t> golden{kActSynch, kSynchObject};
  Put<int32_t>(golden, 2);
  Put<uint16_t>(golden, 65535);
  Put<uint16_t>(golden, 0);
  golden.push_back(kSynchEnd);
  EXPECT_EQ(BodyOf(rm.FramePackage()), golden);
  edge->Position().SetPoint(0, 0, 0);
  TXPackage p = PackageOf(golden);
  Mode(0);
  EXPECT_FALSE(rm.ExecuteActions(p));
  const TVec3f at = edge->Position().GetAsAffine();
  EXPECT_EQ(at.x, 128.0f);
  EXPECT_EQ(at.z, -64.0f);

  // A player's block carries registers and variables back.
  Mode(2);
  world.States(world.red, {0});
  TXStateMachine& machine = world.red->GlobalStateMachine();
  machine.SetVarsCount(2);
  machine.SetIntValueByIndex(1, 41);
  ScriptRegisters().Int[3] = 77;
  ScriptRegisters().String[7] = TScriptString(std::string("seven"));
  rm.FramePackage().Clear(kLanActions);
  ASSERT_TRUE(rm.BeginSynch(&machine));
  rm.SynchIntRegister(3);
  rm.SynchStringRegister(7);
  rm.SynchIntRegister(8);  // no such register: nothing
  rm.SynchStackInt(1, false);
  rm.EndSynch();
  std::vector<uint8_t> player{kActSynch, kSynchPlayer, 0, kSynchIntRegister, 3};
  Put<int32_t>(player, 77);
  player.push_back(kSynchStringRegister);
  player.push_back(7);
  Put<uint16_t>(player, 5);
  for (char ch : std::string("seven")) player.push_back(uint8_t(ch));
  player.push_back(kSynchStackInt);
  Put<int16_t>(player, 1);
  Put<int32_t>(player, 41);
  player.push_back(kSynchEnd);
  EXPECT_EQ(BodyOf(rm.FramePackage()), player);
  ScriptRegisters().Int[3] = 0;
  ScriptRegisters().String[7] = TScriptString(std::string());
  machine.SetIntValueByIndex(1, 0);
  Mode(0);
  TXPackage q = PackageOf(player);
  EXPECT_TRUE(rm.ExecuteActions(q));
  EXPECT_EQ(ScriptRegisters().Int[3], 77);
  EXPECT_EQ(ScriptRegisters().String[7].str(), "seven");
  EXPECT_EQ(machine.GetIntValueByIndex(1), 41);
  ScriptRegisters().String[7] = TScriptString(std::string());

  // Register 8 in a block is refused.
  std::vector<uint8_t> bad{kActSynch, kSynchPlayer, 0, kSynchIntRegister, 8};
  Put<int32_t>(bad, 1);
  bad.push_back(kSynchEnd);
  TXPackage r = PackageOf(bad);
  EXPECT_FALSE(rm.ExecuteActions(r));
  EXPECT_TRUE(Logged(log, "Invalid synch action"));
}

// A game object's recorded state run left for the frame's end carries the
// place its owner has there: the object walked on after the gate (its track
// steps after its states), and every copy that runs the package has it
// there too. A copy whose object stands on that place leaves it as it is; a
// copy whose object stands elsewhere puts it back there.
TEST_F(RecordTest, AnObjectsRunLeftForTheFrameEndCarriesItsPlaceThere) {
  Mode(2);
  TXGameObject* walker = world.Object(5, 10, 20);
  TXStateMachine machine;
  machine.OwnerObject = walker;
  std::vector<CountedState*> states = RecordWorld::States(machine, {sfLanServerRecord});
  rm.FramePackage().Clear(kLanActions);
  machine.ExecuteStateIndex(0);
  EXPECT_EQ(states[0]->runs, 0) << "left for the frame's end";
  walker->Position().SetPoint(12.5f, 0.75f, 21.25f);
  rm.ProcessFrame({0.1, 0.1});
  const TVec3f stood = walker->Position().GetAsAffine();
  EXPECT_EQ(stood.x, 12.5f);
  EXPECT_EQ(stood.y, 0.75f) << "not put on the ground again";
  EXPECT_EQ(stood.z, 21.25f);
  ASSERT_FALSE(rm.RecordPackages().empty());
  std::vector<uint8_t> golden{kActSynch, kSynchObject};
  Put<int32_t>(golden, 5);
  Put<uint16_t>(golden, TXPackage::PackFloat(12.5f, -128, 128));
  Put<uint16_t>(golden, TXPackage::PackFloat(21.25f, -64, 64));
  golden.push_back(kSynchState);
  Put<int16_t>(golden, 0);
  golden.push_back(kSynchEnd);
  EXPECT_EQ(BodyOf(*rm.RecordPackages().back()), golden);

  // Its replay elsewhere: the object goes to the recorded place.
  Mode(0);
  walker->Position().SetPoint(-3, 0, 4);
  TXPackage replay = PackageOf(golden);
  rm.ExecuteActions(replay);
  const TVec3f back = walker->Position().GetAsAffine();
  EXPECT_NEAR(back.x, 12.5f, 0.005f);
  EXPECT_NEAR(back.z, 21.25f, 0.005f);
}

// A state that runs a step of the test's own.
struct StepState : TXBaseState {
  std::function<void()> step;
  void Execute() override {
    if (step) step();
  }
};

// State runs left for the frame's end name their owners as they stand when
// their turn comes: a run whose owner went (a unit that fell, a group that
// lost its last member, in the frame or by a run before it) is dropped, and
// a group that another's removal moved down its player's list is named at
// its new place. The frame's other runs run, and its package replays them
// alike.
TEST_F(RecordTest, RunsLeftForTheFrameEndFollowTheirOwnersOrGoWithThem) {
  Mode(2);
  std::vector<TXFormationGroup*> groups;
  for (int i = 0; i < 4; ++i) {
    groups.push_back(world.Group(world.red));
    groups.back()->GetStateMachine()->OwnerObject = groups.back();
  }
  // The first group's state takes the third away, as a fight that ends
  // with the last of a group does.
  auto* first = new StepState;
  first->Flags = sfLanServerRecord;
  int firstRuns = 0;
  TXFormationGroup* third = groups[2];
  first->step = [&] {
    ++firstRuns;
    const int32_t at = world.red->Groups().IndexOf(third);
    if (at >= 0) world.red->Groups().Delete(at);
  };
  groups[0]->GetStateMachine()->AddState(first);
  CountedState* last = RecordWorld::States(*groups[3]->GetStateMachine(), {sfLanServerRecord})[0];
  for (int i : {1, 2}) RecordWorld::States(*groups[i]->GetStateMachine(), {sfLanServerRecord});
  TXGameObject* fallen = world.Object(7, 10, 20);
  TXStateMachine fallenMachine;
  fallenMachine.OwnerObject = fallen;
  RecordWorld::States(fallenMachine, {sfLanServerRecord});
  rm.FramePackage().Clear(kLanActions);
  groups[0]->RunStateIndex(0);
  fallenMachine.ExecuteStateIndex(0);
  for (int i : {1, 2, 3}) groups[i]->RunStateIndex(0);
  EXPECT_EQ(firstRuns + last->runs, 0) << "left for the frame's end";
  // The unit falls and the second group goes in the same frame.
  world.space.SetUniqueId(fallen, 0);
  world.red->Groups().Delete(1);
  rm.ProcessFrame({0.1, 0.1});
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(world.red->Groups().GetCount(), 2);
  EXPECT_EQ(last->runs, 1) << "the last group's run finds it at its new place";
  EXPECT_FALSE(Logged(log, "Invalid action format"));

  auto groupRun = [&](uint8_t index) {
    std::vector<uint8_t> block{kActSynch, kSynchGroup, 0, index};
    for (int shift : {0, 8, 16}) block.push_back(uint8_t(world.red->RandomKey >> shift));
    block.push_back(0);  // no target
    for (int i = 0; i < 4; ++i) Put<float>(block, 0);
    block.push_back(kSynchState);
    Put<int16_t>(block, 0);
    block.push_back(kSynchEnd);
    return block;
  };
  std::vector<uint8_t> golden = groupRun(0);
  const std::vector<uint8_t> lastRun = groupRun(1);
  golden.insert(golden.end(), lastRun.begin(), lastRun.end());
  ASSERT_FALSE(rm.RecordPackages().empty());
  EXPECT_EQ(BodyOf(*rm.RecordPackages().back()), golden);

  Mode(0);
  TXPackage replay = PackageOf(golden);
  EXPECT_TRUE(rm.ExecuteActions(replay));
  EXPECT_EQ(firstRuns, 2);
  EXPECT_EQ(last->runs, 2);
}

// A GUI root's recorded state run: a block of owner kind 4 without owner
// data, run at the end of its frame from its bytes, and run by its replay on
// another copy's GUI root.
TEST_F(RecordTest, AGuiRootsRecordedStateRunReplays) {
  TXBaseControl root;
  world.gui = &root;
  std::vector<CountedState*> states = RecordWorld::States(root.StateMachine(), {0, sfLanServerRecord});
  Mode(2);
  rm.FramePackage().Clear(kLanActions);
  rm.ProcessFrame({0.1, 0.1});
  const size_t kept = rm.RecordPackages().size();
  root.RunStateByIndex(1);
  EXPECT_EQ(states[1]->runs, 0);
  rm.ProcessFrame({0.1, 0.1});
  EXPECT_EQ(states[1]->runs, 1);
  ASSERT_EQ(rm.RecordPackages().size(), kept + 1);
  const std::vector<uint8_t> block{kActSynch, kSynchGuiRoot, kSynchState, 1, 0, kSynchEnd};
  EXPECT_EQ(BodyOf(*rm.RecordPackages().back()), block);
  // A state without the flag runs at once and is not recorded.
  root.RunStateByIndex(0);
  EXPECT_EQ(states[0]->runs, 1);
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);

  // The replay on a fresh GUI root.
  TXBaseControl replayRoot;
  world.gui = &replayRoot;
  std::vector<CountedState*> replayed = RecordWorld::States(replayRoot.StateMachine(), {0, sfLanServerRecord});
  Mode(1);
  rm.Executing = true;
  TXPackage p = PackageOf(block);
  EXPECT_TRUE(rm.ExecuteActions(p));
  EXPECT_EQ(replayed[1]->runs, 1);
  EXPECT_EQ(states[1]->runs, 1);
  // Without a GUI root the block runs nothing.
  world.gui = nullptr;
  EXPECT_FALSE(rm.ExecuteActions(p));
  rm.Executing = false;
  EXPECT_EQ(replayed[1]->runs, 1);
}

// A trigger's states are never recorded: where the game is recorded they
// run at once, and a replay runs them by its own clock, as it does not run
// a player's recorded state outside its package.
TEST_F(RecordTest, ATriggersStatesRunOnEveryCopyAndAreNotRecorded) {
  TXTrigger trigger(nullptr);
  std::vector<CountedState*> triggerStates = RecordWorld::States(*trigger.StateMachine, {sfLanServerRecord});
  std::vector<CountedState*> playerStates = world.States(world.red, {sfLanServerRecord});
  for (int32_t mode : {2, 1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Mode(mode);
    rm.FramePackage().Clear(kLanActions);
    const int before = triggerStates[0]->runs;
    trigger.StateMachine->ExecuteStateIndex(0);
    EXPECT_EQ(triggerStates[0]->runs, before + 1);
    EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
  }
  world.red->GlobalStateMachine().ExecuteStateIndex(0);
  EXPECT_EQ(playerStates[0]->runs, 0);
}

TEST_F(RecordTest, APackageStopsAtAnActionThatNamesAFreedGroup) {
  TXFormationGroup* kept = world.Group(world.red);
  TXFormationGroup* gone = world.Group(world.red);
  Mode(2);
  auto formation = [&](TXFormationGroup* g, float minX) {
    rm.FramePackage().Clear(kLanActions);
    g->SetMinX(minX);
    rm.RecordGroupFormation(g);
    return BodyOf(rm.FramePackage());
  };
  std::vector<uint8_t> body = formation(kept, 3);
  const std::vector<uint8_t> second = formation(gone, 4);
  const std::vector<uint8_t> third = formation(kept, 5);
  body.insert(body.end(), second.begin(), second.end());
  body.insert(body.end(), third.begin(), third.end());
  world.red->Groups().Delete(1);
  kept->SetMinX(0.5f);
  Mode(0);
  TXPackage p = PackageOf(body);
  EXPECT_FALSE(rm.ExecuteActions(p));
  EXPECT_EQ(kept->MinX(), 3.0f);  // the first ran, the third did not
  EXPECT_TRUE(Logged(log, "Invalid action format"));

  // No group is the one byte 255, read as one byte.
  std::vector<uint8_t> none{kActGroupFormation, 255, 1};
  for (int i = 0; i < 4; ++i) Put<float>(none, 1);
  TXPackage q = PackageOf(none);
  EXPECT_FALSE(rm.ExecuteActions(q));
  EXPECT_EQ(q.ReadPosition(), q.BodyLength());

  // Unknown ids and records cut short.
  TXPackage r = PackageOf({200});
  EXPECT_FALSE(rm.ExecuteActions(r));
  EXPECT_TRUE(Logged(log, "Invalid action id"));
  TXPackage s = PackageOf({kActGroupFormation, 0, 0, 1});
  EXPECT_FALSE(rm.ExecuteActions(s));
  TXPackage empty = PackageOf({});
  EXPECT_TRUE(rm.ExecuteActions(empty));
}

// ---------------------------------------------------------------------------
// The frame step

TEST_F(RecordTest, AReplayRunsEachDuePackageWithItsOwnObjectPass) {
  TXGameObject* a = world.Object(2);
  TXGameObject* b = world.Object(3);
  world.Object(5);
  auto tags = [&](int32_t seed, int32_t id, int32_t tag) {
    std::vector<uint8_t> body{kActStatesTags, uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16)};
    Put<int32_t>(body, 1);
    Put<int32_t>(body, id);
    body.push_back(StatesTagRunChanged);
    Put<int32_t>(body, tag);
    return body;
  };
  // Two packages due in the first frame, one later.
  std::vector<std::vector<uint8_t>> bodies{tags(100, 2, 11), tags(233279, 3, 12), tags(7, 2, 13)};
  const float times[] = {0.0f, 0.01f, 5.0f};
  TMemoryStream section;
  {
    TXRecordManager recorder;
    recorder.SetWorld([this] { return world.View(); });
    recorder.SetRecordMode(2);
    recorder.RecordEnabled = true;
    for (size_t i = 0; i < bodies.size(); ++i) {
      recorder.RecordTime = times[i];
      auto p = std::make_shared<TXPackage>(PackageOf(bodies[i]));
      ASSERT_TRUE(recorder.AppendRecordPackage(p));
    }
    recorder.RecordTime = 9;
    recorder.WriteRecordSection(section);
  }
  section.SetPosition(0);
  rm.ReadRecordSection(section, true);
  ASSERT_EQ(rm.RecordPackages().size(), 3u);
  EXPECT_EQ(rm.RecordTime, 0.0);
  Mode(1);
  rm.AdvanceClock({0.02, 0.02});
  rm.ProcessFrame({0.02, 0.02});
  EXPECT_EQ(rm.ReplayIndex(), 2u);
  EXPECT_EQ(a->StatesTag, 11);
  EXPECT_EQ(b->StatesTag, 12);
  EXPECT_EQ(a->PrevStatesTag, 11);
  EXPECT_EQ(a->StatesTagFlags, 0);
  // Each pass set the seed from its package's frame seed and the object's
  // index: the second pass, alone, left (233279 + 3) mod 233280.
  EXPECT_EQ(GetAnimationRandomKey(), 2);
  // The free-slot hint is the lowest free index above 0.
  EXPECT_EQ(world.space.UniqNullIndex, 1);
  EXPECT_FALSE(rm.Executing);

  rm.AdvanceClock({1, 1});
  rm.ProcessFrame({1, 1});
  EXPECT_EQ(rm.ReplayIndex(), 2u);
  rm.AdvanceClock({4, 5});
  rm.ProcessFrame({4, 5});
  EXPECT_EQ(rm.ReplayIndex(), 3u);
  EXPECT_EQ(a->StatesTag, 13);
}

TEST_F(RecordTest, RecordingKeepsFramesWithActionsAndFreesDestroyRequestsOnce) {
  Mode(2);
  TXGameObject* a = world.Object(1);
  rm.ProcessFrame({0.1, 0.1});
  EXPECT_TRUE(rm.RecordPackages().empty());  // empty frames are not kept
  a->SetStatesTag(3);
  rm.AdvanceClock({0.5, 0.5});
  rm.ProcessFrame({0.5, 0.5});
  ASSERT_EQ(rm.RecordPackages().size(), 1u);
  EXPECT_EQ(rm.RecordPackages()[0]->Time, 0.5f);
  EXPECT_EQ(rm.FramePackage().BodyLength(), 0);
  EXPECT_EQ(a->StatesTagFlags, 0);
  EXPECT_EQ(a->PrevStatesTag, 3);

  auto* doomed = new TXGameObject;
  const int32_t handle = doomed->ScriptId.Handle();
  EXPECT_EQ(rm.RequestDestroy(doomed), 1);
  EXPECT_EQ(rm.RequestDestroy(doomed), 1);
  rm.ProcessFrame({0.1, 0.6});
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(handle), nullptr);
  EXPECT_EQ(rm.DestroyRequestCount(), 0);

  // A reset (before a map load frees every object) frees the requested
  // ones at once: no request outlives its object.
  auto* early = new TXGameObject;
  const int32_t earlyHandle = early->ScriptId.Handle();
  EXPECT_EQ(rm.RequestDestroy(early), 1) << "the freed requests left the list";
  rm.ResetRecording();
  EXPECT_EQ(rm.DestroyRequestCount(), 0);
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(earlyHandle), nullptr);
  EXPECT_TRUE(rm.RecordPackages().empty());
  EXPECT_EQ(rm.RecordTime, 0.0);
  EXPECT_FALSE(rm.RecordEnabled);
}

// A recording whose bytes were changed replays to another game: the replay
// meets the recorded digest that differs, logs the frame and tells the
// player; the unchanged recording replays with no difference.
// Two copies in step hold the same machine variables, but each process
// numbers its handles in its own order: the digest counts every object's and
// group's variables, and a value that is the handle of a world object as the
// object it names.
TEST(StateDigest, CountsVariablesAndHandlesByTheObjectTheyName) {
  struct Copy {
    TXRecordManager records;
    RecordWorld world{&records};
    TXGameObject* archer = world.Object(4, 10, -10);
    TXGameObject* knight = world.Object(5, 12, -10);
    TXFormationGroup* group = world.Group(world.red);
    Copy() {
      for (TXGameObject* object : {archer, knight}) {
        TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
        sm->Enabled = true;
        sm->GetStateMachine()->SetValueByName("Health", "100");
      }
      archer->GetStateMachine()->SetValueByName("Target", Handle(knight));
      // The handle of an object freed since.
      knight->GetStateMachine()->SetValueByName("Met", Handle(std::make_unique<TXGameObject>().get()));
      group->GetStateMachine()->SetValueByName("Orders", "hold");
    }
    static std::string Handle(const TXGameObject* object) { return std::to_string(ScriptHandles().HandleOf(object)); }
    uint64_t Digest() { return GameStateDigest(&world.players, &world.space); }
  };
  Copy one;
  Copy other;
  ASSERT_NE(Copy::Handle(one.knight), Copy::Handle(other.knight));
  EXPECT_EQ(one.Digest(), other.Digest());
  const std::string dump = GameStateDump(&one.world.players, &one.world.space);
  EXPECT_NE(dump.find("Target=<object 5>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Met=<freed>"), std::string::npos) << dump;

  struct Change {
    const char* what;
    std::function<void(Copy&)> apply;
  };
  for (const Change& change :
       {Change{"life", [](Copy& c) { c.knight->GetStateMachine()->SetValueByName("Health", "90"); }},
        Change{"the target",
               [](Copy& c) { c.archer->GetStateMachine()->SetValueByName("Target", Copy::Handle(c.archer)); }},
        Change{"a new variable", [](Copy& c) { c.knight->GetStateMachine()->SetValueByName("Kills", "0"); }},
        Change{"a group's variable",
               [](Copy& c) { c.group->GetStateMachine()->SetValueByName("Orders", "charge"); }}}) {
    Copy changed;
    change.apply(changed);
    EXPECT_NE(changed.Digest(), one.Digest()) << change.what;
  }
}

TEST(RecordReplay, AChangedRecordingReportsWhereItsReplayDeparts) {
  test::LogCapture log;
  // A side: one object in a world of its own, 60 frames a second.
  struct Side {
    TXRecordManager records;
    RecordWorld world{&records};
    TXGameObject* object = world.Object(4, 10, -10);
    Side() {
      records.SetWorld([this] { return world.View(); });
    }
    void Frame() {
      records.AdvanceClock({1.0 / 60, 1.0 / 60});
      records.ProcessFrame({1.0 / 60, 1.0 / 60});
    }
  };
  constexpr int32_t kTag = 0x5A5A1234;
  constexpr int32_t kFrames = 3 * TXRecordManager::kDigestEvery;
  SetAnimationRandomKey(777);
  TMemoryStream section;
  {
    Side recording;
    recording.records.SetRecordMode(2);
    recording.records.RecordEnabled = true;
    for (int32_t frame = 1; frame <= kFrames; ++frame) {
      // The object's states tag changes in frame 70, between the first and
      // the second digest.
      if (frame == 70) recording.object->SetStatesTag(kTag);
      recording.Frame();
    }
    ASSERT_EQ(recording.records.RecordPackages().size(), 1u);
    recording.records.WriteRecordSection(section);
  }
  std::vector<uint8_t> bytes(size_t(section.Size()));
  section.SetPosition(0);
  section.ReadBuffer(bytes.data(), section.Size());
  // The recorded tag, once in the file.
  uint8_t tag[4];
  std::memcpy(tag, &kTag, 4);
  const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
  ASSERT_NE(at, bytes.end());
  ASSERT_EQ(std::search(at + 1, bytes.end(), tag, tag + 4), bytes.end());

  struct Case {
    const char* what;
    bool changed;
    int32_t mismatches, firstFrame;
  };
  for (const Case& c : {Case{"as recorded", false, 0, 0}, Case{"the recorded tag changed", true, 2, 120}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = bytes;
    if (c.changed) file[size_t(at - bytes.begin())] ^= 1;
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    SetAnimationRandomKey(777);
    Side replay;
    replay.records.ReadRecordSection(stream, true);
    ASSERT_EQ(replay.records.RecordPackages().size(), 1u);
    replay.records.SetRecordMode(1);
    replay.records.RecordEnabled = true;
    for (int32_t frame = 1; frame <= kFrames; ++frame) replay.Frame();
    EXPECT_EQ(replay.object->StatesTag, c.changed ? kTag ^ 1 : kTag);
    EXPECT_EQ(replay.records.ReplayMismatches(), c.mismatches);
    EXPECT_EQ(replay.records.FirstReplayMismatch(), c.firstFrame);
    if (c.changed) {
      EXPECT_EQ(replay.records.Notice(), "The replay departs from its recording at frame 120");
      EXPECT_TRUE(Logged(log, "departs from its recording")) << "the log names the frame and both digests";
      EXPECT_TRUE(Logged(log, "at frame 120"));
    } else {
      EXPECT_EQ(replay.records.Notice(), "");
      EXPECT_FALSE(Logged(log, "departs from its recording"));
    }
  }
}

// ---------------------------------------------------------------------------
// The record section

TEST_F(RecordTest, TheRecordSectionHasItsLayoutAndASavedGameKeepsItsTime) {
  Mode(2);
  rm.RecordParser().Name = "Notes";
  rm.RecordTime = 1.0;
  auto p = std::make_shared<TXPackage>(PackageOf({9, 8}));
  ASSERT_TRUE(rm.AppendRecordPackage(p));
  rm.RecordTime = 2.5;
  TMemoryStream stream;
  rm.WriteRecordSection(stream);

  TMemoryStream tree;
  rm.RecordParser().WriteBinary(tree);
  std::vector<uint8_t> golden(size_t(tree.Size()));
  tree.SetPosition(0);
  tree.ReadBuffer(golden.data(), tree.Size());
  Put<double>(golden, 2.5);
  golden.insert(golden.end(), 108, 0);
  Put<int32_t>(golden, 1);
  Put<float>(golden, 1.0f);
  Put<int32_t>(golden, 2);
  Put<uint16_t>(golden, kLanActions);
  Put<int32_t>(golden, 0);
  Put<int32_t>(golden, 0);
  golden.push_back(9);
  golden.push_back(8);
  std::vector<uint8_t> bytes(size_t(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), stream.Size());
  EXPECT_EQ(bytes, golden);

  for (bool replay : {false, true}) {
    TXRecordManager reader;
    stream.SetPosition(0);
    reader.ReadRecordSection(stream, replay);
    EXPECT_EQ(reader.RecordTime, replay ? 0.0 : 2.5);
    EXPECT_EQ(reader.RecordParser().Name, "Notes");
    ASSERT_EQ(reader.RecordPackages().size(), 1u);
    EXPECT_EQ(reader.RecordPackages()[0]->Time, 1.0f);
    EXPECT_EQ(BodyOf(*reader.RecordPackages()[0]), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}

TEST_F(RecordTest, DamagedRecordSectionsLeaveAnEmptyRecordingAndALogLine) {
  auto section = [](int32_t count, const std::vector<uint8_t>& packages) {
    std::vector<uint8_t> bytes;
    TMemoryStream tree;
    TKRTParserStruct().WriteBinary(tree);
    bytes.resize(size_t(tree.Size()));
    tree.SetPosition(0);
    tree.ReadBuffer(bytes.data(), tree.Size());
    Put<double>(bytes, 3);
    bytes.insert(bytes.end(), 108, 0);
    Put<int32_t>(bytes, count);
    bytes.insert(bytes.end(), packages.begin(), packages.end());
    return bytes;
  };
  std::vector<uint8_t> onePackage;
  Put<float>(onePackage, 0);
  Put<int32_t>(onePackage, 1);
  Put<uint16_t>(onePackage, kLanActions);
  Put<int32_t>(onePackage, 0);
  Put<int32_t>(onePackage, 0);
  onePackage.push_back(1);
  std::vector<uint8_t> longBody = onePackage;
  longBody[4] = 200;  // the body is longer than the bytes left
  const std::vector<std::vector<uint8_t>> cases{section(-1, {}), section(0x7FFFFFFF, onePackage),
                                                section(2, onePackage), section(1, longBody),
                                                std::vector<uint8_t>{1, 2, 3}};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    TXRecordManager reader;
    TMemoryStream stream;
    stream.WriteBuffer(cases[i].data(), int64_t(cases[i].size()));
    stream.SetPosition(0);
    reader.ReadRecordSection(stream, false);
    EXPECT_TRUE(reader.RecordPackages().empty());
  }
  EXPECT_TRUE(Logged(log, "TXRecordManager.ReadRecordSection"));
}

// ---------------------------------------------------------------------------
// Members' requests on the host

TEST_F(RecordTest, AMembersRequestRunsOnlyOnItsOwnGroupsAndStatesItMayAskFor) {
  TXFormationGroup* own = world.Group(world.red);
  TXFormationGroup* other = world.Group(world.blue);
  std::vector<CountedState*> redStates = world.States(world.red, {sfLanClientRecord, sfLanServerRecord});
  Mode(2);
  auto formation = [&](TXFormationGroup* g, float minX) {
    rm.FramePackage().Clear(kLanActions);
    g->SetMinX(minX);
    rm.RecordGroupFormation(g);
    return PackageOf(BodyOf(rm.FramePackage()));
  };
  TXPackage ownRequest = formation(own, 2), otherRequest = formation(other, 2);
  own->SetMinX(1);
  other->SetMinX(1);
  rm.FramePackage().Clear(kLanActions);
  EXPECT_TRUE(rm.ExecuteRequest(ownRequest, world.red));
  // The host records the request for every member, and it runs at the end
  // of the frame on every copy alike.
  EXPECT_EQ(BodyOf(rm.FramePackage()), BodyOf(ownRequest));
  EXPECT_EQ(own->MinX(), 1.0f);
  EXPECT_FALSE(rm.ExecuteRequest(otherRequest, world.red));
  rm.ProcessFrame({0.1, 0.1});
  EXPECT_EQ(own->MinX(), 2.0f);
  EXPECT_EQ(other->MinX(), 1.0f);
  EXPECT_TRUE(Logged(log, "a member's request is refused"));

  struct Row {
    std::vector<uint8_t> body;
    bool runs;
  };
  const Row rows[] = {
      {{kActSynch, kSynchPlayer, 0, kSynchState, 0, 0, kSynchEnd}, true},   // a client-record state of its own
      {{kActSynch, kSynchPlayer, 0, kSynchState, 1, 0, kSynchEnd}, false},  // a state members may not ask for
      {{kActSynch, kSynchPlayer, 0, kSynchState, 9, 0, kSynchEnd}, false},  // no such state
      {{kActSynch, kSynchPlayer, 1, kSynchState, 0, 0, kSynchEnd}, false},  // another player
      {{kActStatesTags, 0, 0, 0, 0, 0, 0, 0}, false},                       // not a request
      {{kActObjectTrack, 1, 0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    const int before = redStates[0]->runs + redStates[1]->runs;
    TXPackage p = PackageOf(row.body);
    EXPECT_EQ(rm.ExecuteRequest(p, world.red), row.runs);
    EXPECT_EQ(redStates[0]->runs + redStates[1]->runs - before, row.runs ? 1 : 0);
  }
  TXPackage anyone = PackageOf(rows[0].body);
  EXPECT_FALSE(rm.ExecuteRequest(anyone, nullptr));
}

// ---------------------------------------------------------------------------
// A LAN host and member in lockstep

class LockstepPeer : public test::NotingLan<TXRecordManager> {
 public:
  using NotingLan::NotingLan;
};

TEST(RecordLan, AMemberAsksTheHostFollowsItsPackagesAndSendsNothingBack) {
  test::LogCapture log;
  LockstepPeer host(1, 0);
  RecordWorld hostWorld(&host);
  host.SetWorld([&] { return hostWorld.View(); });
  ASSERT_TRUE(host.CreateGame(""));
  host.SetMapFile("data\\maps\\sample.map");
  host.OwnInfo().PlayerName = "Red";
  LockstepPeer member(2, host.ListenPort());
  RecordWorld memberWorld(&member);
  member.SetWorld([&] { return memberWorld.View(); });
  member.JoinGame("", "127.0.0.1", false);
  ASSERT_TRUE(Pump([&] { return host.MemberCount() == 2 && member.MemberCount() == 2; }));
  // The member plays Blue: its record tells the host.
  member.OwnInfo().PlayerName = "Blue";
  member.BroadcastClientInfo();
  ASSERT_TRUE(Pump([&] {
    const TXLanClientInfoBase* record = host.FindClientInfo(member.OwnId());
    return record && record->PlayerName == "Blue";
  }));
  host.DoStart();
  member.DoStart();
  ASSERT_TRUE(Pump([&] { return host.GameState() == 2 && member.GameState() == 2; }));
  host.DoReady();
  member.DoReady();
  ASSERT_TRUE(Pump([&] { return host.GameState() == 3 && member.GameState() == 3; }));
  for (TXRecordManager* p : {static_cast<TXRecordManager*>(&host), static_cast<TXRecordManager*>(&member)}) {
    p->SetRecordMode(3);
    p->RecordEnabled = true;
  }

  // A member's writers: it asks the host for formation, grid and stretch
  // settings and follows the host's packages for the rest (group orders
  // and layouts too).
  {
    TXFormationGroup* group = memberWorld.Group(memberWorld.blue);
    struct Row {
      int writer;
      bool executing, runs, written;
    };
    const Row rows[] = {{0, false, false, true},  {0, true, true, false},   {4, false, false, true},
                        {4, true, true, false},   {5, false, false, true},  {5, true, true, false},
                        {9, false, false, false}, {9, true, true, false},   {10, false, false, false},
                        {11, true, true, false},  {1, false, false, false}, {1, true, true, false},
                        {2, false, false, false}, {3, true, true, false}};
    for (const Row& row : rows) {
      SCOPED_TRACE("writer " + std::to_string(row.writer) + " executing " + std::to_string(row.executing));
      member.Executing = row.executing;
      member.FramePackage().Clear(kLanActions);
      bool runs = false;
      switch (row.writer) {
        case 0:
          runs = member.RecordGroupFormation(group);
          break;
        case 4:
          runs = member.RecordGroupGrid(group);
          break;
        case 5:
          runs = member.RecordGroupStretch(group);
          break;
        case 1:
          runs = member.RecordGroupSetPosition(group, {1, 0, 1}, nullptr);
          break;
        case 2:
        case 3:
          runs = member.RecordGroupApply(group, row.writer == 3);
          break;
        case 9:
          runs = member.RecordAddTrackPosition(group);
          break;
        case 10:
          runs = member.RecordClearTrackPositions(group);
          break;
        default:
          runs = member.RecordDeleteTrack(group, 0);
          break;
      }
      EXPECT_EQ(runs, row.runs);
      EXPECT_EQ(member.FramePackage().BodyLength() > 0, row.written);
      if (row.written) {
        EXPECT_EQ(member.FramePackage().Body()[0], row.writer);
      }
    }
    member.Executing = false;
    member.FramePackage().Clear(kLanActions);
  }

  // The same states on both sides: 0 a member's request (client record),
  // 1 the host's (server record), 2 run by members too.
  const std::vector<uint8_t> flags{sfLanClientRecord | sfLanServerRecord, sfLanServerRecord, sfLanClientExecute};
  std::vector<CountedState*> hostStates = hostWorld.States(hostWorld.blue, flags);
  std::vector<CountedState*> memberStates = memberWorld.States(memberWorld.blue, flags);
  // In step: a member plays a frame once the host's is done.
  auto hostFrame = [&](double time) {
    host.ProcessFrame({0.1, time});
    ASSERT_TRUE(Pump([&] { return member.Lockstep().FrameAllowed(); }));
  };
  EXPECT_FALSE(member.Lockstep().FrameAllowed());
  hostFrame(0.0);

  {
    // The member asks for state 0: it does not run there, it travels.
    GateScope gate(&member);
    memberWorld.blue->GlobalStateMachine().ExecuteStateIndex(0);
    memberWorld.blue->GlobalStateMachine().ExecuteStateIndex(2);
    EXPECT_EQ(memberStates[0]->runs, 0);
    EXPECT_EQ(memberStates[2]->runs, 1);
    // A trigger's state runs on the member by its own clock and asks for
    // nothing.
    TXTrigger trigger(nullptr);
    std::vector<CountedState*> triggerStates = RecordWorld::States(*trigger.StateMachine, {sfLanServerRecord});
    trigger.StateMachine->ExecuteStateIndex(0);
    EXPECT_EQ(triggerStates[0]->runs, 1);
    member.ProcessFrame({0.1, 0.1});
  }
  ASSERT_TRUE(Pump([&] { return host.IncomingCount() == 1; }));
  {
    // The host runs the request and records the run for everybody.
    GateScope gate(&host);
    host.ProcessFrame({0.1, 0.1});
    EXPECT_EQ(hostStates[0]->runs, 1);
  }
  ASSERT_EQ(host.RecordPackages().size(), 1u);
  ASSERT_TRUE(Pump([&] { return member.IncomingCount() == 1 && member.Lockstep().FrameAllowed(); }));
  {
    GateScope gate(&member);
    member.ProcessFrame({0.1, 0.2});
    EXPECT_EQ(memberStates[0]->runs, 1);
    // Nothing of what it ran goes back to the host.
    EXPECT_EQ(member.FramePackage().BodyLength(), 0);
  }
  hostFrame(0.25);
  {
    GateScope gate(&member);
    member.ProcessFrame({0.1, 0.3});
  }
  test::PumpAWhile(100);
  EXPECT_EQ(host.IncomingCount(), 0u);
  EXPECT_EQ(BodyOf(*member.RecordPackages().back()), BodyOf(*host.RecordPackages().back()));

  // The host's own order between its frames (a layout of Red's group at
  // once, design time) waits for the end of the host's next frame, and the
  // member runs it at the end of the same frame: both lay the group alike.
  {
    auto redGroup = [](RecordWorld& w, TXRecordManager& records) {
      records.RecordEnabled = false;
      TXFormationGroup* g = w.Group(w.red);
      for (int32_t i = 0; i < 4; ++i) g->AddGameObject(w.Object(60 + i, float(i), 0));
      g->GameObjectsGrid().SetColumns(2);
      g->GameObjectsGrid().RebuildIfChanged();
      g->DesignTime = true;
      g->FormationPosition = {20, 0, 10};
      g->FormationDirection = {0, 0, 1};
      w.red->RandomKey = 4242;
      records.RecordEnabled = true;
      return g;
    };
    TXFormationGroup* hostGroup = redGroup(hostWorld, host);
    TXFormationGroup* memberGroup = redGroup(memberWorld, member);
    const std::vector<float> before = GroupOutcome(hostGroup);
    ASSERT_EQ(before, GroupOutcome(memberGroup));
    hostGroup->Apply();
    EXPECT_EQ(GroupOutcome(hostGroup), before) << "the order waits for the end of the frame";
    hostFrame(0.27);
    EXPECT_NE(GroupOutcome(hostGroup), before);
    EXPECT_EQ(GroupOutcome(memberGroup), before);
    ASSERT_TRUE(Pump([&] { return member.IncomingCount() == 1; }));
    member.ProcessFrame({0.1, 0.35});
    EXPECT_EQ(GroupOutcome(memberGroup), GroupOutcome(hostGroup));
  }

  // A reset while the host's package still waits on the send thread: the
  // package lives until it is sent, and arrives whole.
  host.SendThread().Suspend();
  {
    GateScope gate(&host);
    hostWorld.blue->GlobalStateMachine().ExecuteStateIndex(1);
    host.ProcessFrame({0.1, 0.4});
  }
  // The frame's package, then its end.
  ASSERT_EQ(host.SendThread().Count(), 2);
  const std::vector<uint8_t> queued = BodyOf(*host.RecordPackages().back());
  host.ResetRecording();
  EXPECT_TRUE(host.RecordPackages().empty());
  host.SendThread().Resume();
  ASSERT_TRUE(Pump([&] { return member.IncomingCount() == 1 && member.Lockstep().FrameAllowed(); }));
  {
    GateScope gate(&member);
    member.ProcessFrame({0.1, 0.5});
  }
  EXPECT_EQ(memberStates[1]->runs, 1);
  EXPECT_EQ(BodyOf(*member.RecordPackages().back()), queued);
  host.Terminate(0);
  member.Terminate(0);
}

// A GUI root that notes the LAN events it is given.
struct GuiRootEvents : IXGuiRootLink {
  std::vector<std::string> events;
  void SetProject(TXProject*) override {}
  void RunCreateGUIState() override {}
  void RunDestroyGUIState() override {}
  void ResizeLayers(int32_t, int32_t) override {}
  void LayoutAfterResize() override {}
  void LanEvent(int32_t code, int32_t tag) override { events.push_back(std::to_string(code) + " " + Id(tag)); }
  bool Saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  // Member ids as addresses.
  static std::string Id(int32_t tag) { return tag > 255 ? test::Ip(tag) : std::to_string(tag); }
};

// A record manager on 127.0.0.last whose GUI root takes its LAN events
// while inGame says the program is in a game.
struct GuiPeer {
  TXRecordManager lan;
  RecordWorld world{&lan};
  GuiRootEvents gui;
  bool inGame = true;
  GuiPeer(uint8_t last, uint16_t port) {
    lan.SetOwnAddress(test::Loopback(last));
    lan.SetPort(port);
    lan.SetBroadcastAddress(test::kLoopbackBroadcast);
    lan.SetUDPPort(test::TestUdpPort());
    lan.SetWorld([this] {
      TXRecordWorld view = world.View();
      view.running = inGame;
      view.guiRoot = &gui;
      return view;
    });
  }
};

TEST(RecordLan, SessionEventsReachTheGuiRootInAGameWithTheMembersIdOrTheReason) {
  test::LogCapture log;
  GuiPeer host(1, 0);
  // Outside a game the GUI hears nothing.
  host.inGame = false;
  ASSERT_TRUE(host.lan.CreateGame(""));
  EXPECT_TRUE(host.gui.events.empty());
  host.inGame = true;

  GuiPeer member(2, host.lan.ListenPort());
  member.lan.JoinGame("", "127.0.0.1", false);
  ASSERT_TRUE(Pump([&] { return host.lan.MemberCount() == 2 && member.lan.MemberCount() == 2; }));
  EXPECT_EQ(host.gui.events, (std::vector<std::string>{"4 127.0.0.2"}));
  EXPECT_TRUE(member.gui.Saw("4 127.0.0.2") && member.gui.Saw("4 127.0.0.1")) << member.gui.events.size();

  // A member's record, the server's record, a parser tree.
  member.lan.OwnInfo().PlayerName = "Blue";
  member.lan.BroadcastClientInfo();
  ASSERT_TRUE(Pump([&] { return host.gui.Saw("7 127.0.0.2"); }));
  host.lan.SetMapFile("data\\maps\\sample.map");
  ASSERT_TRUE(Pump([&] { return member.gui.Saw("8 0"); })) << "the server record, through the session's own code";
  TKRTParserStruct tree;
  tree.WriteString("Say", "hello");
  host.lan.SendParser(5, &tree);
  ASSERT_TRUE(Pump([&] { return member.gui.Saw("6 127.0.0.1"); }));

  // The game starts on both.
  host.lan.DoStart();
  member.lan.DoStart();
  ASSERT_TRUE(Pump([&] { return host.lan.GameState() == 2 && member.lan.GameState() == 2; }));
  host.lan.DoReady();
  member.lan.DoReady();
  ASSERT_TRUE(Pump([&] { return host.gui.Saw("1 0") && member.gui.Saw("1 0"); }));

  // A join with a wrong password ends with the reason 1.
  host.lan.ServerInfo().Password = "secret";
  GuiPeer stranger(3, host.lan.ListenPort());
  stranger.lan.JoinGame("guess", "127.0.0.1", false);
  ASSERT_TRUE(Pump([&] { return stranger.lan.LanMode() == 0; }));
  EXPECT_TRUE(stranger.gui.Saw("2 1"));

  // The member leaves: its own end (reason 0) there, its leaving here.
  member.gui.events.clear();
  member.lan.Terminate(0);
  EXPECT_EQ(member.gui.events.front(), "2 0");
  EXPECT_TRUE(member.gui.Saw("3 127.0.0.2"));
  ASSERT_TRUE(Pump([&] { return host.gui.Saw("3 127.0.0.2"); }));
}

}  // namespace
}  // namespace engine
