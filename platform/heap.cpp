#include "platform/heap.h"

#include <malloc.h>

namespace engine::platform {

void KeepFreedMemoryForReuse() {
  // Setting either value also ends the C library's own adjustment of them.
  // A sanitizer's allocator ignores both.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace engine::platform
