// The rows of the two initial transforms (qd_initial_transforms), shared by
// the transforms on one thread and across threads. z is 1-based (Z1), row i
// at i4 = 4i + pp; mark(k) is told of z(k) before a split marks it -0.0.
#pragma once

#include "arr1.h"
#include "qd_constants.h"

namespace qd_initial_rows {

// The backward pass at row i: marks a coupling negligible against the
// running pivot d; returns the pivot for row i - 1.
template <class Mark>
inline double backward(const Z1& z, int i4, double d, const Mark& mark) {
  if (z(i4 - 1) <= qd_tol2 * d) {
    mark(i4 - 1);
    z(i4 - 1) = -0.0;
    return z(i4 - 3);
  }
  return z(i4 - 3) * (d / (d + z(i4 - 1)));
}

// The forward dqd pass at row i into the other parity; returns the pivot for
// row i + 1.
template <class Mark>
inline double forward(const Z1& z, int i4, int pp, double d, const Mark& mark) {
  const int a = i4 - 2 * pp;
  z(a - 2) = d + z(i4 - 1);
  if (z(i4 - 1) <= qd_tol2 * d) {
    mark(i4 - 1);
    z(i4 - 1) = -0.0;
    z(a - 2) = d;
    z(a) = 0.0;
    return z(i4 + 1);
  }
  if (qd_safmin * z(i4 + 1) < z(a - 2) && qd_safmin * z(a - 2) < z(i4 + 1)) {
    const double temp = z(i4 + 1) / z(a - 2);
    z(a) = z(i4 - 1) * temp;
    return d * temp;
  }
  z(a) = z(i4 + 1) * (z(i4 - 1) / z(a - 2));
  return z(i4 + 1) * (d / z(a - 2));
}

// The pivot a pass starts with at row i as if a split came before it: q of
// the row before it in the pass (the backward pass's first pivot, q_n0, and
// the forward pass's, q_i0, are of this form).
inline double fresh(const Z1& z, int i4, bool backward) {
  return backward ? z(i4 + 1) : z(i4 - 3);
}

inline void no_mark(int) {}

}  // namespace qd_initial_rows
