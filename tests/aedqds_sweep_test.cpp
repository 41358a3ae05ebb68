// The sweep tool: bad command lines and files (message, exit status 2,
// nothing run), its rows against the library, both matrix file formats
// round-tripped, the history's bookkeeping, the time limit, the progress bar
// on a terminal only, and the plot scripts writing PNG files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "dlasq1_divisions.h"
#include "families.h"
#include "aedqds/aedqds_c.h"
#include "matrix_classes.h"
#include "matrix_file.h"
#include "rows.h"
#include "sweep_config.h"

// Runs the built programs as child processes and judges them by exit status, captured standard
// output and captured standard error, then holds the parsed rows against the library called in
// this process. Input files and captured output go through one scratch directory, which a test
// environment registered at the end of the code removes. The tests do not depend on each other's
// order: each writes the files it reads. Only a few tests call the parsers, the file reader or the
// row formatting directly. The declaration below passes this process's environment on to the
// children.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch directory of this test program, removed at the end.
const fs::path& scratch() {
  // Built on the first call and shared by the later ones. The process id in the name keeps two
  // copies of this test program, run at the same time, out of each other's files.
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("aedqds_sweep_test." + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Only joins the name to the directory and creates nothing. The bad-output case relies on this:
// "no/such/dir/rows.csv" must stay a path whose directory does not exist.
std::string path_of(const std::string& name) { return (scratch() / name).string(); }

// Returns the path so that a call can stand directly in an argument list. The temporary stream is
// closed at the end of its statement, so the text is in the file before a child process can open
// it. A second call with the same name replaces the file.
std::string write_file(const std::string& name, const std::string& text) {
  const std::string p = path_of(name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

// A file that cannot be opened reads as an empty string, not as an error. run_tool counts on this
// when standard error went to a descriptor and no error file was made.
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The result of one finished child: its exit code, or 128 plus the signal number when a signal
// ended it. The -1 stands until the child has been waited for.
struct tool_run {
  int status = -1;
  std::string out, err;
};

// Runs a program with arguments, standard output and error to files; with
// `err_fd` >= 0 standard error goes there instead; standard input from the
// file `in` when given.
tool_run run_tool(const std::string& exe, const std::vector<std::string>& args, int err_fd = -1,
                  const std::string& in = "") {
  // Numbers the capture files, so that the first run writes out1 and err1, the second out2 and
  // err2, and no run reads what an earlier one left behind.
  static int count = 0;
  const std::string out = path_of("out" + std::to_string(++count));
  const std::string err = path_of("err" + std::to_string(count));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Without an input file the child inherits this program's standard input.
  if (!in.empty()) posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  // The given descriptor is duplicated onto 2 in the child. No error file is created in this case,
  // so the err field of the result comes back empty and the caller has to read the descriptor's
  // other end.
  if (err_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn wants an array of non-const pointers that starts with the program and ends with a
  // null pointer. The pointers refer to the strings of exe and args, which outlive the call, so
  // nothing is copied.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  tool_run r;
  // The path is used as given, without a search of PATH, so callers pass full paths. An ASSERT
  // could not stand here, because it returns nothing and this function has to return a result.
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0) << exe;
  posix_spawn_file_actions_destroy(&fa);
  int ws = 0;
  waitpid(pid, &ws, 0);
  // Follows the shell's convention: a child killed by SIGSEGV (11) gives 139. A crash can
  // therefore not pass for the exit statuses 0, 1 and 2 that the tests expect.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// Standard error goes to a file here, not to a terminal, which is why the tests using this expect
// no progress bar in it.
tool_run sweep(const std::vector<std::string>& args) { return run_tool(AEDQDS_SWEEP_EXE, args); }

// A separator at the very end adds no empty item: "a,b," gives two items, and text ending in a
// newline gives no extra empty line. Empty items elsewhere are kept, and an empty string gives an
// empty list.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> v;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);) v.push_back(item);
  return v;
}

// CSV text (no quoted fields) as maps from column to text, one per row.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text,
                                                         const std::string& header) {
  // The rows' final newline adds no line here, so the number of lines after the header is the
  // number of rows.
  std::vector<std::string> lines = split(text, '\n');
  EXPECT_FALSE(lines.empty());
  // EXPECT_FALSE records the failure but goes on, so this return is what keeps lines[0] from being
  // read in an empty list.
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], header);
  const std::vector<std::string> cols = split(header, ',');
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = split(lines[i], ',');
    // Puts back the empty last field that split drops: "1,2," splits into two items and becomes
    // three, which the check of the column count below needs.
    if (!lines[i].empty() && lines[i].back() == ',') f.push_back("");
    EXPECT_EQ(f.size(), cols.size()) << lines[i];
    std::map<std::string, std::string> row;
    // Bounded by both lengths, so that a row of the wrong width is reported above and still yields
    // the columns it has. A column left out makes a later at() throw instead of giving an empty
    // text.
    for (std::size_t c = 0; c < cols.size() && c < f.size(); ++c) row[cols[c]] = f[c];
    rows.push_back(row);
  }
  return rows;
}

// Builds in this process the matrix that the tool builds for the same family and order. Both
// arrays get n slots for fill_family, then the last e is dropped, because a bidiagonal matrix of
// order n has n-1 superdiagonal entries; n must be at least 1.
bidiagonal family_matrix(int family, int n) {
  bidiagonal m{std::vector<double>(n), std::vector<double>(n)};
  int j = 1;
  fill_family(family, n, m.d.data(), m.e.data(), j);
  m.e.pop_back();
  return m;
}

// ---------------------------------------------------------------------------
// Bad input: every case exits 2 with its message and writes no row.

struct bad_case {
  // The options as the shell would pass them, without the program name.
  std::vector<std::string> args;
  // Looked for anywhere in standard error, so it may be just the part of the message that is the
  // same on every machine.
  std::string message;
};

