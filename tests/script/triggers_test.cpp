// Triggers running real script states: a text trigger file driven by the
// frame clock, the timing rules of the event types, the binary and node
// forms with damaged streams, triggers changed by their own states, and
// where script-given file names resolve.
#include "script/triggers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "../base/base_fixture.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using test::EngineFolderTest;
using test::ReadWholeFile;
using test::WriteWholeFile;

// ---------------------------------------------------------------------------
// Natives the trigger states call.

TXTriggerManager* g_manager = nullptr;
// What ran, one "trigger:state" entry per run, in order.
std::vector<std::string>& Runs() {
  // Made on first use and shared by the natives and the tests. It outlives each test, so SetUp has
  // to empty it.
  static std::vector<std::string> runs;
  return runs;
}

// Called from script code, hence the C linkage and the script calling convention. The prefix comes
// from the owner of the state that is running, so an entry shows which trigger's machine ran the
// code, not merely which text was run.
extern "C" void ENGINE_SCRIPT_CALL TestNote(TScriptStringRef what) {
  // An owner that is not a trigger, or no owner, gives null here and is noted as a question mark.
  auto* trigger = dynamic_cast<TXTrigger*>(DMScriptInstance().GetCurrentOwner());
  Runs().push_back((trigger ? trigger->TriggerName : std::string("?")) + ":" + what.str());
}
extern "C" void ENGINE_SCRIPT_CALL TestRemoveTrigger(int32_t index) {
  // The index comes unchecked from the script; RemoveTrigger ignores one that is out of range.
  if (g_manager) g_manager->RemoveTrigger(index);
}
extern "C" void ENGINE_SCRIPT_CALL TestClearTriggers() {
  if (g_manager) g_manager->Clear();
}

// Each declaration tells the script how to call the function beside it, so the two must agree: a
// const String arrives as TScriptStringRef, an Integer as int32_t. Change both sides together.
void RegisterTriggerTestNatives(TXDMScript& host) {
  BindNative(host, "procedure Note(const what: String)", &TestNote);
  BindNative(host, "procedure RemoveTrigger(index: Integer)", &TestRemoveTrigger);
  BindNative(host, "procedure ClearTriggers", &TestClearTriggers);
}

// Gives each test a manager wired to a clock, a project mode and the natives above. Tests drive
// time themselves, through a cadencer or by calling ProgressFrame, and then compare what the
// states noted.
class TriggerTest : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    Runs().clear();
    // Has to be in place before a test compiles state code that calls Note and the other natives.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfTriggers, &RegisterTriggerTestNatives);
    // The lambda reads the member at each call, so a test switches the project mode by assigning
    // mode.
    manager.ProjectMode = [this] { return mode; };
    manager.SetDateTimeManager(&clock);
    g_manager = &manager;
  }
  // Takes things down in reverse: natives lose the manager first, then the triggers go together
  // with their state machines, and only then the script instance that ran their code. The binding
  // is withdrawn last, so the next test starts with a fresh instance.
  void TearDown() override {
    g_manager = nullptr;
    manager.Clear();
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfTriggers, nullptr);
    EngineFolderTest::TearDown();
  }
  // The runs noted since the last call.
  std::vector<std::string> TakeRuns() { return std::exchange(Runs(), {}); }

  // Declared before the manager, which is given its address; members are destroyed in reverse
  // order, so the clock outlives its user.
  TXDateTimeManager clock;
  TXTriggerManager manager;
  TXProjectMode mode = TXProjectMode::pmRun;
};

