// x86-64 instruction table and operand model of the script compiler's back end.
//
// The back end does not hard-code encodings. At start-up it builds one
// instruction library from text rows; each row is one operand form of a
// pseudo-mnemonic ("mov.s", "i.add", "f.load.1", ...) with its opcode,
// prefix and ModRM rule. The emission layer (x86commands.h) builds operands
// and asks the library for the first row that fits; the encoder
// (x86encoder.h) turns a record and its row into bytes.
//
// Sections: size codes and registers | TX64_Operand | row text tokens |
// TX64_Mnemonic (one row) | TX64_LibMnemonics / TX64_Library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class TDSBaseObject;  // a script symbol; the back end only passes it through

// ---- size codes and registers ---------------------------------------------

// Operand size codes: 1 = 8 bits, 2 = 16, 3 = 32, 4 = 64, 5 = 80, 6 = 128.
inline constexpr uint8_t scNone = 0;
inline constexpr uint8_t sc8 = 1;
inline constexpr uint8_t sc16 = 2;
inline constexpr uint8_t sc32 = 3;
inline constexpr uint8_t sc64 = 4;
inline constexpr uint8_t sc80 = 5;
inline constexpr uint8_t sc128 = 6;

// Operand classes.
inline constexpr uint8_t ocNone = 0;
inline constexpr uint8_t ocRegister = 1;
inline constexpr uint8_t ocMemory = 2;
inline constexpr uint8_t ocImmediate = 3;

// Register families.
inline constexpr uint8_t rfNone = 0;
inline constexpr uint8_t rfGeneral = 1;
inline constexpr uint8_t rfMMX = 2;
inline constexpr uint8_t rfXMM = 3;
inline constexpr uint8_t rfFPU = 4;
inline constexpr uint8_t rfDebug = 7;
// As the base of a memory operand: the code block's constant pool. The
// operand names the constant by its bits (Imm) and size; the encoder keeps
// one copy of each behind the code and reaches it RIP-relative.
inline constexpr uint8_t rfPool = 8;

// General register indexes in hardware order (AL..BH and AX..DI likewise;
// RAX..RDI are the same indexes at 64 bits). Indexes 8-15 are R8..R15 and
// need a REX prefix; an 8-bit register 4-7 is AH..BH and cannot take one.
inline constexpr uint8_t rEAX = 0;
inline constexpr uint8_t rECX = 1;
inline constexpr uint8_t rEDX = 2;
inline constexpr uint8_t rEBX = 3;
inline constexpr uint8_t rESP = 4;
inline constexpr uint8_t rEBP = 5;
inline constexpr uint8_t rESI = 6;
inline constexpr uint8_t rEDI = 7;
inline constexpr uint8_t rR8 = 8;
inline constexpr uint8_t rR9 = 9;
inline constexpr uint8_t rR10 = 10;
inline constexpr uint8_t rR11 = 11;
inline constexpr uint8_t rR14 = 14;
inline constexpr uint8_t rR15 = 15;

// Fixup kinds of an operand. 1-3 survive to the encoder's fixup list; 4-9
// are resolved into Disp/Imm before encoding.
enum : uint8_t {
  fxNone = 0,
  fxHostRelative = 1,    // field := target held in Imm/Disp - address after the field (must fit)
  fxSymbolRelative = 2,  // field := Symbol's address - address after the field
  fxSymbolAbsolute = 3,  // field := Symbol's address (8-byte fields; a 4-byte one must fit)
  fxSymbolAddress = 4,   // Disp (memory) or Imm += Symbol's address or frame offset
  fxTypeSize = 5,        // Imm := size of the Symbol (a type)
  fxTypeSizeTimes = 6,   // Imm := size of the Symbol x Imm
  fxTypeSizePlus = 7,    // Imm := size of the Symbol + Imm
  fxLocalSize = 8,       // Imm := LocalSize of the Symbol (a program or function)
  fxArgumentEnd = 9,     // Imm := ArgumentEnd of the Symbol
  fxPoolRelative = 10,   // (encoder only) RIP-relative displacement of a constant of the pool
};

// Bytes of a size code (0 for none or unknown).
int SizeCodeBytes(uint8_t sizeCode);

