// Registers the LAN object as the project's record manager
// ("TXRecordManager"), which the project creates by that name.
#pragma once

namespace engine {

void RegisterNetClasses();

}  // namespace engine
