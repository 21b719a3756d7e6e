// A package of 100 mixed records (integers, vectors, packed floats, a bit
// run, short strings) written and read back, against the same values
// appended to a plain std::vector<uint8_t> and read back with memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/package/package.h"

using namespace engine;

namespace {

constexpr int kRecords = 100;
const std::string kName = "Swordsmen";

// One record: an integer, a vector, two packed floats, a run of 5 bits and
// a short string.
void WritePackage(TXPackage& p) {
  p.Clear(1200);
  for (int i = 0; i < kRecords; ++i) {
    p.WriteInteger(i);
    p.WriteVector(TVec3f{float(i), 2.0f, -float(i)});
    p.WritePackedFloat(float(i), -128, 128);
    p.WritePackedFloat(float(-i), -128, 128);
    p.BeginBits();
    for (int b = 0; b < 5; ++b) p.WriteBit(((i >> b) & 1) != 0);
    p.FlushBits();
    p.WriteShortString(kName);
  }
}

int64_t ReadPackage(TXPackage& p) {
  p.Seek(0);
  int64_t sum = 0;
  for (int i = 0; i < kRecords; ++i) {
    sum += p.ReadInteger();
    sum += int64_t(p.ReadVector().x);
    sum += int64_t(p.ReadPackedFloat(-128, 128));
    sum += int64_t(p.ReadPackedFloat(-128, 128));
    p.BeginReadBits();
    for (int b = 0; b < 5; ++b) sum += p.ReadBit();
    p.EndReadBits();
    sum += int64_t(p.ReadShortString().size());
  }
  return sum;
}

void BM_PackageWriteRead(benchmark::State& state) {
  TXPackage p;
  for (auto _ : state) {
    WritePackage(p);
    benchmark::DoNotOptimize(ReadPackage(p));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PackageWriteRead);

// The same bytes through a plain byte vector: the floor.
template <class T>
void Append(std::vector<uint8_t>& bytes, const T& value) {
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), b, b + sizeof(T));
}
template <class T>
T Take(const std::vector<uint8_t>& bytes, size_t& at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  at += sizeof(T);
  return value;
}

void BM_PlainVectorWriteRead(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    bytes.resize(14);
    for (int i = 0; i < kRecords; ++i) {
      Append(bytes, int32_t(i));
      Append(bytes, TVec3f{float(i), 2.0f, -float(i)});
      Append(bytes, uint16_t((float(i) + 128) / 256 * 65535));
      Append(bytes, uint16_t((float(-i) + 128) / 256 * 65535));
      Append(bytes, uint8_t(i & 31));
      Append(bytes, uint8_t(kName.size()));
      bytes.insert(bytes.end(), kName.begin(), kName.end());
    }
    size_t at = 14;
    int64_t sum = 0;
    for (int i = 0; i < kRecords; ++i) {
      sum += Take<int32_t>(bytes, at);
      sum += int64_t(Take<TVec3f>(bytes, at).x);
      sum += Take<uint16_t>(bytes, at) * 256 / 65535 - 128;
      sum += Take<uint16_t>(bytes, at) * 256 / 65535 - 128;
      const uint8_t bits = Take<uint8_t>(bytes, at);
      for (int b = 0; b < 5; ++b) sum += (bits >> b) & 1;
      const uint8_t n = Take<uint8_t>(bytes, at);
      sum += std::string(reinterpret_cast<const char*>(bytes.data() + at), n).size();
      at += n;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainVectorWriteRead);

}  // namespace
