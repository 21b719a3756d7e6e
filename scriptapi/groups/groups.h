// The group family ("RegisterGroupFunctions"): what scripts do with the
// players' groups. Creating, finding and removing groups, their members,
// names and tags, their state machine, variables, delayed state and action
// list; the formation grid and its settings; position, direction and move
// orders; movement options, tracks and collecting points; neighbourhood
// queries (the enemy and friend tables, quarters, lines of sight, areas);
// operations on every member.
// One table per topic; the rows carry their place in the family's order.
//
// A group is found by its handle (a place: player index and group index,
// see GroupHandleEncode), so removing a group makes the handles of the
// later groups of that player name other groups.
#pragma once

#include <cstdint>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXDMScript;
class TXFormationGroup;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 338 places (size in the
// comment).
namespace group_order {
inline constexpr int16_t Membership = 0;    // groups, members, names, machine, values, actions (80)
inline constexpr int16_t Grid = 80;         // formation grid and settings (62)
inline constexpr int16_t Position = 142;    // position, direction, move orders (56)
inline constexpr int16_t Movement = 198;    // movement options, tracks, collecting points (58)
inline constexpr int16_t Neighbours = 256;  // neighbourhood queries (60)
inline constexpr int16_t Broadcasts = 316;  // acting on every member (22)
}  // namespace group_order

// The movement layer's group behind a handle, and the current group (the
// owner of the running state machine); none for anything else.
TXFormationGroup* FormationGroupByHandle(int32_t handle);
TXFormationGroup* CurrentFormationGroup();

// How the rows of the family find their group (for Twins).
struct FormationGroupOwner {
  using Target = TXFormationGroup;
  static Target* Mine() { return CurrentFormationGroup(); }
  static Target* Find(int32_t handle) { return FormationGroupByHandle(handle); }
};

TApiTable GroupMembershipRows();
TApiTable GroupGridRows();
TApiTable GroupPositionRows();
TApiTable GroupMovementRows();
TApiTable GroupNeighbourRows();
TApiTable GroupBroadcastRows();
std::vector<TApiTable> GroupTables();
// Empties the scripts' group list (GetGroupsListInArea) when the family is
// registered with a host.
void ResetGroupList(TXDMScript& host);

}  // namespace engine::scriptapi
