// Zero-shift steps in flight across threads.
//
// A run of M steps is cut into groups of consecutive steps, one group per
// thread. A group runs its steps in batches of up to dqd_max_in_flight
// transforms in lockstep, each transform two rows behind the one before, as
// in dqd_pipeline.cpp; band by band, the group's first batch trails the last
// transform of the group before it, which reports every `band` rows how far
// it has come (rows below that report it has read, kept and written), and
// each further batch of the group follows the batch before it over the same
// rows while they are in this core's cache. So the two-row skew holds from
// each transform to the next, across threads too, and the ping-pong layout
// stays sound (see dqd_pipeline.cpp). Threads take the groups in order as
// they come, so that a thread slow to wake leaves its work to the others.
//
// The bottom is sequential. Every transform stops `tail_rows` rows above
// the block's last row less two rows per transform ahead of it in its group,
// and waits there until the step before it is decided; then its thread makes
// the step's deflation checks, finishes the transform, closes the step and
// asks the gate, in the order of the sequential run (the shared step state,
// counts and gate pass from thread to thread with the count of steps
// decided, released by one and acquired by the next).
//
// A decision that ends the run early stops the other threads at their next
// band; the deciding thread waits until all have stopped and puts back what
// the first two steps not taken overwrote. Every transform keeps all it
// reads (its last rows too, which the group behind may overwrite once it has
// finished), so that the put-back has what it needs across threads.
#include "dqd_pipeline_threads.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "cpu_relax.h"
#include "dlasq3z.h"
#include "dqd_sweep.h"
#include "qd_constants.h"

namespace {

// A program linked statically gets only the functions of the threads'
// runtime that something refers to. std::thread switches on the Fortran
// runtime's locking, whose mutex and condition functions it refers to only
// weakly: without these references they would be null, and it would call
// them at exit.
[[gnu::used]] void* const fortran_runtime_locks[] = {
    reinterpret_cast<void*>(&pthread_mutex_init),   reinterpret_cast<void*>(&pthread_mutex_destroy),
    reinterpret_cast<void*>(&pthread_mutex_lock),   reinterpret_cast<void*>(&pthread_mutex_trylock),
    reinterpret_cast<void*>(&pthread_mutex_unlock), reinterpret_cast<void*>(&pthread_cond_init),
    reinterpret_cast<void*>(&pthread_cond_destroy), reinterpret_cast<void*>(&pthread_cond_wait),
    reinterpret_cast<void*>(&pthread_cond_broadcast), reinterpret_cast<void*>(&pthread_getspecific),
    reinterpret_cast<void*>(&pthread_setspecific),  reinterpret_cast<void*>(&pthread_key_delete),
    reinterpret_cast<void*>(&pthread_self)};

// Rows above the block's last row at which a group's first transform stops
// in lockstep: deflations of a few rows before it are taken in flight.
constexpr int tail_rows = 8;
// Rows between progress reports of a group's last transform, and the rows
// a group keeps behind the last report of the one before while that one is
// under way (so that it does not read lines the other core still writes).
constexpr int band = 32;
constexpr int lag = 64;
// What a group's progress reads once it has stopped early: a change that
// wakes the group behind, which then sees the run aborted.
constexpr int halted = std::numeric_limits<int>::min() / 2;
// Most threads in one team.
constexpr int max_team = 64;
// Most steps of a run by segments.
constexpr int segment_steps_max = 128;
// Most rows a segment keeps for its mending (some 3 MiB for 128 steps).
constexpr int kept_rows_max = 1024;
// Most doubles the steps in flight keep (256 MiB): on the largest blocks
// fewer steps are in flight.
constexpr std::size_t keep_limit = std::size_t(32) << 20;

// Pauses a wait spins before it sleeps. Few: the runtime's wait spins a
// little more itself, and spinning longer (2048) was measured to cost
// processor time without saving wall clock.
constexpr int wait_spins = 64;

// Waits until ready(), which only a change of the value load() reads can
// make true (whoever changes it wakes the sleepers): a brief spin, then
// sleep(v), which returns once the value is no longer v.
template <class Load, class Sleep, class Ready>
void spin_then_sleep(Load load, Sleep sleep, Ready ready) {
  for (int i = 0; i < wait_spins; ++i) {
    if (ready()) return;
    cpu_relax();
  }
  for (auto v = load(); !ready(); v = load()) sleep(v);
}

template <class T, class Ready>
void wait_on(const std::atomic<T>& a, Ready ready) {
  spin_then_sleep([&] { return a.load(std::memory_order_acquire); },
                  [&](T v) { a.wait(v, std::memory_order_acquire); }, ready);
}

// An atomic int stored often that threads may sleep on. The runtime keeps
// one count of sleepers for many addresses (all these, 64 bytes apart, share
// one), so this keeps its own: a store makes a system call only when a
// thread sleeps on this very value.
struct alignas(64) watched {
  std::atomic<int> v{0};
  std::atomic<int> sleepers{0};

