#include "script/x86commands.h"

#include <algorithm>
#include <atomic>

#include "base/log.h"

namespace engine {

namespace {
std::atomic<uint64_t> nextSerial{1};
}  // namespace

TX64_Commands::TX64_Commands() : Serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

TX64_Commands::TX64_Commands(const TX64_Commands& other)
    : Items(other.Items), ScopeDepth(other.ScopeDepth), Serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

TX64_Commands& TX64_Commands::operator=(const TX64_Commands& other) {
  Items = other.Items;
  ScopeDepth = other.ScopeDepth;
  fpuCopyPushed_ = other.fpuCopyPushed_;
  return *this;
}

bool TX64_Commands::Emit(const TX64_Command& command) {
  if (command.Row) {
    if (command.Row->A.Class != command.A.Class || command.Row->B.Class != command.B.Class) return false;
    // The library matches rows by class and size only, so the accumulator
    // forms of "and", "or", "xor" and "i.extend.s" would be found for any
    // register of their size; such a row would silently encode AL/AX/EAX.
    if (!TX64_RowAcceptsOperands(*command.Row, command.A, command.B)) {
      AssertionHandler(false, "Code emission asked for a register-specific row of \"" +
                                  (command.Row->Owner ? command.Row->Owner->Name() : std::string()) +
                                  "\" with another register; emit register-register, memory-register or "
                                  "memory-immediate forms instead");
      return false;
    }
  } else if (command.Kind == ckInstruction) {
    return false;
  }
  if (Items.capacity() == 0) Items.reserve(8);  // fewer small steps: a list holds a few records at least
  Items.push_back(command);
  return true;
}

bool TX64_Commands::EmitOp(std::string_view mnemonic, const TX64_Operand& a, const TX64_Operand& b, uint8_t kind) {
  TX64_Command c;
  c.A = a;
  c.B = b;
  c.Kind = kind;
  c.Row = X64Library().FindRow(mnemonic, a, b);
  if (!c.Row) return false;
  return Emit(c);
}

bool TX64_Commands::EmitMarker(uint8_t kind, TDSBaseObject* symbol) {
  TX64_Command c;
  c.Kind = kind;
  c.A.Symbol = symbol;
  return Emit(c);
}

void TX64_Commands::Reserve(size_t n) {
  // Doubling keeps long lists linear to build; a short list (most are: one
  // argument, one small function) takes no more than it holds.
  if (n > Items.capacity()) Items.reserve(std::max(n, Items.capacity() * 2));
}

void TX64_Commands::AppendList(const TX64_Commands& other) {
  Reserve(Items.size() + other.Items.size());
  Items.insert(Items.end(), other.Items.begin(), other.Items.end());
}

bool TX64_Commands::InsertList(size_t position, const TX64_Commands& other) {
  if (position > Items.size()) return false;
  Reserve(Items.size() + other.Items.size());
  Items.insert(Items.begin() + std::ptrdiff_t(position), other.Items.begin(), other.Items.end());
  return true;
}

bool TX64_Commands::ReplaceAt(size_t index, const TX64_Command& command) {
  if (index >= Items.size()) return false;
  Items[index] = command;
  return true;
}

}  // namespace engine
