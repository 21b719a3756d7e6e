/*
 * Checks the symbol tree that scripts are compiled against: built-in types, constants, variables,
 * functions, classes, arrays and program blocks. Symbols are made with an owner and then added to
 * that owner's lists; a lookup starts in one scope and can climb to the owner, ignoring case.
 * Creation calls answer null when a name, type or kind is refused, and sealing a type or function
 * closes it to additions. The later tests call host routines through stored addresses and count
 * live variables to see that freeing a program frees its blocks.
 */
#include "script/symbols/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/classes/classes.h"
#include "script/codegen/dsprogram.h"
#include "script/symbols/scopes.h"

namespace engine {
namespace {

// The table fixes name, kind, size and signedness of ten built-in types. Lookup by name and
// TypeForKind must lead to the same object, so that built-in types can be compared by pointer.
TEST(SymbolsTest, BuiltinTypesAndTypeForKind) {
  struct Case {
    const char* name;
    TDSTypeKind kind;
    int size;
    bool isSigned;
  } cases[] = {
      {"Pointer", TDSTypeKind::Pointer, 8, false}, {"Boolean", TDSTypeKind::Boolean, 1, false},
      {"Char", TDSTypeKind::Integer, 1, true},     {"Byte", TDSTypeKind::Integer, 1, false},
      {"SmallInt", TDSTypeKind::Integer, 2, true}, {"Word", TDSTypeKind::Integer, 2, false},
      {"Integer", TDSTypeKind::Integer, 4, true},  {"LongWord", TDSTypeKind::Integer, 4, false},
      {"Float", TDSTypeKind::Float, 4, true},      {"String", TDSTypeKind::String, 8, false},
  };
  for (const Case& c : cases) {
    // The key goes in as lower case, while Name keeps the spelling of the table.
    TDSTypeBase* t = BuiltinTypeByName(LowerCase(c.name));
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->Name, c.name);
    EXPECT_EQ(t->TypeKind, c.kind) << c.name;
    EXPECT_EQ(t->Size(), c.size) << c.name;
    EXPECT_EQ(bool(t->Signed), c.isSigned) << c.name;
    EXPECT_TRUE(t->Sealed());
    EXPECT_TRUE(t->HasFlag(dsfGlobal));
    EXPECT_EQ(TypeForKind(c.size, c.isSigned, c.kind), t) << c.name;
  }
  // A size without an exact match goes up to the next integer type of that sign: 3 unsigned bytes
  // become the 4-byte LongWord, 0 signed bytes the 1-byte Char.
  EXPECT_EQ(TypeForKind(3, false, TDSTypeKind::Integer)->Name, "LongWord");
  EXPECT_EQ(TypeForKind(0, true, TDSTypeKind::Integer)->Name, "Char");
  // Array has no built-in type to stand for it, so the answer is null and not a near match.
  EXPECT_EQ(TypeForKind(4, false, TDSTypeKind::Array), nullptr);
  EXPECT_EQ(BuiltinTypeByName("Real"), nullptr);
}

TEST(SymbolsTest, ConstantsByTypeKind) {
  struct Case {
    TDSTypeBase* type;
    TDSValue value;
    int32_t intValue;
    float floatValue;
    uint8_t boolValue;
    const char* text;
  } cases[] = {
      {BuiltinFloat(), 2.5, 2, 2.5f, 1, "2.5"},    {BuiltinFloat(), 3.5, 4, 3.5f, 1, "3.5"},
      {BuiltinFloat(), 0.4, 0, 0.4f, 0, "0.4"},    {BuiltinInteger(), 13, 13, 13.f, 1, "13"},
      {BuiltinInteger(), 3.5, 4, 4.f, 1, "4"},     {BuiltinInteger(), 0.5, 0, 0.f, 0, "0"},
      {BuiltinBoolean(), true, 0, 0.f, 1, "True"}, {BuiltinString(), std::string("hi"), 0, 0.f, 0, "hi"},
  };
  // An Integer constant is rounded before its other fields are filled: 3.5 yields 4, 4.0 and the
  // text 4. Boolean and String constants leave both number fields at 0, even for True.
  for (const Case& c : cases) {
    TDSConstant k("k", nullptr, 0, c.type, c.value);
    EXPECT_EQ(k.IntValue, c.intValue) << c.text;
    EXPECT_EQ(k.FloatValue, c.floatValue) << c.text;
    EXPECT_EQ(k.BoolValue, c.boolValue) << c.text;
    EXPECT_EQ(k.Text, c.text);
    EXPECT_TRUE(k.HasFlag(dsfReadOnly));
  }
  TDSConstant f("f", nullptr, 0, BuiltinFloat(), 1.0);
  // ValueBits gives the raw pattern, not a converted number: single 1.0 has sign 0, biased
  // exponent 127 and an empty fraction, which makes 0x3F800000.
  EXPECT_EQ(f.ValueBits(), 0x3F800000u);
  EXPECT_EQ(f.ValueAddress(), &f.FloatValue);
  TDSConstant s("s", nullptr, 0, BuiltinString(), std::string("abc"));
  EXPECT_EQ(s.Describe(), "const s abc: String");
  // A String constant is a slot compiled code reads like a String variable.
  const char* chars = *static_cast<char* const*>(s.ValueAddress());
  EXPECT_STREQ(chars, "abc");
  // For a String the bits are the character pointer held in the slot, not the address of the slot.
  EXPECT_EQ(s.ValueBits(), reinterpret_cast<uintptr_t>(chars));
}

// Two constants whose names differ only in case share one scope here, so the results show which
// one a lookup prefers and what remains when it is deleted.
TEST(SymbolsTest, NamesLookupAndOwnership) {
  TDSTypeBase scope("Outer", nullptr, 0);
  auto* inner = new TDSTypeBase("Inner", &scope, 0);
  scope.AddType(inner);
  auto* first = new TDSConstant("X", &scope, 0, BuiltinInteger(), 1);
  auto* second = new TDSConstant("x", &scope, 0, BuiltinInteger(), 2);
  scope.AddConstant(first);
  scope.AddConstant(second);
  EXPECT_EQ(inner->FindAny("X"), second);  // newest first, through the owner
  // FindLocal does not climb to the owner, so the X of the outer scope stays hidden from it.
  EXPECT_EQ(inner->FindLocal("X"), nullptr);
  EXPECT_EQ(inner->FindType("integer"), BuiltinInteger());
  EXPECT_EQ(inner->FindLocal("STRING"), BuiltinString());  // built-in names always exist
  // The name exists, but as a constant; a lookup by kind does not accept a symbol of another kind.
  EXPECT_EQ(inner->FindFunction("x"), nullptr);
  EXPECT_EQ(scope.FindConstantByName("X"), second);

  TDSConstant unnamed("", nullptr, 0, BuiltinInteger(), 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // prefix has 7 letters, and a longer name proves that something was appended to it.
  EXPECT_EQ(unnamed.Name.rfind("unnamed", 0), 0u);
  EXPECT_GT(unnamed.Name.size(), 7u);

  delete second;  // a destroyed symbol leaves its owner's lists
  EXPECT_EQ(scope.GetConstantCount(), 1);
  // With the newer duplicate gone, the older constant of the same name is found again.
  EXPECT_EQ(inner->FindConstant("x"), first);

  // A lent symbol is dropped, not freed, when the borrowing list clears.
  TDSTypeBase other("Other", nullptr, 0);
  other.AddConstant(first);
  other.Constants.Clear();
  EXPECT_EQ(scope.FindConstantByName("X"), first);
}

// Parameters are checked as they are added: a refused one gives null and leaves the count alone,
// which is why two remain after the two bad calls.
TEST(SymbolsTest, FunctionsAndParameters) {
  TDSFunction f("SubStr", nullptr, dsfGlobal, fkFunction, BuiltinString(), 0x1234);
  // Passing a non-zero address to the constructor already counts as setting it.
  EXPECT_TRUE(f.HasFlag(dsfAddressSet));
  EXPECT_FALSE(f.SetAddress(0x5678));  // set only once
  EXPECT_EQ(f.Address, 0x1234u);
  TDSVariable* source = f.AddParameter("source", dsfReadOnly | dsfGlobal, 0, 0, 0, BuiltinString());
  ASSERT_NE(source, nullptr);
  // The caller's dsfGlobal is removed and the parameter and local flags are put in, whatever
  // storage the caller asked for.
  EXPECT_EQ(source->Flags, dsfReadOnly | dsfParameter | dsfLocal);
  TDSVariable* out = f.AddParameter("n", dsfByRef, 0, 0, 0, BuiltinInteger());
  EXPECT_EQ(out->Indirection, 1);
  // The Integer itself takes 4 bytes, but code handling the parameter must reserve 8 for the
  // pointer.
  EXPECT_EQ(out->Size(), 8);  // a "var" parameter is an address
  // Refused because the name differs from the first parameter's only in case.
  EXPECT_EQ(f.AddParameter("SOURCE", 0, 0, 0, 0, BuiltinInteger()), nullptr);
  EXPECT_EQ(f.AddParameter("m", 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(f.ParameterCount(), 2);
  // The words const and var come from dsfReadOnly and dsfByRef, so this text also checks the
  // flags.
  EXPECT_EQ(f.Describe(), "function SubStr(const source: String, var n: Integer):String");
  EXPECT_EQ(f.FindAny("n"), out);
  f.Seal();
  EXPECT_EQ(f.AddParameter("late", 0, 0, 0, 0, BuiltinInteger()), nullptr);
}

// Numeric types mix freely, Boolean and Pointer do not mix with Integer, and arrays match by
// identity: a and b have equal elements and bounds, yet are two different types.
TEST(SymbolsTest, Compatibility) {
  TDSTypeArray a("A", nullptr, 0, BuiltinByte(), 1, 0), b("B", nullptr, 0, BuiltinByte(), 1, 0);
  struct Case {
    TDSTypeBase *x, *y;
    bool compatible;
  } cases[] = {
      {BuiltinInteger(), BuiltinFloat(), true},
      {BuiltinByte(), BuiltinInteger(), true},
      {BuiltinString(), BuiltinString(), true},
      {BuiltinBoolean(), BuiltinInteger(), false},
      {BuiltinPointer(), BuiltinInteger(), false},
      {&a, &a, true},
      {&a, &b, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.x->IsCompatible(c.y), c.compatible) << c.x->Name << " " << c.y->Name;
}

// Operand sizes and alignments are stored as small codes, with 0 for a size that has none. Both
// directions are tested so that the two tables cannot drift apart.
TEST(SymbolsTest, SizeAndAlignmentCodes) {
  const int sizes[] = {1, 2, 4, 8, 10, 16};
  for (int code = 1; code <= 6; ++code) {
    EXPECT_EQ(OperandSizeToCode(sizes[code - 1]), code);
    // The added top bit must be ignored when decoding, since the code shares its byte with a flag
    // there.
    EXPECT_EQ(CodeToOperandSize(uint8_t(code | 0x80)), sizes[code - 1]);
  }
  for (int code = 1; code <= 7; ++code) EXPECT_EQ(BytesToAlignCode(AlignCodeToBytes(uint8_t(code))), code);
  EXPECT_EQ(OperandSizeToCode(3), 0);
  EXPECT_EQ(CodeToOperandSize(7), 0);
  // Without the top bit this is code 3, which stands for 4 bytes.
  EXPECT_EQ(AlignCodeToBytes(0x83), 4);
  EXPECT_EQ(BytesToAlignCode(12), 0);
}

// Fields follow each other without gaps, and the alignment code affects only the total: 1 + 4 + 1
// bytes make 6, kept by code 1, rounded up to 8 by code 4 and to 16 by code 5.
TEST(ScopesTest, ClassLayoutPackedAndUnpacked) {
  struct Case {
    uint8_t alignCode;
    int size;
  } cases[] = {{kDefaultClassAlignment, 8}, {1, 6}, {4, 8}, {5, 16}};
  for (const Case& c : cases) {
    TDSTypeClass cls("TRec", nullptr, 0, c.alignCode);
    TDSVariable* a = cls.AddVariable("a", dsfGlobal | dsfLocal, 0, 0, 0, BuiltinByte());
    TDSVariable* b = cls.AddVariable("b", 0, 0, 0, 0, BuiltinInteger());
    TDSVariable* d = cls.AddVariable("c", 0, 0, 0, 0, BuiltinByte());
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(cls.AddVariable("A", 0, 0, 0, 0, BuiltinByte()), nullptr);
    EXPECT_EQ(a->Flags & (dsfGlobal | dsfLocal), 0);  // storage flags never apply to fields
    // Offsets and size are read after sealing, when no further field can change the layout.
    cls.Seal();
    EXPECT_EQ(a->Address, 0u);
    EXPECT_EQ(b->Address, 1u);
    EXPECT_EQ(d->Address, 5u);
    EXPECT_EQ(cls.Size(), c.size) << int(c.alignCode);
    EXPECT_EQ(cls.AddVariable("late", 0, 0, 0, 0, BuiltinByte()), nullptr);
  }
}

TEST(ScopesTest, ArrayTypes) {
  // The constructor takes the high bound before the low one: 5 and 2 mean [2..5], four elements of
  // 4 bytes, so 16.
  TDSTypeArray ints("", nullptr, 0, BuiltinInteger(), 5, 2);
  EXPECT_EQ(ints.Size(), 16);
  EXPECT_TRUE(ints.Sealed());
  EXPECT_EQ(ints.Describe(), "array [2..5] of Integer");
  TDSTypeArray one("", nullptr, 0, BuiltinByte(), 0, 0);
  EXPECT_EQ(one.Size(), 1);
  // ValidBounds takes the low bound first, unlike the constructor, so here 5 is the low end and
  // the range is empty.
  EXPECT_FALSE(TDSTypeArray::ValidBounds(BuiltinInteger(), 5, 2));
  // 0x40000001 elements of 4 bytes come to 4 GiB and 4 bytes; a 32-bit product would wrap round to
  // 4 and look acceptable.
  EXPECT_FALSE(TDSTypeArray::ValidBounds(BuiltinInteger(), 0, 0x40000000));  // more than 2 GiB
}

// A constructor and a destructor must both carry the class name. They may share it with each
// other, but a second one of the same kind is refused.
TEST(ScopesTest, ClassMethods) {
  TDSTypeClass cls("TThing", nullptr, 0);
  TDSTypeCompileBase* ctor = cls.CreateNestedFunction("TThing", nullptr, fkConstructor);
  ASSERT_NE(ctor, nullptr);
  EXPECT_EQ(cls.FindConstructor(), ctor);
  EXPECT_EQ(cls.CreateNestedFunction("tthing", nullptr, fkConstructor), nullptr);
  EXPECT_EQ(cls.CreateNestedFunction("Other", nullptr, fkDestructor), nullptr);  // not named like the class
  TDSTypeCompileBase* dtor = cls.CreateNestedFunction("TThing", nullptr, fkDestructor);
  ASSERT_NE(dtor, nullptr);
  EXPECT_EQ(cls.CreateNestedFunction("TThing", nullptr, fkDestructor), nullptr);  // a second destructor
  EXPECT_EQ(cls.FindDestructor(), dtor);
  EXPECT_EQ(cls.CreateNestedFunction("Get", nullptr, fkFunction), nullptr);  // no result type
  TDSTypeCompileBase* get = cls.CreateNestedFunction("Get", BuiltinString(), fkFunction);
  ASSERT_NE(get, nullptr);
  // The hidden String result comes first, then self.
  ASSERT_EQ(get->ParameterCount(), 2);
  EXPECT_EQ(get->GetParameter(0)->Name, "result");
  EXPECT_EQ(get->GetParameter(1)->Name, "self");
  EXPECT_EQ(get->GetParameter(1)->DataType, &cls);
  EXPECT_EQ(get->GetParameter(1)->Flags & (dsfByRef | dsfReadOnly | dsfParameter),
            dsfByRef | dsfReadOnly | dsfParameter);
  EXPECT_EQ(get->Flags & dsfMethod, dsfMethod);
  // Constructor and destructor are counted as methods, while Get is counted among the functions.
  EXPECT_EQ(cls.GetMethodCount(), 2);
  EXPECT_EQ(cls.GetFunctionCount(), 1);
  // A different result type does not make an overload; the name alone decides.
  EXPECT_EQ(cls.CreateNestedFunction("get", BuiltinInteger(), fkFunction), nullptr);
  EXPECT_NE(cls.CreateConstant("K", 0, 3, BuiltinInteger()), nullptr);
  cls.Seal();
  EXPECT_EQ(cls.CreateConstant("K2", 0, 3, BuiltinInteger()), nullptr);
  EXPECT_EQ(cls.CreateNestedFunction("Put", nullptr, fkProcedure), nullptr);
}

TEST(ScopesTest, StringMethodsCallTheHostRoutines) {
  TDSTypeString* s = BuiltinString();
  TDSFunction* destructor = s->FindDestructor();
  ASSERT_NE(destructor, nullptr);
  EXPECT_EQ(destructor->Name, "String");
  using Cmp = bool (*)(TScriptStringRef, TScriptStringRef);
  auto call = [&](const char* op, const char* a, const char* b) {
    auto* f = dynamic_cast<TDSFunction*>(s->Functions.FindName(op));
    EXPECT_NE(f, nullptr) << op;
    EXPECT_EQ(f->Flags & (dsfMethod | dsfReadOnly), dsfMethod | dsfReadOnly);
    EXPECT_EQ(f->ResultType, BuiltinBoolean());
    TScriptString x(a), y(b);
    // The address is stored as an integer, so the cast must name the exact signature of the host
    // routine; nothing checks it at the call.
    return reinterpret_cast<Cmp>(uintptr_t(f->Address))(x.Ref(), y.Ref());
  };
  EXPECT_TRUE(call("<=", "same", "same"));
  EXPECT_TRUE(call(">=", "same", "same"));
  EXPECT_FALSE(call("<", "same", "same"));
  EXPECT_FALSE(call(">", "same", "same"));
  EXPECT_TRUE(call("<>", "a", "b"));

  auto* assign = dynamic_cast<TDSFunction*>(s->Functions.FindName(":="));
  EXPECT_EQ(assign->Describe(), "procedure :=(var self: String, const source: String)");
  using Set = void (*)(TScriptString*, TScriptStringRef);
  TScriptString target, source("text");
  reinterpret_cast<Set>(uintptr_t(assign->Address))(&target, source.Ref());
  // Assignment shares the text instead of copying it, so both strings point at the same
  // characters.
  EXPECT_EQ(target.Data(), source.Data());
  using Release = void (*)(TScriptString*);
  reinterpret_cast<Release>(uintptr_t(destructor->Address))(&target);
  EXPECT_TRUE(target.Empty());
  // Assigning added a second holder and the destructor routine gave it back, leaving source as the
  // sole one.
  EXPECT_EQ(source.RefCount(), 1);
}

TEST(ScopesTest, ProgramBlocksAndReleasedCode) {
  // Declared before the program that names it as owner, so it is destroyed after it.
  TDSTypeBase unit("Unit", nullptr, 0);
  TDSProgram program("Main", nullptr, fkProcedure, nullptr, &unit, dsfHostMade);
  TDSVariable* outer = program.AddVariable("x", 0, 1, 1, 0, BuiltinInteger());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Owner, program.RootBlock);
  EXPECT_EQ(outer->Flags & dsfLocal, dsfLocal);
  program.OpenBlock();
  TDSVariable* inner = program.AddVariable("x", 0, 2, 1, 0, BuiltinByte());  // a nested block may reuse a name
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(program.FindVariable("X"), inner);
  TDSTypeCompileBase* nested = program.CreateNestedFunction("Twice", BuiltinInteger(), fkFunction);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->Level(), 1);
  EXPECT_NE(nested->FindVariable("result"), nullptr);
  program.CloseBlock();
  program.CloseBlock();  // never above the root
  EXPECT_EQ(program.CurrentBlock, program.RootBlock);
  EXPECT_EQ(program.FindVariable("x"), outer);
  // The function was created inside the nested block, which is closed by now; the program's own
  // list still finds it.
  EXPECT_EQ(program.FindFunction("Twice"), nested);  // listed in the program as well

  // A made-up address that must never be called: Run below returns only because ReleaseCode has
  // set it back to 0.
  ASSERT_TRUE(program.SetAddress(0x1000));
  program.ReleaseCode();
  EXPECT_EQ(program.Address, 0u);
  EXPECT_FALSE(program.HasFlag(dsfAddressSet));
  EXPECT_TRUE(program.HasFlag(dsfCodeReleased));
  program.Run();  // nothing to call: returns at once
}

// A variable that counts how many of its kind are alive.
struct CountedVariable : TDSVariable {
  CountedVariable(TDSBaseObject* owner) : TDSVariable("", owner, dsfLocal, BuiltinInteger(), 0) { ++alive; }
  // Lists delete through a base pointer, so the count is right only because this destructor
  // overrides a virtual one.
  ~CountedVariable() override { --alive; }
  static inline int alive = 0;
};

TEST(ScopesTest, FreeingAProgramFreesEveryBlockAndSymbolOnce) {
  TDSTypeBase unit("Unit", nullptr, 0);
  // Held by pointer so that the test can free the program early and look at the counter
  // afterwards.
  auto program = std::make_unique<TDSProgram>("Main", nullptr, fkProcedure, nullptr, &unit, dsfHostMade);
  // Adds straight to the block's list, since AddVariable would create a plain variable that is not
  // counted.
  auto addCounted = [](TDSProgramBlock* block) { block->Variables.Add(new CountedVariable(block)); };
  // Three levels of sibling blocks, each with its own symbols, a nested
  // function with blocks of its own, and constants and types lent to the
  // program's lists.
  TDSProgram* nestedFunction = nullptr;
  for (int a = 0; a < 3; ++a) {
    program->OpenBlock();
    addCounted(program->CurrentBlock);
    ASSERT_NE(program->CreateConstant("c" + std::to_string(a), 0, int32_t(a), BuiltinInteger()), nullptr);
    for (int b = 0; b < 2; ++b) {
      program->OpenBlock();
      addCounted(program->CurrentBlock);
      // a * 2 + b gives each class its own name, from T0 to T5.
      ASSERT_NE(program->CreateClassType("T" + std::to_string(a * 2 + b), 0, kDefaultClassAlignment), nullptr);
      if (a == 1 && b == 1) {
        nestedFunction = static_cast<TDSProgram*>(program->CreateNestedFunction("Inner", nullptr, fkProcedure));
        ASSERT_NE(nestedFunction, nullptr);
        // These two blocks are never closed, so freeing must also work while a function's current
        // block lies below its root.
        nestedFunction->OpenBlock();
        addCounted(nestedFunction->CurrentBlock);
        nestedFunction->OpenBlock();
        addCounted(nestedFunction->CurrentBlock);
      }
      program->CloseBlock();
    }
    program->CloseBlock();
  }
  // 3 outer blocks, 3 * 2 inner ones and 2 in the nested function hold one counted variable each:
  // 11.
  EXPECT_EQ(CountedVariable::alive, 11);
  EXPECT_EQ(program->RootBlock->BlockCount(), 3);

  // A symbol freed on its own still leaves its block's list.
  TDSProgramBlock* first = program->RootBlock->GetBlock(0);
  ASSERT_EQ(first->VariableCount(), 1);
  delete first->GetVariable(0);
  EXPECT_EQ(first->VariableCount(), 0);
  EXPECT_EQ(CountedVariable::alive, 10);

  program.reset();
  // A variable missed by the freeing would leave the count above 0, and one destroyed twice could
  // take it below.
  EXPECT_EQ(CountedVariable::alive, 0);
}

}  // namespace
}  // namespace engine
