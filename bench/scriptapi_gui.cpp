// The GUI family on the sample project's GUI root: a compiled state that
// makes 500 buttons from the sample's button template under a panel, finds
// each again by its name path and clears them, against the root's own C++
// calls doing the same; and one frame step of the root counting down 1,000
// timed states (none due), against the same step with an empty list; and a
// state that moves 2,000 elements, recomputes their places and reads the
// root's box, against the same calls of the controls in C++.
// Targets: the buttons' script within 1.5x of the C++ calls and under 5 ms;
// the 1,000 entries add under 50 microseconds to the frame step; the moving
// state within 1.3x of the C++ calls and under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/updateable.h"
#include "gui/controls/button.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "sampleproject.h"
#include "scene/guicontrols.h"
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

constexpr int kMoved = 2000;

// kMoved plain controls under a plain panel (no scroll bars among the
// children), each with its script handle taken once.
struct MovingGui : Gui {
  TKRTBaseGuiControl* box = nullptr;
  MovingGui() {
    box = root->AddNewElementByClassName("moving", "TKRTDummyGuiControl", root->TopLayer(), 0);
    for (int i = 0; i < kMoved; ++i) {
      TKRTBaseGuiControl* c = root->AddNewElementByClassName("m", "TKRTDummyGuiControl", box, i);
      c->Width = c->Height = 4;
      c->HAlign = TKRTHAlign::halParentLeft;
      c->VAlign = TKRTVAlign::valParentTop;
      root->ScriptGuiHandle(c);
    }
  }
};

// Each frame: every element moved to its cell of a 50-wide grid shifted by
// the frame's number, the panel's subtree recomputed, the root's box read.
void BM_ScriptMovesElements(benchmark::State& state) {
  MovingGui gui;
  const std::string box = std::to_string(gui.root->ScriptGuiHandle(gui.box));
  auto program = DMScriptInstance().CompileProgram(
      "var i, x, y, w, h: Integer; IntRegister6 := IntRegister6 + 1; for i := 0 to " + std::to_string(kMoved - 1) +
      " do SetGUIElementPosition(GetGUIElementChildrenByIndex(" + box +
      ", i), (i mod 50) * 5 + IntRegister6 mod 7, (i div 50) * 5); GUIInvalidateChildrenPositions(" + box +
      "); GetGUIElementBoundingBox(-4, x, y, w, h); IntRegister7 := w;");
  if (!program) {
    state.SkipWithError("the state does not compile");
    return;
  }
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[7] < 49 * 5 + 4) state.SkipWithError("the box does not cover the grid");
  program.reset();
}
BENCHMARK(BM_ScriptMovesElements)->Unit(benchmark::kMicrosecond);

void BM_DirectMovesElements(benchmark::State& state) {
  MovingGui gui;
  int frame = 0;
  TRect box;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kMoved; ++i) {
      auto* c = static_cast<TKRTBaseGuiControl*>(gui.box->GetChild(i));
      c->PositionX = (i % 50) * 5 + frame % 7;
      c->PositionY = (i / 50) * 5;
    }
    gui.box->UpdateLayout();
    gui.root->GetBoundsRect(box);
    benchmark::DoNotOptimize(box);
  }
  if (box.Right - box.Left < 49 * 5 + 4) state.SkipWithError("the box does not cover the grid");
}
BENCHMARK(BM_DirectMovesElements)->Unit(benchmark::kMicrosecond);

}  // namespace
