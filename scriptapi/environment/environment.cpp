// What the environment family acts on, and its tables in registration
// order.
#include "scriptapi/environment/environment.h"

#include "environment/environment.h"
#include "script/scripthost.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

std::vector<TApiTable> EnvironmentTables() { return {SkyRows(), PatternAndWaterRows()}; }

}  // namespace engine::scriptapi
