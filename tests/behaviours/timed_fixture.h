// Helpers of the timed behaviours' tests: a state that counts its runs
// and remembers the owner object its machine acted for.
#pragma once

#include <memory>
#include <string>

#include "script/statemachine.h"

namespace engine::test {

class TCountingState : public TXBaseState {
 public:
  explicit TCountingState(const std::string& name) { Name = name; }
  void Execute() override {
    ++Runs;
    LastOwner = OwnerMachine ? OwnerMachine->OwnerObject : nullptr;
  }
  int Runs = 0;
  TObject* LastOwner = nullptr;
};

// A machine with the counting states "Idle" (0) and "Act" (1).
struct TCountingMachine {
  std::unique_ptr<TXStateMachine> machine = std::make_unique<TXStateMachine>();
  TCountingState* idle = new TCountingState("Idle");
  TCountingState* act = new TCountingState("Act");
  TCountingMachine() {
    machine->AddState(idle);
    machine->AddState(act);
    machine->FileName = "counting.txt";
  }
};

}  // namespace engine::test