// A trigger file as a designer writes it: one trigger, a periodic event
// every 250 ms of game time and a continuous event that is switched off.
constexpr const char* kTriggerFile = R"(section.begin
   TriggerManager : struct.begin
      [*] : struct.begin
         TriggerName = Patrol
         TriggerDescription = sends the guards round
         Enabled = True
         FreeEventOnEnd = True
         TriggerEvents : struct.begin
            [*] : struct.begin
               Name = Tick
               Period = 250
               EventType = tetPeriodic
               EventMode = temCadencer
               OnEventState = OnTick
               Enabled = True
            struct.end
            [*] : struct.begin
               Name = Always
               EventType = TETCONTINUOUS
               OnEventState = OnTick
               Enabled = False
            struct.end
         struct.end
         StateMachine : struct.begin
            States : struct.begin
               [*] : struct.begin
                  Name = OnTick
                  Code[*] = ;Note('tick');
               struct.end
            struct.end
         struct.end
      struct.end
      Enabled = True
   struct.end
section.end
)";

// Follows one trigger from its text file to the running state. The file holds a periodic event and
// a disabled continuous one, so a run on any unexpected frame would show that the Enabled key or
// the period was misread.
TEST_F(TriggerTest, PeriodicEventOfATextFileFiresOnTheFramesItsPeriodGives) {
  WriteWholeFile(folder / "data/triggers/patrol.txt", kTriggerFile);
  TKRTCadencer cadencer;
  // Manual mode and an external time reference leave both the moment and the time of each frame to
  // the test, which makes the firing frames exact.
  cadencer.SetMode(TKRTCadencerMode::cmManual);
  cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
  cadencer.CurrentTime = 0;
  cadencer.RestartClock();
  manager.SetCadencer(&cadencer);
  EXPECT_EQ(cadencer.Subscribers().size(), 1u);

  // The clock's speed scales the period: at normal speed (factor 1) the
  // accumulator reads 0.5, then exactly 1 (no firing: strictly above),
  // then 1.5 and fires, every third frame; at double speed every second.
  struct Case {
    float speed;
    std::vector<int> frames;
  } cases[] = {
      {200, {3, 6, 9, 12}},
      {400, {2, 4, 6, 8, 10, 12}},
      {100, {5, 10}},
  };
  // Time runs on across the cases, because the cadencer works with the difference between frames;
  // starting again at 0 would give a negative step.
  double t = 0;
  for (const Case& c : cases) {
    // Loading replaces the trigger of the previous case, so the count stays 1 and the accumulator
    // starts from zero.
    manager.LoadFromTextFile(folder / "data/triggers/patrol.txt");
    ASSERT_EQ(manager.GetTriggerCount(), 1);
    ASSERT_TRUE(manager.Enabled);
    // One frame adds 0.125 / 0.25 = 0.5 at speed 200, twice that at 400 and half at 100. There the
    // sums are 0.25, 0.5, 0.75, 1 and 1.25, so frame 5 fires. Firing drops the remainder: had 0.25
    // been kept, the next run would come on frame 9, not 10.
    clock.SetSpeedFactor(c.speed);
    std::vector<int> fired;
    for (int frame = 1; frame <= 12; ++frame) {
      // 0.125 is exact in binary, so the sums reach exactly 1 and the strict comparison is really
      // tested.
      t += 0.125;
      cadencer.CurrentTime = t;
      cadencer.Progress();
      std::vector<std::string> runs = TakeRuns();
      if (!runs.empty()) fired.push_back(frame);
      for (const std::string& r : runs) EXPECT_EQ(r, "Patrol:tick");  // run by the trigger's own machine
    }
    EXPECT_EQ(fired, c.frames) << "speed factor " << c.speed;
  }

  const TXTrigger* patrol = manager.FindTrigger("PATROL");
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->TriggerDescription, "sends the guards round");
  EXPECT_TRUE(patrol->FreeEventOnEnd);
  ASSERT_EQ(patrol->Events->Count(), 2);
  EXPECT_EQ(patrol->Events->GetEvent(0)->GetDisplayName(), "Tick (Periodic ST=0 ET=0 P=250)");
  // The file spells this type in capitals, so type names are matched without regard to case.
  EXPECT_EQ(patrol->Events->GetEvent(1)->EventType, TXTriggerEventType::tetContinuous);
  // This link lets TestNote name the trigger; without it each entry would begin with a question
  // mark.
  EXPECT_EQ(patrol->StateMachine->OwnerObject, patrol);

  // A freed cadencer is forgotten; a freed manager leaves the cadencer.
  {
    TKRTCadencer other;
    manager.SetCadencer(&other);
    // Taking a new cadencer also ends the subscription to the old one.
    EXPECT_TRUE(cadencer.Subscribers().empty());
  }
  EXPECT_EQ(manager.Cadencer(), nullptr);
  {
    TXTriggerManager second;
    second.SetCadencer(&cadencer);
  }
  EXPECT_TRUE(cadencer.Subscribers().empty());
}

