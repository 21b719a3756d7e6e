/*
 * Implements the symbols that own code or have a layout, and the built-in types they are built
 * from. Declarations enter a class through its Add and Create methods, which return null when they
 * refuse one; sealing the class then turns the field sizes into offsets and a total size.
 * ReleaseStringsAt relies on those offsets to find the Strings inside a value, so a record must be
 * sealed before its values are released. Machine code belongs to the compilable scope and is
 * handed to ReleaseCodeMemory when it is replaced or the scope dies.
 */
#include "script/symbols/scopes.h"

#include "base/classes/classes.h"
#include "script/symbols/codeblock.h"
#include "script/symbols/scriptstring.h"

namespace engine {

// ---------------------------------------------------------------------------
// TDSTypeCompileBase

TDSTypeCompileBase::TDSTypeCompileBase(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t functionKind,
                                       TDSTypeBase* resultType, TDSTypeKind typeKind)
    : TDSFunction(std::move(name), owner, flags, functionKind, resultType) {
  TypeKind = typeKind;
}

TDSTypeCompileBase::~TDSTypeCompileBase() {
  // Set before the variables are cleared, so that a Notify arriving during the teardown returns at
  // once instead of changing the list being emptied.
  Flags |= dsfDestroying;
  Variables.Clear();
  ReleaseCodeMemory(std::move(Code));
}

void TDSTypeCompileBase::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  Variables.Remove(removed);
  TDSFunction::Notify(removed);
}

TDSBaseObject* TDSTypeCompileBase::FindOwn(std::string_view name, uint8_t kind) {
  // The scope's own variables are searched before whatever the base class holds, so a variable
  // wins over another symbol of that name when no kind is asked for.
  if (kind == skNone || kind == skVariable)
    if (TDSBaseObject* v = Variables.FindName(name)) return v;
  return TDSFunction::FindOwn(name, kind);
}

TDSVariable* TDSTypeCompileBase::AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                             int32_t indirection, TDSTypeBase* type) {
  if (!type || FindLocal(name)) return nullptr;
  auto* v = new TDSVariable(name, this, flags, type, indirection, column, line);
  Variables.Add(v);
  return v;
}

TDSConstant* TDSTypeCompileBase::CreateConstant(const std::string&, uint16_t, const TDSValue&, TDSTypeBase*) {
  return nullptr;
}
TDSTypeArray* TDSTypeCompileBase::CreateArrayType(const std::string&, uint16_t, TDSTypeBase*, int32_t, int32_t) {
  return nullptr;
}
TDSTypeClass* TDSTypeCompileBase::CreateClassType(const std::string&, uint16_t, uint8_t) { return nullptr; }
TDSTypeCompileBase* TDSTypeCompileBase::CreateNestedFunction(const std::string&, TDSTypeBase*, uint8_t) {
  return nullptr;
}

bool TDSTypeCompileBase::BeginCompile(TDSCompileInfo* info, TDSSourceText sourceText) {
  // A scope already being compiled keeps its current bookkeeping and source text; a refused call
  // changes neither. EndCompile detaches only the bookkeeping, so the text stays with the scope.
  if (CompileInfo) return false;
  CompileInfo = info;
  SourceText = std::move(sourceText);
  return true;
}

void TDSTypeCompileBase::ReleaseCode() {
  // The scope loses its sealed and address-set marks along with its code, and dsfCodeReleased
  // records why it has none. The cast is needed because the bit operations widen to int.
  Flags = uint16_t((Flags & ~(dsfAddressSet | dsfSealed)) | dsfCodeReleased);
  SetCode(nullptr, 0, false, 0);
  Address = 0;
}

void TDSTypeCompileBase::SetCode(std::unique_ptr<platform::ExecutableMemory> code, int32_t size, bool isProtected,
                                 uint32_t oldProtection) {
  // x86 keeps instruction caches coherent by itself; unmapping is the flush.
  // The old block may still be running (a compile from inside a script):
  // it is unmapped when the outermost run has ended.
  ReleaseCodeMemory(std::move(Code));
  Code = std::move(code);
  CodeSize = size;
  CodeProtected = isProtected;
  CodeOldProtection = oldProtection;
}

// ---------------------------------------------------------------------------
// TDSTypeArray

TDSTypeArray::TDSTypeArray(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* elementType,
                           int32_t high, int32_t low)
    : TDSTypeBase(std::move(name), owner, flags, TDSTypeKind::Array), Low(low), High(high), ElementType(elementType) {
  // An array's size depends on its element type, so sealing here fixes both at once: a class used
  // as an element takes no more fields from this point on.
  Seal();
}

