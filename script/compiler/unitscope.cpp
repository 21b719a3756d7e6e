/*
 * Evaluates constant expressions and creates the members of a unit, either from declaration text
 * or from ready values. The evaluator is a recursive-descent parser that computes while it reads,
 * one method per precedence level from Expression down to Factor; a failure inside it travels as
 * an exception up to EvalConstExpr, which turns it into false. The type and parameter parsers read
 * from the same tokenizer and call the evaluator for array bounds and default values. The Create
 * methods refuse a name that is already taken and return nullptr, otherwise they add the new
 * member to the unit.
 */
#include "script/compiler/unitscope.h"

#include <stdexcept>

#include "base/classes/classes.h"
#include "platform/threadstack.h"

namespace engine {

// ---------------------------------------------------------------------------
// Constant expressions
//
// Values are variants as in the host's variant arithmetic: the value's own
// representation (Integer, Float, Boolean, String) decides how it is
// computed, while the tracked type decides what the result is declared as.
// So 7 / 2 computes 3.5 but keeps the left operand's Integer type; the
// constant made from it rounds to 4.

namespace {

// Raised inside the evaluator; the evaluator turns it into a failure.
struct ConstExprFailure {};

// Being noreturn, it lets functions with a result end in Fail() without a return statement.
[[noreturn]] void Fail() { throw ConstExprFailure{}; }

// These tests look at the declared type, not at what Value holds: 7 / 2 passes IsInt although it
// holds the double 3.5. AsInt and AsDouble therefore accept both representations.
bool IsInt(const TDSConstValue& v) { return IsIntegerType(v.Type); }
bool IsNum(const TDSConstValue& v) { return IsNumericType(v.Type); }
bool IsBool(const TDSConstValue& v) { return IsBooleanType(v.Type); }
bool IsStr(const TDSConstValue& v) { return IsStringType(v.Type); }
bool IsFlt(const TDSConstValue& v) { return IsFloatType(v.Type); }

double AsDouble(const TDSValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  Fail();
}

// The 32-bit integer of a value; a Float value rounds, halves to even.
int32_t AsInt(const TDSValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  // 2.5 gives 2 and 3.5 gives 4.
  if (auto* d = std::get_if<double>(&v)) return RoundHalfEven(*d);
  Fail();
}

bool AsBool(const TDSValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  Fail();
}

const std::string& AsString(const TDSValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  Fail();
}

// Tests the stored representation. 6 / 2 is declared Integer but holds the double 3.0, so sums and
// products with it are computed in doubles.
bool BothIntValues(const TDSValue& a, const TDSValue& b) {
  return std::holds_alternative<int32_t>(a) && std::holds_alternative<int32_t>(b);
}

// Keeps the low 32 bits, so 2147483648 becomes -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Each level stops at the first token it cannot use and leaves it as Current for its caller. The
// parser only refers to the tokenizer and the scope, so both must outlive it, and scope must not
// be null.
class ConstExprParser {
 public:
  ConstExprParser(TDSPasTokenizer& t, TDSBaseObject* scope) : t_(t), scope_(scope) {}

  // level 1: a { ("or" | "xor") a }, Boolean operands
  TDSConstValue Expression() {
    if (platform::StackRoom() < kParseStackReserve) Fail();  // nested too deeply
    TDSConstValue left = Conjunction();
    for (;;) {
      uint8_t kw = t_.Current().Keyword;
      if (kw != kwOr && kw != kwXor) return left;
      t_.Next();
      // The right side is evaluated even when the left already decides the result, so true or (1 /
      // 0 = 1) fails as a whole.
      TDSConstValue right = Conjunction();
      if (!IsBool(left) || !IsBool(right)) Fail();
      bool a = AsBool(left.Value), b = AsBool(right.Value);
      left = {kw == kwOr ? (a || b) : (a != b), BuiltinBoolean()};
    }
  }

