// The automatic core (dlasqa2 in aedqds.h): the iteration under the adaptive
// schedule.
#pragma once

#include <vector>

#include "aedqds/history.hpp"
#include "dqd_pipeline.h"
#include "dqds_state.h"

// Eigenvalues of the qd array z (layouts as for the other cores: entry
// layout in, values in decreasing order and the statistics slots out);
// needs z of 4n + 4 max(floor(sqrt(n)) + 1, 11). stats may be null; it is
// written only when the iteration completes (not for orders up to 2, a
// diagonal matrix or a failure). history, when not null, receives the
// convergence history (aedqds/history.hpp), appended to it. At most
// in_flight zero-shift steps run at once; every value gives the same results.
// Once *stop is set the core gives up before its next step, info =
// dqds_stopped. threads > 1: the blocks of a split matrix are solved on up
// to that many threads (parallel_blocks.h), and the zero-shift steps of the
// large blocks of a matrix that does not split so run across them
// (dqd_pipeline_threads.h), with the same results bit for bit;
// stats->thread_seconds then holds the processor time of the threads
// started.
void automatic_core(const int& n, double* z, int& info, double& adf_time, dqds_counts* stats,
                    std::vector<aedqds::history_point>* history,
                    int in_flight = dqd_max_in_flight, dqds_stop_flag stop = nullptr,
                    int threads = 1);
