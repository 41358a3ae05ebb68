// Zero-shift dqd transforms with m in flight (m = 1..4): processor time per
// row and transform, on a block of the benchmark's order; also with the
// inputs kept as the core keeps them, and one at a time against LAPACK's.
//   dqd_sweeps_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <vector>

#include "dqd_pipeline.h"
#include "dqd_sweep.h"
#include "lapack.h"
#include "families.h"
#include "help_or_version.h"

namespace {

constexpr int order = 20000;

// The qd array of the benchmark matrix, squared and spread as the core holds
// it, its couplings already reduced by a few transforms.
std::vector<double> block() {
  std::vector<double> q(order), e(order);
  int j = 1;
  fill_family(-3, order, q.data(), e.data(), j);
  std::vector<double> z(4 * order);
  for (int k = 0; k < order; ++k) {
    z[4 * k] = q[k] * q[k];
    z[4 * k + 2] = k + 1 < order ? e[k] * e[k] : 0.0;
  }
  double p[6];
  dqd_sweeps(1, order, z.data(), 0, 4, p[0], p[1], p[2], p[3], p[4], p[5]);
  return z;
}

// Runs `call(z, pp)`, which takes m transforms from parity pp, over and over.
template <class Call>
void run(benchmark::State& state, int m, Call call) {
  const std::vector<double> start = block();
  std::vector<double> z = start;
  int pp = 0;
  long done = 0;
  for (auto _ : state) {
    // Back to the start now and then, so that the couplings do not decay
    // into another regime of the recurrence.
    if (done >= 400) {
      state.PauseTiming();
      z = start;
      pp = 0;
      done = 0;
      state.ResumeTiming();
    }
    call(z.data(), pp);
    benchmark::DoNotOptimize(z.data());
    pp = (pp + m) % 2;
    done += m;
  }
  state.SetItemsProcessed(state.iterations() * m * order);
  // Seconds per row and transform, printed with its SI prefix (n for ns).
  state.counters["per_row_and_sweep"] = benchmark::Counter(
      double(state.iterations()) * m * order,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sweeps(benchmark::State& state) {
  const int m = int(state.range(0));
  double p[6];
  run(state, m, [&](double* z, int pp) {
    dqd_sweeps(1, order, z, pp, m, p[0], p[1], p[2], p[3], p[4], p[5]);
  });
}

// As the core's steps run them: each transform but the last keeps its input.
void sweeps_kept(benchmark::State& state) {
  const int m = int(state.range(0));
  std::vector<double> keep(dqd_keep_size(order));
  double p[6];
  run(state, m, [&](double* z, int pp) {
    dqd_sweeps(1, order, z, pp, m, p[0], p[1], p[2], p[3], p[4], p[5], keep.data());
  });
}

// One at a time, for comparison: the project's transform and LAPACK's.
void one_sweep(benchmark::State& state) {
  double p[6];
  run(state, 1, [&](double* z, int pp) {
    dqd_sweep(1, order, z, pp, p[0], p[1], p[2], p[3], p[4], p[5]);
  });
}
void lapack_dlasq6(benchmark::State& state) {
  double p[6];
  run(state, 1, [&](double* z, int pp) {
    dlasq6(1, order, z, pp, p[0], p[1], p[2], p[3], p[4], p[5]);
  });
}

}  // namespace

BENCHMARK(sweeps)->DenseRange(1, 4)->ArgName("m");
BENCHMARK(sweeps_kept)->DenseRange(2, 4)->ArgName("m");
BENCHMARK(one_sweep);
BENCHMARK(lapack_dlasq6);
// Google Benchmark's main, which answers --help, and --version.
int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "dqd_sweeps_bench", nullptr)) return 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
