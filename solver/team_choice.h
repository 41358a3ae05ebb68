// Whether the next zero-shift run of a block goes to the team of threads or
// stays on the calling thread. The results are the same either way, so the
// choice may follow the clock: it takes the side with the smaller time per
// transformed row, as measured on the block's runs so far (moving averages),
// the team only where it takes at most 2/3 of the time of one thread (a run
// on the team keeps all its threads busy: a small gain is not worth their
// time), and tries the other side again every retry_every runs, since what
// pays changes as the block shrinks and splits.
#pragma once

class team_choice {
 public:
  // Whether the next run is to be shared.
  bool share() {
    ++runs_;
    if (solo_ == 0.0) return false;
    if (shared_ == 0.0) return true;
    const bool faster = shared_ < team_gain * solo_;
    return runs_ % retry_every == 0 ? !faster : faster;
  }

  // A run took `seconds` for `steps` transforms of `rows` rows each.
  void measured(bool shared, double seconds, int steps, int rows) {
    side& a = shared ? team_ : one_;
    a.seconds = 0.75 * a.seconds + seconds;
    a.rows = 0.75 * a.rows + double(steps) * double(rows);
    (shared ? shared_ : solo_) = a.seconds / a.rows;
  }

 private:
  static constexpr int retry_every = 32;
  static constexpr double team_gain = 2.0 / 3.0;
  // Recent runs of one side, each older run weighing 3/4 of the one after
  // it: their time and transformed rows, so that a short run weighs as
  // little as it is long.
  struct side {
    double seconds = 0.0, rows = 0.0;
  };
  side one_, team_;
  double solo_ = 0.0, shared_ = 0.0;  // seconds per row of a transform; 0: none yet
  int runs_ = 0;
};
