/*
 * Runs the shared dqds iteration under a schedule built afresh for each call, so nothing it
 * adapted carries over to the next matrix.
 */
#include "automatic.h"

#include "adaptive_schedule.h"
#include "aedqds.h"
#include "dqds_iterate.h"

void automatic_core(const int& n, double* z, int& info, double& adf_time, dqds_counts* stats,
                    std::vector<aedqds::history_point>* history, int in_flight,
                    dqds_stop_flag stop, int threads) {
  adaptive_schedule sched;
  dqds_counts c;
  adf_time = 0.0;
  // On false, adf_time stays 0.0 and stats keeps whatever the caller put there.
  if (!dqds_iterate(sched, n, z, info, c, history, in_flight, stop, threads)) return;
  adf_time = c.adf_time;
  if (info == 0 && stats != nullptr) *stats = c;
}

void dlasqa2(const int& n, const int& /*rk*/, const int& /*rk0*/, const int& /*rp*/,
             const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  // Defaults apply: one thread, no stop flag, and the counts are dropped.
  automatic_core(n, z, info, adf_time, nullptr, nullptr);
}
