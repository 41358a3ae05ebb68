/* Singular values of a bidiagonal matrix from C, and an error reported. */
#include <aedqds/aedqds_c.h>

#include <math.h>
#include <stdio.h>

#define N 500

int main(void) {
  double d[N], e[N - 1];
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

  e[3] = INFINITY;
  status = aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, N, d, e, NULL);
  printf("status %d: %s\n", status, aedqds_strerror(status));
  return 0;
}
