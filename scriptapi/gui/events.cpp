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

constexpr int16_t At(int16_t place) { return int16_t(gui_order::Events + place); }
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

const TApiRow kRows[] = {
    Row<&GUIExecuteState>(At(1), "procedure GUIExecuteState(const state : String)"),
    Row<&SetStateName<&R::StateOnCameraRotate>>(At(2), "procedure SetStateOnCameraRotate(const State : String)"),
    Row<&SetStateName<&R::StateOnCameraDistance>>(At(3), "procedure SetStateOnCameraDistance(const State : String)"),
    Row<&GetStateName<&R::StateCreateGUI>>(At(4), " function GetGUIEventStateOnCreateGUI: String"),
    Row<&GetStateName<&R::StateDestroyGUI>>(At(5), " function GetGUIEventStateOnDestroyGUI: String"),
    Row<&GetStateName<&R::StateUpdateGUI>>(At(6), " function GetGUIEventStateOnUpdateGUI: String"),
    Row<&GetStateName<&R::StateOnPressGUI>>(At(7), " function GetGUIEventStateOnPressGUI: String"),
    Row<&GetStateName<&R::StateOnUnPressGUI>>(At(8), " function GetGUIEventStateOnUnPressGUI: String"),
    Row<&GetStateName<&R::StateOnClickGUI>>(At(9), " function GetGUIEventStateOnClickGUI: String"),
    Row<&GetStateName<&R::StateOnMouseEnterGUI>>(At(10), " function GetGUIEventStateOnMouseEnterGUI: String"),
    Row<&GetStateName<&R::StateOnMouseLeaveGUI>>(At(11), " function GetGUIEventStateOnMouseLeaveGUI: String"),
    Row<&GetStateName<&R::StateOnMouseMove>>(At(12), " function GetGUIEventStateOnMouseMove: String"),
    Row<&GetStateName<&R::StateOnMouseDown>>(At(13), " function GetGUIEventStateOnMouseDown: String"),
    Row<&GetStateName<&R::StateOnMouseUp>>(At(14), " function GetGUIEventStateOnMouseUp: String"),
    Row<&GetStateName<&R::StateOnHintGUI>>(At(15), " function GetGUIEventStateOnHintGUI: String"),
    Row<&GetStateName<&R::StateOnProcessSelection>>(At(16), " function GetGUIEventStateOnProcessSelection: String"),
    Row<&GetStateName<&R::StateOnBeginSelection>>(At(17), " function GetGUIEventStateOnBeginSelection: String"),
    Row<&GetStateName<&R::StateOnEndSelection>>(At(18), " function GetGUIEventStateOnEndSelection: String"),
    Row<&GetStateName<&R::StateOnCameraRotate>>(At(19), " function GetGUIEventStateOnCameraRotate: String"),
    Row<&GetStateName<&R::StateOnCameraDistance>>(At(20), " function GetGUIEventStateOnCameraDistance: String"),
    Row<&GetStateName<&R::StateOnCmdExecute>>(At(21), " function GetGUIEventStateOnCmdExecute: String"),
    Row<&GetStateName<&R::StateOnBeforeCmdExecute>>(At(22), " function GetGUIEventStateOnBeforeCmdExecute: String"),
    Row<&GetStateName<&R::StateProgressGUI>>(At(23), " function GetGUIEventStateOnProgressGUI: String"),
    Row<&GetStateName<&R::StateOnPressMiniMap>>(At(24), " function GetGUIEventStateOnPressMiniMap: String"),
    Row<&GetStateName<&R::StateResizeGUI>>(At(25), " function GetGUIEventStateOnResizeGUI: String"),
    Row<&GetStateName<&R::StateOnKeyDown>>(At(26), " function GetGUIEventStateOnKeyDown: String"),
    Row<&GetStateName<&R::StateOnChange>>(At(27), " function GetGUIEventStateOnChange: String"),
    Row<&GetStateName<&R::StateOnLanChange>>(At(28), " function GetGUIEventStateOnLanChange: String"),
    Row<&GetStateName<&R::StateOnGUIHookEvent>>(At(29), " function GetGUIEventStateOnGUIHookEvent: String"),
    Row<&GetStateName<&R::StateOnBeforeLoadMap>>(At(30), " function GetGUIEventStateOnBeforeLoadMap : String"),
    Row<&GetStateName<&R::StateOnAfterLoadMap>>(At(31), " function GetGUIEventStateOnAfterLoadMap : String"),
    Row<&GetStateName<&R::StateOnAfterFullLoadMap>>(At(32), " function GetGUIEventStateOnAfterFullLoadMap : String"),
    Row<&GetStateName<&R::StateOnBeforeSaveMap>>(At(33), " function GetGUIEventStateOnBeforeSaveMap : String"),
    Row<&GetStateName<&R::StateOnAfterSaveMap>>(At(34), " function GetGUIEventStateOnAfterSaveMap : String"),
    Row<&SetStateName<&R::StateCreateGUI>>(At(35), "procedure SetGUIEventStateOnCreateGUI(const aName: String)"),
    Row<&SetStateName<&R::StateDestroyGUI>>(At(36), "procedure SetGUIEventStateOnDestroyGUI(const aName: String)"),
    Row<&SetStateName<&R::StateUpdateGUI>>(At(37), "procedure SetGUIEventStateOnUpdateGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnPressGUI>>(At(38), "procedure SetGUIEventStateOnPressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnUnPressGUI>>(At(39), "procedure SetGUIEventStateOnUnPressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnClickGUI>>(At(40), "procedure SetGUIEventStateOnClickGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseEnterGUI>>(At(41),
                                                 "procedure SetGUIEventStateOnMouseEnterGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseLeaveGUI>>(At(42),
                                                 "procedure SetGUIEventStateOnMouseLeaveGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseMove>>(At(43), "procedure SetGUIEventStateOnMouseMove(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseDown>>(At(44), "procedure SetGUIEventStateOnMouseDown(const aName: String)"),
    Row<&SetStateName<&R::StateOnMouseUp>>(At(45), "procedure SetGUIEventStateOnMouseUp(const aName: String)"),
    Row<&SetStateName<&R::StateOnHintGUI>>(At(46), "procedure SetGUIEventStateOnHintGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnProcessSelection>>(
        At(47), "procedure SetGUIEventStateOnProcessSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeginSelection>>(At(48),
                                                  "procedure SetGUIEventStateOnBeginSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnEndSelection>>(At(49),
                                                "procedure SetGUIEventStateOnEndSelection(const aName: String)"),
    Row<&SetStateName<&R::StateOnCameraRotate>>(At(50),
                                                "procedure SetGUIEventStateOnCameraRotate(const aName: String)"),
    Row<&SetStateName<&R::StateOnCameraDistance>>(At(51),
                                                  "procedure SetGUIEventStateOnCameraDistance(const aName: String)"),
    Row<&SetStateName<&R::StateOnCmdExecute>>(At(52), "procedure SetGUIEventStateOnCmdExecute(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeforeCmdExecute>>(
        At(53), "procedure SetGUIEventStateOnBeforeCmdExecute(const aName: String)"),
    Row<&SetStateName<&R::StateProgressGUI>>(At(54), "procedure SetGUIEventStateOnProgressGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnPressMiniMap>>(At(55),
                                                "procedure SetGUIEventStateOnPressMiniMap(const aName: String)"),
    Row<&SetStateName<&R::StateResizeGUI>>(At(56), "procedure SetGUIEventStateOnResizeGUI(const aName: String)"),
    Row<&SetStateName<&R::StateOnKeyDown>>(At(57), "procedure SetGUIEventStateOnKeyDown(const aName: String)"),
    Row<&SetStateName<&R::StateOnChange>>(At(58), "procedure SetGUIEventStateOnChange(const aName: String)"),
    Row<&SetStateName<&R::StateOnLanChange>>(At(59), "procedure SetGUIEventStateOnLanChange(const aName: String)"),
    Row<&SetStateName<&R::StateOnGUIHookEvent>>(At(60),
                                                "procedure SetGUIEventStateOnGUIHookEvent(const aName: String)"),
    Row<&SetStateName<&R::StateOnBeforeLoadMap>>(At(61),
                                                 "procedure SetGUIEventStateOnBeforeLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterLoadMap>>(At(62),
                                                "procedure SetGUIEventStateOnAfterLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterFullLoadMap>>(
        At(63), "procedure SetGUIEventStateOnAfterFullLoadMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnBeforeSaveMap>>(At(64),
                                                 "procedure SetGUIEventStateOnBeforeSaveMap(const aName : String)"),
    Row<&SetStateName<&R::StateOnAfterSaveMap>>(At(65),
                                                "procedure SetGUIEventStateOnAfterSaveMap(const aName : String)"),
    Row<&GetStateName<&R::StateOnMouseWheel>>(At(66), " function GetGUIEventStateOnMouseWheel: String"),
    Row<&SetStateName<&R::StateOnMouseWheel>>(At(67), "procedure SetGUIEventStateOnMouseWheel(const state: String)"),
    Row<&SetGUIKeyRepeatDelay>(At(68), "procedure SetGUIKeyRepeatDelay(const val : Float)"),
    Row<&GetGUIKeyRepeatDelay>(At(69), " function GetGUIKeyRepeatDelay : Float"),
    Row<&SetGUIKeyDoubleDelay>(At(70), "procedure SetGUIKeyDoubleDelay(const val : Float)"),
    Row<&GetGUIKeyDoubleDelay>(At(71), " function GetGUIKeyDoubleDelay : Float"),
    Row<&SetGUIHintWaitDelay>(At(72), "procedure SetGUIHintWaitDelay(const val : Float)"),
    Row<&GetGUIHintWaitDelay>(At(73), " function GetGUIHintWaitDelay : Float"),
    Row<&GetGUIProgressInterval>(At(74), " function GetGUIProgressInterval : Integer"),
    Row<&SetGUIProgressInterval>(At(75), "procedure SetGUIProgressInterval(const val : Integer)"),
    Row<&GUIDelayExecuteState>(At(76), "procedure GUIDelayExecuteState(const state : String; const time : Float)"),
    Row<&GetGUIDelayExecuteState>(At(77), " function GetGUIDelayExecuteState : String"),
    Row<&GetGUIDelayExecuteTime>(At(78), " function GetGUIDelayExecuteTime : Float"),
    Row<&GUIAddDelayState>(At(79), "procedure GUIAddDelayState(const state : String; unique, first : Boolean)"),
    Row<&GUIRemoveDelayState>(At(80), "procedure GUIRemoveDelayState(const state : String)"),
    Row<&GUIClearDelayStates>(At(81), "procedure GUIClearDelayStates"),
    Row<&GUICountDelayStates>(At(82), " function GUICountDelayStates : Integer"),
    Row<&GUIFindDelayState>(At(83), " function GUIFindDelayState(const state : String) : Integer", MinusOne()),
    Row<&GUIEvaluateDelayStates>(At(84), "procedure GUIEvaluateDelayStates"),
    Row<&GUIDelayTimeExecAdd>(
        At(85),
        " function GUIDelayTimeExecAdd(const state : String; const time : Float; const uniq : Boolean) : Integer"),
    Row<&GUIDelayTimeExecDelete>(At(86),
                                 "procedure GUIDelayTimeExecDelete(const ind : Integer; const evaluate : Boolean)"),
    Row<&GUIDelayTimeExecClear>(At(87), "procedure GUIDelayTimeExecClear(const evaluate : Boolean)"),
    Row<&GUIDelayTimeExecCount>(At(88), " function GUIDelayTimeExecCount : Integer"),
    Row<&GUIDelayTimeExecFind>(At(89), " function GUIDelayTimeExecFind(const state : String) : Integer", MinusOne()),
    Row<&GUIDelayTimeExecEvaluate>(At(90), "procedure GUIDelayTimeExecEvaluate(const ind : Integer)"),
    Row<&GUIDelayTimeExecNextIndex>(At(91), " function GUIDelayTimeExecNextIndex : Integer", MinusOne()),
    Row<&GUIDelayTimeExecGet>(
        At(92), "procedure GUIDelayTimeExecGet(const ind : Integer; var state : String; var time : Float)"),
    Row<&GUIEventToParent>(At(93), " function GUIEventToParent(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventToInherited>(At(94), " function GUIEventToInherited(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventAccepted>(At(95), "procedure GUIEventAccepted(index : Integer)", GuiArg()),
    Row<&GUIIsEventAccepted>(At(96), " function GUIIsEventAccepted(index : Integer) : Boolean", GuiArg()),
    Row<&GUIEventInfo>(At(97), " function GUIEventInfo : String", HandleArgText(THandleKind::None, "geNone")),
    Row<&GUIEventSender>(At(98), " function GUIEventSender : Integer"),
    Row<&GetGUIEventMouseWheelDelta>(At(99), " function GetGUIEventMouseWheelDelta: Integer"),
};
static_assert(std::size(kRows) == 99, "the event-state and timed-execution rows");

}  // namespace

TApiTable GuiEventRows() { return kRows; }

}  // namespace engine::scriptapi