 private:
  // level 2: r { "and" r }, Boolean operands
  TDSConstValue Conjunction() {
    TDSConstValue left = Relation();
    // An integer "and" was already consumed in Term. If left is neither integer nor Boolean, the
    // "and" stays unread and this level ends.
    while (t_.Current().Keyword == kwAnd && IsBool(left)) {
      t_.Next();
      TDSConstValue right = Relation();
      if (!IsBool(right)) Fail();
      left = {AsBool(left.Value) && AsBool(right.Value), BuiltinBoolean()};
    }
    return left;
  }

  // level 3: s { relational s }; numbers with numbers, strings with
  // strings, Booleans with Booleans; a chain compares the Boolean again.
  TDSConstValue Relation() {
    TDSConstValue left = Sum();
    for (;;) {
      TDSTokenKind op = t_.Current().Kind;
      if (op != tokEqual && op != tokNotEqual && op != tokLess && op != tokGreater && op != tokLessEqual &&
          op != tokGreaterEqual)
        return left;
      t_.Next();
      TDSConstValue right = Sum();
      int cmp;
      if (IsNum(left) && IsNum(right)) {
        // A double holds every 32-bit integer exactly, so comparing integers this way loses
        // nothing.
        double a = AsDouble(left.Value), b = AsDouble(right.Value);
        cmp = a < b ? -1 : a > b ? 1 : 0;
      } else if (IsStr(left) && IsStr(right)) {
        // By character code, as the String comparisons of compiled code.
        cmp =
            ScriptStringCompare(TScriptString(AsString(left.Value)).Ref(), TScriptString(AsString(right.Value)).Ref());
      } else if (IsBool(left) && IsBool(right)) {
        cmp = int(AsBool(left.Value)) - int(AsBool(right.Value));
      } else {
        Fail();
      }
      bool r = op == tokEqual       ? cmp == 0
               : op == tokNotEqual  ? cmp != 0
               : op == tokLess      ? cmp < 0
               : op == tokGreater   ? cmp > 0
               : op == tokLessEqual ? cmp <= 0
                                    : cmp >= 0;
      // The loop goes on with this Boolean: 1 < 2 = true first gives True, then compares it with
      // true and gives True.
      left = {r, BuiltinBoolean()};
    }
  }

  // level 4: t { ("+" | "-" | integer "or" | integer "xor") t }
  TDSConstValue Sum() {
    TDSConstValue left = Term();
    for (;;) {
      TDSTokenKind kind = t_.Current().Kind;
      uint8_t kw = t_.Current().Keyword;
      bool additive = kind == tokPlus || kind == tokMinus;
      // The type of the left operand picks the level of "or" and "xor": integers are joined here,
      // Booleans in Expression. In 1 = 1 or 2 = 2 the "or" therefore joins 1 and 2 before any
      // comparison, and the expression fails; parentheses around the comparisons avoid that.
      bool bitwise = (kw == kwOr || kw == kwXor) && IsInt(left);
      if (!additive && !bitwise) return left;
      t_.Next();
      TDSConstValue right = Term();
      if (bitwise) {
        if (!IsInt(right)) Fail();
        // AsInt rounds operands that hold a fraction: in 5 / 2 or 1 the left side 2.5 becomes 2,
        // and the result is 3.
        int32_t a = AsInt(left.Value), b = AsInt(right.Value);
        left = {kw == kwOr ? (a | b) : (a ^ b), left.Type};
      } else if (IsStr(left) && IsStr(right) && kind == tokPlus) {
        left = {AsString(left.Value) + AsString(right.Value), BuiltinString()};
      } else if (IsNum(left) && IsNum(right)) {
        TDSTypeBase* type = IsFlt(left) || IsFlt(right) ? BuiltinFloat() : left.Type;
        if (BothIntValues(left.Value, right.Value)) {
          // The sum is formed in 64 bits, where it cannot overflow, and then wrapped: 2147483647 +
          // 1 gives -2147483648.
          int64_t a = AsInt(left.Value), b = AsInt(right.Value);
          left = {Wrap(kind == tokPlus ? a + b : a - b), type};
        } else {
          double a = AsDouble(left.Value), b = AsDouble(right.Value);
          left = {kind == tokPlus ? a + b : a - b, type};
        }
      } else {
        Fail();
      }
    }
  }

