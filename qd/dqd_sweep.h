// One differential qd transform with zero shift (dqd), and the per-row
// recurrence it is built of, which the pipelined driver shares.
//
// z is a qd array with four entries per row: row k holds q_k at z(4k-3+p)
// and e_k at z(4k-1+p) in parity p. A transform of rows i0..n0 reads parity
// pp and writes parity 1-pp:
//   qhat_k = d_k + e_k,  ehat_k = e_k q_{k+1} / qhat_k,  d_{k+1} = d_k q_{k+1} / qhat_k,
// starting from d_i0 = q_i0 and ending with qhat_n0 = d_n0.
#pragma once

namespace dqd {

// The minimum as the step routines of the library compute it: the second
// operand unless the first is smaller, so a NaN second operand is kept and a
// NaN first operand replaced (the machine's minsd).
inline double lmin(double a, double b) noexcept { return a < b ? a : b; }

// Running state of one transform: the pivot d, the smallest pivot so far and
// the smallest new e so far.
struct Chain {
  double d, dmin, emin;
};

// The start of a transform of the block whose first row is r (r = &z(4 i0 - 3)):
// d = q_i0; the running e minimum starts, as the library's does, from q_(i0+1).
template <int P>
inline Chain start(const double* r) noexcept {
  return Chain{r[P], r[P], r[4 + P]};
}

// One row of the recurrence on row r = &z(4k-3): writes qhat_k and ehat_k
// (also returned in eh) into parity 1-P and advances d. Where q_(k+1)/qhat_k
// is safe to form it is formed once; a zero qhat restarts the pivot (and the
// minima) at q_(k+1); otherwise each product divides first so that an
// extreme ratio neither underflows nor overflows. (With qhat = 0 the first
// test fails whatever q_(k+1) is, so testing it first changes nothing.)
// Returns whether the pivot restarted.
template <int P>
inline bool row_step(double* r, double& d, double& dmin, double& eh, double safmin) noexcept {
  const double e = r[2 + P];
  const double qn = r[4 + P];
  const double qh = d + e;
  r[1 - P] = qh;
  if ((safmin * qn < qh) & (safmin * qh < qn)) [[likely]] {
    const double t = qn / qh;
    eh = e * t;
    d = d * t;
  } else if (qh == 0.0) {
    r[3 - P] = eh = 0.0;
    d = qn;
    dmin = d;
    return true;
  } else {
    eh = qn * (e / qh);
    d = qn * (d / qh);
  }
  r[3 - P] = eh;
  dmin = lmin(dmin, d);
  return false;
}

// A row of the body of the transform (rows i0..n0-3): also keeps the e minimum.
template <int P>
inline void row(double* r, Chain& c, double safmin) noexcept {
  double eh;
  c.emin = row_step<P>(r, c.d, c.dmin, eh, safmin) ? 0.0 : lmin(c.emin, eh);
}

// The last two rows (n0-2, n0-1) from row r = &z(4(n0-2)-3), and the closing
// stores: qhat_n0 = d_n0 and the e minimum in the e slot of row n0. The last
// two new e values do not enter the minimum.
struct Ends {
  double dmin, dmin1, dmin2, dn, dnm1, dnm2;
  // Hands the values out in the step routines' argument order.
  void store(double& min, double& min1, double& min2, double& n, double& nm1,
             double& nm2) const noexcept {
    min = dmin;
    min1 = dmin1;
    min2 = dmin2;
    n = dn;
    nm1 = dnm1;
    nm2 = dnm2;
  }
};
template <int P>
inline Ends finish(double* r, Chain c, double safmin) noexcept {
  Ends o;
  o.dnm2 = c.d;
  o.dmin2 = c.dmin;
  double eh;
  if (row_step<P>(r, c.d, c.dmin, eh, safmin)) c.emin = 0.0;
  o.dnm1 = c.d;
  o.dmin1 = c.dmin;
  if (row_step<P>(r + 4, c.d, c.dmin, eh, safmin)) c.emin = 0.0;
  o.dn = c.d;
  o.dmin = c.dmin;
  r[9 - P] = c.d;
  r[11 - P] = c.emin;
  return o;
}

}  // namespace dqd

// One dqd transform with zero shift of rows i0..n0 from parity pp into parity
// 1-pp, with the smallest pivot dmin, the smallest without the last one
// (dmin1) and without the last two (dmin2), and the last three pivots dn,
// dnm1, dnm2. Blocks of fewer than three rows are left alone. Gives the
// values, bit for bit, that LAPACK's dlasq6 gives.
void dqd_sweep(const int& i0, const int& n0, double* z, const int& pp, double& dmin,
               double& dmin1, double& dmin2, double& dn, double& dnm1, double& dnm2);
