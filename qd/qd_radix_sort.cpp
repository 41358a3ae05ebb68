#include "qd_radix_sort.h"

#include <algorithm>
#include <utility>

namespace {

inline double key_value(std::uint64_t k) {
  return std::bit_cast<double>(k >> 63 != 0 ? k & ~(std::uint64_t(1) << 63) : ~k);
}

}  // namespace

// Least significant byte first; bytes that all keys share take no pass. No
// comparisons: a comparison sort of values in random order mispredicts about
// every second comparison, which on the many small blocks of a matrix that
// splits costs a tenth of the whole call.
void qd_radix_decreasing(double* x, int n, double* t) {
  std::uint32_t count[8][256] = {};
  for (int i = 0; i < n; ++i) {
    const std::uint64_t k = qd_order_key(x[i]);
    for (int b = 0; b < 8; ++b) count[b][(k >> (8 * b)) & 255] += 1;
  }
  std::uint64_t* from = reinterpret_cast<std::uint64_t*>(t);
  std::uint64_t* to = reinterpret_cast<std::uint64_t*>(x);
  for (int i = 0; i < n; ++i) from[i] = qd_order_key(x[i]);
  for (int b = 0; b < 8; ++b) {
    std::uint32_t* c = count[b];
    if (std::find(c, c + 256, std::uint32_t(n)) != c + 256) continue;
    // Bucket starts, the largest byte first.
    std::uint32_t at = 0;
    for (int v = 255; v >= 0; --v) {
      const std::uint32_t m = c[v];
      c[v] = at;
      at += m;
    }
    for (int i = 0; i < n; ++i) {
      const std::uint64_t k = from[i];
      to[c[(k >> (8 * b)) & 255]++] = k;
    }
    std::swap(from, to);
  }
  for (int i = 0; i < n; ++i) x[i] = key_value(from[i]);
}
