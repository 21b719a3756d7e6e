// The game clock (calendar date and time, its speed, the play time so far),
// the players' scenarios started, stopped or played at once, and the inertia
// of the game object whose state is running, with the target name and
// thrust value scripts keep for themselves.
//
// Without a project the clock getters answer 0 and the setters do nothing;
// without a scenario list the scenario routines do nothing.
#include "behaviours/physics/inertia.h"
#include "content/tiles/seasons.h"
#include "net/record/recordmanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

namespace control_clock {
namespace {

// What the host keeps for scripts alone: never saved, read by nothing else.
struct TClockHostState {
  bool PlayingImmediately = false;  // only while PlayCurrentScenarioImmediately runs
  std::string Target;
  float Thruster = 0;
};
TClockHostState& HostState() {
  static TClockHostState state;
  return state;
}

// ---------------------------------------------------------------------------
// Game clock

TXDateTimeManager* Clock() {
  TXProject* project = BoundProject();
  return project ? project->DateTimeManager() : nullptr;
}

template <uint16_t (TXDateTimeManager::*Get)() const>
int32_t ClockPart() {
  return Act<int32_t>(Clock(), [](TXDateTimeManager& c) { return int32_t((c.*Get)()); });
}
// Values outside 0..65535 are cut to their low 16 bits, as the clock's
// parts store them; an invalid date then changes nothing.
template <void (TXDateTimeManager::*Set)(uint16_t)>
void SetClockPart(int32_t value) {
  Act<void>(Clock(), [&](TXDateTimeManager& c) { (c.*Set)(uint16_t(value)); });
}

void SetTimeSpeedFactor(float factor) {
  Act<void>(Clock(), [&](TXDateTimeManager& c) {
    if (factor > 0) c.SetSpeedFactor(factor);
  });
}
float TimeSpeedFactor() {
  return Act<float>(Clock(), [](TXDateTimeManager& c) { return c.GetSpeedFactor(); });
}
float CurrentTime() {
  TXProject* project = BoundProject();
  return Act<float>(project, [](TXProject& p) { return float(p.Cadencer().CurrentTime); });
}
// The record time (real seconds scaled by the clock's speed) in seconds at
// normal speed.
float GameTime() {
  TXProject* project = BoundProject();
  TXRecordManager* recorder = project ? RecordManagerOf(*project) : nullptr;
  return Act<float>(recorder, [&](TXRecordManager& r) {
    const TXDateTimeManager* clock = project->DateTimeManager();
    const double normal = clock ? clock->GetNormalSpeedFactor() : DefaultClockSpeedFactor;
    return float(r.RecordTime / normal);
  });
}
void SetClockEnabled(int32_t enabled) {
  Act<void>(Clock(), [&](TXDateTimeManager& c) { c.Enabled = ArgBool(enabled); });
}
bool ClockEnabled() {
  return Act<bool>(Clock(), [](TXDateTimeManager& c) { return c.Enabled; });
}
int32_t SeasonType() {
  return Act<int32_t>(BoundProject(), [](TXProject& p) {
    const TXSeasonSet* set = p.Map().SeasonSet;
    return set ? int32_t(set->DefaultIndex()) : 0;
  });
}

// ---------------------------------------------------------------------------
// Scenarios

TXScenarioList* Scenarios() {
  TXPlayers* players = GetProjectPlayers();
  return players ? &players->ScenarioList() : nullptr;
}
// A playing scenario becomes idle and a recording one stops recording
// before another becomes current.
void EndCurrent(TXScenarioList& list) {
  if (TXScenario* current = list.CurrentScenario()) current->SetScenarioProgressMode(TXScenarioProgressMode::spmNone);
}
void SetCurrentScenarioName(TScriptStringRef name) {
  Act<void>(Scenarios(), [&](TXScenarioList& l) {
    EndCurrent(l);
    l.SetCurrentScenarioName(name.str());
  });
}
void SetCurrentScenarioIndex(int32_t index) {
  Act<void>(Scenarios(), [&](TXScenarioList& l) {
    EndCurrent(l);
    l.SetCurrentScenarioIndex(index);
  });
}
void BeginPlaying() {
  Act<void>(Scenarios(), [](TXScenarioList& l) {
    if (TXScenario* s = l.CurrentScenario()) s->StartPlaying();
  });
}
void EndPlaying() {
  Act<void>(Scenarios(), [](TXScenarioList& l) {
    if (TXScenario* s = l.CurrentScenario()) s->StopPlaying();
  });
}
void PlayImmediately() {
  TClockHostState& host = HostState();
  // The flag is cleared however the actions' states end.
  struct Flag {
    bool& on;
    explicit Flag(bool& f) : on(f) { on = true; }
    ~Flag() { on = false; }
  } flag(host.PlayingImmediately);
  Act<void>(Scenarios(), [](TXScenarioList& l) {
    if (TXScenario* s = l.CurrentScenario()) s->PlayImmediate();
  });
}
bool IsPlayingImmediately() { return HostState().PlayingImmediately; }
void PlayerSwitchTo(int32_t player, TScriptStringRef state) {
  Act<void>(CheckPlayerHandle(player), [&](TXPlayer& p) { p.GlobalStateMachine().SelectStateByName(state.view()); });
}

// ---------------------------------------------------------------------------
// Owner inertia and what scripts keep

// The running state's owner's inertia, attached (Mass 1, damping on, all
// else 0) when it has none; none when the owner is no game object.
TKRTBInertia* OwnerInertia() {
  TXGameObject* owner = MyGameObject();
  return owner ? GetOrCreateInertia(*owner) : nullptr;
}
void SetRotationDamping(float constant, float linear, float quadratic) {
  Act<void>(OwnerInertia(), [&](TKRTBInertia& i) { i.RotationDamping().SetValues(constant, linear, quadratic); });
}
void SetTranslationDamping(float constant, float linear, float quadratic) {
  Act<void>(OwnerInertia(), [&](TKRTBInertia& i) { i.TranslationDamping().SetValues(constant, linear, quadratic); });
}
void SetTurnSpeed(float speed) {
  Act<void>(OwnerInertia(), [&](TKRTBInertia& i) { i.TurnSpeed = speed; });
}
// The host finds no object by name, so these three act on nothing.
void HeadToward(TScriptStringRef, float) {}
float DistanceTo(TScriptStringRef) { return 0.0f; }
bool ObjectExists(TScriptStringRef) { return false; }
void Target(TScriptString* result) {
  ActText(result, &HostState(), [](TClockHostState& h) { return h.Target; });
}
void SetTarget(TScriptStringRef name) { HostState().Target = name.str(); }
float Thruster() { return HostState().Thruster; }
void SetThruster(float value) { HostState().Thruster = value; }

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Clock + 1>({
    Row<&ClockPart<&TXDateTimeManager::GetYear>>(" function GetYear(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetYear>>("procedure SetYear(Year: Integer)"),
    Row<&ClockPart<&TXDateTimeManager::GetMonth>>(" function GetMonth(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetMonth>>("procedure SetMonth(Month: Integer)"),
    Row<&ClockPart<&TXDateTimeManager::GetDay>>(" function GetDay(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetDay>>("procedure SetDay(Day: Integer)"),
    Row<&ClockPart<&TXDateTimeManager::GetHour>>(" function GetHour(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetHour>>("procedure SetHour(Hour: Integer)"),
    Row<&ClockPart<&TXDateTimeManager::GetMinute>>(" function GetMinute(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetMinute>>("procedure SetMinute(Minute: Integer)"),
    Row<&ClockPart<&TXDateTimeManager::GetSecond>>(" function GetSecond(): Integer"),
    Row<&SetClockPart<&TXDateTimeManager::SetSecond>>("procedure SetSecond(Second: Integer)"),
    Row<&SetTimeSpeedFactor>("procedure SetTimeSpeedFactor(Factor: Float)"),
    Row<&TimeSpeedFactor>(" function GetTimeSpeedFactor(): Float"),
    Row<&CurrentTime>(" function GetCurrentTime(): Float"),
    Row<&GameTime>(" function GetGameTime() : Float"),
    Row<&SetClockEnabled>("procedure SetDateTimeManagerEnabled(enabled : Boolean)"),
    Row<&ClockEnabled>(" function GetDateTimeManagerEnabled : Boolean"),
    Row<&SeasonType>(" function GetSeasonType(): Integer"),
    Row<&SetCurrentScenarioName>("procedure SetCurrentScenarioName(const Name: String)"),
    Row<&SetCurrentScenarioIndex>("procedure SetCurrentScenarioIndex(Index: Integer)"),
    Row<&BeginPlaying>("procedure BeginPlayingCurrentScenario()"),
    Row<&EndPlaying>("procedure EndPlayingCurrentScenario()"),
    Row<&PlayImmediately>("procedure PlayCurrentScenarioImmediately()"),
    Row<&IsPlayingImmediately>(" function IsPlayingCurrentScenarioImmediately(): Boolean"),
    Row<&PlayerSwitchTo>("procedure PlayerSwitchToByHandle(PlHandle: Integer; const State: String)",
                         HandleArg(THandleKind::Player)),
    Row<&SetRotationDamping>("procedure SetRotationDamping(constant: Float; linear: Float; quadratic: Float)"),
    Row<&SetTranslationDamping>("procedure SetTranslationDamping(constant: Float; linear: Float; quadratic: Float)"),
    Row<&SetTurnSpeed>("procedure SetTurnSpeed(s: Float)"),
    Row<&HeadToward>("procedure HeadToward(const n: String; a: Float)"),
    Row<&DistanceTo>(" function DistanceTo(const n: String): Float"),
    Row<&ObjectExists>(" function ObjectExists(const n: String): Boolean"),
    Row<&Target>(" function Target(): String"),
    Row<&SetTarget>("procedure SetTarget(const n: String)"),
    Row<&Thruster>(" function Thruster(): Float"),
    Row<&SetThruster>("procedure SetThruster(t: Float)"),
});
static_assert(std::size(kRows) == 36, "the clock, scenario and inertia topic has 36 members");

}  // namespace
}  // namespace control_clock

TApiTable ProjectClockRows() { return control_clock::kRows; }

}  // namespace engine::scriptapi
