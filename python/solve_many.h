// Many bidiagonals solved in parallel, each thread with its own workspace.
#pragma once

#include <vector>

#include "aedqds/aedqds.hpp"

struct bidiagonal {
  std::vector<double> d;  // diagonal in, singular values in decreasing order out
  std::vector<double> e;  // superdiagonal, d.size() - 1 entries (none when d is empty)
};

// Processors this process may run on (at least 1).
unsigned available_cores();

// Solves every matrix with `opt` on at most `threads` threads (the calling
// thread among them). Matrices are handed out in order; after the first
// failure no new one is started, and the failure of the lowest-numbered
// matrix is thrown again with "pairs[i]: " before its message, so the error
// does not depend on the timing of the threads. Needs no Python and holds no
// lock.
void solve_many(std::vector<bidiagonal>& matrices, const aedqds::options& opt, unsigned threads);
