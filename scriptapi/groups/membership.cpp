// Groups from scripts: made for a player and removed, found by player and
// index, their members, names, tags and flags, their own state machine
// (current state, runs now or after a delay, variables by name and by
// index) and their action list.
//
// Sections: finding groups | creating and removing | members | the machine
// and its variables | picking and the delayed state | actions | rows
#include <limits>

#include "base/files/convert.h"
#include "base/files/texthelpers.h"
#include "movement/groups/group.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/project.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

TXFormationGroup* FormationGroupByHandle(int32_t handle) {
  return dynamic_cast<TXFormationGroup*>(ResolveGroupHandle(handle));
}
TXFormationGroup* CurrentFormationGroup() { return dynamic_cast<TXFormationGroup*>(CurrentGroup()); }

namespace {

using K = THandleKind;
using G = FormationGroupOwner;
using P = TXFormationGroup;

// ---------------------------------------------------------------------------
// Finding groups

TXGroup* GroupAt(TXPlayer* player, int32_t index) { return player ? player->Groups().GetGroup(index) : nullptr; }

int32_t CountGroup(TScriptStringRef playerName) {
  return Act<int32_t>(PlayerNamed(playerName.view()), [](TXPlayer& p) { return p.Groups().GetCount(); });
}
int32_t CountGroupByHandle(int32_t player) {
  return Act<int32_t>(CheckPlayerHandle(player), [](TXPlayer& p) { return p.Groups().GetCount(); });
}
void NameByIndex(TScriptString* result, TScriptStringRef playerName, int32_t index) {
  ActText(result, GroupAt(PlayerNamed(playerName.view()), index), [](TXGroup& g) { return g.Name; });
}
int32_t HandleByIndex(TScriptStringRef playerName, int32_t index) {
  return GroupHandleEncode(GroupAt(PlayerNamed(playerName.view()), index));
}
int32_t HandleByPlayerHandleByIndex(int32_t player, int32_t index) {
  return GroupHandleEncode(GroupAt(CheckPlayerHandle(player), index));
}
void CurrentPlayerName(TScriptString* result) {
  ActText(result, CurrentGroup(), [](TXGroup& g) { return g.GetPlayerName(); });
}
void CurrentGroupName(TScriptString* result) {
  ActText(result, CurrentGroup(), [](TXGroup& g) { return g.Name; });
}
int32_t CurrentHandle() { return GroupHandleEncode(CurrentGroup()); }

int32_t Index(P& g) { return g.Groups() ? g.Groups()->IndexOf(&g) : 0; }
int32_t Id(P& g) { return g.CollectionId(); }
int32_t PlayerHandle(P& g) {
  TXPlayer* player = g.GetPlayer();
  return player ? player->ScriptId.Handle() : 0;
}
int32_t ControlMode(P& g) {
  TXPlayer* player = g.GetPlayer();
  return player ? int32_t(player->ControlMode) : 0;
}

// ---------------------------------------------------------------------------
// Creating and removing

int32_t Create(TXPlayer* player, TScriptStringRef name) {
  return Act<int32_t>(player, [&](TXPlayer& p) {
    TXGroup* group = p.AddGroup();
    if (!group) return 0;
    group->Name = name.str();
    return GroupHandleEncode(group);
  });
}
int32_t CreateGroup(TScriptStringRef playerName, TScriptStringRef groupName) {
  return Create(PlayerNamed(playerName.view()), groupName);
}
int32_t CreateGroupByPlHandle(int32_t player, TScriptStringRef groupName) {
  return Create(CheckPlayerHandle(player), groupName);
}

// The group lets everything go and leaves its player's list at once (the
// handles of the later groups move down). A state that runs may belong to
// the group's own machine, so the group is then freed only after the run,
// by the script host.
void Remove(P& g) {
  g.CancelDelayExecuteState();
  g.ClearActions();
  if (TXProject* project = BoundProject()) project->GameManager().PickedObjects().Remove(&g);
  g.SetPicked(false);
  g.ClearGameObjects();
  TXGroups* groups = g.Groups();
  if (!groups) return;
  std::unique_ptr<TXGroup> taken = groups->Release(groups->IndexOf(&g));
  if (DMScriptInstance().StateRunning()) DMScriptInstance().HoldWhileRunning(nullptr, std::move(taken));
}

// ---------------------------------------------------------------------------
// Members

void AddMember(P& g, int32_t object) {
  if (TXGameObject* o = CheckGameObjectHandle(object)) g.AddGameObject(o);
}
void RemoveMember(P& g, int32_t object) {
  if (TXGameObject* o = CheckGameObjectHandle(object)) g.RemoveGameObject(o);
}
void ClearMembers(P& g) { g.ClearGameObjects(); }
int32_t MemberCount(P& g) { return g.CountGameObjects(); }
int32_t MemberHandle(P& g, int32_t index) {
  TXGameObject* o = g.GetGameObject(index);
  return o ? o->ScriptId.Handle() : 0;
}
bool HasBaseName(P& g, TScriptStringRef baseName) { return g.GameObjectExists(baseName.str()); }
// The game object comes first, the group second.
int32_t Nearest(int32_t object, int32_t group) {
  TXGameObject* o = CheckGameObjectHandle(object);
  return Act<int32_t>(o ? FormationGroupByHandle(group) : nullptr, [&](P& g) {
    TXGameObject* nearest = g.GetNearestGameObject(o);
    return nearest ? nearest->ScriptId.Handle() : 0;
  });
}
void RebuildCmds(P& g) { g.RebuildCmds(); }
int32_t RayCastHits(P& g) { return g.BVRayCastIntersected; }

// ---------------------------------------------------------------------------
// Flags, names and tags

bool Enabled(P& g) { return g.Enabled; }
void SetEnabled(P& g, int32_t value) { g.Enabled = ArgBool(value); }
bool DesignTime(P& g) { return g.DesignTime; }
void SetDesignTime(P& g, int32_t value) { g.DesignTime = ArgBool(value); }
bool Visible(P& g) { return g.Visible(); }
void SetVisible(P& g, int32_t value) { g.SetVisible(ArgBool(value)); }
// The priority comes first, the group second.
void SetPriority(int32_t priority, int32_t group) {
  Act<void>(FormationGroupByHandle(group), [&](P& g) { g.Priority = priority; });
}
int32_t Priority(P& g) { return g.Priority; }
int32_t Tag(P& g) { return g.Tag; }
void SetTag(P& g, int32_t value) { g.Tag = value; }
int32_t TagControl(P& g) { return g.TagControl; }
void SetTagControl(P& g, int32_t value) { g.TagControl = value; }
int32_t ArmyIndex(P& g) { return g.ArmyIndex; }
std::string Name(P& g) { return g.Name; }
void SetName(P& g, TScriptStringRef name) { g.Name = name.str(); }
std::string StringTag(P& g) { return g.TagString; }
void SetStringTag(P& g, TScriptStringRef tag) { g.TagString = tag.str(); }

// ---------------------------------------------------------------------------
// The machine and its variables

// Runs body on the group's machine; the default without one.
template <class R, class F>
R OnMachine(P& g, F&& body) {
  TXStateMachine* machine = g.GetStateMachine();
  return machine ? body(*machine) : R();
}
using M = TXStateMachine;

std::string CurrentState(P& g) {
  return OnMachine<std::string>(g, [](M& m) { return m.GetCurrentStateName(); });
}
// A name that matches no state keeps the current one.
void SwitchTo(P& g, TScriptStringRef state) {
  OnMachine<void>(g, [&](M& m) {
    if (m.IndexOfState(state.view()) >= 0) m.SelectStateByName(state.view());
  });
}
void Execute(P& g, TScriptStringRef state) { g.ExecuteState(state.str()); }

std::string Value(P& g, TScriptStringRef key) {
  return OnMachine<std::string>(g, [&](M& m) { return m.GetValueByName(key.view()); });
}
void SetValue(P& g, TScriptStringRef key, TScriptStringRef value) {
  OnMachine<void>(g, [&](M& m) { m.SetValueByName(key.str(), value.str()); });
}
int32_t IntValue(P& g, TScriptStringRef key) {
  return OnMachine<int32_t>(g, [&](M& m) { return m.GetIntValueByName(key.view()); });
}
void SetIntValue(P& g, TScriptStringRef key, int32_t value) {
  OnMachine<void>(g, [&](M& m) { m.SetIntValueByName(key.str(), value); });
}
float FloatValue(P& g, TScriptStringRef key) {
  return OnMachine<float>(g, [&](M& m) { return m.GetFloatValueByName(key.view()); });
}
void SetFloatValue(P& g, TScriptStringRef key, float value) {
  OnMachine<void>(g, [&](M& m) { m.SetFloatValueByName(key.str(), value); });
}
bool BoolValue(P& g, TScriptStringRef key) {
  return OnMachine<bool>(g, [&](M& m) { return m.GetBoolValueByName(key.view()); });
}
void SetBoolValue(P& g, TScriptStringRef key, int32_t value) {
  OnMachine<void>(g, [&](M& m) { m.SetBoolValueByName(key.str(), ArgBool(value)); });
}
std::string ValueInd(P& g, int32_t index) {
  return OnMachine<std::string>(g, [&](M& m) { return m.GetValueByIndex(index); });
}
void SetValueInd(P& g, int32_t index, TScriptStringRef value) {
  OnMachine<void>(g, [&](M& m) { m.SetValueByIndex(index, value.str()); });
}
int32_t IntValueInd(P& g, int32_t index) {
  return OnMachine<int32_t>(g, [&](M& m) { return m.GetIntValueByIndex(index); });
}
void SetIntValueInd(P& g, int32_t index, int32_t value) {
  OnMachine<void>(g, [&](M& m) { m.SetIntValueByIndex(index, value); });
}
float FloatValueInd(P& g, int32_t index) {
  return OnMachine<float>(g, [&](M& m) { return m.GetFloatValueByIndex(index); });
}
void SetFloatValueInd(P& g, int32_t index, float value) {
  OnMachine<void>(g, [&](M& m) { m.SetFloatValueByIndex(index, value); });
}
bool BoolValueInd(P& g, int32_t index) {
  return OnMachine<bool>(g, [&](M& m) { return m.GetBoolValueByIndex(index); });
}
void SetBoolValueInd(P& g, int32_t index, int32_t value) {
  OnMachine<void>(g, [&](M& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}
std::string KeyNameInd(P& g, int32_t index) {
  return OnMachine<std::string>(g, [&](M& m) { return m.GetNameByIndex(index); });
}
void SetKeyNameInd(P& g, int32_t index, TScriptStringRef name) {
  OnMachine<void>(g, [&](M& m) { m.SetNameByIndex(index, name.str()); });
}
int32_t VarsCount(P& g) {
  return OnMachine<int32_t>(g, [](M& m) { return m.GetVarsCount(); });
}
void SetVarsCount(P& g, int32_t count) {
  OnMachine<void>(g, [&](M& m) { SetScriptVarsCount(m, count); });
}

// ---------------------------------------------------------------------------
// Picking and the delayed state

bool Picked(P& g) { return g.Picked(); }
// A change of the mark; while the game runs, the game manager's picked set
// follows it (no other mode touches the set).
void SetPicked(P& g, int32_t value) {
  const bool picked = ArgBool(value);
  if (g.Picked() == picked) return;
  g.SetPicked(picked);
  TXProject* project = BoundProject();
  if (!project || project->Mode() != TXProjectMode::pmRun) return;
  TXPickedGameObjects& set = project->GameManager().PickedObjects();
  picked ? set.Add(&g) : set.Remove(&g);
}

// The state that waits for its time; "" when none.
std::string DelayedName(P& g) {
  TXStateMachine* machine = g.GetStateMachine();
  return machine && g.DirectDelayExecuteState >= 0 ? machine->GetStateName(g.DirectDelayExecuteState) : std::string();
}
// The same state asked again while it waits keeps its time; another one
// runs the waiting state now and then waits (or runs) itself.
void DelayExecute(P& g, TScriptStringRef state, float seconds) {
  if (g.DirectDelayExecuteTime >= 0 && SameText(DelayedName(g), state.view())) return;
  g.DelayExecuteState(state.str(), seconds);
}
void CancelDelay(P& g) { g.CancelDelayExecuteState(); }

// ---------------------------------------------------------------------------
// Actions: the group's list of variable stacks, values kept as text

int32_t ActionsCount(P& g) { return g.GetActionsCount(); }
void RemoveAction(P& g, int32_t index) { g.RemoveAction(index); }
void ClearActions(P& g) { g.ClearActions(); }

std::string ActionText(P& g, int32_t action, TScriptStringRef name) {
  TXStateMachineStack* stack = g.GetAction(action);
  return stack ? stack->GetValueByName(name.view()) : std::string();
}
void SetActionText(P& g, int32_t action, TScriptStringRef name, const std::string& text) {
  if (TXStateMachineStack* stack = g.GetAction(action)) stack->SetValueByName(name.str(), text);
}
// A decimal integer, else 0.
int32_t TextInt(const std::string& text) {
  int64_t value = 0;
  return ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value)
             ? int32_t(value)
             : 0;
}
// An integer is True when not 0; else "True" or "False" in any case; else
// False.
bool TextBool(const std::string& text) {
  int64_t value = 0;
  if (ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value))
    return value != 0;
  return SameText(text, "True");
}

int32_t ActionIntValue(P& g, int32_t action, TScriptStringRef name) { return TextInt(ActionText(g, action, name)); }
bool ActionBoolValue(P& g, int32_t action, TScriptStringRef name) { return TextBool(ActionText(g, action, name)); }
float ActionFloatValue(P& g, int32_t action, TScriptStringRef name) {
  return float(TextToFloatDef(ActionText(g, action, name), 0.0L));
}
void SetActionValue(P& g, int32_t action, TScriptStringRef name, TScriptStringRef value) {
  SetActionText(g, action, name, value.str());
}
void SetActionIntValue(P& g, int32_t action, TScriptStringRef name, int32_t value) {
  SetActionText(g, action, name, std::to_string(value));
}
void SetActionBoolValue(P& g, int32_t action, TScriptStringRef name, int32_t value) {
  SetActionText(g, action, name, ArgBool(value) ? "-1" : "0");
}
void SetActionFloatValue(P& g, int32_t action, TScriptStringRef name, float value) {
  SetActionText(g, action, name, FloatToText(value));
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using T = Twins<G, Body>;

const TApiFailure kGroup = HandleArg(K::Group);

const auto kRows = Places<group_order::Membership + 1>({
    Row<&T<&Enabled>::ByHandle>("function GetGroupEnabledByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&SetEnabled>::ByHandle>("procedure SetGroupEnabledByHandle(GRHandle: Integer; Enabled: Boolean)", kGroup),
    Row<&T<&CurrentState>::ByHandle>("function GetGroupCurrentStateByHandle(GRHandle: Integer): String", kGroup),
    Row<&T<&SwitchTo>::ByHandle>("procedure GroupSwitchToByHandle(GRHandle: Integer; const State: String)", kGroup),
    Row<&CreateGroup>("function CreateGroup(const PlayerName: String; const GroupName: String): Integer"),
    Row<&CreateGroupByPlHandle>(
        "function CreateGroupByPlHandle(const PlayerHandle: Integer; const GroupName: String): Integer",
        HandleArg(K::Player)),
    Row<&T<&AddMember>::ByHandle>("procedure GroupAddGameObjectByHandle(GRHandle: Integer; GOHandle: Integer)", kGroup),
    Row<&T<&RemoveMember>::ByHandle>("procedure GroupRemoveGameObjectByHandle(GRHandle: Integer; GOHandle: Integer)",
                                     kGroup),
    Row<&T<&ClearMembers>::ByHandle>("procedure GroupClearGameObjectsByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&MemberCount>::ByHandle>("function GetGroupCountGameObjectsByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&MemberHandle>::ByHandle>(
        "function GetGroupGOHandleByGOIndexByHandle(GRHandle: Integer; GameObjectIndex: Integer): Integer", kGroup),
    Row<&T<&Remove>::ByHandle>("procedure RemoveGroupByHandle(GRHandle: Integer)", kGroup),
    Row<&CountGroup>("function CountGroup(const PlayerName: String): Integer"),
    Row<&CountGroupByHandle>("function CountGroupByHandle(PlayerHandle: Integer): Integer", HandleArg(K::Player)),
    Row<&NameByIndex>("function GetGroupNameByIndex(const PlayerName: String; GroupIndex: Integer): String"),
    Row<&HandleByIndex>("function GetGRHandleByIndex(const PlayerName: String; GroupIndex: Integer): Integer"),
    Row<&HandleByPlayerHandleByIndex>(
        "function GetGRHandleByPlayerHandleByIndex(PlayerHandle: Integer; GroupIndex: Integer): Integer",
        HandleArg(K::Player)),
    Row<&CurrentPlayerName>("function GetGroupCurrentPlayerName(): String"),
    Row<&CurrentGroupName>("function GetGroupCurrentGroupName(): String"),
    Row<&CurrentHandle>("function GetGroupCurrentGRHandle(): Integer"),
    Row<&T<&SetValue>::ByHandle>(
        "procedure SetGroupValueByHandle(GRHandle: Integer; const Key: String; const Value: String)", kGroup),
    Row<&T<&Value>::ByHandle>("function GetGroupValueByHandle(GRHandle: Integer; const Key: String): String", kGroup),
    Row<&T<&HasBaseName>::ByHandle>(
        "function GetGroupGameObjectExistsByHandle(GRHandle: Integer; const BaseName: String): Boolean", kGroup),
    Row<&Nearest>("function GetGroupNearestGameObjectByHandle(GOHandle: Integer; ResGRHandle: Integer): Integer",
                  HandleArg(K::Group, 1)),
    Row<&T<&Execute>::ByHandle>("procedure GroupExecuteStateByHandle(GRHandle: Integer; const State: String)", kGroup),
    Row<&T<&SetDesignTime>::ByHandle>("procedure GroupSetDesignTimeByHandle(GRHandle: Integer; DesignTime: Boolean)",
                                      kGroup),
    Row<&T<&DesignTime>::ByHandle>("function GroupGetDesignTimeByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&SetPicked>::ByHandle>("procedure GroupSetPickedByHandle(GRHandle: Integer; Picked: Boolean)", kGroup),
    Row<&T<&Picked>::ByHandle>("function GroupGetPickedByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&IntValue>::ByHandle>("function GetGroupIntValueByHandle(GRHandle: Integer; const Key: String): Integer",
                                 kGroup),
    Row<&T<&SetIntValue>::ByHandle>(
        "procedure SetGroupIntValueByHandle(GRHandle: Integer; const Key: String; Value: Integer)", kGroup),
    Row<&T<&FloatValue>::ByHandle>("function GetGroupFloatValueByHandle(GRHandle: Integer; const Key: String): Float",
                                   kGroup),
    Row<&T<&SetFloatValue>::ByHandle>(
        "procedure SetGroupFloatValueByHandle(GRHandle: Integer; const Key: String; Value: Float)", kGroup),
    Row<&SetPriority>("procedure SetGroupPriorityByHandle(Priority: Integer; GRHandle: Integer)",
                      HandleArg(K::Group, 1)),
    Row<&T<&Priority>::ByHandle>("function GetGroupPriorityByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&Tag>::ByHandle>("function GetGroupTagByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&SetTag>::ByHandle>("procedure SetGroupTagByHandle(GRHandle: Integer; Tag: Integer)", kGroup),
    Row<&T<&PlayerHandle>::ByHandle>("function GetGroupPlayerHandleByHandle(GRHandle: integer): integer", kGroup),
    Row<&T<&BoolValue>::ByHandle>("function GetGroupBoolValueByHandle(GRHandle: Integer; const Key: String): Boolean",
                                  kGroup),
    Row<&T<&SetBoolValue>::ByHandle>(
        "procedure SetGroupBoolValueByHandle(GRHandle: Integer; const Key: String; Value: Boolean)", kGroup),
    Row<&T<&SetValueInd>::ByHandle>(
        "procedure SetGroupValueIndByHandle(GRHandle: Integer; Index: Integer; const Value: String)", kGroup),
    Row<&T<&ValueInd>::ByHandle>("function GetGroupValueIndByHandle(GRHandle: Integer; Index: Integer): String",
                                 kGroup),
    Row<&T<&IntValueInd>::ByHandle>("function GetGroupIntValueIndByHandle(GRHandle: Integer; Index: Integer): Integer",
                                    kGroup),
    Row<&T<&SetIntValueInd>::ByHandle>(
        "procedure SetGroupIntValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Integer)", kGroup),
    Row<&T<&FloatValueInd>::ByHandle>(
        "function GetGroupFloatValueIndByHandle(GRHandle: Integer; Index: Integer): Float", kGroup),
    Row<&T<&SetFloatValueInd>::ByHandle>(
        "procedure SetGroupFloatValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Float)", kGroup),
    Row<&T<&BoolValueInd>::ByHandle>(
        "function GetGroupBoolValueIndByHandle(GRHandle: Integer; Index: Integer): Boolean", kGroup),
    Row<&T<&SetBoolValueInd>::ByHandle>(
        "procedure SetGroupBoolValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Boolean)", kGroup),
    Row<&T<&KeyNameInd>::ByHandle>("function GetGroupKeyNameIndByHandle(GRHandle: Integer; Index: Integer): String",
                                   kGroup),
    Row<&T<&SetKeyNameInd>::ByHandle>(
        "procedure SetGroupKeyNameIndByHandle(GRHandle: Integer; Index: Integer; const Name: String)", kGroup),
    Row<&T<&VarsCount>::ByHandle>("function GetGroupVarsCountByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&SetVarsCount>::ByHandle>("procedure SetGroupVarsCountByHandle(GRHandle: Integer; Count: Integer)", kGroup),
    Row<&T<&Name>::ByHandle>("function GetGroupNameByHandle(GRHandle: Integer): String", kGroup),
    Row<&T<&StringTag>::ByHandle>("function GetGroupStringTagByHandle(GRHandle: Integer): String", kGroup),
    Row<&T<&SetStringTag>::ByHandle>("procedure SetGroupStringTagByHandle(GRHandle: Integer; const Tag: String)",
                                     kGroup),
    Row<&T<&SetName>::ByHandle>("procedure SetGroupNameByHandle(GRHandle: Integer; const Name: String)", kGroup),
    Row<&T<&Index>::ByHandle>("function GetGroupIndexByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&SetVisible>::ByHandle>("procedure SetGroupVisibleByHandle(GRHandle: Integer; Visible: Boolean)", kGroup),
    Row<&T<&Visible>::ByHandle>("function GetGroupVisibleByHandle(GRHandle: Integer) : Boolean", kGroup),
    Row<&T<&SetTagControl>::ByHandle>("procedure SetGroupTagControlByHandle(GrHandle: Integer; TagControl: Integer)",
                                      kGroup),
    Row<&T<&TagControl>::ByHandle>("function GetGroupTagControlByHandle(GrHandle: Integer): Integer", kGroup),
    Row<&T<&ArmyIndex>::ByHandle>("function GetGroupArmyIndexByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&RebuildCmds>::ByHandle>("procedure GroupRebuildCmds(GRHandle : Integer)", kGroup),
    Row<&T<&ActionsCount>::ByHandle>("function GetGroupActionsCount(GRHandle : Integer):Integer", kGroup),
    Row<&T<&RemoveAction>::ByHandle>("procedure GroupActionRemoveByIndex(GRHandle : Integer; aAction: Integer)",
                                     kGroup),
    Row<&T<&ClearActions>::ByHandle>("procedure GroupActionsClear(GRHandle : Integer)", kGroup),
    Row<&T<&ActionText>::ByHandle>(
        "function GetGroupActionValueByName(GRHandle : Integer; aAction: Integer; const aName: String):String", kGroup),
    Row<&T<&ActionIntValue>::ByHandle>(
        "function GetGroupActionIntValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Integer",
        kGroup),
    Row<&T<&ActionBoolValue>::ByHandle>(
        "function GetGroupActionBoolValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Boolean",
        kGroup),
    Row<&T<&ActionFloatValue>::ByHandle>(
        "function GetGroupActionFloatValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Float",
        kGroup),
    Row<&T<&SetActionValue>::ByHandle>("procedure SetGroupActionValueByName(GRHandle : Integer; aAction: Integer; "
                                       "const aName: String; aValue :String)",
                                       kGroup),
    Row<&T<&SetActionIntValue>::ByHandle>("procedure SetGroupActionIntValueByName(GRHandle : Integer; aAction: "
                                          "Integer; const aName: String; aValue :Integer)",
                                          kGroup),
    Row<&T<&SetActionBoolValue>::ByHandle>("procedure SetGroupActionBoolValueByName(GRHandle : Integer; aAction: "
                                           "Integer; const aName: String; aValue :Boolean)",
                                           kGroup),
    Row<&T<&SetActionFloatValue>::ByHandle>("procedure SetGroupActionFloatValueByName(GRHandle : Integer; aAction: "
                                            "Integer; const aName: String; aValue :Float)",
                                            kGroup),
    Row<&T<&ControlMode>::ByHandle>("function GetGroupControlModeIntByHandle(GRHandle: Integer) : Integer", kGroup),
    Row<&T<&RayCastHits>::ByHandle>("function GetGroupBVRayCastIntersectedByHandle(GRHandle: Integer) : Integer",
                                    kGroup),
    Row<&T<&DelayedName>::ByHandle>("function GetGroupDelayExecuteStateNameByHandle(GRHandle: Integer): String",
                                    kGroup),
    Row<&T<&DelayExecute>::ByHandle>(
        "procedure GroupDelayExecuteStateByHandle(GRHandle: Integer; const State: String; fTime: Float)", kGroup),
    Row<&T<&CancelDelay>::ByHandle>("procedure GroupCancelDelayExecuteStateByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&Id>::ByHandle>("function GetGroupIDByHandle(GRHandle: Integer) : Integer", kGroup),
});
static_assert(std::size(kRows) == 80, "the membership topic has 80 members");

}  // namespace

TApiTable GroupMembershipRows() { return kRows; }

std::vector<TApiTable> GroupTables() {
  return {GroupMembershipRows(), GroupGridRows(),      GroupPositionRows(),
          GroupMovementRows(),   GroupNeighbourRows(), GroupBroadcastRows()};
}

}  // namespace engine::scriptapi
