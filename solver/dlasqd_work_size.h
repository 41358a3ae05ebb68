// Exact work length of the front ends.
#pragma once

#include <cstddef>

#include "core_variant.h"

// The length of the work array of dlasqd_front for order n and window bound
// rk: nothing below order 3, else 4n and the window scratch of the largest
// window the variant can examine.
std::size_t dlasqd_work_size(core_variant v, int n, int rk);
