#include "net/netclasses.h"

#include <memory>

#include "net/lan/lan.h"
#include "project/roles/projectobjects.h"

namespace engine {

void RegisterNetClasses() {
  RegisterProjectObject("TXRecordManager", []() -> std::unique_ptr<TComponent> { return std::make_unique<TXLan>(); });
}

}  // namespace engine
