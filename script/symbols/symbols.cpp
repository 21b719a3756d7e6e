/*
 * Builds the tree of script symbols and answers lookups in it: each symbol knows its owner, and
 * types and functions keep their members in lists. A lookup tries a symbol's own members, then the
 * symbol itself, then climbs the owners, and ends at the built-in types. Lists search newest first
 * by name and switch to a lazily built index once they are long. A dying symbol tells its owner,
 * which drops it from its lists, unless the owner has already flagged itself as being destroyed.
 * Sealing spreads from a symbol to its contents and types, and marks each before going deeper so
 * that cycles end. Constants work out their stored forms once, when they are made.
 */
#include "script/symbols/symbols.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/classes/classes.h"

namespace engine {

// ---------------------------------------------------------------------------
// Kinds and values

namespace {
const char* const kTypeKindNames[] = {"None", "Pointer", "Integer", "Float", "String", "Boolean", "Array", "Class"};
static_assert(std::size(kTypeKindNames) == kTypeKindCount, "one name per type kind");
}  // namespace

// A kind outside the table gives an empty text, not an out-of-range read.
const char* TypeKindName(TDSTypeKind kind) {
  return size_t(kind) < std::size(kTypeKindNames) ? kTypeKindNames[size_t(kind)] : "";
}

// On failure kind keeps the value the caller had in it.
bool TypeKindFromName(std::string_view name, TDSTypeKind& kind) {
  for (size_t i = 0; i < std::size(kTypeKindNames); ++i)
    if (SameText(name, kTypeKindNames[i])) {
      kind = TDSTypeKind(i);
      return true;
    }
  return false;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN gives 0, and values beyond the
// int32 range stop at its ends.
int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // the default rounding mode: halves to even
  // The limits are tested before the cast, because converting an out-of-range double to an integer
  // is undefined in C++.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

// ---------------------------------------------------------------------------
// Lists

namespace {
// Lists shorter than this are searched item by item.
constexpr size_t kIndexedListLength = 32;
}  // namespace

// Returns the position of the new item. A null item takes a position but never enters the index,
// and an index that does not exist yet is left for Bucket to build.
int TDSList::Add(TDSBaseObject* item) {
  items_.push_back(item);
  if (index_ && item) (*index_)[LowerCase(item->Name)].push_back(item);
  return int(items_.size()) - 1;
}

// Null means the list is too short for an index and the caller must scan it; a name that is absent
// from a long list gives the shared empty bucket instead. The index is built on the first such
// lookup and keyed by the lower-case name of that moment, so a Name must not change while it is
// indexed. Each bucket keeps list order, newest last.
const std::vector<TDSBaseObject*>* TDSList::Bucket(const std::string& lowerName) const {
  if (items_.size() < kIndexedListLength) return nullptr;
  if (!index_) {
    index_ = std::make_unique<Index>();
    for (TDSBaseObject* item : items_)
      if (item) (*index_)[LowerCase(item->Name)].push_back(item);
  }
  static const std::vector<TDSBaseObject*> kNone;
  auto it = index_->find(lowerName);
  return it == index_->end() ? &kNone : &it->second;
}

// Takes out one entry only, the newest if the item is listed twice, and returns the position it
// had, or -1.
int TDSList::Remove(TDSBaseObject* item) {
  // Searched from the newest: symbols mostly go in the reverse order of
  // their making (a scope's members, a program's blocks), so freeing a long
  // list stays linear.
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i] == item) {
      Delete(int(i));
      return int(i);
    }
  return -1;
}

// Scans from the oldest entry, so an item listed twice gives its first position, while Remove
// takes the last.
int TDSList::IndexOf(const TDSBaseObject* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return int(i);
  return -1;
}

// Hands the newest entry back without freeing it; an empty list gives null.
TDSBaseObject* TDSList::Pop() {
  if (items_.empty()) return nullptr;
  TDSBaseObject* last = items_.back();
  items_.pop_back();
  // The index would still name the popped item.
  DropIndex();
  return last;
}

