// The small blocks of a dqds iteration, stepped on a path of their own.
//
// A matrix that splits into many blocks of a few rows spends its time in
// short steps, where what surrounds the transform costs as much as the
// transform: the schedule's answers, the history, the gate of the steps in
// flight, and a call of LAPACK's dlasq4 with every argument through memory.
// Blocks on which the schedule has neither windows nor zero-shift steps are
// stepped here with shifted steps and split scans only, on the inline shift
// dqds_shift, which chooses dlasq4's shifts bit for bit; so the values and
// counts are those of dqds_iterate's own loop.
#pragma once

#include <cstdint>

#include "dqds_state.h"

// Blocks of a few dozen rows, where the cost around a step's transform
// matters; the schedules may allow fewer.
inline constexpr int dqds_small_rows = 60;

// The blocks of rows top..s.n0 from the bottom up, starting with the block
// of s (just begun: begin_block), while each has at most `rows` rows, every
// one stepped to its end. Returns 0 with s.n0 < top when no rows are left,
// or with s the next block, of more than `rows` rows, already begun; else
// the failure of dqds_iterate (1: negative shift, 2: step limit of a block,
// 3: pass, the number of the block begun last, beyond npass, or
// dqds_stopped once *stop is set before a step). The steps, divisions and
// failed shifts are added to k.
int dqds_small_blocks(double* z, int n, int top, dqds_state& s, dqds_counts& k, int rows,
                      std::int64_t& pass, std::int64_t npass, dqds_stop_flag stop);
