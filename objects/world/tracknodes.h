// The world's waypoint graphs: named track nodes in lists, and the set of
// lists of which one is active. The world owns one set and starts it with
// one list; resizing the world empties every list. A list searches the
// cheapest way between its nodes (edge cost: ground distance times the
// end node's DistFactor), finds the nearest node to a point, splits links
// that pass by other nodes, and stores itself with its links by name. Map
// generation lays its roads over decal track nodes: waypoints that also
// remember the road decals laid at them.
//
// Stream forms (little-endian, strings as int32 length and bytes):
//   node: string Name, float32 x 3 Position, int32 Layer, int32 neighbour
//         count K, string Group, 12 zero bytes, K neighbour names
//   list: float32 Offset, int32 node count, 16 zero bytes, the nodes
//   set:  int32 list count, the lists, int32 ActiveListIndex
// Counts are bounded by the bytes left (EReadError otherwise).
//
// Nodes and lists carry script ids for their lifetime; a node knows the
// list that holds it, so that links are only ever made inside one list
// (deleting a node unlinks it from its own list's nodes only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "script/symbols/handles.h"

namespace engine {

class TXDecal;
class TXDecalInfo;
class TStream;

class TXTrackNodeList;

// The fields the searches read of every node come first and the node
// starts a cache line, so that reading them reads one line.
class alignas(64) TXTrackNode : public TObject {
 public:
  ENGINE_CLASS(TXTrackNode)

  TVec3f Position;       // the node's place
  float DistFactor = 1;  // cost factor of edges ending here
  bool Visited = false;  // the reachability and splitting walks' mark
  bool Enabled = true;   // disabled nodes are not passed through
  int32_t Index = -1;    // the node's position in its list, kept by the list
  // The outgoing links, in parallel with NeighbourNames: the name at k
  // belongs to the node at k (not owned).
  std::vector<TXTrackNode*> Neighbours;
  TXTrackNodeList* List = nullptr;  // the list that holds the node (not owned); none for road points

  TScriptObjectId ScriptId{this};
  std::string Name;
  std::string Group;    // a free grouping name
  TVec3f PathPosition;  // the point paths use
  int32_t Layer = -1;
  std::vector<std::string> NeighbourNames;

  // When Bounded, the node is the nearest node only for points seen from
  // BoundingPosition within FOV degrees of BoundingDirection.
  bool Bounded = false;
  TVec3f BoundingPosition{0, 0, 0}, BoundingDirection{1, 0, 0};
  float FOV = 180;

  // Position and PathPosition.
  void SetPosition(const TVec3f& p) { Position = PathPosition = p; }
  // Appends the node and its name to the links.
  void AddNeighbour(TXTrackNode* node) {
    Neighbours.push_back(node);
    NeighbourNames.push_back(node ? node->Name : std::string());
  }
  // nullptr outside the links.
  TXTrackNode* GetNeighbour(int32_t k) const {
    return k >= 0 && k < int32_t(Neighbours.size()) ? Neighbours[size_t(k)] : nullptr;
  }
  bool HasNeighbour(const TXTrackNode* node) const;
  // Every link to node goes, with its name.
  void RemoveNeighbour(const TXTrackNode* node);
  // Reading sets PathPosition too and keeps the names only (the list
  // resolves them).
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
};

// A road point: the decal laid at it when its roads were drawn and the
// decal rule that decal follows (neither owned), and the mirrored flag of
// the strip point it took them from.
class TXDecalTrackNode : public TXTrackNode {
 public:
  ENGINE_CLASS(TXDecalTrackNode)
  TXDecal* ConnectionDecal = nullptr;
  TXDecalInfo* ConnectionDecalInfo = nullptr;
  uint8_t ConnectionCode = 0;
};

// Owns its nodes.
class TXDecalTrackNodeList : public TObject {
 public:
  ENGINE_CLASS(TXDecalTrackNodeList)

  int32_t Count() const { return int32_t(nodes_.size()); }
  // nullptr outside 0..Count-1.
  TXDecalTrackNode* GetNode(int32_t index) const {
    return index >= 0 && index < Count() ? nodes_[size_t(index)].get() : nullptr;
  }
  // Appends a node named "TrackNode" + its index.
  TXDecalTrackNode* AddNode();
  void Clear() { nodes_.clear(); }

 private:
  std::vector<std::unique_ptr<TXDecalTrackNode>> nodes_;
};

// Owns its nodes.
class TXTrackNodeList : public TObject {
 public:
  ENGINE_CLASS(TXTrackNodeList)

  TScriptObjectId ScriptId{this};
  float Offset = 0;                 // radius of the random path-position offset
  std::vector<TVec3f> TrackPoints;  // the last path found
  float PathLength = 0;             // its cost

