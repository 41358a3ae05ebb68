#include "dqds_state.h"

#include <cmath>

#include "arr1.h"
#include "dlasq3z.h"
#include "dqd_sweep.h"
#include "dqds_shift.h"
#include "dqds_sweep.h"
#include "lapack.h"
#include "qd_array.h"
#include "qd_constants.h"

bool dqds_state::begin_block(double* zp, int n, int top) {
  const Z1 z{zp};
  desig = 0.0;
  sigma = n0 == n ? 0.0 : -z(4 * n0 - 1);
  if (sigma < 0.0) return false;
  i0 = qd_block_start(zp, n0, pp, dmin, qmax, top);
  return true;
}

namespace {

// The maximum of the step routines: the second operand unless the first is
// larger, so a NaN first operand is replaced (the machine's maxsd).
inline double lmax(double a, double b) { return a > b ? a : b; }

// Reverses the block after a deflation or a failed step when its last q is
// much the larger, so that the small pivots come last, and carries the block
// minima over to the new bottom.
void reverse_if_warranted(double* zp, dqds_state& s) {
  const Z1 z{zp};
  const int i0 = s.i0, n0 = s.n0, pp = s.pp;
  if (!(qd_reverse_ratio * z(4 * i0 + pp - 3) < z(4 * n0 + pp - 3))) return;
  qd_reverse_both(zp, i0, n0);
  if (n0 - i0 <= 4) {
    z(4 * n0 + pp - 1) = z(4 * i0 + pp - 1);
    z(4 * n0 - pp) = z(4 * i0 - pp);
  }
  // The minima and maxima of three in the order LAPACK's build takes them,
  // which decides where a NaN or a signed zero goes.
  s.dmin2 = dqd::lmin(s.dmin2, z(4 * n0 + pp - 1));
  z(4 * n0 + pp - 1) =
      dqd::lmin(dqd::lmin(z(4 * i0 + pp - 1), z(4 * i0 + pp + 3)), z(4 * n0 + pp - 1));
  z(4 * n0 - pp) = dqd::lmin(dqd::lmin(z(4 * i0 - pp + 4), z(4 * i0 - pp)), z(4 * n0 - pp));
  s.qmax = lmax(lmax(s.qmax, z(4 * i0 + pp + 1)), z(4 * i0 + pp - 3));
  s.dmin = -0.0;
}

// The parts of the shifted step (dqds_step_shift, dqds_step_settle), one
// function in the whole step.
[[gnu::always_inline]] inline bool step_shift(double* zp, dqds_state& s, bool own_shift) {
  const int n0in = s.n0;
  dlasq3z_deflate(zp, s, s.i0);
  if (s.n0 < s.i0) return false;
  if (s.pp == 2) s.pp = 0;
  if (s.dmin <= 0.0 || s.n0 < n0in) reverse_if_warranted(zp, s);

  if (own_shift) {
    dqds_shift(s.i0, s.n0, zp, s.pp, n0in, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2, s.tau,
               s.ttype, s.g);
  } else {
    dlasq4(s.i0, s.n0, zp, s.pp, n0in, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2, s.tau,
           s.ttype, s.g);
  }
  return true;
}

[[gnu::always_inline]] inline void step_settle(double* zp, dqds_state& s, dqds_counts& c,
                                               dqds_sweep_team* team) {
  const Z1 z{zp};
  // Transforms until the pivots stay positive: after a failure the shift is
  // lowered, and where the pivots may have underflowed, or fail or are NaN
  // with a zero shift, the zero-shift transform is taken. (dlasq3 retries a
  // failed zero shift, which fails again every time: a negative entry at an
  // end of the block would hold it forever.)
  const int rows = s.n0 - s.i0 + 2;  // divisions of one transform
  for (;;) {
    if (s.dmin >= 0.0 && s.dmin1 >= 0.0) break;
    if (s.dmin < 0.0 && s.dmin1 > 0.0 && z(4 * (s.n0 - 1) - s.pp) < qd_tol * (s.sigma + s.dn1) &&
        std::fabs(s.dn) < qd_tol * s.sigma) {
      // Convergence hidden by a negative last pivot.
      z(4 * (s.n0 - 1) - s.pp + 2) = 0.0;
      s.dmin = 0.0;
      break;
    }
    if (s.dmin < 0.0 && s.tau != 0.0) {
      c.nfail += 1;
      if (s.ttype < -22) {
        s.tau = 0.0;  // failed twice: play it safe
      } else if (s.dmin1 > 0.0) {
        s.tau = (s.tau + s.dmin) * (1.0 - 2.0 * qd_eps);  // late failure: an excellent shift
        s.ttype -= 11;
      } else {
        s.tau = 0.25 * s.tau;  // early failure
        s.ttype -= 12;
      }
    } else if (std::isnan(s.dmin) && s.tau != 0.0) {
      s.tau = 0.0;
    } else {
      dqd_sweep(s.i0, s.n0, zp, s.pp, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2);
      c.ndiv += rows;
      c.iter += 1;
      s.tau = 0.0;
      break;
    }
    dqds_sweep(s.i0, s.n0, zp, s.pp, s.tau, s.sigma, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1,
               s.dn2, team);
    c.ndiv += rows;
    c.iter += 1;
  }
  dqds_add_shift(s);
}

}  // namespace

void dqds_shifted_step(double* zp, dqds_state& s, dqds_counts& c, bool own_shift,
                       dqds_sweep_team* team) {
  if (!step_shift(zp, s, own_shift)) return;
  dqds_sweep(s.i0, s.n0, zp, s.pp, s.tau, s.sigma, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2,
             team);
  c.ndiv += s.n0 - s.i0 + 2;
  c.iter += 1;
  step_settle(zp, s, c, team);
}

bool dqds_step_shift(double* zp, dqds_state& s, bool own_shift) {
  return step_shift(zp, s, own_shift);
}

void dqds_step_settle(double* zp, dqds_state& s, dqds_counts& c) {
  step_settle(zp, s, c, nullptr);
}

void dqds_add_shift(dqds_state& s) {
  double t;
  if (s.tau < s.sigma) {
    s.desig = s.desig + s.tau;
    t = s.sigma + s.desig;
    s.desig = s.desig - (t - s.sigma);
  } else {
    t = s.sigma + s.tau;
    s.desig = s.sigma - (t - s.tau) + s.desig;
  }
  s.sigma = t;
}
