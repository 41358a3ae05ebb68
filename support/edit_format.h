// Explicit edit descriptors for the formatted lines of the report, written
// as gfortran writes them: Fw.d, Iw.m, Ew.d and nX. Each returns the field
// as a string of exactly its width (nX: n blanks). Rounding is to nearest on
// the exact binary value, ties to even; a value that does not fit fills the
// field with asterisks; NaN and infinities are right-justified as "NaN",
// "Infinity" / "-Infinity" or, in narrower fields, "Inf" / "-Inf".
#pragma once

#include <string>

namespace edit {

// Fw.d: fixed point, d digits after the point (w >= 1, d >= 0). The zero
// before the point of a magnitude below 1 is dropped only when the field
// has no room for it and d > 0.
std::string f(const int& w, const int& d, const double& v);

// Iw.m: at least m digits, padded with leading zeros (w >= 1, m >= 0).
// Iw.0 of zero is all blanks.
std::string i(const int& w, const int& m, const int& v);

// Ew.d: 0.ddd times a power of ten (w >= 1, d >= 1); exponent as E, sign and
// two digits, or as sign and three digits when it needs three.
std::string e(const int& w, const int& d, const double& v);

// nX: n blanks.
std::string x(const int& n);

}  // namespace edit
