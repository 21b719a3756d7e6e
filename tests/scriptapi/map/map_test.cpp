// Scripts run the map: its variables and state machine, the event-state
// names and store switches, its unique id, collision tags on the world grid
// (discs, squares, the custom mask stamped turned), the unique-id list, the
// angle collision tags and their files, and the terrain's tile types; on
// the sample game's start map (sample_objects.h), with the save folder and
// the log in a folder of the test's own.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../support/temp_folder.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "content/properties/collisionmask.h"
#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "movement/track/trackpoint.h"
#include "objects/world/world.h"
#include "platform/events.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "scriptapi/map/map.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

// The sample map with the user's save folder and the log in a temporary
// folder.
class MapScripts : public test::SampleObjects {
 protected:
  // The sample map is set up first. The log is then closed before its settings change, so that no
  // file opened under earlier settings stays in use. The custom mask is one object shared by all
  // scripts; it goes back to a single empty item so that no test starts with the shape of another.
  void SetUp() override {
    test::SampleObjects::SetUp();
    CloseLogFile();
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    scriptapi::ScriptCustomMask().SetSize(1, 1);
    scriptapi::ScriptCustomMask().Clear();
  }
  // The base is torn down while the test's log settings still hold, and the log is closed after
  // it. The settings are global, so they go back to their defaults for the tests that follow.
  void TearDown() override {
    test::SampleObjects::TearDown();
    CloseLogFile();
    LogSettings() = TLogSettings{};
  }
  // Before anything is logged the path may be empty; that reads as an empty text, so a length
  // taken from it is a valid start for a later substr.
  std::string LogText() const { return LogFilePath().empty() ? std::string() : test::ReadWholeFile(LogFilePath()); }
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa". Most callers count "\n" to get the number of log lines.
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  TXMap& Map() const { return project->Map(); }
  TXWorld& World() const { return project->Map().World(); }
  TXStateMachine& Machine() const { return project->Map().StateMachine(); }
  // The cells that carry tag.
  std::set<std::pair<int32_t, int32_t>> Tagged(const TXWorld& world, int32_t tag) const {
    // Looks at State alone, the cell's own tag. Game objects standing in the cell can raise what
    // GetMapCollisionTag answers, but they do not show up here. The pairs are row first, then
    // column.
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t row = 0; row < world.Height(); ++row)
      for (int32_t col = 0; col < world.Width(); ++col)
        if (world.Cell(row, col).State == tag) cells.insert({row, col});
    return cells;
  }

  // As a member it is built before SetUp runs and destroyed after TearDown, so the test's folder
  // outlasts every use of the log.
  test::OwnDocuments documents;
};

// ---------------------------------------------------------------------------
// Without a map

TEST_F(MapScripts, WithoutABoundProjectEveryRowAnswersItsDefault) {
  // The link belongs to the one script instance that all tests use, so it is kept here and put
  // back after the run.
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  const int32_t states = Machine().GetStateCount();
  // With no project the rows have no map to reach. The script still compiles and runs to its end,
  // and each row has to answer by itself.
  DMScriptInstance().SetProject(nullptr);
  const std::vector<std::string> lines = Lines(
      "var s, e: Float;\nvar t: Integer;\n"
      "SetMapValue('a', '1'); MapStateAdd('X'); MapExecuteState('X'); MapSetInitState('X');\n"
      "ConsoleWriteln(GetMapValue('a') + '|' + GetMapValueInd(0) + '|' + MapGetInitState + '|' + GetMapUniqueId);\n"
      "ConsoleWriteln(IntToStr(GetMapIntValue('a')) + ' ' + FloatToStr(GetMapFloatValue('a')) + ' ' +\n"
      "  BoolToStr(GetMapBoolValue('a')) + ' ' + BoolToStr(MapGetStackStore) + ' ' + "
      "IntToStr(GetMapInitMachineHandle));\n"
      "MapDrawCollision(0.0, 0.0, 2, 3.0, True);\n"
      "ConsoleWriteln(IntToStr(GetMapCollisionTag(0.0, 0.0, True)) + ' ' + IntToStr(MapUniqueGOListCount) + ' ' +\n"
      "  IntToStr(MapAngleCollisionTagAdd(0.0, 10.0, 3)) + ' ' + IntToStr(MapAngleCollisionTagCount) + ' ' +\n"
      "  IntToStr(MapReplaceTiles(0, 1, True)) + ' ' + IntToStr(MapGetTileIndexByTileBlock('Grass')) + ' [' +\n"
      "  MapGetTileBlockByTileIndex(0) + ']');\n"
      "s := 7.5; e := 7.5; t := 77; GetMapAngleCollisionTagByIndex(0, s, e, t);\n"
      "ConsoleWriteln(FloatToStr(s) + ' ' + FloatToStr(e) + ' ' + IntToStr(t));");
  // Put back before the checks, so that everything from here on, the teardown included, finds the
  // project bound again.
  DMScriptInstance().SetProject(link);
  // The tile lookup answers -1, since 0 is a real tile index. The var parameters keep 7.5, 7.5 and
  // 77: a failed read does not write to them.
  EXPECT_EQ(lines, (std::vector<std::string>{"|||", "0 0 False False 0", "0 0 0 0 0 -1 []", "7.5 7.5 77"}));
  EXPECT_EQ(Machine().GetStateCount(), states) << "the project's map was not touched";
}

// ---------------------------------------------------------------------------
// Variables and the machine