// Frames of 0.5 s from t = 0.5 (frame 1) to t = 6 (frame 12).
TEST_F(TriggerTest, EventTypesWindowsModesAndTheProjectMode) {
  // Start and end both belong to the window: 1.5 to 3 covers frames 3 to 6. An end of 0 means no
  // end. The periodic row counts 0.5, 1, 1.5 from frame 4 (t = 2), fires on frame 6 and again on
  // frame 9; the next would be frame 12 at t = 6, past the end of 5. A period of 0 never fires,
  // and neither does a type or mode outside the known values.
  struct Case {
    const char* what;
    TXTriggerEventType type;
    double start, end, period;
    TXTriggerEventMode eventMode;
    TXProjectMode projectMode;
    std::vector<int> frames;
  } cases[] = {
      {"one-shot at 5",
       TXTriggerEventType::tetOneShot,
       5,
       0,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {10}},
      {"one-shot at 0",
       TXTriggerEventType::tetOneShot,
       0,
       0,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {1}},
      {"continuous always",
       TXTriggerEventType::tetContinuous,
       0,
       0,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"continuous 1.5-3",
       TXTriggerEventType::tetContinuous,
       1.5,
       3,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {3, 4, 5, 6}},
      {"periodic 1 s from 2 to 5",
       TXTriggerEventType::tetPeriodic,
       2,
       5,
       1000,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {6, 9}},
      {"periodic without period",
       TXTriggerEventType::tetPeriodic,
       0,
       0,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmRun,
       {}},
      {"other mode", TXTriggerEventType::tetContinuous, 0, 0, 0, TXTriggerEventMode(1), TXProjectMode::pmRun, {}},
      {"other type", TXTriggerEventType(3), 0, 0, 0, TXTriggerEventMode::temCadencer, TXProjectMode::pmRun, {}},
      {"editor",
       TXTriggerEventType::tetContinuous,
       0,
       0,
       0,
       TXTriggerEventMode::temCadencer,
       TXProjectMode::pmEdit,
       {}},
  };
  for (const Case& c : cases) {
    manager.Clear();
    manager.Enabled = true;
    mode = c.projectMode;
    TXTrigger* trigger = manager.AddTrigger();
    trigger->StateMachine->AddScriptState("Run", "Note('run');");
    TXTriggerEvent* e = trigger->Events->AddEvent();
    e->EventType = c.type;
    e->StartTime = c.start;
    e->EndTime = c.end;
    e->Period = c.period;
    e->EventMode = c.eventMode;
    e->OnEventState = "Run";
    e->Enabled = true;
    std::vector<int> fired;
    for (int frame = 1; frame <= 12; ++frame) {
      // The first number is the length of the frame, the second the absolute time that windows are
      // compared with.
      manager.ProgressFrame({0.5, frame * 0.5});
      if (!TakeRuns().empty()) fired.push_back(frame);
    }
    EXPECT_EQ(fired, c.frames) << c.what;
    manager.DoRun();  // every event at once: not for other modes, not in the editor
    // DoRun looks at neither type, window nor earlier firing: the spent one-shot, the event
    // without a period and the one of unknown type each run once more. Only the event mode and the
    // project mode hold it back.
    const bool runs = c.eventMode == TXTriggerEventMode::temCadencer && c.projectMode == TXProjectMode::pmRun;
    EXPECT_EQ(TakeRuns().size(), runs ? 1u : 0u) << c.what;
  }

  // A disabled manager, trigger or event, or an event without a state,
  // runs nothing; an unknown state still counts as fired.
  mode = TXProjectMode::pmRun;
  manager.Clear();
  TXTrigger* trigger = manager.AddTrigger();
  // Default names count from 0 again after Clear.
  EXPECT_EQ(trigger->TriggerName, "Trigger0");
  trigger->StateMachine->AddScriptState("Run", "Note('run');");
  TXTriggerEvent* e = trigger->Events->AddEvent();
  e->EventType = TXTriggerEventType::tetContinuous;
  e->OnEventState = "Run";
  EXPECT_FALSE(e->Enabled);  // events start disabled
  e->Enabled = true;
  manager.Enabled = false;
  manager.ProgressFrame({0.5, 1});
  manager.Enabled = true;
  trigger->Enabled = false;
  manager.ProgressFrame({0.5, 1});
  trigger->Enabled = true;
  e->OnEventState = "";
  manager.ProgressFrame({0.5, 1});
  EXPECT_TRUE(TakeRuns().empty());
  // Each of the three frames above was stopped before the event fired, so the counter has not
  // moved.
  EXPECT_EQ(e->FireCount, 0);
  e->OnEventState = "Missing";
  manager.ProgressFrame({0.5, 1});
  EXPECT_TRUE(TakeRuns().empty());
  // The event counts as fired before its state is looked up; a missing state is reported in the
  // log and raises nothing.
  EXPECT_EQ(e->FireCount, 1);
  EXPECT_NE(LogText().find("TXStateMachine.IndexOfState(Missing)"), std::string::npos);
}

