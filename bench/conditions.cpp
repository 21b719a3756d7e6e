// Condition machines: 1,000 machines, each over its own state machine's
// stack of 8 integers, evaluating a 32-node tree (8 top nodes joined by
// And and Or, each a stack comparison with 3 child comparisons). Reference:
// the same test written in C++ over the same stacks. Target: under 1 ms
// for the 1,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "behaviours/timed/conditions.h"
#include "scene/tree/sceneobject.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

constexpr int kMachines = 1000;
constexpr int kVars = 8;
constexpr int kTop = 8;
constexpr int kChildren = 3;

struct TMachines {
  std::vector<std::unique_ptr<TXStateMachine>> stacks;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> owners;
  std::vector<TXConditionMachineBehaviour*> behaviours;

  TMachines() {
    for (int m = 0; m < kMachines; ++m) {
      auto machine = std::make_unique<TXStateMachine>();
      for (int i = 0; i < kVars; ++i) machine->SetIntValueByName("V" + std::to_string(i), (i * 7 + m) % 40);
      auto owner = std::make_unique<TKRTBaseSceneObject>();
      auto* b = owner->GetBehaviours().AddNew<TXConditionMachineBehaviour>();
      b->SetCustomMachine(machine.get());
      TXCondBehavList& top = b->Conditions();
      for (int k = 0; k < kTop; ++k) {
        TXCondBehavNode* node = top.AddNode();
        node->CondEval = TXCondBehavEvaluate::cbeEvaluateStack;
        node->CondComp = TXCondBehavCompare::cbcLequal;
        node->SetStackInd(k);
        node->ValInt = k * 5;
        node->CondLogNext = k % 2 == 0 ? TXCondBehavLogic::cblOr : TXCondBehavLogic::cblAnd;
        node->CondLogChildren = k % 2 == 0 ? TXCondBehavLogic::cblOr : TXCondBehavLogic::cblAnd;
        for (int j = 0; j < kChildren; ++j) {
          TXCondBehavNode* child = node->Children().AddNode();
          child->CondEval = TXCondBehavEvaluate::cbeEvaluateStack;
          child->CondComp = TXCondBehavCompare::cbcLess;
          child->SetStackInd((k + j + 1) % kVars);
          child->ValInt = (j + 1) * 5;
        }
      }
      behaviours.push_back(b);
      stacks.push_back(std::move(machine));
      owners.push_back(std::move(owner));
    }
  }
};

// The same tree in C++: top node k is k * 5 <= v[k], joined with its
// children ((j + 1) * 5 < v[(k + j + 1) % 8], all of them) by Or for even
// k and And for odd k; the top nodes join left to right, Or after an even
// node and And after an odd one.
bool PlainTest(const TXStateMachine& machine) {
  int32_t v[kVars];
  for (int i = 0; i < kVars; ++i) v[i] = machine.GetIntValueByIndex(i);
  auto node = [&](int k) {
    const bool test = k * 5 <= v[k];
    auto children = [&] { return 5 < v[(k + 1) % kVars] && 10 < v[(k + 2) % kVars] && 15 < v[(k + 3) % kVars]; };
    return k % 2 == 0 ? test || children() : test && children();
  };
  return ((((((node(0) || node(1)) && node(2)) || node(3)) && node(4)) || node(5)) && node(6)) || node(7);
}

void BM_ConditionMachines(benchmark::State& state) {
  TMachines machines;
  int holds = 0;
  for (int m = 0; m < kMachines; ++m) {
    const bool tree = machines.behaviours[size_t(m)]->Evaluate();
    if (tree != PlainTest(*machines.stacks[size_t(m)])) {
      state.SkipWithError("the tree and the C++ test disagree");
      return;
    }
    holds += tree;
  }
  for (auto _ : state) {
    int count = 0;
    for (TXConditionMachineBehaviour* b : machines.behaviours) count += b->Evaluate();
    benchmark::DoNotOptimize(count);
  }
  state.counters["holding"] = holds;
  state.SetItemsProcessed(int64_t(state.iterations()) * kMachines);
}
BENCHMARK(BM_ConditionMachines)->Unit(benchmark::kMicrosecond);

void BM_PlainConditions(benchmark::State& state) {
  TMachines machines;
  for (auto _ : state) {
    int count = 0;
    for (const auto& machine : machines.stacks) count += PlainTest(*machine);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMachines);
}
BENCHMARK(BM_PlainConditions)->Unit(benchmark::kMicrosecond);

}  // namespace
