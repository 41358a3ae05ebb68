/* Singular values of a bidiagonal matrix from C, with options, and errors
 * reported. */
#include <aedqds/aedqds_c.h>

#include <math.h>
#include <stdio.h>

#define N 500

int main(void) {
  double d[N], e[N - 1];
  aedqds_options opts = AEDQDS_OPTIONS_INIT;
  aedqds_stats stats;
  int i, status;
  /* Diagonal 1..n (signs do not matter), superdiagonal 1. */
  for (i = 0; i < N; ++i) d[i] = (i % 2 ? -1 : 1) * (double)(N - i);
  for (i = 0; i < N - 1; ++i) e[i] = 1.0;

  status = aedqds_singular_values(AEDQDS_AGGDEF2_DQDS, N, d, e, &stats);
  if (status != 0) {
    fprintf(stderr, "%s\n", aedqds_strerror(status));
    return 1;
  }
  printf("largest %.10f smallest %.10f\n", d[0], d[N - 1]);
  printf("deflated early: %s\n", stats.deflated > 0 ? "yes" : "no");

  /* A wider window, and which entry is bad when one is. */
  opts.window = 20;
  e[3] = INFINITY;
  status = aedqds_singular_values_ex(AEDQDS_AGGDEF1_DQDS, N, d, e, &opts, &stats);
  printf("status %d: %s\n", status, aedqds_strerror(status));
  if (status == -4) printf("e[%lld] is not finite\n", (long long)stats.bad_index);
  printf("library %s, header %d.%d.%d\n", aedqds_version(), AEDQDS_VERSION_MAJOR,
         AEDQDS_VERSION_MINOR, AEDQDS_VERSION_PATCH);
  return 0;
}
