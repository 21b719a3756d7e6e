// The script compiler's symbol model: everything the compiler knows is a
// symbol object (scopes, types, constants, variables, labels, functions).
// Symbols form a tree of owners; lookups walk from the innermost scope out
// to the host unit and finally to the ten built-in types.
//
// Sections:
//   flags, symbol kinds, type kinds, values
//   TDSList / TDSBaseObjectList        symbol lists (ownership by Owner)
//   TDSBaseObject                       the root: name, owner, flags, address
//   TDSBaseDataObject, TDSConstant, TDSVariable
//   TDSTypeBase, TDSLabel, TDSFunction
//   built-in types, kind tests, size and alignment codes
//
// Ownership: a symbol is owned by the lists of its Owner scope. A list
// frees, when cleared or destroyed, only the items whose Owner is the list's
// scope; items lent from another scope are only dropped. A symbol being
// destroyed tells its Owner, which takes it out of its lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "script/symbols/scriptstring.h"

namespace engine {

class TDSTypeBase;
class TDSTypeString;

// ---------------------------------------------------------------------------
// Flags, kinds, values

enum : uint16_t {
  dsfCodeReleased = 0x0001,  // the compiled code of this scope was released
  dsfAddressSet = 0x0002,    // Address has been set (only once)
  dsfSealed = 0x0004,        // no more members; types have their final layout
  dsfReadOnly = 0x0008,      // constants, "const" parameters, labels
  dsfByRef = 0x0010,         // "var": Indirection one higher than declared
  dsfParameter = 0x0020,
  dsfDebug = 0x0040,      // debug compile (programs)
  dsfHostMade = 0x0080,   // made by the host or the compiler; nothing depends on it
  dsfGlobal = 0x0100,     // global storage at an absolute Address
  dsfTemporary = 0x0200,  // compiler temporary
  dsfLocal = 0x0400,      // local storage in a stack frame
  dsfMethod = 0x0800,     // implicit "self" first argument
  dsfPublic = 0x1000,
  dsfProtected = 0x2000,
  dsfPrivate = 0x4000,
  dsfDestroying = 0x8000,  // being destroyed: notifications are ignored
};

// Symbol kinds returned by TDSBaseObject::Kind (0 also means "any" in Find).
enum TDSSymbolKind : uint8_t {
  skNone = 0,
  skUnit = 2,
  skFunction = 3,
  skVariable = 4,
  skConstant = 5,
  skType = 6,
  skLabel = 7,
};

enum class TDSTypeKind : uint8_t { None, Pointer, Integer, Float, String, Boolean, Array, Class };
constexpr int kTypeKindCount = 8;
const char* TypeKindName(TDSTypeKind kind);
bool TypeKindFromName(std::string_view name, TDSTypeKind& kind);

// Function kinds of TDSFunction::FunctionKind.
enum TDSFunctionKind : uint8_t { fkFunction = 1, fkProcedure = 2, fkConstructor = 3, fkDestructor = 4 };

// A compile-time value: constants and constant expressions.
using TDSValue = std::variant<std::monostate, int32_t, double, bool, std::string>;

// The nearest integer, halves to even, saturated to the 32-bit range.
int32_t RoundHalfEven(double v);

// ---------------------------------------------------------------------------
// Lists

class TDSBaseObject;

// The compiler's list of references. Clearing keeps the storage.
//
// A long list keeps an index of its items by name (letter case ignored),
// built on the first lookup and kept up to date by Add; any other change
// drops it until the next lookup. The host's unit holds thousands of
// natives, and every identifier of every compile is looked up there.
class TDSList {
 public:
  TDSList() = default;
  TDSList(const TDSList&) = delete;
  TDSList& operator=(const TDSList&) = delete;

