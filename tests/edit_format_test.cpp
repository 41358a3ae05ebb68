// The edit descriptors against what gfortran writes for the same values.
#include "edit_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

const double inf = INFINITY;
const double nan = NAN;

struct RealCase {
  int w, d;
  double v;
  const char* out;
};

const RealCase f_cases[] = {
    // f10.3: rounding to nearest on the exact binary value, ties to even
    {10, 3, 0.5, "     0.500"},
    {10, 3, -0.5, "    -0.500"},
    {10, 3, 0.0625, "     0.062"},
    {10, 3, -0.0625, "    -0.062"},
    {10, 3, 0.1875, "     0.188"},
    {10, 3, 1.0625, "     1.062"},
    {10, 3, 0.0005, "     0.001"},  // just above the tie in binary
    {10, 3, 0.9995, "     1.000"},
    {10, 3, 12.3456, "    12.346"},
    {10, 3, -12.3456, "   -12.346"},
    {10, 3, 123456.789, "123456.789"},
    // zero, and negative values that round to zero, keep their sign
    {10, 3, 0.0, "     0.000"},
    {10, 3, -0.0, "    -0.000"},
    {10, 3, 0.0004, "     0.000"},
    {10, 3, -0.0004, "    -0.000"},
    {10, 3, 1e-300, "     0.000"},
    // too wide, also when rounding carries into a new digit
    {10, 3, 999999.9994, "999999.999"},
    {10, 3, 999999.9995, "**********"},
    {10, 3, -99999.999, "-99999.999"},
    {10, 3, -99999.9996, "**********"},
    {10, 3, 1234567.0, "**********"},
    {10, 3, 1e100, "**********"},
    {10, 3, nan, "       NaN"},
    {10, 3, inf, "  Infinity"},
    {10, 3, -inf, " -Infinity"},
    // narrow fields: the zero before the point goes first, then asterisks
    {4, 3, 0.5, ".500"},
    {4, 3, -0.5, "****"},
    {5, 3, -0.5, "-.500"},
    {5, 1, 0.125, "  0.1"},
    {4, 3, 2.5, "****"},
    {2, 0, 0.3, "0."},
    {1, 0, 0.3, "*"},
    {3, 0, -0.3, "-0."},
    {10, 0, 12.3456, "       12."},
    {3, 1, nan, "NaN"},
    {2, 0, nan, "**"},
    {8, 1, inf, "Infinity"},
    {7, 1, inf, "    Inf"},
    {9, 1, -inf, "-Infinity"},
    {8, 1, -inf, "    -Inf"},
    {3, 1, -inf, "***"},
    {2, 0, inf, "**"},
};

TEST(EditFormat, FixedPointMatchesGfortran) {
  for (const RealCase& c : f_cases) {
    EXPECT_EQ(edit::f(c.w, c.d, c.v), c.out) << "f" << c.w << "." << c.d << " of " << c.v;
  }
}

const RealCase e_cases[] = {
    {10, 3, 0.0, " 0.000E+00"},
    {10, 3, -0.0, "-0.000E+00"},
    {10, 3, 0.5, " 0.500E+00"},
    {10, 3, 0.0625, " 0.625E-01"},
    {10, 3, 0.0004, " 0.400E-03"},
    {10, 3, -12.3456, "-0.123E+02"},
    {10, 3, 0.9995, " 0.100E+01"},  // rounding carries into the exponent
    {10, 3, 123456.789, " 0.123E+06"},
    {10, 3, 1e-99, " 0.100E-98"},
    {10, 3, 1e-100, " 0.100E-99"},
    // three-digit exponents drop the E
    {10, 3, 1e100, " 0.100+101"},
    {10, 3, 9.9996e99, " 0.100+101"},
    {10, 3, 1e-300, " 0.100-299"},
    {10, 3, 4.9e-324, " 0.494-323"},
    {10, 3, 1.7976931348623157e308, " 0.180+309"},
    {10, 3, -1.7976931348623157e308, "-0.180+309"},
    {10, 3, -1.234e200, "-0.123+201"},
    {10, 3, nan, "       NaN"},
    {10, 3, inf, "  Infinity"},
    {10, 3, -inf, " -Infinity"},
    {10, 1, 2.5, "   0.2E+01"},  // tie to even
    {12, 5, 123456.789, " 0.12346E+06"},
    {9, 3, -12.3456, "-.123E+02"},
    {8, 3, 0.5, ".500E+00"},
    {8, 3, -0.5, "********"},
    {5, 1, 0.5, "*****"},
    {7, 1, inf, "    Inf"},
    {9, 3, -inf, "-Infinity"},
};

TEST(EditFormat, ExponentFormMatchesGfortran) {
  for (const RealCase& c : e_cases) {
    EXPECT_EQ(edit::e(c.w, c.d, c.v), c.out) << "e" << c.w << "." << c.d << " of " << c.v;
  }
}

struct IntCase {
  int w, m, v;
  const char* out;
};

const IntCase i_cases[] = {
    {10, 3, 7, "       007"},
    {10, 3, -7, "      -007"},
    {10, 3, 0, "       000"},
    {10, 3, 99, "       099"},
    {10, 3, 12345, "     12345"},
    {10, 3, -12345, "    -12345"},
    {10, 3, 999999999, " 999999999"},
    {10, 3, 1000000000, "1000000000"},
    {10, 3, -999999999, "-999999999"},
    {10, 3, -1000000000, "**********"},
    {10, 3, INT_MAX, "2147483647"},
    {10, 3, INT_MIN, "**********"},
    {11, 3, INT_MIN, "-2147483648"},
    {4, 3, -7, "-007"},
    {4, 3, -1000, "****"},
    {5, 5, -7, "*****"},
    {3, 1, -100, "***"},
    {2, 1, -1, "-1"},
    {10, 0, 0, "          "},
    {1, 0, 0, " "},
    {2, 0, 5, " 5"},
};

TEST(EditFormat, IntegerMatchesGfortran) {
  for (const IntCase& c : i_cases) {
    EXPECT_EQ(edit::i(c.w, c.m, c.v), c.out) << "i" << c.w << "." << c.m << " of " << c.v;
  }
}

TEST(EditFormat, BlanksAndFieldWidths) {
  EXPECT_EQ(edit::x(3), "   ");
  EXPECT_EQ(edit::x(0), "");
  // Every real field is exactly its width, whatever the value.
  const double values[] = {0.0, -1e-5, 3.14159, -2.5e7, 1e300, -4.9e-324, nan, -inf};
  for (double v : values) {
    EXPECT_EQ(edit::f(10, 3, v).size(), 10u) << v;
    EXPECT_EQ(edit::e(10, 3, v).size(), 10u) << v;
  }
}

}  // namespace
