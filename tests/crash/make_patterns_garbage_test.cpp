// make_patterns given garbage: random bytes or a directory as its font, a directory
// as its output, a font it may not read, a disk that fills up. It must end with
// status 1 and a message on standard error naming the trouble, never crash or hang,
// and never leave a broken pattern file where a good one stood.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "crash/child.hpp"

namespace crash {
namespace {

class MakePatternsGarbage : public ::testing::Test {
 protected:
  Outcome make_patterns(std::vector<std::string> args, int64_t file_limit = -1, bool as_nobody = false) {
    Child c = program_in(dir_.path(), KIT_MAKE_PATTERNS, args);
    c.file_limit = file_limit;
    c.as_nobody = as_nobody;
    return run(c);
  }
  static void expect_refused(const Outcome& o, const std::string& message) {
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 1) << o.describe();
    EXPECT_NE(o.err.find("make_patterns: " + message), std::string::npos) << o.describe();
  }
  // Nothing but the files the test made.
  void expect_entries(std::initializer_list<const char*> names) {
    std::set<std::string> want(names.begin(), names.end()), got;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) got.insert(e.path().filename());
    EXPECT_EQ(got, want);
  }
  TempDir dir_;
};

TEST_F(MakePatternsGarbage, RandomBytesAsFont) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    write_file(dir_ / "font.ttf", random_bytes(seed, 100u << seed));
    expect_refused(make_patterns({"--font", "font.ttf", "out.ptn"}), "cannot open the font font.ttf");
    expect_entries({"font.ttf"});
  }
}

TEST_F(MakePatternsGarbage, DirectoryAsFont) {
  std::filesystem::create_directory(dir_ / "fonts");
  expect_refused(make_patterns({"--font", "fonts", "out.ptn"}), "cannot open the font fonts");
}

TEST_F(MakePatternsGarbage, DirectoryAsOutput) {
  std::filesystem::create_directory(dir_ / "out.ptn");
  expect_refused(make_patterns({"out.ptn"}), "cannot write out.ptn");
  expect_entries({"out.ptn"});
}

TEST_F(MakePatternsGarbage, UnreadableFont) {
  if (!nobody_can_run(KIT_MAKE_PATTERNS)) GTEST_SKIP() << "nobody cannot run " << KIT_MAKE_PATTERNS;
  std::filesystem::copy_file(KIT_DEFAULT_FONT, dir_ / "font.ttf");
  std::filesystem::permissions(dir_ / "font.ttf", std::filesystem::perms::none);
  expect_refused(make_patterns({"--font", "font.ttf", "out.ptn"}, -1, true), "cannot open the font font.ttf");
}

// The disk fills up while the file is written: the pattern file that was there
// before stays as it was, and no partial file is left beside it.
TEST_F(MakePatternsGarbage, FullDiskKeepsTheOldFile) {
  const std::string old = "not a pattern file, but the user's own\r\n";
  write_file(dir_ / "symnum.ptn", old);
  expect_refused(make_patterns({}, 4096), "cannot write symnum.ptn");
  EXPECT_EQ(read_file(dir_ / "symnum.ptn"), old);
  expect_entries({"symnum.ptn"});
}

TEST_F(MakePatternsGarbage, FullDiskWithoutAnOldFileLeavesNothing) {
  expect_refused(make_patterns({"out.ptn"}, 4096), "cannot write out.ptn");
  expect_entries({});
}

TEST_F(MakePatternsGarbage, PreviewThatCannotBeWritten) {
  expect_refused(make_patterns({"--png", "/dev/full", "out.ptn"}), "cannot write /dev/full");
}

}  // namespace
}  // namespace crash
