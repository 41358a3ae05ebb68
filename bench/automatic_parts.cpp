// Where the automatic method's time goes on one matrix, for each thread
// count: wall-clock and processor time of the call, and the shares of its
// zero-shift runs, window attempts and the rest (shifted steps, split scans,
// set-up), on the monotonic clock of the calling thread. The parts other
// than the zero-shift runs are what threads do not share.
//   automatic_parts matrix order [threads ...]
// matrix: a family number of the benchmark or a class (matrix_classes.h).
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "automatic.h"
#include "families.h"
#include "help_or_version.h"
#include "matrix_classes.h"

namespace {

const char usage[] =
    "usage: automatic_parts matrix order [threads ...]\n"
    "  matrix: a family number (2, 3, -3, 4, -6, 6, 7, 8) or a matrix class\n"
    "  threads: the thread counts to run (default 1)\n";

double seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "automatic_parts", usage)) return 0;
  if (argc < 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string name = argv[1];
  const int n = std::atoi(argv[2]);
  std::vector<int> threads;
  for (int i = 3; i < argc; ++i) threads.push_back(std::atoi(argv[i]));
  if (threads.empty()) threads.push_back(1);
  std::vector<double> d(std::max(n, 1)), e(std::max(n, 1));
  char* end = nullptr;
  const long family = std::strtol(name.c_str(), &end, 10);
  const bool is_family = !name.empty() && *end == '\0' &&
                         std::find(std::begin(family_numbers), std::end(family_numbers),
                                   family) != std::end(family_numbers);
  if (n < 1 || std::any_of(threads.begin(), threads.end(), [](int t) { return t < 1; }) ||
      !(is_family || is_matrix_class(name))) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (is_family) {
    int j = 0;
    fill_family(int(family), n, d.data(), e.data(), j);
  } else {
    fill_matrix_class(name, n, default_class_seed, d.data(), e.data());
  }

  std::printf("%-10s %7s %7s %8s %8s %9s %9s %7s %10s %8s\n", "matrix", "n", "threads",
              "wall [s]", "cpu [s]", "zero [%]", "windows", "rest", "steps", "zero");
  const std::size_t room = 4 * std::size_t(n) + 4 * std::size_t(int(std::sqrt(double(n))) + 12);
  for (int t : threads) {
    std::vector<double> z(room, 0.0);
    for (int k = 0; k < n; ++k) {
      z[2 * k] = d[k] * d[k];
      z[2 * k + 1] = k + 1 < n ? e[k] * e[k] : 0.0;
    }
    int info = 0;
    double adf_time = 0.0;
    dqds_counts c;
    const double w0 = seconds(CLOCK_MONOTONIC), c0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    automatic_core(n, z.data(), info, adf_time, &c, nullptr, dqd_max_in_flight, nullptr, t);
    const double wall = seconds(CLOCK_MONOTONIC) - w0;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    if (info != 0) {
      std::fprintf(stderr, "automatic_parts: info = %d\n", info);
      return 1;
    }
    const double rest = std::max(0.0, wall - c.dqd_time - c.adf_time);
    std::printf("%-10s %7d %7d %8.3f %8.3f %8.1f%% %8.1f%% %6.1f%% %10lld %8lld\n",
                name.c_str(), n, t, wall, cpu, 100.0 * c.dqd_time / wall,
                100.0 * c.adf_time / wall, 100.0 * rest / wall, (long long)c.iter,
                (long long)c.zero_steps);
    std::fflush(stdout);
  }
  return 0;
}
