// The C interface over the C++ one: exceptions become statuses.
#include "aedqds/aedqds_c.h"

#include <new>
#include <span>

#include "aedqds/aedqds.hpp"
#include "singular_values_kept.h"
#include "status_text.h"

namespace {

// The method as an int: a caller's enum may hold any value.
aedqds::method to_method(int m) {
  // There is no default case: a value that matches none leaves the switch and reaches the throw,
  // whose position 1 solve turns into status -1.
  switch (m) {
    case AEDQDS_DLASQ1:
      return aedqds::method::dlasq1;
    case AEDQDS_AGGDEF1_DQDS:
      return aedqds::method::aggdef1_dqds;
    case AEDQDS_AGGDEF2_DQDS:
      return aedqds::method::aggdef2_dqds;
    case AEDQDS_AGGDEF2_DQD:
      return aedqds::method::aggdef2_dqd;
    case AEDQDS_AUTOMATIC:
      return aedqds::method::automatic;
  }
  throw bad_argument(1, "unknown method");
}

// Leaves bad_index alone, since not every caller's struct has that field; solve writes it
// separately.
void to_c(const aedqds::statistics& s, aedqds_stats& c) {
  c.iterations = s.iterations;
  c.divisions = s.divisions;
  c.divisions_per_n2 = s.divisions_per_n2;
  c.failed_shift_percent = s.failed_shift_percent;
  c.deflated = s.deflated;
  c.windows = s.windows;
  c.rotations = s.rotations;
  c.seconds = s.seconds;
  c.deflation_seconds = s.deflation_seconds;
}

// C callers size their input by the macro while solve tests n against the C++ constant, so the two
// must agree.
static_assert(AEDQDS_MAX_ORDER == aedqds::max_order);

// The fields of an aedqds_options that the caller's header had: those
// within opts->size. A field added later is read only when size covers it.
template <class Field>
bool has_field(const aedqds_options& o, const Field aedqds_options::*field) {
  const auto* base = reinterpret_cast<const char*>(&o);
  const auto* at = reinterpret_cast<const char*>(&(o.*field));
  // The field counts only when its last byte lies within size: a 4-byte field at offset 8 needs a
  // size of at least 12.
  return o.size >= std::size_t(at - base) + sizeof(Field);
}

aedqds::options to_options(int method, const aedqds_options* c) {
  aedqds::options opts;
  opts.method = to_method(method);
  if (c == nullptr) return opts;
  // The least a caller must declare: a size of 0 fails here and comes back as status -5.
  if (!has_field(*c, &aedqds_options::min_window))
    throw bad_argument(5, "options not initialised");
  opts.window = c->window;
  opts.min_window = c->min_window;
  // A size that stops short of threads keeps the C++ default.
  if (has_field(*c, &aedqds_options::threads)) opts.threads = c->threads;
  return opts;
}

// Both C calls: statuses for exceptions; `bad_index` says whether the
// caller's stats have that field to write.
int solve(int method, int n, double* d, const double* e, const aedqds_options* c,
          aedqds_stats* stats, bool bad_index) {
  long long index = -1;
  const int status = [&]() -> int {
    try {
      // Converted before n and the pointers are looked at, so an unknown method gives -1 even when
      // n is wrong too.
      const aedqds::options opts = to_options(method, c);
      if (n < 0 || std::size_t(n) > aedqds::max_order) return -2;
      // A null pointer passes when there is nothing to read through it: d at order 0, e at orders
      // 0 and 1.
      if (d == nullptr && n > 0) return -3;
      if (e == nullptr && n > 1) return -4;
      // Order 0 is handled apart because 0 - 1 would wrap in size_t.
      const std::size_t m = n > 1 ? std::size_t(n) - 1 : 0;
      aedqds::statistics st;
      aedqds::singular_values_kept(std::span<double>(d, std::size_t(n)),
                                   std::span<const double>(e, m), opts, &st);
      // Reached only on success; after a failure the caller's statistics keep their old contents.
      if (stats != nullptr) to_c(st, *stats);
      return 0;
    } catch (const bad_argument& x) {
      index = x.index();
      // A NaN in d[17] arrives with position 3 and index 17, giving status -3 and bad_index 17.
      return -x.position();
    } catch (const aedqds::convergence_error& x) {
      // The solver's own positive status, so its sign tells a failed run from a rejected argument.
      return x.info();
    } catch (const std::bad_alloc&) {
      return AEDQDS_OUT_OF_MEMORY;
    } catch (...) {
      return AEDQDS_INTERNAL_ERROR;
    }
  }();
  // Written on success as well, as -1, so an index from an earlier call cannot linger.
  if (bad_index && stats != nullptr) stats->bad_index = index;
  return status;
}

}  // namespace

extern "C" int aedqds_singular_values(aedqds_method method, int n, double* d, const double* e,
                                      aedqds_stats* stats) {
  // Passes false so that bad_index is never written through this entry point.
  return solve(int(method), n, d, e, nullptr, stats, false);
}

extern "C" int aedqds_singular_values_ex(aedqds_method method, int n, double* d,
                                         const double* e, const aedqds_options* opts,
                                         aedqds_stats* stats) {
  return solve(int(method), n, d, e, opts, stats, true);
}

extern "C" void aedqds_options_init(aedqds_options* opts) {
  if (opts != nullptr) *opts = AEDQDS_OPTIONS_INIT;
}

extern "C" const char* aedqds_version(void) { return AEDQDS_VERSION_STRING; }

extern "C" const char* aedqds_strerror(int status) { return status_text(status); }
