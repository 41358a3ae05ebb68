// What the C++ interface costs over a direct call of the classic routine:
// each own solver on the benchmark matrix, called directly (work array
// prepared beforehand), through the in-place form with a reused workspace,
// and through the form that returns a vector. The three calls alternate, in
// an order that rotates from round to round, so that drifts of the machine's
// speed touch all alike. Prints the medians of the thread's processor time
// and the medians of the rounds' ratios to the direct call.
//   api_overhead [n [rounds [mtype]]]   defaults: 20000 7 -3
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aedqds.h"
#include "aedqds/aedqds.hpp"
#include "cpu_clock.h"
#include "dlasqd1.h"
#include "dlasqd_work_size.h"
#include "families.h"
#include "help_or_version.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "api_overhead",
                      "Usage: api_overhead [n >= 3 [rounds >= 1 [mtype]]]\n\n"
                      "Times each solver called directly and through the two C++ forms,\n"
                      "alternating, on family mtype (default -3) at order n (default 20000),\n"
                      "and prints the medians of the rounds (default 7) and the interface's\n"
                      "cost in percent.\n"))
    return 0;
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const int mtype = argc > 3 ? std::atoi(argv[3]) : -3;
  if (n < 3 || rounds < 1) {
    std::fprintf(stderr, "usage: api_overhead [n >= 3 [rounds >= 1 [mtype]]]\n");
    return 2;
  }
  std::vector<double> q(n), e(n);
  int j = 1;
  build_matrix(mtype, n, q.data(), e.data(), j);
  const std::vector<double> sup(e.begin(), e.end() - 1);

  struct Solver {
    const char* name;
    aedqds::method method;
    core_variant variant;
  };
  const Solver solvers[] = {
      {"aggdef1, dqds", aedqds::method::aggdef1_dqds, core_variant::aggdef1_dqds},
      {"aggdef2, dqds", aedqds::method::aggdef2_dqds, core_variant::aggdef2_dqds},
      {"aggdef2, dqd", aedqds::method::aggdef2_dqd, core_variant::aggdef2_dqd}};

  std::printf("family %d, order %d, %d rounds; medians of processor seconds\n", mtype, n,
              rounds);
  std::printf("%-15s %10s %10s %10s %11s %11s\n", "solver", "direct", "in place", "vector",
              "in place %", "vector %");
  bool same = true;
  for (const Solver& s : solvers) {
    const int k = s.variant == core_variant::aggdef2_dqd ? dlasqd1_window(n) : 10;
    std::vector<double> work(dlasqd_work_size(s.variant, n, k));
    std::vector<int> iwrk(1);
    aedqds::workspace w;
    const aedqds::options opts{s.method};
    std::vector<double> t_direct, t_inplace, t_vector;
    std::vector<double> r_inplace, r_vector, direct;
    for (int r = 0; r < rounds; ++r) {
      double times[3];
      for (int c = 0; c < 3; ++c) {
        const int call = (c + r) % 3;
        std::vector<double> d = q;
        int info = 0;
        double adf = 0.0;
        const double t0 = thread_cpu_seconds();
        if (call == 1) {
          aedqds::singular_values(d, sup, w, opts);
        } else if (call == 2) {
          d = aedqds::singular_values(q, sup, opts).values;
        } else if (s.variant == core_variant::aggdef1_dqds) {
          dlasqd10(n, 10, 2, 0, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
        } else if (s.variant == core_variant::aggdef2_dqds) {
          dlasqdd1(n, 10, 2, 0, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
        } else {
          int kk = 10, k0 = 2, p = 0;
          dlasqd1(n, kk, k0, p, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
        }
        times[call] = thread_cpu_seconds() - t0;
        if (direct.empty() && call == 0) direct = d;
        if (info != 0 || (!direct.empty() && d != direct)) same = false;
      }
      t_direct.push_back(times[0]);
      t_inplace.push_back(times[1]);
      t_vector.push_back(times[2]);
      r_inplace.push_back(times[1] / times[0]);
      r_vector.push_back(times[2] / times[0]);
    }
    std::printf("%-15s %10.4f %10.4f %10.4f %+10.2f%% %+10.2f%%\n", s.name, median(t_direct),
                median(t_inplace), median(t_vector), 100.0 * (median(r_inplace) - 1.0),
                100.0 * (median(r_vector) - 1.0));
  }
  if (!same) {
    std::fprintf(stderr, "the interface's values differ from the direct call's\n");
    return 1;
  }
  return 0;
}
