// The bundled example study gives the report committed beside it.
#include <filesystem>

#include "crash/child.hpp"
#include "study.hpp"

namespace {

class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(KIT_SOURCE_DIR "/examples");
    expected_ = testsupport::read_file("study.report");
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

// Runs the program in the examples directory; its exit status, standard output and
// standard error.
int run_program(const char* arg, std::string* out, std::string* err) {
  const crash::Outcome o = crash::run(crash::program_in("", TELVAR_EXE, {arg}));
  *out = o.out;
  *err = o.err;
  return o.exited ? o.status : -1;
}

// The program itself: the report on standard output, nothing on standard error.
TEST_F(ExamplesTest, ReportFromTheProgram) {
  std::string out, err;
  EXPECT_EQ(run_program("study", &out, &err), 0);
  EXPECT_EQ(out, expected_);
  EXPECT_EQ(err, "");
}

// Exit statuses reach the shell, with the line that says what failed.
TEST_F(ExamplesTest, FailureStatusFromTheProgram) {
  std::string out, err;
  EXPECT_EQ(run_program("no_such_study", &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "telvar: no_such_study.cfg: the configuration file cannot be opened or read (No such file or "
                 "directory)\n");
}

}  // namespace
