// Upper bidiagonal matrices in files: plain text and Matrix Market.
//
// Plain text: the order n, then d(1..n), then e(1..n-1), whitespace-separated.
// Matrix Market, what SciPy's reader takes for a real square matrix: a
// coordinate file (real, integer or pattern) or an array file (real or
// integer), general or symmetric (as SciPy writes a diagonal matrix), the
// banner in any case; every nonzero on the diagonal or the superdiagonal
// (in a symmetric file, on the diagonal); entries a coordinate file leaves
// out are zero.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be read as a matrix; the message starts with the path
// and names the first entry or line at fault.
struct matrix_file_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct bidiagonal {
  std::vector<double> d;  // n entries
  std::vector<double> e;  // n - 1 entries
};

// Reads either format (Matrix Market by its first line) from a file, or
// from standard input for "-". Orders above
// `largest` and orders a plain file does not hold the numbers for are refused
// before anything of that size is allocated; so are non-finite entries.
bidiagonal read_matrix_file(const std::string& path, std::int64_t largest);

// Writes m to path, in Matrix Market when the path ends in ".mtx", else in
// plain text; every entry is written, so that it reads back bit for bit.
void write_matrix_file(const std::string& path, const bidiagonal& m, const std::string& comment);
