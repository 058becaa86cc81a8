// `expdata effects` as a program: the study read from results files on disk, the
// summary, --tsv, --figures without gnuplot, and its failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

#include "expdata/effects_fixtures.hpp"
#include "support/scratch.hpp"

namespace {

using testsupport::read_file;

// A results file as bradok writes it, from a fixture run (task larger or smaller).
std::string results_text(const expdata::Run& run, const char* name) {
  std::string s = run.task == facts::Task::kSmaller ? "\x8f\xac" : "\x91\xe5";
  s += std::string(",Tue Mar 08 14:05:09 1988,") + name + ",21,1\r\n";
  for (const expdata::Trial& t : run.trials) {
    char line[32];
    snprintf(line, sizeof line, "%d%d%d%04d%c\r\n", t.left, t.right, t.flag, t.rt_ms, t.hand);
    s += line;
  }
  return s;
}

class EffectsCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    expdata::Run lin = effects_fixtures::linear();
    std::erase_if(lin.trials, [](const expdata::Trial& t) { return t.left == 0; });  // not a trial line
    testsupport::write_file(dir_.path() / "data" / "LIN1.EXP", results_text(lin, "Linear"));
    testsupport::write_file(dir_.path() / "data" / "HAN1.EXP", results_text(effects_fixtures::hands(), "Hands"));
    testsupport::write_file(dir_.path() / "study.cfg", "data\r\nLIN1\r\nHAN1\r\n");
  }
  // Runs expdata with `args` in the scratch folder, with a PATH that has no gnuplot.
  int run(const std::string& args) {
    std::string cmd = "cd '" + dir_.path().string() + "' && PATH=/nonexistent '" EXPDATA_EXE "' " + args +
                      " >out.txt 2>err.txt";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return read_file(dir_.path() / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_.path() / name); }
  testsupport::ScratchDir dir_;
};

TEST_F(EffectsCommand, SummaryTablesAndFigureData) {
  ASSERT_EQ(run("effects study.cfg --unit run --tsv effects.tsv --summary summary.tsv --by-distance dist.tsv "
                "--figures fig"),
            0)
      << file("err.txt");
  // As worked in effects_test.cpp: the distance slope of LIN1 (smaller) is 52, one run.
  const std::string out = file("out.txt");
  EXPECT_NE(out.find("\ndistance_slope   ms/unit       1     1     52.00        NA       NA       NA    NA"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "Effects by run: 2 subjects, 2 runs (1 smaller, 1 larger)");
  std::string tsv = file("effects.tsv");
  EXPECT_EQ(tsv.rfind("subject\tfile\ttask\truns\teffect\testimate\tn\tunit\ttrials\twindow_ms\ttrim\n", 0), 0u);
  const std::string sel = "\trun\tall\t100-3000\tnone\n";
  EXPECT_NE(tsv.find("Linear\tdata/LIN1.EXP\tsmaller\t1\tsize_smaller\t10\t7" + sel), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("Hands\tdata/HAN1.EXP\tlarger\t1\tsnarc_slope\t11.66666667\t7" + sel), std::string::npos);
  EXPECT_NE(tsv.find("Linear\tdata/LIN1.EXP\tsmaller\t1\tsnarc_slope\tNA\t4" + sel), std::string::npos);
  EXPECT_NE(file("summary.tsv").find("\nhand\tlarger\tms\t1\t1\t-15\t"), std::string::npos) << file("summary.tsv");
  EXPECT_NE(file("dist.tsv").find("\nsmaller\trt_ms\t1\t1\t1\t440\t"), std::string::npos) << file("dist.tsv");
  // Without gnuplot: data and scripts, no pictures, one line saying so.
  EXPECT_TRUE(exists("fig/snarc.tsv") && exists("fig/snarc.gp"));
  EXPECT_FALSE(exists("fig/snarc.png"));
  std::string err = file("err.txt");
  EXPECT_NE(err.find("pictures not made"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// With a trim the files are read twice; the selection is in the header lines and in
// every row's last columns, and a line that is not a trial line is reported once.
TEST_F(EffectsCommand, TheSelectionChosenIsRecordedEverywhere) {
  testsupport::write_file(dir_.path() / "data" / "LIN1.EXP", file("data/LIN1.EXP") + "xx\r\n");
  ASSERT_EQ(run("effects study.cfg --trials first --window 200-2000 --trim mad:3 --summary s.tsv --figures fig"), 0)
      << file("err.txt");
  EXPECT_NE(file("out.txt").find("\nSelection: trials first, window 200-2000 ms, trim mad 3\n"), std::string::npos)
      << file("out.txt");
  const std::string summary = file("s.tsv");
  EXPECT_NE(summary.find("\tsubject\tfirst\t200-2000\tmad:3\n"), std::string::npos) << summary;
  EXPECT_NE(file("fig/snarc.gp").find("unit subject; trials first, window 200-2000 ms, trim mad 3"), std::string::npos);
  const std::string err = file("err.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // the line, and no gnuplot
  EXPECT_NE(err.find("LIN1.EXP:12: not a trial line"), std::string::npos) << err;
}

TEST_F(EffectsCommand, BadOptionsAreUsageErrorsAndWriteNothing) {
  for (const char* args : {"--unit person", "--trials second", "--window 50-900", "--trim iqr", "--summary=",
                           "--by-distance="}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(std::string("effects study.cfg --tsv effects.tsv ") + args), 2);
    EXPECT_FALSE(exists("effects.tsv"));
    EXPECT_NE(file("err.txt").find("expdata: "), std::string::npos);
  }
}

TEST_F(EffectsCommand, AMissingFileStopsBeforeAnythingIsWritten) {
  testsupport::write_file(dir_.path() / "study.cfg", "data\r\nLIN1\r\nNONE\r\n");
  EXPECT_EQ(run("effects study.cfg --tsv effects.tsv"), 3);
  EXPECT_FALSE(exists("effects.tsv"));
  EXPECT_NE(file("err.txt").find("NONE"), std::string::npos) << file("err.txt");
}

TEST_F(EffectsCommand, ATableThatCannotBeWrittenIsStatus4) {
  EXPECT_EQ(run("effects study.cfg --tsv no/such/effects.tsv"), 4);
  EXPECT_NE(file("err.txt").find("no/such/effects.tsv"), std::string::npos) << file("err.txt");
  EXPECT_EQ(run("effects study.cfg --tsv="), 2);
}

}  // namespace
