// The zero-shift step: the bottom deflation checks of a shifted step, then
// one dqd transform with zero shift.
#pragma once

#include <cstdint>

#include "dqds_state.h"

// One zero-shift step on the block of s, its divisions added to ndiv; leaves
// s as the step routine leaves it (pp not flipped, the step not counted).
void dlasq3z(double* z, dqds_state& s, std::int64_t& ndiv);

// The two halves of the step around its transform, for callers that
// transform on their own.
//
// The bottom deflation checks of the block of s in parity s.pp (2 after a
// flip). Each check reads and changes only rows max(i0, n0-2)..n0; a check
// that would touch a row above `top` is not made, and the routine returns
// false with n0 as far as it got. Returns true when the block no longer
// shrinks or is empty (n0 < i0).
bool dlasq3z_deflate(double* z, dqds_state& s, int top);

// After the transform of the block: counts its divisions and folds its zero
// shift into sigma + desig.
void dlasq3z_close(dqds_state& s, std::int64_t& ndiv);