// Writes one small file per kind of damage, then runs the tool once per case. The messages carry
// line numbers counted from 1 with the banner and comment lines included, so changing the text of
// a file can move the line its case expects.
TEST(SweepCommandLine, BadInputExitsTwoWithItsMessageAndRunsNothing) {
  const std::string few = write_file("few.txt", "3\n1 2 3\n0.5\n");
  const std::string many = write_file("many.txt", "2\n1 2\n0.5\n7\n");
  const std::string word = write_file("word.txt", "3\n1 2 x3\n0.5 0.5\n");
  const std::string infinite = write_file("inf.txt", "2\n1 inf\n0.5\n");
  const std::string order = write_file("order.txt", "2.5\n1 2\n0.5\n");
  const std::string empty = write_file("empty.txt", "");
  // An order far beyond what the file holds (or any memory): refused at once.
  const std::string huge = write_file("huge.txt", "100000000000000\n1 2 3\n");
  // Expected to fail on the count of its numbers and not on its order: 50000000 needs 2 * 50000000
  // - 1 = 99999999 numbers after it, and the file holds three.
  const std::string big = write_file("big.txt", "50000000\n1 2 3\n");
  const std::string mm = "%%MatrixMarket matrix coordinate real general\n";
  const std::string below = write_file("below.mtx", mm + "% c\n3 3 3\n1 1 2\n2 1 0.5\n3 3 1\n");
  const std::string above = write_file("above.mtx", mm + "3 3 2\n1 1 2\n1 3 0.5\n");
  const std::string oblong = write_file("oblong.mtx", mm + "3 4 1\n1 1 2\n");
  const std::string twice = write_file("twice.mtx", mm + "2 2 3\n1 1 2\n1 2 1\n1 1 3\n");
  const std::string outside = write_file("outside.mtx", mm + "2 2 1\n3 3 1\n");
  const std::string short_mm = write_file("short.mtx", mm + "3 3 4\n1 1 1\n2 2 1\n");
  const std::string long_mm = write_file("long.mtx", mm + "2 2 1\n1 1 1\n2 2 1\n");
  const std::string array =
      write_file("array.mtx", "%%MatrixMarket matrix array real general\n2 2\n1\n0.5\n0\n2\n");
  const std::string short_array =
      write_file("short_array.mtx", "%%MatrixMarket matrix array real general\n2 2\n1\n0\n");
  // A symmetric file stores one triangle for both, so an entry at (2, 1) also stands for one at
  // (1, 2). The matrix would then not be upper bidiagonal.
  const std::string symmetric =
      write_file("sym.mtx", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 1 1\n");
  const std::string hermitian =
      write_file("herm.mtx", "%%MatrixMarket matrix coordinate complex hermitian\n1 1 1\n1 1 1 0\n");
  const std::string nan_mm = write_file("nan.mtx", mm + "2 2 1\n2 2 nan\n");
  // Refused on the size line, before the entries are counted: order 2 has room for 2 + 1 = 3
  // entries and the file declares 4.
  const std::string too_many_entries = write_file("count.mtx", mm + "2 2 4\n1 1 1\n");

  // Where a limit depends on the memory of the machine, the expected text stops at "is larger
  // than" and leaves the number out. Paths are spelled out in the messages, so the files above
  // have to be written before this table is built.
  const std::vector<bad_case> cases = {
      {{"foo"}, "The following argument was not expected: foo"},
      {{"--family", "5"},
       "--family: unknown family \"5\" (families: 2, 3, -3, 4, -6, 6, 7, 8, ramp, toeplitz, "
       "loguniform, splitramp, blocks500, blocks300, blocks45, loguniform8, weak, uniform, all)"},
      {{"--family", "-3", "--family", "Ramp"}, "--family: unknown family \"Ramp\""},
      {{"--family", "foo"}, "--family: unknown family \"foo\""},
      {{"--family", "2,,3"}, "--family: unknown family \"\""},
      {{"--method", "dqds"},
       "--method: unknown method \"dqds\" (methods: dlasq1, aggdef1-dqds, "
       "aggdef2-dqds, aggdef2-dqd, automatic, all)"},
      {{"--order", "abc"}, "--order: \"abc\" is not a positive integer"},
      {{"--order", ""}, "--order: \"\" is not a positive integer"},
      {{"--method", ""}, "--method: unknown method \"\""},
      {{"--order", "0"}, "--order: \"0\" is not a positive integer"},
      {{"--order", "-100"}, "--order: \"-100\" is not a positive integer"},
      {{"--order", "1e4"}, "--order: \"1e4\" is not a positive integer"},
      {{"--order", "100000000000"}, "--order: 100000000000 is larger than"},
      {{"--order", "100:10:5"}, "--order: range \"100:10:5\" ends below its start"},
      {{"--order", "10:100:x1"}, "--order: step \"x1\" of \"10:100:x1\" is not a factor"},
      {{"--order", "10:100"}, "--order: \"10:100\" is not an order or a range first:last:step"},
      {{"--order", "1:100000:1"}, "--order: more than 10000 orders"},
      {{"--window", "0"}, "--window: Value 0 not in range 1 to 100000"},
      {{"--repeat", "two"}, "--repeat: Value two not in range 1 to 1000000"},
      {{"--format", "xml"}, "--format: xml not in {csv,json}"},
      {{"--reference", "lapack"}, "--reference: lapack not in {dlasq1,none}"},
      {{"--seed", "-"}, "Could not convert: --seed = -"},
      {{"--time-limit", "soon"}, "--time-limit: \"soon\" is not a number of seconds, 0 or more"},
      {{"--time-limit", "-1"}, "--time-limit: \"-1\" is not a number of seconds, 0 or more"},
      {{"--input", "-", "-"}, "--input: standard input (-) can be read once"},
      {{"--input", scratch().string()}, scratch().string() + ": is a directory, not a matrix file"},
      {{"--family"}, "--family: 1 required LIST missing"},
      {{"--input", few, "--family", "2"}, "excludes"},
      {{"--write", path_of("w.txt"), "--order", "10,20"}, "--write: takes one matrix"},
      {{"--output", path_of("no/such/dir/rows.csv"), "--order", "10"},
       "--output: cannot write " + path_of("no/such/dir/rows.csv")},
      {{"--input", path_of("missing.txt")}, path_of("missing.txt") + ": cannot open"},
      {{"--input", few}, few + ": order 3 needs 5 numbers after it (d, then e), found 4"},
      {{"--input", many}, many + " line 4: more numbers than the 3 that order 2 needs"},
      {{"--input", word}, word + " line 2: d(3) is \"x3\", not a number"},
      {{"--input", infinite}, infinite + " line 2: d(2) is inf, not finite"},
      {{"--input", order}, order + " line 1: the order \"2.5\" is not a positive integer"},
      {{"--input", empty}, empty + ": empty file"},
      {{"--input", huge}, huge + " line 1: order 100000000000000 is larger than"},
      {{"--input", big}, big + ": order 50000000 needs 99999999 numbers after it"},
      {{"--input", below}, below + " line 5: entry 2 at (2, 1) lies below the diagonal"},
      {{"--input", above}, above + " line 4: entry 2 at (1, 3) lies above the superdiagonal"},
      {{"--input", oblong}, oblong + " line 2: the matrix is 3-by-4, not square"},
      {{"--input", twice}, twice + " line 5: entry 3 at (1, 1) repeats entry 1"},
      {{"--input", outside}, outside + " line 3: entry 1 at (3, 3) lies outside the 2-by-2"},
      {{"--input", short_mm}, short_mm + ": 4 entries declared, found 2"},
      {{"--input", long_mm}, long_mm + " line 4: more entries than the 1 declared"},
      {{"--input", array}, array + " line 4: entry 2 at (2, 1) lies below the diagonal"},
      {{"--input", short_array},
       short_array + ": an array of order 2 needs 4 values, more than the rest of the file holds"},
      {{"--input", symmetric},
       symmetric + " line 4: entry 2 at (2, 1) lies off the diagonal of a symmetric matrix"},
      {{"--input", hermitian}, hermitian + " line 1: the field \"complex\" is not real"},
      {{"--input", nan_mm}, nan_mm + " line 3: entry 1 at (2, 2) is nan, not finite"},
      {{"--input", too_many_entries},
       " line 2: 4 entries declared; an upper bidiagonal of "
       "order 2 has at most 3"},
      // A good file first does not let a bad one after it run.
      {{"--input", write_file("good.txt", "2\n1 2\n0.5\n"), below}, "lies below the diagonal"},
  };
  for (const bad_case& c : cases) {
    // The arguments joined by blanks, only to tell in a failure which case it was.
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    const tool_run r = sweep(c.args);
    EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the program's name; a match further on does not count.
    EXPECT_EQ(r.err.rfind("aedqds_sweep: ", 0), 0u) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << line << "\nexpected: " << c.message << "\ngot: " << r.err;
    // Even the CSV header would show up here, so empty output means that the refusal came before
    // the first line was written.
    EXPECT_EQ(r.out, "") << line;
  }
}

// This program takes its values by position, yet its messages name the sweep's options: the first
// argument is checked as --family, the second as --order, the third as --window. A fifth argument
// is refused under the program's own name.
TEST(SweepCommandLine, PositionalFormChecksItsArgumentsToo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"foo"}, "--family: unknown family \"foo\""},
      {{"5"}, "--family: unknown family \"5\""},
      {{"-3", "x"}, "--order: \"x\" is not a positive integer"},
      {{"-3", "100", "0"}, "--window: Value 0 not in range 1 to 100000"},
      {{"-3", "100", "10", "1", "extra"}, "aedqds_relative: \"extra\" is one argument too many"},
  };
  for (const auto& c : cases) {
    const tool_run r = run_tool(AEDQDS_RELATIVE_EXE, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A valid call as the counterpart of the refusals. With no method named, the five methods get
  // one row each, dlasq1 first and automatic last.
  const tool_run r = run_tool(AEDQDS_RELATIVE_EXE, {"2", "60"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out, row_columns);
  // Has to stop the test on failure, because rows 3 and 4 are indexed right after it.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].at("method"), "aggdef2-dqd");
  EXPECT_EQ(rows[4].at("method"), "automatic");
  EXPECT_EQ(rows[4].at("order"), "60");
}

// The formula lines are searched with their leading blanks and padding, so a change to the layout
// of the help text fails here as well as a lost option.
TEST(SweepCommandLine, HelpListsEveryOptionAndFamilyFormula) {
  const tool_run r = sweep({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* opt :
       {"--family", "--order", "--method", "--reference", "--seed", "--window", "--repeat",
        "--input", "--format", "--output", "--values", "--history", "--write", "--time-limit",
        "--quiet", "--version", "  -3: d(i) = n-i+1, e(i) = 1", "  ramp:        d(i) = n-i+1",
        "  loguniform:  d(i) and e(i) log-uniform on [1e-4, 1e4]"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(SweepCommandLine, EveryProgramAnswersHelpAndVersion) {
  // Two of the programs have no path macro here and are looked for beside the benchmark
  // executable, so the build has to put them in the same directory.
  const std::string dir = fs::path(AEDQDS_BENCH_EXE).parent_path().string();
  // The tail shared by the version lines; each program puts its own file name before it, and the
  // whole output is compared. The number comes from the library linked into this test.
  const std::string version = std::string("(aedqds) ") + aedqds_version() + "\n";
  for (const std::string& exe : {std::string(AEDQDS_SWEEP_EXE), std::string(AEDQDS_RELATIVE_EXE),
                                 std::string(AEDQDS_BENCH_EXE), dir + "/automatic",
                                 dir + "/api_overhead"}) {
    const tool_run help = run_tool(exe, {"--help"});
    EXPECT_EQ(help.status, 0) << exe;
    EXPECT_NE(help.out.find("Usage: " + fs::path(exe).filename().string()), std::string::npos)
        << exe << ": " << help.out;
    // Finding the usage text does not show that the program stopped there, so the output is also
    // searched for text that would mean it went on to its work.
    EXPECT_EQ(help.out.find("Done defining"), std::string::npos) << exe << " ran";
    EXPECT_EQ(help.err, "") << exe;
    const tool_run v = run_tool(exe, {"--version"});
    EXPECT_EQ(v.status, 0) << exe;
    EXPECT_EQ(v.out, fs::path(exe).filename().string() + " " + version) << exe;
  }
}

TEST(SweepCommandLine, ListsMayComeAnItemAtATimeAndWindowsAreHeldToTheOrder) {
  // Repeated options add to the list instead of replacing it. Two families times two orders give
  // four rows with the orders running fastest: -3 at 10, -3 at 20, 2 at 10, 2 at 20. The last row
  // therefore has to be family 2 at order 20.
  const tool_run r = sweep({"--family", "-3", "--family", "2", "--order", "10", "--order", "20",
                            "--method", "dlasq1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out, row_columns);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].at("family"), "2");
  EXPECT_EQ(rows[3].at("order"), "20");
  // A window bound beyond what memory holds is fine on a small matrix.
  const tool_run w = sweep({"--window", "40000", "--order", "100", "--method", "aggdef1-dqds"});
  ASSERT_EQ(w.status, 0) << w.err;
  // One row, although dlasq1 also runs as the reference: a reference that --method does not name
  // gets no row of its own.
  EXPECT_EQ(csv_rows(w.out, row_columns).size(), 1u);
}

TEST(SweepCommandLine, OrderListsAndRanges) {
  // Doubling stops at 16000, since 32000 would pass the end of the range. The end itself is not
  // added when the steps miss it.
  EXPECT_EQ(parse_orders("1000:20000:x2"), (std::vector<int>{1000, 2000, 4000, 8000, 16000}));
  // The 10 after the range is a repeat and is dropped, while 5 keeps its place after the range:
  // lists keep the order of first mention and are not sorted.
  EXPECT_EQ(parse_orders("10:30:10,5,10"), (std::vector<int>{10, 20, 30, 5}));
  // Steps are rounded to whole orders: 225 * 1.5 = 337.5 becomes 338, and the step after it would
  // pass 400. When rounding would stand still, as from 1 to 1.1, the next case expects the order
  // to go up by one.
  EXPECT_EQ(parse_orders("100:400:x1.5"), (std::vector<int>{100, 150, 225, 338}));
  EXPECT_EQ(parse_orders("1:3:x1.1"), (std::vector<int>{1, 2, 3}));  // always growing
  EXPECT_EQ(parse_orders("+7"), (std::vector<int>{7}));
  // "all" already contains -3, so naming it again must not make the list longer than the numbered
  // families and the classes together.
  EXPECT_EQ(parse_families("all,-3").size(),
            std::size(family_numbers) + std::size(matrix_classes));
  // The sign is normalised before repeats are looked for, so "+3" and "3" count as one family.
  EXPECT_EQ(parse_families("+3,ramp,3"), (std::vector<std::string>{"3", "ramp"}));
  // Unlike orders, methods come back in a fixed order whatever the list says, with dlasq1 first.
  // The rows follow that order too.
  EXPECT_EQ(parse_methods("aggdef2-dqd,automatic,dlasq1"),
            (std::vector<aedqds::method>{aedqds::method::dlasq1, aedqds::method::aggdef2_dqd,
                                         aedqds::method::automatic}));
  EXPECT_EQ(parse_methods("all").size(), method_names().size());
}

// ---------------------------------------------------------------------------
// Rows against the library.

struct library_run {
  std::vector<double> values;
  aedqds::statistics stats;
};

// Solves the matrix in this process with default options apart from the method. The comparison
// with a row therefore holds for sweeps run without --window. The matrix is const, so one matrix
// can be solved by several methods in turn.
library_run solve(const bidiagonal& m, aedqds::method method) {
  // The solver works in place: values goes in as the diagonal and comes out as the singular
  // values.
  library_run r{m.d, {}};
  aedqds::options opts;
  opts.method = method;
  aedqds::workspace w;
  aedqds::singular_values(r.values, m.e, w, opts, &r.stats);
  return r;
}

// The largest relative difference over all positions, recomputed here to check the tool's
// max_rel_diff. For {2, 4} against {2.5, 4} it is 0.5 / 2.5 = 0.2.
double rel_diff(const std::vector<double>& v, const std::vector<double>& ref) {
  double mx = 0.0;
  // Equal entries are skipped before the division, because two zeros would otherwise give 0 / 0. A
  // nonzero value against a zero reference gives infinity.
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != ref[i]) mx = std::max(mx, std::fabs(v[i] - ref[i]) / std::fabs(ref[i]));
  return mx;
}

// The doubles are compared exactly, which needs both a solver that repeats its results from run to
// run and rows whose text reads back as the same double. Wall time cannot repeat, so it only has
// to be positive.
void expect_row_matches_library(const std::map<std::string, std::string>& row,
                                const library_run& run, const library_run& ref) {
  EXPECT_EQ(row.at("info"), "0");
  EXPECT_EQ(std::stoll(row.at("iterations")), run.stats.iterations);
  EXPECT_EQ(std::stod(row.at("divisions_per_n2")), run.stats.divisions_per_n2);
  EXPECT_EQ(std::stoll(row.at("deflated")), run.stats.deflated);
  EXPECT_EQ(std::stoll(row.at("windows")), run.stats.windows);
  EXPECT_EQ(std::stod(row.at("max_rel_diff")), rel_diff(run.values, ref.values));
  EXPECT_GT(std::stod(row.at("seconds")), 0.0);
}

TEST(SweepRows, TwoRowsMatchTheLibrary) {
  const int n = 400;
  // The methods are named in the reverse of the order in which the rows are expected, so the test
  // also covers the ordering.
  const tool_run r =
      sweep({"--family", "-3", "--order", std::to_string(n), "--method", "aggdef2-dqds,dlasq1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar off a terminal
  const auto rows = csv_rows(r.out, row_columns);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const bidiagonal m = family_matrix(-3, n);
  const library_run ref = solve(m, aedqds::method::dlasq1);
  const library_run own = solve(m, aedqds::method::aggdef2_dqds);
  const char* methods[] = {"dlasq1", "aggdef2-dqds"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i].at("family"), "-3");
    EXPECT_EQ(rows[i].at("order"), std::to_string(n));
    EXPECT_EQ(rows[i].at("method"), methods[i]);
    EXPECT_EQ(rows[i].at("repeat"), "1");
    expect_row_matches_library(rows[i], i == 0 ? ref : own, ref);
  }
  // Compared as text: the reference against itself has to come out as a plain 1.
  EXPECT_EQ(rows[0].at("relative_to_dlasq1"), "1");
  // With a single repeat the ratio can be recomputed from the two seconds columns.
  EXPECT_DOUBLE_EQ(std::stod(rows[1].at("relative_to_dlasq1")),
                   std::stod(rows[1].at("seconds")) / std::stod(rows[0].at("seconds")));
  EXPECT_GT(own.stats.deflated, 0);  // the row shows real window deflation
}

TEST(SweepRows, JsonLinesCarryTheSameColumns) {
  const tool_run r = sweep({"--family", "7,2", "--order", "50", "--method", "aggdef1-dqds",
                            "--repeat", "2", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = split(r.out, '\n');
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string> cols = split(row_columns, ',');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every column once, in order, as a key.
    std::size_t at = 0;
    for (const std::string& c : cols) {
      // Each search starts where the previous key was found, so a key that is present but out of
      // order is missed and fails the test.
      at = lines[i].find("\"" + c + "\":", at);
      ASSERT_NE(at, std::string::npos) << c << " in " << lines[i];
    }
    // The family is a JSON string even when it looks like a number, because it can also be a class
    // name or a file path. The repeat below is a bare number.
    EXPECT_NE(lines[i].find(i < 2 ? "\"family\":\"7\"" : "\"family\":\"2\""), std::string::npos);
    EXPECT_NE(lines[i].find("\"repeat\":" + std::to_string(i % 2 + 1)), std::string::npos);
  }
}

// A comma or a quote puts the field in quotes, and a quote inside it is doubled; other names stay
// as they are. A NaN becomes an empty field, and 0.1 prints in its short form and not with 17
// digits.
TEST(SweepRows, FileNamesNeedingQuotesAreQuoted) {
  EXPECT_EQ(csv_field("a,b.txt"), "\"a,b.txt\"");
  EXPECT_EQ(csv_field("say \"x\""), "\"say \"\"x\"\"\"");
  EXPECT_EQ(csv_field("plain.mtx"), "plain.mtx");
  EXPECT_EQ(number(std::nan("")), "");
  EXPECT_EQ(number(0.1), "0.1");
}

TEST(SweepRows, Dlasq1DivisionsAreRecoveredWhereCertainElseLeftEmpty) {
  // LAPACK's figure: a 32-bit count over a 32-bit n**2, each wrapped.
  auto reported = [](std::int64_t count, std::int64_t n) {
    // Keeps the low 32 bits and reads them as signed: 3000000000 becomes 3000000000 - 4294967296 =
    // -1294967296, and 50000 squared, 2500000000, becomes -1794967296.
    const auto wrap = [](std::int64_t v) { return double(std::int32_t(std::uint32_t(v))); };
    return wrap(count) / wrap(n * n);
  };
  // Each case starts from a true count, which the lambda turns into the figure LAPACK would
  // report. For the second one that is -1294967296 / 400000000, about -3.24, and the function has
  // to get back 3000000000 / 400000000 = 7.5 from it.
  const struct {
    std::int64_t count, iterations, n;
  } certain[] = {
      {15000, 300, 100},            // no wrap
      {3000000000, 166357, 20000},  // the count wrapped once (family 4 at 20000)
      {100000000, 3200, 50000},     // n**2 wrapped, the count not
      {3000000000, 60000, 50000},   // both wrapped
  };
  for (const auto& c : certain)
    EXPECT_DOUBLE_EQ(dlasq1_divisions_per_n2(reported(c.count, c.n), c.iterations, c.n),
                     double(c.count) / (double(c.n) * double(c.n)))
        << c.count << " at n = " << c.n;
  // Steps enough for a count past 2^32 + 2^31: which wrap it took is unknown.
  EXPECT_TRUE(std::isnan(dlasq1_divisions_per_n2(reported(3000000000, 40000), 160000, 40000)));
  // A count above what the steps can reach is inconsistent.
  EXPECT_TRUE(std::isnan(dlasq1_divisions_per_n2(reported(1000000, 100), 50, 100)));
  // Nothing to recover below order 3 or without steps.
  EXPECT_EQ(dlasq1_divisions_per_n2(0.0, 0, 5000), 0.0);
}

// ---------------------------------------------------------------------------
// Matrix files.

TEST(MatrixFiles, BothFormatsRoundTripBitForBit) {
  // Family 8 spans 1e-20 to 1e66; family 3's e are fifths; 7 has zeros.
  for (int family : {8, 3, 7}) {
    const int n = 40;
    const bidiagonal m = family_matrix(family, n);
    // Each format is tested in two steps: the tool writes and the library reads, then the library
    // writes and reads by itself. An error shared by the tool's writing and the library's reading
    // is less likely to hide that way.
    for (const char* ext : {".txt", ".mtx"}) {
      const std::string p = path_of("family" + std::to_string(family) + ext);
      const tool_run w =
          sweep({"--family", std::to_string(family), "--order", std::to_string(n), "--write", p});
      ASSERT_EQ(w.status, 0) << w.err;
      // With --write the sweep only stores the matrix, so not even a CSV header may appear.
      EXPECT_EQ(w.out, "");
      const bidiagonal back = read_matrix_file(p, 1000);
      EXPECT_EQ(back.d, m.d) << p;
      EXPECT_EQ(back.e, m.e) << p;
      // And through the library's own files: write what was read.
      write_matrix_file(p + ext, back, "");
      // The extension is appended a second time, as in family8.txt.txt, which keeps the format's
      // ending and leaves the first file alone.
      const bidiagonal again = read_matrix_file(p + ext, 1000);
      EXPECT_EQ(again.d, m.d);
      EXPECT_EQ(again.e, m.e);
    }
  }
  // Doubles of every exponent and sign, subnormals and signed zeros among
  // them, convert from plain text to Matrix Market and back.
  std::mt19937_64 bits(15);
  // The seed is fixed, so a failure can be repeated.
  bidiagonal m;
  // Values go to d and e in turn, d first, so the loop ends with 500 in d and 499 in e. The two
  // values added after it make 501 and 500, again one more in d than in e.
  while (m.d.size() < 500) {
    double v = 0.0;
    const std::uint64_t b = bits();
    std::memcpy(&v, &b, sizeof v);
    // Random bits also form infinities and NaNs, which the file reader refuses, so those draws are
    // thrown away and the loop draws again.
    if (std::isfinite(v)) (m.d.size() == m.e.size() ? m.d : m.e).push_back(v);
  }
  m.d.push_back(-0.0);
  m.e.push_back(4.9e-324);
  const std::string txt = path_of("random.txt"), mtx = path_of("random.mtx");
  write_matrix_file(txt, m, "");
  ASSERT_EQ(sweep({"--input", txt, "--write", mtx}).status, 0);
  const bidiagonal back = read_matrix_file(mtx, 1000);
  ASSERT_EQ(back.d.size(), m.d.size());
  // The comparison of the vectors below takes -0.0 and 0.0 as equal, so a lost sign of zero would
  // show only here.
  for (std::size_t i = 0; i < m.d.size(); ++i)
    EXPECT_EQ(std::signbit(back.d[i]), std::signbit(m.d[i])) << i;
  EXPECT_EQ(back.d, m.d);
  EXPECT_EQ(back.e, m.e);
}

TEST(MatrixFiles, MatrixMarketLeavesOutZerosAndTakesAnyOrder) {
  // Entries may come in any order, with blanks before them, and comments and blank lines may stand
  // before the size line. The three entries set d(4) = -7, e(1) = 5 and d(2) = 3; the positions
  // not named stay zero.
  const std::string p =
      write_file("sparse.mtx",
                 "%%MatrixMarket matrix coordinate integer general\n%comment\n\n4 4 3\n"
                 "4 4 -7\n1 2 5\n  2 2 3\n");
  const bidiagonal m = read_matrix_file(p, 100);
  EXPECT_EQ(m.d, (std::vector<double>{0, 3, 0, -7}));
  EXPECT_EQ(m.e, (std::vector<double>{5, 0, 0}));
}

TEST(MatrixFiles, WhatScipyWritesIsRead) {
  // scipy.io.mmwrite of np.diag([1., 2, 3]), of its sparse form, and of the
  // bidiagonal with superdiagonal 1; a lowercase banner; a pattern file.
  const struct {
    // Array values run down the columns. The general one reads 1 0 0, then 1 2 0, then 0 1 3, so d
    // is 1, 2, 3 and e is 1, 1. A symmetric array lists only the lower triangle, here 1 0 0, then
    // 2 0, then 3. Entries of a pattern file carry no value and count as 1.
    std::string text;
    std::vector<double> d, e;
  } cases[] = {
      {"%%MatrixMarket matrix array real symmetric\n%\n3 3\n1.0e+00\n0.0e+00\n0.0e+00\n"
       "2.0e+00\n0.0e+00\n3.0e+00\n",
       {1, 2, 3}, {0, 0}},
      {"%%MatrixMarket matrix coordinate real symmetric\n%\n3 3 3\n1 1 1.0e+00\n2 2 2.0e+00\n"
       "3 3 3.0e+00\n",
       {1, 2, 3}, {0, 0}},
      {"%%MatrixMarket matrix array real general\n%\n3 3\n1\n0\n0\n1\n2\n0\n0\n1\n3\n",
       {1, 2, 3}, {1, 1}},
      {"%%matrixmarket matrix coordinate integer general\n2 2 2\n1 1 4\n1 2 -1\n", {4, 0}, {-1}},
      {"%%MatrixMarket matrix coordinate pattern general\n2 2 3\n1 1\n1 2\n2 2\n", {1, 1}, {1}},
      // Explicit zeros anywhere change nothing.
      {"%%MatrixMarket matrix coordinate real general\n2 2 2\n2 1 0\n2 2 5\n", {0, 5}, {0}},
  };
  int k = 0;
  for (const auto& c : cases) {
    // Each case gets a file of its own, scipy1.mtx onwards, and the text itself is printed on a
    // failure.
    const std::string p = write_file("scipy" + std::to_string(++k) + ".mtx", c.text);
    const bidiagonal m = read_matrix_file(p, 100);
    EXPECT_EQ(m.d, c.d) << c.text;
    EXPECT_EQ(m.e, c.e) << c.text;
  }
}

TEST(MatrixFiles, StandardInputIsReadAsAFile) {
  const std::string txt = path_of("stdin.txt");
  ASSERT_EQ(sweep({"--family", "3", "--order", "120", "--write", txt}).status, 0);
  const tool_run from_file = sweep({"--input", txt, "--method", "automatic"});
  // The -1 keeps standard error going to a file; it is given only to reach the parameter for the
  // input file.
  const tool_run from_stdin = run_tool(AEDQDS_SWEEP_EXE, {"--input", "-", "--method", "automatic"},
                                       -1, txt);
  ASSERT_EQ(from_stdin.status, 0) << from_stdin.err;
  const auto f = csv_rows(from_file.out, row_columns), g = csv_rows(from_stdin.out, row_columns);
  ASSERT_EQ(g.size(), 1u);
  // The family column shows the argument as it was given, so a matrix from standard input appears
  // as "-".
  EXPECT_EQ(g[0].at("family"), "-");
  // Counts and accuracy have to agree between the two ways of reading. The seconds are left out,
  // since they differ from run to run.
  EXPECT_EQ(g[0].at("iterations"), f[0].at("iterations"));
  EXPECT_EQ(g[0].at("max_rel_diff"), f[0].at("max_rel_diff"));
  const tool_run empty =
      run_tool(AEDQDS_SWEEP_EXE, {"--input", "-"}, -1, write_file("nothing.txt", ""));
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("standard input: empty file"), std::string::npos) << empty.err;
}

TEST(SweepMatrices, ClassesAreTheBenchmarksAndFollowTheSeed) {
  const int n = 60;
  for (const matrix_class& c : matrix_classes) {
    const std::string cls(c.name);
    // Has the tool write the class at order n and reads it back. The number of extra arguments is
    // part of the file name, so the default call writes ramp0.txt and the call with a seed
    // ramp2.txt.
    auto written = [&](const std::vector<std::string>& extra) {
      const std::string p = path_of(cls + std::to_string(extra.size()) + ".txt");
      std::vector<std::string> args = {"--family", cls, "--order", std::to_string(n), "--write", p};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(sweep(args).status, 0) << cls;
      return read_matrix_file(p, 1000);
    };
    std::vector<double> d(n), e(n);
    // Filled directly with the default seed, as the expected result; it returns false for a name
    // it does not know. Like fill_family it gets n slots for e, and the last one is left out of
    // the comparison below.
    ASSERT_TRUE(fill_matrix_class(cls, n, default_class_seed, d.data(), e.data()));
    const bidiagonal by_default = written({}), seeded = written({"--seed", "7"});
    EXPECT_EQ(by_default.d, d) << cls;
    EXPECT_EQ(by_default.e, std::vector<double>(e.begin(), e.end() - 1)) << cls;
    // Holds in both directions: a random class must change with the seed, and a class that is not
    // random must come out the same under any seed.
    EXPECT_EQ(seeded.d == by_default.d && seeded.e == by_default.e, !c.random) << cls;
  }
  const tool_run r = sweep({"--family", "ramp,loguniform", "--order", "200", "--method", "automatic"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out, row_columns);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("family"), "ramp");
  EXPECT_LT(std::stod(rows[1].at("max_rel_diff")), 1e-13);
}

TEST(SweepRows, ValuesFileHoldsTheFirstRepeatsValuesExactly) {
  const std::string v = path_of("values.txt");
  // Two families times two methods give four blocks, not eight, because the second repeat adds
  // none. A block is its heading, 40 values and a blank line, so the file has 4 * 42 = 168 lines.
  const tool_run r = sweep({"--family", "-3,ramp", "--order", "40", "--method",
                            "aggdef1-dqds,automatic", "--repeat", "2", "--values", v});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = split(read_file(v), '\n');
  // One cursor through the whole file. Each line is consumed by exactly one check, so an extra or
  // missing line shifts the rest and fails.
  std::size_t at = 0;
  for (const char* family : {"-3", "ramp"}) {
    for (aedqds::method m : {aedqds::method::aggdef1_dqds, aedqds::method::automatic}) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at++], "# family " + std::string(family) + ", order 40, method " +
                                 std::string(name_of(m)));
      bidiagonal b{std::vector<double>(40), std::vector<double>(40)};
      // "-3" is a numbered family and not a class name, so the call returns false and the family
      // code fills the matrix instead. "ramp" is filled here.
      if (!fill_matrix_class(family, 40, default_class_seed, b.d.data(), b.e.data())) {
        int j = 1;
        fill_family(-3, 40, b.d.data(), b.e.data(), j);
      }
      b.e.pop_back();
      const library_run lib = solve(b, m);
      for (double x : lib.values) {
        ASSERT_LT(at, lines.size());
        // Equality to the last bit, so the file has to print enough digits for each double to read
        // back unchanged.
        EXPECT_EQ(std::strtod(lines[at++].c_str(), nullptr), x) << family;
      }
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at++], "");  // one block per matrix and method
    }
  }
  // Nothing may follow the last block.
  EXPECT_EQ(at, lines.size());
}

TEST(MatrixFiles, SweepRowsFromFilesMatchTheFamilyRows) {
  const int n = 300;
  const std::string txt = path_of("m.txt"), mtx = path_of("m.mtx");
  ASSERT_EQ(sweep({"--family", "-3", "--order", std::to_string(n), "--write", txt}).status, 0);
  ASSERT_EQ(sweep({"--family", "-3", "--order", std::to_string(n), "--write", mtx}).status, 0);
  const tool_run fam =
      sweep({"--family", "-3", "--order", std::to_string(n), "--method", "aggdef1-dqds"});
  // A single --input takes both files, and each one becomes a matrix with a row of its own.
  const tool_run files = sweep({"--input", txt, mtx, "--method", "aggdef1-dqds"});
  ASSERT_EQ(files.status, 0) << files.err;
  const auto f = csv_rows(fam.out, row_columns);
  const auto g = csv_rows(files.out, row_columns);
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].at("family"), txt);
  EXPECT_EQ(g[1].at("family"), mtx);
  // The fields are compared as text. The exact round trip of the files makes this possible: the
  // solver sees the same doubles from all three sources. The columns that hold times are not in
  // the list.
  for (const auto& row : g)
    for (const char* c :
         {"order", "iterations", "divisions_per_n2", "deflated", "windows", "max_rel_diff", "info"})
      EXPECT_EQ(row.at(c), f[0].at(c)) << c;
}

