#include "sweep_config.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "families.h"

namespace {

// At most this many orders in one --order list.
constexpr std::size_t max_orders = 10000;

std::vector<std::string> split(const std::string& list, char sep) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(sep, start);
    items.push_back(list.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

template <class T>
void add_once(std::vector<T>& v, const T& x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// A whole token as an integer of type T, or false.
template <class T>
bool to_integer(const std::string& s, T& v) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  const auto [p, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && p == last && first != last;
}

// A positive integer of at most `most` (`why` says why), for option `option`.
std::int64_t positive(const std::string& option, const std::string& s, std::int64_t most,
                      const std::string& why = "") {
  std::int64_t v = 0;
  if (!to_integer(s, v) || v < 1)
    throw usage_error(option + ": \"" + s + "\" is not a positive integer");
  if (v > most)
    throw usage_error(option + ": " + s + " is larger than " + std::to_string(most) + why);
  return v;
}

const std::string largest_why = ", the largest order this machine holds";

std::string families_text() {
  std::string s;
  for (int f : family_numbers) s += std::to_string(f) + ", ";
  return s + "all";
}

std::string methods_text() {
  std::string s;
  for (const auto& m : method_names()) s += std::string(m.name) + ", ";
  return s + "all";
}

}  // namespace

std::vector<int> parse_families(const std::string& list) {
  std::vector<int> out;
  for (const std::string& item : split(list, ',')) {
    if (item == "all") {
      for (int f : family_numbers) add_once(out, f);
      continue;
    }
    int f = 0;
    if (!to_integer(item, f) || std::find(std::begin(family_numbers), std::end(family_numbers),
                                          f) == std::end(family_numbers))
      throw usage_error("--family: unknown family \"" + item + "\" (families: " + families_text() +
                        ")");
    add_once(out, f);
  }
  return out;
}

std::vector<int> parse_orders(const std::string& list) {
  const std::int64_t most = largest_order(1);
  std::vector<int> out;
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
      if (ec != std::errc() || p != end || !(factor > 1.0) || !std::isfinite(factor))
        throw usage_error("--order: step \"" + step + "\" of \"" + item +
                          "\" is not a factor x F with F > 1");
      // Each term the previous one times F, rounded, and always growing.
      for (double x = double(first); x <= double(last) + 0.5;) {
        const std::int64_t n = std::llround(x);
        add(n);
        x = std::max(std::round(x * factor), x + 1.0);
      }
    } else {
      const std::int64_t inc = positive("--order", step, most);
      for (std::int64_t n = first; n <= last; n += inc) add(n);
    }
  }
  return out;
}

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

std::int64_t largest_order(int window) {
  // The cores index 4n and a little more with 32-bit integers.
  std::int64_t most = (std::int64_t(INT_MAX) - 1024) / 6;
  // Per row: the matrix, the reference values, the working copy and the
  // solvers' work arrays, some 13 doubles; then the window scratch.
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    const double w = double(window) + 1.0;
    const double bytes = double(pages) * double(page) - 8.0 * (2.0 * w * w + 6.0 * w);
    most = std::min<std::int64_t>(most, std::int64_t(std::max(bytes, 0.0) / (13.0 * 8.0)));
  }
  return most;
}

double run_time_limit(double limit, std::int64_t n) {
  if (limit >= 0.0) return limit;
  return 60.0 + double(n) * double(n) * 1e-7;
}

bool parse_command_line(int argc, const char* const* argv, sweep_config& config,
                        std::string& help) {
  CLI::App app{
      "Times dlasq1 and the solvers with aggressive early deflation on test matrices, "
      "one row per matrix, method and repeat.",
      "aedqds_sweep"};
  app.get_formatter()->column_width(30);
  std::string families, orders, methods = "all", window, repeat, format = "csv", limit;
  auto* family_opt = app.add_option("--family", families,
                                    "Matrix families, comma-separated, or all: " + families_text() +
                                        " (default -3)")
                         ->type_name("LIST");
  auto* order_opt =
      app.add_option(
             "--order", orders,
             "Orders, comma-separated; first:last:step adds step, first:last:xF multiplies by F "
             "(default 20000)")
          ->type_name("LIST");
  app.add_option("--method", methods,
                 "Methods, comma-separated, or all: " + methods_text() + " (default all)")
      ->type_name("LIST");
  app.add_option("--window", window, "Largest deflation window (default 10)")->type_name("K");
  app.add_option("--repeat", repeat, "Runs of each method on each matrix (default 1)")
      ->type_name("R");
  auto* input_opt =
      app.add_option("--input", config.inputs,
                     "Matrix files instead of families: plain text (n, d(1..n), e(1..n-1)) or "
                     "Matrix Market coordinate files of an upper bidiagonal")
          ->type_name("FILE");
  input_opt->excludes(family_opt)->excludes(order_opt);
  app.add_option("--format", format, "Rows as csv or json (JSON lines; default csv)")
      ->type_name("csv|json");
  app.add_option("--output", config.output, "Write the rows to FILE (default standard output)")
      ->type_name("FILE");
  app.add_option("--history", config.history,
                 "Write each run's convergence history to FILE as CSV: the active order "
                 "at every drop and every window attempt")
      ->type_name("FILE");
  app.add_option("--write", config.write,
                 "Write the one matrix (one family and order, or one input file) to FILE and "
                 "run nothing: Matrix Market when FILE ends in .mtx, else plain text")
      ->type_name("FILE");
  app.add_option("--time-limit", limit,
                 "Wall seconds one run may take before the sweep stops with an error; "
                 "0: none (default 60 plus 1 per 10^7 n^2)")
      ->type_name("S");
  app.add_flag("--quiet", config.quiet, "No progress bar on standard error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    help = app.help();
    return false;
  } catch (const CLI::ParseError& e) {
    throw usage_error(e.what());
  }

  if (config.inputs.empty()) {
    config.families = parse_families(families.empty() ? "-3" : families);
    config.orders = parse_orders(orders.empty() ? "20000" : orders);
  }
  config.methods = parse_methods(methods);
  if (!window.empty()) config.window = int(positive("--window", window, 100000));
  if (!repeat.empty()) config.repeat = int(positive("--repeat", repeat, 1000000));
  if (format == "csv") {
    config.format = row_format::csv;
  } else if (format == "json") {
    config.format = row_format::json;
  } else {
    throw usage_error("--format: \"" + format + "\" is neither csv nor json");
  }
  if (!limit.empty()) {
    double s = -1.0;
    const char* end = limit.data() + limit.size();
    const auto [p, ec] = std::from_chars(limit.data(), end, s);
    if (ec != std::errc() || p != end || !(s >= 0.0) || !(s <= 1e9))
      throw usage_error("--time-limit: \"" + limit + "\" is not a number of seconds from 0 to 1e9");
    config.time_limit = s;
  }
  const std::int64_t most = largest_order(config.window);
  for (int n : config.orders)
    if (n > most)
      throw usage_error("--order: " + std::to_string(n) + " is larger than " +
                        std::to_string(most) + ", the largest this machine holds with --window " +
                        std::to_string(config.window));
  if (!config.write.empty() &&
      config.families.size() * config.orders.size() + config.inputs.size() != 1)
    throw usage_error("--write: takes one matrix: one family and one order, or one input file");
  if (!config.write.empty() && (!config.output.empty() || !config.history.empty()))
    throw usage_error("--write: runs nothing, so it takes no --output or --history");
  return true;
}
