// Zero-shift steps across threads give what the steps in flight on one
// thread give, bit for bit: each run (array, step state, divisions, the
// decisions asked in between), and the whole automatic core.
#include "dqd_pipeline_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automatic.h"
#include "core_prologue.h"
#include "dlasq3z.h"
#include "qd_array.h"
#include "lapack.h"
#include "solver_runs.h"

namespace {

// The iteration's state between runs, with what the gate was asked.
struct Steps {
  std::vector<double> z;
  dqds_state st;
  std::int64_t ndiv = 0, iter = 0;
  std::vector<double> asked;  // n0, pp_next, dmin and dn at every step let follow
  bool operator==(const Steps& o) const {
    return st == o.st && ndiv == o.ndiv && iter == o.iter && asked.size() == o.asked.size() &&
           std::memcmp(z.data(), o.z.data(), z.size() * sizeof(double)) == 0 &&
           (asked.empty() ||
            std::memcmp(asked.data(), o.asked.data(), asked.size() * sizeof(double)) == 0);
  }
};

std::string differences(const Steps& a, const Steps& b) {
  std::string d;
  for (std::size_t k = 0; k < a.z.size(); ++k)
    if (std::memcmp(&a.z[k], &b.z[k], sizeof(double)) != 0) {
      d += ": first difference at z(" + std::to_string(k + 1) + ")";
      break;
    }
  if (!(a.st == b.st)) d += ": step state (n0 " + std::to_string(a.st.n0) + " vs " +
                           std::to_string(b.st.n0) + ", pp " + std::to_string(a.st.pp) + " vs " +
                           std::to_string(b.st.pp) + ")";
  if (a.ndiv != b.ndiv || a.iter != b.iter) d += ": counts";
  if (a.asked != b.asked) d += ": the decisions asked";
  return d;
}

// The decisions between steps: the split test, and a stand-in for the
// schedule that ends runs at steps spread over the run.
struct Gate final : step_gate {
  Steps& s;
  explicit Gate(Steps& s) : s(s) {}
  bool next(const dqds_state& st, int pp_next) override {
    if (pp_next == 0 && qd_split_due(s.z.data(), st.i0, st.n0, st.sigma, st.qmax)) return false;
    if ((s.iter * 7919) % 37 == 0) return false;
    s.asked.insert(s.asked.end(), {double(st.n0), double(pp_next), st.dmin, st.dn});
    s.iter += 1;
    return true;
  }
};

// The squared bidiagonal of a as the iteration starts from it.
Steps start(const Matrix& a) {
  const int n = int(a.q.size());
  Steps s;
  s.z.assign(4 * std::size_t(n) + 64, 0.0);
  for (int k = 0; k < n; ++k) {
    s.z[2 * k] = a.q[k] * a.q[k];
    s.z[2 * k + 1] = k + 1 < n ? a.e[k] * a.e[k] : 0.0;
  }
  int info = 0;
  double trace = 0.0, ends[2];
  EXPECT_TRUE(core_prologue(n, s.z.data(), info, trace));
  qd_begin(s.z.data(), n, ends);
  s.st.n0 = n;
  EXPECT_TRUE(s.st.begin_block(s.z.data(), n));
  s.iter = 10;
  return s;
}

// Random q and e spread over `decades`, with a few couplings near
// convergence, so that splits and deflations come at varied steps.
Matrix graded(int n, double decades, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Matrix m{"graded " + std::to_string(n) + " seed " + std::to_string(seed),
           std::vector<double>(n), std::vector<double>(n)};
  for (int k = 0; k < n; ++k) {
    m.q[k] = std::pow(10.0, decades * (u(gen) - 0.5));
    m.e[k] = gen() % 211 == 0 ? 1e-4 * u(gen) : std::pow(10.0, decades * (u(gen) - 0.5));
  }
  return m;
}

// Runs of zero-shift steps across `threads`, with shifted steps and splits
// in between, against the same steps taken one at a time with the same
// decisions between them: equal after every run.
// segment: the fewest rows of a segment, the rows a segment starts above
// its own and the rows of it first kept for its mending; rows 0: runs in
// lockstep only. Runs of 8 steps and more go by segments.
struct Shape {
  int rows = 0, overlap = 0, kept = 512;
};
std::int64_t expect_same_runs(const Steps& from, const std::string& name, int threads,
                              std::int64_t budget, Shape segment = {}) {
  Steps one = from, many = from;
  std::vector<double> keep(dqd_team_keep_size(one.st.n0, threads));
  dqd_team team(threads);
  team.allow_segments(segment.rows > 0);
  team.segment_shape(segment.rows, 8, segment.overlap, segment.kept);
  dqds_counts c1, cm;
  std::int64_t early = 0;
  for (int call = 0; call < 40 && one.st.n0 - one.st.i0 > 30; ++call) {
    const std::string what = name + ", threads " + std::to_string(threads) + ", budget " +
                             std::to_string(budget) + ", run " + std::to_string(call);
    if (call % 5 == 4) {
      dqds_shifted_step(one.z.data(), one.st, c1);
      dqds_shifted_step(many.z.data(), many.st, cm);
    } else {
      Gate g1{one}, gm{many};
      const int taken = team.zero_shift_steps(many.z.data(), many.st, many.ndiv,
                                              dqd_max_in_flight, budget, keep.data(), gm);
      if (taken < std::min<std::int64_t>(budget, dqd_max_in_flight * team.size())) ++early;
      for (int s = 0; s < taken; ++s) {
        if (s > 0) {
          const bool follows = g1.next(one.st, 1 - one.st.pp);
          EXPECT_TRUE(follows) << what << ", step " << s;
          if (!follows) return early;
          one.st.pp = 1 - one.st.pp;
        }
        dlasq3z(one.z.data(), one.st, one.ndiv);
      }
    }
    EXPECT_TRUE(many == one) << what << differences(many, one);
    if (!(many == one)) return early;
    for (Steps* s : {&one, &many}) {
      s->iter += 1;
      s->st.pp = 1 - s->st.pp;
      if (s->st.pp == 0 && qd_split_due(s->z.data(), s->st.i0, s->st.n0, s->st.sigma,
                                        s->st.qmax))
        qd_split(s->z.data(), s->st.i0, s->st.n0, s->st.sigma, s->st.qmax);
    }
  }
  return early;
}

// A block whose last `depth` rows are converging: their couplings fall
// below the deflation threshold in transform delay + 1 or so, so that the
// checks before the next step deflate row after row, into rows that the
// steps behind have already transformed.
Steps converging_bottom(int n, int depth, int delay) {
  const double tol2 = std::pow(100.0 * dlamch("Precision"), 2);
  Steps s;
  s.z.assign(4 * n + 4, 0.0);
  for (int k = 1; k <= n; ++k) {
    const int below = k - (n - depth);
    s.z[4 * k - 4] = below > 0 ? std::pow(10.0, -below) : 2.0 + 0.01 * (k % 17);
    s.z[4 * k - 2] = k == n ? 0.0 : below >= 0 ? 3.0 * tol2 * std::pow(10.0, delay) : 0.5;
    s.z[4 * k - 1] = 1.0;
  }
  s.st.n0 = n;
  s.st.sigma = 1.0;
  s.st.qmax = 10.0;
  s.iter = 10;
  return s;
}

// A saw of q falling over every 24 rows, with small couplings (the pivots
// follow q and forget a start within some ten rows), between rows of
// larger q and e at either end: the smallest pivot of a step lies at a
// tooth's end, at the tooth the noise chooses, and in some runs among a
// segment's first rows, which its mending takes again.
Steps saw(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Steps s;
  s.z.assign(4 * n + 4, 0.0);
  for (int k = 1; k <= n; ++k) {
    const bool teeth = k > n / 10 && k < 3 * n / 4;
    s.z[4 * k - 4] = (teeth ? 1.0 + 0.02 * (23 - k % 24) : 3.0) + 0.01 * u(gen);
    s.z[4 * k - 2] = k == n ? 0.0 : (teeth ? 0.05 : 0.1) + 0.01 * u(gen);
    s.z[4 * k - 1] = 1.0;
  }
  s.st.n0 = n;
  s.st.qmax = 4.0;
  s.iter = 10;
  return s;
}

TEST(DqdTeam, RunsEqualTheStepsOnOneThread) {
  // Budgets below, at and above a team's steps in flight; blocks shorter and
  // longer than the band a group keeps behind the one before; runs ended by
  // splits, by the decisions between steps, by deflations and by the budget.
  std::vector<std::pair<std::string, Steps>> from;
  for (const Matrix& a : {graded(700, 2.0, 3), graded(1500, 6.0, 4), family(-3, 1200),
                          family(3, 900)})
    from.emplace_back(a.name, start(a));
  for (const auto& [depth, delay] :
       {std::pair{3, 0}, {20, 0}, {20, 2}, {20, 3}, {20, 4}, {30, 13}})
    from.emplace_back("converging " + std::to_string(depth) + " after " + std::to_string(delay),
                      converging_bottom(900, depth, delay));
  for (const auto& [name, s] : from) {
    std::int64_t early = 0;
    for (int threads : {2, 3, 4, 8})
      for (std::int64_t budget : {7, 99}) early += expect_same_runs(s, name, threads, budget);
    EXPECT_GT(early, 0) << name << ": no run ended early";
  }
}

TEST(DqdTeam, RunsBySegmentsEqualTheStepsOnOneThread) {
  // Segments of 100 rows and more, their first starts 0 to 300 rows above
  // them, their first 64 rows kept for the mending (more in the saw's longer
  // segments): pivots that meet above the segment, inside the rows kept,
  // past them and not at all (graded rows, whose pivots take long to forget
  // a start), runs ended early by the decisions and by deflations that
  // reach the rows the segments needed, and deflations that do not but
  // reach past the bottom's steps in flight.
  std::vector<std::pair<std::string, Steps>> from;
  for (const Matrix& a : {graded(1500, 6.0, 4), family(-3, 1200), family(3, 900)})
    from.emplace_back(a.name, start(a));
  // Deflations past the steps in flight at the bottom: of 300 rows, which
  // reach the rows the segments needed, and of 20 and 40, which do not.
  for (const auto& [depth, delay] :
       {std::pair{300, 1}, {300, 3}, {300, 5}, {300, 7}, {20, 2}, {40, 1}})
    from.emplace_back("converging " + std::to_string(depth) + " after " + std::to_string(delay),
                      converging_bottom(1500, depth, delay));
  // A zero coupling inside a segment: its new e is 0 for every step, the
  // minima then do not combine and the run is left to one thread.
  Steps cut = start(graded(1500, 2.0, 5));
  cut.z[4 * 800 - 2] = cut.z[4 * 800 - 1] = 0.0;
  from.emplace_back("a zero coupling", cut);
  for (const auto& [name, s] : from)
    for (int threads : {2, 3, 8})
      for (int overlap : {0, 4, 300})
        expect_same_runs(s, name + ", overlap " + std::to_string(overlap), threads, 99,
                         {100, overlap});
  // Mended rows that hold a step's smallest pivot or new e, where segments
  // start at their own first row.
  const Steps teeth = saw(1500, 6);
  for (int threads : {2, 3, 8}) expect_same_runs(teeth, "saw", threads, 99, {100, 0, 512});
}

// Lets every step follow, counting as Gate does, and throws at its call
// number `at` (0: after the first step). With a pause, each call up to that
// one takes longer than the team's waits spin, so that the other threads
// are asleep when it decides or throws.
struct Throwing final : step_gate {
  Steps& s;
  int at, calls = 0;
  std::chrono::microseconds pause{0};
  Throwing(Steps& s, int at, std::chrono::microseconds pause = {}) : s(s), at(at), pause(pause) {}
  bool next(const dqds_state& st, int pp_next) override {
    if (calls <= at) std::this_thread::sleep_for(pause);
    if (calls++ == at) throw std::runtime_error("decision failed");
    s.asked.insert(s.asked.end(), {double(st.n0), double(pp_next), st.dmin, st.dn});
    s.iter += 1;
    return true;
  }
};

TEST(DqdTeam, ADecisionThatThrowsLeavesTheStepsUpToItAndStopsTheThreads) {
  // The decision after step `at` throws on some thread of the team: the
  // caller gets the exception, with the array and state as the steps one at
  // a time leave them up to that step. By segments too (segments of 100
  // rows and more), the decision inside a batch of steps at the bottom and
  // between two.
  const Steps from = start(family(-3, 1200));
  for (const bool segments : {false, true})
    for (int threads : {2, 8})
      for (int at : {0, 3, 5, 30}) {
        Steps one = from, many = from;
        std::vector<double> keep(dqd_team_keep_size(many.st.n0, threads));
        dqd_team team(threads);
        if (segments) team.segment_shape(100, 8, 0);
        Throwing gm{many, at, std::chrono::microseconds(at == 5 ? 2000 : 0)};
        EXPECT_THROW(team.zero_shift_steps(many.z.data(), many.st, many.ndiv, dqd_max_in_flight,
                                           99, keep.data(), gm),
                     std::runtime_error);
        Throwing g1{one, -1};
        for (int s = 0; s <= at; ++s) {
          if (s > 0) {
            g1.next(one.st, 1 - one.st.pp);
            one.st.pp = 1 - one.st.pp;
          }
          dlasq3z(one.z.data(), one.st, one.ndiv);
        }
        EXPECT_TRUE(many == one) << (segments ? "by segments, " : "") << "threads " << threads
                                 << ", at " << at << differences(many, one);
      }
}

struct CoreRun {
  std::vector<double> z;
  int info = -99;
  dqds_counts stats;
  std::vector<aedqds::history_point> history;
};

CoreRun run_core(const Matrix& a, int threads, const std::atomic<bool>* stop = nullptr) {
  const int n = int(a.q.size());
  CoreRun r;
  r.z.assign(4 * std::size_t(n) + 4 * std::size_t(int(std::sqrt(double(n))) + 12), 0.0);
  for (int k = 0; k < n; ++k) {
    r.z[2 * k] = a.q[k] * a.q[k];
    r.z[2 * k + 1] = k + 1 < n ? a.e[k] * a.e[k] : 0.0;
  }
  double adf_time = 0.0;
  automatic_core(n, r.z.data(), r.info, adf_time, &r.stats, &r.history, dqd_max_in_flight,
                 stop, threads);
  return r;
}

TEST(DqdTeamCore, AutomaticCoreGivesTheSameOnEveryThreadCount) {
  const Matrix ms[] = {family(-3, dqd_team_rows + 500), graded(dqd_team_rows + 300, 1.0, 9)};
  for (const Matrix& a : ms) {
    const CoreRun one = run_core(a, 1);
    ASSERT_EQ(one.info, 0) << a.name;
    for (int threads : {2, 3, 8}) {
      const CoreRun many = run_core(a, threads);
      const std::string what = a.name + ", threads " + std::to_string(threads);
      EXPECT_EQ(many.info, one.info) << what;
      EXPECT_EQ(many.stats.iter, one.stats.iter) << what;
      EXPECT_EQ(many.stats.ndiv, one.stats.ndiv) << what;
      EXPECT_EQ(many.stats.zero_steps, one.stats.zero_steps) << what;
      EXPECT_EQ(many.stats.ndef, one.stats.ndef) << what;
      EXPECT_EQ(many.stats.nele, one.stats.nele) << what;
      // The array, values and slots; the window scratch beyond it is the
      // threads' own where blocks run side by side.
      EXPECT_TRUE(std::memcmp(many.z.data(), one.z.data(), 4 * a.q.size() * sizeof(double)) == 0)
          << what;
      ASSERT_EQ(many.history.size(), one.history.size()) << what;
      for (std::size_t k = 0; k < one.history.size(); ++k)
        ASSERT_TRUE(many.history[k].steps == one.history[k].steps &&
                    many.history[k].active_order == one.history[k].active_order)
            << what << ", history point " << k;
    }
  }
}

TEST(DqdTeamCore, StopFlagSetDuringAnEpochEndsTheCall) {
  // Toeplitz rows converge slowly: the call is in its zero-shift epochs
  // when the flag is set, and returns with every thread joined.
  const int n = 3 * dqd_team_rows;
  Matrix a{"toeplitz", std::vector<double>(n, 2.0), std::vector<double>(n, 1.0)};
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
  });
  const CoreRun r = run_core(a, 4, &stop);
  setter.join();
  EXPECT_EQ(r.info, dqds_stopped);
}

}  // namespace
