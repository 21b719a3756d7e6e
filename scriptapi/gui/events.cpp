// The GUI machine's states from scripts: running one now, the state names
// the root keeps for its events, its timing settings, the delayed-state
// queue (run at the root's next frame step), the timed-execution list
// (counted down in game mode), and the event being dispatched: its kind,
// its sender, the elements that accepted it, and passing it on to the
// sender's ancestors.
//
// Without a root every row does nothing and answers its default: -1 for
// the index lookups, "geNone" for the event kind.
#include "gui/root/basecontrol.h"
#include "scene/gui/guicontrols.h"
#include "script/statemachine.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_events {
namespace {

// Used by the four event rows that take an element handle, which is their first and only
// parameter. The other rows act on the root and have no handle to describe.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
// Describes the failure answer -1 for the three index lookups: GUIFindDelayState,
// GUIDelayTimeExecFind and GUIDelayTimeExecNextIndex. Those functions also pass -1 as their own
// fallback to OnGuiRoot, and the two places must stay equal so that scripts see one value for "no
// index".
constexpr TApiFailure MinusOne() { return {THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}; }

// ---------------------------------------------------------------------------
// Running a state now

void GUIExecuteState(TScriptStringRef state) {
  // Runs the state during the call itself, without going through the queue or the timed list
  // below.
  OnGuiRoot([&](TXBaseControl& r) {
    TXStateMachine& machine = r.StateMachine();
    // The owner must be set before the run, since ExecuteStateByName receives only the name. It is
    // not put back afterwards, so the root remains the machine's owner once the call returns.
    machine.OwnerObject = &r;
    machine.ExecuteStateByName(state.view());
  });
}

// ---------------------------------------------------------------------------
// Event-state names: read and replaced as they are, never checked against
// the machine's states

template <std::string TXBaseControl::*Field>
void GetStateName(TScriptString* result) {
  // The field is a template argument, so one body serves every event name while each instantiation
  // is still an ordinary function whose address a table row can take. The lambda returns the
  // string by value, so the script's result is made from a copy and not from the root's own field.
  ActText(result, ScriptGuiRoot(), [](TXBaseControl& r) { return r.*Field; });
}
// The counterpart of GetStateName: the same field argument in both makes a matching pair. A wrong
// field in a row still compiles, because all these fields have the same type, so check the field
// against the script name when adding rows.
template <std::string TXBaseControl::*Field>
void SetStateName(TScriptStringRef name) {
  // Stores the name only; no state runs here, and a misspelt name is not noticed at this point.
  OnGuiRoot([&](TXBaseControl& r) { r.*Field = name.str(); });
}

// ---------------------------------------------------------------------------
// Timing settings, kept as they are set

void SetGUIKeyRepeatDelay(float value) {
  // The delay and interval setters here write one field of the root and do nothing else, so a new
  // value matters only when the root next reads it.
  OnGuiRoot([&](TXBaseControl& r) { r.KeyRepeatDelay = value; });
}
float GetGUIKeyRepeatDelay() {
  return OnGuiRoot<float>([](TXBaseControl& r) { return r.KeyRepeatDelay; });
}
void SetGUIKeyDoubleDelay(float value) {
  OnGuiRoot([&](TXBaseControl& r) { r.KeyDoubleDelay = value; });
}
float GetGUIKeyDoubleDelay() {
  return OnGuiRoot<float>([](TXBaseControl& r) { return r.KeyDoubleDelay; });
}
void SetGUIHintWaitDelay(float value) {
  OnGuiRoot([&](TXBaseControl& r) { r.HintWaitDelay = value; });
}
float GetGUIHintWaitDelay() {
  return OnGuiRoot<float>([](TXBaseControl& r) { return r.HintWaitDelay; });
}
int32_t GetGUIProgressInterval() {
  // The interval is a whole number, unlike the three delays above, which are floats.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.ProgressInterval; });
}
// 0 or less stops the progress state; the fraction reached is kept.
void SetGUIProgressInterval(int32_t value) {
  OnGuiRoot([&](TXBaseControl& r) { r.ProgressInterval = value; });
}

// ---------------------------------------------------------------------------
// Timed execution and the delayed-state queue

void GUIDelayExecuteState(TScriptStringRef state, float seconds) {
  // Despite the similar name, this adds to the timed list and not to the queue that
  // GUIAddDelayState fills. It is the same call as in GUIDelayTimeExecAdd with uniqueness fixed to
  // False, and the call's answer is dropped.
  OnGuiRoot([&](TXBaseControl& r) { r.AddDelayedState(state.str(), seconds, false); });
}
void GetGUIDelayExecuteState(TScriptString* result) {
  // This row and GetGUIDelayExecuteTime each ask the root afresh for its next timed entry. If the
  // list changes between the two calls, the name and the time may belong to different entries.
  ActText(result, ScriptGuiRoot(), [](TXBaseControl& r) { return r.NextDelayedStateName(); });
}
float GetGUIDelayExecuteTime() {
  return OnGuiRoot<float>([](TXBaseControl& r) { return r.NextDelayedStateTime(); });
}
void GUIAddDelayState(TScriptStringRef state, int32_t unique, int32_t first) {
  // Fills the queue, which has no times: its entries wait for the root's next frame step or for
  // GUIEvaluateDelayStates. The flags are passed in the order unique, first; both are plain
  // integers in this signature, so swapping them would still compile.
  OnGuiRoot([&](TXBaseControl& r) { r.QueueState(state.str(), ArgBool(unique), ArgBool(first)); });
}
void GUIRemoveDelayState(TScriptStringRef state) {
  OnGuiRoot([&](TXBaseControl& r) { r.RemoveQueuedState(state.str()); });
}
void GUIClearDelayStates() {
  // Affects the queue only; timed entries stay and are cleared by GUIDelayTimeExecClear. There is
  // no evaluate flag here as there is on that row.
  OnGuiRoot([](TXBaseControl& r) { r.ClearStateQueue(); });
}
int32_t GUICountDelayStates() {
  // Counts the queue and leaves out the timed entries, which GUIDelayTimeExecCount reports.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.CountQueuedStates(); });
}
int32_t GUIFindDelayState(TScriptStringRef state) {
  // The -1 after the lambda is the answer when there is no root. It must match MinusOne in this
  // function's table row.
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) { return r.FindQueuedState(state.str()); }, -1);
}
void GUIEvaluateDelayStates() {
  // Runs the queue during this call, for scripts that cannot wait for the frame step.
  OnGuiRoot([](TXBaseControl& r) { r.RunQueuedStates(); });
}
int32_t GUIDelayTimeExecAdd(TScriptStringRef state, float seconds, int32_t uniq) {
  // Unlike GUIDelayExecuteState, the script chooses whether the entry must be unique and receives
  // the integer that AddDelayedState returns.
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) { return r.AddDelayedState(state.str(), seconds, ArgBool(uniq)); });
}
void GUIDelayTimeExecDelete(int32_t index, int32_t evaluate) {
  // The index counts entries of the timed list, not of the queue, so a result of GUIFindDelayState
  // must not be used here.
  OnGuiRoot([&](TXBaseControl& r) { r.DeleteDelayedState(index, ArgBool(evaluate)); });
}
void GUIDelayTimeExecClear(int32_t evaluate) {
  // One evaluate flag covers the whole list, while GUIDelayTimeExecDelete takes it for a single
  // entry.
  OnGuiRoot([&](TXBaseControl& r) { r.ClearDelayedStates(ArgBool(evaluate)); });
}
int32_t GUIDelayTimeExecCount() {
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.CountDelayedStates(); });
}
int32_t GUIDelayTimeExecFind(TScriptStringRef state) {
  // Searches the timed list by state name. Its result belongs with the other GUIDelayTimeExec rows
  // that take an index.
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) { return r.FindDelayedState(state.str()); }, -1);
}
void GUIDelayTimeExecEvaluate(int32_t index) {
  // Addresses a timed entry by index. GUIEvaluateDelayStates, in contrast, takes no index and
  // works on the queue.
  OnGuiRoot([&](TXBaseControl& r) { r.RunDelayedState(index); });
}
int32_t GUIDelayTimeExecNextIndex() {
  // Gives the index where GetGUIDelayExecuteState and GetGUIDelayExecuteTime give the name and the
  // time. A script can pass it to GUIDelayTimeExecGet to read both from one entry with a single
  // call.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.NextDelayedStateIndex(); }, -1);
}
// "" and 0.0 for an index outside the list (and without a root).
void GUIDelayTimeExecGet(int32_t index, TScriptString* state, float* seconds) {
  // Starts as null so that a missing root and an index without an entry take the same path below.
  const TDelayTimeExec* entry = nullptr;
  // The pointer refers to an entry the root holds, so it is used only inside this call and not
  // kept.
  if (TXBaseControl* root = ScriptGuiRoot()) entry = root->GetDelayedState(index);
  // Both outputs are optional and handled separately, so a null state pointer does not stop the
  // time from being written. The conditional yields a new string in either case, which means the
  // name is copied out of the entry.
  if (state) Text(state, [&] { return entry ? entry->StateName : std::string(); });
  // The time is written even when no entry was found, so the script's variable does not keep an
  // old value. Since 0.0 may also be the time of a real entry, the time alone does not show
  // whether the index was good.
  if (seconds) *seconds = entry ? entry->Time : 0.0f;
}

