/*
 * Keeps one constant table that ties each method to its name and help text, and answers lookups in
 * both directions by scanning it from the top. The list of names in error messages is built from
 * the same rows, so a new row shows up there too.
 */
#include "method_names.h"

#include <stdexcept>

namespace {

constexpr method_name table[] = {
    {"dlasq1", aedqds::method::dlasq1, "LAPACK's dqds solver, for comparison"},
    {"aggdef1-dqds", aedqds::method::aggdef1_dqds,
     "shifted dqds; window values from a bidiagonal SVD"},
    {"aggdef2-dqds", aedqds::method::aggdef2_dqds,
     "shifted dqds; window values tested with dqds on a copy"},
    {"aggdef2-dqd", aedqds::method::aggdef2_dqd,
     "as 'aggdef2-dqds', with zero-shift steps on large blocks"},
    {"automatic", aedqds::method::automatic,
     "decides as it runs when to try windows, how large, and when to take zero-shift steps"},
};

}  // namespace

// The span refers to static storage and stays valid for the whole run.
std::span<const method_name> method_names() { return table; }

std::string quoted_method_names() {
  std::string s;
  // The separator goes before each name but the first, which finds s still empty.
  for (const method_name& m : table) s += (s.empty() ? "'" : ", '") + std::string(m.name) + "'";
  return s;
}

aedqds::method method_from_name(std::string_view name) {
  for (const method_name& m : table)
    if (m.name == name) return m.method;
  throw std::invalid_argument("method '" + std::string(name) + "' is not one of " +
                              quoted_method_names());
}

std::string_view name_of(aedqds::method m) {
  for (const method_name& row : table)
    if (row.method == m) return row.name;
  throw std::logic_error("a method without a name");
}

// Read from a default-constructed options, so it follows a change of default there.
std::string_view default_method_name() { return name_of(aedqds::options{}.method); }
