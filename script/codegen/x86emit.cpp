// Typed code emission: the operations of TX64_Commands that turn one script
// construct (assignment, arithmetic, comparison and branch, call, argument,
// label, scope) into instruction records.
//
// Sections: host routines | operand builders | assignment and arithmetic |
// comparisons and jumps | markers | addresses | native calls | calls and hooks
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/codegen/debughooks.h"
#include "script/codegen/dsprogram.h"
#include "script/codegen/faults.h"
#include "script/x86/x86commands.h"

namespace engine {

// ---- host routines --------------------------------------------------------

TX64_HostRoutines& ScriptHostRoutines() {
  static TX64_HostRoutines routines = DebugHookRoutines();
  return routines;
}

extern "C" void ZeroFillRoutine(void* address, int32_t size) {
  if (address && size > 0) std::memset(address, 0, size_t(size));
}

extern "C" void CopyBlockRoutine(void* target, const void* source, int32_t size) {
  if (target && source && size > 0) std::memmove(target, source, size_t(size));
}

namespace {

TX64_Operand Reg(uint8_t size, uint8_t index) { return TX64_Operand::Reg(size, index); }
TX64_Operand Imm32(int64_t value) { return TX64_Operand::Const(sc32, value); }

// An immediate patched at assembly from a symbol (a type's size, an
// address, a jump target).
TX64_Operand SymbolImm(int32_t value, uint8_t fixup, TDSBaseObject* symbol) {
  TX64_Operand o = Imm32(value);
  o.Fixup = fixup;
  o.Symbol = symbol;
  return o;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

TDSConstant* AsConstant(TDSBaseDataObject* s) { return IsConstantSymbol(s) ? static_cast<TDSConstant*>(s) : nullptr; }
TDSVariable* AsVariable(TDSBaseDataObject* s) { return IsVariableSymbol(s) ? static_cast<TDSVariable*>(s) : nullptr; }

// Integers and Booleans are handled alike by the integer operations.
bool IsOrdinalData(const TDSBaseObject* d) { return IsIntegerData(d) || IsBooleanData(d); }

bool IsPointerData(const TDSBaseObject* d) {
  const TDSTypeBase* t = TypeOf(d);
  return t && t->TypeKind == TDSTypeKind::Pointer;
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The smallest size class that holds a constant's value: 0 for zero, else
// 1, 2 or 3, by the constant's signedness.
uint8_t ConstantSizeClass(const TDSConstant* c) {
  int32_t v = c->DataType && c->DataType->TypeKind == TDSTypeKind::Boolean ? c->BoolValue : c->IntValue;
  if (v == 0) return scNone;
  if (IsSignedData(c)) {
    if (v >= -128 && v <= 127) return sc8;
    if (v >= -32768 && v <= 32767) return sc16;
  } else {
    uint32_t u = uint32_t(v);
    if (u <= 0xFF) return sc8;
    if (u <= 0xFFFF) return sc16;
  }
  return sc32;
}

// Where the run record keeps its stack limit (faults.cpp).
constexpr int32_t kRunStackLimitField = 24;

// A frame slot holds its value rounded up to whole 8-byte slots.
constexpr int32_t kSlot = kScriptPointerSize;

// Integer argument registers of the System V convention, in order.
constexpr uint8_t kIntegerArgumentRegisters[] = {rEDI, rESI, rEDX, rECX, rR8, rR9};
constexpr int kFloatArgumentRegisters = 8;  // XMM0-XMM7

}  // namespace

// ---- operand builders -----------------------------------------------------

TX64_Operand TX64_Commands::ConstOperand(const TDSConstant* constant, uint8_t size) {
  if (size != sc64) return TX64_Operand::Const(size, int32_t(uint32_t(constant->ValueBits())));
  // A 64-bit operation takes a sign-extended 32-bit immediate where the
  // value allows; only a move loads a full 64-bit one.
  uint64_t bits = constant->ValueBits();
  int64_t value = IsIntegerData(constant) && IsSignedData(constant) ? int64_t(int32_t(uint32_t(bits))) : int64_t(bits);
  return FitsInt32(value) ? TX64_Operand::Const(sc32, value) : TX64_Operand::Const(sc64, value);
}

uint8_t TX64_Commands::SizeCodeOf(const TDSBaseObject* symbol) {
  const TDSTypeBase* type = TypeOf(symbol);
  return type ? OperandSizeToCode(type->Size()) : scNone;
}

bool TX64_Commands::VariableOperand(TDSProgram* p, TDSVariable* v, int levels, uint8_t scratch, TX64_Operand& out) {
  if (!p || !IsVariableSymbol(v)) return false;
  const int n = v->Indirection;
  if (levels == -1) levels = n + 1;
  if (levels < 0 || levels > n + 1) return false;
  // A class reached through a pointer (self in a method compiled inside
  // the class body) needs no layout yet: its fields are fixed up later.
  if (!v->DataType || (!v->DataType->Sealed() && !(n > 0 && IsClassData(v)))) return false;
  // A slot that holds a pointer is a qword whatever the type; an array or
  // class value is addressed as a whole.
  bool slot = levels > n || (n > 0 && levels == n);
  uint8_t size = slot || IsArrayData(v) || IsClassData(v) ? sc64 : SizeCodeOf(v);
  if (size == scNone) return false;

  TX64_Operand o;
  if (v->HasFlag(dsfGlobal)) {
    // A host variable: its address, patched in at assembly, goes through
    // the scratch register.
    TX64_Operand address = TX64_Operand::Const(sc64, 0);
    address.Fixup = fxSymbolAddress;
    address.Symbol = v;
    if (!EmitOp("mov.u", Reg64(scratch), address)) return false;
    o = TX64_Operand::Mem(sc64, scratch, 0);
  } else if (v->HasFlag(dsfLocal)) {
    int d = p->Level() - v->Level();
    if (!p->ReachesFrameOf(v)) return false;
    if (d == 0) {
      o = TX64_Operand::Mem(sc64, rEBP, 0);
    } else if (d >= 1) {
      // The frame pointer of the function d levels out is display entry d.
      int h = HasHiddenResult(p->ResultType) ? 1 : 0;
      if (!EmitOp("mov.u", Reg64(scratch), TX64_Operand::Mem(sc64, rEBP, kSlot * (d + 1 + h)))) return false;
      o = TX64_Operand::Mem(sc64, scratch, 0);
    } else {
      return false;  // a deeper level's frame does not exist here
    }
    o.Symbol = v;
    o.Fixup = fxSymbolAddress;  // the frame offset, added at assembly
  } else {
    return false;
  }
  if (levels < n) {
    if (!EmitOp("mov.u", Reg64(scratch), o)) return false;
    for (int k = n - 1; k > levels; --k)
      if (!EmitOp("mov.u", Reg64(scratch), TX64_Operand::Mem(sc64, scratch, 0))) return false;
    o = TX64_Operand::Mem(size, scratch, 0);
  }
  o.Size = size;
  out = o;
  return true;
}

bool TX64_Commands::LoadRegister(TDSProgram* p, TDSBaseDataObject* value, uint8_t size, uint8_t reg,
                                 TX64_Operand* out) {
  TX64_Operand source;
  if (TDSConstant* c = AsConstant(value)) {
    if (size == scNone) size = sc32;
    source = ConstOperand(c, size);
  } else if (TDSVariable* v = AsVariable(value)) {
    if (IsArrayData(v) || IsClassData(v)) return false;
    if (!VariableOperand(p, v, 0, reg, source)) return false;
    if (size == scNone) size = source.Size;
  } else {
    return false;
  }
  if (source.IsMemory() && source.Size > size) source.Size = size;
  TX64_Operand dest = Reg(size, reg);
  if (!EmitOp(IsSignedData(value) ? "mov.s" : "mov.u", dest, source)) return false;
  if (out) *out = dest;
  return true;
}

bool TX64_Commands::FpuLoad(TDSProgram* p, TDSBaseDataObject* value, TX64_Operand* out) {
  bool isFloat = IsFloatData(value);
  TX64_Operand top = TX64_Operand::Mem(sc32, rESP, 0);
  if (TDSConstant* c = AsConstant(value)) {
    if (!out && ((isFloat && c->FloatValue == 1.0f) || (!isFloat && c->IntValue == 1))) return EmitOp("f.load.1");
    if (!out && ((isFloat && c->FloatValue == 0.0f && !std::signbit(c->FloatValue)) || (!isFloat && c->IntValue == 0)))
      return EmitOp("f.load.0");
    if (!isFloat && !IsIntegerData(c)) return false;
    // The constant's 32 bits go on the stack, where the FPU reads them.
    if (!EmitOp("push", Imm32(int32_t(uint32_t(c->ValueBits()))))) return false;
    fpuCopyPushed_ = true;
    if (out) {
      *out = top;
      return true;
    }
    return EmitOp(isFloat ? "f.load.f" : "f.load.i", top) && FpuRelease();
  }
  TDSVariable* v = AsVariable(value);
  if (!v || !(IsNumericData(v) || IsBooleanData(v))) return false;
  if (SizeCodeOf(v) == sc8 && !isFloat) {
    // The FPU cannot read a byte: the value is widened into a pushed slot
    // (never written below RSP, where a signal handler may overwrite it).
    if (!LoadRegister(p, v, sc32, rEAX)) return false;
    if (!EmitOp("push", Reg64(rEAX))) return false;
    fpuCopyPushed_ = true;
    if (out) {
      *out = top;
      return true;
    }
    return EmitOp("f.load.i", top) && FpuRelease();
  }
  TX64_Operand o;
  if (!VariableOperand(p, v, 0, rEAX, o)) return false;
  if (out) {
    *out = o;
    return true;
  }
  return EmitOp(isFloat ? "f.load.f" : "f.load.i", o);
}

bool TX64_Commands::FpuRelease() {
  if (!fpuCopyPushed_) return true;
  fpuCopyPushed_ = false;
  return EmitOp("pop", Reg64(rEAX));
}

// ---- assignment and arithmetic ----------------------------------------------
//
// Operations change their variable in place. Where both operands are
// variables of the same size, the instruction names both slots and has no
// row as it stands: the encoder carries it out through a scratch register
// (TX64_Legalize), and where the register allocator (linker.h) keeps one
// of them in a register it needs none. Float arithmetic is scalar single
// precision SSE, each result correctly rounded; only an Integer variable
// (or an integer a single does not hold) as the second operand of Float
// arithmetic goes through the FPU, whose wider intermediate gives the
// exact sum, product or quotient before the one rounding to single.

namespace {
// Whether a single holds the integer exactly: then an operation of a Float
// with it is an operation of two singles.
bool ExactInSingle(int32_t v) { return int64_t(float(v)) == int64_t(v); }
}  // namespace

bool TX64_Commands::FloatOperand(TDSProgram* p, TDSBaseDataObject* value, uint8_t scratch, TX64_Operand& out) {
  if (TDSConstant* c = AsConstant(value)) {
    if (IsFloatData(c)) {
      out = TX64_Operand::Pool(sc32, FloatBits(c->FloatValue));
      return true;
    }
    if (!IsIntegerData(c) || !ExactInSingle(c->IntValue)) return false;
    out = TX64_Operand::Pool(sc32, FloatBits(float(c->IntValue)));
    return true;
  }
  TDSVariable* v = AsVariable(value);
  return v && IsFloatData(v) && VariableOperand(p, v, 0, scratch, out);
}

bool TX64_Commands::Assign(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  if (!IsVariableSymbol(variable) || !value) return false;
  bool varFloat = IsFloatData(variable), valFloat = IsFloatData(value);
  bool numeric = IsNumericData(variable) && IsNumericData(value);
  bool boolean = IsBooleanData(variable) && IsBooleanData(value);
  bool pointer = IsPointerData(variable) && IsPointerData(value);
  if (!numeric && !boolean && !pointer) return false;
  if (valFloat && !varFloat) return false;  // no implicit float to integer
  TDSConstant* c = AsConstant(value);
  TX64_Operand dest, source;
  if (varFloat) {
    if (c) {
      // The constant's single-precision value (an integer rounds to it).
      source = TX64_Operand::Pool(sc32, FloatBits(c->FloatValue));
      return VariableOperand(p, variable, 0, rEDX, dest) && EmitOp("sse.mov.f", dest, source);
    }
    if (valFloat)
      return VariableOperand(p, AsVariable(value), 0, rECX, source) && VariableOperand(p, variable, 0, rEDX, dest) &&
             EmitOp("sse.mov.f", dest, source);
    // An integer converts rounding to nearest, as the FPU's load and store did.
    if (SizeCodeOf(value) == sc32) {
      if (!VariableOperand(p, AsVariable(value), 0, rECX, source)) return false;
    } else if (!LoadRegister(p, value, sc32, rECX, &source)) {
      return false;
    }
    return VariableOperand(p, variable, 0, rEDX, dest) && EmitOp("sse.from.i", dest, source);
  }
  uint8_t size = SizeCodeOf(variable);
  TDSVariable* v = AsVariable(value);
  if (c) {
    source = ConstOperand(c, size);
  } else if (v && SizeCodeOf(v) == size && !IsArrayData(v) && !IsClassData(v)) {
    if (!VariableOperand(p, v, 0, rECX, source)) return false;
  } else if (!LoadRegister(p, value, size, rECX, &source)) {
    return false;
  }
  return VariableOperand(p, variable, 0, rEDX, dest) && EmitOp("mov.u", dest, source);
}

bool TX64_Commands::FloatArith(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, Arith op) {
  static const char* const kSse[] = {"sse.add.f", "sse.sub.f", "sse.mul.f", "sse.div.f"};
  TX64_Operand source, dest;
  if (IsFloatData(variable) && FloatOperand(p, value, rECX, source))
    return VariableOperand(p, variable, 0, rEDX, dest) && EmitOp(kSse[int(op)], dest, source);
  // An Integer variable as the second operand, or a Float value for an
  // Integer variable: the FPU, as described above.
  static const char* const kFloat[] = {"f.add.f", "f.sub.f", "f.mul.f", "f.div.f"};
  static const char* const kInt[] = {"f.add.i", "f.sub.i", "f.mul.i", "f.div.i"};
  if (!FpuLoad(p, variable)) return false;
  if (!FpuLoad(p, value, &source)) return false;
  const char* mnemonic = (IsFloatData(value) ? kFloat : kInt)[int(op)];
  if (!EmitOp(mnemonic, source) || !FpuRelease()) return false;
  if (!VariableOperand(p, variable, 0, rEDX, dest)) return false;
  return EmitOp(IsFloatData(variable) ? "f.store.f.pop" : "f.store.i.pop", dest);
}

// The second operand of an integer operation at the variable's size: a
// constant as an immediate, a variable of that size as its slot, anything
// else loaded into ECX with extension.
bool TX64_Commands::IntegerOperand(TDSProgram* p, TDSBaseDataObject* value, uint8_t size, TX64_Operand& out) {
  if (TDSConstant* c = AsConstant(value)) {
    out = ConstOperand(c, size);
    return true;
  }
  TDSVariable* v = AsVariable(value);
  if (v && SizeCodeOf(v) == size && !IsArrayData(v) && !IsClassData(v)) return VariableOperand(p, v, 0, rECX, out);
  return LoadRegister(p, value, size, rECX, &out);
}

bool TX64_Commands::AddOrSubtract(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, Arith op) {
  if (!IsVariableSymbol(variable) || !IsNumericData(variable) || !IsNumericData(value)) return false;
  if (IsFloatData(variable) || IsFloatData(value)) return FloatArith(p, variable, value, op);
  TX64_Operand source, dest;
  return IntegerOperand(p, value, SizeCodeOf(variable), source) && VariableOperand(p, variable, 0, rEDX, dest) &&
         EmitOp(op == Arith::Add ? "i.add" : "i.sub", dest, source);
}

bool TX64_Commands::Add(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  return AddOrSubtract(p, variable, value, Arith::Add);
}

bool TX64_Commands::Subtract(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  return AddOrSubtract(p, variable, value, Arith::Subtract);
}

bool TX64_Commands::Multiply(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  if (!IsVariableSymbol(variable) || !IsNumericData(variable) || !IsNumericData(value)) return false;
  if (IsFloatData(variable) || IsFloatData(value)) return FloatArith(p, variable, value, Arith::Multiply);
  uint8_t size = SizeCodeOf(variable);
  TX64_Operand dest, source;
  if (size == sc16 || size == sc32) {
    // The low half of a product is the same signed or unsigned: the
    // two-operand multiply serves both.
    return IntegerOperand(p, value, size, source) && VariableOperand(p, variable, 0, rEDX, dest) &&
           EmitOp("i.mul.s", dest, source);
  }
  if (!LoadRegister(p, value, size, rEAX)) return false;
  if (!VariableOperand(p, variable, 0, rECX, dest)) return false;
  if (!EmitOp(IsSignedData(variable) ? "i.mul.s" : "i.mul.u", dest)) return false;
  return VariableOperand(p, variable, 0, rECX, dest) && EmitOp("mov.u", dest, Reg(size, rEAX));
}

// Division by a constant d >= 2 of a dividend in ECX (32 bits, extended by
// its signedness), as a multiply and shifts: EAX gets the quotient or the
// remainder, the same as the division gives for every dividend, negative
// ones included (quotients round toward zero, remainders take the
// dividend's sign). Signed division multiplies by m = 2^(31+l) / d + 1 (l
// the bits of d) in 64 bits, shifts right by 31 + l and adds one for a
// negative dividend; a power of two 2^k adds 2^k - 1 to a negative
// dividend and shifts by k.
bool TX64_Commands::DivideByConstant(uint32_t d, bool isSigned, bool remainder) {
  auto eax = Reg(sc32, rEAX), ecx = Reg(sc32, rECX), edx = Reg(sc32, rEDX);
  auto byte = [](int v) { return TX64_Operand::Const(sc8, v); };
  int k = 0;
  while (k < 32 && (uint32_t(1) << k) < d) ++k;
  const bool powerOfTwo = (uint32_t(1) << k) == d;
  if (powerOfTwo && !isSigned) {
    if (remainder) return EmitOp("mov.u", eax, ecx) && EmitOp("and", eax, Imm32(int32_t(d - 1)));
    return EmitOp("mov.u", eax, ecx) && EmitOp("shr.c8", eax, byte(k));
  }
  bool ok;
  if (powerOfTwo) {
    ok = EmitOp("mov.u", eax, ecx) && EmitOp("sar.c8", eax, byte(31)) && EmitOp("shr.c8", eax, byte(32 - k)) &&
         EmitOp("i.add", eax, ecx) && EmitOp("sar.c8", eax, byte(k));
  } else {
    if (!isSigned) return false;  // the caller divides
    const uint64_t m = (uint64_t(1) << (31 + k)) / d + 1;
    ok = EmitOp("mov.s", Reg64(rEAX), ecx) && EmitOp("mov.u", Reg64(rEDX), TX64_Operand::Const(sc64, int64_t(m))) &&
         EmitOp("i.mul.s", Reg64(rEAX), Reg64(rEDX)) && EmitOp("sar.c8", Reg64(rEAX), byte(31 + k)) &&
         EmitOp("mov.u", edx, ecx) && EmitOp("shr.c8", edx, byte(31)) && EmitOp("i.add", eax, edx);
  }
  if (!ok || !remainder) return ok;
  // n - q * d
  return EmitOp("i.mul.s", eax, Imm32(int32_t(d))) && EmitOp("i.sub", ecx, eax) && EmitOp("mov.u", eax, ecx);
}

bool TX64_Commands::IntegerDivide(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value, bool remainder) {
  if (!IsVariableSymbol(variable) || !IsIntegerData(variable) || !IsIntegerData(value)) return false;
  uint8_t size = SizeCodeOf(variable);
  uint8_t width = size == sc8 ? sc16 : size;  // a byte divides AX
  bool isSigned = IsSignedData(variable);
  TDSConstant* c = AsConstant(value);
  TX64_Operand dest;
  bool checkZero = true;
  if (c) {
    // The divisor as the division would see it: the constant at the
    // division's width, taken by the dividend's signedness.
    const uint32_t bits = uint32_t(c->ValueBits());
    const int64_t d = width == sc16 ? (isSigned ? int64_t(int16_t(bits)) : int64_t(uint16_t(bits)))
                                    : (isSigned ? int64_t(int32_t(bits)) : int64_t(bits));
    checkZero = d == 0;
    // A dividend narrower than 32 bits is never negative once unsigned:
    // the signed sequence serves it.
    const bool reducible = d >= 2 && (isSigned || size != sc32 || (d & (d - 1)) == 0);
    if (reducible) {
      return LoadRegister(p, variable, sc32, rECX) &&
             DivideByConstant(uint32_t(d), isSigned || size != sc32, remainder) &&
             VariableOperand(p, variable, 0, rEDX, dest) && EmitOp("mov.u", dest, Reg(size, rEAX));
    }
  }
  if (!LoadRegister(p, variable, width, rEAX)) return false;
  if (isSigned ? !EmitOp("i.extend.s", Reg(width, rEAX)) : !EmitOp("xor", Reg(sc32, rEDX), Reg(sc32, rEDX)))
    return false;
  TX64_Operand divisor;
  TDSVariable* v = AsVariable(value);
  if (v && SizeCodeOf(v) == width) {
    if (!VariableOperand(p, v, 0, rECX, divisor)) return false;
  } else if (!LoadRegister(p, value, width, rECX, &divisor)) {
    return false;
  }
  // A zero divisor ends the run with its own message before the division
  // faults (which would not tell it from an overflow); a constant one is
  // known not to be zero.
  if (checkZero && (!EmitOp("cmp", divisor, TX64_Operand::Const(sc8, 0)) || !TrapUnless("jne", kTrapDivisionByZero)))
    return false;
  if (!EmitOp(isSigned ? "i.div.s" : "i.div.u", divisor)) return false;
  return VariableOperand(p, variable, 0, rECX, dest) && EmitOp("mov.u", dest, Reg(size, remainder ? rEDX : rEAX));
}

bool TX64_Commands::Divide(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  if (!IsVariableSymbol(variable) || !IsNumericData(variable) || !IsNumericData(value)) return false;
  if (IsFloatData(variable) || IsFloatData(value)) return FloatArith(p, variable, value, Arith::Divide);
  return IntegerDivide(p, variable, value, false);
}

bool TX64_Commands::Modulo(TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  return IntegerDivide(p, variable, value, true);
}

bool TX64_Commands::BitOp(std::string_view mnemonic, TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* value) {
  if (!IsVariableSymbol(variable) || !IsOrdinalData(variable) || !IsOrdinalData(value)) return false;
  TX64_Operand source, dest;
  return IntegerOperand(p, value, SizeCodeOf(variable), source) && VariableOperand(p, variable, 0, rEDX, dest) &&
         EmitOp(mnemonic, dest, source);
}

bool TX64_Commands::BitAnd(TDSProgram* p, TDSVariable* v, TDSBaseDataObject* x) { return BitOp("and", p, v, x); }
bool TX64_Commands::BitOr(TDSProgram* p, TDSVariable* v, TDSBaseDataObject* x) { return BitOp("or", p, v, x); }
bool TX64_Commands::BitXor(TDSProgram* p, TDSVariable* v, TDSBaseDataObject* x) { return BitOp("xor", p, v, x); }

bool TX64_Commands::BitNot(TDSProgram* p, TDSVariable* variable) {
  if (!IsVariableSymbol(variable) || !IsOrdinalData(variable)) return false;
  TX64_Operand dest;
  return VariableOperand(p, variable, 0, rEDX, dest) && EmitOp("not", dest);
}

bool TX64_Commands::Shift(bool left, TDSProgram* p, TDSVariable* variable, TDSBaseDataObject* amount) {
  if (!IsVariableSymbol(variable) || !IsIntegerData(variable) || !IsIntegerData(amount)) return false;
  TX64_Operand dest;
  if (TDSConstant* c = AsConstant(amount)) {
    int32_t n = c->IntValue;
    if (n == 0) return true;
    if (n < 0 || n > 255) return false;
    if (!VariableOperand(p, variable, 0, rEDX, dest)) return false;
    if (n == 1) return EmitOp(left ? "shl.1" : "shr.1", dest);
    return EmitOp(left ? "shl.c8" : "shr.c8", dest, TX64_Operand::Const(sc8, n));
  }
  return LoadRegister(p, amount, sc32, rECX) && VariableOperand(p, variable, 0, rEDX, dest) &&
         EmitOp(left ? "shl.cl" : "shr.cl", dest);
}

bool TX64_Commands::ShiftLeft(TDSProgram* p, TDSVariable* v, TDSBaseDataObject* n) { return Shift(true, p, v, n); }
bool TX64_Commands::ShiftRight(TDSProgram* p, TDSVariable* v, TDSBaseDataObject* n) { return Shift(false, p, v, n); }

// ---- comparisons and jumps ----------------------------------------------------

// A value as a double in an XMM register (exactly: a single or an integer
// of 32 bits holds in a double).
bool TX64_Commands::LoadDouble(TDSProgram* p, TDSBaseDataObject* value, uint8_t xmm) {
  TX64_Operand source;
  auto x = TX64_Operand::Xmm(sc64, xmm);
  if (IsFloatData(value)) return FloatOperand(p, value, rECX, source) && EmitOp("sse.d.from.f", x, source);
  if (TDSConstant* c = AsConstant(value)) {
    double d = c->IntValue;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return EmitOp("sse.mov.d", x, TX64_Operand::Pool(sc64, bits));
  }
  if (SizeCodeOf(value) == sc32)
    return VariableOperand(p, AsVariable(value), 0, rECX, source) && EmitOp("sse.d.from.i", x, source);
  return LoadRegister(p, value, sc32, rECX, &source) && EmitOp("sse.d.from.i", x, source);
}

bool TX64_Commands::Compare(TDSProgram* p, TDSBaseDataObject* left, TDSBaseDataObject* right) {
  if (!IsDataSymbol(left) || !IsDataSymbol(right)) return false;
  if (IsFloatData(left) || IsFloatData(right)) {
    // The flags as the FPU's compare and "sahf" left them: ZF, PF and CF
    // all set when either side is not a number.
    if (!IsNumericData(left) || !IsNumericData(right)) return false;
    TX64_Operand a, b;
    if (FloatOperand(p, left, rEAX, a) && FloatOperand(p, right, rECX, b)) return EmitOp("sse.cmp.f", a, b);
    // A Float against an Integer compares exactly, in double precision.
    return LoadDouble(p, left, kScratchXmm) && LoadDouble(p, right, kScratchXmm2) &&
           EmitOp("sse.cmp.d", TX64_Operand::Xmm(sc64, kScratchXmm), TX64_Operand::Xmm(sc64, kScratchXmm2));
  }
  auto comparable = [](const TDSBaseDataObject* d) { return IsOrdinalData(d) || IsPointerData(d); };
  if (!comparable(left) || !comparable(right)) return false;
  TDSConstant *lc = AsConstant(left), *rc = AsConstant(right);
  auto sizeOf = [](TDSBaseDataObject* d, TDSConstant* c) { return c ? ConstantSizeClass(c) : SizeCodeOf(d); };
  uint8_t size = std::max(sizeOf(left, lc), sizeOf(right, rc));
  if (size == scNone) size = sc32;  // two zero constants
  TX64_Operand a, b;
  if (lc || SizeCodeOf(left) != size) {
    if (!LoadRegister(p, left, size, rEAX, &a)) return false;
  } else if (!VariableOperand(p, AsVariable(left), 0, rEAX, a)) {
    return false;
  }
  if (rc) {
    b = ConstOperand(rc, size);
  } else if (a.IsMemory() || SizeCodeOf(right) != size) {
    if (!LoadRegister(p, right, size, rECX, &b)) return false;
  } else if (!VariableOperand(p, AsVariable(right), 0, rECX, b)) {
    return false;
  }
  return EmitOp("cmp", a, b);
}

namespace {
// Conditional tests: signed and unsigned jump per test, and the test that
// holds when the operands are swapped.
enum { tEqual, tNotEqual, tLess, tLessOrEqual, tGreater, tGreaterOrEqual };
constexpr const char* kSignedJump[] = {"je", "jne", "jl", "jle", "jg", "jge"};
constexpr const char* kUnsignedJump[] = {"je", "jne", "jb", "jbe", "ja", "jae"};
constexpr int kMirrored[] = {tEqual, tNotEqual, tGreater, tGreaterOrEqual, tLess, tLessOrEqual};
}  // namespace

bool TX64_Commands::ConditionalJump(TDSProgram* p, TDSBaseDataObject* left, TDSBaseObject* label,
                                    TDSBaseDataObject* right, int test) {
  if (!label) return false;
  if (IsConstantSymbol(left) && !IsConstantSymbol(right)) {
    std::swap(left, right);
    test = kMirrored[test];
  }
  if (!Compare(p, left, right)) return false;
  bool unsignedJump = (!IsSignedData(left) && !IsSignedData(right)) || IsFloatData(left) || IsFloatData(right);
  const char* jump = (unsignedJump ? kUnsignedJump : kSignedJump)[test];
  return EmitOp(jump, SymbolImm(0, fxSymbolRelative, label), {}, ckConditionalJump);
}

bool TX64_Commands::JumpIfEqual(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label, TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tEqual);
}
bool TX64_Commands::JumpIfNotEqual(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label, TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tNotEqual);
}
bool TX64_Commands::JumpIfLess(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label, TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tLess);
}
bool TX64_Commands::JumpIfLessOrEqual(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label, TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tLessOrEqual);
}
bool TX64_Commands::JumpIfGreater(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label, TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tGreater);
}
bool TX64_Commands::JumpIfGreaterOrEqual(TDSProgram* p, TDSBaseDataObject* l, TDSBaseObject* label,
                                         TDSBaseDataObject* r) {
  return ConditionalJump(p, l, label, r, tGreaterOrEqual);
}

