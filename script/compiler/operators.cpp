// Operators of the code generator: arithmetic with result types and
// constant folding, compare-and-jump, not and negation, assignment, element
// and member references, and conditions turned into Boolean values.
// Operators on types with operator methods (String) call those methods.
#include <algorithm>
#include <cmath>

#include "script/compiler/compiler.h"
#include "script/compiler/parser_internal.h"

namespace engine {

namespace {

TDSBaseDataObject* Data(TDSBaseObject* s) { return IsDataSymbol(s) ? static_cast<TDSBaseDataObject*>(s) : nullptr; }
TDSConstant* Const(TDSBaseObject* s) { return IsConstantSymbol(s) ? static_cast<TDSConstant*>(s) : nullptr; }
TDSVariable* Var(TDSBaseObject* s) { return IsVariableSymbol(s) ? static_cast<TDSVariable*>(s) : nullptr; }

// An element or field of a read-only value ("const" parameters) is read-only
// too; "self", read-only only as a reference, leaves its fields writable.
void InheritReadOnly(TDSVariable* reference, const TDSVariable* whole) {
  bool readOnlyValue = whole->HasFlag(dsfReadOnly) && !(whole->HasFlag(dsfParameter) && whole->HasFlag(dsfByRef));
  if (readOnlyValue) reference->Flags |= dsfReadOnly;
}

bool IsZero(TDSBaseObject* s) {
  TDSConstant* c = Const(s);
  if (!c) return false;
  if (IsIntegerData(c)) return c->IntValue == 0;
  if (IsFloatData(c)) return c->FloatValue == 0;
  return false;
}

double FloatOf(TDSConstant* c) { return IsFloatData(c) ? double(c->FloatValue) : double(c->IntValue); }

// The function of that name in the type's own Functions list.
TDSFunction* OperatorMethod(const TDSTypeBase* t, const std::string& name) {
  if (!t) return nullptr;
  for (TDSBaseObject* f : t->Functions)
    if (f->Name == name && IsFunctionSymbol(f)) return static_cast<TDSFunction*>(f);
  return nullptr;
}

}  // namespace

bool TDSCompiler::HasOperatorMethod(const std::string& name, TDSBaseObject* left) const {
  TDSBaseDataObject* l = Data(left);
  return l && OperatorMethod(l->DataType, name);
}

bool TDSCompiler::CallOperatorMethod(const std::string& name, TDSBaseObject* left, TDSBaseObject* right) {
  TDSBaseDataObject* l = Data(left);
  TDSFunction* f = l ? OperatorMethod(l->DataType, name) : nullptr;
  if (!f) {
    Error(kSyntax + "Invalid operator", "", "");
    return false;
  }
  return BeginCall(f, left) && (!right || PassArgument(right)) && EndCall();
}

// ---------------------------------------------------------------------------
// Arithmetic

bool TDSCompiler::Arithmetic(TArith op, TDSBaseObject* left, TDSBaseObject* right) {
  TDSBaseDataObject *l = Data(left), *r = Data(right);
  if (!CanEmit() || !l || !r) return false;
  static const char* const kMethod[] = {"+", "-", "*", "/"};
  if (op <= TArith::Divide && HasOperatorMethod(kMethod[int(op)], l)) {
    if (op == TArith::Add) return Concatenate(l, r);
    // The left value is copied into a managed variable that the method changes.
    TDSVariable* v = DeclareVariable("", 0x4280, -1, -1, 0, l->DataType);
    if (!v || !Assign(v, l) || !CallOperatorMethod(kMethod[int(op)], v, r)) return false;
    Result = v;
    return true;
  }
  bool numeric = op <= TArith::Divide;
  bool ok = numeric ? IsNumericData(l) && IsNumericData(r) : IsIntegerData(l) && IsIntegerData(r);
  if (!ok || !l->DataType->IsCompatible(r->DataType)) {
    Error(kSyntax + "Invalid type", "", "");
    return false;
  }
  bool isFloat = op == TArith::Divide || IsFloatData(l) || IsFloatData(r);
  bool isSigned = IsSignedData(l) || IsSignedData(r);
  int32_t ls = l->DataType->Size(), rs = r->DataType->Size();
  TDSTypeBase* type;
  if (isFloat) {
    type = BuiltinFloat();
  } else {
    int32_t size;
    switch (op) {
      case TArith::Add:
      case TArith::Multiply:
      case TArith::Shl:
        size = ls + rs;
        break;
      case TArith::Subtract:
        size = std::max(ls, rs);
        isSigned = true;
        break;
      default:
        size = std::max(ls, rs);
    }
    size = size <= 1 ? 1 : size <= 2 ? 2 : 4;
    type = TypeForKind(size, isSigned, TDSTypeKind::Integer);
  }
  if (!type) return false;

  TDSConstant *lc = Const(l), *rc = Const(r);
  if (lc && rc) {
    // Folding: integers in 32 bits, the rest in floating point. Sum,
    // difference and product fold alike in both.
    auto foldCommon = [op](auto a, auto b, auto& v) {
      switch (op) {
        case TArith::Add:
          v = a + b;
          return true;
        case TArith::Subtract:
          v = a - b;
          return true;
        case TArith::Multiply:
          v = a * b;
          return true;
        default:
          return false;
      }
    };
    if (isFloat) {
      double a = FloatOf(lc), b = FloatOf(rc), v = 0;
      if (!foldCommon(a, b, v)) {
        if (op != TArith::Divide || b == 0) return false;
        v = a / b;
      }
      return NewConstant(v, type) != nullptr;
    }
    uint32_t a = uint32_t(lc->IntValue), b = uint32_t(rc->IntValue), v = 0;
    if (!foldCommon(a, b, v)) {
      switch (op) {
        case TArith::IntDiv:
        case TArith::Mod:
          if (b == 0) {
            Error(kSyntax + "Zero devision", "", "");
            return false;
          }
          if (int32_t(a) == INT32_MIN && int32_t(b) == -1)
            v = op == TArith::IntDiv ? a : 0;  // wraps as the processor would not: no trap at compile time
          else
            v = uint32_t(op == TArith::IntDiv ? int32_t(a) / int32_t(b) : int32_t(a) % int32_t(b));
          break;
        case TArith::Shl:
          v = a << (b & 31);
          break;
        case TArith::Shr:
          v = a >> (b & 31);
          break;
        case TArith::And:
          v = a & b;
          break;
        case TArith::Or:
          v = a | b;
          break;
        case TArith::Xor:
          v = a ^ b;
          break;
        default:
          return false;
      }
    }
    return NewConstant(int32_t(v), type) != nullptr;
  }

  // Zero shortcuts.
  bool leftZeroOps =
      op == TArith::Divide || op == TArith::IntDiv || op == TArith::Mod || op == TArith::Shl || op == TArith::Shr;
  if ((op == TArith::Multiply && (IsZero(l) || IsZero(r))) || (leftZeroOps && IsZero(l)) ||
      (op == TArith::And && (IsZero(l) || IsZero(r)))) {
    return isFloat ? NewConstant(0.0, type) != nullptr : NewConstant(int32_t(0), type) != nullptr;
  }
  if (IsZero(r)) {
    if (op == TArith::IntDiv || op == TArith::Mod) {
      Error(kSyntax + "Zero devision", "", "");
      return false;
    }
    if (op == TArith::Divide) return false;
    if (op == TArith::Subtract) {
      TDSVariable* t = NewTemporary(l->DataType);
      if (!t || !Emitted(Commands->Assign(CurrentProgram(), t, l))) return false;
      Result = t;
      return true;
    }
  }

  TDSVariable* t = NewTemporary(type);
  TDSProgram* p = CurrentProgram();
  if (!t || !Emitted(Commands->Assign(p, t, l))) return false;
  bool emitted = false;
  switch (op) {
    case TArith::Add:
      emitted = Commands->Add(p, t, r);
      break;
    case TArith::Subtract:
      emitted = Commands->Subtract(p, t, r);
      break;
    case TArith::Multiply:
      emitted = Commands->Multiply(p, t, r);
      break;
    case TArith::Divide:
    case TArith::IntDiv:
      emitted = Commands->Divide(p, t, r);
      break;
    case TArith::Mod:
      emitted = Commands->Modulo(p, t, r);
      break;
    case TArith::Shl:
      emitted = Commands->ShiftLeft(p, t, r);
      break;
    case TArith::Shr:
      emitted = Commands->ShiftRight(p, t, r);
      break;
    case TArith::And:
      emitted = Commands->BitAnd(p, t, r);
      break;
    case TArith::Or:
      emitted = Commands->BitOr(p, t, r);
      break;
    case TArith::Xor:
      emitted = Commands->BitXor(p, t, r);
      break;
  }
  if (!Emitted(emitted)) return false;
  Result = t;
  return true;
}

bool TDSCompiler::Add(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Add, l, r); }
bool TDSCompiler::Subtract(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Subtract, l, r); }
bool TDSCompiler::Multiply(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Multiply, l, r); }
bool TDSCompiler::Divide(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Divide, l, r); }
bool TDSCompiler::Mod(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Mod, l, r); }
bool TDSCompiler::IntDiv(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::IntDiv, l, r); }
bool TDSCompiler::ShiftLeft(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Shl, l, r); }
bool TDSCompiler::ShiftRight(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Shr, l, r); }
bool TDSCompiler::BitAnd(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::And, l, r); }
bool TDSCompiler::BitOr(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Or, l, r); }
bool TDSCompiler::BitXor(TDSBaseObject* l, TDSBaseObject* r) { return Arithmetic(TArith::Xor, l, r); }

