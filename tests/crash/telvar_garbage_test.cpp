// telvar given garbage: random bytes as its configuration and results files,
// directories in place of files, files it may not or cannot read, a full disk under
// its standard output. It must end with one of its statuses (0 report printed, 1 no
// configuration, 2 no directory line, 3 a results file cannot be opened, 4 the report
// could not be written; each failure with one line on standard error), and never
// crash or hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "crash/child.hpp"

namespace crash {
namespace {

const char kReportEnd[] = "*** CORRECT RESPONSE (%) ***";
const char kHeader[] = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n";

// Status 0 says nothing on standard error; 1 to 3 say one line, from telvar.
void expect_failure_line(const Outcome& o) {
  if (o.status == 0) {
    EXPECT_EQ(o.err, "");
    return;
  }
  EXPECT_EQ(o.err.rfind("telvar: ", 0), 0u) << o.describe();
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.describe();
}

class TelvarGarbage : public ::testing::Test {
 protected:
  Outcome telvar(std::vector<std::string> args = {}, bool as_nobody = false) {
    Child c = program_in(dir_.path(), KIT_TELVAR, args);
    c.as_nobody = as_nobody;
    return run(c);
  }
  // Whatever it was given: a status of its own, and one line on standard error
  // naming what failed when it is not 0.
  static void expect_sound(const Outcome& o) {
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_GE(o.status, 0);
    EXPECT_LE(o.status, 3) << o.describe();
    expect_failure_line(o);
    if (o.status == 0) {
      EXPECT_NE(o.out.find(kReportEnd), std::string::npos) << o.describe();
    }
    if (o.status == 1 || o.status == 2) {
      EXPECT_EQ(o.out, "");
    }
  }
  TempDir dir_;
};

TEST_F(TelvarGarbage, RandomConfigurationFiles) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    write_file(dir_ / "telvar.cfg", random_bytes(seed, 16u << (seed % 9)));
    expect_sound(telvar());
  }
}

// A random first line followed by names that exist: a report or status 3, never worse.
TEST_F(TelvarGarbage, RandomResultsFilesAreReadToTheEnd) {
  write_file(dir_ / "telvar.cfg", ".\r\nr0\r\nr1\r\nr2\r\n");
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    write_file(dir_ / "r0.exp", random_bytes(seed, 40u << (seed % 10)));
    write_file(dir_ / "r1.exp", kHeader + random_bytes(seed + 100, 9000));
    write_file(dir_ / "r2.exp", std::string(kHeader) + "3710512R\r\n");
    Outcome o = telvar();
    expect_sound(o);
    EXPECT_EQ(o.status, 0);
  }
}

TEST_F(TelvarGarbage, RandomArguments) {
  write_file(dir_ / "telvar.cfg", ".\n");
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::vector<std::string> args = random_arguments(seed, 64);
    expect_sound(telvar(args));
  }
}

struct DirectoryCase {
  const char* what;
  const char* arg;        // the command line's argument, or nullptr
  const char* config;     // telvar.cfg's text
  const char* directory;  // made a directory
  int status;
  const char* out;        // what is printed before the end
};

void PrintTo(const DirectoryCase& k, std::ostream* os) { *os << k.what; }