bool TX64_Commands::Jump(TDSProgram*, TDSBaseObject* label) {
  return label && EmitOp("jmp", SymbolImm(0, fxSymbolRelative, label), {}, ckJump);
}

bool TX64_Commands::TrapUnless(std::string_view jump, uint8_t reason) {
  // The jump skips the 3-byte trap: "ud2" and its reason byte.
  return EmitOp(jump, TX64_Operand::Const(sc8, 3)) && EmitOp("trap", TX64_Operand::Const(sc8, reason));
}

// ---- markers --------------------------------------------------------------------

bool TX64_Commands::DefineLabel(TDSBaseObject* label) {
  auto* l = dynamic_cast<TDSLabel*>(label);
  if (!l || !l->MarkPlaced()) return false;
  return EmitMarker(ckLabel, label);
}

bool TX64_Commands::OpenScope() {
  if (!EmitMarker(ckScopeOpen)) return false;
  ++ScopeDepth;
  return true;
}

bool TX64_Commands::CloseScope() {
  if (ScopeDepth <= 0 || !EmitMarker(ckScopeClose)) return false;
  --ScopeDepth;
  return true;
}

bool TX64_Commands::DeclareVariable(TDSVariable* variable) {
  return IsVariableSymbol(variable) && EmitMarker(ckDeclare, variable);
}

