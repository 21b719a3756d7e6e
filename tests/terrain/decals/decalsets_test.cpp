// Decal sets: rules and their mirrored reading, the road and river list
// files read from disk, reloads, lookups and the binding of rules to the
// decal templates (with the log lines of the misses).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "../../base/base_fixture.h"
#include "base/files/tree.h"
#include "decalset_fixture.h"
#include "terrain/decals/decal.h"

using namespace engine;
using namespace engine::test;

namespace {

// Road: two rules (the second names a template that does not exist) and
// an end rule. Path: no end rule and every set key missing.
const char* kRoads = R"(section.begin
  DecalSetList : struct.begin
    [*] : struct.begin
      Name = Road
      CriticalDist = 0.5
      TurnStep = 10
      MaxTurnStep = 60
      Scale = 2
      CircularAngle = 90
      BreakLineDist = 3
      BreakLineShift = 0.25
      StraightDist = 1.5
      MaxConnectAngle = 45
      DecalInfos : struct.begin
        [*] : struct.begin
          Name = straight
          StartShift = 0.1
          EndShift = 0.2
          StartDepth = 0.3
          EndDepth = 0.4
          StartTurnShift = 0.5
          EndTurnShift = 0.6
          StartTurnDepth = 0.7
          EndTurnDepth = 0.8
          StartAngle = 5
          EndAngle = 6
          MaxRandomAngle = 7
          Switch = True
          Frequency = 2
        struct.end
        [*] : struct.begin
          Name = Ghost
          Frequency = 1
        struct.end
      struct.end
      EndDecalInfo : struct.begin
        Name = Cap
      struct.end
    struct.end
    [*] : struct.begin
      Name = Path
      DecalInfos : struct.begin
        [*] : struct.begin
          Name = Curve
          StartShift = junk
        struct.end
      struct.end
    struct.end
  struct.end
section.end
)";

// The log lines that contain text.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
  // Splits the log at newlines and keeps each whole line holding the text as a plain,
  // case-sensitive substring. The size of the result therefore counts lines, not occurrences,
  // which is what the "exactly one line" checks below rely on.
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

// Pairs the inherited temporary folder, where the tests put their decal set files, with a project
// supplying the templates. The project has a folder of its own, so an unqualified "folder" here
// means the inherited one.
class DecalSetFiles : public EngineFolderTest {
 protected:
  // Returns the full path of the written file, so that a call can stand directly as the argument
  // of LoadFromFile.
  std::string Write(const std::string& name, const std::string& text) {
    WriteWholeFile(folder / name, text);
    return folder / name;
  }
  // The lists under test hold a plain pointer to this project. As a fixture member it outlives
  // them, since they are locals of the test bodies.
  StripProject project;
};

}  // namespace

