// One matrix on many threads: the automatic method's wall-clock speed-up
// over one thread and its total processor time relative to one thread's, on
// large matrices that do not split at once and on matrices that split into
// many blocks, with a check that every thread count gives one thread's
// values bit for bit.
//   threads [-m matrix:order,...] [-t 1,2,4,8,0] [-r repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "available_cores.h"
#include "cpu_clock.h"
#include "help_or_version.h"
#include "command_lists.h"
#include "named_matrix.h"

namespace {

// Wall and processor seconds of one and the same run: cpu belongs to the run with the smallest
// wall time and is not a minimum of its own.
struct Timing {
  double wall = 0.0, cpu = 0.0;
};

}  // namespace

const char usage[] =
    "Usage: threads [-m matrix:order,...] [-t 1,2,4,8,0] [-r repeats]\n"
    "\n"
    "Solves each matrix with the automatic method on each number of threads\n"
    "(0: every processor the process may use) and prints the wall-clock\n"
    "speed-up over one thread and the processor time of the whole process\n"
    "relative to one thread's (the fastest of the repeats, default 1), and\n"
    "whether the values equal one thread's bit for bit.\n"
    "  -m  matrices (default -3:100000,uniform:50000,toeplitz:50000,\n"
    "      blocks500:50000,loguniform:400000): the benchmark's families and the\n"
    "      classes of build/automatic\n"
    "  -t  thread counts, 1 first\n"
    "  -r  repeats\n";

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "threads", usage)) return 0;
  std::vector<std::string> names =
      comma_list("-3:100000,uniform:50000,toeplitz:50000,blocks500:50000,loguniform:400000");
  std::vector<int> counts = {1, 2, 4, 8, 0};
  int repeats = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "-m") {
      names = comma_list(argv[++i]);
    } else if (i + 1 < argc && a == "-t") {
      counts.clear();
      for (const std::string& s : comma_list(argv[++i])) counts.push_back(std::atoi(s.c_str()));
    } else if (i + 1 < argc && a == "-r") {
      // At least one run is made even for "-r 0", since the table needs a filled best[c] and
      // reference values.
      repeats = std::max(1, std::atoi(argv[++i]));
    } else {
      // Reached by an unknown option and also by a known one standing last without its value,
      // because each test above asks for i + 1 < argc.
      std::fputs(usage, stderr);
      return 2;
    }
  }
  // Index 0 must be the one-thread run: every ratio divides by or into best[0], and the reference
  // values are taken at c == 0. So "-t 4,8" runs 1, 4, 8, and "-t 4,1" runs 1, 4, 1.
  if (counts.empty() || counts[0] != 1) counts.insert(counts.begin(), 1);
  // Used for the column heading alone; the solver is handed the 0 itself.
  const int all = int(available_cores());

  std::printf("automatic method, wall-clock speed-up over 1 thread (processor time / 1 thread's)"
              ", best of %d\n%-11s %7s %9s", repeats, "matrix", "n", "1 [s]");
  for (std::size_t c = 1; c < counts.size(); ++c) {
    const std::string head = counts[c] == 0 ? "all " + std::to_string(all)
                                            : std::to_string(counts[c]);
    std::printf(" %15s", head.c_str());
  }
  std::printf("  same\n");
  // Flushed here and after each row so that progress shows during long solves, even when the
  // output goes to a pipe.
  std::fflush(stdout);

  for (const std::string& item : names) {
    const std::size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    // An item without a colon gets order 0, which the check below turns away, so there is no
    // default order.
    const int n = colon == std::string::npos ? 0 : std::atoi(item.c_str() + colon + 1);
    // The max keeps a negative order from turning into a huge unsigned size. e gets n entries, one
    // more than the matrix has couplings, because the fill may set e(n).
    std::vector<double> d(std::size_t(std::max(n, 0))), e(d.size());
    // The order is tested first, so the fill runs only with n >= 3. A bad item ends the program
    // here, after the rows of the items before it have been printed.
    if (n < 3 || !fill_named_matrix(name, n, d.data(), e.data())) {
      std::fprintf(stderr, "unknown matrix %s or order %d\n", item.c_str(), n);
      return 2;
    }
    // Drops e(n), leaving the n - 1 superdiagonal entries of a bidiagonal of order n.
    e.pop_back();
    std::vector<double> one;
    std::vector<Timing> best(counts.size());
    bool same = true;
    for (std::size_t c = 0; c < counts.size(); ++c) {
      aedqds::options o;
      o.threads = counts[c];
      for (int r = 0; r < repeats; ++r) {
        // The processor clock is read outside the wall clock on both sides, so the wall time does
        // not include reading it.
        const double c0 = process_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        aedqds::result res = aedqds::singular_values(d, e, o);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - w0;
        const double cpu = process_cpu_seconds() - c0;
        // The first repeat is taken unconditionally: best starts at 0.0, and no run would come in
        // below that.
        if (r == 0 || wall.count() < best[c].wall) best[c] = {wall.count(), cpu};
        // Each one-thread repeat replaces the reference, so the last one stays; every repeat at
        // the later counts is compared with it.
        if (c == 0) {
          one = std::move(res.values);
        } else if (res.values != one) {
          same = false;
        }
      }
    }
    std::printf("%-11s %7d %9.3f", name.c_str(), n, best[0].wall);
    for (std::size_t c = 1; c < counts.size(); ++c) {
      char cell[32];
      // With 8 s of wall and processor time on one thread, and 2 s of wall and 10 s of processor
      // time on four, the cell reads "4.00x (1.25)".
      std::snprintf(cell, sizeof cell, "%.2fx (%.2f)", best[0].wall / best[c].wall,
                    best[c].cpu / best[0].cpu);
      std::printf(" %15s", cell);
    }
    std::printf("  %s\n", same ? "yes" : "NO");
    std::fflush(stdout);
  }
  return 0;
}
