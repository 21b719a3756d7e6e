// What else knows a game object: its player, group and index, its race, the
// unique id under which saved games and recorded actions name it, and the
// states tag whose changes run its TagStatesChanged state.
#include "content/races.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

namespace objects_identities {
namespace {

// Answers script calls about how an object is tied to its player, group, race, unique id and
// states tag. Most bodies take an object already found; the rows wrap them with Twins into a
// ByHandle form and, for some, a My form. Lookups by name, index or id have no object to start
// from, so they find their player or the project's players themselves and return a handle, 0 for
// none. Unique-id calls on an object go through SpaceOf, which prefers the partition of the
// object's player and falls back to the one of the project's players.
TXSpacePartition* SpaceOf(const TXGameObject& o) {
  TXPlayer* player = PlayerOf(o);
  if (TXSpacePartition* space = player ? player->SpacePartition() : nullptr) return space;
  TXPlayers* players = GetProjectPlayers();
  return players ? players->SpacePartition() : nullptr;
}
// Handle 0 means no object to a script, so the lookups below can pass a null result straight
// through.
int32_t HandleOf(TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Player, group, index and race

int32_t PlayerHandle(TXGameObject& o) {
  TXPlayer* player = PlayerOf(o);
  return player ? player->ScriptId.Handle() : 0;
}
// Takes two raw handles, so it resolves both itself instead of going through Twins as most bodies
// here do.
void SetPlayerHandle(int32_t handle, int32_t playerHandle) {
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    TXPlayer* player = PlayerOf(o);
    TXPlayer* other = CheckPlayerHandle(playerHandle);
    // The move is asked of the player that holds the object now, so an object without a player
    // stays as it is. Naming the current player again does nothing.
    if (player && other && other != player) player->MoveGameObjectToPlayer(&o, other);
  });
}
// The handle is not stored in the group. It is built from the player's index and the group's
// position in that player's list, both as they stand at the call: position 2 under player 1 is
// encoded from (1, 2).
int32_t GroupHandle(TXGameObject& o) {
  TXGroup* group = GroupOf(o);
  TXPlayer* player = group ? group->GetPlayer() : nullptr;
  if (!player) return 0;
  const int32_t index = player->Groups().IndexOf(group);
  // A negative index means the player does not list the group; it must not be encoded, so the
  // script gets 0.
  return index < 0 ? 0 : EncodeScriptGroupHandle(player->PlayerIndex(), index);
}
// Searches one player's objects only; an object of that name under another player is not found.
int32_t HandleByCustomName(TScriptStringRef name, int32_t playerHandle) {
  TXPlayer* player = CheckPlayerHandle(playerHandle);
  return player ? HandleOf(player->FindGameObjectByName(name.str())) : 0;
}
int32_t HandleByIndex(int32_t index, int32_t playerHandle) {
  TXPlayer* player = CheckPlayerHandle(playerHandle);
  return player ? HandleOf(player->GetGameObjectAt(index)) : 0;
}
// Failure is -1 here, because 0 would read as a position. The row repeats -1 both for Twins and
// for its handle failure, and the three must stay equal.
int32_t IndexOf(TXGameObject& o) {
  TXPlayer* player = PlayerOf(o);
  return player ? player->IndexOfGameObject(&o) : -1;
}
std::string RaceName(TXGameObject& o) { return o.GetRaceName(); }
// A script cannot tell a missing tag from a tag of 0, as both return 0.
int32_t RaceTag(TXGameObject& o) {
  int32_t tag = 0;
  return o.GetRaceTag(tag) ? tag : 0;
}

// ---------------------------------------------------------------------------
// Unique ids

int32_t UniqueId(TXGameObject& o) {
  TXSpacePartition* space = SpaceOf(o);
  // The id counts only if the partition leads back from it to this very object. If the object
  // carries 57 but the partition holds another object under 57, the answer is 0.
  return space && o.UniqueId > 0 && space->GetObjectByUniqueId(o.UniqueId) == &o ? o.UniqueId : 0;
}
// With no object given, the search goes through the project's players; ids below 1 are turned away
// before it.
int32_t HandleByUniqueId(int32_t id) {
  TXPlayers* players = GetProjectPlayers();
  return id > 0 && players ? HandleOf(players->GetObjectByUniqueId(id)) : 0;
}
// Unlike UniqueId, which only reads, this may assign an id. Objects that are not world objects get
// none and return 0.
int32_t MakeUniqueId(TXGameObject& o) {
  TXSpacePartition* space = SpaceOf(o);
  return space && o.IsWorldObject() ? space->GetOrAssignUniqueId(&o) : 0;
}
// Ids come in map files too: only 1 to the partition's largest id.
void ChangeUniqueId(TXGameObject& o, int32_t id) {
  TXSpacePartition* space = SpaceOf(o);
  // The procedure has no result, so a script is not told when an id is refused; with 0, for
  // example, the object simply keeps what it had.
  if (space && o.IsWorldObject() && id >= 1 && id <= TXSpacePartition::MaxUniqueId) space->SetUniqueId(&o, id);
}
void ClearUniqueIds() {
  TXPlayers* players = GetProjectPlayers();
  // Reaches only the partition of the project's players, the one SpaceOf uses as its fallback.
  if (TXSpacePartition* space = players ? players->SpacePartition() : nullptr) space->ClearUniqueIds();
}

// ---------------------------------------------------------------------------
// States tag

void SetStatesTag(TXGameObject& o, int32_t tag) { o.SetStatesTag(tag); }
int32_t StatesTag(TXGameObject& o) { return o.StatesTag; }
int32_t PrevStatesTag(TXGameObject& o) { return o.PrevStatesTag; }
// Zeroes the previous tag alone; the current tag and the flags stay as they are.
void ResetPrevStatesTag(TXGameObject& o) { o.PrevStatesTag = 0; }
bool ForceUpdate(TXGameObject& o) { return (o.StatesTagFlags & StatesTagRunChanged) != 0; }
// Sets one bit with OR so that the other flags in the field survive. ForceUpdate above reads the
// same bit.
void SetForceUpdate(TXGameObject& o) { o.StatesTagFlags |= StatesTagRunChanged; }

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
// For the two lookups whose player handle is the second parameter, after the name or the index.
const TApiFailure kPlayerSecond = HandleArg(THandleKind::Player, 1);

// Rows take places in written order from Identities + 1, which is 671, so these 22 fill 671 to 692
// and GetGameObjectMyGrHandle, the third, has 673. Inserting or reordering a row shifts the ones
// after it, and the next block starts at 693.
const auto kRows = Places<go_order::Identities + 1>({
    Row<&Twins<GameObjectOwner, &PlayerHandle>::ByHandle>(
        "function GetGameObjectPlayerHandleByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &GroupHandle>::ByHandle>(
        "function GetGameObjectGrHandleByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &GroupHandle>::My>("function GetGameObjectMyGrHandle(): Integer"),
    Row<&HandleByCustomName>("function GetGameObjectHandleByCustomName(const Name: String; PlHandle: Integer): Integer",
                             kPlayerSecond),
    Row<&HandleByIndex>("function GetGameObjectHandleByIndex(Index: Integer; PlHandle: Integer): Integer",
                        kPlayerSecond),
    Row<&Twins<GameObjectOwner, &IndexOf, -1>::ByHandle>(
        "function GetGameObjectIndexByHandle(GOHandle: Integer): Integer",
        HandleArg(THandleKind::GameObject, -1, TVarsOnFailure::Left)),
    Row<&Twins<GameObjectOwner, &RaceName>::ByHandle>(
        "function GetGameObjectRaceNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &UniqueId>::ByHandle>(
        "function GetGameObjectUniqueIdByHandle(GOHandle: Integer): Integer", kObject),
    Row<&HandleByUniqueId>("function GetGameObjectHandleByUniqueId(UniqueId: Integer): Integer"),
    Row<&Twins<GameObjectOwner, &MakeUniqueId>::ByHandle>("function GameObjectMakeUniqId(goHandle: Integer): Integer",
                                                          kObject),
    Row<&ClearUniqueIds>("procedure ClearGameObjectsUniqId"),
    Row<&Twins<GameObjectOwner, &SetStatesTag>::ByHandle>(
        "procedure SetGameObjectStatesTagByHandle(GOHandle: Integer; aStatesTag: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &SetStatesTag>::My>("procedure SetGameObjectMyStatesTag(aStatesTag: Integer)"),
    Row<&Twins<GameObjectOwner, &StatesTag>::ByHandle>(
        "function GetGameObjectStatesTagByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &StatesTag>::My>("function GetGameObjectMyStatesTag: Integer"),
    Row<&Twins<GameObjectOwner, &PrevStatesTag>::ByHandle>(
        "function GetGameObjectPrevStatesTagByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &PrevStatesTag>::My>("function GetGameObjectMyPrevStatesTag: Integer"),
    Row<&Twins<GameObjectOwner, &ResetPrevStatesTag>::ByHandle>(
        "procedure ResetGameObjectPrevStatesTagByHandle(GOHandle: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &ForceUpdate>::ByHandle>(
        "function GetGameObjectStatesTagForceUpdateByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &ForceUpdate>::My>("function GetGameObjectMyStatesTagForceUpdate: Boolean"),
    Row<&Twins<GameObjectOwner, &SetForceUpdate>::ByHandle>(
        "procedure SetGameObjectStatesTagForceUpdateByHandle(GOHandle: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &SetForceUpdate>::My>("procedure SetGameObjectMyStatesTagForceUpdate"),
});

// The same numbering within the Ex registration: three rows from 783 to 785.
const auto kExRows = Places<go_order::IdentitiesEx + 1>({
    Row<&Twins<GameObjectOwner, &RaceTag>::ByHandle>("function GetGameObjectRaceTag(GOHandle: Integer): Integer",
                                                     kObject),
    Row<&SetPlayerHandle>("procedure SetGameObjectPlayerHandleByHandle(const GOHandle, newPlayerHandle: Integer)",
                          kObject),
    Row<&Twins<GameObjectOwner, &ChangeUniqueId>::ByHandle>(
        "procedure GameObjectChangeUniqIdByHandle(const goHnd, newId : Integer)", kObject),
});
// Checks only the sum, 22 + 3. A row moved from one table to the other still gives 25, though
// places in both blocks change.
static_assert(std::size(kRows) + std::size(kExRows) == 25, "the identities topic has 25 members");

}  // namespace
}  // namespace objects_identities

// The tables sit in an unnamed namespace, so other files reach them through these two functions.
TApiTable GameObjectIdentitiesRows() { return objects_identities::kRows; }
TApiTable GameObjectIdentitiesExRows() { return objects_identities::kExRows; }

// Gathers the tables of the whole family; a new topic's table must be added here to be part of the
// result. The list does not follow place order: the path requests, based at 716, come after
// IdentitiesEx, based at 782. Each table's places come from its own base, not from its position
// here.
std::vector<TApiTable> GameObjectTables() {
  return {GameObjectIdentityRows(),
          GameObjectStateRows(),
          GameObjectVariableRows(),
          GameObjectVariableExRows(),
          GameObjectIdentitiesRows(),
          GameObjectIdentitiesExRows(),
          GameObjectPlacementRows(),
          GameObjectTransformRows(),
          GameObjectTransformExRows(),
          GameObjectTrackRows(),
          GameObjectTrackExRows(),
          GameObjectTrackSettingRows(),
          GameObjectTrackSettingExRows(),
          GameObjectAnimationRows(),
          GameObjectSwitchingRows(),
          GameObjectSwitchingExRows(),
          GameObjectFrameRows(),
          GameObjectFrameExRows(),
          GameObjectHierarchyRows(),
          GameObjectHierarchyExRows(),
          GameObjectEventStateRows(),
          GameObjectTargetRows(),
          GameObjectPathRequestRows(),
          GameObjectCollidedRows(),
          GameObjectFightRows(),
          GameObjectFightExRows(),
          GameObjectRelativeRows(),
          GameObjectRelativeExRows(),
          GameObjectCollisionSettingRows(),
          GameObjectCollisionSettingExRows(),
          GameObjectRayCastRows(),
          GameObjectRayCastExRows(),
          GameObjectHelperBehaviourRows(),
          GameObjectHelperBehaviourExRows(),
          GameObjectPoolRows(),
          GameObjectEffectRows(),
          GameObjectEffectExRows(),
          GameObjectDressingRows()};
}

}  // namespace engine::scriptapi
