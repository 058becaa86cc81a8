// make_patterns given garbage: random bytes or a directory as its font, a directory
// as its output, a font it may not read, a disk that fills up. It must end with
// status 1 and a message on standard error naming the trouble, never crash or hang,
// and never leave a broken pattern file where a good one stood.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  expect_refused(make_patterns({"out.ptn"}), "out.ptn: cannot write");
  expect_entries({"out.ptn"});
}

TEST_F(MakePatternsGarbage, UnreadableFont) {
  if (!nobody_can_run(KIT_MAKE_PATTERNS)) GTEST_SKIP() << "nobody cannot run " << KIT_MAKE_PATTERNS;
  std::filesystem::copy_file(KIT_DEFAULT_FONT, dir_ / "font.ttf");
  std::filesystem::permissions(dir_ / "font.ttf", std::filesystem::perms::none);
  expect_refused(make_patterns({"--font", "font.ttf", "out.ptn"}, -1, true), "cannot open the font font.ttf");
}

// The font named as the pattern file or the preview, by any name: status 2 before
// anything is written, the font as it was.
TEST_F(MakePatternsGarbage, TheFontAsAnOutputIsRefusedAndKept) {
  std::filesystem::copy_file(KIT_DEFAULT_FONT, dir_ / "font.ttf");
  std::filesystem::create_symlink("font.ttf", dir_ / "link.ttf");
  const std::string font = read_file(dir_ / "font.ttf");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--font", "font.ttf", "./font.ttf"}, {"--font", "font.ttf", "--png", "link.ttf", "out.ptn"}}) {
    const Outcome o = make_patterns(args);
    SCOPED_TRACE(args.back());
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 2) << o.describe();
    EXPECT_NE(o.err.find("is the font font.ttf; nothing written"), std::string::npos) << o.err;
    EXPECT_EQ(read_file(dir_ / "font.ttf"), font);
    expect_entries({"font.ttf", "link.ttf"});
  }
}

// The disk fills up while the file is written: the pattern file that was there
// before stays as it was, and no partial file is left beside it.
TEST_F(MakePatternsGarbage, FullDiskKeepsTheOldFile) {
  const std::string old = "not a pattern file, but the user's own\r\n";
  write_file(dir_ / "symnum.ptn", old);
  expect_refused(make_patterns({}, 4096), "symnum.ptn: cannot write");
  EXPECT_EQ(read_file(dir_ / "symnum.ptn"), old);
  expect_entries({"symnum.ptn"});
}

TEST_F(MakePatternsGarbage, FullDiskWithoutAnOldFileLeavesNothing) {
  expect_refused(make_patterns({"out.ptn"}, 4096), "out.ptn: cannot write");
  expect_entries({});
}

TEST_F(MakePatternsGarbage, PreviewThatCannotBeWritten) {
  expect_refused(make_patterns({"--png", "/dev/full", "out.ptn"}), "/dev/full: cannot write: No space left on device");
}

// What the output names stays what it is: a link is followed and stays a link, a
// device or an open descriptor is written in place, a private file stays private.
TEST_F(MakePatternsGarbage, AnOutputStaysWhatItIs) {
  namespace fs = std::filesystem;
  struct Case {
    const char* about;
    const char* link_to;  // the output is a link to this; nullptr: a 0600 file
    bool on_stdout;       // the pattern text reaches standard output
  };
  static const Case cases[] = {
      {"a link to a device", "/dev/null", false},
      {"a link to the standard output", "/proc/self/fd/1", true},
      {"a link to a file in another folder", "kept/real.ptn", false},
      {"a private file", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    TempDir dir;
    fs::create_directory(dir / "kept");
    for (const char* name : {"out.ptn", "kept/real.ptn"}) write_file(dir / name, "old\r\n");
    if (c.link_to != nullptr) {
      fs::remove(dir / "out.ptn");
      fs::create_symlink(c.link_to, dir / "out.ptn");
    } else {
      ASSERT_EQ(chmod((dir / "out.ptn").c_str(), 0600), 0);
    }
    for (const char* option : {"", "--png"}) {
      SCOPED_TRACE(option);
      std::vector<std::string> args = {"out.ptn"};
      if (*option != '\0') args = {"--png", "out.ptn", "preview.ptn"};
      const Outcome o = run(program_in(dir.path(), KIT_MAKE_PATTERNS, args));
      ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
      EXPECT_EQ(fs::is_symlink(dir / "out.ptn"), c.link_to != nullptr);
      EXPECT_EQ(!o.out.empty(), c.on_stdout);
      struct stat st;
      ASSERT_EQ(lstat((dir / "out.ptn").c_str(), &st), 0);
      if (c.link_to == nullptr) {
        EXPECT_EQ(st.st_mode & 07777, 0600u);
      }
    }
    const bool through_link = c.link_to != nullptr && std::string(c.link_to) == "kept/real.ptn";
    EXPECT_EQ(read_file(dir / "kept/real.ptn") != "old\r\n", through_link);
  }
}

}  // namespace
}  // namespace crash
