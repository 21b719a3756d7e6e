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

namespace {

using R = TXBaseControl;
using C = TKRTBaseGuiControl;

constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
constexpr TApiFailure MinusOne() { return {THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}; }

// ---------------------------------------------------------------------------
// Running a state now

void GUIExecuteState(TScriptStringRef state) {
  OnGuiRoot([&](R& r) {
    TXStateMachine& machine = r.StateMachine();
    machine.OwnerObject = &r;
    machine.ExecuteStateByName(state.view());
  });
}

// ---------------------------------------------------------------------------
// Event-state names: read and replaced as they are, never checked against
// the machine's states

template <std::string R::*Field>
void GetStateName(TScriptString* result) {
  ActText(result, ScriptGuiRoot(), [](R& r) { return r.*Field; });
}
template <std::string R::*Field>
void SetStateName(TScriptStringRef name) {
  OnGuiRoot([&](R& r) { r.*Field = name.str(); });
}

// ---------------------------------------------------------------------------
// Timing settings, kept as they are set

void SetGUIKeyRepeatDelay(float value) {
  OnGuiRoot([&](R& r) { r.KeyRepeatDelay = value; });
}
float GetGUIKeyRepeatDelay() {
  return OnGuiRoot<float>([](R& r) { return r.KeyRepeatDelay; });
}
void SetGUIKeyDoubleDelay(float value) {
  OnGuiRoot([&](R& r) { r.KeyDoubleDelay = value; });
}
float GetGUIKeyDoubleDelay() {
  return OnGuiRoot<float>([](R& r) { return r.KeyDoubleDelay; });
}
void SetGUIHintWaitDelay(float value) {
  OnGuiRoot([&](R& r) { r.HintWaitDelay = value; });
}
float GetGUIHintWaitDelay() {
  return OnGuiRoot<float>([](R& r) { return r.HintWaitDelay; });
}
int32_t GetGUIProgressInterval() {
  return OnGuiRoot<int32_t>([](R& r) { return r.ProgressInterval; });
}
// 0 or less stops the progress state; the fraction reached is kept.
void SetGUIProgressInterval(int32_t value) {
  OnGuiRoot([&](R& r) { r.ProgressInterval = value; });
}

// ---------------------------------------------------------------------------
// Timed execution and the delayed-state queue

void GUIDelayExecuteState(TScriptStringRef state, float seconds) {
  OnGuiRoot([&](R& r) { r.AddDelayedState(state.str(), seconds, false); });
}
void GetGUIDelayExecuteState(TScriptString* result) {
  ActText(result, ScriptGuiRoot(), [](R& r) { return r.NextDelayedStateName(); });
}
float GetGUIDelayExecuteTime() {
  return OnGuiRoot<float>([](R& r) { return r.NextDelayedStateTime(); });
}
void GUIAddDelayState(TScriptStringRef state, int32_t unique, int32_t first) {
  OnGuiRoot([&](R& r) { r.QueueState(state.str(), ArgBool(unique), ArgBool(first)); });
}
void GUIRemoveDelayState(TScriptStringRef state) {
  OnGuiRoot([&](R& r) { r.RemoveQueuedState(state.str()); });
}
void GUIClearDelayStates() {
  OnGuiRoot([](R& r) { r.ClearStateQueue(); });
}
int32_t GUICountDelayStates() {
  return OnGuiRoot<int32_t>([](R& r) { return r.CountQueuedStates(); });
}
int32_t GUIFindDelayState(TScriptStringRef state) {
  return OnGuiRoot<int32_t>([&](R& r) { return r.FindQueuedState(state.str()); }, -1);
}
void GUIEvaluateDelayStates() {
  OnGuiRoot([](R& r) { r.RunQueuedStates(); });
}
int32_t GUIDelayTimeExecAdd(TScriptStringRef state, float seconds, int32_t uniq) {
  return OnGuiRoot<int32_t>([&](R& r) { return r.AddDelayedState(state.str(), seconds, ArgBool(uniq)); });
}
void GUIDelayTimeExecDelete(int32_t index, int32_t evaluate) {
  OnGuiRoot([&](R& r) { r.DeleteDelayedState(index, ArgBool(evaluate)); });
}
void GUIDelayTimeExecClear(int32_t evaluate) {
  OnGuiRoot([&](R& r) { r.ClearDelayedStates(ArgBool(evaluate)); });
}
int32_t GUIDelayTimeExecCount() {
  return OnGuiRoot<int32_t>([](R& r) { return r.CountDelayedStates(); });
}
int32_t GUIDelayTimeExecFind(TScriptStringRef state) {
  return OnGuiRoot<int32_t>([&](R& r) { return r.FindDelayedState(state.str()); }, -1);
}
void GUIDelayTimeExecEvaluate(int32_t index) {
  OnGuiRoot([&](R& r) { r.RunDelayedState(index); });
}
int32_t GUIDelayTimeExecNextIndex() {
  return OnGuiRoot<int32_t>([](R& r) { return r.NextDelayedStateIndex(); }, -1);
}
// "" and 0.0 for an index outside the list (and without a root).
void GUIDelayTimeExecGet(int32_t index, TScriptString* state, float* seconds) {
  const TDelayTimeExec* entry = nullptr;
  if (R* root = ScriptGuiRoot()) entry = root->GetDelayedState(index);
  if (state) Text(state, [&] { return entry ? entry->StateName : std::string(); });
  if (seconds) *seconds = entry ? entry->Time : 0.0f;
}

// ---------------------------------------------------------------------------
// The event being dispatched

bool GUIEventToParent(int32_t handle) {
  return OnGuiElement<bool>(handle, [](R& r, C& c) { return r.EventToParent(&c); });
}
bool GUIEventToInherited(int32_t handle) {
  return OnGuiElement<bool>(handle, [](R& r, C& c) { return r.EventToInherited(&c); });
}
void GUIEventAccepted(int32_t handle) {
  OnGuiElement(handle, [](R& r, C& c) { r.AcceptEvent(&c); });
}
bool GUIIsEventAccepted(int32_t handle) {
  return OnGuiElement<bool>(handle, [](R& r, C& c) { return r.IsEventAccepted(&c); });
}
void GUIEventInfo(TScriptString* result) {
  if (R* root = ScriptGuiRoot()) {
    ActText(result, root, [](R& r) { return r.CurrentEventInfo(); });
    return;
  }
  Text(result, [] { return std::string("geNone"); });
}
int32_t GUIEventSender() {
  return OnGuiRoot<int32_t>([](R& r) { return r.ScriptGuiHandle(r.CurrentEventSender); });
}
int32_t GetGUIEventMouseWheelDelta() {
  return OnGuiRoot<int32_t>([](R& r) { return r.WheelDelta; });
}

const auto kRows = Places<gui_order::Events + 1>({
    Row<&GUIExecuteState>("procedure GUIExecuteState(const state : String)"),
    Row<&SetStateName<&R::StateOnCameraRotate>>("procedure SetStateOnCameraRotate(const State : String)"),
    Row<&SetStateName<&R::StateOnCameraDistance>>("procedure SetStateOnCameraDistance(const State : String)"),
    Row<&GetStateName<&R::StateCreateGUI>>(" function GetGUIEventStateOnCreateGUI: String"),
    Row<&GetStateName<&R::StateDestroyGUI>>(" function GetGUIEventStateOnDestroyGUI: String"),
    Row<&GetStateName<&R::StateUpdateGUI>>(" function GetGUIEventStateOnUpdateGUI: String"),
    Row<&GetStateName<&R::StateOnPressGUI>>(" function GetGUIEventStateOnPressGUI: String"),
    Row<&GetStateName<&R::StateOnUnPressGUI>>(" function GetGUIEventStateOnUnPressGUI: String"),
    Row<&GetStateName<&R::StateOnClickGUI>>(" function GetGUIEventStateOnClickGUI: String"),
    Row<&GetStateName<&R::StateOnMouseEnterGUI>>(" function GetGUIEventStateOnMouseEnterGUI: String"),
    Row<&GetStateName<&R::StateOnMouseLeaveGUI>>(" function GetGUIEventStateOnMouseLeaveGUI: String"),
    Row<&GetStateName<&R::StateOnMouseMove>>(" function GetGUIEventStateOnMouseMove: String"),
    Row<&GetStateName<&R::StateOnMouseDown>>(" function GetGUIEventStateOnMouseDown: String"),
    Row<&GetStateName<&R::StateOnMouseUp>>(" function GetGUIEventStateOnMouseUp: String"),
    Row<&GetStateName<&R::StateOnHintGUI>>(" function GetGUIEventStateOnHintGUI: String"),
    Row<&GetStateName<&R::StateOnProcessSelection>>(" function GetGUIEventStateOnProcessSelection: String"),
    Row<&GetStateName<&R::StateOnBeginSelection>>(" function GetGUIEventStateOnBeginSelection: String"),
    Row<&GetStateName<&R::StateOnEndSelection>>(" function GetGUIEventStateOnEndSelection: String"),
    Row<&GetStateName<&R::StateOnCameraRotate>>(" function GetGUIEventStateOnCameraRotate: String"),
    Row<&GetStateName<&R::StateOnCameraDistance>>(" function GetGUIEventStateOnCameraDistance: String"),
    Row<&GetStateName<&R::StateOnCmdExecute>>(" function GetGUIEventStateOnCmdExecute: String"),
    Row<&GetStateName<&R::StateOnBeforeCmdExecute>>(" function GetGUIEventStateOnBeforeCmdExecute: String"),
    Row<&GetStateName<&R::StateProgressGUI>>(" function GetGUIEventStateOnProgressGUI: String"),
    Row<&GetStateName<&R::StateOnPressMiniMap>>(" function GetGUIEventStateOnPressMiniMap: String"),
    Row<&GetStateName<&R::StateResizeGUI>>(" function GetGUIEventStateOnResizeGUI: String"),
    Row<&GetStateName<&R::StateOnKeyDown>>(" function GetGUIEventStateOnKeyDown: String"),
    Row<&GetStateName<&R::StateOnChange>>(" function GetGUIEventStateOnChange: String"),
    Row<&GetStateName<&R::StateOnLanChange>>(" function GetGUIEventStateOnLanChange: String"),
    Row<&GetStateName<&R::StateOnGUIHookEvent>>(" function GetGUIEventStateOnGUIHookEvent: String"),
    Row<&GetStateName<&R::StateOnBeforeLoadMap>>(" function GetGUIEventStateOnBeforeLoadMap : String"),
    Row<&GetStateName<&R::StateOnAfterLoadMap>>(" function GetGUIEventStateOnAfterLoadMap : String"),
    Row<&GetStateName<&R::StateOnAfterFullLoadMap>>(" function GetGUIEventStateOnAfterFullLoadMap : String"),
    Row<&GetStateName<&R::StateOnBeforeSaveMap>>(" function GetGUIEventStateOnBeforeSaveMap : String"),
    Row<&GetStateName<&R::StateOnAfterSaveMap>>(" function GetGUIEventStateOnAfterSaveMap : String"),
    Row<&SetStateName<&R::StateCreateGUI>>("procedure SetGUIEventStateOnCreateGUI(const aName: String)"),
    Row<&SetStateName<&R::StateDestroyGUI>>("procedure SetGUIEventStateOnDestroyGUI(const aName: String)"),
    Row<&SetStateName<&R::StateUpdateGUI>>("procedure SetGUIEventStateOnUpdateGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnPressGUI>>("procedure SetGUIEventStateOnPressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnUnPressGUI>>("procedure SetGUIEventStateOnUnPressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnClickGUI>>("procedure SetGUIEventStateOnClickGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseEnterGUI>>("procedure SetGUIEventStateOnMouseEnterGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseLeaveGUI>>("procedure SetGUIEventStateOnMouseLeaveGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseMove>>("procedure SetGUIEventStateOnMouseMove(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseDown>>("procedure SetGUIEventStateOnMouseDown(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseUp>>("procedure SetGUIEventStateOnMouseUp(const aName: String)"),
    Row<&SetStateName<&R::StateOnHintGUI>>("procedure SetGUIEventStateOnHintGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnProcessSelection>>(
        "procedure SetGUIEventStateOnProcessSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeginSelection>>("procedure SetGUIEventStateOnBeginSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnEndSelection>>("procedure SetGUIEventStateOnEndSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnCameraRotate>>("procedure SetGUIEventStateOnCameraRotate(const aName: String)"),
    Row<&SetStateName<&R::StateOnCameraDistance>>("procedure SetGUIEventStateOnCameraDistance(const aName: String)"),
    Row<&SetStateName<&R::StateOnCmdExecute>>("procedure SetGUIEventStateOnCmdExecute(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeforeCmdExecute>>(
        "procedure SetGUIEventStateOnBeforeCmdExecute(const aName: String)"),
    Row<&SetStateName<&R::StateProgressGUI>>("procedure SetGUIEventStateOnProgressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnPressMiniMap>>("procedure SetGUIEventStateOnPressMiniMap(const aName: String)"),
    Row<&SetStateName<&R::StateResizeGUI>>("procedure SetGUIEventStateOnResizeGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnKeyDown>>("procedure SetGUIEventStateOnKeyDown(const aName: String)"),
    Row<&SetStateName<&R::StateOnChange>>("procedure SetGUIEventStateOnChange(const aName: String)"),
    Row<&SetStateName<&R::StateOnLanChange>>("procedure SetGUIEventStateOnLanChange(const aName: String)"),
    Row<&SetStateName<&R::StateOnGUIHookEvent>>("procedure SetGUIEventStateOnGUIHookEvent(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeforeLoadMap>>("procedure SetGUIEventStateOnBeforeLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterLoadMap>>("procedure SetGUIEventStateOnAfterLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterFullLoadMap>>(
        "procedure SetGUIEventStateOnAfterFullLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnBeforeSaveMap>>("procedure SetGUIEventStateOnBeforeSaveMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterSaveMap>>("procedure SetGUIEventStateOnAfterSaveMap(const aName : String)"),
    Row<&GetStateName<&R::StateOnMouseWheel>>(" function GetGUIEventStateOnMouseWheel: String"),
    Row<&SetStateName<&R::StateOnMouseWheel>>("procedure SetGUIEventStateOnMouseWheel(const state: String)"),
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
static_assert(std::size(kRows) == 99, "the event-state and timed-execution rows");

}  // namespace

TApiTable GuiEventRows() { return kRows; }

}  // namespace engine::scriptapi
