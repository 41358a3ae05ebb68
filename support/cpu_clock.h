// Processor time of the calling thread so far, user plus system, in seconds.
// In a program of one thread (the benchmark) that is the process's time;
// in a program of many, each solver call measures only its own work.
#pragma once

// Returns user + system time in single precision; tarray receives user and
// system time apart.
float cpu_time(float tarray[2]);

// The same in double precision, for timing whole calls.
double thread_cpu_seconds();
