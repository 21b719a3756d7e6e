// A counting global operator new, for a benchmark program that reports
// how many allocations its frames make. It replaces the program's operator
// new and delete: include it in exactly one source of the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace engine::bench {

// Every operator new of the program so far, on every thread.
inline std::atomic<int64_t> gAllocations{0};

inline int64_t Allocations() { return gAllocations.load(std::memory_order_relaxed); }

}  // namespace engine::bench

// The operators below are a matching pair over malloc and free; GCC 12
// still takes a free after an inlined new for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  engine::bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