// ---------------------------------------------------------------------------
// History, time limit, progress bar.

TEST(SweepHistory, ActiveOrderFallsToZeroAndCountsEveryValue) {
  const int n = 2000;
  const std::string h = path_of("history.csv");
  // No method is named, so all five run, and the four that can record a history have to appear in
  // the file.
  const tool_run r = sweep({"--family", "-3", "--order", std::to_string(n), "--history", h});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out, row_columns);
  const auto points = csv_rows(read_file(h), history_columns);
  std::map<std::string, std::vector<std::map<std::string, std::string>>> by_method;
  // Keeps the points of each method in file order, which the running checks below need. There is
  // one matrix and one repeat, so no two runs mix in a group.
  for (const auto& p : points) by_method[p.at("method")].push_back(p);
  EXPECT_EQ(by_method.count("dlasq1"), 0u);  // LAPACK's routine records nothing
  ASSERT_EQ(by_method.size(), 4u);
  for (const auto& row : rows) {
    if (row.at("method") == "dlasq1") continue;
    const auto& ps = by_method[row.at("method")];
    // Also catches a method without points, for which the lookup above would have added an empty
    // list.
    ASSERT_GE(ps.size(), 2u);
    EXPECT_EQ(ps.front().at("event"), "start");
    EXPECT_EQ(ps.front().at("active_order"), std::to_string(n));
    EXPECT_EQ(ps.back().at("active_order"), "0");
    // The running state starts at the full order, so the start point, which deflates nothing,
    // passes the same check as the later ones.
    long long total = 0, by_windows = 0, last_steps = 0, last_active = n;
    for (const auto& p : ps) {
      const long long steps = std::stoll(p.at("steps")), active = std::stoll(p.at("active_order"));
      const long long deflated = std::stoll(p.at("deflated"));
      EXPECT_GE(steps, last_steps);
      // Ties each point to the one before it. For example, from an active order of 1000 a window
      // that deflates 300 has to leave 700, and steps that deflate the other 700 have to leave 0.
      EXPECT_EQ(active, last_active - deflated) << row.at("method") << " at step " << steps;
      total += deflated;
      if (p.at("event") == "window") by_windows += deflated;
      last_steps = steps;
      last_active = active;
    }
    EXPECT_EQ(total, n) << row.at("method");
    // The row's deflated column counts only the values that windows removed, so it may be smaller
    // than n; the remainder went in other events.
    EXPECT_EQ(by_windows, std::stoll(row.at("deflated"))) << row.at("method");
    EXPECT_LE(last_steps, std::stoll(row.at("iterations"))) << row.at("method");
  }
}