  int load() const { return v.load(std::memory_order_acquire); }
  void publish(int x) {
    v.store(x, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) != 0) v.notify_all();
  }
  // Returns once the value is no longer `old`.
  void sleep(int old) {
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    v.wait(old, std::memory_order_seq_cst);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  template <class Ready>
  void wait_until(Ready ready) {
    spin_then_sleep([&] { return load(); }, [&](int old) { sleep(old); }, ready);
  }
};

struct Transform {
  dqd::Chain c;
  int next;  // next row to transform
  bool started;
  double* keep;  // its input as it read it: q of row i0+j at [2j], e at [2j+1]
  // Started from a pivot handed in, with minima of its own rows only (a
  // segment below the first, whose exact pivot on entering it is known).
  bool seeded = false;
  double seed = 0.0;
  double* pivots = nullptr;  // with keep: the pivot entering row i0+j at [j]
};

// The chain of a transform that begins at row r = &z(4 i0 - 3).
template <int P>
inline dqd::Chain begin(const Transform& f, const double* r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return f.seeded ? dqd::Chain{f.seed, inf, inf} : dqd::start<P>(r);
}

// What a transform reads at row r = &z(4k-3) (e_k, q_(k+1)), kept at k's place.
template <int P>
inline void keep_row(const double* r, double* k) {
  k[1] = r[2 + P];
  k[2] = r[4 + P];
}

// Transforms 0..K-1 of a group (the first from parity P) in lockstep from
// pass t to pass t_end: at pass t the first does row i0 + t, transform j
// row i0 + t - 2j, joining at pass 2j. With Keep, each keeps what it reads,
// and with Keep == 2 also the pivot entering each row.
template <int K, int P, int Keep>
void advance(double* z, int i0, Transform* f, int& t, int t_end, double safmin) {
  double* const top = z + 4 * (i0 - 1);
  for (; t < t_end && t <= 2 * (K - 1); ++t) {
    [&]<int... S>(std::integer_sequence<int, S...>) {
      (
          [&] {
            if (t < 2 * S) return;
            double* const r = top + 4 * (t - 2 * S);
            if (t == 2 * S) {
              f[S].c = begin<(P + S) % 2>(f[S], top);
              if constexpr (Keep) f[S].keep[0] = top[(P + S) % 2];
            }
            if constexpr (Keep) keep_row<(P + S) % 2>(r, f[S].keep + 2 * (t - 2 * S));
            if constexpr (Keep == 2) f[S].pivots[t - 2 * S] = f[S].c.d;
            dqd::row<(P + S) % 2>(r, f[S].c, safmin);
          }(),
          ...);
    }(std::make_integer_sequence<int, K>());
  }
  if (t < t_end) {
    dqd::Chain c[K];
    double* kp[K] = {};
    double* dp[K] = {};
    for (int s = 0; s < K; ++s) {
      c[s] = f[s].c;
      if constexpr (Keep) kp[s] = f[s].keep + 2 * (t - 2 * s);
      if constexpr (Keep == 2) dp[s] = f[s].pivots + (t - 2 * s);
    }
    double* r = top + 4 * t;
    for (; t < t_end; ++t, r += 4) {
      [&]<int... S>(std::integer_sequence<int, S...>) {
        (
            [&] {
              if constexpr (Keep) keep_row<(P + S) % 2>(r - 8 * S, kp[S]);
              if constexpr (Keep == 2) *dp[S]++ = c[S].d;
              dqd::row<(P + S) % 2>(r - 8 * S, c[S], safmin);
              if constexpr (Keep) kp[S] += 2;
            }(),
            ...);
      }(std::make_integer_sequence<int, K>());
    }
    for (int s = 0; s < K; ++s) f[s].c = c[s];
  }
  for (int s = 0; s < K; ++s) {
    f[s].started = t > 2 * s;
    f[s].next = i0 + std::max(0, t - 2 * s);
  }
}

template <int Keep = 1>
void advance_any(int k, int p, double* z, int i0, Transform* f, int& t, int t_end,
                 double safmin) {
  switch (2 * k + p) {
    case 2: advance<1, 0, Keep>(z, i0, f, t, t_end, safmin); break;
    case 3: advance<1, 1, Keep>(z, i0, f, t, t_end, safmin); break;
    case 4: advance<2, 0, Keep>(z, i0, f, t, t_end, safmin); break;
    case 5: advance<2, 1, Keep>(z, i0, f, t, t_end, safmin); break;
    case 6: advance<3, 0, Keep>(z, i0, f, t, t_end, safmin); break;
    case 7: advance<3, 1, Keep>(z, i0, f, t, t_end, safmin); break;
    case 8: advance<4, 0, Keep>(z, i0, f, t, t_end, safmin); break;
    default: advance<4, 1, Keep>(z, i0, f, t, t_end, safmin); break;
  }
}

// Transform f alone from its next row to the end of rows i0..n0, keeping
// what it reads above the last two rows.
template <int P>
dqd::Ends finish_kept(double* z, int i0, int n0, Transform& f, double safmin) {
  double* const top = z + 4 * (i0 - 1);
  if (!f.started) {
    f.c = dqd::start<P>(top);
    f.keep[0] = top[P];
    f.started = true;
  }
  double* r = z + 4 * (f.next - 1);
  double* k = f.keep + 2 * (f.next - i0);
  for (; f.next <= n0 - 3; ++f.next, r += 4, k += 2) {
    keep_row<P>(r, k);
    dqd::row<P>(r, f.c, safmin);
  }
  return dqd::finish<P>(r, f.c, safmin);
}

}  // namespace

// One run: what its threads share. Written by the caller before the run
// begins, read by all; the step state, counts and gate are used by one
// thread at a time, in the order of the steps (see `decided`).
struct dqd_team::run final : dqd_team::job {
  double* z;
  dqds_state* st;
  std::int64_t* ndiv;
  step_gate* gate;
  double* keep;
  std::ptrdiff_t stride;  // between the keeps of two steps
  int i0, p0, m_steps, groups;
  int per;                    // steps of a batch in lockstep
  int last_lead;              // the last row a group's first transform takes in lockstep
  int first[max_team + 1];    // the first step of each group
  int pos[dqd_max_in_flight * dqd_team_depth * max_team];  // a stopped transform's next row
  int taken = 0;              // steps taken, written by the thread that ends the run
  std::exception_ptr failed;  // what the gate threw, if it did

