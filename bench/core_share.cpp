// Whether the processor core under this thread is shared at moments with
// other work, and what that costs the zero-shift transforms in flight. For
// some seconds it takes, in turn, samples of a fraction of a millisecond:
// four and two transforms in flight of a fixed 500-row qd array, and a
// pointer chase through 28 KB, all of it in the first-level data cache,
// which only another hardware thread of the same core can take from it.
// Over windows of 50 ms it prints each sample kind's time relative to its
// median (50th, 90th, 99th percentile, max), the correlation of the windows,
// and the kinds' ratios in the windows where four in flight are slow; the
// median time per unit, a row of one transform or a step of the chase.
//   core_share [seconds]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "dqd_pipeline.h"
#include "help_or_version.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int rows = 500;
constexpr double window = 0.05;
constexpr const char* kinds[] = {"4 in flight", "2 in flight", "L1 chase"};
constexpr int nk = 3;
// What one sample does: rows times transforms, or steps of the chase.
constexpr double units[] = {40.0 * 4 * rows, 20.0 * 4 * rows, 60000.0};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = double(x.size());
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
  const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace

const char usage[] =
    "Usage: core_share [seconds]\n"
    "\n"
    "Samples, in turn for the given seconds (default 30), four and two\n"
    "zero-shift transforms in flight on a fixed qd array and a pointer chase\n"
    "through 28 KB, all in the first-level data cache, and prints over 50 ms\n"
    "windows each kind's time relative to its median, their correlation and\n"
    "their ratios where four in flight are above 1.15; ns/unit: the median\n"
    "time of a row of one transform, or of a step of the chase. Run it pinned.\n";

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "core_share", usage)) return 0;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  if (argc > 2 || !(seconds >= 1.0)) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::mt19937_64 g(1);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  std::vector<double> start(4 * rows + 8, 0.0);
  for (int k = 0; k < rows; ++k) {
    start[4 * k] = 1e10 * u(g);
    start[4 * k + 2] = 1e9 * u(g);
  }
  std::vector<double> z = start, keep(dqd_keep_size(rows));
  const auto transforms = [&](int m, int repeats) {
    double p[6];
    for (int r = 0; r < repeats; ++r) {
      std::copy(start.begin(), start.end(), z.begin());
      for (int s = 0, pp = 0; s < 4; s += m, pp = (pp + m) % 2)
        dqd_sweeps(1, rows, z.data(), pp, m, p[0], p[1], p[2], p[3], p[4], p[5], keep.data());
    }
  };
  // One step per 64-byte line, in a random cycle.
  const std::size_t lines = (28 << 10) / 64;
  std::vector<std::size_t> next(lines * 8), order(lines);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin() + 1, order.end(), g);
  for (std::size_t i = 0; i < lines; ++i) next[order[i] * 8] = order[(i + 1) % lines] * 8;
  std::size_t at = 0;
  const auto chase = [&](long steps) {
    for (long i = 0; i < steps; ++i) at = next[at];
  };

  std::vector<double> when, t[nk];
  const double begin = now();
  for (double a = begin; a < begin + seconds;) {
    when.push_back(a - begin);
    transforms(4, 40);
    const double b = now();
    transforms(2, 20);
    const double c = now();
    chase(60000);
    const double d = now();
    t[0].push_back(b - a);
    t[1].push_back(c - b);
    t[2].push_back(d - c);
    a = d;
  }
  // Each window's median of each kind, relative to the kind's median.
  std::vector<double> w[nk];
  for (int k = 0; k < nk; ++k) {
    const double med = percentile(t[k], 0.5);
    std::vector<double> in;
    for (std::size_t i = 0; i < when.size(); ++i) {
      in.push_back(t[k][i] / med);
      if (i + 1 == when.size() || int(when[i + 1] / window) != int(when[i] / window)) {
        w[k].push_back(percentile(in, 0.5));
        in.clear();
      }
    }
  }
  std::printf("%zu samples in %zu windows of 50 ms; window time relative to the median\n",
              when.size(), w[0].size());
  std::printf("%-12s %9s %6s %6s %6s %6s %10s\n", "kind", "ns/unit", "p50", "p90", "p99", "max",
              "corr(4 in)");
  for (int k = 0; k < nk; ++k)
    std::printf("%-12s %9.3f %6.3f %6.3f %6.3f %6.3f %10.2f\n", kinds[k],
                1e9 * percentile(t[k], 0.5) / units[k], percentile(w[k], 0.5),
                percentile(w[k], 0.9), percentile(w[k], 0.99), percentile(w[k], 1.0),
                correlation(w[0], w[k]));
  std::vector<double> slow[nk];
  for (std::size_t i = 0; i < w[0].size(); ++i)
    if (w[0][i] > 1.15)
      for (int k = 0; k < nk; ++k) slow[k].push_back(w[k][i]);
  std::printf("windows with 4 in flight above 1.15: %zu", slow[0].size());
  if (!slow[0].empty()) {
    std::printf("; their medians:");
    for (int k = 0; k < nk; ++k) std::printf(" %s %.3f", kinds[k], percentile(slow[k], 0.5));
  }
  std::printf("\n");
  const volatile std::size_t end = at;  // the chase's result, so that it is run
  return int(end != at);
}
