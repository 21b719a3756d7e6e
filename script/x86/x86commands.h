// Instruction records of the script compiler's back end and the list that
// holds them, with the typed emission operations through which the code
// generator appends the code of one script construct (x86emit.cpp). Nothing
// is encoded here; the encoder (x86encoder.h) turns a finished list into
// bytes.
//
// Register conventions of the generated code: EAX (RAX) carries values and
// function results, ECX (RCX) the second operand or a computed address, EDX
// the high half of products and the remainder; RBP is the frame pointer.
// Script values are 32 bits at most but addresses are 64: pointer slots,
// Strings, display entries and the hidden result pointer take 8 bytes.
// Float values are scalar singles in XMM registers (SSE), results of
// script functions and native routines in XMM0; the FPU serves only the
// Float arithmetic with an Integer variable (x86emit.cpp). Script variables live in the frame (negative offsets from
// RBP), in an outer function's frame reached through the display, or at absolute addresses (host variables, reached
// through a register loaded with the address). Native routines are called with the System V convention (nativeshape.h):
// R10 and R11 serve that call sequence only.
//
// Every emission operation returns false when a precondition fails or an
// operand combination has no table row; the code generator then reports an
// internal compile error.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "script/symbols/nativeshape.h"
#include "script/x86/x86table.h"

namespace engine {

class TDSBaseDataObject;
class TDSConstant;
class TDSFunction;
class TDSProgram;
class TDSTypeBase;
class TDSVariable;

// Host routines that generated code calls at fixed addresses; they start
// out as the debugger hooks of debughooks.h. Debug compiles are refused
// while they are unset. The identity is the program block being compiled.
struct TX64_HostRoutines {
  uint64_t EnterHook = 0;      // (identity, frame pointer)
  uint64_t LeaveHook = 0;      // (identity, frame pointer)
  uint64_t StatementHook = 0;  // (identity, frame pointer, column, line)
};
TX64_HostRoutines& ScriptHostRoutines();

// Clears `size` bytes at `address`.
extern "C" void ZeroFillRoutine(void* address, int32_t size);
// Copies `size` bytes from source to target (they may overlap).
extern "C" void CopyBlockRoutine(void* target, const void* source, int32_t size);

// Reasons of the trap instruction ("ud2" and a reason byte) that generated
// code executes when a check fails; the fault handler reads the byte.
enum : uint8_t {
  kTrapDivisionByZero = 1,
  kTrapIndexOutOfRange = 2,
  kTrapStackOverflow = 3,
  kTrapStopped = 4,  // the run was asked to stop (faults.h, StopScriptRuns)
};

// What a run hands generated code, in two registers that every native
// routine preserves (the gate sets them, nothing else writes them):
//   R14  the run record; at kRunInnermostFrame it keeps the innermost
//        published frame (see below), 0 when none; the byte at
//        kRunStopFlag turns non-zero when the run must stop: every
//        function entry and every loop turn test it (one compare and one
//        branch, not taken while it is 0) and end the run with
//        kTrapStopped
//   R15  the lowest stack address a script function may start below
//        (room is left for the host routines it calls)
// Every function whose frame holds Strings publishes it once its String
// slots are valid: the frame keeps the previously innermost frame at
// kFrameLink and its program at kFrameProgram, and the run's innermost
// frame becomes its RBP; it is withdrawn when the function returns. A run
// that ends early releases the Strings of every frame still published.
inline constexpr int32_t kRunStopFlag = 10;
inline constexpr int32_t kRunInnermostFrame = 16;
inline constexpr int32_t kFrameLink = -8;
inline constexpr int32_t kFrameProgram = -16;
inline constexpr int32_t kFrameRecordBytes = 16;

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

inline constexpr uint16_t kNoGroup = 0xFFFF;

// An instruction record. An instruction whose operands no row of its group
// takes as they stand (both in memory, or a memory operand where the row
// wants a register) has no row: the encoder carries it out through a
// scratch register (TX64_Legalize). The code generator writes such forms
// for values that may end up in registers.
struct TX64_Command {
  TX64_Operand A, B;
  const TX64_Mnemonic* Row = nullptr;  // owned by the instruction library; none for markers
  uint16_t Group = kNoGroup;           // the instruction's mnemonic group in the library
  uint8_t Kind = ckInstruction;
};

// Scratch registers of that rewriting, used by nothing else.
inline constexpr uint8_t kLegalizeRegister = rR10;
inline constexpr uint8_t kLegalizeXmm = 15;
// XMM registers the emission operations use within one operation.
inline constexpr uint8_t kScratchXmm = 14;
inline constexpr uint8_t kScratchXmm2 = 13;

// How an instruction uses its first operand; the second, when there is
// one, it only reads. None for groups not listed (nothing is assumed).
enum class TX64_Access : uint8_t { None, Read, Write, ReadWrite };
TX64_Access TX64_FirstOperandAccess(const TX64_LibMnemonics& group, bool hasSecond);

// The records that carry out an instruction without a row: a scratch
// register takes one operand in and, when the instruction writes it, back
// out. False when no rewriting fits.
bool TX64_Legalize(const TX64_Command& command, std::vector<TX64_Command>& out);

static_assert(sizeof(TX64_Operand) == 32 && sizeof(TX64_Command) == 80, "records stay small: a program holds many");

using TX64_CommandsArray = std::vector<TX64_Command>;

class TX64_Commands {
 public:
  TX64_Commands();
  virtual ~TX64_Commands() = default;
  // A copy holds the same records under a serial of its own.
  TX64_Commands(const TX64_Commands& other);
  TX64_Commands& operator=(const TX64_Commands& other);

