#include "run_sweep.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "aedqds/history.hpp"
#include "dlasq1_divisions.h"
#include "families.h"
#include "matrix_classes.h"
#include "matrix_file.h"
#include "progress.h"
#include "rows.h"
#include "sweep_config.h"

namespace {

// One matrix of the sweep: a family or class at an order, or a file read up
// front.
struct sweep_matrix {
  std::string family;  // the family number or class name, or the file's name
  std::int64_t order = 0;
  std::shared_ptr<bidiagonal> built;  // the file's matrix, or null
};

bidiagonal build(const sweep_matrix& m, std::uint64_t seed) {
  if (m.built) return *m.built;
  const int n = int(m.order);
  bidiagonal b;
  b.d.assign(n, 0.0);
  std::vector<double> e(n, 0.0);
  if (!fill_matrix_class(m.family, n, seed, b.d.data(), e.data())) {
    int j = 1;
    fill_family(std::stoi(m.family), n, b.d.data(), e.data(), j);
  }
  b.e.assign(e.begin(), e.end() - 1);
  return b;
}

// Matrices up to this order get an untimed warm-up call of every method
// before their timed repeats: their runs are short enough for a first call's
// cold caches and first touches to show.
constexpr std::int64_t warm_up_order = 2000;

// One call of the sweep: a method on a matrix in a repeat (0: the warm-up).
struct job {
  std::size_t matrix = 0;
  aedqds::method method{};
  int repeat = 0;
};

// Processor time of the process in nanoseconds, so that differences are exact.
std::int64_t processor_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct run_result {
  std::vector<double> values;
  std::vector<aedqds::history_point> history;
  aedqds::statistics stats;
  double seconds = 0.0;
  int info = 0;
};

// One timed call of the in-place form on a fresh copy of the matrix.
run_result run(const bidiagonal& m, aedqds::method method, int window, aedqds::workspace& w,
               bool history) {
  run_result r;
  r.values = m.d;
  aedqds::options opts;
  opts.method = method;
  opts.window = window;
  opts.min_window = std::min(opts.min_window, window);
  w.reserve(m.d.size(), opts);
  const std::int64_t start = processor_ns();
  try {
    aedqds::singular_values(r.values, m.e, w, opts, &r.stats, history ? &r.history : nullptr);
  } catch (const aedqds::convergence_error& e) {
    r.info = e.info();
  }
  r.seconds = double(processor_ns() - start) / 1e9;
  return r;
}

// The runs go in a worker process, so that one that never returns (LAPACK's
// dlasq1 does not on some matrices) can be stopped and the sweep go on in a
// new worker. Each result comes back through a pipe: a header, the values,
// the history.
struct message_header {
  std::uint64_t job = 0;
  std::int64_t info = 0;
  double seconds = 0.0;
  aedqds::statistics stats;
  std::uint64_t values = 0, history = 0;
};

// All `size` bytes at p through fd by io (read or write), retrying when
// interrupted; false at an error or the end of the pipe.
template <class Io, class Byte>
bool transfer(Io io, int fd, Byte* p, std::size_t size) {
  while (size > 0) {
    const ssize_t k = io(fd, p, size);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    size -= std::size_t(k);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  return transfer(write, fd, static_cast<const char*>(data), size);
}

bool read_all(int fd, void* data, std::size_t size) {
  return transfer(read, fd, static_cast<char*>(data), size);
}

struct sweep_plan {
  const sweep_config& config;
  std::vector<sweep_matrix> matrices;
  std::vector<job> jobs;
  // Runs that will not end, and why: a matrix and method that timed out or
  // crashed once are not run again.
  std::map<std::pair<std::size_t, aedqds::method>, std::string> skip;
};

// The worker: the jobs from `first` on, but those skipped, each result sent
// to fd; never returns.
[[noreturn]] void work(const sweep_plan& plan, std::size_t first, int fd) {
  try {
    aedqds::workspace w;
    bidiagonal b;
    std::size_t built = plan.matrices.size();
    for (std::size_t k = first; k < plan.jobs.size(); ++k) {
      const job& j = plan.jobs[k];
      if (plan.skip.count({j.matrix, j.method})) continue;
      if (j.matrix != built) {
        b = build(plan.matrices[j.matrix], plan.config.seed);
        built = j.matrix;
      }
      const bool history = !plan.config.history.empty() && j.repeat > 0 &&
                           j.method != aedqds::method::dlasq1;
      const run_result r = run(b, j.method, plan.config.window, w, history);
      message_header h{k, r.info, r.seconds, r.stats, r.values.size(), r.history.size()};
      if (!write_all(fd, &h, sizeof h) ||
          !write_all(fd, r.values.data(), r.values.size() * sizeof(double)) ||
          !write_all(fd, r.history.data(), r.history.size() * sizeof(aedqds::history_point)))
        _exit(1);
    }
  } catch (...) {
    _exit(3);  // out of memory, say: the parent reports the run as a crash
  }
  _exit(0);
}

class worker {
 public:
  ~worker() { stop(); }

  void start(const sweep_plan& plan, std::size_t first) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::cout.flush();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the sweep
      if (getppid() != parent) _exit(1);
      work(plan, first, fds[1]);
    }
    close(fds[1]);
    fd_ = fds[0];
  }

