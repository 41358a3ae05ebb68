#include "qd_array.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <utility>

#include "arr1.h"
#include "nanmax.h"
#include "qd_constants.h"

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
  const Z1 z{zp};
  const double tol2 = qd_tol2, safmin = qd_safmin;
  int pp = 0;
  for (int k = 1; k <= 2; ++k) {
    // Backward pass: mark couplings negligible against the running pivot.
    double d = z(4 * n0 + pp - 3);
    for (int i4 = 4 * (n0 - 1) + pp; i4 >= 4 * i0 + pp; i4 -= 4) {
      if (z(i4 - 1) <= tol2 * d) {
        z(i4 - 1) = -0.0;
        d = z(i4 - 3);
      } else {
        d = z(i4 - 3) * (d / (d + z(i4 - 1)));
      }
    }
    // Forward dqd pass into the other parity.
    d = z(4 * i0 + pp - 3);
    for (int i4 = 4 * i0 + pp; i4 <= 4 * (n0 - 1) + pp; i4 += 4) {
      const int a = i4 - 2 * pp;
      z(a - 2) = d + z(i4 - 1);
      if (z(i4 - 1) <= tol2 * d) {
        z(i4 - 1) = -0.0;
        z(a - 2) = d;
        z(a) = 0.0;
        d = z(i4 + 1);
      } else if (safmin * z(i4 + 1) < z(a - 2) && safmin * z(a - 2) < z(i4 + 1)) {
        const double temp = z(i4 + 1) / z(a - 2);
        z(a) = z(i4 - 1) * temp;
        d = d * temp;
      } else {
        z(a) = z(i4 + 1) * (z(i4 - 1) / z(a - 2));
        d = z(i4 + 1) * (d / z(a - 2));
      }
    }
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
  // Local copies: the loop writes z, which the compiler cannot prove apart
  // from the references, and would reload and store them at every row.
  const double t2 = qd_tol2;
  const double s = sigma;
  const int first = i0;
  const int last = n0;
  int splt = first - 1;
  double qm = z(4 * first - 3);
  double emin = z(4 * first - 1);
  double oldemn = z(4 * first);
  // The NaN rule replaces a NaN running value by the next one; while no
  // running value is a NaN, a plain compare-and-select gives the same result
  // without a NaN test per row.
  bool nan = qm != qm || emin != emin || oldemn != oldemn;
  for (int i4 = 4 * first; i4 <= 4 * (last - 3); i4 += 4) {
    if (z(i4) <= t2 * z(i4 - 3) || z(i4 - 1) <= t2 * s) {
      z(i4 - 1) = -s;
      splt = i4 / 4;
      qm = 0.0;
      emin = z(i4 + 3);
      oldemn = z(i4 + 4);
      nan = emin != emin || oldemn != oldemn;
    } else if (!nan) {
      const double q = z(i4 + 1), e = z(i4 - 1), o = z(i4);
      qm = q > qm ? q : qm;
      emin = e < emin ? e : emin;
      oldemn = o < oldemn ? o : oldemn;
    } else {
      qm = dmax(qm, z(i4 + 1));
      emin = dmin(emin, z(i4 - 1));
      oldemn = dmin(oldemn, z(i4));
      nan = qm != qm || emin != emin || oldemn != oldemn;
    }
  }
  z(4 * last - 1) = emin;
  z(4 * last) = oldemn;
  qmax = qm;
  i0 = splt + 1;
}

bool qd_split_due(const double* zp, const int& i0, const int& n0, const double& sigma,
                  const double& qmax) {
  const Arr1<const double> z{zp};
  return n0 - i0 >= 3 && (z(4 * n0) <= qd_tol2 * qmax || z(4 * n0 - 1) <= qd_tol2 * sigma);
}

bool qd_begin(double* zp, const int& n, double ends[2]) {
  const Z1 z{zp};
  qd_spread(zp, n);
  const bool reverse = qd_reverse_ratio * z(1) < z(4 * n - 3);
  if (reverse) {
    ends[0] = z(1);
    ends[1] = z(4 * n - 3);
    qd_reverse(zp, 1, n);
  }
  qd_initial_transforms(zp, 1, n);
  return reverse;
}

namespace {

// The key of a value whose order as an unsigned integer is the value's
// order (negative values flipped whole, the others their sign bit set).
inline std::uint64_t order_key(double x) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
  return u >> 63 != 0 ? ~u : u | (std::uint64_t(1) << 63);
}
inline double key_value(std::uint64_t k) {
  return std::bit_cast<double>(k >> 63 != 0 ? k & ~(std::uint64_t(1) << 63) : ~k);
}

constexpr int radix_wide_rows = 4096;

// x(0..n-1) into decreasing order by digits of Bits bits of their keys,
// least significant first, through the scratch t(0..n-1); digits that all
// keys share take no pass. No comparisons: a comparison sort of values in
// random order mispredicts about every second comparison, which on the many
// small blocks of a matrix that splits costs a tenth of the whole call.
template <int Bits>
void radix_decreasing(double* x, int n, double* t) {
  constexpr int digits = (64 + Bits - 1) / Bits, size = 1 << Bits;
  constexpr std::uint64_t mask = size - 1;
  std::uint32_t count[digits][size] = {};
  std::uint64_t* from = reinterpret_cast<std::uint64_t*>(t);
  std::uint64_t* to = reinterpret_cast<std::uint64_t*>(x);
  for (int i = 0; i < n; ++i) {
    const std::uint64_t k = order_key(x[i]);
    from[i] = k;
    for (int b = 0; b < digits; ++b) count[b][(k >> (Bits * b)) & mask] += 1;
  }
  for (int b = 0; b < digits; ++b) {
    std::uint32_t* c = count[b];
    if (std::find(c, c + size, std::uint32_t(n)) != c + size) continue;
    // Bucket starts, the largest digit first.
    std::uint32_t at = 0;
    for (int v = size - 1; v >= 0; --v) {
      const std::uint32_t m = c[v];
      c[v] = at;
      at += m;
    }
    for (int i = 0; i < n; ++i) {
      const std::uint64_t k = from[i];
      to[c[(k >> (Bits * b)) & mask]++] = k;
    }
    std::swap(from, to);
  }
  for (int i = 0; i < n; ++i) x[i] = key_value(from[i]);
}

}  // namespace

void qd_gather(double* zp, const int& n) {
  const Z1 z{zp};
  for (int k = 2; k <= n; ++k) z(k) = z(4 * k - 3);
  // Decreasing, NaNs last. z(n+1..2n) is free now and serves as scratch
  // (the statistics slots follow the sort).
  if (n >= 256 && std::none_of(zp, zp + n, [](double x) { return x != x; })) {
    // Digits of 11 bits take six passes in place of eight where their
    // counts' set-up (6 x 2048) is small beside the values.
    if (n >= radix_wide_rows) {
      radix_decreasing<11>(zp, n, zp + n);
    } else {
      radix_decreasing<8>(zp, n, zp + n);
    }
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
