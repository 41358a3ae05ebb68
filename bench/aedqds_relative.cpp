// Times the four solvers on one test matrix in one process and prints each
// one's processor time relative to dlasq1, with divisions per n^2.
//   aedqds_relative [mtype [n [k [repeats]]]]   defaults: -3 20000 10 1
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aedqds.h"
#include "cpu_clock.h"
#include "families.h"
#include "lapack.h"

namespace {

// time and adf are means over the repeats; the other fields come from the last repeat alone.
struct Run {
  double time = 0.0, adf = 0.0, divs = 0.0, iters = 0.0, deflated = 0.0;
  int info = 0;
};

// Each repeat gets fresh copies of q and e, made before the clock starts, because the solvers work
// in place.
template <class Call>
Run timed(int n, int repeats, const std::vector<double>& q, const std::vector<double>& e,
          std::vector<double>& w, Call call) {
  Run r;
  float tarray[2];
  for (int rep = 0; rep < repeats; ++rep) {
    std::vector<double> d = q, f = e;
    double adf = 0.0;
    const float t1 = cpu_time(tarray);
    call(d.data(), f.data(), r.info, adf);
    const float t2 = cpu_time(tarray);
    r.time += double(t2) - double(t1);
    r.adf += adf;
  }
  r.time /= repeats;
  r.adf /= repeats;
  // All solvers share w, so its statistics must be read here, before the next solver overwrites
  // them.
  r.iters = w[2 * n + 2];
  r.divs = w[2 * n + 3];
  r.deflated = w[2 * n + 5];
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int mtype = argc > 1 ? std::atoi(argv[1]) : -3;
  const int n = argc > 2 ? std::atoi(argv[2]) : 20000;
  int k = argc > 3 ? std::atoi(argv[3]) : 10;
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 1;
  // atoi gives 0 for text that is not a number, so that is refused here too; repeats >= 1 also
  // keeps timed from dividing by zero.
  if (n < 3 || k < 1 || repeats < 1) {
    std::fprintf(stderr, "usage: aedqds_relative [mtype [n >= 3 [k >= 1 [repeats >= 1]]]]\n");
    return 2;
  }
  // Work: 4n, then the largest deflation scratch of the three solvers.
  const std::size_t wk = std::max(k + 1, 11), wd = std::max(int(std::sqrt(double(n))) + 1, 11);
  // For n = 20000 and k = 10, wk is 11 and wd is 142: 80000 + 242 + 66 + 2 + 568 = 80878 doubles.
  std::vector<double> q(n), e(n), w(4 * std::size_t(n) + 2 * wk * wk + 6 * wk + 2 + 4 * wd);
  int j = 1;
  build_matrix(mtype, n, q.data(), e.data(), j);
  std::vector<int> iwrk(1);

  // The own solvers print their statistics lines; keep the table readable.
  std::fflush(stdout);
  // This duplicate keeps the real stdout reachable while descriptor 1 points to /dev/null.
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  // The unnamed last argument leaves adf at 0, so dlasq1 shows 0.0 under "aggdef %".
  Run ref = timed(n, repeats, q, e, w, [&](double* d, double* f, int& info, double&) {
    dlasq1(n, d, f, w.data(), info);
  });
  ref.deflated = 0.0;
  int k0 = 2, p = 0;
  const Run r1 = timed(n, repeats, q, e, w, [&](double* d, double* f, int& info, double& adf) {
    dlasqd10(n, k, k0, p, d, f, w.data(), iwrk.data(), info, adf);
  });
  const Run r2 = timed(n, repeats, q, e, w, [&](double* d, double* f, int& info, double& adf) {
    dlasqdd1(n, k, k0, p, d, f, w.data(), iwrk.data(), info, adf);
  });
  const Run r3 = timed(n, repeats, q, e, w, [&](double* d, double* f, int& info, double& adf) {
    // Set anew in each repeat, so that nothing the call does to them carries over.
    int kk = k, kk0 = 2, pp = 0;
    dlasqd1(n, kk, kk0, pp, d, f, w.data(), iwrk.data(), info, adf);
  });
  // Flushed before stdout is restored, or solver lines still buffered would land in the table.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(null);
  close(saved);

  std::printf("family %d, order %d, window bound %d, %d repeat(s)\n", mtype, n, k, repeats);
  std::printf("%-15s %5s %10s %9s %10s %9s %9s %9s\n", "solver", "info", "time [s]", "relative",
              "divs/n^2", "iters", "deflated", "aggdef %");
  const char* names[] = {"dlasq1", "aggdef1, dqds", "aggdef2, dqds", "aggdef2, dqd"};
  const Run* runs[] = {&ref, &r1, &r2, &r3};
  for (int i = 0; i < 4; ++i) {
    const Run& r = *runs[i];
    // The last column is adf's share of the time: 0.5 s of 2 s prints 25.0, and a time of zero
    // prints 0.0.
    std::printf("%-15s %5d %10.3f %9.3f %10.4f %9.0f %9.0f %9.1f\n", names[i], r.info, r.time,
                r.time / ref.time, r.divs, r.iters, r.deflated,
                r.time > 0 ? 100.0 * r.adf / r.time : 0.0);
  }
  return 0;
}
