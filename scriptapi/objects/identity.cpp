// Who a game object is: its player, names, class, handle and index, its
// playable and picked flags and its group; objects found by player name and
// index; distances; and the two reloads that give an object another class.
//
// Sections: names | picking | by index and distances | reloads | rows
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/behaviours.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

// While a state runs (it may be a state of one of those behaviours, or of
// the object's machine with the behaviours' code around it) they are held
// until the next frame instead of freed under the running code.
void DropBehavioursAndEffects(TXGameObject& o) {
  std::unique_ptr<TKRTBehaviours> behaviours = o.TakeBehaviours();
  std::unique_ptr<TKRTObjectEffects> effects = o.TakeEffects();
  if (!DMScriptInstanceExists() || !DMScriptInstance().StateRunning()) return;
  DMScriptInstance().HoldWhileRunning(&o, std::move(behaviours));
  DMScriptInstance().HoldWhileRunning(&o, std::move(effects));
}

namespace objects_identity {
namespace {

// ---------------------------------------------------------------------------
// Names, class, handle and index

std::string PlayerName(TXGameObject& o) { return o.GetPlayerName(); }
void SetPlayerName(TXGameObject& o, TScriptStringRef name) { o.SetPlayerByName(name.str()); }
// The name as the object's main property holds it, without a copy: a unit
// whose state asks for its name on every run (names past the short-string
// length, "StandardBearer0.22") would otherwise cost a block each time.
std::string_view CustomName(TXGameObject& o) {
  const TXMainProperty* main = o.Properties() ? o.Properties()->MainProperty() : nullptr;
  return main && main->Enabled ? std::string_view(main->CustomName) : std::string_view();
}
void MyCustomName(TScriptString* result) { ActText(result, GameObjectOwner::Mine(), &CustomName); }
void CustomNameByHandle(TScriptString* result, int32_t handle) {
  ActText(result, GameObjectOwner::Find(handle), &CustomName);
}
void SetCustomName(TXGameObject& o, TScriptStringRef name) { o.SetCustomName(name.str()); }
std::string BaseName(TXGameObject& o) { return o.GetBaseName(); }
bool Playable(TXGameObject& o) { return o.IsPlayableObject(); }
void SetPlayable(TXGameObject& o, int32_t value) { o.SetPlayableObject(ArgBool(value)); }
std::string GroupName(TXGameObject& o) {
  TXGroup* group = GroupOf(o);
  return group ? group->Name : std::string();
}

int32_t MyHandle() {
  TXGameObject* o = MyGameObject();
  return o ? o->ScriptId.Handle() : 0;
}
int32_t MyIndex() {
  return Act<int32_t>(MyGameObject(), [](TXGameObject& o) { return o.Parent() ? o.GetIndexInParent() : -1; });
}

// ---------------------------------------------------------------------------
// Picking: the flag, then both picked sets of the project in the same order.

bool Picked(TXGameObject& o) { return o.Picked; }
void SetPicked(TXGameObject& o, int32_t value) {
  const bool picked = ArgBool(value);
  o.Picked = picked;
  TXProject* project = BoundProject();
  if (!project) return;
  TXPickedObjects* sets[] = {&project->EditManager().PickedObjects(), &project->GameManager().PickedObjects()};
  for (TXPickedObjects* set : sets) picked ? set->Add(&o) : set->Remove(&o);
}

// ---------------------------------------------------------------------------
// By player name and index; distances

TXGameObject* ObjectAt(TScriptStringRef playerName, int32_t index) {
  TXPlayer* player = PlayerNamed(playerName.view());
  return player ? player->GetGameObjectAt(index) : nullptr;
}
void BaseNameByIndex(TScriptString* result, TScriptStringRef playerName, int32_t index) {
  ActText(result, ObjectAt(playerName, index), &BaseName);
}
void CustomNameByIndex(TScriptString* result, TScriptStringRef playerName, int32_t index) {
  ActText(result, ObjectAt(playerName, index), &CustomName);
}
float MyDistanceTo(TScriptStringRef toPlayer, TScriptStringRef toName) {
  return Act<float>(MyGameObject(), [&](TXGameObject& o) {
    TXPlayers* players = GetProjectPlayers();
    TXGameObject* other = players ? players->FindGameObjectByNames(toPlayer.str(), toName.str()) : nullptr;
    return other ? o.DistanceTo(other) : 0.0f;
  });
}
float DistanceToByHandle(int32_t handle, int32_t toHandle) {
  return Act<float>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    TXGameObject* other = CheckGameObjectHandle(toHandle);
    return other ? o.DistanceTo(other) : 0.0f;
  });
}

// ---------------------------------------------------------------------------
// Reloads

// The class of a reload: aNewBase in the race named aRaceName (the object's
// own race when that is empty); none when either is missing.
TXObjectItem* ReloadClass(TXGameObject& o, TScriptStringRef raceName, TScriptStringRef baseName) {
  TXRace* race = o.GetRace();
  if (raceName.Length() > 0) {
    TXPlayer* player = PlayerOf(o);
    TXRaces* races = player ? player->Races() : nullptr;
    if (!races)
      if (TXProject* project = BoundProject()) races = &project->Resource().Races();
    race = races ? races->FindRace(raceName.view()) : nullptr;
  }
  return race ? race->FindObjectItem(baseName.view()) : nullptr;
}

void ReloadProperties(int32_t handle, TScriptStringRef raceName, TScriptStringRef baseName) {
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    TXObjectItem* item = ReloadClass(o, raceName, baseName);
    TXProperties* definition = item ? item->GetProperties() : nullptr;
    if (!definition) return;
    DropBehavioursAndEffects(o);
    o.ApplyProperty(definition->ActorProperty());
    o.ApplyProperty(definition->AutoChildrenProperty());
    o.ApplyProperty(definition->ScaleProperty());
    o.CustomChildren = true;
    o.ResetAnimationStates();
  });
}

