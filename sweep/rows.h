// The sweep's rows: one per run (matrix, method, repeat), as CSV with a
// header line or as JSON lines, and the convergence history as CSV.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "sweep_config.h"

struct sweep_row {
  std::string family;  // the family number, or the matrix file's name
  std::int64_t order = 0;
  std::string_view method;
  int repeat = 0;
  double seconds = 0.0;             // processor time of the call
  double relative_to_dlasq1 = 0.0;  // seconds over dlasq1's in the same repeat
  std::int64_t iterations = 0;
  double divisions_per_n2 = 0.0;
  std::int64_t deflated = 0;  // values deflated early by the windows
  std::int64_t windows = 0;   // deflation windows examined
  double max_rel_diff = 0.0;  // largest |value - dlasq1's| / |dlasq1's|
  // "0", the status of a failed iteration, or for a run that did not end
  // "timeout" (stopped at the time limit) or "crash" (its process died); the
  // figures of such a run are left empty.
  std::string info = "0";
  bool ended = true;
};

inline constexpr const char* row_columns =
    "family,order,method,repeat,seconds,relative_to_dlasq1,iterations,divisions_per_n2,"
    "deflated,windows,max_rel_diff,info";

// Writes rows to out in the given format; the CSV header comes first. A value
// that is not finite is left empty (CSV) or written as null (JSON), as are
// the figures of a run that did not end; info is a number in JSON unless it
// is a word. Every row is flushed, so that the rows written survive a stop.
class row_writer {
 public:
  row_writer(std::ostream& out, row_format format);
  void write(const sweep_row& row);

 private:
  std::ostream& out_;
  row_format format_;
};

// One step of a run's convergence history.
struct history_row {
  std::string family;
  std::int64_t order = 0;
  std::string_view method;
  int repeat = 0;
  std::int64_t steps = 0;         // dqds steps taken so far
  std::int64_t active_order = 0;  // rows not yet converged
  std::int64_t deflated = 0;      // values deflated at this point
  std::string_view event;         // "start", "steps" (bottom deflation) or "window"
};

inline constexpr const char* history_columns =
    "family,order,method,repeat,steps,active_order,deflated,event";

class history_writer {
 public:
  explicit history_writer(std::ostream& out);
  void write(const history_row& row);

 private:
  std::ostream& out_;
};

// Text as one CSV field: quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view s);
// Shortest text that reads back as the same double; empty when not finite.
std::string number(double v);
