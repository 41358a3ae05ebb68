// The one switch for the lines the classic solver routines write (statistics,
// "Reverse!", window size and diagnostics). Off by default, so the library is
// quiet; the benchmark turns it on for its report. The switch is process-wide
// and atomic; a quiet_scope keeps its own thread quiet whatever the switch
// says, which is how the typed interfaces stay silent.
#pragma once

#include "line.h"

// Turns the solvers' lines on or off for the whole process; returns the
// previous setting.
bool set_solver_lines(bool on);

// Whether a solver line written now on this thread would appear.
bool solver_lines_on();

// While it lives, this thread's solver lines stay unwritten. Nests.
class quiet_scope {
 public:
  quiet_scope();
  ~quiet_scope();
  quiet_scope(const quiet_scope&) = delete;
  quiet_scope& operator=(const quiet_scope&) = delete;
};

// One free-format line of a solver routine, written when the switch allows.
template <class... Items>
void solver_line(const Items&... items) {
  if (solver_lines_on()) line(items...);
}
