// Natives called from compiled script text with the platform's convention:
// integer, pointer and String arguments in registers and then on the
// stack, Floats in XMM registers and then on the stack, records by the
// address of a copy, results in RAX, XMM0 or through the hidden pointer,
// and a 16-byte aligned stack at every call whatever the script had pushed.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/files/texthelpers.h"
#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/scriptstring.h"

using namespace engine;

namespace {

// The host side of the script record TPair (A: Integer; B: Float; C: Byte).
struct TPair {
  int32_t A;
  float B;
  uint8_t C;
};

std::vector<std::string> traced;
int misaligned = 0;

void Trace(const std::string& s) { traced.push_back(s); }
std::string Text(float v) { return FloatToText(v); }
std::string Text(const TPair& p) {
  return "(" + std::to_string(p.A) + " " + Text(p.B) + " " + std::to_string(p.C) + ")";
}

// At entry RSP is 8 below a 16-byte boundary, so the frame address is on one.
// Always inlined: a separate local function may be called with any stack
// alignment (the compiler sees it needs none), and would report its caller.
[[gnu::always_inline]] inline void CheckAlignment() {
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 != 0) ++misaligned;
}

extern "C" void ENGINE_SCRIPT_CALL AbiTrace(TScriptStringRef s) { Trace(s.str()); }
extern "C" void ENGINE_SCRIPT_CALL AbiTraceInt(int32_t v) { Trace(std::to_string(v)); }
extern "C" void ENGINE_SCRIPT_CALL AbiTraceFloat(float v) { Trace(Text(v)); }

// Ten arguments of every class: eight go to the integer registers and the
// stack, two to XMM registers.
extern "C" int32_t ENGINE_SCRIPT_CALL AbiMix(int32_t a, float b, TScriptStringRef c, int32_t* d, const TPair* e,
                                             float f, uint8_t g, TScriptStringRef h, float* i, const TPair* j) {
  CheckAlignment();
  Trace("a=" + std::to_string(a) + " b=" + Text(b) + " c=" + c.str() + " d=" + std::to_string(*d) + " e=" + Text(*e) +
        " f=" + Text(f) + " g=" + std::to_string(g) + " h=" + h.str() + " i=" + Text(*i) + " j=" + Text(*j));
  *d += 100;
  *i *= 4;
  const_cast<TPair*>(e)->A = 999;  // the script's own record is a copy
  return a + g;
}

// Weights tell the order: nine Floats (one on the stack), nine Integers
// (three on the stack).
extern "C" float ENGINE_SCRIPT_CALL AbiSumFloats(float a, float b, float c, float d, float e, float f, float g, float h,
                                                 float i) {
  CheckAlignment();
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i;
}
extern "C" int32_t ENGINE_SCRIPT_CALL AbiManyInts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                                                  int32_t g, int32_t h, int32_t i) {
  CheckAlignment();
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h + 100000000 * i;
}

extern "C" void ENGINE_SCRIPT_CALL AbiGreet(TScriptString* result, TScriptStringRef name, int32_t times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += name.str();
  *result = TScriptString(text + "!");
}

extern "C" void ENGINE_SCRIPT_CALL AbiMakePair(TPair* result, int32_t a, float b) {
  CheckAlignment();
  result->A = a;
  result->B = b;
  result->C = uint8_t(a + 1);
}

// An aligned SSE load of a local: faults unless the stack is aligned.
extern "C" float ENGINE_SCRIPT_CALL AbiAligned(float x) {
  CheckAlignment();
  alignas(16) float v[4] = {x, 1, 2, 3};
  __m128 m;
  asm volatile("movaps %1, %0" : "=x"(m) : "m"(v));
  float out[4];
  _mm_storeu_ps(out, m);
  return out[0] * 10 + out[3];
}

extern "C" uint8_t ENGINE_SCRIPT_CALL AbiIsEven(int32_t v) { return v % 2 == 0; }
extern "C" void* ENGINE_SCRIPT_CALL AbiPointer() { return reinterpret_cast<void*>(uintptr_t(0x123456789ABCull)); }
extern "C" uint8_t ENGINE_SCRIPT_CALL AbiIsPointer(void* p) { return p == reinterpret_cast<void*>(0x123456789ABCull); }

