// A recording xerbla_ in place of LAPACK's, which stops the program.
// Include from exactly one source of a test program.
#pragma once

#include <cstddef>
#include <string>

struct XerblaRecord {
  std::string name;
  int arg = 0;
  int calls = 0;
};
inline XerblaRecord xerbla_record;

extern "C" void xerbla_(const char* srname, const int* info, std::size_t len) {
  std::string name(srname, len);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  xerbla_record.name = name;
  xerbla_record.arg = *info;
  xerbla_record.calls += 1;
}
