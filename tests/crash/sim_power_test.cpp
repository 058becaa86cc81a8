// bradok-sim --power as a user starts it: the refusals, one line each and the pointer
// to the help, with status 2 and nothing run; a run's table and TSV, the same for any
// --jobs, with no file left but the TSV; the same table where no file can be written;
// Ctrl+C at the terminal, which ends it with the table of what was done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

const std::string kUsageHint = "Try 'bradok-sim --help' for more information.\n";

class SimPower : public ::testing::Test {
 protected:
  Outcome sim(std::vector<std::string> args) const {
    args.insert(args.begin(), "--power");
    return run(program_in(dir_.path(), KIT_BRADOK_SIM, args));
  }
  TempDir dir_;
};

TEST_F(SimPower, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // a part of the message on standard error
  };
  static const Case kCases[] = {
      {{"--test", "snarc_slope:larger"}, "needs the sample sizes"},
      {{"--n", "10"}, "at least one --test"},
      {{"--n", "1", "--test", "snarc_slope:larger"}, "option '--n' must be sizes from 2"},
      {{"--n", "10,x", "--test", "snarc_slope:larger"}, "option '--n' must be sizes from 2"},
      {{"--n", "10", "--test", "snarc:larger"}, "option '--test' must be EFFECT:SCOPE"},
      {{"--n", "10", "--test", "snarc_slope:smaller"}, "the study's task is larger"},
      {{"--n", "10", "--test", "snarc_slope:both"}, "the study's task is larger"},
      {{"--n", "10", "--design", "between", "--test", "snarc_slope:both"}, "no subject has both tasks"},
      {{"--n", "10", "--design", "between", "-es", "--test", "snarc_slope:smaller"}, "no -e"},
      {{"--n", "10", "--design", "within", "-es", "--test", "snarc_slope:both"}, "chooses one task"},
      {{"--n", "10", "--design", "across", "--test", "snarc_slope:larger"}, "option '--design' must be single, within or between, not 'across'"},
      {{"--n", "10", "--alpha", "1", "--test", "snarc_slope:larger"}, "--alpha"},
      {{"--n", "10", "--subjects", "5", "--test", "snarc_slope:larger"}, "--subjects is for a study"},
      {{"--n", "10", "--out", "x", "--test", "snarc_slope:larger"}, "--out is for a study"},
      {{"--n", "10", "--trim", "sd:0", "--test", "snarc_slope:larger"}, "trim"},
      {{"--n", "10", "--unit", "people", "--test", "snarc_slope:larger"}, "--unit"},
      {{"--n", "10", "--snarc", "x", "--test", "snarc_slope:larger"}, "--snarc"},
      {{"--n", "10", "--test", "snarc_slope:larger", "--figure", "curve.pdf"}, "option '--figure' must be a .png or .svg file, not 'curve.pdf'"},
  };
  for (const Case& k : kCases) {
    std::string line;
    for (const std::string& a : k.args) line += a + " ";
    const Outcome o = sim(k.args);
    EXPECT_TRUE(o.exited && o.status == 2) << line << o.describe();
    EXPECT_NE(o.err.find(k.says), std::string::npos) << line << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - kUsageHint.size() - 1) << line << o.err;  // one line, then the hint
    EXPECT_TRUE(o.err.ends_with(kUsageHint)) << line << o.err;
    EXPECT_EQ(o.out, "") << line;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// --tsv or --figure naming what the run reads, by any name: refused before the run,
// the input as it was.
TEST_F(SimPower, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  const std::string settings = "{\"rt-mean\": 600}\n";
  write_file(dir_ / "s.json", settings);
  std::filesystem::create_symlink("s.json", dir_ / "link.json");
  std::filesystem::copy_file(KIT_DATA_DIR "/symnum.ptn", dir_ / "p.ptn");
  const std::string patterns = read_file(dir_ / "p.ptn");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--settings", "s.json", "--tsv", "./s.json"}, "--power: ./s.json: is the input s.json; nothing run\n"},
      {{"--settings=s.json", "--tsv", "link.json"}, "--power: link.json: is the input s.json; nothing run\n"},
      {{"-pp.ptn", "--tsv", "p.ptn"}, "--power: p.ptn: is the input p.ptn; nothing run\n"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"--n", "3", "--replications", "1", "--test", "snarc_slope:larger"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const Outcome o = sim(args);
    SCOPED_TRACE(k.says);
    EXPECT_TRUE(o.exited && o.status == 2) << o.describe();
    EXPECT_EQ(o.err, std::string("bradok-sim: ") + k.says);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(read_file(dir_ / "s.json"), settings);
    EXPECT_EQ(read_file(dir_ / "p.ptn"), patterns);
  }
}