  // level 5: f { ("*" | "/" | "div" | "mod" | integer "and" | "shl" | "shr") f }
  TDSConstValue Term() {
    TDSConstValue left = Factor();
    for (;;) {
      TDSTokenKind kind = t_.Current().Kind;
      uint8_t kw = t_.Current().Keyword;
      bool real = kind == tokStar || kind == tokSlash;
      // "div" and "mod" are taken whatever the left type and fail below if it is no integer. "and"
      // is left to Conjunction unless the left side is an integer.
      bool integral = kw == kwDiv || kw == kwMod || ((kw == kwAnd || kw == kwShl || kw == kwShr) && IsInt(left));
      if (!real && !integral) return left;
      t_.Next();
      TDSConstValue right = Factor();
      if (!IsNum(left) || !IsNum(right)) Fail();
      TDSTypeBase* type = IsFlt(left) || IsFlt(right) ? BuiltinFloat() : left.Type;
      if (integral) {
        if (!IsInt(left) || !IsInt(right)) Fail();
        // With 64-bit operands -2147483648 div -1 gives 2147483648, which Wrap turns into
        // -2147483648; a 32-bit division would overflow.
        int64_t a = AsInt(left.Value), b = AsInt(right.Value);
        int64_t r;
        switch (kw) {
          case kwDiv:
            if (b == 0) Fail();
            r = a / b;  // toward zero
            break;
          case kwMod:
            if (b == 0) Fail();
            r = a % b;  // sign of the dividend
            break;
          case kwAnd:
            r = a & b;
            break;
          case kwShl:
            // Only the low five bits of the count are used, so 1 shl 33 shifts by 1 and gives 2.
            r = int64_t(uint32_t(a) << (b & 31));
            break;
          default:
            // The cast to uint32_t drops the sign extension, so zeros come in from the left: -8
            // shr 1 gives 2147483644.
            r = int64_t(uint32_t(a) >> (b & 31));
            break;  // logical
        }
        left = {Wrap(r), type};
      } else if (kind == tokStar && BothIntValues(left.Value, right.Value)) {
        left = {Wrap(int64_t(AsInt(left.Value)) * AsInt(right.Value)), type};
      } else if (kind == tokStar) {
        left = {AsDouble(left.Value) * AsDouble(right.Value), type};
      } else {
        double b = AsDouble(right.Value);
        if (b == 0) Fail();  // a division by zero fails the expression
        left = {AsDouble(left.Value) / b, type};
      }
    }
  }

  // factor := string | integer | float | constant name | "true" | "false"
  //         | "not" factor | "(" expression ")" | "+" factor | "-" factor
  TDSConstValue Factor() {
    // Runs such as "not not x" or "- - 1" recurse through Factor alone, so the check in Expression
    // would not stop them.
    if (platform::StackRoom() < kParseStackReserve) Fail();  // nested too deeply
    const TDSPasToken& cur = t_.Current();
    switch (cur.Kind) {
      case tokString: {
        // cur refers to the tokenizer's own token, whose contents change with Next, so the value
        // is copied first. The number cases keep the same order.
        TDSConstValue v{cur.Text, BuiltinString()};
        t_.Next();
        return v;
      }
      case tokInteger: {
        TDSConstValue v{cur.IntValue, BuiltinInteger()};
        t_.Next();
        return v;
      }
      case tokFloat: {
        TDSConstValue v{double(cur.FloatValue), BuiltinFloat()};
        t_.Next();
        return v;
      }
      case tokIdentifier: {
        // A null result, or an object that is no TDSConstant, ends as a null pointer and fails the
        // expression.
        auto* c = dynamic_cast<TDSConstant*>(scope_->FindConstant(cur.Text));
        if (!c || !c->DataType) Fail();
        t_.Next();
        // The type kind tells which field holds the value. Constants of other kinds cannot take
        // part in an expression.
        switch (c->DataType->TypeKind) {
          case TDSTypeKind::Integer:
            return {c->IntValue, c->DataType};
          case TDSTypeKind::Float:
            return {double(c->FloatValue), c->DataType};
          case TDSTypeKind::Boolean:
            return {c->BoolValue != 0, c->DataType};
          case TDSTypeKind::String:
            return {c->Text, c->DataType};
          default:
            Fail();
        }
      }
      case tokOpenParen: {
        t_.Next();
        TDSConstValue v = Expression();
        if (!t_.Accept(tokCloseParen)) Fail();
        return v;
      }
      case tokPlus: {
        t_.Next();
        return Factor();
      }
      case tokMinus: {
        t_.Next();
        TDSConstValue v = Factor();
        if (!IsNum(v)) Fail();
        // Negated in 64 bits and wrapped, so the negative of $80000000 is again -2147483648.
        if (auto* i = std::get_if<int32_t>(&v.Value)) return {Wrap(-int64_t(*i)), v.Type};
        return {-AsDouble(v.Value), v.Type};
      }
      case tokKeyword:
        if (t_.AcceptKeyword(kwTrue)) return {true, BuiltinBoolean()};
        if (t_.AcceptKeyword(kwFalse)) return {false, BuiltinBoolean()};
        if (t_.AcceptKeyword(kwNot)) {
          TDSConstValue v = Factor();
          // Integers are inverted bit by bit, so not 5 gives -6; Booleans are reversed.
          if (IsInt(v)) return {~AsInt(v.Value), v.Type};
          if (IsBool(v)) return {!AsBool(v.Value), v.Type};
          Fail();
        }
        Fail();
      default:
        Fail();
    }
  }

