#include "parallel_gather.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "fork_join.h"
#include "huge_array.h"
#include "qd_array.h"
#include "qd_radix_sort.h"

namespace {

// Rows per chunk at least, below which a thread costs more than it saves.
constexpr int gather_chunk_least = 16384;

// How many of the first k values of the merge of x(0..m-1) and y(0..n-1),
// both in the order of qd_key_before, come from x (values with equal keys are
// equal, so where the cut falls among them changes nothing).
std::size_t merge_split(const double* x, std::size_t m, const double* y, std::size_t n,
                        std::size_t k) {
  std::size_t lo = k > n ? k - n : 0, hi = std::min(k, m);
  while (lo < hi) {
    const std::size_t i = lo + (hi - lo) / 2;  // x(i) against y(k - i - 1)
    if (qd_key_before(x[i], y[k - i - 1])) {
      lo = i + 1;
    } else {
      hi = i;
    }
  }
  return lo;
}

}  // namespace

void qd_gather_parallel(double* z, int n, int threads) {
  int chunks = std::min(threads, n / gather_chunk_least);
  huge_array a, b;
  std::optional<fork_join> team;  // one team for the sort and every merge level
  try {
    if (chunks >= 2) {
      a = huge_array(std::size_t(n));
      b = huge_array(std::size_t(n));
      chunks = team.emplace(chunks).size();
    }
  } catch (const std::bad_alloc&) {
    b = huge_array();
  }
  if (b.size() == 0 || chunks < 2) {
    qd_gather(z, n);
    return;
  }
  // Chunk c holds rows bound[c] + 1 .. bound[c + 1]; each is sorted by the
  // bytes of its values as qd_gather sorts the whole, and the merges keep
  // that order, so the bits are qd_gather's. A NaN leaves it to qd_gather.
  std::vector<std::size_t> bound;
  for (int c = 0; c <= chunks; ++c)
    bound.push_back(std::size_t(n) * std::size_t(c) / std::size_t(chunks));
  std::vector<char> nan(std::size_t(chunks), 0);
  team->run([&](int c) {
    const std::size_t lo = bound[std::size_t(c)], hi = bound[std::size_t(c) + 1];
    for (std::size_t k = lo; k < hi; ++k) a[k] = z[4 * k];
    if (std::any_of(a.data() + lo, a.data() + hi, [](double x) { return x != x; })) {
      nan[std::size_t(c)] = 1;
      return;
    }
    qd_radix_decreasing(a.data() + lo, int(hi - lo), b.data() + lo);
  });
  if (std::find(nan.begin(), nan.end(), 1) != nan.end()) {
    qd_gather(z, n);
    return;
  }
  // Runs of `width` chunks merged in pairs into runs of twice as many, each
  // merge cut into pieces of its output, one per chunk, so that every level
  // keeps every thread busy; the last level writes into z.
  for (std::size_t width = 1; width < std::size_t(chunks); width *= 2) {
    const bool last = 2 * width >= std::size_t(chunks);
    double* const out = last ? z : b.data();
    team->run([&](int c) {
      const std::size_t pair = std::size_t(c) / (2 * width);
      const std::size_t lo = bound[pair * 2 * width];
      const std::size_t mid = bound[std::min(std::size_t(chunks), (pair * 2 + 1) * width)];
      const std::size_t hi = bound[std::min(std::size_t(chunks), (pair * 2 + 2) * width)];
      // This thread's piece of the output: bound[c] .. bound[c + 1].
      const std::size_t from = bound[std::size_t(c)] - lo, to = bound[std::size_t(c) + 1] - lo;
      const double* x = a.data() + lo;
      const double* y = a.data() + mid;
      const std::size_t i0 = merge_split(x, mid - lo, y, hi - mid, from);
      const std::size_t i1 = merge_split(x, mid - lo, y, hi - mid, to);
      std::merge(x + i0, x + i1, y + (from - i0), y + (to - i1), out + lo + from, qd_key_before);
    });
    if (!last) std::swap(a, b);
  }
}
