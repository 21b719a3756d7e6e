// Scheduling priority of single threads, as nice values (-20 the highest,
// 19 the lowest). Raising a thread's priority (lowering its nice value)
// needs a privilege that a process may lack; lowering it never does, and
// without the privilege it cannot be undone.
#pragma once

#include <cstdint>

namespace engine::platform {

// The calling thread's id, for the calls below.
int32_t CurrentThreadId();
// A thread's nice value; kUnknownNice when the system does not tell.
constexpr int kUnknownNice = 100;
int ThreadNice(int32_t thread);
// False when the system refuses the value.
bool SetThreadNice(int32_t thread, int nice);
// Whether the calling thread may set its nice value below what it is now
// (and so come back from a lower priority). Leaves the value as it was.
bool MayRaiseThreadPriority();

}  // namespace engine::platform
