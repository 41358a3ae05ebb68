// The convergence history of one solver call: how the active order shrinks
// with the steps, for studying the methods.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "aedqds.hpp"

namespace aedqds {

// One point of a history: after `steps` dqds steps the rows 1..active_order
// are not yet converged, `deflated` values having converged at this point,
// by a window attempt (window) or by the steps at the bottom.
struct history_point {
  std::int64_t steps = 0;
  std::int64_t active_order = 0;
  std::int64_t deflated = 0;
  bool window = false;
};

// As the in-place singular_values, and *history receives (in place of what it
// held) a point for every window attempt and every drop of the active order.
// method::dlasq1 is LAPACK's routine, which records nothing; so do orders up
// to 2 and diagonal matrices.
AEDQDS_API void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                                const options& opts, statistics* stats,
                                std::vector<history_point>* history);

}  // namespace aedqds
