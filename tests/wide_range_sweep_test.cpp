// Accuracy sweep on seeded bidiagonals whose entries are log-uniform over
// [1/R, R], R = 1e2 .. 1e20, judged by the bisection reference: their smallest
// singular values lie hundreds of orders of magnitude below the largest,
// where dlasq1 is no judge. Every value below 1e-60 of the largest, and every
// value on which the solvers (automatic included) disagree, is judged; a
// value counts as wrong when its relative error exceeds 1e-11, among the
// values above 1e-290 of the largest. Prints the counts per class and
// solver, dlasq1's beside; fails on any value an own solver gets wrong.
// Long-running: labelled "sweep".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gk_bisection.h"
#include "solver_runs.h"

namespace {

constexpr double wrong_above = 1e-11;  // relative error that counts as wrong
constexpr double judged_from = 1e-290;  // smallest value judged, relative to the largest
constexpr double tiny_below = 1e-60;    // values judged whatever the solvers say

struct WideClass {
  const char* label;
  double r;        // entries exp(U(ln 1/r, ln r))
  int nmin, nmax;  // orders uniform in nmin..nmax
  int matrices;
  unsigned seed;
};

const WideClass classes[] = {
    {"R1e8", 1e8, 200, 3000, 280, 1000u},    {"R1e4", 1e4, 2000, 20000, 140, 2000u},
    {"R1e6", 1e6, 1000, 5000, 200, 4000u},   {"R1e10", 1e10, 3000, 10000, 100, 5000u},
    {"R1e20", 1e20, 100, 2000, 1000, 6000u}, {"R1e2", 1e2, 2000, 20000, 60, 3000u},
};

// Names the class in test listings.
void PrintTo(const WideClass& c, std::ostream* os) { *os << c.label; }

Matrix wide_matrix(const WideClass& c, int index) {
  std::mt19937_64 gen(c.seed + unsigned(index));
  const int n = std::uniform_int_distribution<int>(c.nmin, c.nmax)(gen);
  std::uniform_real_distribution<double> u(-std::log(c.r), std::log(c.r));
  Matrix m{std::string(c.label) + " #" + std::to_string(index) + " n=" + std::to_string(n),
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

class WideRange : public ::testing::TestWithParam<WideClass> {};

TEST_P(WideRange, OwnSolversKeepEveryValue) {
  const WideClass& c = GetParam();
  int count = c.matrices;
  if (const char* s = std::getenv("WIDE_RANGE_MATRICES")) count = std::atoi(s);  // experiments
  // Solver 0 is dlasq1, 1..4 the own solvers and the automatic method.
  constexpr int ns = 5;
  const char* names[ns] = {"dlasq1", solver_names[0], solver_names[1], solver_names[2],
                           solver_names[3]};
  long wrong[ns] = {0, 0, 0, 0, 0};
  long judged = 0;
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

    // Values 1..n - below lie above judged_from times the largest.
    const GkBisection gk(m.q, m.e);
    const double largest = got[0][0];
    const int below = gk.count_below((long double)judged_from * largest);
    for (int i = 1; i <= n - below; ++i) {
      const std::size_t k = std::size_t(i - 1);
      bool judge = got[0][k] < tiny_below * largest;
      for (int s = 1; s < ns && !judge; ++s) judge = differ(got[0][k], got[std::size_t(s)][k]);
      for (int s = 2; s < ns && !judge; ++s) judge = differ(got[1][k], got[std::size_t(s)][k]);
      if (!judge) continue;
      ++judged;
      bool bad = false;
      for (int s = 0; s < ns; ++s) {
        const double v = got[std::size_t(s)][k];
        // A value equal to the previous solver's shares its verdict.
        if (s == 0 || v != got[std::size_t(s) - 1][k]) bad = !gk.within(i, v, wrong_above);
        if (!bad) continue;
        ++wrong[s];
        if (s > 0)
          ADD_FAILURE() << names[s] << " on " << m.name << ": value " << i << " is " << v
                        << ", bisection " << double(gk.value(i)) << ", dlasq1 " << got[0][k];
      }
    }
  }
  std::printf("%-6s %8s %8s %8s %14s %14s %14s %14s\n", "class", "matrices", "judged", names[0],
              names[1], names[2], names[3], names[4]);
  std::printf("%-6s %8d %8ld %8ld %14ld %14ld %14ld %14ld\n", c.label, count, judged, wrong[0],
              wrong[1], wrong[2], wrong[3], wrong[4]);
  std::printf("(entries on [1/R, R], orders %d..%d; wrong: relative error above %.0e among "
              "values above %.0e of the largest)\n",
              c.nmin, c.nmax, wrong_above, judged_from);
  std::fflush(stdout);
}

std::string class_label(const ::testing::TestParamInfo<WideClass>& p) { return p.param.label; }

INSTANTIATE_TEST_SUITE_P(Sweep, WideRange, ::testing::ValuesIn(classes), class_label);

}  // namespace
