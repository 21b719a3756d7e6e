// Track nodes, their lists and the world's set: links, searches, counting
// and the stream forms.
//
// Sections: nodes | lists | links | searches | counting | streams | set
#include "objects/world/tracknodes.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

namespace {

// The cost of a node not reached yet. It lies just under the largest float, so an ordinary path
// cost compares below it.
constexpr float kInfinite = 3.4e38f;
constexpr float kPi = 3.14159265358979f;
// The least bytes of a node and of a list record.
constexpr int64_t kMinNodeBytes = 4 + 12 + 4 + 4 + 4 + 12;
constexpr int64_t kMinListBytes = 4 + 4 + 16;

float GroundDistanceSq(const TVec3f& a, const TVec3f& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

// The cosine between a and b; 1 when either has no length.
float CosineOf(const TVec3f& a, const TVec3f& b) {
  const float la = Vec3fLength(a), lb = Vec3fLength(b);
  // Written as !(x > 0) so that a NaN length is caught as well. BreakConnections relies on the 1:
  // a node lying exactly on an end of a link then counts as not between the ends and is passed
  // over.
  if (!(la > 0) || !(lb > 0)) return 1;
  return Vec3fDot(a, b) / (la * lb);
}

void Skip(TStream& stream, int64_t bytes) {
  // Tested before the seek, so a record that stops inside its reserved bytes is reported here.
  if (bytes > stream.Remaining()) throw EReadError("A track-node record ends early");
  stream.Seek(bytes, TSeekOrigin::soCurrent);
}

// Reads a count and rejects one that the rest of the stream cannot hold, before anything is
// created for it. With 100 bytes left, 3 nodes of at least 40 bytes need 120 and throw. The
// product is taken in 64 bits, so a huge count cannot wrap around and pass.
int32_t ReadCount(TStream& stream, int64_t minBytes, const char* what) {
  const int32_t count = stream.ReadValue<int32_t>();
  if (count < 0 || int64_t(count) * minBytes > stream.Remaining())
    throw EReadError(Format("%s count %d does not fit the %d bytes left", what, count, int32_t(stream.Remaining())));
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

bool TXTrackNode::HasNeighbour(const TXTrackNode* node) const {
  return std::find(Neighbours.begin(), Neighbours.end(), node) != Neighbours.end();
}

void TXTrackNode::RemoveNeighbour(const TXTrackNode* node) {
  // From the back, so an erase moves only entries already looked at. Both vectors lose the same
  // position, which keeps each name beside its node.
  for (size_t k = Neighbours.size(); k-- > 0;)
    if (Neighbours[k] == node) {
      Neighbours.erase(Neighbours.begin() + std::ptrdiff_t(k));
      NeighbourNames.erase(NeighbourNames.begin() + std::ptrdiff_t(k));
    }
}

void TXTrackNode::WriteToStream(TStream& stream) const {
  StreamWriteString(&stream, Name);
  for (float v : {Position.x, Position.y, Position.z}) stream.WriteValue<float>(v);
  stream.WriteValue<int32_t>(Layer);
  // The links go out by name, since pointers mean nothing in a file. DistFactor, Enabled and the
  // bounding fields are not written, so nodes read back into a list have the defaults for them.
  stream.WriteValue<int32_t>(int32_t(NeighbourNames.size()));
  StreamWriteString(&stream, Group);
  for (int k = 0; k < 3; ++k) stream.WriteValue<int32_t>(0);
  for (const std::string& name : NeighbourNames) StreamWriteString(&stream, name);
}

void TXTrackNode::ReadFromStream(TStream& stream) {
  Name = StreamReadString(&stream);
  TVec3f p;
  p.x = stream.ReadValue<float>();
  p.y = stream.ReadValue<float>();
  p.z = stream.ReadValue<float>();
  // A NaN position would make every cost comparison in the search false, so it is refused on
  // reading.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw EReadError("A track node's position is not a number");
  SetPosition(p);
  Layer = stream.ReadValue<int32_t>();
  // Every name takes at least its length.
  const int32_t names = ReadCount(stream, 4, "Track node neighbour");
  Group = StreamReadString(&stream);
  Skip(stream, 12);
  // From here until the list resolves the names, the two link vectors differ in length. Adding a
  // link in between would put its name and its node at different positions.
  Neighbours.clear();
  NeighbourNames.clear();
  for (int32_t k = 0; k < names; ++k) NeighbourNames.push_back(StreamReadString(&stream));
}

// ---------------------------------------------------------------------------
// Lists

TXTrackNode* TXTrackNodeList::GetNode(int32_t index) const {
  return index >= 0 && index < Count() ? nodes_[size_t(index)].get() : nullptr;
}

int32_t TXTrackNodeList::IndexOf(const TXTrackNode* node) const {
  // Compares addresses and does not use node->Index, so a null pointer or a node of another list
  // gives -1.
  for (int32_t i = 0; i < Count(); ++i)
    if (nodes_[size_t(i)].get() == node) return i;
  return -1;
}

TXTrackNode* TXTrackNodeList::FindByName(const std::string& name) const {
  for (const auto& node : nodes_)
    if (node->Name == name) return node.get();
  return nullptr;
}

TXTrackNode* TXTrackNodeList::FindByPosition(const TVec3f& p) const {
  for (const auto& node : nodes_)
    if (Vec3fNearlyEquals(node->Position, p)) return node.get();
  return nullptr;
}

TXTrackNode* TXTrackNodeList::NewNode() {
  auto node = std::make_unique<TXTrackNode>();
  node->List = this;
  node->Index = Count();
  node->Name = "TrackNode" + std::to_string(node->Index);
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

TXTrackNode* TXTrackNodeList::AddNode(const std::string& group, const TVec3f& p, int32_t layer, bool checkPosition) {
  if (checkPosition)
    for (const auto& node : nodes_)
      if (Vec3fLength(Vec3fSub(node->Position, p)) <= 0.000001f) {
        node->Group = group;
        return node.get();
      }
  TXTrackNode* node = NewNode();
  node->SetPosition(p);
  node->Layer = layer;
  node->Group = group;
  return node;
}

void TXTrackNodeList::Renumber() {
  // Names are left alone: a node called TrackNode5 keeps that name when its index becomes 4.
  for (int32_t i = 0; i < Count(); ++i) nodes_[size_t(i)]->Index = i;
}

void TXTrackNodeList::DeleteNode(int32_t index) {
  TXTrackNode* gone = GetNode(index);
  if (!gone) return;
  // Must come before the erase, which frees the node: a link left behind would point at freed
  // memory.
  for (const auto& node : nodes_) node->RemoveNeighbour(gone);
  nodes_.erase(nodes_.begin() + index);
  // FindPath uses Index as the row of a node in its arrays, so the indexes have to match the list
  // order again after each erase.
  Renumber();
}

void TXTrackNodeList::RenameNode(TXTrackNode* node, const std::string& name) {
  if (!node) return;
  node->Name = name;
  // The names beside the links are what gets stored and what ResolveNeighbours looks up, so an old
  // name left there would lose the link on the next load.
  for (const auto& n : nodes_)
    for (size_t k = 0; k < n->Neighbours.size(); ++k)
      if (n->Neighbours[k] == node) n->NeighbourNames[k] = name;
}

void TXTrackNodeList::ClearGroup(const std::string& group) {
  if (group.empty()) {
    Clear();
    return;
  }
  // Last first, because DeleteNode shifts the nodes behind the deleted one, and those have been
  // tested by then.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameText(nodes_[size_t(i)]->Group, group)) DeleteNode(i);
}

// ---------------------------------------------------------------------------
// Links

void TXTrackNodeList::OneSideConnect(TXTrackNode* a, TXTrackNode* b) {
  if (a && b && !a->HasNeighbour(b)) a->AddNeighbour(b);
}

void TXTrackNodeList::Connect(TXTrackNode* a, TXTrackNode* b) {
  OneSideConnect(a, b);
  OneSideConnect(b, a);
}

void TXTrackNodeList::ReflectConnections() {
  for (const auto& n : nodes_)
    for (size_t k = 0; k < n->Neighbours.size(); ++k) {
      TXTrackNode* m = n->Neighbours[k];
      if (!m) continue;
      // The link back is looked for by name, so a node whose names already list n gets no second
      // entry. If A links to B and B has no links, B gains A.
      if (std::find(m->NeighbourNames.begin(), m->NeighbourNames.end(), n->Name) == m->NeighbourNames.end())
        m->AddNeighbour(n.get());
    }
}

void TXTrackNodeList::ResolveNeighbours() {
  for (const auto& n : nodes_) {
    n->Neighbours.clear();
    // An unknown name still adds a null entry, which keeps the vectors parallel; users of
    // Neighbours must therefore test for null. When several nodes share a name, the first in list
    // order is taken.
    for (const std::string& name : n->NeighbourNames) n->Neighbours.push_back(FindByName(name));
  }
  ReflectConnections();
}

// Works through the layer-1 nodes until none is open. Visited here means that the node's links
// were all checked without a split. Each split replaces a link by two that are both shorter than
// it, so the splitting runs out.
void TXTrackNodeList::BreakConnections(float dist) {
  for (const auto& n : nodes_) n->Visited = false;
  auto nextOpen = [this]() -> TXTrackNode* {
    for (const auto& n : nodes_)
      if (!n->Visited && n->Layer == 1) return n.get();
    return nullptr;
  };
  TXTrackNode* u = nullptr;
  for (int32_t i = Count() - 1; i >= 0 && !u; --i)
    if (nodes_[size_t(i)]->Layer == 1) u = nodes_[size_t(i)].get();
  while (u) {
    bool split = false;
    // The walk over the links ends at the first split, because the split changes the vector being
    // walked; u stays open and is taken up again later.
    for (size_t k = u->Neighbours.size(); k-- > 0 && !split;) {
      TXTrackNode* v = u->Neighbours[k];
      if (!v || v->Layer != 1) continue;
      const TVec3f along = Vec3fSub(v->Position, u->Position);
      const float length = Vec3fLength(along);
      if (!(length > 0)) continue;
      const TVec3f dir = Vec3fScale(along, 1 / length);
      for (int32_t j = Count() - 1; j >= 0; --j) {
        TXTrackNode* m = nodes_[size_t(j)].get();
        if (m == u || m == v || m->Layer != 1) continue;
        // q is the foot of m on the line through u and v. With u at (0,0,0), v at (10,0,0) and m
        // at (4,0,1), q is (4,0,0) and m is 1 away from the line.
        const TVec3f q = Vec3fAdd(u->Position, Vec3fScale(dir, Vec3fDot(Vec3fSub(m->Position, u->Position), dir)));
        if (Vec3fLength(Vec3fSub(m->Position, q)) > dist) continue;
        // The vectors from q to both ends point the same way when q lies outside the link. In the
        // example above the product is 6 * -4 = -24, so q is between them.
        if (Vec3fDot(Vec3fSub(v->Position, q), Vec3fSub(u->Position, q)) > 0) continue;
        // Also asks that m sees u and v at least 90 degrees apart. This makes both new links
        // shorter than the old one. With the same ends, m at (1,0,3.5) gives -9 + 12.25 > 0 and is
        // passed over even when dist is 4.
        if (CosineOf(Vec3fSub(u->Position, m->Position), Vec3fSub(v->Position, m->Position)) > 0) continue;
        // Only the direction from u to v goes here. A link from v to u is dealt with when v is
        // visited, which is why v is opened again below.
        u->RemoveNeighbour(v);
        Connect(u, m);
        Connect(m, v);
        // All three have changed links, so each has to be checked again, even if it was finished
        // before.
        u->Visited = v->Visited = m->Visited = false;
        split = true;
        break;
      }
    }
    if (!split) u->Visited = true;
    u = nextOpen();
  }
}

// ---------------------------------------------------------------------------
// Searches

// The ground distance rounded once from double precision, which gives the
// same bits on every machine (a square root is exact to the last bit).
static float StepCostXZ(float fromX, float fromZ, float toX, float toZ, float toFactor) {
  const double dx = double(fromX) - double(toX), dz = double(fromZ) - double(toZ);
  return float(std::sqrt(dx * dx + dz * dz)) * toFactor;
}

float TXTrackNodeList::StepCost(const TXTrackNode& from, const TXTrackNode& to) {
  // Shares its formula with FindPath, so a caller gets the same figure the search adds for that
  // step.
  return StepCostXZ(from.Position.x, from.Position.z, to.Position.x, to.Position.z, to.DistFactor);
}

// The search first copies what it reads of the graph into arrays by index
// (places, factors, links), in list order: that pass reads the nodes one
// after another, and the search itself then reads only those arrays rather
// than chasing links from node to node.
bool TXTrackNodeList::FindPath(int32_t a, int32_t b, bool clear) {
  TXTrackNode* start = GetNode(a);
  TXTrackNode* goal = GetNode(b);
  if (!start || !goal) return false;
  if (clear) TrackPoints.clear();
  // Start and goal in one need no search: the path is that single point, at no cost, even when the
  // node is disabled.
  if (a == b) {
    TrackPoints.push_back(goal->PathPosition);
    PathLength = 0;
    return true;
  }
  const size_t count = nodes_.size();
  search_.resize(count);
  firstLink_.resize(count + 1);
  links_.clear();
  for (size_t i = 0; i < count; ++i) {
    const TXTrackNode& n = *nodes_[i];
    // A disabled node is open only as the goal.
    search_[i] = {n.Position.x, n.Position.z, n.DistFactor, kInfinite, -1, n.Enabled || int32_t(i) == b, false};
    // The links of node i are links_ from firstLink_[i] up to, but not including, firstLink_[i +
    // 1]. Nodes with 2, 0 and 1 links give firstLink_ = 0, 2, 2, 3; the extra last entry closes
    // the last node's range.
    firstLink_[i] = int32_t(links_.size());
    // Index is a row number within the node's own list. A link into another list would address the
    // wrong row, and an unresolved link has none, so both are left out.
    for (const TXTrackNode* v : n.Neighbours)
      if (v && v->List == this) links_.push_back(v->Index);
  }
  firstLink_[count] = int32_t(links_.size());

  // The open nodes in a heap on (cost, index): the cheapest is settled
  // next, the first in list order on equal costs. A node's cost only
  // falls, so an entry whose cost is no longer the node's is stale.
  auto later = [](const std::pair<float, int32_t>& x, const std::pair<float, int32_t>& y) { return y < x; };
  open_.clear();
  search_[size_t(a)].Cost = 0;
  // The start is expanded directly and not through the heap, so its Open flag is never asked and a
  // disabled start works. The loop ends once the goal is settled, or with current at -1 when no
  // open node is left.
  for (int32_t current = a; current >= 0 && !search_[size_t(b)].Settled;) {
    TSearchNode& u = search_[size_t(current)];
    for (int32_t k = firstLink_[size_t(current)]; k < firstLink_[size_t(current) + 1]; ++k) {
      TSearchNode& v = search_[size_t(links_[size_t(k)])];
      if (v.Settled || !v.Open) continue;
      const float c = u.Cost + StepCostXZ(u.X, u.Z, v.X, v.Z, v.Factor);
      if (c < v.Cost) {
        v.Parent = current;
        v.Cost = c;
        open_.emplace_back(c, links_[size_t(k)]);
        std::push_heap(open_.begin(), open_.end(), later);
      } else if (c == v.Cost && v.Parent >= 0 && u.Factor > search_[size_t(v.Parent)].Factor) {
        // The cost is unchanged, so the heap entry already made for v still holds and no new one
        // is pushed.
        v.Parent = current;
      }
    }
    u.Settled = true;
    current = -1;
    while (!open_.empty()) {
      std::pop_heap(open_.begin(), open_.end(), later);
      const auto [cost, index] = open_.back();
      open_.pop_back();
      const TSearchNode& n = search_[size_t(index)];
      // Drops stale entries. If node 4 was pushed at cost 9 and later at 7, the entry with 7 comes
      // out first and settles it; the one with 9 is then skipped here.
      if (!n.Settled && n.Cost == cost && n.Cost < kInfinite) {
        current = index;
        break;
      }
    }
  }
  open_.clear();
  // On failure the points of earlier paths stay when clear was false; with clear the list is
  // already empty.
  if (!search_[size_t(b)].Settled) {
    PathLength = 0;
    return false;
  }
  const size_t before = TrackPoints.size();
  // The parents lead from the goal back to the start, so the points arrive in reverse and are
  // turned round at the end.
  for (int32_t k = b; k >= 0; k = search_[size_t(k)].Parent) TrackPoints.push_back(nodes_[size_t(k)]->PathPosition);
  // Backwards over the new points: one at no ground distance from the point
  // before it goes.
  for (size_t i = TrackPoints.size(); i-- > before;) {
    if (i == 0) break;
    // Both sides are squared, which spares the root: points less than 0.000001 apart on the ground
    // count as one, whatever their heights.
    if (GroundDistanceSq(TrackPoints[i], TrackPoints[i - 1]) < 0.000001f * 0.000001f)
      TrackPoints.erase(TrackPoints.begin() + std::ptrdiff_t(i));
  }
  std::reverse(TrackPoints.begin() + std::ptrdiff_t(std::min(before, TrackPoints.size())), TrackPoints.end());
  // The cost is made of Position distances and factors, while the points are PathPositions, so
  // PathLength is not the measured length of TrackPoints.
  PathLength = search_[size_t(b)].Cost;
  return true;
}

bool TXTrackNodeList::FindPathNodes(TXTrackNode* a, TXTrackNode* b, bool clear) {
  const int32_t ia = IndexOf(a), ib = IndexOf(b);
  return ia >= 0 && ib >= 0 && FindPath(ia, ib, clear);
}

bool TXTrackNodeList::PathExists(TXTrackNode* a, TXTrackNode* b) {
  if (a && a == b) return true;
  if (!a || !b || IndexOf(a) < 0 || IndexOf(b) < 0) return false;
  // A spread over every link, disabled nodes too; Visited marks a node
  // reached.
  for (const auto& n : nodes_) n->Visited = false;
  std::vector<TXTrackNode*> reached{a};
  a->Visited = true;
  // reached is both the record and the queue: next moves along it while it grows. Links are
  // followed in their outgoing direction. A true result does not promise that FindPath succeeds,
  // since that refuses to pass disabled nodes.
  for (size_t next = 0; next < reached.size() && !b->Visited; ++next)
    for (TXTrackNode* v : reached[next]->Neighbours)
      if (v && !v->Visited) {
        v->Visited = true;
        reached.push_back(v);
      }
  return b->Visited;
}

bool TXTrackNodeList::IsVisibleFrom(const TXTrackNode& node, float x, float z) {
  if (!node.Bounded) return true;
  const TVec3f v{x - node.BoundingPosition.x, 0, z - node.BoundingPosition.z};
  double s, c;
  // FOV is the angle to either side of the direction, so 60 opens a cone of 120 degrees. Its
  // cosine is 0.5: along (1,0,0), an offset of (1,0,1) gives 0.71 and is seen, while (1,0,2) gives
  // 0.45 and is not.
  DetSinCos(double(node.FOV) * kPi / 180, s, c);
  const float la = Vec3fLength(v), lb = Vec3fLength(node.BoundingDirection);
  // A point on the bounding position itself has no direction to compare.
  if (!(la > 0) || !(lb > 0)) return false;
  return Vec3fDot(v, node.BoundingDirection) / (la * lb) > float(c);
}

TXTrackNode* TXTrackNodeList::FindNearest(int32_t layer, float x, float z) const {
  TXTrackNode* best = nullptr;
  float bestDistance = 0;
  for (const auto& n : nodes_) {
    if ((layer != -1 && n->Layer != layer) || !IsVisibleFrom(*n, x, z)) continue;
    // The squared distance is enough for comparing. On equal distances the earlier node stays.
    // Disabled nodes are candidates too, which FindPath accepts at either end.
    const float d = (n->Position.x - x) * (n->Position.x - x) + (n->Position.z - z) * (n->Position.z - z);
    if (!best || d < bestDistance) {
      best = n.get();
      bestDistance = d;
    }
  }
  return best;
}

void TXTrackNodeList::RandomizePathPositions(const std::function<double()>& random) {
  for (const auto& n : nodes_) {
    // Takes two numbers per node, radius first and then angle, in list order; changing that order
    // changes the result for a given random sequence. The offset starts from Position each time,
    // so repeated calls do not drift.
    const float r = float(random()) * Offset;
    const double a = random() * 2 * kPi;
    double s, c;
    DetSinCos(a, s, c);
    // (0, 0, r) turned about the vertical axis by a.
    n->PathPosition = {n->Position.x + float(s) * r, n->Position.y, n->Position.z + float(c) * r};
  }
}

void TXTrackNodeList::TrimStart(const TVec3f& from) {
  while (TrackPoints.size() > 1) {
    const TVec3f v1{TrackPoints[0].x - from.x, 0, TrackPoints[0].z - from.z};
    const TVec3f v2{TrackPoints[1].x - TrackPoints[0].x, 0, TrackPoints[1].z - TrackPoints[0].z};
    const float la = Vec3fLength(v1), lb = Vec3fLength(v2);
    // Stops unless the turn at the first point is sharper than about 143 degrees (cosine below
    // -0.8). From (5,0,0) with points (0,0,0) and (10,0,0) the cosine is -1, so the first point
    // goes. The last remaining point always stays.
    if (!(la > 0) || !(lb > 0) || Vec3fDot(v1, v2) / (la * lb) >= -0.8f) break;
    TrackPoints.erase(TrackPoints.begin());
  }
}

bool TXTrackNodeList::FindRoute(const TVec3f& from, const TVec3f& to, int32_t goalLayer, int32_t startLayer,
                                bool appendTarget) {
  TXTrackNode* start = FindNearest(startLayer, from.x, from.z);
  TXTrackNode* goal = FindNearest(goalLayer, to.x, to.z);
  // Covers both being null as well; a single null fails in FindPathNodes. In these cases
  // TrackPoints still holds the previous path, so callers have to go by the result.
  if (start == goal) return false;
  const bool found = FindPathNodes(start, goal, true);
  if (found) {
    // Added before the trimming, so the way may shrink to the target alone. PathLength does not
    // include this last leg.
    if (appendTarget) TrackPoints.push_back(to);
    TrimStart(from);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Counting

int32_t TXTrackNodeList::CountInLayer(int32_t layer) const {
  return int32_t(std::count_if(nodes_.begin(), nodes_.end(), [layer](const auto& n) { return n->Layer == layer; }));
}

TXTrackNode* TXTrackNodeList::NodeInLayer(int32_t layer, int32_t k) const {
  // k is counted down only at nodes of the layer, because && skips the decrement for the others.
  // With layers 1, 2, 1 and k = 1, the third node is returned.
  for (const auto& n : nodes_)
    if (n->Layer == layer && k-- == 0) return n.get();
  return nullptr;
}

int32_t TXTrackNodeList::CountInGroup(const std::string& group) const {
  // An exact comparison, unlike ClearGroup: "Road" and "road" are counted apart but cleared
  // together.
  return int32_t(std::count_if(nodes_.begin(), nodes_.end(), [&group](const auto& n) { return n->Group == group; }));
}

// ---------------------------------------------------------------------------
// Streams

void TXTrackNodeList::WriteToStream(TStream& stream) const {
  stream.WriteValue<float>(Offset);
  stream.WriteValue<int32_t>(Count());
  for (int i = 0; i < 4; ++i) stream.WriteValue<int32_t>(0);
  for (const auto& n : nodes_) n->WriteToStream(stream);
}

void TXTrackNodeList::ReadFromStream(TStream& stream) {
  Clear();
  const float offset = stream.ReadValue<float>();
  // An unusable offset becomes 0 and the reading goes on, whereas an unusable node position
  // throws.
  Offset = std::isfinite(offset) ? offset : 0;
  const int32_t count = ReadCount(stream, kMinNodeBytes, "Track node");
  Skip(stream, 16);
  for (int32_t i = 0; i < count; ++i) NewNode()->ReadFromStream(stream);
  // Left until every node is read, because a node may name neighbours that come after it.
  ResolveNeighbours();
}

// ---------------------------------------------------------------------------
// Set

TXTrackNodeList* TXTrackNodeSet::GetList(int32_t index) const {
  return index >= 0 && index < Count() ? lists_[size_t(index)].get() : nullptr;
}

TXTrackNodeList* TXTrackNodeSet::AddList() {
  lists_.push_back(std::make_unique<TXTrackNodeList>());
  ActiveListIndex = Count() - 1;
  return lists_.back().get();
}

void TXTrackNodeSet::ClearLists() {
  for (auto& list : lists_) list->Clear();
}

void TXTrackNodeSet::WriteToStream(TStream& stream) const {
  stream.WriteValue<int32_t>(Count());
  for (const auto& list : lists_) list->WriteToStream(stream);
  stream.WriteValue<int32_t>(ActiveListIndex);
}

void TXTrackNodeSet::ReadFromStream(TStream& stream) {
  // Checked before Clear, so a count that does not fit leaves the present lists untouched.
  const int32_t count = ReadCount(stream, kMinListBytes, "Track-node list");
  Clear();
  for (int32_t i = 0; i < count; ++i) AddList()->ReadFromStream(stream);
  // Read last, because each AddList makes its own list the active one. The index is taken as
  // stored; GetActiveList gives nullptr when it is out of range.
  ActiveListIndex = stream.ReadValue<int32_t>();
}

TXDecalTrackNode* TXDecalTrackNodeList::AddNode() {
  auto node = std::make_unique<TXDecalTrackNode>();
  // List is not set here, unlike in TXTrackNodeList::NewNode, as this list is of another type.
  node->Index = Count();
  node->Name = "TrackNode" + std::to_string(node->Index);
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

}  // namespace engine