bool TDSTypeArray::ValidBounds(const TDSTypeBase* elementType, int32_t low, int32_t high) {
  if (!elementType || low > high) return false;
  // Both factors are widened first. The full 32-bit index range has 4294967296 elements, which an
  // int could not count, while its product with the largest element size still fits 64 bits.
  int64_t size = int64_t(elementType->Size()) * (int64_t(high) - low + 1);
  return size <= INT32_MAX;
}

int32_t TDSTypeArray::Size() const {
  // An indirect array type is only an address, whatever its bounds: array [0..99] of Integer takes
  // 400 bytes directly, but 8 here.
  if (Indirection) return kScriptPointerSize;
  if (!ElementType) return 0;
  int64_t size = int64_t(ElementType->Size()) * (int64_t(High) - Low + 1);
  return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

std::string TDSTypeArray::Describe() const {
  return "array [" + std::to_string(Low) + ".." + std::to_string(High) + "] of " +
         (ElementType ? ElementType->Describe() : std::string("void"));
}

void TDSTypeArray::Seal() {
  if (Sealed()) return;
  TDSTypeBase::Seal();
  if (ElementType) ElementType->Seal();
}

// ---------------------------------------------------------------------------
// TDSTypeClass

TDSTypeClass::TDSTypeClass(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t alignCode)
    : TDSTypeCompileBase(std::move(name), owner, flags, fkFunction, nullptr, TDSTypeKind::Class),
      Alignment(alignCode) {}

void TDSTypeClass::Seal() {
  if (Sealed()) return;
  TDSTypeCompileBase::Seal();
  int64_t size = 0;
  // Fields follow each other in list order, each starting where the last one ended. Fields of 1
  // and 4 bytes get offsets 0 and 1, and the sum of 5 becomes 8 under 4-byte alignment. Each field
  // is sealed before its size is read. The sum is kept in 64 bits and clamped only at the end.
  for (TDSBaseObject* field : Variables) {
    field->Seal();
    field->SetAddress(uint64_t(size));
    size += field->Size();
  }
  // A code that yields no positive byte count means alignment 1, which also keeps the division
  // below from dividing by zero.
  const int64_t align = AlignCodeToBytes(Alignment) > 0 ? AlignCodeToBytes(Alignment) : 1;
  size = (size + align - 1) / align * align;
  DataSize = size > INT32_MAX ? INT32_MAX : int32_t(size);
}

TDSVariable* TDSTypeClass::AddVariable(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                       int32_t indirection, TDSTypeBase* type) {
  // Once sealed, the offsets and the size are fixed, so a late field is refused rather than left
  // without a place in the layout.
  if (!type || Sealed() || FindLocal(name)) return nullptr;
  // The removal comes last: a flag that is both forced and removed ends up cleared.
  return TDSTypeCompileBase::AddVariable(name, uint16_t((flags | ForcedFlags) & ~RemovedFlags), column, line,
                                         indirection, type);
}

TDSConstant* TDSTypeClass::CreateConstant(const std::string& name, uint16_t flags, const TDSValue& value,
                                          TDSTypeBase* type) {
  if (!type || Sealed() || FindLocal(name)) return nullptr;
  auto* c = new TDSConstant(name, this, flags, type, value);
  AddConstant(c);
  return c;
}

TDSTypeArray* TDSTypeClass::CreateArrayType(const std::string& name, uint16_t flags, TDSTypeBase* elementType,
                                            int32_t high, int32_t low) {
  // There is no check for sealing here or in CreateClassType, because a nested type takes no room
  // in the record's layout. A missing element type is refused by ValidBounds.
  if (FindLocal(name) || !TDSTypeArray::ValidBounds(elementType, low, high)) return nullptr;
  auto* a = new TDSTypeArray(name, this, flags, elementType, high, low);
  AddType(a);
  return a;
}

TDSTypeClass* TDSTypeClass::CreateClassType(const std::string& name, uint16_t flags, uint8_t alignCode) {
  if (FindLocal(name)) return nullptr;
  auto* c = new TDSTypeClass(name, this, flags, alignCode);
  AddType(c);
  return c;
}

TDSTypeCompileBase* TDSTypeClass::CreateNestedFunction(const std::string& name, TDSTypeBase* resultType,
                                                       uint8_t functionKind) {
  if (Sealed()) return nullptr;
  // Only a plain function must have a result type; constructors, destructors and procedures may
  // come without one.
  if (functionKind == fkFunction && !resultType) return nullptr;
  // Each kind has its own duplicate rule. A constructor is checked only against other
  // constructors, a destructor must carry the class's name and be the only one, and the rest must
  // not reuse any local name.
  switch (functionKind) {
    case fkConstructor:
      if (FindConstructorByName(name)) return nullptr;
      break;
    case fkDestructor:
      if (FindDestructor() || !SameText(name, Name)) return nullptr;
      break;
    default:
      if (FindLocal(name)) return nullptr;
      break;
  }
  TDSTypeCompileBase* method = NewMethodProgram(name, functionKind, resultType, this, dsfMethod | dsfHostMade);
  if (!method) return nullptr;
  // The method joins the class's lists only after "self" is in place, so on failure it can be
  // deleted here without first being taken out of them.
  if (!method->AddParameter("self", dsfParameter | dsfByRef | dsfReadOnly, 0, 0, 0, this)) {
    delete method;
    return nullptr;
  }
  if (functionKind == fkConstructor || functionKind == fkDestructor)
    AddMethod(method);
  else
    AddFunction(method);
  return method;
}

// ---------------------------------------------------------------------------
// TDSTypeString and the built-in types

namespace {

uint64_t EntryPoint(const void* routine) { return reinterpret_cast<uintptr_t>(routine); }

}  // namespace

TDSTypeString::TDSTypeString(TDSTypeBase* booleanType)
    : TDSTypeBase("String", nullptr, dsfGlobal, TDSTypeKind::String, false, kScriptPointerSize) {
  constexpr uint16_t kMethodFlags = dsfMethod | dsfReadOnly;
  // self by reference for the changing routines, read-only by value for
  // the comparisons; the source is always read-only.
  auto* destructor = new TDSFunction("String", this, kMethodFlags, fkDestructor, nullptr,
                                     EntryPoint(reinterpret_cast<const void*>(&ScriptStringRelease)));
  destructor->AddParameter("self", dsfByRef, 0, 0, 0, this);
  AddMethod(destructor);
  struct Row {
    const char* name;
    const void* routine;
    // Must agree with the routine's C signature: true for those that take the address of the
    // String slot and return nothing, false for those that take the character pointer and return a
    // bool.
    bool changesSelf;
  } const rows[] = {
      {"+", reinterpret_cast<const void*>(&ScriptStringAppend), true},
      {":=", reinterpret_cast<const void*>(&ScriptStringAssign), true},
      {"=", reinterpret_cast<const void*>(&ScriptStringEqual), false},
      {"<>", reinterpret_cast<const void*>(&ScriptStringNotEqual), false},
      {"<", reinterpret_cast<const void*>(&ScriptStringLess), false},
      {"<=", reinterpret_cast<const void*>(&ScriptStringLessEqual), false},
      {">", reinterpret_cast<const void*>(&ScriptStringGreater), false},
      {">=", reinterpret_cast<const void*>(&ScriptStringGreaterEqual), false},
  };
  for (const Row& row : rows) {
    auto* f = new TDSFunction(row.name, this, kMethodFlags, row.changesSelf ? fkProcedure : fkFunction,
                              row.changesSelf ? nullptr : booleanType, EntryPoint(row.routine));
    f->AddParameter("self", row.changesSelf ? dsfByRef : dsfReadOnly, 0, 0, 0, this);
    // "self" comes before "source" because the host routines take them in that order;
    // NativeShapeOf assigns argument positions by parameter order.
    f->AddParameter("source", dsfReadOnly, 0, 0, 0, this);
    AddFunction(f);
  }
}

namespace {

// The ten built-in types, made once and shared by every unit.
struct BuiltinTypes {
  TDSTypeBase pointer{"Pointer", nullptr, dsfGlobal, TDSTypeKind::Pointer, false, kScriptPointerSize};
  TDSTypeBase boolean{"Boolean", nullptr, dsfGlobal, TDSTypeKind::Boolean, false, 1};
  TDSTypeBase charType{"Char", nullptr, dsfGlobal, TDSTypeKind::Integer, true, 1};
  TDSTypeBase byte{"Byte", nullptr, dsfGlobal, TDSTypeKind::Integer, false, 1};
  TDSTypeBase smallInt{"SmallInt", nullptr, dsfGlobal, TDSTypeKind::Integer, true, 2};
  TDSTypeBase word{"Word", nullptr, dsfGlobal, TDSTypeKind::Integer, false, 2};
  TDSTypeBase integer{"Integer", nullptr, dsfGlobal, TDSTypeKind::Integer, true, 4};
  TDSTypeBase longWord{"LongWord", nullptr, dsfGlobal, TDSTypeKind::Integer, false, 4};
  TDSTypeBase floatType{"Float", nullptr, dsfGlobal, TDSTypeKind::Float, true, 4};
  // Members are constructed in declaration order, so boolean must stay above this one: the
  // comparison methods made here use it as their result type.
  TDSTypeString string{&boolean};
  // The lookup order of BuiltinTypeByName.
  TDSTypeBase* const byName[10] = {&integer, &longWord, &smallInt, &word, &floatType,
                                   &boolean, &pointer,  &charType, &byte, &string};

  BuiltinTypes() {
    for (TDSTypeBase* t : byName) t->Seal();
  }
};

// Never freed: programs that outlive static destruction (the script host's, freed at exit) still release their
// strings through the String type, so the types must stay valid to the very end of the process.
BuiltinTypes& Builtins() {
  // The language runs this initialization once even if several threads arrive together, so all of
  // them see the same sealed types and may compare types by address.
  static BuiltinTypes& types = *new BuiltinTypes;
  return types;
}

}  // namespace

TDSTypeBase* BuiltinPointer() { return &Builtins().pointer; }
TDSTypeBase* BuiltinInteger() { return &Builtins().integer; }
TDSTypeBase* BuiltinChar() { return &Builtins().charType; }
TDSTypeBase* BuiltinByte() { return &Builtins().byte; }
TDSTypeBase* BuiltinBoolean() { return &Builtins().boolean; }
TDSTypeBase* BuiltinFloat() { return &Builtins().floatType; }
TDSTypeString* BuiltinString() { return &Builtins().string; }

TDSTypeBase* BuiltinTypeByName(std::string_view name) {
  for (TDSTypeBase* t : Builtins().byName)
    if (SameText(t->Name, name)) return t;
  return nullptr;
}

TDSTypeBase* TypeForKind(int32_t size, bool isSigned, TDSTypeKind kind) {
  BuiltinTypes& b = Builtins();
  // Integer sizes map to the nearest built-in: below 2 to the 1-byte types, exactly 2 to the
  // 2-byte types, anything else to the 4-byte ones. The other kinds ignore size and sign, and
  // kinds without a built-in type give null.
  switch (kind) {
    case TDSTypeKind::Pointer:
      return &b.pointer;
    case TDSTypeKind::Integer:
      if (size < 2) return isSigned ? &b.charType : &b.byte;
      if (size == 2) return isSigned ? &b.smallInt : &b.word;
      return isSigned ? &b.integer : &b.longWord;
    case TDSTypeKind::Float:
      return &b.floatType;
    case TDSTypeKind::String:
      return &b.string;
    case TDSTypeKind::Boolean:
      return &b.boolean;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Strings inside values

namespace {
const TDSTypeArray* ArrayOf(const TDSTypeBase* t) {
  // The kind is a cheap first test, and the cast then confirms the real class: a plain type object
  // merely marked as an array gives null instead of a bad downcast.
  return t && t->TypeKind == TDSTypeKind::Array ? dynamic_cast<const TDSTypeArray*>(t) : nullptr;
}
const TDSTypeClass* ClassOf(const TDSTypeBase* t) {
  return t && t->TypeKind == TDSTypeKind::Class ? dynamic_cast<const TDSTypeClass*>(t) : nullptr;
}
}  // namespace

bool TypeHoldsStrings(const TDSTypeBase* t) {
  // Nested arrays are walked in a loop: their depth is the script's.
  while (const TDSTypeArray* a = ArrayOf(t)) t = a->ElementType;
  // Reached with null also when an array has no element type, since the loop above steps to
  // whatever the array names.
  if (!t) return false;
  if (t->TypeKind == TDSTypeKind::String) return true;
  if (const TDSTypeClass* c = ClassOf(t))
    for (int i = 0; i < c->VariableCount(); ++i)
      if (TypeHoldsStrings(c->GetVariable(i)->DataType)) return true;
  return false;
}

bool IsBorrowedParameter(const TDSVariable* v) {
  return v && v->HasFlag(dsfParameter) && !v->HasFlag(dsfByRef) && !v->HasFlag(dsfReadOnly) &&
         TypeHoldsStrings(v->DataType);
}

void ReleaseStringsAt(const TDSTypeBase* t, void* at) {
  // Checking the type first skips whole values without Strings: an array of a thousand Integers
  // returns here instead of being visited element by element.
  if (!t || !at || !TypeHoldsStrings(t)) return;
  auto* bytes = static_cast<uint8_t*>(at);
  if (t->TypeKind == TDSTypeKind::String) {
    ScriptStringRelease(static_cast<TScriptString*>(at));
  } else if (const TDSTypeArray* a = ArrayOf(t)) {
    const int64_t size = a->ElementType ? a->ElementType->Size() : 0;
    // Counts from 0 rather than from Low, because the value starts with its lowest element: array
    // [5..7] of String releases at byte offsets 0, 8 and 16. The 64-bit counter covers even the
    // widest bounds.
    for (int64_t i = 0, n = int64_t(a->High) - a->Low + 1; i < n; ++i)
      ReleaseStringsAt(a->ElementType, bytes + i * size);
  } else if (const TDSTypeClass* c = ClassOf(t)) {
    for (int i = 0; i < c->VariableCount(); ++i) {
      const TDSVariable* field = c->GetVariable(i);
      // Address holds the field's offset from the start of the record, as set by Seal. A field
      // that is a pointer is skipped: the record holds only the address, not the String behind it.
      if (field->Indirection == 0) ReleaseStringsAt(field->DataType, bytes + field->Address);
    }
  }
}

}  // namespace engine
