/*
 * Undoes the 32-bit wrap in a reported ratio by multiplying it back, reducing modulo 2^32 and
 * checking the bound.
 */
#include "dlasq1_divisions.h"

#include <cmath>

double dlasq1_divisions_per_n2(double reported, std::int64_t iterations, std::int64_t n) {
  constexpr std::int64_t two32 = std::int64_t(1) << 32;
  if (n < 3 || iterations < 2) return reported;  // no iteration: nothing counted
  const std::int64_t bound = 2 * (n - 1) + (iterations - 2) * (n + 1);
  // n**2 as LAPACK forms it.
  const std::int64_t n2 = std::int32_t(std::uint32_t(std::uint64_t(n) * std::uint64_t(n)));
  const double wrapped = reported * double(n2);
  if (bound >= two32 || n2 == 0 || !std::isfinite(wrapped) || std::fabs(wrapped) >= 0x1p62)
    return std::nan("");
  // The second remainder lifts negatives into [0, 2^32): a wrapped count of -5 becomes 4294967291.
  const std::int64_t count = ((std::llround(wrapped) % two32) + two32) % two32;
  if (count > bound) return std::nan("");
  return double(count) / (double(n) * double(n));
}
