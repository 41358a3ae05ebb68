// aedqds_sweep: times the solvers against dlasq1 over families, orders and
// matrix files, one row per run (aedqds_sweep --help).
#include "run_sweep.h"

int main(int argc, char** argv) { return sweep_main(argc, argv); }
