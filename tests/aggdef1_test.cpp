// SVD-based window deflation: deflates exactly the decoupled bottom values of
// the window, keeps the eigenvalues of the active block (checked with dlasq1),
// writes only the window rows and the scratch, and leaves everything alone on
// the paths that find nothing to do.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "aggdef.h"
#include "lapack.h"
#include "line.h"
#include "solver_lines.h"
#include "xerbla_recorder.h"

// dbdsqr seen through a probe: this program's definition takes the place of
// LAPACK's for aggdef1 and forwards to it. It counts the calls, records the
// order, and can report a failure after the real routine has run.
namespace probe {
int calls = 0;
int last_n = -1;
int force_info = 0;
}  // namespace probe

extern "C" void dbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru,
                        const int* ncc, double* d, double* e, double* vt, const int* ldvt,
                        double* u, const int* ldu, double* c, const int* ldc, double* work,
                        int* info, std::size_t uplo_len) {
  using Fn = void (*)(const char*, const int*, const int*, const int*, const int*, double*,
                      double*, double*, const int*, double*, const int*, double*, const int*,
                      double*, int*, std::size_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dbdsqr_"));
  if (real == nullptr) {
    std::fprintf(stderr, "cannot find LAPACK's dbdsqr_\n");
    std::abort();
  }
  ++probe::calls;
  probe::last_n = *n;
  real(uplo, n, ncvt, nru, ncc, d, e, vt, ldvt, u, ldu, c, ldc, work, info, uplo_len);
  if (probe::force_info != 0) *info = probe::force_info;
}

namespace {

// These tests check the lines the solvers write, which are off by default.
const bool lines_were_on = set_solver_lines(true);

const double kEps = std::numeric_limits<double>::epsilon();
const int kTail = 16;  // guard positions after the largest scratch

double sentinel() {
  const std::uint64_t bits = 0x7ff8dead0000beefULL;  // a NaN nobody computes
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

int scratch(int kk) { return 2 * kk * kk + 6 * kk + 2; }

// qd array of order n in the working layout: q(r) at z(4r-3), e(r) at
// z(4r-1); every other position, the scratch and a guard tail hold sentinels.
std::vector<double> make_z(int n, int rk, const std::vector<double>& q,
                           const std::vector<double>& e) {
  std::vector<double> z(size_t(4 * n + scratch(rk) + kTail), sentinel());
  for (int r = 1; r <= n; ++r) {
    z[size_t(4 * r - 4)] = q[size_t(r - 1)];
    z[size_t(4 * r - 2)] = e[size_t(r - 1)];
  }
  return z;
}

double& qof(std::vector<double>& z, int r) { return z[size_t(4 * r - 4)]; }
double& eof(std::vector<double>& z, int r) { return z[size_t(4 * r - 2)]; }
double qof(const std::vector<double>& z, int r) { return z[size_t(4 * r - 4)]; }
double eof(const std::vector<double>& z, int r) { return z[size_t(4 * r - 2)]; }

// Squared singular values (decreasing) of the bidiagonal sqrt(q), sqrt(e) of
// rows i0..n0, by dlasq1; the coupling of row n0 is not part of it.
std::vector<double> sq_values(const std::vector<double>& z, int i0, int n0) {
  const int m = n0 - i0 + 1;
  std::vector<double> d(static_cast<size_t>(m));
  std::vector<double> e(size_t(m), 0.0);
  std::vector<double> work(size_t(4 * m));
  for (int k = 0; k < m; ++k) {
    d[size_t(k)] = std::sqrt(qof(z, i0 + k));
    if (k + 1 < m) e[size_t(k)] = std::sqrt(eof(z, i0 + k));
  }
  int info = 0;
  dlasq1(m, d.data(), e.data(), work.data(), info);
  EXPECT_EQ(info, 0);
  for (double& x : d) x = x * x;
  return d;
}

// Eigenvalues of the active block with the accumulated shift added back.
std::vector<double> block_eigs(const std::vector<double>& z, int i0, int n0, double sigma) {
  std::vector<double> v = sq_values(z, i0, n0);
  for (double& x : v) x = x + sigma;
  return v;
}

void expect_rel(const std::vector<double>& want, const std::vector<double>& got, double ulps,
                const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_LE(std::fabs(got[k] - want[k]), ulps * kEps * std::fabs(want[k]))
        << what << ", value " << k + 1 << ": want " << want[k] << " got " << got[k];
  }
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Everything outside the q and e positions of rows n0-kk..n0 and the scratch
// 4n+1..4n+scratch(kk) must be bit for bit as before.
void expect_writes_confined(const std::vector<double>& before, const std::vector<double>& after,
                            int n, int n0, int kk) {
  ASSERT_EQ(before.size(), after.size());
  int bad = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    const long p = long(i) + 1;
    bool allowed = p > 4L * n && p <= 4L * n + scratch(kk);
    if (p <= 4L * n) {
      const long r = (p + 3) / 4;
      allowed = r >= n0 - kk && r <= n0 && (p == 4 * r - 3 || p == 4 * r - 1);
    }
    if (!allowed && !same_bits(before[i], after[i]) && ++bad <= 5) {
      ADD_FAILURE() << "position " << p << " changed: " << before[i] << " -> " << after[i];
    }
  }
  EXPECT_EQ(bad, 0) << "positions written outside the window rows and the scratch";
}

struct Result {
  std::vector<double> z;
  int ndef;
  int nele;
  float svd_time;
  std::string out;
  int calls;
  int last_n;
};

const int kNdef0 = 5;
const int kNele0 = 7;
const float kSvd0 = 1.5f;

Result run(std::vector<double> z, int n, int n0, double sigma, int rk0, int rk,
           int force_info = 0) {
  Result r{std::move(z), kNdef0, kNele0, kSvd0, "", 0, -1};
  probe::calls = 0;
  probe::last_n = -1;
  probe::force_info = force_info;
  xerbla_record = XerblaRecord{};
  testing::internal::CaptureStdout();
  const window_counts c = aggdef1(r.z.data(), n, n0, sigma, rk0, rk);
  r.ndef += c.calls;
  r.nele += c.values;
  r.svd_time += float(c.svd_time);
  r.out = testing::internal::GetCapturedStdout();
  probe::force_info = 0;
  r.calls = probe::calls;
  r.last_n = probe::last_n;
  EXPECT_EQ(xerbla_record.calls, 0) << "argument error reported by " << xerbla_record.name;
  return r;
}

// A hand-made active block rows i0..n0 of an array of order n. The window is
// the bottom kk rows (q, e below sigma); its bottom ndefl rows are a block of
// their own, coupled to the rows above by a tiny e, so exactly their values
// must deflate.
struct WindowCase {
  const char* name;
  int n, i0, n0, rk, rk0;
  double sigma;
  std::vector<double> q, e;  // rows 1..n
  int kk;
  int ndefl;
};

std::vector<WindowCase> window_cases() {
  return {
      {"bottom three of a six-row window",
       12, 1, 12, 8, 2, 1.0,
       {4.0, 3.6, 3.1, 2.7, 2.2, 1.8, 0.5, 0.4, 0.3, 2e-3, 1.5e-3, 1e-3},
       {0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.05, 0.04, 1e-40, 2e-4, 1e-4, 1e-30},
       6, 3},
      {"whole window, the row above decoupled",
       10, 1, 10, 6, 1, 2.0,
       {9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 1.2, 0.9, 0.6, 0.3},
       {1.0, 0.9, 0.8, 0.7, 0.6, 1e-50, 0.1, 0.08, 0.05, 0.0},
       4, 4},
      {"nothing decoupled",
       9, 1, 9, 5, 1, 0.5,
       {3.0, 2.5, 2.0, 1.5, 0.8, 0.3, 0.25, 0.2, 0.15},
       {0.4, 0.35, 0.3, 0.25, 0.2, 0.05, 0.04, 0.03, 0.02},
       4, 0},
      {"one-row window, coupled",
       6, 1, 6, 4, 1, 1.0,
       {5.0, 4.0, 3.0, 2.5, 2.0, 0.2},
       {0.5, 0.4, 0.3, 0.2, 0.3, 0.0},
       1, 0},
      {"one-row window, decoupled",
       6, 1, 6, 4, 1, 1.0,
       {5.0, 4.0, 3.0, 2.5, 2.0, 0.2},
       {0.5, 0.4, 0.3, 0.2, 1e-40, 0.0},
       1, 1},
      // One row: the spike is sqrt(e(n0-1)) exactly, against the threshold
      // sqrt(sigma)*eps = 2 eps: below it deflates, at it stays.
      {"one-row window, spike just below the threshold",
       6, 1, 6, 4, 1, 4.0,
       {9.0, 8.0, 7.0, 6.0, 5.0, 0.2},
       {0.5, 0.4, 0.3, 0.2, 2.25 * kEps * kEps, 0.0},
       1, 1},
      {"one-row window, spike at the threshold",
       6, 1, 6, 4, 1, 4.0,
       {9.0, 8.0, 7.0, 6.0, 5.0, 0.2},
       {0.5, 0.4, 0.3, 0.2, 4.0 * kEps * kEps, 0.0},
       1, 0},
      // The window splits inside dbdsqr: the two larger values belong to the
      // lower rows, their spike entries are exactly zero and lie above the
      // coupled smallest one, so nothing deflates and the chase meets
      // rotations with both defining entries zero.
      {"split window, zero spike entries above a kept one",
       8, 1, 8, 5, 1, 1.0,
       {4.0, 3.5, 3.0, 2.5, 2.0, 0.01, 0.5, 0.3},
       {0.5, 0.4, 0.3, 0.25, 0.2, 1e-60, 0.05, 0.0},
       3, 0},
      // Rows 1-2 form another block, rows 12-14 hold converged values.
      {"active block inside the array",
       14, 3, 11, 6, 2, 1.5,
       {6.0, 5.5, 5.0, 4.4, 3.9, 3.3, 2.9, 1.0, 0.8, 0.02, 0.015, 1.2, 0.9, 0.4},
       {0.3, -0.0, 0.6, 0.5, 0.4, 0.35, 0.3, 0.1, 1e-36, 1e-3, 1e-20, -1.5, -1.5, 0.0},
       4, 2},
      {"window bounded by rk",
       10, 1, 10, 5, 1, 10.0,
       {9.0, 8.5, 8.0, 7.5, 7.0, 6.0, 5.5, 5.0, 0.05, 0.03},
       {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 1e-40, 1e-3, 0.0},
       5, 2},
  };
}

TEST(Aggdef1, DeflatesExactlyTheDecoupledBottomValues) {
  for (const WindowCase& c : window_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<double> z0 = make_z(c.n, c.rk, c.q, c.e);
    const Result r = run(z0, c.n, c.n0, c.sigma, c.rk0, c.rk);
    const int m = c.kk - c.ndefl;

    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last_n, c.kk) << "window size";
    EXPECT_EQ(r.ndef, kNdef0 + 1);
    EXPECT_EQ(r.nele, kNele0 + c.ndefl);
    EXPECT_GE(r.svd_time, kSvd0);
    expect_writes_confined(z0, r.z, c.n, c.n0, c.kk);

    for (int row = c.n0 - c.kk; row <= c.n0; ++row) {
      EXPECT_TRUE(std::isfinite(qof(r.z, row)) && qof(r.z, row) >= 0.0) << "q of row " << row;
      EXPECT_TRUE(std::isfinite(eof(r.z, row)) && eof(r.z, row) >= 0.0) << "e of row " << row;
    }
    // The reduced part ends with a zero coupling, each deflated row too.
    for (int row = c.n0 - c.kk + m; row <= c.n0; ++row) {
      EXPECT_EQ(eof(r.z, row), 0.0) << "e of row " << row;
    }
    // The deflated values are those of the decoupled bottom block.
    if (c.ndefl > 0) {
      const std::vector<double> want = sq_values(z0, c.n0 - c.ndefl + 1, c.n0);
      std::vector<double> got;
      for (int row = c.n0 - c.ndefl + 1; row <= c.n0; ++row) got.push_back(qof(r.z, row));
      expect_rel(want, got, 16.0, "deflated value");
    }
    // Nothing kept: the row above keeps its q.
    if (m == 0) {
      EXPECT_NEAR(qof(r.z, c.n0 - c.kk), qof(z0, c.n0 - c.kk), kEps * qof(z0, c.n0 - c.kk));
    }
    // The active block keeps its eigenvalues.
    expect_rel(block_eigs(z0, c.i0, c.n0, c.sigma), block_eigs(r.z, c.i0, c.n0, c.sigma), 16.0,
               "block eigenvalue");
  }
}

// Converging bottoms from dqds itself: LAPACK's dlasq3 steps on the order-60
// matrix with diagonal 60, ..., 1 and off-diagonal 1, stopped after an even
// number of steps (current values in parity 0, sigma accumulated).
struct Dqds {
  int n;
  int n0 = 0;
  double sigma = 0.0;
  std::vector<double> z;
};

Dqds converging_bottom(int n, int rk, int steps) {
  Dqds s;
  s.n = n;
  std::vector<double> q(static_cast<size_t>(n));
  std::vector<double> e(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    q[size_t(k - 1)] = double(n + 1 - k) * double(n + 1 - k);
    e[size_t(k - 1)] = k < n ? 1.0 : 0.0;
  }
  s.z = make_z(n, rk, q, e);
  for (int k = 1; k <= n; ++k) {  // the other parity as the previous step
    s.z[size_t(4 * k - 3)] = q[size_t(k - 1)];
    s.z[size_t(4 * k - 1)] = e[size_t(k - 1)];
  }
  int i0 = 1;
  int n0 = n;
  int pp = 0;
  double dmin = -0.0;  // -max(0, qmin - 2 sqrt(qmin emax)), qmin = emax = 1
  double sigma = 0.0, desig = 0.0, qmax = double(n) * double(n);
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  int nfail = 0, iter = 2, ndiv = 2 * (n0 - i0), ttype = 0;
  const logical ieee = 1;
  for (int k = 0; k < steps || pp != 0; ++k) {
    dlasq3(i0, n0, s.z.data(), pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype,
           dmin1, dmin2, dn, dn1, dn2, g, tau);
    pp = 1 - pp;
  }
  s.n0 = n0;
  s.sigma = sigma;
  return s;
}

TEST(Aggdef1, ConvergingDqdsBottomsKeepTheirEigenvalues) {
  const int n = 60;
  const int rk = 10;
  int total = 0;
  for (int steps : {40, 60, 80, 100}) {
    SCOPED_TRACE("dlasq3 steps: " + std::to_string(steps));
    const Dqds s = converging_bottom(n, rk, steps);
    ASSERT_GT(s.sigma, 0.0);
    ASSERT_GT(s.n0, rk + 1);
    // Window: trailing rows with q and e below sigma, at most rk.
    int kk = 0;
    while (kk < rk && qof(s.z, s.n0 - kk) < s.sigma && eof(s.z, s.n0 - kk) < s.sigma) ++kk;
    ASSERT_GE(kk, 2);

    const Result r = run(s.z, n, s.n0, s.sigma, 1, rk);
    const int ndefl = r.nele - kNele0;
    total += ndefl;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.ndef, kNdef0 + 1);
    EXPECT_EQ(r.last_n, kk);
    expect_writes_confined(s.z, r.z, n, s.n0, kk);
    for (int row = s.n0 - ndefl; row <= s.n0; ++row) EXPECT_EQ(eof(r.z, row), 0.0);

    const std::vector<double> before = block_eigs(s.z, 1, s.n0, s.sigma);
    // Two dlasq1 runs on blocks of 40 to 50 rows differ by up to some ten
    // ulps in the large values by themselves.
    expect_rel(before, block_eigs(r.z, 1, s.n0, s.sigma), 32.0, "block eigenvalue");
    // The deflated rows hold the smallest eigenvalues of the block.
    std::vector<double> want(before.end() - ndefl, before.end());
    std::vector<double> got;
    for (int row = s.n0 - ndefl + 1; row <= s.n0; ++row) got.push_back(qof(r.z, row) + s.sigma);
    expect_rel(want, got, 16.0, "deflated value");
  }
  EXPECT_GT(total, 2) << "the fixtures should deflate something";
}