// LAPACK's dlasq1 does not return on this matrix: 2^-37 everywhere but a 6
// in every seventh diagonal entry and 2^-64 in every seventh coupling.
std::string hanging_matrix_file() {
  bidiagonal hang;
  // Positions 5, 12, ..., 208 hold the 6, so 30 of the 211 entries do. The tiny couplings at 6,
  // 13, ..., 209 nearly cut the matrix into 30 blocks of 7 and a last one of 1. Powers of two are
  // exact doubles, so the matrix in the file is the one described.
  for (int i = 0; i < 211; ++i) hang.d.push_back(i % 7 == 5 ? 6.0 : std::ldexp(1.0, -37));
  for (int k = 0; k < 210; ++k)
    hang.e.push_back(k % 7 == 6 ? std::ldexp(1.0, -64) : std::ldexp(1.0, -37));
  const std::string p = path_of("hang.txt");
  write_matrix_file(p, hang, "");
  return p;
}

TEST(SweepTimeLimit, ARunPastTheLimitGetsATimeoutRowAndTheSweepGoesOn) {
  const std::string p = hanging_matrix_file();
  // Five methods times two repeats make ten runs. The limit holds for each run, so the two of
  // dlasq1 end without a result and the other eight still finish.
  const tool_run r = sweep({"--input", p, "--time-limit", "0.5", "--repeat", "2"});
  // Status 1 means that the sweep ran but something in it failed, as opposed to 2 for a command
  // line it refuses. The rows are written all the same.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("2 of 10 runs did not finish within the time limit"), std::string::npos)
      << r.err;
  const auto rows = csv_rows(r.out, row_columns);
  ASSERT_EQ(rows.size(), 10u);
  for (const auto& row : rows) {
    // Both columns compare a run with dlasq1, which has no result here, so they are empty even in
    // the rows of methods that finished.
    EXPECT_EQ(row.at("relative_to_dlasq1"), "");
    EXPECT_EQ(row.at("max_rel_diff"), "");
    if (row.at("method") == "dlasq1") {
      // A run that was stopped has no status number from the solver; the word takes its place, and
      // the measured columns stay empty.
      EXPECT_EQ(row.at("info"), "timeout");
      EXPECT_EQ(row.at("seconds"), "");
      EXPECT_EQ(row.at("iterations"), "");
    } else {
      EXPECT_EQ(row.at("info"), "0") << row.at("method");
      EXPECT_GT(std::stod(row.at("seconds")), 0.0);
    }
  }
  // Without the reference dlasq1 is not run at all.
  const tool_run own =
      sweep({"--input", p, "--time-limit", "5", "--method", "automatic", "--reference", "none"});
  EXPECT_EQ(own.status, 0) << own.err;
  const auto own_rows = csv_rows(own.out, row_columns);
  ASSERT_EQ(own_rows.size(), 1u);
  EXPECT_EQ(own_rows[0].at("info"), "0");
  EXPECT_EQ(own_rows[0].at("relative_to_dlasq1"), "");
  // With it, and its row not asked for, the message says what is missing.
  const tool_run quiet_ref = sweep({"--input", p, "--time-limit", "0.3", "--method", "automatic"});
  EXPECT_EQ(quiet_ref.status, 1);
  // The timed-out reference gets no row, since --method did not name it. The exit status and the
  // message are then the only signs of why the comparison columns are empty.
  EXPECT_EQ(csv_rows(quiet_ref.out, row_columns).size(), 1u);
  EXPECT_NE(quiet_ref.err.find("dlasq1, the reference, failed or did not finish 1 time;"),
            std::string::npos)
      << quiet_ref.err;
}

