// Triggers from scripts: the manager's switch, triggers by name (the last
// of equal names), events made or updated in one call, running every
// event now, and the trigger set in files and trees.
//
// File names go through the trigger manager's script rules: written inside
// the save folder, read from there or from the data tree; other names are
// refused and act as a missing file. A damaged binary file changes nothing.
#include "script/triggers.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/parser/parser.h"
#include "scriptapi/triggers/triggers.h"

namespace engine::scriptapi {

namespace triggers_family {
namespace {

template <class R = void, class F>
R OnManager(F&& body) noexcept {
  return Act<R>(BoundTriggerManager(), std::forward<F>(body));
}
TXTrigger* Named(TXTriggerManager& manager, TScriptStringRef name) { return manager.FindTrigger(name.str()); }

bool ManagerEnabled() {
  return OnManager<bool>([](TXTriggerManager& m) { return m.Enabled; });
}
void SetManagerEnabled(int32_t enabled) {
  OnManager([&](TXTriggerManager& m) { m.Enabled = ArgBool(enabled); });
}
bool TriggerEnabled(TScriptStringRef name) {
  return OnManager<bool>([&](TXTriggerManager& m) {
    TXTrigger* trigger = Named(m, name);
    return trigger && trigger->Enabled;
  });
}
void SetTriggerEnabled(TScriptStringRef name, int32_t enabled) {
  OnManager([&](TXTriggerManager& m) {
    if (TXTrigger* trigger = Named(m, name)) trigger->Enabled = ArgBool(enabled);
  });
}
// Only while the manager is enabled and the project runs (pmRun).
void DoRun() {
  OnManager([](TXTriggerManager& m) { m.DoRun(); });
}
void Clear() {
  OnManager([](TXTriggerManager& m) { m.Clear(); });
}
void Add(TScriptStringRef name) {
  OnManager([&](TXTriggerManager& m) { m.AddTrigger()->TriggerName = name.str(); });
}

// The type and mode are the low bytes of the integers; a byte that names
// no value gives the first one.
template <class E>
E EnumByte(int32_t value, int count) {
  const uint8_t byte = uint8_t(value & 0xFF);
  return byte < count ? E(byte) : E(0);
}

// The trigger and the event are made when missing; an existing event is
// overwritten.
void EventAdd(TScriptStringRef triggerName, TScriptStringRef eventName, float startTime, float endTime, float period,
              int32_t eventType, int32_t eventMode, TScriptStringRef onEventState, int32_t enabled) {
  OnManager([&](TXTriggerManager& m) {
    TXTrigger* trigger = Named(m, triggerName);
    if (!trigger) {
      trigger = m.AddTrigger();
      trigger->TriggerName = triggerName.str();
    }
    TXTriggerEvent* event = trigger->Events->FindEvent(eventName.str());
    if (!event) {
      event = trigger->Events->AddEvent();
      event->SetName(eventName.str());
    }
    event->StartTime = startTime;
    event->EndTime = endTime;
    event->Period = period;
    event->EventType = EnumByte<TXTriggerEventType>(eventType, 3);
    event->EventMode = EnumByte<TXTriggerEventMode>(eventMode, 1);
    event->OnEventState = onEventState.str();
    event->Enabled = ArgBool(enabled);
  });
}
int32_t MachineHandle(TScriptStringRef name) {
  return OnManager<int32_t>([&](TXTriggerManager& m) {
    TXTrigger* trigger = Named(m, name);
    return trigger && trigger->StateMachine ? trigger->StateMachine->ScriptId.Handle() : 0;
  });
}

void SaveBin(TScriptStringRef fileName) {
  OnManager([&](TXTriggerManager& m) {
    if (const std::string name = ScriptTriggerSaveName(fileName.str()); !name.empty()) m.SaveToBinFile(name);
  });
}
void LoadBin(TScriptStringRef fileName) {
  OnManager([&](TXTriggerManager& m) {
    if (const std::string name = ScriptTriggerLoadName(fileName.str()); !name.empty()) m.LoadFromBinFile(name);
  });
}
void SaveText(TScriptStringRef fileName) {
  OnManager([&](TXTriggerManager& m) {
    if (const std::string name = ScriptTriggerSaveName(fileName.str()); !name.empty()) m.SaveToTextFile(name);
  });
}
void LoadText(TScriptStringRef fileName) {
  OnManager([&](TXTriggerManager& m) {
    if (const std::string name = ScriptTriggerLoadName(fileName.str()); !name.empty()) m.LoadFromTextFile(name);
  });
}
// Frees every trigger; a tree then gives the new ones (and the manager's
// switch, off when the tree has none); handle 0 or a handle that is no tree
// leaves the manager empty.
void FromParser(int32_t handle) {
  OnManager([&](TXTriggerManager& m) {
    m.Clear();
    if (TKRTParserStruct* node = ByParserHandle(handle)) m.FromParser(node);
  });
}
void ToParser(int32_t handle) {
  OnManager([&](TXTriggerManager& m) {
    if (TKRTParserStruct* node = ByParserHandle(handle)) m.ToParser(node);
  });
}

const auto kRows = Places<1>({
    Row<&ManagerEnabled>(" function GetTriggerManagerEnabled(): Boolean"),
    Row<&SetManagerEnabled>("procedure SetTriggerManagerEnabled(Enabled: Boolean)"),
    Row<&TriggerEnabled>(" function GetTriggerEnabled(const Name: String): Boolean"),
    Row<&SetTriggerEnabled>("procedure SetTriggerEnabled(const Name: String; Enabled: Boolean)"),
    Row<&DoRun>("procedure TriggerManagerDoRun"),
    Row<&Clear>("procedure TriggerManagerClear"),
    Row<&Add>("procedure TriggerManagerAdd(const Name: String)"),
    Row<&EventAdd>("procedure TriggerManagerEventAdd(const TriggerName, EventName : String; StartTime, EndTime, "
                   "Period : Float; EventType, EventMode : Integer; const OnEventState : String; Enabled : Boolean)"),
    Row<&MachineHandle>(" function GetTriggerManagerStateMachineHandle(const TriggerName : String) : Integer"),
    Row<&SaveBin>("procedure TriggerManagerSaveToBinFile(const fileName : String)"),
    Row<&LoadBin>("procedure TriggerManagerLoadFromBinFile(const fileName : String)"),
    Row<&SaveText>("procedure TriggerManagerSaveToTextFile(const fileName : String)"),
    Row<&LoadText>("procedure TriggerManagerLoadFromTextFile(const fileName : String)"),
    Row<&FromParser>("procedure TriggerManagerFromParserStruct(const parser : Integer)",
                     HandleArg(THandleKind::ParserNode)),
    Row<&ToParser>("procedure TriggerManagerToParserStruct(const parser : Integer)",
                   HandleArg(THandleKind::ParserNode)),
});
static_assert(std::size(kRows) == 15, "the trigger family has 15 members");

}  // namespace
}  // namespace triggers_family

TApiTable TriggerRows() { return triggers_family::kRows; }
std::vector<TApiTable> TriggerTables() { return {TriggerRows()}; }

}  // namespace engine::scriptapi
