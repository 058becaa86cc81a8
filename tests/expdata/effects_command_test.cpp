// `expdata effects` as a program: the study read from results files on disk, the
// summary, --tsv, --figures without gnuplot, and its failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expdata/effects_fixtures.hpp"
#include "expdata/table.hpp"
#include "support/scratch.hpp"

namespace {

using testsupport::read_file;

// A results file as bradok writes it, from a fixture run (task larger or smaller).
std::string results_text(const expdata::Run& run, const char* name, const char* age = "21") {
  std::string s = run.task == facts::Task::kSmaller ? "\x8f\xac" : "\x91\xe5";
  s += std::string(",Tue Mar 08 14:05:09 1988,") + name + "," + age + ",1\r\n";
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
  EXPECT_NE(out.find("\ndistance_slope       ms/unit       1     1     52.00        NA       NA       NA    NA"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "Effects by run: 2 subjects, 2 runs (1 smaller, 1 larger)");
  std::string tsv = file("effects.tsv");
  EXPECT_EQ(tsv.rfind("subject\tfile\ttask\truns\teffect\testimate\tn\tunit\ttrials\twindow_ms\ttrim\texclusions\tn_excluded\n", 0), 0u);
  const std::string sel = "\trun\tall\t100-3000\tnone\tnone\t0\n";
  EXPECT_NE(tsv.find("Linear\tdata/LIN1.EXP\tsmaller\t1\tsize_smaller\t10\t7" + sel), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("Hands\tdata/HAN1.EXP\tlarger\t1\tsnarc_slope\t11.66666667\t7" + sel), std::string::npos);
  EXPECT_NE(tsv.find("Linear\tdata/LIN1.EXP\tsmaller\t1\tsnarc_slope\t\t4" + sel), std::string::npos);
  EXPECT_NE(file("summary.tsv").find("\nhand\tlarger\tms\t1\t1\t-15\t"), std::string::npos) << file("summary.tsv");
  EXPECT_NE(file("dist.tsv").find("\nsmaller\trt_ms\t1\t1\t1\t440\t"), std::string::npos) << file("dist.tsv");
  // Without gnuplot: data and scripts, no pictures, one line saying so.
  EXPECT_TRUE(exists("fig/snarc.tsv") && exists("fig/snarc.gp"));
  EXPECT_FALSE(exists("fig/snarc.png"));
  std::string err = file("err.txt");
  EXPECT_NE(err.find("pictures not made"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The records of a TSV read as RFC 4180 says (a field in quotes may hold tabs, line
// ends and doubled quotes); blank lines, which separate series, are skipped.
std::vector<std::vector<std::string>> read_tsv(const std::string& text) { return expdata::parse_table(text); }


// A subject and file whose names hold a quote and a tab: every TSV the program writes
// reads back with each row as wide as its header and the names whole.
// Two people of one name: a subject is the name by default, with a warning that names
// the runs' ages; --subjects name-age-sex makes them two subjects.
TEST_F(EffectsCommand, RunsOfOneNameThatDifferInAgeAreWarnedOfAndCanBeToldApart) {
  expdata::Run lin = effects_fixtures::linear();
  std::erase_if(lin.trials, [](const expdata::Trial& t) { return t.left == 0; });
  testsupport::write_file(dir_.path() / "data" / "TAN1.EXP", results_text(lin, "Tanaka", "21"));
  testsupport::write_file(dir_.path() / "data" / "TAN2.EXP", results_text(effects_fixtures::hands(), "Tanaka", "35"));
  testsupport::write_file(dir_.path() / "tanaka.cfg", "data\r\nTAN1\r\nTAN2\r\n");
  ASSERT_EQ(run("effects tanaka.cfg"), 0) << file("err.txt");
  EXPECT_NE(file("err.txt").find("expdata: warning: subject \"Tanaka\": its runs differ in age or sex (age 21, sex 1 "
                                 "in data/TAN1.EXP; age 35, sex 1 in data/TAN2.EXP)"),
            std::string::npos)
      << file("err.txt");
  EXPECT_EQ(file("out.txt").substr(0, file("out.txt").find('\n')), "Effects by subject: 1 subject, 2 runs (1 smaller, 1 larger)");
  ASSERT_EQ(run("effects --subjects name-age-sex tanaka.cfg --tsv units.tsv"), 0) << file("err.txt");
  EXPECT_EQ(file("err.txt"), "");
  const std::string out = file("out.txt");
  EXPECT_EQ(out.substr(0, out.find('\n')), "Effects by subject: 2 subjects, 2 runs (1 smaller, 1 larger)");
  EXPECT_NE(out.find("Selection: trials all, window 100-3000 ms, trim none, subjects by name, age and sex\n"),
            std::string::npos);
  EXPECT_NE(file("units.tsv").find("\nTanaka (age 35, sex 1)\t\tlarger\t"), std::string::npos) << file("units.tsv");
  EXPECT_EQ(run("effects --subjects age tanaka.cfg"), 2);
}

TEST_F(EffectsCommand, EveryTableQuotesNamesThatHoldQuotes) {
  testsupport::write_file(dir_.path() / "data" / "\"Quo\"te1.exp",
                          results_text(effects_fixtures::hands(), "\"Quo\"te"));
  testsupport::write_file(dir_.path() / "data" / "Tab\tby1.exp", results_text(effects_fixtures::linear(), "Tab\tby"));
  const std::string files = "'data/\"Quo\"te1.exp' 'data/Tab\tby1.exp'";
  ASSERT_EQ(run("effects " + files + " --unit run --tsv effects.tsv --summary summary.tsv --figures fig"), 0)
      << file("err.txt");
  ASSERT_EQ(run("trials " + files + " -o trials.tsv"), 0) << file("err.txt");
  std::vector<std::string> tables = {"effects.tsv", "trials.tsv", "summary.tsv"};
  for (const char* name : {"rt_by_distance", "error_by_distance", "snarc"}) tables.push_back(std::string("fig/") + name + ".tsv");
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    std::vector<std::vector<std::string>> rows = read_tsv(file(table));
    ASSERT_GT(rows.size(), 2u);
    int quo = 0, tab = 0;
    for (const std::vector<std::string>& row : rows) {
      EXPECT_EQ(row.size(), rows[0].size()) << row[0];
      for (const std::string& f : row) {
        quo += f == "data/\"Quo\"te1.exp";
        tab += f == "data/Tab\tby1.exp";
      }
      if (table == "effects.tsv" && row[0] != "subject") {  // subject, then file
        EXPECT_EQ(row[0], row[1][5] == '"' ? "\"Quo\"te" : "Tab\tby");
      }
    }
    if (table != "summary.tsv") {  // the summary names no unit
      EXPECT_GT(quo, 0);
      EXPECT_GT(tab, 0);
    }
  }
}

// Two configuration files pool; a listed file that is no results file is named on
// standard error, left out of the runs, and counted in the summary.
TEST_F(EffectsCommand, TwoConfigurationFilesPoolAndAFileThatIsNoResultsFileIsLeftOut) {
  testsupport::write_file(dir_.path() / "study.cfg", "data\r\nLIN1\r\n");
  testsupport::write_file(dir_.path() / "more.cfg", "data\r\nHAN1\r\nEMPTY1\r\n");
  testsupport::write_file(dir_.path() / "data" / "EMPTY1.EXP", "");
  ASSERT_EQ(run("effects study.cfg more.cfg --tsv effects.tsv"), 0) << file("err.txt");
  EXPECT_EQ(file("err.txt"), "expdata: data/EMPTY1.EXP: not a results file (empty), left out\n");
  std::string out = file("out.txt");
  EXPECT_EQ(out.rfind("Effects by subject: 2 subjects, 2 runs (1 smaller, 1 larger)\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nLeft out: 1 file that is not a results file"), std::string::npos) << out;
  std::string tsv = file("effects.tsv");
  EXPECT_NE(tsv.find("\nLinear\t"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\nHands\t"), std::string::npos) << tsv;
  EXPECT_EQ(tsv.find("EMPTY1"), std::string::npos);
  ASSERT_EQ(run("trials study.cfg more.cfg"), 0);
  EXPECT_NE(file("out.txt").find("\ndata/HAN1.EXP\t"), std::string::npos);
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
