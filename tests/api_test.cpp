// The C++ interface against the classic routines: the same values bit for
// bit, the statistics they print or store, negative entries, the workspace,
// the errors with their messages, and silence.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "aedqds/aedqds_c.h"
#include "dlasqd1.h"
#include "dlasqd_work_size.h"
#include "solver_lines.h"
#include "random_matrices.h"
#include "solver_runs.h"
#include "xerbla_recorder.h"

namespace {

using aedqds::method;
using Vec = std::vector<double>;

// Entry s here, in own_c_methods, and in the solvers and solver_names tables must be the same
// method, because the first test walks all four with one index.
const method own_methods[] = {method::aggdef1_dqds, method::aggdef2_dqds, method::aggdef2_dqd};
const aedqds_method own_c_methods[] = {AEDQDS_AGGDEF1_DQDS, AEDQDS_AGGDEF2_DQDS,
                                       AEDQDS_AGGDEF2_DQD};

// The inputs cover large orders, the tiny orders 3, 2 and 1, a diagonal matrix with a negative
// entry, and the empty matrix, so the tests that loop over them also reach the paths that finish
// without iterating.
std::vector<Matrix> matrices() {
  std::vector<Matrix> ms = {family(-3, 1000), family(2, 400), family(6, 300)};
  for (int n : {700, 3, 2, 1}) ms.push_back(random_matrix("mixed", n, unsigned(n)));
  ms.push_back({"diagonal", {3.0, -1.0, 2.0, 5.0}, Vec(4, 0.0)});
  ms.push_back({"empty", {}, {}});
  return ms;
}

// The typed interface accepts exactly n - 1 superdiagonal entries, while Matrix may store n, as
// the diagonal case does with 4 and 4. The empty test comes first because size() - 1 is unsigned
// and would wrap round for order 0.
Vec superdiagonal(const Matrix& m) {
  return m.q.empty() ? Vec() : Vec(m.e.begin(), m.e.begin() + (m.q.size() - 1));
}

// The integer after `label` in the solver's printed lines, or -1.
long long printed(const std::string& out, const std::string& label, int item = 0) {
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  std::istringstream in(out.substr(at + label.size()));
  long long v = -1;
  // Each pass overwrites v, so the last number read wins: after the label for rotations and
  // divisions, item 0 yields the rotations and item 1 the divisions.
  for (int i = 0; i <= item; ++i) in >> v;
  return v;
}

// Runs f with standard output and error captured; returns both.
template <class F>
std::string captured(F f) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  f();
  std::string out = ::testing::internal::GetCapturedStdout();
  return out + ::testing::internal::GetCapturedStderr();
}

