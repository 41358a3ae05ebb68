/*
 * Reads an upper bidiagonal matrix from text in one of two formats and writes one back. The reader
 * loads the whole input into memory, picks the parser from the first 14 characters, and moves one
 * shared cursor through the text by tokens or by lines. The order is checked against the caller's
 * limit before the vectors are sized, and input that breaks a rule of the format ends the read
 * with an exception. The writer emits shortest round-trip decimals, so reading its output restores
 * the same doubles.
 */
#include "matrix_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// The file's text and a cursor that splits it into whitespace-separated
// tokens, counting lines.
struct text_reader {
  std::string path, text;
  std::size_t at = 0;
  // The line that fail_here reports. token() advances it by itself, but next_line() does not, so
  // whoever calls next_line() must count.
  long line = 1;

  [[noreturn]] void fail(const std::string& what) const {
    throw matrix_file_error(path + ": " + what);
  }
  [[noreturn]] void fail_here(const std::string& what) const {
    throw matrix_file_error(path + " line " + std::to_string(line) + ": " + what);
  }

  // The next token, or an empty one at the end.
  std::string token() {
    // Newlines are counted only while skipping ahead of a token, so after the call the line is
    // that of the token just returned. The cast is needed because isspace is undefined for
    // negative char values.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
      if (text[at] == '\n') ++line;
      ++at;
    }
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(start, at - start);
  }

  // The next line without its newline; false at the end.
  bool next_line(std::string& s) {
    if (at >= text.size()) return false;
    // A last line without a newline gives end = text.size() and leaves the cursor one past that,
    // which the test above still takes as the end.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    s = text.substr(at, end - at);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    at = end + 1;
    return true;
  }
};

// The whole file, or standard input for "-".
std::string read_all(const std::string& path) {
  std::ostringstream s;
  if (path == "-") {
    s << std::cin.rdbuf();
    if (std::cin.bad()) throw matrix_file_error("standard input: read error");
    return s.str();
  }
  std::error_code ec;
  // The error_code overload does not throw for a path that does not exist; the open below then
  // reports it with the system's reason.
  if (std::filesystem::is_directory(path, ec))
    throw matrix_file_error(path + ": is a directory, not a matrix file");
  std::ifstream f(path, std::ios::binary);
  if (!f) throw matrix_file_error(path + ": cannot open: " + std::strerror(errno));
  // For an empty file this sets failbit on s, not on f, so the result is an empty string and the
  // parser reports the empty file.
  s << f.rdbuf();
  if (f.bad()) throw matrix_file_error(path + ": read error");
  return s.str();
}

// The whole token must be consumed, so "1.5x" fails. Overflow gives an infinity, and "inf" and
// "nan" parse as well, so callers must test isfinite themselves.
bool to_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  // Values that underflow to subnormals or zero are numbers all the same.
  return end == s.c_str() + s.size();
}

// Accepts a minus sign but no plus sign, and fails on values beyond 64 bits. Callers check the
// range, as "-3" passes here.
bool to_count(const std::string& s, std::int64_t& v) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Entry k (from 0) of the 2n-1 numbers after the order, counted from 1 as
// the format counts them: d(k+1) or e(k-n+1).
std::string entry_name(std::int64_t k, std::int64_t n) {
  // With n = 3, k = 2 is d(3) and k = 3 is e(1).
  return k < n ? "d(" + std::to_string(k + 1) + ")" : "e(" + std::to_string(k - n + 1) + ")";
}

// Throws unless 1 <= n <= largest; `here` decides whether the message carries the current line
// number.
std::int64_t checked_order(const text_reader& r, std::int64_t n, std::int64_t largest, bool here) {
  std::string why;
  if (n < 1) why = "the order must be positive, not " + std::to_string(n);
  if (n > largest)
    why = "order " + std::to_string(n) + " is larger than " + std::to_string(largest) +
          ", the largest this machine holds";
  if (!why.empty()) here ? r.fail_here(why) : r.fail(why);
  return n;
}

