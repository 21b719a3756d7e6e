// Locale tables: loading a 20k-key table file and 100k GetText lookups (the
// store searches from its last entry), each against the reference, a
// std::unordered_map from the ASCII-folded key filled from the same
// entries; and ExpandIncludes over 1k texts of three macros each.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"
#include "content/tables/texttables.h"
#include "script/varstack.h"

using namespace engine;

namespace bench_texttables {
namespace {

// Must stay at or below 65,535: LoadMap keeps only the low 16 bits of the count in the file.
constexpr int kKeys = 20000;
constexpr int kLookups = 100000;
constexpr int kTexts = 1000;

std::string Key(int i) { return "Text.Key." + std::to_string(i); }

// The table file under /tmp, written at its first use and removed at exit.
const std::string kTableFile = "/tmp/bench_texttables_" + std::to_string(::getpid()) + ".loc";

// The static's initializer runs once, at the first call, and the stream closes when the lambda
// returns, so callers get the path of a finished file. The bool exists only to give the static
// something to hold.
const std::string& TableFile() {
  static const bool written = [] {
    TXStateMachineStack stack;
    for (int i = 0; i < kKeys; ++i)
      stack.Items.push_back({Key(i), "The text of entry " + std::to_string(i), TXStateMachineStack::kWrittenKind});
    TFileStream out(kTableFile, fmCreate);
    stack.WriteToStream(out);
    return true;
  }();
  (void)written;
  return kTableFile;
}

// Declared after kTableFile and so destroyed before it, which keeps the path valid here. If no
// bench wrote the table, remove fails and its result is ignored.
struct Cleanup {
  ~Cleanup() { std::remove(kTableFile.c_str()); }
} cleanup;

// Works on its own copy and changes only A to Z; other bytes, such as those of UTF-8 letters, stay
// as they are. Text.Key.7 becomes text.key.7.
std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The keys asked for, spread over the whole table, in mixed case.
const std::vector<std::string>& Lookups() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    uint32_t seed = 7;
    for (int i = 0; i < kLookups; ++i) {
      // A fixed seed gives the same keys on each run. The low 8 bits are dropped because they
      // repeat with short periods in a generator modulo 2^32. The first step gives 1014355898,
      // shifted to 3962327, so the first key is Text.Key.2327.
      seed = seed * 64525u + 1013904223u;
      std::string k = Key(int((seed >> 8) % kKeys));
      // Odd entries are asked for in lower case, so half the lookups match only if case is
      // ignored.
      if (i % 2) k = Folded(k);
      out.push_back(std::move(k));
    }
    return out;
  }();
  return keys;
}

void BM_LocaleTableLoad(benchmark::State& state) {
  const std::string& file = TableFile();
  // The table is made and destroyed within the pass, so freeing its entries is part of the time,
  // as it is for the map in the reference.
  for (auto _ : state) {
    TXLocaleTable table;
    table.LoadFromFile(file);
    benchmark::DoNotOptimize(table.Store().GetCount());
  }
}
BENCHMARK(BM_LocaleTableLoad)->Unit(benchmark::kMillisecond);

// Reads the table file by hand: a count, then for each entry a length, that many bytes of key=text
// and one more byte. Keys are stored folded, so lookups must fold theirs too. If a key repeats,
// the later entry replaces the earlier one.
std::unordered_map<std::string, std::string> LoadMap(const std::string& file) {
  TFileStream in(file, fmOpenRead);
  int32_t count = in.ReadValue<int32_t>() & 0xFFFF;
  std::unordered_map<std::string, std::string> map;
  map.reserve(size_t(count));
  std::string line;
  for (int32_t i = 0; i < count; ++i) {
    line.resize(size_t(in.ReadValue<int32_t>()));
    in.ReadBuffer(line.data(), int64_t(line.size()));
    // The byte after the text is not used, but it has to be read or the next length would start
    // one byte early.
    in.ReadValue<uint8_t>();
    // Splits at the first equals sign, so a=b=c gives key a and text b=c. A line without one
    // becomes a key with an empty text.
    size_t eq = line.find('=');
    map[Folded(line.substr(0, eq))] = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  }
  return map;
}

void BM_LocaleTableLoadUnorderedMapReference(benchmark::State& state) {
  const std::string& file = TableFile();
  for (auto _ : state) benchmark::DoNotOptimize(LoadMap(file).size());
}
BENCHMARK(BM_LocaleTableLoadUnorderedMapReference)->Unit(benchmark::kMillisecond);

void BM_LocaleTableGetText(benchmark::State& state) {
  TXLocaleTable table;
  table.LoadFromFile(TableFile());
  const std::vector<std::string>& keys = Lookups();
  for (auto _ : state) {
    // Summing the text lengths gives the lookups a result that is used, so they can't be optimized
    // away.
    size_t total = 0;
    for (const std::string& k : keys) total += table.GetText(k).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LocaleTableGetText)->Unit(benchmark::kMillisecond);

void BM_LocaleTableGetTextUnorderedMapReference(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map = LoadMap(TableFile());
  const std::vector<std::string>& keys = Lookups();
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& k : keys) {
      // The key is folded inside the loop, so the reference pays for ignoring case on each lookup.
      auto it = map.find(Folded(k));
      total += it == map.end() ? 0 : it->second.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LocaleTableGetTextUnorderedMapReference)->Unit(benchmark::kMillisecond);

// 1k texts of three macros each over a 1k-key table: one from the default
// table, one with a table ID, one with two entries.
void BM_ExpandIncludes(benchmark::State& state) {
  // A separate, smaller file: the inner block closes it before the tables load it, and it is
  // removed before timing starts.
  std::string file = "/tmp/bench_texttables_small_" + std::to_string(::getpid()) + ".loc";
  {
    TXStateMachineStack stack;
    for (int i = 0; i < 1000; ++i)
      stack.Items.push_back({Key(i), "word" + std::to_string(i), TXStateMachineStack::kWrittenKind});
    TFileStream out(file, fmCreate);
    stack.WriteToStream(out);
  }
  TXLocaleTable main;
  main.LoadFromFile(file);
  TXLocaleTableList list;
  // The list keeps a pointer to main, which is declared first and so outlives it.
  list.DefaultTable = &main;
  TXLocaleTable* english = list.AddTable();
  english->ID = "English";
  english->LoadFromFile(file);
  std::remove(file.c_str());

  std::vector<std::string> texts;
  // The first macro uses Key(i) directly, so kTexts may not exceed the 1,000 keys in the table.
  // The factors 7, 13 and 17 share no divisor with 1000, so each reaches every key once: text 150
  // asks for keys 150, 50, 950 and 550.
  for (int i = 0; i < kTexts; ++i)
    texts.push_back("Take %include(" + Key(i) + ")% to %include(English;" + Key((i * 7) % 1000) +
                    ")% and then %include(English;" + Key((i * 13) % 1000) + "," + Key((i * 17) % 1000) + ")%.");
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& t : texts) total += list.ExpandIncludes(t).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_ExpandIncludes)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_texttables