  // Steps closed and allowed to be followed: step s is decided next once
  // decided == s.
  watched decided;
  std::atomic<bool> abort{false};
  std::atomic<int> claimed{0};  // groups taken by a thread
  std::atomic<int> active{0};   // groups not yet done
  // Rows below which the last transform of a group has read, kept and
  // written; negative once that transform is done (then minus the row at
  // which the group behind it stops).
  watched progress[max_team];

  // Takes the groups no thread has taken yet, one after another, so that
  // the threads awake first do the work of those that wake late.
  void take() override {
    for (int g; (g = claimed.fetch_add(1, std::memory_order_relaxed)) < groups;) group(g);
  }
  void group(int g);
  // Group g stops early: its steps' next rows kept, the group behind woken.
  void halt(int g, const Transform* f, int k) {
    for (int j = 0; j < k; ++j) pos[first[g] + j] = f[j].started ? f[j].next : i0;
    progress[g].publish(halted);
  }
  void leave() {
    active.fetch_sub(1, std::memory_order_release);
    active.notify_all();
  }
  void end_early(int untaken, int g, const Transform* f, int k, bool done_alone,
                 bool deflate_first);
  void put_back(int s);
};

void dqd_team::run::put_back(int s) {
  if (s >= m_steps) return;
  const int p = (p0 + s + 1) % 2;  // the parity transform s writes
  double* r = z + 4 * (i0 - 1);
  const double* k = keep + (s - 1) * stride;
  for (int row = i0; row < pos[s]; ++row, r += 4, k += 2) {
    r[p] = k[0];
    r[2 + p] = k[1];
  }
}

// The run ends before step `untaken`: every other thread is stopped, and
// the two first steps not taken are put back (those behind them overwrote
// subsets of the same rows). With done_alone, step untaken - 1 (whose
// checks needed rows already transformed) is then taken alone.
void dqd_team::run::end_early(int untaken, int g, const Transform* f, int k, bool done_alone,
                              bool deflate_first) {
  // The stop, seen by every thread at its next band, and by those asleep
  // on the decisions or on this group's progress as these change.
  abort.store(true, std::memory_order_relaxed);
  decided.publish(-1);
  halt(g, f, k);
  // The groups no thread has taken: not begun.
  for (int h; (h = claimed.fetch_add(1, std::memory_order_relaxed)) < groups;) {
    for (int s = first[h]; s < first[h + 1]; ++s) pos[s] = i0;
    active.fetch_sub(1, std::memory_order_release);
  }
  wait_on(active, [&] { return active.load(std::memory_order_acquire) == 1; });
  put_back(untaken);
  put_back(untaken + 1);
  if (done_alone) {
    dqds_state& s = *st;
    if (deflate_first) dlasq3z_deflate(z, s, i0);
    if (s.n0 >= i0) {
      dqd_sweep(i0, s.n0, z, s.pp, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2);
      dlasq3z_close(s, *ndiv);
    }
  }
  taken = done_alone ? untaken + 1 : untaken;
}

// The work of group g: its steps' transforms in lockstep behind the group
// before, then their bottoms in the sequential order.
void dqd_team::run::group(int g) {
  const int s0 = first[g], k = first[g + 1] - s0;
  const double safmin = qd_safmin;
  Transform f[dqd_max_in_flight * dqd_team_depth];
  for (int j = 0; j < k; ++j) f[j] = Transform{{}, i0, false, keep + (s0 + j) * stride};
  const auto stop = [&] { halt(g, f, k); };

  // Lockstep, band by band: the first batch as far as the group before
  // allows, each further batch of the group over the same rows behind the
  // batch before it, while they are in this core's cache.
  const int batches = (k + per - 1) / per;
  int t[dqd_team_depth] = {};
  const int t_max = last_lead - i0 + 1;
  const auto size_of = [&](int b) { return std::min(per, k - b * per); };
  const auto tail_next = [&](int b) { return f[b * per + size_of(b) - 1].next; };
  // Where the last transform of the group before ends its lockstep.
  const int ahead_last = g > 0 ? last_lead + 1 - 2 * (first[g] - first[g - 1] - 1) : 0;
  for (int spins = 0;;) {
    int bound = t_max;
    bool ahead_done = true;
    int v = 0;
    if (g > 0) {
      v = progress[g - 1].load();
      ahead_done = v < 0;
      // The lag, while the group before is under way in lockstep.
      const int gap = ahead_done || v >= ahead_last ? 0 : lag;
      bound = std::min(bound, (ahead_done ? -v : v) - 1 - i0 - gap);
    }
    if (abort.load(std::memory_order_relaxed)) {
      stop();
      return leave();
    }
    bool moved = false;
    for (int b = 0; b < batches; ++b) {
      const int lim = b == 0 ? bound : std::min(t_max, tail_next(b - 1) - 1 - i0);
      if (lim <= t[b]) continue;
      const int p = (p0 + s0 + b * per) % 2;
      advance_any(size_of(b), p, z, i0, f + b * per, t[b], std::min(lim, t[b] + band), safmin);
      moved = true;
    }
    if (moved) {
      spins = 0;
      progress[g].publish(tail_next(batches - 1));
      continue;
    }
    // Nothing could move: done once the group before is, else wait for it.
    if (ahead_done || bound >= t_max) break;
    if (++spins < wait_spins) {
      cpu_relax();
    } else {
      progress[g - 1].sleep(v);
    }
  }

  // The bottoms, one step after another.
  for (int j = 0; j < k; ++j) {
    const int s = s0 + j;
    decided.wait_until([&] {
      return decided.load() == s ||
             abort.load(std::memory_order_relaxed);
    });
    if (abort.load(std::memory_order_relaxed)) {
      stop();
      return leave();
    }
    dqds_state& st_ = *st;
    if (s > 0) {
      // The checks, on rows no transform behind has reached; when they need
      // more, the step is taken alone.
      const int top = f[j].started ? f[j].next + 1 : i0;
      const bool all = dlasq3z_deflate(z, st_, top);
      if (!all || st_.n0 < i0) {
        end_early(s, g, f, k, true, !all);
        return leave();
      }
    }
    const dqd::Ends e = st_.pp == 0 ? finish_kept<0>(z, i0, st_.n0, f[j], safmin)
                                    : finish_kept<1>(z, i0, st_.n0, f[j], safmin);
    e.store(st_.dmin, st_.dmin1, st_.dmin2, st_.dn, st_.dn1, st_.dn2);
    dlasq3z_close(st_, *ndiv);
    if (j == k - 1)
      progress[g].publish(-std::max(st_.n0 - tail_rows + 1, 1));
    if (s + 1 == m_steps) {
      taken = m_steps;
      return leave();
    }
    const int pp_next = 1 - st_.pp;
    bool follow = false;
    try {
      follow = gate->next(st_, pp_next);
    } catch (...) {
      // Handed to the caller's thread, which throws it when the run is over.
      failed = std::current_exception();
    }
    if (!follow) {
      end_early(s + 1, g, f, k, false, false);
      return leave();
    }
    st_.pp = pp_next;
    decided.publish(s + 1);
  }
  leave();
}

