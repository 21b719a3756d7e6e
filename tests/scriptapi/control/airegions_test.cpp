// Scripts keep the map's AI regions: made, found, edited and deleted by
// name, index and handle; scanned; written to files and trees; the
// evade-portal regions at the corners of the largest walkable area; and a
// region's report running a group's state as the group walks through it.
// On the sample game's start map (sample_objects.h), with the save folder
// in a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "app/startup.h"
#include "base/files/platformhelpers.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "objects/world/world.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"
#include "scriptapi/control/control.h"

using namespace engine;

namespace {

class RegionScripts : public test::SampleObjects {
 protected:
  static std::vector<std::string> SplitLines(const std::string& all) { return test::SplitConsoleLines(all); }
  TXAIRegionManager& Manager() const { return project->Map().AIRegionManager(); }
  TXAIRegions& Regions() const { return Manager().AIRegions(); }
  TXWorld& World() const { return project->Map().World(); }
  TXGridCollisionInterface& WorldCollision() const {
    return dynamic_cast<TXGridCollisionInterface&>(World().CollisionInterface());
  }
  test::OwnDocuments documents;
};

// ---------------------------------------------------------------------------
// Defaults

TEST_F(RegionScripts, MissingProjectRegionsAndIndexesAnswerTheirDefaults) {
  const std::string text =
      "var a, b, c, d: Float;\n"
      "a := 7.5; b := 7.5; c := 7.5; d := 7.5; GetAIRegionExtends('Nowhere', a, b, c, d);\n"
      "ConsoleWriteln(BoolToStr(GetAIRegionManagerEnabled) + ' ' + IntToStr(CountOfAIRegions) + ' ' +\n"
      "  IntToStr(GetAIRegionObjectIndex('Nowhere', 'Aldric', 'Archer')) + ' ' +\n"
      "  IntToStr(GetAIRegionGroupIndex('Nowhere', 'Aldric', 'Guard')) + ' ' +\n"
      "  IntToStr(GetAIRegionCountOfGameObjects('Nowhere')) + ' ' + IntToStr(GetCurrentAIRegionHandle) + ' [' +\n"
      "  GetCurrentAIRegionName + '] ' + BoolToStr(GetCurrentAIRegionIncludeEvent) + ' [' +\n"
      "  GetAIRegionNameByIndex(-1) + '] ' + IntToStr(GetAIRegionHandleByIndex(99)) + ' ' +\n"
      "  IntToStr(AutoScanAIRegionEvadePortal('')) + ' ' + FloatToStr(a + b + c + d));";
  EXPECT_EQ(Lines(text), (std::vector<std::string>{(Manager().Enabled ? "True" : "False") +
                                                   std::string(" 2 -1 -1 0 0 [] False [] 0 0 0")}))
      << "the sample map: the elven camp and the valley";
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  DMScriptInstance().SetProject(nullptr);
  const std::vector<std::string> lines = Lines(text + "ConsoleWriteln(IntToStr(CreateAIRegion('X')));");
  DMScriptInstance().SetProject(link);
  EXPECT_EQ(lines, (std::vector<std::string>{"False 0 -1 -1 0 0 [] False [] 0 0 0", "0"}));
  EXPECT_EQ(Regions().Count(), 2);
}

// ---------------------------------------------------------------------------
// Regions by name, index and handle

TEST_F(RegionScripts, RegionsAreMadeFoundEditedAndDeletedByNameIndexAndHandle) {
  const std::vector<std::string> lines = Lines(
      "var a, b: Integer;\nvar x0, y0, x1, y1: Float;\n"
      "a := CreateAIRegion('Twin'); b := CreateAIRegion('twin');\n"
      "ConsoleWriteln(BoolToStr(a <> b) + ' ' + BoolToStr(GetAIRegionHandleByName('TWIN') = a) + ' ' +\n"
      "  IntToStr(GetAIRegionIndexByHandle(b)) + ' ' + IntToStr(CountOfAIRegions) + ' ' +\n"
      "  BoolToStr(GetAIRegionHandleByIndex(3) = b) + ' ' + GetAIRegionNameByIndex(2));\n"
      "SetAIRegionNameByHandle(b, 'Other'); SetAIRegionNotifyStateNameByHandle(b, 'OnOther');\n"
      "SetAIRegionEnabled('Other', True);\n"
      "SetAIRegionExtendsByHandle(b, -2.0, -3.0, 4.0, 5.0); GetAIRegionExtends('other', x0, y0, x1, y1);\n"
      "ConsoleWriteln(GetAIRegionNameByHandle(b) + ' ' + GetAIRegionNotifyStateName('Other') + ' ' +\n"
      "  BoolToStr(GetAIRegionEnabledByHandle(b)) + ' ' + FloatToStr(x0) + ' ' + FloatToStr(y0) + ' ' +\n"
      "  FloatToStr(x1) + ' ' + FloatToStr(y1) + ' ' + BoolToStr(GetAIRegionStateMachineHandle(b) <> 0) + ' ' +\n"
      "  BoolToStr(GetAIRegionStateMachineHandleByName('Other') = GetAIRegionStateMachineHandle(b)));\n"
      "DeleteAIRegionByIndex(-1); DeleteAIRegionByIndex(4);\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions));\n"
      "DeleteAIRegionByHandle(b);\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions) + ' [' + GetAIRegionNameByHandle(b) + '] ' +\n"
      "  IntToStr(GetAIRegionIndexByHandle(b)) + ' ' + IntToStr(GetAIRegionHandleByName('Other')));\n"
      "DeleteAIRegionByIndex(2);\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions) + ' ' + GetAIRegionNameByIndex(0) + ' ' + "
      "GetAIRegionNameByIndex(1));");
  // The sample map's two regions (the elven camp and the valley) come first.
  EXPECT_EQ(lines, (std::vector<std::string>{"True True 3 4 True Twin", "Other OnOther True -2 -3 4 5 True True", "4",
                                             "3 [] -1 0", "2 ElvenCamp Valley"}));
}

// A rectangle whose minimum lies above its maximum is kept as given; the
// scan that follows finds nothing and leaves the lists as they were.
TEST_F(RegionScripts, AnInvertedRectangleIsStoredAndTheNextScanDoesNothing) {
  TXAIRegion* camp = Regions().FindByName("ElvenCamp");
  ASSERT_NE(camp, nullptr);
  const std::string h = std::to_string(camp->ScriptId.Handle());
  const std::vector<std::string> lines = Lines(
      "var x0, y0, x1, y1: Float;\n"
      "ConsoleWriteln(IntToStr(AIRegionDoScanObjects('ElvenCamp')));\n"
      "SetAIRegionExtendsByHandle(" +
      h +
      ", 9.0, -9.0, 4.0, -2.0);\n"
      "GetAIRegionExtendsByHandle(" +
      h +
      ", x0, y0, x1, y1);\n"
      "ConsoleWriteln(FloatToStr(x0) + ' ' + FloatToStr(y0) + ' ' + FloatToStr(x1) + ' ' + FloatToStr(y1) + ' ' +\n"
      "  IntToStr(AIRegionDoScanObjects('ElvenCamp')) + ' ' + IntToStr(GetAIRegionCountOfGroups('ElvenCamp')));");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0], "0") << "the camp holds Sylva's objects";
  EXPECT_EQ(lines[1], "9 -9 4 -2 0 0");
  EXPECT_EQ(camp->MinX(), 9.0f);
  EXPECT_EQ(camp->MaxX(), 4.0f);
}