  // Appends the record when its row's operand classes equal A's and B's
  // and the row encodes the registers given (a row that names one register
  // is never used for another), or when it has no row and a non-zero kind.
  bool Emit(const TX64_Command& command);
  // Looks up the row of `mnemonic` for the operands and emits it.
  bool EmitOp(std::string_view mnemonic, const TX64_Operand& a = {}, const TX64_Operand& b = {},
              uint8_t kind = ckInstruction);
  bool EmitMarker(uint8_t kind, TDSBaseObject* symbol = nullptr);

  // Makes room for n records (at least doubling when it grows).
  void Reserve(size_t n);
  void Clear() { Items.clear(); }
  void AppendList(const TX64_Commands& other);
  bool InsertList(size_t position, const TX64_Commands& other);
  bool ReplaceAt(size_t index, const TX64_Command& command);
  size_t Count() const { return Items.size(); }

  // ---- operand builders ----
  // An immediate of that size holding the constant's value as one word.
  static TX64_Operand ConstOperand(const TDSConstant* constant, uint8_t size);
  // Size code of a data object's type or of a type; 0 for other sizes.
  static uint8_t SizeCodeOf(const TDSBaseObject* symbol);
  // Memory operand of variable v seen from program p. levels: how many of
  // v's pointer levels stay unfollowed (0 = the value; -1 = the slot
  // itself). Pointer loads, the display entry of an outer frame and a host
  // variable's address go through the scratch register.
  bool VariableOperand(TDSProgram* p, TDSVariable* v, int levels, uint8_t scratch, TX64_Operand& out);
  // Loads a constant or variable into a general register of size code
  // `size` (0: the value's own size, 32 bits for constants), extending by
  // the value's signedness.
  bool LoadRegister(TDSProgram* p, TDSBaseDataObject* value, uint8_t size, uint8_t reg, TX64_Operand* out = nullptr);
  // Pushes the value on the FPU stack, or, with `out`, gives the memory
  // operand through which the next FPU instruction reads it. An 8-bit value
  // is first copied to a pushed dword; FpuRelease() drops that copy after
  // the instruction that reads it.
  bool FpuLoad(TDSProgram* p, TDSBaseDataObject* value, TX64_Operand* out = nullptr);
  bool FpuRelease();