bidiagonal read_plain(text_reader& r, std::int64_t largest) {
  const std::string first = r.token();
  if (first.empty()) r.fail("empty file; expected the order, then d, then e");
  std::int64_t n = 0;
  if (!to_count(first, n)) r.fail_here("the order \"" + first + "\" is not a positive integer");
  checked_order(r, n, largest, true);
  // Every number takes at least one character and one separator.
  const std::int64_t need = 2 * n - 1;
  // The cursor stands just after the order, so each number needs a separator before it. For "2 1 2
  // 3" the rest has 6 characters, room is 7 / 2 = 3, and need is 3. This stops a short file with a
  // huge order before the reserves below.
  const std::int64_t room = std::int64_t(r.text.size() - r.at + 1) / 2;
  if (need > room)
    r.fail("order " + std::to_string(n) + " needs " + std::to_string(need) +
           " numbers after it, and the rest of the file holds at most " + std::to_string(room));

  bidiagonal m;
  m.d.reserve(n);
  m.e.reserve(n - 1);
  for (std::int64_t k = 0; k < need; ++k) {
    const std::string t = r.token();
    if (t.empty())
      r.fail("order " + std::to_string(n) + " needs " + std::to_string(need) +
             " numbers after it (d, then e), found " + std::to_string(k));
    double v = 0.0;
    if (!to_double(t, v)) r.fail_here(entry_name(k, n) + " is \"" + t + "\", not a number");
    if (!std::isfinite(v)) r.fail_here(entry_name(k, n) + " is " + t + ", not finite");
    (k < n ? m.d : m.e).push_back(v);
  }
  // Text left over means that the order and the data disagree, so it is refused rather than
  // ignored.
  if (!r.token().empty())
    r.fail_here("more numbers than the " + std::to_string(need) + " that order " +
                std::to_string(n) + " needs");
  return m;
}

// A whole number held in a double, in decimal.
std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What the banner says: array or coordinate, the field, the symmetry.
struct mm_header {
  bool array = false, pattern = false, general = true;
};

// Words missing from the banner stay empty and fail the tests below. The line counter is left at
// 1, so these errors name the first line.
mm_header read_banner(text_reader& r) {
  std::string s;
  r.next_line(s);
  std::istringstream header(lower(s));
  std::string banner, object, format, field, symmetry;
  header >> banner >> object >> format >> field >> symmetry;
  mm_header h;
  if (object != "matrix" || (format != "coordinate" && format != "array"))
    r.fail_here("only Matrix Market matrices, coordinate or array, are read, not \"" + s + "\"");
  h.array = format == "array";
  h.pattern = field == "pattern";
  // Pattern files carry positions without values, which makes sense only for coordinate files; an
  // array file has nothing but values.
  if (field != "real" && field != "integer" && field != "double" && !(h.pattern && !h.array))
    r.fail_here("the field \"" + field + "\" is not real, integer or (coordinate) pattern");
  if (symmetry != "general" && symmetry != "symmetric" && symmetry != "skew-symmetric")
    r.fail_here("the symmetry \"" + symmetry + "\" is not general, symmetric or skew-symmetric");
  // Symmetric and skew-symmetric files are treated alike from here on: both store one triangle.
  h.general = symmetry == "general";
  return h;
}

// Sets the entry at (i, j), 1-based, of the matrix of order n from a file
// entry `at` ("entry 3 at (2, 2)"): on the diagonal or superdiagonal; zeros
// may stand anywhere, and in a symmetric file only on the diagonal may
// anything else, as its mirror image would leave the bidiagonal.
void set_entry(const text_reader& r, bidiagonal& m, const mm_header& h, std::int64_t i,
               std::int64_t j, double v, const std::string& at) {
  const std::int64_t n = std::int64_t(m.d.size());
  if (i < 1 || i > n || j < 1 || j > n)
    r.fail_here(at + " lies outside the " + std::to_string(n) + "-by-" + std::to_string(n) +
                " matrix");
  if (v == 0.0 && i != j) return;
  if (!h.general && i != j)
    r.fail_here(at + " lies off the diagonal of a symmetric matrix, which is then not upper "
                     "bidiagonal");
  if (j != i && j != i + 1)
    r.fail_here(at + (j < i ? " lies below the diagonal" : " lies above the superdiagonal") +
                ": not an upper bidiagonal");
  (j == i ? m.d : m.e)[i - 1] = v;
}

