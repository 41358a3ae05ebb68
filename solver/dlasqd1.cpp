// Front ends of the three solvers: singular values of an upper bidiagonal
// matrix from the eigenvalues that a core computes for its scaled square.
#include <cmath>

#include "aedqds.h"
#include "arr1.h"
#include "lapack.h"
#include "line.h"
#include "nanmax.h"

namespace {

using core_fn = void (*)(const int&, const int&, const int&, const int&, const double&, double*,
                         int*, int&, double&);

void dlasq1_front(core_fn core, const int& n, const int& rk, const int& rk0, const int& rp,
                  double* dp, const double* ep, double* work, int* iwrk, int& info,
                  double& adf_time) {
  const Arr1<double> d{dp};
  const Arr1<const double> e{ep};
  int iinfo = 0;

  info = 0;
  if (n < 0) {
    info = -2;
    xerbla("DLASQ1", 2);
    return;
  }
  if (n == 0) return;
  if (n == 1) {
    d(1) = std::fabs(d(1));
    return;
  }
  if (n == 2) {
    double sigmn, sigmx;
    dlas2(d(1), e(1), d(2), sigmn, sigmx);
    d(1) = sigmx;
    d(2) = sigmn;
    return;
  }

  // Largest absolute entry; a diagonal matrix needs only sorting.
  double sigmx = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    d(i) = std::fabs(d(i));
    sigmx = dmax(sigmx, std::fabs(e(i)));
  }
  d(n) = std::fabs(d(n));
  if (sigmx == 0.0) {
    dlasrt("D", n, dp, iinfo);
    return;
  }
  for (int i = 1; i <= n; ++i) sigmx = dmax(sigmx, d(i));

  // Scale the largest entry to sqrt(eps/safmin) and square into the qd array.
  const double eps = dlamch("Precision");
  const double safmin = dlamch("Safe minimum");
  const double scale = std::sqrt(eps / safmin);
  dcopy(n, dp, 1, work, 2);
  dcopy(n - 1, ep, 1, work + 1, 2);
  const int m = 2 * n - 1;
  dlascl("G", 0, 0, sigmx, scale, m, 1, work, m, iinfo);
  const double sc = scale / sigmx;
  for (int i = 0; i < m; ++i) work[i] = work[i] * work[i];
  work[2 * n - 1] = 0.0;

  core(n, rk, rk0, rp, sc, work, iwrk, info, adf_time);

  if (info == 0) {
    for (int i = 1; i <= n; ++i) d(i) = std::sqrt(work[i - 1]);
    dlascl("G", 0, 0, scale, sigmx, n, 1, dp, n, iinfo);
  }
}

}  // namespace

void dlasqd10(const int& n, const int& k, const int& k0, const int& p, double* d,
              const double* e, double* work, int* iwrk, int& info, double& adf_time) {
  dlasq1_front(dlasqd20, n, k, k0, p, d, e, work, iwrk, info, adf_time);
}

void dlasqdd1(const int& n, const int& k, const int& k0, const int& p, double* d,
              const double* e, double* work, int* iwrk, int& info, double& adf_time) {
  dlasq1_front(dlasqdd2, n, k, k0, p, d, e, work, iwrk, info, adf_time);
}

// Works with its own window bound floor(sqrt(n)) and sets k0 and p to match.
void dlasqd1(const int& n, int& k, int& k0, int& p, double* d, const double* e, double* work,
             int* iwrk, int& info, double& adf_time) {
  int kk = 0;
  if (n > 1) {
    const double ns = n;
    line("kpree=", k, int(std::sqrt(ns)));
    kk = int(std::sqrt(ns));
    k0 = kk < 2 ? kk : 2;
    p = int(std::sqrt(ns));
  } else {
    k = 10;
    k0 = 2;
    p = int(10LL * n);
  }
  line("kk=", kk);
  dlasq1_front(dlasqd2, n, kk, k0, p, d, e, work, iwrk, info, adf_time);
}
