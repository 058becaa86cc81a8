// Inputs that are not regular files: a results file listed that is a FIFO (no writer
// will come) or a device that never ends, a configuration file that is a folder.
// telvar and expdata name the file and end with their status for a file that cannot
// be opened, at once: they neither wait for a writer nor read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/child.hpp"

namespace crash {
namespace {

struct SpecialCase {
  const char* kind;
  const char* line;  // the end of the one line on standard error
};

struct Command {
  const char* program;
  std::vector<std::string> args;
};

std::vector<Command> readers() {
  std::vector<Command> v = {{KIT_TELVAR, {"study"}}};
#ifdef KIT_EXPDATA
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"trials", "study"}, {"trials", "-o", "out.tsv", "study"}, {"effects", "study"}, {"bids", "ds", "study"},
           {"methods", "study"}}) {
    v.push_back({KIT_EXPDATA, args});
  }
#endif
  return v;
}

// Makes data/B2.exp the given kind of file; false when this system cannot.
bool make_special(const TempDir& dir, const std::string& kind) {
  const std::string path = (dir / "data/B2.exp").string();
  if (kind == "fifo") return mkfifo(path.c_str(), 0644) == 0;
  if (kind == "device") return symlink("/dev/zero", path.c_str()) == 0;
  return false;
}

TEST(SpecialFiles, AListedResultsFileThatIsNoRegularFileIsStatusThreeAtOnce) {
  for (const char* kind : {"fifo", "device"}) {
    for (const Command& c : readers()) {
      TempDir dir;
      write_file(dir / "data/A1.exp", "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n3710512R\r\n");
      write_file(dir / "study.cfg", "data\nA1\nB2\n");
      ASSERT_TRUE(make_special(dir, kind)) << kind;
      Child child = program_in(dir.path(), c.program, c.args);
      child.alarm_seconds = 20;
      const Outcome o = run(child);
      const std::string what = std::string(kind) + ": " + c.program + " " + c.args[0];
      EXPECT_TRUE(o.exited) << what << ": " << o.describe();
      EXPECT_EQ(o.status, 3) << what << ": " << o.describe();
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": " << o.err;
      EXPECT_NE(o.err.find("B2.exp"), std::string::npos) << what << ": " << o.err;
      EXPECT_NE(o.err.find("Not a regular file"), std::string::npos) << what << ": " << o.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.tsv")) << what;
      EXPECT_FALSE(std::filesystem::exists(dir / "ds")) << what;
    }
  }
}

// A folder given as the configuration file: status 1 and why, as telvar says it.
TEST(SpecialFiles, AFolderAsTheConfigurationFileSaysWhy) {
  for (const Command& c : readers()) {
    TempDir dir;
    std::filesystem::create_directory(dir / "study.cfg");
    Child child = program_in(dir.path(), c.program, c.args);
    const Outcome o = run(child);
    const std::string what = std::string(c.program) + " " + c.args[0];
    EXPECT_EQ(o.status, 1) << what << ": " << o.describe();
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": " << o.err;
    EXPECT_NE(o.err.find("study.cfg"), std::string::npos) << what << ": " << o.err;
    EXPECT_NE(o.err.find("Is a directory"), std::string::npos) << what << ": " << o.err;
  }
}

}  // namespace
}  // namespace crash
