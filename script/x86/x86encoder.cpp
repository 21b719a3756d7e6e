#include "script/x86/x86encoder.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"

namespace engine {

namespace {

bool FitsSignedByte(int64_t v) { return v >= -128 && v <= 127; }
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

uint8_t FieldSizeCode(int bytes) { return bytes == 1 ? sc8 : bytes == 2 ? sc16 : bytes == 4 ? sc32 : sc64; }

// Bytes of an immediate from its size code: 1, 2, 4 or 8; 0 when the
// operand has no size (wider codes are not immediates).
int ImmediateBytes(uint8_t size) {
  switch (size) {
    case sc8:
      return 1;
    case sc16:
      return 2;
    case sc32:
      return 4;
    case sc64:
      return 8;
    default:
      return 0;
  }
}

// An 8-bit general register 4-7 is AH..BH, which no REX form reaches.
bool IsHighByteRegister(const TX64_Operand* o) {
  return o && o->IsRegister() && o->Register.Family == rfGeneral && o->Size == sc8 && !o->Register.Extended() &&
         o->Register.HardwareIndex() >= 4;
}

}  // namespace

void TX64_InstrStream::NormaliseMemory(TX64_Operand& o) {
  if (o.Class != ocMemory) return;
  if (o.Index.Family != rfNone && o.Scale == 0) o.Index = {};
  // [index x 1] without base is [index]: shorter, and needs no SIB byte.
  if (o.Index.Family != rfNone && o.Scale == 1 && o.Base.Family == rfNone) {
    o.Base = o.Index;
    o.Index = {};
    o.Scale = 0;
  }
  if (o.Index.Family == rfNone) o.Scale = 0;
}

void TX64_InstrStream::SetCapacity(size_t size) {
  if (size < code_.size()) return;
  // The buffer below at least doubles, so that long code is written in
  // linear time; the capacity it reports grows in its steps.
  if (size > code_.capacity()) code_.reserve(std::max(size, 2 * code_.capacity()));
  capacity_ = size;
}

void TX64_InstrStream::EmitByte(uint8_t b) {
  if (code_.size() >= capacity_) SetCapacity(code_.size() + kCapacityStep);
  code_.push_back(b);
}

void TX64_InstrStream::AddFixup(uint8_t kind, uint8_t size, int64_t value, TDSBaseObject* symbol) {
  fixups_.push_back({uint32_t(code_.size()), kind, size, value, symbol});
}

void TX64_InstrStream::AddLabelDef(TDSBaseObject* symbol) { labels_.push_back({uint32_t(code_.size()), symbol}); }

bool TX64_InstrStream::ResolveOperandValues() {
  for (auto it = Items.rbegin(); it != Items.rend(); ++it)
    if (!ResolveOperands(*it)) return false;
  return true;
}

bool TX64_InstrStream::Encode(TX64_Command& command) { return ResolveOperands(command) && EncodeCommand(command); }

bool TX64_InstrStream::ResolveOperands(TX64_Command& command) {
  for (TX64_Operand* o : {&command.A, &command.B}) {
    uint8_t kind = o->Fixup;
    if (kind <= fxSymbolAbsolute) continue;  // none, or patched after encoding
    if (kind > fxArgumentEnd || !o->Symbol) return false;
    int64_t value = 0;
    if (!symbols_.FixupValue(kind, o->Symbol, value)) return false;
    switch (kind) {
      case fxSymbolAddress:
        if (o->Class == ocMemory) {
          // A displacement holds 32 bits: frame and field offsets, never
          // a host address (those are loaded into a register first).
          if (!FitsInt32(int64_t(o->Disp) + value)) return false;
          o->Disp = int32_t(o->Disp + value);
        } else {
          o->Imm += value;
        }
        break;
      case fxTypeSize:
        o->Imm = value;
        break;
      case fxTypeSizeTimes:
        o->Imm = value * o->Imm;
        break;
      case fxTypeSizePlus:
        o->Imm = value + o->Imm;
        break;
      default:
        o->Imm = value;
        break;  // LocalSize, ArgumentEnd
    }
    o->Fixup = fxNone;
  }
  return true;
}

bool TX64_InstrStream::EncodeCommand(const TX64_Command& command) {
  TX64_Operand a = command.A, b = command.B;
  NormaliseMemory(a);
  NormaliseMemory(b);
  if (command.Kind == ckScopeOpen || command.Kind == ckScopeClose) return true;
  const TX64_Mnemonic* row = command.Row;
  if (!row) {
    if (command.Kind == ckLabel && a.Symbol) AddLabelDef(a.Symbol);
    if (command.Kind != ckInstruction) return true;
    // Carried out through a scratch register.
    std::vector<TX64_Command> legal;
    if (!TX64_Legalize(command, legal)) return false;
    for (const TX64_Command& c : legal)
      if (!EncodeCommand(c)) return false;
    return true;
  }

  // Roles: s the memory operand (ModRM/SIB/displacement), q the ModRM r/m
  // operand, r the ModRM reg operand, p the immediate.
  const TX64_Operand *s = nullptr, *q = nullptr, *r = nullptr, *p = nullptr;
  const TX64_Operand* none = nullptr;
  bool bNoneOrImm = b.IsNone() || b.IsImmediate();
  if (row->ModRM >= mkDigit0 && row->ModRM < mkDigit0 + 8) {
    if (a.IsMemory() && bNoneOrImm)
      s = q = &a;
    else if (a.IsRegister() && bNoneOrImm)
      q = &a;
    p = b.IsImmediate() ? &b : none;
  } else if (row->ModRM == mkRegister) {
    if (a.IsMemory() && b.IsRegister()) {
      s = q = &a;
      r = &b;
    } else if (a.IsRegister() && (b.IsRegister() || b.IsMemory())) {
      r = &a;
      q = &b;
      if (b.IsMemory()) s = &b;
    } else if (a.IsRegister() && b.IsImmediate()) {
      // The three-operand multiply "imul r, r/m, imm" with r/m = r.
      r = q = &a;
      p = &b;
    } else {
      return false;
    }
  } else if (row->ModRM == mkPlusReg) {
    if (a.IsRegister() && !b.IsRegister() && !b.IsMemory()) r = &a;
    p = b.IsImmediate() ? &b : none;
  } else {
    s = a.IsMemory() ? &a : b.IsMemory() ? &b : none;
    p = a.IsImmediate() && !b.IsImmediate() ? &a : b.IsImmediate() ? &b : none;
  }

  uint8_t opcode = row->Opcode;
  bool hasModRM = false, hasSIB = false;
  uint8_t mod = 0, reg = 0, rm = 0, sib = 0;
  // REX bits: W 64-bit operand, R extends ModRM.reg, X SIB.index, B
  // ModRM.rm, SIB.base or the register added to the opcode.
  bool rexW = (row->Prefixes & prRexW) != 0, rexR = false, rexX = false, rexB = false;
  int dispBytes = 0;
  if (row->ModRM != mkNone && row->ModRM != mkPlusReg) {
    if (row->ModRM == mkRegister) {
      if (!r || !q) return false;
      reg = r->Register.HardwareIndex();
      rexR = r->Register.Extended();
    } else {
      if (!q || r) return false;
      reg = uint8_t(row->ModRM - mkDigit0);
    }
    hasModRM = true;
    if (s && s->Base.Family == rfPool) {
      // [RIP + disp32]: the constant behind the code.
      if (s->Index.Family != rfNone && s->Scale != 0) return false;
      mod = 0;
      rm = 5;
      dispBytes = 4;
    } else if (s) {
      bool hasBase = s->Base.Family != rfNone;
      bool hasIndex = s->Index.Family != rfNone && s->Scale != 0;
      if ((hasBase && s->Base.Family != rfGeneral) || (hasIndex && s->Index.Family != rfGeneral)) return false;
      uint8_t base = s->Base.HardwareIndex();
      uint8_t index = hasIndex ? s->Index.HardwareIndex() : 4;
      // RSP cannot be an index (R12 can: its REX.X bit sets it apart).
      if (hasIndex && index == rESP && !s->Index.Extended()) return false;
      rexX = hasIndex && s->Index.Extended();
      // A field patched later needs its full width.
      bool patched = s->Fixup != fxNone;
      if (!hasBase) {
        // [disp32] (sign-extended, absolute) needs a SIB byte in 64-bit
        // mode: without one the form means [RIP + disp32].
        mod = 0;
        dispBytes = 4;
        hasSIB = true;
        rm = 4;
        base = 5;
      } else {
        rexB = s->Base.Extended();
        // RSP and R12 need a SIB byte; RBP and R13 need a displacement.
        hasSIB = hasIndex || base == rESP;
        rm = hasSIB ? 4 : base;
        if (patched || !FitsSignedByte(s->Disp))
          mod = 2, dispBytes = 4;
        else if (s->Disp != 0 || base == rEBP)
          mod = 1, dispBytes = 1;
        else
          mod = 0, dispBytes = 0;
      }
      if (hasSIB) sib = uint8_t(((hasIndex ? s->Scale - 1 : 0) << 6) | (index << 3) | base);
    } else {
      mod = 3;
      rm = q->Register.HardwareIndex();
      rexB = q->Register.Extended();
    }
  } else if (row->ModRM == mkPlusReg) {
    if (!r || q) return false;
    opcode = uint8_t(opcode + r->Register.HardwareIndex());
    rexB = r->Register.Extended();
  }

  int immBytes = 0;
  if (p) {
    immBytes = ImmediateBytes(p->Size);
    if (immBytes == 0) return false;
    // An immediate must hold its value: 8 and 16 bits as written (either
    // signedness), 32 bits sign-extended where the operation is 64 bits.
    if (immBytes == 4 && rexW && !FitsInt32(p->Imm) && p->Fixup == fxNone) return false;
  }

  bool rex = rexW || rexR || rexX || rexB;
  if (rex && (IsHighByteRegister(r) || IsHighByteRegister(q))) return false;

  if (row->Prefixes & prOperand) EmitByte(0x66);
  if (row->Prefixes & prAddress) EmitByte(0x67);
  if (row->Prefixes & prRep) EmitByte(0xF3);
  if (row->Prefixes & prRepNE) EmitByte(0xF2);
  if (rex) EmitByte(uint8_t(0x40 | (rexW << 3) | (rexR << 2) | (rexX << 1) | int(rexB)));
  if (row->HasFirstOpcode) EmitByte(row->FirstOpcode);
  EmitByte(opcode);
  if (hasModRM) EmitByte(uint8_t((mod << 6) | (reg << 3) | rm));
  if (hasSIB) EmitByte(sib);
  auto writeField = [this](int64_t value, int bytes, uint8_t fixup, TDSBaseObject* symbol) {
    if (fixup != fxNone) AddFixup(fixup, FieldSizeCode(bytes), value, symbol);
    for (int i = 0; i < bytes; ++i) EmitByte(uint8_t(uint64_t(value) >> (8 * i)));
  };
  if (dispBytes && s->Base.Family == rfPool) {
    // Patched once the pool's place is known: relative to the end of the
    // instruction, which the immediate (if any) follows.
    const int bytes = SizeCodeBytes(s->Size);
    if (bytes != 4 && bytes != 8) return false;
    fixups_.push_back({uint32_t(code_.size()), fxPoolRelative, sc32, int64_t(PoolOffset(uint64_t(s->Imm), bytes)),
                       nullptr, uint8_t(immBytes)});
    for (int i = 0; i < 4; ++i) EmitByte(0);
  } else if (dispBytes) {
    writeField(s->Disp, dispBytes, s->Fixup, s->Symbol);
  }
  if (immBytes) writeField(p->Imm, immBytes, p->Fixup, p->Symbol);
  return true;
}

uint32_t TX64_InstrStream::PoolOffset(uint64_t bits, int bytes) {
  if (bytes == 4) bits = uint32_t(bits);
  auto& index = bytes == 4 ? pool4_ : pool8_;
  auto it = index.find(bits);
  if (it != index.end()) return it->second;
  while (pool_.size() % size_t(bytes)) pool_.push_back(0);
  const auto at = uint32_t(pool_.size());
  for (int i = 0; i < bytes; ++i) pool_.push_back(uint8_t(bits >> (8 * i)));
  index[bits] = at;
  return at;
}

bool TX64_InstrStream::ApplyFixups(std::unique_ptr<TX64_CodeBlock>& code) {
  // The constant pool follows the code, 16-byte aligned.
  const size_t codeLength = code_.size();
  const size_t poolStart = pool_.empty() ? codeLength : (codeLength + 15) / 16 * 16;
  const size_t length = poolStart + pool_.size();
  platform::ExecutableMemory memory(length);
  uint8_t* out = memory.WritableData();
  if (codeLength) std::memcpy(out, code_.data(), codeLength);
  if (!pool_.empty()) {
    std::memset(out + codeLength, 0xCC, poolStart - codeLength);
    std::memcpy(out + poolStart, pool_.data(), pool_.size());
  }
  const uint64_t base = reinterpret_cast<uintptr_t>(out);
  for (auto it = labels_.rbegin(); it != labels_.rend(); ++it)
    if (!it->Symbol || !symbols_.Place(it->Symbol, base + it->Position)) return false;
  for (auto it = fixups_.rbegin(); it != fixups_.rend(); ++it) {
    int bytes = SizeCodeBytes(it->Size);
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) return false;
    if (size_t(it->Position) + size_t(bytes) > codeLength) return false;
    uint64_t fieldEnd = base + it->Position + uint64_t(bytes);
    uint64_t target = 0;
    int64_t value = 0;
    bool relative = true;
    switch (it->Kind) {
      case fxPoolRelative:
        if (size_t(it->Value) >= pool_.size()) return false;
        target = base + poolStart + uint64_t(it->Value);
        fieldEnd += it->Trailing;
        break;
      case fxHostRelative:
        target = uint64_t(it->Value);
        break;
      case fxSymbolRelative:
        if (!it->Symbol || !symbols_.Address(it->Symbol, target)) return false;
        break;
      case fxSymbolAbsolute:
        if (!it->Symbol || !symbols_.Address(it->Symbol, target)) return false;
        relative = false;
        break;
      default:
        return false;
    }
    value = relative ? int64_t(target - fieldEnd) : int64_t(target);
    // The patched value must fit its field: a relative target out of reach
    // or an address above 4 GB in a 32-bit field fails the assembly.
    if (bytes < 8) {
      const int64_t limit = int64_t(1) << (8 * bytes - 1);
      bool fits = relative ? value >= -limit && value < limit : uint64_t(value) < uint64_t(2 * limit);
      if (!fits) return false;
    }
    for (int i = 0; i < bytes; ++i) out[it->Position + i] = uint8_t(uint64_t(value) >> (8 * i));
  }
  if (SetCodeProtection(&memory, cpReadExecute) != cpReadWrite) return false;
  code = std::make_unique<TX64_CodeBlock>(std::move(memory), length);
  return true;
}

void TX64_InstrStream::Reset() {
  code_.clear();
  code_.shrink_to_fit();
  capacity_ = 0;
  fixups_.clear();
  labels_.clear();
  pool_.clear();
  pool4_.clear();
  pool8_.clear();
  Items.clear();
  ScopeDepth = 0;
}

bool TX64_InstrStream::EncodePending() {
  bool ok = ResolveOperandValues();
  for (size_t i = 0; ok && i < Items.size(); ++i) ok = EncodeCommand(Items[i]);
  Items.clear();
  return ok;
}

bool TX64_InstrStream::Assemble(std::unique_ptr<TX64_CodeBlock>& code) {
  code.reset();
  bool ok = EncodePending();
  try {
    if (ok) ok = ApplyFixups(code);
  } catch (const Exception&) {  // no code memory to be had
    code.reset();
    ok = false;
  }
  Reset();
  return ok;
}

}  // namespace engine