// The run by row segments. The rows above the bottom ones are cut into one
// segment per thread; each thread takes all the run's transforms of its
// segment, batch by batch in-core, in a buffer of its own that also holds
// rows above the segment (from where it starts with a guessed pivot) and
// rows below it (so that each transform reaches the segment's end). Each
// segment below the first is then mended from the exact pivots entering
// it, those the thread above had leaving its own.
//
// Where a wrong start goes: step j at row i reads the pivot d_i and the
// inputs e_i and q_(i+1), and makes q'_i = d_i + e_i, e'_i = e_i (q_(i+1) /
// q'_i) and d_(i+1) = d_i (q_(i+1) / q'_i), so row i's outputs and the next
// pivot are exact where d_i and those two inputs are. Step 0 reads exact
// inputs: it is exact from the first row w_0 at which its pivot equals the
// exact one bit for bit. Step 1's inputs are exact from row w_0 on (e_i from
// row w_0, q_(i+1) from row w_0 - 1), so it is exact from the first row
// w_1 >= w_0 at which its pivot equals the exact one, and so on: what a
// wrong start spoils is, step by step, a prefix of the segment, w_0 <= w_1
// <= ... The four transforms of a batch in flight, two rows apart, change
// nothing of it: each reads only what the one before has written.
//
// So the first pass keeps, for the first R rows of the segment and each
// step, the inputs it read, the pivot entering each row and the minima of
// every chunk of those rows (its minima start again at each chunk, and at
// row R). In the same round, once the segment above has its first pass,
// the mending takes step j from the exact pivot over the kept inputs (those
// above w_(j-1) already mended, writing its outputs over the kept inputs of
// step j + 1) until its pivot equals the kept one at a row at or past
// w_(j-1); the step's minima are then those of the mended rows, of the kept
// rows and chunks after them and of the rows from R on, in the rows' order.
// A segment whose pivots do not meet within R rows is taken again whole
// from the exact pivots, once the one above stands.
// The bottom rows, with the decisions between steps, are then taken on the
// caller's thread, in the sequential order, from the pivots and minima the
// segments kept, up to four steps in flight as dqd_steps_in_flight keeps
// them; last, each thread copies its segment back into the block.
struct dqd_team::segments final : dqd_team::job {
  double* z;
  int i0, c, p0, per, k, threads;
  int steps;          // transforms of this round
  bool record, commit;
  bool mend;          // the first pass, each segment then mended
  int pass_id = 0;    // this run's, which passed[t] takes once t's first pass is done
  watched passed[max_team];
  int a[max_team + 1];  // segment t is rows a[t]..a[t+1]-1; a[threads] = c
  int top[max_team];    // the first row of each buffer
  int rows[max_team];   // rows in each buffer
  double* buf[max_team];
  // For segment t and step j, at [t * k + j]: the pivot its mending took
  // in, the pivot leaving the segment, the minima of its pivots and of its
  // new e (after the first pass, of its rows from R on).
  double *d_in, *d_out, *d_min, *e_min;
  int kept_rows;          // R
  double* kept[max_team]; // what the first pass kept of a segment's first rows
  const double* tail;  // null, or the rows below c as the run found them
  bool seeded[max_team];  // started from the pivots of the segment above
  bool mended[max_team];  // every step's pivots met within R rows
  int reach[max_team];    // the rows the mending took again of the last step
  bool odd[max_team];     // inputs outside the range where minima combine
  double sum[max_team];   // of the inputs
  int list[max_team];
  int jobs = 0;
  std::atomic<int> claimed{0};

  void take() override {
    for (int i; (i = claimed.fetch_add(1, std::memory_order_relaxed)) < jobs;) segment(list[i]);
  }
  void segment(int t);
  void transforms(int t);
  bool repair(int t);
  template <int P>
  int repair_step(int t, int j, int from, dqd::Chain& ch);

  // Rows kept for a step: 0..R, and room on either side for the rows the
  // transforms in flight pass at the ends of that range. R is a multiple of
  // `chunk`: the first pass also keeps the minima of every chunk of rows.
  static constexpr int pad = 2 * dqd_max_in_flight;
  static constexpr int chunk = 64;
  static std::size_t kept_size(int k, int r) {
    return (3 * std::size_t(k) + 2) * std::size_t(r + 1 + 2 * pad) +
           2 * std::size_t(k) * std::size_t(r / chunk);
  }
  std::size_t span() const { return std::size_t(kept_rows) + 1 + 2 * pad; }
  // Step j's inputs in segment t's first rows, q_i at [2i] and e_i at
  // [2i + 1] (row 0 the segment's first); for j = k, the last step's outputs.
  double* inputs(int t, int j) const { return kept[t] + j * 2 * span() + 2 * pad; }
  // The pivot entering row i of step j at [i].
  double* pivots(int t, int j) const {
    return kept[t] + (std::size_t(k) + 1) * 2 * span() + j * span() + pad;
  }
  // The minima of step j's pivots and new e over rows c chunk..(c + 1) chunk - 1
  // at [2c] and [2c + 1].
  double* chunk_minima(int t, int j) const {
    return kept[t] + (3 * std::size_t(k) + 2) * span() + j * std::size_t(2 * (kept_rows / chunk));
  }
};

