#include "qd_radix_sort.h"

#include <algorithm>
#include <utility>

namespace {

inline double key_value(std::uint64_t k) {
  return std::bit_cast<double>(k >> 63 != 0 ? k & ~(std::uint64_t(1) << 63) : ~k);
}

// Digits of 11 bits take six passes in place of eight where their counts'
// set-up (6 x 2048) is small beside the values.
constexpr int radix_wide_rows = 4096;

// Digits of Bits bits, least significant first, through the scratch;
// digits that all keys share take no pass.
template <int Bits>
void radix_decreasing(double* x, int n, double* t) {
  constexpr int digits = (64 + Bits - 1) / Bits, size = 1 << Bits;
  constexpr std::uint64_t mask = size - 1;
  std::uint32_t count[digits][size] = {};
  std::uint64_t* from = reinterpret_cast<std::uint64_t*>(t);
  std::uint64_t* to = reinterpret_cast<std::uint64_t*>(x);
  for (int i = 0; i < n; ++i) {
    const std::uint64_t k = qd_order_key(x[i]);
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

// No comparisons: a comparison sort of values in random order mispredicts
// about every second comparison, which on the many small blocks of a matrix
// that splits costs a tenth of the whole call.
void qd_radix_decreasing(double* x, int n, double* t) {
  if (n >= radix_wide_rows) {
    radix_decreasing<11>(x, n, t);
  } else {
    radix_decreasing<8>(x, n, t);
  }
}