// ---------------------------------------------------------------------------
// The event being dispatched

bool GUIEventToParent(int32_t handle) {
  // No element type is named, so a handle to any kind of GUI element will do. The root does the
  // passing on, and its Boolean answer goes back to the script unchanged.
  return OnGuiElement<bool>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { return r.EventToParent(&c); });
}
bool GUIEventToInherited(int32_t handle) {
  // Same shape as GUIEventToParent but a different root method; the two are separate ways of
  // passing an event on and cannot stand in for each other.
  return OnGuiElement<bool>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { return r.EventToInherited(&c); });
}
void GUIEventAccepted(int32_t handle) {
  // Acceptance is recorded through the root and for one element, so accepting for one handle is a
  // separate call from accepting for another. GUIIsEventAccepted asks the same root about a
  // handle.
  OnGuiElement(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { r.AcceptEvent(&c); });
}
bool GUIIsEventAccepted(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { return r.IsEventAccepted(&c); });
}
void GUIEventInfo(TScriptString* result) {
  // The two cases are split because the answer without a root has to be "geNone" and not the empty
  // text that the other String rows give.
  if (TXBaseControl* root = ScriptGuiRoot()) {
    ActText(result, root, [](TXBaseControl& r) { return r.CurrentEventInfo(); });
    // Leaves before the fallback below, which would otherwise overwrite the event kind just
    // written.
    return;
  }
  // The same text stands in this function's table row as its failure answer, so a change to one
  // needs the same change in the other.
  Text(result, [] { return std::string("geNone"); });
}
int32_t GUIEventSender() {
  // The root holds the sender as a pointer, and scripts get it as a handle, the form that
  // GUIEventToParent and the other element rows here take.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.ScriptGuiHandle(r.CurrentEventSender); });
}
int32_t GetGUIEventMouseWheelDelta() {
  // Reads the root's field whatever the kind of the current event. A script that cares whether the
  // wheel was turned should look at GUIEventInfo as well.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) { return r.WheelDelta; });
}

