// The debugger on debug-compiled states that a frame clock's step runs:
// where Step Over, Step Into, Run, breakpoints and closing the window stop
// next; the caption; watches, stack variables and their changes; and what
// a stop holds (the main window's input, the frame clock, the run time).
#include "app/scripttools/scriptdebugger.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../base/base_fixture.h"
#include "platform/window.h"
#include "scene/tree/cadencer.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::app {
namespace {

// Lines from 0, as the debugger counts them.
constexpr const char* kProbe =
    "var i, total: Integer;\n"       // 0
    "procedure Bump(n: Integer);\n"  // 1
    "begin\n"                        // 2
    "  total := total + n;\n"        // 3
    "  ConsoleWriteln('bump');\n"    // 4
    "end;\n"                         // 5
    "i := 3;\n"                      // 6
    "Bump(i);\n"                     // 7
    "total := total + 1;\n"          // 8
    "ConsoleWriteln('done');\n";     // 9

// A frame clock whose step runs the machine's current state.
class TStateStep : public TKRTCadenceAbleComponent {
 public:
  TXStateMachine* machine = nullptr;
  int steps = 0;
  void ProgressFrame(const TKRTProgressTimes&) override {
    ++steps;
    machine->ExecuteCurrentState();
  }
};

class ScriptDebugger : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScriptDebugger(debugger);
    state = machine.AddScriptState("Probe", kProbe);
    state->SetDebugMode(true);
    machine.SelectStateByName("Probe");
    step.machine = &machine;
    cadencer.SetMode(TKRTCadencerMode::cmManual);
    cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
    cadencer.RestartClock();
    cadencer.AddSubscriber(&step);
    ScriptConsoleText().clear();
  }
  void TearDown() override {
    cadencer.RemoveSubscriber(&step);
    SetScriptDebugger(nullptr);
  }
  // One frame of the clock.
  void Frame() {
    cadencer.CurrentTime += 0.05;
    cadencer.Progress();
  }
  // Runs a frame; at every stop records the line and does what the next
  // action says (the last one repeats).
  std::vector<int32_t> RunWith(std::vector<std::function<void(TFormScriptDebugger&)>> actions) {
    std::vector<int32_t> stops;
    size_t next = 0;
    debugger->OnWait = [&](TFormScriptDebugger& d) {
      stops.push_back(d.Watcher->Line);
      ASSERT_LT(stops.size(), 20u) << "the debugger keeps stopping";
      actions[std::min(next++, actions.size() - 1)](d);
    };
    Frame();
    debugger->OnWait = nullptr;
    return stops;
  }

  std::shared_ptr<TFormScriptDebugger> debugger = std::make_shared<TFormScriptDebugger>();
  TXStateMachine machine;
  TXScriptState* state = nullptr;
  TStateStep step;
  TKRTCadencer cadencer;
};

auto StepOver = [](TFormScriptDebugger& d) { d.ActionDebugStepOver(); };
auto StepInto = [](TFormScriptDebugger& d) { d.ActionDebugStepInto(); };
auto RunOn = [](TFormScriptDebugger& d) { d.ActionDebugRun(); };
auto CloseWindow = [](TFormScriptDebugger& d) { d.FormClose(); };

TEST_F(ScriptDebugger, WithoutABreakpointADebugCompiledStateRunsThrough) {
  EXPECT_TRUE(RunWith({RunOn}).empty());
  EXPECT_EQ(ScriptConsoleText(), "bump\r\ndone\r\n");
  EXPECT_EQ(debugger->Depth, 0);
}

