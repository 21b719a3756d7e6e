// Game objects switching animations from scripts: 2,000 objects showing one
// library actor, each running a compiled state once a frame that switches
// it between two frame animations under a blend window of its own
// (GameObjectSwitchToFrameAnimationBlendByHandle), against the same row
// called from C++ for every object. Target: the script pass within 2x of
// the C++ pass and under 2 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <tuple>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"
#include "scriptapi_rows.h"

using namespace engine;

namespace {

constexpr int kObjects = 2000;

// Both benchmarks build this same scene, so they start from equal objects. The actor, the
// animations and the master machine are shared by all objects and are declared before them, so
// they outlive them.
struct Dancers {
  TXAnimations animations;
  TXLODActor actor;
  TXStateMachine master;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXStateMachine*> machines;

  Dancers() {
    scriptapi::InstallScriptApi();
    // Drops any script instance an earlier benchmark in this process left behind; the destructor
    // does the same on the way out.
    FreeDMScriptInstance();
    for (auto [name, start, end] : {std::tuple{"a", 0, 40}, std::tuple{"b", 50, 90}}) {
      TXAnimation* a = animations.Add();
      a->Name = name;
      a->StartFrame = start;
      a->EndFrame = end;
    }
    actor.SetAnimations(&animations);
    // The state reads the current name and asks for the other one, so each run requests a change
    // instead of repeating the animation already playing.
    master.AddScriptState("Switch",
                          "var h: Integer;\n"
                          "h := GetGameObjectMyHandle();\n"
                          "if GetGameObjectFrameAnimationNameByHandle(h) = 'a' then\n"
                          "  GameObjectSwitchToFrameAnimationBlendByHandle(h, 'b', False, True, 3, 6)\n"
                          "else\n"
                          "  GameObjectSwitchToFrameAnimationBlendByHandle(h, 'a', False, True, 3, 6);");
    // Compiled once, ahead of the AssignFrom calls; the loop below makes no compile call per
    // object.
    master.CompileAllStates();
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->FrameAnimationProperty()->Enabled = true;
      object->SetLODActor(&actor);
      // Even objects start on "b" and odd ones on "a", so a pass takes both branches of the state,
      // 1,000 objects each.
      object->SwitchToAnimationByName(i % 2 ? "a" : "b");
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      TXStateMachine* machine = sm->GetStateMachine();
      machine->AssignFrom(&master);
      machine->OwnerObject = object.get();
      machine->SelectStateIndex(0);
      machines.push_back(machine);
      objects.push_back(std::move(object));
    }
  }
  // The machine pointers are borrowed from the objects' properties, so they go first. Objects and
  // states must be gone before the script instance is freed, which member destruction alone would
  // do too late.
  ~Dancers() {
    machines.clear();
    objects.clear();
    master.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStatesSwitchAnimations(benchmark::State& state) {
  Dancers dancers;
  // One iteration is a whole frame's pass over 2,000 machines, so the reported time is per frame,
  // not per switch.
  for (auto _ : state)
    for (TXStateMachine* machine : dancers.machines) machine->RunCurrentStateDirect();
  benchmark::DoNotOptimize(dancers.objects.back()->GetAnimationIndex());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStatesSwitchAnimations)->Unit(benchmark::kMillisecond);

void BM_DirectCallsSwitchAnimations(benchmark::State& state) {
  Dancers dancers;
  using Name = void (*)(TScriptString*, int32_t);
  using Switch = void (*)(int32_t, TScriptStringRef, int32_t, int32_t, int32_t, int32_t);
  // The function types are written by hand and must match the rows' routines, since the call goes
  // through a plain pointer.
  const Name name = bench::GameObjectRoutine<Name>("GetGameObjectFrameAnimationNameByHandle");
  const Switch change = bench::GameObjectRoutine<Switch>("GameObjectSwitchToFrameAnimationBlendByHandle");
  if (!name || !change) {
    state.SkipWithError("the rows are missing");
    return;
  }
  // Built outside the timed loop, so a switch passes a reference and constructs no string.
  const TScriptString a("a"), b("b");
  TScriptString playing;
  std::vector<int32_t> handles;
  for (const auto& object : dancers.objects) handles.push_back(object->ScriptId.Handle());
  for (auto _ : state)
    for (int32_t h : handles) {
      name(&playing, h);
      // Same rule and arguments as the script state, with False and True as 0 and 1; change both
      // together. Object 0 starts on "b", gets "a" in the first pass and "b" in the second.
      change(h, playing.view() == "a" ? b.Ref() : a.Ref(), 0, 1, 3, 6);
    }
  benchmark::DoNotOptimize(dancers.objects.back()->GetAnimationIndex());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsSwitchAnimations)->Unit(benchmark::kMillisecond);

}  // namespace
