#include "objects/scriptregisters.h"

namespace engine {

bool* ScriptBoolRegisters() {
  static bool registers[ScriptBoolRegisterCount] = {};
  return registers;
}

}  // namespace engine
