// The shifted transform across threads gives the transform on one thread bit
// for bit: every entry of the array and every pivot and minimum it returns,
// on arrays whose pivot chains meet soon, late or never, with NaN, infinite
// and underflowing entries, shifted and zero-shift, in both parities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dqds_sweep.h"
#include "dqds_sweep_threads.h"
#include "qd_array.h"
#include "qd_split_threads.h"

namespace {

using Vec = std::vector<double>;

struct Case {
  std::string name;
  Vec q, e;  // rows 1..n
};

Case make(const std::string& name, int n) {
  std::mt19937_64 g(std::hash<std::string>{}(name));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Case c{name, Vec(n), Vec(n)};
  for (int i = 0; i < n; ++i) {
    if (name == "loguniform") {
      c.q[i] = std::pow(10.0, 16.0 * u(g) - 8.0);
      c.e[i] = std::pow(10.0, 16.0 * u(g) - 8.0);
    } else if (name == "toeplitz") {  // the chain tends to a fixed point
      c.q[i] = 4.0;
      c.e[i] = 1.0;
    } else {  // a ramp: couplings never negligible, the chain meets late
      c.q[i] = double(n - i) * (1.0 + 0.1 * u(g));
      c.e[i] = 1.0 + u(g);
    }
  }
  return c;
}

Vec layout(const Case& c, int pp) {
  const std::size_t n = c.q.size();
  Vec z(4 * n + 16, 0.0);
  std::mt19937_64 g(3);
  for (double& x : z) x = double(g() % 1000);  // what the transform overwrites
  for (std::size_t k = 0; k < n; ++k) {
    z[4 * k + std::size_t(pp)] = c.q[k];
    z[4 * k + 2 + std::size_t(pp)] = c.e[k];
  }
  return z;
}

struct Out {
  Vec z;
  double tau, v[6];
};

Out transform(const Case& c, int pp, double tau, double sigma, dqds_sweep_team* team) {
  Out o{layout(c, pp), tau, {}};
  const int n = int(c.q.size());
  dqds_sweep(1, n, o.z.data(), pp, o.tau, sigma, o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5],
             team);
  return o;
}

TEST(DqdsSweepThreads, GivesTheOneThreadTransformBitForBit) {
  std::vector<Case> cases = {make("loguniform", 60000), make("toeplitz", 40000),
                             make("ramp", 40000)};
  Case odd = make("loguniform", 50001);
  odd.name = "NaN, infinity, underflowing quotient";
  odd.q[9000] = std::nan("");
  odd.e[21000] = HUGE_VAL;
  odd.q[33001] = 1e-300;  // a quotient below the smallest normal: the safe form
  odd.e[33000] = 1e300;
  cases.push_back(odd);
  Case split = make("loguniform", 40000);
  split.name = "a zero coupling at a segment edge";
  split.e[20000 - 1] = 0.0;
  cases.push_back(split);

  for (const Case& c : cases) {
    for (int pp : {0, 1}) {
      // Shifted, shifted past the smallest value (pivots turn negative), zero.
      for (double tau : {1e-9, 0.5, 0.0}) {
        const Out one = transform(c, pp, tau, 1.0, nullptr);
        for (int threads : {2, 3, 8}) {
          dqds_sweep_team team(threads);
          for (int again = 0; again < 2; ++again) {
            team.width = again == 1 ? 2 : 0;  // the whole team, then two of it
            const Out many = transform(c, pp, tau, 1.0, &team);
            const std::string what = c.name + ", pp " + std::to_string(pp) + ", tau " +
                                     std::to_string(tau) + ", threads " + std::to_string(threads);
            EXPECT_EQ(std::memcmp(one.z.data(), many.z.data(), one.z.size() * sizeof(double)), 0)
                << what;
            EXPECT_EQ(std::memcmp(one.v, many.v, sizeof one.v), 0) << what;
            EXPECT_EQ(std::memcmp(&one.tau, &many.tau, sizeof one.tau), 0) << what;
          }
        }
      }
    }
  }
}

// The split scan of rows i0..n0 of z, on the team or on one thread.
struct Scan {
  Vec z;
  int i0;
  double qmax;
};

