// The benchmark program end to end: its report line by line, the summary
// table in its exact formats and consistent with the blocks above it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "edit_format.h"

namespace {

// Runs the benchmark executable once, captures its standard output as lines, then walks them in
// order with a cursor that each match moves forward. Numbers read from the solver blocks are
// collected in vectors in block order. The summary rows are cut into fixed-width fields and
// compared as text with those numbers formatted again, so the blocks must be read before the
// table. Each use of the number pattern adds exactly one capture group, because its exponent group
// does not capture, so m[k] is the k-th number on a line.
const std::string num = R"((-?[0-9]+\.[0-9]*(?:e[-+][0-9]+)?|NaN|-?Infinity))";

double to_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The report, one string per line.
struct Report {
  std::vector<std::string> lines;
  int status = -1;
  // Zero-based index of the next unread line; messages print it one-based.
  size_t at = 0;

  void run() {
    FILE* p = popen(AEDQDS_BENCH_EXE, "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    // Reading to end of file first keeps the child from blocking on a full pipe. This is the raw
    // wait status, to be decoded with WIFEXITED before WEXITSTATUS.
    status = pclose(p);
    // For "a\nb\n" start goes 0, 2, 4 and the loop ends without adding an empty last line.
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "last line without newline";
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
  }

  // The next line, which must match pattern in full; returns its groups.
  std::smatch next(const std::string& pattern) {
    // Static because the returned match holds iterators into the string it was matched against;
    // for the same reason lines must not change while a match is in use.
    static const std::string none;
    std::smatch m;
    if (at >= lines.size()) {
      ADD_FAILURE() << "report ends before a line matching: " << pattern;
      std::regex_match(none, m, std::regex("x"));  // empty groups
      return m;
    }
    // The cursor moves even on a mismatch, so one bad line does not shift the later checks. Groups
    // of a failed match read as empty text, which to_double turns into 0.
    const std::string& s = lines[at++];
    if (!std::regex_match(s, m, std::regex(pattern)))
      ADD_FAILURE() << "line " << at << ": \"" << s << "\" does not match: " << pattern;
    return m;
  }

  void exact(const std::string& text) {
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_LT(at, lines.size()) << "report ends before \"" << text << "\"";
    EXPECT_EQ(lines[at], text) << "line " << at + 1;
    ++at;
  }
};

// A formatted row: n fields of width 10, each matching field, with gap blanks
// between them; returns the fields.
std::vector<std::string> fields(const std::string& row, const int& n, const std::string& field,
                                const int& gap) {
  std::vector<std::string> out;
  EXPECT_EQ(int(row.size()), 10 * n + gap * (n - 1)) << "\"" << row << "\"";
  // An empty result makes the callers' comparison loops do nothing, and substr is never asked for
  // a start past the end.
  if (int(row.size()) != 10 * n + gap * (n - 1)) return out;
  for (int i = 0; i < n; ++i) {
    // With a gap of 3 the fields start at 0, 13 and 26, in a row of 36 characters.
    const std::string f = row.substr(i * (10 + gap), 10);
    EXPECT_TRUE(std::regex_match(f, std::regex(field))) << "field \"" << f << "\" of \"" << row << "\"";
    if (i + 1 < n) {
      EXPECT_EQ(row.substr(i * (10 + gap) + 10, gap), std::string(gap, ' '));
    }
    out.push_back(f);
  }
  return out;
}

TEST(BenchE2E, ReportLineByLine) {
  Report rep;
  ASSERT_NO_FATAL_FAILURE(rep.run());
  ASSERT_TRUE(WIFEXITED(rep.status));
  EXPECT_EQ(WEXITSTATUS(rep.status), 0);
  ASSERT_FALSE(rep.lines.empty());

  // The matrix line and the header.
  EXPECT_EQ(to_double(rep.next(R"(q\(1\)= )" + num)[1]), 20000.0);
  rep.exact("Done defining bidiagonal matrices");
  rep.exact("Now we run four versions of dqds");
  rep.exact("");
  rep.exact("");
  rep.exact("========== dqds ==========");
  rep.exact("N,k,f,mtype= 20000 10 141 -3");

  // The reference block.
  std::vector<double> times, pcts, errs;
  std::vector<int> its;
  rep.exact("dlasq1");
  times.push_back(to_double(rep.next("time : " + num)[1]));
  std::smatch m = rep.next("itrs : " + num + " " + num);
  its.push_back(int(to_double(m[1])));
  EXPECT_GT(its.back(), 0);
  rep.exact("info : 0");

  // The own-solver blocks, with the solver's own lines between label and time.
  const char* labels[] = {"aggdef1, dqds, k= 10", "aggdef2, dqds", "aggdef2, dqd"};
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(labels[r - 1]);
    rep.exact("");
    rep.exact(labels[r - 1]);
    // Stops at the first line starting with "time:". Meeting text of a later part first is fatal,
    // so a block without its time line cannot borrow the next block's.
    while (rep.at < rep.lines.size() && rep.lines[rep.at].rfind("time:", 0) != 0) {
      const std::string& s = rep.lines[rep.at];
      ASSERT_TRUE(s.rfind("max rel diff:", 0) != 0 && s.rfind(" itrs :", 0) != 0 &&
                  s.rfind("aggdef", 0) != 0 && s.rfind("==========", 0) != 0)
          << "line " << rep.at + 1 << " \"" << s << "\" before \"time:\"";
      ++rep.at;
    }
    m = rep.next("time: " + num + " " + num + " " + num);
    const double t = to_double(m[1]), outside = to_double(m[2]), pct = to_double(m[3]);
    times.push_back(t);
    pcts.push_back(pct);
    EXPECT_GT(t, 0.0);
    EXPECT_GE(pct, 0.0);
    EXPECT_LE(pct, 100.0);
    // Exact equality needs the printed values to round-trip: 4 in total with 1 outside must give
    // exactly 25.
    EXPECT_EQ(pct, 100 * outside / t);
    m = rep.next(" itrs : " + num + " " + num);
    its.push_back(int(to_double(m[1])));
    EXPECT_GT(its.back(), 0);
    rep.exact("");
    // Only the first block prints a second number here, which must not be below the first.
    m = rep.next("max rel diff: " + num + (r == 1 ? " " + num : std::string()));
    const double mxe = to_double(m[1]);
    EXPECT_LT(mxe, 1e-8) << "singular values far from the reference";
    if (r == 1) {
      EXPECT_GE(to_double(m[2]), mxe);
    }
    m = rep.next("([0-9]+) " + num + " " + num + " " + num);
    const int j = std::atoi(m.str(1).c_str());
    EXPECT_GE(j, 1);
    EXPECT_LE(j, 20000);
    const double q1 = to_double(m[2]), q2 = to_double(m[3]), d = to_double(m[4]);
    // The signed difference is relative to q1, while the maximum above is relative to q2: q1 = 4
    // and q2 = 5 give d = -0.25 but a maximum of 0.2.
    EXPECT_EQ(d, (q1 - q2) / q1);
    if (mxe > 0) {
      EXPECT_EQ(mxe, std::fabs((q1 - q2) / q2));
    }
    errs.push_back(d);
  }

