// Start-up registration of the behaviour and object effect classes: every
// class of the behaviour table (behaviours/core/behaviourtable.h) and of
// the object effect table that this build defines, in each table's order,
// so that scenes, class definitions, object records and scripts create
// them by class name.
#pragma once

#include <vector>

namespace engine {

class TKRTCollectionItemClass;

// The defined classes in table order.
const std::vector<const TKRTCollectionItemClass*>& BehaviourClassesInOrder();
// Registers them in that order, then the object effect classes; a second
// call does nothing.
void RegisterBehaviourTableClasses();
// Unregisters them in the same order (at shutdown, or for a test).
void UnregisterBehaviourTableClasses();

// The defined object effect classes in the order of their table
// (behaviours/objecteffects/effecttable.h).
const std::vector<const TKRTCollectionItemClass*>& ObjectEffectClassesInOrder();
void RegisterObjectEffectClasses();
void UnregisterObjectEffectClasses();

}  // namespace engine
