// Small fixtures for faults found by the accuracy sweep, the sanitizers and
// the fuzzer: deflation windows that reached across a split into another
// block, plane rotations of entries whose squares underflow, and the 2-by-2
// eigenvalue formula on entries of a few subnormal units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "aedqds.h"
#include "gk_bisection.h"
#include "solver_runs.h"
#include "aggdef.h"
#include "dlasq3z.h"
#include "lapack.h"

namespace {

SolverRun solve(Solver s, const std::vector<double>& q, const std::vector<double>& e, int k) {
  return run_solver(s, Matrix{"", q, e}, k);
}

std::vector<double> reference(const std::vector<double>& q, const std::vector<double>& e) {
  const SolverRun r = reference(Matrix{"", q, e});
  EXPECT_EQ(r.info, 0);
  return r.d;
}

// Ones on the diagonal, twos above it and one zero coupling low in the
// matrix: the lower block shrinks to a few rows while its step count is high,
// and repeated window calls walked n0 up to the split. The window then took
// rows of the upper block, with another shift and its split mark as
// coupling: errors of 1e-11 up to 1e+19 in some values.
TEST(WindowDeflation, StaysInsideTheActiveBlock) {
  struct Case {
    Solver s;
    int n, k, zero_at;  // e(zero_at) = 0, 1-based
  };
  const Case cases[] = {
      {aggdef2_dqd, 100, 10, 69},  // repeated windows, k = floor(sqrt(n))
      {aggdef1_dqds, 300, 3, 67},  // small k: windows of 11 rows on short blocks
      {aggdef2_dqds, 300, 3, 65},
  };
  for (const Case& c : cases) {
    std::vector<double> q(c.n, 1.0), e(c.n, 2.0);
    e[c.zero_at - 1] = 0.0;
    const std::vector<double> ref = reference(q, e);
    const SolverRun r = solve(c.s, q, e, c.k);
    ASSERT_EQ(r.info, 0) << solver_names[c.s];
    EXPECT_LE(worst_rel_diff(r.d, ref, 0.0), 1e-13) << solver_names[c.s] << " n=" << c.n;
    EXPECT_GT(r.deflated(), 0.0) << solver_names[c.s] << ": the windows are still used";
  }
}

// Singular values of an upper bidiagonal (diagonal d, superdiagonal e).
std::vector<double> bidiagonal_values(std::vector<double> d, std::vector<double> e) {
  const int n = int(d.size());
  e.resize(std::max(n, 1));
  std::vector<double> work(4 * std::size_t(n));
  int info = -99;
  dlasq1(n, d.data(), e.data(), work.data(), info);
  EXPECT_EQ(info, 0);
  return d;
}

// Window values far below the matrix's largest give arrow entries near
// 1e-160, whose squares underflow: the rotations divided by a zero norm and
// filled the reduced bidiagonal with NaNs.
TEST(ArrowChasing, EntriesWithUnderflowingSquares) {
  const double tiny = std::ldexp(1.0, -540);
  const std::vector<double> d0{3.0, 2.0, 1.5, 0.5}, e0{1.0, 0.75, 0.25, 0.0};
  for (double scale : {1.0, tiny, tiny / 64.0}) {
    std::vector<double> d(d0), e(e0);
    for (double& x : d) x *= scale;
    for (double& x : e) x *= scale;
    arrow2bi(4, d.data(), e.data());
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(std::isfinite(d[i]) && std::isfinite(e[i]))
          << "scale " << scale << " entry " << i;
    EXPECT_EQ(d[0], 3.0 * scale) << "the corner stays";
    EXPECT_EQ(e[3], 0.0);
    // The same singular values as the arrow scaled back to ordinary size.
    std::vector<double> db(d), eb(e.begin(), e.begin() + 3);
    for (double& x : db) x /= scale;
    for (double& x : eb) x /= scale;
    const std::vector<double> got = bidiagonal_values(db, eb);
    std::vector<double> want;
    {
      // The arrow itself as a dense matrix: first row d(1), e(1..3).
      std::vector<double> a(16, 0.0), s(4), work(64);
      for (int j = 0; j < 4; ++j) a[j + 4 * j] = d0[j];
      for (int j = 1; j < 4; ++j) a[0 + 4 * j] = e0[j - 1];
      int info = -99;
      dgesvd("N", "N", 4, 4, a.data(), 4, s.data(), nullptr, 1, nullptr, 1, work.data(), 64, info);
      ASSERT_EQ(info, 0);
      want = s;
    }
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], want[i], 1e-14 * want[0]) << "scale " << scale << " value " << i;
  }
}

