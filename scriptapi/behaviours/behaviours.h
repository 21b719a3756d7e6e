// The behaviour and effect family ("RegisterBehaviourFunctions"): scripts
// attach behaviours and effects to game objects and to any scene object by
// class name, find them by class, key or place, tune them by property name,
// copy them between objects and keep them in tree nodes (items.cpp); and
// they drive the resource's named particle-effect managers: create, type,
// save and load them, read and set the settings of the Perlin, fire and
// lightning managers by manager name, and fire bursts and explosions of
// particle sources and fire effects (managers.cpp).
//
// A behaviour or effect gets its handle when a script is first handed it;
// the handle is withdrawn when the item is freed. An item a script destroys
// or clears while a state runs (a state of the item itself, or of its
// object while the object's behaviours step) leaves its collection and
// stops resolving at once, and is freed after the step.
#pragma once

#include <cstdint>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TKRTBaseBehaviour;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the two topics' blocks of the family's 169 places.
namespace behaviour_order {
inline constexpr int16_t Items = 0;      // behaviours and effects (68)
inline constexpr int16_t Managers = 68;  // particle-effect managers (101)
}  // namespace behaviour_order

TApiTable BehaviourItemRows();
TApiTable PFXManagerRows();
std::vector<TApiTable> BehaviourTables();
// Installs the watch that withdraws item handles as items are freed; run
// when a host registers the family.
void WatchBehaviourItems(TXDMScript& host);

// The item's handle, given out now when it has none (0 for none).
int32_t BehaviourHandle(TKRTBaseBehaviour* item);

}  // namespace engine::scriptapi