TEST_F(MapScripts, VariablesReadAsTypedValuesByNameAndIndex) {
  Machine().Clear();
  // Values are kept as text and converted when read. 'abc' reads as the integer 0, 'TRUE' as True
  // whatever its case, and True is stored as 1. Writing 12 at index 0 replaces 'abc', so the same
  // variable then reads as text and as a number. Reads at 5 and 9, past the list, give an empty
  // text and 0.
  EXPECT_EQ(
      Lines("SetMapValue('Word', 'abc'); SetMapValue('Yes', 'TRUE'); SetMapFloatValue('F', 1.5);\n"
            "SetMapBoolValue('B', True); SetMapIntValue('I', -4);\n"
            "ConsoleWriteln(IntToStr(GetMapIntValue('Word')) + ' ' + BoolToStr(GetMapBoolValue('Yes')) + ' ' +\n"
            "  FloatToStr(GetMapFloatValue('F')) + ' ' + GetMapValue('B') + ' ' + GetMapValue('I') + ' [' +\n"
            "  GetMapValue('None') + ']');\n"
            "SetMapValueInd(5, 'past'); SetMapValueInd(-1, 'before');\n"
            "SetMapBoolValueInd(3, False); SetMapIntValueInd(0, 12); SetMapFloatValueInd(2, 0.25);\n"
            "ConsoleWriteln(GetMapValueInd(0) + ' ' + IntToStr(GetMapIntValueInd(0)) + ' ' +\n"
            "  FloatToStr(GetMapFloatValueInd(2)) + ' ' + BoolToStr(GetMapBoolValueInd(3)) + ' ' +\n"
            "  BoolToStr(GetMapBoolValueInd(1)) + ' [' + GetMapValueInd(5) + ']' + IntToStr(GetMapIntValueInd(9)));"),
      (std::vector<std::string>{"0 True 1.5 1 -4 []", "12 12 0.25 False True []0"}));
  EXPECT_EQ(Machine().GetVarsCount(), 5) << "an index past the list writes nothing; a new key appends";
  // Index 3 is B, so the False written by index shows under its name, stored as "0".
  EXPECT_EQ(Machine().GetValueByName("B"), "0");
}

TEST_F(MapScripts, StatesAreAddedRunAndClearedAsTheMachineDoes) {
  // Drops the sample map's own states and variables, so that the counts and indices below start at
  // 0.
  Machine().Clear();
  // The machine's file name is part of its error lines, and the log check below looks for it.
  Machine().FileName = "maps\\camp.txt";
  Machine().SetValueByName("Kept", "1");
  const std::string before = LogText();
  // 'Count' is never added by name: the first code line for it creates the state. 'twice' finds
  // 'Twice' because case does not matter, and of the two states with that name only the one
  // holding the line prints. The second run of Count still prints two lines, as it uses the
  // program compiled for the first.
  EXPECT_EQ(Lines("MapStateAdd('Twice'); MapStateAdd('Twice');\n"
                  "MapStateAddCodeLine('Twice', 'ConsoleWriteln(''first'');');\n"
                  "MapStateAddCodeLine('Count', 'ConsoleWriteln(''one'');');\n"
                  "MapStateAddCodeLine('Count', 'ConsoleWriteln(''two'');');\n"
                  "MapExecuteState('twice'); MapExecuteState('Count');\n"
                  "MapStateAddCodeLine('Count', 'ConsoleWriteln(''three'');');\n"
                  "MapExecuteState('Count');"),
            (std::vector<std::string>{"first", "one", "two", "one", "two"}))
      << "lines added after a run wait for the next compile";
  // The two states named Twice, and Count, which its first code line created.
  ASSERT_EQ(Machine().GetStateCount(), 3);
  EXPECT_EQ(Machine().GetStateName(0), "Twice");
  EXPECT_EQ(Machine().GetStateName(1), "Twice") << "no check for an existing name";
  // The failed lookup just before Count was created logs this error. It is there exactly once
  // because the later code lines and runs find the state.
  EXPECT_EQ(Count(LogText().substr(before.size()), "error (maps\\camp.txt) : TXStateMachine.StateByName(Count)"), 1u)
      << LogText();
  // Both steps make the next run compile the text again: the old program is released and the state
  // is marked as not compiled. Only then does the third line take effect.
  Machine().GetStateAt(2)->FreeProgram();
  Machine().GetStateAt(2)->Compiled = false;
  EXPECT_EQ(Lines("MapExecuteState('Count');"), (std::vector<std::string>{"one", "two", "three"}));

  // MapClearStates removes the states and keeps the variables, while MapClearStateMachine below
  // removes both.
  EXPECT_EQ(Lines("MapClearStates; ConsoleWriteln(GetMapValue('Kept'));"), std::vector<std::string>{"1"});
  EXPECT_EQ(Machine().GetStateCount(), 0);
  EXPECT_EQ(Lines("MapStateAdd('A'); MapClearStateMachine; ConsoleWriteln('[' + GetMapValue('Kept') + ']');"),
            std::vector<std::string>{"[]"});
  EXPECT_EQ(Machine().GetStateCount(), 0);
  EXPECT_EQ(Machine().GetVarsCount(), 0);
  // The handle a script gets is the machine's own ScriptId, so scripts and C++ name the same
  // object.
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GetMapInitMachineHandle));"),
            std::vector<std::string>{std::to_string(Machine().ScriptId.Handle())});
}

