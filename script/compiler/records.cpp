// Values with fields and elements: construction, destruction and copying
// of class ("record") values and arrays whose fields or elements hold
// Strings, or classes with constructors and destructors.
//
// The lifetime pass calls ConstructValue after a declaration's zero fill
// and DestructValue at every scope close, exit and jump that leaves the
// value's scope; assignment of such values calls CopyValue. Each reaches
// a field through a reference temporary and walks an array's elements
// with a run-time loop, so that a large array costs no more code than a
// small one.
//
// Sections: type tests | element and field references | lifetime | copy
#include <climits>
#include <functional>

#include "script/compiler/compiler.h"
#include "script/symbols/scriptstring.h"

namespace engine {

// ---------------------------------------------------------------------------
// Type tests

namespace {

const TDSTypeArray* AsArray(const TDSTypeBase* t) {
  return t && t->TypeKind == TDSTypeKind::Array ? static_cast<const TDSTypeArray*>(t) : nullptr;
}
const TDSTypeClass* AsClass(const TDSTypeBase* t) {
  return t && t->TypeKind == TDSTypeKind::Class ? dynamic_cast<const TDSTypeClass*>(t) : nullptr;
}

// Through nested arrays to the element type that is neither.
TDSTypeBase* InnermostElement(const TDSTypeArray* a) {
  TDSTypeBase* e = a->ElementType;
  while (const TDSTypeArray* inner = AsArray(e)) e = inner->ElementType;
  return e;
}

// How many innermost elements an array holds (its size fits 31 bits, and
// so does the count of elements of a non-empty type; records without
// fields are counted the same way).
int32_t InnermostCount(const TDSTypeArray* a) {
  int64_t n = 1;
  for (const TDSTypeArray* t = a; t; t = AsArray(t->ElementType)) {
    n *= int64_t(t->High) - t->Low + 1;
    if (n > INT32_MAX) return 0;
  }
  return int32_t(n);
}

// Whether a value of the type, or anything inside it, has a constructor
// (with =true) or a destructor (with =false).
bool NeedsCall(const TDSTypeBase* t, bool construct) {
  if (!t) return false;
  if (construct ? t->FindConstructor() != nullptr : t->FindDestructor() != nullptr) return true;
  if (const TDSTypeArray* a = AsArray(t)) return NeedsCall(InnermostElement(a), construct);
  if (const TDSTypeClass* c = AsClass(t))
    for (int i = 0; i < c->VariableCount(); ++i)
      if (NeedsCall(c->GetVariable(i)->DataType, construct)) return true;
  return false;
}

}  // namespace

bool TypeNeedsConstruction(const TDSTypeBase* t) { return NeedsCall(t, true); }
bool TypeNeedsDestruction(const TDSTypeBase* t) { return NeedsCall(t, false); }

namespace {
bool HoldsStrings(const TDSTypeBase* t) { return TypeHoldsStrings(t); }
}  // namespace

// ---------------------------------------------------------------------------
// Element and field references

TDSVariable* TDSCompiler::FieldReference(TX64_Commands& out, TDSVariable* value, TDSVariable* field) {
  TDSProgram* p = CurrentProgram();
  TDSVariable* ref = p ? NewTemporary(field->DataType, field) : nullptr;
  if (!ref || !out.AddressOf(p, value) || !out.MemberOffset(p, field) || !out.StoreAddress(p, ref)) return nullptr;
  return ref;
}

// Runs body on each of `count` elements of the type `element` laid out
// from the start of a (and of b, when given, in step):
//   ra := @a; [rb := @b;] left := count
//   top: body(ra, rb); ra += size; [rb += size;] left := left - 1; if left <> 0 goto top
bool TDSCompiler::ForEachElement(TX64_Commands& out, TDSVariable* a, TDSVariable* b, TDSTypeBase* element,
                                 int32_t count, const std::function<bool(TDSVariable*, TDSVariable*)>& body) {
  TDSProgram* p = CurrentProgram();
  if (!p || !element || count <= 0) return false;
  TDSVariable* ra = NewTemporary(element, a);
  TDSVariable* rb = b ? NewTemporary(element, b) : nullptr;
  if (!ra || (b && !rb) || !out.AddressOf(p, a) || !out.StoreAddress(p, ra)) return false;
  if (b && (!out.AddressOf(p, b) || !out.StoreAddress(p, rb))) return false;
  if (count == 1) return body(ra, rb);
  TDSVariable* left = NewTemporary(BuiltinInteger());
  TDSConstant* n = NewConstant(count, BuiltinInteger());
  TDSConstant* one = NewConstant(int32_t(1), BuiltinInteger());
  TDSConstant* zero = NewConstant(int32_t(0), BuiltinInteger());
  TDSLabel* top = NewLabel();
  if (!left || !n || !one || !zero || !out.Assign(p, left, n) || !out.DefineLabel(top) || !body(ra, rb) ||
      !out.AdvancePointer(p, ra, element) || (rb && !out.AdvancePointer(p, rb, element)))
    return false;
  return out.Subtract(p, left, one) && out.JumpIfNotEqual(p, left, top, zero);
}

// ---------------------------------------------------------------------------
// Lifetime

bool TDSCompiler::CallMethodInto(TX64_Commands& out, TDSFunction* method, TDSVariable* self) {
  TDSProgram* p = CurrentProgram();
  return p && out.PushArgument(p, self, true, self->DataType) && out.Call(p, method, nullptr);
}

// Visits the parts of v whose type passes `wanted`, each through a
// reference: the innermost elements of an array in order, the fields of a
// class value from the last to the first. Other values have no parts.
bool TDSCompiler::ForEachPart(TX64_Commands& out, TDSVariable* v, bool (*wanted)(const TDSTypeBase*),
                              const std::function<bool(TDSVariable*)>& visit) {
  if (const TDSTypeArray* a = AsArray(v->DataType))
    return !wanted(InnermostElement(a)) ||
           ForEachElement(out, v, nullptr, InnermostElement(a), InnermostCount(a),
                          [&](TDSVariable* element, TDSVariable*) { return visit(element); });
  const TDSTypeClass* c = AsClass(v->DataType);
  for (int i = c ? c->VariableCount() - 1 : -1; i >= 0; --i) {
    TDSVariable* field = c->GetVariable(i);
    if (!wanted(field->DataType)) continue;
    TDSVariable* ref = FieldReference(out, v, field);
    if (!ref || !visit(ref)) return false;
  }
  return true;
}

// The constructor named like the type, then the parts that need
// construction.
bool TDSCompiler::ConstructValue(TX64_Commands& out, TDSVariable* v, bool& needsDestruction) {
  TDSTypeBase* t = v->DataType;
  needsDestruction = TypeNeedsDestruction(t);
  if (!TypeNeedsConstruction(t)) return true;
  if (TDSFunction* c = t->FindConstructor())
    if (!CallMethodInto(out, c, v)) return false;
  bool unused = false;
  return ForEachPart(out, v, TypeNeedsConstruction,
                     [&](TDSVariable* part) { return ConstructValue(out, part, unused); });
}

// The destructor, then the parts that need destruction. A borrowed
// parameter only gives back the Strings it claimed: its class values were
// never constructed here.
bool TDSCompiler::DestructValue(TX64_Commands& out, TDSVariable* v) {
  TDSTypeBase* t = v->DataType;
  if (IsBorrowedParameter(v)) return ForEachString(out, v, reinterpret_cast<const void*>(&ScriptStringRelease));
  if (!TypeNeedsDestruction(t)) return true;
  if (TDSFunction* d = t->FindDestructor())
    if (!CallMethodInto(out, d, v)) return false;
  return ForEachPart(out, v, TypeNeedsDestruction, [&](TDSVariable* part) { return DestructValue(out, part); });
}

// A host routine called with the address of every String inside v.
bool TDSCompiler::ForEachString(TX64_Commands& out, TDSVariable* v, const void* routine) {
  TDSProgram* p = CurrentProgram();
  if (!p || !HoldsStrings(v->DataType)) return true;
  if (IsStringData(v)) return out.CallHostOnAddress(p, v, routine);
  return ForEachPart(out, v, HoldsStrings, [&](TDSVariable* part) { return ForEachString(out, part, routine); });
}

bool TDSCompiler::ClaimStrings(TX64_Commands& out, TDSVariable* v) {
  return ForEachString(out, v, reinterpret_cast<const void*>(&ScriptStringClaim));
}

// ---------------------------------------------------------------------------
// Copy

// target := source for two values of the same class or array type. Plain
// data is copied as bytes; Strings inside go through the String
// assignment, so both copies hold a counted reference of their own.
bool TDSCompiler::CopyValue(TDSVariable* target, TDSVariable* source) {
  TDSProgram* p = CurrentProgram();
  TDSTypeBase* t = target->DataType;
  if (!p || !Commands || !t || !t->Sealed() || source->DataType != t) return false;
  if (IsStringType(t)) return CallOperatorMethod(":=", target, source);
  if (!TypeNeedsDestruction(t)) {
    if (IsClassType(t) || IsArrayType(t)) return Emitted(Commands->CopyBlock(p, target, source));
    return Emitted(Commands->Assign(p, target, source));
  }
  TX64_Commands& out = *Commands;
  if (const TDSTypeArray* a = AsArray(t)) {
    return ForEachElement(out, target, source, InnermostElement(a), InnermostCount(a),
                          [&](TDSVariable* x, TDSVariable* y) { return CopyValue(x, y); });
  }
  const TDSTypeClass* c = AsClass(t);
  if (!c) return false;
  for (int i = 0; i < c->VariableCount(); ++i) {
    TDSVariable* field = c->GetVariable(i);
    TDSVariable* x = FieldReference(out, target, field);
    TDSVariable* y = x ? FieldReference(out, source, field) : nullptr;
    if (!y || !CopyValue(x, y)) return false;
  }
  return true;
}

}  // namespace engine