  int32_t Count() const { return int32_t(nodes_.size()); }
  // nullptr outside 0..Count-1.
  TXTrackNode* GetNode(int32_t index) const;
  int32_t IndexOf(const TXTrackNode* node) const;
  // The first node of exactly that name; of nearly that position.
  TXTrackNode* FindByName(const std::string& name) const;
  TXTrackNode* FindByPosition(const TVec3f& p) const;
  // Appends a node named "TrackNode" + its index.
  TXTrackNode* NewNode();
  // With checkPosition a node within 1e-6 of p only takes the group and is
  // returned; else a new node at p.
  TXTrackNode* AddNode(const std::string& group, const TVec3f& p, int32_t layer, bool checkPosition);
  // Every link to the node goes first; the indexes follow.
  void DeleteNode(int32_t index);
  // The node's name, and the name kept beside every link to it.
  void RenameNode(TXTrackNode* node, const std::string& name);
  // An empty group frees every node; else the nodes of that group (ASCII
  // case ignored), last first.
  void ClearGroup(const std::string& group);
  // Frees every node.
  void Clear() { nodes_.clear(); }

  // --- Links
  void Connect(TXTrackNode* a, TXTrackNode* b);
  void OneSideConnect(TXTrackNode* a, TXTrackNode* b);
  // Every link becomes two-way.
  void ReflectConnections();
  // The links again from the names (unknown names stay, without a node),
  // then two-way.
  void ResolveNeighbours();
  // Splits links between layer-1 nodes that pass within dist of another
  // layer-1 node into two links through it.
  void BreakConnections(float dist);

  // --- Searches
  // The cheapest way from node a to node b (indexes), appended to
  // TrackPoints (emptied first with clear) from a to b; a disabled node is
  // never passed through but may be the goal. PathLength is its cost. The
  // nodes are settled cheapest first, the lower index first on equal
  // costs; a node reached at equal cost from two nodes keeps the one with
  // the higher DistFactor as its parent.
  bool FindPath(int32_t a, int32_t b, bool clear);
  // The cost of the step from one node to the next: their distance in the
  // ground plane times the DistFactor of the node stepped onto.
  static float StepCost(const TXTrackNode& from, const TXTrackNode& to);
  bool FindPathNodes(TXTrackNode* a, TXTrackNode* b, bool clear);
  bool PathExists(TXTrackNode* a, TXTrackNode* b);
  // The nearest node of the layer (-1: any) that sees (x, z); nullptr.
  TXTrackNode* FindNearest(int32_t layer, float x, float z) const;
  static bool IsVisibleFrom(const TXTrackNode& node, float x, float z);
  // PathPosition := Position moved up to Offset in a random direction;
  // random gives numbers in [0, 1).
  void RandomizePathPositions(const std::function<double()>& random);
  // The path between the nodes nearest to from (startLayer) and to
  // (goalLayer), to appended when asked, the first points that would lead
  // back trimmed. False when both nearest nodes are the same (or none).
  bool FindRoute(const TVec3f& from, const TVec3f& to, int32_t goalLayer, int32_t startLayer, bool appendTarget);
  // Drops the first points while the way would first turn back from from.
  void TrimStart(const TVec3f& from);

  // --- Counting
  int32_t CountInLayer(int32_t layer) const;
  TXTrackNode* NodeInLayer(int32_t layer, int32_t k) const;
  int32_t CountInGroup(const std::string& group) const;

  void WriteToStream(TStream& stream) const;
  // Frees the nodes, reads them, then resolves the links.
  void ReadFromStream(TStream& stream);

 private:
  void Renumber();
  std::vector<std::unique_ptr<TXTrackNode>> nodes_;
  // The way search's copy of the graph and its state, by node index, and
  // its open nodes as (cost, index); kept between searches to spare the
  // allocations.
  struct TSearchNode {
    float X, Z, Factor;
    float Cost;
    int32_t Parent;  // the way back, -1 for none
    bool Open;       // may be passed through or is the goal
    bool Settled;
  };
  std::vector<TSearchNode> search_;
  std::vector<int32_t> firstLink_, links_;
  std::vector<std::pair<float, int32_t>> open_;
};

// Owns its lists.
class TXTrackNodeSet : public TObject {
 public:
  ENGINE_CLASS(TXTrackNodeSet)

  int32_t ActiveListIndex = -1;

  int32_t Count() const { return int32_t(lists_.size()); }
  // nullptr outside 0..Count-1.
  TXTrackNodeList* GetList(int32_t index) const;
  TXTrackNodeList* GetActiveList() const { return GetList(ActiveListIndex); }
  // Appends a new list and makes it the active one.
  TXTrackNodeList* AddList();
  // Empties every list; the lists stay.
  void ClearLists();
  // Frees every list; no list is active.
  void Clear() {
    lists_.clear();
    ActiveListIndex = -1;
  }
  void WriteToStream(TStream& stream) const;
  // Frees the lists first.
  void ReadFromStream(TStream& stream);

 private:
  std::vector<std::unique_ptr<TXTrackNodeList>> lists_;
};

}  // namespace engine