Scan scan(Vec z, int i0, int n0, double sigma, dqds_sweep_team* team) {
  Scan o{std::move(z), i0, 0.0};
  if (team == nullptr) {
    qd_split(o.z.data(), o.i0, n0, sigma, o.qmax);
  } else {
    EXPECT_TRUE(qd_split_threads(*team, o.z.data(), o.i0, n0, sigma, o.qmax));
  }
  return o;
}

TEST(DqdsSweepThreads, SplitScanGivesTheOneThreadScanBitForBit) {
  const int i0 = 3, n0 = 140000, first = i0, m = n0 - 3 - i0 + 1;
  const double sigma = 1e-3, nan = std::nan(""), inf = HUGE_VAL;
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec base(4 * n0 + 8);
  for (double& x : base) x = std::pow(10.0, 16.0 * u(g) - 8.0);  // no coupling negligible
  // Row i's q, e and other parity's e; a split by either test.
  const auto q = [](Vec& z, int i) -> double& { return z[std::size_t(4 * i - 4)]; };
  const auto e = [](Vec& z, int i) -> double& { return z[std::size_t(4 * i - 2)]; };
  const auto o = [](Vec& z, int i) -> double& { return z[std::size_t(4 * i - 1)]; };
  const auto split = [&](Vec& z, int i) {
    if (i % 2 == 0) {
      e(z, i) = 0.0;
    } else {
      o(z, i) = 1e-40 * q(z, i);
    }
  };
  for (int threads : {2, 3, 8}) {
    const int parts = std::min(threads, m / qd_split_rows_per_thread);
    const auto start = [&](int j) { return first + int(std::int64_t(m) * j / parts); };
    std::vector<std::pair<std::string, Vec>> cases;
    const auto add = [&](const std::string& name) -> Vec& {
      return cases.emplace_back(name, base).second;
    };
    add("no split");
    {
      Vec& z = add("every row");
      for (int i = first; i <= n0 - 3; ++i) split(z, i);
    }
    split(add("the last row of the first segment"), start(1) - 1);
    {
      Vec& z = add("the last row of a segment, NaNs and infinity after it");
      split(z, start(1) - 1);
      e(z, start(1)) = nan;
      o(z, start(1)) = inf;
      q(z, start(1) + 1) = nan;
    }
    split(add("the first row of the last segment"), start(parts - 1));
    {
      Vec& z = add("both sides of every edge, the first and last rows");
      for (int j = 1; j < parts; ++j) {
        split(z, start(j) - 1);
        split(z, start(j));
      }
      split(z, first);
      split(z, n0 - 3);
    }
    {
      Vec& z = add("NaN first row, scattered splits, NaNs and infinities");
      q(z, first) = e(z, first) = o(z, first) = nan;
      std::mt19937_64 r(threads);
      for (int k = 0; k < 60; ++k) split(z, first + int(r() % std::uint64_t(m)));
      for (int k = 0; k < 40; ++k) {
        const int i = first + int(r() % std::uint64_t(m));
        (k % 3 == 0 ? q(z, i) : k % 3 == 1 ? e(z, i) : o(z, i)) = k % 2 == 0 ? nan : inf;
      }
    }
    {
      Vec& z = add("every value NaN from the last edge on");
      for (int i = start(parts - 1); i <= n0; ++i) q(z, i) = e(z, i) = o(z, i) = nan;
    }
    dqds_sweep_team team(threads);
    for (const auto& [name, z] : cases) {
      const Scan one = scan(z, i0, n0, sigma, nullptr);
      const Scan many = scan(z, i0, n0, sigma, &team);
      const std::string what = name + ", threads " + std::to_string(threads);
      EXPECT_EQ(std::memcmp(one.z.data(), many.z.data(), one.z.size() * sizeof(double)), 0)
          << what;
      EXPECT_EQ(one.i0, many.i0) << what;
      EXPECT_EQ(std::memcmp(&one.qmax, &many.qmax, sizeof one.qmax), 0) << what;
    }
  }
}

}  // namespace
