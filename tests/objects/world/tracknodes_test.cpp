// Waypoint graphs: adding and deleting nodes, links, the cheapest path with
// its tie rule and disabled nodes, reachability, nearest nodes and their
// view bounds, routes by layer, link splitting, and the stream forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "objects/world/tracknodes.h"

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

// The search against the plain form of its rule: settle the cheapest open
// node, the first in list order on equal costs, scanning every node each
// step. On grids with many equal costs (factors of 0.5, 1 and 2, some
// nodes disabled) both give the same way node by node.
TEST(TrackNodes, TheSearchSettlesNodesInThePlainScansOrder) {
  struct Reference {
    std::vector<float> cost;
    std::vector<int32_t> parent;
    bool found = false;
  };
  auto plainSearch = [](const TXTrackNodeList& list, int32_t a, int32_t b) {
    const int32_t n = list.Count();
    Reference r{std::vector<float>(size_t(n), 3.4e38f), std::vector<int32_t>(size_t(n), -1)};
    std::vector<bool> done(size_t(n), false);
    r.cost[size_t(a)] = 0;
    for (int32_t current = a; current >= 0 && !done[size_t(b)];) {
      const TXTrackNode& u = *list.GetNode(current);
      for (const TXTrackNode* v : u.Neighbours) {
        const size_t k = size_t(v->Index);
        if (done[k] || (!v->Enabled && v->Index != b)) continue;
        const float c = r.cost[size_t(current)] + TXTrackNodeList::StepCost(u, *v);
        if (c < r.cost[k] ||
            (c == r.cost[k] && r.parent[k] >= 0 && u.DistFactor > list.GetNode(r.parent[k])->DistFactor)) {
          r.cost[k] = c;
          r.parent[k] = current;
        }
      }
      done[size_t(current)] = true;
      current = -1;
      for (int32_t i = 0; i < n; ++i)
        if (!done[size_t(i)] && (list.GetNode(i)->Enabled || i == b) && r.cost[size_t(i)] < 3.4e38f &&
            (current < 0 || r.cost[size_t(i)] < r.cost[size_t(current)]))
          current = i;
    }
    r.found = done[size_t(b)];
    return r;
  };

  constexpr int32_t kSide = 12;
  uint32_t key = 7;
  auto next = [&key] { return (key = key * 1664525u + 1013904223u) >> 8; };
  TXTrackNodeList list;
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    TXTrackNode* node = list.AddNode("", {float(i % kSide), 0, float(i / kSide)}, 0, false);
    node->DistFactor = std::array<float, 3>{0.5f, 1, 2}[next() % 3];
    node->Enabled = next() % 8 != 0;
  }
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    if (i % kSide + 1 < kSide) list.Connect(list.GetNode(i), list.GetNode(i + 1));
    if (i + kSide < kSide * kSide) list.Connect(list.GetNode(i), list.GetNode(i + kSide));
  }
  int found = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t a = int32_t(next() % (kSide * kSide)), b = int32_t(next() % (kSide * kSide));
    if (a == b) continue;
    const Reference r = plainSearch(list, a, b);
    ASSERT_EQ(list.FindPath(a, b, true), r.found) << a << " to " << b;
    if (!r.found) continue;
    ++found;
    EXPECT_EQ(list.PathLength, r.cost[size_t(b)]) << a << " to " << b;
    std::vector<TVec3f> expected;
    for (int32_t k = b; k >= 0; k = r.parent[size_t(k)]) expected.insert(expected.begin(), list.GetNode(k)->Position);
    ASSERT_EQ(list.TrackPoints.size(), expected.size()) << a << " to " << b;
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(list.TrackPoints[k].x, expected[k].x) << a << " to " << b << " point " << k;
      EXPECT_EQ(list.TrackPoints[k].z, expected[k].z) << a << " to " << b << " point " << k;
    }
  }
  EXPECT_GT(found, 20);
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
