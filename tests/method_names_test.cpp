// The methods' names for the sweep tool and the Python module: one name for
// every method the interface accepts, and back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "method_names.h"

namespace {

// Whether the interface runs `m` (it rejects values that are no method).
bool accepted(aedqds::method m) {
  aedqds::options opt;
  opt.method = m;
  const std::vector<double> d = {2.0, 1.0}, e = {0.5};
  try {
    aedqds::singular_values(d, e, opt);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

TEST(MethodNames, EveryMethodHasOneNameAndBack) {
  std::size_t methods = 0;
  for (int k = 0; accepted(aedqds::method(k)); ++k, ++methods) {
    const std::string_view name = name_of(aedqds::method(k));
    EXPECT_EQ(method_from_name(name), aedqds::method(k)) << name;
    EXPECT_EQ(name.find('_'), std::string_view::npos) << name;
    EXPECT_FALSE(name.empty());
  }
  EXPECT_EQ(method_names().size(), methods);
  for (const method_name& m : method_names()) EXPECT_FALSE(m.summary.empty()) << m.name;
  EXPECT_EQ(method_names().front().name, "dlasq1");
  EXPECT_EQ(default_method_name(), name_of(aedqds::options{}.method));
}

TEST(MethodNames, UnknownNamesListTheKnownOnes) {
  std::string text = "no error";
  try {
    method_from_name("aggdef1_dqds");
  } catch (const std::invalid_argument& x) {
    text = x.what();
  }
  EXPECT_EQ(text, "method 'aggdef1_dqds' is not one of " + quoted_method_names());
  EXPECT_EQ(quoted_method_names().substr(0, 26), "'dlasq1', 'aggdef1-dqds', ");
  EXPECT_THROW(method_from_name(""), std::invalid_argument);
  EXPECT_THROW(method_from_name("DLASQ1"), std::invalid_argument);
}

}  // namespace
