// Checks of the typed interfaces' input, before any solver runs: the solver
// routines report bad arguments through LAPACK's xerbla, which the typed
// interfaces must never reach.
#pragma once

#include <cstddef>
#include <span>

#include "aedqds/aedqds.hpp"

// The order of d and e: e.size() must be d.size() - 1, or both empty, and
// the order at most aedqds::max_order. Throws bad_argument.
int checked_order(std::size_t d_size, std::size_t e_size);

// Every entry of x finite; throws bad_argument naming the first that is not
// ("d[17] is NaN"). position: the argument's number in the C interface.
void check_finite(std::span<const double> x, const char* name, int position);

// threads >= 0, and for the methods that read them, window >= 1 and
// 1 <= min_window <= window; throws bad_argument.
void check_options(const aedqds::options& opts);