// A scan lists the objects of the scan player inside the rectangle, and
// each of their groups once.
TEST_F(RegionScripts, AScanListsTheScanPlayersObjectsAndTheirGroupsOnce) {
  TXGroup* guard = aldric->Groups().FindByName("Guard");
  ASSERT_NE(guard, nullptr);
  ASSERT_GE(guard->GetCountGameObjects(), 2);
  guard->CalcCentralPosition();
  const TVec3f c = guard->CentralPosition;
  TXAIRegion* region = Regions().Add();
  region->Name = "Hill";
  region->SetScanPlayerName("Aldric");
  region->SetBounds(c.x - 12, c.z - 12, c.x + 12, c.z + 12);

  const std::vector<std::string> lines = Lines(
      "var i, n, g: Integer;\nvar s: String;\n"
      "n := AIRegionDoScanObjects('Hill'); s := '';\n"
      "for i := 0 to n - 1 do if GetAIRegionPlayerNameByIndex('Hill', i) <> 'Aldric' then s := s + '!';\n"
      "ConsoleWriteln(IntToStr(GetAIRegionCountOfGameObjects('Hill') - n) + s + ' [' +\n"
      "  GetAIRegionPlayerNameByIndex('Hill', n) + ']');\n"
      "g := GetAIRegionCountOfGroups('Hill');\n"
      "for i := 0 to g - 1 do if GetAIRegionGroupNameByGroupIndex('Hill', i) = 'Guard' then\n"
      "  ConsoleWriteln('Guard ' + GetAIRegionPlayerNameByGroupIndex('Hill', i) + ' ' +\n"
      "    IntToStr(GetAIRegionGRHandleByGroupIndex('Hill', i)) + ' ' + IntToStr(GetAIRegionGroupIndex('Hill', "
      "'aldric', 'GUARD') - i));\n"
      "ConsoleWriteln(BoolToStr(GetAIRegionObjectExists('Hill', 'ALDRIC')) + ' ' +\n"
      "  BoolToStr(GetAIRegionObjectExists('Hill', 'Sylva')) + ' ' +\n"
      "  BoolToStr(GetAIRegionObjectExists2('Hill', 'Aldric', 'Archer')) + ' ' +\n"
      "  BoolToStr(GetAIRegionGroupExists('Hill', 'Aldric')) + ' ' +\n"
      "  BoolToStr(GetAIRegionGroupExists2('Hill', 'Aldric', 'Nobody')) + ' ' +\n"
      "  IntToStr(GetAIRegionObjectIndex('Hill', 'Aldric', 'Nothing')));\n"
      "AIRegionDoClearObjects('Hill');\n"
      "ConsoleWriteln(IntToStr(GetAIRegionCountOfGameObjects('Hill')) + ' ' + "
      "IntToStr(GetAIRegionCountOfGroups('Hill')));");
  ASSERT_EQ(lines.size(), 4u) << "the Guard is listed once";
  EXPECT_EQ(lines[0], "0 []");
  EXPECT_EQ(lines[1], "Guard Aldric " + std::to_string(GroupHandleEncode(guard)) + " 0");
  EXPECT_EQ(lines[2], "True False True True False -1");
  EXPECT_EQ(lines[3], "0 0");
  // Each listed object is the scan player's.
  region->Rescan();
  int32_t members = 0;
  for (int32_t i = 0; i < region->GetObjectCount(); ++i) {
    EXPECT_EQ(region->GetObjectAt(i)->GetPlayerName(), "Aldric");
    if (region->GetObjectAt(i)->Group == guard) ++members;
  }
  EXPECT_EQ(members, guard->GetCountGameObjects());
}

