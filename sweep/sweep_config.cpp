/*
 * Turns the sweep's command line into a checked sweep_config, and works out how large a matrix
 * memory can hold and how long a run may take. parse_command_line lets CLI11 read the options,
 * joins repeated list options into one comma-separated list and passes the lists to their parsers,
 * which refuse unknown or out-of-range items and drop duplicates. Checks that involve several
 * options come last, because they need the final window, orders and inputs. Bad input leaves as a
 * usage_error, which sweep_main turns into exit status 2. The sweep itself also calls
 * largest_order, to bound input files, and run_time_limit, once per awaited result.
 */
#include "sweep_config.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "aedqds/aedqds_version.h"
#include "families.h"

namespace {

// At most this many orders in one --order list.
constexpr std::size_t max_orders = 10000;

// Empty items are kept: "3,,7" gives "3", "" and "7", and an empty list gives one empty item. The
// callers then refuse the empty item instead of silently passing over a stray comma.
std::vector<std::string> split(const std::string& list, char sep) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(sep, start);
    // At the last item end is npos, and substr cuts the huge length down to the rest of the
    // string.
    items.push_back(list.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

// Keeps the place of the first occurrence. The search is linear, so n distinct items cost about
// n^2/2 comparisons; max_orders keeps that bearable for orders.
template <class T>
void add_once(std::vector<T>& v, const T& x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// A whole token as an integer of type T, or false.
template <class T>
bool to_integer(const std::string& s, T& v) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
  if (first != last && *first == '+') ++first;
  const auto [p, ec] = std::from_chars(first, last, v);
  // Requiring p == last refuses trailing text: "12x" parses as 12 but stops one character early.
  return ec == std::errc() && p == last && first != last;
}

// A positive integer of at most `most` (`why` says why), for option `option`.
std::int64_t positive(const std::string& option, const std::string& s, std::int64_t most,
                      const std::string& why = "") {
  std::int64_t v = 0;
  // Text, zero, negative numbers and numbers beyond 64 bits all end here, so the comparison with
  // most below sees a valid value of at least 1.
  if (!to_integer(s, v) || v < 1)
    throw usage_error(option + ": \"" + s + "\" is not a positive integer");
  if (v > most)
    throw usage_error(option + ": " + s + " is larger than " + std::to_string(most) + why);
  return v;
}

// Passed to positive only for orders; the increment of a range has the same bound but gets the
// plain message.
const std::string largest_why = ", the largest order this machine holds";

// Every family and class name, in the order `all` runs them.
std::vector<std::string> all_families() {
  std::vector<std::string> v;
  for (int f : family_numbers) v.push_back(std::to_string(f));
  for (const matrix_class& c : matrix_classes) v.emplace_back(c.name);
  return v;
}

// Used both in the help text and in the error for an unknown family, so the two list the same
// names.
std::string families_text() {
  std::string s;
  for (const std::string& f : all_families()) s += f + ", ";
  return s + "all";
}

std::string methods_text() {
  std::string s;
  for (const auto& m : method_names()) s += std::string(m.name) + ", ";
  return s + "all";
}

}  // namespace

// Returns the names in the order given, each once; "all" adds those not yet named, so "7,all" runs
// 7 first and then the others in their usual order.
std::vector<std::string> parse_families(const std::string& list) {
  const std::vector<std::string> known = all_families();
  std::vector<std::string> out;
  for (const std::string& item : split(list, ',')) {
    if (item == "all") {
      for (const std::string& f : known) add_once(out, f);
      continue;
    }
    int number = 0;
    // Numbers are rewritten in plain form before the lookup: "+7" and "07" both become "7", so
    // they match the known name and count as duplicates of it. Class names must match exactly.
    const std::string name = to_integer(item, number) ? std::to_string(number) : item;
    if (std::find(known.begin(), known.end(), name) == known.end())
      throw usage_error("--family: unknown family \"" + item + "\" (families: " + families_text() +
                        ")");
    add_once(out, name);
  }
  return out;
}

// The classes' lines of --help, their names aligned, and which draw at random.
std::string class_formulas() {
  // The longest name sets the column: with a width of 8, a name of 5 characters gets 8 + 1 - 5 = 4
  // spaces after its colon, and one of 8 gets 1.
  std::size_t width = 0;
  for (const matrix_class& c : matrix_classes) width = std::max(width, c.name.size());
  std::string lines, random;
  for (const matrix_class& c : matrix_classes) {
    lines += "  " + std::string(c.name) + ":" + std::string(width + 1 - c.name.size(), ' ') +
             std::string(c.formula) + "\n";
    if (c.random) random += (random.empty() ? "" : ", ") + std::string(c.name);
  }
  return lines + random + " draw from std::mt19937_64 seeded with --seed plus n.\n";
}

std::string family_formulas() {
  return "Families (rows i = 1..n, e(i) the coupling of rows i and i+1; / is integer division):\n"
         "  2:  d(i) = 1, e(i) = 2\n"
         "  3:  d(i) = n-i+1, e(i) = d(i)/5.0\n"
         "  -3: d(i) = n-i+1, e(i) = 1 (the benchmark's matrix)\n"
         "  4:  d(i) = i for i <= h = (n+1)/2, then n-i; e(i) = d(i)/5.0\n"
         "  -6: d(i) = n - i/2, then d(2i-1) = i for i <= n/2; e(i) = (n-i)/5\n"
         "  6:  d(2i-1) = n-i+1, d(2i) = i for i <= n/2 (odd n: d(n) = 0); e(i) = (n-i)/5\n"
         "  7:  n/11 blocks of 11 rows, d = 1 11 21 31 41 51 41 31 21 11 1, e = 1 inside a\n"
         "      block and 1e-4 (single precision) to the next; the last n mod 11 rows 0\n"
         "  8:  d(n) = 1e-20, d(j) = 1.01 d(j+1) upwards (single-precision constants);\n"
         "      e(j) = d(j)\n"
         + class_formulas();
}

// The bound here assumes a window of 1, the smallest scratch space, since only the list is known.
// parse_command_line checks the orders again with the chosen window, which can only lower the
// bound.
std::vector<int> parse_orders(const std::string& list) {
  const std::int64_t most = largest_order(1);
  std::vector<int> out;
  // The count is checked after every insertion, so a huge range such as 1:1000000:1 stops at its
  // 10001st distinct order instead of being expanded in full. Repeated orders do not count.
  auto add = [&](std::int64_t n) {
    add_once(out, int(n));
    if (out.size() > max_orders)
      throw usage_error("--order: more than " + std::to_string(max_orders) + " orders");
  };
  for (const std::string& item : split(list, ',')) {
    const std::vector<std::string> range = split(item, ':');
    if (range.size() == 1) {
      add(positive("--order", item, most, largest_why));
      continue;
    }
    // first:last:step, step either an increment or xF, a factor F > 1.
    if (range.size() != 3)
      throw usage_error("--order: \"" + item + "\" is not an order or a range first:last:step");
    const std::int64_t first = positive("--order", range[0], most, largest_why);
    const std::int64_t last = positive("--order", range[1], most, largest_why);
    if (last < first) throw usage_error("--order: range \"" + item + "\" ends below its start");
    const std::string& step = range[2];
    if (!step.empty() && step[0] == 'x') {
      double factor = 0.0;
      const char* end = step.data() + step.size();
      const auto [p, ec] = std::from_chars(step.data() + 1, end, factor);
      // Writing the test as !(factor > 1.0) also refuses NaN, which from_chars can read; isfinite
      // refuses infinity.
      if (ec != std::errc() || p != end || !(factor > 1.0) || !std::isfinite(factor))
        throw usage_error("--order: step \"" + step + "\" of \"" + item +
                          "\" is not a factor x F with F > 1");
      // Each term the previous one times F, rounded, and always growing.
      for (double x = double(first); x <= double(last) + 0.5;) {
        const std::int64_t n = std::llround(x);
        add(n);
        // Rounding each term gives 10, 15, 23, 35 for 10:40:x1.5, and the next, 53, ends the loop.
        // With x1.01 from 10 the product rounds back to 10, so x + 1 takes over and gives 11;
        // without it the loop would never end.
        x = std::max(std::round(x * factor), x + 1.0);
      }
    } else {
      const std::int64_t inc = positive("--order", step, most);
      // The last order is included only when a step lands on it: 100:350:100 gives 100, 200 and
      // 300.
      for (std::int64_t n = first; n <= last; n += inc) add(n);
    }
  }
  return out;
}

// Collects the named methods first and sorts them afterwards by a pass over method_names(), so the
// order of the list has no effect. "all" matches every entry of the table.
std::vector<aedqds::method> parse_methods(const std::string& list) {
  std::vector<aedqds::method> out;
  for (const std::string& item : split(list, ',')) {
    bool known = false;
    for (const auto& m : method_names()) {
      if (item == "all" || item == m.name) {
        add_once(out, m.method);
        known = true;
      }
    }
    if (!known)
      throw usage_error("--method: unknown method \"" + item + "\" (methods: " + methods_text() +
                        ")");
  }
  // The rows follow the table's order.
  std::vector<aedqds::method> ordered;
  for (const auto& m : method_names())
    if (std::find(out.begin(), out.end(), m.method) != out.end()) ordered.push_back(m.method);
  return ordered;
}

// Largest order, up to aedqds::max_order, whose estimated need fits in physical memory. This
// counts installed memory, not what is free at the moment.
std::int64_t largest_order(int window) {
  std::int64_t most = std::int64_t(aedqds::max_order);
  // Per row: the matrix, the reference values, the working copy and the
  // solvers' work arrays, some 13 doubles; then the window scratch, of a
  // window held to the order.
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when it cannot tell; then only the solver's own limit applies.
  if (pages <= 0 || page <= 0) return most;
  const double memory = double(pages) * double(page);
  // Bytes for order n. With window 10 and n = 1000, w is 11 and the need is 8 * (13000 + 242 + 66)
  // = 106464. The need grows with n, which the bisection below relies on.
  const auto need = [&](std::int64_t n) {
    const double w = double(std::min<std::int64_t>(window, n)) + 1.0;
    return 8.0 * (13.0 * double(n) + 2.0 * w * w + 6.0 * w);
  };
  if (need(most) <= memory) return most;
  std::int64_t lo = 0;  // need(lo) fits, need(most) does not
  // Halves the gap until lo and most are neighbours, so lo is the largest order that fits. mid
  // lies strictly between them, so each turn makes progress.
  while (most - lo > 1) {
    const std::int64_t mid = lo + (most - lo) / 2;
    (need(mid) <= memory ? lo : most) = mid;
  }
  return lo;
}

// A negative limit selects the default, which grows with n^2: for n = 20000 it is 10 + 4e8 * 2e-7
// = 90 seconds. Zero is passed through and means no limit to the worker's wait. The check on
// --time-limit refuses negative values, so none comes from the user.
double run_time_limit(double limit, std::int64_t n) {
  if (limit >= 0.0) return limit;
  return 10.0 + double(n) * double(n) * 2e-7;
}

// Returns false when only text is to be printed, the help or the version, which is then in help;
// config is not complete in that case.
bool parse_command_line(int argc, const char* const* argv, sweep_config& config,
                        std::string& help) {
  CLI::App app{
      "Times the solvers with aggressive early deflation, and LAPACK's dlasq1 as their "
      "reference, on test matrices: one row per matrix, method and repeat.",
      "aedqds_sweep"};
  app.get_formatter()->column_width(30);
  app.set_version_flag("--version", "aedqds_sweep (aedqds) " AEDQDS_VERSION_STRING);
  app.footer(family_formulas());
  // Lists may be given whole or an item at a time: --family -3,7 or
  // --family -3 --family 7.
  std::vector<std::string> families, orders, methods;
  // Held as text while parsing and turned into config.format and config.reference afterwards.
  std::string format = "csv", reference = "dlasq1";
  // Without allow_extra_args(false) a vector option would also swallow the arguments that follow
  // its value; this way each --family takes exactly one, and repeats add to the vector.
  auto* family_opt = app.add_option("--family", families,
                                    "Matrix families and classes, comma-separated, or all: " +
                                        families_text() + " (default -3; formulas below)")
                         ->type_name("LIST")
                         ->allow_extra_args(false);
  auto* order_opt =
      app.add_option(
             "--order", orders,
             "Orders, comma-separated; first:last:step adds step, first:last:xF multiplies by F "
             "(default 20000)")
          ->type_name("LIST")
          ->allow_extra_args(false);
  app.add_option("--method", methods,
                 "Methods, comma-separated, or all: " + methods_text() + " (default all)")
      ->type_name("LIST")
      ->allow_extra_args(false);
  app.add_option("--reference", reference,
                 "dlasq1: run it on every matrix, for relative_to_dlasq1 and max_rel_diff; "
                 "none: run only --method, those columns empty (default dlasq1)")
      ->type_name("dlasq1|none")
      ->check(CLI::IsMember({"dlasq1", "none"}));
  // Bound straight to the field, as are the other options that name config, so an option left out
  // keeps the value config already had.
  app.add_option("--seed", config.seed,
                 "Seed of the random classes (default 20261222, as build/automatic)")
      ->type_name("S");
  app.add_option("--window", config.window, "Largest deflation window (default 10)")
      ->type_name("K")
      ->check(CLI::Range(1, 100000));
  app.add_option("--repeat", config.repeat, "Runs of each method on each matrix (default 1)")
      ->type_name("R")
      ->check(CLI::Range(1, 1000000));
  auto* input_opt =
      app.add_option("--input", config.inputs,
                     "Matrix files instead of families, - for standard input: plain text (n, "
                     "d(1..n), e(1..n-1)) or Matrix Market (coordinate or array, general or "
                     "symmetric) of an upper bidiagonal")
          ->type_name("FILE");
  // CLI11 reports --input together with --family or --order as a parse error, so the code after
  // parsing can treat them as alternatives.
  input_opt->excludes(family_opt)->excludes(order_opt);
  app.add_option("--format", format, "Rows as csv or json (JSON lines; default csv)")
      ->type_name("csv|json")
      ->check(CLI::IsMember({"csv", "json"}));
  app.add_option("--output", config.output, "Write the rows to FILE (default standard output)")
      ->type_name("FILE");
  app.add_option("--values", config.values,
                 "Write the singular values of every run of the first repeat to FILE: a block "
                 "per matrix and method, a # line naming them, then one value per line, "
                 "largest first, in %.17g")
      ->type_name("FILE");
  app.add_option("--history", config.history,
                 "Write each run's convergence history to FILE as CSV: the active order "
                 "at every drop and every window attempt")
      ->type_name("FILE");
  app.add_option("--write", config.write,
                 "Write the one matrix (one family and order, or one input file) to FILE and "
                 "run nothing: Matrix Market when FILE ends in .mtx, else plain text")
      ->type_name("FILE");
  app.add_option("--time-limit", config.time_limit,
                 "Wall seconds one run may take; a run that takes longer is stopped, its row "
                 "says timeout and the sweep goes on. 0: none (default 10 plus 2 per 10^7 n^2)")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            double x = -1.0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
            // An empty string tells CLI11 that the value is valid, any other is the error message.
            // The whole text must be read, so "5s" fails, and NaN fails x >= 0.
            if (ec == std::errc() && p == v.data() + v.size() && x >= 0.0 && std::isfinite(x))
              return "";
            return "\"" + v + "\" is not a number of seconds, 0 or more";
          },
          ""));
  app.add_flag("--quiet", config.quiet, "No progress bar on standard error");

  try {
    // The help and version exceptions derive from CLI::ParseError, so their handlers must come
    // before the general one, or --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    help = app.help();
    return false;
  } catch (const CLI::CallForVersion&) {
    help = app.version() + "\n";
    return false;
  } catch (const CLI::ParseError& e) {
    throw usage_error(e.what());
  }

  // Makes "--family -3 --family 7" the same as "--family -3,7", so one parser handles both forms
  // and duplicates are found across them.
  const auto joined = [](const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : ",") + item;
    return s;
  };
  if (config.inputs.empty()) {
    config.families = parse_families(family_opt->count() ? joined(families) : "-3");
    config.orders = parse_orders(order_opt->count() ? joined(orders) : "20000");
  }
  if (std::count(config.inputs.begin(), config.inputs.end(), "-") > 1)
    throw usage_error("--input: standard input (-) can be read once");
  config.methods = parse_methods(methods.empty() ? "all" : joined(methods));
  // The IsMember checks have already limited both words, so whatever is not "dlasq1" is "none" and
  // whatever is not "json" is "csv".
  config.reference = reference == "dlasq1";
  config.format = format == "json" ? row_format::json : row_format::csv;
  // The window scratch grows with the square of the window: at --window 100000 it alone needs
  // about 160 GB for orders of 100000 and up, while small orders still pass because the window is
  // held to the order.
  const std::int64_t most = largest_order(config.window);
  for (int n : config.orders)
    if (n > most)
      throw usage_error("--order: " + std::to_string(n) + " is larger than " +
                        std::to_string(most) + ", the largest this machine holds with --window " +
                        std::to_string(config.window));
  // Duplicates are gone by now, so "--family 7,7" with one order counts as 1 * 1 and passes, while
  // one family at two orders counts as 2 and is refused.
  if (!config.write.empty() &&
      config.families.size() * config.orders.size() + config.inputs.size() != 1)
    throw usage_error("--write: takes one matrix: one family and one order, or one input file");
  // The sweep returns right after writing the matrix, before it opens any of these files.
  if (!config.write.empty() &&
      (!config.output.empty() || !config.history.empty() || !config.values.empty()))
    throw usage_error("--write: runs nothing, so it takes no --output, --history or --values");
  return true;
}
