// The map family ("RegisterMapFunctions"): what scripts do with the current
// map as a whole. Its variables and state machine, the event-state names
// and store switches, its unique id; the waypoint graphs of its world; the
// collision tags of the world grid, the angle collision tags and the
// terrain's tile types; the world's path thread. One table per topic; the
// rows carry their place in the family's order.
//
// Every row acts on the project's current map; without a bound project (a
// test host, a script file run at start-up) each answers its default.
#pragma once

#include <cstdint>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXCollisionMask;
class TXMap;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 124 places (size in the
// comment).
namespace map_order {
inline constexpr int16_t PathThread = 0;   // the world's path thread (13)
inline constexpr int16_t Machine = 13;     // variables, machine, event states, identity (44)
inline constexpr int16_t TrackNodes = 57;  // waypoint graphs (45)
inline constexpr int16_t Collision = 102;  // collision tags, angle tags, tiles (22)
}  // namespace map_order

// The bound project's map; none without a project.
TXMap* CurrentMap();

TApiTable MapPathThreadRows();
TApiTable MapMachineRows();
TApiTable MapTrackNodeRows();
TApiTable MapCollisionRows();
std::vector<TApiTable> MapTables();

// The one custom mask every script stamps with: 1 x 1 and cleared at first,
// kept across maps as the last script sized and filled it.
TXCollisionMask& ScriptCustomMask();
// The largest side scripts may give the custom mask.
inline constexpr int32_t kCustomMaskMaxSide = 1024;

}  // namespace engine::scriptapi