// Trigger names and event names follow different rules: a trigger's name is a plain field that may
// repeat, while an event's name goes through SetName, which can refuse it.
TEST_F(TriggerTest, EventNamesAndLookups) {
  TXTrigger* trigger = manager.AddTrigger();
  manager.AddTrigger()->TriggerName = "trigger0";
  // Both names match without regard to case, and the later trigger wins.
  EXPECT_EQ(manager.FindTrigger("TRIGGER0"), manager.GetTrigger(1));  // searched from the last
  EXPECT_EQ(manager.GetTrigger(2), nullptr);
  EXPECT_EQ(manager.GetTrigger(-1), nullptr);
  manager.RemoveTrigger(5);
  EXPECT_EQ(manager.GetTriggerCount(), 2);

  TXTriggerEvent* a = trigger->Events->AddEvent();
  TXTriggerEvent* b = trigger->Events->AddEvent();
  EXPECT_EQ(a->Name(), "Event0");
  EXPECT_EQ(b->Name(), "Event1");
  // The rows build on each other: b starts as Event1, and each row's last column is the name the
  // next one starts from. SetName compares with case, so EVENT0 is accepted beside Event0.
  struct Case {
    const char* name;
    bool taken;
    const char* after;
  } cases[] = {
      {"Event0", false, "Event1"},                              // another event's name
      {"Event1", false, "Event1"},                              // its own name
      {"", false, "Event1"},       {"EVENT0", true, "EVENT0"},  // differs in case only
      {"Fire", true, "Fire"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b->SetName(c.name), c.taken) << c.name;
    EXPECT_EQ(b->Name(), c.after) << c.name;
  }
  // Unlike triggers, events are searched from the first, and without regard to case. At this point
  // b is already called Fire.
  EXPECT_EQ(trigger->Events->FindEvent("event0"), a);  // the first match
  EXPECT_EQ(trigger->Events->FindEvent("FIRE"), b);
  EXPECT_EQ(trigger->Events->GetEvent(2), nullptr);

  a->StartTime = 5;
  // Only the times that matter to the type are shown: a one-shot has just its start, a continuous
  // event adds the end, a periodic one the period as well.
  EXPECT_EQ(a->GetDisplayName(), "Event0 (OneShot ST=5)");
  a->EventType = TXTriggerEventType::tetContinuous;
  a->EndTime = 7.5;
  EXPECT_EQ(a->GetDisplayName(), "Event0 (Continuous ST=5 ET=7.5)");
  a->EventMode = TXTriggerEventMode(2);
  // An event mode other than temCadencer has no display text.
  EXPECT_EQ(a->GetDisplayName(), "");
}