  int Add(TDSBaseObject* item);
  void Insert(int index, TDSBaseObject* item) {
    items_.insert(items_.begin() + index, item);
    DropIndex();
  }
  TDSBaseObject* Get(int index) const { return items_[size_t(index)]; }
  void Put(int index, TDSBaseObject* item) {
    items_[size_t(index)] = item;
    DropIndex();
  }
  int Count() const { return int(items_.size()); }
  void SetCount(int count) {
    items_.resize(size_t(count), nullptr);
    DropIndex();
  }
  void Delete(int index) {
    items_.erase(items_.begin() + index);
    DropIndex();
  }
  int Remove(TDSBaseObject* item);
  // Removes every item the predicate picks, in one pass; the others keep
  // their order.
  template <class Pred>
  void RemoveIf(Pred pick) {
    if (std::erase_if(items_, pick) > 0) DropIndex();
  }
  int IndexOf(const TDSBaseObject* item) const;
  TDSBaseObject* Pop();
  void Exchange(int a, int b) {
    std::swap(items_[size_t(a)], items_[size_t(b)]);
    DropIndex();
  }
  void Clear() {  // capacity kept
    items_.clear();
    DropIndex();
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  // Items of that lower-case name in list order; none when the list is too
  // short to be worth an index.
  const std::vector<TDSBaseObject*>* Bucket(const std::string& lowerName) const;
  void DropIndex() { index_.reset(); }

  std::vector<TDSBaseObject*> items_;

 private:
  using Index = std::unordered_map<std::string, std::vector<TDSBaseObject*>>;
  mutable std::unique_ptr<Index> index_;  // owned; rebuilt on demand
};

// A list of symbols that owns those whose Owner is its Scope.
class TDSBaseObjectList : public TDSList {
 public:
  explicit TDSBaseObjectList(TDSBaseObject* scope) : Scope(scope) {}
  ~TDSBaseObjectList() { Clear(); }
  TDSBaseObjectList(const TDSBaseObjectList&) = delete;
  TDSBaseObjectList& operator=(const TDSBaseObjectList&) = delete;
  // Frees the items owned by Scope (newest first), drops the others.
  void Clear();
  // Drops every item without freeing any: for an owner whose items are
  // freed by someone else at the same time.
  void Forget() { TDSList::Clear(); }
  // The newest item with this name (letter case ignored) and, unless kind
  // is 0, this symbol kind.
  TDSBaseObject* FindName(std::string_view name, uint8_t kind = skNone) const;

  bool OwnsItems = true;
  TDSBaseObject* Scope;  // not owned
};

// ---------------------------------------------------------------------------
// TDSBaseObject

class TDSBaseObject {
 public:
  // A symbol without name is named "unnamed" followed by digits unique to it.
  TDSBaseObject(std::string name, TDSBaseObject* owner, uint16_t flags);
  virtual ~TDSBaseObject();
  TDSBaseObject(const TDSBaseObject&) = delete;
  TDSBaseObject& operator=(const TDSBaseObject&) = delete;

  // Reports a message through the owner chain; the manager at the root
  // records it, a symbol without owner drops it.
  virtual void Error(const std::string& format, const std::string& text1, const std::string& text2);
  virtual int32_t Level() const;
  virtual int32_t Size() const { return 0; }
  // A symbol being destroyed tells its owner, which drops it from its lists.
  virtual void Notify(TDSBaseObject* removed);
  bool SetAddress(uint64_t address);
  virtual uint8_t Kind() const { return skNone; }
  virtual std::string Describe() const { return {}; }
  virtual void Seal() { Flags |= dsfSealed; }
  // Looks a name up (letter case ignored): own lists newest first, then the
  // symbol itself, then the owner chain unless localOnly, finally the
  // built-in types (for kind 0 or 6). Kind 0 means any kind.
  virtual TDSBaseObject* Find(std::string_view name, uint8_t kind, bool localOnly);

  TDSBaseObject* FindLocal(std::string_view name) { return Find(name, skNone, true); }
  TDSBaseObject* FindLocalFunction(std::string_view name) { return Find(name, skFunction, true); }
  TDSBaseObject* FindAny(std::string_view name) { return Find(name, skNone, false); }
  TDSBaseObject* FindFunction(std::string_view name) { return Find(name, skFunction, false); }
  TDSBaseObject* FindConstant(std::string_view name) { return Find(name, skConstant, false); }
  TDSTypeBase* FindType(std::string_view name);
  TDSBaseObject* FindVariable(std::string_view name) { return Find(name, skVariable, false); }

  bool HasFlag(uint16_t flag) const { return (Flags & flag) != 0; }
  bool Sealed() const { return HasFlag(dsfSealed); }

  std::string Name;
  TDSBaseObject* Owner = nullptr;  // the scope whose lists own this symbol; not owned
  int32_t Indirection = 0;         // addresses to follow to reach the value
  uint16_t Flags = 0;
  // Valid once dsfAddressSet is set: an absolute address (host variables,
  // functions, labels), a frame offset (locals and parameters, sign-extended)
  // or a field offset (record fields).
  uint64_t Address = 0;