// What the sweep wrote to a terminal as its standard error in these runs.
std::string on_terminal(const std::vector<std::vector<std::string>>& runs) {
  int master = -1, slave = -1;
  // The runs get the slave end as their standard error, which makes it a terminal to them; what
  // they write is read back from the master end.
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Reading starts only after the last run has ended. Until then the output waits in the
  // terminal's buffer, so the runs given here have to write little.
  for (const auto& args : runs) run_tool(AEDQDS_SWEEP_EXE, args, slave);
  close(slave);
  std::string tty;
  char buf[4096];
  // Without this, a read after the last of the output could wait for more. Now it returns at once
  // with an error or zero, and either ends the loop.
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(master, buf, sizeof buf)) > 0;) tty.append(buf, std::size_t(got));
  close(master);
  return tty;
}

std::size_t occurrences(const std::string& s, const std::string& what) {
  std::size_t k = 0;
  // Moves on by one character after a match, so overlapping matches are counted too.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++k;
  return k;
}

TEST(SweepProgress, DrawnOnATerminalOnlyAndSilencedByQuiet) {
  // Two matrices, each with its warm-up and its timed run.
  const std::vector<std::string> args = {"--family", "2", "--order", "30,40", "--method", "dlasq1"};
  std::vector<std::string> quiet_args = args;
  quiet_args.push_back("--quiet");
  const std::string tty = on_terminal({args, quiet_args});
  EXPECT_NE(tty.find("4/4 runs"), std::string::npos) << tty;
  EXPECT_NE(tty.find("elapsed"), std::string::npos);
  EXPECT_NE(tty.find("left"), std::string::npos);
  // Both runs wrote to the same terminal; only one drew the bar to its end.
  EXPECT_EQ(occurrences(tty, "4/4 runs"), 1u);
}