// Two triggers with several events of every kind and machines holding
// real script text.
void Populate(TXTriggerManager& manager) {
  // Values are chosen away from the defaults, so that a field lost on the way to a stream or node
  // shows up: a current state that is not the first, a stored machine value, flags that differ
  // between the events.
  TXTrigger* t0 = manager.AddTrigger();
  t0->TriggerDescription = "first";
  t0->FreeEventOnEnd = true;
  t0->StateMachine->AddScriptState("Open", "Note('open');");
  t0->StateMachine->AddScriptState("Close", "Note('close');");
  t0->StateMachine->SelectStateByName("Close");
  t0->StateMachine->SetValueByName("Gate", "north");
  const TXTriggerEventType types[] = {TXTriggerEventType::tetOneShot, TXTriggerEventType::tetContinuous,
                                      TXTriggerEventType::tetPeriodic};
  for (int i = 0; i < 3; ++i) {
    TXTriggerEvent* e = t0->Events->AddEvent();
    e->SetName("E" + std::to_string(i));
    e->StartTime = 0.1 * i;
    e->EndTime = 100.25 + i;
    // A third of 1000 has no exact binary form, so a form that stores singles gives back a
    // different number than one that stores doubles.
    e->Period = 1000.0 / 3;
    e->EventType = types[i];
    // The middle event gets Open and is disabled; the other two call Close.
    e->OnEventState = i % 2 ? "Open" : "Close";
    e->Enabled = i != 1;
  }
  // A trigger without events or states, so that empty lists are written and read too.
  TXTrigger* t1 = manager.AddTrigger();
  t1->TriggerName = "Second";
  t1->Enabled = false;
}

