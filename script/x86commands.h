// Instruction records of the script compiler's back end and the list that
// holds them. The code generator appends records through the typed emission
// operations; the encoder (x86encoder.h) turns a finished list into bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "script/x86table.h"

namespace engine {

// Record kinds.
enum : uint8_t {
  ckInstruction = 0,
  ckReturn = 1,   // return marker (the linker puts the epilogue there)
  ckLabel = 2,    // label definition: A.Symbol is the label or function
  ckDeclare = 3,  // variable declaration marker: A.Symbol is the variable
  ckScopeOpen = 4,
  ckScopeClose = 5,
  ckJump = 6,
  ckConditionalJump = 7,
};

struct TX64_Command {
  TX64_Operand A, B;
  const TX64_Mnemonic* Row = nullptr;  // owned by the instruction library; none for markers
  uint8_t Kind = ckInstruction;
};

using TX64_CommandsArray = std::vector<TX64_Command>;

class TX64_Commands {
 public:
  virtual ~TX64_Commands() = default;

  // Appends the record when its row's operand classes equal A's and B's
  // and the row encodes the registers given (a row that names one register
  // is never used for another), or when it has no row and a non-zero kind.
  bool Emit(const TX64_Command& command);
  // Looks up the row of `mnemonic` for the operands and emits it.
  bool EmitOp(std::string_view mnemonic, const TX64_Operand& a = {}, const TX64_Operand& b = {},
              uint8_t kind = ckInstruction);
  bool EmitMarker(uint8_t kind, TDSBaseObject* symbol = nullptr);

  // Grows the storage to n + 512 records when n reaches its current size.
  void Reserve(size_t n);
  void Clear() { Items.clear(); }
  void AppendList(const TX64_Commands& other);
  bool InsertList(size_t position, const TX64_Commands& other);
  bool ReplaceAt(size_t index, const TX64_Command& command);
  size_t Count() const { return Items.size(); }

  TX64_CommandsArray Items;
  int ScopeDepth = 0;
};

}  // namespace engine
