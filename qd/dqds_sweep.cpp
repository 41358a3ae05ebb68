#include "dqds_sweep.h"

#include <cmath>

#include "dqd_sweep.h"
#include "qd_constants.h"

namespace {

constexpr double tiny = qd_safmin;  // below it a quotient has lost precision

// One row of the body from row r = &z(4k-3) in parity P: writes qhat_k and
// ehat_k into parity 1-P and returns d_{k+1}; Zero is the zero-shift form,
// which sets pivots below dthresh to 0. The plain form is dlasq5's and keeps
// in tmin the smallest |q_{k+1} / qhat_k|; the Safe form divides the other
// way where that quotient has underflowed.
template <int P, bool Zero, bool Safe>
inline double row(double* r, double d, double tau, double dthresh, double& emin,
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
template <int P>
inline double last_row(double* r, double d, double tau) noexcept {
  const double e = r[2 + P];
  const double qn = r[4 + P];
  const double qh = d + e;
  r[1 - P] = qh;
  r[3 - P] = qn * (e / qh);
  const double s = d / qh;
  if (!(std::fabs(s) < tiny) || d == 0.0) [[likely]] return qn * s - tau;
  return d * (qn / qh) - tau;
}

// The pivots are kept in locals and handed out at the end: through the
// references the compiler would store and reload the minimum at every row,
// not knowing them apart from z. Returns the smallest |q_{k+1} / qhat_k| of
// the body in the plain form.
template <int P, bool Zero, bool Safe>
double sweep(int i0, int n0, double* z, double tau, double dthresh, double& dmin, double& dmin1,
             double& dmin2, double& dn, double& dnm1, double& dnm2) {
  double* r = z + 4 * (i0 - 1);
  double emin = r[4 + P];
  double d = r[P] - tau;
  double mn = d;
  double tmin = HUGE_VAL;
  for (int k = i0; k <= n0 - 3; ++k, r += 4) {
    d = row<P, Zero, Safe>(r, d, tau, dthresh, emin, tmin);
    mn = dqd::lmin(mn, d);
  }
  dnm2 = d;
  dmin2 = mn;
  dnm1 = last_row<P>(r, d, tau);
  mn = dqd::lmin(mn, dnm1);
  dmin1 = mn;
  dn = last_row<P>(r + 4, dnm1, tau);
  dmin = dqd::lmin(mn, dn);
  r[9 - P] = dn;
  r[11 - P] = emin;
  return tmin;
}

// The transform in dlasq5's form; where a quotient of the body has
// underflowed, once more in the safe form (the transform reads parity P
// and writes only the other, so it can be taken again).
template <int P, bool Zero>
void sweep(int i0, int n0, double* z, double tau, double dthresh, double& dmin, double& dmin1,
           double& dmin2, double& dn, double& dnm1, double& dnm2) {
  if (sweep<P, Zero, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2) < tiny)
    [[unlikely]]
    sweep<P, Zero, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

}  // namespace

void dqds_sweep(const int& i0, const int& n0, double* z, const int& pp, double& tau,
                const double& sigma, double& dmin, double& dmin1, double& dmin2, double& dn,
                double& dnm1, double& dnm2) {
  if (n0 - i0 - 1 <= 0) return;
  const double dthresh = qd_eps * (sigma + tau);
  if (tau < dthresh * 0.5) tau = 0.0;
  if (tau != 0.0) {
    if (pp == 0)
      sweep<0, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
    else
      sweep<1, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  } else {
    if (pp == 0)
      sweep<0, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
    else
      sweep<1, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  }
}
