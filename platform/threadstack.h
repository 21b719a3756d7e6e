// The calling thread's stack: how far down it reaches and how much of it is
// left, for code that must stop a deep recursion (a parser, script code)
// cleanly before the stack ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::platform {

// The lowest address of the calling thread's stack; 0 when the system does
// not tell.
uintptr_t ThreadStackLow();
// Bytes of stack below the caller's frame; SIZE_MAX when unknown.
size_t StackRoom();

}  // namespace engine::platform
