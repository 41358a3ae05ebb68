// The shift of a dqds step: an estimate of the smallest eigenvalue of the
// block from the pivots of the last transform, the bottom rows of the array
// and how many values the step's checks have just deflated. It chooses, bit
// for bit, the shifts of LAPACK's dlasq4 (a test compares them over many
// states), so every method takes the steps it would take with dlasq4; being
// inline, it costs no call and no argument passed through memory per step.
//
// z is a qd array with four entries per row (row k: q_k at z(4k-3+pp), e_k
// at z(4k-1+pp)); rows i0..n0 are the block; n0in is n0 before the checks.
// Returns the shift in tau and its kind in ttype (-1 .. -12); g is the damping
// of the shift when the pivots give no information (kind -6). Where a ratio
// of the tail shows that the estimate does not hold (an e above its q), the
// routine returns with only ttype and g changed, tau keeping the last
// step's shift, as dlasq4 does.
#pragma once

#include <cmath>

#include "arr1.h"

namespace dqds_shift_detail {
// The maximum and minimum of dlasq4's MAX and MIN on the values it meets
// (never a NaN where the result matters).
inline double mx(double a, double b) noexcept { return a > b ? a : b; }
inline double mn(double a, double b) noexcept { return a < b ? a : b; }

inline constexpr double cnst1 = 0.563, cnst2 = 1.01, cnst3 = 1.05, hundrd = 100.0;

// The tail's contribution to the norm squared: adds to a2 the running
// product b2 of the ratios e/q from position i4 (an e slot) up to `last`,
// until a term becomes negligible or the sum passes cnst1. Returns false
// where an e exceeds its q: the estimate does not hold.
inline bool tail_sum(Arr1<const double> z, int i4, int last, double& b2, double& a2) {
  for (; i4 >= last; i4 -= 4) {
    if (b2 == 0.0) break;
    const double b1 = b2;
    if (z(i4) > z(i4 - 2)) return false;
    b2 = b2 * (z(i4) / z(i4 - 2));
    a2 = a2 + b2;
    if (hundrd * mx(b2, b1) < a2 || cnst1 < a2) break;
  }
  return true;
}

// After one or two deflated values: the root b of cnst3 times the sum of
// the running products of the ratios e/q from the bottom coupling nn-5 up
// to `last`, until a term becomes negligible (against the larger of it and
// the term before when Both). Returns false where an e exceeds its q.
template <bool Both>
inline bool deflated_tail(Arr1<const double> z, int nn, int last, double& b) {
  if (z(nn - 5) > z(nn - 7)) return false;
  double b1 = z(nn - 5) / z(nn - 7);
  double b2 = b1;
  if (b2 != 0.0) {
    for (int i4 = nn - 9; i4 >= last; i4 -= 4) {
      const double a2 = b1;
      if (z(i4) > z(i4 - 2)) return false;
      b1 = b1 * (z(i4) / z(i4 - 2));
      b2 = b2 + b1;
      if (hundrd * (Both ? mx(b1, a2) : b1) < b2) break;
    }
  }
  b = std::sqrt(cnst3 * b2);
  return true;
}
}  // namespace dqds_shift_detail