// ---- addresses ----------------------------------------------------------------

// reg := the address of the variable's value: the pointer it holds when it
// holds one, else the address of its slot.
bool TX64_Commands::LoadAddress(TDSProgram* p, TDSVariable* variable, uint8_t reg) {
  TX64_Operand o;
  if (!VariableOperand(p, variable, 0, reg, o)) return false;
  if (variable->Indirection > 0) return true;  // the loads left the pointer in reg
  o.Size = sc64;
  return EmitOp("lea", Reg64(reg), o);
}

bool TX64_Commands::AddressOf(TDSProgram* p, TDSVariable* variable) {
  if (!IsVariableSymbol(variable) || !(IsArrayData(variable) || IsClassData(variable))) return false;
  return LoadAddress(p, variable, rECX);
}

bool TX64_Commands::MemberOffset(TDSProgram* p, TDSVariable* member) {
  if (!p || !IsVariableSymbol(member)) return false;
  if (member->HasFlag(dsfLocal) && member->Level() >= p->Level()) return false;
  if (!EmitOp("i.add", Reg64(rECX), SymbolImm(0, fxSymbolAddress, member))) return false;
  for (int k = 0; k < member->Indirection; ++k)
    if (!EmitOp("mov.u", Reg64(rECX), TX64_Operand::Mem(sc64, rECX, 0))) return false;
  return true;
}

