// The front ends of the solvers (dlasqd10, dlasqdd1, dlasqd1, dlasqa1 in
// aedqds.h) by variant, with their counts as a struct.
#pragma once

#include <vector>

#include "aedqds/history.hpp"
#include "core_variant.h"
#include "dqds_state.h"

// The front end of variant v, with the window bound rk and smallest window
// rk0 as given (dlasqd1 itself chooses dlasqd1_window(n)); stats, history,
// stop and threads as for dlasqd_core (dlasqd2.h).
void dlasqd_front(core_variant v, const int& n, const int& rk, const int& rk0, double* d,
                  const double* e, double* work, int& info, double& adf_time, dqds_counts* stats,
                  std::vector<aedqds::history_point>* history = nullptr,
                  dqds_stop_flag stop = nullptr, int threads = 1);

// The window bound the dqd variant's front end uses: floor(sqrt(n)).
int dlasqd1_window(int n);
