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
#include "scriptapi/frame/roles.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

// Two steps: the handle is resolved to a group, then narrowed to a formation group. Nearest and
// SetPriority call it themselves because the group is their second argument, while the row
// wrappers built from Forms are handed the group's handle as the first one.
TXFormationGroup* FormationGroupByHandle(int32_t handle) { return AsFormationGroup(ResolveGroupHandle(handle)); }
// The same narrowing applied to the current group instead of a handle.
TXFormationGroup* CurrentFormationGroup() { return AsFormationGroup(CurrentGroup()); }

namespace groups_membership {
namespace {

// ---------------------------------------------------------------------------
// Finding groups

TXGroup* GroupAt(TXPlayer* player, int32_t index) { return player ? player->Groups().GetGroup(index) : nullptr; }

// The count comes from the player's own group list, so it shrinks as soon as Remove has released a
// group, even while that group is still held for a running state.
int32_t CountGroup(TScriptStringRef playerName) {
  return Act<int32_t>(PlayerNamed(playerName.view()), [](TXPlayer& p) { return p.Groups().GetCount(); });
}
// Differs from CountGroup just in how the player is found: by handle, not by name.
int32_t CountGroupByHandle(int32_t player) {
  return Act<int32_t>(CheckPlayerHandle(player), [](TXPlayer& p) { return p.Groups().GetCount(); });
}
// GroupAt stops at a missing player, so the index is looked up just when the name matched one. The
// group it returns may be null, and that null is passed on to ActText.
void NameByIndex(TScriptString* result, TScriptStringRef playerName, int32_t index) {
  ActText(result, GroupAt(PlayerNamed(playerName.view()), index), [](TXGroup& g) { return g.Name; });
}
// The result of GroupAt goes straight into the encoder, null included, so a missing player and a
// bad index take the same path.
int32_t HandleByIndex(TScriptStringRef playerName, int32_t index) {
  return GroupHandleEncode(GroupAt(PlayerNamed(playerName.view()), index));
}
int32_t HandleByPlayerHandleByIndex(int32_t player, int32_t index) {
  return GroupHandleEncode(GroupAt(CheckPlayerHandle(player), index));
}
// Reads the name through the group, not through a player lookup, so it needs a current group but
// no player argument.
void CurrentPlayerName(TScriptString* result) {
  ActText(result, CurrentGroup(), [](TXGroup& g) { return g.GetPlayerName(); });
}
void CurrentGroupName(TScriptString* result) {
  ActText(result, CurrentGroup(), [](TXGroup& g) { return g.Name; });
}
// Unlike the two functions above, this one takes CurrentGroup() without Act or ActText and leaves
// a null to the encoder.
int32_t CurrentHandle() { return GroupHandleEncode(CurrentGroup()); }

// A position in the owning list, not a lasting identity: when Remove takes out an earlier group,
// the later ones move down. A group that belongs to no list gives 0, not -1, so 0 alone does not
// prove that the group is listed.
int32_t Index(TXFormationGroup& g) { return g.Groups() ? g.Groups()->IndexOf(&g) : 0; }
// The id comes from the collection item itself, so unlike Index it needs no owning list to search.
int32_t Id(TXFormationGroup& g) { return g.CollectionId(); }
int32_t PlayerHandle(TXFormationGroup& g) {
  // A group may have no player; the handle is then 0, the same answer MemberHandle gives for no
  // object.
  TXPlayer* player = g.GetPlayer();
  return player ? player->ScriptId.Handle() : 0;
}
// Scripts see the bare number of the enumeration value, so reordering that enumeration would
// change what they read. A group without a player gives 0 as well; PlayerHandle tells that case
// apart.
int32_t ControlMode(TXFormationGroup& g) {
  TXPlayer* player = g.GetPlayer();
  return player ? int32_t(player->ControlMode) : 0;
}

// ---------------------------------------------------------------------------
// Creating and removing

int32_t Create(TXPlayer* player, TScriptStringRef name) {
  // Both public forms end here with a player that may be null, so the creating steps are written
  // once and run on a player that exists.
  return Act<int32_t>(player, [&](TXPlayer& p) {
    // The player makes the group and keeps it in its own list; what comes back is a plain pointer,
    // and nothing here has to free it.
    TXGroup* group = p.AddGroup();
    // Without a new group the script gets 0 and no name is written.
    if (!group) return 0;
    // The name is copied into the group, since the script's string is just borrowed for the call.
    // It is stored as given: no test for an empty name or for one that another group of the player
    // already has.
    group->Name = name.str();
    // Encoded after the group has joined the list, because a group's handle depends on its place
    // there: removing an earlier group changes it.
    return GroupHandleEncode(group);
  });
}
// Finds the player by name and leaves the rest to Create.
int32_t CreateGroup(TScriptStringRef playerName, TScriptStringRef groupName) {
  return Create(PlayerNamed(playerName.view()), groupName);
}
// Finds the player by handle and leaves the rest to Create. The row below names a player handle,
// not a group handle, as the argument that can fail.
int32_t CreateGroupByPlHandle(int32_t player, TScriptStringRef groupName) {
  return Create(CheckPlayerHandle(player), groupName);
}

// The group lets everything go and leaves its player's list at once (the
// handles of the later groups move down). A state that runs may belong to
// the group's own machine, so the group is then freed only after the run,
// by the script host.
void Remove(TXFormationGroup& g) {
  // The waiting state goes first, so that nothing is still due to run on the group while the rest
  // of it is taken apart.
  g.CancelDelayExecuteState();
  g.ClearActions();
  // The picked set was given the group's plain address by SetPicked, so the entry has to go before
  // the group can be freed. Unlike SetPicked, this does not ask for the run mode: an entry made
  // earlier must not outlive the group in any mode.
  if (TXProject* project = BoundProject()) project->GameManager().PickedObjects().Remove(&g);
  // Sets the mark on the group itself. The set has been dealt with on the line above, so the
  // detour through this section's own SetPicked is not needed.
  g.SetPicked(false);
  // The members are let go while the group still exists and is still in its list.
  g.ClearGameObjects();
  TXGroups* groups = g.Groups();
  // A group in no list has nothing to be released from. It stays alive, but its delayed state,
  // actions, mark and members are gone by now.
  if (!groups) return;
  // Ownership passes from the list to taken. The index is looked up at this moment because it
  // shifts with each removal. When no state runs, taken frees the group at the closing brace, so g
  // refers to nothing after the call and no step that uses it may be added behind this one.
  std::unique_ptr<TXGroup> taken = groups->Release(groups->IndexOf(&g));
  // The move hands the group to the script host, which keeps it until the run is over. Without
  // this line the group would be freed at the closing brace in the middle of a state.
  if (DMScriptInstance().StateRunning()) DMScriptInstance().HoldWhileRunning(nullptr, std::move(taken));
}

// ---------------------------------------------------------------------------
// Members

void AddMember(TXFormationGroup& g, int32_t object) {
  // A handle that resolves to no game object leaves the group as it was; the script gets no result
  // that would tell.
  if (TXGameObject* o = CheckGameObjectHandle(object)) g.AddGameObject(o);
}
void RemoveMember(TXFormationGroup& g, int32_t object) {
  // The same quiet skip as in AddMember. Whether the object belongs to this group is not asked
  // here but left to RemoveGameObject.
  if (TXGameObject* o = CheckGameObjectHandle(object)) g.RemoveGameObject(o);
}
// The same call Remove uses to let the members go, but here the group stays in its list and keeps
// its name, state and actions.
void ClearMembers(TXFormationGroup& g) { g.ClearGameObjects(); }
int32_t MemberCount(TXFormationGroup& g) { return g.CountGameObjects(); }
// Meant to be used with MemberCount for a walk over the members. An index that yields no object
// gives 0, so the caller can test the handle instead of the range.
int32_t MemberHandle(TXFormationGroup& g, int32_t index) {
  TXGameObject* o = g.GetGameObject(index);
  return o ? o->ScriptId.Handle() : 0;
}
// Asks whether the group has a member of that base name. The name is passed as an owned string
// because GameObjectExists is given str(), not the borrowed view.
bool HasBaseName(TXFormationGroup& g, TScriptStringRef baseName) { return g.GameObjectExists(baseName.str()); }
// The game object comes first, the group second.
int32_t Nearest(int32_t object, int32_t group) {
  // The object is resolved before the group, and a bad object handle ends the search there: the
  // group handle is then not resolved at all and Act gets a null.
  TXGameObject* o = CheckGameObjectHandle(object);
  return Act<int32_t>(o ? FormationGroupByHandle(group) : nullptr, [&](TXFormationGroup& g) {
    // The search runs in the group, with the object as the point of reference. When it finds none,
    // the script gets 0.
    TXGameObject* nearest = g.GetNearestGameObject(o);
    return nearest ? nearest->ScriptId.Handle() : 0;
  });
}
// A plain pass to the group; nothing in this topic calls it on its own after members are added or
// removed.
void RebuildCmds(TXFormationGroup& g) { g.RebuildCmds(); }
// Reads the stored field as it is. No ray is cast by this call, so the value is as old as its last
// writer.
int32_t RayCastHits(TXFormationGroup& g) { return g.BVRayCastIntersected; }

// ---------------------------------------------------------------------------
// Flags, names and tags

bool Enabled(TXFormationGroup& g) { return g.Enabled; }
// Script booleans arrive as int32_t, and ArgBool turns them into bool at the border. The setters
// below do the same, so no raw integer lands in a flag.
void SetEnabled(TXFormationGroup& g, int32_t value) { g.Enabled = ArgBool(value); }
bool DesignTime(TXFormationGroup& g) { return g.DesignTime; }
void SetDesignTime(TXFormationGroup& g, int32_t value) { g.DesignTime = ArgBool(value); }
bool Visible(TXFormationGroup& g) { return g.Visible(); }
// Goes through the group's method, while Enabled and DesignTime are bare fields. Writing to a
// field instead would skip whatever the method does beyond storing.
void SetVisible(TXFormationGroup& g, int32_t value) { g.SetVisible(ArgBool(value)); }
// The priority comes first, the group second.
void SetPriority(int32_t priority, int32_t group) {
  // The swapped order keeps this function out of Forms, so it resolves the handle itself. Its row
  // says so too: HandleArg gets 1, the position of GRHandle when counting from 0.
  Act<void>(FormationGroupByHandle(group), [&](TXFormationGroup& g) { g.Priority = priority; });
}
int32_t Priority(TXFormationGroup& g) { return g.Priority; }
int32_t Tag(TXFormationGroup& g) { return g.Tag; }
void SetTag(TXFormationGroup& g, int32_t value) { g.Tag = value; }
// A second number beside Tag, stored on its own: writing one leaves the other untouched.
int32_t TagControl(TXFormationGroup& g) { return g.TagControl; }
void SetTagControl(TXFormationGroup& g, int32_t value) { g.TagControl = value; }
// Read-only for scripts in this topic: there is no setter beside it.
int32_t ArmyIndex(TXFormationGroup& g) { return g.ArmyIndex; }
// Returned by value, so the script's text does not change when the group is renamed or removed
// later.
std::string Name(TXFormationGroup& g) { return g.Name; }
// Renames in place. As in Create, the name is not compared with those of the player's other
// groups.
void SetName(TXFormationGroup& g, TScriptStringRef name) { g.Name = name.str(); }
std::string StringTag(TXFormationGroup& g) { return g.TagString; }
void SetStringTag(TXFormationGroup& g, TScriptStringRef tag) { g.TagString = tag.str(); }

// ---------------------------------------------------------------------------
// The machine and its variables

// Runs body on the group's machine; the default without one.
template <class R, class F>
R OnMachine(TXFormationGroup& g, F&& body) {
  // A group may have no state machine, so the pointer is fetched and tested on each call instead
  // of being kept.
  TXStateMachine* machine = g.GetStateMachine();
  // R() is the empty string, 0, 0.0 or false, and for void it is a valid expression that does
  // nothing, which lets getters and setters share this one helper. A script cannot tell such a
  // default from a variable that really holds 0 or an empty text.
  return machine ? body(*machine) : R();
}

// Without a machine the name is empty, the default of OnMachine.
std::string CurrentState(TXFormationGroup& g) {
  return OnMachine<std::string>(g, [](TXStateMachine& m) { return m.GetCurrentStateName(); });
}
// A name that matches no state keeps the current one.
void SwitchTo(TXFormationGroup& g, TScriptStringRef state) {
  OnMachine<void>(g, [&](TXStateMachine& m) {
    // The index is asked first because a result below 0 means that no state has this name; the
    // selection is then skipped and the machine is left alone.
    if (m.IndexOfState(state.view()) >= 0) m.SelectStateByName(state.view());
  });
}
// Goes to the group and not through OnMachine, and passes the name on without the check SwitchTo
// makes. Use SwitchTo to change the current state and this one to run a state.
void Execute(TXFormationGroup& g, TScriptStringRef state) { g.ExecuteState(state.str()); }

// The key is passed as a view, without a copy. The empty text comes back when there is no machine.
std::string Value(TXFormationGroup& g, TScriptStringRef key) {
  return OnMachine<std::string>(g, [&](TXStateMachine& m) { return m.GetValueByName(key.view()); });
}
// Without a machine the value is dropped silently, and the same holds for the other setters built
// on OnMachine.
void SetValue(TXFormationGroup& g, TScriptStringRef key, TScriptStringRef value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetValueByName(key.view(), value.view()); });
}
// The typed getters leave the conversion to the machine. The action values further down differ:
// their text is parsed here, by TextInt and TextBool.
int32_t IntValue(TXFormationGroup& g, TScriptStringRef key) {
  return OnMachine<int32_t>(g, [&](TXStateMachine& m) { return m.GetIntValueByName(key.view()); });
}
void SetIntValue(TXFormationGroup& g, TScriptStringRef key, int32_t value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetIntValueByName(key.view(), value); });
}
// Without a machine this gives 0.0, so a script that needs to know has to test something else
// first.
float FloatValue(TXFormationGroup& g, TScriptStringRef key) {
  return OnMachine<float>(g, [&](TXStateMachine& m) { return m.GetFloatValueByName(key.view()); });
}
void SetFloatValue(TXFormationGroup& g, TScriptStringRef key, float value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetFloatValueByName(key.view(), value); });
}
bool BoolValue(TXFormationGroup& g, TScriptStringRef key) {
  return OnMachine<bool>(g, [&](TXStateMachine& m) { return m.GetBoolValueByName(key.view()); });
}
// The integer is reduced to true or false before it reaches the machine, so 1 and -1 are stored as
// the same value.
void SetBoolValue(TXFormationGroup& g, TScriptStringRef key, int32_t value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetBoolValueByName(key.view(), ArgBool(value)); });
}
// The forms by index do not check the range here; the index goes to the machine as it came.
// VarsCount gives the number of variables to walk over.
std::string ValueInd(TXFormationGroup& g, int32_t index) {
  return OnMachine<std::string>(g, [&](TXStateMachine& m) { return m.GetValueByIndex(index); });
}
// Passes an owned string, where the setter by name passes a view: the two machine methods are
// called with different text types.
void SetValueInd(TXFormationGroup& g, int32_t index, TScriptStringRef value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
int32_t IntValueInd(TXFormationGroup& g, int32_t index) {
  return OnMachine<int32_t>(g, [&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
// Replaces the value of the variable in that place; its name is changed separately, through
// SetKeyNameInd.
void SetIntValueInd(TXFormationGroup& g, int32_t index, int32_t value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
float FloatValueInd(TXFormationGroup& g, int32_t index) {
  return OnMachine<float>(g, [&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
void SetFloatValueInd(TXFormationGroup& g, int32_t index, float value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
bool BoolValueInd(TXFormationGroup& g, int32_t index) {
  return OnMachine<bool>(g, [&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
void SetBoolValueInd(TXFormationGroup& g, int32_t index, int32_t value) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}
// The bridge between the two ways of access: it gives the name that belongs to an index, which can
// then serve as a key for the forms by name.
std::string KeyNameInd(TXFormationGroup& g, int32_t index) {
  return OnMachine<std::string>(g, [&](TXStateMachine& m) { return m.GetNameByIndex(index); });
}
// Renames the variable in that place. Scripts that look it up by key have to use the new name from
// then on.
void SetKeyNameInd(TXFormationGroup& g, int32_t index, TScriptStringRef name) {
  OnMachine<void>(g, [&](TXStateMachine& m) { m.SetNameByIndex(index, name.str()); });
}
// Without a machine the count is 0, so a loop from 0 up to the count does not run at all.
int32_t VarsCount(TXFormationGroup& g) {
  return OnMachine<int32_t>(g, [](TXStateMachine& m) { return m.GetVarsCount(); });
}
void SetVarsCount(TXFormationGroup& g, int32_t count) {
  // Uses the shared helper instead of calling the machine directly, so the rules for a new count
  // live in SetScriptVarsCount and not here.
  OnMachine<void>(g, [&](TXStateMachine& m) { SetScriptVarsCount(m, count); });
}

// ---------------------------------------------------------------------------
// Picking and the delayed state

bool Picked(TXFormationGroup& g) { return g.Picked(); }
// A change of the mark; while the game runs, the game manager's picked set
// follows it (no other mode touches the set).
void SetPicked(TXFormationGroup& g, int32_t value) {
  // Converted before the comparison below; otherwise a script's -1 would be compared as a number
  // with a mark that is true or false.
  const bool picked = ArgBool(value);
  // An unchanged mark ends the call, so the set is not given the same group twice by repeated
  // calls with True.
  if (g.Picked() == picked) return;
  // The group's own mark changes in each mode, even with no project bound; the set below is the
  // part that depends on the mode.
  g.SetPicked(picked);
  TXProject* project = BoundProject();
  if (!project || project->Mode() != TXProjectMode::pmRun) return;
  TXPickedGameObjects& set = project->GameManager().PickedObjects();
  // The conditional is used as a statement: after a real change exactly one of the two calls runs.
  // The set takes the plain address, which is why Remove has to take the group out again before it
  // is freed.
  picked ? set.Add(&g) : set.Remove(&g);
}

// The state that waits for its time; "" when none.
std::string DelayedName(TXFormationGroup& g) {
  // The group keeps the waiting state as an index, so the machine is needed to turn it into a
  // name. The condition reads as (machine and index >= 0): a negative index means that no state
  // waits.
  TXStateMachine* machine = g.GetStateMachine();
  return machine && g.DirectDelayExecuteState >= 0 ? machine->GetStateName(g.DirectDelayExecuteState) : std::string();
}
// The same state asked again while it waits keeps its time; another one
// runs the waiting state now and then waits (or runs) itself.
void DelayExecute(TXFormationGroup& g, TScriptStringRef state, float seconds) {
  // The names are compared without regard to case. If "Attack" waits with 2 seconds left, a call
  // with "attack" and 5 seconds returns here and the 2 seconds go on. The time test comes first
  // because DelayedName is empty when nothing waits, and an empty state name would match it.
  if (g.DirectDelayExecuteTime >= 0 && SameText(DelayedName(g), state.view())) return;
  // Reached when nothing waits or another state does. Running the older waiting state happens
  // inside this call, so script code may run before it returns.
  g.DelayExecuteState(state.str(), seconds);
}
// Drops the waiting state without running it, the same step with which Remove begins.
void CancelDelay(TXFormationGroup& g) { g.CancelDelayExecuteState(); }

// ---------------------------------------------------------------------------
// Actions: the group's list of variable stacks, values kept as text

int32_t ActionsCount(TXFormationGroup& g) { return g.GetActionsCount(); }
// The index is passed on unchecked by this function; ActionsCount gives the current number of
// actions.
void RemoveAction(TXFormationGroup& g, int32_t index) { g.RemoveAction(index); }
void ClearActions(TXFormationGroup& g) { g.ClearActions(); }

std::string ActionText(TXFormationGroup& g, int32_t action, TScriptStringRef name) {
  // An action that does not exist gives empty text, which the typed readers below turn into 0, 0.0
  // or False. When the action exists but the name does not, the stack decides what comes back.
  TXStateMachineStack* stack = g.GetAction(action);
  return stack ? stack->GetValueByName(name.view()) : std::string();
}
void SetActionText(TXFormationGroup& g, int32_t action, TScriptStringRef name, const std::string& text) {
  // Writes into an existing action only. A bad action index is ignored, and no new action is made
  // for it.
  if (TXStateMachineStack* stack = g.GetAction(action)) stack->SetValueByName(name.view(), text);
}
// A decimal integer, else 0.
int32_t TextInt(const std::string& text) {
  // Parsed into 64 bits but limited to the 32-bit range, so the cast below loses nothing. "12"
  // gives 12; "2147483648" is one above the maximum and gives 0 instead of wrapping to a negative
  // number.
  int64_t value = 0;
  return ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value)
             ? int32_t(value)
             : 0;
}
// An integer is True when not 0; else "True" or "False" in any case; else
// False.
bool TextBool(const std::string& text) {
  // The full 64-bit range is allowed here, as just the difference from 0 matters. "4294967296" is
  // therefore True, although TextInt reads the same text as 0.
  int64_t value = 0;
  if (ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value))
    return value != 0;
  // Reached when the text is no integer: "TRUE" gives true, while "False", "yes" and empty text
  // all give false.
  return SameText(text, "True");
}

// Any text that is no 32-bit integer reads as 0, so 0 may also mean a missing action.
int32_t ActionIntValue(TXFormationGroup& g, int32_t action, TScriptStringRef name) {
  return TextInt(ActionText(g, action, name));
}
bool ActionBoolValue(TXFormationGroup& g, int32_t action, TScriptStringRef name) {
  return TextBool(ActionText(g, action, name));
}
// Parsed in the wider type and then narrowed to float. Text that is no number falls back to 0.0.
float ActionFloatValue(TXFormationGroup& g, int32_t action, TScriptStringRef name) {
  return float(TextToFloatDef(ActionText(g, action, name), 0.0L));
}
// Stores the script's text unchanged; the typed writers below turn their value into text first and
// take the same path.
void SetActionValue(TXFormationGroup& g, int32_t action, TScriptStringRef name, TScriptStringRef value) {
  SetActionText(g, action, name, value.str());
}
void SetActionIntValue(TXFormationGroup& g, int32_t action, TScriptStringRef name, int32_t value) {
  // Writes plain decimal digits, the form TextInt accepts, so -5 is kept as "-5" and read back as
  // -5.
  SetActionText(g, action, name, std::to_string(value));
}
void SetActionBoolValue(TXFormationGroup& g, int32_t action, TScriptStringRef name, int32_t value) {
  // Both texts are integers, so TextBool decides them by its number test and not by the word
  // "True". Reading a true value through ActionIntValue gives -1, not 1.
  SetActionText(g, action, name, ArgBool(value) ? "-1" : "0");
}
void SetActionFloatValue(TXFormationGroup& g, int32_t action, TScriptStringRef name, float value) {
  // The float is kept as text too, so what ActionFloatValue reads back is as exact as the text
  // that FloatToText writes.
  SetActionText(g, action, name, FloatToText(value));
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using Forms = Twins<FormationGroupOwner, Body>;

// Shared by the rows whose group handle is the first argument. It stands above kRows because
// objects in one source file are initialized from top to bottom, and the table uses it while it is
// built.
const TApiFailure kGroup = HandleArg(THandleKind::Group);

// Each row ties a function to the declaration that scripts see, so parameter order and types in
// the text have to match the C++ side: Boolean parameters arrive as int32_t, Float as float. Rows
// without a failure entry are those that take no handle, such as CreateGroup and CurrentHandle. A
// handle in another place or of another kind gets its own HandleArg, as with Nearest and
// SetPriority.
const auto kRows = Places<group_order::Membership + 1>({
    Row<&Forms<&Enabled>::ByHandle>("function GetGroupEnabledByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetEnabled>::ByHandle>("procedure SetGroupEnabledByHandle(GRHandle: Integer; Enabled: Boolean)",
                                       kGroup),
    Row<&Forms<&CurrentState>::ByHandle>("function GetGroupCurrentStateByHandle(GRHandle: Integer): String", kGroup),
    Row<&Forms<&SwitchTo>::ByHandle>("procedure GroupSwitchToByHandle(GRHandle: Integer; const State: String)", kGroup),
    Row<&CreateGroup>("function CreateGroup(const PlayerName: String; const GroupName: String): Integer"),
    Row<&CreateGroupByPlHandle>(
        "function CreateGroupByPlHandle(const PlayerHandle: Integer; const GroupName: String): Integer",
        HandleArg(THandleKind::Player)),
    Row<&Forms<&AddMember>::ByHandle>("procedure GroupAddGameObjectByHandle(GRHandle: Integer; GOHandle: Integer)",
                                      kGroup),
    Row<&Forms<&RemoveMember>::ByHandle>(
        "procedure GroupRemoveGameObjectByHandle(GRHandle: Integer; GOHandle: Integer)", kGroup),
    Row<&Forms<&ClearMembers>::ByHandle>("procedure GroupClearGameObjectsByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&MemberCount>::ByHandle>("function GetGroupCountGameObjectsByHandle(GRHandle: Integer): Integer",
                                        kGroup),
    Row<&Forms<&MemberHandle>::ByHandle>(
        "function GetGroupGOHandleByGOIndexByHandle(GRHandle: Integer; GameObjectIndex: Integer): Integer", kGroup),
    Row<&Forms<&Remove>::ByHandle>("procedure RemoveGroupByHandle(GRHandle: Integer)", kGroup),
    Row<&CountGroup>("function CountGroup(const PlayerName: String): Integer"),
    Row<&CountGroupByHandle>("function CountGroupByHandle(PlayerHandle: Integer): Integer",
                             HandleArg(THandleKind::Player)),
    Row<&NameByIndex>("function GetGroupNameByIndex(const PlayerName: String; GroupIndex: Integer): String"),
    Row<&HandleByIndex>("function GetGRHandleByIndex(const PlayerName: String; GroupIndex: Integer): Integer"),
    Row<&HandleByPlayerHandleByIndex>(
        "function GetGRHandleByPlayerHandleByIndex(PlayerHandle: Integer; GroupIndex: Integer): Integer",
        HandleArg(THandleKind::Player)),
    Row<&CurrentPlayerName>("function GetGroupCurrentPlayerName(): String"),
    Row<&CurrentGroupName>("function GetGroupCurrentGroupName(): String"),
    Row<&CurrentHandle>("function GetGroupCurrentGRHandle(): Integer"),
    Row<&Forms<&SetValue>::ByHandle>(
        "procedure SetGroupValueByHandle(GRHandle: Integer; const Key: String; const Value: String)", kGroup),
    Row<&Forms<&Value>::ByHandle>("function GetGroupValueByHandle(GRHandle: Integer; const Key: String): String",
                                  kGroup),
    Row<&Forms<&HasBaseName>::ByHandle>(
        "function GetGroupGameObjectExistsByHandle(GRHandle: Integer; const BaseName: String): Boolean", kGroup),
    Row<&Nearest>("function GetGroupNearestGameObjectByHandle(GOHandle: Integer; ResGRHandle: Integer): Integer",
                  HandleArg(THandleKind::Group, 1)),
    Row<&Forms<&Execute>::ByHandle>("procedure GroupExecuteStateByHandle(GRHandle: Integer; const State: String)",
                                    kGroup),
    Row<&Forms<&SetDesignTime>::ByHandle>(
        "procedure GroupSetDesignTimeByHandle(GRHandle: Integer; DesignTime: Boolean)", kGroup),
    Row<&Forms<&DesignTime>::ByHandle>("function GroupGetDesignTimeByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetPicked>::ByHandle>("procedure GroupSetPickedByHandle(GRHandle: Integer; Picked: Boolean)", kGroup),
    Row<&Forms<&Picked>::ByHandle>("function GroupGetPickedByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&IntValue>::ByHandle>("function GetGroupIntValueByHandle(GRHandle: Integer; const Key: String): Integer",
                                     kGroup),
    Row<&Forms<&SetIntValue>::ByHandle>(
        "procedure SetGroupIntValueByHandle(GRHandle: Integer; const Key: String; Value: Integer)", kGroup),
    Row<&Forms<&FloatValue>::ByHandle>(
        "function GetGroupFloatValueByHandle(GRHandle: Integer; const Key: String): Float", kGroup),
    Row<&Forms<&SetFloatValue>::ByHandle>(
        "procedure SetGroupFloatValueByHandle(GRHandle: Integer; const Key: String; Value: Float)", kGroup),
    Row<&SetPriority>("procedure SetGroupPriorityByHandle(Priority: Integer; GRHandle: Integer)",
                      HandleArg(THandleKind::Group, 1)),
    Row<&Forms<&Priority>::ByHandle>("function GetGroupPriorityByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&Tag>::ByHandle>("function GetGroupTagByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&SetTag>::ByHandle>("procedure SetGroupTagByHandle(GRHandle: Integer; Tag: Integer)", kGroup),
    Row<&Forms<&PlayerHandle>::ByHandle>("function GetGroupPlayerHandleByHandle(GRHandle: integer): integer", kGroup),
    Row<&Forms<&BoolValue>::ByHandle>(
        "function GetGroupBoolValueByHandle(GRHandle: Integer; const Key: String): Boolean", kGroup),
    Row<&Forms<&SetBoolValue>::ByHandle>(
        "procedure SetGroupBoolValueByHandle(GRHandle: Integer; const Key: String; Value: Boolean)", kGroup),
    Row<&Forms<&SetValueInd>::ByHandle>(
        "procedure SetGroupValueIndByHandle(GRHandle: Integer; Index: Integer; const Value: String)", kGroup),
    Row<&Forms<&ValueInd>::ByHandle>("function GetGroupValueIndByHandle(GRHandle: Integer; Index: Integer): String",
                                     kGroup),
    Row<&Forms<&IntValueInd>::ByHandle>(
        "function GetGroupIntValueIndByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&SetIntValueInd>::ByHandle>(
        "procedure SetGroupIntValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Integer)", kGroup),
    Row<&Forms<&FloatValueInd>::ByHandle>(
        "function GetGroupFloatValueIndByHandle(GRHandle: Integer; Index: Integer): Float", kGroup),
    Row<&Forms<&SetFloatValueInd>::ByHandle>(
        "procedure SetGroupFloatValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Float)", kGroup),
    Row<&Forms<&BoolValueInd>::ByHandle>(
        "function GetGroupBoolValueIndByHandle(GRHandle: Integer; Index: Integer): Boolean", kGroup),
    Row<&Forms<&SetBoolValueInd>::ByHandle>(
        "procedure SetGroupBoolValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Boolean)", kGroup),
    Row<&Forms<&KeyNameInd>::ByHandle>("function GetGroupKeyNameIndByHandle(GRHandle: Integer; Index: Integer): String",
                                       kGroup),
    Row<&Forms<&SetKeyNameInd>::ByHandle>(
        "procedure SetGroupKeyNameIndByHandle(GRHandle: Integer; Index: Integer; const Name: String)", kGroup),
    Row<&Forms<&VarsCount>::ByHandle>("function GetGroupVarsCountByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&SetVarsCount>::ByHandle>("procedure SetGroupVarsCountByHandle(GRHandle: Integer; Count: Integer)",
                                         kGroup),
    Row<&Forms<&Name>::ByHandle>("function GetGroupNameByHandle(GRHandle: Integer): String", kGroup),
    Row<&Forms<&StringTag>::ByHandle>("function GetGroupStringTagByHandle(GRHandle: Integer): String", kGroup),
    Row<&Forms<&SetStringTag>::ByHandle>("procedure SetGroupStringTagByHandle(GRHandle: Integer; const Tag: String)",
                                         kGroup),
    Row<&Forms<&SetName>::ByHandle>("procedure SetGroupNameByHandle(GRHandle: Integer; const Name: String)", kGroup),
    Row<&Forms<&Index>::ByHandle>("function GetGroupIndexByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&SetVisible>::ByHandle>("procedure SetGroupVisibleByHandle(GRHandle: Integer; Visible: Boolean)",
                                       kGroup),
    Row<&Forms<&Visible>::ByHandle>("function GetGroupVisibleByHandle(GRHandle: Integer) : Boolean", kGroup),
    Row<&Forms<&SetTagControl>::ByHandle>(
        "procedure SetGroupTagControlByHandle(GrHandle: Integer; TagControl: Integer)", kGroup),
    Row<&Forms<&TagControl>::ByHandle>("function GetGroupTagControlByHandle(GrHandle: Integer): Integer", kGroup),
    Row<&Forms<&ArmyIndex>::ByHandle>("function GetGroupArmyIndexByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&RebuildCmds>::ByHandle>("procedure GroupRebuildCmds(GRHandle : Integer)", kGroup),
    Row<&Forms<&ActionsCount>::ByHandle>("function GetGroupActionsCount(GRHandle : Integer):Integer", kGroup),
    Row<&Forms<&RemoveAction>::ByHandle>("procedure GroupActionRemoveByIndex(GRHandle : Integer; aAction: Integer)",
                                         kGroup),
    Row<&Forms<&ClearActions>::ByHandle>("procedure GroupActionsClear(GRHandle : Integer)", kGroup),
    Row<&Forms<&ActionText>::ByHandle>(
        "function GetGroupActionValueByName(GRHandle : Integer; aAction: Integer; const aName: String):String", kGroup),
    Row<&Forms<&ActionIntValue>::ByHandle>(
        "function GetGroupActionIntValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Integer",
        kGroup),
    Row<&Forms<&ActionBoolValue>::ByHandle>(
        "function GetGroupActionBoolValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Boolean",
        kGroup),
    Row<&Forms<&ActionFloatValue>::ByHandle>(
        "function GetGroupActionFloatValueByName(GRHandle : Integer; aAction: Integer; const aName: String):Float",
        kGroup),
    Row<&Forms<&SetActionValue>::ByHandle>("procedure SetGroupActionValueByName(GRHandle : Integer; aAction: Integer; "
                                           "const aName: String; aValue :String)",
                                           kGroup),
    Row<&Forms<&SetActionIntValue>::ByHandle>("procedure SetGroupActionIntValueByName(GRHandle : Integer; aAction: "
                                              "Integer; const aName: String; aValue :Integer)",
                                              kGroup),
    Row<&Forms<&SetActionBoolValue>::ByHandle>("procedure SetGroupActionBoolValueByName(GRHandle : Integer; aAction: "
                                               "Integer; const aName: String; aValue :Boolean)",
                                               kGroup),
    Row<&Forms<&SetActionFloatValue>::ByHandle>("procedure SetGroupActionFloatValueByName(GRHandle : Integer; aAction: "
                                                "Integer; const aName: String; aValue :Float)",
                                                kGroup),
    Row<&Forms<&ControlMode>::ByHandle>("function GetGroupControlModeIntByHandle(GRHandle: Integer) : Integer", kGroup),
    Row<&Forms<&RayCastHits>::ByHandle>("function GetGroupBVRayCastIntersectedByHandle(GRHandle: Integer) : Integer",
                                        kGroup),
    Row<&Forms<&DelayedName>::ByHandle>("function GetGroupDelayExecuteStateNameByHandle(GRHandle: Integer): String",
                                        kGroup),
    Row<&Forms<&DelayExecute>::ByHandle>(
        "procedure GroupDelayExecuteStateByHandle(GRHandle: Integer; const State: String; fTime: Float)", kGroup),
    Row<&Forms<&CancelDelay>::ByHandle>("procedure GroupCancelDelayExecuteStateByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&Id>::ByHandle>("function GetGroupIDByHandle(GRHandle: Integer) : Integer", kGroup),
});
// Fails the build when a row is added or lost without changing the number here on purpose.
static_assert(std::size(kRows) == 80, "the membership topic has 80 members");

}  // namespace
}  // namespace groups_membership

// The rows and bodies live in an unnamed namespace, so this function is the way to reach the table
// from other source files.
TApiTable GroupMembershipRows() { return groups_membership::kRows; }

// Gathers the six group topics, membership first and broadcast last. A new topic has to be listed
// here to be part of the result.
std::vector<TApiTable> GroupTables() {
  return {GroupMembershipRows(), GroupGridRows(),      GroupPositionRows(),
          GroupMovementRows(),   GroupNeighbourRows(), GroupBroadcastRows()};
}

}  // namespace engine::scriptapi
