// Zero-shift dqd transforms several at a time. One transform is a chain of
// dependent divisions and runs at the divider's latency; transform s+1 needs
// only rows k and k+1 of transform s to do its row k, so consecutive
// transforms can run skewed, two rows apart, their chains independent, and
// the divider takes a division from each in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlasqd_core.h"
#include "history_log.h"

// Most transforms in flight at once.
inline constexpr int dqd_max_in_flight = 4;

// m transforms (1 <= m <= dqd_max_in_flight) of rows i0..n0 in a row, the
// first from parity pp, with no decision between them: the array ends as m
// calls of dqd_sweep leave it, and the pivots are those of the last one.
// keep, when not null (dqd_keep_size(n0 - i0 + 1) doubles), receives what
// each transform but the last reads, as the core's steps keep it.
void dqd_sweeps(const int& i0, const int& n0, double* z, const int& pp, const int& m,
                double& dmin, double& dmin1, double& dmin2, double& dn, double& dnm1,
                double& dnm2, double* keep = nullptr);

// Room for the inputs kept by transforms in flight on a block of n rows.
std::size_t dqd_keep_size(int n);

// Zero-shift steps of the "aggdef2, dqd" core, up to m of them in flight,
// with the results of the same steps taken one at a time by dlasq3z.
//
// Takes the step that the core's step choice has just chosen and, while the
// decisions between steps would choose more zero-shift steps and nothing else
// would happen between them, up to m-1 more: at most `budget` steps, and none
// past a window deflation point. Every decision is taken in the order of the
// sequential run, each when its transform reaches the bottom. Returns the
// number of steps taken; the last one is left as dlasq3z leaves it (the core
// then counts it and flips pp), the ones before it are counted in iter, ri
// and pp, and recorded in hist when not null, as the core would.
//
// keep: dqd_keep_size(n0 - i0 + 1) doubles, where the transforms in flight
// keep their input, so that when a decision ends the run early (a split test
// that fires, a deflation that reaches far up, a block that shrinks below
// 2 rk + 1 rows) the rows that the transforms not taken have overwritten
// are put back. With keep null, or m = 1, one step is taken.
int dqd_zero_shift_steps(const int& i0, int& n0, double* z, int& pp, double& dmin,
                         double& sigma, double& desig, std::int64_t& ndiv, double& dmin1,
                         double& dmin2, double& dn, double& dn1, double& dn2, double& tau,
                         std::int64_t& iter, int& ri, const double& qmax, const int& rk,
                         const int& m, const std::int64_t& budget, double* keep,
                         history_log* hist = nullptr);

// The "aggdef2, dqd" core with at most m zero-shift steps in flight (the
// core itself keeps dqd_max_in_flight); every m gives the same results.
// stats and history (appended to, as by dlasqd_core) may be null.
void dlasqd2_in_flight(const int& m, const int& n, const int& rk, const int& rk0, double* z,
                       int& info, double& adf_time, core_stats* stats,
                       std::vector<aedqds::history_point>* history = nullptr);
