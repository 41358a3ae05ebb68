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

}  // namespace
