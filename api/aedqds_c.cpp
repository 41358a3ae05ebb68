// The C interface over the C++ one: exceptions become statuses.
#include "aedqds/aedqds_c.h"

#include <new>
#include <span>

#include "aedqds/aedqds.hpp"
#include "status_text.h"

namespace {

aedqds::method to_method(aedqds_method m) {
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

}  // namespace

extern "C" int aedqds_singular_values(aedqds_method method, int n, double* d, const double* e,
                                      aedqds_stats* stats) {
  try {
    aedqds::options opts;
    opts.method = to_method(method);
    if (n < 0) return -2;
    if (d == nullptr && n > 0) return -3;
    if (e == nullptr && n > 1) return -4;
    const std::size_t m = n > 1 ? std::size_t(n) - 1 : 0;
    aedqds::workspace w;
    aedqds::statistics st;
    aedqds::singular_values(std::span<double>(d, std::size_t(n)),
                            std::span<const double>(e, m), w, opts, &st);
    if (stats != nullptr) to_c(st, *stats);
    return 0;
  } catch (const bad_argument& x) {
    return -x.position();
  } catch (const aedqds::convergence_error& x) {
    return x.info();
  } catch (const std::bad_alloc&) {
    return AEDQDS_OUT_OF_MEMORY;
  } catch (...) {
    return AEDQDS_INTERNAL_ERROR;
  }
}

extern "C" const char* aedqds_strerror(int status) { return status_text(status); }
