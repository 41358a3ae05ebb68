// The C interface from C++17: compiled as C++17, not raised to C++20.
#include <aedqds/aedqds_c.h>

#include <cstdio>
#include <vector>

static_assert(__cplusplus == 201703L, "compiled as C++17");

int main() {
  std::vector<double> d = {4, 3, 2, 1}, e = {1, 1, 1};
  const int status =
      aedqds_singular_values(AEDQDS_AUTOMATIC, int(d.size()), d.data(), e.data(), nullptr);
  std::printf("C++17 status %d largest %.6f\n", status, d[0]);
  return status;
}
