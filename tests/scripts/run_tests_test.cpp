// scripts/run-tests.sh on a small ctest tree of shell one-liners: a skipped test is
// named with its reason after ctest's summary, and a test that leaves anything in its
// temporary folder, or writes anything into its home folder, fails the run, which
// names what was left.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/scratch.hpp"

namespace {

// gtest's lines for a skip, with the reason's lines between (none: no reason given).
std::string skip_output(const std::string& reason) {
  return "[ RUN      ] A.B\\nx_test.cpp:7: Skipped\\n" + reason + "[  SKIPPED ] A.B (0 ms)\\n";
}

const char kTree[] =
    "add_test(passes \"/bin/sh\" \"-c\" \"exit 0\")\n"
    "add_test(skips \"/bin/sh\" \"-c\" \"printf '%s'\")\n"
    "set_tests_properties(skips PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n"
    "add_test(skips_silently \"/bin/sh\" \"-c\" \"printf '%s'\")\n"
    "set_tests_properties(skips_silently PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n"
    "add_test(leaves \"/bin/sh\" \"-c\" \"mkdir $ENV{TMPDIR}/left_behind && : >$ENV{TMPDIR}/left_behind/f\")\n"
    "add_test(tidies \"/bin/sh\" \"-c\" \"d=$(mktemp -d) && : >$d/f && rm -r $d\")\n"
    "add_test(writes_home \"/bin/sh\" \"-c\" \"mkdir $ENV{HOME}/.cache && : >$ENV{HOME}/.cache/f\")\n"
    "add_test(fails \"/bin/sh\" \"-c\" \"exit 1\")\n";

struct Case {
  const char* tests;  // ctest -R
  int status;
  std::vector<std::string> shown;      // text the output holds once
  std::vector<std::string> not_shown;  // and text it does not
};

class RunTests : public ::testing::TestWithParam<Case> {};

TEST_P(RunTests, ReportsSkipsAndLeftovers) {
  const Case& c = GetParam();
  testsupport::ScratchDir tree;
  ASSERT_TRUE(tree.ok());
  char text[2048];
  std::snprintf(text, sizeof text, kTree, skip_output("no display here\\nnor anywhere\\n").c_str(),
                skip_output("").c_str());
  ASSERT_TRUE(testsupport::write_file(tree.path() / "CTestTestfile.cmake", text));
  const std::string out = (tree.path() / "out").string();
  const std::string cmd = std::string(KIT_SOURCE_DIR) + "/scripts/run-tests.sh '" + tree.path().string() +
                          "' -R '^(" + c.tests + ")$' >'" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  const std::string output = testsupport::read_file(out);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
  for (const std::string& s : c.shown) {
    size_t n = 0;
    for (size_t p = output.find(s); p != std::string::npos; p = output.find(s, p + 1)) ++n;
    EXPECT_EQ(n, 1u) << s << "\n" << output;
  }
  for (const std::string& s : c.not_shown) EXPECT_EQ(output.find(s), std::string::npos) << s << "\n" << output;
}

const std::string kSkipped = "== skipped, with the reason each gave:";
const std::string kLeft = "== the tests left these in their temporary folder";
const std::string kHome = "== the tests wrote these into their home folder";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTests,
    ::testing::Values(Case{"passes|tidies", 0, {"100% tests passed"}, {kSkipped, kLeft}},
                      Case{"passes|skips", 0, {kSkipped + "\n   skips: no display here nor anywhere\n"}, {kLeft}},
                      Case{"skips_silently", 0, {"   skips_silently: (it gave no reason)\n"}, {}},
                      Case{"passes|leaves", 1, {kLeft, "\n   left_behind\n   left_behind/f\n"}, {kSkipped}},
                      Case{"fails|leaves", 8, {kLeft, "   left_behind\n"}, {}},
                      Case{"passes|writes_home", 1, {kHome, "\n   .cache\n   .cache/f\n"}, {kLeft, kSkipped}},
                      Case{"passes|leaves", 1, {}, {kHome}}));

}  // namespace
