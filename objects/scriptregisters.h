// The script host's Boolean register "BoolRegister0": a value the engine
// hands the state it runs for an event (a throw's contact state learns
// whether the object had touched the ground before). The script host's
// program-wide registers (script/scripthost.h), read and written on the
// main thread around the state.
#pragma once

namespace engine {

inline constexpr int ScriptBoolRegisterCount = 1;
bool* ScriptBoolRegisters();

}  // namespace engine
