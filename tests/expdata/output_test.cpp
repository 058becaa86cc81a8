// Output files written whole or not at all.
#include "expdata/output.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "support/scratch.hpp"

namespace {

TEST(Output, ReplacesTheFileWhole) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(expdata::write_output(path, "old\n", &error)) << error;
  ASSERT_TRUE(expdata::write_output(path, "new\n", &error)) << error;
  EXPECT_EQ(testsupport::read_file(path), "new\n");
  // The default-constructed iterator is the end of the listing. A count of 1 means out.tsv is
  // alone, since a temporary left beside it would make 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Output, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(expdata::write_output(path, "old\n", &error));
  {
    // The 5000 bytes are five times the limit, so the write cannot complete. The inner braces end
    // the limit object's life before the checks below.
    testsupport::FileSizeLimit full(1000);
    EXPECT_FALSE(expdata::write_output(path, std::string(5000, 'x'), &error));
  }
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(testsupport::read_file(path), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A missing parent folder is a failure too; it is not created on the way.
  EXPECT_FALSE(expdata::write_output((dir.path() / "no" / "such.tsv").string(), "x", &error));
}

namespace fs = std::filesystem;

// Counts only the folder's direct entries, without "." and "..". The cast makes the signed
// distance comparable with unsigned counts.
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// A link, relative or absolute, to a file in another folder, present or not yet: the
// file it names is replaced there and the link stays a link.
TEST(Output, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced) {
  struct Case {
    const char* about;
    bool absolute;
    bool target_exists;
  };
  static const Case cases[] = {{"relative, to an existing file", false, true},
                               {"absolute, to an existing file", true, true},
                               {"relative, to a new name", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    fs::create_directories(dir.path() / "here");
    fs::create_directories(dir.path() / "shared");
    fs::path target = dir.path() / "shared" / "out.tsv";
    if (c.target_exists) {
      ASSERT_TRUE(testsupport::write_file(target, "old\n"));
    }
    fs::path link = dir.path() / "here" / "link.tsv";
    // A relative link is resolved from the folder holding it, so ../shared/out.tsv leads from
    // here/ to shared/. Resolving it from the working directory would miss the target. In the
    // third case the link dangles until the write creates the file.
    fs::create_symlink(c.absolute ? target : fs::path("../shared/out.tsv"), link);
    std::string error;
    ASSERT_TRUE(expdata::write_output(link.string(), "new\n", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::read_file(target), "new\n");
    // One entry in each folder: the link here and its target in shared. A temporary left in either
    // would raise that count to 2.
    EXPECT_EQ(entries(dir.path() / "here"), 1u);
    EXPECT_EQ(entries(dir.path() / "shared"), 1u);
  }
}

TEST(Output, AFifoIsWrittenInPlace) {
  testsupport::ScratchDir dir;
  fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO normally blocks until its other end is opened too, so the reader needs its own
  // thread; reading and writing in turn on one thread would hang.
  std::thread reader([&] { received = testsupport::read_file(fifo); });
  std::string error;
  bool written = expdata::write_output(fifo.string(), "through the pipe\n", &error);
  // The join comes before any check: it makes received complete to read, and a thread still
  // joinable when destroyed would end the program.
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received, "through the pipe\n");
  // Replacing the name with a finished temporary file would leave a regular file here instead of
  // the FIFO.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_TRUE(expdata::writes_in_place(fifo.string()));
  EXPECT_FALSE(expdata::writes_in_place((dir.path() / "new.tsv").string()));
}

// A full device is a failure that names it, and it stays the device it was.
TEST(Output, AFullDeviceIsAnErrorAndStaysADevice) {
  std::string error;
  // On Linux /dev/full can be opened, but writing to it fails with the no-space error, so this
  // reaches the write itself.
  EXPECT_FALSE(expdata::write_output("/dev/full", "x\n", &error));
  EXPECT_NE(error.find("/dev/full: cannot write: No space left on device"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Output, ALoopOfLinksIsAnError) {
  testsupport::ScratchDir dir;
  // Each target is relative to the links' folder, so a leads to b and b back to a, and following
  // them never reaches a file.
  fs::create_symlink("b", dir.path() / "a");
  fs::create_symlink("a", dir.path() / "b");
  std::string error;
  EXPECT_FALSE(expdata::write_output((dir.path() / "a").string(), "x", &error));
  EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
  EXPECT_EQ(entries(dir.path()), 2u);
}

}  // namespace
