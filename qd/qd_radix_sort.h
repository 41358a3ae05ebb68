// Doubles sorted into decreasing order by digits of their bit patterns:
// the order of qd_gather for values without NaNs, with +0 before -0, so that
// sorting parts and merging them gives the same bits as sorting the whole.
#pragma once

#include <bit>
#include <cstdint>

// The key of a value whose order as an unsigned integer is the value's
// order (negative values flipped whole, the others their sign bit set).
inline std::uint64_t qd_order_key(double x) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
  return u >> 63 != 0 ? ~u : u | (std::uint64_t(1) << 63);
}

// The order of qd_radix_decreasing: a comes before b.
inline bool qd_key_before(double a, double b) { return qd_order_key(a) > qd_order_key(b); }

// x(0..n-1), no NaNs among them, into decreasing order through the scratch
// t(0..n-1).
void qd_radix_decreasing(double* x, int n, double* t);
