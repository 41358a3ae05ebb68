// The stationary shifted qd transform: correctness against LAPACK's
// eigenvalues, the round trip, exact cases and the strided layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "aggdef.h"
#include "lapack.h"

namespace {

using Vec = std::vector<double>;
constexpr double eps = std::numeric_limits<double>::epsilon();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Eigenvalues, ascending, of the tridiagonal B^T B that the qd values
// q(1..n), e(1..n-1) describe (dsteqr).
Vec eigenvalues(const Vec& q, const Vec& e) {
  const int n = int(q.size());
  Vec d(n), off(n), work(1);
  for (int k = 0; k < n; ++k) {
    d[k] = q[k] + (k > 0 ? e[k - 1] : 0.0);
    if (k < n - 1) off[k] = std::sqrt(q[k] * e[k]);
  }
  int info = -1;
  dsteqr("N", n, d.data(), off.data(), nullptr, 1, work.data(), info);
  EXPECT_EQ(info, 0);
  std::sort(d.begin(), d.end());
  return d;
}

// The values in one of two layouts: stride 1 (separate q and e arrays) or a
// four-per-row array with q at 4i-3 and e at 4i-1. Every other position,
// the e of the last element and a tail carry distinct sentinels.
struct Qd {
  int n = 0;
  int inc = 1;
  Vec q, e;  // stride 1: the two arrays; stride 4: q holds the whole array
};

constexpr int tail = 8;

Qd layout(const Vec& q, const Vec& e, int inc) {
  Qd r;
  r.n = int(q.size());
  r.inc = inc;
  if (inc == 1) {
    r.q = q;
    r.e = e;
    r.e.push_back(-11.5);  // e_n: never read nor written
    for (int k = 0; k < tail; ++k) {
      r.q.push_back(1000.0 + k);
      r.e.push_back(2000.0 + k);
    }
  } else {
    r.q.resize(4 * r.n + tail);
    for (std::size_t k = 0; k < r.q.size(); ++k) r.q[k] = 3000.0 + double(k);
    for (int i = 1; i <= r.n; ++i) {
      r.q[4 * i - 4] = q[i - 1];
      if (i < r.n) r.q[4 * i - 2] = e[i - 1];
    }
  }
  return r;
}

void shift(const double& sigma, Qd& r) {
  if (r.inc == 1) {
    stqdsi(sigma, r.n, r.q.data(), r.e.data(), r.inc);
  } else {
    stqdsi(sigma, r.n, &r.q[0], &r.q[2], r.inc);
  }
}

Vec qs(const Qd& r) {
  Vec v(r.n);
  for (int i = 1; i <= r.n; ++i) v[i - 1] = r.inc == 1 ? r.q[i - 1] : r.q[4 * i - 4];
  return v;
}

Vec es(const Qd& r) {
  Vec v(r.n - 1);
  for (int i = 1; i < r.n; ++i) v[i - 1] = r.inc == 1 ? r.e[i - 1] : r.q[4 * i - 2];
  return v;
}

// An unreduced qd array and a graded one.
const Vec q5 = {4.0, 3.0, 2.5, 2.0, 1.0};
const Vec e5 = {1.0, 0.5, 0.25, 0.125};
const Vec q7 = {1.0, 0.3, 0.09, 0.027, 0.0081, 0.00243, 0.000729};
const Vec e7 = {0.2, 0.06, 0.018, 0.0054, 0.00162, 0.000486};

struct Case {
  const char* name;
  const Vec* q;
  const Vec* e;
  double frac;  // shift as a multiple of the smallest eigenvalue, or
  double abs;   // an absolute shift added to it
  int inc;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StqdsiShift : public ::testing::TestWithParam<Case> {};

// T - sigma I has the eigenvalues of T less sigma, and shifting back by
// -sigma returns the input up to rounding.
TEST_P(StqdsiShift, RepresentsShiftedMatrixAndShiftsBack) {
  const Case c = GetParam();
  const Vec lam = eigenvalues(*c.q, *c.e);
  const double sigma = c.frac * lam[0] + c.abs;
  Qd r = layout(*c.q, *c.e, c.inc);
  const Qd before = r;
  shift(sigma, r);

  const Vec lam2 = eigenvalues(qs(r), es(r));
  const double norm = lam.back() + std::fabs(sigma);
  for (std::size_t k = 0; k < lam.size(); ++k) {
    EXPECT_NEAR(lam2[k], lam[k] - sigma, 16 * eps * norm) << "eigenvalue " << k;
  }

  const double back = -sigma;
  shift(back, r);
  // Rounding is relative to the shift as well: a q far below |sigma| keeps
  // only the digits that survive q + sigma.
  const Vec q0 = qs(before), e0 = es(before), q1 = qs(r), e1 = es(r);
  for (int i = 0; i < r.n; ++i) {
    const double scale = 64 * eps * (1.0 + std::fabs(sigma) / q0[i]);
    EXPECT_NEAR(q1[i], q0[i], scale * q0[i]) << "q " << i + 1;
    if (i < r.n - 1) {
      EXPECT_NEAR(e1[i], e0[i], scale * e0[i]) << "e " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, StqdsiShift,
    ::testing::Values(Case{"half_smallest", &q5, &e5, 0.5, 0.0, 1},
                      Case{"near_smallest_stride4", &q5, &e5, 0.9, 0.0, 4},
                      Case{"negative", &q5, &e5, 0.0, -3.0, 1},
                      Case{"negative_stride4", &q5, &e5, 0.0, -0.25, 4},
                      Case{"graded_stride4", &q7, &e7, 0.5, 0.0, 4},
                      Case{"graded_negative", &q7, &e7, 0.0, -0.5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing but the n q values and n-1 e values is touched, in either layout.
TEST(Stqdsi, TouchesOnlyTheElements) {
  for (int inc : {1, 4}) {
    Qd r = layout(q5, e5, inc);
    const Qd before = r;
    shift(0.75, r);
    for (std::size_t k = 0; k < r.q.size(); ++k) {
      const bool element = inc == 1 ? k < 5 : (k % 4 == 0 || k % 4 == 2) && k < 4 * 5 - 2;
      if (!element) {
        EXPECT_TRUE(same_bits(r.q[k], before.q[k])) << "inc " << inc << " pos " << k;
      }
    }
    for (std::size_t k = 4; inc == 1 && k < r.e.size(); ++k) {
      EXPECT_TRUE(same_bits(r.e[k], before.e[k])) << "e pos " << k;
    }
    EXPECT_NE(qs(r), qs(before));  // and the elements did change
  }
}

// A zero shift keeps every value exactly; one element only loses sigma.
TEST(Stqdsi, ExactCases) {
  for (int inc : {1, 4}) {
    Qd r = layout(q7, e7, inc);
    const Qd before = r;
    shift(0.0, r);
    for (std::size_t k = 0; k < r.q.size(); ++k) EXPECT_TRUE(same_bits(r.q[k], before.q[k]));
    for (std::size_t k = 0; k < r.e.size(); ++k) EXPECT_TRUE(same_bits(r.e[k], before.e[k]));
  }
  double w[4] = {0.7, 5.0, 6.0, 7.0};
  stqdsi(0.25, 1, &w[0], &w[2], 4);
  EXPECT_EQ(w[0], 0.7 - 0.25);
  EXPECT_EQ(w[1], 5.0);
  EXPECT_EQ(w[2], 6.0);
  EXPECT_EQ(w[3], 7.0);
}

// Shifting by the smallest eigenvalue makes the last q vanish and keeps the
// rest of the array positive.
TEST(Stqdsi, SmallestEigenvalueZeroesTheLastQ) {
  for (const auto& [q, e] : {std::pair{&q5, &e5}, std::pair{&q7, &e7}}) {
    const Vec lam = eigenvalues(*q, *e);
    Qd r = layout(*q, *e, 4);
    shift(lam[0], r);
    const Vec q1 = qs(r), e1 = es(r);
    const int n = r.n;
    EXPECT_LE(std::fabs(q1[n - 1]), 8 * n * eps * lam.back());
    for (int i = 0; i < n - 1; ++i) {
      EXPECT_GT(q1[i], 0.0) << "q " << i + 1;
      EXPECT_GT(e1[i], 0.0) << "e " << i + 1;
    }
  }
}

}  // namespace
