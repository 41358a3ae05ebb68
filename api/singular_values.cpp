// The C++ interface: checks, the solver chosen by method, quiet runs in the
// workspace, and the statistics.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "aedqds/aedqds.hpp"
#include "aedqds/history.hpp"
#include "available_cores.h"
#include "check_input.h"
#include "cpu_clock.h"
#include "dlasqd1.h"
#include "dlasqd_work_size.h"
#include "huge_array.h"
#include "lapack.h"
#include "singular_values_kept.h"
#include "solver_lines.h"
#include "status_text.h"

namespace aedqds {

convergence_error::convergence_error(int info, const std::string& what)
    : std::runtime_error(what), info_(info) {}
convergence_error::~convergence_error() = default;
stopped::stopped() : std::runtime_error("singular_values: stopped on request") {}
stopped::~stopped() = default;

namespace {

// How a method runs at order n. A new method adds a case to plan_for and,
// if it needs a new kind of solver, one to run_plan.
struct plan {
  bool lapack = false;  // LAPACK's dlasq1 rather than a front end of our own
  core_variant variant = core_variant::aggdef1_dqds;
  int rk = 0, rk0 = 0;   // window bound and smallest window
  std::size_t work = 0;  // work array length
  int threads = 1;       // of the automatic method, 0 resolved
};

plan plan_for(const options& opts, int n) {
  check_options(opts);
  plan p;
  switch (opts.method) {
    case method::dlasq1:
      p.lapack = true;
      p.work = 4 * std::size_t(n);
      return p;
    case method::aggdef1_dqds:
    case method::aggdef2_dqds:
      p.variant = opts.method == method::aggdef1_dqds ? core_variant::aggdef1_dqds
                                                      : core_variant::aggdef2_dqds;
      // A window needs a block of more than 2 rk rows, so bounds above the
      // order change nothing; held to it, 2 rk and 3 rk in the cores fit an int.
      p.rk = std::min(opts.window, std::max(n, 1));
      p.rk0 = std::min(opts.min_window, p.rk);
      break;
    case method::aggdef2_dqd:
      // Its front end's own choice, which its zero-shift schedule is made for.
      p.variant = core_variant::aggdef2_dqd;
      p.rk = dlasqd1_window(n);
      p.rk0 = std::min(p.rk, 2);
      break;
    case method::automatic:
      p.variant = core_variant::automatic;
      // Never more threads than processors: 0 asks for all of them.
      p.threads = int(available_cores());
      if (opts.threads != 0) p.threads = std::min(p.threads, opts.threads);
      break;
    default:
      throw bad_argument(1, "options.method is " + std::to_string(int(opts.method)) +
                                ", not a known method");
  }
  p.work = dlasqd_work_size(p.variant, n, p.rk);
  if (p.work > std::size_t(INT_MAX)) {
    throw bad_argument(5, "options.window is " + std::to_string(opts.window) +
                              ": at order " + std::to_string(n) +
                              " its scratch lies beyond the solvers' 32-bit indices");
  }
  return p;
}

// Scratch layout: the values being computed (n), a copy of e for LAPACK's
// dlasq1, which overwrites it (n), then the work array.
std::size_t scratch_size(const plan& p, int n) {
  return std::size_t(n) * (p.lapack ? 2 : 1) + p.work;
}

// Runs the plan on the values v (diagonal in, singular values out) with work
// scratch; returns the solver's status and fills st on success.
int run_plan(const plan& p, int n, double* v, std::span<const double> e, double* scratch,
             statistics& st, std::vector<history_point>* history,
             dqds_stop_flag stop) {
  int info = 0;
  if (p.lapack) {
    double* ecopy = scratch;
    double* work = scratch + n;
    std::copy(e.begin(), e.end(), ecopy);
    // The statistics slots stay 0 unless dlasq2 iterates.
    if (n >= 3) std::fill(work + 2 * n, work + 2 * n + 5, 0.0);
    dlasq1(n, v, ecopy, work, info);
    if (info == 0 && n >= 3) {
      st.iterations = std::int64_t(work[2 * n + 2]);
      st.divisions_per_n2 = work[2 * n + 3];
      st.divisions = std::llround(work[2 * n + 3] * double(n) * double(n));
      st.failed_shift_percent = work[2 * n + 4];
    }
    return info;
  }
  dqds_counts cs;
  double adf_time = 0.0;
  dlasqd_front(p.variant, n, p.rk, p.rk0, v, e.data(), scratch, info, adf_time, &cs, history,
               stop, p.threads);
  if (info == 0) {
    st.iterations = cs.iter;
    st.divisions = cs.ndiv;
    st.divisions_per_n2 = cs.iter == 0 ? 0.0 : double(cs.ndiv) / (double(n) * double(n));
    st.failed_shift_percent = cs.iter == 0 ? 0.0 : 100.0 * double(cs.nfail) / double(cs.iter);
    st.deflated = cs.nele;
    st.windows = cs.ndef;
    st.rotations = cs.ngiv;
    st.deflation_seconds = cs.adf_time;
    st.seconds = cs.thread_seconds;  // the call's own thread is added to it
  }
  return info;
}

}  // namespace

void workspace::reserve(std::size_t n, const options& opts) {
  const int order = checked_order(n, n == 0 ? 0 : n - 1);
  const std::size_t need = scratch_size(plan_for(opts, order), order);
  if (scratch_.size() < need) scratch_.resize(need);
}

void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                     const options& opts, statistics* stats) {
  singular_values(d, e, w, opts, stats, nullptr);
}

