// The process heap's policy for the engine's programs.
#pragma once

namespace engine::platform {

// Memory the program frees stays with it for its next use: free room at the
// heap's top up to 512 MB is kept rather than given back to the system, and
// blocks up to 32 MB come from the heap (larger ones are mapped apart, as
// before). Unloading a map frees most of what the next map of its size takes
// again; given back, every page of it cost a fault when taken again (about
// 20 µs a page on a virtual machine: half a second for a 1024 x 1024 map
// with 20,000 objects). Called once at program start; nothing changes for
// memory in use.
void KeepFreedMemoryForReuse();

}  // namespace engine::platform
