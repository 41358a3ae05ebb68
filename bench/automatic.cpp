// Times dlasq1, the three window-deflation solvers and the automatic method on
// the benchmark's eight families and three random classes, each method's time
// relative to dlasq1 in the same process, and prints a table and a summary
// line: the worst ratio of automatic to dlasq1 and to the best of the three.
//   automatic [-n 5000,20000] [-r repeats] [-m matrix[:order],...] [-t] [-s methods]
// matrices: the family numbers and the classes; methods: a string of the
// letters q (dlasq1, always run), 1, 2, z (the three), a. -t: the table of
// matrices that split, each at its own order. "auto diff": the largest
// relative difference of the automatic method's values from dlasq1's, over
// the values at least 1e-90 of the largest (below, dlasq1 itself errs).
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "aedqds.h"
#include "cpu_clock.h"
#include "command_lists.h"
#include "help_or_version.h"
#include "named_matrix.h"
#include "lapack.h"

namespace {

struct Matrix {
  std::vector<double> d, e;  // e has n entries, the last unused
};

// A family of the benchmark, or one of the classes (seeded).
bool build(const std::string& name, int n, Matrix& m) {
  m.d.assign(n, 0.0);
  m.e.assign(n, 0.0);
  return fill_named_matrix(name, n, m.d.data(), m.e.data());
}

// dlasq1's values below this fraction of the largest are wrong at times.
constexpr double dlasq1_trusted = 1e-90;

enum Method { q1, a1, a2, az, au, nmethods };
const char* const method_names[] = {"dlasq1", "aggdef1, dqds", "aggdef2, dqds", "aggdef2, dqd",
                                    "automatic"};
const char method_letters[] = "q12za";

// Runs method s on a copy of m; returns the singular values and info.
int solve(Method s, const Matrix& m, std::vector<double>& d, std::vector<double>& work) {
  const int n = int(m.d.size());
  d = m.d;
  std::vector<double> e = m.e;
  int info = 0, k = 10, k0 = 2, p = 0;
  double adf = 0.0;
  int iwrk = 0;
  switch (s) {
    case q1: dlasq1(n, d.data(), e.data(), work.data(), info); break;
    case a1: dlasqd10(n, k, k0, p, d.data(), e.data(), work.data(), &iwrk, info, adf); break;
    case a2: dlasqdd1(n, k, k0, p, d.data(), e.data(), work.data(), &iwrk, info, adf); break;
    case az: dlasqd1(n, k, k0, p, d.data(), e.data(), work.data(), &iwrk, info, adf); break;
    default: dlasqa1(n, d.data(), e.data(), work.data(), info, adf); break;
  }
  return info;
}

}  // namespace

