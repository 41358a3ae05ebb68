// LAPACK's step routine dlasq3 as the cores use it: its retry loop, and its
// 32-bit counters.
//
// The retry loop: after a failed shift dlasq3 retries with smaller ones, at
// last with none, and leaves only when the transform dlasq5 succeeds. With a
// zero shift on entries that are all non-negative that transform cannot fail;
// one negative entry at an end of the block makes it fail every time, and the
// loop never ends. The cores must never hand dlasq3 such a state.
//
// dlasq5 is seen through a probe: this program's definition takes the place
// of LAPACK's (the library calls it through the dynamic linker) and counts the
// transforms of one dlasq3 call. Past a bound the probe reports success, so
// that a trapped call returns and the test can fail instead of hanging.
//
// The counters: dlasq3 counts divisions in 32 bits, which wrap beyond 2^31
// (order 40000 gets there); the cores give it fresh counters per call and add
// them to 64-bit totals. The probe in place of dlasq3 adds a large known
// amount to every core call's division count, so the totals pass 2^31 on a
// small matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dlasq3z.h"
#include "lapack_probe.h"
#include "solver_lines.h"
#include "solver_runs.h"

extern "C" void dlasq5_(const int* i0, const int* n0, double* z, const int* pp, double* tau,
                        const double* sigma, double* dmin, double* dmin1, double* dmin2,
                        double* dn, double* dnm1, double* dnm2, const logical* ieee,
                        const double* eps);

namespace {
int transforms = 0;      // dlasq5 calls since the last dlasq3 entry
int most_transforms = 0;  // the most seen in one dlasq3 call
constexpr int bound = 50;
int extra = 0;                // added to the division count of each core call
std::int64_t core_calls = 0;  // calls that came with a fresh count
}  // namespace

extern "C" void dlasq5_(const int* i0, const int* n0, double* z, const int* pp, double* tau,
                        const double* sigma, double* dmin, double* dmin1, double* dmin2,
                        double* dn, double* dnm1, double* dnm2, const logical* ieee,
                        const double* eps) {
  static const auto real = real_routine(&dlasq5_, "dlasq5_");
  real(i0, n0, z, pp, tau, sigma, dmin, dmin1, dmin2, dn, dnm1, dnm2, ieee, eps);
  transforms += 1;
  most_transforms = std::max(most_transforms, transforms);
  if (transforms > bound) *dmin = *dmin1 = 0.0;  // let a trapped call out
}

extern "C" void dlasq3_(const int* i0, int* n0, double* z, int* pp, double* dmin,
                        double* sigma, double* desig, double* qmax, int* nfail, int* iter,
                        int* ndiv, const logical* ieee, int* ttype, double* dmin1,
                        double* dmin2, double* dn, double* dn1, double* dn2, double* g,
                        double* tau) {
  static const auto real = real_routine(&dlasq3_, "dlasq3_");
  transforms = 0;
  // The window copy's dqds passes its own running count, never 0.
  const bool fresh = *ndiv == 0;
  real(i0, n0, z, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype, dmin1, dmin2,
       dn, dn1, dn2, g, tau);
  if (fresh) {
    core_calls += 1;
    *ndiv += extra;
  }
}