TEST_F(TriggerTest, BinaryFormRoundTripsAndDamagedStreamsKeepTheTriggers) {
  Populate(manager);
  TMemoryStream first;
  manager.WriteToStream(first);

  TXTriggerManager back;
  // Reading must replace this trigger, not add to it.
  back.AddTrigger()->TriggerName = "Old";
  first.SetPosition(0);
  back.ReadFromStream(first);
  // The reader stops exactly at the end, so data following the triggers in a longer stream would
  // stay readable.
  EXPECT_EQ(first.Position(), first.Size());
  ASSERT_EQ(back.GetTriggerCount(), 2);
  const TXTrigger* t0 = back.GetTrigger(0);
  EXPECT_EQ(t0->TriggerName, "Trigger0");
  EXPECT_EQ(t0->TriggerDescription, "first");
  EXPECT_TRUE(t0->FreeEventOnEnd);
  EXPECT_FALSE(back.GetTrigger(1)->Enabled);
  ASSERT_EQ(t0->Events->Count(), 3);
  const TXTriggerEvent* e1 = t0->Events->GetEvent(1);
  EXPECT_EQ(e1->Name(), "E1");
  EXPECT_EQ(e1->StartTime, 0.1);  // full double precision
  EXPECT_EQ(e1->Period, 1000.0 / 3);
  EXPECT_EQ(e1->EventType, TXTriggerEventType::tetContinuous);
  EXPECT_FALSE(e1->Enabled);
  EXPECT_EQ(t0->StateMachine->GetCurrentStateName(), "Close");
  EXPECT_EQ(t0->StateMachine->GetValueByName("Gate"), "north");
  EXPECT_EQ(t0->StateMachine->OwnerObject, t0);
  TMemoryStream second;
  back.WriteToStream(second);
  // Must stop the test on a mismatch, because the comparison below reads first.Size() bytes from
  // both buffers.
  ASSERT_EQ(second.Size(), first.Size());
  EXPECT_EQ(std::memcmp(first.Memory(), second.Memory(), size_t(first.Size())), 0);

  // The states read back run in the trigger's machine.
  back.Enabled = true;
  // Only the fixture's manager was given a project mode; this one needs its own before it runs
  // anything.
  back.ProjectMode = [] { return TXProjectMode::pmRun; };
  // One run is expected: E0 is a one-shot due at 0, E1 is disabled, E2 has gathered at most 0.1 of
  // its 0.333 s, and the second trigger is disabled.
  back.ProgressFrame({0.1, 0.5});
  EXPECT_EQ(TakeRuns(), (std::vector<std::string>{"Trigger0:close"}));

  // Damaged streams raise and keep what the manager holds: counts that the
  // bytes left cannot hold, and the stream cut anywhere.
  const auto damaged = [&](TMemoryStream& bad, const std::string& what) {
    // The stream was just written and stands at its end, so it has to be rewound before reading.
    bad.SetPosition(0);
    // A new manager for each stream, so damage from one case cannot hide in the next. The trigger
    // it holds must survive, which means the reader may change the manager only after the whole
    // stream has been read.
    TXTriggerManager keep;
    keep.AddTrigger()->TriggerName = "Old";
    EXPECT_THROW(keep.ReadFromStream(bad), EReadError) << what;
    ASSERT_EQ(keep.GetTriggerCount(), 1) << what;
    EXPECT_EQ(keep.GetTrigger(0)->TriggerName, "Old") << what;
  };
  // Strings are stored as a 4-byte length and their characters: Trigger0 takes 4 + 8, first takes
  // 4 + 5. The sum is 27 and holds only for the first trigger made by Populate, so new text there
  // means a new offset here.
  const int64_t eventCountAt = 4 + 4 + 8 + 4 + 5 + 2;  // trigger count, name, description, two bytes
  struct Case {
    const char* what;
    int64_t at;
    int32_t value;
  } cases[] = {
      {"negative trigger count", 0, -1},          {"trigger count past the bytes", 0, 0x7FFFFFFF},
      {"trigger count one too many", 0, 3},       {"event count past the bytes", eventCountAt, 0x7FFFFFFF},
      {"negative event count", eventCountAt, -5},
  };
  for (const Case& c : cases) {
    TMemoryStream bad;
    bad.WriteBuffer(first.Memory(), first.Size());
    // Overwrites four bytes in a full copy, so the count is the sole damage and the length stays
    // right.
    bad.SetPosition(c.at);
    bad.WriteValue<int32_t>(c.value);
    damaged(bad, c.what);
  }
  // Tries each proper prefix, the empty stream included. The full length is left out, since that
  // one reads correctly.
  for (int64_t cut = 0; cut < first.Size(); ++cut) {
    TMemoryStream bad;
    bad.WriteBuffer(first.Memory(), cut);
    damaged(bad, "cut at " + std::to_string(cut));
  }
}

