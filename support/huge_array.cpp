/*
 * Takes uninitialised memory from malloc below 2 MiB and from aligned_alloc above, so that one
 * std::free serves both. The object is the sole owner of its block, and an empty array holds a
 * null pointer.
 */
#include "huge_array.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace {

constexpr std::size_t huge_page = std::size_t(1) << 21;

}  // namespace

huge_array::huge_array(std::size_t n) : n_(n) {
  if (n == 0) return;
  // The bound leaves room for the rounding up below, so neither the product nor the sum can wrap.
  if (n > (std::size_t(-1) - huge_page) / sizeof(double)) throw std::bad_alloc();
  const std::size_t bytes = n * sizeof(double);
  if (bytes < huge_page) {
    p_ = static_cast<double*>(std::malloc(bytes));
  } else {
    // The size is rounded up to a multiple of the alignment: 300000 doubles are 2400000 bytes and
    // take 4194304.
    const std::size_t whole = (bytes + huge_page - 1) / huge_page * huge_page;
    p_ = static_cast<double*>(std::aligned_alloc(huge_page, whole));
    // A hint: where huge pages are not to be had, the pages stay small.
    if (p_ != nullptr) madvise(p_, whole, MADV_HUGEPAGE);
  }
  if (p_ == nullptr) throw std::bad_alloc();
}

huge_array::~huge_array() { std::free(p_); }

// The old block passes to o and is freed with it, which is at once when o is a temporary.
huge_array& huge_array::operator=(huge_array&& o) noexcept {
  std::swap(p_, o.p_);
  std::swap(n_, o.n_);
  return *this;
}
