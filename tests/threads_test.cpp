// One matrix on many threads: the blocks of a split matrix solved side by
// side give one thread's values, statistics and history bit for bit, run
// after run, whatever the number of threads; failures are reported as one
// thread reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "aedqds/aedqds_c.h"
#include "aedqds/history.hpp"
#include "block_pool.h"
#include "matrix_classes.h"
#include "parallel_gather.h"
#include "qd_array.h"
#include "qd_constants.h"
#include "team_choice.h"

namespace {

using Vec = std::vector<double>;

struct Bidiagonal {
  std::string name;
  Vec d, e;
};

Bidiagonal named(const char* name, int n) {
  Bidiagonal b{std::string(name) + " " + std::to_string(n), Vec(n), Vec(n)};
  EXPECT_TRUE(fill_matrix_class(name, n, default_class_seed, b.d.data(), b.e.data()));
  b.e.pop_back();
  return b;
}

// One large block (a ramp of 1500 rows) above many of 5 rows.
Bidiagonal large_and_small() {
  Bidiagonal b{"one large, many small", {}, {}};
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (int i = 0; i < 1500; ++i) {
    b.d.push_back(1500.0 - i);
    b.e.push_back(1.0);
  }
  for (int i = 0; i < 3000; ++i) {
    b.d.push_back(u(g));
    b.e.push_back(i % 5 == 0 ? 0.0 : u(g));
  }
  b.e.pop_back();
  return b;
}

std::vector<Bidiagonal> split_matrices() {
  return {named("blocks500", 6000), named("loguniform", 20000), large_and_small(),
          named("weak", 8000)};
}

struct Solved {
  Vec values;
  aedqds::statistics st;
  std::vector<aedqds::history_point> history;
};

Solved solve(const Bidiagonal& b, int threads) {
  Solved r{b.d, {}, {}};
  aedqds::workspace w;
  aedqds::options o;
  o.threads = threads;
  aedqds::singular_values(r.values, b.e, w, o, &r.st, &r.history);
  return r;
}

void expect_same(const Solved& a, const Solved& b, const std::string& what) {
  ASSERT_EQ(a.values.size(), b.values.size()) << what;
  EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)), 0)
      << what << ": values differ";
  EXPECT_EQ(a.st.iterations, b.st.iterations) << what;
  EXPECT_EQ(a.st.divisions, b.st.divisions) << what;
  EXPECT_EQ(a.st.deflated, b.st.deflated) << what;
  EXPECT_EQ(a.st.windows, b.st.windows) << what;
  EXPECT_EQ(a.st.rotations, b.st.rotations) << what;
  ASSERT_EQ(a.history.size(), b.history.size()) << what;
  for (std::size_t i = 0; i < a.history.size(); ++i) {
    const aedqds::history_point &p = a.history[i], &q = b.history[i];
    ASSERT_TRUE(p.steps == q.steps && p.active_order == q.active_order &&
                p.deflated == q.deflated && p.window == q.window)
        << what << ": history point " << i;
  }
}

// The ranges the pool hands out for the matrix after the core's set-up.
std::vector<block_range> ranges_of(const Bidiagonal& b) {
  const int n = int(b.d.size());
  Vec z(4 * std::size_t(n));
  for (int i = 0; i < n; ++i) {
    z[2 * i] = b.d[i] * b.d[i];
    z[2 * i + 1] = i + 1 < n ? b.e[i] * b.e[i] : 0.0;
  }
  double ends[2];
  qd_begin(z.data(), n, ends);
  return block_ranges(z.data(), 1, n);
}

TEST(Threads, SplitMatricesGiveOneThreadsResultsBitForBit) {
  for (const Bidiagonal& b : split_matrices()) {
    // The matrix splits into enough work for the threads to start.
    EXPECT_GE(block_pool_workers(ranges_of(b), 8), 3) << b.name;
    const Solved one = solve(b, 1);
    for (int t : {2, 3, 8}) expect_same(one, solve(b, t), b.name + ", threads " + std::to_string(t));
    expect_same(one, solve(b, 8), b.name + ", threads 8 again");
    expect_same(one, solve(b, 0), b.name + ", threads 0");
  }
}