void dqd_team::segments::segment(int t) {
  double* const b = buf[t];
  if (commit) {
    std::memcpy(z + 4 * (a[t] - 1), b + 4 * (a[t] - top[t]),
                sizeof(double) * 4 * std::size_t(a[t + 1] - a[t]));
    return;
  }
  // The bottom segment's rows below it come from their copy at the run's
  // start once the bottom rows have been taken.
  const int from_z = t + 1 == threads && tail != nullptr ? c - top[t] : rows[t];
  std::memcpy(b, z + 4 * (top[t] - 1), sizeof(double) * 4 * std::size_t(from_z));
  if (from_z < rows[t])
    std::memcpy(b + 4 * from_z, tail, sizeof(double) * 4 * std::size_t(rows[t] - from_z));
  // With inputs nonnegative whose sum is far from overflow, every value the
  // steps make is below that sum (they keep it): no infinity, no NaN, and
  // the minima combine from segment to segment.
  double sum = 0.0;
  bool ok = true;
  for (int r = 0; r < rows[t]; ++r) {
    const double q = b[4 * r + p0], e = b[4 * r + 2 + p0];
    ok &= (q >= 0.0) & (e >= 0.0);
    sum += q + e;
  }
  odd[t] = !(ok && sum < 0x1p1015);
  this->sum[t] = sum;
  transforms(t);
  if (mend) {
    // Mended once the segment above has its first pass, in this round: the
    // segments are claimed in order, and a first pass waits for nothing.
    passed[t].publish(pass_id);
    if (t > 0) {
      passed[t - 1].wait_until([&] { return passed[t - 1].load() == pass_id; });
      mended[t] = repair(t);
    }
  }
}

// The round's transforms of segment t in its buffer (local row 1 = top[t]),
// batch by batch, each batch's lead as far down as the batch before has
// left its input. From a guess, the first R + 1 rows of the segment are kept.
void dqd_team::segments::transforms(int t) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double safmin = qd_safmin;
  double* const b = buf[t];
  const bool guess = t > 0 && !seeded[t];
  const int first = a[t] - top[t] + 1, last = a[t + 1] - top[t] + 1;
  const int kr = kept_rows;
  int valid = rows[t];
  for (int j0 = 0; j0 < steps; j0 += per) {
    const int m = std::min(per, steps - j0);
    const int p = (p0 + j0) % 2;
    Transform f[dqd_max_in_flight];
    for (int s = 0; s < m; ++s) {
      f[s] = Transform{{}, 1, false, nullptr};
      if (t > 0 && seeded[t]) {
        f[s].seeded = true;
        f[s].seed = d_out[(t - 1) * k + j0 + s];
      }
    }
    int pass = 0;
    if (guess) {
      // Transform s of the batch does the segment's row i at pass
      // first - 1 + 2s + i; its minima start again at every chunk of rows.
      for (int s = 0; s < m; ++s) {
        f[s].keep = inputs(t, j0 + s) - 2 * (first - 1);
        f[s].pivots = pivots(t, j0 + s) - (first - 1);
      }
      advance_any<0>(m, p, b, 1, f, pass, first - 1, safmin);
      for (int i = 0; i <= kr; i += chunk)
        for (int s = 0; s < m; ++s) {
          advance_any<2>(m, p, b, 1, f, pass, first - 1 + i + 2 * s, safmin);
          if (i > 0) {
            double* const cm = chunk_minima(t, j0 + s) + 2 * (i / chunk - 1);
            cm[0] = f[s].c.dmin;
            cm[1] = f[s].c.emin;
          }
          f[s].c.dmin = f[s].c.emin = inf;
        }
      advance_any<2>(m, p, b, 1, f, pass, first + kr + 2 * (m - 1), safmin);
    }
    for (int s = 0; s < m; ++s) {
      advance_any<0>(m, p, b, 1, f, pass, last - 1 + 2 * s, safmin);
      if (record) {
        d_out[t * k + j0 + s] = f[s].c.d;
        d_min[t * k + j0 + s] = f[s].c.dmin;
        e_min[t * k + j0 + s] = f[s].c.emin;
      }
    }
    advance_any<0>(m, p, b, 1, f, pass, valid - 1, safmin);
    valid -= 2 * (m - 1) + 1;
  }
  if (guess) {
    // The last step's outputs, which no step after it kept.
    const int po = (p0 + steps) % 2;
    const double* r = b + 4 * (first - 1);
    double* o = inputs(t, steps);
    for (int i = 0; i <= kr; ++i, r += 4) {
      o[2 * i] = r[po];
      o[2 * i + 1] = r[2 + po];
    }
  }
}

