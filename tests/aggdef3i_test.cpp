// dqds-based window deflation: the window test on hand-built windows, and
// aggdef3i on core arrays after real dqds steps, checked against LAPACK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "aggdef.h"
#include "lapack.h"

namespace {

using Vec = std::vector<double>;
constexpr double eps = std::numeric_limits<double>::epsilon();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_bits(const Vec& a, const Vec& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Eigenvalues, ascending, of the tridiagonal that q(1..n), e(1..n-1)
// represent, plus shift: squared singular values of the bidiagonal with
// diagonal sqrt(q) and superdiagonal sqrt(e), from LAPACK's dlasq1.
Vec values(const Vec& q, const Vec& e, double shift) {
  const int n = int(q.size());
  Vec d(n), off(n, 0.0), work(4 * n);
  for (int k = 0; k < n; ++k) {
    d[k] = std::sqrt(q[k]);
    if (k < n - 1) off[k] = std::sqrt(e[k]);
  }
  int info = -1;
  dlasq1(n, d.data(), off.data(), work.data(), info);
  EXPECT_EQ(info, 0);
  for (double& x : d) x = x * x + shift;
  std::sort(d.begin(), d.end());
  return d;
}

// The window test drops spikes below about n^1.5 eps (shift + value) and
// shifts there and back: eigenvalues move by a small multiple of that.
void expect_same_values(const Vec& a, const Vec& b, int rk) {
  ASSERT_EQ(a.size(), b.size());
  const double c = (std::pow(double(rk), 1.5) + 10.0) * eps;
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_NEAR(b[k], a[k], c * a[k]) << "eigenvalue " << k;
  }
}

// ---------------------------------------------------------------------------
// The window test, driven through dlasq2adi on a window of its own: w holds
// the window four per row (parity 1 and e_n carry sentinels), copy the
// compact copy in the input layout.

struct Window {
  int n = 0;
  Vec w, copy;
  Vec q() const {
    Vec v(n);
    for (int i = 1; i <= n; ++i) v[i - 1] = w[4 * i - 4];
    return v;
  }
  Vec e() const {
    Vec v(n - 1);
    for (int i = 1; i < n; ++i) v[i - 1] = w[4 * i - 2];
    return v;
  }
};

Window window(const Vec& q, const Vec& e) {
  Window r;
  r.n = int(q.size());
  r.w.resize(4 * r.n);
  for (int i = 1; i <= r.n; ++i) {
    r.w[4 * i - 4] = q[i - 1];
    r.w[4 * i - 3] = 100.0 + i;
    r.w[4 * i - 2] = i < r.n ? e[i - 1] : 0.375;
    r.w[4 * i - 1] = 200.0 + i;
  }
  r.copy.resize(4 * r.n, -1.0);
  for (int i = 1; i <= r.n; ++i) {
    r.copy[2 * i - 2] = q[i - 1];
    r.copy[2 * i - 1] = i < r.n ? e[i - 1] : 0.375;
  }
  return r;
}

// stat: calls, values deflated, chasing steps, added to.
int run(Window& r, double sigmag, double qnk, double enk, int* stat) {
  window_counts c{stat[0], stat[1], stat[2], 0.0};
  int info = -1;
  dlasq2adi(r.n, r.copy.data(), r.w.data(), sigmag, c, qnk, enk, info);
  stat[0] = c.calls;
  stat[1] = c.values;
  stat[2] = c.rotations;
  return info;
}

// Only the q and e of the window elements may change; parity 1 and e_n never.
void expect_parity_one_untouched(const Window& before, const Window& after) {
  for (int i = 1; i <= before.n; ++i) {
    EXPECT_TRUE(same_bits(after.w[4 * i - 3], before.w[4 * i - 3])) << "row " << i;
    EXPECT_TRUE(same_bits(after.w[4 * i - 1], before.w[4 * i - 1])) << "row " << i;
  }
  EXPECT_TRUE(same_bits(after.w[4 * before.n - 2], before.w[4 * before.n - 2]));
}

// Windows whose first value from the copy fails the positivity check: the
// decoupled 9 at the bottom lies above the rest of the spectrum, so the trial
// shift makes a leading q negative; or an exactly zero coupling inside the
// window stays zero under the shift. The window comes back bit for bit.
TEST(WindowTest, FailedPositivityRestoresTheWindowExactly) {
  struct Case {
    Vec q, e;
    double first;  // the value the copy finds first
  };
  const Case cases[] = {
      {{10.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 9.0}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1e-40}, 9.0},
      {{10.0, 10.0, 10.0, 1.0, 1.0, 1.0, 1.0, 1e-3}, {0.1, 0.1, 0.0, 0.1, 0.1, 0.1, 1e-30}, 1e-3},
  };
  for (const Case& t : cases) {
    Window r = window(t.q, t.e);

    Window probe = r;  // the fixture does reach the positivity check
    stqdsi(t.first, 8, &probe.w[0], &probe.w[2], 4);
    const Vec pq = probe.q(), pe = probe.e();
    bool nonpositive = false;
    for (int i = 0; i < 7; ++i) nonpositive = nonpositive || pq[i] <= 0.0 || pe[i] <= 0.0;
    ASSERT_TRUE(nonpositive);

    const Window before = r;
    int stat[3] = {4, 5, 6};
    EXPECT_EQ(run(r, 0.5, 1.0, 0.1, stat), 0);
    EXPECT_TRUE(same_bits(r.w, before.w));
    EXPECT_EQ(stat[0], 4);
    EXPECT_EQ(stat[1], 5);
    EXPECT_EQ(stat[2], 6);
  }
}

