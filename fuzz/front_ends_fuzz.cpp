// libFuzzer target for the front ends dlasqd10, dlasqdd1, dlasqd1 and the
// automatic method's dlasqa1.
//
// Input bytes (all optional; missing ones read as 0):
//   byte 0      0xFF: a negative order -1 - (byte 1 % 4); otherwise unused
//   bytes 1, 2  order n = (byte1 + 256 byte2) % (max_order + 1)
//   byte 3      window bound k = byte3 % 43 - 2 (-2 .. 40)
//   byte 4      smallest window k0 = 1 + byte4 % 4
//   then        entries d(1), e(1), d(2), e(2), ..., d(n), two bytes each
//               (kind, value; kind 15 takes the next eight bytes as the bit
//               pattern); when the bytes run out the decoded entries repeat
//               cyclically (all ones when there are none).
//
// Checks, for each solver: no memory error or undefined behaviour (the build
// adds the sanitizers; d, e and work are allocated at exactly the documented
// sizes); info = -2 with one xerbla report for n < 0 and nothing touched;
// otherwise no xerbla report, e unchanged, info 0 for finite input (a status
// 1..3 of the core is accepted for input with infinities or NaNs); and, for
// finite input, whenever the reference succeeds and the solver returns 0, the
// values are sorted, non-negative and close to the reference's (see
// within_tolerance; the bisection reference judges where they differ). The
// reference is the zero-shift QR of LAPACK's dbdsqr (one row of U asked for
// selects that path): relatively accurate, and bounded by its own iteration
// limit. LAPACK's dlasq1 is not called: on some inputs it never returns (a
// seed of the corpus is one).
//
// The solvers print statistics lines; standard output goes to /dev/null.
// With FRONT_ENDS_FUZZ_REPORT set, every new worst difference is written to
// standard error, in the two measures of within_tolerance.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "aedqds.h"
#include "gk_bisection.h"
#include "lapack.h"

namespace {

constexpr int max_order = 300;

struct XerblaRecord {
  int calls = 0;
  int arg = 0;
  char name[8] = {};
};
XerblaRecord xerbla_record;

}  // namespace

// LAPACK's own xerbla stops the program; record the report instead.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t len) {
  xerbla_record.calls += 1;
  xerbla_record.arg = *info;
  std::size_t m = len < 7 ? len : 7;
  while (m > 0 && srname[m - 1] == ' ') --m;
  std::memcpy(xerbla_record.name, srname, m);
  xerbla_record.name[m] = '\0';
}

namespace {

[[noreturn]] void fail(const char* what, int solver, int n) {
  std::fprintf(stderr, "front_ends_fuzz: %s (solver %d, n = %d)\n", what, solver, n);
  std::abort();
}

struct Bytes {
  const std::uint8_t* p;
  std::size_t size;
  std::size_t pos = 0;
  std::uint8_t next() { return pos < size ? p[pos++] : 0; }
  bool empty() const { return pos >= size; }
};

// One entry from a kind byte and a value byte: zeros of both signs, small
// integers (repeated values), ordinary magnitudes, powers of two across the
// whole exponent range, subnormals, huge values, infinities, NaNs, values one
// ulp apart, and raw bit patterns.
double entry(Bytes& b) {
  const int kind = b.next() % 16;
  const int v = b.next();
  const double sign = (v & 1) ? -1.0 : 1.0;
  switch (kind) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return double(v % 8);
    case 3: return -double(v % 8);
    case 4: return (v + 1) / 37.0;
    case 5: return -(v + 1) / 37.0;
    case 6: return sign * std::ldexp(1.0, (v >> 1) - 64);
    case 7: return sign * std::ldexp(1.0 + (v & 6) / 8.0, 8 * (v >> 1) - 1074 + 4 * (v & 1));
    case 8: return sign * std::ldexp(double(v >> 1), -1074);
    case 9: return sign * (std::numeric_limits<double>::max() / (1 + (v >> 1)));
    case 10: return sign * std::numeric_limits<double>::infinity();
    case 11: return std::numeric_limits<double>::quiet_NaN();
    case 12: return 1.0 + (v >> 1) * std::numeric_limits<double>::epsilon();
    case 13: return sign * std::ldexp(1.0 + (v >> 4) / 16.0, -8 * (v & 15));
    case 14: return sign * std::ldexp(1.0 + (v >> 4) / 16.0, 8 * (v & 15));
    default: {
      std::uint64_t bits = v;
      for (int i = 1; i < 8; ++i) bits = (bits << 8) | b.next();
      double x;
      std::memcpy(&x, &bits, sizeof x);
      return x;
    }
  }
}