// Step j of segment t from the exact pivot in ch over the kept inputs, its
// outputs written over the kept inputs of step j + 1, until its pivot
// equals the kept one at a row at or past `from`; then the minima of the
// kept rows after it, row by row to the next chunk, then chunk by chunk.
// Returns that row, or -1 where the pivots do not meet within the kept rows.
template <int P>
int dqd_team::segments::repair_step(int t, int j, int from, dqd::Chain& ch) {
  const double safmin = qd_safmin;
  const int kr = kept_rows;
  const double* const in = inputs(t, j);
  double* const out = inputs(t, j + 1);
  const double* const piv = pivots(t, j);
  double r[6];
  int i = 0;
  for (;; ++i) {
    if (i >= from && std::bit_cast<std::uint64_t>(ch.d) == std::bit_cast<std::uint64_t>(piv[i]))
      break;
    if (i == kr) return -1;
    r[2 + P] = in[2 * i + 1];
    r[4 + P] = in[2 * i + 2];
    dqd::row<P>(r, ch, safmin);
    out[2 * i] = r[1 - P];
    out[2 * i + 1] = r[3 - P];
  }
  const int to = std::min(kr, (i + chunk - 1) / chunk * chunk);
  for (int q = i; q < to; ++q) {
    ch.dmin = dqd::lmin(ch.dmin, piv[q + 1]);
    ch.emin = dqd::lmin(ch.emin, out[2 * q + 1]);
  }
  const double* const cm = chunk_minima(t, j);
  for (int c = to / chunk; c < kr / chunk; ++c) {
    ch.dmin = dqd::lmin(ch.dmin, cm[2 * c]);
    ch.emin = dqd::lmin(ch.emin, cm[2 * c + 1]);
  }
  return i;
}

// Segment t mended from the pivots the segment above had leaving its own:
// every step's minima made whole, and the rows the last two steps spoiled
// written over in its buffer. False where some step's pivots did not meet
// within the kept rows (the buffer is then left as it was).
bool dqd_team::segments::repair(int t) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  int w = 0, w_before = 0;
  for (int j = 0; j < k; ++j) {
    const double seed = d_out[(t - 1) * k + j];
    d_in[t * k + j] = seed;
    dqd::Chain ch{seed, inf, inf};
    const int met = (p0 + j) % 2 == 0 ? repair_step<0>(t, j, w, ch) : repair_step<1>(t, j, w, ch);
    if (met < 0) return false;
    w_before = w;
    w = met;
    d_min[t * k + j] = dqd::lmin(ch.dmin, d_min[t * k + j]);
    e_min[t * k + j] = dqd::lmin(ch.emin, e_min[t * k + j]);
  }
  // The last step's inputs were spoiled above w_before, its outputs above w.
  double* const b = buf[t] + 4 * (a[t] - top[t]);
  const int pl = (p0 + k - 1) % 2;
  const double* const in = inputs(t, k - 1);
  const double* const out = inputs(t, k);
  for (int i = 0; i < w_before; ++i) {
    b[4 * i + pl] = in[2 * i];
    b[4 * i + 2 + pl] = in[2 * i + 1];
  }
  for (int i = 0; i < w; ++i) {
    b[4 * i + 1 - pl] = out[2 * i];
    b[4 * i + 3 - pl] = out[2 * i + 1];
  }
  reach[t] = w;
  return true;
}