bool TX64_Commands::IndexOffset(TDSProgram* p, TDSBaseDataObject* index, TDSTypeBase* elementType) {
  if (!elementType || !IsIntegerData(index)) return false;
  if (TDSConstant* c = AsConstant(index))
    return EmitOp("i.add", Reg64(rECX), SymbolImm(c->IntValue, fxTypeSizeTimes, elementType));
  // RAX := index widened to 64 bits x element size; the full product is
  // right for indexes of every width.
  if (!LoadRegister(p, index, sc32, rEAX)) return false;
  if (IsSignedData(index) && !EmitOp("mov.s", Reg64(rEAX), Reg(sc32, rEAX))) return false;
  return EmitOp("i.mul.s", Reg64(rEAX), SymbolImm(0, fxTypeSize, elementType)) &&
         EmitOp("i.add", Reg64(rECX), Reg64(rEAX));
}

bool TX64_Commands::StoreAddress(TDSProgram* p, TDSVariable* reference) {
  TX64_Operand slot;
  return VariableOperand(p, reference, -1, rEDX, slot) && EmitOp("mov.u", slot, Reg64(rECX));
}

bool TX64_Commands::AdvancePointer(TDSProgram* p, TDSVariable* reference, TDSBaseObject* valueOrType) {
  TX64_Operand source;
  if (auto* c = dynamic_cast<TDSConstant*>(valueOrType)) {
    if (!IsIntegerData(c)) return false;
    source = Imm32(c->IntValue);
  } else if (auto* v = dynamic_cast<TDSVariable*>(valueOrType)) {
    if (!IsIntegerData(v) || !LoadRegister(p, v, sc32, rECX)) return false;
    if (IsSignedData(v) && !EmitOp("mov.s", Reg64(rECX), Reg(sc32, rECX))) return false;
    source = Reg64(rECX);
  } else if (auto* t = dynamic_cast<TDSTypeBase*>(valueOrType)) {
    source = SymbolImm(0, fxTypeSize, t);
  } else {
    return false;
  }
  TX64_Operand slot;
  return VariableOperand(p, reference, -1, rEDX, slot) && EmitOp("i.add", slot, source);
}

