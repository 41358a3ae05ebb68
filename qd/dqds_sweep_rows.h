// The rows of the shifted transform (dqds_sweep.h), shared by the transform
// on one thread and the one across threads.
#pragma once

#include <cmath>

#include "dqd_sweep.h"
#include "qd_constants.h"

namespace dqds_rows {

constexpr double tiny = qd_safmin;  // below it a quotient has lost precision

// One row of the body from row r = &z(4k-3) in parity P: writes qhat_k and
// ehat_k into parity 1-P and returns d_{k+1}; Zero is the zero-shift form,
// which sets pivots below dthresh to 0 (with dthresh = -inf, none). P may
// vary from call to call (several transforms at once); inlined with a
// constant it costs nothing. The plain form is dlasq5's and keeps
// in tmin the smallest |q_{k+1} / qhat_k|; the Safe form divides the other
// way where that quotient has underflowed.
template <bool Zero, bool Safe>
inline double row(double* r, int P, double d, double tau, double dthresh, double& emin,
                  double& tmin) noexcept {
  const double e = r[2 + P];
  const double qn = r[4 + P];
  const double qh = d + e;
  r[1 - P] = qh;
  const double t = qn / qh;
  double eh;
  if (Safe && std::fabs(t) < tiny && qn != 0.0) {
    d = qn * (d / qh) - tau;
    eh = qn * (e / qh);
  } else {
    d = d * t - tau;
    eh = e * t;
  }
  if (!Safe) tmin = std::fabs(t) < tmin ? std::fabs(t) : tmin;
  if (Zero && d < dthresh) d = 0.0;
  r[3 - P] = eh;
  emin = dqd::lmin(emin, eh);
  return d;
}

// One of the last two rows: d_{k+1} = q_{k+1} (d_k / qhat_k) - tau, or
// d_k (q_{k+1} / qhat_k) - tau where d_k / qhat_k underflows.
inline double last_row(double* r, int P, double d, double tau) noexcept {
  const double e = r[2 + P];
  const double qn = r[4 + P];
  const double qh = d + e;
  r[1 - P] = qh;
  r[3 - P] = qn * (e / qh);
  const double s = d / qh;
  if (!(std::fabs(s) < tiny) || d == 0.0) [[likely]] return qn * s - tau;
  return d * (qn / qh) - tau;
}

// The last two rows after the body, from its last pivot d, the smallest
// pivot mn and new e emin of the body: the pivots and minima of dqds_sweep
// out, dn and emin into the slots of row n0 (r = &z(4(n0-2)-3)).
template <int P>
inline void tail(double* r, double d, double mn, double emin, double tau, double& dmin,
                 double& dmin1, double& dmin2, double& dn, double& dnm1, double& dnm2) noexcept {
  dnm2 = d;
  dmin2 = mn;
  dnm1 = last_row(r, P, d, tau);
  mn = dqd::lmin(mn, dnm1);
  dmin1 = mn;
  dn = last_row(r + 4, P, dnm1, tau);
  dmin = dqd::lmin(mn, dn);
  r[9 - P] = dn;
  r[11 - P] = emin;
}

}  // namespace dqds_rows
