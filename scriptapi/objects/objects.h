// The game-object family ("RegisterGameObjectFunctions", which ends by
// registering the rows of "RegisterGameObjectFunctionsEx"): one table per
// topic, each row carrying its place in the family's order.
//
// The family's 858 places: orders 1..724 are the plain registration, 725..858
// the Ex one. Each topic owns a block of places (below); a row's order is its
// block's base plus its place in the topic, from 1. Topics still to come keep
// their blocks free.
#pragma once

#include <cstdint>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXGameObject;
}

namespace engine::scriptapi {

// Bases of the topics' blocks (size in the comment).
namespace go_order {
// Plain registration.
inline constexpr int16_t Identity = 0;         // names, picking, reloads (27)
inline constexpr int16_t Animation = 27;       // animation and material (30)
inline constexpr int16_t States = 57;          // state machine, delays, values (23)
inline constexpr int16_t EventStates = 80;     // event-state names (52)
inline constexpr int16_t TrackList = 132;      // track point list and mode (34)
inline constexpr int16_t TrackSteps = 166;     // steps, following, tolerances (36)
inline constexpr int16_t Placement = 202;      // position, orientation, scale (79)
inline constexpr int16_t Targets = 281;        // targets, turning, arrows, paths (32)
inline constexpr int16_t Effects = 313;        // particle and lightning effects (40)
inline constexpr int16_t Collided = 353;       // collision lists and rules (52)
inline constexpr int16_t FriendEnemy = 405;    // friend and enemy logic (11)
inline constexpr int16_t Hierarchy = 416;      // children and LOD actor (24)
inline constexpr int16_t Relative = 440;       // quarters, directions, distances (32)
inline constexpr int16_t Variables = 472;      // variables and property values (41)
inline constexpr int16_t Inertia = 513;        // inertia and bounding volumes (48)
inline constexpr int16_t Switching = 561;      // animation switching (43)
inline constexpr int16_t Frames = 604;         // frame and blend state (3)
inline constexpr int16_t TrackSettings = 607;  // track-point settings (46)
inline constexpr int16_t RayCasts = 653;       // ray casts, ground, water, tiles (25)
inline constexpr int16_t Identities = 678;     // players, unique ids, states tag (22)
inline constexpr int16_t Behaviours = 700;     // helper behaviours (12)
inline constexpr int16_t Transforms = 712;     // transforms and visibility (12)
// Ex registration.
inline constexpr int16_t PathsEx = 724;          // (7)
inline constexpr int16_t HierarchyEx = 731;      // (7)
inline constexpr int16_t RelativeEx = 738;       // (3)
inline constexpr int16_t VariablesEx = 741;      // (2)
inline constexpr int16_t InertiaEx = 743;        // priority, BV settings, interface options (13)
inline constexpr int16_t SwitchingEx = 756;      // (4)
inline constexpr int16_t FramesEx = 760;         // (27)
inline constexpr int16_t TrackSettingsEx = 787;  // (2)
inline constexpr int16_t RayCastsEx = 789;       // (1)
inline constexpr int16_t IdentitiesEx = 790;     // (3)
inline constexpr int16_t BehavioursEx = 793;     // (11)
inline constexpr int16_t TransformsEx = 804;     // (19)
inline constexpr int16_t DecalsEx = 823;         // seasons, walls, decals (14)
inline constexpr int16_t TrackListEx = 836;      // insert, set, delete (4)
inline constexpr int16_t FriendEnemyEx = 840;    // fights (9)
// 850..858: the Ex rows of the topics above that have them.
}  // namespace go_order

TApiTable GameObjectIdentityRows();
TApiTable GameObjectStateRows();
TApiTable GameObjectVariableRows();
TApiTable GameObjectIdentitiesRows();
TApiTable GameObjectPlacementRows();
TApiTable GameObjectTransformRows();
TApiTable GameObjectTrackRows();
TApiTable GameObjectTrackSettingRows();
TApiTable GameObjectAnimationRows();
TApiTable GameObjectSwitchingRows();
TApiTable GameObjectFrameRows();
TApiTable GameObjectHierarchyRows();
TApiTable GameObjectEventStateRows();
TApiTable GameObjectTargetRows();
TApiTable GameObjectPathRequestRows();
TApiTable GameObjectCollidedRows();
TApiTable GameObjectFightRows();
TApiTable GameObjectRelativeRows();
TApiTable GameObjectCollisionSettingRows();
TApiTable GameObjectRayCastRows();
TApiTable GameObjectHelperBehaviourRows();
TApiTable GameObjectPoolRows();
std::vector<TApiTable> GameObjectTables();

// Destruction from scripts. A running state of the object, or of one below
// it, would be freed under its own code: such an object leaves its player,
// the partition and the scene now, and the script host frees it after the
// run (at the players' next frame); any other is freed now.
bool RunsInside(TXGameObject& o);
void HoldUntilRunEnds(TXGameObject& o);
void DestroyGameObject(TXGameObject& o);
// The object's behaviours and effects go; while a state runs they are held
// by the host until the run is over.
void DropBehavioursAndEffects(TXGameObject& o);

}  // namespace engine::scriptapi
