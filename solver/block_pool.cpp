#include "block_pool.h"

#include "arr1.h"

std::vector<block_range> block_ranges(const double* zp, int top, int bottom) {
  const Arr1<const double> z{zp};
  const auto cost = block_cost;
  // Row i ends a block when i is top - 1 or its coupling is a split.
  const auto ends_block = [&](int i) { return i == top - 1 || z(4 * i - 1) <= 0.0; };
  double total = 0.0;
  int last = bottom;
  for (int i = bottom - 1; i >= top - 1; --i) {
    if (!ends_block(i)) continue;
    total += cost(last - i);
    last = i;
  }
  const double share = std::max(block_range_least, block_range_share * total);

  std::vector<block_range> ranges;
  block_range r{bottom + 1, bottom, 0.0};
  for (int i = bottom - 1; i >= top - 1; --i) {
    if (!ends_block(i)) continue;
    // Block i+1..r.top-1 joins the open range, or the range closes first
    // when the block is large enough to stand alone.
    const double c = cost(r.top - 1 - i);
    if (c >= share && r.top <= r.bottom) {
      ranges.push_back(r);
      r = {r.top, r.top - 1, 0.0};
    }
    r.top = i + 1;
    r.cost += c;
    if (r.cost >= share) {
      ranges.push_back(r);
      r = {i + 1, i, 0.0};
    }
  }
  if (r.top <= r.bottom) ranges.push_back(r);
  return ranges;
}

int block_pool_workers(const std::vector<block_range>& ranges, int threads) {
  double total = 0.0;
  for (const block_range& r : ranges) total += r.cost;
  const double by_cost = std::min(double(threads), 1.0 + total / block_worker_least);
  return std::max(1, int(by_cost));
}