TEST_F(MapScripts, TheMachineLoadsFromTheGameFoldersOnly) {
  // A file the data tree holds, one that nothing holds, and names that
  // leave the game's folders.
  EXPECT_EQ(Lines("MapInitMachineLoadFromFile('data\\scripts\\oak.txt'); ConsoleWriteln(MapGetInitMachineFileName);"),
            std::vector<std::string>{"data\\scripts\\oak.txt"});
  ASSERT_EQ(Machine().GetStateCount(), 1);
  EXPECT_EQ(Machine().GetStateName(0), "Grow");
  // A name inside the game's folders is taken over even when no file is there. The states loaded
  // before stay, so the name and the states can come from different calls.
  EXPECT_EQ(Lines("MapInitMachineLoadFromFile('data\\scripts\\none.txt'); ConsoleWriteln(MapGetInitMachineFileName);"),
            std::vector<std::string>{"data\\scripts\\none.txt"});
  EXPECT_EQ(Machine().GetStateCount(), 1) << "a missing file loads nothing";
  // An absolute path, a climb at the start of the name and a climb hidden behind a folder. Unlike
  // a missing file, these do not even change the stored name, which stays none.txt from the call
  // above.
  for (const char* refused : {"/etc/hosts", "..\\..\\secret.txt", "data/../../x.txt"}) {
    const std::string before = LogText();
    EXPECT_EQ(
        Lines(std::string("MapInitMachineLoadFromFile('") + refused + "'); ConsoleWriteln(MapGetInitMachineFileName);"),
        std::vector<std::string>{"data\\scripts\\none.txt"})
        << refused;
    EXPECT_EQ(Count(LogText().substr(before.size()), "\n"), 1u) << refused << ": one log line\n" << LogText();
  }
}

TEST_F(MapScripts, EventStatesSwitchesAndTheUniqueId) {
  // The four names are printed without blanks between them, so a getter that answered the wrong
  // field would show in the joined text.
  EXPECT_EQ(Lines("MapSetInitState('Begin'); MapSetSaveState('Save'); MapSetLoadState('Load');\n"
                  "MapSetLoadFullState('Full'); MapSetStateMachineStore(False); MapSetStackStore(False);\n"
                  "MapSetStateMachineReset(False); MapSetInfoStructStore(False); MapSetInfoStructReset(True);\n"
                  "ConsoleWriteln(MapGetInitState + MapGetSaveState + MapGetLoadState + MapGetLoadFullState);\n"
                  "ConsoleWriteln(BoolToStr(MapGetStateMachineStore) + BoolToStr(MapGetStackStore) +\n"
                  "  BoolToStr(MapGetStateMachineReset) + BoolToStr(MapGetInfoStructStore) + "
                  "BoolToStr(MapGetInfoStructReset));"),
            (std::vector<std::string>{"BeginSaveLoadFull", "FalseFalseFalseFalseTrue"}));
  // The rest reads the map's fields from C++, to show that the rows work on the map itself and not
  // on a copy the scripts keep.
  EXPECT_EQ(Map().InitState, "Begin");
  EXPECT_EQ(Map().LoadFullState, "Full");
  EXPECT_FALSE(Map().StateMachineStore);
  EXPECT_FALSE(Map().InfoStructStore);

  // One script prints the id the map came with and then two generated ones, so both are made
  // within moments of each other and must differ all the same.
  const std::vector<std::string> ids = Lines(
      "ConsoleWriteln(GetMapUniqueId); MapGenerateUniqueId; ConsoleWriteln(GetMapUniqueId);"
      "MapGenerateUniqueId; ConsoleWriteln(GetMapUniqueId);");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "UIDSampleMap");
  EXPECT_NE(ids[1], ids[2]);
  // A generated id keeps the prefix UID and has at most 32 characters.
  for (const std::string& id : {ids[1], ids[2]}) {
    EXPECT_EQ(id.substr(0, 3), "UID") << id;
    EXPECT_LE(id.size(), 32u) << id;
  }
  // The map keeps the id generated last; the one before it is replaced.
  EXPECT_EQ(Map().UniqueId, ids[2]);
}

// ---------------------------------------------------------------------------
// Collision tags on the world grid

