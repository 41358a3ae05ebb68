// Stationary shifted qd transform: one differential pass from top to bottom
// that turns the qd form of T into the qd form of T - sigma*I.
#include <cstddef>

#include "aggdef.h"
#include "arr1.h"

void stqdsi(const double& sigma, const int& n, double* q, double* e, const int& inc) {
  Z1 qv{q};
  Z1 ev{e};
  std::ptrdiff_t i = 1;
  double d = -sigma;
  for (int k = 1; k <= n - 1; ++k) {
    const double qd = qv(i);
    const double qe = ev(i);
    qv(i) = qd + d;
    ev(i) = (qd / qv(i)) * qe;
    d = (qe / qv(i)) * d - sigma;
    i += inc;
  }
  // The last element has no e: only its q takes the carried shift.
  qv(i) = qv(i) + d;
}
