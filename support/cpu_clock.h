// Processor time of the calling thread so far, user plus system, in seconds.
// In a program of one thread (the benchmark) that is the process's time;
// in a program of many, each solver call measures only its own work.
#pragma once

// Returns user + system time in single precision; tarray receives user and
// system time apart.
float cpu_time(float tarray[2]);

// The same in double precision, for timing whole calls.
double thread_cpu_seconds();

// Processor time of the whole process, all its threads, in seconds.
double process_cpu_seconds();

// Seconds on the monotonic clock, for the parts of one call (window
// deflation, zero-shift runs), which run on its thread without waiting: their
// elapsed time is their processor time unless the thread is preempted. Read
// through the vDSO without a system call, some 50 ns against 1 us for the
// processor clocks, so that timing many short parts stays cheap.
double part_seconds();