const char usage[] =
    "Usage: automatic [-n 5000,20000] [-r repeats] [-m matrix[:order],...] [-t] [-s q12za]\n"
    "\n"
    "Times dlasq1, the three window-deflation solvers and the automatic method\n"
    "on each matrix at each order, relative to dlasq1 in the same process (median\n"
    "of the repeats, default 3), and prints a table and the worst ratios.\n"
    "  -n  orders, comma-separated (at least 3)\n"
    "  -r  repeats\n"
    "  -m  matrices: the families 2, 3, -3, 4, -6, 6, 7, 8 and the classes ramp,\n"
    "      toeplitz, loguniform, splitramp, blocks500, blocks300, blocks45,\n"
    "      loguniform8, weak, uniform (aedqds_sweep --help gives their formulas),\n"
    "      and blocksB, ramps B..1 in blocks of B rows; matrix:order runs that one\n"
    "      at that order only\n"
    "  -t  the matrices that split, at their orders: -m splitramp:50000,\n"
    "      blocks500:50000,blocks300:20000,splitramp:20000,blocks45:20000,\n"
    "      loguniform8:20000,weak:20000,loguniform:20000,uniform:50000\n"
    "  -s  methods: q (dlasq1, always run), 1, 2, z (the three), a (automatic)\n";

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "automatic", usage)) return 0;
  std::vector<int> orders = {5000, 20000};
  int repeats = 3;
  std::vector<std::string> names = {"2",  "3", "-3", "4",    "-6",       "6",
                                    "7",  "8", "ramp", "toeplitz", "loguniform"};
  std::string methods = "q12za";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "-n") {
      orders.clear();
      for (const std::string& s : comma_list(argv[++i])) orders.push_back(std::atoi(s.c_str()));
    } else if (i + 1 < argc && a == "-r") {
      repeats = std::atoi(argv[++i]);
    } else if (i + 1 < argc && a == "-m") {
      names = comma_list(argv[++i]);
    } else if (a == "-t") {
      names = comma_list(
          "splitramp:50000,blocks500:50000,blocks300:20000,splitramp:20000,blocks45:20000,"
          "loguniform8:20000,weak:20000,loguniform:20000,uniform:50000");
    } else if (i + 1 < argc && a == "-s") {
      methods = argv[++i];
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  bool on[nmethods];
  for (int s = 0; s < nmethods; ++s) on[s] = s == q1 || methods.find(method_letters[s]) != std::string::npos;
  if (repeats < 1) repeats = 1;

  // The solvers print statistics lines: send them away, keep the table.
  std::fflush(stdout);
  const int out = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  FILE* report = fdopen(out, "w");
  dup2(null, STDOUT_FILENO);

  std::fprintf(report, "time relative to dlasq1 in the same process, median of %d repeat(s)\n",
               repeats);
  std::fprintf(report, "%-11s %6s %10s", "matrix", "n", "dlasq1 [s]");
  for (int s = a1; s < nmethods; ++s)
    if (on[s]) std::fprintf(report, " %14s", method_names[s]);
  std::fprintf(report, " %9s %9s\n", "auto/best", "auto diff");
  std::fflush(report);

  double worst_q = 0.0, worst_b = 0.0;
  std::string at_q, at_b;
  // Each matrix at every order, or at its own.
  std::vector<std::pair<std::string, int>> runs;
  for (int n : orders) {
    for (const std::string& item : names) {
      const std::size_t colon = item.find(':');
      if (colon == std::string::npos) runs.emplace_back(item, n);
    }
  }
  for (const std::string& item : names) {
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos)
      runs.emplace_back(item.substr(0, colon), std::atoi(item.c_str() + colon + 1));
  }
  for (const auto& [name, n] : runs) {
    Matrix m;
    if (n < 3 || !build(name, n, m)) {
      std::fprintf(stderr, "unknown matrix %s or order %d\n", name.c_str(), n);
      return 2;
    }
    const std::size_t wd = std::max(int(2 * std::sqrt(double(n))) + 1, 11);
    std::vector<double> work(4 * std::size_t(n) + 2 * 11 * 11 + 6 * 11 + 2 + 4 * wd), d, ref;
    if (solve(q1, m, ref, work) != 0) {
      std::fprintf(stderr, "dlasq1 fails on %s %d\n", name.c_str(), n);
      return 1;
    }
    // Runs per sample, so that a sample lasts at least 0.2 s.
    const double t0 = process_cpu_seconds();
    solve(q1, m, d, work);
    const double once = process_cpu_seconds() - t0;
    const int k = std::max(1, int(std::ceil(0.2 / std::max(once, 1e-6))));

    std::vector<double> ratio[nmethods], tq;
    double diff = 0.0;
    int untrusted = 0;
    for (int r = 0; r < repeats; ++r) {
      double t[nmethods] = {};
      for (int s = 0; s < nmethods; ++s) {
        if (!on[s]) continue;
        const double a = process_cpu_seconds();
        int info = 0;
        for (int j = 0; j < k; ++j) info |= solve(Method(s), m, d, work);
        t[s] = (process_cpu_seconds() - a) / k;
        if (info != 0) {
          std::fprintf(stderr, "%s fails on %s %d: info %d\n", method_names[s], name.c_str(), n,
                       info);
          return 1;
        }
        if (s == au && r == 0) {
          // Far below the largest dlasq1's own values are not to be trusted
          // (its squares underflow): those are counted, not compared.
          for (int i = 0; i < n; ++i) {
            if (!(ref[i] >= dlasq1_trusted * ref[0])) {
              ++untrusted;
              continue;
            }
            const double x = std::fabs(d[i] - ref[i]) / ref[i];
            if (d[i] != ref[i] && !(x <= diff)) diff = x;
          }
        }
      }
      tq.push_back(t[q1]);
      for (int s = a1; s < nmethods; ++s)
        if (on[s]) ratio[s].push_back(t[s] / t[q1]);
    }
    std::fprintf(report, "%-11s %6d %10.4f", name.c_str(), n, median(tq));
    double best = 0.0;
    bool any = false;
    for (int s = a1; s < nmethods; ++s) {
      if (!on[s]) continue;
      const double x = median(ratio[s]);
      std::fprintf(report, " %14.3f", x);
      if (s != au && (!any || x < best)) best = x, any = true;
    }
    const std::string where = name + " " + std::to_string(n);
    if (on[au]) {
      const double x = median(ratio[au]);
      if (x > worst_q) worst_q = x, at_q = where;
      if (any) {
        std::fprintf(report, " %9.3f", x / best);
        if (x / best > worst_b) worst_b = x / best, at_b = where;
      } else {
        std::fprintf(report, " %9s", "-");
      }
      std::fprintf(report, " %9.1e", diff);
      if (untrusted > 0) std::fprintf(report, "  (%d below dlasq1's range)", untrusted);
    }
    std::fprintf(report, "\n");
    std::fflush(report);
  }
  if (on[au]) {
    std::fprintf(report, "worst automatic/dlasq1: %.3f (%s)", worst_q, at_q.c_str());
    if (!at_b.empty())
      std::fprintf(report, ", worst automatic/best of three: %.3f (%s)", worst_b, at_b.c_str());
    std::fprintf(report, "\n");
  }
  std::fclose(report);
  close(null);
  return 0;
}