 protected:
  // Searches this symbol's own lists (step 1 of Find).
  virtual TDSBaseObject* FindOwn(std::string_view name, uint8_t kind);
};

// ---------------------------------------------------------------------------
// Data objects

class TDSBaseDataObject : public TDSBaseObject {
 public:
  TDSBaseDataObject(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* dataType)
      : TDSBaseObject(std::move(name), owner, flags), DataType(dataType) {}
  int32_t Size() const override;
  std::string Describe() const override;
  void Seal() override;

  TDSTypeBase* DataType = nullptr;  // not owned
};

class TDSConstant : public TDSBaseDataObject {
 public:
  // Fills the typed fields from value by the type's kind. Always read-only.
  TDSConstant(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* dataType, TDSValue value);
  uint8_t Kind() const override { return skConstant; }
  std::string Describe() const override;
  // Where the value lies for an immediate or memory operand: IntValue,
  // FloatValue or BoolValue by the type's kind, else the String slot.
  const void* ValueAddress() const;
  // The value as compiled code holds it: a 32-bit word zero-extended (an
  // integer, the single's bits, a Boolean) or the 64-bit text pointer.
  uint64_t ValueBits() const;

  std::string Text;  // the value as text
  int32_t IntValue = 0;
  uint8_t BoolValue = 0;
  float FloatValue = 0;
  TDSValue Value;  // the value it was created from
  // The String constant's slot: a counted reference to the characters,
  // read by compiled code like a String variable. Empty for other kinds.
  TScriptString StringValue;
};

class TDSVariable : public TDSBaseDataObject {
 public:
  // A declared indirection n becomes n + 1 for a "var" (dsfByRef) symbol.
  TDSVariable(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* dataType, int32_t indirection,
              int32_t column = 0, int32_t line = 0);
  uint8_t Kind() const override { return skVariable; }
  std::string Describe() const override;

  int32_t Column = 0;
  int32_t Line = 0;
};

// ---------------------------------------------------------------------------
// Types, labels, functions

class TDSTypeBase : public TDSBaseObject {
 public:
  TDSTypeBase(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeKind typeKind = TDSTypeKind::None,
              bool isSigned = false, int32_t size = 0);
  ~TDSTypeBase() override;
  int32_t Size() const override { return Indirection == 0 ? DataSize : kScriptPointerSize; }
  uint8_t Kind() const override { return skType; }
  std::string Describe() const override { return Name; }
  void Notify(TDSBaseObject* removed) override;
  void Seal() override;

  virtual void AddType(TDSBaseObject* type) { Types.Add(type); }
  virtual void AddConstant(TDSBaseObject* constant) { Constants.Add(constant); }
  virtual void AddFunction(TDSBaseObject* function) { Functions.Add(function); }
  virtual void AddMethod(TDSBaseObject* method) { Methods.Add(method); }
  virtual bool IsCompatible(const TDSTypeBase* other) const;

  // Index access; none outside the range.
  TDSBaseObject* GetFunctionAt(int i) const { return At(Functions, i); }
  int GetFunctionCount() const { return Functions.Count(); }
  TDSBaseObject* GetMethodAt(int i) const { return At(Methods, i); }
  int GetMethodCount() const { return Methods.Count(); }
  TDSBaseObject* GetConstantAt(int i) const { return At(Constants, i); }
  int GetConstantCount() const { return Constants.Count(); }
  TDSBaseObject* GetTypeAt(int i) const { return At(Types, i); }
  int GetTypeCount() const { return Types.Count(); }
  TDSConstant* FindConstantByName(std::string_view name) const;
  // Take an entry out of its list without freeing it.
  void RemoveType(TDSBaseObject* s) { Types.Remove(s); }
  void RemoveConstant(TDSBaseObject* s) { Constants.Remove(s); }
  void RemoveFunction(TDSBaseObject* s) { Functions.Remove(s); }

  // The constructor named like the type; the last destructor. They decide
  // whether variables of the type are constructed and destroyed.
  class TDSFunction* FindConstructor() const {
    return FindConstructorByName(Name);
  }
  class TDSFunction* FindConstructorByName(std::string_view name) const;
  class TDSFunction* FindDestructor() const;

  TDSBaseObjectList Functions{this};
  TDSBaseObjectList Methods{this};  // constructors, destructors, built-in methods
  TDSBaseObjectList Constants{this};
  TDSBaseObjectList Types{this};
  TDSTypeKind TypeKind = TDSTypeKind::None;
  uint8_t Signed = 0;
  int32_t DataSize = 0;  // bytes of a value of this type