// Var parameters: each address must be aligned for its C type wherever the
// script's variable lies (fields of packed records lie at any byte).
int misplacedVars = 0;
template <class T>
T& VarAt(T* p) {
  if (reinterpret_cast<uintptr_t>(p) % alignof(T) != 0) ++misplacedVars;
  return *p;
}
extern "C" void ENGINE_SCRIPT_CALL AbiVars(int32_t* i, float* f, TScriptString* s, int32_t* j, float* g,
                                           TScriptString* t, int32_t* k) {
  VarAt(i) += 1;
  VarAt(f) *= 2;
  VarAt(s).Append("!");
  VarAt(j) += 10;
  VarAt(g) *= 3;
  VarAt(t) = TScriptString(VarAt(t).str() + "?");
  VarAt(k) += 100;
}

class NativeAbi : public ::testing::Test {
 protected:
  TDSManager manager;

  void SetUp() override {
    traced.clear();
    misaligned = 0;
    misplacedVars = 0;
    TDSTypeClass* pair = manager.CreateClassType("TPair", kDefaultClassAlignment);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->AddVariable("A", 0, 0, 0, 0, BuiltinInteger()), nullptr);
    ASSERT_NE(pair->AddVariable("B", 0, 0, 0, 0, BuiltinFloat()), nullptr);
    ASSERT_NE(pair->AddVariable("C", 0, 0, 0, 0, BuiltinByte()), nullptr);
    pair->Seal();
    struct Binding {
      const char* declaration;
      TDSFunction* bound;
    } bindings[] = {
        {"procedure Trace(const s: String)", BindNative(manager, "procedure Trace(const s: String)", &AbiTrace)},
        {"TraceInt", BindNative(manager, "procedure TraceInt(v: Integer)", &AbiTraceInt)},
        {"TraceFloat", BindNative(manager, "procedure TraceFloat(v: Float)", &AbiTraceFloat)},
        {"Mix", BindNative(manager,
                           "function Mix(a: Integer; b: Float; const c: String; var d: Integer; e: TPair; f: Float; "
                           "g: Byte; const h: String; var i: Float; j: TPair): Integer",
                           &AbiMix)},
        {"SumFloats",
         BindNative(manager, "function SumFloats(a, b, c, d, e, f, g, h, i: Float): Float", &AbiSumFloats)},
        {"ManyInts",
         BindNative(manager, "function ManyInts(a, b, c, d, e, f, g, h, i: Integer): Integer", &AbiManyInts)},
        {"Greet", BindNative(manager, "function Greet(const name: String; times: Integer): String", &AbiGreet)},
        {"MakePair", BindNative(manager, "function MakePair(a: Integer; b: Float): TPair", &AbiMakePair)},
        {"Aligned", BindNative(manager, "function Aligned(x: Float): Float", &AbiAligned)},
        {"IsEven", BindNative(manager, "function IsEven(v: Integer): Boolean", &AbiIsEven)},
        {"HostPointer", BindNative(manager, "function HostPointer: Pointer", &AbiPointer)},
        {"IsPointer", BindNative(manager, "function IsPointer(p: Pointer): Boolean", &AbiIsPointer)},
        {"Vars", BindNative(manager,
                            "procedure Vars(var i: Integer; var f: Float; var s: String; var j: Integer; var g: Float; "
                            "var t: String; var k: Integer)",
                            &AbiVars)},
    };
    for (const Binding& b : bindings) ASSERT_NE(b.bound, nullptr) << b.declaration;
  }

  std::vector<std::string> Run(const std::string& text) {
    int32_t liveBefore = ScriptStringLiveCount();
    {
      std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
      EXPECT_TRUE(program && !manager.ErrorFlag) << (manager.Messages.empty() ? "" : manager.Messages.front());
      if (program) program->Run();
    }
    EXPECT_EQ(ScriptStringLiveCount(), liveBefore) << "Strings left alive";
    return traced;
  }
};

}  // namespace

