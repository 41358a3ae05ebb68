#include "edit_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace edit {
namespace {

std::string stars(const int& w) { return std::string(w > 0 ? w : 0, '*'); }

// s right-justified in w characters, or asterisks when it is longer.
std::string justify(const int& w, const std::string& s) {
  if (int(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}

// NaN and infinities take the same form under every real descriptor.
std::string non_finite(const int& w, const double& v) {
  if (std::isnan(v)) return justify(w, "NaN");
  if (v < 0) return justify(w, w >= 9 ? "-Infinity" : "-Inf");
  return justify(w, w >= 8 ? "Infinity" : "Inf");
}

// Sign and body, dropping the optional zero before the point when only that
// keeps the field from overflowing.
std::string signed_field(const int& w, const bool& neg, const std::string& body,
                         const bool& zero_optional) {
  std::string s = (neg ? "-" : "") + body;
  if (int(s.size()) > w && zero_optional) s = (neg ? "-" : "") + body.substr(1);
  return justify(w, s);
}

}  // namespace

std::string f(const int& w, const int& d, const double& v) {
  if (!std::isfinite(v)) return non_finite(w, v);
  // glibc prints the exact binary value rounded to nearest, ties to even.
  const int len = std::snprintf(nullptr, 0, "%#.*f", d, std::fabs(v));
  std::string body(len, '\0');
  std::snprintf(body.data(), len + 1, "%#.*f", d, std::fabs(v));
  const bool zero_optional = d > 0 && body[0] == '0';
  return signed_field(w, std::signbit(v), body, zero_optional);
}

std::string i(const int& w, const int& m, const int& v) {
  const long long mag = std::llabs((long long)v);
  std::string digits = (m == 0 && v == 0) ? std::string() : std::to_string(mag);
  if (int(digits.size()) < m) digits.insert(0, m - digits.size(), '0');
  return justify(w, (v < 0 ? "-" : "") + digits);
}

std::string e(const int& w, const int& d, const double& v) {
  if (!std::isfinite(v)) return non_finite(w, v);
  std::string digits(d, '0');
  int expo = 0;
  if (v != 0) {
    // d significant digits as d1.d2..dd e+xx; the 0.d1d2..dd form has the
    // exponent one higher.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    const std::string s = buf;
    digits = s.substr(0, 1) + (d > 1 ? s.substr(2, d - 1) : std::string());
    expo = std::atoi(s.c_str() + s.find('e') + 1) + 1;
  }
  const int ae = std::abs(expo);
  if (ae > 999) return stars(w);
  char ebuf[8];
  if (ae <= 99)
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", expo < 0 ? '-' : '+', ae);
  else
    std::snprintf(ebuf, sizeof ebuf, "%c%03d", expo < 0 ? '-' : '+', ae);
  return signed_field(w, std::signbit(v), "0." + digits + ebuf, true);
}

std::string x(const int& n) { return std::string(n > 0 ? n : 0, ' '); }

}  // namespace edit
