#include "qd_initial_transforms_threads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "arr1.h"
#include "fork_join.h"
#include "huge_array.h"
#include "qd_initial_rows.h"

namespace {

// A coupling a segment marked, and its value before.
using marked = std::pair<int, double>;

// Marks a segment may note; one that would need more stops there, and the
// calling thread takes the rest of it.
constexpr std::size_t marks_kept = 4096;

inline bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct segment {
  std::vector<marked> marks;
  int end = 0;  // the rows the thread took end here
};

// One pass over rows i0..n0-1 (backward: from n0-1 down) in segments on the
// team; sd(p) keeps the pivot after the p-th row of the pass. Returns the
// pivot after the last row.
double pass(const Z1& z, int i0, int n0, int pp, bool backward, fork_join& team, double* sd,
            std::vector<segment>& parts) {
  namespace rows = qd_initial_rows;
  const int m = n0 - i0, count = int(parts.size());
  const auto first = [&](int j) { return int(std::int64_t(m) * j / count); };
  const auto row4 = [&](int p) { return 4 * (backward ? n0 - 1 - p : i0 + p) + pp; };
  const auto take = [&](int i4, double d, const auto& mark) {
    return backward ? rows::backward(z, i4, d, mark) : rows::forward(z, i4, pp, d, mark);
  };
  team.run([&](int j) {
    if (j >= count) return;
    segment& s = parts[std::size_t(j)];
    s.marks.clear();
    const auto note = [&](int k) { s.marks.emplace_back(k, z(k)); };  // within capacity
    // The bounds once: the compiler cannot keep them across the stores.
    const int end = first(j + 1);
    double d = rows::fresh(z, row4(first(j)), backward);
    int p = first(j);
    for (; p < end && s.marks.size() < marks_kept; ++p) sd[p] = d = take(row4(p), d, note);
    s.end = p;
  });
  for (int j = 0; j < count; ++j) {
    const segment& s = parts[std::size_t(j)];
    std::size_t next = 0;
    // The first segment's pivots are exact from the start (a thread takes
    // at least one row).
    int p = j == 0 ? s.end : first(j);
    double d = sd[p - 1];
    for (; p < s.end; ++p) {  // the rows the thread took, until the pivots meet
      const int i4 = row4(p);
      if (next < s.marks.size() && s.marks[next].first == i4 - 1) z(i4 - 1) = s.marks[next++].second;
      d = take(i4, d, rows::no_mark);
      if (same(d, sd[p])) {
        d = sd[s.end - 1];
        p = s.end;
        break;
      }
      sd[p] = d;
    }
    const int end = first(j + 1);
    for (; p < end; ++p) sd[p] = d = take(row4(p), d, rows::no_mark);  // those it left
  }
  return sd[m - 1];
}

}  // namespace

bool qd_initial_transforms_threads(double* zp, int i0, int n0, int threads) {
  const int m = n0 - i0;
  const int count = std::min(threads, m / qd_initial_rows_per_thread);
  if (count < 2) return false;
  huge_array sd;
  std::vector<segment> parts;
  try {
    sd = huge_array(std::size_t(m));
    parts.resize(std::size_t(count));
    for (segment& s : parts) s.marks.reserve(marks_kept);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fork_join team(count);
  if (team.size() < count) parts.resize(std::size_t(team.size()));
  if (parts.size() < 2) return false;
  const Z1 z{zp};
  int pp = 0;
  for (int k = 1; k <= 2; ++k) {
    pass(z, i0, n0, pp, true, team, sd.data(), parts);
    z(4 * n0 - pp - 2) = pass(z, i0, n0, pp, false, team, sd.data(), parts);
    pp = 1 - pp;
  }
  return true;
}
