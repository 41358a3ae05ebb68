// Inputs on which a solver could loop without end: the matrix on which
// LAPACK's dlasq1 never returns, and the states in which its step routine
// dlasq3 cannot leave its retry loop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aggdef.h"
#include "gk_bisection.h"
#include "solver_runs.h"

namespace {

// Order 211, the entries d(1), e(1), d(2), e(2), ... repeating the fourteen
// 2^-37 (ten times), 6, 2^-37, 2^-37, 2^-64. dlasq1 runs into its step limit
// on a block whose entries lie below eps times its shift, and then never
// leaves the loop that should hand back the unfinished blocks.
Matrix dlasq1_never_returns() {
  const double a = std::ldexp(1.0, -37), t = std::ldexp(1.0, -64);
  const double cycle[14] = {a, a, a, a, a, a, a, a, a, a, 6.0, a, a, t};
  const int n = 211;
  Matrix m{"dlasq1 never returns, n=211", std::vector<double>(n), std::vector<double>(n, 0.0)};
  for (int i = 0; i < 2 * n - 1; ++i) (i % 2 == 0 ? m.q : m.e)[i / 2] = cycle[i % 14];
  return m;
}

// Judged by two independent references: the zero-shift QR of dbdsqr and the
// bisection on the Golub-Kahan form.
TEST(NeverHang, MatrixOnWhichDlasq1NeverReturns) {
  const Matrix m = dlasq1_never_returns();
  const int n = int(m.q.size());
  SolverRun ref = zero_shift_reference(m);
  ASSERT_EQ(ref.info, 0);
  const GkBisection gk(m.q, std::vector<double>(m.e.begin(), m.e.end() - 1));
  std::vector<double> bis(n);
  for (int i = 0; i < n; ++i) bis[i] = double(gk.value(i + 1));
  EXPECT_LE(worst_rel_diff(ref.d, bis), 1e-13) << "the two references";
  for (Solver s : solvers) {
    const SolverRun r = run_solver(s, m, 10);
    ASSERT_EQ(r.info, 0) << solver_names[s];
    EXPECT_LE(worst_rel_diff(r.d, ref.d), 1e-13) << solver_names[s];
    EXPECT_LE(worst_rel_diff(r.d, bis), 1e-13) << solver_names[s];
  }
}

}  // namespace

// The window test of the dqds-based strategy tries a value on the window and
// may reject it after the trial shift; the leading part then goes back by the
// shift. Windows with a value far below their entries and a core shift far
// above them (the trial's last q is then rounding noise of either sign) must
// come back without a negative or NaN entry: the core hands them to dlasq3.
TEST(NeverHang, WindowTestLeavesNoNegativeEntry) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int rk = 12, N = 16;
  int rejected = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<double> z(4 * N + 4 * rk, 0.0);
    for (int k = 1; k <= N; ++k) {
      z[4 * k - 4] = std::exp(4.0 * unit(gen) - 2.0);
      z[4 * k - 2] = k < N ? std::exp(8.0 * unit(gen) - 6.0) : 0.0;
    }
    z[4 * N - 4] = std::pow(10.0, -10.0 - 20.0 * unit(gen));  // a tiny last q
    z[4 * (N - 1) - 2] *= std::pow(10.0, -8.0 * unit(gen));
    const double sigma = std::pow(10.0, 16.0 * unit(gen) - 4.0);
    if (aggdef3i(z.data(), N, N, sigma, rk, rk).values == 0) ++rejected;
    for (int k = N - rk + 1; k <= N; ++k) {
      ASSERT_GE(z[4 * k - 4], 0.0) << "trial " << trial << " q of row " << k;
      if (k < N) {
        ASSERT_GE(z[4 * k - 2], 0.0) << "trial " << trial << " e of row " << k;
      }
    }
  }
  EXPECT_GT(rejected, 0);
}