TEST_F(MapScripts, DiscsAndSquaresTagTheirCellsAndRefreshThePathCosts) {
  // The same world is read from C++ after each script, so the checks see the cells themselves and
  // not a script's answer about them.
  TXWorld& world = World();
  world.ClearCellStates();
  // The script gives x and z; the height plays no part in choosing the cell, so y is 0 here.
  const TXCellIndex centre = world.PositionToCell({1, 0, -1});
  struct Case {
    const char* call;
    int32_t tag;
    // How many cells must carry the tag. A disc takes the cells whose squared distance, counted in
    // cells, is below the squared radius; a square takes all cells up to the rounded radius, so
    // 1.4 gives 3 by 3 = 9.
    int32_t cells;
    int32_t halfSize;  // of the refreshed square
  };
  // The last flag chooses a disc (True) or a square (False). Radius 2.5 rounds to 2 and fills 5 by
  // 5 = 25 cells, where rounding up would give 49. A negative radius and the NaN from Sqrt(-1.0)
  // tag nothing.
  const Case cases[] = {
      {"MapDrawCollision(1.0, -1.0, 5, 1.4, True)", 5, 5, 1},  // the corners fail: 2 is not below 1.96
      {"MapDrawCollision(1.0, -1.0, 6, 1.5, True)", 6, 9, 2},  // Round(1.5) = 2, and 4 is not below 2.25
      {"MapDrawCollision(1.0, -1.0, 7, 1.4, False)", 7, 9, 1},
      {"MapDrawCollision(1.0, -1.0, 8, 2.5, False)", 8, 25, 2},  // halves to even
      {"MapDrawCollision(1.0, -1.0, 9, -1.0, True)", 9, 0, 0},
      {"MapDrawCollision(1.0, -1.0, 9, Sqrt(-1.0), False)", 9, 0, 0},
  };
  for (const Case& c : cases) {
    // Needed because tag 9 appears twice, and so that no case profits from the cells of the one
    // before.
    world.ClearCellStates();
    Lines(std::string(c.call) + ";");
    const auto cells = Tagged(world, c.tag);
    EXPECT_EQ(int32_t(cells.size()), c.cells) << c.call;
    // The count alone would accept a shape in the wrong place; this ties every tagged cell to the
    // square around the centre.
    for (auto [row, col] : cells) {
      EXPECT_LE(std::abs(row - centre.Row), c.halfSize) << c.call;
      EXPECT_LE(std::abs(col - centre.Col), c.halfSize) << c.call;
    }
  }
  // A square of radius 0 is not empty: it tags the centre cell, which the next line reads back.
  Lines("MapDrawCollision(1.0, -1.0, 8, 0.0, False);");
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(1.0, -1.0, False))"), "8");
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(1000.0, 0.0, True))"), "0") << "outside the grid";
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(0.0, -1000.0, False))"), "0");

  // Path costs of the square follow its tags: open for 0 and 1, blocked
  // from 2.
  for (auto [tag, cost] : {std::pair{1, AStarOpenCost}, {2, AStarBlockedCost}, {0, AStarOpenCost}}) {
    // Radius 1.0 as a square covers the 3 by 3 cells that the loops below read. The tags run 1, 2,
    // 0, so the last pass also shows that a blocked cell opens again.
    Lines("MapDrawCollision(1.0, -1.0, " + std::to_string(tag) + ", 1.0, False);");
    for (int32_t dr = -1; dr <= 1; ++dr)
      for (int32_t dc = -1; dc <= 1; ++dc)
        EXPECT_EQ(int32_t(world.AStarCell(centre.Row + dr, centre.Col + dc).Cost), cost) << tag;
  }

  // A radius far beyond the grid walks only the grid's cells.
  world.ClearCellStates();
  // A square of half size 1000000000 would have about 4 * 10^18 cells. The time limit is wide, but
  // it can only be met when the walk is cut to the grid before it starts.
  const auto start = std::chrono::steady_clock::now();
  Lines("MapDrawCollision(0.0, 0.0, 3, 1000000000.0, True);");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The disc reaches past every corner, so each cell of the grid is tagged.
  EXPECT_EQ(int32_t(Tagged(world, 3).size()), world.Width() * world.Height());
  // So does a centre far outside it: nothing to tag.
  world.ClearCellStates();
  // The centre lies so far out that the cut square is empty. The cells at the grid's edge must not
  // be tagged in its place.
  Lines("MapDrawCollision(100000.0, 0.0, 3, 50.0, False);");
  EXPECT_TRUE(Tagged(world, 3).empty());
}

TEST_F(MapScripts, TheLayersOfACellRaiseItsTag) {
  TXWorld& world = World();
  // A cell where a game object's footprint stands.
  int32_t row = -1, col = -1;
  int32_t highest = 0;
  // The row < 0 in the two outer loops ends the search at the first cell that has a matching
  // entry. Only priorities above 1 count, because the cell's own tag is set to 1 below and the two
  // answers have to differ.
  for (int32_t r = 0; r < world.Height() && row < 0; ++r)
    for (int32_t c = 0; c < world.Width() && row < 0; ++c)
      for (int32_t i = 0; i < world.Cell(r, c).Count(); ++i)
        if (auto* entry = dynamic_cast<TXCollisionInterface*>(world.Cell(r, c).Get(i)); entry && entry->Priority > 1) {
          row = r, col = c, highest = entry->Priority;
        }
  ASSERT_GE(row, 0) << "no footprint on the sample map";
  world.SetCellState(row, col, 1);
  // The script takes world coordinates, so the cell is turned back into its centre, the point
  // least troubled by the six decimals of to_string.
  const TVec3f at = world.CellCenter(row, col);
  const std::string xy = std::to_string(at.x) + ", " + std::to_string(at.z);
  // False asks for the cell's own tag, here 1. True lets the entries in the cell raise it, so the
  // footprint's priority comes back.
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(" + xy + ", False))"), "1");
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(" + xy + ", True))"), std::to_string(highest));
}

