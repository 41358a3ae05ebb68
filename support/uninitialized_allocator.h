// An allocator whose containers leave new elements of trivial types
// uninitialized: a vector grown with resize(n) takes its memory without
// writing it, so that the pages are touched first where they are used
// (on the threads that use them, side by side), not zeroed by the caller.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
struct uninitialized_allocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = uninitialized_allocator<U>;
  };
  uninitialized_allocator() = default;
  template <class U>
  uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}

  // Value-initialization (resize(n), vector(n)) default-initializes.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                        std::forward<Args>(args)...);
  }
};
