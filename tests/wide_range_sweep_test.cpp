// Accuracy sweep on seeded bidiagonals whose entries are log-uniform over a
// wide range, judged by the bisection reference: their smallest singular
// values lie hundreds of orders of magnitude below the largest, where dlasq1
// is no judge. Every value on which the solvers (automatic included) disagree, and the
// smallest few of each matrix, are bisected; a value counts as wrong when it
// is above 1e-290 and its relative error exceeds 1e-11. Prints the counts per
// class and solver; fails on any value an own solver gets wrong while dlasq1
// gets it right. Long-running: labelled "sweep".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gk_bisection.h"
#include "solver_runs.h"

namespace {

constexpr double wrong_above = 1e-11;  // relative error that counts as wrong
constexpr double judged_from = 1e-290;  // smallest value judged
constexpr int smallest_few = 3;

struct WideClass {
  const char* name;
  double lo, hi;      // entries exp(U(ln lo, ln hi))
  int nmin, nmax;     // orders uniform in nmin..nmax
  int matrices;
  unsigned seed;
};

const WideClass classes[] = {
    {"1e-8..1e8, n 200-3000", 1e-8, 1e8, 200, 3000, 150, 1000u},
    {"1e-4..1e4, n 2000-20000", 1e-4, 1e4, 2000, 20000, 80, 2000u},
    {"1e-2..1e2, n 2000-20000", 1e-2, 1e2, 2000, 20000, 60, 3000u},
};

// Values the zero-shift variant (and, once, the automatic method) gets wrong
// while dlasq1 and the shifted variant are right. Both are lost in one call of
// LAPACK's shifted step (dlasq3, its transform dlasq5), which forms the last
// two pivots as q * (d / (d + e)); the variant's zero-shift steps only bring
// it there with a smaller shift. Quantities are those of the core's scaled,
// squared qd array. Open; counted and printed, not failed on.
// - class 0, #81 (n 2960): value 2958 (8.6e-180) is lost by both
//   dqds-window solvers in the same call, the first step on block 577..1694
//   (the 2489th step routine call, shifted, dlasq4 gives shift 0): at row
//   1693 the quotient 9.0e-55 / 2.0e279 underflows to 0, both last pivots
//   become 0, and the value deflates as the block's shift alone.
//   "aggdef2, dqds" carries 1.87e-83 there, a quarter of the value's square,
//   and returns half the value, as dlasq1 does to the last digit; the
//   zero-shift variant carries 2.37e-93 and returns 4.9e-185, which sorts
//   below value 2959 (9.7e-185), so the sweep sees the loss at 2959.
// - class 1, #17 (n 19456): value 19456 (5.5e-190). The first step after
//   the split that moves the block's top to row 4896 (the 15th call, shifted,
//   shift 3.2e-96; it first deflates row 19451) forms the last pivot with the quotient 8.6e-75 / 1.9e242 = 4.5e-317, a
//   subnormal with 23 significant bits: the pivot, and with it the value's
//   distance from the shift, is 1.6e-8 too small, the singular value 2.1e-9.
//   The shifted variant meets the quotient 6.2e-310 there and loses nothing.
//   The automatic method, whose zero-shift epochs bring the value down the
//   same way, returns 5.48268159e-190 for it (4.0e-9 off; not yet traced to
//   its call).
struct Known {
  int cls, index, value, solver;  // solver 1..4 as in the table
};
const Known known_open[] = {{0, 81, 2959, 3}, {1, 17, 19456, 3}, {1, 17, 19456, 4}};

bool is_known(int cls, int index, int value, int solver) {
  for (const Known& k : known_open)
    if (k.cls == cls && k.index == index && k.value == value && k.solver == solver) return true;
  return false;
}

Matrix wide_matrix(const WideClass& c, int index) {
  std::mt19937_64 gen(c.seed + unsigned(index));
  const int n = std::uniform_int_distribution<int>(c.nmin, c.nmax)(gen);
  std::uniform_real_distribution<double> u(std::log(c.lo), std::log(c.hi));
  Matrix m{std::string(c.name) + " #" + std::to_string(index) + " n=" + std::to_string(n),
           std::vector<double>(n), std::vector<double>(n)};
  for (int i = 0; i < n; ++i) {
    m.q[i] = std::exp(u(gen));
    m.e[i] = std::exp(u(gen));
  }
  m.e[n - 1] = 0.0;
  return m;
}

bool differ(double a, double b) {
  return std::fabs(a - b) > wrong_above * std::fmax(std::fabs(a), std::fabs(b));
}

class WideRange : public ::testing::TestWithParam<int> {};

TEST_P(WideRange, OwnSolversWrongOnlyWhereDlasq1IsWrong) {
  const WideClass& c = classes[GetParam()];
  int count = c.matrices;
  if (const char* s = std::getenv("WIDE_RANGE_MATRICES")) count = std::atoi(s);  // experiments
  // Solver 0 is dlasq1, 1..4 the own solvers and the automatic method.
  constexpr int ns = 5;
  const char* names[ns] = {"dlasq1", solver_names[0], solver_names[1], solver_names[2],
                           solver_names[3]};
  long wrong[ns] = {0, 0, 0, 0, 0};
  long judged = 0, bisected = 0;
  for (int index = 0; index < count; ++index) {
    const Matrix m = wide_matrix(c, index);
    const int n = int(m.q.size());
    std::vector<std::vector<double>> got;
    const SolverRun ref_run = reference(m);
    ASSERT_EQ(ref_run.info, 0) << "dlasq1 on " << m.name;
    got.push_back(ref_run.d);
    for (Solver s : with_automatic) {
      const SolverRun r = run_solver(s, m);
      ASSERT_EQ(r.info, 0) << solver_names[s] << " on " << m.name;
      got.push_back(r.d);
    }

    const GkBisection gk(m.q, m.e);
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = std::size_t(i - 1);
      bool judge = i > n - smallest_few;
      for (int s = 1; s < ns && !judge; ++s) judge = differ(got[0][k], got[std::size_t(s)][k]);
      for (int s = 2; s < ns && !judge; ++s) judge = differ(got[1][k], got[std::size_t(s)][k]);
      if (!judge) continue;
      ++bisected;
      const double r = double(gk.value(i));
      if (!(r > judged_from)) continue;
      ++judged;
      bool bad[ns];
      for (int s = 0; s < ns; ++s) {
        bad[s] = differ(got[std::size_t(s)][k], r);
        if (bad[s]) ++wrong[s];
      }
      for (int s = 1; s < ns; ++s) {
        if (!(bad[s] && !bad[0])) continue;
        const bool known = is_known(GetParam(), index, i, s);
        EXPECT_TRUE(known) << names[s] << " on " << m.name << ": value " << i << " is "
                           << got[std::size_t(s)][k] << ", bisection " << r << ", dlasq1 "
                           << got[0][k];
        if (known) {
          std::printf("known open: %s on %s, value %d: %.17g, bisection %.17g\n", names[s],
                      m.name.c_str(), i, got[std::size_t(s)][k], r);
        }
      }
    }
  }
  std::printf("%-26s %8s %8s %8s %14s %14s %14s %14s\n", "class", "matrices", "judged",
              names[0], names[1], names[2], names[3], names[4]);
  std::printf("%-26s %8d %8ld %8ld %14ld %14ld %14ld %14ld\n", c.name, count, judged, wrong[0],
              wrong[1], wrong[2], wrong[3], wrong[4]);
  std::printf("(values bisected: %ld; wrong: relative error above %.0e among values above "
              "%.0e)\n",
              bisected, wrong_above, judged_from);
  std::fflush(stdout);
}

std::string class_label(const ::testing::TestParamInfo<int>& p) {
  static const char* const labels[] = {"Entries1e8", "Entries1e4", "Entries1e2"};
  return labels[p.param];
}

INSTANTIATE_TEST_SUITE_P(Sweep, WideRange, ::testing::Values(0, 1, 2), class_label);

}  // namespace