TEST(Threads, RangesCoverTheRowsInBlocksFromTheBottomUp) {
  for (const Bidiagonal& b : split_matrices()) {
    const std::vector<block_range> ranges = ranges_of(b);
    const int n = int(b.d.size());
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().bottom, n) << b.name;
    EXPECT_EQ(ranges.back().top, 1) << b.name;
    for (std::size_t i = 1; i < ranges.size(); ++i)
      ASSERT_EQ(ranges[i].bottom, ranges[i - 1].top - 1) << b.name;
    // Tiny blocks are grouped: far fewer ranges than blocks.
    EXPECT_LE(ranges.size(), 700u) << b.name;
  }
  // Blocks of 500 rows are ranges of their own.
  EXPECT_EQ(ranges_of(named("blocks500", 6000)).size(), 12u);
}

TEST(Threads, AMatrixThatDoesNotSplitAtOnceGivesTheSameResults) {
  Bidiagonal b = named("uniform", 3000);
  EXPECT_EQ(ranges_of(b).size(), 1u);
  expect_same(solve(b, 1), solve(b, 8), b.name);
}

// A large bottom block that sheds ranges as it converges: the front end's
// passes take threads, its shifted transforms and split scans the team
// while alone and the pool's idle threads later; and a large diagonal
// matrix, which the front end's passes alone solve.
TEST(Threads, ParallelLargeBlockOnThePoolGivesTheSameResults) {
  Bidiagonal diagonal = named("loguniform", 70001);
  diagonal.name = "diagonal";
  std::fill(diagonal.e.begin(), diagonal.e.end(), 0.0);
  for (const Bidiagonal& b : {named("loguniform", 200000), diagonal}) {
    const Solved one = solve(b, 1);
    for (int t : {3, 8}) expect_same(one, solve(b, t), b.name + ", threads " + std::to_string(t));
  }
}

TEST(Threads, BadCountsAreRefusedAndOtherMethodsIgnoreTheCount) {
  const Bidiagonal b = named("blocks500", 2000);
  aedqds::options o;
  o.threads = -1;
  try {
    aedqds::singular_values(b.d, b.e, o);
    FAIL() << "no error";
  } catch (const std::invalid_argument& x) {
    EXPECT_NE(std::string(x.what()).find("options.threads is -1"), std::string::npos) << x.what();
  }
  o.threads = 4;
  for (aedqds::method m : {aedqds::method::aggdef2_dqd, aedqds::method::dlasq1}) {
    o.method = m;
    aedqds::options one = o;
    one.threads = 1;
    EXPECT_EQ(aedqds::singular_values(b.d, b.e, o).values,
              aedqds::singular_values(b.d, b.e, one).values);
  }
}

TEST(Threads, AStopFlagEndsEveryThreadAndChangesNothing) {
  const Bidiagonal b = named("loguniform", 20000);
  std::atomic<bool> stop{true};
  aedqds::options o;
  o.threads = 4;
  o.stop = &stop;
  Vec d = b.d;
  aedqds::workspace w;
  EXPECT_THROW(aedqds::singular_values(d, b.e, w, o), aedqds::stopped);
  EXPECT_EQ(d, b.d);
}

TEST(Threads, CCallersOptionsWithoutTheFieldMeanOneThread) {
  const Bidiagonal b = named("blocks500", 2000);
  const int n = int(b.d.size());
  aedqds_options o = AEDQDS_OPTIONS_INIT;
  EXPECT_EQ(o.threads, 1);
  o.threads = -3;
  Vec d = b.d;
  EXPECT_EQ(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, n, d.data(), b.e.data(), &o, nullptr), -5);
  // An older header's struct ends before the field: what lies there is not read.
  o.size = offsetof(aedqds_options, threads);
  EXPECT_EQ(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, n, d.data(), b.e.data(), &o, nullptr), 0);
  EXPECT_EQ(d, aedqds::singular_values(b.d, b.e).values);
  o = AEDQDS_OPTIONS_INIT;
  o.threads = 3;
  Vec d3 = b.d;
  EXPECT_EQ(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, n, d3.data(), b.e.data(), &o, nullptr), 0);
  EXPECT_EQ(d3, d);
}

