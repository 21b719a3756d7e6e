// The players from scripts: their switches and global-machine values, the
// control mode, their game objects (made, switched, counted, cleared),
// names, handles and indices, the interface player, creating, deleting and
// merging players, friend and enemy relations, races and groups.
//
// Sections: finding | values | control mode | game objects | names and
// indices | creating and deleting | relations | races, groups and the path
// thread | rows
#include "scriptapi/players/players.h"

#include "base/generalhelpers.h"
#include "content/races.h"
#include "environment/rendertree.h"
#include "gui/overlays/groupdataviewer.h"
#include "objects/actors/lodproxyactor.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/armies.h"
#include "project/project.h"
#include "project/roles/projectlinks.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

// Removes a player in one of two ways. With no script state running the list deletes it at once.
// During a run it is only taken out of the list and handed over for holding, because the running
// state may be working with this player or one of its objects. A player that is not in the list is
// left untouched.
void DeletePlayerSafely(TXPlayers& players, TXPlayer& player) {
  const int32_t index = players.IndexOfPlayer(&player);
  if (index < 0) return;
  // The first test has to stay first: DMScriptInstance() is only asked for its running state once
  // the instance is known to exist. Without an instance nothing can be running, so the direct
  // deletion applies.
  if (!DMScriptInstanceExists() || !DMScriptInstance().StateRunning()) {
    players.DeletePlayer(index);
    return;
  }
  // The objects are held before the player leaves the list, while they can still be reached
  // through it. Going from the last index down keeps the remaining indices valid should a call
  // take its object out of the player's list.
  for (int32_t i = player.GetGameObjectCount() - 1; i >= 0; --i)
    if (TXGameObject* object = player.GetGameObjectAt(i)) HoldUntilRunEnds(*object);
  // The extraction is an argument, so it is finished before HoldWhileRunning is entered. The rest
  // of the running script therefore no longer finds the player when it walks the list, though the
  // player itself still exists.
  DMScriptInstance().HoldWhileRunning(&players, players.ExtractPlayer(index));
}