// The ten fields hold the distinct values 1 to 10, so a getter reading the wrong field cannot pass
// by chance. Switched, a shift comes from the other end with its sign flipped (the start shift
// gives -2, from EndShift = 2), while depths and angles only change ends (the start depth gives
// 4).
TEST(DecalInfo, SwitchedReadingExchangesStartAndEndAndNegatesTheShifts) {
  TXDecalInfo info;
  info.StartShift = 1, info.EndShift = 2;
  info.StartDepth = 3, info.EndDepth = 4;
  info.StartTurnShift = 5, info.EndTurnShift = 6;
  info.StartTurnDepth = 7, info.EndTurnDepth = 8;
  info.StartAngle = 9, info.EndAngle = 10;
  struct Case {
    const char* what;
    // A pointer to one of the getters, so that a single loop can call all ten both plain and
    // switched.
    float (TXDecalInfo::*get)(bool) const;
    float plain, switched;
  } cases[] = {
      {"start shift", &TXDecalInfo::GetStartShift, 1, -2},
      {"end shift", &TXDecalInfo::GetEndShift, 2, -1},
      {"start depth", &TXDecalInfo::GetStartDepth, 3, 4},
      {"end depth", &TXDecalInfo::GetEndDepth, 4, 3},
      {"start turn shift", &TXDecalInfo::GetStartTurnShift, 5, -6},
      {"end turn shift", &TXDecalInfo::GetEndTurnShift, 6, -5},
      {"start turn depth", &TXDecalInfo::GetStartTurnDepth, 7, 8},
      {"end turn depth", &TXDecalInfo::GetEndTurnDepth, 8, 7},
      {"start angle", &TXDecalInfo::GetStartAngle, 9, 10},
      {"end angle", &TXDecalInfo::GetEndAngle, 10, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((info.*c.get)(false), c.plain) << c.what;
    EXPECT_EQ((info.*c.get)(true), c.switched) << c.what;
  }
}

TEST(DecalInfo, TheFourteenKeysGoOutAndComeBackInOrder) {
  TXDecalInfo info;
  // The fractions used here, 0.5, -0.25 and 0.125, are exact in binary, so the values read back
  // can be compared for equality without a tolerance.
  info.Name = "Ford";
  info.StartShift = 0.5f, info.EndShift = -0.25f, info.StartDepth = 1, info.EndDepth = 2;
  info.StartTurnShift = 3, info.EndTurnShift = 4, info.StartTurnDepth = 5, info.EndTurnDepth = 6;
  info.StartAngle = 7, info.EndAngle = 8, info.MaxRandomAngle = 9, info.Switch = true, info.Frequency = 0.125f;
  TKRTParserStruct node;
  info.SaveToNode(&node);
  // Collecting the child names in node order lets one comparison check the spelling, the number
  // and the order of the keys.
  std::vector<std::string> names;
  for (const TKRTParserStruct* child : node.Children()) names.push_back(child->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "StartShift", "EndShift", "StartDepth", "EndDepth",
                                             "StartTurnShift", "EndTurnShift", "StartTurnDepth", "EndTurnDepth",
                                             "StartAngle", "EndAngle", "MaxRandomAngle", "Switch", "Frequency"}));
  // The flag is stored as the word "True". The empty fallback makes a missing key fail here too.
  EXPECT_EQ(node.ReadString("Switch", ""), "True");
  TXDecalInfo back;
  back.LoadFromNode(&node);
  EXPECT_EQ(back.Name, "Ford");
  EXPECT_EQ(back.EndShift, -0.25f);
  EXPECT_EQ(back.EndTurnDepth, 6);
  EXPECT_TRUE(back.Switch);
  EXPECT_EQ(back.Frequency, 0.125f);
  // A node with none of the keys keeps every value.
  TKRTParserStruct empty;
  // The info is already filled at this point, so its current values act as the defaults: neither
  // an empty node nor a null one may reset them.
  back.LoadFromNode(&empty);
  back.LoadFromNode(nullptr);
  EXPECT_EQ(back.Name, "Ford");
  EXPECT_EQ(back.MaxRandomAngle, 9);
}

