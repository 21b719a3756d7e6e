// What the environment family acts on, and its tables in registration
// order.
#include "scriptapi/environment/environment.h"

#include "environment/environment.h"
#include "script/scripthost.h"

namespace engine::scriptapi {

TXEnvironment* ScriptEnvironment() {
  return DMScriptInstanceExists() ? dynamic_cast<TXEnvironment*>(DMScriptInstance().GetEnvironment()) : nullptr;
}

std::vector<TApiTable> EnvironmentTables() { return {SkyRows(), PatternAndWaterRows()}; }

}  // namespace engine::scriptapi