// Covers the named form used by text files. Here keys may be missing or unknown, and defaults take
// their place where the binary form would raise.
TEST_F(TriggerTest, NodeFormAndTextFileRoundTrip) {
  Populate(manager);
  manager.Enabled = true;
  TKRTParserStruct node;
  manager.ToParser(&node);
  manager.ToParser(&node);  // writing again replaces, never doubles
  TXTriggerManager back;
  back.FromParser(&node);
  EXPECT_EQ(back.GetTriggerCount(), 2);
  EXPECT_TRUE(back.Enabled);
  const TXTrigger* t0 = back.GetTrigger(0);
  ASSERT_EQ(t0->Events->Count(), 3);
  EXPECT_EQ(t0->Events->GetEvent(2)->Name(), "E2");
  const double period = t0->Events->GetEvent(2)->Period;  // a single in this form
  // Must differ, which proves that the value passed through a single; the line below checks that
  // nothing more than that was lost.
  EXPECT_NE(period, 1000.0 / 3);
  EXPECT_FLOAT_EQ(float(period), float(1000.0 / 3));
  EXPECT_EQ(t0->Events->GetEvent(2)->EventType, TXTriggerEventType::tetPeriodic);
  EXPECT_EQ(t0->StateMachine->GetStateCount(), 2);
  EXPECT_EQ(t0->StateMachine->GetCurrentStateName(), "Close");
  EXPECT_EQ(t0->StateMachine->OwnerObject, t0);
  EXPECT_EQ(back.GetTrigger(1)->TriggerName, "Second");
  EXPECT_FALSE(back.GetTrigger(1)->Enabled);

  // The text file holds the same; a node without "TriggerManager" empties
  // and disables.
  manager.SaveToTextFile(folder / "out/triggers.txt");
  TXTriggerManager fromFile;
  fromFile.LoadFromTextFile(folder / "out/triggers.txt");
  EXPECT_EQ(fromFile.GetTriggerCount(), 2);
  EXPECT_TRUE(fromFile.Enabled);
  // A file that is not there leaves the manager as it was, while the empty node further down
  // clears it.
  fromFile.LoadFromTextFile(folder / "out/missing.txt");
  EXPECT_EQ(fromFile.GetTriggerCount(), 2);
  TKRTParserStruct empty;
  fromFile.FromParser(&empty);
  EXPECT_EQ(fromFile.GetTriggerCount(), 0);
  EXPECT_FALSE(fromFile.Enabled);

  // Missing keys: no name, disabled, default event names; an event name
  // that clashes keeps its default.
  TKRTParserStruct sparse;
  // Each step on the path is created if absent, and each "*" appends a new item, so the three
  // calls below make three events.
  TKRTParserStruct* events = sparse.ForcePath("TriggerManager")->ForcePath("*")->ForcePath("TriggerEvents");
  events->ForcePath("*")->WriteString("Name", "Same");
  events->ForcePath("*")->WriteString("Name", "Same");
  events->ForcePath("*")->WriteString("EventType", "tetNever");
  fromFile.FromParser(&sparse);
  ASSERT_EQ(fromFile.GetTriggerCount(), 1);
  const TXTrigger* t = fromFile.GetTrigger(0);
  EXPECT_EQ(t->TriggerName, "");
  EXPECT_FALSE(t->Enabled);
  EXPECT_FALSE(fromFile.Enabled);
  ASSERT_EQ(t->Events->Count(), 3);
  EXPECT_EQ(t->Events->GetEvent(0)->Name(), "Same");
  // The name was already taken by the first event; SetName refused it and the event kept the name
  // given by its position.
  EXPECT_EQ(t->Events->GetEvent(1)->Name(), "Event1");
  // An unknown type name falls back to one-shot.
  EXPECT_EQ(t->Events->GetEvent(2)->EventType, TXTriggerEventType::tetOneShot);
  EXPECT_FALSE(t->Events->GetEvent(2)->Enabled);
}

