/*
 * Maps solver names to methods and back through one table. Its order is also the order of the
 * names in messages and lists, and a row added to it reaches each function below.
 */
#include "method_names.h"

#include <stdexcept>

namespace {

constexpr method_name table[] = {
    {"dlasq1", aedqds::method::dlasq1},
    {"aggdef1-dqds", aedqds::method::aggdef1_dqds},
    {"aggdef2-dqds", aedqds::method::aggdef2_dqds},
    {"aggdef2-dqd", aedqds::method::aggdef2_dqd},
};

}  // namespace

// The span views a table of static lifetime, so callers may keep it.
std::span<const method_name> method_names() { return table; }

std::string quoted_method_names() {
  std::string s;
  for (const method_name& m : table) s += (s.empty() ? "'" : ", '") + std::string(m.name) + "'";
  return s;
}

aedqds::method method_from_name(std::string_view name) {
  for (const method_name& m : table)
    if (m.name == name) return m.value;
  throw std::invalid_argument("method '" + std::string(name) + "' is not one of " +
                              quoted_method_names());
}

std::string_view name_of(aedqds::method m) {
  for (const method_name& row : table)
    if (row.value == m) return row.name;
  throw std::logic_error("a method without a name");
}
