// Large scratch arrays on huge pages where the system gives them. The first
// touch of fresh memory costs a page fault for every 4 KiB page, which on
// arrays of megabytes costs as much as a pass over them, and about a tenth of
// that on pages of 2 MiB.
#pragma once

#include <cstddef>

class huge_array {
 public:
  huge_array() = default;
  // n doubles, not initialised; throws std::bad_alloc.
  explicit huge_array(std::size_t n);
  ~huge_array();
  huge_array(huge_array&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
  huge_array& operator=(huge_array&& o) noexcept;
  huge_array(const huge_array&) = delete;
  huge_array& operator=(const huge_array&) = delete;

  double* data() const { return p_; }
  std::size_t size() const { return n_; }
  double& operator[](std::size_t i) const { return p_[i]; }

 private:
  double* p_ = nullptr;
  std::size_t n_ = 0;
};