TEST_F(ScriptDebugger, WhereEachRunControlStopsNext) {
  struct Case {
    const char* what;
    std::vector<int32_t> breakpoints;
    std::vector<std::function<void(TFormScriptDebugger&)>> actions;
    std::vector<int32_t> stops;
  } cases[] = {
      // Step Over on the call does not stop inside Bump.
      {"step over a call", {7}, {StepOver, RunOn}, {7, 8}},
      // Step Over chosen in Bump's last line stops at the caller's next step.
      {"step over out of a routine", {4}, {StepOver, RunOn}, {4, 8}},
      {"step into a call", {7}, {StepInto, StepInto, RunOn}, {7, 3, 4}},
      {"step over from line to line", {6}, {StepOver, StepOver, StepOver, RunOn}, {6, 7, 8, 9}},
      // Closed while stopped: only breakpoints stop it.
      {"closed window", {6, 9}, {CloseWindow}, {6, 9}},
      {"run", {3, 8}, {RunOn}, {3, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state->Breakpoints = c.breakpoints;
    ScriptConsoleText().clear();
    EXPECT_EQ(RunWith(c.actions), c.stops);
    EXPECT_EQ(ScriptConsoleText(), "bump\r\ndone\r\n");
    EXPECT_EQ(debugger->Depth, 0);
    EXPECT_FALSE(debugger->Stopped());
  }
}

TEST_F(ScriptDebugger, ABreakpointAddedWhileRunningStopsThereNextAndTheGutterTogglesIt) {
  state->Breakpoints = {6};
  EXPECT_EQ(RunWith({[](TFormScriptDebugger& d) {
                       d.GutterClick(9);
                       d.GutterClick(8);
                       d.GutterClick(8);  // off again
                       d.ActionDebugRun();
                     },
                     RunOn}),
            (std::vector<int32_t>{6, 9}));
  EXPECT_EQ(state->Breakpoints, (std::vector<int32_t>{6, 9}));
  EXPECT_EQ(RunWith({[](TFormScriptDebugger& d) {
              d.DeleteAllBreakpoints();
              d.ActionDebugRun();
            }}),
            (std::vector<int32_t>{6}));
  EXPECT_TRUE(state->Breakpoints.empty());
}

TEST_F(ScriptDebugger, TheCaptionNamesTheStateAndTheRoutine) {
  state->Breakpoints = {3, 8};
  std::vector<std::string> captions;
  RunWith({[&](TFormScriptDebugger& d) {
    captions.push_back(d.Caption());
    EXPECT_EQ(d.Tag, d.Watcher->Line);
    EXPECT_TRUE(d.DebuggerEnabledShown());
    d.ActionDebugRun();
  }});
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], "Script Debuger: State = Probe  Prog = Bump");
  EXPECT_EQ(captions[1].rfind("Script Debuger: State = Probe  Prog = ", 0), 0u) << captions[1];
}

TEST_F(ScriptDebugger, WatchesShowVariablesOtherSymbolsAndUnknownNamesAndMarkChanges) {
  state->Breakpoints = {7};
  std::vector<std::vector<std::string>> seen;
  std::vector<std::vector<bool>> changed;
  auto record = [&](TFormScriptDebugger& d) {
    std::vector<std::string> texts;
    std::vector<bool> marks;
    for (const TWatchEntry& e : d.WatchList) texts.push_back(e.Text), marks.push_back(e.Changed);
    seen.push_back(texts);
    changed.push_back(marks);
  };
  RunWith({[&](TFormScriptDebugger& d) {
             for (const char* name : {"I", "total", "Nothing", "Bump", "total"}) d.AddWatch(name);
             record(d);
             d.ActionDebugStepOver();
           },
           [&](TFormScriptDebugger& d) {
             record(d);
             d.ActionDebugRun();
           }});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0],
            (std::vector<std::string>{"i: i = 3", "i: total = 0", "Nothing = <nil>", "*: procedure Bump(n: Integer)"}));
  EXPECT_EQ(seen[1][1], "i: total = 3");
  EXPECT_EQ(changed[1], (std::vector<bool>{false, true, false, false}));
}

TEST_F(ScriptDebugger, WatchesAreEditedThroughTheWatcher) {
  test::ScriptedMessages messages;
  messages.textAnswers = {"41", "forty"};
  state->Breakpoints = {8};
  std::vector<std::string> after;
  RunWith({[&](TFormScriptDebugger& d) {
    d.AddWatch("total");
    d.WatchIndex = 0;
    d.ActionEditWatch();
    after.push_back(d.WatchList[0].Text);
    d.ActionEditWatch();  // not a number
    d.ActionDebugRun();
  }});
  EXPECT_EQ(after, (std::vector<std::string>{"i: total = 41"}));
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_EQ(messages.asked[0].Text, "Can't set value");
}

