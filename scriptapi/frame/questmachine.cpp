// The bound project's resource and the host's quest machine: the host's
// slot holds a keeper, which holds the machine until it is released or
// freed by its owner project.
#include <utility>

#include "base/classes/classes.h"
#include "content/tables/texttables.h"
#include "project/managers/questqueries.h"
#include "project/project.h"
#include "project/resource.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/resource.h"

namespace engine::scriptapi {

namespace frame_questmachine {
namespace {

class TQueryMachineKeeper : public TComponent {
 public:
  ENGINE_CLASS(TQueryMachineKeeper)
  ~TQueryMachineKeeper() override { Free(); }

  void Keep(TXQueryMachine* machine) {
    machine_ = machine;
    FreeNotification(machine_);
  }
  TXQueryMachine* Machine() const { return machine_; }
  void Free() {
    TXQueryMachine* machine = std::exchange(machine_, nullptr);
    if (!machine) return;
    RemoveFreeNotification(machine);
    TXQueryMachine::Release(machine);
  }
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove && component == machine_) machine_ = nullptr;
    TComponent::Notification(component, operation);
  }

 private:
  TXQueryMachine* machine_ = nullptr;  // freed here unless its owner project frees it first
};

TQueryMachineKeeper* Keeper(bool make) {
  if (!make && !DMScriptInstanceExists()) return nullptr;
  TXDMScript& host = DMScriptInstance();
  auto* keeper = dynamic_cast<TQueryMachineKeeper*>(host.QueryMachineSlot.get());
  if (!keeper && make) {
    host.QueryMachineSlot = std::make_unique<TQueryMachineKeeper>();
    keeper = static_cast<TQueryMachineKeeper*>(host.QueryMachineSlot.get());
  }
  return keeper;
}

}  // namespace
}  // namespace frame_questmachine

TXResource* BoundResource() {
  if (!DMScriptInstanceExists()) return nullptr;
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  if (auto* project = dynamic_cast<TXProject*>(link)) return &project->Resource();
  if (auto* tables = dynamic_cast<IScriptTextTables*>(link)) return tables->ScriptResource();
  return nullptr;
}

TXLocaleTableList* ScriptLocaleTables() {
  TXResource* resource = BoundResource();
  return resource ? &resource->LocaleTableList() : nullptr;
}

TXQueryMachine& GetQueryMachine() {
  frame_questmachine::TQueryMachineKeeper* keeper = frame_questmachine::Keeper(true);
  if (TXQueryMachine* machine = keeper->Machine()) return *machine;
  // The bound project owns it (and steps its progress); without one only
  // the keeper does.
  auto* machine = new TXQueryMachine(BoundProject());
  machine->LocaleTables = ScriptLocaleTables();
  keeper->Keep(machine);
  return *machine;
}

TXQueryMachine* ExistingQueryMachine() {
  frame_questmachine::TQueryMachineKeeper* keeper = frame_questmachine::Keeper(false);
  return keeper ? keeper->Machine() : nullptr;
}

void FreeQueryMachine() {
  if (frame_questmachine::TQueryMachineKeeper* keeper = frame_questmachine::Keeper(false)) keeper->Free();
}

}  // namespace engine::scriptapi
