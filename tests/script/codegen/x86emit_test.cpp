// Typed code emission: script symbols in, instruction records out; the
// records are assembled and run, and their effect on host variables checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "script/codegen/debughooks.h"
#include "script/codegen/dsprogram.h"
#include "script/x86/x86encoder.h"

using namespace engine;

namespace {

// The fixed-size integer types that have no Builtin function here are looked up by size in bytes,
// signedness and kind. Char is a signed 8-bit number in these tests: the table below divides -100
// held in a Char by 7 and expects -14.
TDSTypeBase* Byte() { return BuiltinByte(); }
TDSTypeBase* Char() { return BuiltinChar(); }
TDSTypeBase* SmallInt() { return TypeForKind(2, true, TDSTypeKind::Integer); }
TDSTypeBase* Word() { return TypeForKind(2, false, TDSTypeKind::Integer); }
TDSTypeBase* Integer() { return BuiltinInteger(); }
TDSTypeBase* LongWord() { return TypeForKind(4, false, TDSTypeKind::Integer); }
TDSTypeBase* Float() { return BuiltinFloat(); }
TDSTypeBase* Boolean() { return BuiltinBoolean(); }

extern "C" int32_t Combine(int32_t first, int32_t second) { return first * 100 + second; }
extern "C" float Halve(float x) { return x / 2; }
extern "C" void Increment(int32_t* p) { ++*p; }
// A record passed by value arrives as the address of the caller's copy.
extern "C" int32_t Sum3(const int32_t* r) { return r[0] * 10000 + r[1] * 100 + r[2]; }
// The C++ result is one byte, so a caller may rely on AL only; the upper bits of EAX are not
// defined by the calling convention.
extern "C" uint8_t Truth() { return 1; }
// Globals, because generated code calls the hook as a plain function that cannot reach the
// fixture. They outlive a test, so a test that counts calls sets hookCalls to 0 first.
int32_t hookCalls = 0, hookLine = 0, hookColumn = 0;
// The column arrives before the line, the reverse of the order in which DebugStatementHook takes
// them: a hook emitted with 13, 5 must leave 13 in hookLine and 5 in hookColumn.
extern "C" void StatementHook(void*, void*, int32_t column, int32_t line) {
  ++hookCalls;
  hookLine = line;
  hookColumn = column;
}

class Emit : public ::testing::Test {
 protected:
  // Declared first: the symbols below name it as their owner.
  TDSProgram program{"main", nullptr, fkProcedure, nullptr, nullptr, 0};
  // Owns what Own receives. Members are destroyed in reverse order, so the symbols go after the
  // instruction stream, whose records point at them, and before the program that they name as
  // owner.
  std::vector<std::unique_ptr<TDSBaseObject>> symbols;
  // The slots of all host variables of one test must fit in here, and a slot is not reused. The
  // arithmetic table alone takes 62 slots of 8 bytes, 496 of the 512, so a longer table needs a
  // larger array.
  alignas(16) uint8_t memory[512] = {};  // storage of the host variables
  size_t used = 0;
  // Has to stand before the stream, which is constructed from it.
  TX64_ScriptSymbols access;
  TX64_InstrStream code{access};
  // Receives the assembled code. Being a member, it keeps the machine code alive while Run calls
  // into it.
  std::unique_ptr<TX64_CodeBlock> block;

  template <class T>
  T* Own(T* s) {
    // Ownership passes to the fixture here, so a caller keeps the plain pointer and must not
    // delete it.
    symbols.emplace_back(s);
    return s;
  }
  // A host variable at an absolute address inside `memory`.
  TDSVariable* Host(TDSTypeBase* type, double value = 0, int32_t indirection = 0) {
    // With indirection 1 the variable holds an address, and an assignment to it writes to the
    // place it points at; with 0 it holds the value itself.
    auto* v = Own(new TDSVariable("", &program, dsfGlobal, type, indirection));
    v->SetAddress(reinterpret_cast<uintptr_t>(memory + used));
    // A slot is the size rounded up to a multiple of 8, and at least 8: a Byte takes 8 bytes, a
    // 12-byte record (12 + 7) / 8 * 8 = 16. Offsets therefore stay multiples of 8.
    used += size_t(std::max(8, (v->Size() + 7) / 8 * 8));
    // Has to follow SetAddress, because Set finds the storage through the variable's address.
    Set(v, value);
    return v;
  }
  TDSConstant* Const(TDSTypeBase* type, TDSValue value) {
    return Own(new TDSConstant("", &program, 0, type, std::move(value)));
  }
  TDSConstant* Int(int32_t v) { return Const(Integer(), v); }
  TDSLabel* Label() { return Own(new TDSLabel("", &program, 0)); }
  // A native routine with its declared parameters: (name, type, by reference).
  TDSFunction* Native(const char* name, TDSTypeBase* result, const void* routine,
                      std::initializer_list<std::tuple<const char*, TDSTypeBase*, bool>> params) {
    // A null result type makes the symbol a procedure. The address of the C++ function goes into
    // the symbol, and the emitted call enters it there.
    auto* f = Own(new TDSFunction(name, &program, dsfGlobal, result ? fkFunction : fkProcedure, result,
                                  reinterpret_cast<uintptr_t>(routine)));
    // EXPECT and not ASSERT, since gtest's fatal assertions need a function returning void. The
    // order of the list is the order of the C++ parameters.
    for (const auto& [n, t, byRef] : params) EXPECT_NE(f->AddParameter(n, byRef ? dsfByRef : 0, 0, 0, 0, t), nullptr);
    return f;
  }