TEST(Aggdef1, PathsThatFindNothingChangeNothing) {
  // Base: the first window case (n = 12, n0 = 12, window of 6, rk = 8).
  const WindowCase base = window_cases()[0];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double sigma;
    int rk0;
    int row;        // row to alter (0: none)
    bool alter_q;   // q or e of that row
    double value;
    int i4;         // "zeros" line expected for this i4 (0: no line)
  };
  const std::vector<Case> cases = {
      {"sigma = 0", 0.0, 1, 0, true, 0.0, 0},
      {"sigma = 0 and rk0 = 0", 0.0, 0, 0, true, 0.0, 0},
      {"q(n0) not below sigma", 1.0, 1, 12, true, 1.0, 0},
      {"e(n0) not below sigma", 1.0, 1, 12, false, 1.0, 0},
      {"NaN q(n0) is no negative value", 1.0, 1, 12, true, nan, 0},
      {"window smaller than rk0", 1.0, 7, 0, true, 0.0, 0},
      {"negative q(n0)", 1.0, 1, 12, true, -1e-20, 1},
      {"negative e inside the window", 1.0, 1, 9, false, -0.04, 4},
      {"negative e in the last checked row", 1.0, 1, 5, false, -0.3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> z0 = make_z(base.n, base.rk, base.q, base.e);
    if (c.row > 0) (c.alter_q ? qof(z0, c.row) : eof(z0, c.row)) = c.value;
    const Result r = run(z0, base.n, base.n0, c.sigma, c.rk0, base.rk);

    std::string want_out;
    if (c.i4 > 0) {
      const int j = base.n0 - c.i4 + 1;
      want_out = format_line("zeros", 0, base.rk, c.i4, qof(z0, j), eof(z0, j), qof(z0, j - 1),
                             eof(z0, j - 1)) +
                 "\n";
    }
    EXPECT_EQ(r.out, want_out);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(r.ndef, kNdef0);
    EXPECT_EQ(r.nele, kNele0);
    EXPECT_EQ(r.svd_time, kSvd0);
    ASSERT_EQ(r.z.size(), z0.size());
    EXPECT_EQ(std::memcmp(r.z.data(), z0.data(), z0.size() * sizeof(double)), 0)
        << "the array changed";
  }
}

TEST(Aggdef1, SvdFailureIsReportedAndTheWindowStillWritten) {
  const WindowCase c = window_cases()[0];
  const std::vector<double> z0 = make_z(c.n, c.rk, c.q, c.e);
  const Result ok = run(z0, c.n, c.n0, c.sigma, c.rk0, c.rk);
  const Result failed = run(z0, c.n, c.n0, c.sigma, c.rk0, c.rk, 3);
  EXPECT_EQ(failed.out, format_line("DBDSDC returns", 3) + "\n");
  EXPECT_EQ(failed.ndef, kNdef0 + 1);
  EXPECT_EQ(failed.nele, ok.nele);
  ASSERT_EQ(failed.z.size(), ok.z.size());
  EXPECT_EQ(std::memcmp(failed.z.data(), ok.z.data(), ok.z.size() * sizeof(double)), 0)
      << "the write-back differs from the run without the reported failure";
}

}  // namespace