TEST_F(DecalSetFiles, TheRoadFileReadsEverySetAndBindsTheRulesByNameIgnoringCase) {
  TXDecalSetList sets;
  // Has to be set before the load. The test never calls ResolveDecals itself, so the binding
  // checked below happens during LoadFromFile, against this project's templates.
  sets.Project = &project;
  sets.LoadFromFile(Write("roads.txt", kRoads));
  // Fatal on failure, because the sets are dereferenced from here on.
  ASSERT_EQ(sets.Count(), 2);

  TXDecalSet* road = sets.FindSet("ROAD");
  ASSERT_EQ(road, sets.GetSet(0));
  EXPECT_EQ(sets.FindSet("path"), sets.GetSet(1));
  EXPECT_EQ(sets.FindSet("Lane"), nullptr);
  // One past the end and below zero both give nullptr, so an index outside the list is answered
  // rather than read.
  EXPECT_EQ(sets.GetSet(2), nullptr);
  EXPECT_EQ(sets.GetSet(-1), nullptr);
  EXPECT_EQ(road->CriticalDist, 0.5f);
  EXPECT_EQ(road->TurnStep, 10);
  EXPECT_EQ(road->MaxTurnStep, 60);
  EXPECT_EQ(road->Scale, 2);
  EXPECT_EQ(road->CircularAngle, 90);
  EXPECT_EQ(road->BreakLineDist, 3);
  EXPECT_EQ(road->BreakLineShift, 0.25f);
  EXPECT_EQ(road->StraightDist, 1.5f);
  EXPECT_EQ(road->MaxConnectAngle, 45);
  ASSERT_EQ(road->DecalInfos().Count(), 2);
  const TXDecalInfo& rule = *road->DecalInfos().GetInfo(0);
  // The name keeps the file's lower case; binding to "Straight" does not rewrite it.
  EXPECT_EQ(rule.Name, "straight");
  const float fields[] = {rule.StartShift,     rule.EndShift,     rule.StartDepth,     rule.EndDepth,
                          rule.StartTurnShift, rule.EndTurnShift, rule.StartTurnDepth, rule.EndTurnDepth};
  // The file gives these eight fields the values 0.1 to 0.8 in this order, so field i should be
  // 0.1 x (i + 1). The product can differ from the parsed decimal in its last bits, hence the
  // comparison with a tolerance.
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(fields[i], 0.1f * float(i + 1)) << i;
  EXPECT_EQ(rule.StartAngle, 5);
  EXPECT_EQ(rule.EndAngle, 6);
  EXPECT_EQ(rule.MaxRandomAngle, 7);
  EXPECT_TRUE(rule.Switch);
  EXPECT_EQ(rule.Frequency, 2);
  // Bound ignoring case; the missing template leaves nullptr.
  EXPECT_EQ(rule.Decal, project.templates.FindTemplateDecal("Straight"));
  // Needed beside the check above, which would also hold if both sides were nullptr.
  EXPECT_NE(rule.Decal, nullptr);
  EXPECT_EQ(road->DecalInfos().GetInfo(1)->Decal, nullptr);
  EXPECT_EQ(road->EndDecalInfo().Name, "Cap");
  EXPECT_EQ(road->EndDecalInfo().Decal, project.templates.FindTemplateDecal("Cap"));

  // The set without keys keeps its defaults: the break distance is the
  // float with bits 7F7FC99E, below the largest float.
  const TXDecalSet& path = *sets.GetSet(1);
  EXPECT_EQ(path.Scale, 1);
  EXPECT_EQ(path.CircularAngle, 180);
  // Comparing the bit pattern pins the exact float and avoids any rounding of a decimal constant.
  EXPECT_EQ(std::bit_cast<uint32_t>(path.BreakLineDist), 0x7F7FC99Eu);
  EXPECT_EQ(path.DecalInfos().GetInfo(0)->StartShift, 0);  // unparsable text reads 0
  // No end rule in the file: an empty name, unbound.
  EXPECT_EQ(path.EndDecalInfo().Name, "");
  EXPECT_EQ(path.EndDecalInfo().Decal, nullptr);

  // Each miss is one NORMAL line: the ghost rule and the empty end rule.
  const std::string log = LogText();
  // The search text includes the rule's name as written in the file, so it finds the miss of that
  // rule alone.
  const std::vector<std::string> ghost = LinesWith(log, "Decal Ghost doesn't exist!!!");
  // The two spaces are intended: the empty name of Path's end rule falls between them.
  const std::vector<std::string> unnamed = LinesWith(log, "Decal  doesn't exist!!!");
  ASSERT_EQ(ghost.size(), 1u) << log;
  ASSERT_EQ(unnamed.size(), 1u) << log;
  // A search backwards from position 0 can match only at position 0, so this tests that the line
  // starts with "NORMAL".
  EXPECT_EQ(ghost[0].rfind("NORMAL", 0), 0u) << ghost[0];
  EXPECT_EQ(unnamed[0].rfind("NORMAL", 0), 0u) << unnamed[0];
  // A rule that finds its template leaves no line, so the log holds misses only.
  EXPECT_TRUE(LinesWith(log, "Decal Cap").empty());
}