// ---------------------------------------------------------------------------
// String concatenation
//
// "a + b" copies a into a fresh managed variable T and appends b to it
// (the "+" method changes its self). A left operand that is itself such a
// fresh value (the T of "a + b" in "a + b + c", or a call's String result)
// is appended to directly: nothing else refers to it. "s := s + b" drops
// the copy altogether and appends b to s in place, which the String type
// does in amortised constant time while s owns its text alone.

namespace {
// Whether appending `right` to `base` itself gives what appending it to a
// copy of base gives: right is read when the append is made, so it must
// not be base's own slot (nor a slot that may be base's through a
// reference). `exclusive`: base is a slot nothing else can reach (the
// caller's unnamed result variable of a String function).
bool ReadsOtherSlot(const TDSBaseDataObject* right, const TDSVariable* base, bool exclusive) {
  if (IsConstantSymbol(right)) return true;
  if (!IsVariableSymbol(right) || right == base) return false;
  if (exclusive) return true;
  if (right->HasFlag(dsfByRef)) return false;
  if (right->HasFlag(dsfTemporary)) return true;  // a compiler temporary or an unnamed value
  return right->Indirection == 0 && base->Indirection == 0;
}
}  // namespace

bool TDSCompiler::Concatenate(TDSBaseDataObject* l, TDSBaseDataObject* r) {
  TDSVariable* lv = Var(l);
  if (lv && freshValues_.count(lv)) {
    // The chain grows only when nothing but its own appends was emitted.
    const bool extends = concat_.Temp == lv && concat_.Commands == Commands && concat_.Serial == Commands->Serial &&
                         concat_.End == Commands->Count();
    if (!CallOperatorMethod("+", lv, r)) return false;
    if (extends) {
      concat_.Rights.push_back(r);
      concat_.End = Commands->Count();
    } else if (concat_.Temp == lv) {
      concat_ = {};
    }
    Result = lv;
    return true;
  }
  const size_t start = Commands->Count();
  TDSVariable* v = DeclareVariable("", 0x4280, -1, -1, 0, l->DataType);
  if (!v || !Assign(v, l) || !CallOperatorMethod("+", v, r)) return false;
  freshValues_.insert(v);
  concat_ = {Commands, Commands->Serial, start, Commands->Count(), lv, v, {r}};
  Result = v;
  return true;
}

