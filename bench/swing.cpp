// How steady a method's time is from call to call: many calls in a row of
// one matrix, the methods taking turns call by call so that they meet the
// same moments of the machine, and per method the smallest, median and
// largest processor time of a call, the largest over the median, the calls
// above 1.15 of the median and where in the run they fall.
//   swing [-m matrix:order] [-c calls] [-s methods]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "command_lists.h"
#include "help_or_version.h"
#include "method_names.h"
#include "named_matrix.h"

namespace {

// Above this ratio to the median a call counts as slow.
constexpr double slow_ratio = 1.15;

}  // namespace

const char usage[] =
    "Usage: swing [-m matrix:order] [-c calls] [-s methods]\n"
    "\n"
    "Calls each method many times in a row on one matrix, the methods in turn\n"
    "call by call, and prints per method the processor time of a call (min,\n"
    "median, max), max/median, the calls above 1.15 of the median, and a line\n"
    "with one mark per call in the order of the run (X: above 1.15, x: above\n"
    "1.05 of the median).\n"
    "  -m  matrix and order, default 7:5000 (matrices as for build/automatic:\n"
    "      the families 2, 3, -3, 4, -6, 6, 7, 8 and the classes)\n"
    "  -c  calls of each method, default 200\n"
    "  -s  methods, comma-separated, default dlasq1,automatic (names as for\n"
    "      aedqds_sweep: dlasq1, aggdef1-dqds, aggdef2-dqds, aggdef2-dqd,\n"
    "      automatic)\n";

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "swing", usage)) return 0;
  std::string matrix = "7";
  int n = 5000, calls = 200;
  std::vector<aedqds::method> methods = {aedqds::method::dlasq1, aedqds::method::automatic};
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (i + 1 < argc && a == "-m") {
        const std::string m = argv[++i];
        const std::size_t colon = m.find(':');
        matrix = m.substr(0, colon);
        if (colon != std::string::npos) n = std::atoi(m.c_str() + colon + 1);
      } else if (i + 1 < argc && a == "-c") {
        calls = std::atoi(argv[++i]);
      } else if (i + 1 < argc && a == "-s") {
        methods.clear();
        for (const std::string& s : comma_list(argv[++i])) methods.push_back(method_from_name(s));
      } else {
        std::fputs(usage, stderr);
        return 2;
      }
    }
  } catch (const std::exception& x) {
    std::fprintf(stderr, "swing: %s\n", x.what());
    return 2;
  }
  std::vector<double> d0(std::max(n, 0)), e0(std::max(n, 0));
  if (n < 3 || calls < 1 || methods.empty() || !fill_named_matrix(matrix, n, d0.data(), e0.data())) {
    std::fprintf(stderr, "swing: unknown matrix %s, order %d below 3, or no calls or methods\n",
                 matrix.c_str(), n);
    return 2;
  }
  e0.pop_back();

  // One workspace per method, kept across its calls, as a caller with many
  // matrices keeps it.
  const std::size_t nm = methods.size();
  std::vector<aedqds::workspace> ws(nm);
  std::vector<std::vector<double>> t(nm);
  std::vector<double> d;
  try {
    for (int c = 0; c < calls; ++c) {
      for (std::size_t k = 0; k < nm; ++k) {
        aedqds::options o;
        o.method = methods[k];
        aedqds::statistics st;
        d = d0;
        aedqds::singular_values(d, e0, ws[k], o, &st);
        t[k].push_back(st.seconds);
      }
    }
  } catch (const std::exception& x) {
    std::fprintf(stderr, "swing: %s\n", x.what());
    return 1;
  }

  std::printf("%d calls of each method on %s at order %d, in turn call by call\n", calls,
              matrix.c_str(), n);
  std::printf("%-13s %9s %10s %9s %10s %9s\n", "method", "min [s]", "median [s]", "max [s]",
              "max/median", "slow");
  std::vector<double> med(nm);
  for (std::size_t k = 0; k < nm; ++k) {
    med[k] = median(t[k]);
    const auto [lo, hi] = std::minmax_element(t[k].begin(), t[k].end());
    const long slow = std::count_if(t[k].begin(), t[k].end(),
                                    [&](double x) { return x > slow_ratio * med[k]; });
    std::printf("%-13s %9.4f %10.4f %9.4f %10.3f %9ld\n", std::string(name_of(methods[k])).c_str(),
                *lo, med[k], *hi, *hi / med[k], slow);
  }
  std::printf("the calls in order (X above %.2f, x above 1.05 of the median):\n", slow_ratio);
  for (std::size_t k = 0; k < nm; ++k) {
    std::string marks;
    for (double x : t[k]) marks += x > slow_ratio * med[k] ? 'X' : x > 1.05 * med[k] ? 'x' : '.';
    std::printf("%-13s %s\n", std::string(name_of(methods[k])).c_str(), marks.c_str());
  }
  return 0;
}