TEST_F(DecalSetFiles, AReloadReplacesTheSetsUnlessTheFileHasNoFirstSection) {
  TXDecalSetList sets;
  sets.Project = &project;
  sets.LoadFromFile(Write("roads.txt", kRoads));
  ASSERT_EQ(sets.Count(), 2);
  // Kept to check that the very same object stays in the list, not merely that the count is still
  // 2. It is compared only in the loop below, before other.txt empties the list.
  const TXDecalSet* road = sets.GetSet(0);

  // Files that change nothing: missing, empty, only a comment, rejected by
  // the tree reader.
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
  } keep[] = {{"missing", nullptr},
              {"empty", ""},
              {"comment only", "// nothing here\n"},
              {"broken", "section.begin\n  A : struct.begin\n"}};
  // The loads run one after another on the same list, so each case also starts from what the
  // previous one left.
  for (const Case& c : keep) {
    const std::string name = std::string("keep_") + c.what + ".txt";
    // For the missing file the path is passed on without writing anything. Each case has its own
    // file name, so no earlier file can stand in for it.
    sets.LoadFromFile(c.text ? Write(name, c.text) : folder / name);
    ASSERT_EQ(sets.Count(), 2) << c.what;
    EXPECT_EQ(sets.GetSet(0), road) << c.what;
  }
  // A null stream is accepted and counts as a source that changes nothing.
  sets.LoadFromStream(nullptr);
  EXPECT_EQ(sets.Count(), 2);

  // A first section without "DecalSetList" empties the list; a new list
  // replaces the old sets.
  sets.LoadFromFile(Write("other.txt", "section.begin\n  Something = 1\nsection.end\n"));
  EXPECT_EQ(sets.Count(), 0);
  // The set's struct is called "S" here instead of "[*]" and is still read as a set, so the list
  // does not depend on that name.
  sets.LoadFromFile(Write("lane.txt",
                          "section.begin\n  DecalSetList : struct.begin\n    S : struct.begin\n      Name = Lane\n"
                          "      EndDecalInfo.Name = Cap\n    struct.end\n  struct.end\nsection.end\n"));
  ASSERT_EQ(sets.Count(), 1);
  EXPECT_EQ(sets.GetSet(0)->Name, "Lane");
  EXPECT_EQ(sets.FindSet("Road"), nullptr);
}