// ---------------------------------------------------------------------------
// Files and trees

TEST_F(RegionScripts, FilesStayInTheSaveFolderAndALoadReplacesEveryRegion) {
  const std::string saved = GetSaveDirectory();
  ASSERT_FALSE(saved.empty());
  Manager().Enabled = true;
  Lines(
      "CreateAIRegion('Saved'); AIRegionSaveToTextFile('regions\\ai.txt'); AIRegionSaveToTextFile('');"
      "AIRegionSaveToTextFile('..\\..\\escape.txt');");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(saved) / "regions" / "ai.txt"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(saved) / ".." / ".." / "escape.txt"));

  // A missing file keeps every region; the saved one replaces them all.
  const std::vector<std::string> lines = Lines(
      "var h: Integer;\n"
      "SetAIRegionManager(False); h := CreateAIRegion('Later'); AIRegionLoadFromTextFile('regions\\missing.txt');\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions));\n"
      "AIRegionLoadFromTextFile('regions\\ai.txt');\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions) + ' ' + GetAIRegionNameByIndex(0) + ' ' + GetAIRegionNameByIndex(2) "
      "+\n"
      "  ' ' + IntToStr(GetAIRegionHandleByName('Later')) + ' ' + BoolToStr(GetAIRegionManagerEnabled));");
  EXPECT_EQ(lines, (std::vector<std::string>{"4", "3 ElvenCamp Saved 0 True"}));

  // A file without the manager's node changes nothing.
  {
    std::ofstream other(std::filesystem::path(saved) / "regions" / "other.txt");
    other << "[Section]\nName = nothing\n";
  }
  Manager().Enabled = false;
  EXPECT_EQ(Line("IntToStr(CountOfAIRegions)"), "3");
  Lines("AIRegionLoadFromTextFile('regions\\other.txt');");
  EXPECT_EQ(Regions().Count(), 3);
  EXPECT_FALSE(Manager().Enabled);
}