  // The summary table, each row consistent with the blocks.
  const std::string fixed = R"( *-?[0-9]+\.[0-9]{3})";
  // At least three digits, so a count of 7 has to appear as 007.
  const std::string integer = " *-?[0-9]{3,}";
  // A three-digit exponent drops the letter: 0.125E-08, but 0.125-108.
  const std::string expo = R"( *0\.[0-9]{3}(E[-+][0-9]{2}|[-+][0-9]{3}))";
  rep.exact("");
  rep.exact("========== stats -3 ==========");
  rep.exact("time");
  // Four columns, the reference first; the error and percentage rows have three, as the reference
  // block yields neither.
  std::vector<std::string> row = fields(rep.next(".*")[0], 4, fixed, 0);
  for (size_t i = 0; i < row.size() && i < times.size(); ++i)
    EXPECT_EQ(row[i], edit::f(10, 3, times[i])) << "time " << i + 1;
  rep.exact("Iterations");
  row = fields(rep.next(".*")[0], 4, integer, 0);
  for (size_t i = 0; i < row.size() && i < its.size(); ++i)
    EXPECT_EQ(row[i], edit::i(10, 3, its[i])) << "iterations " << i + 1;
  rep.exact("Deflated by aggdef");
  // The blocks give no number to compare with, so only the format is checked.
  fields(rep.next(".*")[0], 3, integer, 0);
  rep.exact("Errorss");
  row = fields(rep.next(".*")[0], 3, expo, 3);
  for (size_t i = 0; i < row.size() && i < errs.size(); ++i)
    EXPECT_EQ(row[i], edit::e(10, 3, std::fabs(errs[i]))) << "error " << i + 1;
  rep.exact("Percentage");
  row = fields(rep.next(".*")[0], 3, fixed, 0);
  for (size_t i = 0; i < row.size() && i < pcts.size(); ++i)
    EXPECT_EQ(row[i], edit::f(10, 3, pcts[i])) << "percentage " << i + 1;
  EXPECT_EQ(rep.at, rep.lines.size()) << "lines after the summary table";
}

}  // namespace
