/* aedqds from C (C99): all singular values of a real upper bidiagonal matrix
 * by dqds with aggressive early deflation.
 *
 *   #include <aedqds/aedqds_c.h>
 *
 *   double d[4] = {4, 3, 2, 1}, e[3] = {1, 1, 1};
 *   int status = aedqds_singular_values(AEDQDS_AGGDEF1_DQDS, 4, d, e, NULL);
 *   const char* why = status != 0 ? aedqds_strerror(status) : NULL;
 *
 *   aedqds_options opts = AEDQDS_OPTIONS_INIT;   (or aedqds_options_init(&opts))
 *   aedqds_stats stats;
 *   opts.window = 20;
 *   status = aedqds_singular_values_ex(AEDQDS_AGGDEF2_DQDS, 4, d, e, &opts, &stats);
 *   (status -3 with stats.bad_index 2: d[2] is NaN or infinite)
 *
 * Accuracy (all methods but AEDQDS_DLASQ1): each singular value that is at
 * least 1e-290 times the largest (and a normal double) to high relative
 * accuracy, however small; held to a relative error of 1e-11 by the tests,
 * below 1e-14 as measured. Smaller values lose precision gradually; below
 * about 1e-307 of the largest they come out as 0. LAPACK's dlasq1 can
 * lose values below about 1e-150 of the largest to underflow.
 *
 * The calls never throw, print or end the process, keep no state between
 * calls and may run concurrently on different data; options.threads lets one
 * call use several threads, all joined before it returns. */
#ifndef AEDQDS_AEDQDS_C_H
#define AEDQDS_AEDQDS_C_H

#include <stddef.h>
#include <stdint.h>

#include "aedqds_export.h"
#include <aedqds/aedqds_version.h>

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

/* The largest order the solvers can index with their 32-bit integers (they
 * address 4n entries and a window's scratch beyond them): 2^29 - 2^16.
 * Larger orders are refused before anything is read. */
#define AEDQDS_MAX_ORDER 536805376

/* What a call did; the fields of aedqds::statistics, then bad_index. */
typedef struct {
  int64_t iterations;          /* dqds and dqd steps */
  int64_t divisions;           /* floating-point divisions */
  double divisions_per_n2;     /* divisions / n^2 */
  double failed_shift_percent; /* steps whose shift failed, in percent */
  int64_t deflated;            /* values deflated early, by window deflation */
  int64_t windows;             /* deflation windows examined */
  int64_t rotations;           /* rotations (spike-chasing steps) of window deflation */
  double seconds;              /* processor seconds of this call, on all its threads */
  double deflation_seconds;    /* of which in window deflation (elapsed, see README) */
  /* Set by aedqds_singular_values_ex alone: for status -3 or -4 the index
   * (from 0) of the first NaN or infinite entry of d or e, else -1 (a NULL
   * array, any other status, success). */
  int64_t bad_index;
} aedqds_stats;

/* Options of aedqds_singular_values_ex. Fill them with AEDQDS_OPTIONS_INIT
 * or aedqds_options_init before setting any: `size` tells the library which
 * fields the caller's header had, so that fields added later keep their
 * defaults for programs built before them. */
typedef struct {
  size_t size;    /* sizeof(aedqds_options), as the initialisers set it */
  int window;     /* largest deflation window in rows, >= 1 (default 10); read by
                     AEDQDS_AGGDEF1_DQDS and AEDQDS_AGGDEF2_DQDS only */
  int min_window; /* smallest window worth deflating, 1..window (default 2); read by
                     the same two */
  int threads;    /* threads to solve on, >= 0 (default 1; 0: every processor the
                     process may run on); read by AEDQDS_AUTOMATIC alone, which
                     solves the blocks of a split matrix side by side and
                     shares a large block's zero-shift steps, with the same
                     results bit for bit (aedqds::options::threads); an
                     options struct from before this field means 1 */
} aedqds_options;

#define AEDQDS_OPTIONS_INIT {sizeof(aedqds_options), 10, 2, 1}

/* Sets *opts to the defaults, as AEDQDS_OPTIONS_INIT. */
AEDQDS_API void aedqds_options_init(aedqds_options* opts);

/* Statuses beyond -i (bad argument i) and the iteration's 1, 2, 3. */
#define AEDQDS_OUT_OF_MEMORY (-1010)  /* as LAPACKE's work memory error */
#define AEDQDS_INTERNAL_ERROR (-1011) /* a fault of the library itself */

/* Singular values of the upper bidiagonal matrix of order n with diagonal
 * d[0..n-1] and superdiagonal e[0..n-2], with the default options.
 * On success d holds the singular values in decreasing order and *stats (when
 * stats is not NULL) the statistics; returns 0. Otherwise nothing is changed
 * and the return is -i when argument i is bad (-1 an unknown method, -2 an
 * n below 0 or above AEDQDS_MAX_ORDER, -3 a NULL d or a NaN or infinite entry
 * of d, -4 likewise for e; d may be NULL for n = 0, e for n <= 1), a positive
 * status when the iteration fails (1, 2, 3 as
 * aedqds::convergence_error::info), or AEDQDS_OUT_OF_MEMORY. Entries may be
 * negative. stats->bad_index is left as it was. */
AEDQDS_API int aedqds_singular_values(aedqds_method method, int n, double* d, const double* e,
                                      aedqds_stats* stats);

/* As aedqds_singular_values, with options (NULL: the defaults) and, in
 * stats->bad_index, which entry was bad; -5 for options that are not
 * initialised, hold a window bound out of range for the method or a
 * negative thread count. On a bad
 * argument only stats->bad_index is written. */
AEDQDS_API int aedqds_singular_values_ex(aedqds_method method, int n, double* d,
                                         const double* e, const aedqds_options* opts,
                                         aedqds_stats* stats);

/* The library's version, "MAJOR.MINOR.PATCH"; a static string. */
AEDQDS_API const char* aedqds_version(void);

/* A sentence describing a status of aedqds_singular_values; never NULL, a
 * static string. */
AEDQDS_API const char* aedqds_strerror(int status);

#ifdef __cplusplus
}
#endif

#endif
