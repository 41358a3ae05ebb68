/*
 * Splits an argument at its commas, and finds a median by sorting its own copy of the samples.
 */
#include "command_lists.h"

#include <algorithm>

std::vector<std::string> comma_list(const std::string& s) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (a <= s.size()) {
    const std::size_t b = std::min(s.find(',', a), s.size());
    if (b > a) out.push_back(s.substr(a, b - a));
    // After the last item b is s.size(), so a passes it and the loop ends.
    a = b + 1;
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}
