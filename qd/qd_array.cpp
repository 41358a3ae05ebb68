#include "qd_array.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>

#include "arr1.h"
#include "nanmax.h"
#include "qd_constants.h"
#include "qd_initial_rows.h"
#include "qd_initial_transforms_threads.h"
#include "qd_radix_sort.h"
#include "qd_split_rows.h"

void qd_spread(double* zp, const int& n) {
  const Z1 z{zp};
  // Descending, so that every value is read before it is overwritten.
  for (int k = 2 * n; k >= 2; k -= 2) {
    z(2 * k) = 0.0;
    z(2 * k - 1) = z(k);
    z(2 * k - 2) = 0.0;
    z(2 * k - 3) = z(k - 1);
  }
}

void qd_reverse(double* zp, const int& i0, const int& n0) {
  const Z1 z{zp};
  const int ipn4 = 4 * (i0 + n0);
  for (int i4 = 4 * i0; i4 <= 2 * (i0 + n0 - 1); i4 += 4) {
    std::swap(z(i4 - 3), z(ipn4 - i4 - 3));
    std::swap(z(i4 - 1), z(ipn4 - i4 - 5));
  }
}

void qd_initial_transforms(double* zp, const int& i0, const int& n0) {
  namespace rows = qd_initial_rows;
  const Z1 z{zp};
  int pp = 0;
  for (int k = 1; k <= 2; ++k) {
    // Backward pass: mark couplings negligible against the running pivot.
    double d = z(4 * n0 + pp - 3);
    for (int i4 = 4 * (n0 - 1) + pp; i4 >= 4 * i0 + pp; i4 -= 4)
      d = rows::backward(z, i4, d, rows::no_mark);
    // Forward dqd pass into the other parity.
    d = z(4 * i0 + pp - 3);
    for (int i4 = 4 * i0 + pp; i4 <= 4 * (n0 - 1) + pp; i4 += 4)
      d = rows::forward(z, i4, pp, d, rows::no_mark);
    z(4 * n0 - pp - 2) = d;
    pp = 1 - pp;
  }
}

int qd_find_block(const double* zp, const int& n0, double& qmin, double& qmax, double& emax,
                  int top) {
  const Arr1<const double> z{zp};
  // Local running values, which the compiler need not store at every row.
  // emax starts at 0 and qmin stops changing once it is a NaN, so only a NaN
  // start of qmax needs the NaN rule; without one, plain compare-and-select
  // gives the same values.
  double em = 0.0;
  double qn = z(4 * n0 - 3);
  double qx = qn;
  const bool nan = qx != qx;
  const int last4 = 4 * top + 4;  // the row below top, the last whose coupling above is read
  int i4;
  for (i4 = 4 * n0; i4 >= last4; i4 -= 4) {
    const double e = z(i4 - 5);
    if (e <= 0.0) break;
    if (qn >= 4.0 * em) {
      const double q = z(i4 - 3);
      qn = q < qn ? q : qn;
      em = e > em ? e : em;
    }
    const double t = z(i4 - 7) + e;
    qx = nan ? dmax(qx, t) : (t > qx ? t : qx);
  }
  if (i4 < last4) i4 = 4 * top;
  emax = em;
  qmin = qn;
  qmax = qx;
  return i4 / 4;
}

bool qd_flip(double* zp, const int& i0, const int& n0) {
  const Z1 z{zp};
  double dee = z(4 * i0 - 3);
  double deemin = dee;
  int kmin = i0;
  for (int i4 = 4 * i0 + 1; i4 <= 4 * n0 - 3; i4 += 4) {
    dee = z(i4) * (dee / (dee + z(i4 - 2)));
    if (dee <= deemin) {
      deemin = dee;
      kmin = (i4 + 3) / 4;
    }
  }
  if (!(2 * (kmin - i0) < n0 - kmin && deemin <= 0.5 * z(4 * n0 - 3))) return false;
  qd_reverse_both(zp, i0, n0);
  return true;
}

void qd_reverse_both(double* zp, const int& i0, const int& n0) {
  // Parity 1 is parity 0 one entry on.
  qd_reverse(zp, i0, n0);
  qd_reverse(zp + 1, i0, n0);
}

void qd_split(double* zp, int& i0, const int& n0, const double& sigma, double& qmax) {
  const Z1 z{zp};
  const int first = i0;
  qd_split_fold f{z(4 * first - 3), z(4 * first - 1), z(4 * first)};
  const int splt = qd_split_rows<true>(zp, first, n0 - 3, sigma, f);
  z(4 * n0 - 1) = f.emin;
  z(4 * n0) = f.oldemn;
  qmax = f.qm;
  i0 = splt + 1;
}

bool qd_split_due(const double* zp, const int& i0, const int& n0, const double& sigma,
                  const double& qmax) {
  const Arr1<const double> z{zp};
  return n0 - i0 >= 3 && (z(4 * n0) <= qd_tol2 * qmax || z(4 * n0 - 1) <= qd_tol2 * sigma);
}

bool qd_begin(double* zp, const int& n, double ends[2], int threads) {
  const Z1 z{zp};
  qd_spread(zp, n);
  const bool reverse = qd_reverse_ratio * z(1) < z(4 * n - 3);
  if (reverse) {
    ends[0] = z(1);
    ends[1] = z(4 * n - 3);
    qd_reverse(zp, 1, n);
  }
  if (threads < 2 || !qd_initial_transforms_threads(zp, 1, n, threads))
    qd_initial_transforms(zp, 1, n);
  return reverse;
}

void qd_gather(double* zp, const int& n) {
  const Z1 z{zp};
  for (int k = 2; k <= n; ++k) z(k) = z(4 * k - 3);
  // Decreasing, NaNs last. z(n+1..2n) is free now and serves as scratch
  // (the statistics slots follow the sort).
  if (n >= 256 && std::none_of(zp, zp + n, [](double x) { return x != x; })) {
    qd_radix_decreasing(zp, n, zp + n);
  } else {
    std::sort(zp, zp + n, qd_sorts_before);
  }
}

int qd_block_start(double* zp, const int& n0, int& pp, double& dmin, double& qmax, int top) {
  double qmin, emax;
  const int i0 = qd_find_block(zp, n0, qmin, qmax, emax, top);
  pp = n0 - i0 > 1 && qd_flip(zp, i0, n0) ? 2 : 0;
  dmin = -dmax(0.0, qmin - 2.0 * std::sqrt(qmin) * std::sqrt(emax));
  return i0;
}

void qd_write_slots(double* zp, const int& n, const double& trace, std::int64_t iter,
                    std::int64_t ndiv, std::int64_t nfail, std::int64_t nele) {
  const Z1 z{zp};
  double e = 0.0;
  for (int k = n; k >= 1; --k) e += z(k);
  z(2 * n + 1) = trace;
  z(2 * n + 2) = e;
  z(2 * n + 3) = double(iter);
  z(2 * n + 4) = double(ndiv) / (double(n) * double(n));
  z(2 * n + 5) = 100.0 * double(nfail) / double(iter);
  z(2 * n + 6) = double(nele);
}