namespace {

// One dlasq3 call on rows 1..4 (both parities equal) as a core would make it
// at the start of a block; returns the transforms it took.
int transforms_of_one_step(const std::vector<double>& q, const std::vector<double>& e) {
  const int n = int(q.size());
  std::vector<double> z(4 * n + 4, 0.0);
  for (int k = 1; k <= n; ++k) {
    z[4 * k - 4] = z[4 * k - 3] = q[k - 1];
    z[4 * k - 2] = z[4 * k - 1] = k < n ? e[k - 1] : 0.0;
  }
  int n0 = n, pp = 0, ttype = 0, nfail = 0, iter = 0, ndiv = 0;
  double dmin = -0.0, sigma = 0.0, desig = 0.0, qmax = 4.0, dmin1 = 0.0, dmin2 = 0.0, dn = 0.0,
         dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  const logical ieee = 1;
  most_transforms = 0;
  dlasq3(1, n0, z.data(), pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype, dmin1,
         dmin2, dn, dn1, dn2, g, tau);
  return most_transforms;
}

// The trapping state: a negative q at the bottom (or top) of the block. The
// same block with that q positive takes one transform.
TEST(Dlasq3Retry, NegativeEndEntryTrapsTheLoop) {
  const std::vector<double> e{0.5, 0.25, 0.125};
  EXPECT_LE(transforms_of_one_step({4.0, 3.0, 2.0, 1e-3}, e), 4);
  EXPECT_GT(transforms_of_one_step({4.0, 3.0, 2.0, -1e-3}, e), bound) << "bottom q";
  EXPECT_GT(transforms_of_one_step({-1e-3, 3.0, 2.0, 4.0}, e), bound) << "top q";
}

// The own solvers never hand dlasq3 such a state: no call of theirs, nor of
// the window copy's dqds, needs more transforms than the retries allow (the
// first shift, two smaller ones, then none: at most four, five after a NaN).
TEST(Dlasq3Retry, OwnSolversStayWithinTheRetries) {
  std::vector<Matrix> ms;
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8}) ms.push_back(family(mtype, 600));
  std::mt19937_64 gen(3);
  for (double span : {4.0, 8.0, 16.0, 150.0}) {
    // Entries exp(U(-span ln 10, span ln 10)): values over many magnitudes.
    std::uniform_real_distribution<double> u(-span * std::log(10.0), span * std::log(10.0));
    for (int r = 0; r < 3; ++r) {
      Matrix m{"random", std::vector<double>(400), std::vector<double>(400, 0.0)};
      for (int i = 0; i < 400; ++i) {
        m.q[i] = std::exp(u(gen));
        if (i < 399) m.e[i] = std::exp(u(gen));
      }
      ms.push_back(m);
    }
  }
  for (const Matrix& m : ms) {
    for (Solver s : solvers) {
      most_transforms = 0;
      const SolverRun r = run_solver(s, m, s == aggdef2_dqd ? 20 : 10);
      EXPECT_EQ(r.info, 0) << solver_names[s] << " " << m.name;
      EXPECT_LE(most_transforms, 5) << solver_names[s] << " " << m.name;
    }
  }
}

struct Counts {
  std::int64_t ndiv = -1, calls = 0;
  double slot = -1.0;  // z(2n+4) = ndiv / n^2
};

Counts run(Solver s, const Matrix& m, int add) {
  extra = add;
  core_calls = 0;
  const SolverRun r = run_solver(s, m);
  EXPECT_EQ(r.info, 0) << solver_names[s];
  Counts c;
  c.calls = core_calls;
  c.slot = r.work[2 * m.q.size() + 3];
  std::istringstream in(r.out);
  std::string l;
  long long ngiv = -1, ndiv = -1;
  while (std::getline(in, l)) {
    if (std::sscanf(l.c_str(), " # of givens rotations,divisions: %lld %lld", &ngiv, &ndiv) == 2)
      c.ndiv = ndiv;
  }
  return c;
}

TEST(Counters, DivisionsAccumulateBeyondTwoToThe31) {
  const bool lines_were_on = set_solver_lines(true);  // the count is read from them
  const Matrix m = family(-3, 300);
  const int n = 300;
  const int add = 1 << 30;
  for (Solver s : solvers) {
    const Counts base = run(s, m, 0);
    const Counts big = run(s, m, add);
    ASSERT_GT(base.ndiv, 0) << solver_names[s];
    ASSERT_GT(big.calls, 2) << solver_names[s];
    EXPECT_EQ(big.calls, base.calls) << solver_names[s] << ": the same run";
    const std::int64_t want = base.ndiv + big.calls * std::int64_t(add);
    EXPECT_GT(want, std::int64_t(1) << 32);
    EXPECT_EQ(big.ndiv, want) << solver_names[s];
    EXPECT_EQ(big.slot, double(want) / (double(n) * n)) << solver_names[s];
  }
  set_solver_lines(lines_were_on);
}

// The zero-shift step adds n0 - i0 + 2 to a 64-bit count without wrapping.
TEST(Counters, ZeroShiftStepCountsIn64Bits) {
  const int n = 5;
  std::vector<double> z(4 * n + 4, 0.0);
  for (int k = 1; k <= n; ++k) {
    z[4 * k - 4] = z[4 * k - 3] = 6.0 - k;
    z[4 * k - 2] = z[4 * k - 1] = k < n ? 0.5 : 0.0;
  }
  dqds_state s;
  s.n0 = n;
  s.sigma = 1.0;
  std::int64_t ndiv = (std::int64_t(1) << 31) - 3;
  dlasq3z(z.data(), s, ndiv);
  ASSERT_EQ(s.n0, n) << "no deflation: the step is taken";
  EXPECT_EQ(ndiv, (std::int64_t(1) << 31) - 3 + (n - 1 + 2));
}

}  // namespace