  // Waits up to `limit` seconds (0: no limit) for the next result, calling
  // tick() about once a second. False when none came: the time ran out
  // (timed_out) or the worker ended (then stopped, as it is after a time-out).
  template <class Tick>
  bool next(double limit, Tick tick, message_header& h, run_result& r, bool& timed_out) {
    const auto start = std::chrono::steady_clock::now();
    timed_out = false;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, 1000);
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR)
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
      tick();
      const double waited =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (limit > 0.0 && waited >= limit) {
        timed_out = true;
        stop();
        return false;
      }
    }
    if (!read_all(fd_, &h, sizeof h)) {
      stop();
      return false;
    }
    r.info = int(h.info);
    r.seconds = h.seconds;
    r.stats = h.stats;
    r.values.resize(h.values);
    r.history.resize(h.history);
    if (!read_all(fd_, r.values.data(), h.values * sizeof(double)) ||
        !read_all(fd_, r.history.data(), h.history * sizeof(aedqds::history_point)))
      throw std::runtime_error("the worker process sent a short result");
    return true;
  }

  bool running() const { return pid_ > 0; }

  // Ends the worker, if any.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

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

bool open_output(std::ofstream& f, const std::string& option, const std::string& path) {
  if (path.empty()) return true;
  f.open(path);
  if (f) return true;
  std::cerr << file_error(option, path) << '\n';
  return false;
}

// A run's outcome: its result, or why there is none ("timeout", "crash").
struct outcome {
  run_result result;
  std::string missing;
};

// What the sweep has written and counted.
struct sweep_output {
  const sweep_config& config;
  row_writer rows;
  std::optional<history_writer> histories;
  std::ostream* values = nullptr;
  long runs = 0, failed = 0, timeouts = 0, crashes = 0;
  // Matrices and repeats without a reference though one was asked for.
  long without_reference = 0;

  // The rows of one matrix and repeat, from the outcomes of its runs.
  void write(const sweep_matrix& m, int repeat,
             const std::map<aedqds::method, outcome>& outcomes) {
    const auto ref = outcomes.find(aedqds::method::dlasq1);
    const bool have_ref = config.reference && ref != outcomes.end() &&
                          ref->second.missing.empty() && ref->second.result.info == 0;
    if (config.reference && !have_ref &&
        std::find(config.methods.begin(), config.methods.end(), aedqds::method::dlasq1) ==
            config.methods.end())
      ++without_reference;  // its rows do not show it
    for (aedqds::method method : config.methods) {
      const outcome& o = outcomes.at(method);
      const run_result& r = o.result;
      const bool own = method != aedqds::method::dlasq1;
      sweep_row row;
      row.family = m.family;
      row.order = m.order;
      row.method = name_of(method);
      row.repeat = repeat;
      ++runs;
      if (!o.missing.empty()) {
        row.ended = false;
        row.info = o.missing;
        (o.missing == "timeout" ? timeouts : crashes) += 1;
        rows.write(row);
        continue;
      }
      row.seconds = r.seconds;
      row.relative_to_dlasq1 = have_ref ? r.seconds / ref->second.result.seconds : std::nan("");
      row.iterations = r.stats.iterations;
      row.divisions_per_n2 =
          own ? r.stats.divisions_per_n2
              : dlasq1_divisions_per_n2(r.stats.divisions_per_n2, r.stats.iterations, m.order);
      row.deflated = r.stats.deflated;
      row.windows = r.stats.windows;
      row.max_rel_diff =
          have_ref && r.info == 0 ? max_rel_diff(r.values, ref->second.result.values) : std::nan("");
      row.info = std::to_string(r.info);
      rows.write(row);
      if (r.info != 0) ++failed;
      if (histories && own) {
        history_row h{m.family, m.order, row.method, repeat, 0, m.order, 0, "start"};
        histories->write(h);
        for (const aedqds::history_point& p : r.history) {
          h.steps = p.steps;
          h.active_order = p.active_order;
          h.deflated = p.deflated;
          h.event = p.window ? "window" : "steps";
          histories->write(h);
        }
      }
      if (values != nullptr && repeat == 1 && r.info == 0) {
        *values << "# " << (m.built ? "file " : "family ") << m.family << ", order " << m.order
                << ", method " << row.method << '\n';
        char buf[32];
        for (double v : r.values) {
          std::snprintf(buf, sizeof buf, "%.17g\n", v);
          *values << buf;
        }
        *values << '\n';
      }
    }
  }
};

