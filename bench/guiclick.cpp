// One click on a button through the GUI root (press, release and click
// dispatched through three nested layers among 500 controls, the
// registers set and the root's state chosen for each event) into an empty
// script state, against running that empty state three times directly
// through its machine. The root's part is the difference.
// Target: the root's part under 20 microseconds a click.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/controls/button.h"
#include "gui/guiclasses.h"
#include "gui/root/basecontrol.h"
#include "scene/gui/guistate.h"
#include "scene/tree/scene.h"
#include "script/statemachine.h"

namespace {

using namespace engine;

// A grid of 40 x 20 buttons anchored to the parent.
TXButton* AddClickButton(TXBaseControl& root, TKRTBaseSceneObject* parent, int i) {
  auto* button = dynamic_cast<TXButton*>(root.AddNewElementByClassName("b" + std::to_string(i), "TXButton", parent, i));
  button->HAlign = TKRTHAlign::halParentLeft;
  button->VAlign = TKRTVAlign::valParentTop;
  button->PositionX = i % 16 * 42;
  button->PositionY = i / 16 % 24 * 22;
  button->SetLogicWidth(40);
  button->SetLogicHeight(20);
  button->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  return button;
}

void RootClick(benchmark::State& state) {
  RegisterGuiClasses();
  TKRTScene scene;
  auto* root = scene.ObjectRoot().CreateChild<TXBaseControl>();
  root->SetGuiRoot(root);
  root->ResizeLayers(800, 600);
  root->StateMachine().AddScriptState("Empty", "");
  root->StateOnPressGUI = root->StateOnUnPressGUI = root->StateOnClickGUI = "Empty";
  // The top layer holds a layer that holds a layer, with the 499 other
  // buttons spread over the three; the clicked button is the innermost
  // layer's first child, which the dispatch (last child first) asks last.
  TKRTBaseSceneObject* parents[3] = {root->TopLayer(), nullptr, nullptr};
  for (int level = 1; level < 3; ++level) {
    TKRTBaseGuiControl* layer =
        root->AddNewElementByClassName("layer" + std::to_string(level), "TXGuiLayer", parents[level - 1], 0);
    layer->HAlign = TKRTHAlign::halParentLeft;
    layer->VAlign = TKRTVAlign::valParentTop;
    layer->SetLogicWidth(800);
    layer->SetLogicHeight(600);
    parents[level] = layer;
  }
  TXButton* target = AddClickButton(*root, parents[2], 499);
  target->PositionX = 700;
  target->PositionY = 560;
  for (int i = 0; i < 499; ++i) AddClickButton(*root, parents[i % 3], i);
  root->UpdateLayout();
  const int32_t x = target->ScreenRect.Left + 5, y = target->ScreenRect.Top + 5;
  root->MouseDown(root, platform::TMouseButton::mbLeft, platform::ssLeft, x, y);
  root->MouseUp(root, platform::TMouseButton::mbLeft, 0, x, y);
  if (root->StateMachine().GetValueByName("Press") != "c" ||
      root->StateMachine().GetValueByName("ElementHandle") != std::to_string(root->ScriptGuiHandle(target)))
    state.SkipWithError("the click did not reach the button");
  for (auto _ : state) {
    root->MouseDown(root, platform::TMouseButton::mbLeft, platform::ssLeft, x, y);
    root->MouseUp(root, platform::TMouseButton::mbLeft, 0, x, y);
  }
}
BENCHMARK(RootClick)->Unit(benchmark::kMicrosecond);

void EmptyStateThrice(benchmark::State& state) {
  TXStateMachine machine;
  machine.AddScriptState("Empty", "");
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      machine.SelectStateByName("Empty");
      machine.ExecuteCurrentState();
    }
  }
}
BENCHMARK(EmptyStateThrice)->Unit(benchmark::kMicrosecond);

}  // namespace
