// TextToFloat / FloatToText over a few MB of numbers, against the standard
// library's std::from_chars / std::to_chars on the same texts and values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "base/files/texthelpers.h"

namespace {

// Two benchmarks time parsing and two time formatting, all over one list of doubles that is built
// once from a fixed seed. The texts to parse are made from that list by the engine's own
// FloatToText, so both parsers read identical input.
constexpr int kCount = 200000;  // ~3.5 MB of text

const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-8, 12);
    std::vector<double> v(kCount);
    // The exponent range includes both ends, so sizes go up to 10^12 with either sign: 0.5 with
    // exponent 3 gives 500.
    for (auto& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
    return v;
  }();
  return values;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (double v : Values()) t.push_back(engine::FloatToText(v));
    return t;
  }();
  return texts;
}

void BM_TextToFloat(benchmark::State& state) {
  const auto& texts = Texts();
  int64_t bytes = 0;
  // Bytes in one pass over the texts, summed before timing starts.
  for (const auto& t : texts) bytes += int64_t(t.size());
  for (auto _ : state) {
    long double sum = 0;
    for (const auto& t : texts) {
      long double v;
      engine::TextToFloat(t, v);
      // The sum makes every parsed value count, so the compiler cannot discard the parsing.
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_FromChars(benchmark::State& state) {
  const auto& texts = Texts();
  int64_t bytes = 0;
  for (const auto& t : texts) bytes += int64_t(t.size());
  for (auto _ : state) {
    double sum = 0;
    for (const auto& t : texts) {
      // from_chars leaves v untouched when it finds no number, so such a text would add 0.
      double v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_FloatToText(benchmark::State& state) {
  const auto& values = Values();
  for (auto _ : state) {
    size_t total = 0;
    for (double v : values) total += engine::FloatToText(v).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ToChars(benchmark::State& state) {
  const auto& values = Values();
  for (auto _ : state) {
    size_t total = 0;
    char buf[64];
    for (double v : values) {
      // At most 15 significant digits: with sign, point and exponent that stays well within the 64
      // bytes.
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
      // to_chars writes no terminating null; r.ptr is one past the last character, so the
      // difference is the length.
      total += size_t(r.ptr - buf);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// One iteration covers the whole list, so 1 ms means 1 ms / 200,000 = 5 ns per number.
BENCHMARK(BM_TextToFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToChars)->Unit(benchmark::kMillisecond);