TEST_F(ScriptDebugger, StackVariablesAreListedAddedEditedAndDeleted) {
  test::ScriptedMessages messages;
  messages.textAnswers = {"= 5", "Count = 7", "Fresh =  new ", "12"};
  machine.SetValueByName("Count", "3");
  machine.SetValueByName("Name", "Aldric");
  state->Breakpoints = {6};
  std::vector<std::vector<std::string>> lists;
  auto texts = [](TFormScriptDebugger& d) {
    std::vector<std::string> t;
    for (const TStackEntry& e : d.StackList) t.push_back(e.Text + (e.Changed ? " *" : ""));
    return t;
  };
  RunWith({[&](TFormScriptDebugger& d) {
    lists.push_back(texts(d));
    d.ActionAddStackVariable();  // "= 5"
    d.ActionAddStackVariable();  // sets Count
    d.ActionAddStackVariable();  // appends Fresh
    lists.push_back(texts(d));
    d.StackIndex = 1;
    d.ListBoxStackDblClick();  // Name := 12
    d.StackIndex = 0;
    d.ActionDeleteStackVariable();
    lists.push_back(texts(d));
    d.ActionDebugRun();
  }});
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_EQ(messages.asked[0].Text, "Invalid format");
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"0: Count = 3 *", "1: Name = Aldric *"}));
  // Marks compare with the list before the last change.
  EXPECT_EQ(lists[1], (std::vector<std::string>{"0: Count = 7", "1: Name = Aldric", "2: Fresh = new *"}));
  EXPECT_EQ(lists[2], (std::vector<std::string>{"0: Name = 12 *", "1: Fresh = new *"}));
}

TEST_F(ScriptDebugger, HintsShowAValueOrADescription) {
  state->Breakpoints = {8};
  RunWith({[&](TFormScriptDebugger& d) {
    int32_t lines = 0;
    EXPECT_EQ(d.HintFor("total", lines), "3\ntotal: Integer");
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(d.HintFor("Bump", lines), "procedure Bump(n: Integer)");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(d.HintFor("nowhere", lines), "");
    d.ActionDebugRun();
  }});
}

// While stopped the main window takes no input and the frame clock stands:
// a tick asked for inside the stop runs no frame (so no state runs inside
// the stopped one), and the stop's wait counts against no run time limit.
TEST_F(ScriptDebugger, AStopHoldsTheMainWindowsInputTheFrameClockAndTheRunTime) {
  platform::TWindowOptions options;
  options.MainWindow = true;
  options.OpenGL = false;
  options.Caption = "main";
  platform::TPlatformWindow main(options);
  int keys = 0;
  main.OnKeyDown = [&](uint16_t&, platform::TShiftState) { ++keys; };
  auto pushKey = [&] {
    SDL_Event e{};
    e.key.type = SDL_KEYDOWN;
    e.key.windowID = main.SystemId();
    e.key.keysym.scancode = SDL_SCANCODE_A;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  const double limit = DMScriptInstance().StateRunTimeLimit;
  DMScriptInstance().StateRunTimeLimit = 0.2;
  state->Breakpoints = {6};
  bool enabledWhileStopped = true;
  int stepsWhileStopped = -1;
  RunWith({[&](TFormScriptDebugger& d) {
    enabledWhileStopped = main.Enabled();
    pushKey();
    const int before = step.steps;
    Frame();  // a nested tick
    stepsWhileStopped = step.steps - before;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the run time limit
    platform::EventLoop().ProcessMessages();
    d.ActionDebugRun();
  }});
  DMScriptInstance().StateRunTimeLimit = limit;
  EXPECT_FALSE(enabledWhileStopped);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(stepsWhileStopped, 0);
  EXPECT_EQ(ScriptConsoleText(), "bump\r\ndone\r\n");  // not stopped as running too long
  EXPECT_TRUE(main.Enabled());
  pushKey();
  platform::EventLoop().ProcessMessages();
  EXPECT_EQ(keys, 1);
}

}  // namespace
}  // namespace engine::app