// The values gathered on threads are qd_gather's bit for bit: +0 before -0,
// repeated values, infinities, subnormals, a NaN (left to qd_gather).
TEST(Threads, ParallelGatherGivesTheSerialBits) {
  std::mt19937_64 g(11);
  const Vec special = {0.0, -0.0, HUGE_VAL, 4.9e-324, 1.0, 1.0, -2.0, 2.2e-308};
  for (int n : {1000, 40000, 100003}) {
    for (bool nan : {false, true}) {
      Vec z(4 * std::size_t(n) + 8, 7.0);
      for (int k = 0; k < n; ++k) {
        const std::uint64_t r = g();
        z[4 * std::size_t(k)] = r % 3 == 0 ? special[r / 3 % special.size()]
                                           : std::ldexp(double(r >> 11), -int(r % 60));
      }
      if (nan) z[4 * std::size_t(n / 2)] = std::nan("");
      Vec serial = z;
      qd_gather(serial.data(), n);
      for (int t : {2, 3, 8}) {
        Vec par = z;
        qd_gather_parallel(par.data(), n, t);
        EXPECT_EQ(std::memcmp(par.data(), serial.data(), std::size_t(n) * sizeof(double)), 0)
            << "n " << n << ", threads " << t << (nan ? ", a NaN" : "");
      }
    }
  }
}

// The set-up's transforms on threads are those on one thread bit for bit:
// one long block, blocks at and across the segments' edges, couplings that
// are all zero (more marks than a segment notes), pivots that never meet,
// NaN and infinite entries.
TEST(Threads, ParallelSetUpGivesTheSerialBits) {
  std::vector<Bidiagonal> table = {named("loguniform", 70000), named("blocks500", 70000),
                                   named("uniform", 70000)};
  Bidiagonal zeros = named("uniform", 70000);
  zeros.name = "every coupling zero";
  std::fill(zeros.e.begin(), zeros.e.end(), 0.0);
  table.push_back(zeros);
  Bidiagonal edges = named("loguniform", 70000);
  edges.name = "splits at the segment edges";
  for (int k = 1; k < 8; ++k) edges.e[std::size_t(70000 * k / 8 - 1)] = 0.0;
  table.push_back(edges);
  // A coupling of 1e12 makes the next pivot about 1e-12 of q, against
  // which the next coupling is not negligible, though it is against q, the
  // pivot a segment starts from: marks the exact pivots do not make.
  Bidiagonal low{"pivots far below a segment's start", Vec(70000, 1.0), Vec(69999)};
  for (std::size_t i = 0; i < low.e.size(); ++i) low.e[i] = i % 2 == 0 ? 1e6 : 0.1 * qd_tol;
  table.push_back(low);
  Bidiagonal odd = named("loguniform", 70000);
  odd.name = "NaN and infinity";
  odd.d[30000] = std::nan("");
  odd.e[50000] = HUGE_VAL;
  table.push_back(odd);
  for (const Bidiagonal& b : table) {
    const int n = int(b.d.size());
    Vec entry(4 * std::size_t(n) + 8, 0.0);
    for (int i = 0; i < n; ++i) {
      entry[2 * std::size_t(i)] = b.d[std::size_t(i)] * b.d[std::size_t(i)];
      entry[2 * std::size_t(i) + 1] = i + 1 < n ? b.e[std::size_t(i)] * b.e[std::size_t(i)] : 0.0;
    }
    Vec one = entry;
    double ends[2];
    const bool reversed = qd_begin(one.data(), n, ends);
    for (int t : {2, 3, 8}) {
      Vec many = entry;
      double ends_many[2];
      EXPECT_EQ(qd_begin(many.data(), n, ends_many, t), reversed) << b.name;
      EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0)
          << b.name << ", threads " << t;
    }
  }
}

int threads_now() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

struct no_record {};
using pool = block_pool<no_record>;

// The pool reports the first failure in the order of a serial run (ranges
// from the bottom of the matrix up) whatever the threads' timing, and begins
// no range after a failed one.
TEST(Threads, PoolReportsTheFirstFailureInSerialOrder) {
  std::vector<block_range> ranges(40);
  for (int i = 0; i < 40; ++i) ranges[std::size_t(i)] = {40 - i, 40 - i, double(i % 7)};
  for (int workers : {1, 3, 8}) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      std::vector<std::atomic<int>> ran(41);
      double seconds = -1.0;
      pool p(ranges);
      // Range i (bottom 40 - i) fails at i = 17 and 23, throws at 31.
      p.run(workers, [&](pool::task& t, int) {
        const int i = 40 - t.range.bottom;
        ran[std::size_t(i)] = 1;
        if (i == 31) throw std::bad_alloc();
        return i == 17 ? 2 : i == 23 ? 1 : 0;
      }, seconds);
      EXPECT_EQ(p.status(), 2);
      EXPECT_GE(seconds, 0.0);
      for (std::size_t i = 0; i <= 17; ++i) EXPECT_EQ(ran[i], 1) << i;
      pool q(ranges);
      q.run(workers, [&](pool::task& t, int) {
        const int i = 40 - t.range.bottom;
        if (i == 5) throw std::bad_alloc();
        return i == 9 ? 3 : 0;
      }, seconds);
      EXPECT_THROW(q.status(), std::bad_alloc);
    }
  }
}