 protected:
  TDSBaseObject* FindOwn(std::string_view name, uint8_t kind) override;
  static TDSBaseObject* At(const TDSList& list, int i) { return i >= 0 && i < list.Count() ? list.Get(i) : nullptr; }
};

class TDSLabel : public TDSTypeBase {
 public:
  TDSLabel(std::string name, TDSBaseObject* owner, uint16_t flags);
  uint8_t Kind() const override { return skLabel; }
  std::string Describe() const override { return "Label " + Name; }
  // Marks the label placed; false when it already was.
  bool MarkPlaced();

  uint8_t Placed = 0;
};

class TDSFunction : public TDSLabel {
 public:
  // A function created with an address (a native entry point) has it set.
  TDSFunction(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t functionKind, TDSTypeBase* resultType,
              uint64_t address = 0);
  ~TDSFunction() override;
  uint8_t Kind() const override { return skFunction; }
  std::string Describe() const override;
  void Notify(TDSBaseObject* removed) override;
  void Seal() override;
  // Refuses (none) when the type is missing, the function is sealed or the
  // name is taken by another parameter.
  virtual TDSVariable* AddParameter(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                    int32_t indirection, TDSTypeBase* type);

  TDSVariable* GetParameter(int i) const;
  TDSVariable* FindParameter(std::string_view name) const;
  int ParameterCount() const { return Parameters.Count(); }

  TDSBaseObjectList Parameters{this};
  TDSTypeBase* ResultType = nullptr;  // not owned
  uint8_t FunctionKind = fkFunction;

 protected:
  TDSBaseObject* FindOwn(std::string_view name, uint8_t kind) override;
};

// ---------------------------------------------------------------------------
// Built-in types (shared, created on first use, never changed)

TDSTypeBase* BuiltinPointer();
TDSTypeBase* BuiltinInteger();
TDSTypeBase* BuiltinChar();
TDSTypeBase* BuiltinByte();
TDSTypeBase* BuiltinBoolean();
TDSTypeBase* BuiltinFloat();
TDSTypeString* BuiltinString();
// One of the ten by name, letter case ignored; none otherwise.
TDSTypeBase* BuiltinTypeByName(std::string_view name);
// Pointer, integer types by size and signedness, Float, String, Boolean.
TDSTypeBase* TypeForKind(int32_t size, bool isSigned, TDSTypeKind kind);

// ---------------------------------------------------------------------------
// Kind tests (false for none)

bool IsConstantSymbol(const TDSBaseObject* s);
bool IsVariableSymbol(const TDSBaseObject* s);
bool IsDataSymbol(const TDSBaseObject* s);
bool IsTypeSymbol(const TDSBaseObject* s);
bool IsFunctionSymbol(const TDSBaseObject* s);
bool IsLabelSymbol(const TDSBaseObject* s);

// The type of a type symbol, or of a data symbol; none otherwise.
const TDSTypeBase* TypeOf(const TDSBaseObject* s);
bool IsClassType(const TDSBaseObject* t);
bool IsIntegerType(const TDSBaseObject* t);
bool IsNumericType(const TDSBaseObject* t);  // integer or float
bool IsBooleanType(const TDSBaseObject* t);
bool IsStringType(const TDSBaseObject* t);
bool IsFloatType(const TDSBaseObject* t);
bool IsArrayType(const TDSBaseObject* t);
bool IsClassData(const TDSBaseObject* d);
bool IsIntegerData(const TDSBaseObject* d);
bool IsNumericData(const TDSBaseObject* d);
bool IsBooleanData(const TDSBaseObject* d);
bool IsStringData(const TDSBaseObject* d);
bool IsFloatData(const TDSBaseObject* d);
bool IsArrayData(const TDSBaseObject* d);
bool IsSignedData(const TDSBaseObject* s);
// Class, String and array results are written through a hidden pointer.
bool HasHiddenResult(const TDSTypeBase* resultType);

// ---------------------------------------------------------------------------
// Size codes (bytes 1, 2, 4, 8, 10, 16 <-> 1..6) and alignment codes
// (bytes 1, 2, 4, 8, 16, 32, 64 <-> 1..7). The top bit of a code is
// ignored; anything else gives 0.

uint8_t OperandSizeToCode(int32_t bytes);
int32_t CodeToOperandSize(uint8_t code);
uint8_t BytesToAlignCode(int32_t bytes);
int32_t AlignCodeToBytes(uint8_t code);

}  // namespace engine