// Values a of an own solver and r of the reference agree when, for each i,
//   |a(i) - r(i)| <= rel * (r(i) + floor) + 4 u,
//   rel = 8 max(n, 16) eps,   floor = 1e-150 r(1),   u = smallest subnormal,
// or when both lie below the floor; where they do not, a(i) is held to the
// same test against the bisection reference in place of r(i): the reference
// is itself a few n eps off at times.
// That is what the solvers guarantee: every value down to 1e-150 r(1) to a
// few n eps of itself, and never better than about 100 eps in a tight
// cluster, whatever n: the deflation test neglects an off-diagonal of up to
// (100 eps)^2 times the squared values, which moves two nearly equal values
// apart or together by up to 100 eps relative (at n = 3, dlasq1 and all
// three solvers are 31 eps off on a pair 1.4e-14 apart). Below, the dqds step's last pivots, q * (d / (d + e)),
// can underflow where a tiny value's pivot meets a coupling 1e308 times
// larger (the squares of values 1e-154 apart), in LAPACK's step as in the
// solvers, and the value may lose every digit; there only its size relative
// to r(1) holds. Values near the subnormal range carry only the digits the
// format has, hence the few units u.
double rel_units = 8.0;
double floor_share = 1e-150;

// Checks a against r (the matrix is d0, e0); worst_rel collects the largest
// |a(i) - r(i)| / r(i), worst_units the largest (|a(i) - ref| - 4 u) /
// ((ref + floor) max(n, 16) eps), ref being r(i) or, where that fails, the
// bisection.
bool within_tolerance(int n, const double* a, const double* r, const std::vector<double>& d0,
                      const std::vector<double>& e0, double& worst_rel, double& worst_units) {
  const double neps = (n > 16 ? n : 16) * std::numeric_limits<double>::epsilon();
  const double floor = floor_share * r[0];
  const double units_of_u = 4.0 * std::numeric_limits<double>::denorm_min();
  const auto units = [&](double x, double ref) {
    return (std::fabs(x - ref) - units_of_u) / (ref + floor) / neps;
  };
  std::unique_ptr<GkBisection> gk;  // built on the first disagreement
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    const double diff = std::fabs(a[i] - r[i]);
    if (diff == 0.0) continue;
    const double q = diff / r[i];
    if (!(q <= worst_rel)) worst_rel = q;
    double ref = r[i];
    if (!(units(a[i], ref) <= rel_units)) {
      if (!gk) gk = std::make_unique<GkBisection>(d0, e0);
      ref = double(gk->value(i + 1));
    }
    // Below the floor only the size holds.
    if (a[i] <= floor && ref <= floor) continue;
    const double u = units(a[i], ref);
    if (!(u <= worst_units)) worst_units = u;
    if (!(u <= rel_units)) ok = false;
  }
  return ok;
}

