#include "net/netclasses.h"

#include <memory>

#include "net/lan/lanmanager.h"
#include "project/roles/projectobjects.h"

namespace engine {

void RegisterNetClasses() {
  RegisterProjectObject("TXRecordManager",
                        []() -> std::unique_ptr<TComponent> { return std::make_unique<TXLanManager>(); });
}

}  // namespace engine
