/*
 * Appends nodes and lists and looks them up by index. The containers keep ownership and hand out
 * raw pointers, which survive growth of the vectors but not a clear.
 */
#include "objects/tracknodes.h"

namespace engine {

TXTrackNode* TXTrackNodeList::GetNode(int32_t index) const {
  return index >= 0 && index < Count() ? nodes_[size_t(index)].get() : nullptr;
}

TXTrackNode* TXTrackNodeList::NewNode() {
  auto node = std::make_unique<TXTrackNode>();
  // Taken before the push, so the first node gets index 0 and the name TrackNode0.
  node->Index = Count();
  node->Name = "TrackNode" + std::to_string(node->Index);
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

TXDecalTrackNode* TXDecalTrackNodeList::AddNode() {
  auto node = std::make_unique<TXDecalTrackNode>();
  node->Index = Count();
  node->Name = "TrackNode" + std::to_string(node->Index);
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

TXTrackNodeList* TXTrackNodeSet::GetList(int32_t index) const {
  return index >= 0 && index < Count() ? lists_[size_t(index)].get() : nullptr;
}

TXTrackNodeList* TXTrackNodeSet::AddList() {
  lists_.push_back(std::make_unique<TXTrackNodeList>());
  ActiveListIndex = Count() - 1;
  return lists_.back().get();
}

void TXTrackNodeSet::ClearLists() {
  // The list objects stay, so ActiveListIndex remains valid; pointers to their nodes do not.
  for (auto& list : lists_) list->Clear();
}

}  // namespace engine