struct Worst {
  double rel = 0.0, units = 0.0;
};
Worst worst[4];
bool report = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The solvers' statistics lines would drown libFuzzer's own report.
  std::fflush(stdout);
  const int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  report = std::getenv("FRONT_ENDS_FUZZ_REPORT") != nullptr;
  // Tolerance overrides for experiments: rel in units of n eps, the floor's
  // share of r(1).
  if (const char* t = std::getenv("FRONT_ENDS_FUZZ_REL")) rel_units = std::atof(t);
  if (const char* t = std::getenv("FRONT_ENDS_FUZZ_FLOOR")) floor_share = std::atof(t);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b{data, size};
  const int mode = b.next();
  const int lo = b.next();
  const int hi = b.next();
  int n = (lo + 256 * hi) % (max_order + 1);
  if (mode == 0xFF) n = -1 - lo % 4;
  const int k_in = b.next() % 43 - 2;
  const int k0_in = 1 + b.next() % 4;

  // The matrix: d and e interleaved, repeated when the bytes run out.
  const int m = n > 0 ? 2 * n - 1 : 0;
  std::vector<double> entries;
  while (int(entries.size()) < m && !b.empty()) entries.push_back(entry(b));
  if (entries.empty()) entries.push_back(1.0);
  std::vector<double> d0(n > 0 ? n : 0), e0(n > 1 ? n - 1 : 0);
  bool finite = true;
  for (int i = 0; i < m; ++i) {
    const double x = entries[std::size_t(i) % entries.size()];
    if (!std::isfinite(x)) finite = false;
    if (i % 2 == 0)
      d0[i / 2] = x;
    else
      e0[i / 2] = x;
  }

  // The reference, for finite input only. dbdsqr does not scale, and takes
  // entries below about n^2 times the underflow threshold for zeros: the
  // matrix goes in scaled by a power of two (exactly) to a largest entry of
  // 2^400, and the values come back scaled by its inverse.
  std::vector<double> ref = d0;
  bool ref_ok = false;
  if (n > 0 && finite) {
    std::vector<double> e = e0, work(4 * std::size_t(n));
    std::vector<double> u(static_cast<std::size_t>(n));  // U: 1 by n
    double big = 0.0;
    for (double x : ref) big = std::fmax(big, std::fabs(x));
    for (double x : e) big = std::fmax(big, std::fabs(x));
    const int shift = big > 0.0 ? 400 - std::ilogb(big) : 0;
    for (double& x : ref) x = std::ldexp(x, shift);
    for (double& x : e) x = std::ldexp(x, shift);
    e.resize(std::size_t(n));
    double vt = 0.0, c = 0.0;
    int ref_info = -99;
    dbdsqr("U", n, 0, 1, 0, ref.data(), e.data(), &vt, 1, u.data(), 1, &c, 1, work.data(),
           ref_info);
    ref_ok = ref_info == 0;
    for (double& x : ref) {
      x = std::ldexp(x, -shift);
      ref_ok = ref_ok && std::isfinite(x);
    }
  }

  for (int s = 0; s < 4; ++s) {
    int k = k_in, k0 = k0_in, p = 7;
    // Work: 4n plus the documented scratch of each solver, exactly.
    std::size_t scratch = 0;
    if (n > 0) {
      const int kmax = s >= 2 ? int(std::sqrt(double(n))) : k;
      const std::size_t w = std::size_t(kmax + 1 > 11 ? kmax + 1 : 11);
      scratch = s == 0 ? 2 * w * w + 6 * w + 2 : 4 * w;
    }
    std::vector<double> d = d0, e = e0;
    std::vector<double> work(n > 0 ? 4 * std::size_t(n) + scratch : 0);
    double* dp = n > 0 ? d.data() : nullptr;  // nothing may be read for n <= 0
    const double* ep = n > 1 ? e.data() : nullptr;
    double* wp = n > 0 ? work.data() : nullptr;
    int info = -99;
    double adf_time = -1.0;
    xerbla_record = {};
    if (s == 0) dlasqd10(n, k, k0, p, dp, ep, wp, nullptr, info, adf_time);
    if (s == 1) dlasqdd1(n, k, k0, p, dp, ep, wp, nullptr, info, adf_time);
    if (s == 2) dlasqd1(n, k, k0, p, dp, ep, wp, nullptr, info, adf_time);
    if (s == 3) dlasqa1(n, dp, ep, wp, info, adf_time);

    if (n < 0) {
      if (info != -2) fail("info is not -2 for a negative order", s, n);
      if (xerbla_record.calls != 1 || xerbla_record.arg != 2 ||
          std::strcmp(xerbla_record.name, "DLASQ1") != 0)
        fail("no single xerbla report DLASQ1, 2", s, n);
      if (adf_time != -1.0) fail("adf_time changed", s, n);
      continue;
    }
    if (xerbla_record.calls != 0) fail("xerbla called for a valid order", s, n);
    if (!e0.empty() && std::memcmp(e.data(), e0.data(), e0.size() * sizeof(double)) != 0)
      fail("e changed", s, n);
    if (s == 2) {
      const int r = int(std::sqrt(double(n)));
      const bool ok = n > 1 ? (k == k_in && k0 == (r < 2 ? r : 2) && p == r)
                            : (k == 10 && k0 == 2 && p == 10 * n);
      if (!ok) fail("dlasqd1 set k, k0 or p wrongly", s, n);
    } else if (k != k_in || k0 != k0_in || p != 7) {
      fail("k, k0 or p changed", s, n);
    }
    if (info < 0 || info > 3) fail("info outside 0..3", s, n);
    if (finite && info != 0) fail("info not 0 for finite input", s, n);
    // With an infinity or a NaN in the input there is no reference.
    if (info != 0 || !ref_ok || !finite) continue;

    for (int i = 0; i < n; ++i) {
      if (!(d[i] >= 0.0)) fail("negative or NaN singular value", s, n);
      if (i > 0 && !(d[i] <= d[i - 1])) fail("singular values not in decreasing order", s, n);
    }
    if (n > 0) {
      const Worst before = worst[s];
      if (!within_tolerance(n, d.data(), ref.data(), d0, e0, worst[s].rel, worst[s].units))
        fail("singular values differ from the reference", s, n);
      if (report && (worst[s].rel > before.rel || worst[s].units > before.units))
        std::fprintf(stderr,
                     "solver %d n %d: worst relative difference %.3e, with floor %.4f n eps\n", s,
                     n, worst[s].rel, worst[s].units);
    }
  }
  return 0;
}
