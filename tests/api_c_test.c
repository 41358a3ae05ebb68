/* The C interface from a program compiled as C99: values against LAPACK's
 * dlasq1 run through the same interface, statuses for bad arguments and bad
 * entries with nothing changed, statistics, the status texts, the options
 * and bad-entry index of the _ex form, and the version. */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "aedqds/aedqds_c.h"

static int failures = 0;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

enum { N = 400 };

/* Diagonal n, n-1, ..., 1 with alternating signs, couplings 1 and -0.5. */
static void matrix(int n, double* d, double* e) {
  int i;
  for (i = 0; i < n; ++i) d[i] = (i % 2 ? -1.0 : 1.0) * (double)(n - i);
  for (i = 0; i + 1 < n; ++i) e[i] = i % 3 ? 1.0 : -0.5;
}

static void solvers_agree_with_lapack(void) {
  static double ref[N], d[N], e[N];
  const aedqds_method own[] = {AEDQDS_AGGDEF1_DQDS, AEDQDS_AGGDEF2_DQDS, AEDQDS_AGGDEF2_DQD,
                               AEDQDS_AUTOMATIC};
  aedqds_stats st;
  time_t t0, t1;
  int m, i;
  matrix(N, ref, e);
  CHECK(aedqds_singular_values(AEDQDS_DLASQ1, N, ref, e, NULL) == 0);
  for (m = 0; m < 4; ++m) {
    double worst = 0.0;
    matrix(N, d, e);
    memset(&st, 0, sizeof st);
    t0 = time(NULL);
    CHECK(aedqds_singular_values(own[m], N, d, e, &st) == 0);
    t1 = time(NULL);
    for (i = 0; i < N; ++i) {
      const double rel = fabs(d[i] - ref[i]) / ref[i];
      if (rel > worst) worst = rel;
      if (i > 0) CHECK(d[i] <= d[i - 1]);
    }
    CHECK(worst < 1e-13);
    CHECK(st.iterations > 0);
    CHECK(st.divisions > 0);
    CHECK(fabs(st.divisions_per_n2 - (double)st.divisions / ((double)N * N)) <
          1e-12 * st.divisions_per_n2);
    /* Processor seconds, and window time that is elapsed time: on a busy
     * machine it may pass the processor time, never the call's (whole
     * seconds here, so one more). */
    CHECK(st.seconds >= 0.0);
    CHECK(st.deflation_seconds >= 0.0);
    CHECK(st.deflation_seconds <= difftime(t1, t0) + 1.0);
  }
}

static void bad_arguments_change_nothing(void) {
  double d[5] = {1, 2, 3, 4, 5}, e[4] = {1, 1, 1, 1};
  const double d0[5] = {1, 2, 3, 4, 5};
  aedqds_stats st;
  st.iterations = 77;
  CHECK(aedqds_singular_values((aedqds_method)9, 5, d, e, &st) == -1);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, -5, d, e, &st) == -2);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, 5, NULL, e, &st) == -3);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, 5, d, NULL, &st) == -4);
  e[2] = NAN;
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF2_DQD, 5, d, e, &st) == -4);
  e[2] = 1.0;
  d[4] = -INFINITY;
  CHECK(aedqds_singular_values(AEDQDS_DLASQ1, 5, d, e, &st) == -3);
  d[4] = 5.0;
  CHECK(memcmp(d, d0, sizeof d) == 0);
  CHECK(st.iterations == 77);
  CHECK(strstr(aedqds_strerror(-4), "argument 4") != NULL);
  CHECK(strstr(aedqds_strerror(2), "iteration") != NULL);
  CHECK(strcmp(aedqds_strerror(AEDQDS_OUT_OF_MEMORY), "out of memory") == 0);
}

static void small_orders(void) {
  double d1[1] = {-3.0}, d2[2] = {1.0, -2.0}, e2[1] = {0.0};
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF2_DQDS, 0, NULL, NULL, NULL) == 0);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF2_DQDS, 1, d1, NULL, NULL) == 0);
  CHECK(d1[0] == 3.0);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, 2, d2, e2, NULL) == 0);
  CHECK(d2[0] == 2.0 && d2[1] == 1.0);
}

/* The _ex form: options initialised both ways, NULL options, options the
 * caller did not initialise, the index of a bad entry, and the version. */
static void options_and_bad_entries(void) {
  static double ref[N], d[N], e[N];
  aedqds_options opts = AEDQDS_OPTIONS_INIT, set;
  aedqds_stats st;
  char version[32];
  int i;
  aedqds_options_init(&set);
  CHECK(set.size == opts.size && set.window == opts.window &&
        set.min_window == opts.min_window && set.threads == opts.threads);
  CHECK(opts.size == sizeof opts && opts.window == 10 && opts.min_window == 2 &&
        opts.threads == 1);

  matrix(N, ref, e);
  CHECK(aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, N, ref, e, NULL) == 0);
  matrix(N, d, e);
  CHECK(aedqds_singular_values_ex(AEDQDS_AGGDEF1_DQDS, N, d, e, NULL, &st) == 0);
  CHECK(memcmp(d, ref, sizeof d) == 0 && st.bad_index == -1);
  matrix(N, d, e);
  CHECK(aedqds_singular_values_ex(AEDQDS_AGGDEF1_DQDS, N, d, e, &opts, NULL) == 0);
  CHECK(memcmp(d, ref, sizeof d) == 0);
  /* Another window changes the run but not the values beyond rounding. */
  matrix(N, d, e);
  opts.window = 30;
  CHECK(aedqds_singular_values_ex(AEDQDS_AGGDEF1_DQDS, N, d, e, &opts, &st) == 0);
  for (i = 0; i < N; ++i) CHECK(fabs(d[i] - ref[i]) <= 1e-13 * ref[i]);

  /* window 0: refused where it is read, ignored where it is not. */
  matrix(N, d, e);
  opts.window = 0;
  CHECK(aedqds_singular_values_ex(AEDQDS_AGGDEF2_DQDS, N, d, e, &opts, &st) == -5);
  CHECK(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, N, d, e, &opts, &st) == 0);
  /* Not initialised: refused. */
  memset(&set, 0, sizeof set);
  matrix(N, d, e);
  CHECK(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, N, d, e, &set, &st) == -5);

  /* Which entry: NULL gives -1, a NaN its index. */
  CHECK(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, N, NULL, e, NULL, &st) == -3);
  CHECK(st.bad_index == -1);
  d[N - 1] = NAN;
  CHECK(aedqds_singular_values_ex(AEDQDS_AUTOMATIC, N, d, e, NULL, &st) == -3);
  CHECK(st.bad_index == N - 1);
  d[N - 1] = 1.0;
  e[0] = INFINITY;
  CHECK(aedqds_singular_values_ex(AEDQDS_DLASQ1, N, d, e, NULL, &st) == -4);
  CHECK(st.bad_index == 0);
  CHECK(aedqds_singular_values_ex(AEDQDS_DLASQ1, -1, d, e, NULL, &st) == -2);
  CHECK(st.bad_index == -1);
  CHECK(strstr(aedqds_strerror(-5), "argument 5") != NULL);

  sprintf(version, "%d.%d.%d", AEDQDS_VERSION_MAJOR, AEDQDS_VERSION_MINOR, AEDQDS_VERSION_PATCH);
  CHECK(strcmp(aedqds_version(), version) == 0);
  CHECK(strcmp(aedqds_version(), AEDQDS_VERSION_STRING) == 0);
}

int main(void) {
  solvers_agree_with_lapack();
  bad_arguments_change_nothing();
  small_orders();
  options_and_bad_entries();
  if (failures == 0) printf("api_c_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
