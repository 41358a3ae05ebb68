// The small blocks of a dqds iteration, stepped on a path of their own.
//
// A matrix that splits into many blocks of a few rows spends its time in
// short steps, where what surrounds the transform costs as much as the
// transform: the schedule's answers, the history, the gate of the steps in
// flight, and a call of LAPACK's dlasq4 with every argument through memory.
// Blocks on which the schedule has neither windows nor zero-shift steps are
// stepped here with shifted steps and split scans only, on the inline shift
// dqds_shift, which chooses dlasq4's shifts bit for bit; so the values and
// counts are those of dqds_iterate's own loop. A step there is one chain of
// dependent divisions (transform, shift), which leaves the divider idle
// most of the time; blocks are independent, so runs of blocks of similar
// rows are stepped several at once, their transforms row by row in turn.
#pragma once

#include <cstdint>

#include "dqds_state.h"

// Blocks of a few dozen rows, where the cost around a step's transform
// matters; the schedules may allow fewer.
inline constexpr int dqds_small_rows = 60;

// Blocks stepped at once, each its own chain of divisions through shift
// and transform, so that the divider overlaps them.
inline constexpr int dqds_small_width = 4;

// The blocks of rows top..s.n0 from the bottom up, starting with the block
// of s (just begun: begin_block), while each has at most `rows` rows, every
// one stepped to its end, up to `width` (1..dqds_small_width) of them at
// once, each with at most per_row steps per row. Returns 0 with s.n0 < top
// when no rows are left, or with s the next block, of more than `rows`
// rows, already begun; else the failure of dqds_iterate (1: negative shift,
// 2: step limit of a block, 3: pass, the number of the block begun last,
// beyond npass, or dqds_stopped once *stop is set before a step). The steps,
// divisions and failed shifts are added to k. Values, counts and status do
// not depend on width (1: one block at a time): a failure is the first in
// the serial order, with that order's counts; only the rows of the blocks
// above the failed one may differ then, having taken steps.
int dqds_small_blocks(double* z, int n, int top, dqds_state& s, dqds_counts& k, int rows,
                      std::int64_t& pass, std::int64_t npass, dqds_stop_flag stop,
                      int width = dqds_small_width,
                      std::int64_t per_row = dqds_steps_per_row);
