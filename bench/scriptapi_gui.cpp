// The GUI family on the sample project's GUI root: a compiled state that
// makes 500 buttons from the sample's button template under a panel, finds
// each again by its name path and clears them, against the root's own C++
// calls doing the same; and one frame step of the root counting down 1,000
// timed states (none due), against the same step with an empty list.
// Targets: the script within 1.5x of the C++ calls and under 5 ms; the
// 1,000 entries add under 50 microseconds to the frame step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/updateable.h"
#include "gui/controls/button.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "sampleproject.h"
#include "script/scripthost.h"
#include "scriptapi/gui/gui.h"

using namespace engine;

namespace {

constexpr int kButtons = 500;

struct Gui {
  bench::TSampleProject sample{"scriptapi_gui", 16};
  TXBaseControl* root = nullptr;
  TKRTBaseGuiControl* panel = nullptr;
  Gui() {
    sample.project->SetMode(TXProjectMode::pmRun);
    root = dynamic_cast<TXBaseControl*>(sample.project->GuiBaseControl());
    root->ClearAll();
    root->ClearDelayedStates(false);
    panel = root->AddNewElementByClassName("bench", "TXGuiLayer", root->TopLayer(), 0);
  }
};

void BM_ScriptButtonsFromTemplate(benchmark::State& state) {
  Gui gui;
  const std::string panel = std::to_string(gui.root->ScriptGuiHandle(gui.panel));
  auto program = DMScriptInstance().CompileProgram(
      "var i, found: Integer; for i := 1 to " + std::to_string(kButtons) +
      " do AddNewElementParent('sample.button', 'b' + IntToStr(i), i, " + panel + "); for i := 1 to " +
      std::to_string(kButtons) +
      " do if GetGUIElementTopIndexByName('bench.b' + IntToStr(i)) <> 0 then found := "
      "found + 1; DestroyGUIChildren(" +
      panel + "); IntRegister7 := found;");
  if (!program) {
    state.SkipWithError("the state does not compile");
    return;
  }
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[7] != kButtons) state.SkipWithError("a button was not found");
  program.reset();
}
BENCHMARK(BM_ScriptButtonsFromTemplate)->Unit(benchmark::kMillisecond);

void BM_DirectButtonsFromTemplate(benchmark::State& state) {
  Gui gui;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (int i = 1; i <= kButtons; ++i)
      gui.root->ScriptGuiHandle(gui.root->AddNewElement("sample.button", "b" + std::to_string(i), gui.panel, i));
    for (int i = 1; i <= kButtons; ++i)
      if (gui.root->ScriptGuiHandle(gui.root->TopLayer()->FindByPath("bench.b" + std::to_string(i))) != 0) ++found;
    for (int i = gui.panel->GetChildCount(); i-- > 0;)
      gui.root->FreeElement(static_cast<TKRTBaseGuiControl*>(gui.panel->GetChild(i)));
  }
  if (found != kButtons) state.SkipWithError("a button was not found");
}
BENCHMARK(BM_DirectButtonsFromTemplate)->Unit(benchmark::kMillisecond);

// One root frame step in game mode with `entries` timed states waiting.
void BM_FrameStepWithTimedStates(benchmark::State& state) {
  Gui gui;
  for (int i = 0; i < state.range(0); ++i) gui.root->AddDelayedState("Never", 1e9f, false);
  TKRTProgressTimes times{0.016, 0.0};
  for (auto _ : state) {
    times.NewTime += times.DeltaTime;
    gui.root->ProgressFrame(times);
  }
}
BENCHMARK(BM_FrameStepWithTimedStates)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