// "target := target + a + ...": the chain's code is dropped and its right
// operands are appended to target itself. `done` tells whether the source
// was such a chain (nothing is emitted otherwise).
bool TDSCompiler::AppendInPlace(TDSVariable* target, TDSBaseDataObject* source, bool& done) {
  TConcatChain chain = concat_;
  done = false;
  if (!chain.Temp || chain.Temp != source || chain.Base != target || chain.Commands != Commands ||
      chain.Serial != Commands->Serial || chain.End != Commands->Count() || chain.Start > chain.End)
    return true;
  TDSProgram* p = CurrentProgram();
  const bool exclusive = p && target == p->ResultVariable && target->HasFlag(dsfParameter);
  for (TDSBaseDataObject* right : chain.Rights)
    if (!ReadsOtherSlot(right, target, exclusive)) return true;
  concat_ = {};
  done = true;
  Commands->Items.resize(chain.Start);
  for (TDSBaseDataObject* right : chain.Rights)
    if (!CallOperatorMethod("+", target, right)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Comparisons

bool TDSCompiler::JumpIf(TCompare relation, TDSBaseObject* left, TDSBaseObject* right, TDSLabel* label) {
  TDSBaseDataObject *l = Data(left), *r = Data(right);
  if (!CanEmit() || !l || !r || !label) return false;
  if (!l->DataType->IsCompatible(r->DataType)) {
    Error(kSyntax + "Invalid type", "", "");
    return false;
  }
  static const char* const kMethod[] = {"=", "<", "<=", ">", ">=", "<>"};
  TDSProgram* p = CurrentProgram();
  if (HasOperatorMethod(kMethod[relation], l)) {
    if (!CallOperatorMethod(kMethod[relation], l, r) || !IsBooleanData(Result)) return false;
    TDSBaseDataObject* returned = Data(Result);
    TDSConstant* no = NewConstant(false, BuiltinBoolean());
    if (!no || !Emitted(Commands->JumpIfNotEqual(p, returned, label, no))) return false;
    Result = label;
    return true;
  }
  bool ok = (IsNumericData(l) && IsNumericData(r)) || (IsBooleanData(l) && IsBooleanData(r));
  if (!ok) return false;
  if (Const(l) && Const(r)) {
    // Both known: the jump is taken or not at compile time.
    double a = IsBooleanData(l) ? Const(l)->BoolValue : FloatOf(Const(l));
    double b = IsBooleanData(r) ? Const(r)->BoolValue : FloatOf(Const(r));
    bool holds[] = {a == b, a<b, a <= b, a> b, a >= b, a != b};
    if (holds[relation] && !Jump(label)) return false;
    Result = label;
    return true;
  }
  bool emitted = false;
  switch (relation) {
    case cmpEqual:
      emitted = Commands->JumpIfEqual(p, l, label, r);
      break;
    case cmpLess:
      emitted = Commands->JumpIfLess(p, l, label, r);
      break;
    case cmpLessOrEqual:
      emitted = Commands->JumpIfLessOrEqual(p, l, label, r);
      break;
    case cmpGreater:
      emitted = Commands->JumpIfGreater(p, l, label, r);
      break;
    case cmpGreaterOrEqual:
      emitted = Commands->JumpIfGreaterOrEqual(p, l, label, r);
      break;
    case cmpNotEqual:
      emitted = Commands->JumpIfNotEqual(p, l, label, r);
      break;
  }
  if (!Emitted(emitted)) return false;
  Result = label;
  return true;
}

// ---------------------------------------------------------------------------
// Unary operators

bool TDSCompiler::Not(TDSBaseObject* operand) {
  if (!CanEmit()) return false;
  TDSProgram* p = CurrentProgram();
  if (IsLabelSymbol(operand) && !IsFunctionSymbol(operand)) {
    TDSLabel* l = NewLabel();
    if (!Jump(l) || !PlaceLabel(static_cast<TDSLabel*>(operand))) return false;
    Result = l;
    return true;
  }
  if (TDSConstant* c = Const(operand)) {
    if (IsBooleanData(c)) return NewConstant(!c->BoolValue, BuiltinBoolean()) != nullptr;
    if (IsIntegerData(c)) return NewConstant(int32_t(~c->IntValue), c->DataType) != nullptr;
    return false;
  }
  TDSVariable* v = Var(operand);
  if (v && IsBooleanData(v)) {
    TDSLabel* l = NewLabel();
    TDSConstant* no = NewConstant(false, BuiltinBoolean());
    if (!no || !Emitted(Commands->JumpIfNotEqual(p, v, l, no))) return false;
    Result = l;
    return true;
  }
  if (v && IsIntegerData(v)) {
    TDSVariable* t = NewTemporary(v->DataType);
    if (!t || !Emitted(Commands->Assign(p, t, v) && Commands->BitNot(p, t))) return false;
    Result = t;
    return true;
  }
  return false;
}

bool TDSCompiler::Negate(TDSBaseObject* operand) {
  TDSBaseDataObject* d = Data(operand);
  if (!CanEmit() || !d) return false;
  if (!IsNumericData(d)) {
    Error(kSyntax + "Invalid type", "", "");
    return false;
  }
  if (TDSConstant* c = Const(d)) {
    if (IsFloatData(c)) return NewConstant(-double(c->FloatValue), c->DataType) != nullptr;
    return NewConstant(int32_t(0u - uint32_t(c->IntValue)), c->DataType) != nullptr;
  }
  TDSProgram* p = CurrentProgram();
  TDSVariable* t = NewTemporary(d->DataType);
  TDSConstant* zero = NewConstant(int32_t(0), BuiltinInteger());
  if (!t || !zero || !Emitted(Commands->Assign(p, t, zero) && Commands->Subtract(p, t, d))) return false;
  Result = t;
  return true;
}

// ---------------------------------------------------------------------------
// Assignment and references

bool TDSCompiler::Assign(TDSBaseObject* target, TDSBaseObject* source) {
  TDSVariable* t = Var(target);
  TDSBaseDataObject* s = Data(source);
  if (!CanEmit() || !t) return false;
  if (t->HasFlag(dsfReadOnly)) {
    Error(kSyntax + "Read only", "", "");
    return false;
  }
  if (HasOperatorMethod(":=", t)) {
    bool appended = false;
    if (!AppendInPlace(t, s, appended) || (!appended && !CallOperatorMethod(":=", t, s))) return false;
    Result = t;
    return true;
  }
  if (!s || !t->DataType->IsCompatible(s->DataType) || (IsFloatData(s) && !IsFloatData(t))) {
    Error(kSyntax + "Invalid type", "", "");
    return false;
  }
  if (IsClassData(t) || IsArrayData(t)) {
    // Records and arrays: copied whole, Strings inside by reference count.
    if (!Var(s) || !CopyValue(t, Var(s))) return false;
  } else if (!Emitted(Commands->Assign(CurrentProgram(), t, s))) {
    return false;
  }
  Result = t;
  return true;
}

bool TDSCompiler::Index(TDSBaseObject* operand, TDSBaseObject* index) {
  TDSVariable* a = Var(operand);
  TDSBaseDataObject* i = Data(index);
  if (!CanEmit() || !a || !i) return false;
  if (HasOperatorMethod("[]", a)) return CallOperatorMethod("[]", a, i);
  if (!IsArrayData(a)) return false;
  if (!IsIntegerData(i)) {
    Error(kSyntax + "Integer expected", "", "");
    return false;
  }
  auto* at = static_cast<TDSTypeArray*>(a->DataType);
  TDSProgram* p = CurrentProgram();
  // An index outside the bounds ends the run: a script reaches no memory
  // beside its array.
  if (!Emitted(Commands->BoundsCheck(p, i, at->Low, at->High))) return false;
  if (!Emitted(Commands->AddressOf(p, a))) return false;
  if (at->Low != 0) {
    TDSConstant* low = NewConstant(int32_t(0u - uint32_t(at->Low)), BuiltinInteger());
    if (!low || !Emitted(Commands->IndexOffset(p, low, at->ElementType))) return false;
  }
  if (!Emitted(Commands->IndexOffset(p, i, at->ElementType))) return false;
  TDSVariable* ref = NewTemporary(at->ElementType, a);
  if (!ref || !Emitted(Commands->StoreAddress(p, ref))) return false;
  InheritReadOnly(ref, a);
  Result = ref;
  return true;
}

bool TDSCompiler::Member(TDSBaseObject* operand, TDSBaseObject* member) {
  TDSVariable* v = Var(operand);
  if (!CanEmit() || !v || !IsClassData(v) || !member || member->Owner != v->DataType) {
    Error("Internal error: Line: %d, Column: %d: Invalid record usage", "", "");
    return false;
  }
  if (!IsVariableSymbol(member)) {
    Result = member;
    return true;
  }
  auto* field = static_cast<TDSVariable*>(member);
  TDSProgram* p = CurrentProgram();
  if (!Emitted(Commands->AddressOf(p, v) && Commands->MemberOffset(p, field))) return false;
  TDSVariable* ref = NewTemporary(field->DataType, field);
  if (!ref || !Emitted(Commands->StoreAddress(p, ref))) return false;
  InheritReadOnly(ref, v);
  Result = ref;
  return true;
}

bool TDSCompiler::MaterializeCondition(TDSLabel* falseLabel) {
  if (!CanEmit() || !falseLabel) return false;
  TDSProgram* p = CurrentProgram();
  TDSVariable* t = NewTemporary(BuiltinBoolean());
  TDSConstant* yes = NewConstant(true, BuiltinBoolean());
  TDSConstant* no = NewConstant(false, BuiltinBoolean());
  TDSLabel* end = NewLabel();
  if (!t || !yes || !no || !Emitted(Commands->Assign(p, t, yes)) || !Jump(end) || !PlaceLabel(falseLabel) ||
      !Emitted(Commands->Assign(p, t, no)) || !PlaceLabel(end))
    return false;
  Result = t;
  return true;
}

}  // namespace engine