TEST_F(MapScripts, TheCustomMaskIsSizedFilledAndStampedTurnedByTheObjectsHeading) {
  TXCollisionMask& mask = scriptapi::ScriptCustomMask();
  // An L: three items along the first row, one below its first.
  Lines(
      "MapSetCustomMaskSize(3, 2); MapSetCustomMaskItem(0, 0, True); MapSetCustomMaskItem(1, 0, True);"
      "MapSetCustomMaskItem(2, 0, True); MapSetCustomMaskItem(0, 1, True);"
      "MapSetCustomMaskItem(3, 0, True); MapSetCustomMaskItem(0, 2, True); MapSetCustomMaskItem(-1, 0, True);");
  // The script gives the size as width, height and an item as column, row, while mask.Get takes
  // the row first. Item (2, 0) is thus the end of the first row.
  ASSERT_EQ(mask.Width(), 3);
  ASSERT_EQ(mask.Height(), 2);
  // Seven items are set but only four lie inside: column 3 is past the width, row 2 past the
  // height and column -1 before the start.
  int32_t set = 0;
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) set += mask.Get(r, c);
  EXPECT_EQ(set, 4) << "items outside the mask change nothing";

  // Facing +X, +Z and -Z the object stamps the mask turned by 0, 90, 270
  // (the farm: its own axes are the world's, so its virtual direction is
  // its heading; the archer sits tilted on the ground).
  TXWorld& world = World();
  // One row for each heading, with a tag of its own, so that a failure names the turn that went
  // wrong.
  const struct {
    TVec3f direction;
    float degrees;
    int32_t tag;
  } facings[] = {{{1, 0, 0}, 0, 11}, {{0, 0, 1}, 90, 12}, {{0, 0, -1}, 270, 13}};
  for (const auto& f : facings) {
    // Both resets are needed: the cells so that only this stamp is compared, and the blocks so
    // that a Changed flag can only come from this stamp.
    world.ClearCellStates();
    world.ResetChangedBlocks();
    Lines("SetGameObjectVirtualDirectionByHandle(" + H(farm) + ", " + std::to_string(f.direction.x) + ", 0.0, " +
          std::to_string(f.direction.z) + "); MapDrawCustomMaskCollisionInGameObject(" + H(farm) + ", " +
          std::to_string(f.tag) + ");");
    // An empty world of the same size takes the stamp directly through C++. Comparing whole sets
    // of cells checks place and turn together.
    TXWorld expected(world.Height(), world.Width());
    const TXCellIndex at = world.PositionToCell(farm->AbsolutePosition().xyz());
    // The stamp takes the column before the row and its angle in radians, so 90 becomes about
    // 1.5708.
    expected.StampCollisionMask(mask, at.Col, at.Row, float(f.degrees * 3.14159265358979323846 / 180), f.tag);
    const auto cells = Tagged(world, f.tag);
    EXPECT_EQ(cells, Tagged(expected, f.tag)) << f.degrees;
    // Two empty sets would also be equal. The four cells of the L prove that the stamp landed and
    // lost nothing in the turn.
    EXPECT_EQ(cells.size(), 4u) << f.degrees;
    // Integer division by the block size gives the block that holds the object's cell.
    EXPECT_TRUE(world.Block(at.Row / TXWorld::BlockSize, at.Col / TXWorld::BlockSize).Changed) << f.degrees;
  }
  // Stamped at a point: the same mask, no heading.
  world.ClearCellStates();
  // The script gives x, z and the angle in degrees; the expected stamp below uses the same quarter
  // turn as pi / 2.
  Lines("MapDrawCustomMaskCollision(3.0, 2.0, 90.0, 14);");
  TXWorld expected(world.Height(), world.Width());
  const TXCellIndex at = world.PositionToCell({3, 0, 2});
  expected.StampCollisionMask(mask, at.Col, at.Row, float(3.14159265358979323846 / 2), 14);
  EXPECT_EQ(Tagged(world, 14), Tagged(expected, 14));

  // Sizing clears, also to the same size; sides outside 0..1024 change
  // nothing and log one line.
  Lines("MapSetCustomMaskSize(3, 2);");
  // Item (0, 0) was part of the L, so 0 here shows that asking for the size the mask already has
  // still empties it.
  EXPECT_EQ(mask.Get(0, 0), 0);
  // One set item marks the mask: if a refused size cleared it anyway, the check of (1, 1) in the
  // loop would fail.
  Lines("MapSetCustomMaskItem(1, 1, True);");
  // One side above 1024, one negative height and one negative width. A single bad side refuses the
  // whole call, and the good one is not taken over either.
  for (const char* refused : {"1025, 1", "1, -1", "-5, 4"}) {
    const std::string before = LogText();
    Lines(std::string("MapSetCustomMaskSize(") + refused + ");");
    EXPECT_EQ(mask.Width(), 3) << refused;
    EXPECT_EQ(mask.Height(), 2) << refused;
    EXPECT_EQ(mask.Get(1, 1), 1) << refused;
    EXPECT_EQ(Count(LogText().substr(before.size()), "\n"), 1u) << refused;
  }
}

TEST_F(MapScripts, TheUniqueIdListOfTheSpacePartition) {
  TXSpacePartition& space = *Map().GetSpacePartition();
  // Gives the farm an id if it has none yet, so the test does not depend on what the map's loading
  // listed.
  const int32_t id = space.GetOrAssignUniqueId(farm);
  ASSERT_GT(id, 0);
  // The id is the object's index in the list, and the answer is the object's handle. Index 0
  // answers 0, as does the count itself, the first index past the end. The other rows are compared
  // with the partition's own numbers and not with fixed ones, which would change with the sample
  // map.
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(MapUniqueGOListByIndex(0)) + ' ' + IntToStr(MapUniqueGOListByIndex(" +
                  std::to_string(id) +
                  ")) + ' ' + IntToStr(MapUniqueGOListByIndex(MapUniqueGOListCount)));"
                  "ConsoleWriteln(IntToStr(MapUniqueGOListCount) + ' ' + IntToStr(MapUniqIdCounter) + ' ' +"
                  "IntToStr(MapUniqNullIndex));"),
            (std::vector<std::string>{"0 " + H(farm) + " 0", std::to_string(space.UniqueGOList().Count()) + " " +
                                                                 std::to_string(space.UniqIdCounter) + " " +
                                                                 std::to_string(space.UniqNullIndex)}));
}

// ---------------------------------------------------------------------------
// Angle collision tags and tiles

