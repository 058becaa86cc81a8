// bradok on the headless machine (bradok-sim) given garbage: random bytes as its
// pattern file, a directory or a file it may not or cannot read in its place, a
// directory where its results file goes, a directory it may not write, a full disk,
// random arguments and answers. It must end with its status (0 a complete run;
// 1 with the pattern-file message, or with the results file refused on the screen;
// 2 for bradok-sim's own options), never crash or hang, and leave a results file
// of whole lines only, each the line of a complete run at its place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
// inside one. An older file of the same name is kept whole under its backup name; the
// run's file keeps its whole lines and bradok-sim says how many, or goes when it has
// none.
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
    // A file that nothing reached goes; one with lines says how many it kept.
    const std::string kept = read_file(dir_ / kName);
    EXPECT_EQ(std::filesystem::exists(dir_ / kName), !kept.empty());
    const long lines = std::count(kept.begin(), kept.end(), '\n');
    const std::string said = kept.empty() ? "bradok-sim: Tan1.exp: bradok could not write the results file (nothing "
                                            "reached it): removed\n"
                                          : "bradok-sim: Tan1.exp: bradok could not write the results file to its "
                                            "end: " + std::to_string(lines) + " whole lines kept, the header and " +
                                                std::to_string(lines - 1) + " trials\n";
    EXPECT_TRUE(o.err.ends_with(said)) << o.err;  // after bradok's own line
    std::filesystem::remove(dir_ / kName);
    std::filesystem::remove(dir_ / (std::string(kName) + ".1"));
  }
}

// Options bradok would refuse with its usage make no run at all: status 2, one line
// on standard error naming the option and the line that points to the help, nothing on
// standard output, no file.
TEST_F(SimGarbage, OptionsBradokRefusesAreStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"-eq"}, {"-e"}, {"extra"}, {"--name", "Abe", "-ex"}, {"--subjects", "2", "-eq"}, {"--subjects", "2", "word"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    const Outcome o = run(sim(args));
    expect_status(o, {2});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("bradok-sim: bradok would refuse " + args.back(), 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
    EXPECT_TRUE(o.err.ends_with("\nTry 'bradok-sim --help' for more information.\n")) << o.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
}

// A task option with a design that gives the tasks itself, or more subjects a group
// than names allow, is refused before anything is made: status 2, the line and where
// the options are listed.
TEST_F(SimGarbage, ADesignsRefusalsAreStatus2AndMakeNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--subjects", "4", "--design", "between", "-es", "--out", "s"},
       "bradok-sim: -es chooses one task: --design between gives each group its own\n"},
      {{"--subjects", "4", "--design", "within", "-el", "--out", "s"},
       "bradok-sim: -el chooses one task: --design within gives each subject both\n"},
      {{"--subjects", "9000", "--design", "between", "--out", "s"},
       "bradok-sim: --subjects: at most 8787 in each group with --design between (every subject's name begins "
       "with letters of its own)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.says);
    const Outcome o = run(sim(k.args));
    expect_status(o, {2});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string(k.says) + "Try 'bradok-sim --help' for more information.\n");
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

// A study whose manifest cannot be written (a file size limit that its results files fit
// and its manifest does not) begins nothing: status 2, one line that claims no manifest,
// and no results file.
TEST_F(SimGarbage, AStudyThatCannotWriteItsManifestWritesNothing) {
  const Outcome whole = run(sim({"--subjects", "30", "--out", "whole"}));
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.describe();
  uintmax_t largest = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "whole"))
    if (e.path().extension() == ".exp") largest = std::max(largest, e.file_size());
  ASSERT_LT(largest + 64, std::filesystem::file_size(dir_ / "whole" / "simulation.json"));
  Child c = sim({"--subjects", "30", "--out", "full"});
  c.file_limit = static_cast<int64_t>(largest) + 1;
  const Outcome o = run(c);
  expect_status(o, {2});
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_NE(o.err.find("cannot write full/simulation.json"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("listed in"), std::string::npos) << o.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "full"));
}

// A second study into a folder in use says so in one line, status 2, and writes nothing.
TEST_F(SimGarbage, AStudyIntoAFolderInUseIsRefused) {
  std::filesystem::create_directory(dir_ / "busy");
  const int held = open((dir_ / "busy").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Outcome o = run(sim({"--subjects", "3", "--out", "busy"}));
  close(held);
  expect_status(o, {2});
  EXPECT_EQ(o.err, "bradok-sim: busy is in use by another study of bradok-sim: wait for it, or choose another --out\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "busy"));
}

// --force says in one line which results files, no study's, it moved aside.
TEST_F(SimGarbage, ForceSaysWhichFilesItMovedAside) {
  write_file(dir_ / "study" / "Goc1.exp", "recorded\r\n");  // the first subject of seed 1 is Goc...
  const Outcome o = run(sim({"--subjects", "2", "--out", "study", "--force"}));
  expect_status(o, {0});
  EXPECT_EQ(o.err,
            "bradok-sim: --force: moved aside 1 results file that no study's manifest lists, and that stay no "
            "study's: Goc1.exp as Goc1.exp.1\n");
  EXPECT_EQ(read_file(dir_ / "study" / "Goc1.exp.1"), "recorded\r\n");
}

// --snapshots onto a file or a device: status 2, one line, and no run.
TEST_F(SimGarbage, SnapshotsOntoAFileOrADeviceAreRefused) {
  write_file(dir_ / "taken", "mine\n");
  for (const char* where : {"taken", "/dev/null", "taken/under"}) {
    SCOPED_TRACE(where);
    const Outcome o = run(sim({"--snapshots", where}));
    expect_status(o, {2});
    EXPECT_EQ(o.err.rfind(std::string("bradok-sim: --snapshots ") + where + ": not a directory", 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / kName));
  }
  EXPECT_EQ(read_file(dir_ / "taken"), "mine\n");
}

// Pictures on a full disk (the results file fits, a picture does not): status 3, one
// line naming the picture, and no cut or empty picture left.
TEST_F(SimGarbage, SnapshotsOnAFullDiskFailAndLeaveNoCutPicture) {
  Child c = sim({"--snapshots", "pics"});
  c.file_limit = 1500;
  const Outcome o = run(c);
  expect_status(o, {3});
  EXPECT_NE(o.err.find("bradok-sim: the snapshot pics/instructions.png could not be written: "), std::string::npos)
      << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / kName));
  const std::string end_of_png = std::string("IEND\xae\x42\x60\x82", 8);
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "pics")) {
    const std::string bytes = read_file(e.path());
    EXPECT_GT(bytes.size(), 0u) << e.path();
    if (e.path().extension() == ".png") {
      EXPECT_TRUE(bytes.ends_with(end_of_png)) << e.path() << " is cut";
    }
    EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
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
