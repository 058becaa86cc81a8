// bradok on the headless machine (bradok-sim) given garbage: random bytes as its
// pattern file, a directory or a file it may not or cannot read in its place, a
// directory where its results file goes, a directory it may not write, a full disk,
// random arguments and answers. It must end with its status (0 a complete run;
// 1 with the pattern-file message, or with the results file refused on the screen;
// 2 for bradok-sim's own options), never crash or hang, and leave a results file
// of whole lines only, each the line of a complete run at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

const char kName[] = "Tan1.exp";  // the default subject's results file
const char kPatternFile[] = KIT_DATA_DIR "/symnum.ptn";

class SimGarbage : public ::testing::Test {
 protected:
  Child sim(std::vector<std::string> args = {}) const {
    return program_in(dir_.path(), KIT_BRADOK_SIM, args);
  }
  static void expect_status(const Outcome& o, std::initializer_list<int> allowed) {
    ASSERT_TRUE(o.exited) << o.describe();
    bool ok = false;
    for (int s : allowed) ok = ok || o.status == s;
    EXPECT_TRUE(ok) << o.describe();
  }
  // The results file holds whole lines only, each the complete run's line at its place.
  void expect_whole_lines(const std::string& complete) const {
    std::string got = read_file(dir_ / kName);
    ASSERT_LE(got.size(), complete.size());
    EXPECT_EQ(got, complete.substr(0, got.size()));
    if (!got.empty()) {
      EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    }
  }
  void expect_pattern_message(const Outcome& o, const std::string& name) const {
    expect_status(o, {1});
    EXPECT_EQ(o.out, "\nstimu.patern file " + name + " open error.\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / kName));
  }
  TempDir dir_;
};

TEST_F(SimGarbage, RandomBytesAsPatternFile) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    write_file(dir_ / "noise.ptn", random_bytes(seed, 200u << (2 * seed)));
    Outcome o = run(sim({"-pnoise"}));
    expect_status(o, {0});
    std::string file = read_file(dir_ / kName);
    EXPECT_GE(file.size(), 41u + 72 * 10);
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    std::filesystem::remove(dir_ / kName);
    std::filesystem::remove(dir_ / (std::string(kName) + ".1"));
  }
}

TEST_F(SimGarbage, DirectoryAsPatternFile) {
  std::filesystem::create_directory(dir_ / "dir.ptn");
  expect_pattern_message(run(sim({"-pdir"})), "dir.ptn");
}

TEST_F(SimGarbage, PatternFileThatCannotBeRead) {
  std::filesystem::create_symlink("/proc/self/mem", dir_ / "mem.ptn");
  expect_pattern_message(run(sim({"-pmem"})), "mem.ptn");
}

TEST_F(SimGarbage, UnreadablePatternFile) {
  if (!nobody_can_run(KIT_BRADOK_SIM)) GTEST_SKIP() << "nobody cannot run " << KIT_BRADOK_SIM;
  std::filesystem::copy_file(kPatternFile, dir_ / "locked.ptn");
  std::filesystem::permissions(dir_ / "locked.ptn", std::filesystem::perms::none);
  Child c = sim({"-plocked"});
  c.as_nobody = true;
  expect_pattern_message(run(c), "locked.ptn");
}

// The name the results file needs is taken by a directory: it is kept with all it
// holds (under the backup name), and the run goes on.
TEST_F(SimGarbage, DirectoryWhereTheResultsFileGoes) {
  std::filesystem::create_directory(dir_ / kName);
  write_file(dir_ / kName / "inside", "kept\n");
  Outcome o = run(sim());
  expect_status(o, {0, 1});
  std::string backup = std::string(kName) + ".1";
  EXPECT_TRUE(read_file(dir_ / kName / "inside") == "kept\n" || read_file(dir_ / backup / "inside") == "kept\n");
}

TEST_F(SimGarbage, DirectoryThatMayNotBeWritten) {
  if (!nobody_can_run(KIT_BRADOK_SIM)) GTEST_SKIP() << "nobody cannot run " << KIT_BRADOK_SIM;
  std::filesystem::copy_file(kPatternFile, dir_ / "digits.ptn");
  // No one may write there, its owner neither: the child runs as nobody when the test
  // runs as root, and as the owner otherwise.
  namespace fs = std::filesystem;
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Child c = sim({"-pdigits"});
  c.as_nobody = true;
  Outcome o = run(c);
  expect_status(o, {1});
  EXPECT_EQ(o.out.find("stimu.patern"), std::string::npos) << o.describe();
  EXPECT_FALSE(std::filesystem::exists(dir_ / kName));
}

// A full disk at every stage: before the header, inside it, between trial lines and
// inside one. An older file of the same name is kept whole under its backup name.
TEST_F(SimGarbage, FullDiskLeavesWholeLinesAndEndsWithStatus1) {
  Outcome whole = run(sim());
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.describe();
  const std::string complete = read_file(dir_ / kName);
  std::filesystem::remove(dir_ / kName);
  const std::string older = "an older run\r\n";
  for (int64_t limit : {0, 20, 41, 95, 400}) {
    SCOPED_TRACE(limit);
    write_file(dir_ / kName, older);
    Child c = sim();
    c.file_limit = limit;
    Outcome o = run(c);
    expect_status(o, {1});
    expect_whole_lines(complete);
    EXPECT_EQ(read_file(dir_ / (std::string(kName) + ".1")), older);
    std::filesystem::remove(dir_ / kName);
    std::filesystem::remove(dir_ / (std::string(kName) + ".1"));
  }
}

// Options bradok would refuse with its usage make no run at all: status 2, one line
// on standard error naming the option, nothing on standard output, no file.
TEST_F(SimGarbage, OptionsBradokRefusesAreStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"-eq"}, {"-e"}, {"extra"}, {"--name", "Abe", "-ex"}, {"--subjects", "2", "-eq"}, {"--subjects", "2", "word"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    const Outcome o = run(sim(args));
    expect_status(o, {2});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("bradok-sim: bradok would refuse " + args.back(), 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
}

// A single run's --out is where its file goes; the summary line names it there.
TEST_F(SimGarbage, ASingleRunWritesIntoOut) {
  const Outcome o = run(sim({"--name", "Abe", "--out", "results"}));
  expect_status(o, {0});
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "results" / "Abe1.exp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Abe1.exp"));
  EXPECT_EQ(o.out.rfind("bradok-sim: results/Abe1.exp: ", 0), 0u) << o.out;
}

TEST_F(SimGarbage, RandomArguments) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<std::string> args = random_arguments(seed, 48);
    if (seed % 2 == 0) args.insert(args.begin(), "--name");  // random answers too
    expect_status(run(sim(args)), {0, 1, 2});
  }
}

}  // namespace
}  // namespace crash