TEST_F(MapScripts, AngleTagsMatchTheFirstRangeAndRoundTripThroughTheirFiles) {
  // The collection itself and not a copy, so the checks below see what the scripts add, delete and
  // load.
  TXAngleCollisionTagCollection& tags = Map().GetResource()->AngleCollisionTagCollection();
  // An angle matches when it lies from start to end, both included. 350 fails 300 to 60 because it
  // is above 60, so that range does not wrap past 360. 25 lies in 0 to 30 and in 20 to 45.5, and
  // the earlier one gives 3. 45.5 still gives 4, and 46 gives 0. Adding answers the new entry's
  // index.
  EXPECT_EQ(
      Lines(
          "MapAngleCollisionTagClear; ConsoleWriteln(IntToStr(GetMapAngleCollisionTagByAngle(10.0)));\n"
          "ConsoleWriteln(IntToStr(MapAngleCollisionTagAdd(300.0, 60.0, 9)) + ' ' +\n"
          "  IntToStr(MapAngleCollisionTagAdd(0.0, 30.0, 3)) + ' ' + IntToStr(MapAngleCollisionTagAdd(20.0, 45.5, "
          "4)));\n"
          "ConsoleWriteln(IntToStr(GetMapAngleCollisionTagByAngle(350.0)) + "
          "IntToStr(GetMapAngleCollisionTagByAngle(25.0)) +\n"
          "  IntToStr(GetMapAngleCollisionTagByAngle(45.5)) + IntToStr(GetMapAngleCollisionTagByAngle(46.0)) + ' ' +\n"
          "  BoolToStr(GetMapAngleCollisionTagExists(4)) + BoolToStr(GetMapAngleCollisionTagExists(5)));"),
      (std::vector<std::string>{"0", "0 1 2", "0340 TrueFalse"}))
      << "300 to 60 matches nothing; the first range holding the angle wins";
  // Of the three deletes only index 0 exists, which removes 300 to 60 and leaves two entries.
  // Loading appends to the list and does not replace it: 2 + 2 + 2 = 6.
  EXPECT_EQ(Lines("var s, e: Float;\nvar t: Integer;\n"
                  "s := 7.5; e := 7.5; t := 77; GetMapAngleCollisionTagByIndex(3, s, e, t);\n"
                  "ConsoleWriteln(FloatToStr(s) + ' ' + FloatToStr(e) + ' ' + IntToStr(t));\n"
                  "GetMapAngleCollisionTagByIndex(2, s, e, t);\n"
                  "ConsoleWriteln(FloatToStr(s) + ' ' + FloatToStr(e) + ' ' + IntToStr(t));\n"
                  "MapAngleCollisionTagDelete(3); MapAngleCollisionTagDelete(-1); MapAngleCollisionTagDelete(0);\n"
                  "ConsoleWriteln(IntToStr(MapAngleCollisionTagCount));\n"
                  "MapAngleCollisionTagSaveToFile('tags\\angles.txt');\n"
                  "MapAngleCollisionTagLoadFromFile('tags\\angles.txt'); "
                  "MapAngleCollisionTagLoadFromFile('tags\\angles.txt');\n"
                  "ConsoleWriteln(IntToStr(MapAngleCollisionTagCount));"),
            (std::vector<std::string>{"7.5 7.5 77", "20 45.5 4", "2", "6"}))
      << "outside the list the vars stay; loading one file twice doubles the entries";
  // The script's backslash became a folder below the save folder, and saving created that folder.
  // The test stops here if the file is missing, as the rest reads it.
  ASSERT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "tags/angles.txt"));
  // An assertion, because the loop below uses the pointers of six items without checking them.
  ASSERT_EQ(tags.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    // Entries 0 and 1 are the originals and 2 to 5 the two loaded copies, so i % 2 pairs each copy
    // with its original. This also holds the order of the file to that of the list.
    const TXAngleCollisionTag* expected = tags.GetAngleTagItem(i % 2);
    EXPECT_EQ(tags.GetAngleTagItem(i)->StartAngle, expected->StartAngle) << i;
    EXPECT_EQ(tags.GetAngleTagItem(i)->EndAngle, expected->EndAngle) << i;
    EXPECT_EQ(tags.GetAngleTagItem(i)->Tag, expected->Tag) << i;
  }

  // The binary form of the same tree reads alike.
  {
    // The text file just saved is parsed and written again in binary, so both forms hold the same
    // sections and any difference must come from reading.
    TKRTParserEx document;
    ASSERT_TRUE(document.LoadFromFile(GetSaveDirectory() + "tags/angles.txt"));
    TMemoryStream binary;
    // The order is fixed: the four bytes of the magic, the number of sections, then the sections
    // one after another.
    binary.WriteBuffer(ParserBinaryMagic, 4);
    binary.WriteValue<int32_t>(document.SectionCount());
    for (const TKRTParserStruct* section : document.Sections()) section->WriteBinary(binary);
    // Writing left the position at the end of the stream; it goes back to the start before the
    // stream is saved.
    binary.SetPosition(0);
    binary.SaveToFile(GetSaveDirectory() + "tags/angles.bin");
  }
  // The list is cleared first, as loading appends. Two entries come back, since the file was saved
  // when the list held two, and the first is the range 0 to 30 with tag 3.
  EXPECT_EQ(Lines("var s, e: Float;\nvar t: Integer;\n"
                  "MapAngleCollisionTagClear; MapAngleCollisionTagLoadFromFile('tags\\angles.bin');\n"
                  "GetMapAngleCollisionTagByIndex(0, s, e, t);\n"
                  "ConsoleWriteln(IntToStr(MapAngleCollisionTagCount) + ': ' + FloatToStr(s) + ' ' + FloatToStr(e) + "
                  "' ' + IntToStr(t));"),
            std::vector<std::string>{"2: 0 30 3"});

  // Names that leave the save folder write nothing and read nothing.
  for (const char* refused : {"/tmp/ulmar_angles.txt", "..\\angles.txt"}) {
    // Each name is tried for saving and for loading in one script, so two log lines are expected,
    // one for each refusal.
    const std::string before = LogText();
    Lines(std::string("MapAngleCollisionTagSaveToFile('") + refused + "'); MapAngleCollisionTagLoadFromFile('" +
          refused + "');");
    EXPECT_EQ(tags.Count(), 2) << refused;
    EXPECT_EQ(Count(LogText().substr(before.size()), "\n"), 2u) << refused << "\n" << LogText();
  }
  // The log lines alone do not prove that nothing was written, so the disk is looked at as well.
  EXPECT_FALSE(std::filesystem::exists("/tmp/ulmar_angles.txt"));
  EXPECT_FALSE(std::filesystem::exists(documents.Path() + "angles.txt"));
}

