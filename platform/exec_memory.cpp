#include "platform/exec_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/exception.h"

namespace engine::platform {

ExecutableMemory::ExecutableMemory(size_t size) {
  size_t page = size_t(::sysconf(_SC_PAGESIZE));
  size_ = (size + page - 1) / page * page;
  if (size_ == 0) size_ = page;
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    size_ = 0;
    throw Exception(std::string("Cannot map code memory: ") + std::strerror(errno));
  }
  data_ = static_cast<uint8_t*>(p);
}

ExecutableMemory::~ExecutableMemory() { Release(); }

ExecutableMemory::ExecutableMemory(ExecutableMemory&& o) noexcept
    : data_(o.data_), size_(o.size_), sealed_(o.sealed_) {
  o.data_ = nullptr;
  o.size_ = 0;
  o.sealed_ = false;
}

ExecutableMemory& ExecutableMemory::operator=(ExecutableMemory&& o) noexcept {
  if (this != &o) {
    Release();
    data_ = o.data_;
    size_ = o.size_;
    sealed_ = o.sealed_;
    o.data_ = nullptr;
    o.size_ = 0;
    o.sealed_ = false;
  }
  return *this;
}

void ExecutableMemory::Seal() {
  if (sealed_ || !data_) return;
  if (::mprotect(data_, size_, PROT_READ | PROT_EXEC) != 0)
    throw Exception(std::string("Cannot make code memory executable: ") + std::strerror(errno));
  sealed_ = true;
}

void ExecutableMemory::Release() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  sealed_ = false;
}

}  // namespace engine::platform
