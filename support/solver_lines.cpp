/*
 * Combines a process-wide flag with a per-thread nesting count: lines appear only when the flag is
 * on and the count is zero.
 */
#include "solver_lines.h"

#include <atomic>

namespace {
std::atomic<bool> lines_on{false};
thread_local int quiet_depth = 0;
}  // namespace

bool set_solver_lines(bool on) { return lines_on.exchange(on); }

bool solver_lines_on() { return quiet_depth == 0 && lines_on.load(std::memory_order_relaxed); }

quiet_scope::quiet_scope() { ++quiet_depth; }
quiet_scope::~quiet_scope() { --quiet_depth; }