int dqd_team::segment_steps(double* z, dqds_state& st, std::int64_t& ndiv, int m, int k,
                            double* keep, step_gate& gate) {
  const int i0 = st.i0, t_n = size_;
  // Rows below a segment that its transforms need; the bottom rows, which
  // also leave room for the deflations of the run.
  const int below = 2 * k + 10;
  const int c = st.n0 - (below + k + 8);
  if (c - i0 < t_n * segment_rows_min_) return 0;
  if (!segs_) segs_ = std::make_unique<segments>();
  segments& r = *segs_;
  r.z = z;
  r.i0 = i0;
  r.c = c;
  r.p0 = st.pp;
  r.per = std::clamp(m, 1, dqd_max_in_flight);
  r.k = k;
  r.threads = t_n;
  // The first segment, which starts at the block's first row, is longer by
  // the rows the others start above theirs, so that all take about as long
  // (their mending, which the first segment has none of, is not counted).
  const int extra = std::min(overlap_, (c - i0) / (2 * t_n));
  r.a[0] = i0;
  for (int t = 1; t <= t_n; ++t)
    r.a[t] = i0 + extra + int(std::int64_t(c - i0 - extra) * t / t_n);
  // A segment's buffer: from `from` to `below` rows past its end.
  const auto place = [&](int t, int from) {
    r.top[t] = from;
    r.rows[t] = r.a[t + 1] + below - from;
  };
  std::size_t used = 0;
  for (int t = 0; t < t_n; ++t) {
    place(t, t == 0 ? i0 : std::max(i0, r.a[t] - overlap_));
    r.buf[t] = keep + used;
    used += 4 * std::size_t(r.rows[t]);
    r.seeded[t] = false;
  }
  if (used > dqd_team_keep_size(st.n0 - i0 + 1, t_n)) return 0;
  // The rows kept of each segment, in whole chunks, fewer than the shortest
  // segment has (past the rows in flight at its end).
  int shortest = c;
  for (int t = 1; t < t_n; ++t) shortest = std::min(shortest, r.a[t + 1] - r.a[t]);
  constexpr int ch = segments::chunk;
  r.kept_rows = std::min((kept_rows_ + ch - 1) / ch * ch,
                         std::max(0, shortest - 4 * dqd_max_in_flight) / ch * ch);
  const std::size_t kept_size = segments::kept_size(k, r.kept_rows);
  if (kept_size * std::size_t(t_n) > kept_room_) {
    // Left uncleared: each thread first touches its own part.
    kept_room_ = kept_size * std::size_t(t_n);
    kept_.reset(new double[kept_room_]);
  }
  for (int t = 0; t < t_n; ++t) {
    r.kept[t] = kept_.get() + kept_size * std::size_t(t);
    r.mended[t] = false;
    r.reach[t] = 0;
  }
  marks_.resize(4 * std::size_t(t_n) * std::size_t(k) + 4 * std::size_t(below) +
                dqd_keep_size(st.n0 - c + 1));
  r.d_in = marks_.data();
  r.d_out = r.d_in + t_n * k;
  r.d_min = r.d_out + t_n * k;
  r.e_min = r.d_min + t_n * k;
  r.tail = nullptr;
  const auto round = [&](int steps, bool record, bool commit, auto pick, bool mend = false) {
    r.steps = steps;
    r.record = record;
    r.mend = mend;
    r.commit = commit;
    r.jobs = 0;
    for (int t = 0; t < t_n; ++t)
      if (pick(t)) r.list[r.jobs++] = t;
    r.claimed.store(0, std::memory_order_relaxed);
    share(r);
  };

  // Every segment, those below the first from a guess and then mended from
  // the pivots leaving the segment above.
  r.pass_id = (r.pass_id + 1) & 0x3fffffff;
  round(k, true, false, [](int) { return true; }, true);
  // A segment stands once the one above stands with the pivots its mending
  // took in; one whose mending failed or took other pivots is taken again
  // from them.
  bool stands[max_team] = {true};
  int rounds = 1;
  for (;;) {
    bool any = false;
    for (int t = 1; t < t_n; ++t) {
      if (stands[t] || !stands[t - 1]) continue;
      stands[t] = !r.seeded[t] && r.mended[t] &&
                  std::memcmp(r.d_in + t * k, r.d_out + (t - 1) * k,
                              sizeof(double) * std::size_t(k)) == 0;
      if (!stands[t]) r.seeded[t] = any = true;
    }
    if (!any) break;
    ++rounds;
    for (int t = 1; t < t_n; ++t)
      if (r.seeded[t] && !stands[t]) place(t, r.a[t]);
    round(k, true, false, [&](int t) { return r.seeded[t] && !stands[t]; });
    for (int t = 1; t < t_n; ++t) stands[t] = stands[t] || r.seeded[t];
  }
  // Twice the rows kept after a run whose pivots met too late; after one
  // whose pivots met in time, an eighth fewer, but no fewer than twice the
  // rows the last step took again in any segment.
  bool missed = false;
  int reach = 0;
  for (int t = 1; t < t_n; ++t) {
    missed = missed || !r.mended[t];
    reach = std::max(reach, r.reach[t]);
  }
  kept_rows_ = missed ? std::min(2 * kept_rows_, kept_rows_max)
                      : std::max({std::min(kept_rows_, 64), 2 * reach,
                                  kept_rows_ - kept_rows_ / 8});
  // A segment whose inputs were odd, or whose minima a restarted pivot may
  // have reset, does not combine: the run is left to one thread.
  // The next runs are then left to the lockstep team too, twice as many
  // each time in a row (values near underflow make many new e of 0).
  const auto odd_run = [&] {
    segment_skip_ = segment_backoff_;
    segment_backoff_ = std::min(2 * segment_backoff_, 1024);
    return 0;
  };
  // So too where the pivots meet late: segments taken again one after
  // another.
  const bool late = rounds > 2;
  double sum = 0.0;
  for (int t = 0; t < t_n; ++t) sum += r.sum[t];
  if (!(sum < 0x1p1015)) return odd_run();
  for (int t = 0; t < t_n; ++t) {
    if (r.odd[t]) return odd_run();
    for (int j = 0; t > 0 && j < k; ++j)
      if (!(r.e_min[t * k + j] > 0.0)) return odd_run();
  }
  if (late) {
    odd_run();
  } else {
    segment_backoff_ = 1;
  }

  // The bottom rows, up to r.per steps in flight, with the decisions in
  // their order; the rows the bottom segment read below it kept first.
  double* const tail = r.e_min + t_n * k;
  std::memcpy(tail, z + 4 * (c - 1), sizeof(double) * 4 * std::size_t(below));
  double* const bottom_keep = tail + 4 * std::size_t(below);
  // A decision that throws ends the run like a no, and is passed on once
  // the segments are copied back.
  struct guarded final : step_gate {
    step_gate& g;
    std::exception_ptr failed;
    explicit guarded(step_gate& g) : g(g) {}
    bool next(const dqds_state& s, int pp_next) override {
      try {
        return g.next(s, pp_next);
      } catch (...) {
        failed = std::current_exception();
        return false;
      }
    }
  } decide{gate};
  // The checks must leave the rows the segments' transforms needed.
  const int check_top = c + k + 4;
  int taken = 0;
  bool alone = false, deflate_first = false;
  for (;;) {
    const int n = std::min(r.per, k - taken);
    dqd::Chain seeds[dqd_max_in_flight];
    for (int s = 0; s < n; ++s) {
      const int j = taken + s;
      dqd::Chain& ch = seeds[s];
      ch = dqd::Chain{r.d_out[(t_n - 1) * k + j], r.d_min[j], r.e_min[j]};
      for (int t = 1; t < t_n; ++t) {
        ch.dmin = dqd::lmin(ch.dmin, r.d_min[t * k + j]);
        ch.emin = dqd::lmin(ch.emin, r.e_min[t * k + j]);
      }
    }
    dqd_steps_end end;
    bool all;
    taken += dqd_steps_in_flight(z, st, ndiv, n, bottom_keep, decide, c, seeds, check_top, end,
                                 all);
    if (end != dqd_steps_end::checks) {
      if (end == dqd_steps_end::gate || taken == k) break;
      const int pp_next = 1 - st.pp;
      if (!decide.next(st, pp_next)) break;
      st.pp = pp_next;
    }
    // The next step's checks, or the rest of those that stopped at the
    // rows of the steps in flight: as far as the segments' rows allow, the
    // next batch starting at that step.
    if (end != dqd_steps_end::checks || !all) all = dlasq3z_deflate(z, st, check_top);
    if (!all || st.n0 < i0) {
      alone = true;
      deflate_first = !all;
      break;
    }
  }
  const std::exception_ptr failed = decide.failed;

  // The segments as the steps taken leave them, copied back.
  if (taken < k) {
    for (int t = 0; t < t_n; ++t) {
      place(t, r.a[t]);
      r.seeded[t] = t > 0;
    }
    r.tail = tail;
    round(taken, false, false, [](int) { return true; });
  }
  round(taken, false, true, [](int) { return true; });
  if (alone) {
    if (deflate_first) dlasq3z_deflate(z, st, i0);
    if (st.n0 >= i0) {
      dqd_sweep(i0, st.n0, z, st.pp, st.dmin, st.dmin1, st.dmin2, st.dn, st.dn1, st.dn2);
      dlasq3z_close(st, ndiv);
    }
    taken += 1;
  }
  if (failed) std::rethrow_exception(failed);
  return taken;
}

