// A progress bar on standard error: rows done, elapsed and estimated time
// left. Drawn only when standard error is a terminal and not silenced.
#pragma once

#include <chrono>
#include <cstdio>

class progress {
 public:
  // rows: rows the sweep writes; work: their total cost, in any unit.
  progress(long rows, double work, bool quiet);
  ~progress();
  // Another row is done, of the given cost; the estimate assumes that the
  // work left takes as long per unit as the work done.
  void step(double work);

 private:
  void draw() const;
  bool on_;
  long rows_, done_ = 0;
  double work_, work_done_ = 0.0;
  std::chrono::steady_clock::time_point start_;
};