TEST(SweepProgress, TicksWhileALongRunGoesOn) {
  // The limit stops the first run after 2.5 s, so the bar showing 0/2 is due at about 0, 1 and 2
  // s: the three drawings asked for. A shorter limit would leave too few.
  const std::string tty =
      on_terminal({{"--input", hanging_matrix_file(), "--time-limit", "2.5", "--method", "dlasq1"}});
  // Drawn at the start and then every second, before the run ends.
  EXPECT_GE(occurrences(tty, "0/2 runs"), 3u) << tty;
}

// ---------------------------------------------------------------------------
// Plot scripts, run with the system's Python.

bool is_png(const std::string& p) { return read_file(p).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST(PlotScripts, WritePngFromSmallCsvFiles) {
  // Written by hand so that the scripts are tested without a sweep. The file mixes a family at two
  // orders with a matrix file at one, and its last row is a failed run, with an empty max_rel_diff
  // and info 3, which the script has to cope with.
  const std::string rows =
      write_file("small.csv", std::string(row_columns) + "\n" +
                                  "-3,1000,dlasq1,1,0.02,1,3000,1.5,0,0,0,0\n"
                                  "-3,1000,aggdef2-dqd,1,0.005,0.25,1500,0.3,600,20,1e-15,0\n"
                                  "-3,2000,dlasq1,1,0.08,1,6000,1.5,0,0,0,0\n"
                                  "-3,2000,aggdef2-dqd,1,0.01,0.125,3000,0.2,1300,40,2e-15,0\n"
                                  "m.mtx,500,dlasq1,1,0.01,1,1500,1.4,0,0,0,0\n"
                                  "m.mtx,500,aggdef2-dqd,1,0.02,2,1500,2.1,3,5,,3\n");
  // Two methods, each with a curve from the full order 1000 down to 0; one has a window event on
  // the way.
  const std::string history = write_file(
      "small_history.csv",
      std::string(history_columns) + "\n" +
          "-3,1000,aggdef1-dqds,1,0,1000,0,start\n-3,1000,aggdef1-dqds,1,300,700,300,window\n"
          "-3,1000,aggdef1-dqds,1,900,0,700,steps\n-3,1000,aggdef2-dqd,1,0,1000,0,start\n"
          "-3,1000,aggdef2-dqd,1,500,0,1000,steps\n");
  const std::string src = AEDQDS_SOURCE_DIR;
  for (const auto& [script, csv] :
       {std::pair{"plot_sweep.py", rows}, std::pair{"plot_history.py", history}}) {
    const std::string png = path_of(std::string(script) + ".png");
    // The interpreter is given by its full path, since run_tool does not search PATH.
    const tool_run r = run_tool("/usr/bin/python3", {src + "/tools/" + script, csv, "-o", png});
    EXPECT_EQ(r.status, 0) << script << ": " << r.err;
    // An exit status of 0 alone would not show that a picture was written, so the first eight
    // bytes of the file are compared with the PNG signature.
    EXPECT_TRUE(is_png(png)) << script;
  }
  // JSON lines as the sweep writes them, a timed-out run among them.
  const tool_run json_rows =
      sweep({"--family", "-3,ramp", "--order", "200,400", "--format", "json", "--method",
             "automatic,dlasq1"});
  ASSERT_EQ(json_rows.status, 0) << json_rows.err;
  // The added line has the shape of a timed-out run: null in the measured columns and a word in
  // info, where the other rows have a number.
  const std::string json = write_file(
      "small.json", json_rows.out +
                        "{\"family\":\"ramp\",\"order\":400,\"method\":\"automatic\",\"repeat\":2,"
                        "\"seconds\":null,\"relative_to_dlasq1\":null,\"iterations\":null,"
                        "\"divisions_per_n2\":null,\"deflated\":null,\"windows\":null,"
                        "\"max_rel_diff\":null,\"info\":\"timeout\"}\n");
  const std::string json_png = path_of("json.png");
  const tool_run from_json =
      run_tool("/usr/bin/python3", {src + "/tools/plot_sweep.py", json, "-o", json_png});
  EXPECT_EQ(from_json.status, 0) << from_json.err;
  EXPECT_TRUE(is_png(json_png));
  // Without -o the picture goes beside the CSV.
  const tool_run r = run_tool("/usr/bin/python3", {src + "/tools/plot_sweep.py", rows});
  EXPECT_EQ(r.status, 0) << r.err;
  // The name comes from the CSV with its extension replaced: small.csv gives small.png in the same
  // directory.
  EXPECT_TRUE(is_png(path_of("small.png")));
  // A file that is not a sweep is refused by name.
  const tool_run bad = run_tool("/usr/bin/python3", {src + "/tools/plot_sweep.py", history});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("not a sweep CSV or JSON"), std::string::npos) << bad.err;
}

// Removal hangs on the end of the whole test program and not on one test, because the tests share
// the directory.
struct remove_scratch : ::testing::Environment {
  void TearDown() override { fs::remove_all(scratch()); }
};
// Initialising this variable is what registers the environment, before main starts the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new remove_scratch);

}  // namespace
