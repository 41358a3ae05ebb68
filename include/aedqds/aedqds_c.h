/* aedqds from C (C99): all singular values of a real upper bidiagonal matrix
 * by dqds with aggressive early deflation.
 *
 *   #include <aedqds/aedqds_c.h>
 *
 *   double d[4] = {4, 3, 2, 1}, e[3] = {1, 1, 1};
 *   int status = aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, 4, d, e, NULL);
 *   const char* why = status != 0 ? aedqds_strerror(status) : NULL;
 *
 * The calls never throw, print or end the process, keep no state between
 * calls and may run concurrently on different data. */
#ifndef AEDQDS_AEDQDS_C_H
#define AEDQDS_AEDQDS_C_H

#include <stdint.h>

#include "aedqds_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The solver to run (as aedqds::method). */
typedef enum {
  AEDQDS_DLASQ1,       /* LAPACK's dqds solver dlasq1, for comparison */
  AEDQDS_AGGDEF1_DQDS, /* shifted dqds; window values from a bidiagonal SVD */
  AEDQDS_AGGDEF2_DQDS, /* shifted dqds; window values tested with dqds on a copy */
  AEDQDS_AGGDEF2_DQD,  /* as AGGDEF2_DQDS, with zero-shift steps on large blocks */
  AEDQDS_AUTOMATIC     /* decides as it runs: windows, their size, zero-shift steps */
} aedqds_method;

/* What a call did; the fields of aedqds::statistics. */
typedef struct {
  int64_t iterations;          /* dqds and dqd steps */
  int64_t divisions;           /* floating-point divisions */
  double divisions_per_n2;     /* divisions / n^2 */
  double failed_shift_percent; /* steps whose shift failed, in percent */
  int64_t deflated;            /* values deflated early, by window deflation */
  int64_t windows;             /* deflation windows examined */
  int64_t rotations;           /* rotations (spike-chasing steps) of window deflation */
  double seconds;              /* processor seconds of this call, on its thread */
  double deflation_seconds;    /* of which in window deflation */
} aedqds_stats;

/* Statuses beyond -i (bad argument i) and the iteration's 1, 2, 3. */
#define AEDQDS_OUT_OF_MEMORY (-1010)  /* as LAPACKE's work memory error */
#define AEDQDS_INTERNAL_ERROR (-1011) /* a fault of the library itself */

/* Singular values of the upper bidiagonal matrix of order n with diagonal
 * d[0..n-1] and superdiagonal e[0..n-2], with the default window options.
 * On success d holds the singular values in decreasing order and *stats (when
 * stats is not NULL) the statistics; returns 0. Otherwise nothing is changed
 * and the return is -i when argument i is bad (-1 an unknown method, -2 a
 * negative n, -3 a NULL d or a NaN or infinite entry of d, -4 likewise for
 * e; d may be NULL for n = 0, e for n <= 1), a positive status when the
 * iteration fails (1, 2, 3 as aedqds::convergence_error::info), or
 * AEDQDS_OUT_OF_MEMORY. Entries may be negative. */
AEDQDS_API int aedqds_singular_values(aedqds_method method, int n, double* d, const double* e,
                                      aedqds_stats* stats);

/* A sentence describing a status of aedqds_singular_values; never NULL, a
 * static string. */
AEDQDS_API const char* aedqds_strerror(int status);

#ifdef __cplusplus
}
#endif

#endif
