#include "script/symbols/codeblock.h"

#include <sched.h>

#include <mutex>
#include <vector>

#include "base/exception.h"

namespace engine {

TCodeProtection SetCodeProtection(platform::ExecutableMemory* block, TCodeProtection protection) {
  if (!block || !block->Data() || block->Size() == 0 || protection == cpNone) return cpNone;
  if (block->Sealed()) return cpNone;              // never re-opened, and already executable
  if (protection != cpReadExecute) return cpNone;  // still read-write: nothing to do
  auto* begin = reinterpret_cast<char*>(block->WritableData());
  __builtin___clear_cache(begin, begin + block->Size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      block->Seal();
      return cpReadWrite;
    } catch (const Exception&) {
      ::sched_yield();
    }
  }
  return cpNone;
}

namespace {

// Process-wide: code runs and compiles happen on the main thread, but the
// bookkeeping is cheap enough to guard anyway.
struct CodeKeeper {
  std::mutex lock;
  int runs = 0;
  std::vector<std::unique_ptr<platform::ExecutableMemory>> pending;  // owned until freed
};

CodeKeeper& Keeper() {
  static CodeKeeper keeper;
  return keeper;
}

}  // namespace

TX64_CodeRunScope::TX64_CodeRunScope() {
  std::lock_guard<std::mutex> g(Keeper().lock);
  ++Keeper().runs;
}

TX64_CodeRunScope::~TX64_CodeRunScope() {
  std::vector<std::unique_ptr<platform::ExecutableMemory>> freed;
  {
    std::lock_guard<std::mutex> g(Keeper().lock);
    if (--Keeper().runs == 0) freed.swap(Keeper().pending);
  }
  // freed goes out of scope here, unmapping the blocks outside the lock.
}

void ReleaseCodeMemory(std::unique_ptr<platform::ExecutableMemory> memory) {
  if (!memory) return;
  std::lock_guard<std::mutex> g(Keeper().lock);
  if (Keeper().runs > 0) Keeper().pending.push_back(std::move(memory));
  // Otherwise the pages are unmapped as the pointer goes out of scope.
}

void ReleaseCodeBlock(std::unique_ptr<TX64_CodeBlock> block) {
  if (block) ReleaseCodeMemory(block->TakeMemory());
}

int ActiveCodeRuns() {
  std::lock_guard<std::mutex> g(Keeper().lock);
  return Keeper().runs;
}

size_t PendingCodeBlocks() {
  std::lock_guard<std::mutex> g(Keeper().lock);
  return Keeper().pending.size();
}

}  // namespace engine