bool TX64_Commands::ZeroVariable(TDSProgram* p, TDSVariable* variable) {
  if (!IsVariableSymbol(variable) || !variable->DataType || !variable->DataType->Sealed()) return false;
  int32_t bytes = variable->Size();
  if (bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8) {
    uint8_t size = OperandSizeToCode(bytes);
    TX64_Operand dest;
    if (!VariableOperand(p, variable, variable->Indirection > 0 ? -1 : 0, rEDX, dest)) return false;
    dest.Size = size;
    if (variable->Indirection == 0 && IsFloatData(variable))
      return EmitOp("sse.mov.f", dest, TX64_Operand::Pool(sc32, 0));  // a Float is written as one
    return EmitOp("mov.u", dest, TX64_Operand::Const(size == sc64 ? sc32 : size, 0));
  }
  if (bytes == 0) return true;  // a record without fields
  if (bytes < 0) return false;
  return EmitOp("push", Imm32(bytes)) && LoadAddress(p, variable, rEAX) && EmitOp("push", Reg64(rEAX)) &&
         CallHost(reinterpret_cast<uintptr_t>(&ZeroFillRoutine), 2);
}

bool TX64_Commands::CopyBlock(TDSProgram* p, TDSVariable* target, TDSVariable* source) {
  if (!IsVariableSymbol(target) || !IsVariableSymbol(source) || !target->DataType || !source->DataType) return false;
  int32_t bytes = target->DataType->Size();
  if (bytes <= 0 || source->DataType->Size() != bytes) return false;
  return EmitOp("push", Imm32(bytes)) && LoadAddress(p, source, rEAX) && EmitOp("push", Reg64(rEAX)) &&
         LoadAddress(p, target, rEAX) && EmitOp("push", Reg64(rEAX)) &&
         CallHost(reinterpret_cast<uintptr_t>(&CopyBlockRoutine), 3);
}

