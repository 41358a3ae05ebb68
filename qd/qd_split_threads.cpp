#include "qd_split_threads.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "arr1.h"
#include "nanmax.h"
#include "qd_split_rows.h"

// Each thread scans a segment of the rows from an empty fold and marks its
// splits; the fold of the NaN rule is associative (the first smallest value,
// or the last NaN when all are), so the serial fold is that of the last
// segment with a split from there on, folded with those of the segments
// after it. A split on a segment's last row starts the fold from the next
// row's e's, read once every thread is done (the next segment may mark it).
bool qd_split_threads(dqds_sweep_team& t, double* zp, int& i0, const int& n0,
                      const double& sigma, double& qmax) {
  const int first = i0, last = n0 - 3;  // the rows the scan tests
  const int m = last - first + 1;
  const int width = t.width > 0 ? std::min(t.width, t.team.size()) : t.team.size();
  const int parts = std::min(width, m / qd_split_rows_per_thread);
  if (parts < 2) return false;
  struct segment {
    int split;
    qd_split_fold f;
  };
  std::vector<segment> sg;
  try {
    sg.resize(std::size_t(parts));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto start = [&](int j) { return first + int(std::int64_t(m) * j / parts); };
  const double s = sigma;
  t.team.run(
      [&](int j) {
        if (j >= parts) return;
        segment& g = sg[std::size_t(j)];
        g.f = {qd_split_nothing, qd_split_nothing, qd_split_nothing};
        g.split = qd_split_rows<false>(zp, start(j), start(j + 1) - 1, s, g.f);
      },
      parts);

  const Z1 z{zp};
  qd_split_fold f{z(4 * first - 3), z(4 * first - 1), z(4 * first)};
  int splt = first - 1;
  for (int j = 0; j < parts; ++j) {
    const segment& g = sg[std::size_t(j)];
    const int b = start(j + 1) - 1;
    if (g.split == b) {
      f = {0.0, z(4 * b + 3), z(4 * b + 4)};
    } else if (g.split >= start(j)) {
      f = g.f;
    } else {
      f = {dmax(f.qm, g.f.qm), dmin(f.emin, g.f.emin), dmin(f.oldemn, g.f.oldemn)};
    }
    if (g.split >= start(j)) splt = g.split;
  }
  z(4 * n0 - 1) = f.emin;
  z(4 * n0) = f.oldemn;
  qmax = f.qm;
  i0 = splt + 1;
  return true;
}
