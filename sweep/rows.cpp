/*
 * Turns result records into text, one line per record: sweep rows as CSV or as JSON objects,
 * history rows as CSV. Constructors write the CSV header, so a writer must exist before its first
 * row. Measurements share one path that leaves a gap, empty in CSV and null in JSON, for values
 * that are not finite or runs that did not end.
 */
#include "rows.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  // Inside a quoted field a quote is doubled, so a"b becomes "a""b".
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string number(double v) {
  if (!std::isfinite(v)) return "";
  char buf[32];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, p);
}

namespace {

std::string json_string(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      // The cast keeps bytes from 0x80 up, negative where char is signed, from passing as control
      // characters.
      q += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      q += buf;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string json_number(double v) {
  const std::string s = number(v);
  return s.empty() ? "null" : s;
}

}  // namespace

row_writer::row_writer(std::ostream& out, row_format format) : out_(out), format_(format) {
  if (format_ == row_format::csv) out_ << row_columns << '\n' << std::flush;
}

void row_writer::write(const sweep_row& r) {
  const bool csv = format_ == row_format::csv;
  const auto real = [&](double v) {
    return r.ended ? (csv ? number(v) : json_number(v)) : (csv ? "" : "null");
  };
  // Counts go through double to share the rule for missing values, which is exact up to 2^53.
  const auto count = [&](std::int64_t v) { return real(double(v)); };
  // In JSON an info such as -3 is written bare, as a number; any other character makes it a quoted
  // string.
  const bool word = r.info.find_first_not_of("-0123456789") != std::string::npos;
  if (csv) {
    out_ << csv_field(r.family) << ',' << r.order << ',' << r.method << ',' << r.repeat << ','
         << real(r.seconds) << ',' << real(r.relative_to_dlasq1) << ',' << count(r.iterations)
         << ',' << real(r.divisions_per_n2) << ',' << count(r.deflated) << ','
         << count(r.windows) << ',' << real(r.max_rel_diff) << ',' << r.info << '\n';
  } else {
    out_ << "{\"family\":" << json_string(r.family) << ",\"order\":" << r.order
         << ",\"method\":" << json_string(r.method) << ",\"repeat\":" << r.repeat
         << ",\"seconds\":" << real(r.seconds)
         << ",\"relative_to_dlasq1\":" << real(r.relative_to_dlasq1)
         << ",\"iterations\":" << count(r.iterations)
         << ",\"divisions_per_n2\":" << real(r.divisions_per_n2)
         << ",\"deflated\":" << count(r.deflated) << ",\"windows\":" << count(r.windows)
         << ",\"max_rel_diff\":" << real(r.max_rel_diff)
         << ",\"info\":" << (word ? json_string(r.info) : r.info) << "}\n";
  }
  // Flushed after each row, so finished results are out even if a later run is interrupted.
  out_.flush();
}

history_writer::history_writer(std::ostream& out) : out_(out) { out_ << history_columns << '\n'; }

// Does not flush, unlike the sweep rows, so lines may wait in the stream's buffer.
void history_writer::write(const history_row& r) {
  out_ << csv_field(r.family) << ',' << r.order << ',' << r.method << ',' << r.repeat << ','
       << r.steps << ',' << r.active_order << ',' << r.deflated << ',' << r.event << '\n';
}
