#include "cpu_clock.h"

#include <sys/resource.h>

float cpu_time(float tarray[2]) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double user = double(ru.ru_utime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec);
  const double sys = double(ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_stime.tv_usec);
  tarray[0] = float(user);
  tarray[1] = float(sys);
  return tarray[0] + tarray[1];
}