// The camera setters appear twice: SetStateOnCameraRotate and SetGUIEventStateOnCameraRotate use
// the same function and field, as do the two distance setters, so whichever is called last wins.
// Field names do not always follow the script names; the "OnCreateGUI" rows, for example, use
// StateCreateGUI. Rows without a second argument take no element handle, and the index lookups
// carry MinusOne instead.
const auto kRows = Places<gui_order::Events + 1>({
    Row<&GUIExecuteState>("procedure GUIExecuteState(const state : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnCameraRotate>>("procedure SetStateOnCameraRotate(const State : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnCameraDistance>>(
        "procedure SetStateOnCameraDistance(const State : String)"),
    Row<&GetStateName<&TXBaseControl::StateCreateGUI>>(" function GetGUIEventStateOnCreateGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateDestroyGUI>>(" function GetGUIEventStateOnDestroyGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateUpdateGUI>>(" function GetGUIEventStateOnUpdateGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnPressGUI>>(" function GetGUIEventStateOnPressGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnUnPressGUI>>(" function GetGUIEventStateOnUnPressGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnClickGUI>>(" function GetGUIEventStateOnClickGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseEnterGUI>>(" function GetGUIEventStateOnMouseEnterGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseLeaveGUI>>(" function GetGUIEventStateOnMouseLeaveGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseMove>>(" function GetGUIEventStateOnMouseMove: String"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseDown>>(" function GetGUIEventStateOnMouseDown: String"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseUp>>(" function GetGUIEventStateOnMouseUp: String"),
    Row<&GetStateName<&TXBaseControl::StateOnHintGUI>>(" function GetGUIEventStateOnHintGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnProcessSelection>>(" function GetGUIEventStateOnProcessSelection: String"),
    Row<&GetStateName<&TXBaseControl::StateOnBeginSelection>>(" function GetGUIEventStateOnBeginSelection: String"),
    Row<&GetStateName<&TXBaseControl::StateOnEndSelection>>(" function GetGUIEventStateOnEndSelection: String"),
    Row<&GetStateName<&TXBaseControl::StateOnCameraRotate>>(" function GetGUIEventStateOnCameraRotate: String"),
    Row<&GetStateName<&TXBaseControl::StateOnCameraDistance>>(" function GetGUIEventStateOnCameraDistance: String"),
    Row<&GetStateName<&TXBaseControl::StateOnCmdExecute>>(" function GetGUIEventStateOnCmdExecute: String"),
    Row<&GetStateName<&TXBaseControl::StateOnBeforeCmdExecute>>(" function GetGUIEventStateOnBeforeCmdExecute: String"),
    Row<&GetStateName<&TXBaseControl::StateProgressGUI>>(" function GetGUIEventStateOnProgressGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnPressMiniMap>>(" function GetGUIEventStateOnPressMiniMap: String"),
    Row<&GetStateName<&TXBaseControl::StateResizeGUI>>(" function GetGUIEventStateOnResizeGUI: String"),
    Row<&GetStateName<&TXBaseControl::StateOnKeyDown>>(" function GetGUIEventStateOnKeyDown: String"),
    Row<&GetStateName<&TXBaseControl::StateOnChange>>(" function GetGUIEventStateOnChange: String"),
    Row<&GetStateName<&TXBaseControl::StateOnLanChange>>(" function GetGUIEventStateOnLanChange: String"),
    Row<&GetStateName<&TXBaseControl::StateOnGUIHookEvent>>(" function GetGUIEventStateOnGUIHookEvent: String"),
    Row<&GetStateName<&TXBaseControl::StateOnBeforeLoadMap>>(" function GetGUIEventStateOnBeforeLoadMap : String"),
    Row<&GetStateName<&TXBaseControl::StateOnAfterLoadMap>>(" function GetGUIEventStateOnAfterLoadMap : String"),
    Row<&GetStateName<&TXBaseControl::StateOnAfterFullLoadMap>>(
        " function GetGUIEventStateOnAfterFullLoadMap : String"),
    Row<&GetStateName<&TXBaseControl::StateOnBeforeSaveMap>>(" function GetGUIEventStateOnBeforeSaveMap : String"),
    Row<&GetStateName<&TXBaseControl::StateOnAfterSaveMap>>(" function GetGUIEventStateOnAfterSaveMap : String"),
    Row<&SetStateName<&TXBaseControl::StateCreateGUI>>("procedure SetGUIEventStateOnCreateGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateDestroyGUI>>("procedure SetGUIEventStateOnDestroyGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateUpdateGUI>>("procedure SetGUIEventStateOnUpdateGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnPressGUI>>("procedure SetGUIEventStateOnPressGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnUnPressGUI>>(
        "procedure SetGUIEventStateOnUnPressGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnClickGUI>>("procedure SetGUIEventStateOnClickGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseEnterGUI>>(
        "procedure SetGUIEventStateOnMouseEnterGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseLeaveGUI>>(
        "procedure SetGUIEventStateOnMouseLeaveGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseMove>>("procedure SetGUIEventStateOnMouseMove(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseDown>>("procedure SetGUIEventStateOnMouseDown(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseUp>>("procedure SetGUIEventStateOnMouseUp(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnHintGUI>>("procedure SetGUIEventStateOnHintGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnProcessSelection>>(
        "procedure SetGUIEventStateOnProcessSelection(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnBeginSelection>>(
        "procedure SetGUIEventStateOnBeginSelection(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnEndSelection>>(
        "procedure SetGUIEventStateOnEndSelection(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnCameraRotate>>(
        "procedure SetGUIEventStateOnCameraRotate(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnCameraDistance>>(
        "procedure SetGUIEventStateOnCameraDistance(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnCmdExecute>>(
        "procedure SetGUIEventStateOnCmdExecute(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnBeforeCmdExecute>>(
        "procedure SetGUIEventStateOnBeforeCmdExecute(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateProgressGUI>>(
        "procedure SetGUIEventStateOnProgressGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnPressMiniMap>>(
        "procedure SetGUIEventStateOnPressMiniMap(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateResizeGUI>>("procedure SetGUIEventStateOnResizeGUI(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnKeyDown>>("procedure SetGUIEventStateOnKeyDown(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnChange>>("procedure SetGUIEventStateOnChange(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnLanChange>>("procedure SetGUIEventStateOnLanChange(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnGUIHookEvent>>(
        "procedure SetGUIEventStateOnGUIHookEvent(const aName: String)"),
    Row<&SetStateName<&TXBaseControl::StateOnBeforeLoadMap>>(
        "procedure SetGUIEventStateOnBeforeLoadMap(const aName : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnAfterLoadMap>>(
        "procedure SetGUIEventStateOnAfterLoadMap(const aName : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnAfterFullLoadMap>>(
        "procedure SetGUIEventStateOnAfterFullLoadMap(const aName : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnBeforeSaveMap>>(
        "procedure SetGUIEventStateOnBeforeSaveMap(const aName : String)"),
    Row<&SetStateName<&TXBaseControl::StateOnAfterSaveMap>>(
        "procedure SetGUIEventStateOnAfterSaveMap(const aName : String)"),
    Row<&GetStateName<&TXBaseControl::StateOnMouseWheel>>(" function GetGUIEventStateOnMouseWheel: String"),
    Row<&SetStateName<&TXBaseControl::StateOnMouseWheel>>(
        "procedure SetGUIEventStateOnMouseWheel(const state: String)"),
    Row<&SetGUIKeyRepeatDelay>("procedure SetGUIKeyRepeatDelay(const val : Float)"),
    Row<&GetGUIKeyRepeatDelay>(" function GetGUIKeyRepeatDelay : Float"),
    Row<&SetGUIKeyDoubleDelay>("procedure SetGUIKeyDoubleDelay(const val : Float)"),
    Row<&GetGUIKeyDoubleDelay>(" function GetGUIKeyDoubleDelay : Float"),
    Row<&SetGUIHintWaitDelay>("procedure SetGUIHintWaitDelay(const val : Float)"),
    Row<&GetGUIHintWaitDelay>(" function GetGUIHintWaitDelay : Float"),
    Row<&GetGUIProgressInterval>(" function GetGUIProgressInterval : Integer"),
    Row<&SetGUIProgressInterval>("procedure SetGUIProgressInterval(const val : Integer)"),
    Row<&GUIDelayExecuteState>("procedure GUIDelayExecuteState(const state : String; const time : Float)"),
    Row<&GetGUIDelayExecuteState>(" function GetGUIDelayExecuteState : String"),
    Row<&GetGUIDelayExecuteTime>(" function GetGUIDelayExecuteTime : Float"),
    Row<&GUIAddDelayState>("procedure GUIAddDelayState(const state : String; unique, first : Boolean)"),
    Row<&GUIRemoveDelayState>("procedure GUIRemoveDelayState(const state : String)"),
    Row<&GUIClearDelayStates>("procedure GUIClearDelayStates"),
    Row<&GUICountDelayStates>(" function GUICountDelayStates : Integer"),
    Row<&GUIFindDelayState>(" function GUIFindDelayState(const state : String) : Integer", MinusOne()),
    Row<&GUIEvaluateDelayStates>("procedure GUIEvaluateDelayStates"),
    Row<&GUIDelayTimeExecAdd>(
        " function GUIDelayTimeExecAdd(const state : String; const time : Float; const uniq : Boolean) : Integer"),
    Row<&GUIDelayTimeExecDelete>("procedure GUIDelayTimeExecDelete(const ind : Integer; const evaluate : Boolean)"),
    Row<&GUIDelayTimeExecClear>("procedure GUIDelayTimeExecClear(const evaluate : Boolean)"),
    Row<&GUIDelayTimeExecCount>(" function GUIDelayTimeExecCount : Integer"),
    Row<&GUIDelayTimeExecFind>(" function GUIDelayTimeExecFind(const state : String) : Integer", MinusOne()),
    Row<&GUIDelayTimeExecEvaluate>("procedure GUIDelayTimeExecEvaluate(const ind : Integer)"),
    Row<&GUIDelayTimeExecNextIndex>(" function GUIDelayTimeExecNextIndex : Integer", MinusOne()),
    Row<&GUIDelayTimeExecGet>(
        "procedure GUIDelayTimeExecGet(const ind : Integer; var state : String; var time : Float)"),
    Row<&GUIEventToParent>(" function GUIEventToParent(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventToInherited>(" function GUIEventToInherited(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventAccepted>("procedure GUIEventAccepted(index : Integer)", GuiArg()),
    Row<&GUIIsEventAccepted>(" function GUIIsEventAccepted(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventInfo>(" function GUIEventInfo : String", HandleArgText(THandleKind::None, "geNone")),
    Row<&GUIEventSender>(" function GUIEventSender : Integer"),
    Row<&GetGUIEventMouseWheelDelta>(" function GetGUIEventMouseWheelDelta: Integer"),
});
// Catches a row added or lost by accident: 67 rows that run a state or read and set state names, 8
// for timing, 17 for the queue and the timed list and 7 for the current event make 99.
static_assert(std::size(kRows) == 99, "the event-state and timed-execution rows");

}  // namespace
}  // namespace gui_events

// Hands out the table above, which its unnamed namespace hides from other source files.
TApiTable GuiEventRows() { return gui_events::kRows; }

}  // namespace engine::scriptapi
