/*
 * Asks the kernel for the affinity mask first and falls back on the hardware count when that
 * fails.
 */
#include "available_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

unsigned available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return unsigned(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor.
  return std::max(std::thread::hardware_concurrency(), 1u);
}
