// The bisection reference against closed forms, determinant and trace
// identities, and dlasq1 where dlasq1 is reliable.
#include "gk_bisection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lapack.h"

namespace {

constexpr long double tight = 64.0L * LDBL_EPSILON;  // a few units of long double

long double rel(long double a, long double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(GkBisection, DiagonalGivesTheSortedMagnitudes) {
  const std::vector<double> d{3.0, -1e-300, 7.5, -2.0, 1e300, 5e-324};
  const GkBisection gk(d, std::vector<double>(d.size(), 0.0));
  std::vector<double> want(d.size());
  std::transform(d.begin(), d.end(), want.begin(), [](double x) { return std::fabs(x); });
  std::sort(want.rbegin(), want.rend());
  for (int i = 1; i <= gk.order(); ++i)
    EXPECT_LE(rel(gk.value(i), want[std::size_t(i - 1)]), tight) << "i = " << i;
}

// The 2 x 2 triangle [a b; 0 c], solved in long double without cancellation;
// down to values far below the double range.
TEST(GkBisection, TwoByTwoClosedForm) {
  struct Case {
    double a, b, c;
  };
  const Case cases[] = {{1.0, 1.0, 1.0},       {3.0, -4.0, 0.5},       {1e-200, 1.0, 1e-200},
                        {1e150, 1e-150, 1e150}, {2.0, 1e-30, 2.0},      {-1e-300, 5e-310, 1e-300},
                        {1.0, 1e8, 1.0}};
  for (const Case& k : cases) {
    const long double a = k.a, b = k.b, c = k.c;
    // (s1 + s2)^2 = (|a| + |c|)^2 + b^2 and (s1 - s2)^2 = (|a| - |c|)^2 + b^2.
    const long double g = std::hypot(std::fabs(a) + std::fabs(c), b);
    const long double h = std::hypot(std::fabs(a) - std::fabs(c), b);
    const long double s1 = (g + h) / 2.0L;
    const long double s2 = std::fabs(a) * (std::fabs(c) / s1);
    const GkBisection gk({k.a, k.c}, {k.b});
    EXPECT_LE(rel(gk.value(1), s1), tight) << k.a << " " << k.b << " " << k.c;
    EXPECT_LE(rel(gk.value(2), s2), tight) << k.a << " " << k.b << " " << k.c;
  }
}

// Seeded bidiagonals whose entries span 16 orders of magnitude, as they are
// and scaled by 1e-290: the product of the singular values is
// |det B| = prod |d_i| and the sum of their squares is the squared Frobenius
// norm, both formed accurately in long double. The smallest values of the
// scaled matrices lie far below the double range.
TEST(GkBisection, DeterminantAndTraceOfWideRangeMatrices) {
  std::mt19937_64 gen(20240611u);
  std::uniform_real_distribution<double> u(std::log(1e-8), std::log(1e8));
  for (double scale : {1.0, 1e-290})
    for (int n : {5, 40, 160}) {
      std::vector<double> d(n), e(n - 1);
      for (double& x : d) x = scale * std::exp(u(gen));
      for (double& x : e) x = scale * std::exp(u(gen));
      const GkBisection gk(d, e);
      long double logdet = 0.0L, logprod = 0.0L, frob = 0.0L, sumsq = 0.0L;
      for (double x : d) logdet += std::log(static_cast<long double>(x));
      for (double x : d) frob += static_cast<long double>(x) * x;
      for (double x : e) frob += static_cast<long double>(x) * x;
      long double prev = INFINITY;
      for (int i = 1; i <= n; ++i) {
        const long double s = gk.value(i);
        ASSERT_GT(s, 0.0L);
        EXPECT_LE(s, prev);
        prev = s;
        logprod += std::log(s);
        sumsq += s * s;
      }
      EXPECT_LE(std::fabs(logprod - logdet), 1e-15L * n) << "n = " << n << " scale " << scale;
      EXPECT_LE(rel(sumsq, frob), 1e-16L) << "n = " << n << " scale " << scale;
      if (scale < 1.0 && n > 5) {
        EXPECT_LT(prev, 1e-310L) << "n = " << n;
      }
    }
}

// Ordinary matrices, where dlasq1 is accurate to a few units of double.
TEST(GkBisection, AgreesWithDlasq1OnOrdinaryMatrices) {
  std::mt19937_64 gen(7u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {3, 50, 400}) {
    std::vector<double> d(n), e(n);
    for (double& x : d) x = u(gen);
    for (double& x : e) x = u(gen);
    const GkBisection gk(d, e);
    std::vector<double> s = d, ee = e, work(4 * std::size_t(n));
    int info = -1;
    dlasq1(n, s.data(), ee.data(), work.data(), info);
    ASSERT_EQ(info, 0);
    for (int i = 1; i <= n; ++i)
      EXPECT_LE(rel(gk.value(i), s[std::size_t(i - 1)]), 1e-14L * std::sqrt(double(n)))
          << "n = " << n << ", i = " << i;
  }
}

TEST(GkBisection, CountsAndEdgeCases) {
  const GkBisection gk({2.0, 0.0, 1.0}, {0.0, 0.0});  // values 2, 1, 0
  EXPECT_EQ(gk.count_below(0.5L), 1);
  EXPECT_EQ(gk.count_below(1.5L), 2);
  EXPECT_EQ(gk.count_below(3.0L), 3);
  EXPECT_EQ(gk.value(3), 0.0L);
  EXPECT_LE(rel(gk.value(2), 1.0L), tight);
  EXPECT_LE(rel(gk.value(1), 2.0L), tight);
  EXPECT_EQ(GkBisection({0.0}, {}).value(1), 0.0L);
  EXPECT_LE(rel(GkBisection({-4.0}, {}).value(1), 4.0L), tight);
}

}  // namespace
