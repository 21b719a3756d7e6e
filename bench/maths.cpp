// The maths routines against Eigen over 1M items: matrix multiply, point
// transform and the array forms. Each case runs as engine/NAME and
// eigen/NAME; the end of the run prints engine time / Eigen time per case.
//   build/default/bench/bench_maths
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/maths/vectorgeometry.h"

namespace {

using namespace engine;

// Every benchmark works on one shared data set, D(), which holds the same random inputs twice, as
// engine types and as Eigen types. It is built on first use, ahead of the timed loop, and the
// benchmarks write only to its output arrays. PAIR registers the two sides of a case under names
// that differ only before the slash, and the reporter in main relies on that slash to match their
// times.
constexpr int kItems = 1 << 20;

// Eigen may access Matrix4f with aligned vector instructions, so the array storage has to come
// from its own allocator.
template <class T>
using AlignedVector = std::vector<T, Eigen::aligned_allocator<T>>;

// The fixed seed repeats the same numbers in every run, as long as the order of the calls stays
// the same.
float Rand() {
  static std::mt19937 rng(1);
  static std::uniform_real_distribution<float> d(-2, 2);
  return d(rng);
}

TMat4f RandomMatrix() {
  TMat4f m;
  for (int i = 0; i < 16; ++i) m.data()[i] = Rand();
  return m;
}

// The out arrays are scratch space that the cases overwrite in turn, so no case may rely on what
// they hold. One array of matrices takes 2^20 * 64 bytes = 64 MB, and there are six.
struct Data {
  std::vector<TMat4f> ma, mb, mout;
  std::vector<TVec3f> pa, pb, pout;
  AlignedVector<Eigen::Matrix4f> ea, eb, eout;
  Eigen::Matrix3Xf qa, qb, qout;
  TMat4f transform;
  Data()
      : ma(kItems),
        mb(kItems),
        mout(kItems),
        pa(kItems),
        pb(kItems),
        pout(kItems),
        ea(kItems),
        eb(kItems),
        eout(kItems),
        qa(3, kItems),
        qb(3, kItems),
        qout(3, kItems) {
    for (int i = 0; i < kItems; ++i) {
      ma[i] = RandomMatrix();
      mb[i] = RandomMatrix();
      // Eigen's column vectors: the transposed matrices, same products.
      ea[i] = Eigen::Map<const Eigen::Matrix4f>(ma[i].data());
      eb[i] = Eigen::Map<const Eigen::Matrix4f>(mb[i].data());
      pa[i] = {Rand(), Rand(), Rand()};
      pb[i] = {Rand(), Rand(), Rand()};
      qa.col(i) << pa[i].x, pa[i].y, pa[i].z;
      qb.col(i) << pb[i].x, pb[i].y, pb[i].z;
    }
    transform = RandomMatrix();
    // Makes the matrix affine: its fourth column becomes 0, 0, 0, 1 and the translation stays in
    // row 3. Eigen reads the same floats column by column, so this column becomes the bottom row,
    // which Affine3f assumes to be 0 0 0 1.
    for (int j = 0; j < 3; ++j) transform[j][3] = 0;
    transform[3][3] = 1;
  }
};

Data& D() {
  static Data d;
  return d;
}

// Call this after the timed loop, when iterations() is final. Ten iterations count as 10 *
// 1,048,576 = 10,485,760 items.
void Done(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kItems); }

// Matrix multiply.
void EngineMultiply(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) d.mout[i] = Mat4fMultiply(d.ma[i], d.mb[i]);
    // Nothing reads the products, so without this the compiler could drop the work being timed.
    benchmark::DoNotOptimize(d.mout.data());
  }
  Done(state);
}
// noalias() writes each product straight into eout without a temporary, which is correct only
// because eout is neither of the operands.
void EigenMultiply(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    // (a * b)^T = b^T * a^T: the same product in column-vector form.
    for (int i = 0; i < kItems; ++i) d.eout[i].noalias() = d.eb[i] * d.ea[i];
    benchmark::DoNotOptimize(d.eout.data());
  }
  Done(state);
}

