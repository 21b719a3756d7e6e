// 100k name lookups in a 50k-entry pack archive (sorted index, binary
// search, names folded and normalised per lookup) against the same lookups
// in a std::unordered_map of the stored names.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/files/pak.h"

namespace {

// Builds a pack archive in a fresh temporary directory, mounts it and times name lookups in it
// against a hash map. Shared makes the one Fixture on first use, and both benchmarks then walk its
// same query list, each summing the indices found so the lookups cannot be optimised away. The
// fixture removes the archive and its directory when it is destroyed at exit.
constexpr int kEntries = 50000;
constexpr int kLookups = 100000;

struct Fixture {
  std::string path;
  std::vector<std::string> stored;   // ".\data\models\m123.krm"
  std::vector<std::string> queries;  // as game data asks: "Data\Models\M123.KRM"
  engine::TKRTPakCollection paks;
  engine::TKRTPak* pak = nullptr;

  Fixture() {
    char dir[] = "/tmp/bench_pak_XXXXXX";
    path = std::string(::mkdtemp(dir)) + "/big.pak";
    std::string data, directory;
    // Appends the low n bytes of v, lowest byte first: put(out, 258, 4) gives 2, 1, 0, 0.
    auto put = [](std::string& out, uint64_t v, int n) {
      for (int i = 0; i < n; ++i) out += char(v >> (8 * i));
    };
    for (int i = 0; i < kEntries; ++i) {
      std::string name = ".\\data\\folder" + std::to_string(i % 97) + "\\file" + std::to_string(i) + ".dat";
      stored.push_back(name);
      // A directory record is the data's absolute offset, its size of one byte, the name's length,
      // four zero bytes and the unterminated name. The offset is taken before this entry's byte is
      // appended, so entry i points at PakHeaderSize + i.
      put(directory, engine::PakHeaderSize + data.size(), 8);
      put(directory, 1, 8);
      put(directory, name.size(), 4);
      put(directory, 0, 4);
      directory += name;
      data += char(i);
    }
    // The header comes to 4 + 4 + 8 + 8 = 24 bytes; the offsets written above hold only while
    // PakHeaderSize equals that.
    std::string image = "PACK";
    put(image, 0, 4);
    put(image, engine::PakHeaderSize + data.size(), 8);
    put(image, kEntries, 8);
    // The unnamed stream closes at the end of this statement, so the file is complete before Mount
    // opens it.
    std::ofstream(path, std::ios::binary) << image << data << directory;
    pak = paks.Mount(path);
    std::mt19937 rng(7);
    for (int i = 0; i < kLookups; ++i) {
      // The folder follows from k as it did for the stored name, so every query names an existing
      // entry and differs only in case and the missing ".\" prefix.
      int k = int(rng() % kEntries);
      queries.push_back("Data\\Folder" + std::to_string(k % 97) + "\\FILE" + std::to_string(k) + ".dat");
    }
    pak->IndexOfEntry(queries[0]);  // builds the index outside the timing
  }
  ~Fixture() {
    // The archive is released before its file is deleted, and the file goes before the directory
    // because rmdir takes only an empty one.
    paks.Clear();
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_PakIndexOfEntry(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& q : f.queries) sum += f.pak->IndexOfEntry(q);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// The same work through a hash map: fold and normalise, then look up.
void BM_UnorderedMap(benchmark::State& state) {
  Fixture& f = Shared();
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kEntries; ++i) map.emplace(fold(f.stored[size_t(i)]), i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& q : f.queries) {
      // Query "Data\Folder3\FILE100.dat" becomes ".\data\folder3\file100.dat", the stored form.
      // This string work is part of the timing.
      auto it = map.find(fold(".\\" + q));
      sum += it == map.end() ? -1 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

}  // namespace

BENCHMARK(BM_PakIndexOfEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap)->Unit(benchmark::kMillisecond);