void TDSBaseObjectList::Clear() {
  // Detach the entries first: a symbol being freed tells its owner, which
  // would otherwise search this list while it is being emptied.
  std::vector<TDSBaseObject*> items;
  items.swap(items_);
  // Newest first. Only entries that this list owns and whose Owner is its Scope are freed; the
  // others are merely dropped from the list.
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (OwnsItems && *it && (*it)->Owner == Scope) delete *it;
  items.clear();
  items_.swap(items);  // keep the storage
  // Dropped last without harm to lookups made while entries are freed: items_ is empty then, so
  // FindName takes the scan and does not read the old index.
  DropIndex();
}

// The newest match wins, so a later symbol hides an earlier one of the same name. skNone accepts
// every kind. The index and the scan give the same answer.
TDSBaseObject* TDSBaseObjectList::FindName(std::string_view name, uint8_t kind) const {
  if (items_.size() >= kIndexedListLength) {
    // Never null here, since the length test above is the one Bucket makes.
    const std::vector<TDSBaseObject*>* bucket = Bucket(LowerCase(name));
    for (auto it = bucket->rbegin(); it != bucket->rend(); ++it)
      if (kind == skNone || (*it)->Kind() == kind) return *it;
    return nullptr;
  }
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (*it && (kind == skNone || (*it)->Kind() == kind) && SameText((*it)->Name, name)) return *it;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDSBaseObject

TDSBaseObject::TDSBaseObject(std::string name, TDSBaseObject* owner, uint16_t flags)
    : Name(std::move(name)), Owner(owner), Flags(flags) {
  // A short number keeps the name in the string itself (no allocation):
  // a compile makes thousands of unnamed blocks, temporaries and labels.
  static std::atomic<uint32_t> unnamedCount{0};
  // The first unnamed symbol becomes "unnamed1". The atomic counter gives each thread its own
  // number; relaxed order is enough because nothing else depends on the count.
  if (Name.empty()) Name = "unnamed" + std::to_string(unnamedCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

// Runs after the derived parts are gone, so the owner's Notify may use the pointer only to
// identify the entry, as TDSList::Remove does.
TDSBaseObject::~TDSBaseObject() {
  Flags |= dsfDestroying;
  if (Owner) Owner->Notify(this);
}

// Passes the message up the owners; a symbol without an owner drops it.
void TDSBaseObject::Error(const std::string& format, const std::string& text1, const std::string& text2) {
  if (Owner) Owner->Error(format, text1, text2);
}

int32_t TDSBaseObject::Level() const { return Owner ? Owner->Level() : 0; }

void TDSBaseObject::Notify(TDSBaseObject*) {}

// An address can be given once. The flag records that, not the value, so even address 0 counts as
// set and a second call changes nothing.
bool TDSBaseObject::SetAddress(uint64_t address) {
  if (HasFlag(dsfAddressSet)) return false;
  Address = address;
  Flags |= dsfAddressSet;
  return true;
}

TDSBaseObject* TDSBaseObject::FindOwn(std::string_view, uint8_t) { return nullptr; }

TDSBaseObject* TDSBaseObject::Find(std::string_view name, uint8_t kind, bool localOnly) {
  if (TDSBaseObject* own = FindOwn(name, kind)) return own;
  // The symbol matches itself only when its exact kind is asked for; its own members have been
  // tried before it.
  if (Kind() == kind && SameText(Name, name)) return this;
  if (!localOnly && Owner) return Owner->Find(name, kind, false);
  // Reached at the outermost symbol, or at once for a local search, so localOnly still finds
  // built-in types.
  if (kind == skNone || kind == skType) return BuiltinTypeByName(name);
  return nullptr;
}

TDSTypeBase* TDSBaseObject::FindType(std::string_view name) {
  return dynamic_cast<TDSTypeBase*>(Find(name, skType, false));
}

// ---------------------------------------------------------------------------
// Data objects

int32_t TDSBaseDataObject::Size() const {
  // Any level of indirection makes the stored item a pointer, whatever the type behind it
  // measures.
  if (Indirection > 0) return BuiltinPointer()->Size();
  return DataType ? DataType->Size() : 0;
}

std::string TDSBaseDataObject::Describe() const {
  return Name + (DataType ? ": " + DataType->Describe() : std::string(": void"));
}

void TDSBaseDataObject::Seal() {
  if (Sealed()) return;
  TDSBaseObject::Seal();
  // The symbol is sealed before its type, so a path that leads back here stops at the test above.
  if (DataType) DataType->Seal();
}

namespace {
std::string FloatText(double v) {
  char buf[64];
  // Narrowing to float first gives the shortest text that reads back as the same float: 0.1 prints
  // as "0.1", not with the extra digits its double form would show.
  auto r = std::to_chars(buf, buf + sizeof buf, float(v));
  return std::string(buf, r.ptr);
}

// True counts as -1. Texts and other non-numeric values count as 0.
double ValueAsDouble(const TDSValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  return 0;
}
}  // namespace

TDSConstant::TDSConstant(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* dataType, TDSValue value)
    : TDSBaseDataObject(std::move(name), owner, uint16_t(flags | dsfReadOnly), dataType), Value(std::move(value)) {
  // The declared type, not the form Value arrived in, decides which stored forms are filled.
  switch (dataType ? dataType->TypeKind : TDSTypeKind::None) {
    case TDSTypeKind::Integer:
      // A Float value given to an integer constant rounds (7 / 2 gives 4).
      IntValue = std::holds_alternative<double>(Value) ? RoundHalfEven(std::get<double>(Value))
                                                       : RoundHalfEven(ValueAsDouble(Value));
      // A float holds 24 significant bits, so large integers may change here: 16777217 becomes
      // 16777216.
      FloatValue = float(IntValue);
      BoolValue = IntValue != 0;
      Text = std::to_string(IntValue);
      break;
    case TDSTypeKind::Float:
      FloatValue = float(ValueAsDouble(Value));
      // Rounded from the narrowed float, and BoolValue follows the rounded number: 0.4 gives 0 and
      // False, 0.6 gives 1 and True.
      IntValue = RoundHalfEven(FloatValue);
      BoolValue = IntValue != 0;
      Text = FloatText(FloatValue);
      break;
    case TDSTypeKind::Boolean: {
      // Only a bool value of true makes this True; a value of another form gives False.
      auto* b = std::get_if<bool>(&Value);
      BoolValue = b && *b;
      Text = BoolValue ? "True" : "False";
      break;
    }
    default:
      if (auto* s = std::get_if<std::string>(&Value)) Text = *s;
      // The constant holds its own reference to the characters for as long as it lives. Making
      // them can raise EScriptStringMemory.
      if (dataType && dataType->TypeKind == TDSTypeKind::String) StringValue = TScriptString(Text);
      break;
  }
}

std::string TDSConstant::Describe() const {
  return "const " + Name + " " + Text + ": " + (DataType ? DataType->Describe() : std::string("void"));
}

// Points into the constant itself, so the address is valid only while the constant lives. For a
// String it is the address of the slot, not of the characters.
const void* TDSConstant::ValueAddress() const {
  switch (DataType ? DataType->TypeKind : TDSTypeKind::None) {
    case TDSTypeKind::Integer:
      return &IntValue;
    case TDSTypeKind::Float:
      return &FloatValue;
    case TDSTypeKind::Boolean:
      return &BoolValue;
    default:
      return &StringValue;
  }
}

uint64_t TDSConstant::ValueBits() const {
  switch (DataType ? DataType->TypeKind : TDSTypeKind::None) {
    case TDSTypeKind::Integer:
      // Going through uint32_t keeps the upper half zero: -1 gives 0xFFFFFFFF, not 64 set bits.
      return uint32_t(IntValue);
    case TDSTypeKind::Float: {
      uint32_t bits;
      // Copies the bit pattern without converting the number: 1.0 gives 0x3F800000.
      std::memcpy(&bits, &FloatValue, 4);
      return bits;
    }
    case TDSTypeKind::Boolean:
      return BoolValue;
    default:
      // The bare character pointer, with no reference taken; an empty String gives 0.
      return reinterpret_cast<uintptr_t>(StringValue.Data());
  }
}

TDSVariable::TDSVariable(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeBase* dataType,
                         int32_t indirection, int32_t column, int32_t line)
    : TDSBaseDataObject(std::move(name), owner, flags, dataType), Column(column), Line(line) {
  // A by-reference variable holds an address, hence one more level: a plain Integer passed with 0
  // gets 1, and Size() then reports a pointer.
  Indirection = (flags & dsfByRef) ? indirection + 1 : indirection;
}

std::string TDSVariable::Describe() const {
  std::string prefix = HasFlag(dsfByRef) ? "var " : HasFlag(dsfReadOnly) ? "const " : "";
  return prefix + TDSBaseDataObject::Describe();
}

// ---------------------------------------------------------------------------
// TDSTypeBase

TDSTypeBase::TDSTypeBase(std::string name, TDSBaseObject* owner, uint16_t flags, TDSTypeKind typeKind, bool isSigned,
                         int32_t size)
    : TDSBaseObject(std::move(name), owner, flags), TypeKind(typeKind), Signed(isSigned), DataSize(size) {}

TDSTypeBase::~TDSTypeBase() {
  // Set before the lists are cleared, so that Notify ignores the members as they go.
  Flags |= dsfDestroying;
  Functions.Clear();
  Methods.Clear();
  Constants.Clear();
  Types.Clear();
}

// The removed symbol is tried in every list; Remove does nothing where it is absent.
void TDSTypeBase::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  Functions.Remove(removed);
  Methods.Remove(removed);
  Constants.Remove(removed);
  Types.Remove(removed);
}

// The flag is set before the contents are sealed: members refer back to
// their scope (a String method's self is a String).
void TDSTypeBase::Seal() {
  if (Sealed()) return;
  TDSBaseObject::Seal();
  for (TDSList* list : {static_cast<TDSList*>(&Constants), static_cast<TDSList*>(&Types),
                        static_cast<TDSList*>(&Methods), static_cast<TDSList*>(&Functions)})
    for (TDSBaseObject* s : *list) s->Seal();
}

// Numbers mix freely and any two pointers match, whatever they point to. Classes and arrays are
// compatible only with the very same type object, and Boolean does not mix with numbers.
bool TDSTypeBase::IsCompatible(const TDSTypeBase* other) const {
  if (!other) return false;
  if (other == this) return true;
  auto numeric = [](TDSTypeKind k) { return k == TDSTypeKind::Integer || k == TDSTypeKind::Float; };
  TDSTypeKind a = TypeKind, b = other->TypeKind;
  if (a == TDSTypeKind::Pointer && b == TDSTypeKind::Pointer) return true;
  if (numeric(a) && numeric(b)) return true;
  if (a == TDSTypeKind::String && b == TDSTypeKind::String) return true;
  if (a == TDSTypeKind::Boolean && b == TDSTypeKind::Boolean) return true;
  return false;
}

TDSConstant* TDSTypeBase::FindConstantByName(std::string_view name) const {
  return static_cast<TDSConstant*>(Constants.FindName(name, skConstant));
}

// The oldest match wins here, unlike in FindName and FindDestructor, which start from the newest.
TDSFunction* TDSTypeBase::FindConstructorByName(std::string_view name) const {
  for (TDSBaseObject* m : Methods) {
    auto* f = dynamic_cast<TDSFunction*>(m);
    if (f && f->FunctionKind == fkConstructor && SameText(f->Name, name)) return f;
  }
  return nullptr;
}

TDSFunction* TDSTypeBase::FindDestructor() const {
  for (int i = Methods.Count() - 1; i >= 0; --i) {
    auto* f = dynamic_cast<TDSFunction*>(Methods.Get(i));
    if (f && f->FunctionKind == fkDestructor) return f;
  }
  return nullptr;
}

// Methods are not searched, so a method is not found by this route. Without a kind, functions come
// before constants and constants before types.
TDSBaseObject* TDSTypeBase::FindOwn(std::string_view name, uint8_t kind) {
  switch (kind) {
    case skFunction:
      return Functions.FindName(name);
    case skConstant:
      return Constants.FindName(name);
    case skType:
      return Types.FindName(name);
    case skNone:
      if (TDSBaseObject* s = Functions.FindName(name)) return s;
      if (TDSBaseObject* s = Constants.FindName(name)) return s;
      return Types.FindName(name);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Labels and functions

TDSLabel::TDSLabel(std::string name, TDSBaseObject* owner, uint16_t flags)
    : TDSTypeBase(std::move(name), owner, uint16_t(flags | dsfReadOnly)) {}

// True only for the first call, which lets the caller tell a second placement of the same label.
bool TDSLabel::MarkPlaced() {
  if (Placed) return false;
  Placed = 1;
  return true;
}

TDSFunction::TDSFunction(std::string name, TDSBaseObject* owner, uint16_t flags, uint8_t functionKind,
                         TDSTypeBase* resultType, uint64_t address)
    : TDSLabel(std::move(name), owner, flags), ResultType(resultType), FunctionKind(functionKind) {
  // Zero means not known yet. Passing it on would set the flag and make SetAddress refuse the real
  // address later.
  if (address) SetAddress(address);
}

TDSFunction::~TDSFunction() {
  // Set before Parameters is cleared: each parameter made by AddParameter names this function as
  // its Owner and reports to Notify as it dies.
  Flags |= dsfDestroying;
  Parameters.Clear();
}

void TDSFunction::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  Parameters.Remove(removed);
  TDSTypeBase::Notify(removed);
}

void TDSFunction::Seal() {
  if (Sealed()) return;
  TDSTypeBase::Seal();
  // The function is already marked by now, so a parameter or result type that leads back to it
  // ends the recursion.
  for (TDSBaseObject* p : Parameters) p->Seal();
  if (ResultType) ResultType->Seal();
}

std::string TDSFunction::Describe() const {
  static const char* const words[] = {"", "function ", "procedure ", "constructor ", "destructor "};
  // The table is indexed by FunctionKind, so its order must follow the fk values; larger kinds get
  // no prefix.
  std::string text = FunctionKind <= fkDestructor ? words[FunctionKind] : "";
  text += Name + "(";
  for (int i = 0; i < Parameters.Count(); ++i) {
    if (i) text += ", ";
    text += Parameters.Get(i)->Describe();
  }
  text += ")";
  if (ResultType) text += ":" + ResultType->Name;
  return text;
}

TDSVariable* TDSFunction::AddParameter(const std::string& name, uint16_t flags, int32_t column, int32_t line,
                                       int32_t indirection, TDSTypeBase* type) {
  // Null tells the caller that nothing was added: the type is missing, the function is sealed or
  // the name is taken. Parameters passed with an empty name do not clash, since each receives a
  // generated one.
  if (!type || Sealed() || Parameters.FindName(name)) return nullptr;
  // The caller's flags for the symbol's role are replaced by those of a local parameter; others,
  // such as dsfByRef, pass through to TDSVariable.
  uint16_t f =
      uint16_t((flags & ~(dsfParameter | dsfHostMade | dsfGlobal | dsfTemporary | dsfLocal)) | dsfParameter | dsfLocal);
  auto* p = new TDSVariable(name, this, f, type, indirection, column, line);
  Parameters.Add(p);
  return p;
}

TDSVariable* TDSFunction::GetParameter(int i) const { return static_cast<TDSVariable*>(At(Parameters, i)); }

TDSVariable* TDSFunction::FindParameter(std::string_view name) const {
  return static_cast<TDSVariable*>(Parameters.FindName(name));
}

// Parameters come first and so hide the function's own members of the same name.
TDSBaseObject* TDSFunction::FindOwn(std::string_view name, uint8_t kind) {
  if (kind == skNone || kind == skVariable)
    if (TDSBaseObject* p = Parameters.FindName(name)) return p;
  return TDSTypeBase::FindOwn(name, kind);
}

// ---------------------------------------------------------------------------
// Kind tests

bool IsConstantSymbol(const TDSBaseObject* s) { return s && s->Kind() == skConstant; }
bool IsVariableSymbol(const TDSBaseObject* s) { return s && s->Kind() == skVariable; }
bool IsDataSymbol(const TDSBaseObject* s) { return IsConstantSymbol(s) || IsVariableSymbol(s); }
bool IsTypeSymbol(const TDSBaseObject* s) { return s && s->Kind() == skType; }
bool IsFunctionSymbol(const TDSBaseObject* s) { return s && s->Kind() == skFunction; }
bool IsLabelSymbol(const TDSBaseObject* s) { return s && s->Kind() == skLabel; }

// Data gives its declared type and a type gives itself. Functions and labels derive from
// TDSTypeBase, so they give themselves too, not a result type. Null gives null.
const TDSTypeBase* TypeOf(const TDSBaseObject* s) {
  if (auto* d = dynamic_cast<const TDSBaseDataObject*>(s)) return d->DataType;
  return dynamic_cast<const TDSTypeBase*>(s);
}

namespace {
bool TypeIs(const TDSBaseObject* t, TDSTypeKind kind) {
  auto* type = dynamic_cast<const TDSTypeBase*>(t);
  return type && type->TypeKind == kind;
}
// Unlike TypeOf, a type symbol gives null here, so the data tests below are false for a type
// itself.
const TDSTypeBase* DataTypeOf(const TDSBaseObject* d) {
  auto* data = dynamic_cast<const TDSBaseDataObject*>(d);
  return data ? data->DataType : nullptr;
}
}  // namespace

bool IsClassType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::Class); }
bool IsIntegerType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::Integer); }
bool IsNumericType(const TDSBaseObject* t) { return IsIntegerType(t) || IsFloatType(t); }
bool IsBooleanType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::Boolean); }
bool IsStringType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::String); }
bool IsFloatType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::Float); }
bool IsArrayType(const TDSBaseObject* t) { return TypeIs(t, TDSTypeKind::Array); }
bool HasHiddenResult(const TDSTypeBase* t) { return t && (IsClassType(t) || IsStringType(t) || IsArrayType(t)); }
bool IsClassData(const TDSBaseObject* d) { return IsClassType(DataTypeOf(d)); }
bool IsIntegerData(const TDSBaseObject* d) { return IsIntegerType(DataTypeOf(d)); }
bool IsNumericData(const TDSBaseObject* d) { return IsNumericType(DataTypeOf(d)); }
bool IsBooleanData(const TDSBaseObject* d) { return IsBooleanType(DataTypeOf(d)); }
bool IsStringData(const TDSBaseObject* d) { return IsStringType(DataTypeOf(d)); }
bool IsFloatData(const TDSBaseObject* d) { return IsFloatType(DataTypeOf(d)); }
bool IsArrayData(const TDSBaseObject* d) { return IsArrayType(DataTypeOf(d)); }

