/*
 * Redraws one terminal line in place from the runs and work done so far. The constructor decides
 * once whether to draw, each step or tick repaints, and the destructor erases the line.
 */
#include "progress.h"

#include <unistd.h>

#include <string>

namespace {

std::string clock_text(double seconds) {
  // Rounds to the nearest second, so 3725.4 gives 1:02:05.
  const long s = long(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

progress::progress(long runs, double work, bool quiet)
    : on_(!quiet && isatty(STDERR_FILENO) == 1),
      rows_(runs),
      work_(work),
      start_(std::chrono::steady_clock::now()) {
  if (on_) draw();
}

progress::~progress() {
  if (on_) std::fputs("\r\033[K", stderr);
}

void progress::step(double work) {
  ++done_;
  work_done_ += work;
  if (on_) draw();
}

void progress::tick() {
  if (on_) draw();
}

void progress::draw() const {
  constexpr int width = 30;
  const double share = work_ > 0.0 ? work_done_ / work_ : 1.0;
  // A share of 0.4 gives 12 hashes and 18 dots, cut from the two fixed strings by their
  // precisions.
  const int filled = int(share * width + 0.5);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // With 2 of 5 units done in 30 seconds, 45 are left; before any work is done there is no rate to
  // use.
  const std::string left =
      work_done_ > 0.0 ? clock_text(elapsed * (work_ - work_done_) / work_done_) : "?";
  std::fprintf(stderr, "\r[%.*s%.*s] %ld/%ld runs, %s elapsed, %s left\033[K", filled,
               "##############################", width - filled, "..............................",
               done_, rows_, clock_text(elapsed).c_str(), left.c_str());
  std::fflush(stderr);
}
