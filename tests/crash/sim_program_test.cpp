// bradok-sim as a user starts it: what a single run says on standard error when it
// ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

class SimProgram : public ::testing::Test {
 protected:
  Outcome sim(std::vector<std::string> args = {}) const {
    Child c = program_in(dir_.path(), KIT_BRADOK_SIM, args);
    return run(c);
  }
  TempDir dir_;
};

// A run whose results file was there already moves it aside, and says so once.
TEST_F(SimProgram, AResultsFileMovedAsideIsSaidWhenTheRunEnds) {
  const Outcome first = sim();
  ASSERT_TRUE(first.exited && first.status == 0) << first.describe();
  EXPECT_EQ(first.err, "");
  const Outcome second = sim();
  ASSERT_TRUE(second.exited && second.status == 0) << second.describe();
  EXPECT_EQ(second.err, "bradok-sim: the earlier Tan1.exp was kept as Tan1.exp.1\n");
  const Outcome third = sim({"-len"});
  EXPECT_EQ(third.err, "bradok-sim: the earlier Tan1.exp was kept as Tan1.exp.2\n");
  // The same subject wrote the same file each time, in either language.
  EXPECT_EQ(read_file(dir_.path() / "Tan1.exp.1"), read_file(dir_.path() / "Tan1.exp.2"));
  EXPECT_EQ(read_file(dir_.path() / "Tan1.exp"), read_file(dir_.path() / "Tan1.exp.1"));
}

}  // namespace
}  // namespace crash
