#include "dlasqd_work_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "adaptive_schedule.h"
#include "window_search.h"

// A window attempt needs a block of more than 2 rk rows and at least 12 rows
// (windows start at 11 rows and need the row above them). The window then
// has min(rk, n0 - 10) + 1 rows, at least 11, with n0 <= n. The SVD-based
// strategy needs 2w^2 + 6w + 2 doubles after 4n for a window of w rows
// (arrow, vectors and dbdsqr's 4w), the dqds-based one 4w.
std::size_t dlasqd_work_size(core_variant v, int n, int rk) {
  if (n < 3) return 0;
  const std::size_t base = 4 * std::size_t(n);
  // The automatic core attempts on blocks of more than 2 w + 12 rows with a
  // window bound w from 10 to floor(sqrt(n)), windows of up to w + 1 rows.
  constexpr int first = window_rows_min;
  if (v == core_variant::automatic) return base + adaptive_schedule::scratch_size(n);
  if (std::int64_t(n) <= 2 * std::int64_t(rk) || n < first + 1) return base;
  const std::size_t w = std::size_t(std::max(std::min(rk, n - (first - 1)) + 1, first));
  if (v == core_variant::aggdef1_dqds) return base + 2 * w * w + 6 * w + 2;
  return base + 4 * w;
}
