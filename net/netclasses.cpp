#include "net/netclasses.h"

#include <memory>

#include "net/record/recordmanager.h"
#include "project/roles/projectobjects.h"

namespace engine {

void RegisterNetClasses() {
  // Once: a program (or test) that put a record manager of its own in the
  // role afterwards keeps it when the start-up registers the engine's
  // classes again.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterProjectObject("TXRecordManager",
                        []() -> std::unique_ptr<TComponent> { return std::make_unique<TXRecordManager>(); });
}

}  // namespace engine
