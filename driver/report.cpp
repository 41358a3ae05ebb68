#include "report.h"

#include <cmath>

#include "aedqds.h"
#include "arr1.h"
#include "cpu_clock.h"
#include "families.h"
#include "lapack.h"
#include "line.h"

namespace {

// The driver's storage, static and zero at start; the sizes bound n to 20000.
constexpr int nmax = 20000;
double q[nmax], e[nmax];
double q1[nmax], e1[nmax];
double q2[nmax], e2[nmax];
double w1[4 * nmax];
double w2[6 * nmax];
int iwrk[8 * nmax];

// Summary figures, one column per test case (column jj, row r).
constexpr int ncases = 1;
double times[ncases][4];
int its[ncases][4];
int defs[ncases][3];
double errs[ncases][3];
double perts[ncases][3];

float tarray[2];

void copy_matrix(const int& n, double* qc, double* ec) {
  for (int i = 0; i < n; ++i) {
    qc[i] = q[i];
    ec[i] = e[i];
  }
}

}  // namespace

void run_report() {
  const int n = 20000;
  const double ns = n;
  int k = 10;
  int f = int(std::sqrt(ns));
  const int reptimes = 1;
  const int jj = 1;
  const int mtype = -3;
  // The smallest window; dlasqd1 sets it for itself to min(floor(sqrt(n)), 2),
  // and the first two solvers get that same value.
  int k0 = 2;

  // Position of the largest difference; families 7 and 8 use it as their
  // loop counter and may leave it outside 1..n.
  int j = 1;
  build_matrix(mtype, n, q, e, j);
  if (j < 1 || j > n) j = 1;

  const Z1 rq1{q1};
  const Z1 rq2{q2};
  const Z1 rw1{w1};
  const Z1 rw2{w2};

  line("Done defining bidiagonal matrices");
  line("Now we run four versions of dqds");
  line();
  line();
  line("========== dqds ==========");
  line("N,k,f,mtype=", n, k, f, mtype);

  // Reference: LAPACK's dlasq1.
  int info = 0;
  float time1 = 0;
  float time2 = 0;
  double timeavg = 0;
  line("dlasq1");
  timeavg = 0;
  copy_matrix(n, q1, e1);
  time1 = cpu_time(tarray);
  dlasq1(n, q1, e1, w1, info);
  time2 = cpu_time(tarray);
  timeavg = timeavg + time2 - time1;
  line("time :", timeavg);
  line("itrs :", rw1(2 * n + 3), rw1(2 * n + 4));
  its[jj - 1][0] = int(rw1(2 * n + 3));
  times[jj - 1][0] = timeavg;
  line("info :", info);

  // The own solvers, each on a fresh copy, compared with the reference.
  double adf_time = 0;
  double aggavg = 0;
  double mxe = 0;
  double nrm2 = 0;
  for (int r = 1; r <= 3; ++r) {
    copy_matrix(n, q2, e2);
    line();
    if (r == 1) line("aggdef1, dqds, k=", k);
    if (r == 2) line("aggdef2, dqds");
    if (r == 3) line("aggdef2, dqd");
    aggavg = 0;
    timeavg = 0;
    time1 = cpu_time(tarray);
    if (r == 1) dlasqd10(n, k, k0, f, q2, e2, w2, iwrk, info, adf_time);
    if (r == 2) dlasqdd1(n, k, k0, f, q2, e2, w2, iwrk, info, adf_time);
    if (r == 3) dlasqd1(n, k, k0, f, q2, e2, w2, iwrk, info, adf_time);
    time2 = cpu_time(tarray);
    timeavg = timeavg + time2 - time1;
    aggavg = aggavg + adf_time;
    if (r == 1 || r == 3) {
      timeavg = timeavg / double(reptimes);
      aggavg = aggavg / double(reptimes);
    }
    line("time:", timeavg, timeavg - aggavg, 100 * (timeavg - aggavg) / timeavg);
    line(" itrs :", rw2(2 * n + 3), rw2(2 * n + 4));

    double sum = 0;
    max_rel_diff(n, q1, q2, mxe, j, sum);
    if (r == 1) nrm2 = sum;
    line();
    if (r == 1)
      line("max rel diff:", mxe, nrm2);
    else
      line("max rel diff:", mxe);
    line(j, rq1(j), rq2(j), (rq1(j) - rq2(j)) / rq1(j));

    its[jj - 1][r] = int(rw2(2 * n + 3));
    times[jj - 1][r] = timeavg;
    errs[jj - 1][r - 1] = (rq1(j) - rq2(j)) / rq1(j);
    perts[jj - 1][r - 1] = 100 * (timeavg - aggavg) / timeavg;
    defs[jj - 1][r - 1] = int(rw2(2 * n + 6));
  }

  summary_table(times[jj - 1], its[jj - 1], defs[jj - 1], errs[jj - 1], perts[jj - 1]);
}
