// Zero-shift dqd transforms several at a time. One transform is a chain of
// dependent divisions and runs at the divider's latency; transform s+1 needs
// only rows k and k+1 of transform s to do its row k, so consecutive
// transforms can run skewed, two rows apart, their chains independent, and
// the divider takes a division from each in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqd_sweep.h"
#include "dqds_state.h"

// Most transforms in flight at once: four saturate the divider; five or six
// chains spill registers and run slower.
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

// Asked by the steps in flight between two of them, when step s has closed
// (s.pp still its input parity, pp_next the next one's): whether the next
// zero-shift step may follow at once, nothing else of the iteration coming
// between them. A yes counts the closed step as the iteration would (its
// step count, history and schedule); the steps then flip pp themselves.
struct step_gate {
  virtual bool next(const dqds_state& s, int pp_next) = 0;

 protected:
  ~step_gate() = default;
};

// Zero-shift steps, up to m of them in flight, with the results of the same
// steps taken one at a time by dlasq3z.
//
// Takes the step that the iteration has just chosen and, while the gate lets
// the next one follow, up to m-1 more, at most `budget` in all. Every
// decision is taken in the order of the sequential run, each when its
// transform reaches the bottom. Returns the number of steps taken; the last
// one is left as dlasq3z leaves it (the caller counts it and flips pp).
//
// keep: dqd_keep_size(n0 - i0 + 1) doubles, where the transforms in flight
// keep their input, so that when a decision ends the run early (the gate says
// no, a deflation reaches far up) the rows that the transforms not taken
// have overwritten are put back. With keep null, or m = 1, one step is taken.
int dqd_zero_shift_steps(double* z, dqds_state& s, std::int64_t& ndiv, int m,
                         std::int64_t budget, double* keep, step_gate& gate);

// How a run of dqd_steps_in_flight ended: all m steps taken (the last not
// put to the gate), the gate said no after the last one taken, or the
// checks of the next step ended the run (the block empty, or a check that
// would touch a row the transforms in flight need, `all` then false).
enum class dqd_steps_end { all_taken, gate, checks };

// The steps in flight of dqd_zero_shift_steps over rows c..n0 of the block,
// the first step's checks already made and m >= 1, keep holding
// dqd_keep_size(n0 - c + 1) doubles. With seeds (m of them), step j starts
// at row c from seeds[j] (the pivot entering row c and the minima of the
// rows above it), else at the block's first row c = i0. No check of a later
// step touches a row above check_top. Returns the steps taken and closed;
// the rows the steps not taken overwrote are put back.
int dqd_steps_in_flight(double* z, dqds_state& s, std::int64_t& ndiv, int m, double* keep,
                        step_gate& gate, int c, const dqd::Chain* seeds, int check_top,
                        dqd_steps_end& end, bool& all);
