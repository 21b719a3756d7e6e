/*
 * Gives engine code the script host's own Boolean registers, not a copy.
 */
#include "objects/scriptregisters.h"

#include "script/scripthost.h"

namespace engine {

static_assert(ScriptBoolRegisterCount <= TScriptRegisters::kCount);
bool* ScriptBoolRegisters() { return ScriptRegisters().Bool; }

}  // namespace engine