// Threads start only while there are more ranges than threads: none for a
// matrix that never splits, more when a range splits rows off.
TEST(Threads, PoolStartsThreadsOnlyForRangesWaiting) {
  const int before = threads_now();
  double seconds = 0.0;
  pool one({{1, 100, 1.0}});
  int seen = 0;
  one.run(8, [&](pool::task&, int) { seen = threads_now(); return 0; }, seconds);
  EXPECT_EQ(seen, before);
  EXPECT_EQ(seconds, 0.0);

  pool more({{101, 200, 1.0}});
  std::atomic<int> solved{0};
  more.run(8, [&](pool::task& t, int) {
    if (t.range.bottom == 200) {
      EXPECT_TRUE(more.add({{1, 30, 1.0}, {31, 60, 1.0}, {61, 100, 1.0}}));
      seen = threads_now();
    }
    ++solved;
    return 0;
  }, seconds);
  EXPECT_EQ(seen, before + 3);
  EXPECT_EQ(solved, 4);
  EXPECT_EQ(threads_now(), before);  // all joined
  std::vector<int> bottoms;
  for (const pool::task* t : more.in_order()) bottoms.push_back(t->range.bottom);
  EXPECT_EQ(bottoms, (std::vector<int>{200, 100, 60, 30}));
}

// The runs that go to the team, for a team that takes `team` and one thread
// `one` seconds a row and step, the team's pace changing to `later` from run
// `change` on.
std::vector<int> team_runs(double team, double one, int runs, int change = 0,
                           double later = 0.0) {
  team_choice c;
  std::vector<int> out;
  for (int r = 1; r <= runs; ++r) {
    const bool shared = c.share();
    if (shared) out.push_back(r);
    const double pace = shared ? (change > 0 && r >= change ? later : team) : one;
    c.measured(shared, pace * 4000.0, 20, 200);
  }
  return out;
}

// The team is tried once it has a pace of one thread to compare with, then
// every 32 runs, and after four tries that change nothing twice as long
// after each further one, up to 1024; a try that changes the side brings
// the tries back to every 32 runs.
TEST(Threads, TeamChoiceTriesTheOtherSideLessOftenWhileNothingChanges) {
  const std::vector<int> tries = {32, 64, 96, 128, 192, 320, 576, 1088, 2112, 3136};
  std::vector<int> slower = {2};
  slower.insert(slower.end(), tries.begin(), tries.end());
  EXPECT_EQ(team_runs(1.2, 1.0, 3500), slower);

  const std::vector<int> faster = team_runs(0.5, 1.0, 3500);
  std::vector<int> solo;
  for (int r = 1, i = 0; r <= 3500; ++r) {
    if (i < int(faster.size()) && faster[std::size_t(i)] == r) {
      ++i;
    } else {
      solo.push_back(r);
    }
  }
  std::vector<int> one_then_tries = {1};
  one_then_tries.insert(one_then_tries.end(), tries.begin(), tries.end());
  EXPECT_EQ(solo, one_then_tries);

  // Slower until run 300, then 2.4 times as fast: taken from the try of
  // run 320 on, one thread tried every 32 runs again, four times, then less
  // often.
  const std::vector<int> turns = team_runs(1.2, 1.0, 2000, 300, 0.5);
  std::vector<int> before, solo_after;
  for (int r = 193; r <= 2000; ++r) {
    const bool shared = std::find(turns.begin(), turns.end(), r) != turns.end();
    if (r < 320 && shared) before.push_back(r);
    if (r >= 320 && !shared) solo_after.push_back(r);
  }
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(solo_after, (std::vector<int>{352, 384, 416, 448, 512, 640, 896, 1408}));
}

}  // namespace
