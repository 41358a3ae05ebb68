// Front ends of the three solvers: singular values of an upper bidiagonal
// matrix from the eigenvalues that a core computes for its scaled square.
#include "dlasqd1.h"

#include <cmath>

#include "aedqds.h"
#include "arr1.h"
#include "dlasqd2.h"
#include "lapack.h"
#include "nanmax.h"
#include "qd_constants.h"
#include "solver_lines.h"

// The cores read neither the scale ratio nor iwrk nor p, so the classic
// front ends leave them out of the core call.
void dlasqd_front(core_variant v, const int& n, const int& rk, const int& rk0, double* dp,
                  const double* ep, double* work, int& info, double& adf_time,
                  dqds_counts* stats, std::vector<aedqds::history_point>* history,
                  dqds_stop_flag stop, int threads) {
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
  const double scale = std::sqrt(qd_eps / qd_safmin);
  dcopy(n, dp, 1, work, 2);
  dcopy(n - 1, ep, 1, work + 1, 2);
  const int m = 2 * n - 1;
  dlascl("G", 0, 0, sigmx, scale, m, 1, work, m, iinfo);
  for (int i = 0; i < m; ++i) work[i] = work[i] * work[i];
  work[2 * n - 1] = 0.0;

  dlasqd_core(v, n, rk, rk0, work, info, adf_time, stats, history, stop, threads);

  if (info == 0) {
    for (int i = 1; i <= n; ++i) d(i) = std::sqrt(work[i - 1]);
    dlascl("G", 0, 0, scale, sigmx, n, 1, dp, n, iinfo);
  }
}

int dlasqd1_window(int n) { return int(std::sqrt(double(n))); }

void dlasqd10(const int& n, const int& k, const int& k0, const int& /*p*/, double* d,
              const double* e, double* work, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd_front(core_variant::aggdef1_dqds, n, k, k0, d, e, work, info, adf_time, nullptr);
}

void dlasqdd1(const int& n, const int& k, const int& k0, const int& /*p*/, double* d,
              const double* e, double* work, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd_front(core_variant::aggdef2_dqds, n, k, k0, d, e, work, info, adf_time, nullptr);
}

// Works with its own window bound floor(sqrt(n)) and sets k0 and p to match.
void dlasqd1(const int& n, int& k, int& k0, int& p, double* d, const double* e, double* work,
             int* /*iwrk*/, int& info, double& adf_time) {
  int kk = 0;
  if (n > 1) {
    kk = dlasqd1_window(n);
    solver_line("kpree=", k, kk);
    k0 = kk < 2 ? kk : 2;
    p = kk;
  } else {
    k = 10;
    k0 = 2;
    p = int(10LL * n);
  }
  solver_line("kk=", kk);
  dlasqd_front(core_variant::aggdef2_dqd, n, kk, k0, d, e, work, info, adf_time, nullptr);
}

void dlasqa1(const int& n, double* d, const double* e, double* work, int& info,
             double& adf_time) {
  dlasqd_front(core_variant::automatic, n, 0, 0, d, e, work, info, adf_time, nullptr);
}