// Equal bit for bit, NaNs included.
bool same_bits(const Vec& a, const Vec& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Switches the solver lines on for a scope. set_solver_lines returns the previous setting, which
// the destructor puts back even when a failed ASSERT leaves the test early.
struct LinesOn {
  bool was = set_solver_lines(true);
  ~LinesOn() { set_solver_lines(was); }
};

TEST(Api, SameValuesAndStatisticsAsTheClassicRoutines) {
  const LinesOn on;  // the classic runs print their counts; the typed calls must not
  for (const Matrix& m : matrices()) {
    const int n = int(m.q.size());
    const Vec e = superdiagonal(m);
    for (int s = 0; s < 3; ++s) {
      SCOPED_TRACE(m.name + ", " + solver_names[s]);
      // The classic run supplies both sources of expected statistics: its work array and the text
      // it printed.
      const SolverRun classic = run_solver(solvers[s], m);
      ASSERT_EQ(classic.info, 0);
      aedqds::result r;
      aedqds::options opts;
      opts.method = own_methods[s];
      // The clock starts before the capture is set up, so wall is an upper bound on the time of
      // the call itself.
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(captured([&] { r = aedqds::singular_values(m.q, e, opts); }), "");
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      EXPECT_EQ(r.values, classic.d);
      const aedqds::statistics& st = r.stats;
      // A matrix solved without iterating prints no count lines, and its work slots are then not
      // compared. The printed text therefore decides which expectations apply, and the other
      // branch wants zero counts.
      const bool iterated = classic.out.find(" # of") != std::string::npos;
      if (iterated) {
        // The pointer skips 2n entries, so slot[k] is work(2n+1+k) in one-based terms: for n =
        // 1000, slot[2] is work[2002], or work(2003).
        const double* slot = classic.work.data() + 2 * n;  // work(2n+1..)
        EXPECT_EQ(double(st.iterations), slot[2]);
        EXPECT_EQ(st.divisions_per_n2, slot[3]);
        EXPECT_EQ(st.failed_shift_percent, slot[4]);
        EXPECT_EQ(double(st.deflated), slot[5]);
        // Windows, rotations and divisions are taken from the printed lines, which is why this
        // test needs the lines switched on.
        EXPECT_EQ(st.windows, printed(classic.out, " # of aggressive deflation:"));
        EXPECT_EQ(st.rotations, printed(classic.out, " # of givens rotations,divisions:"));
        EXPECT_EQ(st.divisions, printed(classic.out, " # of givens rotations,divisions:", 1));
        EXPECT_GT(st.seconds, 0.0);
        // Window time is elapsed time: on a busy machine it may pass the
        // processor time, never the call's.
        EXPECT_GE(st.deflation_seconds, 0.0);
        EXPECT_LE(st.deflation_seconds, wall);
      } else {
        EXPECT_EQ(st.iterations, 0);
        EXPECT_EQ(st.divisions, 0);
        EXPECT_EQ(st.windows, 0);
      }
      // The C interface gives the same.
      Vec d = m.q;
      aedqds_stats cs;
      // The C call works in place: d goes in as the diagonal and comes back as the singular
      // values, hence the fresh copy of m.q for every method.
      EXPECT_EQ(aedqds_singular_values(own_c_methods[s], n, d.data(), e.data(), &cs), 0);
      EXPECT_EQ(d, classic.d);
      EXPECT_EQ(cs.iterations, st.iterations);
      EXPECT_EQ(cs.divisions, st.divisions);
      EXPECT_EQ(cs.deflated, st.deflated);
      EXPECT_EQ(cs.windows, st.windows);
      EXPECT_EQ(cs.rotations, st.rotations);
    }
  }
}

// Keeps the comparisons of counts from being empty: two runs that both opened no window would
// agree just as well. Here each method has to open windows, deflate through them and count
// divisions.
TEST(Api, WindowDeflationHappensOnTheBenchmarkFamily) {
  const Matrix m = family(-3, 1000);
  for (method mt : own_methods) {
    const aedqds::result r = aedqds::singular_values(m.q, superdiagonal(m), {mt});
    EXPECT_GT(r.stats.windows, 0) << int(mt);
    EXPECT_GT(r.stats.deflated, 0) << int(mt);
    EXPECT_GT(r.stats.divisions, 0) << int(mt);
  }
}

TEST(Api, WindowBoundsBeyondTheOrderChangeNothing) {
  // No window fits a block of at most 2 rk rows; bounds of 2^30 and more
  // once overflowed 2 rk and ran past the work array.
  const Matrix m = family(-3, 1000);
  for (method mt : {method::aggdef1_dqds, method::aggdef2_dqds}) {
    aedqds::options half{mt};
    // Twice 500 is exactly the order 1000, so this is the smallest window bound that rules out
    // windows for the whole matrix. Its run is the reference for the larger bounds.
    half.window = 500;
    const aedqds::result ref = aedqds::singular_values(m.q, superdiagonal(m), half);
    EXPECT_EQ(ref.stats.windows, 0);
    // 1000 is the order itself, 2^30 is the first power of two whose double no longer fits an int,
    // and the last is the largest int.
    for (int w : {1000, 1 << 30, std::numeric_limits<int>::max()}) {
      aedqds::options o{mt};
      o.window = w;
      // min_window has to lie between 1 and window, so it is raised together with window and the
      // options stay valid.
      o.min_window = w;
      const aedqds::result r = aedqds::singular_values(m.q, superdiagonal(m), o);
      EXPECT_EQ(r.values, ref.values) << int(mt) << " " << w;
      EXPECT_EQ(r.stats.iterations, ref.stats.iterations);
      EXPECT_EQ(r.stats.windows, 0);
      aedqds::workspace ws;
      ws.reserve(m.q.size(), o);
      // For order 1000 this allows 6000 entries, even with a bound of 2^30: the reserved size has
      // to follow the order and not the requested window.
      EXPECT_LE(ws.capacity(), 6 * m.q.size());
    }
  }
}

TEST(Api, Dlasq1IsLapacksSolver) {
  for (const Matrix& m : matrices()) {
    SCOPED_TRACE(m.name);
    const SolverRun ref = reference(m);
    const aedqds::result r = aedqds::singular_values(m.q, superdiagonal(m), {method::dlasq1});
    EXPECT_EQ(r.values, ref.d);
    const int n = int(m.q.size());
    // Below order 3, or when no iteration was counted, the work slots are not compared. Otherwise
    // work[2n+2] is work(2n+3), the iteration count stored as a double.
    if (n >= 3 && r.stats.iterations > 0) {
      EXPECT_EQ(double(r.stats.iterations), ref.work[2 * n + 2]);
      EXPECT_EQ(r.stats.divisions_per_n2, ref.work[2 * n + 3]);
    }
    // This method opens no deflation windows, so the count must be zero for every matrix.
    EXPECT_EQ(r.stats.deflated, 0);
  }
}

TEST(Api, AutomaticIsTheDefaultAndMatchesItsClassicRoutine) {
  EXPECT_EQ(aedqds::options{}.method, method::automatic);
  for (const Matrix& m : matrices()) {
    SCOPED_TRACE(m.name);
    const int n = int(m.q.size());
    const Vec e = superdiagonal(m);
    const SolverRun classic = run_solver(automatic, m);
    ASSERT_EQ(classic.info, 0);
    EXPECT_EQ(classic.out, "");
    aedqds::result r;
    EXPECT_EQ(captured([&] { r = aedqds::singular_values(m.q, e); }), "");
    EXPECT_EQ(r.values, classic.d);
    if (n >= 3 && r.stats.iterations > 0) {
      const double* slot = classic.work.data() + 2 * n;  // work(2n+1..)
      EXPECT_EQ(double(r.stats.iterations), slot[2]);
      EXPECT_EQ(r.stats.divisions_per_n2, slot[3]);
      EXPECT_EQ(double(r.stats.deflated), slot[5]);
      // The classic automatic routine prints nothing, so there is no window count to compare with.
      // What can be checked is that deflated values imply at least one window; with none deflated
      // the bound is merely 0.
      EXPECT_GE(r.stats.windows, r.stats.deflated > 0 ? 1 : 0);
    }
    Vec d = m.q;
    aedqds_stats cs;
    EXPECT_EQ(aedqds_singular_values(AEDQDS_AUTOMATIC, n, d.data(), e.data(), &cs), 0);
    EXPECT_EQ(d, classic.d);
    EXPECT_EQ(cs.iterations, r.stats.iterations);
    EXPECT_EQ(cs.deflated, r.stats.deflated);
  }
}

TEST(Api, SignsOfTheEntriesDoNotMatter) {
  const Matrix m = random_matrix("mixed", 500, 11);
  Vec ad = m.q, ae = superdiagonal(m);
  // Flipping signs of rows and columns leaves singular values unchanged, and any sign pattern of a
  // bidiagonal can be removed that way. The run on absolute values must therefore give equal
  // results, not just close ones.
  for (double& x : ad) x = std::fabs(x);
  for (double& x : ae) x = std::fabs(x);
  for (method mt : {method::dlasq1, method::aggdef1_dqds, method::aggdef2_dqds,
                    method::aggdef2_dqd, method::automatic}) {
    EXPECT_EQ(aedqds::singular_values(m.q, superdiagonal(m), {mt}).values,
              aedqds::singular_values(ad, ae, {mt}).values)
        << int(mt);
  }
}

TEST(Api, WorkspaceIsReusedWithoutGrowing) {
  const Matrix big = family(-3, 600), small = random_matrix("mixed", 300, 2);
  for (method mt : own_methods) {
    const aedqds::options opts{mt};
    aedqds::workspace w;
    // Reserving for order 600 up front covers each matrix in the loop below, so any change of
    // capacity there means a needless allocation.
    w.reserve(600, opts);
    const std::size_t cap = w.capacity();
    EXPECT_GT(cap, 0u);
    // The small matrix runs in a workspace still holding data of the big one, and the big one then
    // runs again over what the small one left. Both must match a call that starts with its own
    // storage.
    for (const Matrix* m : {&big, &small, &big}) {
      Vec d = m->q;
      aedqds::statistics st;
      aedqds::singular_values(d, superdiagonal(*m), w, opts, &st);
      EXPECT_EQ(w.capacity(), cap);
      const aedqds::result r = aedqds::singular_values(m->q, superdiagonal(*m), opts);
      EXPECT_EQ(d, r.values);
      EXPECT_EQ(st.iterations, r.stats.iterations);
    }
    Vec d = family(2, 700).q;
    // Order 700 exceeds the reserved 600. Only the growth is checked here, so a superdiagonal of
    // ones will do.
    aedqds::singular_values(d, Vec(699, 1.0), w, opts);
    EXPECT_GT(w.capacity(), cap);  // grows when a larger matrix needs it
  }
}

// The work array the typed interfaces give the front ends, exactly as long as
// they compute, followed by guard entries that must stay untouched. Large
// windows and orders near the limits of the window rules.
TEST(Api, ComputedWorkSizeSuffices) {
  const double guard = -12345.0;
  for (core_variant v : {core_variant::aggdef1_dqds, core_variant::aggdef2_dqds,
                         core_variant::aggdef2_dqd, core_variant::automatic}) {
    // Orders 21 to 23 lie around twice the windows 10 and 11. A window of 11 does not fit 22 rows,
    // and 23 is the first order past that bound; a window of 5000 exceeds every order listed.
    for (int n : {3, 12, 21, 22, 23, 60, 200, 1000}) {
      for (int rk : {1, 5, 10, 11, 30, 100, 5000}) {
        const Matrix m = n >= 200 ? family(-3, n) : random_matrix("mixed", n, unsigned(n + rk));
        const std::size_t size = dlasqd_work_size(v, n, rk);
        // The whole array starts as guard values, not zeros, so the run also shows that the front
        // end needs no cleared workspace. The last 64 entries lie beyond the computed size.
        Vec work(size + 64, guard), d = m.q;
        int info = -1;
        double adf = 0.0;
        // The minimum window is capped at rk, so rk = 1 passes 1 and not 2.
        dlasqd_front(v, n, rk, 2 < rk ? 2 : rk, d.data(), m.e.data(), work.data(), info, adf,
                     nullptr);
        ASSERT_EQ(info, 0);
        for (std::size_t i = size; i < work.size(); ++i) {
          ASSERT_EQ(work[i], guard) << "variant " << int(v) << " n=" << n << " rk=" << rk
                                    << ": work(" << i + 1 << ") of " << size << " written";
        }
      }
    }
  }
}

// One faulty call with its full expected message. The message also serves as data: the index in
// its brackets is the bad_index expected from C.
struct BadCall {
  Vec d, e;
  aedqds::options opts;
  const char* what;
  int c_status;  // what the C interface returns for the same (0: not expressible)
};

TEST(Api, BadInputIsReportedByNameAndChangesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Vec d20(20, 1.0), e19(19, 0.5);
  Vec d_nan = d20, e_nan = e19, d_inf = d20, e_inf = e19;
  d_nan[17] = nan;
  // A NaN with its sign flipped must be reported as plain NaN. Index 0 here and the indices 19 and
  // 18 below test both ends of the arrays.
  e_nan[0] = -nan;
  d_inf[19] = -inf;
  e_inf[18] = inf;
  // A nonzero C status is minus the position of the faulty argument: method 1, d 3, e 4, options
  // 5. Wrong lengths of e have status 0 because C passes a bare pointer.
  const BadCall cases[] = {
      {d20, Vec(7, 1.0), {}, "e has 7 entries, expected 19", 0},
      {d20, Vec(20, 1.0), {}, "e has 20 entries, expected 19", 0},
      {{}, {1.0}, {}, "e has 1 entry, expected 0", 0},
      {d_nan, e19, {}, "d[17] is NaN", -3},
      {d20, e_nan, {}, "e[0] is NaN", -4},
      {d_inf, e19, {}, "d[19] is infinite", -3},
      {d20, e_inf, {}, "e[18] is infinite", -4},
      {d20, e19, {method::aggdef1_dqds, 0, 1}, "options.window is 0, expected at least 1", -5},
      {d20, e19, {method::aggdef2_dqds, 10, 11},
       "options.min_window is 11, expected 1 to options.window (10)", 0},
      {d20, e19, {method::aggdef1_dqds, 10, 0},
       "options.min_window is 0, expected 1 to options.window (10)", -5},
      {d20, e19, {method(7)}, "options.method is 7, not a known method", -1},
  };
  // The recorder is shared between tests, so it is cleared here for the count at the end to cover
  // these cases alone.
  xerbla_record = {};
  for (const BadCall& c : cases) {
    SCOPED_TRACE(c.what);
    Vec d = c.d;
    aedqds::workspace w;
    aedqds::statistics st;
    // 99 is a marker: a rejected call must leave the caller's statistics as they were.
    st.iterations = 99;
    try {
      aedqds::singular_values(d, c.e, w, c.opts, &st);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& x) {
      EXPECT_STREQ(x.what(), c.what);
    }
    // Compared by bits because a NaN is unequal to itself, so == would fail on the untouched
    // d_nan.
    EXPECT_TRUE(same_bits(d, c.d));
    EXPECT_EQ(st.iterations, 99);
    // A capacity still at zero shows that the input is checked before the workspace is allocated.
    EXPECT_EQ(w.capacity(), 0u);
    EXPECT_THROW(aedqds::singular_values(c.d, c.e, c.opts), std::invalid_argument);
    if (c.c_status != 0) {
      // The C calls: the same status, the entry's index from the _ex form.
      aedqds_stats cs{};
      cs.iterations = 99;
      cs.bad_index = 99;
      const aedqds_method cm = c.c_status == -1 ? aedqds_method(7) : AEDQDS_AGGDEF1_DQDS;
      const int n = int(d.size());
      // The plain C form takes no options, so status -5 can only come from the _ex form. The plain
      // form also leaves bad_index alone, and the marker 99 survives.
      if (c.c_status != -5) {
        EXPECT_EQ(aedqds_singular_values(cm, n, d.data(), c.e.data(), &cs), c.c_status);
        EXPECT_EQ(cs.bad_index, 99);
      }
      aedqds_options co = AEDQDS_OPTIONS_INIT;
      co.window = c.opts.window;
      co.min_window = c.opts.min_window;
      EXPECT_EQ(aedqds_singular_values_ex(cm, n, d.data(), c.e.data(), &co, &cs), c.c_status);
      const std::string what = c.what;
      const std::size_t bracket = what.find('[');
      // "d[17] is NaN" gives 17, since stoll stops at the closing bracket. A message without a
      // bracket, such as one about the method or the options, expects -1.
      EXPECT_EQ(cs.bad_index, bracket == std::string::npos ? -1 : std::stoll(what.substr(bracket + 1)));
      EXPECT_TRUE(same_bits(d, c.d));
      EXPECT_EQ(cs.iterations, 99);
    }
  }
  EXPECT_EQ(xerbla_record.calls, 0) << "LAPACK's xerbla was reached";
}

// Windows of 0 and -4 would be refused for aggdef1_dqds and aggdef2_dqds. These three methods do
// not use the bounds, so such values must neither throw nor alter a bit of the result.
TEST(Api, WindowBoundsAreOnlyCheckedWhereTheyAreRead) {
  const Matrix m = family(-3, 300);
  const Vec e = superdiagonal(m);
  for (method mt : {method::dlasq1, method::aggdef2_dqd, method::automatic}) {
    const aedqds::result with_defaults = aedqds::singular_values(m.q, e, {mt});
    for (int window : {0, -4}) {
      const aedqds::result r = aedqds::singular_values(m.q, e, {mt, window, window});
      EXPECT_TRUE(same_bits(r.values, with_defaults.values)) << int(mt) << " " << window;
    }
  }
}

TEST(Api, OrdersBeyondTheSolversIndicesAreRefusedBeforeAnythingIsRead) {
  // Spans far longer than their buffers: only their sizes may be looked at
  // (AddressSanitizer reports any read).
  Vec shortbuf(4, 1.0);
  // 2^31 does not fit an int, so it must be refused before any narrowing. The second size is the
  // first order above the limit and would still fit.
  const std::size_t sizes[] = {std::size_t(1) << 31, aedqds::max_order + 1};
  for (std::size_t n : sizes) {
    // Building a span reads nothing, so the false length is harmless until an element is touched.
    // The length n - 1 for e is consistent, which leaves the order as the only reason to refuse.
    std::span<const double> d(shortbuf.data(), n), e(shortbuf.data(), n - 1);
    std::span<double> dw(shortbuf.data(), n);
    const std::string what = "d has " + std::to_string(n) +
                             " entries, more than aedqds::max_order (536805376), the largest "
                             "order the solvers index";
    for (method mt : {method::dlasq1, method::automatic}) {
      try {
        aedqds::singular_values(d, e, {mt});
        ADD_FAILURE() << "no exception";
      } catch (const std::invalid_argument& x) {
        EXPECT_EQ(x.what(), what);
      }
      aedqds::workspace w;
      EXPECT_THROW(aedqds::singular_values(dw, e, w, {mt}), std::invalid_argument);
      EXPECT_THROW(w.reserve(n, {mt}), std::invalid_argument);
      EXPECT_EQ(w.capacity(), 0u);
    }
  }
  // Sizes are checked before the copy, whatever the order.
  EXPECT_THROW(aedqds::singular_values(std::span<const double>(shortbuf.data(), std::size_t(1) << 30),
                                       std::span<const double>(shortbuf.data(), 3)),
               std::invalid_argument);
  // The same refusal from C, where the length cannot be seen.
  for (int n : {INT_MAX, int(AEDQDS_MAX_ORDER) + 1})
    EXPECT_EQ(aedqds_singular_values(AEDQDS_AUTOMATIC, n, shortbuf.data(), shortbuf.data(),
                                     nullptr),
              -2);
  EXPECT_EQ(std::size_t(AEDQDS_MAX_ORDER), aedqds::max_order);
  // The limit is 2^29 - 2^16. Four times that plus 2^17 is 2147352576, just below INT_MAX, while
  // an order 2^16 larger gives 2^31, just above it. The 64-bit casts keep the test's own
  // arithmetic from overflowing.
  EXPECT_LT(4 * std::int64_t(aedqds::max_order) + (1 << 17), std::int64_t(INT_MAX));
  EXPECT_GE(4 * std::int64_t(aedqds::max_order + (1 << 16)), std::int64_t(INT_MAX));
}

TEST(Api, CArgumentChecks) {
  double d[3] = {1.0, -2.0, 3.0}, e[2] = {0.5, 0.25};
  EXPECT_EQ(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, -1, d, e, nullptr), -2);
  EXPECT_EQ(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, 3, nullptr, e, nullptr), -3);
  EXPECT_EQ(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, 3, d, nullptr, nullptr), -4);
  // Null pointers are accepted where the arrays have no entries: both at order 0, and e alone at
  // order 1, which has no superdiagonal.
  EXPECT_EQ(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, 1, d, nullptr, nullptr), 0);
  EXPECT_EQ(d[0], 1.0);
  // Singular values are never negative, so the surviving -2.0 shows that the refused calls did not
  // touch d.
  EXPECT_EQ(d[1], -2.0);
  // 17 and -99 stand for codes outside the defined set: even those must get a non-null text of
  // more than five characters.
  for (int s : {0, -1, -2, -3, -4, 1, 2, 3, 17, -99, AEDQDS_OUT_OF_MEMORY,
                AEDQDS_INTERNAL_ERROR}) {
    ASSERT_NE(aedqds_strerror(s), nullptr);
    EXPECT_GT(std::string(aedqds_strerror(s)).size(), 5u) << s;
  }
}

TEST(Api, TheSwitchAloneDecidesWhetherTheClassicRoutinesPrint) {
  const Matrix m = family(-3, 400);
  // The earlier setting is saved by hand and put back on the last line. The checks between are
  // EXPECTs, which carry on after a failure, so the restoring line is still reached.
  const bool was = set_solver_lines(false);
  EXPECT_EQ(run_solver(aggdef2_dqd, m).out, "");
  set_solver_lines(true);
  EXPECT_NE(run_solver(aggdef2_dqd, m).out.find(" # of deflated elements"), std::string::npos);
  {
    // The lines are on when this scope begins, so the two checks show that quiet_scope turns them
    // off and its end turns them on again.
    const quiet_scope quiet;
    EXPECT_FALSE(solver_lines_on());
  }
  EXPECT_TRUE(solver_lines_on());
  set_solver_lines(was);
}

}  // namespace
