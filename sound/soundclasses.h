// Start-up registration of the sound subsystem: its file formats, the
// emitter behaviour and the project objects it fills in for the project's
// stand-ins.
#pragma once

namespace engine {

// Registers once; later calls do nothing.
void RegisterSoundClasses();

}  // namespace engine
