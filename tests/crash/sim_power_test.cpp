// bradok-sim --power as a user starts it: the refusals, one line each and the pointer
// to the help, with status 2 and nothing run; a run's table and TSV, the same for any --jobs, with no file left
// but the TSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

}  // namespace
}  // namespace crash