// A value of the file, finite.
double entry_value(const text_reader& r, const std::string& c, const std::string& at) {
  double v = 0.0;
  if (!to_double(c, v)) r.fail_here(at + " has the value \"" + c + "\", not a number");
  if (!std::isfinite(v)) r.fail_here(at + " is " + c + ", not finite");
  return v;
}

bidiagonal read_matrix_market(text_reader& r, std::int64_t largest) {
  const mm_header h = read_banner(r);

  // Comments, then the size line: rows and columns, and for coordinate
  // files the number of entries.
  std::string s;
  std::int64_t rows = 0, cols = 0, count = 0;
  for (;;) {
    // Counted before the read, so the number is already that of the line being examined when
    // fail_here is called.
    ++r.line;
    if (!r.next_line(s)) r.fail("no size line");
    if (s.find_first_not_of(" \t") == std::string::npos || s[0] == '%') continue;
    std::istringstream size(s);
    std::string a, b, c, extra;
    size >> a >> b >> c >> extra;
    // The conditional covers both whole chains of tests: an array file must have exactly two
    // fields here, a coordinate file exactly three. Missing fields are empty strings, which
    // to_count refuses.
    if (h.array ? !to_count(a, rows) || !to_count(b, cols) || !c.empty()
                : !to_count(a, rows) || !to_count(b, cols) || !to_count(c, count) || !extra.empty())
      r.fail_here("the size line \"" + s + "\" is not rows, columns" +
                  (h.array ? "" : " and entries"));
    break;
  }
  if (rows != cols)
    r.fail_here("the matrix is " + std::to_string(rows) + "-by-" + std::to_string(cols) +
                ", not square");
  const std::int64_t n = checked_order(r, rows, largest, true);
  bidiagonal m;
  if (h.array) {
    // Column by column, the whole matrix or (symmetric) its lower triangle;
    // every value takes two characters at least.
    const double need = h.general ? double(n) * double(n) : double(n) * double(n + 1) / 2;
    // The need is held in a double because n * n leaves the 64-bit range for n = 4e9 (1.6e19). If
    // the size line ended the text without a newline, the cursor is one past the end and the
    // unsigned sum wraps round to 0, so there is no room.
    if (need > double(r.text.size() - r.at + 1) / 2)
      r.fail("an array of order " + std::to_string(n) + " needs " + number_text(need) +
             " values, more than the rest of the file holds");
    m.d.assign(n, 0.0);
    m.e.assign(n - 1, 0.0);
    // next_line() consumed the newline of the size line without counting it, and token() will not
    // see it again.
    ++r.line;
    std::int64_t k = 0;
    for (std::int64_t j = 1; j <= n; ++j) {
      // A symmetric file starts each column at the diagonal. For n = 3 the order is (1,1), (2,1),
      // (3,1), (2,2), (3,2), (3,3), so value 4 belongs to (2,2).
      for (std::int64_t i = h.general ? 1 : j; i <= n; ++i) {
        const std::string t = r.token();
        ++k;
        const std::string at =
            "entry " + std::to_string(k) + " at (" + std::to_string(i) + ", " + std::to_string(j) + ")";
        if (t.empty()) r.fail(number_text(need) + " values expected, found " + std::to_string(k - 1));
        set_entry(r, m, h, i, j, entry_value(r, t, at), at);
      }
    }
    if (!r.token().empty()) r.fail_here("more values than the " + number_text(need) + " expected");
    return m;
  }

  // Compared before the vectors are allocated; 2n - 1 is the n diagonal positions plus the n - 1
  // above them.
  if (count < 0 || count > 2 * n - 1)
    r.fail_here(std::to_string(count) + " entries declared; an upper bidiagonal of order " +
                std::to_string(n) + " has at most " + std::to_string(2 * n - 1));
  m.d.assign(n, 0.0);
  m.e.assign(n - 1, 0.0);
  // Which positions are set, and by which entry: a repeat is refused.
  std::vector<std::int64_t> first_d(n, 0), first_e(n - 1, 0);
  std::int64_t k = 0;
  // Runs to the end of the text rather than stopping at the declared count, so that surplus
  // entries are noticed. Blank lines and comments may stand between entries.
  while (r.next_line(s)) {
    ++r.line;
    if (s.find_first_not_of(" \t") == std::string::npos || s[0] == '%') continue;
    if (k == count) r.fail_here("more entries than the " + std::to_string(count) + " declared");
    ++k;
    const std::string which = "entry " + std::to_string(k);
    std::istringstream fields(s);
    std::string a, b, c, extra;
    fields >> a >> b >> c >> extra;
    std::int64_t i = 0, j = 0;
    if (!to_count(a, i) || !to_count(b, j) || (h.pattern ? !c.empty() : c.empty() || !extra.empty()))
      r.fail_here(which + " \"" + s + "\" is not row, column" + (h.pattern ? "" : " and value"));
    const std::string at = which + " at (" + a + ", " + b + ")";
    // A pattern file says only where the nonzeros are, so each listed position gets the value 1.
    const double v = h.pattern ? 1.0 : entry_value(r, c, at);
    if (i >= 1 && i <= n && (j == i || j == i + 1)) {
      std::int64_t& first = j == i ? first_d[i - 1] : first_e[i - 1];
      if (first != 0) r.fail_here(at + " repeats entry " + std::to_string(first));
      first = k;
    }
    set_entry(r, m, h, i, j, v, at);
  }
  if (k < count) r.fail(std::to_string(count) + " entries declared, found " + std::to_string(k));
  return m;
}

