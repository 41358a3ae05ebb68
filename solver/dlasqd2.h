// The cores of the three specified solvers (dlasqd20, dlasqdd2, dlasqd2 in
// aedqds.h) and of the automatic method by variant, with their counts.
#pragma once

#include <vector>

#include "aedqds/history.hpp"
#include "core_variant.h"
#include "dqds_state.h"

// The core of variant v on the qd array z (layouts as in aedqds.h), with
// window bound rk and smallest window rk0 (the automatic core reads
// neither). stats, when not null, receives the counts when the iteration
// completes (orders 1 and 2, diagonal matrices and failures leave it as it
// was); history, when not null, the convergence history, appended to it.
// Once *stop is set the core gives up before its next step, info =
// dqds_stopped. threads: read by the automatic core (automatic.h); the
// others run on the calling thread.
void dlasqd_core(core_variant v, const int& n, const int& rk, const int& rk0, double* z,
                 int& info, double& adf_time, dqds_counts* stats,
                 std::vector<aedqds::history_point>* history = nullptr,
                 dqds_stop_flag stop = nullptr, int threads = 1);

// The "aggdef2, dqd" core with at most m zero-shift steps in flight (the
// core itself keeps dqd_max_in_flight); every m gives the same results.
void dlasqd2_in_flight(const int& m, const int& n, const int& rk, const int& rk0, double* z,
                       int& info, double& adf_time, dqds_counts* stats,
                       std::vector<aedqds::history_point>* history = nullptr);