  void* Where(TDSVariable* v) { return reinterpret_cast<void*>(uintptr_t(v->Address)); }
  // One double serves for all the types used here, since it holds every 32-bit integer, signed or
  // unsigned, exactly.
  void Set(TDSVariable* v, double value) {
    void* p = Where(v);
    const TDSTypeBase* t = v->DataType;
    if (t->TypeKind == TDSTypeKind::Float) {
      float f = float(value);
      std::memcpy(p, &f, 4);
      return;
    }
    // Going through 64 bits keeps LongWord values such as 4000000000, which do not fit an int32_t.
    // On a little-endian machine the low bytes come first, so copying Size() bytes truncates
    // correctly: -5 becomes FB in a Char.
    int64_t i = int64_t(value);
    // The cap of 8 keeps the copy within the int64_t when the type is larger, as with a record or
    // an array; only its first 8 bytes are then written.
    std::memcpy(p, &i, size_t(std::min(t->Size(), 8)));
  }
  // Reads the value back with the width and sign of its type. An integer that is not 1 or 2 bytes
  // wide is read as 4 bytes, so this does not suit records or arrays.
  double Get(TDSVariable* v) {
    const void* p = Where(v);
    const TDSTypeBase* t = v->DataType;
    if (t->TypeKind == TDSTypeKind::Float) return *static_cast<const float*>(p);
    switch (t->Size()) {
      case 1:
        return t->Signed ? *static_cast<const int8_t*>(p) : *static_cast<const uint8_t*>(p);
      case 2:
        return t->Signed ? *static_cast<const int16_t*>(p) : *static_cast<const uint16_t*>(p);
      default:
        // Each branch is converted to double by itself. Without that the common type of int32_t
        // and uint32_t would be uint32_t, and -5 would come back as 4294967291. The smaller types
        // above promote to int and need no cast.
        return t->Signed ? double(*static_cast<const int32_t*>(p)) : double(*static_cast<const uint32_t*>(p));
    }
  }
  // Ends the code with "ret", assembles and runs it; EAX comes back.
  int32_t Run() {
    // No frame is set up here, which suffices for code that works on host variables at absolute
    // addresses. Callers may go on emitting after a run: the comparison test expects exactly 4
    // records after its loop of runs without a Clear, so the stream has to be empty again by then.
    EXPECT_TRUE(code.EmitOp("ret"));
    if (!code.Assemble(block)) {
      ADD_FAILURE() << "assembly failed";
      return 0;
    }
    // The block is called as a function without parameters returning int32_t, which is how EAX
    // reaches the caller.
    return block->Entry<int32_t (*)()>()();
  }
  // Code returning 1 when the jump to the label is taken, else 0.
  int32_t RunBranch(TDSLabel* taken) {
    // Expects the jump to be the last thing emitted. When it is not taken, control falls into
    // these two instructions and returns 0; the label stands behind them, and Run adds the "ret"
    // that ends the taken path.
    EXPECT_TRUE(code.EmitOp("mov.u", TX64_Operand::Reg(sc32, rEAX), TX64_Operand::Const(sc32, 0)));
    // Without this return the fall-through path would run on into the label and give 1 for every
    // case.
    EXPECT_TRUE(code.EmitOp("ret"));
    EXPECT_TRUE(code.DefineLabel(taken));
    EXPECT_TRUE(code.EmitOp("mov.u", TX64_Operand::Reg(sc32, rEAX), TX64_Operand::Const(sc32, 1)));
    return Run();
  }
};

}  // namespace

