// The free-format line writer used for every free-format line of the system.
// Items go to standard output in order, one blank apart: texts as given,
// integers in decimal, doubles with 17 significant digits and single-precision
// values with 9, always with a decimal point, so each reads back exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace line_detail {
inline void put(std::string& s, const char* text) { s += text; }
inline void put(std::string& s, const std::string& text) { s += text; }
inline void put(std::string& s, int v) { s += std::to_string(v); }
inline void put(std::string& s, std::int64_t v) { s += std::to_string(v); }
void put(std::string& s, double v);
void put(std::string& s, float v);
}  // namespace line_detail

// Formats the items of one free-format line, without the newline.
template <class... Items>
std::string format_line(const Items&... items) {
  std::string s;
  bool first = true;
  ((s += first ? "" : " ", first = false, line_detail::put(s, items)), ...);
  return s;
}

// Writes one free-format line to standard output; no items give an empty line.
template <class... Items>
void line(const Items&... items) {
  std::string s = format_line(items...);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stdout);
}