TEST_F(RegionScripts, ATreeTakesTheRegionsAndGivesThemBack) {
  const std::vector<std::string> lines = Lines(
      "var p: Integer;\n"
      "p := ParserCreate('Regions'); CreateAIRegion('InTree'); AIRegionToParserStruct(p);\n"
      "DeleteAIRegionByIndex(0); DeleteAIRegionByIndex(0); DeleteAIRegionByIndex(0);\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions));\n"
      "AIRegionFromParserStruct(p); AIRegionFromParserStruct(0);\n"
      "ConsoleWriteln(IntToStr(CountOfAIRegions) + ' ' + GetAIRegionNameByIndex(2));");
  EXPECT_EQ(lines, (std::vector<std::string>{"0", "3 InTree"}));
}

// ---------------------------------------------------------------------------
// Evade portals

struct PortalCase {
  const char* what;
  TXCollisionTestTypeOption type;
  TXCollisionTestPriorityOption priority;
  std::vector<std::string> expected;
};

TEST_F(RegionScripts, EvadePortalsMarkTheCornersOfTheLargestWalkableArea) {
  const int32_t w = World().Width(), h = World().Height();
  ASSERT_GT(w, 0);
  auto corner = [](float x, float z) { return std::to_string(int(x * 4)) + "," + std::to_string(int(z * 4)); };
  // Walkable everywhere: each corner's first block; the top left at
  // (-W div 4 + 0.25, -H div 4 + 0.25).
  const float left = float(-(w / 4)) + 0.25f, top = float(-(h / 4)) + 0.25f;
  const float right = float(w / 2 - 1 - w / 4) + 0.25f, bottom = float(h / 2 - 1 - h / 4) + 0.25f;
  const PortalCase cases[] = {
      {"walkable everywhere",
       TXCollisionTestTypeOption::cttoNone,
       TXCollisionTestPriorityOption::ctpoNever,
       {"4", "@EvadePortal.Left.Top " + corner(left, top), "@EvadePortal.Right.Top " + corner(right, top),
        "@EvadePortal.Left.Bottom " + corner(left, bottom), "@EvadePortal.Right.Bottom " + corner(right, bottom), "0"}},
      {"nothing walkable",
       TXCollisionTestTypeOption::cttoPriority,
       TXCollisionTestPriorityOption::ctpoNever,
       {"0", "0"}},
  };
  for (const PortalCase& c : cases) {
    Regions().Clear();
    WorldCollision().TestTypeOption = c.type;
    WorldCollision().TestPriorityOption = c.priority;
    const std::vector<std::string> lines = Lines(
        "var i, n: Integer;\nvar x0, y0, x1, y1: Float;\n"
        "n := AutoScanAIRegionEvadePortal('OnPortal'); ConsoleWriteln(IntToStr(n));\n"
        "for i := 0 to CountOfAIRegions - 1 do begin\n"
        "  GetAIRegionExtends(GetAIRegionNameByIndex(i), x0, y0, x1, y1);\n"
        "  ConsoleWriteln(GetAIRegionNameByIndex(i) + ' ' + IntToStr(Round((x0 + 6) * 4)) + ',' +\n"
        "    IntToStr(Round((y0 + 6) * 4)));\n"
        "end;\n"
        "ConsoleWriteln(IntToStr(AutoScanAIRegionEvadePortal('onportal')));");
    EXPECT_EQ(lines, c.expected) << c.what;
  }
  // The regions report groups to the state, enabled and not scanning, 12
  // across.
  Regions().Clear();
  WorldCollision().TestTypeOption = TXCollisionTestTypeOption::cttoNone;
  ASSERT_EQ(Line("IntToStr(AutoScanAIRegionEvadePortal('OnPortal'))"), "4");
  for (int32_t i = 0; i < 4; ++i) {
    const TXAIRegion& r = *Regions().GetRegionAt(i);
    EXPECT_EQ(r.NotifyState, "OnPortal");
    EXPECT_TRUE(r.Enabled);
    EXPECT_FALSE(r.ScanObjects);
    EXPECT_EQ(r.ScanMode, TXAIRegionScanMode::airsmGroups);
    EXPECT_FLOAT_EQ(r.MaxX() - r.MinX(), 12.0f);
    EXPECT_FLOAT_EQ(r.MaxY() - r.MinY(), 12.0f);
  }
  EXPECT_EQ(Line("IntToStr(AutoScanAIRegionEvadePortal('OnOther'))"), "4") << "another state has none yet";
}

