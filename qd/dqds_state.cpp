#include "dqds_state.h"

#include "arr1.h"
#include "qd_array.h"

bool dqds_state::begin_block(double* zp, int n) {
  const Z1 z{zp};
  desig = 0.0;
  sigma = n0 == n ? 0.0 : -z(4 * n0 - 1);
  if (sigma < 0.0) return false;
  i0 = qd_block_start(zp, n0, pp, dmin, qmax);
  return true;
}

logical dqds_ieee() {
  return ilaenv(10, "DLASQ2", "N", 1, 2, 3, 4) == 1 && ilaenv(11, "DLASQ2", "N", 1, 2, 3, 4) == 1;
}

void dqds_shifted_step(double* z, dqds_state& s, dqds_counts& c) {
  // LAPACK counts in 32 bits, which would wrap beyond 2^31 divisions (order
  // 40000 gets there): one call counts in fresh locals, added to the totals.
  int nfail = 0, iter = 0, ndiv = 0;
  dlasq3(s.i0, s.n0, z, s.pp, s.dmin, s.sigma, s.desig, s.qmax, nfail, iter, ndiv, s.ieee,
         s.ttype, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2, s.g, s.tau);
  c.nfail += nfail;
  c.iter += iter;
  c.ndiv += ndiv;
}
