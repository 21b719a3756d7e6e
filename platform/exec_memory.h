// Pages for machine code generated at run time. A block is mapped
// read-write, filled, then sealed read-execute; it is never writable and
// executable at once, and a sealed block is never made writable again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::platform {

class ExecutableMemory {
 public:
  ExecutableMemory() = default;
  // Maps at least size bytes read-write (rounded up to whole pages).
  explicit ExecutableMemory(size_t size);
  ~ExecutableMemory();
  ExecutableMemory(ExecutableMemory&& other) noexcept;
  ExecutableMemory& operator=(ExecutableMemory&& other) noexcept;
  ExecutableMemory(const ExecutableMemory&) = delete;
  ExecutableMemory& operator=(const ExecutableMemory&) = delete;

  // Writable only before Seal(); nullptr afterwards.
  uint8_t* WritableData() { return sealed_ ? nullptr : data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Sealed() const { return sealed_; }
  bool Contains(const void* address) const {
    auto a = reinterpret_cast<uintptr_t>(address), b = reinterpret_cast<uintptr_t>(data_);
    return data_ && a >= b && a < b + size_;
  }

  // Switches the pages to read-execute. Throws engine::Exception on failure.
  void Seal();

  // Whether the address lies in a sealed block that is still mapped.
  // Lock-free and async-signal-safe: fault handlers use it to tell
  // generated code from everything else.
  static bool IsSealedCode(const void* address);

 private:
  void Release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool sealed_ = false;
};

}  // namespace engine::platform
