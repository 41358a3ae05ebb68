// The zero-shift step: its bottom deflation checks and the dqd transform.
#include "dlasq3z.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lapack.h"
#include "qd_constants.h"

namespace {

// Step state of one call, compared as a whole.
struct State {
  int n0 = 0, pp = 0, ttype = -3;
  std::int64_t ndiv = 100;
  double dmin = 0.25, sigma = 0.0, desig = 0.0, qmax = 9.0, dmin1 = 1.5, dmin2 = 2.5, dn = 3.5,
         dn1 = 4.5, dn2 = 5.5, g = 0.125, tau = 0.75;
  std::vector<double> z;
  bool operator==(const State&) const = default;
};

// One step on rows i0..s.n0, through the iteration's step state.
void step(int i0, State& s) {
  dqds_state st{i0,      s.n0,    s.pp,    s.dmin, s.sigma, s.desig, s.qmax, s.ttype,
                s.dmin1, s.dmin2, s.dn,    s.dn1,  s.dn2,   s.g,     s.tau};
  dlasq3z(s.z.data(), st, s.ndiv);
  EXPECT_EQ(st.i0, i0);
  s.n0 = st.n0;
  s.pp = st.pp;
  s.ttype = st.ttype;
  s.dmin = st.dmin;
  s.sigma = st.sigma;
  s.desig = st.desig;
  s.qmax = st.qmax;
  s.dmin1 = st.dmin1;
  s.dmin2 = st.dmin2;
  s.dn = st.dn;
  s.dn1 = st.dn1;
  s.dn2 = st.dn2;
  s.g = st.g;
  s.tau = st.tau;
}

// A qd array of an unreduced block, four entries per row; both parities hold
// the same values, as after a step that changed nothing.
State block(const std::vector<double>& q, const std::vector<double>& e) {
  State s;
  const int n = int(q.size());
  s.z.assign(4 * n + 4, 0.0);
  for (int k = 1; k <= n; ++k) {
    s.z[4 * k - 4] = s.z[4 * k - 3] = q[k - 1];
    s.z[4 * k - 2] = s.z[4 * k - 1] = k < n ? e[k - 1] : 0.0;
  }
  s.n0 = n;
  return s;
}

// Eigenvalues, in decreasing order, of the tridiagonal B^T B with squared
// diagonal q and squared superdiagonal e.
std::vector<double> eigenvalues(const std::vector<double>& q, const std::vector<double>& e) {
  const int n = int(q.size());
  std::vector<double> d(n), off(n), work(1);
  for (int k = 0; k < n; ++k) {
    d[k] = q[k] + (k > 0 ? e[k - 1] : 0.0);
    if (k < n - 1) off[k] = std::sqrt(q[k] * e[k]);
  }
  int info = 0;
  dsteqr("N", n, d.data(), off.data(), nullptr, 1, work.data(), info);
  EXPECT_EQ(info, 0);
  std::sort(d.rbegin(), d.rend());
  return d;
}

// The iteration's compile-time constants are LAPACK's machine constants.
TEST(QdConstants, AreDlamchs) {
  EXPECT_EQ(qd_eps, dlamch("Precision"));
  EXPECT_EQ(qd_safmin, dlamch("Safe minimum"));
  EXPECT_EQ(qd_tol2, (100.0 * dlamch("Precision")) * (100.0 * dlamch("Precision")));
}

TEST(Dlasq3z, EmptyBlockChangesNothing) {
  State s = block({4.0, 2.0}, {0.5});
  s.n0 = 0;
  const State before = s;
  step(1, s);
  EXPECT_EQ(s, before);
}

TEST(Dlasq3z, OneElementBlockDeflatesWithoutStep) {
  State s = block({4.0, 2.0, 3.0}, {0.5, 0.25});
  s.sigma = 0.5;
  s.n0 = 3;
  State expect = s;
  step(3, s);
  expect.z[8] = 3.0 + 0.5;
  expect.n0 = 2;
  EXPECT_EQ(s, expect);
}

TEST(Dlasq3z, TwoByTwoBlockDeflatesBothValues) {
  // Rows 2..3 form the block; their two eigenvalues plus sigma are stored,
  // the larger one first, and nothing else but n0 and z changes.
  const std::vector<double> q{9.0, 1.0, 3.0}, e{0.0, 0.75};
  State s = block(q, e);
  s.sigma = 0.125;
  State expect = s;
  step(2, s);
  const auto lam = eigenvalues({1.0, 3.0}, {0.75});
  EXPECT_EQ(s.n0, 0 + 1);
  EXPECT_NEAR(s.z[4], lam[0] + 0.125, 4e-16 * lam[0]);
  EXPECT_NEAR(s.z[8], lam[1] + 0.125, 4e-16 * lam[0]);
  expect.n0 = s.n0;
  expect.z = s.z;
  EXPECT_EQ(s, expect);
}

TEST(Dlasq3z, NegligibleBottomCouplingDeflatesOneValue) {
  // e(3) is negligible: row 4 deflates alone, then the rest takes a step.
  const std::vector<double> q{5.0, 4.0, 2.0, 1.0}, e{1.0, 0.5, 1e-40};
  State s = block(q, e);
  step(1, s);
  EXPECT_EQ(s.n0, 3);
  EXPECT_EQ(s.z[12], 1.0);
  // The remaining three rows take one zero-shift step.
  EXPECT_EQ(s.tau, 0.0);
  EXPECT_EQ(s.ndiv, 100 + (3 - 1 + 2));
}

TEST(Dlasq3z, StepIsOneZeroShiftTransform) {
  // pp = 2 reads the checks at 4 n0 + 2 and takes the step in parity 0;
  // the result is exactly what the zero-shift transform gives.
  const std::vector<double> q{5.0, 4.0, 3.0, 2.0, 1.0}, e{0.5, 0.4, 0.3, 0.2};
  for (int pp : {0, 2}) {
    State s = block(q, e);
    s.pp = pp;
    s.sigma = 0.0;
    State ref = block(q, e);
    dlasq6(1, ref.n0, ref.z.data(), 0, ref.dmin, ref.dmin1, ref.dmin2, ref.dn, ref.dn1, ref.dn2);
    step(1, s);
    EXPECT_EQ(s.pp, 0);
    EXPECT_EQ(s.n0, 5);
    EXPECT_EQ(s.z, ref.z);
    EXPECT_EQ(s.dmin, ref.dmin);
    EXPECT_EQ(s.dmin1, ref.dmin1);
    EXPECT_EQ(s.dmin2, ref.dmin2);
    EXPECT_EQ(s.dn, ref.dn);
    EXPECT_EQ(s.dn1, ref.dn1);
    EXPECT_EQ(s.dn2, ref.dn2);
    EXPECT_EQ(s.ndiv, 100 + 6);
    EXPECT_EQ(s.tau, 0.0);
    // State it does not use keeps its values.
    EXPECT_EQ(s.qmax, 9.0);
    EXPECT_EQ(s.ttype, -3);
    EXPECT_EQ(s.g, 0.125);
  }
}

TEST(Dlasq3z, FoldsDesigIntoSigma) {
  const std::vector<double> q{5.0, 4.0, 3.0, 2.0, 1.0}, e{0.5, 0.4, 0.3, 0.2};
  struct Case {
    double sigma, desig, want_sigma, want_desig;
  };
  const double big = 1.0, tiny = 0x1p-60, half_ulp = 0x1p-53;
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0},                  // no shift yet: unchanged
      {0.0, tiny, 0.0, tiny},                // sigma = 0 keeps desig aside
      {-1.0, tiny, -1.0, tiny},              // sigma <= 0: unchanged
      {big, 3 * half_ulp, big + 2 * 2 * half_ulp, -half_ulp},  // rounds up, keeps the rest
      {big, tiny, big, tiny},                // too small to move sigma
  };
  for (const Case& c : cases) {
    State s = block(q, e);
    s.sigma = c.sigma;
    s.desig = c.desig;
    step(1, s);
    EXPECT_EQ(s.sigma, c.want_sigma) << c.sigma << " " << c.desig;
    EXPECT_EQ(s.desig, c.want_desig) << c.sigma << " " << c.desig;
  }
}

}  // namespace
