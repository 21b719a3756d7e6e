/*
 * Checks how a TDSUnit turns declaration text into functions, constants, types and parameter
 * lists, and how BindNative compares such a declaration with the signature of a C++ routine. Each
 * test fills its own unit, and a table's rows are declared into that one unit in order, so later
 * rows can use or collide with earlier ones. Refused declarations come back as nullptr, and the
 * function tests also check that they leave the function count unchanged. The natives defined
 * first are bound, and some of them called, in the last test.
 */
#include "script/compiler/unitscope.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "script/nativebind.h"

namespace engine {
namespace {

// Natives as the host writes them.
extern "C" void ENGINE_SCRIPT_CALL TestSubStr(TScriptString* result, TScriptStringRef source, int32_t index,
                                              int32_t count) {
  NativeGuardResult("SubStr", result, [&] {
    std::string_view s = source.view();
    // Both checks must come before the casts below: an index of 0 or a negative count would turn
    // into a huge size_t.
    if (index < 1 || count < 0) throw std::out_of_range("SubStr index");
    *result = TScriptString(s.substr(std::min<size_t>(size_t(index - 1), s.size()), size_t(count)));
  });
}
extern "C" int32_t ENGINE_SCRIPT_CALL TestLength(TScriptStringRef s) {
  return NativeGuard<int32_t>("Length", [&] { return s.Length(); });
}
extern "C" float ENGINE_SCRIPT_CALL TestScale(float v, int32_t by) {
  return NativeGuard<float>("Scale", [&]() -> float {
    // The exception ends in the guard and the caller gets 0, as the bind test checks with
    // TestScale(2.f, 0).
    if (by == 0) throw std::invalid_argument("zero");
    return v * float(by);
  });
}
extern "C" void ENGINE_SCRIPT_CALL TestSwap(int32_t* a, int32_t* b) { std::swap(*a, *b); }
extern "C" bool ENGINE_SCRIPT_CALL TestIsEmpty(TScriptStringRef s) { return s.Length() == 0; }

TEST(UnitScopeTest, CreateFunctionDeclarations) {
  TDSUnit unit("Host");
  // Never called; the functions only need a non-null address to store.
  int routine = 0;
  struct Case {
    const char* text;
    const char* description;  // nullptr: nothing bound
  } cases[] = {
      {"function SubStr(const source: String; aIndex, aCount: Integer): String",
       "function SubStr(const source: String, aIndex: Integer, aCount: Integer):String"},
      {"procedure Sleep(const miliSecValue: Integer)", "procedure Sleep(const miliSecValue: Integer)"},
      {"procedure Beep", "procedure Beep()"},
      {"procedure Beep2()", "procedure Beep2()"},
      {"function Now: Float; stdcall; anything else", "function Now():Float"},
      {"procedure Fill(var list: array [1..3] of Byte; flag: Boolean = True)",
       "procedure Fill(var list: array [1..3] of Byte, flag: Boolean)"},
      {"procedure NoType(a)", nullptr},
      {"procedure Twice(a, A: Integer)", nullptr},
      {"procedure Unknown(a: TThing)", nullptr},
      {"function NoResult(a: Integer)", nullptr},
      {"procedure Open(a: Integer", nullptr},
      {"procedure Trailing(a: Integer;)", nullptr},
      {"proc Wrong", nullptr},
      {"function SubStr(s: String): String", nullptr},  // already registered
      {"procedure Integer", nullptr},                   // a built-in type name exists
  };
  // Row order matters: the second SubStr is refused only because the first row registered that
  // name. The accepted rows also show that "aIndex, aCount: Integer" becomes two parameters, that
  // text after the declaration is ignored, and that a default value is parsed but left out of
  // Describe.
  for (const Case& c : cases) {
    TDSFunction* f = unit.CreateFunction(c.text, &routine);
    if (!c.description) {
      EXPECT_EQ(f, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(f->Describe(), c.description);
    EXPECT_EQ(f->Address, reinterpret_cast<uintptr_t>(&routine));
    EXPECT_EQ(f->Flags, dsfGlobal | dsfHostMade | dsfAddressSet | dsfReadOnly);
    EXPECT_EQ(f->Owner, &unit);
    EXPECT_EQ(unit.FindFunction(f->Name), f);
  }
  // Six rows carry a description; the refused ones must not have been registered halfway.
  EXPECT_EQ(unit.GetFunctionCount(), 6);
  // The declaration itself is well formed, so the null address alone causes the refusal.
  EXPECT_EQ(unit.CreateFunction("procedure NoAddress", nullptr), nullptr);
}

// The less obvious results: "/" on two integers gives an Integer rounded to nearest, ties to even,
// so 1 / 2 is 0 and 7 / 2 is 4, while div truncates and -7 div 2 is -3. shr fills with zeros, so
// -1 shr 28 is 15. The shift count wraps at 32, so 1 shl 33 equals 1 shl 1, which is 2.
// Comparisons chain from the left: 1 < 2 = true compares true with true.
TEST(UnitScopeTest, ConstantsFromText) {
  TDSUnit unit("Host");
  struct Case {
    const char* text;
    const char* type;  // nullptr: no constant
    TDSValue value;
  } cases[] = {
      {"Max = 3 * 4 + 1", "Integer", 13},
      {"Twice = Max * 2", "Integer", 26},
      {"Half = 1 / 2", "Integer", 0},  // 0.5 rounds to even
      {"Seven = 7 / 2", "Integer", 4},
      {"Quot = -7 div 2", "Integer", -3},
      {"Rem = -7 mod 3", "Integer", -1},
      {"Logic = -1 shr 28", "Integer", 15},
      {"Wrap = 1 shl 33", "Integer", 2},
      {"Bits = 6 and 3 or 8", "Integer", 10},
      {"Xored = 3 xor 5", "Integer", 6},
      {"Prec = 2 + 3 * 4", "Integer", 14},
      {"Paren = (2 + 3) * 4", "Integer", 20},
      {"Radix = $10 + 0b11", "Integer", 19},
      {"NotZero = not 0", "Integer", -1},
      {"Neg = -(2 - 5)", "Integer", 3},
      {"Scaled = 1.5 * 2", "Float", 3.0},
      {"Mixed = 1 + 0.25", "Float", 1.25},
      {"NotTrue = not true", "Boolean", false},
      {"Less = 1 < 2.5", "Boolean", true},
      {"Chain = 1 < 2 = true", "Boolean", true},
      {"Both = (1 = 1) and not false", "Boolean", true},
      {"Either = false or 2 > 3", "Boolean", false},
      {"Joined = 'ab' + #67'd'", "String", std::string("abCd")},
      {"Sorted = 'a' < 'b'", "Boolean", true},
      {"Tail = 1; anything", "Integer", 1},
      {"ZeroDiv = 5 div 0", nullptr, {}},
      {"ZeroMod = 5 mod 0", nullptr, {}},
      {"ZeroSlash = 1 / 0", nullptr, {}},
      {"StrPlusInt = 'a' + 1", nullptr, {}},
      {"BoolPlus = true + 1", nullptr, {}},
      {"NotStr = not 'a'", nullptr, {}},
      {"NegBool = -true", nullptr, {}},
      {"FloatDiv = 1.5 div 2", nullptr, {}},
      {"Unknown = Foo", nullptr, {}},
      {"Open = (1", nullptr, {}},
      {"NoEqual 5", nullptr, {}},
      {"Max = 1", nullptr, {}},  // exists
  };
  // Twice reads the Max made by the row before it, 13 * 2 = 26, and the last row fails because Max
  // is still there.
  for (const Case& c : cases) {
    TDSConstant* k = unit.CreateConstantFromText(c.text);
    if (!c.type) {
      EXPECT_EQ(k, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(k, nullptr) << c.text;
    EXPECT_EQ(k->DataType->Name, c.type) << c.text;
    EXPECT_TRUE(k->Sealed());
    // The alternative held by the row's value selects the field to compare, so an expected value
    // must be written with the right C++ type: 3.0 for a Float, not 3, or FloatValue goes
    // unchecked.
    if (auto* i = std::get_if<int32_t>(&c.value)) {
      EXPECT_EQ(k->IntValue, *i) << c.text;
    }
    if (auto* d = std::get_if<double>(&c.value)) {
      EXPECT_EQ(k->FloatValue, float(*d)) << c.text;
    }
    if (auto* b = std::get_if<bool>(&c.value)) {
      EXPECT_EQ(k->BoolValue, *b) << c.text;
    }
    if (auto* s = std::get_if<std::string>(&c.value)) {
      EXPECT_EQ(k->StringValue.str(), *s) << c.text;
    }
  }
}

TEST(UnitScopeTest, VariablesTypesAndLookups) {
  TDSUnit unit("Host");
  int32_t hostValue = 0;
  TDSVariable* host = unit.CreateHostVariable("Counter", BuiltinInteger(), &hostValue);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Address, reinterpret_cast<uintptr_t>(&hostValue));
  EXPECT_TRUE(host->Sealed());
  EXPECT_EQ(unit.FindVariable("counter"), host);
  // Variables share their names with built-in types and with each other, regardless of case.
  EXPECT_EQ(unit.CreateVariable("String", BuiltinInteger(), 0), nullptr);  // a built-in name
  EXPECT_EQ(unit.CreateVariable("COUNTER", BuiltinInteger(), 0), nullptr);
  EXPECT_EQ(unit.CreateVariable("NoType", nullptr, 0), nullptr);

  TDSPasTokenizer t("array [2..5] of Integer");
  // ParseType starts from the current token, which is still invalid until the first Next.
  t.Next();
  TDSTypeBase* arr = unit.ParseType(t, nullptr, "TFour");
  ASSERT_NE(arr, nullptr);
  // Both bounds are included: 2..5 holds 4 elements of 4 bytes, 16 in all.
  EXPECT_EQ(arr->Size(), 16);
  EXPECT_EQ(unit.FindType("tfour"), arr);
  EXPECT_EQ(arr->Flags & (dsfGlobal | dsfHostMade), dsfGlobal | dsfHostMade);
  // In turn: reversed bounds, a bound that is no integer, a missing "of", and an unknown type
  // name.
  for (const char* bad : {"array [5..2] of Integer", "array [1..'a'] of Byte", "array [0..1] Byte", "Nothing"}) {
    TDSPasTokenizer b(bad);
    b.Next();
    EXPECT_EQ(unit.ParseType(b, nullptr), nullptr) << bad;
  }
  TDSTypeClass* cls = unit.CreateClassType("TPoint", 1);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(unit.CreateClassType("tpoint", 3), nullptr);
  // Types nested in a class are made in the class.
  TDSPasTokenizer n("array [0..0] of TPoint");
  n.Next();
  TDSTypeBase* nested = unit.ParseType(n, cls);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->Owner, cls);
}

TEST(UnitScopeTest, ParameterListStopsAndDefaults) {
  TDSUnit unit("Host");
  TDSPasTokenizer t("var a, b: Integer; const c: String = 'x'; d: Float = 1 + 1; begin");
  t.Next();
  std::vector<TDSVariableInfo> list;
  // The two masks name the tokens that may end the list, here the end of text or "begin". The
  // stopping token is not consumed, as the last check of this test shows, and a semicolon right
  // before it is accepted.
  ASSERT_TRUE(unit.ParseParameterList(t, list, TokenKindBit(tokEnd), KeywordBit(kwBegin), nullptr));
  // Must be an ASSERT, since the lines below index the list up to 3.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].Name, "b");
  // "var" applies to the whole group "a, b", so b is by reference as well.
  EXPECT_EQ(list[1].Flags, dsfByRef);
  EXPECT_EQ(list[1].Column, 7);
  EXPECT_EQ(list[2].Flags, dsfReadOnly);
  EXPECT_EQ(std::get<std::string>(list[2].DefaultValue), "x");
  // The default keeps the type of its own expression: 1 + 1 is an Integer although d is a Float.
  EXPECT_EQ(list[3].DefaultType, BuiltinInteger());
  EXPECT_EQ(t.Current().Keyword, kwBegin);
}

TEST(NativeBindTest, DeclarationMustMatchTheRoutine) {
  TDSUnit unit("Host");
  // Taken before the test makes script strings, so that the comparison at the end reveals a leaked
  // or doubly released one.
  const int32_t liveBefore = ScriptStringLiveCount();
  // A String result does not come back as a return value: it matches the leading TScriptString* of
  // TestSubStr, and the declared parameters match what follows it.
  TDSFunction* subStr =
      BindNative(unit, "function SubStr(const source: String; aIndex, aCount: Integer): String", &TestSubStr);
  ASSERT_NE(subStr, nullptr);
  EXPECT_EQ(subStr->Describe(), "function SubStr(const source: String, aIndex: Integer, aCount: Integer):String");
  EXPECT_NE(BindNative(unit, "function Length(const s: String): Integer", &TestLength), nullptr);
  // A Byte parameter is accepted for the routine's int32_t, so the match does not demand identical
  // types.
  EXPECT_NE(BindNative(unit, "function Scale(v: Float; by: Byte): Float", &TestScale), nullptr);
  // "var" covers both names and matches the two pointers of TestSwap; the same list without "var"
  // is refused below as Swap2.
  EXPECT_NE(BindNative(unit, "procedure Swap(var a, b: Integer)", &TestSwap), nullptr);
  EXPECT_NE(BindNative(unit, "function IsEmpty(s: String): Boolean", &TestIsEmpty), nullptr);

  const char* mismatches[] = {
      "function Sub2(const source: String; aIndex: Integer): String",     // one argument short
      "function Sub3(source: String; aIndex, aCount: Integer): Integer",  // result in a register
      "function Len2(s: Integer): Integer",                               // slot class
      "function Len3(s: String): Float",                                  // result class
  };
  EXPECT_EQ(BindNative(unit, mismatches[0], &TestSubStr), nullptr);
  EXPECT_EQ(BindNative(unit, mismatches[1], &TestSubStr), nullptr);
  EXPECT_EQ(BindNative(unit, mismatches[2], &TestLength), nullptr);
  EXPECT_EQ(BindNative(unit, mismatches[3], &TestLength), nullptr);
  EXPECT_EQ(BindNative(unit, "procedure Swap2(a, b: Integer)", &TestSwap), nullptr);
  // Only the five successful binds count; a mismatch must not leave its function behind in the
  // unit.
  EXPECT_EQ(unit.GetFunctionCount(), 5);
  for (const char* name : {"Sub2", "Sub3", "Len2", "Len3", "Swap2"}) EXPECT_EQ(unit.FindFunction(name), nullptr);

  // Called as compiled code calls them: through the bound entry point.
  {
    using SubStrEntry = void(ENGINE_SCRIPT_CALL*)(TScriptString*, TScriptStringRef, int32_t, int32_t);
    auto entry = reinterpret_cast<SubStrEntry>(uintptr_t(subStr->Address));
    TScriptString source("engine"), result;
    entry(&result, source.Ref(), 2, 3);
    EXPECT_EQ(result.str(), "ngi");
    entry(&result, source.Ref(), 0, 3);  // throws inside: the empty string
    // The string still held "ngi" from the first call, so this also shows that the failed call
    // overwrites the old result.
    EXPECT_TRUE(result.Empty());
    EXPECT_EQ(TestScale(2.f, 0), 0.f);
    EXPECT_EQ(TestScale(2.f, 3), 6.f);
  }
  // Must stay outside the block above, whose end destroys source and result; inside it both could
  // still count as live.
  EXPECT_EQ(ScriptStringLiveCount(), liveBefore);
}

}  // namespace
}  // namespace engine
