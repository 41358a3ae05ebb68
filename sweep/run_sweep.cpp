#include "run_sweep.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "aedqds/history.hpp"
#include "dlasq1_divisions.h"
#include "families.h"
#include "matrix_file.h"
#include "progress.h"
#include "rows.h"
#include "sweep_config.h"

namespace {

// One matrix of the sweep: a family at an order, or a file read up front.
struct sweep_matrix {
  std::string family;
  std::int64_t order = 0;
  int number = 0;                     // the family, when not from a file
  std::shared_ptr<bidiagonal> built;  // the file's matrix, or null
};

bidiagonal build_family(int family, int n) {
  bidiagonal m;
  m.d.assign(n, 0.0);
  std::vector<double> e(n, 0.0);
  int j = 1;
  fill_family(family, n, m.d.data(), e.data(), j);
  m.e.assign(e.begin(), e.end() - 1);
  return m;
}

// The stop of a run that takes too long: the message is composed before the
// run, and written by the alarm with the calls a signal handler may make.
char overtime_message[512];

extern "C" void on_overtime(int) {
  ssize_t ignored = write(STDERR_FILENO, overtime_message, std::strlen(overtime_message));
  (void)ignored;
  _exit(1);
}

void arm(double seconds, const std::string& what) {
  std::snprintf(overtime_message, sizeof overtime_message,
                "\naedqds_sweep: %s did not finish within %g s; stopped. Rows written so far "
                "are complete; raise --time-limit (0: none) or leave the matrix out.\n",
                what.c_str(), seconds);
  itimerval t{};
  t.it_value.tv_sec = time_t(seconds);
  t.it_value.tv_usec = suseconds_t((seconds - double(time_t(seconds))) * 1e6);
  setitimer(ITIMER_REAL, &t, nullptr);
}

void disarm() {
  itimerval t{};
  setitimer(ITIMER_REAL, &t, nullptr);
}

// Processor time of the process in nanoseconds, so that differences are exact.
std::int64_t processor_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct run_result {
  std::vector<double> values;
  aedqds::statistics stats;
  double seconds = 0.0;
  int info = 0;
};

// One timed call of the in-place form on a fresh copy of the matrix.
run_result run(const bidiagonal& m, aedqds::method method, int window, aedqds::workspace& w,
               std::vector<aedqds::history_point>* history) {
  run_result r;
  r.values = m.d;
  aedqds::options opts;
  opts.method = method;
  opts.window = window;
  opts.min_window = std::min(opts.min_window, window);
  w.reserve(m.d.size(), opts);
  const std::int64_t start = processor_ns();
  try {
    aedqds::singular_values(r.values, m.e, w, opts, &r.stats, history);
  } catch (const aedqds::convergence_error& e) {
    r.info = e.info();
  }
  r.seconds = double(processor_ns() - start) / 1e9;
  return r;
}

// Largest |v(i) - ref(i)| / |ref(i)|; equal values count as no difference,
// a NaN as the largest.
double max_rel_diff(const std::vector<double>& v, const std::vector<double>& ref) {
  double mx = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (v[i] == ref[i]) continue;
    const double d = std::fabs(v[i] - ref[i]) / std::fabs(ref[i]);
    if (std::isnan(d)) return d;
    mx = std::max(mx, d);
  }
  return mx;
}

std::string file_error(const std::string& option, const std::string& path) {
  return "aedqds_sweep: " + option + ": cannot write " + path + ": " + std::strerror(errno);
}

