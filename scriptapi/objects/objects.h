// The game-object family ("RegisterGameObjectFunctions", which ends by
// registering the rows of "RegisterGameObjectFunctionsEx"): one table per
// topic, and a second one for a topic's rows of the Ex registration.
//
// The family's 858 places: 1..716 are the plain registration, 717..858 the
// Ex one. Each topic owns a block of places (below), its table's rows
// taking them in the order they are written.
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
inline constexpr int16_t EventStates = 80;     // event-state names (49)
inline constexpr int16_t TrackList = 129;      // track point list and mode (30)
inline constexpr int16_t TrackSteps = 159;     // steps, following, tolerances (36)
inline constexpr int16_t Placement = 195;      // position, orientation, scale (79)
inline constexpr int16_t Targets = 274;        // targets, turning, arrows, paths (32)
inline constexpr int16_t Effects = 306;        // particle effects (49)
inline constexpr int16_t Collided = 355;       // collision lists and rules (52)
inline constexpr int16_t FriendEnemy = 407;    // friend and enemy logic (1)
inline constexpr int16_t Hierarchy = 408;      // children and LOD actor (24)
inline constexpr int16_t Relative = 432;       // quarters, directions, distances (32)
inline constexpr int16_t Variables = 464;      // variables and property values (41)
inline constexpr int16_t Inertia = 505;        // inertia and bounding volumes (48)
inline constexpr int16_t Switching = 553;      // animation switching (43)
inline constexpr int16_t Frames = 596;         // frame and blend state (3)
inline constexpr int16_t TrackSettings = 599;  // track-point settings (46)
inline constexpr int16_t RayCasts = 645;       // ray casts, ground, water, tiles (25)
inline constexpr int16_t Identities = 670;     // players, unique ids, states tag (22)
inline constexpr int16_t Behaviours = 692;     // helper behaviours (12)
inline constexpr int16_t Transforms = 704;     // transforms and visibility (12)
// Ex registration.
inline constexpr int16_t PathsEx = 716;          // (7)
inline constexpr int16_t HierarchyEx = 723;      // (7)
inline constexpr int16_t RelativeEx = 730;       // (3)
inline constexpr int16_t VariablesEx = 733;      // (2)
inline constexpr int16_t InertiaEx = 735;        // priority, BV settings, interface options (13)
inline constexpr int16_t SwitchingEx = 748;      // (4)
inline constexpr int16_t FramesEx = 752;         // (27)
inline constexpr int16_t TrackSettingsEx = 779;  // (2)
inline constexpr int16_t RayCastsEx = 781;       // (1)
inline constexpr int16_t IdentitiesEx = 782;     // (3)
inline constexpr int16_t BehavioursEx = 785;     // (11)
inline constexpr int16_t TransformsEx = 796;     // (19)
inline constexpr int16_t DecalsEx = 815;         // seasons, walls, decals (14)
inline constexpr int16_t TrackListEx = 829;      // insert, set, delete (4)
inline constexpr int16_t FriendEnemyEx = 833;    // fights (9)
inline constexpr int16_t EffectsEx = 842;        // lightning, effects by handle (16)
}  // namespace go_order

TApiTable GameObjectIdentityRows();
TApiTable GameObjectStateRows();
TApiTable GameObjectVariableRows();
TApiTable GameObjectVariableExRows();
TApiTable GameObjectIdentitiesRows();
TApiTable GameObjectIdentitiesExRows();
TApiTable GameObjectPlacementRows();
TApiTable GameObjectTransformRows();
TApiTable GameObjectTransformExRows();
TApiTable GameObjectTrackRows();
TApiTable GameObjectTrackExRows();
TApiTable GameObjectTrackSettingRows();
TApiTable GameObjectTrackSettingExRows();
TApiTable GameObjectAnimationRows();
TApiTable GameObjectSwitchingRows();
TApiTable GameObjectSwitchingExRows();
TApiTable GameObjectFrameRows();
TApiTable GameObjectFrameExRows();
TApiTable GameObjectHierarchyRows();
TApiTable GameObjectHierarchyExRows();
TApiTable GameObjectEventStateRows();
TApiTable GameObjectTargetRows();
TApiTable GameObjectPathRequestRows();
TApiTable GameObjectCollidedRows();
TApiTable GameObjectFightRows();
TApiTable GameObjectFightExRows();
TApiTable GameObjectRelativeRows();
TApiTable GameObjectRelativeExRows();
TApiTable GameObjectCollisionSettingRows();
TApiTable GameObjectCollisionSettingExRows();
TApiTable GameObjectRayCastRows();
TApiTable GameObjectRayCastExRows();
TApiTable GameObjectHelperBehaviourRows();
TApiTable GameObjectHelperBehaviourExRows();
TApiTable GameObjectPoolRows();
TApiTable GameObjectEffectRows();
TApiTable GameObjectEffectExRows();
TApiTable GameObjectDressingRows();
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
