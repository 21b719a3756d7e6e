// The world's waypoint graphs: named track nodes in lists, and the set of
// lists of which one is active. The world owns one set and starts it with
// one list; resizing the world empties every list. The shortest-path search
// and the stream form of the links come with the movement layer. Map
// generation lays its roads over decal track nodes: waypoints that also
// remember the road decals laid at them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes.h"
#include "base/vectortypes.h"

namespace engine {

class TXDecal;

class TXTrackNode : public TObject {
 public:
  ENGINE_CLASS(TXTrackNode)

  int32_t Index = -1;  // the node's position in its list, kept by the list
  std::string Name;
  std::string Group;     // a free grouping name
  TVec3f Position;       // the node's place
  TVec3f PathPosition;   // the point paths use
  float DistFactor = 1;  // cost factor of edges ending here
  int32_t Layer = -1;
  bool Enabled = true;  // disabled nodes are not passed through
  // The outgoing links, in parallel: the name at k belongs to the node at
  // k (not owned).
  std::vector<std::string> NeighbourNames;
  std::vector<TXTrackNode*> Neighbours;

  // Position and PathPosition.
  void SetPosition(const TVec3f& p) { Position = PathPosition = p; }
  // Appends the node and its name to the links.
  void AddNeighbour(TXTrackNode* node) {
    Neighbours.push_back(node);
    NeighbourNames.push_back(node ? node->Name : std::string());
  }
};

// A road point: the two decals laid at it when its roads were drawn (not
// owned) and the side code of the strip point it took them from.
class TXDecalTrackNode : public TXTrackNode {
 public:
  ENGINE_CLASS(TXDecalTrackNode)
  TXDecal* ConnectionDecals[2] = {nullptr, nullptr};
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

  int32_t Count() const { return int32_t(nodes_.size()); }
  // nullptr outside 0..Count-1.
  TXTrackNode* GetNode(int32_t index) const;
  // Appends a node named "TrackNode" + its index.
  TXTrackNode* NewNode();
  // Frees every node.
  void Clear() { nodes_.clear(); }

 private:
  std::vector<std::unique_ptr<TXTrackNode>> nodes_;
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

 private:
  std::vector<std::unique_ptr<TXTrackNodeList>> lists_;
};

}  // namespace engine
