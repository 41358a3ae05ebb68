// Front ends of the three solvers: singular values of an upper bidiagonal
// matrix from the eigenvalues that a core computes for its scaled square.
#include "dlasqd1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <functional>
#include <optional>

#include "aedqds.h"
#include "arr1.h"
#include "dlasqd2.h"
#include "fork_join.h"
#include "lapack.h"
#include "nanmax.h"
#include "qd_constants.h"
#include "solver_lines.h"

namespace {

// The front end's passes go across threads from two pieces of so many rows,
// on up to so many threads: a pass is about a nanosecond a row.
constexpr int front_rows_per_thread = 32768;
constexpr int front_threads_most = 64;

}  // namespace

// The cores read neither the scale ratio nor iwrk nor p, so the classic
// front ends leave them out of the core call.
void dlasqd_front(core_variant v, const int& n, const int& rk, const int& rk0, double* dp,
                  const double* ep, double* work, int& info, double& adf_time,
                  dqds_counts* stats, std::vector<aedqds::history_point>* history,
                  dqds_stop_flag stop, int threads) {
  const Arr1<double> d{dp};
  const Arr1<const double> e{ep};
  int iinfo = 0;

  info = 0;
  if (n < 0) {
    info = -2;
    xerbla("DLASQ1", 2);
    return;
  }
  if (n == 0) return;
  if (n == 1) {
    d(1) = std::fabs(d(1));
    return;
  }
  if (n == 2) {
    double sigmn, sigmx;
    dlas2(d(1), e(1), d(2), sigmn, sigmx);
    d(1) = sigmx;
    d(2) = sigmn;
    return;
  }

  // The passes over the whole matrix go across threads for a large one:
  // each is elementwise, or a largest value, so that their pieces give the
  // bits of the pass on one thread. Their team is joined before the core
  // starts threads of its own, and started again after it.
  std::optional<fork_join> team;
  const auto start_team = [&] {
    if (threads <= 1 || n < 2 * front_rows_per_thread) return;
    try {
      team.emplace(std::min({threads, n / front_rows_per_thread, front_threads_most}));
    } catch (const std::bad_alloc&) {
    }
  };
  const std::size_t rows = std::size_t(n);
  const auto pass = [&](const auto& piece) {
    if (team) {
      team->pieces(rows, std::cref(piece));  // a reference: nothing to allocate
    } else {
      piece(0, 0, rows);
    }
  };
  start_team();
  const std::size_t parts = team ? std::size_t(team->size()) : 1;

  // Largest absolute entry; a diagonal matrix needs only sorting.
  double largest[2 * front_threads_most];  // of e and of d, by piece
  pass([&](int j, std::size_t a, std::size_t b) {
    double em = 0.0, dm = 0.0;
    for (std::size_t i = a; i < std::min(b, rows - 1); ++i) em = dmax(em, std::fabs(ep[i]));
    for (std::size_t i = a; i < b; ++i) {
      dp[i] = std::fabs(dp[i]);
      dm = dmax(dm, dp[i]);
    }
    largest[2 * std::size_t(j)] = em;
    largest[2 * std::size_t(j) + 1] = dm;
  });
  double sigmx = 0.0;
  for (std::size_t j = 0; j < parts; ++j) sigmx = dmax(sigmx, largest[2 * j]);
  if (sigmx == 0.0) {
    dlasrt("D", n, dp, iinfo);
    return;
  }
  for (std::size_t j = 0; j < parts; ++j) sigmx = dmax(sigmx, largest[2 * j + 1]);

  // Scale the largest entry to sqrt(eps/safmin) and square into the qd array.
  const double scale = std::sqrt(qd_eps / qd_safmin);
  pass([&](int, std::size_t a, std::size_t b) {
    // Rows a..b-1: d at work[2a..], e between them, up to work[2n-2].
    const int len = int(std::min(2 * b, 2 * rows - 1) - 2 * a);
    if (len <= 0) return;
    int inf = 0;
    dcopy(int(b - a), dp + a, 1, work + 2 * a, 2);
    if (a < rows - 1) dcopy(int(std::min(b, rows - 1) - a), ep + a, 1, work + 2 * a + 1, 2);
    dlascl("G", 0, 0, sigmx, scale, len, 1, work + 2 * a, len, inf);
    for (int i = 0; i < len; ++i) work[2 * a + i] = work[2 * a + i] * work[2 * a + i];
  });
  work[2 * n - 1] = 0.0;
  team.reset();

  dlasqd_core(v, n, rk, rk0, work, info, adf_time, stats, history, stop, threads);

  if (info == 0) {
    start_team();
    pass([&](int, std::size_t a, std::size_t b) {
      if (a == b) return;
      int inf = 0;
      for (std::size_t i = a; i < b; ++i) dp[i] = std::sqrt(work[i]);
      dlascl("G", 0, 0, scale, sigmx, int(b - a), 1, dp + a, int(b - a), inf);
    });
  }
}

int dlasqd1_window(int n) { return int(std::sqrt(double(n))); }

void dlasqd10(const int& n, const int& k, const int& k0, const int& /*p*/, double* d,
              const double* e, double* work, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd_front(core_variant::aggdef1_dqds, n, k, k0, d, e, work, info, adf_time, nullptr);
}

void dlasqdd1(const int& n, const int& k, const int& k0, const int& /*p*/, double* d,
              const double* e, double* work, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd_front(core_variant::aggdef2_dqds, n, k, k0, d, e, work, info, adf_time, nullptr);
}

// Works with its own window bound floor(sqrt(n)) and sets k0 and p to match.
void dlasqd1(const int& n, int& k, int& k0, int& p, double* d, const double* e, double* work,
             int* /*iwrk*/, int& info, double& adf_time) {
  int kk = 0;
  if (n > 1) {
    kk = dlasqd1_window(n);
    solver_line("kpree=", k, kk);
    k0 = kk < 2 ? kk : 2;
    p = kk;
  } else {
    k = 10;
    k0 = 2;
    p = int(10LL * n);
  }
  solver_line("kk=", kk);
  dlasqd_front(core_variant::aggdef2_dqd, n, kk, k0, d, e, work, info, adf_time, nullptr);
}

void dlasqa1(const int& n, double* d, const double* e, double* work, int& info,
             double& adf_time) {
  dlasqd_front(core_variant::automatic, n, 0, 0, d, e, work, info, adf_time, nullptr);
}
