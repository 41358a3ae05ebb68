// Failures inside the solvers reach the callers of the typed interfaces as
// errors, with nothing of theirs changed: an iteration that never converges
// (this program's dlasq4_ can withhold every shift, and on a matrix whose
// singular values agree to five digits steps without shifts converge far
// too slowly for the step limit; the matrix has more rows than the small
// blocks, which take the library's own shift) and memory that runs out (its operator
// new[] can fail, which is what the dqds-based window deflation allocates
// with).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "aedqds.h"
#include "aedqds/aedqds.hpp"
#include "aedqds/aedqds_c.h"
#include "dqds_small_blocks.h"
#include "solver_runs.h"

namespace fault {
std::atomic<bool> no_shift{false};   // dlasq4_ chooses the shift 0
std::atomic<bool> no_arrays{false};  // operator new[] fails
}  // namespace fault

extern "C" void dlasq4_(const int* i0, const int* n0, const double* z, const int* pp,
                        const int* n0in, const double* dmin, const double* dmin1,
                        const double* dmin2, const double* dn, const double* dn1,
                        const double* dn2, double* tau, int* ttype, double* g) {
  using Fn = void (*)(const int*, const int*, const double*, const int*, const int*,
                      const double*, const double*, const double*, const double*,
                      const double*, const double*, double*, int*, double*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlasq4_"));
  if (real == nullptr) {
    std::fprintf(stderr, "cannot find LAPACK's dlasq4_\n");
    std::abort();
  }
  if (fault::no_shift)
    *tau = 0.0;
  else
    real(i0, n0, z, pp, n0in, dmin, dmin1, dmin2, dn, dn1, dn2, tau, ttype, g);
}

void* operator new[](std::size_t size) {
  if (fault::no_arrays) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using aedqds::method;
using Vec = std::vector<double>;

struct Fault {
  std::atomic<bool>& flag;
  explicit Fault(std::atomic<bool>& f) : flag(f) { flag = true; }
  ~Fault() { flag = false; }
};

TEST(ApiFailure, ConvergenceErrorCarriesTheStatusAndChangesNothing) {
  Vec d0, e;
  for (int i = 0; i <= dqds_small_rows; ++i) {
    d0.push_back(i % 3 == 1 ? -1.0 : 1.0);
    if (i > 0) e.push_back(i % 2 == 0 ? 1e-5 : -1e-5);
  }
  const int n = int(d0.size());
  for (method mt : {method::dlasq1, method::aggdef1_dqds, method::aggdef2_dqds,
                    method::aggdef2_dqd, method::automatic}) {
    SCOPED_TRACE(int(mt));
    Vec d = d0;
    aedqds::workspace w;
    aedqds::statistics st;
    st.iterations = 99;
    {
      const Fault f(fault::no_shift);
      try {
        aedqds::singular_values(d, e, w, {mt}, &st);
        ADD_FAILURE() << "no exception";
      } catch (const aedqds::convergence_error& x) {
        EXPECT_EQ(x.info(), 2);
        EXPECT_EQ(std::string(x.what()),
                  "singular_values: the iteration failed: a block did not converge within its "
                  "step limit (status 2)");
      }
      EXPECT_EQ(d, d0);
      EXPECT_EQ(st.iterations, 99);
      const aedqds_method cm = aedqds_method(int(mt));
      aedqds_stats cs{};
      EXPECT_EQ(aedqds_singular_values(cm, n, d.data(), e.data(), &cs), 2);
      EXPECT_EQ(d, d0);
      EXPECT_EQ(cs.iterations, 0);
    }
    // And the same call works again afterwards, in the same workspace.
    aedqds::singular_values(d, e, w, {mt}, &st);
    EXPECT_EQ(d, aedqds::singular_values(d0, e, {mt}).values);
  }
}

TEST(ApiFailure, RunningOutOfMemoryInWindowDeflationReachesTheCaller) {
  const Matrix m = family(-3, 600);
  const Vec e(m.e.begin(), m.e.end() - 1);
  for (method mt : {method::aggdef2_dqds, method::aggdef2_dqd}) {
    SCOPED_TRACE(int(mt));
    Vec d = m.q;
    aedqds::workspace w;
    w.reserve(d.size(), {mt});
    {
      const Fault f(fault::no_arrays);
      EXPECT_THROW(aedqds::singular_values(d, e, w, {mt}), std::bad_alloc);
      EXPECT_EQ(d, m.q);
      EXPECT_EQ(aedqds_singular_values(aedqds_method(int(mt)), int(d.size()), d.data(),
                                       e.data(), nullptr),
                AEDQDS_OUT_OF_MEMORY);
      EXPECT_EQ(d, m.q);
    }
    EXPECT_GT(aedqds::singular_values(d, e, {mt}).stats.windows, 0);
  }
  // The classic routine passes it on too (the benchmark reports it and stops).
  const int n = int(m.q.size()), k = 10, k0 = 2, p = 0;
  Vec d = m.q, work(work_size(n, k));
  int info = 0;
  double adf = 0.0;
  const Fault f(fault::no_arrays);
  EXPECT_THROW(dlasqdd1(n, k, k0, p, d.data(), m.e.data(), work.data(), nullptr, info, adf),
               std::bad_alloc);
}

// On many threads (the automatic method's blocks side by side) a failure of
// any block, status or exception, reaches the caller as on one thread.
TEST(ApiFailure, FailuresOnManyThreadsReachTheCallerAsOnOne) {
  // 100 blocks just above the small ones (which take the inline shift) whose
  // values agree to five digits.
  const int rows = dqds_small_rows + 8;
  Vec d0, e;
  for (int i = 0; i < 100 * rows; ++i) {
    d0.push_back(i % 2 ? -1.0 : 1.0);
    if (i > 0) e.push_back(i % rows == 0 ? 0.0 : 1e-5);
  }
  for (int threads : {1, 4}) {
    aedqds::options o;
    o.threads = threads;
    Vec d = d0;
    aedqds::workspace w;
    const Fault f(fault::no_shift);
    try {
      aedqds::singular_values(d, e, w, o);
      ADD_FAILURE() << "no exception";
    } catch (const aedqds::convergence_error& x) {
      EXPECT_EQ(x.info(), 2) << threads;
    }
    EXPECT_EQ(d, d0);
  }
  const Matrix m = family(-3, 4000);
  Vec me(m.e.begin(), m.e.end() - 1);
  for (std::size_t i = 499; i < me.size(); i += 500) me[i] = 0.0;
  for (int threads : {1, 4}) {
    aedqds::options o;
    o.threads = threads;
    Vec d = m.q;
    const Fault f(fault::no_arrays);
    EXPECT_THROW(aedqds::singular_values(d, me, o), std::bad_alloc) << threads;
    EXPECT_EQ(d, m.q);
  }
}

}  // namespace
