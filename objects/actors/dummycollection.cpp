/*
 * Takes LOD actors that have a LibItemOwner out of the tree on destruction, counting down so
 * removals cannot shift unvisited children.
 */
#include "objects/actors/dummycollection.h"

#include "objects/actors/lodactor.h"

namespace engine {

TXDummyCollection::~TXDummyCollection() {
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (auto* actor = dynamic_cast<TXLODActor*>(GetChild(i)); actor && actor->LibItemOwner) actor->Reparent(nullptr);
}

}  // namespace engine
