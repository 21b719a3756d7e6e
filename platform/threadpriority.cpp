/*
 * Reads and sets nice values by kernel thread id, and finds out whether raising is allowed by
 * trying it on the calling thread.
 */
#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace engine::platform {

int32_t CurrentThreadId() { return int32_t(::syscall(SYS_gettid)); }

int ThreadNice(int32_t thread) {
  // On Linux a thread is a process for the priority calls.
  errno = 0;
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
  const int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
  return errno == 0 ? nice : kUnknownNice;
}

bool SetThreadNice(int32_t thread, int nice) { return ::setpriority(PRIO_PROCESS, id_t(thread), nice) == 0; }

bool MayRaiseThreadPriority() {
  const int32_t self = CurrentThreadId();
  const int nice = ThreadNice(self);
  if (nice == kUnknownNice || nice <= -20) return false;
  if (!SetThreadNice(self, nice - 1)) return false;
  SetThreadNice(self, nice);
  return true;
}

}  // namespace engine::platform