  TDSPasTokenizer& t_;
  TDSBaseObject* scope_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TDSUnit

TDSUnit::TDSUnit(std::string name, TDSBaseObject* owner, uint16_t flags) : TDSTypeBase(std::move(name), owner, flags) {}

TDSUnit::~TDSUnit() {
  // Set before the variables go, so that a Notify arriving while the list is being cleared returns
  // at once and does not change that list.
  Flags |= dsfDestroying;
  Variables.Clear();
}

void TDSUnit::Notify(TDSBaseObject* removed) {
  if (HasFlag(dsfDestroying)) return;
  Variables.Remove(removed);
  TDSTypeBase::Notify(removed);
}

void TDSUnit::Seal() {
  if (Sealed()) return;
  TDSTypeBase::Seal();
  for (TDSBaseObject* v : Variables) v->Seal();
}

TDSBaseObject* TDSUnit::FindOwn(std::string_view name, uint8_t kind) {
  // Variables are searched first, so with skNone a variable hides an inherited entry of the same
  // name.
  if (kind == skNone || kind == skVariable)
    if (TDSBaseObject* v = Variables.FindName(name)) return v;
  return TDSTypeBase::FindOwn(name, kind);
}

TDSFunction* TDSUnit::CreateFunction(const std::string& declaration, const void* address) {
  if (!address) return nullptr;
  TDSPasTokenizer t(declaration);
  // After construction Current is still empty and the first token waits in the lookahead; without
  // this step the first Accept would fail.
  t.Next();
  uint8_t functionKind;
  if (t.AcceptKeyword(kwFunction))
    functionKind = fkFunction;
  else if (t.AcceptKeyword(kwProcedure))
    functionKind = fkProcedure;
  else
    return nullptr;
  if (!t.Accept(tokIdentifier)) return nullptr;
  // A copy, because Previous changes with the next accepted token.
  const std::string name = t.Previous().Text;
  if (FindLocal(name)) return nullptr;
  std::vector<TDSVariableInfo> params;
  if (t.Accept(tokOpenParen)) {
    if (!t.Accept(tokCloseParen)) {
      if (!ParseParameterList(t, params, 0, 0, this) || !t.Accept(tokCloseParen)) return nullptr;
    }
  }
  TDSTypeBase* resultType = nullptr;
  if (functionKind == fkFunction) {
    if (!t.Accept(tokColon)) return nullptr;
    resultType = ParseType(t, this);
    if (!resultType) return nullptr;
  }
  // The unique_ptr deletes the function if a parameter is refused. It gives up ownership only just
  // before AddFunction, when nothing more can be refused.
  auto function = std::make_unique<TDSFunction>(name, this, kMadeFlags, functionKind, resultType,
                                                reinterpret_cast<uintptr_t>(address));
  for (const TDSVariableInfo& p : params)
    if (!function->AddParameter(p.Name, uint16_t(p.Flags | dsfParameter), 0, 0, 0, p.Type)) return nullptr;
  // Whatever follows the header (";", calling-convention words) is ignored.
  TDSFunction* f = function.release();
  AddFunction(f);
  return f;
}

TDSConstant* TDSUnit::CreateConstantFromText(const std::string& text) {
  TDSPasTokenizer t(text);
  t.Next();
  // "Limit = 4 * 8" makes an Integer constant Limit with the value 32. Text after the expression
  // is not looked at, and a name already taken is refused only in CreateConstant, after the
  // evaluation.
  if (!t.Accept(tokIdentifier)) return nullptr;
  const std::string name = t.Previous().Text;
  if (!t.Accept(tokEqual)) return nullptr;
  TDSConstValue v;
  if (!EvalConstExpr(t, this, v)) return nullptr;
  return CreateConstant(name, v.Type, v.Value);
}

TDSConstant* TDSUnit::CreateConstant(const std::string& name, TDSTypeBase* type, const TDSValue& value) {
  if (!type || FindLocal(name)) return nullptr;
  auto* c = new TDSConstant(name, this, kMadeFlags, type, value);
  c->Seal();
  AddConstant(c);
  return c;
}

TDSTypeArray* TDSUnit::CreateArrayType(const std::string& name, int32_t low, TDSTypeBase* elementType, int32_t high) {
  if (FindLocal(name) || !TDSTypeArray::ValidBounds(elementType, low, high)) return nullptr;
  // The constructor takes high before low, the reverse of this method's own order. Both are
  // int32_t, so a swap would compile unnoticed.
  auto* a = new TDSTypeArray(name, this, kMadeFlags, elementType, high, low);
  AddType(a);
  return a;
}

TDSTypeClass* TDSUnit::CreateClassType(const std::string& name, uint8_t alignCode) {
  if (FindLocal(name)) return nullptr;
  auto* c = new TDSTypeClass(name, this, kMadeFlags, alignCode);
  AddType(c);
  return c;
}

TDSVariable* TDSUnit::CreateVariable(const std::string& name, TDSTypeBase* type, int32_t indirection) {
  // The name is tested with FindAny here, where the other Create methods use FindLocal.
  if (!type || FindAny(name)) return nullptr;
  auto* v = new TDSVariable(name, this, kMadeFlags, type, indirection, 0, 0);
  v->Seal();
  AddVariable(v);
  return v;
}

TDSVariable* TDSUnit::CreateHostVariable(const std::string& name, TDSTypeBase* type, void* address) {
  TDSVariable* v = CreateVariable(name, type, 0);
  // The variable has already been sealed and added to the unit when its address is set.
  if (v) v->SetAddress(reinterpret_cast<uintptr_t>(address));
  return v;
}

TDSTypeBase* TDSUnit::ParseType(TDSPasTokenizer& t, TDSBaseObject* scope, const std::string& name) {
  if (!scope) scope = this;
  // The identifier is consumed before the lookup, so a null result does not put it back.
  if (t.Accept(tokIdentifier)) return scope->FindType(t.Previous().Text);
  // Every "array [..] of" nests one level deeper; past the bound the type
  // is refused before it recurses further.
  if (t.Current().Kind == tokKeyword && t.Current().Keyword == kwArray) {
    // Counts the open array levels while ParseType and ParseArrayType call each other. Each return
    // after the increment must be matched by a decrement, or later types would be refused too
    // early.
    if (++typeNesting_ > kMaxScopeNesting) {
      --typeNesting_;
      return nullptr;
    }
    TDSTypeBase* type = ParseArrayType(t, scope, name);
    --typeNesting_;
    return type;
  }
  return nullptr;
}

TDSTypeBase* TDSUnit::ParseArrayType(TDSPasTokenizer& t, TDSBaseObject* scope, const std::string& name) {
  if (platform::StackRoom() < kParseStackReserve || !t.AcceptKeyword(kwArray)) return nullptr;
  TDSConstValue low, high;
  // In "[1..2 * 4]" the first evaluation stops at "..", which is no operator, and gives 1; the
  // second stops at "]" and gives 8.
  if (!t.Accept(tokOpenBracket) || !EvalConstExpr(t, scope, low) || !IsIntegerType(low.Type) || !t.Accept(tokRange) ||
      !EvalConstExpr(t, scope, high) || !IsIntegerType(high.Type) || !t.Accept(tokCloseBracket) ||
      !t.AcceptKeyword(kwOf))
    return nullptr;
  // The name is not passed on, as it belongs to the outer array alone. For nested arrays the inner
  // type is complete before the outer one is made.
  TDSTypeBase* element = ParseType(t, scope);
  if (!element) return nullptr;
  // A bound such as 7 / 2 passes the integer type test while holding 3.5, and becomes 4 here.
  // Equal bounds are accepted and give one element.
  const int32_t lo = AsInt(low.Value), hi = AsInt(high.Value);
  if (lo > hi) return nullptr;
  if (scope == this) return CreateArrayType(name, lo, element, hi);
  // The array is created in the scope the text was parsed for. This overload takes hi before lo,
  // unlike the unit's own method.
  if (auto* compilable = dynamic_cast<TDSTypeCompileBase*>(scope))
    return compilable->CreateArrayType(name, 0, element, hi, lo);
  if (auto* unit = dynamic_cast<TDSUnit*>(scope)) return unit->CreateArrayType(name, lo, element, hi);
  return nullptr;
}

bool TDSUnit::ParseParameterList(TDSPasTokenizer& t, std::vector<TDSVariableInfo>& list, uint32_t kindStops,
                                 uint64_t keywordStops, TDSBaseObject* scope) {
  // Reads groups separated by ";" and appends to list without clearing it. For "a, b: Integer = 3;
  // var s: String", a and b share the type and the default 3, and s gets dsfByRef. On false,
  // entries already appended stay in list.
  if (!scope) scope = this;
  for (;;) {
    const TDSPasToken& cur = t.Current();
    // Stop tokens are tested only at the start of a group and are left unread. They also allow a
    // ";" after the last group.
    if ((cur.Kind == tokKeyword && (keywordStops & KeywordBit(cur.Keyword))) || (kindStops & TokenKindBit(cur.Kind)))
      return true;
    uint16_t flags = 0;
    if (t.AcceptKeyword(kwVar)) flags |= dsfByRef;
    if (t.AcceptKeyword(kwConst)) flags |= dsfReadOnly;
    // Marks where this group starts, so the type and default read after the names reach only its
    // own entries.
    const size_t first = list.size();
    do {
      if (!t.Accept(tokIdentifier)) return false;
      TDSVariableInfo info;
      info.Name = t.Previous().Text;
      info.Flags = flags;
      info.Column = t.Previous().Column;
      info.Line = t.Previous().Line;
      list.push_back(std::move(info));
    } while (t.Accept(tokComma));
    TDSTypeBase* type = nullptr;
    // The type is optional: without a colon it stays null, while a colon without a readable type
    // fails.
    if (t.Accept(tokColon) && !(type = ParseType(t, scope))) return false;
    TDSConstValue def;
    if (t.Accept(tokEqual) && !EvalConstExpr(t, scope, def)) return false;
    for (size_t i = first; i < list.size(); ++i) {
      list[i].Type = type;
      list[i].DefaultValue = def.Value;
      // Null for a parameter without a default value.
      list[i].DefaultType = def.Type;
    }
    // No ";" ends the list successfully; whether the right closing token follows is for the caller
    // to check.
    if (!t.Accept(tokSemicolon)) return true;
  }
}

// Success means that an expression was read up to the first token that cannot continue it, not
// that the text ended. On failure result is empty and the tokenizer stays where the evaluation
// stopped.
bool TDSUnit::EvalConstExpr(TDSPasTokenizer& t, TDSBaseObject* scope, TDSConstValue& result) {
  result = {};
  try {
    // A null scope means this unit, which gives the parser the scope it needs to look up constant
    // names.
    result = ConstExprParser(t, scope ? scope : this).Expression();
    return result.Type != nullptr;
  } catch (...) {
    // A division by zero, a failed conversion, a type mismatch.
    result = {};
    return false;
  }
}

}  // namespace engine
