// Probes of LAPACK routines: a test program that defines a routine itself
// takes the library's place for every caller, the library's own included;
// its definition reaches the real routine through real_routine.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The library's definition of `name`, of the type of the declaration `decl`.
template <class Fn>
Fn real_routine(Fn /*decl*/, const char* name) {
  const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) {
    std::fprintf(stderr, "cannot find LAPACK's %s\n", name);
    std::abort();
  }
  return real;
}
