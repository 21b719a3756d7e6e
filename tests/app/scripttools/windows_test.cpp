// The script tools' windows on the off-screen driver: keys pushed as SDL
// events reach the models through Dear ImGui.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/scripttools/profiler.h"
#include "app/scripttools/scriptconsole.h"
#include "app/scripttools/scriptdebugger.h"
#include "app/scripttools/toolwindow.h"
#include "platform/events.h"
#include "platform/imguihost.h"
#include "platform/window.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::app {
namespace {

// Real tool windows are rendered and fed with synthetic SDL events, and the tests check what
// reaches the models behind them. PushKey and PushText only queue an event for the host's window;
// it takes effect once messages are processed and the window renders, which RenderUntil repeats up
// to a limit. The debugger test renders from inside OnWait instead, because the stopped script
// holds the test's thread there.
void PushKey(platform::TImGuiHost& host, SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = host.Window().SystemId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Only the scancode is filled in; the key symbol stays zero, so the key has to be recognised by
  // its scancode.
  e.key.keysym.scancode = key;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushText(platform::TImGuiHost& host, const char* text) {
  SDL_Event e{};
  e.text.type = SDL_TEXTINPUT;
  e.text.windowID = host.Window().SystemId();
  // SDL's text field is a small fixed array and snprintf cuts longer text off, so a long script
  // needs several events.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Frames of a window until done says so (at most about three seconds).
bool RenderUntil(TToolWindow& window, const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) {
    // Messages go first so that input queued before this pass is there for the frame that follows.
    platform::EventLoop().ProcessMessages();
    window.Render();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The last frame may have met the condition after the loop's own check, so it is asked once
  // more.
  return done();
}

TEST(ScriptToolWindows, TheReportWindowDrawsTheTable) {
  TProfilerManager manager;
  TProfilerItem* item = manager.CreateProfiler("Frame step");
  manager.Start();
  manager.BeginSection(item);
  manager.EndSection(item);
  manager.Stop();
  manager.ShowReport();
  ASSERT_NE(manager.ReportForm(), nullptr);
  EXPECT_TRUE(manager.ReportForm()->Visible());
  EXPECT_TRUE(manager.ReportForm()->Render());
  EXPECT_TRUE(manager.ReportForm()->Render());
}

TEST(ScriptToolWindows, TextTypedInTheConsoleRunsOnF5) {
  // The console text is shared between tests; leftovers would satisfy the wait for non-empty
  // output before F5 had done anything.
  ScriptConsoleText().clear();
  TFormScriptEvaluate console;
  console.Show();
  ASSERT_NE(console.Window(), nullptr);
  TToolWindow& window = *console.Window();
  // Dear ImGui knows a widget only once a frame has submitted it, so one frame is drawn before
  // text is sent.
  window.Render();
  PushText(*window.Host(), "ConsoleWriteln('typed');");
  ASSERT_TRUE(RenderUntil(window, [&] { return console.Editor.Line(0) == "ConsoleWriteln('typed');"; }))
      << console.Editor.Text();
  PushKey(*window.Host(), SDL_SCANCODE_F5, true);
  PushKey(*window.Host(), SDL_SCANCODE_F5, false);
  EXPECT_TRUE(RenderUntil(window, [] { return !ScriptConsoleText().empty(); }));
  // Further frames give a repeated F5 the chance to show up as a second "typed" line.
  for (int i = 0; i < 5; ++i) window.Render();
  EXPECT_EQ(ScriptConsoleText(), "typed\r\n");  // once
  EXPECT_TRUE(window.Visible());
}

TEST(ScriptToolWindows, TheDebuggersKeysStepAndRun) {
  auto debugger = std::make_shared<TFormScriptDebugger>();
  SetScriptDebugger(debugger);
  TXStateMachine machine;
  TXScriptState* state = machine.AddScriptState("Keys",
                                                "var n: Integer;\n"
                                                "n := 1;\n"
                                                "n := n + 1;\n"
                                                "n := n + 2;\n");
  state->SetDebugMode(true);
  state->Breakpoints = {1};
  std::vector<int32_t> stops;
  debugger->OnWait = [&](TFormScriptDebugger& d) {
    // OnWait can be called many times during one stop. Keys are pushed only when the line differs
    // from the last one recorded, so each stop gets one key press while later calls just render.
    if (stops.empty() || stops.back() != d.Watcher->Line) {
      stops.push_back(d.Watcher->Line);
      ASSERT_NE(d.Window(), nullptr);
      ASSERT_NE(d.Window()->Host(), nullptr);
      const SDL_Scancode key = stops.size() == 1 ? SDL_SCANCODE_F10 : SDL_SCANCODE_F5;
      PushKey(*d.Window()->Host(), key, true);
      PushKey(*d.Window()->Host(), key, false);
    }
    ASSERT_LT(d.Window()->Frames(), 400) << "the keys never reached the debugger";
    d.Window()->Render();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  // The stops happen inside this call, so `stops` is complete when it returns.
  machine.ExecuteStateByName("Keys");
  SetScriptDebugger(nullptr);
  EXPECT_EQ(stops, (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace engine::app