// The object's own machine goes with its old properties when a new class
// sets it up; a state of that machine (or one below it) may be what runs
// now, so the run keeps it until the players' next frame.
void HoldOwnMachine(TXGameObject& o) {
  TXProperties* own = o.Properties();
  if (!own || !own->OwnsProperty(TXPropertySlot::psStateMachine)) return;
  if (!DMScriptInstanceExists() || !DMScriptInstance().StateRunning()) return;
  DMScriptInstance().HoldWhileRunning(&o, own->StateMachineProperty()->ExchangeStateMachine());
}

void ReloadBaseName(int32_t handle, TScriptStringRef raceName, TScriptStringRef baseName) {
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    TXObjectItem* item = ReloadClass(o, raceName, baseName);
    if (!item || !item->GetProperties()) return;
    DropBehavioursAndEffects(o);
    HoldOwnMachine(o);
    o.SetLODActor(item->GetLODActor());
    const TVector4f direction = o.Direction().AsVector(), up = o.Up().AsVector();
    const TVec3f position = o.Position().GetAsAffine();
    o.SetupFromProperties(item->GetProperties(), position);
    o.ResetAnimationStates();
    o.Direction().SetXYZWSilently(direction.x, direction.y, direction.z, direction.w);
    o.Up().SetAsVector4(up);
    TXProject* project = BoundProject();
    o.ProgressFrame({0.001, project ? project->NewTime : 0.0});
  });
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

const auto kRows = Places<go_order::Identity + 1>({
    Row<&Twins<GameObjectOwner, &PlayerName>::My>("function GetGameObjectMyPlayerName(): String"),
    Row<&Twins<GameObjectOwner, &PlayerName>::ByHandle>(
        "function GetGameObjectPlayerNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &SetPlayerName>::My>(
        "procedure SetGameObjectMyPlayerName(const NewPlayerName: String)"),
    Row<&Twins<GameObjectOwner, &SetPlayerName>::ByHandle>(
        "procedure SetGameObjectPlayerNameByHandle(GOHandle: Integer; const NewPlayerName: String)", kObject),
    Row<&MyCustomName>("function GetGameObjectMyCustomName(): String"),
    Row<&CustomNameByHandle>("function GetGameObjectCustomNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &SetCustomName>::ByHandle>(
        "procedure SetGameObjectCustomNameByHandle(GOHandle: Integer; const sName: String)", kObject),
    Row<&Twins<GameObjectOwner, &BaseName>::My>("function GetGameObjectMyBaseName(): String"),
    Row<&Twins<GameObjectOwner, &BaseName>::ByHandle>(
        "function GetGameObjectBaseNameByHandle(GOHandle: Integer): String", kObject),
    Row<&MyHandle>("function GetGameObjectMyHandle(): Integer"),
    Row<&MyIndex>("function GetGameObjectMyIndex(): Integer"),
    Row<&Twins<GameObjectOwner, &Playable>::My>("function GetGameObjectMyPlayableObject(): Boolean"),
    Row<&Twins<GameObjectOwner, &Playable>::ByHandle>(
        "function GetGameObjectPlayableObjectByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Twins<GameObjectOwner, &SetPlayable>::My>("procedure SetGameObjectMyPlayableObject(PlayableObject: Boolean)"),
    Row<&Twins<GameObjectOwner, &SetPlayable>::ByHandle>(
        "procedure SetGameObjectPlayableObjectByHandle(GOHandle: Integer; PlayableObject: Boolean)", kObject),
    Row<&Twins<GameObjectOwner, &GroupName>::My>("function GetGameObjectMyGroupName(): String"),
    Row<&Twins<GameObjectOwner, &GroupName>::ByHandle>(
        "function GetGameObjectGroupNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Twins<GameObjectOwner, &Picked>::My>("function GetGameObjectMyPicked(): Boolean"),
    Row<&Twins<GameObjectOwner, &Picked>::ByHandle>("function GetGameObjectPickedByHandle(GOHandle: Integer): Boolean",
                                                    kObject),
    Row<&Twins<GameObjectOwner, &SetPicked>::My>("procedure SetGameObjectMyPicked(Picked: Boolean)"),
    Row<&Twins<GameObjectOwner, &SetPicked>::ByHandle>(
        "procedure SetGameObjectPickedByHandle(GOHandle: Integer; Picked: Boolean)", kObject),
    Row<&BaseNameByIndex>("function GetGameObjectBaseNameByIndex(const PlayerName: String; Index: Integer): String"),
    Row<&CustomNameByIndex>(
        "function GetGameObjectCustomNameByIndex(const PlayerName: String; Index: Integer): String"),
    Row<&MyDistanceTo>(
        "function GetGameObjectMyDistanceTo(const ToPlayerName: String; const ToCustomName: String): Float"),
    Row<&DistanceToByHandle>("function GetGameObjectDistanceToByHandle(GOHandle: Integer; ToGOHandle: Integer): Float",
                             kObject),
    Row<&ReloadProperties>("procedure ReloadGameObjectProperties(GOHandle: Integer; const aRaceName, aNewBase: String)",
                           kObject),
    Row<&ReloadBaseName>("procedure ReloadGameObjectBaseName(GOHandle: Integer; const aRaceName, aNewBase: String)",
                         kObject),
});
static_assert(std::size(kRows) == 27, "the identity topic has 27 members");

}  // namespace
}  // namespace objects_identity

TApiTable GameObjectIdentityRows() { return objects_identity::kRows; }

}  // namespace engine::scriptapi
