// The bundled example study gives the report committed beside it.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "study.hpp"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(KIT_SOURCE_DIR "/examples");
    expected_ = slurp("study.report");
    ASSERT_FALSE(expected_.empty());
  }
  void TearDown() override { std::filesystem::current_path(home_); }

  std::filesystem::path home_;
  std::string expected_;
};

TEST_F(ExamplesTest, ReportInProcess) {
  std::string out;
  EXPECT_EQ(StudyTest::run({"study.cfg"}, &out), 0);
  EXPECT_EQ(out, expected_);
}

// The program itself: the report on standard output, nothing on standard error.
TEST_F(ExamplesTest, ReportFromTheProgram) {
  std::string dir = ::testing::TempDir();
  std::string cmd = std::string("'") + TELVAR_EXE + "' study >'" + dir + "telvar.out' 2>'" + dir +
                    "telvar.err'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(dir + "telvar.out"), expected_);
  EXPECT_EQ(slurp(dir + "telvar.err"), "");
}

// Exit statuses reach the shell, still with nothing on standard error.
TEST_F(ExamplesTest, FailureStatusFromTheProgram) {
  std::string dir = ::testing::TempDir();
  std::string cmd = std::string("'") + TELVAR_EXE + "' no_such_study >'" + dir + "telvar.out' 2>'" +
                    dir + "telvar.err'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(slurp(dir + "telvar.out"), "");
  EXPECT_EQ(slurp(dir + "telvar.err"), "");
}

}  // namespace
