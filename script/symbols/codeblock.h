// Executable blocks of compiled script code.
//
// A block is mapped read-write, filled with the final code, its labels and
// fixups resolved against its final address, and then switched to
// read-execute; it is never writable and executable at once and never made
// writable again (compiles can happen while scripts run). A block released
// while script code runs is freed only when the outermost run has ended,
// since the released code may be on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/exec_memory.h"

namespace engine {

// Page protection states of a code block.
enum TCodeProtection : uint32_t {
  cpNone = 0,         // nothing was done
  cpReadWrite = 1,    // being filled
  cpReadExecute = 2,  // sealed, runnable
};

// Flushes the instruction cache for the block and switches its pages to the
// given protection. Only read-write to read-execute is done: a sealed block
// is never re-opened. When the change fails the processor is yielded once
// and the change tried again. Returns the previous protection, or cpNone
// when nothing was done (no block, nothing asked, refused or failed).
TCodeProtection SetCodeProtection(platform::ExecutableMemory* block, TCodeProtection protection);

class TX64_CodeBlock {
 public:
  // Takes a block whose first `length` bytes are code.
  TX64_CodeBlock(platform::ExecutableMemory memory, size_t length) : memory_(std::move(memory)), length_(length) {}

  const uint8_t* Code() const { return memory_.Data(); }
  uint64_t Address() const { return reinterpret_cast<uintptr_t>(memory_.Data()); }
  size_t Length() const { return length_; }
  size_t Capacity() const { return memory_.Size(); }
  bool Executable() const { return memory_.Sealed(); }
  bool Contains(const void* address) const { return memory_.Contains(address); }

  // The code at `offset` as a function pointer of type F.
  template <class F>
  F Entry(size_t offset = 0) const {
    return reinterpret_cast<F>(const_cast<uint8_t*>(memory_.Data() + offset));
  }

  platform::ExecutableMemory& Memory() { return memory_; }
  // Hands the pages over (for owners that keep plain code memory).
  std::unique_ptr<platform::ExecutableMemory> TakeMemory() {
    return std::make_unique<platform::ExecutableMemory>(std::move(memory_));
  }

 private:
  platform::ExecutableMemory memory_;
  size_t length_;
};

// Marks a run of generated code on the stack for its lifetime. Runs nest.
class TX64_CodeRunScope {
 public:
  TX64_CodeRunScope();
  ~TX64_CodeRunScope();
  TX64_CodeRunScope(const TX64_CodeRunScope&) = delete;
  TX64_CodeRunScope& operator=(const TX64_CodeRunScope&) = delete;
};

// Frees a block now, or, while any run is on the stack, when the outermost
// run ends.
void ReleaseCodeBlock(std::unique_ptr<TX64_CodeBlock> block);
void ReleaseCodeMemory(std::unique_ptr<platform::ExecutableMemory> memory);

// Number of runs of generated code on the stack and of blocks waiting to be
// freed.
int ActiveCodeRuns();
size_t PendingCodeBlocks();

}  // namespace engine
