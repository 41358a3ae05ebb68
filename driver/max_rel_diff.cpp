/*
 * Takes the largest relative difference and the sum in one pass, with q2 as the divisor.
 */
#include "report.h"

#include <cmath>

#include "arr1.h"

void max_rel_diff(const int& n, const double* q1p, const double* q2p, double& mxe, int& j,
                  double& nrm2) {
  const Arr1<const double> q1{q1p};
  const Arr1<const double> q2{q2p};
  mxe = 0;
  nrm2 = 0;
  for (int i = 1; i <= n; ++i) {
    const double err = std::fabs((q1(i) - q2(i)) / q2(i));
    if (err > mxe) {
      mxe = err;
      j = i;
    }
    // A plain sum of magnitudes, with no squares or root.
    nrm2 = nrm2 + err;
  }
}
