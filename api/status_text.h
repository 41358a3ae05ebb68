// Texts of the statuses of the typed interfaces, shared by the C++
// exceptions and aedqds_strerror.
#pragma once

#include <stdexcept>
#include <string>

// A sentence for a status: 0, -i for argument i of aedqds_singular_values_ex,
// an iteration status > 0, or one of the AEDQDS_* codes. Static storage.
const char* status_text(int status);

// std::invalid_argument that also knows which argument of
// aedqds_singular_values_ex it concerns (1 the method, 2 the order, 3 d,
// 4 e, 5 the options) and, for a bad entry, its index (else -1).
class bad_argument : public std::invalid_argument {
 public:
  bad_argument(int position, const std::string& what, long long index = -1)
      : std::invalid_argument(what), position_(position), index_(index) {}
  int position() const noexcept { return position_; }
  long long index() const noexcept { return index_; }

 private:
  int position_;
  long long index_;
};
