#pragma once

#include <span>

#include "aedqds/aedqds.hpp"

namespace aedqds {

// The in-place form on this thread's kept scratch (up to 2 MiB, taken once
// per thread), or on a workspace of its own for larger orders: for the calls
// that bring no workspace, so that many small matrices allocate nothing.
void singular_values_kept(std::span<double> d, std::span<const double> e, const options& opts,
                          statistics* stats);

}  // namespace aedqds
