// Instruction encoder: turns a complete list of instruction records into
// x86-64 machine code, places the labels, patches every relative and absolute
// reference and hands the caller an executable code block.
//
// The code is encoded into an ordinary growing buffer. Only when every
// record is encoded is a block of the final size mapped read-write; the code
// is copied there, labels and fixups are resolved against that final
// address, and the block is switched to read-execute.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/symbols/codeblock.h"
#include "script/x86/x86commands.h"

namespace engine {

// What assembly needs to know about the script symbols that operands and
// label records name. The linker supplies it over the symbol tree.
class TX64_SymbolAccess {
 public:
  virtual ~TX64_SymbolAccess() = default;
  // The value a fixup of kind 4-9 stands for: the address or frame offset
  // (4), the type's size (5-7), LocalSize (8) or ArgumentEnd (9). False
  // when it is not known yet (address unset, type or program not sealed).
  virtual bool FixupValue(uint8_t kind, TDSBaseObject* symbol, int64_t& value) = 0;
  // The symbol's address, when it has been set.
  virtual bool Address(TDSBaseObject* symbol, uint64_t& address) = 0;
  // Sets a label's or function's address; false when it was set before.
  virtual bool Place(TDSBaseObject* symbol, uint64_t address) = 0;
};

// The symbol access of a compile: addresses and sizes come from the script
// symbols themselves (a set address, a sealed type's size, a sealed
// program's LocalSize and ArgumentEnd).
class TX64_ScriptSymbols : public TX64_SymbolAccess {
 public:
  bool FixupValue(uint8_t kind, TDSBaseObject* symbol, int64_t& value) override;
  bool Address(TDSBaseObject* symbol, uint64_t& address) override;
  bool Place(TDSBaseObject* symbol, uint64_t address) override;
};

struct TX64_Fixup {
  uint32_t Position = 0;  // offset of the field in the code
  uint8_t Kind = fxNone;  // 1, 2, 3 or fxPoolRelative
  uint8_t Size = sc32;    // field size code: 1, 2, 3 or 4 = 1, 2, 4 or 8 bytes
  int64_t Value = 0;      // the displacement or immediate as written; the pool offset for fxPoolRelative
  TDSBaseObject* Symbol = nullptr;
  uint8_t Trailing = 0;  // bytes of the instruction after the field (a RIP-relative target counts from its end)
};

struct TX64_LabelDef {
  uint32_t Position = 0;
  TDSBaseObject* Symbol = nullptr;
};

class TX64_InstrStream : public TX64_Commands {
 public:
  explicit TX64_InstrStream(TX64_SymbolAccess& symbols) : symbols_(symbols) {}

  // Resolves operand values, encodes every record, applies fixups and
  // returns the executable block in `code`. On failure nothing is handed
  // over and the stream's block, lists and length are reset.
  bool Assemble(std::unique_ptr<TX64_CodeBlock>& code);

  // Resolves and encodes the records held so far and drops them. False at
  // the first record that cannot be encoded.
  bool EncodePending();
  // Resolves the operand values of a record held elsewhere and encodes it.
  bool Encode(TX64_Command& command);
  bool ResolveOperandValues();
  bool EncodeCommand(const TX64_Command& command);
  // Maps the final block, places labels, patches fixups and seals it.
  bool ApplyFixups(std::unique_ptr<TX64_CodeBlock>& code);
  void EmitByte(uint8_t b);
  void AddFixup(uint8_t kind, uint8_t size, int64_t value, TDSBaseObject* symbol);
  void AddLabelDef(TDSBaseObject* symbol);
  // Grows the buffer to `size` bytes (never below the current length).
  void SetCapacity(size_t size);
  static void NormaliseMemory(TX64_Operand& operand);

  // The bytes encoded so far.
  const std::vector<uint8_t>& Bytes() const { return code_; }
  size_t Length() const { return code_.size(); }
  size_t Capacity() const { return capacity_; }
  const std::vector<TX64_Fixup>& Fixups() const { return fixups_; }
  const std::vector<TX64_LabelDef>& LabelDefs() const { return labels_; }

  static constexpr size_t kCapacityStep = 16384;

 private:
  void Reset();
  // Fixup kinds 4-9 of both operands become plain values.
  bool ResolveOperands(TX64_Command& command);

  // The offset in the constant pool of a constant of `bytes` (4 or 8)
  // bytes; each value is kept once.
  uint32_t PoolOffset(uint64_t bits, int bytes);

  TX64_SymbolAccess& symbols_;  // supplied by the caller
  std::vector<uint8_t> code_;
  std::vector<uint8_t> pool_;  // constants placed after the code
  std::unordered_map<uint64_t, uint32_t> pool4_, pool8_;
  size_t capacity_ = 0;
  std::vector<TX64_Fixup> fixups_;
  std::vector<TX64_LabelDef> labels_;
};

}  // namespace engine
