/*
 * Turns unusable input into bad_argument exceptions that carry the argument's position in the C
 * interface, a message with the offending value and, for a bad entry, its index. The order is
 * checked from the sizes alone, so it can be settled before any entry is read.
 */
#include "check_input.h"

#include <cmath>
#include <string>

#include "status_text.h"

namespace {
std::string entries(std::size_t k) {
  return std::to_string(k) + (k == 1 ? " entry" : " entries");
}
}  // namespace

int checked_order(std::size_t d_size, std::size_t e_size) {
  if (d_size > aedqds::max_order) {
    throw bad_argument(2, "d has " + entries(d_size) + ", more than aedqds::max_order (" +
                              std::to_string(aedqds::max_order) +
                              "), the largest order the solvers index");
  }
  // Order 0 expects an empty e, as order 1 does; order 5 expects 4 entries.
  const std::size_t expected = d_size == 0 ? 0 : d_size - 1;
  if (e_size != expected) {
    throw bad_argument(4, "e has " + entries(e_size) + ", expected " + std::to_string(expected));
  }
  // The cast relies on the max_order test above.
  return int(d_size);
}

void check_finite(std::span<const double> x, const char* name, int position) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i])) {
      throw bad_argument(position,
                         std::string(name) + "[" + std::to_string(i) + "] is " +
                             (std::isnan(x[i]) ? "NaN" : "infinite"),
                         (long long)i);
    }
  }
}

void check_options(const aedqds::options& opts) {
  if (opts.threads < 0) {
    throw bad_argument(5, "options.threads is " + std::to_string(opts.threads) +
                              ", expected 0 (every processor) or more");
  }
  // threads is checked before this return, so a negative count is refused for every method.
  if (opts.method != aedqds::method::aggdef1_dqds && opts.method != aedqds::method::aggdef2_dqds)
    return;  // the bounds are not read
  if (opts.window < 1) {
    throw bad_argument(5, "options.window is " + std::to_string(opts.window) +
                              ", expected at least 1");
  }
  // window is known to be at least 1 here, so the range for min_window is never empty.
  if (opts.min_window < 1 || opts.min_window > opts.window) {
    throw bad_argument(5, "options.min_window is " + std::to_string(opts.min_window) +
                              ", expected 1 to options.window (" + std::to_string(opts.window) +
                              ")");
  }
}