// The main area is the largest (the higher label on a tie); blocks of other
// areas are passed over, and labels do not run out.
TEST(WalkableAreas, ComponentsAreLabelledInVisitOrder) {
  const struct {
    int32_t rows, columns;
    std::vector<uint8_t> walkable;
    std::vector<int32_t> labels;
    int32_t count;
  } cases[] = {
      {2, 3, {1, 0, 1, 1, 0, 1}, {1, 0, 2, 1, 0, 2}, 2},
      {3, 3, {1, 1, 1, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 1, 1, 1, 1}, 1},
      {1, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {2, 2, {1, 0, 0, 1}, {1, 0, 0, 2}, 2},  // diagonal neighbours are apart
  };
  for (const auto& c : cases) {
    std::vector<int32_t> labels;
    EXPECT_EQ(scriptapi::LabelWalkableAreas(c.rows, c.columns, c.walkable, labels), c.count);
    EXPECT_EQ(labels, c.labels);
  }
  // A chequerboard of 64 x 64 has 2048 areas: more than a byte counts.
  std::vector<uint8_t> chequer(64 * 64);
  for (size_t i = 0; i < chequer.size(); ++i) chequer[i] = uint8_t(((i / 64) + (i % 64)) % 2 == 0);
  std::vector<int32_t> labels;
  EXPECT_EQ(scriptapi::LabelWalkableAreas(64, 64, chequer, labels), 2048);
}

// A map that is not square is scanned whole: rows follow z and columns x,
// so the corners lie at the map's own four corners. A project without a
// map, its world sized 96 cells along x and 48 along z.
TEST(EvadePortals, ANonSquareWorldIsScannedWhole) {
  test::InFolder in{test::kSamples};
  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  TXWorld& world = project->Map().World();
  ASSERT_TRUE(world.SetSize(48, 96));
  std::unique_ptr<TDSProgram> program = DMScriptInstance().CompileText(
      "var i: Integer;\nvar x0, y0, x1, y1: Float;\n"
      "ConsoleWriteln(IntToStr(AutoScanAIRegionEvadePortal('Edge')));\n"
      "for i := 0 to CountOfAIRegions - 1 do begin\n"
      "  GetAIRegionExtends(GetAIRegionNameByIndex(i), x0, y0, x1, y1);\n"
      "  ConsoleWriteln(FloatToStr(x0 + 6) + ' ' + FloatToStr(y0 + 6));\n"
      "end;");
  const std::vector<std::string>& messages = DMScriptInstance().Messages;
  ASSERT_TRUE(program && messages.empty()) << (messages.empty() ? std::string() : messages.front());
  ScriptConsoleText().clear();
  program->Run();
  program.reset();
  // Blocks: 24 rows (z), 48 columns (x); x = c - 24 + 0.25, z = r - 12 + 0.25.
  EXPECT_EQ(ScriptConsoleText(), "4\r\n-23.75 -11.75\r\n23.25 -11.75\r\n-23.75 11.25\r\n23.25 11.25\r\n");
  project.reset();
  FreeDMScriptInstance();
}

// ---------------------------------------------------------------------------
// A region's report

// A map state makes the region "Gate" across the Guard's way and has it
// report groups to "OnGate"; the Guard is then walked through it a unit a
// frame (its members placed by script, their tracks emptied). The Guard's
// state runs once as it enters (the region current, an entry) and once as
// it leaves; outside the report no region is current.
TEST_F(RegionScripts, TheGuardWalkingThroughTheGateRunsItsReportOnEntryAndExit) {
  auto* guard = aldric->Groups().FindByName("Guard");
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(guard->GetStateMachine(), nullptr);
  project->SetMode(TXProjectMode::pmRun);
  TXStateMachine& guardMachine = *guard->GetStateMachine();
  guardMachine.AddScriptState(
      "OnGate",
      "ConsoleWriteln(GetCurrentAIRegionName + ' ' + BoolToStr(GetCurrentAIRegionIncludeEvent) + ' ' +"
      "  BoolToStr(GetCurrentAIRegionHandle = GetAIRegionHandleByName('Gate')));");
  guardMachine.CompileAllStates();
  TXStateMachine& map = project->Map().StateMachine();
  map.AddScriptState("MakeGate",
                     "var h: Integer;\n"
                     "SetAIRegionManager(True); h := CreateAIRegion('Gate');\n"
                     "SetAIRegionExtendsByHandle(h, -2.0, -30.0, 2.0, 30.0);\n"
                     "SetAIRegionNotifyStateNameByHandle(h, 'OnGate');\n"
                     "SetAIRegionEnabledByHandle(h, True);");
  map.CompileAllStates();
  ScriptConsoleText().clear();
  map.ExecuteStateByName("MakeGate");
  ASSERT_NE(Regions().FindByName("Gate"), nullptr);

  const std::string g = std::to_string(GroupHandleEncode(guard));
  std::string seen;
  for (int32_t x = -12; x <= 12; ++x) {
    std::string text = "SetGroupGameObjectsTrackPointClearByHandle(" + g + ");";
    for (int32_t i = 0; i < guard->GetCountGameObjects(); ++i)
      text += "SetGameObjectPositionByHandle(" + H(guard->GetGameObject(i)) + ", " + std::to_string(x) + ", 0, " +
              std::to_string(6 + i) + ");";
    Lines(text);
    Frame(0.1);
    // The state stays the group's current one and runs again in its
    // steps, outside any report: no region is current there.
    for (const std::string& line : SplitLines(ScriptConsoleText()))
      if (line != " False False") seen += line + "|";
  }
  EXPECT_EQ(seen, "Gate True True|Gate False True|");
  EXPECT_EQ(Line("'[' + GetCurrentAIRegionName + '] ' + IntToStr(GetCurrentAIRegionHandle)"), "[] 0");
}

}  // namespace