// States that remove triggers, their own included, or clear the manager
// while the frame runs them: the rest of the frame goes on safely and the
// running state's trigger lives until the frame ends.
TEST_F(TriggerTest, StatesMayRemoveTriggersWhileTheyRun) {
  // Triggers run from the last to the first, so 2 has noted itself before the code of 1 changes
  // the list. Removing 1 from within lets its code finish under its own name and 0 still follows;
  // removing 0 or clearing the list means 0 never runs. What is left is 3 - 1 = 2, or 0 after
  // clearing.
  struct Case {
    const char* code;  // of trigger 1; triggers 0 and 2 note themselves
    std::vector<std::string> runs;
    int left;
  } cases[] = {
      {"Note('before'); RemoveTrigger(1); Note('after');",
       {"Trigger2:t", "Trigger1:before", "Trigger1:after", "Trigger0:t"},
       2},
      {"RemoveTrigger(0); Note('x');", {"Trigger2:t", "Trigger1:x"}, 2},
      {"ClearTriggers; Note('alone');", {"Trigger2:t", "Trigger1:alone"}, 0},
  };
  for (const Case& c : cases) {
    manager.Clear();
    manager.Enabled = true;
    for (int i = 0; i < 3; ++i) {
      TXTrigger* t = manager.AddTrigger();
      // Only the middle trigger gets the code under test, so there is one neighbour that ran
      // before it and one still to come.
      t->StateMachine->AddScriptState("Go", i == 1 ? c.code : "Note('t');");
      TXTriggerEvent* e = t->Events->AddEvent();
      e->EventType = TXTriggerEventType::tetContinuous;
      e->OnEventState = "Go";
      e->Enabled = true;
    }
    manager.ProgressFrame({0.1, 1});
    EXPECT_EQ(TakeRuns(), c.runs) << c.code;
    EXPECT_EQ(manager.GetTriggerCount(), c.left) << c.code;
  }
}

// Names given by scripts may lead only into the save folder; a refused name comes back as an empty
// string. The save folder is moved below the test's own folder first, so nothing is written to the
// user's documents.
TEST_F(TriggerTest, ScriptFileNamesResolveInsideTheSaveFolder) {
  setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
  // The folder is cached, so the changed variable takes effect only after this reset.
  ResetSaveDirectoryCache();
  const std::string save = platform::SlashPath(GetSaveDirectory());
  // Stops here if the move did not work, before anything is saved.
  ASSERT_EQ(save.rfind(folder / "docs", 0), 0u);
  // Backslashes become slashes, and an absolute name is accepted when it lies below the save
  // folder. In the row with two parent steps the first only cancels triggers and the second leaves
  // the folder, so the path has to be judged as a whole.
  struct Case {
    std::string name;
    std::string resolved;
  } cases[] = {
      {"triggers\\level1.bin", save + "triggers/level1.bin"},
      {"Level2.txt", save + "Level2.txt"},
      {save + "own\\x.bin", save + "own/x.bin"},
      {"..\\outside.bin", ""},
      {"triggers\\..\\..\\outside.bin", ""},
      {"/tmp/outside.bin", ""},
      {"C:\\outside.bin", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptTriggerSaveName(c.name), c.resolved) << c.name;

  Populate(manager);
  manager.SaveToBinFile(ScriptTriggerSaveName("triggers\\level1.bin"));
  // The file was just saved, so loading finds it in the save folder and gives its full path.
  const std::string load = ScriptTriggerLoadName("triggers\\level1.bin");
  EXPECT_EQ(load, save + "triggers/level1.bin");
  TXTriggerManager back;
  back.LoadFromBinFile(load);
  EXPECT_EQ(back.GetTriggerCount(), 2);
  back.LoadFromBinFile(ScriptTriggerLoadName("triggers\\missing.bin"));  // nothing changes
  EXPECT_EQ(back.GetTriggerCount(), 2);
  // Not in the save folder: the data tree's file of that name.
  EXPECT_EQ(ScriptTriggerLoadName("data\\triggers\\start.txt"), "data\\triggers\\start.txt");
  // Falling back to the data tree does not open a way upwards: parent steps are refused for
  // loading as well.
  EXPECT_EQ(ScriptTriggerLoadName("..\\x.txt"), "");

  // Variable and cache belong to the whole process, so both are put back for the tests that
  // follow.
  unsetenv("XDG_DOCUMENTS_DIR");
  ResetSaveDirectoryCache();
}

}  // namespace
}  // namespace engine
