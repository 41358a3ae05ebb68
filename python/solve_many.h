// Many bidiagonals solved in parallel, each thread with its own workspace.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"

struct bidiagonal {
  std::vector<double> d;  // diagonal in, singular values in decreasing order out
  std::vector<double> e;  // superdiagonal, d.size() - 1 entries (none when d is empty)
};

// Solves every matrix with `opt` on at most `threads` threads, the results
// bit for bit those of one call each. Errors as run_jobs (parallel_jobs.h)
// throws them, labelled "pairs[i]: "; with `interrupted` given the caller
// only waits, asking it between slices whether to stop, and false comes
// back when it did.
bool solve_many(std::vector<bidiagonal>& matrices, const aedqds::options& opt, unsigned threads,
                const std::function<bool()>& interrupted = {});

// A stack of `count` bidiagonals of order n, row after row: d holds count x n
// diagonals on entry and the singular values on return, e count x ne
// superdiagonals (ne = n - 1, or 0 for n = 0, else the error names it). stats, when not null, receives count statistics. Errors
// are labelled label(i); otherwise as solve_many.
bool solve_stack(double* d, const double* e, std::size_t count, std::size_t n, std::size_t ne,
                 const aedqds::options& opt, unsigned threads, aedqds::statistics* stats,
                 const std::function<std::string(std::size_t)>& label,
                 const std::function<bool()>& interrupted = {});
