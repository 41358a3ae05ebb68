// Processor time of the process so far, user plus system, in seconds.
#pragma once

// Returns user + system time; tarray receives user and system time apart.
float cpu_time(float tarray[2]);
