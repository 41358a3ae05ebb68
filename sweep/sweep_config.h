// What one sweep runs and where it writes, read from its command line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "matrix_classes.h"
#include "method_names.h"  // the names the command line and the rows use

// A command line the sweep cannot run: the message names the option and the
// bad value. The sweep exits with status 2 on it, having run nothing.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class row_format { csv, json };

struct sweep_config {
  // Family numbers ("-3") and class names ("ramp"); empty when the matrices
  // come from files.
  std::vector<std::string> families;
  std::vector<int> orders;
  std::vector<std::string> inputs;  // matrix files ("-": standard input)
  std::vector<aedqds::method> methods;
  bool reference = true;  // run dlasq1 as the reference of every other method
  std::uint64_t seed = default_class_seed;  // of the random classes
  int window = 10;
  int repeat = 1;
  row_format format = row_format::csv;
  std::string output;   // empty: standard output
  std::string history;  // empty: no history
  std::string write;    // write the one matrix to this file and run nothing
  std::string values;   // empty: the singular values are not written
  bool quiet = false;
  double time_limit = -1.0;  // seconds of wall time per run; < 0: by order; 0: none
};

// Reads the command line (argv[0] is the program). Returns false when it
// asked for --help or --version, whose text is then in help. Throws
// usage_error.
bool parse_command_line(int argc, const char* const* argv, sweep_config& config, std::string& help);

// The list parsers behind --family, --order and --method; the option name
// starts their messages.
std::vector<std::string> parse_families(const std::string& list);
std::vector<int> parse_orders(const std::string& list);
std::vector<aedqds::method> parse_methods(const std::string& list);

// The largest order a sweep takes: what the solvers' 32-bit indices and this
// machine's memory hold with window bound `window` (held to the order, as
// the solvers hold it). Matrix files and --order are checked against it
// before anything of that size is allocated.
std::int64_t largest_order(int window);

// Each family's formula, for the help text: "-3: d(i) = n-i+1, e(i) = 1".
std::string family_formulas();

// The wall-time limit of one run of order n: `limit` when it is >= 0 (0 means
// none), else 10 s plus 2 s per 10^7 n^2: some 5 times what dlasq1 needs on
// the slowest family at order 20000, and far more at small orders.
double run_time_limit(double limit, std::int64_t n);
