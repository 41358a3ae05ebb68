// Concurrent calls of the typed interfaces on different data give the same
// results as serial ones. Built once more under ThreadSanitizer by
// `make test`, which then runs this program alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "aedqds/aedqds_c.h"
#include "matrix_classes.h"
#include "solver_runs.h"

namespace {

using aedqds::method;
using Vec = std::vector<double>;

struct Job {
  Matrix m;
  method mt;
  Vec e() const { return Vec(m.e.begin(), m.e.end() - 1); }
};

std::vector<Job> jobs() {
  std::vector<Job> js;
  const method methods[] = {method::dlasq1, method::aggdef1_dqds, method::aggdef2_dqds,
                            method::aggdef2_dqd, method::automatic};
  int i = 0;
  for (int mtype : {-3, 2, 6, -6}) {
    for (method mt : methods) js.push_back({family(mtype, 300 + 40 * i++ % 200), mt});
  }
  return js;
}

TEST(ApiConcurrency, ThreadsGiveTheSerialResults) {
  const std::vector<Job> js = jobs();
  std::vector<Vec> serial;
  std::vector<aedqds::statistics> serial_stats;
  for (const Job& j : js) {
    const aedqds::result r = aedqds::singular_values(j.m.q, j.e(), {j.mt});
    serial.push_back(r.values);
    serial_stats.push_back(r.stats);
  }

  // Four threads, each through every job in its own order, alternating the
  // C++ forms and the C interface; results are checked on this thread.
  const int nthreads = 4;
  std::vector<std::vector<Vec>> got(nthreads, std::vector<Vec>(js.size()));
  std::vector<std::vector<aedqds::statistics>> stats(nthreads,
                                                     std::vector<aedqds::statistics>(js.size()));
  std::vector<std::vector<int>> status(nthreads, std::vector<int>(js.size(), -99));
  std::vector<std::thread> threads;
  for (int t = 0; t < nthreads; ++t) {
    threads.emplace_back([&, t] {
      aedqds::workspace w;
      for (std::size_t k = 0; k < js.size(); ++k) {
        // A stride prime to the number of jobs, so each thread runs every one.
        const std::size_t i = (k * 7 + std::size_t(t) * 3) % js.size();
        const Job& j = js[i];
        Vec d = j.m.q;
        if ((i + std::size_t(t)) % 3 == 2) {
          aedqds_stats cs{};
          status[t][i] = aedqds_singular_values(aedqds_method(int(j.mt)), int(d.size()),
                                                d.data(), j.e().data(), &cs);
          stats[t][i].iterations = cs.iterations;
          stats[t][i].deflated = cs.deflated;
        } else {
          aedqds::singular_values(d, j.e(), w, {j.mt}, &stats[t][i]);
          status[t][i] = 0;
        }
        got[t][i] = d;
      }
    });
  }
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < nthreads; ++t) {
    for (std::size_t i = 0; i < js.size(); ++i) {
      SCOPED_TRACE(js[i].m.name + " method " + std::to_string(int(js[i].mt)) + " thread " +
                   std::to_string(t));
      EXPECT_EQ(status[t][i], 0);
      EXPECT_EQ(got[t][i], serial[i]);
      EXPECT_EQ(stats[t][i].iterations, serial_stats[i].iterations);
      EXPECT_EQ(stats[t][i].deflated, serial_stats[i].deflated);
    }
  }
}

// A flag set from another thread while the call runs ends it within a few
// steps with aedqds::stopped, the caller's values and statistics as they
// were; a flag that stays clear changes nothing.
TEST(ApiConcurrency, AStopFlagSetFromAnotherThreadEndsTheCall) {
  const Matrix big = family(2, 20000);  // seconds of work for every own method
  const Vec e(big.e.begin(), big.e.end() - 1);
  const Matrix small = family(-3, 700);
  const Vec small_e(small.e.begin(), small.e.end() - 1);
  for (method mt : {method::aggdef1_dqds, method::aggdef2_dqds, method::aggdef2_dqd,
                    method::automatic}) {
    std::atomic<bool> stop{false};
    aedqds::options opt{mt};
    opt.stop = &stop;
    Vec d = big.q;
    aedqds::workspace w;
    aedqds::statistics st;
    st.iterations = -7;
    const auto start = std::chrono::steady_clock::now();
    {
      std::jthread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
      });
      EXPECT_THROW(aedqds::singular_values(d, e, w, opt, &st), aedqds::stopped);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 1.0) << int(mt);
    EXPECT_EQ(d, big.q);
    EXPECT_EQ(st.iterations, -7);

    stop = false;
    const aedqds::result watched = aedqds::singular_values(small.q, small_e, opt);
    const aedqds::result plain = aedqds::singular_values(small.q, small_e, {mt});
    EXPECT_EQ(std::memcmp(watched.values.data(), plain.values.data(),
                          plain.values.size() * sizeof(double)), 0);
    EXPECT_EQ(watched.stats.iterations, plain.stats.iterations);
  }
}

// One call on many threads (options::threads), from two callers at once: the
// blocks of split matrices, those split at once and those that split as
// they converge, solved side by side give one thread's values; a stop flag
// set during such a call ends every thread. Run under ThreadSanitizer.
TEST(ApiConcurrency, OneCallOnManyThreads) {
  std::vector<std::pair<Vec, Vec>> matrices;
  for (auto [name, n] : {std::pair{"blocks300", 3000}, {"loguniform", 6000}, {"weak", 3000}}) {
    Vec d(n), e(n);
    ASSERT_TRUE(fill_matrix_class(name, n, default_class_seed, d.data(), e.data()));
    e.pop_back();
    matrices.emplace_back(d, e);
  }
  std::vector<Vec> one;
  for (const auto& [d, e] : matrices) one.push_back(aedqds::singular_values(d, e).values);
  std::vector<std::vector<Vec>> got(2);
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < 2; ++c) {
      callers.emplace_back([&, c] {
        aedqds::options o;
        o.threads = 3 + c;
        for (const auto& [d, e] : matrices) got[c].push_back(aedqds::singular_values(d, e, o).values);
      });
    }
  }
  for (int c = 0; c < 2; ++c) EXPECT_EQ(got[c], one) << "caller " << c;

  std::atomic<bool> stop{false};
  aedqds::options o;
  o.threads = 4;
  o.stop = &stop;
  const Matrix big = family(2, 20000);
  Vec e(big.e.begin(), big.e.end() - 1);
  // Split into blocks of 2500 rows, a second of work on one thread.
  for (std::size_t i = 2499; i < e.size(); i += 2500) e[i] = 0.0;
  Vec d = big.q;
  {
    std::jthread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stop = true;
    });
    EXPECT_THROW(aedqds::singular_values(d, e, o), aedqds::stopped);
  }
  EXPECT_EQ(d, big.q);
}

}  // namespace
