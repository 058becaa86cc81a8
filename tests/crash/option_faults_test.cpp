// A fault in an option reads the same in bradok-sim (its --power included) and in
// expdata: status 2, "PROGRAM: " and the kit's one wording of the fault, then the line
// that points to the program's help; nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

// Runs programs with one faulty command line per table row and compares their complete standard
// error with the expected text. A row holds the program, its arguments and the wording of the
// fault; the test adds the program's name in front and the help line behind. The rows share one
// temporary folder in which the test creates no input, so the expected message has to come from
// the command line alone. A mismatch does not stop the loop, so one run shows each row that
// differs.
struct Case {
  const char* program;
  std::vector<std::string> args;
  const char* says;  // the first line, after "PROGRAM: "
};

// Where a message names the subcommand, that is part of the row's text, as in "report: option
// '--output' needs a value (FILE)", because the test puts only the program's name in front. That
// row also fixes that an empty value after `=` counts as a missing one.
const Case kCases[] = {
    {KIT_BRADOK_SIM, {"--frob"}, "unknown option '--frob'"},
    {KIT_BRADOK_SIM, {"--power", "--frob"}, "unknown option '--frob'"},
    {KIT_EXPDATA, {"trials", "--frob"}, "unknown option '--frob' for trials"},
    {KIT_EXPDATA, {"trials", "-x"}, "unknown option '-x' for trials"},
    {KIT_BRADOK_SIM, {"--force=yes"}, "option '--force' takes no value"},
    {KIT_BRADOK_SIM, {"--power", "--exclude-chance=yes"}, "option '--exclude-chance' takes no value"},
    {KIT_EXPDATA, {"effects", "--exclude-chance=yes"}, "option '--exclude-chance' takes no value"},
    {KIT_EXPDATA, {"trials", "--csv=yes"}, "option '--csv' takes no value"},
    {KIT_BRADOK_SIM, {"--seed"}, "option '--seed' needs a value (N)"},
    {KIT_BRADOK_SIM, {"--settings"}, "option '--settings' needs a value (FILE)"},
    {KIT_BRADOK_SIM, {"--power", "--trim"}, "option '--trim' needs a value (R)"},
    {KIT_BRADOK_SIM, {"--power", "--n"}, "option '--n' needs a value (N,N,...)"},
    {KIT_EXPDATA, {"effects", "--trim"}, "option '--trim' needs a value (R)"},
    {KIT_EXPDATA, {"trials", "-o"}, "option '-o' needs a value (FILE)"},
    {KIT_EXPDATA, {"report", "--output="}, "report: option '--output' needs a value (FILE)"},
    {KIT_BRADOK_SIM, {"--design", "across"}, "option '--design' must be single, within or between, not 'across'"},
    {KIT_BRADOK_SIM, {"--power", "--n", "10", "--design", "across", "--test", "snarc_slope:larger"},
     "option '--design' must be single, within or between, not 'across'"},
    {KIT_BRADOK_SIM, {"--power", "--n", "10", "--trim", "x", "--test", "snarc_slope:larger"},
     "option '--trim' must be none, sd, mad, sd:K or mad:K (K > 0), not 'x'"},
    {KIT_EXPDATA, {"effects", "--trim=x"},
     "effects: option '--trim' must be none, sd, mad, sd:K or mad:K (K > 0), not 'x'"},
    {KIT_BRADOK_SIM, {"--name", "Maximilian12"}, "option '--name' must be up to 10 characters of ASCII, not 'Maximilian12'"},
};

TEST(OptionFaults, ReadTheSameInEveryProgram) {
  TempDir dir;
  for (const Case& k : kCases) {
    // Keeps what follows the last slash, so "bin/expdata" gives "expdata". Without a slash, rfind
    // returns npos, adding 1 wraps to 0, and the whole string stays.
    const std::string program = std::string(k.program).substr(std::string(k.program).rfind('/') + 1);
    std::string line = program;
    for (const std::string& a : k.args) line += " " + a;
    const Outcome o = run(program_in(dir.path(), k.program, k.args));
    EXPECT_TRUE(o.exited && o.status == 2) << line << o.describe();
    // Equality rather than a search, so an extra warning or a second report of the fault fails
    // too. The row with "trials" and "-x" expects "expdata: unknown option '-x' for trials", then
    // the help line naming expdata.
    EXPECT_EQ(o.err, program + ": " + k.says + "\nTry '" + program + " --help' for more information.\n") << line;
    EXPECT_EQ(o.out, "") << line;
  }
}

}  // namespace
}  // namespace crash
