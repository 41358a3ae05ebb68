// Whether the next zero-shift run of a block goes to the team of threads or
// stays on the calling thread. The results are the same either way, so the
// choice may follow the clock: it takes the side with the smaller time per
// transformed row, as measured on the block's runs so far (moving averages),
// the team only where it takes at most 2/3 of the time of one thread (a run
// on the team keeps all its threads busy: a small gain is not worth their
// time), and tries the other side again now and then, since what pays
// changes as the block shrinks and splits: every retry_every runs, and
// after retry_plain tries in a row whose run alone would not have changed
// the side, twice as many runs after each further one, up to 32 times as
// many; a try that would have changed it brings them back to every
// retry_every runs. A try's run replaces what its side had measured, which
// is old by then (a slow run, say one preempted, would else hold a side
// off for many tries). (A try of the team where it does not pay costs all
// its threads' time for the run; the plain tries first let the team's runs
// grow to their length, which they reach only by being taken.)
#pragma once

#include <algorithm>
#include <mutex>

class team_choice {
 public:
  // Whether the next run is to be shared.
  bool share() {
    ++runs_;
    if (solo_ == 0.0) return false;
    if (shared_ == 0.0) return true;
    const bool faster = team_faster();
    if (runs_ < next_try_) return faster;
    trying_ = true;
    return !faster;
  }

  // A run took `seconds` for `steps` transforms of `rows` rows each.
  void measured(bool shared, double seconds, int steps, int rows) {
    const double done = double(steps) * double(rows);
    const bool tried = trying_ && done > 0.0;
    if (tried) {
      // The try alone against the other side's pace: whether it would have
      // changed the side.
      trying_ = false;
      const double pace = seconds / done;
      const bool team = shared ? pace < team_gain * solo_ : shared_ < team_gain * pace;
      same_ = team == team_faster() ? same_ + 1 : 0;
      const int doublings = std::clamp(same_ - retry_plain + 1, 0, retry_doublings);
      next_try_ = runs_ + (retry_every << doublings);
    }
    side& a = shared ? team_ : one_;
    if (tried) a = side{};
    a.seconds = 0.75 * a.seconds + seconds;
    a.rows = 0.75 * a.rows + done;
    (shared ? shared_ : solo_) = a.seconds / a.rows;
  }

 private:
  static constexpr int retry_every = 32;
  static constexpr int retry_plain = 4;      // tries at retry_every before the doubling
  static constexpr int retry_doublings = 5;  // up to 32 retry_every
  static constexpr double team_gain = 2.0 / 3.0;
  bool team_faster() const { return shared_ < team_gain * solo_; }
  // Recent runs of one side, each older run weighing 3/4 of the one after
  // it: their time and transformed rows, so that a short run weighs as
  // little as it is long.
  struct side {
    double seconds = 0.0, rows = 0.0;
  };
  side one_, team_;
  double solo_ = 0.0, shared_ = 0.0;  // seconds per row of a transform; 0: none yet
  int runs_ = 0;
  int same_ = 0;                // tries in a row that would not have changed the side
  int next_try_ = retry_every;  // the run of the next try
  bool trying_ = false;         // the side of the last run is under trial
};

// The choice as the last large block of a call left it, for the next one to
// begin from: the pool's ranges take the rows split off above a block, which
// go on converging as the block they came from did, so that a new range
// need not measure both sides afresh (on `uniform` the one large block moves
// from range to range at every split). Any range may read or write it.
class team_choice_handoff {
 public:
  team_choice get() const {
    const std::lock_guard<std::mutex> hold(m_);
    return c_;
  }
  void put(const team_choice& c) {
    const std::lock_guard<std::mutex> hold(m_);
    c_ = c;
  }

 private:
  mutable std::mutex m_;
  team_choice c_;
};
