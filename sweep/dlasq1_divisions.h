// dlasq1's divisions per n^2, recovered from LAPACK's own figure.
#pragma once

#include <cstdint>

// LAPACK's dlasq1 reports its division count divided by n**2, the count and
// n**2 both 32-bit integers that wrap past 2^31. Each of its steps divides at
// most n + 1 times, after 2(n - 1) divisions in the set-up, so the count lies
// in [0, bound] with bound = 2(n - 1) + (iterations - 2)(n + 1). When that
// range is shorter than 2^32 the count is the one value in it congruent to the
// reported one; this returns it over n^2, or NaN when it cannot be known.
double dlasq1_divisions_per_n2(double reported, std::int64_t iterations, std::int64_t n);
