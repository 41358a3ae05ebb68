#include "rows.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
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
  if (format_ == row_format::csv) {
    out_ << csv_field(r.family) << ',' << r.order << ',' << r.method << ',' << r.repeat << ','
         << number(r.seconds) << ',' << number(r.relative_to_dlasq1) << ',' << r.iterations << ','
         << number(r.divisions_per_n2) << ',' << r.deflated << ',' << r.windows << ','
         << number(r.max_rel_diff) << ',' << r.info << '\n';
  } else {
    out_ << "{\"family\":" << json_string(r.family) << ",\"order\":" << r.order
         << ",\"method\":" << json_string(r.method) << ",\"repeat\":" << r.repeat
         << ",\"seconds\":" << json_number(r.seconds)
         << ",\"relative_to_dlasq1\":" << json_number(r.relative_to_dlasq1)
         << ",\"iterations\":" << r.iterations
         << ",\"divisions_per_n2\":" << json_number(r.divisions_per_n2)
         << ",\"deflated\":" << r.deflated << ",\"windows\":" << r.windows
         << ",\"max_rel_diff\":" << json_number(r.max_rel_diff) << ",\"info\":" << r.info << "}\n";
  }
  out_.flush();
}

history_writer::history_writer(std::ostream& out) : out_(out) { out_ << history_columns << '\n'; }

void history_writer::write(const history_row& r) {
  out_ << csv_field(r.family) << ',' << r.order << ',' << r.method << ',' << r.repeat << ','
       << r.steps << ',' << r.active_order << ',' << r.deflated << ',' << r.event << '\n';
}
