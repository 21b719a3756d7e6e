// Start-up registration of the behaviour classes: every class of the
// behaviour table (behaviours/core/behaviourtable.h) that this build
// defines, in the table's order, so that scenes, class definitions, object
// records and scripts create them by class name.
#pragma once

#include <vector>

namespace engine {

class TKRTCollectionItemClass;

// The defined classes in table order.
const std::vector<const TKRTCollectionItemClass*>& BehaviourClassesInOrder();
// Registers them in that order; a second call does nothing.
void RegisterBehaviourTableClasses();
// Unregisters them in the same order (at shutdown, or for a test).
void UnregisterBehaviourTableClasses();

}  // namespace engine
