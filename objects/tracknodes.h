// The world's waypoint graphs: named track nodes in lists, and the set of
// lists of which one is active. The world owns one set and starts it with
// one list; resizing the world empties every list. Linking nodes, the
// shortest-path search and the stream form come with the movement layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes.h"
#include "base/vectortypes.h"

namespace engine {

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

  // Position and PathPosition.
  void SetPosition(const TVec3f& p) { Position = PathPosition = p; }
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
