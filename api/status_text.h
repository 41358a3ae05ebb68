// Texts of the statuses of the typed interfaces, shared by the C++
// exceptions and aedqds_strerror.
#pragma once

#include <stdexcept>
#include <string>

// A sentence for a status: 0, -i for argument i of aedqds_singular_values,
// an iteration status > 0, or one of the AEDQDS_* codes. Static storage.
const char* status_text(int status);

// std::invalid_argument that also knows which argument of
// aedqds_singular_values it concerns (1 method or options, 2 the order,
// 3 d, 4 e).
class bad_argument : public std::invalid_argument {
 public:
  bad_argument(int position, const std::string& what)
      : std::invalid_argument(what), position_(position) {}
  int position() const noexcept { return position_; }

 private:
  int position_;
};
