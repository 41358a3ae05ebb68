// The methods under the names that the sweep tool and the Python module give
// them: the C++ names with dashes. A new aedqds::method needs one row in
// method_names.cpp, at the end of the table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "aedqds/aedqds.hpp"

struct method_name {
  std::string_view name;
  aedqds::method method;
  std::string_view summary;  // one line for help texts
};

// Every method: LAPACK's dlasq1 first, then the solvers in the order they
// were added. Sweeps run them, and help texts list them, in this order.
std::span<const method_name> method_names();

// The method called `name`; std::invalid_argument naming the known ones
// when there is none.
aedqds::method method_from_name(std::string_view name);

// The name of method `m`; std::logic_error for a method missing from the table.
std::string_view name_of(aedqds::method m);

// The known names quoted and separated by commas: "'dlasq1', 'aggdef1-dqds', ...".
std::string quoted_method_names();

// The name of the C++ interface's default method.
std::string_view default_method_name();