TEST_F(DecalSetFiles, TheRiverFileReadsSubsetsColoursListsBridgesAndTransitions) {
  const char* rivers = R"(section.begin
  RiverDecalSetList : struct.begin
    [*] : struct.begin
      Name = Blue
      RiverDecalSubsets : struct.begin
        [*] : struct.begin
          Name = Stream
          Scale = 1.5
          MergePointsDistance = 2
          RiverColor : struct.begin
            Red = 1
            Green = 2
            Blue = 3
          struct.end
          DecalInfos : struct.begin
            [*] : struct.begin
              Name = Straight
            struct.end
            [*] : struct.begin
              Name = NoSuchRiver
            struct.end
          struct.end
          StartRiverColor : struct.begin
            Green = 255
          struct.end
          StartDecalList : struct.begin
            [*] : struct.begin
              Name = Curve
            struct.end
          struct.end
          Bridges : struct.begin
            [*] : struct.begin
              Pattern = StoneBridge
              Frequency = 3
              Size = 6
            struct.end
          struct.end
        struct.end
        [*] : struct.begin
          Name = Brook
          DeltaRiverColor : struct.begin
            Blue = 2147483647
          struct.end
          StartDecalList : struct.begin
            [*] : struct.begin
              Name = Curve
            struct.end
          struct.end
        struct.end
      struct.end
      TransitionDecals : struct.begin
        [*] : struct.begin
          Name = NoSuchTransition
          StartShift = 1
          StartTurnDepth = 9
          Frequency = 9
          Switch = True
          Scale = 2
          StartRiverColor.Red = 255
          EndRiverColor.Blue = 1
        struct.end
        [*] : struct.begin
          Name = cap
        struct.end
      struct.end
    struct.end
  struct.end
section.end
)";
  // A subset that was never loaded has no colours.
  TXRiverDecalSubset fresh;
  // -1 stands for "no colour" and differs from 0, which is what a loaded subset without RiverColor
  // keys gets (see Brook below).
  EXPECT_EQ(fresh.RiverColor, -1);
  EXPECT_EQ(fresh.StartRiverColor, -1);
  EXPECT_EQ(fresh.DeltaRiverColor, -1);
  EXPECT_EQ(fresh.Scale, 1);
  EXPECT_EQ(fresh.CircularAngle, 180);

  TXRiverDecalSetList sets;
  sets.Project = &project;
  sets.LoadFromFile(Write("rivers.txt", rivers));
  ASSERT_EQ(sets.Count(), 1);
  const TXRiverDecalSet& blue = *sets.GetSet(0);
  EXPECT_EQ(blue.Name, "Blue");
  ASSERT_EQ(blue.Count(), 2);
  // The subset list answers an index one past its end with nullptr, like the list of sets.
  EXPECT_EQ(blue.GetSubset(2), nullptr);

  const TXRiverDecalSubset& stream = *blue.GetSubset(0);
  EXPECT_EQ(stream.Name, "Stream");
  EXPECT_EQ(stream.Scale, 1.5f);
  EXPECT_EQ(stream.MergePointsDistance, 2);
  // Red is the lowest byte, then green, then blue: 1 + 512 + 196608 = 197121.
  EXPECT_EQ(stream.RiverColor, 1 + 2 * 256 + 3 * 65536);
  // Only Green is given, and the absent components count as 0, so the result is 255 x 256 = 65280.
  EXPECT_EQ(stream.StartRiverColor, 255 * 256);
  ASSERT_EQ(stream.DecalInfos.Count(), 2);
  // Checks the runtime class: the subset's list must create river rules, not plain decal rules.
  EXPECT_STREQ(stream.DecalInfos.GetInfo(0)->ClassName(), "TXRiverDecalInfo");
  EXPECT_NE(stream.DecalInfos.GetInfo(0)->Decal, nullptr);
  ASSERT_EQ(stream.StartDecalList.Count(), 1);
  // This list is read because the subset also has a StartRiverColor struct. Brook gives the same
  // list without that struct and ends up with none.
  EXPECT_EQ(stream.StartDecalList.GetInfo(0)->Decal, project.templates.FindTemplateDecal("Curve"));
  // Stream has no delta keys, so the delta colour and list stay as in a fresh subset.
  EXPECT_EQ(stream.DeltaRiverColor, -1);
  EXPECT_EQ(stream.DeltaDecalList.Count(), 0);
  ASSERT_EQ(stream.Bridges.Count(), 1);
  EXPECT_EQ(stream.Bridges.GetItem(0)->Pattern, "StoneBridge");
  EXPECT_EQ(stream.Bridges.GetItem(0)->Size, 6);

  // Without its colour keys the colour is 0; without "StartRiverColor" the
  // start colour and list stay as they were, even when the list is given.
  const TXRiverDecalSubset& brook = *blue.GetSubset(1);
  EXPECT_EQ(brook.RiverColor, 0);
  EXPECT_EQ(brook.StartRiverColor, -1);
  EXPECT_EQ(brook.StartDecalList.Count(), 0);
  // A component far outside 0..255 wraps around instead of overflowing.
  EXPECT_EQ(brook.DeltaRiverColor, -65536);

  // Transitions: their own keys only; bound without a log line.
  ASSERT_EQ(blue.TransitionDecals.Count(), 2);
  const TXTransitionDecalInfo& t = *blue.TransitionDecals.GetInfo(0);
  EXPECT_EQ(t.StartShift, 1);
  // The file sets StartTurnDepth and Frequency to 9 for this transition, but neither is among the
  // keys a transition reads, so both stay 0.
  EXPECT_EQ(t.StartTurnDepth, 0);
  EXPECT_EQ(t.Frequency, 0);
  EXPECT_TRUE(t.Switch);
  EXPECT_EQ(t.Scale, 2);
  // The colours are written with dotted keys, "StartRiverColor.Red" and "EndRiverColor.Blue",
  // which reach into the struct as a nested block would. Red 255 gives 255 and blue 1 gives 65536.
  EXPECT_EQ(t.StartRiverColor, 255);
  EXPECT_EQ(t.EndRiverColor, 65536);
  EXPECT_EQ(t.Decal, nullptr);
  // The file says "cap", so transitions bind ignoring case too.
  EXPECT_EQ(blue.TransitionDecals.GetInfo(1)->Decal, project.templates.FindTemplateDecal("Cap"));

  const std::string log = LogText();
  EXPECT_EQ(LinesWith(log, "Decal NoSuchRiver doesn't exist!!!").size(), 1u) << log;
  // Searches for the bare name, so a line of any wording about this transition would fail the
  // check. Unlike the river rule above, its miss is silent.
  EXPECT_TRUE(LinesWith(log, "NoSuchTransition").empty()) << log;

  // A file without a first section keeps the rivers.
  sets.LoadFromFile(Write("none.txt", ""));
  // The river list follows the same reload rule as the decal set list: an empty file has no first
  // section and leaves the loaded set in place.
  EXPECT_EQ(sets.Count(), 1);
}
