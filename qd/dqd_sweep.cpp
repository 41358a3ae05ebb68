/*
 * Picks the instantiation for the run-time parity once, so the row loop works with constant
 * offsets.
 */
#include "dqd_sweep.h"

#include "qd_constants.h"

namespace {

template <int P>
void sweep(int i0, int n0, double* z, double& dmin, double& dmin1, double& dmin2, double& dn,
           double& dnm1, double& dnm2) {
  const double safmin = qd_safmin;
  double* r = z + 4 * (i0 - 1);
  dqd::Chain c = dqd::start<P>(r);
  // Leaves r on row n0-2, where finish starts; with i0 = 1, n0 = 3 it takes no row.
  for (int k = i0; k <= n0 - 3; ++k, r += 4) dqd::row<P>(r, c, safmin);
  dqd::finish<P>(r, c, safmin).store(dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

}  // namespace

void dqd_sweep(const int& i0, const int& n0, double* z, const int& pp, double& dmin,
               double& dmin1, double& dmin2, double& dn, double& dnm1, double& dnm2) {
  // The six outputs then keep the caller's values.
  if (n0 - i0 - 1 <= 0) return;
  if (pp == 0) {
    sweep<0>(i0, n0, z, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  } else {
    sweep<1>(i0, n0, z, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  }
}