TEST_F(SimPower, TheTableAndTsvAreTheSameForAnyJobs) {
  const std::vector<std::string> args = {"--n",    "3,4", "--replications", "4", "--snarc", "-8",
                                         "--test", "snarc_slope:larger", "--test", "distance_slope:larger",
                                         "--exclude-chance", "--trials", "first", "--alpha", "0.2"};
  std::vector<Outcome> outs;
  for (const char* jobs : {"1", "3"}) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--jobs", jobs, "--tsv", std::string("power") + jobs + ".tsv"});
    outs.push_back(sim(a));
    ASSERT_TRUE(outs.back().exited && outs.back().status == 0) << outs.back().describe();
  }
  EXPECT_EQ(outs[0].out, outs[1].out);
  const std::string tsv = read_file(dir_.path() / "power1.tsv");
  EXPECT_EQ(tsv, read_file(dir_.path() / "power3.tsv"));
  EXPECT_NE(tsv.find("trials first"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("chance"), std::string::npos) << tsv;  // an exclusion flag, which takes no value
  EXPECT_NE(tsv.find("--seed 1+r"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\nn\teffect\tscope\tpower\tpower_low\tpower_high\treplications\n3\tsnarc_slope\tlarger\t"),
            std::string::npos)
      << tsv;
  EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 3 + 4) << tsv;  // two comments, the header, 2 x 2 rows
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"power1.tsv", "power3.tsv"}));
}

// The replications write nothing on the file system: with no byte allowed in any file
// and, where the tests can drop to an unprivileged user, the current folder not
// writable, the table is the one of an ordinary run, and the folder stays empty.
TEST_F(SimPower, NoReplicationWritesAFile) {
  const std::vector<std::string> args = {"--power", "--n", "3,4", "--replications", "3", "--snarc", "-8",
                                         "--test", "snarc_slope:larger", "--jobs", "2"};
  const Outcome ordinary = run(program_in(dir_.path(), KIT_BRADOK_SIM, args));
  ASSERT_TRUE(ordinary.exited && ordinary.status == 0) << ordinary.describe();
  Child c = program_in(dir_.path(), KIT_BRADOK_SIM, args);
  c.file_limit = 0;
  c.as_nobody = nobody_can_run(KIT_BRADOK_SIM);
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  const Outcome held = run(c);
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
  ASSERT_TRUE(held.exited && held.status == 0) << held.describe();
  EXPECT_EQ(held.out, ordinary.out);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// One row of the power table: its size and its count of replications.
struct Row {
  int n = 0, replications = 0;
};

// The table's rows from standard output (between the column header and the line that
// says how to write a replication out).
std::vector<Row> table_rows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  bool in_table = false;
  while (std::getline(in, line)) {
    if (line.find("replication r (0, 1, ...)") != std::string::npos) break;
    if (in_table) {
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      if (f.size() < 8) return {};  // n, effect, scope, power, low - high, replications
      rows.push_back({std::atoi(f[0].c_str()), std::atoi(f[7].c_str())});
    }
    if (line.find("replications") != std::string::npos && line.find("effect") != std::string::npos) in_table = true;
  }
  return rows;
}

// The last count of replications done that the progress line showed, -1 before any.
int progress_count(const std::string& terminal) {
  const std::string mark = "bradok-sim: --power: ";
  const size_t at = terminal.rfind(mark);
  if (at == std::string::npos) return -1;
  const std::string rest = terminal.substr(at + mark.size());
  if (rest.find(" of ") == std::string::npos) return -1;
  return std::atoi(rest.c_str());
}

// Ctrl+C typed at the terminal once the progress line shows some replications done:
// the command ends by SIGINT (a shell's status 130) after printing the table of what
// was done (every size, no more replications than asked, at least those the progress
// line showed, and the subjects it counts on standard error), and leaves no file.
TEST_F(SimPower, CtrlCPrintsTheTableOfWhatWasDone) {
  constexpr int kAsked = 100000;  // far more than can be done before the keys
  constexpr int kSeenBeforeTheKeys = 6;
  Child c = program_in(dir_.path(), KIT_BRADOK_SIM,
                       {"--power", "--n", "2,3", "--replications", std::to_string(kAsked), "--jobs", "2",
                        "--test", "snarc_slope:larger", "--test", "distance_slope:larger"});
  c.file_limit = 0;
  c.alarm_seconds = 600;  // only a hang reaches it
  OnTerminal term(c);
  int seen = -1;
  ASSERT_TRUE(term.read_until([&](const std::string& text) {
    seen = progress_count(text);
    return seen >= kSeenBeforeTheKeys;
  }));
  ASSERT_TRUE(term.type("\x03"));
  const Outcome o = term.finish();
  ASSERT_FALSE(o.exited) << o.describe();
  ASSERT_EQ(o.signal, SIGINT) << o.describe();
  EXPECT_NE(o.err.find("--power stopped by signal 2"), std::string::npos) << o.err;
  const std::vector<Row> rows = table_rows(o.out);
  ASSERT_EQ(rows.size(), 4u) << o.out;  // two sizes, two tests each
  std::map<int, int> per_size;
  for (const Row& r : rows) {
    EXPECT_LE(r.replications, kAsked) << o.out;
    auto [it, first] = per_size.emplace(r.n, r.replications);
    EXPECT_EQ(it->second, r.replications) << "one count for every test of a size:\n" << o.out;
  }
  ASSERT_EQ(per_size.size(), 2u) << o.out;
  const int done = per_size[2] + per_size[3];
  EXPECT_GE(done, seen) << o.out;
  EXPECT_LT(done, 2 * kAsked) << o.out;
  const long subjects = 2L * per_size[2] + 3L * per_size[3];
  EXPECT_NE(o.err.find("--power: " + std::to_string(subjects) + " simulated subjects in"), std::string::npos)
      << subjects << "\n" << o.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace crash