int sweep(const sweep_config& config) {
  // Every matrix first, so that a bad file stops the sweep before it runs.
  std::vector<sweep_matrix> matrices;
  const std::int64_t largest = largest_order(config.window);
  for (const std::string& path : config.inputs) {
    auto m = std::make_shared<bidiagonal>(read_matrix_file(path, largest));
    matrices.push_back({path, std::int64_t(m->d.size()), 0, m});
  }
  for (int f : config.families)
    for (int n : config.orders) matrices.push_back({std::to_string(f), n, f, nullptr});

  if (!config.write.empty()) {
    const sweep_matrix& m = matrices.front();
    const bidiagonal b = m.built ? *m.built : build_family(m.number, int(m.order));
    write_matrix_file(
        config.write, b,
        (m.built ? "from " : "family ") + m.family + ", order " + std::to_string(m.order));
    return 0;
  }

  std::ofstream out_file, history_file;
  if (!config.output.empty()) {
    out_file.open(config.output);
    if (!out_file) {
      std::cerr << file_error("--output", config.output) << '\n';
      return 2;
    }
  }
  if (!config.history.empty()) {
    history_file.open(config.history);
    if (!history_file) {
      std::cerr << file_error("--history", config.history) << '\n';
      return 2;
    }
  }
  std::ostream& out = config.output.empty() ? std::cout : out_file;
  row_writer rows(out, config.format);
  std::optional<history_writer> histories;
  if (!config.history.empty()) histories.emplace(history_file);

  double work = 0.0;
  for (const sweep_matrix& m : matrices) work += double(m.order) * double(m.order);
  const long per_matrix = long(config.methods.size()) * config.repeat;
  progress bar(long(matrices.size()) * per_matrix, work * double(per_matrix), config.quiet);
  signal(SIGALRM, on_overtime);

  aedqds::workspace w;
  std::vector<aedqds::history_point> history;
  long failed = 0, runs = 0;
  for (const sweep_matrix& m : matrices) {
    const bidiagonal b = m.built ? *m.built : build_family(m.number, int(m.order));
    const double limit = run_time_limit(config.time_limit, m.order);
    const std::string where =
        (m.built ? m.family : "family " + m.family) + " (order " + std::to_string(m.order) + ")";
    for (int rep = 1; rep <= config.repeat; ++rep) {
      // The reference first, whether or not its row is asked for.
      if (limit > 0.0) arm(limit, "dlasq1 on " + where);
      const run_result ref = run(b, aedqds::method::dlasq1, config.window, w, nullptr);
      disarm();
      for (aedqds::method method : config.methods) {
        std::optional<run_result> own;
        if (method != aedqds::method::dlasq1) {
          if (limit > 0.0) arm(limit, std::string(name_of(method)) + " on " + where);
          own = run(b, method, config.window, w, histories ? &history : nullptr);
          disarm();
        }
        const run_result& r = own ? *own : ref;
        sweep_row row;
        row.family = m.family;
        row.order = m.order;
        row.method = name_of(method);
        row.repeat = rep;
        row.seconds = r.seconds;
        row.relative_to_dlasq1 = r.seconds / ref.seconds;
        row.iterations = r.stats.iterations;
        row.divisions_per_n2 =
            own ? r.stats.divisions_per_n2
                : dlasq1_divisions_per_n2(r.stats.divisions_per_n2, r.stats.iterations, m.order);
        row.deflated = r.stats.deflated;
        row.windows = r.stats.windows;
        row.max_rel_diff =
            r.info == 0 && ref.info == 0 ? max_rel_diff(r.values, ref.values) : std::nan("");
        row.info = r.info;
        rows.write(row);
        ++runs;
        if (r.info != 0) ++failed;
        if (histories && own) {
          history_row h{m.family, m.order, row.method, rep, 0, m.order, 0, "start"};
          histories->write(h);
          for (const aedqds::history_point& p : history) {
            h.steps = p.steps;
            h.active_order = p.active_order;
            h.deflated = p.deflated;
            h.event = p.window ? "window" : "steps";
            histories->write(h);
          }
          history_file.flush();
        }
        bar.step(double(m.order) * double(m.order));
      }
    }
  }
  if (!out) {
    std::cerr << file_error("--output", config.output.empty() ? "standard output" : config.output)
              << '\n';
    return 1;
  }
  if (histories && !history_file) {
    std::cerr << file_error("--history", config.history) << '\n';
    return 1;
  }
  if (failed > 0) {
    std::cerr << "aedqds_sweep: " << failed << " of " << runs
              << " runs did not converge (see the info column)\n";
    return 1;
  }
  return 0;
}

}  // namespace

int sweep_main(int argc, const char* const* argv) {
  sweep_config config;
  try {
    std::string help;
    if (!parse_command_line(argc, argv, config, help)) {
      std::cout << help;
      return 0;
    }
    return sweep(config);
  } catch (const usage_error& e) {
    std::cerr << "aedqds_sweep: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  } catch (const matrix_file_error& e) {
    std::cerr << "aedqds_sweep: " << e.what() << '\n';
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "aedqds_sweep: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "aedqds_sweep: " << e.what() << '\n';
    return 1;
  }
}
