// What the C++ interface costs over a direct call of the classic routine:
// each own solver on the benchmark matrix, called directly (work array
// prepared beforehand), through the in-place form with a reused workspace,
// and through the form that returns a vector. The three calls alternate, so
// drifts of the machine's speed touch all alike; medians of the thread's
// processor time.
//   api_overhead [n [rounds [mtype]]]   defaults: 20000 7 -3
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aedqds.h"
#include "aedqds/aedqds.hpp"
#include "cpu_clock.h"
#include "dlasqd_core.h"
#include "families.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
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
  for (const Solver& s : solvers) {
    const int k = s.variant == core_variant::aggdef2_dqd ? dlasqd1_window(n) : 10;
    std::vector<double> work(dlasqd_work_size(s.variant, n, k));
    std::vector<int> iwrk(1);
    aedqds::workspace w;
    const aedqds::options opts{s.method};
    std::vector<double> t_direct, t_inplace, t_vector, d;
    for (int r = 0; r < rounds; ++r) {
      d = q;
      int info = 0;
      double adf = 0.0;
      double t0 = thread_cpu_seconds();
      if (s.variant == core_variant::aggdef1_dqds) {
        dlasqd10(n, 10, 2, 0, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
      } else if (s.variant == core_variant::aggdef2_dqds) {
        dlasqdd1(n, 10, 2, 0, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
      } else {
        int kk = 10, k0 = 2, p = 0;
        dlasqd1(n, kk, k0, p, d.data(), e.data(), work.data(), iwrk.data(), info, adf);
      }
      t_direct.push_back(thread_cpu_seconds() - t0);
      const std::vector<double> direct = d;

      d = q;
      t0 = thread_cpu_seconds();
      aedqds::singular_values(d, sup, w, opts);
      t_inplace.push_back(thread_cpu_seconds() - t0);

      t0 = thread_cpu_seconds();
      const aedqds::result res = aedqds::singular_values(q, sup, opts);
      t_vector.push_back(thread_cpu_seconds() - t0);
      if (info != 0 || d != direct || res.values != direct) {
        std::fprintf(stderr, "%s: the interface's values differ from the direct call's\n",
                     s.name);
        return 1;
      }
    }
    const double md = median(t_direct), mi = median(t_inplace), mv = median(t_vector);
    std::printf("%-15s %10.4f %10.4f %10.4f %+10.2f%% %+10.2f%%\n", s.name, md, mi, mv,
                100.0 * (mi / md - 1.0), 100.0 * (mv / md - 1.0));
  }
  return 0;
}