struct TX64_Register {
  uint8_t Family = rfNone;
  uint8_t Index = 0;
  // The register number: top bit masked off; general and XMM registers
  // count 0-15, the others 0-7 (anything above counts as 0).
  uint8_t Number() const {
    uint8_t i = Index & 0x7F;
    uint8_t last = Family == rfGeneral || Family == rfXMM ? 15 : 7;
    return i <= last ? i : 0;
  }
  // The three bits that go into ModRM, SIB or the opcode.
  uint8_t HardwareIndex() const { return Number() & 7; }
  // The fourth bit, carried by a REX prefix (R8-R15, XMM8-XMM15).
  bool Extended() const { return Number() > 7; }
};

// ---- TX64_Operand -----------------------------------------------------------

// One operand of an instruction record.
// (The fields are ordered to pack into 32 bytes: a long program holds many.)
struct TX64_Operand {
  int64_t Imm = 0;
  TDSBaseObject* Symbol = nullptr;  // only pointed to; owned by its scope
  int32_t Disp = 0;
  uint8_t Class = ocNone;
  uint8_t Size = scNone;
  TX64_Register Register;  // class register
  TX64_Register Base;      // memory: family 0 = no base (Disp is then absolute)
  TX64_Register Index;     // memory: family 0 = none
  // Memory: 0 = no index; 1, 2, 3, 4 = index x 1, x 2, x 4, x 8 (the SIB
  // scale field is Scale - 1).
  uint8_t Scale = 0;
  uint8_t Fixup = fxNone;

  static TX64_Operand Reg(uint8_t size, uint8_t index, uint8_t family = rfGeneral);
  static TX64_Operand Mem(uint8_t size, uint8_t base, int32_t disp);
  static TX64_Operand Absolute(uint8_t size, int32_t address);
  static TX64_Operand Const(uint8_t size, int64_t value);
  static TX64_Operand FpuReg(uint8_t index) { return Reg(scNone, index, rfFPU); }
  static TX64_Operand Xmm(uint8_t size, uint8_t index) { return Reg(size, index, rfXMM); }
  // A constant of the pool (size sc32 or sc64) holding these bits.
  static TX64_Operand Pool(uint8_t size, uint64_t bits);

  bool IsNone() const { return Class == ocNone; }
  bool IsRegister() const { return Class == ocRegister; }
  bool IsMemory() const { return Class == ocMemory; }
  bool IsImmediate() const { return Class == ocImmediate; }
};

// A 64-bit general register, the operand the code generators use most.
inline TX64_Operand Reg64(uint8_t index) { return TX64_Operand::Reg(sc64, index); }

// ---- row text tokens ------------------------------------------------------

// An operand slot of a row: class, data type (0, 1 integer, 2 float; parsed
// but not compared), size code, register family and register mask (one bit
// per index; 255 = any register of the family).
struct TX64_OperandKind {
  uint8_t Class = ocNone;
  uint8_t DataType = 0;
  uint8_t Size = scNone;
  uint8_t Family = rfNone;
  uint8_t Mask = 0;
};

enum class TX64_TokenKind : uint8_t { tkEnd, tkIdentifier, tkNumber, tkString, tkSymbol, tkError, tkOperandKind };

struct TX64_Token {
  TX64_TokenKind Kind = TX64_TokenKind::tkEnd;
  std::string Text;          // identifier, string contents or the symbol character
  int64_t Number = 0;        // tkNumber
  TX64_OperandKind Operand;  // tkOperandKind

  // Turns an identifier into an operand-kind token when the whole word is
  // one ("gr_32", "m_80", "c_8", "st0", "eax"); otherwise leaves it alone.
  void Classify();
  // ModRM kind of a string token: "" 0, "/0".."/7" 1..8, "/r" 9, "/+" 10;
  // -1 for anything else.
  int ModRMKind() const;
};