namespace players_family {
namespace {

// ---------------------------------------------------------------------------
// Finding

TXPlayer* Named(TScriptStringRef name) { return PlayerNamed(name.view()); }
// Null when there are no players. The index goes to GetPlayerAt as the script gave it, so callers
// have to reckon with null and pass the result to Act, ActText or HandleOf rather than use it
// directly.
TXPlayer* AtIndex(int32_t index) {
  TXPlayers* players = GetProjectPlayers();
  return players ? players->GetPlayerAt(index) : nullptr;
}
// Turns "no player" into the handle 0, so the look-ups below can pass on whatever they found
// without a test of their own.
int32_t HandleOf(const TXPlayer* player) { return player ? player->ScriptId.Handle() : 0; }
// The first player with the name of the list entry (the entry itself when
// it is the first of its name).
int32_t HandleByEntryName(const TXPlayer* entry) { return entry ? HandleOf(PlayerNamed(entry->PlayerName)) : 0; }

// ---------------------------------------------------------------------------
// Switches and values of the global machine

bool Enabled(TXPlayer& p) { return p.GetEnabled(); }
// Script Booleans arrive as int32_t, and the Boolean setters here pass them through ArgBool before
// use. The body takes a TXPlayer&, so the by-name function below and the by-handle row can share
// it.
void SetEnabled(TXPlayer& p, int32_t value) { p.SetEnabled(ArgBool(value)); }
bool Static(TXPlayer& p) { return p.StaticPlayer; }
// Written straight to the member, whereas the enabled switch goes through the player's own setter.
void SetStatic(TXPlayer& p, int32_t value) { p.StaticPlayer = ArgBool(value); }

// The pattern of the by-name functions: Named gives a pointer that may be null, while the body
// needs a reference, so the pointer goes through Act instead of being dereferenced here.
bool EnabledByName(TScriptStringRef name) { return Act<bool>(Named(name), &Enabled); }
void SetEnabledByName(TScriptStringRef name, int32_t value) {
  Act<void>(Named(name), [&](TXPlayer& p) { SetEnabled(p, value); });
}
bool StaticByName(TScriptStringRef name) { return Act<bool>(Named(name), &Static); }
void SetStaticByName(TScriptStringRef name, int32_t value) {
  Act<void>(Named(name), [&](TXPlayer& p) { SetStatic(p, value); });
}

// The values live in the player's global state machine, not in the player's own members, so the
// functions from here to BoolInd all work on that one shared store. A key written here as text is
// looked up in the same machine by the typed readers.
void SetValue(TXPlayer& p, TScriptStringRef key, TScriptStringRef value) {
  p.GlobalStateMachine().SetValueByName(key.view(), value.view());
}
std::string Value(TXPlayer& p, TScriptStringRef key) { return p.GlobalStateMachine().GetValueByName(key.view()); }
void SetInt(TXPlayer& p, TScriptStringRef key, int32_t value) {
  p.GlobalStateMachine().SetIntValueByName(key.view(), value);
}
int32_t Int(TXPlayer& p, TScriptStringRef key) { return p.GlobalStateMachine().GetIntValueByName(key.view()); }
void SetFloat(TXPlayer& p, TScriptStringRef key, float value) {
  p.GlobalStateMachine().SetFloatValueByName(key.view(), value);
}
float Float(TXPlayer& p, TScriptStringRef key) { return p.GlobalStateMachine().GetFloatValueByName(key.view()); }
bool Bool(TXPlayer& p, TScriptStringRef key) { return p.GlobalStateMachine().GetBoolValueByName(key.view()); }
void SetBool(TXPlayer& p, TScriptStringRef key, int32_t value) {
  p.GlobalStateMachine().SetBoolValueByName(key.view(), ArgBool(value));
}
// The index forms address the same machine by position instead of by key. The index is not checked
// here but handed on as it came, so the range is the state machine's matter.
void SetValueInd(TXPlayer& p, int32_t index, TScriptStringRef value) {
  p.GlobalStateMachine().SetValueByIndex(index, value.str());
}
std::string ValueInd(TXPlayer& p, int32_t index) { return p.GlobalStateMachine().GetValueByIndex(index); }
int32_t IntInd(TXPlayer& p, int32_t index) { return p.GlobalStateMachine().GetIntValueByIndex(index); }
void SetIntInd(TXPlayer& p, int32_t index, int32_t value) { p.GlobalStateMachine().SetIntValueByIndex(index, value); }
float FloatInd(TXPlayer& p, int32_t index) { return p.GlobalStateMachine().GetFloatValueByIndex(index); }
void SetFloatInd(TXPlayer& p, int32_t index, float value) { p.GlobalStateMachine().SetFloatValueByIndex(index, value); }
bool BoolInd(TXPlayer& p, int32_t index) { return p.GlobalStateMachine().GetBoolValueByIndex(index); }
void SetBoolInd(TXPlayer& p, int32_t index, int32_t value) {
  p.GlobalStateMachine().SetBoolValueByIndex(index, ArgBool(value));
}
// Through the record manager's gate, as every state run by name.
void ExecuteState(TXPlayer& p, TScriptStringRef state) { p.GlobalStateMachine().ExecuteStateByName(state.view()); }

// ---------------------------------------------------------------------------
// Control mode

std::string ModeName(const TXPlayer* p) {
  // No player reads as cmNone, so a script can't tell a missing player from one whose mode is
  // cmNone. ModeByHandle's row names the same text for a handle that fails, so both ways of
  // failing agree.
  return p ? std::string(EnumToName(p->ControlMode)) : std::string(EnumToName(TXControlMode::cmNone));
}
void ModeByName(TScriptString* result, TScriptStringRef name) {
  Text(result, [&] { return ModeName(Named(name)); });
}
void ModeByHandle(TScriptString* result, int32_t handle) {
  Text(result, [&] { return ModeName(CheckPlayerHandle(handle)); });
}
void ModeByIndex(TScriptString* result, int32_t index) {
  // Unlike the two functions above, a missing player does not reach ModeName here: the body runs
  // with a real player only, and the answer for a bad index is ActText's, not the cmNone of
  // ModeName.
  ActText(result, AtIndex(index), [](TXPlayer& p) { return ModeName(&p); });
}
// The text is not checked here: whatever ControlModeFromName makes of it becomes the mode.
// SetModeInt differs, as it keeps the old mode when its number is out of range.
void SetMode(TXPlayer& p, TScriptStringRef name) { p.ControlMode = ControlModeFromName(name.view()); }
void SetModeByName(TScriptStringRef player, TScriptStringRef name) {
  Act<void>(Named(player), [&](TXPlayer& p) { SetMode(p, name); });
}
// The enum's position is what scripts see as a number, and SetModeInt takes the same number back.
// Reordering TXControlMode would change the meaning of numbers in existing scripts.
int32_t ModeInt(TXPlayer& p) { return int32_t(p.ControlMode); }
// Only the three modes that have names; any other value changes nothing.
void SetModeInt(TXPlayer& p, int32_t mode) {
  // The range is tested before the cast, so no value outside the enum is stored. With -1 the first
  // test fails and the mode stays; the number of cmPlayer itself still passes, since the upper
  // bound is inclusive.
  if (mode >= 0 && mode <= int32_t(TXControlMode::cmPlayer)) p.ControlMode = TXControlMode(mode);
}

// ---------------------------------------------------------------------------
// Game objects

// Every object of the player (or those of that base name), first to last;
// a switch runs no state, but the count is read again each time.
void SwitchObjects(TXPlayer& p, const std::string* baseName, const std::string& state) {
  for (int32_t i = 0; i < p.GetGameObjectCount(); ++i) {
    TXGameObject* o = p.GetGameObjectAt(i);
    // A null baseName selects every object, which is how ObjectsSwitchToState uses this function;
    // otherwise only objects whose base name matches are switched. Empty entries in the list are
    // passed over.
    if (o && (!baseName || SameText(o->GetBaseName(), *baseName))) o->SwitchToState(state);
  }
}
void ObjectsSwitchToState(TScriptStringRef player, TScriptStringRef state) {
  Act<void>(Named(player), [&](TXPlayer& p) { SwitchObjects(p, nullptr, state.str()); });
}
void ObjectsByBaseNameSwitchToState(TScriptStringRef player, TScriptStringRef baseName, TScriptStringRef state) {
  // SwitchObjects takes the base name by pointer, so the text needs a named string that outlives
  // the loop; the temporary from str() has no address to take.
  const std::string base = baseName.str();
  Act<void>(Named(player), [&](TXPlayer& p) { SwitchObjects(p, &base, state.str()); });
}
int32_t ObjectCount(TXPlayer& p) { return p.GetGameObjectCount(); }
int32_t ObjectCountByName(TScriptStringRef player) { return Act<int32_t>(Named(player), &ObjectCount); }

// Takes a pointer, so CreateObject and CreateObject2 can pass the result of Named unchecked. Null
// means either no such player or no object made, and callers test for it before touching the
// object.
TXGameObject* Create(TXPlayer* p, TScriptStringRef race, TScriptStringRef base, float x, float y, float z) {
  return p ? p->CreateGameObject(race.str(), base.str(), {x, y, z}) : nullptr;
}
void CreateObject(TScriptString* result, TScriptStringRef player, TScriptStringRef race, TScriptStringRef base, float x,
                  float y, float z) {
  Text(result, [&] {
    // The script gets the name the new object carries, which it did not choose itself; an empty
    // text tells it that nothing was created.
    TXGameObject* o = Create(Named(player), race, base, x, y, z);
    return o ? o->GetCustomName() : std::string();
  });
}
// Then the actor and, when the object has a material library, the material.
void CreateObject2(TScriptString* result, TScriptStringRef player, TScriptStringRef race, TScriptStringRef base,
                   TScriptStringRef mesh, TScriptStringRef material, float x, float y, float z) {
  Text(result, [&] {
    TXGameObject* o = Create(Named(player), race, base, x, y, z);
    if (!o) return std::string();
    // The actor comes before the material, because the next line asks the proxy actor for its
    // material library. Without a library the material name is dropped silently and the object is
    // still returned.
    o->SetActorName(mesh.str());
    // Tests the library, not the material: a name that the library does not hold is still passed
    // on.
    if (o->ProxyActor()->GetMaterialLibrary()) o->SetMaterialName(material.str());
    return o->GetCustomName();
  });
}
int32_t CreateObjectHandle(TScriptStringRef player, TScriptStringRef race, TScriptStringRef base, float x, float y,
                           float z) {
  // The same creation as CreateObject, but answering with a handle, which stays unambiguous where
  // names might not. The result is 0 when no object was made.
  return Act<int32_t>(Named(player), [&](TXPlayer& p) {
    TXGameObject* o = Create(&p, race, base, x, y, z);
    return o ? o->ScriptId.Handle() : 0;
  });
}
int32_t CreateObjectHandleByHandle(int32_t handle, TScriptStringRef race, TScriptStringRef base, float x, float y,
                                   float z) {
  // This function takes the raw handle itself instead of being wrapped by Pair, so it has to
  // resolve it here; the row below also names the failing argument.
  return Act<int32_t>(CheckPlayerHandle(handle), [&](TXPlayer& p) {
    TXGameObject* o = Create(&p, race, base, x, y, z);
    return o ? o->ScriptId.Handle() : 0;
  });
}
// Last to first; an object whose state (or a state below it) runs now is
// freed after the run.
void ClearObjects(TXPlayer& p) {
  // The direction matters when an object is freed at once and leaves the list. With three objects
  // the indices 2, 1, 0 are each still right when reached; counting up would skip the object that
  // moves into the freed place.
  for (int32_t i = p.GetGameObjectCount() - 1; i >= 0; --i)
    if (TXGameObject* o = p.GetGameObjectAt(i)) DestroyGameObject(*o);
}

// ---------------------------------------------------------------------------
// Names, handles and indices

void NameByIndex(TScriptString* result, int32_t index) {
  ActText(result, AtIndex(index), [](TXPlayer& p) { return p.PlayerName; });
}
void SetNameByIndex(int32_t index, TScriptStringRef name) {
  // No check for a name in use. After a rename to an earlier player's name, by-name calls reach
  // the earlier player, and only index or handle still lead to this one. ForEachCastle in dice.cpp
  // matches castles by this text too, so a castle that still carries the old name no longer counts
  // as the player's.
  Act<void>(AtIndex(index), [&](TXPlayer& p) { p.PlayerName = name.str(); });
}
int32_t HandleByIndex(int32_t index) { return HandleOf(AtIndex(index)); }
int32_t CountOfPlayers() {
  TXPlayers* players = GetProjectPlayers();
  // Without players the count is 0, so a script's loop from 0 to the count less 1 simply does not
  // run.
  return players ? players->GetPlayerCount() : 0;
}
// Any other text than a mode's name means cmNone.
void NameByControlMode(TScriptString* result, TScriptStringRef mode) {
  Text(result, [&] {
    const TXControlMode wanted = ControlModeFromName(mode.view());
    TXPlayers* players = GetProjectPlayers();
    // The first match in list order wins. With the modes cmNone, cmPlayer, cmPlayer a search for
    // cmPlayer returns the name at index 1 and the third player is never looked at. Missing
    // players end the loop before its first pass.
    for (int32_t i = 0; players && i < players->GetPlayerCount(); ++i)
      if (players->GetPlayerAt(i)->ControlMode == wanted) return players->GetPlayerAt(i)->PlayerName;
    // Reached when no player has the mode. A player whose name is empty gives the same answer.
    return std::string();
  });
}
std::string Name(TXPlayer& p) { return p.PlayerName; }
int32_t Index(TXPlayer& p) { return p.PlayerIndex(); }
int32_t HandleByName(TScriptStringRef name) { return HandleOf(Named(name)); }
void CurrentName(TScriptString* result) { ActText(result, CurrentPlayer(), &Name); }
int32_t CurrentHandle() { return HandleOf(CurrentPlayer()); }

// The game manager's interface player: the one whose groups the local
// user commands.
TXGameManager* Manager() {
  // Null without a project, and also for a project that has no game manager. InterfacePlayer and
  // SetInterface both test for this, so without a manager reading finds no player and setting
  // changes nothing.
  TXProject* project = BoundProject();
  return project ? project->GameManagerIfAny() : nullptr;
}
TXPlayer* InterfacePlayer() {
  TXGameManager* manager = Manager();
  // A null DirectPlayer is passed on as it is; InterfaceHandle turns it into 0 through HandleOf.
  return manager ? manager->DirectPlayer() : nullptr;
}
void InterfaceName(TScriptString* result) { ActText(result, InterfacePlayer(), &Name); }
int32_t InterfaceHandle() { return HandleOf(InterfacePlayer()); }
// A fresh stretch collection when the manager's belongs to another player;
// the camera follows the player.
void SetInterface(TXPlayer& p) {
  if (TXGameManager* manager = Manager()) manager->SetDirectPlayer(&p);
}

// ---------------------------------------------------------------------------
// Creating, deleting and merging players

// Named "Player" and the count before it with the first race, then the
// race of that name (when there is one), the name and the mode. A name in
// use already is not refused: look-ups then find the earlier player.
int32_t CreatePlayer(TScriptStringRef name, TScriptStringRef race, TScriptStringRef mode) {
  return Act<int32_t>(GetProjectPlayers(), [&](TXPlayers& players) {
    TXPlayer* p = players.AddPlayer();
    // The race is looked up among the players' own races, and the step is left out when there are
    // none. The outcome of the look-up is not reported to the script.
    if (TXRaces* races = players.Races()) p->SetPlayerRace(races->FindRace(race.view()));
    p->PlayerName = name.str();
    p->ControlMode = ControlModeFromName(mode.view());
    // The handle is the sure way back to the new player, because its name may lead to an earlier
    // one.
    return p->ScriptId.Handle();
  });
}

// Group markers first: they may stand under the player's groups.
void DeletePlayer(TXPlayer& p) {
  // The list is taken from the player itself, not from the project. A player that belongs to no
  // list is left alone, and then the markers are not cleared either.
  TXPlayers* players = p.Players();
  if (!players) return;
  if (TXProject* project = BoundProject())
    if (TXGroupDataViewer* viewer = GroupDataViewerOf(*project)) viewer->ClearAll();
  // Stands outside both conditions above: the player is deleted whether or not there is a project
  // or a viewer to clear.
  DeletePlayerSafely(*players, p);
}
// Last to first, without the markers.
void ClearPlayers() {
  Act<void>(GetProjectPlayers(), [](TXPlayers& players) {
    // Each player goes through DeletePlayerSafely, so calling this from a running state empties
    // the list while the players themselves are held until the run ends. Counting down keeps the
    // lower indices right as the list shrinks.
    for (int32_t i = players.GetPlayerCount() - 1; i >= 0; --i)
      if (TXPlayer* p = players.GetPlayerAt(i)) DeletePlayerSafely(players, *p);
  });
}

// Everything of p to the other player, which keeps p's objects, groups
// (with their pending delayed states) and armies; then every player that
// counts either among its enemies works out its enemy armies anew. Nothing
// is freed, so a state of a moved object or group runs on.
void MoveToPlayer(TXPlayer& p, int32_t toHandle) {
  TXPlayer* to = CheckPlayerHandle(toHandle);
  TXPlayers* players = p.Players();
  // The guards come before any change, so a bad target handle, a move to the player itself or a
  // player without a list leaves everything as it was.
  if (!to || to == &p || !players) return;
  // Must come before the loop: the enemy armies worked out there should already find the moved
  // armies with their new owner.
  p.MoveToPlayer(to);
  for (int32_t i = 0; i < players->GetPlayerCount(); ++i) {
    TXPlayer* other = players->GetPlayerAt(i);
    // The question is put to the other player, since relations run one way. If A lists p as an
    // enemy, A's armies are worked out anew even when p does not list A. Players hostile to p
    // count too, because the armies they knew there have gone.
    if (!other->IsEnemy(&p) && !other->IsEnemy(to)) continue;
    TXArmies& enemies = other->EnemyArmies();
    // Armies first, then their rectangles, then the saving. In another order the rectangles kept
    // would describe the armies from before the move.
    enemies.CalcEnemyArmies();
    enemies.CalcRectangles(false);
    enemies.SaveRectangles();
  }
}

// ---------------------------------------------------------------------------
// Relations (one way; a player may be both friend and enemy)

bool IsEnemyByNames(TScriptStringRef a, TScriptStringRef b) {
  // Resolved outside the body, so the answer depends on both names but asks only the first player.
  // Swapping the names asks the other side and may give a different result.
  TXPlayer* other = Named(b);
  return Act<bool>(Named(a), [&](TXPlayer& p) { return p.IsEnemy(other); });
}
bool IsFriendByNames(TScriptStringRef a, TScriptStringRef b) {
  TXPlayer* other = Named(b);
  return Act<bool>(Named(a), [&](TXPlayer& p) { return p.IsFriend(other); });
}
bool IsFriend(TXPlayer& p, int32_t other) { return p.IsFriend(CheckPlayerHandle(other)); }
bool IsEnemy(TXPlayer& p, int32_t other) { return p.IsEnemy(CheckPlayerHandle(other)); }
int32_t EnemyCount(TXPlayer& p) { return p.GetEnemyCount(); }
int32_t EnemyCountByName(TScriptStringRef name) { return Act<int32_t>(Named(name), &EnemyCount); }
void EnemyNameByIndex(TScriptString* result, TScriptStringRef name, int32_t index) {
  ActText(result, Named(name), [&](TXPlayer& p) {
    // An entry that is not there gives an empty text instead of a name. The name is the entry's
    // own, while the handle function below looks that name up again.
    TXPlayer* enemy = p.GetEnemyAt(index);
    return enemy ? enemy->PlayerName : std::string();
  });
}
// The entry's name decides, not the entry itself. If the players at 0 and 2 share a name and the
// enemy is the one at 2, the script receives the handle of the player at 0.
int32_t EnemyHandleByIndex(TXPlayer& p, int32_t index) { return HandleByEntryName(p.GetEnemyAt(index)); }
int32_t FriendCount(TXPlayer& p) { return p.GetFriendCount(); }
int32_t FriendHandleByIndex(TXPlayer& p, int32_t index) { return HandleByEntryName(p.GetFriendAt(index)); }
void AddEnemy(TXPlayer& p, int32_t other) { p.AddEnemy(CheckPlayerHandle(other)); }
void AddFriend(TXPlayer& p, int32_t other) { p.AddFriend(CheckPlayerHandle(other)); }
void RemoveEnemy(TXPlayer& p, int32_t other) {
  // A handle that leads to no player is filtered out here, so the enemy list is left as it is.
  if (TXPlayer* o = CheckPlayerHandle(other)) p.RemoveEnemy(o);
}
void RemoveFriend(TXPlayer& p, int32_t other) {
  if (TXPlayer* o = CheckPlayerHandle(other)) p.RemoveFriend(o);
}
void ClearEnemies(TXPlayer& p) { p.ClearEnemies(); }
void ClearFriends(TXPlayer& p) { p.ClearFriends(); }

// ---------------------------------------------------------------------------
// Races, groups, the global machine's switch and the path thread

std::string RaceName(TXPlayer& p) { return p.PlayerRace() ? p.PlayerRace()->Name : std::string(); }
// 0 stands for a player without a race, but a race whose Tag is 0 reads the same; RaceName can
// tell the two apart as long as races have names.
int32_t RaceTag(TXPlayer& p) { return p.PlayerRace() ? p.PlayerRace()->Tag : 0; }
bool MachineEnabled(TXPlayer& p) { return p.GlobalStateMachineEnabled; }
// Sets only this flag. The player's own enabled switch is a separate setting, and the values in
// the machine are not touched.
void SetMachineEnabled(TXPlayer& p, int32_t value) { p.GlobalStateMachineEnabled = ArgBool(value); }

int32_t GroupHandleByNames(TScriptStringRef player, TScriptStringRef group) {
  if (!DMScriptInstanceExists()) return 0;
  // The look-up goes through the script instance with both names, hence the test above. The cast
  // gives null for anything found that is not a TXGroup, so GroupHandleEncode receives a group or
  // null and never another kind of object.
  return GroupHandleEncode(dynamic_cast<TXGroup*>(DMScriptInstance().FindGroupByNames(player.view(), group.view())));
}
int32_t GroupHandle(TXPlayer& p, TScriptStringRef group) {
  // Looks only among this player's own groups and needs no script instance, unlike the by-names
  // form.
  return GroupHandleEncode(p.Groups().FindByName(group.str()));
}
int32_t GroupCount(TXPlayer& p) { return p.Groups().GetCount(); }
int32_t GroupCountByName(TScriptStringRef name) { return Act<int32_t>(Named(name), &GroupCount); }

// True: the map's path thread drops every queued job (under its lock).
void FastClearPlayers(int32_t clean) {
  TXProject* project = BoundProject();
  // Deletes no player in spite of the name; ClearPlayers does that. With False, or without a
  // project, the call does nothing at all.
  if (project && ArgBool(clean)) project->Map().PathThread().SafeClean();
}
bool ObjectClassExists(TScriptStringRef race, TScriptStringRef base) {
  TXPlayers* players = GetProjectPlayers();
  TXRaces* races = players ? players->Races() : nullptr;
  TXRace* found = races ? races->FindRace(race.view()) : nullptr;
  // Every missing link (players, races, the race itself, the base name) ends in False, so a script
  // can ask this before it creates an object. Nothing is created by asking.
  return found && found->FindObjectItem(base.view());
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kPlayer = HandleArg(THandleKind::Player);

// Makes a script function with a leading handle out of a body that takes a TXPlayer&. SetInt(p,
// key, value) so becomes a procedure with PlHandle, Key and Value. Functions that find their
// player by name or index, or need none, are entered in the table directly.
template <auto Body>
using Pair = Twins<PlayerOwner, Body>;

// Each row ties a function to the declaration scripts see, so the parameters of both must agree in
// order and type. Directly entered functions that return a String take it as an extra first
// parameter: CreateObject has seven parameters in C++ and six in its declaration. Pair bodies
// simply return a std::string.
const auto kRows = Places<player_order::Players + 1>({
    Row<&EnabledByName>("function GetPlayerEnabled(const PlayerName: String): Boolean"),
    Row<&SetEnabledByName>("procedure SetPlayerEnabled(const PlayerName: String; Enabled: Boolean)"),
    Row<&StaticByName>("function GetPlayerStatic(const PlayerName: String): Boolean"),
    Row<&SetStaticByName>("procedure SetPlayerStatic(const PlayerName: String; Static: Boolean)"),
    Row<&Pair<&SetValue>::ByHandle>(
        "procedure SetPlayerValueByHandle(PlHandle: Integer; const Key: String; const Value: String)", kPlayer),
    Row<&Pair<&Value>::ByHandle>("function GetPlayerValueByHandle(PlHandle: Integer; const Key: String): String",
                                 kPlayer),
    Row<&Pair<&SetInt>::ByHandle>(
        "procedure SetPlayerIntValueByHandle(PlHandle: Integer; const Key: String; Value: Integer)", kPlayer),
    Row<&Pair<&Int>::ByHandle>("function GetPlayerIntValueByHandle(PlHandle: Integer; const Key: String): Integer",
                               kPlayer),
    Row<&Pair<&SetFloat>::ByHandle>(
        "procedure SetPlayerFloatValueByHandle(PlHandle: Integer; const Key: String; Value: Float)", kPlayer),
    Row<&Pair<&Float>::ByHandle>("function GetPlayerFloatValueByHandle(PlHandle: Integer; const Key: String): Float",
                                 kPlayer),
    Row<&Pair<&Bool>::ByHandle>("function GetPlayerBoolValueByHandle(PlHandle: Integer; const Key: String): Boolean",
                                kPlayer),
    Row<&Pair<&SetBool>::ByHandle>(
        "procedure SetPlayerBoolValueByHandle(PlHandle: Integer; const Key: String; Value: Boolean)", kPlayer),
    Row<&Pair<&SetValueInd>::ByHandle>(
        "procedure SetPlayerValueIndByHandle(PlHandle: Integer; Index: Integer; const Value: String)", kPlayer),
    Row<&Pair<&ValueInd>::ByHandle>("function GetPlayerValueIndByHandle(PlHandle: Integer; Index: Integer): String",
                                    kPlayer),
    Row<&Pair<&IntInd>::ByHandle>("function GetPlayerIntValueIndByHandle(PlHandle: Integer; Index: Integer): Integer",
                                  kPlayer),
    Row<&Pair<&SetIntInd>::ByHandle>(
        "procedure SetPlayerIntValueIndByHandle(PlHandle: Integer; Index: Integer; Value: Integer)", kPlayer),
    Row<&Pair<&FloatInd>::ByHandle>("function GetPlayerFloatValueIndByHandle(PlHandle: Integer; Index: Integer): Float",
                                    kPlayer),
    Row<&Pair<&SetFloatInd>::ByHandle>(
        "procedure SetPlayerFloatValueIndByHandle(PlHandle: Integer; Index: Integer; Value: Float)", kPlayer),
    Row<&Pair<&BoolInd>::ByHandle>("function GetPlayerBoolValueIndByHandle(PlHandle: Integer; Index: Integer): Boolean",
                                   kPlayer),
    Row<&Pair<&SetBoolInd>::ByHandle>(
        "procedure SetPlayerBoolValueIndByHandle(PlHandle: Integer; Index: Integer; Value: Boolean)", kPlayer),
    Row<&Pair<&ExecuteState>::ByHandle>("procedure PlayerExecuteStateByHandle(PlHandle: Integer; const State: String)",
                                        kPlayer),
    Row<&ModeByName>("function GetPlayerControlMode(const PlayerName: String): String"),
    Row<&SetModeByName>("procedure SetPlayerControlMode(const PlayerName: String; const ControlMode: String)"),
    Row<&ModeByHandle>("function GetPlayerControlModeByHandle(PlHandle: Integer): String",
                       HandleArgText(THandleKind::Player, "cmNone")),
    Row<&Pair<&SetMode>::ByHandle>(
        "procedure SetPlayerControlModeByHandle(PlHandle: Integer; const ControlMode: String)", kPlayer),
    Row<&Pair<&ModeInt>::ByHandle>("function GetPlayerControlModeIntByHandle(PlHandle: Integer): Integer", kPlayer),
    Row<&Pair<&SetModeInt>::ByHandle>(
        "procedure SetPlayerControlModeIntByHandle(PlHandle: Integer; ControlMode: Integer)", kPlayer),
    Row<&ObjectsSwitchToState>(
        "procedure PlayerGameObjectsSwitchToState(const PlayerName: String; const StateName: String)"),
    Row<&ObjectsByBaseNameSwitchToState>("procedure PlayerGameObjectByBaseNameSwitchToState(const PlayerName: String; "
                                         "const BaseName: String; const StateName: String)"),
    Row<&ObjectCountByName>("function GetPlayerCountOfGameObjects(const PlayerName: String): Integer"),
    Row<&CreateObject>("function CreatePlayerGameObject(const PlayerName: String; const RaceName: String; const "
                       "BaseName: String; PositionX: Float; PositionY: Float; PositionZ: Float): String"),
    Row<&NameByIndex>("function GetPlayerNameByIndex(PlayerIndex: Integer): String"),
    Row<&SetNameByIndex>("procedure SetPlayerNameByIndex(PlayerIndex: Integer; const NewPlayerName: String)"),
    Row<&HandleByIndex>("function GetPlayerHandleByIndex(PlayerIndex: Integer): Integer"),
    Row<&ModeByIndex>("function GetPlayerControlModeByIndex(PlayerIndex: Integer): String"),
    Row<&CountOfPlayers>("function GetCountOfPlayers(): Integer"),
    Row<&NameByControlMode>("function GetPlayerNameByControlMode(const ControlMode: String): String"),
    Row<&InterfaceName>("function GetPlayerNameInterfaceIO(): String"),
    Row<&InterfaceHandle>("function GetPlayerHandleInterfaceIO(): Integer"),
    Row<&Pair<&SetInterface>::ByHandle>("procedure SetPlayerHandleInterfaceIO(const plHandle : Integer)", kPlayer),
    Row<&CreatePlayer>(
        "function CreatePlayer(const PlayerName: String; const RaceName: String; const ControlMode: String): Integer"),
    Row<&CreateObject2>("function CreatePlayerGameObject2(const PlayerName: String; const RaceName: String; const "
                        "BaseName: String; const MeshName: String; const MaterialName: String; PositionX: Float; "
                        "PositionY: Float; PositionZ: Float): String"),
    Row<&ClearPlayers>("procedure ClearPlayers()"),
    Row<&IsEnemyByNames>("function GetIsEnemyPlayers(const PlayerName1: String; const PlayerName2: String): Boolean"),
    Row<&IsFriendByNames>("function GetIsFriendPlayers(const PlayerName1: String; const PlayerName2: String): Boolean"),
    Row<&Pair<&IsFriend>::ByHandle>(
        "function GetIsFriendPlayersByHandle(PlayerHandle1: Integer; PlayerHandle2: Integer): Boolean", kPlayer),
    Row<&Pair<&IsEnemy>::ByHandle>(
        "function GetIsEnemyPlayersByHandle(PlayerHandle1: Integer; PlayerHandle2: Integer): Boolean", kPlayer),
    Row<&CreateObjectHandle>("function CreatePlayerGameObjectHandle(const PlayerName: String; const RaceName: String; "
                             "const BaseName: String; PositionX: Float; PositionY: Float; PositionZ: Float): Integer"),
    Row<&CreateObjectHandleByHandle>(
        "function CreatePlayerGameObjectHandleByHandle(const PlayerHandle: Integer; const RaceName: String; const "
        "BaseName: String; PositionX: Float; PositionY: Float; PositionZ: Float): Integer",
        kPlayer),
    Row<&CurrentName>("function GetCurrentPlayerName(): String"),
    Row<&EnemyCountByName>("function GetPlayerCountOfEnemyPlayers(const PlayerName: String): Integer"),
    Row<&Pair<&EnemyCount>::ByHandle>("function GetPlayerCountOfEnemyPlayersByHandle(PlayerHandle: Integer): Integer",
                                      kPlayer),
    Row<&EnemyNameByIndex>("function GetEnemyPlayerNameByIndex(const PlayerName: String; Index: Integer): String"),
    Row<&Pair<&EnemyHandleByIndex>::ByHandle>(
        "function GetEnemyPlayerHandleByIndex(PlayerHandle: Integer; Index: Integer): Integer", kPlayer),
    Row<&Pair<&FriendCount>::ByHandle>("function GetPlayerCountOfFriendPlayersByHandle(PlayerHandle: Integer): Integer",
                                       kPlayer),
    Row<&Pair<&FriendHandleByIndex>::ByHandle>(
        "function GetFriendPlayerHandleByIndex(PlayerHandle: Integer; Index: Integer): Integer", kPlayer),
    Row<&HandleByName>("function GetPlayerHandleByName(const PlayerName: String): Integer"),
    Row<&Pair<&ObjectCount>::ByHandle>("function GetPlayerGameObjectsCountByHandle(PlayerHandle: Integer): Integer",
                                       kPlayer),
    Row<&Pair<&Name>::ByHandle>("function GetPlayerNameByHandle(PlHandle: Integer): String", kPlayer),
    Row<&Pair<&Index>::ByHandle>("function GetPlayerIndexByHandle(PlHandle: Integer): Integer", kPlayer),
    Row<&CurrentHandle>("function GetPlayerCurrentPlHandle(): Integer"),
    Row<&GroupHandleByNames>("function GetPlayerGrHandle(const PlayerName: String; const GroupName: String): Integer"),
    Row<&Pair<&GroupHandle>::ByHandle>(
        "function GetPlayerGrHandleByHandle(const PlayerHandle: Integer; const GroupName: String): Integer", kPlayer),
    Row<&Pair<&DeletePlayer>::ByHandle>("procedure DeletePlayerByHandle(PlHandle : Integer)", kPlayer),
    Row<&Pair<&AddEnemy>::ByHandle>("procedure AddPlayerEnemyPlayerByHandle(PlHandle, EnemyPlHandle : Integer)",
                                    kPlayer),
    Row<&Pair<&AddFriend>::ByHandle>("procedure AddPlayerFriendPlayerByHandle(PlHandle, FriendPlHandle : Integer)",
                                     kPlayer),
    Row<&Pair<&RemoveEnemy>::ByHandle>("procedure DeletePlayerEnemyPlayerByHandle(PlHandle, EnemyPlHandle : Integer)",
                                       kPlayer),
    Row<&Pair<&RemoveFriend>::ByHandle>(
        "procedure DeletePlayerFriendPlayerByHandle(PlHandle, FriendPlHandle : Integer)", kPlayer),
    Row<&Pair<&ClearEnemies>::ByHandle>("procedure ClearEnemyPlayersByHandle(PlHandle : Integer)", kPlayer),
    Row<&Pair<&ClearFriends>::ByHandle>("procedure ClearFriendPlayersByHandle(PlHandle : Integer)", kPlayer),
    Row<&Pair<&RaceName>::ByHandle>("function GetPlayerRaceNameByHandle(PlHandle : Integer) : String", kPlayer),
    Row<&Pair<&RaceTag>::ByHandle>("function GetPlayerRaceTagByHandle(PlHandle : Integer) : Integer", kPlayer),
    Row<&Pair<&MachineEnabled>::ByHandle>("function GetPlayersGlobalStateMachineEnabled(PlHandle: Integer) : Boolean",
                                          kPlayer),
    Row<&Pair<&SetMachineEnabled>::ByHandle>(
        "procedure SetPlayersGlobalStateMachineEnabled(PlHandle: Integer; Enabled : boolean)", kPlayer),
    Row<&Pair<&MoveToPlayer>::ByHandle>("procedure PlayerMoveToPlayerByHandle(PlHandle, toPlHandle : Integer)",
                                        kPlayer),
    Row<&Pair<&ClearObjects>::ByHandle>("procedure ClearPlayerGameObjectsByHandle(plHandle : Integer)", kPlayer),
    Row<&GroupCountByName>("function GetPlayerCountOfGroupsByName(plName : String) : Integer"),
    Row<&Pair<&GroupCount>::ByHandle>("function GetPlayerCountOfGroupsByHandle(plHandle : Integer) : Integer", kPlayer),
    Row<&FastClearPlayers>("procedure FastClearPlayers(const pathDataThreadSafeClean : Boolean)"),
    Row<&ObjectClassExists>(
        "function IsExistsGameObjectProperty(const raceName: String; const baseName: String) : Boolean"),
});
// Adding or dropping a row stops the build until this number is changed too. It guards the count
// only; a row in the wrong place or with the wrong declaration is not noticed here.
static_assert(std::size(kRows) == 80, "the players topic has 80 members");

}  // namespace
}  // namespace players_family

// The rows have static storage, so a table that refers to them stays valid after this function
// returns.
TApiTable PlayerRows() { return players_family::kRows; }

std::vector<TApiTable> PlayerTables() {
  return {PlayerStretchRows(), PlayerArmyRows(), PlayerRows(), PlayerDiceRows()};
}

}  // namespace engine::scriptapi