// The cells are filled with a known pattern, changed by script and compared whole with what the
// same change gives when worked out here.
TEST_F(MapScripts, TilesAreReplacedAndSwappedInOnePassAndNamedByTheTerrainSet) {
  auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
  ASSERT_TRUE(terrain && terrain->TerrainData() && terrain->TerrainSet());
  TXTerrainData& data = *terrain->TerrainData();
  TXTerrainSet& set = *terrain->TerrainSet();
  // With a single tile type a and b below would be equal, and a swap could not be told from doing
  // nothing.
  ASSERT_GE(set.GetTileBlockCount(), 2);
  const int32_t count = set.GetTileBlockCount();
  // The first and the last type of the set, so both ends of the valid range are used.
  const int32_t a = 0, b = count - 1;
  // A pattern of both types in every cell, variants kept apart.
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col)
      data.SetTileCell(row, col, {{uint8_t(a), uint8_t(b), uint8_t(a), uint8_t((row + col) % count)}, uint8_t(row)});
  // Copies every cell row by row, so the same index means the same cell in each snapshot and later
  // changes do not reach the copies.
  auto snapshot = [&] {
    std::vector<TXTerrainCell> cells;
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col) cells.push_back(data.GetTileCell(row, col));
    return cells;
  };
  const std::vector<TXTerrainCell> before = snapshot();
  // The answer counts changed types and not cells: a cell with a, b, a and a third type adds 3,
  // and 4 when its last type is a or b as well.
  int32_t expectedChanges = 0;
  for (const TXTerrainCell& cell : before)
    for (uint8_t type : cell.Types) expectedChanges += type == a || type == b;

  const std::string ab = std::to_string(a) + ", " + std::to_string(b);
  // The swap has to be done in one pass. Turning a into b and then b into a would leave no b at
  // all.
  EXPECT_EQ(Line("IntToStr(MapReplaceTiles(" + ab + ", True))"), std::to_string(expectedChanges));
  std::vector<TXTerrainCell> after = snapshot();
  for (size_t i = 0; i < before.size(); ++i) {
    TXTerrainCell swapped = before[i];
    // The nested choice looks at each type once, so a type just turned into b is not turned back.
    // Everything else in the cell stays as it was.
    for (uint8_t& type : swapped.Types) type = type == a ? uint8_t(b) : type == b ? uint8_t(a) : type;
    EXPECT_EQ(after[i], swapped) << i;
  }
  // Outside the terrain set nothing changes.
  for (const std::string& call :
       {"MapReplaceTiles(0, " + std::to_string(count) + ", True)", std::string("MapReplaceTiles(-1, 0, False)")})
    EXPECT_EQ(Line("IntToStr(" + call + ")"), "0") << call;
  // The refused calls answer 0, and the whole terrain confirms it: index count is one past the
  // last type, and -1 lies before the first.
  EXPECT_EQ(snapshot(), after);
  // Without swap only the old type moves.
  int32_t olds = 0;
  // Only b is counted, as without the swap flag the types that are already a stay and do not add
  // to the answer.
  for (const TXTerrainCell& cell : after)
    for (uint8_t type : cell.Types) olds += type == b;
  EXPECT_EQ(Line("IntToStr(MapReplaceTiles(" + std::to_string(b) + ", " + std::to_string(a) + ", False))"),
            std::to_string(olds));
  // No b may be left; a type missed by the pass would show up here.
  for (const TXTerrainCell& cell : snapshot())
    for (uint8_t type : cell.Types) EXPECT_NE(type, b);

  const std::string name = set.GetTileBlock(b)->TileBlockName;
  std::string upper = name;
  // The cast matters because toupper is only defined for values that fit an unsigned char, and a
  // plain char may be negative.
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(Line("MapGetTileBlockByTileIndex(" + std::to_string(b) + ")"), name);
  EXPECT_EQ(Line("'[' + MapGetTileBlockByTileIndex(" + std::to_string(count) + ") + ']'"), "[]");
  // The upper case name finds the block, so case is ignored. The answer is compared with
  // IndexOfBlockName and not with b, which keeps the check right even if two blocks share a name.
  EXPECT_EQ(Line("IntToStr(MapGetTileIndexByTileBlock('" + upper + "'))"), std::to_string(set.IndexOfBlockName(name)));
  EXPECT_EQ(Line("IntToStr(MapGetTileIndexByTileBlock('NoSuchBlock'))"), "-1");
}

// The sample map keeps its machine: its Init state, run as the game starts,
// tags the farmyard.
TEST_F(MapScripts, TheSampleMapsInitStateTagsTheFarmyard) {
  EXPECT_EQ(Map().InitState, "Init");
  // Still 0 before the project runs, so the tag 2 read afterwards must come from the Init state.
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(-2.0, 5.0, False))"), "0");
  // Switching to run mode is what executes the state named by InitState; the test does not call it
  // directly.
  project->SetMode(TXProjectMode::pmRun);
  EXPECT_EQ(Line("IntToStr(GetMapCollisionTag(-2.0, 5.0, False)) + ' ' + IntToStr(GetMapIntValue('YardRadius'))"),
            "2 5");
  EXPECT_NE(LogText().find("Map UIDSampleMap: the farmyard is tagged 2 over a radius of 5 cells"), std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("Map: fences sorted -3 7 12"), std::string::npos) << LogText();
  // Its Reload state posts the sample map's load.
  project->NeededMap = false;
  // The state only asks for a map: it sets the flag and the file name, and the current map stays
  // in place. The flag was cleared beforehand, so it can only have been set by this call.
  Map().StateMachine().ExecuteStateByName("Reload");
  EXPECT_TRUE(project->NeededMap);
  EXPECT_EQ(project->NeededMapFileName, "data\\maps\\sample.map");
  // Taken back so that the request does not stay pending in the project.
  project->NeededMap = false;
}