bool TX64_Commands::CallHostOnAddress(TDSProgram* p, TDSVariable* variable, const void* routine) {
  return IsVariableSymbol(variable) && LoadAddress(p, variable, rEAX) && EmitOp("push", Reg64(rEAX)) &&
         CallHost(reinterpret_cast<uintptr_t>(routine), 1);
}

// ---- native calls -----------------------------------------------------------------

// The pushed slots lie at [RSP]; RAX keeps that address while the arguments
// move. The stack is aligned down to 16 bytes, RAX is saved twice above the
// outgoing area (keeping the alignment), the stack arguments are pushed
// from the last to the first (one more slot first when their count is
// odd), the registers are loaded, and after the call the saved RAX brings
// the stack back to the pushed slots, which are then dropped.
bool TX64_Commands::CallNative(uint64_t address, const TNativeShape& shape) {
  if (!address) return false;
  std::vector<const TNativeArgument*> onStack;
  struct InRegister {
    const TNativeArgument* argument;
    uint8_t reg;
    bool xmm;
  };
  std::vector<InRegister> inRegisters;
  int integers = 0, floats = 0;
  for (const TNativeArgument& a : shape.Arguments) {
    if (a.Slot == TNativeSlot::Float && floats < kFloatArgumentRegisters)
      inRegisters.push_back({&a, uint8_t(floats++), true});
    else if (a.Slot != TNativeSlot::Float && integers < int(std::size(kIntegerArgumentRegisters)))
      inRegisters.push_back({&a, kIntegerArgumentRegisters[integers++], false});
    else
      onStack.push_back(&a);
  }
  const int32_t stackSlots = int32_t(onStack.size());
  const int32_t pad = stackSlots % 2;
  auto slot = [](const TNativeArgument* a, uint8_t size) { return TX64_Operand::Mem(size, rEAX, kSlot * a->Position); };
  if (!EmitOp("mov.u", Reg64(rEAX), Reg64(rESP)) || !EmitOp("and", Reg64(rESP), TX64_Operand::Const(sc8, -16)) ||
      !EmitOp("push", Reg64(rEAX)) || !EmitOp("push", Reg64(rEAX)) || (pad && !EmitOp("push", Reg64(rEAX))))
    return false;
  for (auto it = onStack.rbegin(); it != onStack.rend(); ++it) {
    const TNativeArgument* a = *it;
    bool ok = a->ByCopy ? EmitOp("lea", Reg64(rR10), slot(a, sc64)) && EmitOp("push", Reg64(rR10))
                        : EmitOp("push", slot(a, sc64));
    if (!ok) return false;
  }
  for (const InRegister& r : inRegisters) {
    bool ok = r.xmm                ? EmitOp("sse.load.f", TX64_Operand::Reg(sc32, r.reg, rfXMM), slot(r.argument, sc32))
              : r.argument->ByCopy ? EmitOp("lea", Reg64(r.reg), slot(r.argument, sc64))
                                   : EmitOp("mov.u", Reg64(r.reg), slot(r.argument, sc64));
    if (!ok) return false;
  }
  if (!EmitOp("mov.u", Reg64(rR11), TX64_Operand::Const(sc64, int64_t(address))) || !EmitOp("call", Reg64(rR11)) ||
      !EmitOp("mov.u", Reg64(rESP), TX64_Operand::Mem(sc64, rESP, kSlot * (stackSlots + pad))))
    return false;
  return shape.PushedSlots == 0 || EmitOp("i.add", Reg64(rESP), Imm32(int64_t(kSlot) * shape.PushedSlots));
}

bool TX64_Commands::CallHost(uint64_t address, int count) {
  TNativeShape shape;
  for (int i = 0; i < count; ++i) shape.Arguments.push_back({TNativeSlot::Address, i, false});
  shape.PushedSlots = count;
  return CallNative(address, shape);
}

// ---- calls and hooks ------------------------------------------------------------

bool TX64_Commands::Push64(uint64_t value) {
  if (FitsInt32(int64_t(value))) return EmitOp("push", Imm32(int64_t(value)));
  return EmitOp("mov.u", Reg64(rEAX), TX64_Operand::Const(sc64, int64_t(value))) && EmitOp("push", Reg64(rEAX));
}

// The value's bytes go into whole slots below the stack: small values move
// through RCX piece by piece, large ones through the copy routine.
bool TX64_Commands::PushCopy(TDSProgram* p, TDSVariable* v, int32_t bytes) {
  const int32_t area = ArgumentStackBytes(bytes);
  if (!LoadAddress(p, v, rEAX) || !EmitOp("i.sub", Reg64(rESP), Imm32(area))) return false;
  if (bytes > 64) {
    return EmitOp("mov.u", Reg64(rECX), Reg64(rESP)) && EmitOp("push", Imm32(bytes)) && EmitOp("push", Reg64(rEAX)) &&
           EmitOp("push", Reg64(rECX)) && CallHost(reinterpret_cast<uintptr_t>(&CopyBlockRoutine), 3);
  }
  for (int32_t at = 0; at < bytes;) {
    int32_t piece = bytes - at >= 8 ? 8 : bytes - at >= 4 ? 4 : bytes - at >= 2 ? 2 : 1;
    uint8_t size = OperandSizeToCode(piece);
    if (!EmitOp("mov.u", Reg(size, rECX), TX64_Operand::Mem(size, rEAX, at)) ||
        !EmitOp("mov.u", TX64_Operand::Mem(size, rESP, at), Reg(size, rECX)))
      return false;
    at += piece;
  }
  return true;
}

