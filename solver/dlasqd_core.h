// Internal entry points of the three solvers, shared by the classic routines
// of aedqds.h and the typed interfaces: the variant as a value, and the
// counts and times that the classic routines only print, as a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "aedqds/history.hpp"

// automatic: the adaptive core of automatic.h, which reads no window bounds.
enum class core_variant { aggdef1_dqds, aggdef2_dqds, aggdef2_dqd, automatic };

// The iteration's counters and timers, written when it completes (orders
// 1 and 2 and diagonal matrices leave the struct as it was).
struct core_stats {
  std::int64_t iter = 0;   // steps, the two initial transforms included
  std::int64_t ndiv = 0;   // divisions
  std::int64_t nfail = 0;  // failed shifts
  std::int64_t ndef = 0;   // window deflation calls
  std::int64_t nele = 0;   // values deflated by them
  std::int64_t ngiv = 0;   // their rotations (spike-chasing steps)
  double svd_time = 0.0;   // processor seconds in the window SVDs
  double adf_time = 0.0;   // processor seconds in window deflation
  double dqd_time = 0.0;   // processor seconds in zero-shift steps
};

// The core dlasqd20, dlasqdd2 or dlasqd2 (aedqds.h) by variant; stats may
// be null. history, when not null, receives the convergence history
// (aedqds/history.hpp), appended to it.
void dlasqd_core(core_variant v, const int& n, const int& rk, const int& rk0, double* z,
                 int& info, double& adf_time, core_stats* stats,
                 std::vector<aedqds::history_point>* history = nullptr);

// The front end dlasqd10, dlasqdd1 or dlasqd1 by variant, with the window
// bound rk and smallest window rk0 as given (dlasqd1 itself chooses
// dlasqd1_window(n)); stats may be null.
void dlasqd_front(core_variant v, const int& n, const int& rk, const int& rk0, double* d,
                  const double* e, double* work, int& info, double& adf_time, core_stats* stats,
                  std::vector<aedqds::history_point>* history = nullptr);

// The window bound the dqd variant's front end uses: floor(sqrt(n)).
int dlasqd1_window(int n);

// Exact length of the work array of dlasqd_front for order n and window
// bound rk: nothing below order 3, else 4n and the window scratch of the
// largest window the variant can examine.
std::size_t dlasqd_work_size(core_variant v, int n, int rk);
