// The project's zero-shift dqd transform against LAPACK's dlasq6: every entry
// of the qd array and every returned pivot, bit for bit.
#include "dqd_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lapack.h"
#include "solver_runs.h"

namespace {

// Equal bits, or both NaN (the payload of a NaN is not part of the result).
bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// A qd array of rows 1..n in the four-entry layout: parity 0 holds q and e,
// parity 1 other values, so that reading the wrong parity shows.
std::vector<double> spread(const std::vector<double>& q, const std::vector<double>& e) {
  const std::size_t n = q.size();
  std::vector<double> z(4 * n + 4);
  for (std::size_t k = 0; k < n; ++k) {
    z[4 * k] = q[k];
    z[4 * k + 1] = 0.75 * q[k] + 1.0;
    z[4 * k + 2] = k + 1 < n ? e[k] : 0.0;
    z[4 * k + 3] = 0.5 * z[4 * k + 2] + 2.0;
  }
  return z;
}

// Runs both transforms on copies of z and compares them; then keeps the
// transformed array in z.
void expect_same_sweep(std::vector<double>& z, int i0, int n0, int pp, const std::string& what) {
  std::vector<double> za = z, zb = z;
  double a[6] = {-1, -2, -3, -4, -5, -6}, b[6] = {-1, -2, -3, -4, -5, -6};
  dlasq6(i0, n0, za.data(), pp, a[0], a[1], a[2], a[3], a[4], a[5]);
  dqd_sweep(i0, n0, zb.data(), pp, b[0], b[1], b[2], b[3], b[4], b[5]);
  for (std::size_t k = 0; k < z.size(); ++k)
    ASSERT_TRUE(same(za[k], zb[k])) << what << " i0=" << i0 << " n0=" << n0 << " pp=" << pp
                                    << ": z(" << k + 1 << ") " << za[k] << " vs " << zb[k];
  static const char* const names[] = {"dmin", "dmin1", "dmin2", "dn", "dnm1", "dnm2"};
  for (int k = 0; k < 6; ++k)
    ASSERT_TRUE(same(a[k], b[k])) << what << " i0=" << i0 << " n0=" << n0 << " pp=" << pp
                                  << ": " << names[k] << " " << a[k] << " vs " << b[k];
  z = zb;
}

// Twelve transforms in a row, parities alternating, as the solver takes them.
void expect_same_sweeps(const std::vector<double>& q, const std::vector<double>& e, int i0,
                        int n0, const std::string& what) {
  std::vector<double> z = spread(q, e);
  for (int s = 0; s < 12; ++s)
    expect_same_sweep(z, i0, n0, s % 2, what + " sweep " + std::to_string(s));
}

TEST(DqdSweep, FamiliesAsTheFrontEndSquaresThem) {
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8}) {
    for (int n : {3, 4, 5, 12, 60, 400}) {
      Matrix m = family(mtype, n);
      std::vector<double> q(n), e(n);
      for (int k = 0; k < n; ++k) {
        q[k] = m.q[k] * m.q[k];
        e[k] = m.e[k] * m.e[k];
      }
      expect_same_sweeps(q, e, 1, n, m.name);
      if (n >= 12) expect_same_sweeps(q, e, 4, n - 2, m.name);
    }
  }
}

TEST(DqdSweep, RandomMagnitudesZerosAndSpecialValues) {
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 3 + int(gen() % 40);
    // Magnitudes spread over a range that grows with the trial, up to the
    // whole exponent range, so that extreme ratios take the guarded form.
    const double range = 1.0 + 600.0 * (trial % 8) / 7.0;
    std::vector<double> q(n), e(n);
    for (int k = 0; k < n; ++k) {
      q[k] = std::pow(10.0, range * (u(gen) - 0.5));
      e[k] = std::pow(10.0, range * (u(gen) - 0.5));
      const int pick = int(gen() % 64);
      if (pick == 0) q[k] = 0.0;  // zero pivot at the top or a zero q below
      if (pick == 1) e[k] = 0.0;
      if (pick == 2) q[k] = tiny;
      if (pick == 3 && trial % 5 == 0) e[k] = inf;
      if (pick == 4 && trial % 5 == 1) q[k] = nan;
      if (pick == 5 && trial % 5 == 2) e[k] = -e[k];
      if (pick == 6) e[k] = -0.0;
    }
    if (trial % 7 == 0) q[0] = e[0] = 0.0;  // a zero first pivot
    const int i0 = 1 + int(gen() % 3);
    expect_same_sweeps(q, e, i0, n, "trial " + std::to_string(trial));
  }
}

TEST(DqdSweep, BlocksOfFewerThanThreeRowsAreLeftAlone) {
  const std::vector<double> q = {4.0, 3.0, 2.0, 1.0}, e = {0.5, 0.25, 0.125, 0.0};
  for (int n0 = 0; n0 <= 4; ++n0)
    for (int pp = 0; pp <= 1; ++pp) {
      std::vector<double> z = spread(q, e);
      const std::vector<double> before = z;
      expect_same_sweep(z, 2, n0, pp, "short");
      if (n0 - 2 < 2) {
        EXPECT_EQ(z, before);
      }
    }
}

}  // namespace