// ---------------------------------------------------------------------------
// End to end

// The map's machine, built and run by a compiled script, tags a disc about
// the farm and lays a road of three nodes; the archer's path, found on the
// path thread, then goes round the disc, and the road's way gives its
// points and length.
TEST_F(MapScripts, AMapStateBuiltByAScriptTagsTheFarmyardAndTheArchersPathGoesRound) {
  const TVec3f farmyard{-2, 0, 5};
  // The straight way between the two points passes about 0.015 units from the farmyard's centre,
  // so any path that keeps its distance has to go round.
  const TVec3f from{-6, 0, 4.75f}, to{2.5f, 0, 5.25f};
  // The archer's path from the west of the farm to its east, found on the
  // path thread.
  auto threadedPath = [&] {
    // Old points are dropped first, so that a path that was not found cannot be mistaken for the
    // one from an earlier call.
    archer->TrackPoint()->ClearPoints();
    EXPECT_TRUE(archer->RequestPath(from, to, 4, 0, 0, true, ""));
    // The wait sleeps and also serves the event loop's synchronised calls on this thread. It ends
    // after 1000 rounds, at least two seconds, so a path that never arrives fails at the status
    // check and does not hang the test.
    for (int i = 0; i < 1000 && archer->PathStatus == PathStatusQueued; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      platform::EventLoop().CheckSynchronize();
    }
    EXPECT_EQ(archer->PathStatus, 1);
    return archer->TrackPoint()->Points();
  };
  // The step of a path nearest the farm.
  auto nearest = [&](const std::vector<TVec3f>& points) {
    // This large start value is also the answer for fewer than two points, which would pass a
    // check for "far enough". The number of points is therefore asserted before the last check.
    float best = 1e9f;
    for (size_t i = 1; i < points.size(); ++i)
      for (int s = 0; s <= 20; ++s) {
        // Each step is sampled at 21 places, as its ends alone say little: on the straight way
        // they lie about 4 and 4.5 units off, while the sample at t = 0.45 is about 0.18 from the
        // farm.
        const float t = float(s) / 20;
        const float x = points[i - 1].x + (points[i].x - points[i - 1].x) * t;
        const float z = points[i - 1].z + (points[i].z - points[i - 1].z) * t;
        best = std::min(best, std::hypot(x - farmyard.x, z - farmyard.z));
      }
    return best;
  };
  // While the yard is open the path passes the farm's own footprint close.
  EXPECT_LT(nearest(threadedPath()), 2.5f);

  // The state also lays a road of three nodes round the north of the yard
  // in a list of its own.
  Machine().Clear();
  // Doubled quotes stand for one quote inside the state's text. The var line may follow two
  // statements and the state still compiles. The node handles a and c are put into the map's
  // variables From and To, because the state's own variables cannot be read by the next script.
  Lines(
      "MapStateAdd('Yard');\n"
      "MapStateAddCodeLine('Yard', 'MapDrawCollision(-2.0, 5.0, 2, 6.0, True);');\n"
      "MapStateAddCodeLine('Yard', 'SetMapIntValue(''Tagged'', GetMapCollisionTag(-2.0, 5.0, False));');\n"
      "MapStateAddCodeLine('Yard', 'var a, b, c : Integer;');\n"
      "MapStateAddCodeLine('Yard', 'SetMapIntValue(''Road'', GetOrCreateTrackNodeList(-1));');\n"
      "MapStateAddCodeLine('Yard', 'a := AddTrackNode(''Road'', -6.0, 0.0, 5.0, 0);');\n"
      "MapStateAddCodeLine('Yard', 'b := AddTrackNode(''Road'', -3.0, 0.0, 9.0, 0);');\n"
      "MapStateAddCodeLine('Yard', 'c := AddTrackNode(''Road'', 1.0, 0.0, 6.0, 0);');\n"
      "MapStateAddCodeLine('Yard', 'ConnectTrackNodesByHandle(a, b); ConnectTrackNodesByHandle(b, c);');\n"
      "MapStateAddCodeLine('Yard', 'SetMapIntValue(''From'', a); SetMapIntValue(''To'', c);');\n"
      "MapExecuteState('Yard');");
  // Written by the state itself after its disc, so 2 shows both that the state ran and that the
  // tag was there at once.
  EXPECT_EQ(Machine().GetIntValueByName("Tagged"), 2);
  // The nodes were joined as a to b and b to c, so the way from a to c has to pass through b. Its
  // steps are 3 by 4 and 4 by 3 units, each 5 long, which makes 10. The y printed for a point is
  // the node's z.
  EXPECT_EQ(Lines("var i: Integer;\nvar x, y: Float;\nvar s: String;\n"
                  "s := BoolToStr(GetTrackNodePathByHandle(GetMapIntValue('From'), GetMapIntValue('To'))) + ' ' +\n"
                  "  FloatToStr(GetTrackNodePathLength) + ':';\n"
                  "for i := 0 to GetTrackNodeTPCount - 1 do begin GetTrackNodeTPByIndex(i, x, y);\n"
                  "  s := s + ' ' + FloatToStr(x) + ',' + FloatToStr(y); end;\n"
                  "ConsoleWriteln(s);"),
            std::vector<std::string>{"True 10: -6,5 -3,9 1,6"});

  const std::vector<TVec3f> points = threadedPath();
  // Two points would be one straight step through the disc, so going round needs at least one more
  // between them.
  ASSERT_GE(points.size(), 3u) << "not the straight way";
  // Every step keeps out of the disc of three units (six cells).
  EXPECT_GT(nearest(points), 2.5f);
}

}  // namespace
