// Waypoint graphs: adding and deleting nodes, links, the cheapest path with
// its tie rule and disabled nodes, reachability, nearest nodes and their
// view bounds, routes by layer, link splitting, and the stream forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/classes.h"
#include "objects/tracknodes.h"

namespace engine {
namespace {

std::vector<std::string> NodeNamesOf(const std::vector<TXTrackNode*>& nodes) {
  std::vector<std::string> names;
  for (const TXTrackNode* n : nodes) names.push_back(n ? n->Name : "-");
  return names;
}

std::string NodeSetBytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Nodes named by letter at (x, 0, z), layer 0.
TXTrackNode* LetteredNode(TXTrackNodeList& list, const char* name, float x, float z, int32_t layer = 0) {
  TXTrackNode* n = list.AddNode("", {x, 0, z}, layer, false);
  n->Name = name;
  return n;
}

TEST(TrackNodes, AddingDeletingAndClearingGroups) {
  TXTrackNodeList list;
  TXTrackNode* a = list.AddNode("Road", {1, 0, 2}, 0, true);
  EXPECT_EQ(a->Name, "TrackNode0");
  EXPECT_EQ(list.AddNode("Bridge", {1, 0, 2}, 1, true), a) << "at its place: only regrouped";
  EXPECT_EQ(a->Group, "Bridge");
  EXPECT_EQ(a->Layer, 0);
  EXPECT_EQ(list.AddNode("Bridge", {1, 0, 2}, 1, false)->Index, 1) << "without the check: a new node";
  TXTrackNode* b = list.AddNode("road", {4, 0, 2}, 0, false);
  TXTrackNode* c = list.AddNode("Field", {8, 0, 2}, 0, false);
  list.Connect(a, b);
  list.Connect(b, c);
  list.Connect(a, c);
  list.ClearGroup("BRIDGE");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetNode(0), b);
  EXPECT_EQ(b->Index, 0);
  EXPECT_EQ(c->Index, 1);
  EXPECT_EQ(NodeNamesOf(b->Neighbours), std::vector<std::string>{"TrackNode3"}) << "links to the bridge gone";
  EXPECT_EQ(NodeNamesOf(c->Neighbours), std::vector<std::string>{"TrackNode2"});
  EXPECT_EQ(list.CountInGroup("road"), 1);
  list.ClearGroup("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(TrackNodes, CheapestPathsTiesAndDisabledNodes) {
  // A square: S(0,0) - L(0,4) - G(4,4) and S - R(4,0) - G, equally long.
  TXTrackNodeList list;
  TXTrackNode* s = LetteredNode(list, "S", 0, 0);
  TXTrackNode* l = LetteredNode(list, "L", 0, 4);
  TXTrackNode* r = LetteredNode(list, "R", 4, 0);
  TXTrackNode* g = LetteredNode(list, "G", 4, 4);
  for (auto [x, y] : {std::pair{s, l}, {l, g}, {s, r}, {r, g}}) list.Connect(x, y);

  ASSERT_TRUE(list.FindPath(0, 0, true));
  EXPECT_EQ(list.TrackPoints.size(), 1u);
  EXPECT_FLOAT_EQ(list.PathLength, 0);

  ASSERT_TRUE(list.FindPath(0, 3, true));
  EXPECT_FLOAT_EQ(list.PathLength, 8);
  ASSERT_EQ(list.TrackPoints.size(), 3u);
  EXPECT_FLOAT_EQ(list.TrackPoints[1].z, 4) << "of two equal ways with equal factors, the first found: through L";
  (void)r;
  (void)g;

  // A disabled node is never passed through, but may be the goal.
  TXTrackNodeList line;
  TXTrackNode* a = LetteredNode(line, "A", 0, 0);
  TXTrackNode* m = LetteredNode(line, "M", 1, 0);
  TXTrackNode* z = LetteredNode(line, "Z", 2, 0);
  line.Connect(a, m);
  line.Connect(m, z);
  m->Enabled = false;
  EXPECT_FALSE(line.FindPath(0, 2, true));
  EXPECT_FLOAT_EQ(line.PathLength, 0);
  EXPECT_TRUE(line.FindPath(0, 1, true)) << "the disabled goal";
  EXPECT_TRUE(line.PathExists(a, z)) << "reachability ignores Enabled";
  EXPECT_TRUE(line.PathExists(a, a));
  EXPECT_FALSE(line.PathExists(a, nullptr));
  line.GetNode(1)->RemoveNeighbour(z);
  z->RemoveNeighbour(m);
  EXPECT_FALSE(line.PathExists(a, z));
  EXPECT_FALSE(line.FindPath(0, 7, true)) << "out of range";
}

TEST(TrackNodes, EqualCostsGoThroughTheParentWithTheHigherFactor) {
  // S to G costs 8 both ways: S-X (2) then X-G (6), and S-Y (free: Y's
  // factor is 0) then Y-Z (2 x 1.5) and Z-G (5). X is reached first and
  // becomes G's parent; Z, reached later at the same cost, has the higher
  // factor and takes over.
  TXTrackNodeList list;
  TXTrackNode* s = LetteredNode(list, "S", 0, 0);
  TXTrackNode* x = LetteredNode(list, "X", 0, 2);
  TXTrackNode* y = LetteredNode(list, "Y", 4, 3);
  TXTrackNode* z = LetteredNode(list, "Z", 4, 5);
  TXTrackNode* g = LetteredNode(list, "G", 0, 8);
  y->DistFactor = 0;
  z->DistFactor = 1.5f;
  for (auto [u, v] : {std::pair{s, x}, {x, g}, {s, y}, {y, z}, {z, g}}) list.Connect(u, v);
  ASSERT_TRUE(list.FindPath(0, 4, true));
  EXPECT_FLOAT_EQ(list.PathLength, 8);
  ASSERT_EQ(list.TrackPoints.size(), 4u);
  EXPECT_FLOAT_EQ(list.TrackPoints[2].z, 5) << "through Z";
  z->DistFactor = 1;
  z->SetPosition({8, 0, 5});  // Y-Z 4.47, Z-G 8.54: dearer
  ASSERT_TRUE(list.FindPath(0, 4, true));
  EXPECT_EQ(list.TrackPoints.size(), 3u) << "through X";
}

TEST(TrackNodes, NearestNodesRoutesAndBounds) {
  TXTrackNodeList list;
  TXTrackNode* a = LetteredNode(list, "A", 0, 0);
  TXTrackNode* b = LetteredNode(list, "B", 10, 0);
  TXTrackNode* c = LetteredNode(list, "C", 20, 0);
  TXTrackNode* top = LetteredNode(list, "Top", 20, 5, 1);
  list.Connect(a, b);
  list.Connect(b, c);
  list.Connect(c, top);
  EXPECT_EQ(list.FindNearest(-1, 19, 4), top);
  EXPECT_EQ(list.FindNearest(0, 19, 4), c);
  EXPECT_EQ(list.FindNearest(2, 0, 0), nullptr);
  EXPECT_EQ(list.CountInLayer(0), 3);
  EXPECT_EQ(list.NodeInLayer(0, 2), c);
  EXPECT_EQ(list.NodeInLayer(1, 1), nullptr);

  // From between A and B, nearer A, to the plateau: the path starts at A,
  // behind the way on, which TrimStart drops; the target is appended.
  ASSERT_TRUE(list.FindRoute({4, 0, 0}, {21, 0, 6}, 1, 0, true));
  ASSERT_EQ(list.TrackPoints.size(), 4u);
  EXPECT_FLOAT_EQ(list.TrackPoints.front().x, 10) << "A trimmed";
  EXPECT_FLOAT_EQ(list.TrackPoints.back().x, 21) << "the target appended";
  // From before A: nothing to trim, no target.
  ASSERT_TRUE(list.FindRoute({-3, 0, 0}, {21, 0, 6}, 1, 0, false));
  ASSERT_EQ(list.TrackPoints.size(), 4u);
  EXPECT_FLOAT_EQ(list.TrackPoints.front().x, 0);
  EXPECT_FALSE(list.FindRoute({20, 0, 1}, {20, 0, -1}, 0, 0, false)) << "one nearest node for both";

  // View bounds: FOV 180 sees all but the exact opposite.
  TXTrackNode bounded;
  bounded.Bounded = true;
  bounded.BoundingDirection = {1, 0, 0};
  EXPECT_TRUE(TXTrackNodeList::IsVisibleFrom(bounded, 0, 5));
  EXPECT_TRUE(TXTrackNodeList::IsVisibleFrom(bounded, -5, 0.01f));
  EXPECT_FALSE(TXTrackNodeList::IsVisibleFrom(bounded, -5, 0));
  bounded.FOV = 45;
  EXPECT_FALSE(TXTrackNodeList::IsVisibleFrom(bounded, 1, 2));
  EXPECT_TRUE(TXTrackNodeList::IsVisibleFrom(bounded, 2, 1));
  c->Bounded = true;
  c->BoundingPosition = {20, 0, 0};
  c->BoundingDirection = {1, 0, 0};
  c->FOV = 45;
  EXPECT_EQ(list.FindNearest(0, 19, 1), b) << "C does not see the point";
}

TEST(TrackNodes, LinksPassingByALayerOneNodeAreSplit) {
  // A-C-B on a line, stored A, B, C, linked A-B both ways.
  TXTrackNodeList list;
  TXTrackNode* a = LetteredNode(list, "A", 0, 0, 1);
  TXTrackNode* b = LetteredNode(list, "B", 10, 0, 1);
  TXTrackNode* c = LetteredNode(list, "C", 5, 0.2f, 1);
  TXTrackNode* ground = LetteredNode(list, "Ground", 5, -0.1f, 0);
  list.Connect(a, b);
  list.BreakConnections(0.5f);
  EXPECT_EQ(NodeNamesOf(a->Neighbours), std::vector<std::string>{"C"});
  EXPECT_EQ(NodeNamesOf(b->Neighbours), std::vector<std::string>{"C"});
  EXPECT_EQ(NodeNamesOf(c->Neighbours), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(ground->Neighbours.empty()) << "layer 0 takes no part";
}

TEST(TrackNodes, RecordsKeepTheLinksByName) {
  TXTrackNodeSet set;
  TXTrackNodeList* roads = set.AddList();
  roads->Offset = 0.5f;
  TXTrackNode* a = LetteredNode(*roads, "A", 1, 2);
  TXTrackNode* b = LetteredNode(*roads, "B", 3, 4, 1);
  b->Group = "Hill";
  roads->OneSideConnect(a, b);
  a->NeighbourNames.push_back("Nowhere");
  a->Neighbours.push_back(nullptr);
  set.AddList();
  set.ActiveListIndex = 0;

  TMemoryStream first;
  set.WriteToStream(first);
  first.SetPosition(0);
  TXTrackNodeSet read;
  read.ReadFromStream(first);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.ActiveListIndex, 0);
  const TXTrackNodeList* list = read.GetList(0);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_FLOAT_EQ(list->Offset, 0.5f);
  const TXTrackNode* ra = list->GetNode(0);
  const TXTrackNode* rb = list->GetNode(1);
  EXPECT_EQ(ra->NeighbourNames, (std::vector<std::string>{"B", "Nowhere"}));
  EXPECT_EQ(ra->Neighbours[0], rb);
  EXPECT_EQ(ra->Neighbours[1], nullptr) << "an unknown name stays without a node";
  EXPECT_EQ(NodeNamesOf(rb->Neighbours), std::vector<std::string>{"A"}) << "links become two-way";
  EXPECT_EQ(rb->Group, "Hill");
  EXPECT_EQ(rb->Layer, 1);
  EXPECT_FLOAT_EQ(rb->PathPosition.z, 4);

  // Written again after the links became two-way: B now names A.
  TMemoryStream second;
  read.WriteToStream(second);
  second.SetPosition(0);
  TXTrackNodeSet again;
  again.ReadFromStream(second);
  TMemoryStream third;
  again.WriteToStream(third);
  EXPECT_EQ(NodeSetBytes(third), NodeSetBytes(second));

  // Counts the bytes left cannot hold.
  for (int32_t count : {-1, 1000000}) {
    TMemoryStream damaged;
    damaged.WriteValue<int32_t>(1);
    damaged.WriteValue<float>(0);
    damaged.WriteValue<int32_t>(count);
    for (int i = 0; i < 4; ++i) damaged.WriteValue<int32_t>(0);
    damaged.SetPosition(0);
    TXTrackNodeSet target;
    EXPECT_THROW(target.ReadFromStream(damaged), EReadError) << count;
  }
}

}  // namespace
}  // namespace engine
