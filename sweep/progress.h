// A progress bar on standard error: runs done, elapsed and estimated time
// left. Drawn only when standard error is a terminal and not silenced.
#pragma once

#include <chrono>
#include <cstdio>

class progress {
 public:
  // runs: calls the sweep makes; work: their total cost, in any unit.
  progress(long runs, double work, bool quiet);
  ~progress();
  // Another run is done, of the given cost; the estimate assumes that the
  // work left takes as long per unit as the work done.
  void step(double work);
  // Redraws the bar with the time elapsed, while a long run goes on.
  void tick();

 private:
  void draw() const;
  bool on_;
  long rows_, done_ = 0;
  double work_, work_done_ = 0.0;
  std::chrono::steady_clock::time_point start_;
};