// Goes through TypeOf, so it accepts a type as well as data; data without a type counts as
// unsigned.
bool IsSignedData(const TDSBaseObject* s) {
  const TDSTypeBase* t = TypeOf(s);
  return t && t->Signed;
}

// ---------------------------------------------------------------------------
// Size and alignment codes

uint8_t OperandSizeToCode(int32_t bytes) {
  // Codes number the sizes in rising order, and 0 marks a size without a code. The table in
  // CodeToOperandSize must stay the mirror of these cases.
  switch (bytes) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    case 10:
      return 5;
    case 16:
      return 6;
    default:
      return 0;
  }
}

int32_t CodeToOperandSize(uint8_t code) {
  static const int32_t sizes[] = {0, 1, 2, 4, 8, 10, 16};
  // The top bit is not part of the code: 0x84 reads as 4 and gives 8 bytes.
  code &= 0x7F;
  return code < std::size(sizes) ? sizes[code] : 0;
}

// Inverts AlignCodeToBytes by trying each code: 16 bytes gives 5, while 3 bytes matches none and
// gives 0. These codes differ from the operand sizes, where 16 bytes is 6.
uint8_t BytesToAlignCode(int32_t bytes) {
  for (uint8_t code = 1; code <= 7; ++code)
    if (AlignCodeToBytes(code) == bytes) return code;
  return 0;
}

int32_t AlignCodeToBytes(uint8_t code) {
  code &= 0x7F;
  // Code n stands for 2 to the power n-1: 1 gives 1 byte, 7 gives 64. Code 0 and codes above 7
  // give 0.
  return code >= 1 && code <= 7 ? int32_t(1) << (code - 1) : 0;
}

}  // namespace engine
