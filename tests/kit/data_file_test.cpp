#include "kit/data_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/version.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kSourceData = fs::canonical(KIT_SOURCE_DIR "/data").string();

// An installed tree in a scratch directory: bin/ and share/<kit>/ with one file.
class KitDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    root_ = fs::canonical(scratch_.path()).string();
    fs::create_directories(root_ + "/bin");
    fs::create_directories(share());
  }
  std::string share() const { return root_ + "/share/" + kit::kName; }
  void put(const std::string& name) const { std::ofstream(share() + "/" + name) << "x\n"; }

  testsupport::ScratchDir scratch_;
  std::string root_;
};

TEST_F(KitDataTest, InstalledFileBesideTheExecutableIsFound) {
  put("symnum.ptn");
  EXPECT_EQ(kit::data_file_near(root_ + "/bin", "symnum.ptn"), root_ + "/bin/../share/" + kit::kName + "/symnum.ptn");
  EXPECT_EQ(kit::data_file_near(root_ + "/bin", "other.ptn"), "");
}

TEST_F(KitDataTest, InstalledTreeNeverFallsBackToTheSource) {
  // The source tree has symnum.ptn; an executable outside the build tree must not see it.
  ASSERT_TRUE(fs::exists(kSourceData + "/symnum.ptn"));
  EXPECT_EQ(kit::data_file_near(root_ + "/bin", "symnum.ptn"), "");
}

TEST_F(KitDataTest, DirectoryIsNotAFile) {
  fs::create_directories(share() + "/symnum.ptn");
  EXPECT_EQ(kit::data_file_near(root_ + "/bin", "symnum.ptn"), "");
}

TEST(KitDataBuildTree, ProgramInTheBuildTreeReadsTheSourceData) {
  const std::string build = fs::canonical(KIT_BINARY_DIR).string();
  for (const std::string& dir : {build + "/bin", build, build + "/tests/dos"})
    EXPECT_EQ(kit::data_file_near(dir, "symnum.ptn"), std::string(KIT_SOURCE_DIR "/data/symnum.ptn")) << dir;
  EXPECT_EQ(kit::data_file_near(build + "/bin", "nothere.ptn"), "");
  // A sibling whose name merely starts like the build directory is outside it.
  EXPECT_EQ(kit::data_file_near(build + "-other/bin", "symnum.ptn"), "");
  // This test program itself runs from the build tree.
  EXPECT_EQ(kit::data_file("symnum.ptn"), std::string(KIT_SOURCE_DIR "/data/symnum.ptn"));
}

}  // namespace