bool TX64_Commands::PushArgument(TDSProgram* p, TDSBaseDataObject* value, bool byReference, TDSTypeBase* parameterType,
                                 bool arrayByAddress) {
  if (!IsDataSymbol(value) || !parameterType || !value->DataType) return false;
  if (!parameterType->IsCompatible(value->DataType)) return false;
  if (byReference || (arrayByAddress && parameterType->TypeKind == TDSTypeKind::Array)) {
    TDSVariable* v = AsVariable(value);
    return v && v->DataType == parameterType && LoadAddress(p, v, rEAX) && EmitOp("push", Reg64(rEAX));
  }
  TX64_Operand top = TX64_Operand::Mem(sc32, rESP, 0);
  if (parameterType->TypeKind == TDSTypeKind::Float && IsIntegerData(value)) {
    // Converted to a single (rounding to nearest) on the way.
    if (TDSConstant* c = AsConstant(value)) return EmitOp("push", Imm32(int32_t(FloatBits(c->FloatValue))));
    auto x = TX64_Operand::Xmm(sc32, kScratchXmm);
    return LoadRegister(p, value, sc32, rEAX) && EmitOp("sse.from.i", x, Reg(sc32, rEAX)) &&
           EmitOp("i.sub", Reg64(rESP), Imm32(kSlot)) && EmitOp("sse.mov.f", top, x);
  }
  if (TDSConstant* c = AsConstant(value)) {
    // Strings and pointers push their full 64 bits; the others one word.
    uint64_t bits = c->ValueBits();
    return IsStringData(c) || IsPointerData(c) ? Push64(bits) : EmitOp("push", Imm32(int32_t(uint32_t(bits))));
  }
  if (IsFloatData(value)) {
    // A Float moves as one (its slot read by a Float instruction).
    TX64_Operand source;
    return VariableOperand(p, AsVariable(value), 0, rEAX, source) && EmitOp("i.sub", Reg64(rESP), Imm32(kSlot)) &&
           EmitOp("sse.mov.f", top, source);
  }
  TDSVariable* v = AsVariable(value);
  if (!v) return false;
  if (IsArrayData(v) || IsClassData(v)) return PushCopy(p, v, parameterType->Size());
  TX64_Operand o;
  if (SizeCodeOf(v) == sc64) return VariableOperand(p, v, 0, rEAX, o) && EmitOp("push", o);
  return LoadRegister(p, v, sc32, rEAX) && EmitOp("push", Reg64(rEAX));
}

namespace {

// RCX := the variable's address in R11 masked by the value's alignment
// bits; when they are clear, target := source. The same select picks the
// address the routine gets and, after the call, where the value goes back.
bool SelectWhenAligned(TX64_Commands& out, int32_t mask, uint8_t target, uint8_t source) {
  return out.EmitOp("mov.u", Reg64(rECX), Reg64(rR11)) &&
         out.EmitOp("and", Reg64(rECX), TX64_Operand::Const(sc8, mask)) &&
         out.EmitOp("cmove", Reg64(target), Reg64(source));
}

// A var parameter's address may lie anywhere (fields of script classes
// lie at 4-byte offsets, in packed classes at 1-byte ones), while a native
// routine takes it as a pointer of its C type, which must be aligned for
// that type. Each var Integer, Float, String or pointer argument therefore
// gets a 16-byte scratch entry below the pushed slots: the value is copied
// into the entry and, when the variable's address is not aligned to the
// value's size, the routine gets the entry's address instead, and after the
// call the value goes back into the variable. An aligned variable is passed
// as it is (the copy is left unused), so nothing changes for it. The bytes
// are moved, not assigned: a String's reference stays one reference.
bool CallNativeAligned(TX64_Commands& out, const TDSFunction& function) {
  TNativeShape shape = NativeShapeOf(function);
  struct Moved {
    int32_t position;  // the argument's pushed slot
    uint8_t size;      // operand size code of the value
    int32_t mask;      // the address bits that must be clear
  };
  std::vector<Moved> moved;
  const size_t first = shape.Arguments.size() - size_t(function.ParameterCount());  // after a hidden result
  for (int i = 0; i < function.ParameterCount(); ++i) {
    const TDSVariable* v = function.GetParameter(i);
    if (!v->HasFlag(dsfByRef) || v->Indirection != 1 || !v->DataType) continue;
    const TDSTypeKind kind = v->DataType->TypeKind;
    const int32_t bytes = v->DataType->Size();
    if ((kind == TDSTypeKind::Integer || kind == TDSTypeKind::Float || kind == TDSTypeKind::String ||
         kind == TDSTypeKind::Pointer) &&
        (bytes == 2 || bytes == 4 || bytes == 8))
      moved.push_back({shape.Arguments[first + size_t(i)].Position, OperandSizeToCode(bytes), bytes - 1});
  }
  if (moved.empty()) return out.CallNative(function.Address, shape);

  const int32_t scratch = int32_t(moved.size()) * 2 * kSlot;  // value, then the variable's address
  const int32_t pushed = shape.PushedSlots;
  if (!out.EmitOp("i.sub", Reg64(rESP), Imm32(scratch))) return false;
  for (size_t j = 0; j < moved.size(); ++j) {
    const Moved& m = moved[j];
    const int32_t entry = int32_t(j) * 2 * kSlot;
    TX64_Operand slot = TX64_Operand::Mem(sc64, rESP, scratch + kSlot * m.position);
    // R11 := the variable, its value into the entry; RDX := the entry, or
    // the variable itself when aligned; that goes to the routine.
    if (!out.EmitOp("mov.u", Reg64(rR11), slot) ||
        !out.EmitOp("mov.u", Reg(m.size, rECX), TX64_Operand::Mem(m.size, rR11, 0)) ||
        !out.EmitOp("mov.u", TX64_Operand::Mem(m.size, rESP, entry), Reg(m.size, rECX)) ||
        !out.EmitOp("mov.u", TX64_Operand::Mem(sc64, rESP, entry + kSlot), Reg64(rR11)) ||
        !out.EmitOp("lea", Reg64(rEDX), TX64_Operand::Mem(sc64, rESP, entry)) ||
        !SelectWhenAligned(out, m.mask, rEDX, rR11) || !out.EmitOp("mov.u", slot, Reg64(rEDX)))
      return false;
  }
  for (TNativeArgument& a : shape.Arguments) a.Position += scratch / kSlot;
  shape.PushedSlots = 0;  // dropped below, after the values went back
  if (!out.CallNative(function.Address, shape)) return false;
  // RAX and XMM0 keep the result. Back into each variable that got its
  // entry; an aligned one was written in place, and its entry is written
  // onto itself.
  for (size_t j = 0; j < moved.size(); ++j) {
    const Moved& m = moved[j];
    const int32_t entry = int32_t(j) * 2 * kSlot;
    if (!out.EmitOp("mov.u", Reg64(rR11), TX64_Operand::Mem(sc64, rESP, entry + kSlot)) ||
        !out.EmitOp("lea", Reg64(rEDX), TX64_Operand::Mem(sc64, rESP, entry)) ||
        !SelectWhenAligned(out, m.mask, rR11, rEDX) ||
        !out.EmitOp("mov.u", Reg(m.size, rECX), TX64_Operand::Mem(m.size, rESP, entry)) ||
        !out.EmitOp("mov.u", TX64_Operand::Mem(m.size, rR11, 0), Reg(m.size, rECX)))
      return false;
  }
  return out.EmitOp("i.add", Reg64(rESP), Imm32(scratch + int64_t(kSlot) * pushed));
}

}  // namespace