namespace {

// The call after its checks on the scratch room(need) gives, of need doubles
// at least, zeros; d and the caller's history change only on success.
template <class Room>
void solve(std::span<double> d, std::span<const double> e, const options& opts,
           statistics* stats, std::vector<history_point>* history, const Room& room) {
  const int n = checked_order(d.size(), e.size());
  const plan p = plan_for(opts, n);
  check_finite(d, "d", 3);
  check_finite(e, "e", 4);
  double* v = room(scratch_size(p, n));  // unchanged if this throws

  // The solvers work on a copy, so that d stays as it was on any failure.
  const quiet_scope quiet;
  std::copy(d.begin(), d.end(), v);
  statistics st;
  const double t0 = thread_cpu_seconds();
  std::vector<history_point> points;  // the caller's history changes only on success
  const int info =
      run_plan(p, n, v, e, v + n, st, history != nullptr ? &points : nullptr, opts.stop);
  st.seconds += thread_cpu_seconds() - t0;
  if (info == dqds_stopped) throw stopped();
  if (info > 0) {
    throw convergence_error(info, "singular_values: " + std::string(status_text(info)) +
                                      " (status " + std::to_string(info) + ")");
  }
  if (info < 0) {
    throw std::logic_error("singular_values: the solver rejected argument " +
                           std::to_string(-info) + " that passed the checks");
  }
  std::copy(v, v + n, d.begin());
  if (stats != nullptr) *stats = st;
  if (history != nullptr) history->swap(points);
}

}  // namespace

void singular_values(std::span<double> d, std::span<const double> e, workspace& w,
                     const options& opts, statistics* stats,
                     std::vector<history_point>* history) {
  std::vector<double>& scratch = w.scratch_;
  solve(d, e, opts, stats, history, [&scratch](std::size_t need) {
    if (scratch.size() < need) scratch.resize(need);
    return scratch.data();
  });
}

void singular_values_kept(std::span<double> d, std::span<const double> e, const options& opts,
                          statistics* stats) {
  const int n = checked_order(d.size(), e.size());
  const std::size_t need = scratch_size(plan_for(opts, n), n);
  // The scratch of this thread's earlier calls, so that many small matrices
  // allocate nothing; beyond kept_scratch doubles a call takes its own, so
  // that a thread keeps no more than that.
  constexpr std::size_t kept_scratch = std::size_t(1) << 18;  // 2 MiB
  thread_local workspace kept;
  if (need <= kept_scratch) {
    singular_values(d, e, kept, opts, stats);
  } else {
    // Scratch of this call alone, on huge pages: the first touch of so many
    // small ones costs about as much as the set-up.
    huge_array scratch;
    solve(d, e, opts, stats, nullptr, [&scratch](std::size_t n) {
      scratch = huge_array(n);
      std::fill_n(scratch.data(), n, 0.0);
      return scratch.data();
    });
  }
}

result singular_values(std::span<const double> d, std::span<const double> e,
                       const options& opts) {
  // Sizes and options first: d is copied only when they are right.
  plan_for(opts, checked_order(d.size(), e.size()));
  result r;
  r.values.assign(d.begin(), d.end());
  singular_values_kept(r.values, e, opts, &r.stats);
  return r;
}

}  // namespace aedqds