// Shortest text that reads back as the same double.
std::string exact(double v) {
  // The longest result has 24 characters, as in -2.2250738585072014e-308, so the conversion cannot
  // run out of room.
  char buf[32];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, p);
}

}  // namespace

bidiagonal read_matrix_file(const std::string& path, std::int64_t largest) {
  text_reader r{path == "-" ? "standard input" : path, read_all(path)};
  // The banner word is 14 characters long. A shorter or empty text simply compares unequal and
  // goes to the plain reader.
  if (lower(r.text.substr(0, 14)) == "%%matrixmarket") return read_matrix_market(r, largest);
  return read_plain(r, largest);
}

// Takes the order from d and relies on e holding at least n - 1 entries. The comment must be a
// single line, as only its start gets a percent sign, and the plain format drops it.
void write_matrix_file(const std::string& path, const bidiagonal& m, const std::string& comment) {
  std::ofstream f(path, std::ios::binary);
  if (!f) throw matrix_file_error(path + ": cannot write: " + std::strerror(errno));
  const std::size_t n = m.d.size();
  const bool mtx = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mtx") == 0;
  if (mtx) {
    f << "%%MatrixMarket matrix coordinate real general\n";
    if (!comment.empty()) f << "% " << comment << '\n';
    f << n << ' ' << n << ' ' << (n == 0 ? 0 : 2 * n - 1) << '\n';
    // Entries go row by row: for n = 2 they are (1,1), (1,2), (2,2), matching the declared count
    // of 3.
    for (std::size_t i = 0; i < n; ++i) {
      f << i + 1 << ' ' << i + 1 << ' ' << exact(m.d[i]) << '\n';
      if (i + 1 < n) f << i + 1 << ' ' << i + 2 << ' ' << exact(m.e[i]) << '\n';
    }
  } else {
    f << n << '\n';
    for (double v : m.d) f << exact(v) << '\n';
    for (std::size_t i = 0; i + 1 < n; ++i) f << exact(m.e[i]) << '\n';
  }
  // Closing flushes the buffer, so a full disk may show only now; the stream is tested after it
  // for that reason.
  f.close();
  if (!f) throw matrix_file_error(path + ": write error");
}
