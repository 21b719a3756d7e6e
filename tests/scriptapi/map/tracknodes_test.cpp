// Scripts build and search the waypoint graphs of the map's world: nodes
// added, found, named and deleted, links made and split, the cheapest way
// between two nodes with its points, the nearest node and the set's lists;
// on the sample game's start map, in a list of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/map/map.h"

using namespace engine;

namespace {

// Fixture for scripts that refer to track nodes by handle. Handles are known only at run time, so
// the script texts carry placeholders such as {S}, which Fill replaces from the handles map just
// before a run.
class TrackNodeScripts : public test::SampleObjects {
 protected:
  // The same node set the scripts change, reached from C++, so that a test can compare what a
  // script printed with what the objects hold.
  TXTrackNodeSet& NodeSet() const { return project->Map().World().TrackNodes(); }
  // text with every {Name} replaced by that node's handle.
  std::string Fill(std::string text) const {
    // A placeholder whose name is missing from the map stays in the text as it is, so a handle
    // must be entered before the text that uses it is filled.
    for (const auto& [name, handle] : handles) {
      // The braces are part of the key, so {S} does not match inside {S2}.
      const std::string key = "{" + name + "}";
      // The search goes on from the place just replaced. The inserted number holds no brace, so it
      // cannot match again and the loop ends.
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), std::to_string(handle));
    }
    return text;
  }
  // Keyed by the test's own short names, not by the names the nodes carry in the engine. The graph
  // test also enters "list" for the new list and "road" for a node of another list.
  std::map<std::string, int32_t> handles;
};

// Script text that writes "<found> <length>: x,z x,z ..." for the way from
// a to b (the vars ok, i, x, y and s declared).
std::string WayText(const std::string& a, const std::string& b) {
  // The path call leaves its length and points behind for the calls after it, so they are read at
  // once, before another search. With S to T of the graph below the line is "True 8: 0,0 4,0 8,0".
  // When no way is found there are no points, the loop runs from 0 to -1, that is not at all, and
  // "False 0:" remains.
  return "ok := GetTrackNodePathByHandle({" + a + "}, {" + b +
         "});\n"
         "s := BoolToStr(ok) + ' ' + FloatToStr(GetTrackNodePathLength) + ':';\n"
         "for i := 0 to GetTrackNodeTPCount - 1 do begin GetTrackNodeTPByIndex(i, x, y); "
         "s := s + ' ' + FloatToStr(x) + ',' + FloatToStr(y); end;\n"
         "ConsoleWriteln(s);\n";
}

// ---------------------------------------------------------------------------
// Defaults

TEST_F(TrackNodeScripts, RowsWithoutAMapOrOutsideTheListAnswerTheirDefaults) {
  // The variables start at 7.5 so that a printed 0 proves the call wrote its out parameters
  // instead of leaving them alone.
  const std::string probe =
      "var x, y, z: Float;\n"
      "x := 7.5; y := 7.5; z := 7.5; GetTrackNodePositionByIndex(999, x, y, z);\n"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
      "x := 7.5; y := 7.5; GetTrackNodeTPByIndex(-1, x, y); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y));\n"
      "ConsoleWriteln(IntToStr(GetTrackNodeIndexByName('None')) + ' ' + IntToStr(GetTrackNodeHandleByIndex(-1)) + "
      "' [' + GetTrackNodeNameByIndex(999) + '] ' + IntToStr(GetTrackNodeHandleByLayerByIndex(0, 999)) + ' ' + "
      "IntToStr(GetNearestTrackNodeHandle(0.0, 0.0, 12345)) + ' ' + IntToStr(GetTrackNodeHandleByPosition(1.0, 2.0, "
      "3.0)));\n";
  // A failed look-up of an index gives -1, of a handle 0 and of a name the empty text.
  EXPECT_EQ(Lines(probe), (std::vector<std::string>{"0 0 0", "0 0", "-1 0 [] 0 0 0"}));

  // Kept so that the binding can be put back after the run without a project.
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  const int32_t lists = NodeSet().Count();
  DMScriptInstance().SetProject(nullptr);
  // The same probe must give the same answers with no project bound. The added calls would create
  // a node and a list if they found a world; here all six answer 0, the active list index
  // included.
  const std::vector<std::string> lines =
      Lines(probe +
            "ConsoleWriteln(IntToStr(AddTrackNode('G', 1.0, 0.0, 1.0, 0)) + ' ' + IntToStr(GetTrackNodeCount) + ' ' +\n"
            "  IntToStr(GetOrCreateTrackNodeList(-1)) + ' ' + IntToStr(GetActiveTrackNodeListIndex) + ' ' +\n"
            "  FloatToStr(GetTrackNodePathLength) + ' ' + IntToStr(GetTrackNodeTPCount));");
  // Bound again before the checks, so a failed expectation cannot leave the instance without its
  // project.
  DMScriptInstance().SetProject(link);
  EXPECT_EQ(lines, (std::vector<std::string>{"0 0 0", "0 0", "-1 0 [] 0 0 0", "0 0 0 0 0 0"}));
  // GetOrCreateTrackNodeList(-1) appends a list when a project is bound, as the next test shows,
  // so a call that still reached this world would raise the count.
  EXPECT_EQ(NodeSet().Count(), lists) << "the project's world was not touched";
}

