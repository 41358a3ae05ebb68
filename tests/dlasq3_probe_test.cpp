// LAPACK's step routine dlasq3, whose retry loop the cores' own shifted step
// (dqds_shifted_step) bounds, and the zero-shift step's 64-bit counter.
//
// The retry loop: after a failed shift dlasq3 retries with smaller ones, at
// last with none, and leaves only when the transform dlasq5 succeeds. With a
// zero shift on entries that are all non-negative that transform cannot fail;
// one negative entry at an end of the block makes it fail every time, and the
// loop never ends. The own step leaves it (OwnStepLeavesTheLoop).
//
// dlasq5 is seen through a probe: this program's definition takes the place
// of LAPACK's (the library calls it through the dynamic linker) and counts the
// transforms of one dlasq3 call. Past a bound the probe reports success, so
// that a trapped call returns and the test can fail instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dlasq3z.h"
#include "dqds_state.h"
#include "lapack.h"
#include "lapack_probe.h"

extern "C" void dlasq5_(const int* i0, const int* n0, double* z, const int* pp, double* tau,
                        const double* sigma, double* dmin, double* dmin1, double* dmin2,
                        double* dn, double* dnm1, double* dnm2, const logical* ieee,
                        const double* eps);

namespace {
int transforms = 0;      // dlasq5 calls since the last dlasq3 entry
int most_transforms = 0;  // the most seen in one dlasq3 call
constexpr int bound = 50;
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
  real(i0, n0, z, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype, dmin1, dmin2,
       dn, dn1, dn2, g, tau);
}

namespace {

// A block of rows 1..n (both parities equal) as a core hands it to its
// first step.
struct Block {
  std::vector<double> z;
  int n0 = 0, pp = 0, ttype = 0;
  double dmin = -0.0, sigma = 0.0, desig = 0.0, qmax = 4.0, dmin1 = 0.0, dmin2 = 0.0, dn = 0.0,
         dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  Block(const std::vector<double>& q, const std::vector<double>& e) : n0(int(q.size())) {
    z.assign(4 * q.size() + 4, 0.0);
    for (int k = 1; k <= n0; ++k) {
      z[4 * k - 4] = z[4 * k - 3] = q[k - 1];
      z[4 * k - 2] = z[4 * k - 1] = k < n0 ? e[k - 1] : 0.0;
    }
  }
};

// The transforms one dlasq3 call takes on the block.
int lapack_transforms(Block b) {
  int nfail = 0, iter = 0, ndiv = 0;
  const logical ieee = 1;
  most_transforms = 0;
  dlasq3(1, b.n0, b.z.data(), b.pp, b.dmin, b.sigma, b.desig, b.qmax, nfail, iter, ndiv, ieee,
         b.ttype, b.dmin1, b.dmin2, b.dn, b.dn1, b.dn2, b.g, b.tau);
  return most_transforms;
}

// The transforms one call of the own step takes on the block (it counts one
// step per transform), starting its counts at `start`.
std::int64_t own_transforms(const Block& b, std::int64_t start = 0,
                            std::int64_t* ndiv = nullptr) {
  std::vector<double> z = b.z;
  dqds_state s{1,     b.n0,    b.pp,    b.dmin, b.sigma, b.desig, b.qmax, b.ttype,
               b.dmin1, b.dmin2, b.dn, b.dn1,  b.dn2,   b.g,     b.tau};
  dqds_counts c;
  c.iter = c.ndiv = start;
  dqds_shifted_step(z.data(), s, c);
  if (ndiv != nullptr) *ndiv = c.ndiv;
  return c.iter - start;
}

const std::vector<double> couplings{0.5, 0.25, 0.125};

// The trapping state: a negative q at the bottom (or top) of the block. The
// same block with that q positive takes one transform.
TEST(Dlasq3Retry, NegativeEndEntryTrapsTheLoop) {
  EXPECT_LE(lapack_transforms(Block({4.0, 3.0, 2.0, 1e-3}, couplings)), 4);
  EXPECT_GT(lapack_transforms(Block({4.0, 3.0, 2.0, -1e-3}, couplings)), bound) << "bottom q";
  EXPECT_GT(lapack_transforms(Block({-1e-3, 3.0, 2.0, 4.0}, couplings)), bound) << "top q";
}

// The own step takes the same transform where dlasq3 succeeds, and leaves
// the loop once a zero shift has failed: the first shift, two smaller ones,
// none, then the zero-shift fallback.
TEST(Dlasq3Retry, OwnStepLeavesTheLoop) {
  EXPECT_EQ(own_transforms(Block({4.0, 3.0, 2.0, 1e-3}, couplings)),
            lapack_transforms(Block({4.0, 3.0, 2.0, 1e-3}, couplings)));
  EXPECT_LE(own_transforms(Block({4.0, 3.0, 2.0, -1e-3}, couplings)), 5) << "bottom q";
  EXPECT_LE(own_transforms(Block({-1e-3, 3.0, 2.0, 4.0}, couplings)), 5) << "top q";
}

// The own step adds n0 - i0 + 2 per transform to 64-bit counts.
TEST(Counters, ShiftedStepCountsIn64Bits) {
  const std::int64_t start = (std::int64_t(1) << 31) - 3;
  std::int64_t ndiv = 0;
  const std::int64_t taken = own_transforms(Block({4.0, 3.0, 2.0, 1.0}, couplings), start, &ndiv);
  ASSERT_GE(taken, 1);
  EXPECT_EQ(ndiv, start + taken * (4 - 1 + 2));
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