// Scans row texts: blanks skipped, identifiers (letters, digits, '_'),
// decimal numbers and "$" hexadecimal numbers, strings in '...' or "...",
// and single-character symbols.
class TX64_Tokenizer {
 public:
  explicit TX64_Tokenizer(std::string_view text) : text_(text) {}
  // Scans the next token into Current; identifiers are classified.
  const TX64_Token& ScanToken();
  const TX64_Token& Current() const { return current_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  TX64_Token current_;
};

// ---- TX64_Mnemonic (one row) --------------------------------------------

enum : uint8_t {
  mkNone = 0,      // no ModRM byte
  mkDigit0 = 1,    // "/0".."/7" are 1..8 (the digit + 1)
  mkRegister = 9,  // "/r": reg field from a register operand
  mkPlusReg = 10,  // "/+": register index added to the opcode byte
};

// Prefix flags of a row: 0x66, 0x67, REX.W (64-bit operand size) and the
// mandatory 0xF3 and 0xF2 of the scalar SSE instructions (single and
// double precision).
enum : uint8_t { prOperand = 1, prAddress = 2, prRexW = 4, prRep = 8, prRepNE = 16 };

class TX64_LibMnemonics;

struct TX64_Mnemonic {
  TX64_LibMnemonics* Owner = nullptr;  // the group holding this row
  uint8_t ModRM = mkNone;
  uint8_t Prefixes = 0;
  bool HasFirstOpcode = false;  // two-byte opcode: FirstOpcode comes first
  uint8_t FirstOpcode = 0;
  uint8_t Opcode = 0;
  TX64_OperandKind A, B;

  // Parses one row text ("args: gr_16, m_8 code: $0FBE prefix: prOperand
  // modRM: "/r""). Returns false, leaving the row unspecified, when the
  // text is not a valid row.
  bool Parse(std::string_view text);
};

// ---- TX64_LibMnemonics / TX64_Library ---------------------------------------

class TX64_LibMnemonics {
 public:
  TX64_LibMnemonics(std::string name, uint16_t index) : name_(std::move(name)), index_(index) {}
  const std::string& Name() const { return name_; }
  // Its place in the library (TX64_Library::Group).
  uint16_t Index() const { return index_; }
  // Parses the text and appends the row; a text that does not parse is
  // dropped. Returns whether the row was added.
  bool AddRow(std::string_view text);
  const std::vector<std::unique_ptr<TX64_Mnemonic>>& Rows() const { return rows_; }

 private:
  std::string name_;
  uint16_t index_;
  std::vector<std::unique_ptr<TX64_Mnemonic>> rows_;  // owned
};

class TX64_Library {
 public:
  // The group of that name (letter case ignored; one group per name);
  // created empty when missing.
  TX64_LibMnemonics* ForceMnemonic(std::string_view name);
  TX64_LibMnemonics* FindMnemonic(std::string_view name) const;
  // The group at that place; none outside the library.
  TX64_LibMnemonics* Group(uint16_t index) const { return index < groups_.size() ? groups_[index].get() : nullptr; }
  // The first row of the group (as FindRow) for the operands.
  const TX64_Mnemonic* FindRowIn(const TX64_LibMnemonics* group, const TX64_Operand& a, const TX64_Operand& b) const;
  // The first row of the group that encodes the operands' own registers
  // (skipping rows that name another register): for operands whose
  // registers were chosen after emission.
  const TX64_Mnemonic* FindRowAccepting(const TX64_LibMnemonics* group, const TX64_Operand& a,
                                        const TX64_Operand& b) const;
  // The first row of the group whose operand kinds have A's and B's classes
  // and, for a class other than none, their sizes. Register family and mask
  // are not compared: a row naming one register (the accumulator forms of
  // "and", "or", "xor") matches any register of its size; callers that must
  // not get such a row check TX64_RowAcceptsOperands.
  const TX64_Mnemonic* FindRow(std::string_view name, const TX64_Operand& a, const TX64_Operand& b);
  const std::vector<std::unique_ptr<TX64_LibMnemonics>>& Mnemonics() const { return groups_; }
  size_t RowCount() const;

 private:
  std::vector<std::unique_ptr<TX64_LibMnemonics>> groups_;      // owned
  std::unordered_map<std::string, TX64_LibMnemonics*> byName_;  // lower-case name -> group
};

// True when the row's register slots admit the operands' actual registers
// (family and mask), i.e. the row encodes what the operands say.
bool TX64_RowAcceptsOperands(const TX64_Mnemonic& row, const TX64_Operand& a, const TX64_Operand& b);

// Fills a library with the back end's instruction table.
void BuildInstructionLibrary(TX64_Library& library);

// The process's instruction library, built on first use.
TX64_Library& X64Library();

// Number of pseudo-mnemonics and rows of the built table.
inline constexpr int kX64MnemonicCount = 90;
inline constexpr int kX64RowCount = 417;

}  // namespace engine