int sweep(const sweep_config& config) {
  // Every matrix first, so that a bad file stops the sweep before it runs.
  sweep_plan plan{config, {}, {}, {}};
  const std::int64_t largest = largest_order(config.window);
  for (const std::string& path : config.inputs) {
    auto m = std::make_shared<bidiagonal>(read_matrix_file(path, largest));
    plan.matrices.push_back({path, std::int64_t(m->d.size()), m});
  }
  for (const std::string& f : config.families)
    for (int n : config.orders) plan.matrices.push_back({f, n, nullptr});

  if (!config.write.empty()) {
    const sweep_matrix& m = plan.matrices.front();
    write_matrix_file(
        config.write, build(m, config.seed),
        (m.built ? "from " : "family ") + m.family + ", order " + std::to_string(m.order));
    return 0;
  }

  std::ofstream out_file, history_file, values_file;
  if (!open_output(out_file, "--output", config.output) ||
      !open_output(history_file, "--history", config.history) ||
      !open_output(values_file, "--values", config.values))
    return 2;
  std::ostream& out = config.output.empty() ? std::cout : out_file;
  sweep_output output{config, row_writer(out, config.format), {}, nullptr};
  if (!config.history.empty()) output.histories.emplace(history_file);
  if (!config.values.empty()) output.values = &values_file;

  // The runs of each repeat: dlasq1 first when it is the reference, then the
  // methods in the table's order.
  std::vector<aedqds::method> runs;
  for (const auto& m : method_names())
    if ((m.method == aedqds::method::dlasq1 && config.reference) ||
        std::find(config.methods.begin(), config.methods.end(), m.method) != config.methods.end())
      runs.push_back(m.method);
  double work = 0.0;
  for (std::size_t i = 0; i < plan.matrices.size(); ++i) {
    const std::int64_t n = plan.matrices[i].order;
    for (int rep = n <= warm_up_order ? 0 : 1; rep <= config.repeat; ++rep)
      for (aedqds::method method : runs) {
        plan.jobs.push_back({i, method, rep});
        work += double(n) * double(n);
      }
  }

  progress bar(long(plan.jobs.size()), work, config.quiet);
  std::map<aedqds::method, outcome> outcomes;  // of the current matrix and repeat
  // Accounts for job k: a result, or why there is none.
  const auto account = [&](std::size_t k, outcome o) {
    const job& j = plan.jobs[k];
    const sweep_matrix& m = plan.matrices[j.matrix];
    if (!o.missing.empty()) plan.skip.emplace(std::pair{j.matrix, j.method}, o.missing);
    bar.step(double(m.order) * double(m.order));
    if (j.repeat == 0) return;
    outcomes[j.method] = std::move(o);
    if (k + 1 == plan.jobs.size() || plan.jobs[k + 1].matrix != j.matrix ||
        plan.jobs[k + 1].repeat != j.repeat) {
      output.write(m, j.repeat, outcomes);
      outcomes.clear();
      if (output.histories) history_file.flush();
    }
  };
  // Accounts for the jobs before `end` from `next` on, which the worker skips.
  std::size_t next = 0;
  const auto skipped_until = [&](std::size_t end) {
    for (; next < end; ++next)
      account(next, {{}, plan.skip.at({plan.jobs[next].matrix, plan.jobs[next].method})});
  };
  const auto skipped = [&](std::size_t k) {
    return plan.skip.count({plan.jobs[k].matrix, plan.jobs[k].method}) > 0;
  };

  worker w;
  while (next < plan.jobs.size()) {
    if (skipped(next)) {
      skipped_until(next + 1);
      continue;
    }
    if (!w.running()) w.start(plan, next);
    const double limit = run_time_limit(config.time_limit, plan.matrices[plan.jobs[next].matrix].order);
    message_header h;
    run_result r;
    bool timed_out = false;
    if (w.next(limit, [&] { bar.tick(); }, h, r, timed_out)) {
      skipped_until(std::size_t(h.job));
      account(next++, {std::move(r), ""});
    } else {
      account(next++, {{}, timed_out ? "timeout" : "crash"});
    }
  }
  w.stop();

  if (!out) {
    std::cerr << file_error("--output", config.output.empty() ? "standard output" : config.output)
              << '\n';
    return 1;
  }
  if (output.histories && !history_file) {
    std::cerr << file_error("--history", config.history) << '\n';
    return 1;
  }
  if (output.values && !values_file) {
    std::cerr << file_error("--values", config.values) << '\n';
    return 1;
  }
  if (output.failed > 0)
    std::cerr << "aedqds_sweep: " << output.failed << " of " << output.runs
              << " runs did not converge (see the info column)\n";
  if (output.timeouts > 0)
    std::cerr << "aedqds_sweep: " << output.timeouts << " of " << output.runs
              << " runs did not finish within the time limit (info timeout; --time-limit)\n";
  if (output.without_reference > 0)
    std::cerr << "aedqds_sweep: dlasq1, the reference, failed or did not finish "
              << output.without_reference << (output.without_reference == 1 ? " time" : " times")
              << "; relative_to_dlasq1 and max_rel_diff are empty in those rows\n";
  if (output.crashes > 0)
    std::cerr << "aedqds_sweep: " << output.crashes << " of " << output.runs
              << " runs ended their process (info crash)\n";
  return output.failed + output.timeouts + output.crashes + output.without_reference > 0 ? 1 : 0;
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