// ---------------------------------------------------------------------------
// One graph, case after case

TEST_F(TrackNodeScripts, AGraphBuiltByAScriptIsSearchedLinkedSplitAndTrimmed) {
  // The count before the script runs is also the index the appended list will get.
  const int32_t lists = NodeSet().Count();
  // A cross-roads S-M-T with a detour over U and a lone X; a diamond whose
  // two ways cost the same (Q2 of factor 1 listed before Q1 of factor 2);
  // a layer-1 link A1-B1 passing over C1; a bounded node N1 facing +X and
  // a plain one N2 in layer 7.
  struct Place {
    // The test's label, used as key in handles and in failure messages. It is not given to the
    // node, which gets a default name such as TrackNode1.
    const char* name;
    const char* group;
    // The height is left out because every node is added at y 0.
    float x, z;
    int32_t layer;
  };
  // The row number is the node's index in the list, and later cases rely on it: M is 1, T is 2, U
  // is 3 and X is 4. Inserting or moving a row changes the expected indices and default names
  // below.
  const Place places[] = {
      {"S", "Main", 0, 0, 0},    {"M", "Main", 4, 0, 0},     {"T", "Main", 8, 0, 0},    {"U", "Main", 4, 3, 0},
      {"X", "Main", 0, -20, 0},  {"S2", "Tie", 20, 0, 0},    {"Q2", "Tie", 20, -4, 0},  {"Q1", "Tie", 20, 2, 0},
      {"E2", "Tie", 24, -1, 0},  {"A1", "Road", 0, -10, 1},  {"C1", "Road", 5, -10, 1}, {"B1", "Road", 10, -10, 1},
      {"N1", "Bound", 0, 10, 7}, {"N2", "Bound", 10, 10, 7},
  };
  // The list must exist and be active before the first AddTrackNode, so this line comes first and
  // its output is built[0].
  std::string build =
      "ConsoleWriteln(IntToStr(GetOrCreateTrackNodeList(-1)) + ' ' + "
      "IntToStr(GetActiveTrackNodeListIndex));\n";
  // Each node prints its handle on a line of its own, so that built[i + 1] belongs to places[i].
  for (const Place& p : places)
    build += "ConsoleWriteln(IntToStr(AddTrackNode('" + std::string(p.group) + "', " + std::to_string(p.x) + ", 0.0, " +
             std::to_string(p.z) + ", " + std::to_string(p.layer) + ")));\n";
  const std::vector<std::string> built = Lines(build);
  // Asserted rather than expected, because the loop below indexes built by the rows of places.
  ASSERT_EQ(built.size(), std::size(places) + 1);
  ASSERT_EQ(NodeSet().Count(), lists + 1);
  EXPECT_EQ(NodeSet().ActiveListIndex, lists) << "list -1 appends and activates";
  // Taken while the new list is active. The last case switches the active list, and this reference
  // still has to mean the list built here.
  TXTrackNodeList& list = *NodeSet().GetActiveList();
  EXPECT_EQ(built[0], std::to_string(list.ScriptId.Handle()) + " " + std::to_string(lists));
  ASSERT_EQ(list.Count(), int32_t(std::size(places)));
  // The handles come from the C++ objects and are then compared with the printed ones, so a wrong
  // return value of AddTrackNode shows up here and not in some later case.
  for (size_t i = 0; i < std::size(places); ++i) {
    handles[places[i].name] = list.GetNode(int32_t(i))->ScriptId.Handle();
    EXPECT_EQ(built[i + 1], std::to_string(handles[places[i].name])) << places[i].name;
  }
  handles["list"] = list.ScriptId.Handle();
  // S-M-T costs 4 + 4 = 8 and S-U-T 5 + 5 = 10. In the diamond the factor of Q1 doubles the step
  // into it: S2-Q1-E2 costs 2 x 2 + 5 = 9, and S2-Q2-E2 costs 4 + 5 = 9 as well. The tie holds
  // only with these positions and this factor.
  Lines(Fill(
      "ConnectTrackNodesByHandle({S}, {M}); ConnectTrackNodesByHandle({M}, {T}); ConnectTrackNodesByHandle({S}, {U});\n"
      "ConnectTrackNodesByHandle({U}, {T}); ConnectTrackNodesByHandle({S2}, {Q2}); ConnectTrackNodesByHandle({S2}, "
      "{Q1});\n"
      "ConnectTrackNodesByHandle({Q2}, {E2}); ConnectTrackNodesByHandle({Q1}, {E2}); ConnectTrackNodesByHandle({A1}, "
      "{B1});\n"
      "SetTrackNodeDistFactorByHandle({Q1}, 2.0);\n"
      "SetTrackNodeBoundedByHandle({N1}, True); SetTrackNodeBoundingPositionByHandle({N1}, 0.0, 5.0, 10.0);\n"
      "SetTrackNodeBoundingDirectionByHandle({N1}, 1.0, 0.0, 0.0); SetTrackNodeFOVByHandle({N1}, 90.0);"));

  // One step of the test: a script text with placeholders and the console lines it must print. An
  // empty text means that the step consists of the searches listed in ways.
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> lines;
  };
  // The cases share one graph and run in order, each starting from what the earlier ones left. The
  // spare node makes 15 nodes, deleting U leaves 14 and clearing its group 13. Deleting U also
  // moves X from index 4 to 3. S has the neighbours M, U and X once the one-sided link is
  // reflected, so X is its entry 2, and two remain after the deletion. From (-1, 10) N1 looks the
  // other way, so layer 7 gives N2, while layer -1 takes in all layers and gives U, about 8.6 away
  // against 10 for S.
  const Case cases[] = {
      {"a second node at one place returns the first; only its group changes",
       "ConsoleWriteln(BoolToStr(AddTrackNode('Other', 4.0, 0.0, 0.0, 5) = {M}) + ' ' +\n"
       "  IntToStr(GetTrackNodesCountByGroup('Other')) + ' ' + IntToStr(GetTrackNodeLayerByHandle({M})) + ' ' +\n"
       "  IntToStr(GetTrackNodeCount) + ' ' + IntToStr(GetTrackNodeNeighboursCountByHandle({M})));",
       {"True 1 0 14 2"}},
      {"with checkPos False a new node",
       "h := AddTrackNodeCheckPos('Spare', 4.0, 0.0, 0.0, 5, False);\n"
       "ConsoleWriteln(BoolToStr(h <> {M}) + ' ' + IntToStr(GetTrackNodeIndexByHandle(h)) + ' ' +\n"
       "  GetTrackNodeNameByHandle(h) + ' ' + IntToStr(GetTrackNodeHandleByPosition(4.0, 0.0, 0.000001) - {M}));",
       {"True 14 TrackNode14 0"}},
      {"name look-up is case-sensitive",
       "ConsoleWriteln(IntToStr(GetTrackNodeIndexByName('TrackNode1')) + ' ' + "
       "IntToStr(GetTrackNodeIndexByName('trackNode1')));",
       {"1 -1"}},
      {"the cheapest way", "", {"True 8: 0,0 4,0 8,0"}},
      {"no way through a disabled node", "SetTrackNodeEnabledByHandle({M}, False);\n", {"True 10: 0,0 4,3 8,0"}},
      {"none when both ways are shut", "SetTrackNodeEnabledByHandle({U}, False);\n", {"False 0:"}},
      {"a disabled target is reached", "", {"True 4: 0,0 4,0"}},
      {"reachability ignores Enabled",
       "ConsoleWriteln(BoolToStr(TrackNodePathExistByHandle({S}, {T})) + ' ' +\n"
       "  BoolToStr(TrackNodePathExistByHandle({S}, {X})) + ' ' + BoolToStr(TrackNodePathExistByHandle({X}, {X})) +\n"
       "  ' ' + BoolToStr(GetTrackNodeEnabledByHandle({U})));\n"
       "SetTrackNodeEnabledByHandle({M}, True); SetTrackNodeEnabledByHandle({U}, True);",
       {"True False True False"}},
      {"no connection gives False and length 0.0 after a way was found", "", {"True 8: 0,0 4,0 8,0", "False 0:"}},
      {"one node to itself is one point", "", {"True 0: 0,0"}},
      {"on equal costs the parent of the higher factor wins", "", {"True 9: 20,0 20,2 24,-1"}},
      {"a bounded node with FOV 90 is nearest only from its half-space",
       "ConsoleWriteln(IntToStr(GetNearestTrackNodeHandle(1.0, 10.0, 7) - {N1}) + ' ' +\n"
       "  IntToStr(GetNearestTrackNodeHandle(-1.0, 10.0, 7) - {N2}) + ' ' +\n"
       "  IntToStr(GetNearestTrackNodeHandle(-1.0, 10.0, -1) - {U}) + ' ' + IntToStr(GetLayerTrackNodesCount(7)) +\n"
       "  ' ' + IntToStr(GetTrackNodeHandleByLayerByIndex(7, 1) - {N2}));",
       {"0 0 0 2 0"}},
      {"A-C-B breaks into A-C and C-B",
       "BreakConnectionsByTrackNodes(0.5);\n"
       "ConsoleWriteln(BoolToStr(GetTrackNodesConnectedByHandle({A1}, {B1})) + ' ' +\n"
       "  BoolToStr(GetTrackNodesConnectedByHandle({A1}, {C1})) + ' ' +\n"
       "  BoolToStr(GetTrackNodesConnectedByHandle({B1}, {C1})) + ' ' +\n"
       "  IntToStr(GetTrackNodeNeighboursCountByHandle({C1})) + IntToStr(GetTrackNodeNeighboursCountByHandle({A1})));",
       {"False True True 21"}},
      {"a one-sided link goes one way until reflected",
       "OneSideConnectTrackNodesByHandle({X}, {S});\n"
       "ConsoleWriteln(BoolToStr(TrackNodePathExistByHandle({X}, {S})) + ' ' +\n"
       "  BoolToStr(TrackNodePathExistByHandle({S}, {X})) + ' ' + BoolToStr(GetTrackNodesConnectedByHandle({S}, "
       "{X})));\n"
       "ReflectTrackNodeConnections;\n"
       "ConsoleWriteln(BoolToStr(TrackNodePathExistByHandle({S}, {X})) + ' ' +\n"
       "  IntToStr(GetTrackNodeNeighbourHandleByHandleByIndex({S}, 2) - {X}));",
       {"True False True", "True 0"}},
      {"deletion renumbers and leaves no neighbour entry",
       "DeleteTrackNodeByIndex(GetTrackNodeIndexByHandle({U}));\n"
       "ConsoleWriteln(IntToStr(GetTrackNodeIndexByHandle({X})) + ' ' + IntToStr(GetTrackNodeIndexByHandle({U})) + ' ' "
       "+\n"
       "  IntToStr(GetTrackNodeNeighboursCountByHandle({S})) + ' ' + IntToStr(GetTrackNodeNeighboursCountByHandle({T}))"
       " + ' ' + IntToStr(GetTrackNodeCount));",
       {"3 -1 2 1 14"}},
      {"a group is cleared without regard to case",
       "ClearTrackNodeList('SPARE'); ConsoleWriteln(IntToStr(GetTrackNodeCount) + ' ' + "
       "IntToStr(GetTrackNodesCountByGroup('Tie')));",
       {"13 4"}},
      {"a node moves with its path point",
       "SetTrackNodePositionByHandle({X}, 1.0, 2.0, -21.0); SetTrackNodeNameByHandle({X}, 'Lone');\n"
       "GetTrackNodePositionByHandle({X}, x, y, z); GetTrackNodePositionByIndex(3, x2, y2, z2);\n"
       "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z) + ' ' + FloatToStr(x2 + y2 + z2) + "
       "' ' + GetTrackNodeNameByIndex(3) + ' ' + IntToStr(GetTrackNodeIndexByName('Lone')));",
       {"1 2 -21 -18 Lone 3"}},
      {"an active index out of range keeps the list",
       "SetActiveTrackNodeList(-1); SetActiveTrackNodeList(99); "
       "ConsoleWriteln(IntToStr(GetActiveTrackNodeListIndex));\n"
       "SetActiveTrackNodeList(0); ConsoleWriteln(IntToStr(GetActiveTrackNodeListIndex) + ' ' + "
       "IntToStr(GetTrackNodeIndexByHandle({S})) + ' ' + IntToStr(GetTrackNodeNeighboursCountByHandle({S})));\n"
       "ConsoleWriteln(IntToStr(GetOrCreateTrackNodeList(1) - {list}) + ' ' + IntToStr(GetActiveTrackNodeListIndex));",
       {"1", "0 0 2", "0 1"}},
  };
  // Searches by the row number of cases: "from to" pairs, several parted by '|'. Rows past the end
  // have none. A case inserted before the equal-cost one needs its entry here too, or the later
  // searches move to the wrong case.
  const std::vector<std::string> ways = {"", "", "", "S T", "S T", "S T", "S M", "", "S T|S X", "S S", "S2 E2"};
  for (size_t k = 0; k < std::size(cases); ++k) {
    // Each case is a script of its own, so the variables are declared anew; what carries over
    // between cases is the graph.
    std::string text = "var ok: Boolean;\nvar h, i: Integer;\nvar x, y, z, x2, y2, z2: Float;\nvar s: String;\n";
    text += cases[k].text;
    // The list of ways is shorter than the list of cases, so the index is tested before it is
    // used.
    if (k < ways.size() && !ways[k].empty())
      for (size_t at = 0; at <= ways[k].size();) {
        // For "S T|S X" the first bar is at 3, so "S T" is cut out and the next pair starts at 4.
        // The second search finds no bar and takes the end, 7; at becomes 8 and the loop stops.
        size_t end = ways[k].find('|', at);
        if (end == std::string::npos) end = ways[k].size();
        const std::string way = ways[k].substr(at, end - at);
        const size_t blank = way.find(' ');
        // Appended after the case's own text, so a node disabled there is already disabled when
        // the search runs.
        text += WayText(way.substr(0, blank), way.substr(blank + 1));
        at = end + 1;
      }
    // A failure here does not stop the loop, but since the graph is shared, later cases may fail
    // as a consequence; the first failure is the one to look at.
    EXPECT_EQ(Lines(Fill(text)), cases[k].lines) << cases[k].what;
  }

  // A renamed node is renamed beside every link to it, so that the links
  // survive the map file.
  const TXTrackNode* t = list.GetNode(2);
  // T was linked to M and U; with U deleted just M is left. Asserted, since the names below are
  // compared as a list of one.
  ASSERT_EQ(t->Neighbours.size(), 1u);
  EXPECT_EQ(t->NeighbourNames, std::vector<std::string>{"TrackNode1"});
  // Index 1 is still M, because the deleted nodes stood behind it, and the last case left the
  // test's list active, which is the one this call works on.
  Lines(Fill("SetTrackNodeNameByIndex(1, 'Middle');"));
  EXPECT_EQ(t->NeighbourNames, std::vector<std::string>{"Middle"});

  // Links only ever join nodes of one list.
  handles["road"] = NodeSet().GetList(0)->GetNode(0)->ScriptId.Handle();
  // Both kinds of link are tried, one from either side, and the result is looked at in three ways:
  // as a link, as a searched path and as plain reachability.
  EXPECT_EQ(Lines(Fill("ConnectTrackNodesByHandle({S}, {road}); OneSideConnectTrackNodesByHandle({road}, {S});\n"
                       "ConsoleWriteln(BoolToStr(GetTrackNodesConnectedByHandle({S}, {road})) + ' ' +\n"
                       "  BoolToStr(GetTrackNodePathByHandle({S}, {road})) + ' ' +\n"
                       "  BoolToStr(TrackNodePathExistByHandle({road}, {S})));")),
            std::vector<std::string>{"False False False"});
}

}  // namespace