TEST_F(Emit, ArithmeticOnHostVariables) {
  enum Op { Assign, Add, Sub, Mul, Div, Mod, And, Or, Xor, Shl, Shr, Not };
  // Each row applies one operation to a variable and a second operand. Wrapping follows the
  // variable's width: 250 + 10 = 260 leaves 4 in a Byte, as does 20 * 13. Division truncates
  // toward zero and the remainder takes the dividend's sign: -100 is -14 * 7 - 2. A Char of -128
  // is 80 in hex, and shifted right by 1 without the sign it is 40, which is 64. A Float operand
  // on an Integer rounds half to even: 7.5 gives 8, 2.5 gives 2.
  struct Case {
    const char* what;
    Op op;
    TDSTypeBase* varType;
    double init;
    bool constant;  // the value is a constant, else a variable
    TDSTypeBase* valueType;
    // Ignored by the row for Not, which has a single operand.
    double value;
    double expect;
  } cases[] = {
      {"Integer + 5", Add, Integer(), 10, true, Integer(), 5, 15},
      {"Byte + Byte wraps", Add, Byte(), 250, false, Byte(), 10, 4},
      {"SmallInt - 10", Sub, SmallInt(), 5, true, Integer(), 10, -5},
      {"Integer - Char", Sub, Integer(), 5, false, Char(), -7, 12},
      {"Integer * 7", Mul, Integer(), -3, true, Integer(), 7, -21},
      {"Byte * Byte keeps the low byte", Mul, Byte(), 20, false, Byte(), 13, 4},
      {"Word * Word", Mul, Word(), 300, false, Word(), 200, 60000},
      {"Byte 200 div Byte 7", Div, Byte(), 200, false, Byte(), 7, 28},
      {"Byte 200 mod Byte 7", Mod, Byte(), 200, false, Byte(), 7, 4},
      {"Integer 1000 div Byte 2", Div, Integer(), 1000, false, Byte(), 2, 500},
      {"Char -100 div 7", Div, Char(), -100, true, Integer(), 7, -14},
      {"Char -100 mod 7", Mod, Char(), -100, true, Integer(), 7, -2},
      {"Integer -7 mod 3", Mod, Integer(), -7, true, Integer(), 3, -1},
      {"SmallInt -1000 div Integer 3", Div, SmallInt(), -1000, false, Integer(), 3, -333},
      {"LongWord div SmallInt", Div, LongWord(), 4000000000.0, false, Word(), 2, 2000000000},
      {"Word and $FF00", And, Word(), 0xF0F0, true, Integer(), 0xFF00, 0xF000},
      {"Byte or Byte", Or, Byte(), 0x0F, false, Byte(), 0x30, 0x3F},
      {"Integer xor -1", Xor, Integer(), 5, true, Integer(), -1, -6},
      {"Byte xor 1 (a byte immediate goes through CL)", Xor, Byte(), 3, true, Integer(), 1, 2},
      {"not Integer", Not, Integer(), 0, true, Integer(), 0, -1},
      {"Integer shl 4", Shl, Integer(), 1, true, Integer(), 4, 16},
      {"Integer shl 1", Shl, Integer(), 3, true, Integer(), 1, 6},
      {"Char shr 1 is logical", Shr, Char(), -128, true, Integer(), 1, 64},
      {"Word shl Byte", Shl, Word(), 3, false, Byte(), 3, 24},
      {"Integer shr 0", Shr, Integer(), 12, true, Integer(), 0, 12},
      {"Float + 2", Add, Float(), 1.5, true, Integer(), 2, 3.5},
      {"Float * Float", Mul, Float(), 2, false, Float(), 4, 8},
      {"Float / Integer", Div, Float(), 10, false, Integer(), 4, 2.5},
      {"Float - Byte", Sub, Float(), 1, false, Byte(), 3, -2},
      {"Float / SmallInt", Div, Float(), 9, false, SmallInt(), -3, -3},
      {"Float + 1 (constant one)", Add, Float(), 0.25, true, Float(), 1, 1.25},
      {"Integer + 0.5 rounds half to even", Add, Integer(), 7, true, Float(), 0.5, 8},
      {"Integer * 0.25", Mul, Integer(), 10, true, Float(), 0.25, 2},
      {"Float := 3", Assign, Float(), 0, true, Integer(), 3, 3},
      {"Float := Byte", Assign, Float(), 0, false, Byte(), 200, 200},
      {"Float := Integer", Assign, Float(), 0, false, Integer(), -9, -9},
      {"Byte := Integer keeps the low byte", Assign, Byte(), 0, false, Integer(), 0x1234, 0x34},
      {"Integer := Char sign-extends", Assign, Integer(), 0, false, Char(), -5, -5},
      {"LongWord := Byte zero-extends", Assign, LongWord(), 7, false, Byte(), 200, 200},
      {"Float := Float", Assign, Float(), 0, false, Float(), 6.5, 6.5},
      {"Float := 2.5", Assign, Float(), 0, true, Float(), 2.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDSVariable* v = Host(c.varType, c.init);
    // An integer constant has to be built from an int32_t, or it would carry a floating value
    // under an integer type. The cast to the base class gives both sides of the conditional a
    // common type, as a constant and a variable are different classes.
    TDSBaseDataObject* x = c.constant ? static_cast<TDSBaseDataObject*>(c.valueType->TypeKind == TDSTypeKind::Float
                                                                            ? Const(c.valueType, c.value)
                                                                            : Const(c.valueType, int32_t(c.value)))
                                      : Host(c.valueType, c.value);
    bool ok = false;
    switch (c.op) {
      case Assign:
        ok = code.Assign(&program, v, x);
        break;
      case Add:
        ok = code.Add(&program, v, x);
        break;
      case Sub:
        ok = code.Subtract(&program, v, x);
        break;
      case Mul:
        ok = code.Multiply(&program, v, x);
        break;
      case Div:
        ok = code.Divide(&program, v, x);
        break;
      case Mod:
        ok = code.Modulo(&program, v, x);
        break;
      case And:
        ok = code.BitAnd(&program, v, x);
        break;
      case Or:
        ok = code.BitOr(&program, v, x);
        break;
      case Xor:
        ok = code.BitXor(&program, v, x);
        break;
      case Shl:
        ok = code.ShiftLeft(&program, v, x);
        break;
      case Shr:
        ok = code.ShiftRight(&program, v, x);
        break;
      case Not:
        ok = code.BitNot(&program, v);
        break;
    }
    // Stops before Run when the emission was refused, as the stream would then lack the operation
    // under test.
    ASSERT_TRUE(ok);
    Run();
    // The result is read from the variable's memory; what Run returns from EAX has no meaning for
    // these operations.
    EXPECT_EQ(Get(v), c.expect);
    if (!c.constant) {
      // Catches an operation that writes to its right operand, for instance a division that would
      // store its quotient or remainder there.
      EXPECT_EQ(Get(static_cast<TDSVariable*>(x)), c.value) << "the value is left alone";
    }
  }
}

TEST_F(Emit, RefusedOperations) {
  TDSVariable* i = Host(Integer());
  TDSVariable* f = Host(Float());
  TDSVariable* s = Host(BuiltinString());
  // Only a plain assignment is refused for this pair of types: adding 0.5 to an Integer is
  // accepted in the arithmetic table and rounds.
  EXPECT_FALSE(code.Assign(&program, i, f)) << "float to integer";
  EXPECT_FALSE(code.Assign(&program, i, Const(Float(), 1.5)));
  EXPECT_FALSE(code.Assign(&program, i, s));
  // 256 and -1 lie just outside what fits a byte; the shift by 0 further down is accepted.
  EXPECT_FALSE(code.ShiftLeft(&program, i, Int(256)));
  EXPECT_FALSE(code.ShiftLeft(&program, i, Int(-1)));
  EXPECT_FALSE(code.ShiftRight(&program, i, f));
  // A remainder is refused with a Float on either side, as this line and the next one show.
  EXPECT_FALSE(code.Modulo(&program, f, Int(2)));
  EXPECT_FALSE(code.Modulo(&program, i, f));
  EXPECT_FALSE(code.CloseScope()) << "no scope open";
  // One check covers all the refusals above. A caller can try an operation and give up without
  // having to remove half-emitted records.
  EXPECT_EQ(code.Count(), 0u) << "refusals append nothing";
  // A shift by 0 emits nothing and succeeds.
  EXPECT_TRUE(code.ShiftLeft(&program, i, Int(0)));
  // So a successful return does not imply that a record was added.
  EXPECT_EQ(code.Count(), 0u);
  // Scopes and labels.
  EXPECT_TRUE(code.OpenScope());
  // OpenScope and CloseScope must pair up; the depth returns to 0, the state in which a further
  // CloseScope is refused.
  EXPECT_EQ(code.ScopeDepth, 1);
  EXPECT_TRUE(code.CloseScope());
  EXPECT_EQ(code.ScopeDepth, 0);
  TDSLabel* l = Label();
  EXPECT_TRUE(code.DefineLabel(l));
  // A label marks one place in the code, so a test that loops needs a new label for each pass.
  EXPECT_FALSE(code.DefineLabel(l)) << "placed twice";
  // A string result needs a result variable.
  auto* fn = Own(new TDSFunction("MakeText", &program, dsfGlobal, fkFunction, BuiltinString(), 0x1000));
  // The string result is written to memory that the caller provides, so a null result variable is
  // refused. The address 0x1000 is never entered, because this test runs nothing.
  EXPECT_FALSE(code.Call(&program, fn, nullptr));
}

TEST_F(Emit, FrameVariableRecords) {
  // 5 added to a 32-bit frame variable at RBP-8: one record.
  TDSVariable* local = program.AddVariable("x", 0, 1, 1, 0, Integer());
  ASSERT_NE(local, nullptr);
  // The address of a frame variable is a signed offset from RBP kept in an unsigned 64-bit field,
  // so -8 is stored in two's complement.
  ASSERT_TRUE(local->SetAddress(uint64_t(-8)));
  ASSERT_TRUE(code.Add(&program, local, Int(5)));
  ASSERT_EQ(code.Count(), 1u);
  const TX64_Command& c = code.Items[0];
  // The record has to name the same table row that a search by mnemonic and operands finds, which
  // ties the typed layer to the instruction table.
  EXPECT_EQ(c.Row, X64Library().FindRow("i.add", c.A, c.B));
  EXPECT_TRUE(c.A.IsMemory() && c.A.Base.Family == rfGeneral && c.A.Base.Index == rEBP);
  EXPECT_EQ(c.A.Symbol, local);
  // The displacement is still open at this stage: the record keeps the symbol and a fixup kind, so
  // an address set later can still take effect.
  EXPECT_EQ(c.A.Fixup, fxSymbolAddress);
  EXPECT_EQ(c.A.Size, sc32);
  EXPECT_TRUE(c.B.IsImmediate() && c.B.Size == sc32 && c.B.Imm == 5);
  // The frame offset is added at assembly: 81 45 F8 imm32.
  for (const auto& item : code.Items) ASSERT_TRUE(code.EncodeCommand(item));
  code.ResolveOperandValues();
  // The records are copied into a fresh stream whose byte buffer starts empty, so the comparison
  // below sees this one instruction only. Here the values are resolved before encoding, which puts
  // the -8 into the displacement.
  TX64_InstrStream again(access);
  again.AppendList(code);
  ASSERT_TRUE(again.ResolveOperandValues());
  ASSERT_TRUE(again.EncodeCommand(again.Items[0]));
  // 45 selects [RBP + 8-bit displacement], F8 is -8 as a signed byte, and the 5 follows as a
  // little-endian 32-bit immediate.
  EXPECT_EQ(again.Bytes(), (std::vector<uint8_t>{0x81, 0x45, 0xF8, 5, 0, 0, 0}));

  // A variable of the enclosing program is reached through display entry 1
  // at [RBP+16]; a function with a hidden result has it one slot further.
  TDSProgram inner("inner", &program, fkProcedure, nullptr, &program, 0);
  TDSProgram innerText("innerText", &program, fkFunction, BuiltinString(), &program, 0);
  struct Case {
    TDSProgram* p;
    int32_t entry;
  } cases[] = {{&inner, 16}, {&innerText, 24}};
  for (const auto& k : cases) {
    TX64_Commands list;
    ASSERT_TRUE(list.Add(k.p, local, Int(1)));
    // One record fetches the frame address of the outer program, the other does the addition
    // through it.
    ASSERT_EQ(list.Count(), 2u);
    const TX64_Command& load = list.Items[0];
    EXPECT_TRUE(load.A.IsRegister() && load.A.Register.Index == rEDX && load.A.Size == sc64);
    // At [RBP] lies the saved RBP and at [RBP+8] the return address, so the display begins at 16.
    // The hidden result takes a slot of 8 bytes and moves it to 24. No symbol is attached, as this
    // offset depends on the function and not on a variable.
    EXPECT_TRUE(load.B.IsMemory() && load.B.Base.Index == rEBP && load.B.Disp == k.entry && !load.B.Symbol);
    const TX64_Command& add = list.Items[1];
    // RDX now stands for the outer program's RBP, so the same symbol fixup adds the same -8 as in
    // the direct case.
    EXPECT_TRUE(add.A.Base.Index == rEDX && add.A.Symbol == local && add.A.Fixup == fxSymbolAddress);
  }
  // A deeper level's variable is refused.
  TDSVariable* deep = inner.AddVariable("y", 0, 1, 1, 0, Integer());
  TX64_Commands list;
  // Access works outwards only: program is the outer level and has no display entry leading to the
  // frame of inner.
  EXPECT_FALSE(list.Add(&program, deep, Int(1)));
}

TEST_F(Emit, ComparisonsAndJumps) {
  enum Test { Eq, Ne, Lt, Le, Gt, Ge };
  struct Side {
    bool constant;
    TDSTypeBase* type;
    double value;
  };
  // Several rows are chosen so that a wrong width or sign changes the answer. 1000 is 3E8 in hex
  // and its low byte is 232, so a byte comparison would call the two equal. A Char of -1 read as
  // unsigned would be 255 and not less than 1. An Integer of -1 compared as unsigned would be
  // above the LongWord 0.
  struct Case {
    const char* what;
    Test test;
    Side left, right;
    bool taken;
  } cases[] = {
      {"5 < Integer 7", Lt, {true, Integer(), 5}, {false, Integer(), 7}, true},
      {"5 < Integer 5", Lt, {true, Integer(), 5}, {false, Integer(), 5}, false},
      {"7 <= Integer 5", Le, {true, Integer(), 7}, {false, Integer(), 5}, false},
      {"Char -1 < 1 (signed)", Lt, {false, Char(), -1}, {true, Integer(), 1}, true},
      {"Byte 255 < Byte 1 (unsigned)", Lt, {false, Byte(), 255}, {false, Byte(), 1}, false},
      {"1000 = Byte 232 (compared as words)", Eq, {true, Integer(), 1000}, {false, Byte(), 232}, false},
      {"Byte 232 <> 1000", Ne, {false, Byte(), 232}, {true, Integer(), 1000}, true},
      {"Word 300 > Byte 200", Gt, {false, Word(), 300}, {false, Byte(), 200}, true},
      {"Integer -1 >= LongWord 0 (signed)", Ge, {false, Integer(), -1}, {false, LongWord(), 0}, false},
      {"Integer -70000 < -5", Lt, {false, Integer(), -70000}, {true, Integer(), -5}, true},
      {"Boolean = True", Eq, {false, Boolean(), 1}, {true, Boolean(), 1}, true},
      {"Float 2.5 > 2", Gt, {false, Float(), 2.5}, {true, Integer(), 2}, true},
      {"Float 1.5 < Byte 2", Lt, {false, Float(), 1.5}, {false, Byte(), 2}, true},
      {"Float 2 <= Float 2", Le, {false, Float(), 2}, {false, Float(), 2}, true},
      {"Float -1 >= Integer 0", Ge, {false, Float(), -1}, {false, Integer(), 0}, false},
      {"3 > Float 2.5", Gt, {true, Integer(), 3}, {false, Float(), 2.5}, true},
      {"SmallInt -3 = -3", Eq, {false, SmallInt(), -3}, {true, Integer(), -3}, true},
  };
  // Builds one side of a comparison. The return type is spelled out because the branches return
  // pointers to different classes, and the constant's C++ value has to match its script type:
  // double, bool or int32_t.
  auto make = [&](const Side& s) -> TDSBaseDataObject* {
    if (!s.constant) return Host(s.type, s.value);
    if (s.type->TypeKind == TDSTypeKind::Float) return Const(s.type, s.value);
    if (s.type->TypeKind == TDSTypeKind::Boolean) return Const(s.type, s.value != 0);
    return Const(s.type, int32_t(s.value));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDSBaseDataObject *l = make(c.left), *r = make(c.right);
    // New for each row, since a label can be placed only once.
    TDSLabel* label = Label();
    bool ok = false;
    switch (c.test) {
      case Eq:
        ok = code.JumpIfEqual(&program, l, label, r);
        break;
      case Ne:
        ok = code.JumpIfNotEqual(&program, l, label, r);
        break;
      case Lt:
        ok = code.JumpIfLess(&program, l, label, r);
        break;
      case Le:
        ok = code.JumpIfLessOrEqual(&program, l, label, r);
        break;
      case Gt:
        ok = code.JumpIfGreater(&program, l, label, r);
        break;
      case Ge:
        ok = code.JumpIfGreaterOrEqual(&program, l, label, r);
        break;
    }
    ASSERT_TRUE(ok);
    // RunBranch relies on this: the code for the path not taken must follow directly after the
    // jump.
    EXPECT_EQ(code.Items.back().Kind, ckConditionalJump);
    EXPECT_EQ(RunBranch(label), c.taken ? 1 : 0);
  }

  // 1000 = Byte: the variable goes left, into AX, against a word immediate
  // (the host variable's address comes into RAX first).
  TDSLabel* label = Label();
  ASSERT_TRUE(code.JumpIfEqual(&program, Int(1000), label, Host(Byte())));
  // The four records are the address load, the widening load, the comparison and the jump.
  ASSERT_EQ(code.Count(), 4u);
  const TX64_Command& address = code.Items[0];
  EXPECT_TRUE(address.A.IsRegister() && address.A.Size == sc64 && address.B.IsImmediate());
  EXPECT_EQ(address.B.Fixup, fxSymbolAddress);
  const TX64_Command& load = code.Items[1];
  EXPECT_TRUE(load.A.IsRegister() && load.A.Size == sc16 && load.A.Register.Index == rEAX);
  // The load overwrites the register that holds its own address. That works because the address is
  // used before the result is written and is not needed afterwards.
  EXPECT_TRUE(load.B.IsMemory() && load.B.Size == sc8 && load.B.Base.Index == rEAX);
  const TX64_Command& cmp = code.Items[2];
  EXPECT_TRUE(cmp.A.IsRegister() && cmp.A.Size == sc16);
  EXPECT_TRUE(cmp.B.IsImmediate() && cmp.B.Size == sc16 && cmp.B.Imm == 1000);
  // The label of this jump is never placed, so these records are dropped and not run.
  code.Clear();

  // An unconditional jump over code.
  TDSVariable* v = Host(Integer(), 1);
  TDSLabel* over = Label();
  ASSERT_TRUE(code.Jump(&program, over));
  EXPECT_EQ(code.Items.back().Kind, ckJump);
  ASSERT_TRUE(code.Assign(&program, v, Int(2)));
  ASSERT_TRUE(code.DefineLabel(over));
  Run();
  // The assignment of 2 lies between the jump and its label; the initial 1 survives only if it is
  // skipped.
  EXPECT_EQ(Get(v), 1);
}

TEST_F(Emit, CallsAndArguments) {
  auto* combine = Native("Combine", Integer(), reinterpret_cast<const void*>(&Combine),
                         {{"first", Integer(), false}, {"second", Integer(), false}});
  auto* halve = Native("Halve", Float(), reinterpret_cast<const void*>(&Halve), {{"x", Float(), false}});
  auto* increment = Native("Increment", nullptr, reinterpret_cast<const void*>(&Increment), {{"p", Integer(), true}});
  auto* truth = Native("Truth", Boolean(), reinterpret_cast<const void*>(&Truth), {});

  // The last argument pushed is the routine's first parameter.
  TDSVariable* r = Host(Integer());
  TDSVariable* b = Host(Byte(), 200);
  // The Byte has to be widened without sign for the Integer parameter: taken as signed, 200 would
  // arrive as -56.
  ASSERT_TRUE(code.PushArgument(&program, b, false, Integer()));
  ASSERT_TRUE(code.PushArgument(&program, Int(7), false, Integer()));
  ASSERT_TRUE(code.Call(&program, combine, r));
  // An integer passed for a float parameter is converted; the float result
  // is stored. Ten calls without result variable leave the FPU stack
  // usable (eight results left in use would overflow it).
  TDSVariable* f = Host(Float());
  for (int k = 0; k < 10; ++k) {
    // Pushing 3 with the declared type Float has to pass the bits of 3.0; the integer's bits would
    // be a tiny number near zero.
    ASSERT_TRUE(code.PushArgument(&program, Int(3), false, Float()));
    ASSERT_TRUE(code.Call(&program, halve, nullptr));
  }
  ASSERT_TRUE(code.PushArgument(&program, b, false, Float()));
  ASSERT_TRUE(code.Call(&program, halve, f));
  // By reference.
  TDSVariable* counter = Host(Integer(), 41);
  ASSERT_TRUE(code.PushArgument(&program, counter, true, Integer()));
  ASSERT_TRUE(code.Call(&program, increment, nullptr));
  // The refusals from here on happen in the middle of a stream that is run later, so records left
  // behind by one of them would be executed and upset the stack.
  EXPECT_FALSE(code.PushArgument(&program, counter, true, Byte())) << "by reference needs the exact type";
  EXPECT_FALSE(code.PushArgument(&program, Int(1), true, Integer())) << "a constant has no address";
  // A Boolean result into a Boolean variable.
  TDSVariable* flag = Host(Boolean());
  ASSERT_TRUE(code.Call(&program, truth, flag));
  EXPECT_FALSE(code.Call(&program, truth, r)) << "result variable of another type";
  // Everything emitted above runs in a single pass, so the checks have to come after it.
  Run();
  // 900 proves the order of the arguments; swapped, they would give 200 * 100 + 7 = 20007.
  EXPECT_EQ(Get(r), 7 * 100 + 200);
  // The Byte 200 becomes 200.0 for the parameter, and half of it comes back.
  EXPECT_EQ(Get(f), 100);
  EXPECT_EQ(Get(counter), 42);
  EXPECT_EQ(Get(flag), 1);
}

TEST_F(Emit, RecordsArraysAndReferences) {
  // record a, b, c: Integer end, passed by value in memory order.
  auto* rec = Own(new TDSTypeClass("Rec", &program, 0));
  ASSERT_NE(rec->AddVariable("a", 0, 0, 0, 0, Integer()), nullptr);
  TDSVariable* fieldB = rec->AddVariable("b", 0, 0, 0, 0, Integer());
  ASSERT_NE(rec->AddVariable("c", 0, 0, 0, 0, Integer()), nullptr);
  // Follows the last field and precedes every use of the size, such as the slot that Host reserves
  // for the record.
  rec->Seal();
  ASSERT_EQ(rec->Size(), 12);
  auto* sum3 = Native("Sum3", Integer(), reinterpret_cast<const void*>(&Sum3), {{"r", rec, false}});
  TDSVariable* r = Host(rec);
  int32_t* fields = static_cast<int32_t*>(Where(r));
  // Written straight into the host memory while the code is being emitted; the generated code
  // reads it later, in Run.
  fields[0] = 1, fields[1] = 2, fields[2] = 3;
  TDSVariable* result = Host(Integer());
  ASSERT_TRUE(code.PushArgument(&program, r, false, rec));
  ASSERT_TRUE(code.Call(&program, sum3, result));

  // ref := @r.b; ref^ := 77  (a reference variable holds one pointer level)
  TDSVariable* ref = Host(Integer(), 0, 1);
  // An address is built in steps that belong together: AddressOf starts it, MemberOffset or
  // IndexOffset adds to it, and StoreAddress puts it into a reference variable. The steps pass it
  // on to one another, so nothing else is emitted between them.
  ASSERT_TRUE(code.AddressOf(&program, r));
  ASSERT_TRUE(code.MemberOffset(&program, fieldB));
  ASSERT_TRUE(code.StoreAddress(&program, ref));
  ASSERT_TRUE(code.Assign(&program, ref, Int(77)));

  // arr[3] := 5 and arr[i] := 9 through a reference; then advance it by
  // one element and write 11.
  auto* arrType = Own(new TDSTypeArray("", &program, 0, Integer(), 9, 0));
  TDSVariable* arr = Host(arrType);
  TDSVariable* index = Host(Byte(), 6);
  TDSVariable* elem = Host(Integer(), 0, 1);
  ASSERT_TRUE(code.AddressOf(&program, arr));
  // The index is scaled by the size of the element type: 3 * 4 = 12 bytes.
  ASSERT_TRUE(code.IndexOffset(&program, Int(3), Integer()));
  ASSERT_TRUE(code.StoreAddress(&program, elem));
  ASSERT_TRUE(code.Assign(&program, elem, Int(5)));
  ASSERT_TRUE(code.AddressOf(&program, arr));
  // Here the index is a Byte variable, so the scaling happens when the code runs: 6 * 4 = 24
  // bytes.
  ASSERT_TRUE(code.IndexOffset(&program, index, Integer()));
  ASSERT_TRUE(code.StoreAddress(&program, elem));
  ASSERT_TRUE(code.Assign(&program, elem, Int(9)));
  // Adds the size of one Integer, 4 bytes, to the stored address, so the reference moves from
  // element 6 to element 7.
  ASSERT_TRUE(code.AdvancePointer(&program, elem, Integer()));
  ASSERT_TRUE(code.Assign(&program, elem, Int(11)));

  // Zeroing: a dword, and the 12-byte record through the host routine.
  TDSVariable* z = Host(Integer(), 123);
  TDSVariable* zr = Host(rec);
  // Host memory starts as zero, so without this pattern a ZeroVariable that did nothing would
  // pass.
  std::memset(Where(zr), 0xAB, 12);
  ASSERT_TRUE(code.ZeroVariable(&program, z));
  ASSERT_TRUE(code.ZeroVariable(&program, zr));
  Run();

  // 1 * 10000 + 2 * 100 + 3. The call stands before the store of 77 in the code; had it seen that
  // value, the sum would be 17703.
  EXPECT_EQ(Get(result), 10203);
  EXPECT_EQ(fields[1], 77);
  const int32_t* a = static_cast<int32_t*>(Where(arr));
  EXPECT_EQ(a[3], 5);
  EXPECT_EQ(a[6], 9);
  EXPECT_EQ(a[7], 11);
  EXPECT_EQ(Get(z), 0);
  const uint8_t* zb = static_cast<uint8_t*>(Where(zr));
  EXPECT_TRUE(std::all_of(zb, zb + 12, [](uint8_t x) { return x == 0; }));
}

TEST_F(Emit, ExitAndDebugHooks) {
  // A function's exit loads its result and ends in one return marker.
  TDSProgram fn("f", &program, fkFunction, SmallInt(), &program, 0);
  ASSERT_NE(fn.ResultVariable, nullptr);
  ASSERT_TRUE(fn.ResultVariable->SetAddress(uint64_t(-8)));
  ASSERT_TRUE(code.ExitFunction(&fn, false));
  // The load of the result and the return marker.
  ASSERT_EQ(code.Count(), 2u);
  // The register has the width of the result type, 16 bits for a SmallInt.
  EXPECT_EQ(code.Items[0].A.Size, sc16);
  EXPECT_EQ(code.Items[0].A.Register.Index, rEAX);
  EXPECT_EQ(code.Items[1].Kind, ckReturn);
  ASSERT_TRUE(code.ExitFunction(&fn, false));
  EXPECT_EQ(code.Count(), 2u) << "already ends with a return";
  code.Clear();

  // Statement hooks need the debugger's routine.
  ScriptHostRoutines() = {};
  // Refused because the routine table was just emptied and there is no address to call.
  EXPECT_FALSE(code.DebugStatementHook(&program, false, 12, 3));
  code.Clear();
  // A suppressed hook succeeds even while the routine is missing, so a caller need not test for it
  // first.
  EXPECT_TRUE(code.DebugStatementHook(&program, true, 12, 3)) << "suppressed";
  EXPECT_EQ(code.Count(), 0u);
  ScriptHostRoutines().StatementHook = reinterpret_cast<uintptr_t>(&StatementHook);
  ASSERT_TRUE(code.DebugStatementHook(&program, false, 12, 3));
  ASSERT_TRUE(code.DebugStatementHook(&program, false, 13, 5));
  hookCalls = 0;
  Run();
  EXPECT_EQ(hookCalls, 2);
  // Holds the values of the second hook, as each call overwrites those of the one before.
  EXPECT_EQ(hookLine, 13);
  EXPECT_EQ(hookColumn, 5);
  ScriptHostRoutines() = DebugHookRoutines();  // as every later compile expects them
}

// Frames made by hand as the linker makes them: main (level 0) keeps x in
// its frame; inner and leaf (level 1) and inner2 (level 2, inside inner)
// reach x through the display that each call pushes.
TEST_F(Emit, NestedFunctionsReachOuterFramesThroughTheDisplay) {
  TDSProgram inner("inner", &program, fkProcedure, nullptr, &program, 0);
  TDSProgram inner2("inner2", &inner, fkProcedure, nullptr, &inner, 0);
  TDSProgram leaf("leaf", &program, fkProcedure, nullptr, &program, 0);
  TDSVariable* x = program.AddVariable("x", 0, 1, 1, 0, Integer());
  ASSERT_TRUE(x && x->SetAddress(uint64_t(-8)));
  // The names say ebp and esp, but the size sc64 makes these the full 64-bit registers.
  auto ebp = TX64_Operand::Reg(sc64, rEBP), esp = TX64_Operand::Reg(sc64, rESP);
  // Starts a function: places its label, saves the caller's RBP and makes room for locals. The
  // main program gets no label, because Run enters the block at its first byte; it therefore has
  // to be emitted first.
  auto enter = [&](TDSProgram* p) {
    if (p != &program) {
      ASSERT_TRUE(code.DefineLabel(p));
    }
    ASSERT_TRUE(code.EmitOp("push", ebp));
    ASSERT_TRUE(code.EmitOp("mov.u", ebp, esp));
    // 16 bytes of locals, which cover x at RBP-8.
    ASSERT_TRUE(code.EmitOp("i.sub", esp, TX64_Operand::Const(sc32, 16)));
  };
  auto leave = [&](int displayEntries) {
    ASSERT_TRUE(code.EmitOp("mov.u", esp, ebp));
    ASSERT_TRUE(code.EmitOp("pop", ebp));
    // The callee removes its display entries.
    ASSERT_TRUE(displayEntries ? code.EmitOp("ret", TX64_Operand::Const(sc16, 8 * displayEntries))
                               : code.EmitOp("ret"));
  };
  enter(&program);
  ASSERT_TRUE(code.Assign(&program, x, Int(40)));
  ASSERT_TRUE(code.Call(&program, &inner, nullptr));  // one level in
  // Leaves x in EAX as the value Run returns. It has to come before leave, which restores the
  // caller's RBP and so loses the frame.
  ASSERT_TRUE(code.LoadRegister(&program, x, scNone, rEAX));
  leave(0);
  enter(&inner);
  ASSERT_TRUE(code.Add(&inner, x, Int(2)));
  // The label of inner2 is placed further down, so this call refers forward and gets its target at
  // assembly.
  ASSERT_TRUE(code.Call(&inner, &inner2, nullptr));  // one level in
  ASSERT_TRUE(code.Call(&inner, &leaf, nullptr));    // a sibling
  leave(1);
  enter(&inner2);
  ASSERT_TRUE(code.Add(&inner2, x, Int(1)));
  ASSERT_TRUE(code.Call(&inner2, &leaf, nullptr));  // one level out
  // At level 2 the display has two entries, so this return removes 16 bytes.
  leave(2);
  enter(&leaf);
  ASSERT_TRUE(code.Add(&leaf, x, Int(10)));
  leave(1);
  // A function more than one level in cannot be called.
  TDSProgram deep("deep", &inner2, fkProcedure, nullptr, &inner2, 0);
  // A separate list keeps the refused call out of the code that is about to run.
  TX64_Commands refused;
  EXPECT_FALSE(refused.Call(&program, &deep, nullptr));
  // The 10 counts twice because leaf is called from inner2 and again from inner. The "ret" that
  // Run appends follows the one of leaf and is not reached.
  EXPECT_EQ(Run(), 40 + 2 + 1 + 10 + 10);
}