// Point transform, one call per point.
void EngineTransformPoint(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) d.pout[i] = Vec3fTransformPoint(d.pa[i], d.transform);
    benchmark::DoNotOptimize(d.pout.data());
  }
  Done(state);
}
void EigenTransformPoint(benchmark::State& state) {
  Data& d = D();
  Eigen::Affine3f t;
  // Converted once outside the loop, so that only the transforms are timed.
  t.matrix() = Eigen::Map<const Eigen::Matrix4f>(d.transform.data());
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) d.qout.col(i) = t * d.qa.col(i);
    benchmark::DoNotOptimize(d.qout.data());
  }
  Done(state);
}

// Array forms.
void EngineArrayTransform(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    Vec3fArrayTransformPoint(d.pa.data(), d.transform, kItems, d.pout.data());
    benchmark::DoNotOptimize(d.pout.data());
  }
  Done(state);
}
void EigenArrayTransform(benchmark::State& state) {
  Data& d = D();
  Eigen::Affine3f t;
  t.matrix() = Eigen::Map<const Eigen::Matrix4f>(d.transform.data());
  for (auto _ : state) {
    // With three rows in qa, Eigen takes each column as a point and adds the translation too.
    d.qout.noalias() = t * d.qa;
    benchmark::DoNotOptimize(d.qout.data());
  }
  Done(state);
}

void EngineArrayLerp(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    Vec3fArrayLerp(d.pa.data(), d.pb.data(), kItems, 0.3f, d.pout.data());
    benchmark::DoNotOptimize(d.pout.data());
  }
  Done(state);
}
void EigenArrayLerp(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    // Evaluated in one pass per component: 1 in qa and 2 in qb give 1 + (2 - 1) * 0.3 = 1.3.
    d.qout.noalias() = d.qa + (d.qb - d.qa) * 0.3f;
    benchmark::DoNotOptimize(d.qout.data());
  }
  Done(state);
}

void EngineArrayAddVector(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    Vec3fArrayAddVector(d.pa.data(), {1, 2, 3}, kItems, d.pout.data());
    benchmark::DoNotOptimize(d.pout.data());
  }
  Done(state);
}
void EigenArrayAddVector(benchmark::State& state) {
  Data& d = D();
  const Eigen::Vector3f delta(1, 2, 3);
  for (auto _ : state) {
    d.qout.noalias() = d.qa.colwise() + delta;
    benchmark::DoNotOptimize(d.qout.data());
  }
  Done(state);
}

void EngineArrayNormalize(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    // Normalizing works in place, so each iteration starts from a fresh copy; otherwise the second
    // one would get unit vectors. The copy is timed, here and on the Eigen side alike.
    d.pout = d.pa;
    Vec3fArrayNormalizeInPlace(d.pout.data(), kItems);
    benchmark::DoNotOptimize(d.pout.data());
  }
  Done(state);
}
void EigenArrayNormalize(benchmark::State& state) {
  Data& d = D();
  for (auto _ : state) {
    d.qout = d.qa;
    d.qout.colwise().normalize();
    benchmark::DoNotOptimize(d.qout.data());
  }
  Done(state);
}

// A new case needs functions named Engine and Eigen plus the same NAME, since the macro pastes
// both identifiers together.
#define PAIR(NAME)                                                               \
  BENCHMARK(Engine##NAME)->Name("engine/" #NAME)->Unit(benchmark::kMillisecond); \
  BENCHMARK(Eigen##NAME)->Name("eigen/" #NAME)->Unit(benchmark::kMillisecond);
PAIR(Multiply)
PAIR(TransformPoint)
PAIR(ArrayTransform)
PAIR(ArrayLerp)
PAIR(ArrayAddVector)
PAIR(ArrayNormalize)

// The console report, then one line per case with the time ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      // "engine/Multiply" splits at index 6 into the side "engine" and the case "Multiply". A name
      // reported again overwrites its earlier time.
      const auto slash = name.find('/');
      if (slash == std::string::npos || r.iterations == 0) continue;
      times_[name.substr(slash + 1)][name.substr(0, slash)] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nengine time / Eigen time (below 1: the engine is faster)\n");
    // A case gets a line only if both sides ran, so a filter that picks one side leaves it out.
    // Times of 5 ms and 10 ms print as 0.50.
    for (auto& [name, t] : times_)
      if (t.count("engine") && t.count("eigen")) std::printf("  %-16s %6.2f\n", name.c_str(), t["engine"] / t["eigen"]);
  }

 private:
  // Case name, then side ("engine" or "eigen"), to the time per iteration.
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

// Initialize removes the flags it knows from argv; whatever remains is reported and ends the
// program with 1 before any benchmark runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
