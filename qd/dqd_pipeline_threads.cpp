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
#include <exception>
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
// Most threads in one team.
constexpr int max_team = 64;
// Most doubles the steps in flight keep (256 MiB): on the largest blocks
// fewer steps are in flight.
constexpr std::size_t keep_limit = std::size_t(32) << 20;

// Waits for another thread of the run, which is working: a brief spin, then
// yielding the processor.
template <class Ready>
void wait_until(Ready ready) {
  for (int i = 0; !ready(); ++i) {
    if (i < 512) {
      cpu_relax();
    } else {
      std::this_thread::yield();
    }
  }
}

struct Transform {
  dqd::Chain c;
  int next;  // next row to transform
  bool started;
  double* keep;  // its input as it read it: q of row i0+j at [2j], e at [2j+1]
};

// What a transform reads at row r = &z(4k-3) (e_k, q_(k+1)), kept at k's place.
template <int P>
inline void keep_row(const double* r, double* k) {
  k[1] = r[2 + P];
  k[2] = r[4 + P];
}

// Transforms 0..K-1 of a group (the first from parity P) in lockstep from
// pass t to pass t_end: at pass t the first does row i0 + t, transform j
// row i0 + t - 2j, joining at pass 2j.
template <int K, int P>
void advance(double* z, int i0, Transform* f, int& t, int t_end, double safmin) {
  double* const top = z + 4 * (i0 - 1);
  for (; t < t_end && t <= 2 * (K - 1); ++t) {
    [&]<int... S>(std::integer_sequence<int, S...>) {
      (
          [&] {
            if (t < 2 * S) return;
            double* const r = top + 4 * (t - 2 * S);
            if (t == 2 * S) {
              f[S].c = dqd::start<(P + S) % 2>(top);
              f[S].keep[0] = top[(P + S) % 2];
            }
            keep_row<(P + S) % 2>(r, f[S].keep + 2 * (t - 2 * S));
            dqd::row<(P + S) % 2>(r, f[S].c, safmin);
          }(),
          ...);
    }(std::make_integer_sequence<int, K>());
  }
  if (t < t_end) {
    dqd::Chain c[K];
    double* kp[K];
    for (int s = 0; s < K; ++s) {
      c[s] = f[s].c;
      kp[s] = f[s].keep + 2 * (t - 2 * s);
    }
    double* r = top + 4 * t;
    for (; t < t_end; ++t, r += 4) {
      [&]<int... S>(std::integer_sequence<int, S...>) {
        (
            [&] {
              keep_row<(P + S) % 2>(r - 8 * S, kp[S]);
              dqd::row<(P + S) % 2>(r - 8 * S, c[S], safmin);
              kp[S] += 2;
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

void advance_any(int k, int p, double* z, int i0, Transform* f, int& t, int t_end,
                 double safmin) {
  switch (2 * k + p) {
    case 2: advance<1, 0>(z, i0, f, t, t_end, safmin); break;
    case 3: advance<1, 1>(z, i0, f, t, t_end, safmin); break;
    case 4: advance<2, 0>(z, i0, f, t, t_end, safmin); break;
    case 5: advance<2, 1>(z, i0, f, t, t_end, safmin); break;
    case 6: advance<3, 0>(z, i0, f, t, t_end, safmin); break;
    case 7: advance<3, 1>(z, i0, f, t, t_end, safmin); break;
    case 8: advance<4, 0>(z, i0, f, t, t_end, safmin); break;
    default: advance<4, 1>(z, i0, f, t, t_end, safmin); break;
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
struct dqd_team::run {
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
  std::atomic<int> decided{0};
  std::atomic<bool> abort{false};
  std::atomic<int> claimed{0};  // groups taken by a thread
  std::atomic<int> active{0};   // groups not yet done
  // Rows below which the last transform of a group has read, kept and
  // written; negative once that transform is done (then minus the row at
  // which the group behind it stops).
  struct alignas(64) progress_slot {
    std::atomic<int> next{0};
  };
  progress_slot progress[max_team];

  // Takes the groups no thread has taken yet, one after another, so that
  // the threads awake first do the work of those that wake late.
  void take_groups() {
    for (int g; (g = claimed.fetch_add(1, std::memory_order_relaxed)) < groups;) group(g);
  }
  void group(int g);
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
  abort.store(true, std::memory_order_relaxed);
  for (int j = 0; j < k; ++j) pos[first[g] + j] = f[j].started ? f[j].next : i0;
  // The groups no thread has taken: not begun.
  for (int h; (h = claimed.fetch_add(1, std::memory_order_relaxed)) < groups;) {
    for (int s = first[h]; s < first[h + 1]; ++s) pos[s] = i0;
    active.fetch_sub(1, std::memory_order_release);
  }
  wait_until([&] { return active.load(std::memory_order_acquire) == 1; });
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
  const auto stop = [&] {
    for (int j = 0; j < k; ++j) pos[s0 + j] = f[j].started ? f[j].next : i0;
  };
  const auto leave = [&] { active.fetch_sub(1, std::memory_order_release); };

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
    if (g > 0) {
      const int v = progress[g - 1].next.load(std::memory_order_acquire);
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
      progress[g].next.store(tail_next(batches - 1), std::memory_order_release);
      continue;
    }
    // Nothing could move: done once the group before is, else wait for it.
    if (ahead_done || bound >= t_max) break;
    if (++spins < 512) {
      cpu_relax();
    } else {
      std::this_thread::yield();
    }
  }

  // The bottoms, one step after another.
  for (int j = 0; j < k; ++j) {
    const int s = s0 + j;
    wait_until([&] {
      return decided.load(std::memory_order_acquire) == s ||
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
      progress[g].next.store(-std::max(st_.n0 - tail_rows + 1, 1), std::memory_order_release);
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
    decided.store(s + 1, std::memory_order_release);
  }
  leave();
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

void dqd_team::work() {
  std::uint32_t seen = 0;
  for (;;) {
    // Runs follow each other closely inside an epoch: spin a little, then
    // sleep until the next.
    for (int i = 0; gen_.load(std::memory_order_acquire) == seen; ++i) {
      if (i < 4096) {
        cpu_relax();
      } else if (i < 4096 + 64) {
        std::this_thread::yield();
      } else {
        gen_.wait(seen, std::memory_order_acquire);
      }
    }
    seen = gen_.load(std::memory_order_acquire);
    if (quit_.load(std::memory_order_relaxed)) return;
    run_->take_groups();
    running_.fetch_sub(1, std::memory_order_release);
  }
}

int dqd_team::zero_shift_steps(double* z, dqds_state& st, std::int64_t& ndiv, int m,
                               std::int64_t budget, double* keep, step_gate& gate) {
  if (!started_ && size_ > 1) start_workers();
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

  running_.store(size_ - 1, std::memory_order_relaxed);
  run_ = &r;
  gen_.fetch_add(1, std::memory_order_release);
  gen_.notify_all();
  r.take_groups();
  wait_until([&] { return running_.load(std::memory_order_acquire) == 0; });
  if (r.failed) std::rethrow_exception(r.failed);
  // Runs that end early waste the steps behind: the next run reaches twice
  // as far as this one went, and reaches further again while runs go on.
  reach_ = r.taken < m_steps ? 2 * r.taken : std::min(full, 2 * m_steps);
  return r.taken;
}
