// The quest family under load:
//  - a compiled script finds 1,000 queries spread over a list of 10,000
//    with QueryMachineQueriesGetByID, against TXQueries::GetByID in C++
//    (target: within 1.2x);
//  - a compiled script starts 1,000 quests from a template with 20
//    results (QueryMachineQuestQueryAddNew), against TXQueries::Add and
//    TXQuery::Assign in C++ (target: within 1.3x, under 20 ms).
// Both sides clear the quest list after each round.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "compilescript.h"
#include "project/managers/questqueries.h"
#include "script/scripthost.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/quests/quests.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_quests {
namespace {

// Each benchmark starts from FreshMachine, fills one list of the quest machine and times only the
// loop that follows. A script hands its count back in IntRegister1, which is read once after the
// loop, while the C++ lookup keeps its count in a local. The program is released before the host
// is freed, and the next benchmark starts again with a new host.
constexpr int kQueries = 10000;
// The script texts repeat this count and kQuests as literals (0 to 999, 1 to 1000), so a change
// here has to be made there too.
constexpr int kLookups = 1000;  // every tenth query
constexpr int kQuests = 1000;
constexpr int kResults = 20;

// A fresh host with the whole API and its quest machine.
TXQueryMachine& FreshMachine() {
  scriptapi::InstallScriptApi();
  // Drops whatever host an earlier benchmark left, including one that returned early, so that no
  // queries carry over.
  FreeDMScriptInstance();
  DMScriptInstance();
  return scriptapi::GetQueryMachine();
}

void FillCustom(TXQueryMachine& machine) {
  for (int i = 0; i < kQueries; ++i) machine.CustomQueries().Add();  // IDs q.0 .. q.9999
}

void AddTemplate(TXQueryMachine& machine) {
  TXQuery* query = machine.Library().Add();
  query->ID = "patrol";
  query->Table = "English";
  query->Key = "QuestPatrol";
  query->OnProgress = "PatrolStep";
  for (int i = 0; i < kResults; ++i) {
    TXResult* result = query->Results->Add();
    result->Key = "Step" + std::to_string(i);
    result->OnSelect = "StepDone";
    result->TagInteger = i;
    result->TargetObject = "Archer";
  }
  query->Custom->WriteInteger("Steps", 0);
}

void BM_ScriptQueriesGetByID(benchmark::State& state) {
  FillCustom(FreshMachine());
  // The script asks for 'Q.0', 'Q.10' up to 'Q.9990' while the list holds lower-case q. IDs, so
  // the count reaches 1,000 only if the lookup ignores case.
  std::unique_ptr<TDSProgram> program =
      bench::CompileOrSkip(state,
                           "var i, l, found: Integer;\n"
                           "l := QueryMachineGetCustomQueriesHandle;\n"
                           "found := 0;\n"
                           "for i := 0 to 999 do\n"
                           "  if QueryMachineQueriesGetByID(l, 'Q.' + IntToStr(i * 10)) <> 0 then\n"
                           "    found := found + 1;\n"
                           "IntRegister1 := found;");
  if (!program) return;
  for (auto _ : state) program->Run();
  // The script sets found to 0 at its start, so the register holds the last run's count and not a
  // sum over the runs.
  if (ScriptRegisters().Int[1] != kLookups) state.SkipWithError("a query was not found");
  program.reset();
  FreeDMScriptInstance();
  state.counters["lookups"] = kLookups;
}
BENCHMARK(BM_ScriptQueriesGetByID)->Unit(benchmark::kMillisecond);

void BM_CppQueriesGetByID(benchmark::State& state) {
  TXQueryMachine& machine = FreshMachine();
  FillCustom(machine);
  int found = 0;
  for (auto _ : state) {
    // Reset in each pass, so that the check after the loop compares a single pass with kLookups.
    found = 0;
    for (int i = 0; i < kLookups; ++i)
      if (machine.CustomQueries().GetByID("Q." + std::to_string(i * 10))) ++found;
    benchmark::DoNotOptimize(found);
  }
  if (found != kLookups) state.SkipWithError("a query was not found");
  FreeDMScriptInstance();
  state.counters["lookups"] = kLookups;
}
BENCHMARK(BM_CppQueriesGetByID)->Unit(benchmark::kMillisecond);

void BM_ScriptQuestAddNew(benchmark::State& state) {
  AddTemplate(FreshMachine());
  // The count is taken before the clear. Without the clear a second run would start at 1,000
  // quests and report 2,000, failing the check below.
  std::unique_ptr<TDSProgram> program =
      bench::CompileOrSkip(state,
                           "var i: Integer;\n"
                           "for i := 1 to 1000 do QueryMachineQuestQueryAddNew('patrol');\n"
                           "IntRegister1 := QueryMachineQuestQueriesCount;\n"
                           "QueryMachineQuestQueriesClear;");
  if (!program) return;
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[1] != kQuests) state.SkipWithError("the quests were not made");
  program.reset();
  FreeDMScriptInstance();
  state.counters["quests"] = kQuests;
}
BENCHMARK(BM_ScriptQuestAddNew)->Unit(benchmark::kMillisecond);

void BM_CppQuestAssign(benchmark::State& state) {
  TXQueryMachine& machine = FreshMachine();
  AddTemplate(machine);
  // Looked up once outside the timed loop, whereas the script passes the template's ID with every
  // call.
  const TXQuery* source = machine.Library().GetByID("patrol");
  for (auto _ : state) {
    for (int i = 0; i < kQuests; ++i) machine.QuestQueries().Add()->Assign(source);
    benchmark::DoNotOptimize(machine.QuestCount());
    // Clearing is timed here because the script clears inside its run as well.
    machine.QuestClear();
  }
  FreeDMScriptInstance();
  state.counters["quests"] = kQuests;
}
BENCHMARK(BM_CppQuestAssign)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_quests
