// The split scan (qd_split, qd_array.h) of a large block across the threads
// of a block's team, with the marks, i0, qmax and the minima the scan on one
// thread leaves, bit for bit.
#pragma once

#include "dqds_sweep_threads.h"

// Rows per thread at least: the scan is a few nanoseconds a row, and below
// these a wake-up costs more than it saves.
inline constexpr int qd_split_rows_per_thread = 32768;

// qd_split on the team (up to its width); returns false, having changed
// nothing, where the block is too small for two threads' segments or
// memory runs out.
bool qd_split_threads(dqds_sweep_team& t, double* z, int& i0, const int& n0, const double& sigma,
                      double& qmax);
