// The sweep: every matrix (families at each order, or files) with every
// method and repeat, timed in one process against dlasq1, one row per run.
#pragma once

// Runs the sweep of a command line (argv[0] is the program) and returns the
// exit status: 0 when every run succeeded, 1 when a run failed (its row
// carries the status), took too long or its rows could not be written, 2
// for a bad command line, a bad input file or an output file that cannot be
// created, on which nothing runs.
int sweep_main(int argc, const char* const* argv);
