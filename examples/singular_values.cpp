// Singular values of a bidiagonal matrix from C++, and an error caught.
#include <aedqds/aedqds.hpp>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

int main() {
  // Diagonal 1..n (signs do not matter), superdiagonal 1.
  const int n = 500;
  std::vector<double> d(n), e(n - 1, 1.0);
  for (int i = 0; i < n; ++i) d[i] = (i % 2 ? -1 : 1) * double(n - i);

  aedqds::result r = aedqds::singular_values(d, e, {aedqds::method::aggdef2_dqds});
  std::printf("largest %.10f smallest %.10f\n", r.values.front(), r.values.back());
  std::printf("deflated early: %s\n", r.stats.deflated > 0 ? "yes" : "no");

  // The in-place form with a workspace, for many matrices.
  aedqds::workspace w;
  std::vector<double> v = d;
  aedqds::singular_values(v, e, w, {aedqds::method::aggdef2_dqds});
  std::printf("same values in place: %s\n", v == r.values ? "yes" : "no");

  d[17] = std::numeric_limits<double>::quiet_NaN();
  try {
    aedqds::singular_values(d, e);
  } catch (const std::invalid_argument& x) {
    std::printf("error: %s\n", x.what());
  }
  return 0;
}
