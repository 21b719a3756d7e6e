/*
 * Measures the stack left by subtracting the stack's low end, looked up once per thread, from the
 * current frame's address.
 */
#include "platform/threadstack.h"

#include <pthread.h>

namespace engine::platform {

uintptr_t ThreadStackLow() {
  thread_local uintptr_t low = [] {
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t(0);
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(address);
  }();
  return low;
}

size_t StackRoom() {
  const uintptr_t low = ThreadStackLow();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (!low) return SIZE_MAX;
  // Below the low end the unsigned difference would wrap to a huge value, so it becomes 0.
  return here > low ? here - low : 0;
}

}  // namespace engine::platform
