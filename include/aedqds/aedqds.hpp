// aedqds: all singular values of a real upper bidiagonal matrix by dqds with
// aggressive early deflation.
//
//   #include <aedqds/aedqds.hpp>
//
//   std::vector<double> d = {4, 3, 2, 1}, e = {1, 1, 1};
//   aedqds::result r = aedqds::singular_values(d, e);
//   // r.values: the singular values, largest first; r.stats: counts, times
//
// Accuracy: every method but method::dlasq1 computes each singular value
// that is at least 1e-290 times the largest (and a normal double) to high
// relative accuracy, however small: the tests hold each to a relative error
// of 1e-11, and measured errors stay below 1e-14. Smaller values lose
// precision gradually; below about 1e-307 of the largest they come out
// as 0. LAPACK's dlasq1 can lose values below about 1e-150 of the largest
// to underflow.
//
// The calls write nothing to standard output or error, never end the
// process, and may run concurrently on different data (one workspace per
// thread); options::threads lets one call use several threads. Errors are exceptions: std::invalid_argument for bad input or
// options, aedqds::convergence_error when the iteration fails, aedqds::stopped
// when the caller stopped it (options::stop), std::bad_alloc when memory
// runs out. On any error nothing of the caller's is changed.
#pragma once

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "aedqds.hpp needs C++20 (std::span): compile with -std=c++20 or, in CMake, target_compile_features(<target> PRIVATE cxx_std_20); from C++17 or C include aedqds/aedqds_c.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "aedqds_export.h"
#include <aedqds/aedqds_version.h>

namespace aedqds {

// The largest order the solvers can index with their 32-bit integers,
// 2^29 - 2^16 (AEDQDS_MAX_ORDER in aedqds_c.h); larger ones are refused
// before anything is read.
inline constexpr std::size_t max_order = 536805376;

// The solver to run.
enum class method {
  dlasq1,        // LAPACK's dqds solver dlasq1, for comparison
  aggdef1_dqds,  // shifted dqds; window values from a bidiagonal SVD
  aggdef2_dqds,  // shifted dqds; window values tested with dqds on a copy
  aggdef2_dqd,   // as aggdef2_dqds, with zero-shift steps on large blocks
  automatic,     // decides as it runs when to try windows, how large, and
                 // when to take zero-shift steps; reads no window bounds
};

struct options {
  aedqds::method method = aedqds::method::automatic;
  // Largest deflation window in rows, at least 1 (windows have at least 11
  // rows whatever the bound); read by method::aggdef1_dqds and
  // method::aggdef2_dqds only, so any value does for the others
  // (method::aggdef2_dqd sizes its window from the order, floor(sqrt(n))).
  int window = 10;
  // Smallest window worth deflating, 1 <= min_window <= window; read by the
  // same two methods.
  int min_window = 2;
  // When not null, read before every step: once it is set, the call gives
  // up and throws aedqds::stopped. For callers that stop long calls from
  // another thread. method::dlasq1, LAPACK's, never reads it (and may never
  // return).
  const std::atomic<bool>* stop = nullptr;
  // Threads to solve on, at least 0 (0: every processor the process may
  // run on; never more than those processors). Read by method::automatic
  // alone, which solves the blocks of a matrix that splits (at once, where
  // couplings are zero or negligible, or as it converges) side by side,
  // largest first, and shares the zero-shift steps of a large block among
  // the threads where that pays, with the same values, statistics and
  // history bit for bit whatever the number of threads; it starts none for
  // too little work, and joins every thread it started before it returns.
  // The other methods run on the calling thread.
  int threads = 1;
};

// What a call did. Orders up to 2 and diagonal matrices need no iteration
// and leave the counts 0. For method::dlasq1 the counts are LAPACK's own
// (its division counter is 32-bit) and the deflation figures are 0.
struct statistics {
  std::int64_t iterations = 0;      // dqds and dqd steps
  std::int64_t divisions = 0;       // floating-point divisions
  double divisions_per_n2 = 0.0;    // divisions / n^2
  double failed_shift_percent = 0;  // steps whose shift failed, in percent of all steps
  std::int64_t deflated = 0;        // values deflated early, by window deflation
  std::int64_t windows = 0;         // deflation windows examined
  std::int64_t rotations = 0;       // rotations (spike-chasing steps) of window deflation
  double seconds = 0.0;             // processor seconds of this call, on all its threads
  double deflation_seconds = 0.0;   // of which in window deflation (elapsed, see README)
};

struct result {
  std::vector<double> values;  // singular values in decreasing order
  statistics stats;
};

// The iteration failed to converge. info(): the solver's status, 1 (a split
// gave a negative shift), 2 (a block exceeded its step limit) or 3 (more
// blocks than rows); other positive values may follow from later solvers.
class AEDQDS_API convergence_error : public std::runtime_error {
 public:
  convergence_error(int info, const std::string& what);
  ~convergence_error() override;
  int info() const noexcept { return info_; }

 private:
  int info_;
};

// The call gave up because options::stop was set.
class AEDQDS_API stopped : public std::runtime_error {
 public:
  stopped();
  ~stopped() override;
};

// Singular values of the upper bidiagonal matrix with diagonal d and
// superdiagonal e, in decreasing order. e.size() must be d.size() - 1, or
// both empty. Entries may be negative (only their magnitudes matter) but
// must be finite: a NaN or infinite entry is reported by name ("d[17] is
// NaN"), as are mismatched sizes ("e has 7 entries, expected 9"), orders
// above max_order and bad options, all before d is copied. The scratch is
// kept per thread up to 2 MiB (order about 50000), so that many small
// matrices allocate only their results; larger orders allocate it per call.
AEDQDS_API result singular_values(std::span<const double> d, std::span<const double> e,
                                  const options& opts = {});

class workspace;
struct history_point;  // aedqds/history.hpp

// In place, for callers who solve many matrices: d holds the diagonal on
// entry and the singular values in decreasing order on return; w supplies
// the scratch and grows when a larger matrix needs it, so that repeated calls
// of one size allocate nothing. stats, when given, receives the statistics.
// On error d, w's reuse and *stats are as before the call.
AEDQDS_API void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                                const options& opts = {}, statistics* stats = nullptr);

// Scratch for the in-place form. Not to be shared by concurrent calls.
class AEDQDS_API workspace {
 public:
  workspace() = default;

  // Grows the scratch now for matrices of order n solved with opts, so that
  // such calls allocate nothing later. Throws as the calls do for bad
  // options, std::bad_alloc when memory runs out.
  void reserve(std::size_t n, const options& opts = {});

  // Doubles held.
  std::size_t capacity() const noexcept { return scratch_.size(); }

 private:
  std::vector<double> scratch_;
  friend void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                              const options& opts, statistics* stats);
  // The same with the convergence history (aedqds/history.hpp).
  friend void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                              const options& opts, statistics* stats,
                              std::vector<history_point>* history);
};

}  // namespace aedqds
