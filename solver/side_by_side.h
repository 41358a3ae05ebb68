// A few jobs on threads of their own, joined before the return.
#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Runs job(i) for i < count, on threads for all but the first; a job that
// gets no thread (the system starts no more) runs on the calling one.
template <class Job>
void side_by_side(int count, const Job& job) {
  std::vector<std::jthread> helpers;
  int i = 1;
  try {
    helpers.reserve(std::size_t(count));
    for (; i < count; ++i) helpers.emplace_back(job, i);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  for (int j = i; j < count; ++j) job(j);
  job(0);
}
