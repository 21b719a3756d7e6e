// The script back end's encoder: records per second for a typical mix
// (frame loads and stores, arithmetic, compares and jumps, calls), and the
// row lookup alone.
#include "script/x86/x86encoder.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace engine;

namespace {

// Minimal symbol table for the encoder: placed fills as labels are placed, so Address fails for a
// symbol until Place has recorded it.
struct Labels : TX64_SymbolAccess {
  std::map<TDSBaseObject*, uint64_t> placed;
  // Gives the same value for every kind and symbol, so fixups need no real script objects.
  bool FixupValue(uint8_t, TDSBaseObject*, int64_t& v) override {
    v = -16;
    return true;
  }
  bool Address(TDSBaseObject* s, uint64_t& a) override {
    auto it = placed.find(s);
    if (it == placed.end()) return false;
    a = it->second;
    return true;
  }
  // The first address wins: emplace leaves an existing entry alone and gives false for a repeated
  // symbol.
  bool Place(TDSBaseObject* s, uint64_t a) override { return placed.emplace(s, a).second; }
};

// Only its address matters here, as a unique key for the one symbol.
char label;

void FillMix(TX64_Commands& c, int blocks) {
  auto eax = TX64_Operand::Reg(sc32, rEAX), ecx = TX64_Operand::Reg(sc32, rECX);
  auto local = TX64_Operand::Mem(sc32, rEBP, -8);
  // -8 fits a signed byte displacement, -400 needs 32 bits, so both forms are exercised.
  auto far = TX64_Operand::Mem(sc32, rEBP, -400);
  auto target = TX64_Operand::Const(sc32, 0);
  target.Fixup = fxSymbolRelative;
  target.Symbol = reinterpret_cast<TDSBaseObject*>(&label);
  c.EmitMarker(ckLabel, target.Symbol);
  for (int i = 0; i < blocks; ++i) {
    c.EmitOp("mov.u", eax, local);
    // From i = 128 the constant no longer fits a signed byte; 100 blocks never get there, 5000 do.
    c.EmitOp("i.add", eax, TX64_Operand::Const(sc32, i));
    c.EmitOp("mov.u", ecx, far);
    c.EmitOp("cmp", eax, ecx);
    c.EmitOp("jl", target, {}, ckConditionalJump);
    c.EmitOp("mov.u", far, eax);
    c.EmitOp("push", TX64_Operand::Mem(sc64, rESP, -8));
    c.EmitOp("call", target);
  }
  c.EmitOp("ret");
}

void BM_AssembleMix(benchmark::State& state) {
  const int blocks = int(state.range(0));
  for (auto _ : state) {
    // Fresh for each iteration, since Place would refuse the label a second time; the time
    // therefore includes filling the stream.
    Labels labels;
    TX64_InstrStream s(labels);
    FillMix(s, blocks);
    std::unique_ptr<TX64_CodeBlock> block;
    if (!s.Assemble(block)) state.SkipWithError("assembly failed");
    benchmark::DoNotOptimize(block);
  }
  // Eight commands per block, so 100 blocks count 800; the marker and the final ret are left out.
  state.SetItemsProcessed(state.iterations() * blocks * 8);
}
BENCHMARK(BM_AssembleMix)->Arg(100)->Arg(5000);

void BM_FindRow(benchmark::State& state) {
  auto cl = TX64_Operand::Reg(sc8, rECX), m = TX64_Operand::Mem(sc32, rEBP, -8);
  auto r32 = TX64_Operand::Reg(sc32, rEAX);
  TX64_Library& lib = X64Library();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lib.FindRow("mov.u", r32, m));
    benchmark::DoNotOptimize(lib.FindRow("xor", m, r32));  // late in its group
    benchmark::DoNotOptimize(lib.FindRow("shl.cl", cl, {}));
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FindRow);

}  // namespace