inline void dqds_shift(int i0, int n0, const double* zp, int pp, int n0in, double dmin,
                       double dmin1, double dmin2, double dn, double dn1, double dn2,
                       double& tau, int& ttype, double& g) {
  const Arr1<const double> z{zp};
  using namespace dqds_shift_detail;
  constexpr double qurtr = 0.25, third = 0.333, half = 0.5;

  // A negative dmin forces the shift to its absolute value.
  if (dmin <= 0.0) {
    tau = -dmin;
    ttype = -1;
    return;
  }
  const int nn = 4 * n0 + pp;
  double s = 0.0;
  if (n0in == n0) {
    // No value deflated.
    if (dmin == dn || dmin == dn1) {
      double b1 = std::sqrt(z(nn - 3)) * std::sqrt(z(nn - 5));
      double b2 = std::sqrt(z(nn - 7)) * std::sqrt(z(nn - 9));
      double a2 = z(nn - 7) + z(nn - 5);
      if (dmin == dn && dmin1 == dn1) {
        // The last two pivots are the smallest: the two bottom rows' gaps.
        const double gap2 = dmin2 - a2 - dmin2 * qurtr;
        double gap1;
        if (gap2 > 0.0 && gap2 > b2) {
          gap1 = a2 - dn - (b2 / gap2) * b2;
        } else {
          gap1 = a2 - dn - (b1 + b2);
        }
        if (gap1 > 0.0 && gap1 > b1) {
          s = mx(dn - (b1 / gap1) * b1, half * dmin);
          ttype = -2;
        } else {
          s = 0.0;
          if (dn > b1) s = dn - b1;
          if (a2 > b1 + b2) s = mn(s, a2 - (b1 + b2));
          s = mx(s, third * dmin);
          ttype = -3;
        }
      } else {
        // The Rayleigh quotient residual bound from the tail's ratios.
        ttype = -4;
        s = qurtr * dmin;
        double gam;
        int np;
        if (dmin == dn) {
          gam = dn;
          a2 = 0.0;
          if (z(nn - 5) > z(nn - 7)) return;
          b2 = z(nn - 5) / z(nn - 7);
          np = nn - 9;
        } else {
          np = nn - 2 * pp;
          gam = dn1;
          if (z(np - 4) > z(np - 2)) return;
          a2 = z(np - 4) / z(np - 2);
          if (z(nn - 9) > z(nn - 11)) return;
          b2 = z(nn - 9) / z(nn - 11);
          np = nn - 13;
        }
        a2 = a2 + b2;
        if (!tail_sum(z, np, 4 * i0 - 1 + pp, b2, a2)) return;
        a2 = cnst3 * a2;
        if (a2 < cnst1) s = gam * (1.0 - std::sqrt(a2)) / (1.0 + a2);
      }
    } else if (dmin == dn2) {
      // The third pivot from the bottom is the smallest.
      ttype = -5;
      s = qurtr * dmin;
      const int np = nn - 2 * pp;
      double b1 = z(np - 2);
      double b2 = z(np - 6);
      const double gam = dn2;
      if (z(np - 8) > b2 || z(np - 4) > b1) return;
      double a2 = (z(np - 8) / b2) * (1.0 + z(np - 4) / b1);
      if (n0 - i0 > 2) {
        b2 = z(nn - 13) / z(nn - 15);
        a2 = a2 + b2;
        if (!tail_sum(z, nn - 17, 4 * i0 - 1 + pp, b2, a2)) return;
        a2 = cnst3 * a2;
      }
      if (a2 < cnst1) s = gam * (1.0 - std::sqrt(a2)) / (1.0 + a2);
    } else {
      // No information: a damped fraction of dmin.
      if (ttype == -6) {
        g = g + third * (1.0 - g);
      } else if (ttype == -18) {
        g = qurtr * third;
      } else {
        g = qurtr;
      }
      s = g * dmin;
      ttype = -6;
    }
  } else if (n0in == n0 + 1) {
    // One value deflated: dmin1 and dn1 stand for dmin and dn.
    if (dmin1 == dn1 && dmin2 == dn2) {
      ttype = -7;
      s = third * dmin1;
      double b2;
      if (!deflated_tail<true>(z, nn, 4 * i0 - 1 + pp, b2)) return;
      const double a2 = dmin1 / (1.0 + b2 * b2);
      const double gap2 = half * dmin2 - a2;
      if (gap2 > 0.0 && gap2 > b2 * a2) {
        s = mx(s, a2 * (1.0 - cnst2 * a2 * (b2 / gap2) * b2));
      } else {
        s = mx(s, a2 * (1.0 - cnst2 * b2));
        ttype = -8;
      }
    } else {
      s = qurtr * dmin1;
      if (dmin1 == dn1) s = half * dmin1;
      ttype = -9;
    }
  } else if (n0in == n0 + 2) {
    // Two values deflated: dmin2 and dn2 stand for dmin and dn.
    if (dmin2 == dn2 && 2.0 * z(nn - 5) < z(nn - 7)) {
      ttype = -10;
      s = third * dmin2;
      double b2;
      if (!deflated_tail<false>(z, nn, 4 * i0 - 1 + pp, b2)) return;
      const double a2 = dmin2 / (1.0 + b2 * b2);
      const double gap2 =
          z(nn - 7) + z(nn - 9) - std::sqrt(z(nn - 11)) * std::sqrt(z(nn - 9)) - a2;
      if (gap2 > 0.0 && gap2 > b2 * a2) {
        s = mx(s, a2 * (1.0 - cnst2 * a2 * (b2 / gap2) * b2));
      } else {
        s = mx(s, a2 * (1.0 - cnst2 * b2));
      }
    } else {
      s = qurtr * dmin2;
      ttype = -11;
    }
  } else if (n0in > n0 + 2) {
    // More than two deflated: no information.
    s = 0.0;
    ttype = -12;
  }
  tau = s;
}