TEST_F(NativeAbi, EveryArgumentAndResultArrivesWhereTheRoutineLooks) {
  std::vector<std::string> out = Run(R"(
var d: Integer = 5;
var i: Float = 0.5;
var p: TPair;
var q: TPair;
p.A := 11; p.B := 2.5; p.C := 200;
q.A := -7; q.B := -1.25; q.C := 3;
var s: String = 'le' + 'ft';
TraceInt(Mix(1, 1.5, s, d, p, 3.25, 250, 'right', i, q));
TraceInt(d);
TraceFloat(i);
TraceInt(p.A);
TraceFloat(SumFloats(1, 2, 3, 4, 5, 6, 7, 8, 9));
TraceInt(ManyInts(1, 2, 3, 4, 5, 6, 7, 8, 1));
Trace(Greet('ab', 3));
var m: TPair;
m := MakePair(42, 0.75);
TraceInt(m.A); TraceFloat(m.B); TraceInt(m.C);
if IsEven(4) then Trace('even');
if not IsEven(3) then Trace('odd');
if IsPointer(HostPointer) then Trace('pointer');
)");
  EXPECT_EQ(out, (std::vector<std::string>{
                     "a=1 b=1.5 c=left d=5 e=(11 2.5 200) f=3.25 g=250 h=right i=0.5 j=(-7 -1.25 3)",
                     "251",
                     "105",
                     "2",
                     "11",
                     "285",
                     "187654321",
                     "ababab!",
                     "42",
                     "0.75",
                     "43",
                     "even",
                     "odd",
                     "pointer",
                 }));
  EXPECT_EQ(misaligned, 0);
}

// A native called while arguments of an outer call are half pushed (an odd
// and an even number of slots) and from nested script functions still finds
// its stack aligned.
TEST_F(NativeAbi, TheStackIsAlignedWhateverTheScriptPushed) {
  std::vector<std::string> out = Run(R"(
function Deep(n: Integer; x: Float): Float;
begin
  if n = 0 then result := Aligned(x)
  else result := Deep(n - 1, x) + 0;
end;
TraceFloat(SumFloats(1, 2, 3, 4, 5, 6, 7, Aligned(1), 0));
TraceFloat(SumFloats(1, 2, 3, 4, 5, 6, Aligned(1), 0, 0));
TraceInt(ManyInts(0, 0, 0, 0, 0, 0, 0, ManyInts(1, 0, 0, 0, 0, 0, 0, 0, 0), 0));
TraceFloat(Deep(0, 1)); TraceFloat(Deep(1, 1)); TraceFloat(Deep(2, 1)); TraceFloat(Deep(3, 1));
)");
  EXPECT_EQ(out, (std::vector<std::string>{"244", "182", "10000000", "13", "13", "13", "13"}));
  EXPECT_EQ(misaligned, 0);
}

// Fields of packed records passed as var arguments (Integers at odd
// addresses, Strings off their 8-byte boundary, one on the stack) reach the
// routine at aligned addresses, and what it wrote reaches the fields; the
// bytes around them stay, aligned variables are passed in place, and every
// String is released once.
TEST_F(NativeAbi, VarArgumentsReachTheRoutineAlignedWhereverTheVariableLies) {
  std::vector<std::string> out = Run(R"(
type TSlots = packed record a: Byte; i: Integer; b: Byte; f: Float; c: Byte; s: String; d: Byte; end;
var r, q: TSlots;
var k: Integer = 7;
r.a := 1; r.b := 2; r.c := 3; r.d := 4; r.i := 41; r.f := 1.25; r.s := 'ab' + 'c';
q.a := 5; q.b := 6; q.c := 7; q.d := 8; q.i := -20; q.f := 0.5; q.s := 'x' + 'y';
Vars(r.i, r.f, r.s, q.i, q.f, q.s, k);
TraceInt(r.i); TraceFloat(r.f); Trace(r.s); TraceInt(q.i); TraceFloat(q.f); Trace(q.s); TraceInt(k);
Vars(q.i, q.f, q.s, r.i, r.f, r.s, k);
TraceInt(r.i); TraceFloat(r.f); Trace(r.s); TraceInt(q.i); TraceFloat(q.f); Trace(q.s); TraceInt(k);
TraceInt(r.a + 10 * r.b + 100 * r.c + 1000 * r.d); TraceInt(q.a + 10 * q.b + 100 * q.c + 1000 * q.d);
var m, n: Integer; var x, y: Float; var u, v: String;
m := 1; n := 2; x := 1; y := 1; u := 'u'; v := 'v';
Vars(m, x, u, n, y, v, k);
TraceInt(m); TraceFloat(x); Trace(u); TraceInt(n); TraceFloat(y); Trace(v); TraceInt(k);
)");
  EXPECT_EQ(out, (std::vector<std::string>{"42",   "2.5",  "abc!",  "-10", "1.5", "xy?",  "107",  //
                                           "52",   "7.5",  "abc!?", "-9",  "3",   "xy?!", "207",  //
                                           "4321", "8765",                                        //
                                           "2",    "2",    "u!",    "12",  "3",   "v?",   "307"}));
  EXPECT_EQ(misplacedVars, 0);
}
