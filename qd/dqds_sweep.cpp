#include "dqds_sweep.h"

#include <cmath>

#include "dqd_sweep.h"
#include "dqds_sweep_rows.h"
#include "dqds_sweep_threads.h"
#include "qd_constants.h"

namespace {

using dqds_rows::row;
using dqds_rows::tail;
using dqds_rows::tiny;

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
  tail<P>(r, d, mn, emin, tau, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  return tmin;
}

// The transform in dlasq5's form; where a quotient of the body has
// underflowed, once more in the safe form (the transform reads parity P
// and writes only the other, so it can be taken again). With a team, the body
// across its threads where it takes them.
template <int P, bool Zero>
void sweep(int i0, int n0, double* z, double tau, double dthresh, double& dmin, double& dmin1,
           double& dmin2, double& dn, double& dnm1, double& dnm2, dqds_sweep_team* team) {
  double d, mn, emin;
  if (team != nullptr &&
      dqds_sweep_body_threads(*team, P, Zero, i0, n0, z, tau, dthresh, d, mn, emin)) {
    tail<P>(z + 4 * (n0 - 3), d, mn, emin, tau, dmin, dmin1, dmin2, dn, dnm1, dnm2);
    return;
  }
  if (sweep<P, Zero, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2) < tiny)
    [[unlikely]]
    sweep<P, Zero, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

}  // namespace

void dqds_sweep(const int& i0, const int& n0, double* z, const int& pp, double& tau,
                const double& sigma, double& dmin, double& dmin1, double& dmin2, double& dn,
                double& dnm1, double& dnm2, dqds_sweep_team* team) {
  if (n0 - i0 - 1 <= 0) return;
  const double dthresh = qd_eps * (sigma + tau);
  if (tau < dthresh * 0.5) tau = 0.0;
  if (tau != 0.0) {
    if (pp == 0)
      sweep<0, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
    else
      sweep<1, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
  } else {
    if (pp == 0)
      sweep<0, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
    else
      sweep<1, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
  }
}
