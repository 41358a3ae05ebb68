// The cores of the three specified solvers: the iteration under the fixed
// schedule, and the statistics lines of the classic routines.
#include "dlasqd2.h"

#include "aedqds.h"
#include "automatic.h"
#include "dqd_pipeline.h"
#include "dqds_iterate.h"
#include "fixed_schedule.h"
#include "solver_lines.h"

namespace {

// Runs one of the three fixed-schedule variants: the schedule carries v, rk and rk0 into
// dqds_iterate, and the counts collect in a local struct until the outcome is known.
void fixed_core(core_variant v, const int& n, const int& rk, const int& rk0, double* z,
                int& info, double& adf_time, dqds_counts* stats,
                std::vector<aedqds::history_point>* history, int in_flight,
                dqds_stop_flag stop = nullptr) {
  fixed_schedule sched{v, rk, rk0};
  dqds_counts c;
  // A false return leaves adf_time and stats with the caller's values and prints no statistics.
  if (!dqds_iterate(sched, n, z, info, c, history, in_flight, stop)) return;
  adf_time = c.adf_time;
  // The deflation time is already handed back here, so a run that ends with nonzero info still
  // reports it, while stats stays untouched.
  if (info != 0) return;
  if (stats != nullptr) *stats = c;
  solver_line(" # of aggressive deflation:", c.ndef);
  solver_line(" # of deflated elements   :", c.nele);
  solver_line(" # of givens rotations,divisions:", c.ngiv, c.ndiv);
  // svd_time is narrowed to float but adf_time stays double, so solver_line receives two different
  // types.
  solver_line(" svd and aggdef time      :", float(c.svd_time), c.adf_time);
  if (v == core_variant::aggdef2_dqd) solver_line(" dqd time      :", c.dqd_time);
}

}  // namespace

void dlasqd_core(core_variant v, const int& n, const int& rk, const int& rk0, double* z,
                 int& info, double& adf_time, dqds_counts* stats,
                 std::vector<aedqds::history_point>* history, dqds_stop_flag stop,
                 int threads) {
  // The automatic branch drops rk and rk0; the fixed branch drops threads.
  if (v == core_variant::automatic) {
    automatic_core(n, z, info, adf_time, stats, history, dqd_max_in_flight, stop, threads);
  } else {
    fixed_core(v, n, rk, rk0, z, info, adf_time, stats, history, dqd_max_in_flight, stop);
  }
}

// The unnamed parameters are accepted but ignored. With null stats and history and no stop flag,
// the counts appear only in the printed lines and the caller cannot interrupt the run.
void dlasqd20(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  fixed_core(core_variant::aggdef1_dqds, n, rk, rk0, z, info, adf_time, nullptr, nullptr,
             dqd_max_in_flight);
}

void dlasqdd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  fixed_core(core_variant::aggdef2_dqds, n, rk, rk0, z, info, adf_time, nullptr, nullptr,
             dqd_max_in_flight);
}

void dlasqd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
             const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  fixed_core(core_variant::aggdef2_dqd, n, rk, rk0, z, info, adf_time, nullptr, nullptr,
             dqd_max_in_flight);
}

// m is passed on unclamped; dqd_zero_shift_steps itself takes the smaller of its m and
// dqd_max_in_flight, and with 1 or less makes a single transform per call.
void dlasqd2_in_flight(const int& m, const int& n, const int& rk, const int& rk0, double* z,
                       int& info, double& adf_time, dqds_counts* stats,
                       std::vector<aedqds::history_point>* history) {
  fixed_core(core_variant::aggdef2_dqd, n, rk, rk0, z, info, adf_time, stats, history, m);
}
