// Output files written whole or not at all.
#include "expdata/output.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch.hpp"

namespace {

TEST(Output, ReplacesTheFileWhole) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(expdata::write_output(path, "old\n", &error)) << error;
  ASSERT_TRUE(expdata::write_output(path, "new\n", &error)) << error;
  EXPECT_EQ(testsupport::read_file(path), "new\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Output, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(expdata::write_output(path, "old\n", &error));
  {
    testsupport::FileSizeLimit full(1000);
    EXPECT_FALSE(expdata::write_output(path, std::string(5000, 'x'), &error));
  }
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(testsupport::read_file(path), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_FALSE(expdata::write_output((dir.path() / "no" / "such.tsv").string(), "x", &error));
}

}  // namespace