struct Accepted {
  const char* name;
  Vec q, e;
  int deflated;  // values split off
  int chased;    // chasing steps applied
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class WindowAccept : public ::testing::TestWithParam<Accepted> {};

// Accepted values sit at the bottom, the first found lowest, each with an
// exactly zero e above it and equal to a smallest eigenvalue of the window;
// the window keeps its eigenvalues.
TEST_P(WindowAccept, ValuesLandAtTheBottom) {
  const Accepted& c = GetParam();
  const double sigmag = 0.5;
  Window r = window(c.q, c.e);
  const Window before = r;
  const Vec lam = values(c.q, c.e, 0.0);
  int stat[3] = {0, 0, 0};
  EXPECT_EQ(run(r, sigmag, 1.0, 0.1, stat), 0);

  EXPECT_EQ(stat[0], 0);
  EXPECT_EQ(stat[1], c.deflated);
  EXPECT_EQ(stat[2], c.chased);
  const int n = r.n;
  const Vec q1 = r.q(), e1 = r.e();
  for (int k = 1; k <= c.deflated; ++k) {
    const int row = n - k + 1;
    EXPECT_TRUE(same_bits(e1[row - 2], 0.0)) << "e above row " << row;
    EXPECT_NEAR(q1[row - 1], lam[k - 1], 4 * n * eps * lam[k - 1]) << "row " << row;
  }
  EXPECT_NE(e1[n - c.deflated - 2], 0.0);
  expect_same_values(values(c.q, c.e, sigmag), values(q1, e1, sigmag), n);
  expect_parity_one_untouched(before, r);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowAccept,
    ::testing::Values(
        // The spike is negligible at once: no chasing step.
        Accepted{"no_chase",
                 {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 1e-3},
                 {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1e-30},
                 1,
                 0},
        // The spike must climb two rows before it is negligible.
        Accepted{"chase",
                 {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 1e-3},
                 {0.1, 0.1, 0.1, 0.1, 1e-8, 1e-8, 1e-20},
                 1,
                 2},
        // Two accepted values in a row, the second one row higher.
        Accepted{"two",
                 {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.2, 1e-3},
                 {0.1, 0.1, 0.1, 0.1, 1e-10, 1e-24, 1e-24},
                 2,
                 2},
        // Every value is decoupled, but the run ends once two elements are left.
        Accepted{"stops_at_two", {1.0, 0.5, 1e-3}, {1e-40, 1e-30}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A trial that fails after an accepted one puts the leading part back as the
// accepted trial left it, shift included: the window is then the accepted
// value split off and the rest shifted back, bit for bit. The copy offers
// 1e-3 (accepted, no chase) and then 9, which makes the first q negative.
TEST(WindowTest, FailedTrialAfterAnAcceptedOneKeepsTheAcceptedState) {
  const Vec q = {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 1e-3};
  const Vec e = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1e-30};
  Window r = window(q, e);
  r.copy = window({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 9.0, 1e-3},
                  {1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 0.0, 0.0})
               .copy;
  Window expected = window(q, e);
  stqdsi(1e-3, 8, &expected.w[0], &expected.w[2], 4);
  expected.w[28] = 1e-3;
  expected.w[26] = 0.0;
  stqdsi(-1e-3, 7, &expected.w[0], &expected.w[2], 4);
  int stat[3] = {0, 0, 0};
  EXPECT_EQ(run(r, 0.5, 1.0, 0.1, stat), 0);
  EXPECT_EQ(stat[1], 1);
  EXPECT_EQ(stat[2], 0);
  EXPECT_TRUE(same_bits(r.w, expected.w));
}

// The test judges the window, not the copy: handed a copy whose bottom value
// misses the window's smallest eigenvalue by 1e-15, the trial leaves a last
// q of about three tolerances, and the window comes back bit for bit.
TEST(WindowTest, LastQAboveToleranceRestoresTheWindowExactly) {
  const Vec q = {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 1e-3};
  const Vec e = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1e-30};
  for (double miss : {-1e-15, 1e-15}) {
    Window r = window(q, e);
    r.copy[14] = 1e-3 + miss;  // split off in the copy, so found exactly
    const Window before = r;
    int stat[3] = {0, 0, 0};
    EXPECT_EQ(run(r, 0.5, 1.0, 0.1, stat), 0);
    EXPECT_TRUE(same_bits(r.w, before.w)) << "miss " << miss;
    EXPECT_EQ(stat[1], 0);
    EXPECT_EQ(stat[2], 0);
  }
}

// A copy of three 2-by-2 blocks offers one value per block and then runs
// out with four undeflated window elements left: all three are accepted,
// and the finishing step shifts the leading part back.
TEST(WindowTest, CopyRunningOutShiftsTheLeadingPartBack) {
  const Vec q = {1.0, 0.9, 0.8, 3e-3, 2e-3, 1e-3};
  const Vec e = {0.1, 0.1, 1e-30, 1e-30, 1e-30};
  Window r = window(q, e);
  const Window pairs = window({0.5, 3e-3, 0.5, 2e-3, 0.5, 1e-3}, {1e-20, 1e-30, 1e-20, 1e-30, 1e-20});
  r.copy = pairs.copy;
  const Window before = r;
  int stat[3] = {0, 0, 0};
  EXPECT_EQ(run(r, 0.5, 1.0, 0.1, stat), 0);
  EXPECT_EQ(stat[1], 3);
  const Vec q1 = r.q(), e1 = r.e();
  for (int row = 4; row <= 6; ++row) {
    EXPECT_TRUE(same_bits(e1[row - 2], 0.0)) << "e above row " << row;
    EXPECT_NEAR(q1[row - 1], q[row - 1], 4 * eps * q[row - 1]) << "row " << row;
  }
  expect_same_values(values(q, e, 0.5), values(q1, e1, 0.5), 6);
  expect_parity_one_untouched(before, r);
}

// ---------------------------------------------------------------------------
// aggdef3i on a core array: rows 1..N four per row, the compact copy's
// scratch z(4N+1..4N+4rk), then a tail of sentinels.

constexpr int tail = 16;

struct Core {
  int N = 0, n0 = 0, rk = 0;
  double sigma = 0.0;
  Vec z;
  double q(int k) const { return z[4 * k - 4]; }
  double e(int k) const { return z[4 * k - 2]; }
  Vec qs(int a, int b) const {
    Vec v;
    for (int k = a; k <= b; ++k) v.push_back(q(k));
    return v;
  }
  Vec es(int a, int b) const {
    Vec v;
    for (int k = a; k <= b; ++k) v.push_back(e(k));
    return v;
  }
  // Eigenvalues of the active block rows 1..n0 with the shift added back.
  Vec block_values() const { return values(qs(1, n0), es(1, n0 - 1), sigma); }
};

Core core_array(int N, int rk) {
  Core c;
  c.N = N;
  c.rk = rk;
  c.z.resize(4 * N + 4 * rk + tail);
  for (std::size_t k = 0; k < c.z.size(); ++k) c.z[k] = 5000.0 + double(k);
  return c;
}

// The bidiagonal (d, f) squared into both parities, then K dqds steps of
// LAPACK's dlasq3 on it (K even: parity 0 current), which converge the bottom
// and may already deflate rows below n0.
Core after_dqds_steps(const Vec& d, const Vec& f, int K, int rk) {
  const int N = int(d.size());
  Core c = core_array(N, rk);
  Vec& z = c.z;
  for (int k = 1; k <= N; ++k) {
    z[4 * k - 4] = z[4 * k - 3] = d[k - 1] * d[k - 1];
    z[4 * k - 2] = z[4 * k - 1] = k < N ? f[k - 1] * f[k - 1] : 0.0;
  }
  int i0 = 1, n0 = N, pp = 0, ttype = 0, nfail = 0, iter = 2, ndiv = 2 * (N - 1);
  double dmin = 0.0, sigma = 0.0, desig = 0.0, qmax = 0.0;
  for (int k = 1; k <= N; ++k) qmax = std::max(qmax, z[4 * k - 4]);
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  const logical ieee = 1;
  for (int s = 0; s < K; ++s) {
    dlasq3(i0, n0, z.data(), pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype, dmin1,
           dmin2, dn, dn1, dn2, g, tau);
    pp = 1 - pp;
  }
  EXPECT_EQ(pp, 0);
  c.n0 = n0;
  c.sigma = sigma;
  return c;
}

// A core array holding the given rows 1..n0 = N in parity 0; the other
// positions keep their sentinels (e_N included).
Core rows(const Vec& q, const Vec& e, int rk) {
  const int N = int(q.size());
  Core c = core_array(N, rk);
  for (int k = 1; k <= N; ++k) {
    c.z[4 * k - 4] = q[k - 1];
    if (k < N) c.z[4 * k - 2] = e[k - 1];
  }
  c.n0 = N;
  return c;
}

// stat: calls, values deflated, chasing steps, added to.
void call(Core& c, int* stat, int rk0) {
  const window_counts got = aggdef3i(c.z.data(), c.N, c.n0, c.sigma, rk0, c.rk);
  stat[0] += got.calls;
  stat[1] += got.values;
  stat[2] += got.rotations;
  EXPECT_EQ(got.svd_time, 0.0);
}

// Apart from q_1..q_rk and e_1..e_(rk-1) of the window and the scratch after
// 4N, every position is bit for bit as before.
void expect_writes_confined(const Core& before, const Core& after) {
  const int first = after.n0 - after.rk + 1;
  for (std::size_t p = 1; p <= after.z.size(); ++p) {
    const long long k = (static_cast<long long>(p) + 3) / 4;  // row of position p
    const bool window_q = k >= first && k <= after.n0 && p == std::size_t(4 * k - 3);
    const bool window_e = k >= first && k < after.n0 && p == std::size_t(4 * k - 1);
    const bool scratch = p > std::size_t(4 * after.N) && p <= std::size_t(4 * after.N + 4 * after.rk);
    if (window_q || window_e || scratch) continue;
    EXPECT_TRUE(same_bits(after.z[p - 1], before.z[p - 1])) << "position " << p;
  }
}

// The number of bottom rows split off: rows n0, n0-1, ... whose e above is 0.
int split_rows(const Core& c) {
  int m = 0;
  while (m < c.rk - 1 && same_bits(c.e(c.n0 - m - 1), 0.0)) ++m;
  return m;
}

// The matrix of the benchmark family (diagonal N..1, couplings 1) and a
// graded one, after enough dqds steps to converge several bottom values.
Core benchmark_like() {
  const int N = 40;
  Vec d(N), f(N - 1, 1.0);
  for (int k = 0; k < N; ++k) d[k] = double(N - k);
  return after_dqds_steps(d, f, 40, 11);
}

Core graded() {
  const int N = 40;
  Vec d(N), f(N - 1);
  for (int k = 0; k < N; ++k) d[k] = std::pow(0.7, k);
  for (int k = 0; k < N - 1; ++k) f[k] = 0.5 * std::pow(0.7, k);
  return after_dqds_steps(d, f, 20, 11);
}

struct Fixture {
  const char* name;
  Core (*make)();
};

void PrintTo(const Fixture& c, std::ostream* os) { *os << c.name; }

class Aggdef3iDeflates : public ::testing::TestWithParam<Fixture> {};

// Several decoupled bottom values leave in one call: stat counts the call
// and the values, each value is an eigenvalue of the block and sits under an
// exactly zero e, and the block keeps its eigenvalues.
TEST_P(Aggdef3iDeflates, SplitsOffTheDecoupledBottom) {
  Core c = GetParam().make();
  ASSERT_GE(c.n0 - c.rk, 1);
  const Core before = c;
  const Vec lam = before.block_values();
  int stat[3] = {3, 5, 7};
  call(c, stat, c.rk);

  EXPECT_EQ(stat[0], 4);
  const int m = stat[1] - 5;
  EXPECT_GE(m, 2);
  EXPECT_GE(stat[2], 7);
  EXPECT_EQ(split_rows(c), m);
  for (int k = c.n0 - m + 1; k <= c.n0; ++k) {
    const double v = c.q(k) + c.sigma;
    const double nearest = *std::min_element(lam.begin(), lam.end(), [&](double a, double b) {
      return std::fabs(a - v) < std::fabs(b - v);
    });
    EXPECT_NEAR(v, nearest, 4 * c.rk * eps * nearest) << "row " << k;
  }
  expect_same_values(lam, c.block_values(), c.rk);
  expect_writes_confined(before, c);
}

INSTANTIATE_TEST_SUITE_P(AfterDqds, Aggdef3iDeflates,
                         ::testing::Values(Fixture{"benchmark_like", benchmark_like},
                                           Fixture{"graded", graded}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chase that climbs to the top of the window is settled by q + e of the
// row above it: the sum, not either term alone.
TEST(Aggdef3i, ChaseToTheTopIsDecidedByTheRowAbove) {
  struct Case {
    double qnk, enk;
    bool accepted;
  };
  const Case cases[] = {{1e-4, 0.0, true},   {0.0, 1e-4, true},   {5e-4, 5e-4, true},
                        {1e-2, 0.0, false},  {0.0, 1e-2, false},  {1.5e-3, 1.5e-3, false}};
  for (const Case& t : cases) {
    Core c = rows({t.qnk, 1.0, 0.5, 1e-3}, {t.enk, 1e-8, 1e-20}, 3);
    c.sigma = 0.5;
    const Core before = c;
    int stat[3] = {0, 0, 0};
    call(c, stat, 3);
    SCOPED_TRACE(testing::Message() << "qnk " << t.qnk << " enk " << t.enk);
    EXPECT_EQ(stat[0], 1);
    if (t.accepted) {
      EXPECT_EQ(stat[1], 1);
      EXPECT_EQ(stat[2], 1);  // one chasing step: the spike reached the row above
      EXPECT_TRUE(same_bits(c.e(3), 0.0));
    } else {
      EXPECT_EQ(stat[1], 0);
      EXPECT_EQ(stat[2], 0);
      for (int k = 2; k <= 4; ++k) {
        EXPECT_NEAR(c.q(k), before.q(k), 8 * eps * before.q(k));
        if (k < 4) {
          EXPECT_NEAR(c.e(k), before.e(k), 8 * eps * before.e(k));
        }
      }
    }
    expect_same_values(before.block_values(), c.block_values(), 3);
    expect_writes_confined(before, c);
  }
}

// A copy reversed at the start (last q above 1.5 times the first) still
// leaves the window consistent and in its own orientation.
TEST(Aggdef3i, ReversedCopyKeepsTheWindow) {
  Core c = rows({2.0, 0.1, 0.2, 0.3, 0.5, 0.7, 0.9, 1.2, 1.5},
                {0.5, 0.01, 0.01, 0.01, 0.01, 0.01, 1e-20, 1e-20}, 8);
  c.sigma = 0.5;
  const Core before = c;
  int stat[3] = {0, 0, 0};
  call(c, stat, 8);
  EXPECT_EQ(stat[0], 1);
  EXPECT_EQ(split_rows(c), stat[1]);
  expect_same_values(before.block_values(), c.block_values(), 8);
  expect_writes_confined(before, c);
}

// Calls that must leave the core's rows alone: a refused call (rk0 > rk)
// changes nothing at all; a window without couplings, or whose sums cancel,
// counts the call and only fills the scratch.
TEST(Aggdef3i, CallsThatChangeNothing) {
  {
    Core c = benchmark_like();
    const Core before = c;
    int stat[3] = {1, 2, 3};
    call(c, stat, c.rk + 1);
    EXPECT_TRUE(same_bits(c.z, before.z));
    EXPECT_EQ(stat[0], 1);
    EXPECT_EQ(stat[1], 2);
    EXPECT_EQ(stat[2], 3);
  }
  struct Case {
    Vec q, e;
  };
  const Case cases[] = {
      {{1.0, 1.0, 2.0, 0.5, 3.0}, {0.5, 0.0, 0.0, 0.0}},  // no couplings in the window
      {{1.0, -1.0, 0.0, 0.0}, {0.5, 0.5, 0.5}},           // q sum cancels the e sum
  };
  for (const Case& t : cases) {
    const int rk = int(t.q.size()) - 1;
    Core c = rows(t.q, t.e, rk);
    c.sigma = 0.25;
    const Core before = c;
    int stat[3] = {1, 2, 3};
    call(c, stat, rk);
    EXPECT_EQ(stat[0], 2);
    EXPECT_EQ(stat[1], 2);
    EXPECT_EQ(stat[2], 3);
    for (int p = 1; p <= 4 * c.N; ++p) EXPECT_TRUE(same_bits(c.z[p - 1], before.z[p - 1]));
    for (std::size_t p = 4 * c.N + 4 * rk; p < c.z.size(); ++p) {
      EXPECT_TRUE(same_bits(c.z[p], before.z[p]));
    }
  }
}

// The allocation failure reaches the caller, before anything is touched.
TEST(Dlasq2adi, NegativeByteCountThrowsAndChangesNothing) {
  Vec z(8, 1.0), w(8, 2.0);
  window_counts c{4, 5, 6, 0.0};
  int info = 7;
  EXPECT_THROW(dlasq2adi(-1, z.data(), w.data(), 0.0, c, 0.0, 0.0, info),
               std::bad_array_new_length);
  EXPECT_EQ(z, Vec(8, 1.0));
  EXPECT_EQ(w, Vec(8, 2.0));
  EXPECT_EQ((std::vector<int>{c.calls, c.values, c.rotations}), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(info, 7);
}

}  // namespace
