// Standard output that cannot be written (a full device, a closed descriptor) is a
// failure for every program of the kit that prints its result there: one line on
// standard error naming what was lost, and a status that is not 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

struct LostCase {
  const char* program;
  std::vector<std::string> args;
  int status;
  const char* line;  // the start of the line on standard error
};

std::vector<LostCase> cases() {
  std::vector<LostCase> v = {
      {KIT_TELVAR, {"study"}, 4, "telvar: the report could not be written to standard output"},
  };
#ifdef KIT_EXPDATA
  v.push_back({KIT_EXPDATA, {"--help"}, 4, "expdata: the help could not be written to standard output"});
  v.push_back({KIT_EXPDATA, {"--version"}, 4, "expdata: the version could not be written to standard output"});
  v.push_back({KIT_EXPDATA, {"trials", "study"}, 4, "expdata: standard output: cannot write"});
  v.push_back({KIT_EXPDATA, {"effects", "study"}, 4, "expdata: standard output: cannot write"});
  v.push_back({KIT_EXPDATA, {"methods", "study"}, 4, "expdata: standard output: cannot write"});
#endif
#ifdef KIT_MAKE_PATTERNS
  v.push_back({KIT_MAKE_PATTERNS, {"--help"}, 4, "make_patterns: the help could not be written to standard output"});
#endif
#ifdef KIT_BRADOK_SIM
  v.push_back({KIT_BRADOK_SIM, {"--help"}, 4, "bradok-sim: the help could not be written to standard output"});
  v.push_back({KIT_BRADOK_SIM, {"--version"}, 4, "bradok-sim: the version could not be written to standard output"});
  v.push_back({KIT_BRADOK_SIM, {"--out", "sim"}, 4, "bradok-sim: the report could not be written to standard output"});
  v.push_back({KIT_BRADOK_SIM, {"--subjects", "3", "--jobs", "2", "--out", "study"}, 4,
               "bradok-sim: the report could not be written to standard output"});
#endif
  return v;
}

TEST(LostOutput, AFullOrClosedStandardOutputIsOneLineAndAStatus) {
  for (bool closed : {false, true}) {
    for (const LostCase& c : cases()) {
      TempDir dir;
      write_file(dir / "data/A1.exp", "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n3710512R\r\n");
      write_file(dir / "study.cfg", "data\nA1\n");
      Child child = program_in(dir.path(), c.program, c.args);
      if (closed) {
        child.close_stdout = true;
      } else {
        child.stdout_path = "/dev/full";
      }
      const Outcome o = run(child);
      const std::string what = std::string(c.program) + " " + c.args[0] + (closed ? " >&-" : " >/dev/full");
      EXPECT_TRUE(o.exited) << what << ": " << o.describe();
      EXPECT_EQ(o.status, c.status) << what << ": " << o.describe();
      EXPECT_EQ(o.err.rfind(c.line, 0), 0u) << what << ": " << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": " << o.err;
    }
  }
}

}  // namespace
}  // namespace crash
