// A reference for singular values of any size: bisection on the Sturm count
// of the Golub-Kahan form of an upper bidiagonal B (diagonal d, superdiagonal
// e), the 2n x 2n symmetric tridiagonal with zero diagonal and off-diagonals
// d1, e1, d2, e2, ..., dn, whose eigenvalues are the +-sigma_i.
//
// The count runs in long double. Each of its roundings is a relative change
// of a few units of one entry, so the count is that of a matrix whose entries
// differ relatively by a few units of long double, and the bisected value is
// relatively accurate however small it is; the wide exponent range keeps the
// squares and pivots from underflowing. One count costs O(n): bisect only
// the values a test needs.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

static_assert(LDBL_MAX_EXP >= 16384 && LDBL_MANT_DIG >= 64,
              "the reference needs an extended long double");

class GkBisection {
 public:
  // d(1..n), e(1..n-1); a longer e is cut to n-1 entries.
  GkBisection(const std::vector<double>& d, const std::vector<double>& e)
      : n_(int(d.size())), a2_(d.empty() ? 0 : 2 * d.size() - 1) {
    for (int k = 0; k < n_; ++k) {
      const long double dk = d[std::size_t(k)];
      a2_[2 * std::size_t(k)] = dk * dk;
      if (k + 1 < n_) {
        const long double ek = e[std::size_t(k)];
        a2_[2 * std::size_t(k) + 1] = ek * ek;
      }
    }
    // Gershgorin: no eigenvalue of the Golub-Kahan form exceeds the largest
    // |a(k-1)| + |a(k)|.
    long double prev = 0.0L;
    for (long double s : a2_) {
      const long double a = std::sqrt(s);
      if (prev + a > bound_) bound_ = prev + a;
      prev = a;
    }
    if (prev > bound_) bound_ = prev;
    bound_ *= 1.0L + 8.0L * LDBL_EPSILON;
  }

  int order() const { return n_; }

  // Number of singular values below x (x > 0): the negative pivots of
  // T - x I, less the n negative eigenvalues -sigma_i.
  int count_below(long double x) const {
    int neg = 0;
    long double p = -x;
    for (std::size_t k = 0;; ++k) {
      if (p == 0.0L) p = -LDBL_MIN;  // a zero pivot counts as a tiny negative one
      if (p < 0.0L) ++neg;
      if (k == a2_.size()) break;
      p = -x - a2_[k] / p;  // an infinite p makes the next pivot -x
    }
    return neg - n_;
  }

  // Whether the i-th largest singular value (i = 1..n) lies within rel of
  // v, relative to v: two counts, where value(i) takes some eighty.
  bool within(int i, double v, double rel) const {
    const long double lo = (long double)v * (1.0L - rel), hi = (long double)v * (1.0L + rel);
    return v > 0.0 && count_below(lo) <= n_ - i && count_below(hi) > n_ - i;
  }

  // The i-th largest singular value (i = 1..n), to a few units of long
  // double relative to itself; 0 for a value below the long double range.
  long double value(int i) const {
    const int below = n_ - i;  // sigma_i has exactly n - i values below it
    long double lo = LDBL_MIN, hi = bound_;
    if (hi == 0.0L || count_below(lo) > below) return 0.0L;
    // Invariant: count_below(lo) <= below < count_below(hi).
    for (;;) {
      const long double mid =
          hi > 2.0L * lo ? std::sqrt(lo) * std::sqrt(hi) : lo + (hi - lo) / 2.0L;
      if (!(mid > lo && mid < hi) || hi - lo <= 2.0L * LDBL_EPSILON * lo) break;
      if (count_below(mid) > below)
        hi = mid;
      else
        lo = mid;
    }
    return lo + (hi - lo) / 2.0L;
  }

 private:
  int n_;
  std::vector<long double> a2_;  // squared off-diagonals d1^2, e1^2, ..., dn^2
  long double bound_ = 0.0L;
};
