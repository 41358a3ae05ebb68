/*
 * Appends real numbers to a growing line, giving NaN and the infinities fixed words and finite
 * values a precision chosen by their type.
 */
#include "line.h"

#include <cmath>

namespace line_detail {
namespace {
void put_real(std::string& s, double v, const char* form) {
  if (std::isnan(v)) {
    s += "NaN";
  } else if (std::isinf(v)) {
    s += v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[40];
    std::snprintf(buf, sizeof buf, form, v);
    s += buf;
  }
}
}  // namespace

void put(std::string& s, double v) { put_real(s, v, "%#.17g"); }
void put(std::string& s, float v) { put_real(s, double(v), "%#.9g"); }
}  // namespace line_detail