// The same fault seen from the solver: a coupling of 1e304 puts the rest of
// the matrix 300 orders of magnitude below it; the SVD-based solver returned
// five NaN singular values with info = 0. Values that far below the largest
// are only normwise meaningful, in dlasq1 as well.
TEST(ArrowChasing, SolverWithHugeCouplingReturnsNoNaN) {
  const int n = 150;
  std::vector<double> q(n), e(n, 1.0);
  for (int i = 0; i < n; ++i) q[i] = n - i;
  q[n - 1] = 0.0;
  e[n - 2] = 1e304;
  const std::vector<double> ref = reference(q, e);
  for (Solver s : {aggdef1_dqds, aggdef2_dqds, aggdef2_dqd}) {
    const SolverRun r = solve(s, q, e, 10);
    ASSERT_EQ(r.info, 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(r.d[i], 0.0) << solver_names[s] << " value " << i;
      if (i > 0) {
        ASSERT_LE(r.d[i], r.d[i - 1]) << solver_names[s] << " value " << i;
      }
    }
    EXPECT_LE(worst_rel_diff(r.d, ref, n * std::numeric_limits<double>::epsilon()), 1e-13)
        << solver_names[s];
  }
}

// A 2-by-2 block whose entries are one unit of the smallest subnormal: half
// their sum rounds to zero and the eigenvalue formula gave 0/0. Reached by
// the zero-shift step on matrices spanning the whole exponent range, and by
// the cores' order-2 case directly.
TEST(TwoByTwo, EntriesOfOneSubnormalUnit) {
  const double u = std::numeric_limits<double>::denorm_min();
  {
    std::vector<double> z{u, u, u, 0.0, 0.0, 0.0};
    int info = -99;
    double adf = 0.0;
    dlasqd2(2, 10, 2, 0, 1.0, z.data(), nullptr, info, adf);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(z[0] >= z[1] && z[1] >= 0.0) << z[0] << " " << z[1];
    EXPECT_TRUE(std::isfinite(z[5])) << "sum of the eigenvalues";
  }
  {
    // Rows 1 and 2 of a block in both parities: q = u, e = u, q = u.
    std::vector<double> z{u, u, u, u, u, u, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    dqds_state s;
    s.n0 = 2;
    std::int64_t ndiv = 0;
    dlasq3z(z.data(), s, ndiv);
    EXPECT_EQ(s.n0, 0) << "both values deflate";
    EXPECT_TRUE(z[0] >= 0.0 && std::isfinite(z[0])) << z[0];
    EXPECT_TRUE(z[4] >= 0.0 && std::isfinite(z[4])) << z[4];
  }
}

// A wide-range matrix of order 1911 whose smallest singular value,
// 1.4499173240110e-231, came back as half of it from the two dqds-based
// solvers: they kept the large last q at the bottom, and in that orientation
// the dqds step's last pivots, a tiny one divided by a coupling 1e470 times
// larger, underflowed to zero. The solvers now start in the orientation the
// reference starts in.
TEST(TinyValues, SmallestValueOfAWideRangeMatrix) {
  std::ifstream in(std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                   "/tiny_value_1911.txt");
  int n = 0;
  ASSERT_TRUE(in >> n);
  std::vector<double> q(n), e(n, 0.0);
  for (double& x : q) in >> x;
  for (int i = 0; i < n - 1; ++i) in >> e[i];
  ASSERT_TRUE(in) << "the case file is incomplete";
  const GkBisection gk(q, e);
  for (Solver s : solvers) {
    const SolverRun r = solve(s, q, e, 10);
    ASSERT_EQ(r.info, 0) << solver_names[s];
    EXPECT_NEAR(r.d[n - 1], 1.4499173240110e-231, 1e-13 * 1.4499173240110e-231) << solver_names[s];
    for (int i = n - 3; i <= n; ++i) {
      const double want = double(gk.value(i));
      EXPECT_NEAR(r.d[i - 1], want, 1e-13 * want) << solver_names[s] << " value " << i;
    }
  }
}

}  // namespace
