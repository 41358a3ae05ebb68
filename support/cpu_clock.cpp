/*
 * Turns the system's pairs of integers, whole seconds and a fraction, into floating-point seconds.
 * cpu_time goes through getrusage in microseconds, the others through clock_gettime in
 * nanoseconds. The functions share no state, so a duration is the difference of two readings of
 * the same one.
 */
#include "cpu_clock.h"

#include <sys/resource.h>

#include <ctime>

float cpu_time(float tarray[2]) {
  rusage ru{};
#ifdef RUSAGE_THREAD
  getrusage(RUSAGE_THREAD, &ru);
#else
  // Without RUSAGE_THREAD the figure covers every thread of the process.
  getrusage(RUSAGE_SELF, &ru);
#endif
  const double user = double(ru.ru_utime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec);
  const double sys = double(ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_stime.tv_usec);
  tarray[0] = float(user);
  tarray[1] = float(sys);
  // Single precision limits short differences: near 1000 s neighbouring floats lie about 61 us
  // apart.
  return tarray[0] + tarray[1];
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The clock's origin is arbitrary, so a single reading means nothing by itself.
double part_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}