std::size_t dqd_team_keep_size(int n, int threads) {
  const std::size_t row = 2 * (std::size_t(n) + 1);  // a step's keep
  const std::size_t t = std::size_t(std::clamp(threads, 1, max_team));
  return std::max(std::min(dqd_max_in_flight * dqd_team_depth * t * row, keep_limit),
                  dqd_keep_size(n));
}

dqd_team::dqd_team(int threads) : size_(std::clamp(threads, 1, max_team)) {}

dqd_team::~dqd_team() {
  if (workers_.empty()) return;
  quit_.store(true, std::memory_order_relaxed);
  gen_.fetch_add(1, std::memory_order_release);
  gen_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void dqd_team::start_workers() {
  started_ = true;
  try {
    for (int k = 1; k < size_; ++k) workers_.emplace_back([this] { work(); });
  } catch (...) {
    // As many as the system would start.
  }
  size_ = 1 + int(workers_.size());
}

void dqd_team::share(job& j) {
  running_.store(size_ - 1, std::memory_order_relaxed);
  job_ = &j;
  gen_.fetch_add(1, std::memory_order_release);
  gen_.notify_all();
  j.take();
  wait_on(running_, [&] { return running_.load(std::memory_order_acquire) == 0; });
}

void dqd_team::work() {
  std::uint32_t seen = 0;
  for (;;) {
    // Runs follow each other closely inside an epoch: spin a little, then
    // sleep until the next.
    wait_on(gen_, [&] { return gen_.load(std::memory_order_acquire) != seen; });
    seen = gen_.load(std::memory_order_acquire);
    if (quit_.load(std::memory_order_relaxed)) return;
    job_->take();
    running_.fetch_sub(1, std::memory_order_release);
    running_.notify_one();
  }
}

int dqd_team::zero_shift_steps(double* z, dqds_state& st, std::int64_t& ndiv, int m,
                               std::int64_t budget, double* keep, step_gate& gate) {
  if (!started_ && size_ > 1) start_workers();
  if (segment_skip_ > 0) {
    --segment_skip_;
  } else if (segments_on_ && size_ > 1 && keep != nullptr) {
    const int k = int(std::min<std::int64_t>(std::min(reach_, segment_steps_max),
                                             std::max<std::int64_t>(budget, 1)));
    if (k >= segment_steps_min_) {
      // The first step's checks, as dlasq3z makes them (made again below
      // when the segments do not take the run: they then change nothing).
      dlasq3z_deflate(z, st, st.i0);
      if (st.n0 < st.i0) return 1;
      if (st.pp == 2) st.pp = 0;
      const int taken = segment_steps(z, st, ndiv, m, k, keep, gate);
      if (taken > 0) {
        last_shared_ = true;
        reach_ = taken < k ? 2 * taken : std::min(segment_steps_max, 2 * k);
        return taken;
      }
    }
  }
  const int per = std::clamp(m, 1, dqd_max_in_flight);
  const int full = int(std::min<std::size_t>(
      std::size_t(per) * dqd_team_depth * size_,
      keep_limit / (2 * (std::size_t(st.n0 - st.i0) + 2))));
  const int m_steps = int(std::min<std::int64_t>(std::min(reach_, full),
                                                 std::max<std::int64_t>(budget, 1)));
  const int groups = std::min(size_, (m_steps + per - 1) / per);
  last_shared_ = groups > 1 && keep != nullptr;
  if (!last_shared_) {
    reach_ = std::min(full, 2 * std::max(reach_, 1));
    return dqd_zero_shift_steps(z, st, ndiv, m, budget, keep, gate);
  }

  // The first step's checks, as dlasq3z makes them.
  const int i0 = st.i0;
  dlasq3z_deflate(z, st, i0);
  if (st.n0 < i0) return 1;
  if (st.pp == 2) st.pp = 0;

  run r;
  r.z = z;
  r.st = &st;
  r.ndiv = &ndiv;
  r.gate = &gate;
  r.keep = keep;
  r.stride = 2 * std::ptrdiff_t(st.n0 - i0 + 2);
  r.i0 = i0;
  r.p0 = st.pp;
  r.m_steps = m_steps;
  r.groups = groups;
  r.per = per;
  r.last_lead = st.n0 - tail_rows - 1;
  // Groups as even as the steps allow, the longer first.
  for (int g = 0, s = 0; g <= groups; ++g) {
    r.first[g] = s;
    s += m_steps / groups + (g < m_steps % groups ? 1 : 0);
  }
  r.active.store(groups, std::memory_order_relaxed);

  share(r);
  if (r.failed) std::rethrow_exception(r.failed);
  // Runs that end early waste the steps behind: the next run reaches twice
  // as far as this one went, and reaches further again while runs go on.
  reach_ = r.taken < m_steps ? 2 * r.taken : std::min(full, 2 * m_steps);
  return r.taken;
}
