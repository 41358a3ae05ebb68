#include "parallel_gather.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "qd_array.h"

namespace {

// Rows per chunk at least, below which a thread costs more than it saves.
constexpr int gather_chunk_least = 16384;

// Runs job(i) for i < count, on threads for all but the first; joins them.
template <class Job>
void side_by_side(int count, const Job& job) {
  std::vector<std::jthread> helpers;
  int i = 1;
  try {
    helpers.reserve(std::size_t(count));
    for (; i < count; ++i) helpers.emplace_back(job, i);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  // What did not get a thread of its own runs here.
  for (int j = i; j < count; ++j) job(j);
  job(0);
}

}  // namespace

void qd_gather_parallel(double* z, int n, int threads) {
  const int chunks = std::min(threads, n / gather_chunk_least);
  std::vector<double> a, b;
  try {
    if (chunks >= 2) {
      a.resize(std::size_t(n));
      b.resize(std::size_t(n));
    }
  } catch (const std::bad_alloc&) {
    a.clear();
  }
  if (a.empty()) {
    qd_gather(z, n);
    return;
  }
  // Chunk c holds rows bound[c] + 1 .. bound[c + 1].
  std::vector<std::size_t> bound;
  for (int c = 0; c <= chunks; ++c) bound.push_back(std::size_t(n) * std::size_t(c) / std::size_t(chunks));
  side_by_side(chunks, [&](int c) {
    for (std::size_t k = bound[c]; k < bound[c + 1]; ++k) a[k] = z[4 * k];
    std::sort(a.begin() + std::ptrdiff_t(bound[c]), a.begin() + std::ptrdiff_t(bound[c + 1]),
              qd_sorts_before);
  });
  // Runs of `width` chunks merged in pairs into runs of twice as many.
  for (std::size_t width = 1; width < std::size_t(chunks); width *= 2) {
    const std::size_t pairs = (std::size_t(chunks) + 2 * width - 1) / (2 * width);
    side_by_side(int(pairs), [&](int p) {
      const std::size_t lo = bound[std::size_t(p) * 2 * width];
      const std::size_t mid = bound[std::min(std::size_t(chunks), (std::size_t(p) * 2 + 1) * width)];
      const std::size_t hi = bound[std::min(std::size_t(chunks), (std::size_t(p) * 2 + 2) * width)];
      std::merge(a.begin() + std::ptrdiff_t(lo), a.begin() + std::ptrdiff_t(mid),
                 a.begin() + std::ptrdiff_t(mid), a.begin() + std::ptrdiff_t(hi),
                 b.begin() + std::ptrdiff_t(lo), qd_sorts_before);
    });
    a.swap(b);
  }
  std::copy(a.begin(), a.end(), z);
}