  // ---- emission operations ----
  bool Assign(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Add(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Subtract(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Multiply(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Divide(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Modulo(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool BitAnd(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool BitOr(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool BitXor(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool BitNot(TDSProgram* p, TDSVariable* variable);
  bool ShiftLeft(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* amount);
  bool ShiftRight(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* amount);
  bool Compare(TDSProgram* p, TDSBaseDataObject* left, TDSBaseDataObject* right);
  bool JumpIfEqual(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool JumpIfNotEqual(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool JumpIfLess(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool JumpIfLessOrEqual(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool JumpIfGreater(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool JumpIfGreaterOrEqual(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right);
  bool Jump(TDSProgram* p, TDSBaseObject* label);
  // Places a label or a function's entry; refused when already placed.
  bool DefineLabel(TDSBaseObject* label);
  bool OpenScope();
  bool CloseScope();
  bool DeclareVariable(TDSVariable* variable);
  // ECX := the address of an array or class variable.
  bool AddressOf(TDSProgram* p, TDSVariable* variable);
  // ECX += the member's offset, then follows the member's pointer levels.
  bool MemberOffset(TDSProgram* p, TDSVariable* member);
  // ECX += index x size of the element type.
  bool IndexOffset(TDSProgram* p, TDSBaseDataObject* index, TDSTypeBase* elementType);
  // The reference variable's slot := ECX.
  bool StoreAddress(TDSProgram* p, TDSVariable* reference);
  // The reference variable's slot += a value, or the size of a type.
  bool AdvancePointer(TDSProgram* p, TDSVariable* reference, TDSBaseObject* valueOrType);
  bool ZeroVariable(TDSProgram* p, TDSVariable* variable);
  // The bytes of source's value over target's (same size), as one block.
  bool CopyBlock(TDSProgram* p, TDSVariable* target, TDSVariable* source);
  // Arrays passed by value go whole to script functions and by address to
  // native routines (arrayByAddress).
  bool PushArgument(TDSProgram* p, TDSBaseDataObject* value, bool byReference, TDSTypeBase* parameterType,
                    bool arrayByAddress = false);
  // Calls a host routine with the address of the variable.
  bool CallHostOnAddress(TDSProgram* p, TDSVariable* variable, const void* routine);
  // Calls a native routine whose arguments were pushed as the shape says
  // (nativeshape.h): moves them where the System V convention wants them,
  // aligns the stack to 16 bytes, calls, and drops the pushed slots.
  bool CallNative(uint64_t address, const TNativeShape& shape);
  // Executes the trap with the reason unless the flags say the condition
  // holds ("jne" etc., the jump taken when all is well).
  bool TrapUnless(std::string_view jump, uint8_t reason);
  bool Call(TDSProgram* p, TDSFunction* function, TDSVariable* result);
  bool ExitFunction(TDSProgram* p, bool debug);
  // Index := an array index; traps unless low <= index <= high.
  bool BoundsCheck(TDSProgram* p, TDSBaseDataObject* index, int32_t low, int32_t high);
  // The function's entry and exit of the run's list of frames (above).
  bool PublishFrame(TDSProgram* p);
  bool WithdrawFrame();
  // Jumps to the label (where a stack overflow trap lies) when the stack
  // has gone below the run's limit.
  bool StackCheck(TDSBaseObject* trapLabel);
  // Jumps to the label (where a stop trap lies) when the run must stop.
  bool StopCheck(TDSBaseObject* trapLabel);
  bool DebugEnterHook(TDSProgram* p, bool debug);
  bool DebugStatementHook(TDSProgram* p, bool suppress, int32_t line, int32_t column);

  TX64_CommandsArray Items;
  int ScopeDepth = 0;
  // Tells this list from an earlier one that lay at the same address.
  const uint64_t Serial;

 private:
  enum class Arith { Add, Subtract, Multiply, Divide };
  bool FloatArith(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, Arith op);
  bool AddOrSubtract(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, Arith op);
  bool IntegerDivide(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, bool remainder);
  bool DivideByConstant(uint32_t d, bool isSigned, bool remainder);
  // A Float operand of SSE arithmetic: a Float variable's slot or a
  // constant of the pool; false for values a single does not hold as
  // they stand (Integer variables, integers beyond 2^24 that a single
  // rounds).
  bool FloatOperand(TDSProgram* p, TDSBaseDataObject* value, uint8_t scratch, TX64_Operand& out);
  bool IntegerOperand(TDSProgram* p, TDSBaseDataObject* value, uint8_t size, TX64_Operand& out);
  bool LoadDouble(TDSProgram* p, TDSBaseDataObject* value, uint8_t xmm);
  bool BitOp(std::string_view mnemonic, TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value);
  bool Shift(bool left, TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* amount);
  bool ConditionalJump(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label, TDSBaseDataObject* right,
                       int test);
  bool LoadAddress(TDSProgram* p, TDSVariable* variable, uint8_t reg);
  // Calls a host routine taking `count` integer or address arguments.
  bool CallHost(uint64_t address, int count);
  bool PushDebugIdentity(TDSProgram* p);
  // Pushes a value of `bytes` bytes by value: a copy in whole 8-byte slots.
  bool PushCopy(TDSProgram* p, TDSVariable* v, int32_t bytes);
  bool Push64(uint64_t value);

  bool fpuCopyPushed_ = false;  // an 8-bit value's dword copy is on the stack
};

}  // namespace engine
