// Typed values of a script's own tree under load: a compiled script makes
// 100,000 ParserSetIntValueByKey and 100,000 ParserGetIntValueByKey calls
// with four two-part keys on its active tree, against the same writes and
// reads through TKRTParserStruct in C++.
// Target: the script within 3x of the C++ calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "base/files/tree.h"
#include "compilescript.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

constexpr int kRounds = 25000;  // four keys a round

void BM_ScriptParserIntValues(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  std::unique_ptr<TDSProgram> program = bench::CompileOrSkip(
      state,
      "var i, sum: Integer;\n"
      "ParserCreate('Bench');\n"
      "sum := 0;\n"
      "for i := 0 to 24999 do begin\n"
      "  ParserSetIntValueByKey('Army.Archers', i);\n"
      "  ParserSetIntValueByKey('Army.Riders', i + 1);\n"
      "  ParserSetIntValueByKey('Camp.Farms', i + 2);\n"
      "  ParserSetIntValueByKey('Camp.Wells', i + 3);\n"
      "  sum := sum + ParserGetIntValueByKey('Army.Archers') + ParserGetIntValueByKey('Army.Riders') +\n"
      "    ParserGetIntValueByKey('Camp.Farms') + ParserGetIntValueByKey('Camp.Wells');\n"
      "end;\n"
      "IntRegister1 := sum;");
  if (!program) return;
  for (auto _ : state) program->Run();
  benchmark::DoNotOptimize(ScriptRegisters().Int[1]);
  program.reset();
  FreeDMScriptInstance();
  state.counters["calls"] = 8.0 * kRounds;
}
BENCHMARK(BM_ScriptParserIntValues)->Unit(benchmark::kMillisecond);

void BM_CppParserIntValues(benchmark::State& state) {
  TKRTParserStruct root;
  TKRTParserStruct* tree = root.ForcePath("Bench");
  for (auto _ : state) {
    tree->Clear();
    int32_t sum = 0;
    for (int32_t i = 0; i < kRounds; ++i) {
      tree->WriteInteger("Army.Archers", i);
      tree->WriteInteger("Army.Riders", i + 1);
      tree->WriteInteger("Camp.Farms", i + 2);
      tree->WriteInteger("Camp.Wells", i + 3);
      sum += tree->ReadInteger("Army.Archers", 0) + tree->ReadInteger("Army.Riders", 0) +
             tree->ReadInteger("Camp.Farms", 0) + tree->ReadInteger("Camp.Wells", 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["calls"] = 8.0 * kRounds;
}
BENCHMARK(BM_CppParserIntValues)->Unit(benchmark::kMillisecond);

}  // namespace
