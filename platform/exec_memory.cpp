/*
 * Maps whole pages for generated code, turns them from read-write to read-execute, and keeps a
 * process-wide table of the sealed ranges. Seal enters a block in the table once its protection
 * has changed, and Release takes it out before unmapping, so IsSealedCode can answer from atomic
 * loads alone. A move hands over pointer, size and sealed state together and leaves the table
 * entry as it is.
 */
#include "platform/exec_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "core/exception.h"

namespace engine::platform {

namespace {

// The ranges of sealed blocks, for IsSealedCode. Writers take the lock;
// readers (signal handlers) only load atomics. Chunks are never freed, so a
// reader never follows a dangling pointer; a slot is free when End is 0.
struct CodeRangeChunk {
  static constexpr int kSlots = 128;
  std::atomic<uintptr_t> Begin[kSlots] = {};
  std::atomic<uintptr_t> End[kSlots] = {};
  std::atomic<CodeRangeChunk*> Next{nullptr};
};

std::atomic<CodeRangeChunk*> g_codeRanges{nullptr};
std::mutex g_codeRangesLock;

void AddCodeRange(uintptr_t begin, uintptr_t end) {
  std::lock_guard<std::mutex> g(g_codeRangesLock);
  std::atomic<CodeRangeChunk*>* link = &g_codeRanges;
  for (;;) {
    CodeRangeChunk* c = link->load(std::memory_order_acquire);
    if (!c) {
      c = new CodeRangeChunk;  // kept for the life of the process
      // The chunk is linked only after its slots are zeroed, so a reader that follows the link
      // finds empty slots.
      link->store(c, std::memory_order_release);
    }
    for (int i = 0; i < CodeRangeChunk::kSlots; ++i)
      if (c->End[i].load(std::memory_order_relaxed) == 0) {
        c->Begin[i].store(begin, std::memory_order_relaxed);
        // End is published last, with release: a reader that acquires this End also sees the Begin
        // stored just before it.
        c->End[i].store(end, std::memory_order_release);
        return;
      }
    link = &c->Next;
  }
}

void RemoveCodeRange(uintptr_t begin) {
  std::lock_guard<std::mutex> g(g_codeRangesLock);
  for (CodeRangeChunk* c = g_codeRanges.load(std::memory_order_acquire); c; c = c->Next.load(std::memory_order_acquire))
    for (int i = 0; i < CodeRangeChunk::kSlots; ++i)
      if (c->End[i].load(std::memory_order_relaxed) != 0 && c->Begin[i].load(std::memory_order_relaxed) == begin) {
        c->End[i].store(0, std::memory_order_release);
        c->Begin[i].store(0, std::memory_order_relaxed);
        return;
      }
}

}  // namespace

bool ExecutableMemory::IsSealedCode(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  for (CodeRangeChunk* c = g_codeRanges.load(std::memory_order_acquire); c; c = c->Next.load(std::memory_order_acquire))
    for (int i = 0; i < CodeRangeChunk::kSlots; ++i) {
      uintptr_t end = c->End[i].load(std::memory_order_acquire);
      if (end != 0 && a < end && a >= c->Begin[i].load(std::memory_order_relaxed)) return true;
    }
  return false;
}

ExecutableMemory::ExecutableMemory(size_t size) {
  size_t page = size_t(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 gives (5000 + 4095) / 4096 = 2 pages, or
  // 8192 bytes. A size of 0 stays 0 here and is raised to one page below, because mmap rejects an
  // empty length.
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

ExecutableMemory::ExecutableMemory(ExecutableMemory&& o) noexcept : data_(o.data_), size_(o.size_), sealed_(o.sealed_) {
  o.data_ = nullptr;
  o.size_ = 0;
  o.sealed_ = false;
}

ExecutableMemory& ExecutableMemory::operator=(ExecutableMemory&& o) noexcept {
  // Without this test a self-move would unmap the very block it is meant to keep.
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
  // Reached only when mprotect succeeded; after a failure sealed_ is still false, so Release looks
  // for no entry.
  AddCodeRange(reinterpret_cast<uintptr_t>(data_), reinterpret_cast<uintptr_t>(data_) + size_);
}

void ExecutableMemory::Release() {
  // The entry goes before the pages do: once unmapped, the same addresses may be given to another
  // mapping, which IsSealedCode would then report as code.
  if (data_ && sealed_) RemoveCodeRange(reinterpret_cast<uintptr_t>(data_));
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  sealed_ = false;
}

}  // namespace engine::platform