class TelvarDirectories : public TelvarGarbage, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(TelvarDirectories, EndWithTheirStatus) {
  const DirectoryCase& k = GetParam();
  write_file(dir_ / "telvar.cfg", k.config);
  std::filesystem::create_directory(dir_ / k.directory);
  write_file(dir_ / "r0.exp", std::string(kHeader) + "3710512R\r\n");
  Outcome o = k.arg != nullptr ? telvar({k.arg}) : telvar();
  expect_sound(o);
  EXPECT_EQ(o.status, k.status) << o.describe();
  EXPECT_EQ(o.out, k.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelvarDirectories,
    ::testing::Values(
        DirectoryCase{"configuration", "study", ".\nr0\n", "study.cfg", 1, ""},
        DirectoryCase{"results file", nullptr, ".\nr0\nsub\nr0\n", "sub.exp", 3,
                      " .\\\n \x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n"},
        // The directory line names a file: nothing can be opened under it.
        DirectoryCase{"file as directory", nullptr, "r0.exp\nr0\n", "unused", 3, " r0.exp\\\n"}),
    [](const ::testing::TestParamInfo<DirectoryCase>& p) {
      std::string n = p.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Permission bits only hold for an unprivileged user: as root the child drops to nobody.
TEST_F(TelvarGarbage, UnreadableConfigurationEndsWithStatus1) {
  if (!nobody_can_run(KIT_TELVAR)) GTEST_SKIP() << "nobody cannot run " << KIT_TELVAR;
  write_file(dir_ / "telvar.cfg", ".\n");
  std::filesystem::permissions(dir_ / "telvar.cfg", std::filesystem::perms::none);
  Outcome o = telvar({}, true);
  expect_sound(o);
  EXPECT_EQ(o.status, 1);
}

TEST_F(TelvarGarbage, UnreadableResultsFileEndsWithStatus3) {
  if (!nobody_can_run(KIT_TELVAR)) GTEST_SKIP() << "nobody cannot run " << KIT_TELVAR;
  write_file(dir_ / "telvar.cfg", ".\nr0\n");
  write_file(dir_ / "r0.exp", std::string(kHeader) + "3710512R\r\n");
  std::filesystem::permissions(dir_ / "r0.exp", std::filesystem::perms::none);
  Outcome o = telvar({}, true);
  expect_sound(o);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, " .\\\n");
}

// /proc/self/mem opens like any file, and reading it from its start fails: a file
// that cannot be read, also for root.
TEST_F(TelvarGarbage, ResultsFileThatCannotBeReadEndsWithStatus3) {
  write_file(dir_ / "telvar.cfg", ".\nr0\n");
  std::filesystem::create_symlink("/proc/self/mem", dir_ / "r0.exp");
  Outcome o = telvar();
  expect_sound(o);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, " .\\\n");
}

// A report goes to a disk that fills up: telvar ends with status 4 and says so, and
// what reached the file is the report's beginning.
TEST_F(TelvarGarbage, FullDiskUnderStandardOutput) {
  write_file(dir_ / "telvar.cfg", ".\nr0\n");
  write_file(dir_ / "r0.exp", std::string(kHeader) + "3710512R\r\n");
  Outcome whole = telvar();
  ASSERT_EQ(whole.status, 0);
  Child c;
  c.argv = {KIT_TELVAR};
  c.cwd = dir_.path();
  c.stdout_path = (dir_ / "report.txt").string();
  c.file_limit = 300;
  Outcome o = run(c);
  ASSERT_TRUE(o.exited) << o.describe();
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.err, "telvar: the report could not be written to standard output: File too large\n");
  std::string got = read_file(dir_ / "report.txt");
  EXPECT_LE(got.size(), 300u);
  EXPECT_EQ(got, whole.out.substr(0, got.size()));
}

// Standard output that takes nothing: `> /dev/full` (every write fails) and `>&-`
// (closed; the first file telvar opens may then take its number). A report not
// written is status 4 with one line on standard error; 1 to 3 come first, with
// their own line.
struct UnwritableCase {
  const char* what;
  bool closed;         // >&-; otherwise > /dev/full
  const char* config;  // telvar.cfg, or nullptr for none
  int status;
  const char* reason;  // strerror's text in the line on standard error
};

void PrintTo(const UnwritableCase& k, std::ostream* os) { *os << k.what; }

class TelvarUnwritable : public TelvarGarbage, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(TelvarUnwritable, EndWithTheirStatus) {
  const UnwritableCase& k = GetParam();
  if (k.config != nullptr) write_file(dir_ / "telvar.cfg", k.config);
  write_file(dir_ / "r0.exp", std::string(kHeader) + "3710512R\r\n");
  Child c;
  c.argv = {KIT_TELVAR};
  c.cwd = dir_.path();
  if (k.closed) {
    c.close_stdout = true;
  } else {
    c.stdout_path = "/dev/full";
  }
  Outcome o = run(c);
  ASSERT_TRUE(o.exited) << o.describe();
  EXPECT_EQ(o.status, k.status) << o.describe();
  if (k.status == 4) {
    EXPECT_EQ(o.err, std::string("telvar: the report could not be written to standard output: ") +
                         k.reason + "\n");
  } else {
    expect_failure_line(o);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelvarUnwritable,
    ::testing::Values(
        UnwritableCase{"full report", false, ".\nr0\nr0\n", 4, "No space left on device"},
        UnwritableCase{"full no files", false, ".\n", 4, "No space left on device"},
        UnwritableCase{"full missing file", false, ".\nr0\nr9\n", 3, ""},
        UnwritableCase{"full no directory", false, "\n", 2, ""},
        UnwritableCase{"full no configuration", false, nullptr, 1, ""},
        UnwritableCase{"closed report", true, ".\nr0\n", 4, "Bad file descriptor"},
        UnwritableCase{"closed missing file", true, ".\nr0\nr9\n", 3, ""},
        UnwritableCase{"closed no configuration", true, nullptr, 1, ""}),
    [](const ::testing::TestParamInfo<UnwritableCase>& p) {
      std::string n = p.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

}  // namespace
}  // namespace crash
