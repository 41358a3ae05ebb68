// aedqds_relative [mtype [n [k [repeats]]]]: the sweep of one family at one
// order, every method, under its older positional form; the same as
//   aedqds_sweep --family mtype --order n --window k --repeat repeats
// with the defaults -3, 20000, 10 and 1.
#include <cstdio>
#include <string>
#include <vector>

#include "help_or_version.h"
#include "run_sweep.h"

int main(int argc, char** argv) {
  if (help_or_version(
          argc, argv, "aedqds_relative",
          "Usage: aedqds_relative [mtype [n [k [repeats]]]]\n\n"
          "Times every method against dlasq1 on family mtype at order n, window bound k,\n"
          "repeats times (defaults -3, 20000, 10, 1), one CSV row per method and repeat:\n"
          "the same as aedqds_sweep --family mtype --order n --window k --repeat repeats\n"
          "(aedqds_sweep --help gives the families and the columns).\n"))
    return 0;
  if (argc > 5) {
    std::fprintf(stderr,
                 "aedqds_relative: \"%s\" is one argument too many; usage: "
                 "aedqds_relative [mtype [n [k [repeats]]]]\n",
                 argv[5]);
    return 2;
  }
  const char* names[] = {"--family", "--order", "--window", "--repeat"};
  std::vector<std::string> args = {"aedqds_sweep"};
  for (int i = 1; i < argc; ++i) {
    args.push_back(names[i - 1]);
    args.push_back(argv[i]);
  }
  std::vector<const char*> ptrs;
  for (const std::string& a : args) ptrs.push_back(a.c_str());
  return sweep_main(int(ptrs.size()), ptrs.data());
}
