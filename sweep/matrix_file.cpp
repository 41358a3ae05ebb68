#include "matrix_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The file's text and a cursor that splits it into whitespace-separated
// tokens, counting lines.
struct text_reader {
  std::string path, text;
  std::size_t at = 0;
  long line = 1;

  [[noreturn]] void fail(const std::string& what) const {
    throw matrix_file_error(path + ": " + what);
  }
  [[noreturn]] void fail_here(const std::string& what) const {
    throw matrix_file_error(path + " line " + std::to_string(line) + ": " + what);
  }

  // The next token, or an empty one at the end.
  std::string token() {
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
    const std::size_t end = std::min(text.find('\n', at), text.size());
    s = text.substr(at, end - at);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    at = end + 1;
    return true;
  }
};

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw matrix_file_error(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) throw matrix_file_error(path + ": read error");
  return s.str();
}

bool to_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  // Values that underflow to subnormals or zero are numbers all the same.
  return end == s.c_str() + s.size();
}

bool to_count(const std::string& s, std::int64_t& v) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Entry k (0-based) of the 2n-1 numbers after the order: d[k] or e[k-n].
std::string entry_name(std::int64_t k, std::int64_t n) {
  return k < n ? "d[" + std::to_string(k) + "]" : "e[" + std::to_string(k - n) + "]";
}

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
  if (!r.token().empty())
    r.fail_here("more numbers than the " + std::to_string(need) + " that order " +
                std::to_string(n) + " needs");
  return m;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bidiagonal read_matrix_market(text_reader& r, std::int64_t largest) {
  std::string s;
  r.next_line(s);
  std::istringstream header(lower(s));
  std::string banner, object, format, field, symmetry;
  header >> banner >> object >> format >> field >> symmetry;
  if (object != "matrix" || format != "coordinate")
    r.fail_here("only Matrix Market coordinate matrices are read, not \"" + s + "\"");
  if (field != "real" && field != "integer" && field != "double")
    r.fail_here("the field \"" + field + "\" is not real or integer");
  if (symmetry != "general")
    r.fail_here("the symmetry \"" + symmetry +
                "\" is not general; an upper bidiagonal is stored as general");

  // Comments, then the size line.
  std::int64_t rows = 0, cols = 0, count = 0;
  for (;;) {
    ++r.line;
    if (!r.next_line(s)) r.fail("no size line (rows, columns, entries)");
    if (s.empty() || s[0] == '%') continue;
    std::istringstream size(s);
    std::string a, b, c, extra;
    size >> a >> b >> c >> extra;
    if (!to_count(a, rows) || !to_count(b, cols) || !to_count(c, count) || !extra.empty())
      r.fail_here("the size line \"" + s + "\" is not rows, columns and entries");
    break;
  }
  if (rows != cols)
    r.fail_here("the matrix is " + std::to_string(rows) + "-by-" + std::to_string(cols) +
                ", not square");
  const std::int64_t n = checked_order(r, rows, largest, true);
  if (count < 0 || count > 2 * n - 1)
    r.fail_here(std::to_string(count) + " entries declared; an upper bidiagonal of order " +
                std::to_string(n) + " has at most " + std::to_string(2 * n - 1));

  bidiagonal m;
  m.d.assign(n, 0.0);
  m.e.assign(n - 1, 0.0);
  // Which positions are set, and by which entry: a repeat is refused.
  std::vector<std::int64_t> first_d(n, 0), first_e(n - 1, 0);
  std::int64_t k = 0;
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
    double v = 0.0;
    if (!to_count(a, i) || !to_count(b, j) || c.empty() || !extra.empty())
      r.fail_here(which + " \"" + s + "\" is not row, column and value");
    const std::string at = which + " at (" + a + ", " + b + ")";
    if (!to_double(c, v)) r.fail_here(at + " has the value \"" + c + "\", not a number");
    if (!std::isfinite(v)) r.fail_here(at + " is " + c + ", not finite");
    if (i < 1 || i > n || j < 1 || j > n)
      r.fail_here(at + " lies outside the " + std::to_string(n) + "-by-" + std::to_string(n) +
                  " matrix");
    if (j != i && j != i + 1)
      r.fail_here(at + (j < i ? " lies below the diagonal" : " lies above the superdiagonal") +
                  ": not an upper bidiagonal");
    std::int64_t& first = j == i ? first_d[i - 1] : first_e[i - 1];
    if (first != 0) r.fail_here(at + " repeats entry " + std::to_string(first));
    first = k;
    (j == i ? m.d : m.e)[i - 1] = v;
  }
  if (k < count) r.fail(std::to_string(count) + " entries declared, found " + std::to_string(k));
  return m;
}

// Shortest text that reads back as the same double.
std::string exact(double v) {
  char buf[32];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, p);
}

}  // namespace

bidiagonal read_matrix_file(const std::string& path, std::int64_t largest) {
  text_reader r{path, read_all(path)};
  if (r.text.rfind("%%MatrixMarket", 0) == 0) return read_matrix_market(r, largest);
  return read_plain(r, largest);
}

void write_matrix_file(const std::string& path, const bidiagonal& m, const std::string& comment) {
  std::ofstream f(path, std::ios::binary);
  if (!f) throw matrix_file_error(path + ": cannot write: " + std::strerror(errno));
  const std::size_t n = m.d.size();
  const bool mtx = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mtx") == 0;
  if (mtx) {
    f << "%%MatrixMarket matrix coordinate real general\n";
    if (!comment.empty()) f << "% " << comment << '\n';
    f << n << ' ' << n << ' ' << (n == 0 ? 0 : 2 * n - 1) << '\n';
    for (std::size_t i = 0; i < n; ++i) {
      f << i + 1 << ' ' << i + 1 << ' ' << exact(m.d[i]) << '\n';
      if (i + 1 < n) f << i + 1 << ' ' << i + 2 << ' ' << exact(m.e[i]) << '\n';
    }
  } else {
    f << n << '\n';
    for (double v : m.d) f << exact(v) << '\n';
    for (std::size_t i = 0; i + 1 < n; ++i) f << exact(m.e[i]) << '\n';
  }
  f.close();
  if (!f) throw matrix_file_error(path + ": write error");
}