bool TX64_Commands::Call(TDSProgram* p, TDSFunction* function, TDSVariable* result) {
  if (!p || !function) return false;
  TDSTypeBase* resultType = function->ResultType;
  if (resultType && result && result->DataType != resultType) return false;
  bool hidden = HasHiddenResult(resultType);
  auto* script = dynamic_cast<TDSProgram*>(function);
  if (script && !function->HasFlag(dsfGlobal) && !function->HasFlag(dsfMethod)) {
    // The display: entry d is the frame pointer of the function d levels
    // out from the callee; pushed from entry L down to entry 1.
    int lc = p->Level(), l = function->Level();
    if (l < 1 || l > lc + 1) return false;
    int hp = HasHiddenResult(p->ResultType) ? 1 : 0;
    for (int d = l; d >= 1; --d) {
      int e = d + lc - l;  // the same frame in the caller's display
      bool ok =
          e == 0 ? EmitOp("push", Reg64(rEBP)) : EmitOp("push", TX64_Operand::Mem(sc64, rEBP, kSlot * (e + 1 + hp)));
      if (!ok) return false;
    }
  }
  if (hidden && (!result || !PushArgument(p, result, true, resultType))) return false;
  if (!script) {
    // A native routine, with the System V convention.
    if (!function->HasFlag(dsfAddressSet) || !CallNativeAligned(*this, *function)) return false;
  } else if (function->HasFlag(dsfAddressSet)) {
    // A program compiled earlier, in a code block of its own.
    if (!EmitOp("mov.u", Reg64(rR11), TX64_Operand::Const(sc64, int64_t(function->Address))) ||
        !EmitOp("call", Reg64(rR11)))
      return false;
  } else if (!EmitOp("call", SymbolImm(0, fxSymbolRelative, function))) {
    return false;
  }
  if (!resultType || hidden || !result) return true;
  bool isFloat = resultType->TypeKind == TDSTypeKind::Float;
  TX64_Operand dest;
  if (!VariableOperand(p, result, 0, rECX, dest)) return false;
  if (isFloat) return EmitOp("sse.mov.f", dest, TX64_Operand::Xmm(sc32, 0));  // XMM0
  uint8_t size = OperandSizeToCode(resultType->Size());
  return EmitOp(resultType->Signed ? "mov.s" : "mov.u", dest, Reg(size, rEAX));
}

bool TX64_Commands::BoundsCheck(TDSProgram* p, TDSBaseDataObject* index, int32_t low, int32_t high) {
  if (!IsIntegerData(index) || low > high) return false;
  if (TDSConstant* c = AsConstant(index)) {
    // A constant is checked here; one out of range always traps.
    return (c->IntValue >= low && c->IntValue <= high) ||
           EmitOp("trap", TX64_Operand::Const(sc8, kTrapIndexOutOfRange));
  }
  // One unsigned compare of the 64-bit index - low against high - low.
  if (!LoadRegister(p, index, sc32, rEAX)) return false;
  if (IsSignedData(index) && !EmitOp("mov.s", Reg64(rEAX), Reg(sc32, rEAX))) return false;
  return (low == 0 || EmitOp("i.sub", Reg64(rEAX), Imm32(low))) &&
         EmitOp("cmp", Reg64(rEAX), Imm32(int64_t(high) - low)) && TrapUnless("jbe", kTrapIndexOutOfRange);
}

bool TX64_Commands::PublishFrame(TDSProgram* p) {
  TX64_Operand innermost = TX64_Operand::Mem(sc64, rR14, kRunInnermostFrame);
  return p && EmitOp("mov.u", Reg64(rEAX), innermost) &&
         EmitOp("mov.u", TX64_Operand::Mem(sc64, rEBP, kFrameLink), Reg64(rEAX)) &&
         EmitOp("mov.u", Reg64(rEAX), TX64_Operand::Const(sc64, int64_t(reinterpret_cast<uintptr_t>(p)))) &&
         EmitOp("mov.u", TX64_Operand::Mem(sc64, rEBP, kFrameProgram), Reg64(rEAX)) &&
         EmitOp("mov.u", innermost, Reg64(rEBP));
}

// Only a published frame is withdrawn (a function may return before it
// published); RAX and ST(0) keep the result.
bool TX64_Commands::WithdrawFrame() {
  TX64_Operand innermost = TX64_Operand::Mem(sc64, rR14, kRunInnermostFrame);
  return EmitOp("mov.u", Reg64(rECX), innermost) && EmitOp("cmp", Reg64(rECX), Reg64(rEBP)) &&
         EmitOp("cmove", Reg64(rECX), TX64_Operand::Mem(sc64, rEBP, kFrameLink)) &&
         EmitOp("mov.u", innermost, Reg64(rECX));
}

// The run record's stack limit (R15 holds it as the run started). A stop
// request raises it to the top of the address space after setting the stop
// flag (faults.cpp), so that this one compare at every function entry
// catches both a stop and an overflow: the label's code tells them apart by
// the flag (the linker's entry trap).
bool TX64_Commands::StackCheck(TDSBaseObject* trapLabel) {
  return trapLabel && EmitOp("cmp", Reg64(rESP), TX64_Operand::Mem(sc64, rR14, kRunStackLimitField)) &&
         EmitOp("jb", SymbolImm(0, fxSymbolRelative, trapLabel), {}, ckConditionalJump);
}

bool TX64_Commands::StopCheck(TDSBaseObject* trapLabel) {
  return trapLabel && EmitOp("cmp", TX64_Operand::Mem(sc8, rR14, kRunStopFlag), TX64_Operand::Const(sc8, 0)) &&
         EmitOp("jne", SymbolImm(0, fxSymbolRelative, trapLabel), {}, ckConditionalJump);
}

bool TX64_Commands::PushDebugIdentity(TDSProgram* p) {
  // The block being compiled: the debugger looks names up from there.
  TDSBaseObject* identity = p->CurrentBlock ? static_cast<TDSBaseObject*>(p->CurrentBlock) : p;
  return EmitOp("push", Reg64(rEBP)) && Push64(reinterpret_cast<uintptr_t>(identity));
}

bool TX64_Commands::ExitFunction(TDSProgram* p, bool debug) {
  if (!p) return false;
  if (!Items.empty() && Items.back().Kind == ckReturn) return true;
  if (debug && !(PushDebugIdentity(p) && CallHost(ScriptHostRoutines().LeaveHook, 2))) return false;
  TDSVariable* result = p->ResultVariable;
  if (result && p->ResultType && !HasHiddenResult(p->ResultType)) {
    if (IsFloatData(result)) {
      TX64_Operand source;
      if (!VariableOperand(p, result, 0, rEAX, source) || !EmitOp("sse.mov.f", TX64_Operand::Xmm(sc32, 0), source))
        return false;
    } else if (!LoadRegister(p, result, scNone, rEAX)) {
      return false;
    }
  }
  return EmitMarker(ckReturn);
}

bool TX64_Commands::DebugEnterHook(TDSProgram* p, bool debug) {
  if (!debug) return true;
  return p && PushDebugIdentity(p) && CallHost(ScriptHostRoutines().EnterHook, 2);
}

bool TX64_Commands::DebugStatementHook(TDSProgram* p, bool suppress, int32_t line, int32_t column) {
  if (suppress) return true;
  return p && EmitOp("push", Imm32(line)) && EmitOp("push", Imm32(column)) && PushDebugIdentity(p) &&
         CallHost(ScriptHostRoutines().StatementHook, 4);
}

}  // namespace engine
