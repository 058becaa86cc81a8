// telvar's run: configuration and file names, what is echoed, exit statuses.
#include "telvar/telvar.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "study.hpp"
#include "telvar/accumulate.hpp"

namespace {

// The report for zero trials. Tests put it after their expected echo lines, so a run without trial
// lines is checked to its last byte.
const std::string kEmpty = expected_report().text();

class TelvarTest : public StudyTest {};

// An empty argument list leaves only the program name in argv, so the default configuration name
// is used.
TEST_F(TelvarTest, WithoutAnArgumentTelvarCfgIsRead) {
  put("telvar.cfg", "data\r\n");
  std::string out;
  EXPECT_EQ(run({}, &out), 0);
  // The echo drops the CR, puts a blank in front and adds the closing backslash. No results names
  // follow the directory, so the empty report comes next.
  EXPECT_EQ(out, " data\\\n" + kEmpty);
}

struct ConfigNameCase {
  const char* argument;
  const char* directory;  // echoed: tells which file was opened
};

TEST_F(TelvarTest, TheConfigurationNameGetsCfgUnlessItHasAnExtension) {
  put("STUDY.cfg", "d_cfg\n");
  put("STUDY.DAT", "d_dat\n");
  put("STUDY.X.cfg", "d_x\n");
  put("AB.cfg", "d_ab\n");
  put("sub/IN.cfg", "d_sub\n");
  static const ConfigNameCase cases[] = {
      {"STUDY", "d_cfg"}, {"STUDY.CFG", "d_cfg"}, {"STUDY.DAT", "d_dat"},
      {"STUDY.X", "d_x"}, {"AB", "d_ab"},         {"sub\\in", "d_sub"},
  };
  for (const ConfigNameCase& c : cases) {
    std::string out;
    // Arguments after the first must change nothing.
    EXPECT_EQ(run({c.argument, "ignored", "too"}, &out), 0) << c.argument;
    EXPECT_EQ(out, " " + std::string(c.directory) + "\\\n" + kEmpty) << c.argument;
  }
}

TEST_F(TelvarTest, NoConfigurationFileIsStatusOneAndPrintsNothing) {
  // Starting from "x" proves that the run replaced the text with nothing, not that it was empty
  // already.
  std::string out = "x";
  EXPECT_EQ(run({}, &out), 1);
  EXPECT_EQ(out, "");
  put("STUDY.DAT.cfg", "data\n");  // STUDY.DAT is used unchanged
  EXPECT_EQ(run({"STUDY.DAT"}, &out), 1);
  EXPECT_EQ(out, "");
  // The name exists here, but as a folder, and must end like a missing configuration.
  std::filesystem::create_directory("dir.cfg");
  EXPECT_EQ(run({"dir"}, &out), 1);
  EXPECT_EQ(out, "");
}

TEST_F(TelvarTest, NoDirectoryLineIsStatusTwoAndPrintsNothing) {
  // Only the first line can name the directory: the last case has a name on its second line and
  // still gives status 2. The second case begins with byte 0x1A, which ends the text before
  // "data"; an octal escape takes at most three digits, so the d is not part of it.
  static const char* const configs[] = {"", "\032data\n", "\n", "  \t \r\n", " \ndata\n"};
  for (const char* config : configs) {
    put("study.cfg", config);
    std::string out = "x";
    EXPECT_EQ(run({"study"}, &out), 2) << config;
    EXPECT_EQ(out, "") << config;
  }
}

// S3 is the missing one. Names are taken in order and the run stops there, so the headers of S4
// and S5 are not echoed although both files exist. No report follows, even though S1 has a trial.
TEST_F(TelvarTest, AMissingResultsFileIsStatusThreeAfterTheHeadersBeforeIt) {
  put("study.cfg", "data\nS1\nS2\nS3\nS4\nS5\n");
  put("data/S1.exp", "H1\r\n3710400R\r\n");
  put("data/S2.exp", "H2\r\n");
  put("data/S4.exp", "H4\r\n");
  put("data/S5.exp", "H5\r\n");
  std::string out;
  EXPECT_EQ(run({"study"}, &out), 3);
  EXPECT_EQ(out, " data\\\n H1\n H2\n");
}

// /proc/self/mem opens like any file, and reading it from its start fails (nothing
// is mapped there): a file that cannot be read, also for root.
const char kUnreadable[] = "/proc/self/mem";

TEST_F(TelvarTest, AResultsFileThatCannotBeReadIsStatusThree) {
  // Probe first: on a system without this file the link below would dangle, and the test would
  // show a missing file, not an unreadable one.
  if (FILE* f = fopen(kUnreadable, "rb")) {
    fclose(f);
  } else {
    GTEST_SKIP() << "no " << kUnreadable;
  }
  put("study.cfg", "data\nS1\nS2\n");
  put("data/S1.exp", "H1\r\n3710400R\r\n");
  // The link gives the listed name a target that opens but fails on its first read. S1's header is
  // out by then and stays in the output.
  std::filesystem::create_symlink(kUnreadable, "data/S2.exp");
  std::string out;
  EXPECT_EQ(run({"study"}, &out), 3);
  EXPECT_EQ(out, " data\\\n H1\n");
}

TEST_F(TelvarTest, AConfigurationThatCannotBeReadIsStatusOne) {
  if (FILE* f = fopen(kUnreadable, "rb")) {
    fclose(f);
  } else {
    GTEST_SKIP() << "no " << kUnreadable;
  }
  // The same unreadable target, now as the configuration. It fails before a directory is known, so
  // nothing is echoed.
  std::filesystem::create_symlink(kUnreadable, "study.cfg");
  std::string out = "x";
  EXPECT_EQ(run({"study"}, &out), 1);
  EXPECT_EQ(out, "");
}

// Statuses 1 to 3 keep their output and say on standard error, in one line, what
// failed. $CWD stands for the folder telvar runs in.
struct FailureLineCase {
  const char* config;  // study.cfg's bytes; nullptr: no such file
  int status;
  const char* out;
  const char* err;
};

TEST_F(TelvarTest, StatusesOneToThreeNameWhatFailedOnStandardError) {
  put("data/S1.exp", "H1\r\n");
  std::filesystem::create_directory("data/S2.exp");  // opens, cannot be read
  // The cases also fix when the current folder is added to the message: for data and A:\data, but
  // not for /nowhere/data, which starts at the root. The echo and the message both show the
  // directory with its backslash added.
  static const FailureLineCase cases[] = {
      {nullptr, 1, "", "telvar: study.cfg: the configuration file cannot be opened or read (No such file or directory)\n"},
      {"\n\n", 2, "", "telvar: study.cfg: the configuration file's first line names no results directory\n"},
      {"data\nS1\nA1\n", 3, " data\\\n H1\n",
       "telvar: study.cfg: the results directory data\\ has no file A1.exp (a folder taken from where telvar runs: "
       "$CWD)\n"},
      {"A:\\data\nA1\n", 3, " A:\\data\\\n",
       "telvar: study.cfg: the results directory A:\\data\\ has no file A1.exp (a folder taken from where telvar "
       "runs: $CWD)\n"},
      {"/nowhere/data\nA1\n", 3, " /nowhere/data\\\n",
       "telvar: study.cfg: the results directory /nowhere/data\\ has no file A1.exp\n"},
      {"data\nS1\nS2\n", 3, " data\\\n H1\n",
       "telvar: study.cfg: the results file data\\S2.exp cannot be opened (Is a directory)\n"},
  };
  // The scratch folder's path is known only at run time, so the table holds a placeholder that is
  // filled in for each case.
  const std::string cwd = std::filesystem::current_path().string();
  for (const FailureLineCase& c : cases) {
    // The previous case's file must go, or a case without a configuration would read it.
    std::filesystem::remove("study.cfg");
    if (c.config != nullptr) put("study.cfg", c.config);
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"study"}, &out), c.status) << c.err;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.out) << c.err;
    std::string expected = c.err;
    // One replacement is enough, since no message in the table holds the placeholder twice; 4 is
    // its length.
    if (size_t at = expected.find("$CWD"); at != std::string::npos) expected.replace(at, 4, cwd);
    EXPECT_EQ(err, expected);
  }
}

TEST_F(TelvarTest, ResultsNamesGetExpUnlessTheyHaveAnExtension) {
  put("study.cfg",
      "data\r\n"
      "SUBJ01\r\n"
      "SUBJ01.EXP\r\n"
      "  SUBJ01.TXT\r\n"
      "SUBJ01 and other words\r\n"
      "\r\n"  // a line without a word is skipped
      "Yam2\r\n");
  put("data/SUBJ01.exp", "first\r\n");
  put("data/SUBJ01.TXT", "text\r\n");
  put("data/YAM2.EXP", "upper case on the disk\r\n");
  std::string out;
  EXPECT_EQ(run({"study"}, &out), 0);
  EXPECT_EQ(out, " data\\\n first\n first\n text\n first\n upper case on the disk\n" + kEmpty);
}

TEST_F(TelvarTest, ADirectoryWithOrWithoutItsBackslashEchoesTheSame) {
  // On the host the drive is simply a folder called "A:" inside the study.
  put("A:/DATA/S1.exp", "H1\r\n");
  static const char* const configs[] = {"A:\\DATA\nS1\n", "A:\\DATA\\\nS1\n",
                                        "  a:\\data\\  comment\nS1\n"};
  std::string outs[3];
  for (int i = 0; i < 3; ++i) {
    put("study.cfg", configs[i]);
    EXPECT_EQ(run({"study"}, &outs[i]), 0) << configs[i];
  }
  EXPECT_EQ(outs[0], " A:\\DATA\\\n H1\n" + kEmpty);
  EXPECT_EQ(outs[1], outs[0]);
  // The lookup ignores case but the echo keeps the letters as typed. The word after the directory
  // is dropped.
  EXPECT_EQ(outs[2], " a:\\data\\\n H1\n" + kEmpty);
}

TEST_F(TelvarTest, HeaderLinesAreEchoedAsRead) {
  put("study.cfg", "data\nE\nJ\nNOEND\nZ\n");
  put("data/E.exp", "");                                  // no header: a blank line
  put("data/J.exp", "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n");  // Shift-JIS
  put("data/NOEND.exp", "\x8f\xac,Wed Mar 09 10:00:00 1988,,,");  // no line end
  put("data/Z.exp", "\x1a");                              // ends at once
  std::string out;
  EXPECT_EQ(run({"study"}, &out), 0);
  // NOEND's header has no line end and none is supplied, so the blank that starts Z's echo follows
  // it on the same output line.
  EXPECT_EQ(out,
            " data\\\n"
            " \n"
            " \x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n"
            " \x8f\xac,Wed Mar 09 10:00:00 1988,,,"
            " \n" +
                kEmpty);
}

TEST_F(TelvarTest, AHeaderLongerThanTheLineBufferLeavesItsRestToTheTrials) {
  // 78 bytes and the line end fit; the rest of a longer header is read as lines
  // after it, and here the rest looks like a trial line.
  std::string head(79, 'h');
  put("study.cfg", "data\nA\nB\n");
  put("data/A.exp", std::string(78, 'h') + "\r\n3710400R\r\n");
  put("data/B.exp", head + "3710400R\r\n");
  std::string out;
  EXPECT_EQ(run({"study"}, &out), 0);
  // A's line end was read with its header and is echoed. B's 79 characters fill the buffer before
  // any line end, so the report starts right behind them; the two extra bytes compared below are
  // the report's first two.
  std::string echo = " data\\\n " + std::string(78, 'h') + "\n " + head;
  EXPECT_EQ(out.substr(0, echo.size() + 2), echo + "\x1b\x0f");
  // Both trials begin with 37 and land in cell [3][7]: one is A's ordinary line, the other the
  // rest of B's header.
  EXPECT_EQ(accum.n_all[3][7], 2);
}

TEST_F(TelvarTest, AFileListedTwiceCountsTwice) {
  std::string trials = "H\r\n3710400R\r\n3710600L\r\n9200045L\r\n5110700R\r\n";
  put("data/A.exp", trials);
  put("once.cfg", "data\nA\n");
  put("twice.cfg", "data\nA\nA\n");
  std::string out;
  ASSERT_EQ(run({"once"}, &out), 0);
  // The totals are global and the next run overwrites them, so the single pass has to be copied
  // first.
  accumulators once = accum;
  ASSERT_EQ(run({"twice"}, &out), 0);
  // 13 characters are the directory line (7) and two header lines of 3 each.
  EXPECT_EQ(out.substr(0, 13), " data\\\n H\n H\n");
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      EXPECT_EQ(accum.n_all[i][j], 2 * once.n_all[i][j]);
      EXPECT_EQ(accum.n_correct[i][j], 2 * once.n_correct[i][j]);
      EXPECT_EQ(accum.n_error[i][j], 2 * once.n_error[i][j]);
      EXPECT_EQ(accum.rt_sum[i][j], 2 * once.rt_sum[i][j]);
      EXPECT_EQ(accum.rt_sumsq[i][j], 2 * once.rt_sumsq[i][j]);
    }
  }
  for (int h = 0; h < 2; ++h) {
    EXPECT_EQ(accum.hand_all[h], 2 * once.hand_all[h]);
    EXPECT_EQ(accum.hand_correct[h], 2 * once.hand_correct[h]);
    EXPECT_EQ(accum.hand_rt_sum[h], 2 * once.hand_rt_sum[h]);
    EXPECT_EQ(accum.hand_rt_sumsq[h], 2 * once.hand_rt_sumsq[h]);
  }
  // Cell [0][0] holds the grand total, here the file's four trials.
  EXPECT_EQ(once.n_all[0][0], 4);
  // Twice 3 correct and 1 error. The line is taken from the second run, the last to fill out.
  EXPECT_NE(out.find("    CORRECT=    6,  ERROR=    2\n"), std::string::npos);
}

// Standard output on a full device: the report that cannot be written ends with
// status 4 and one line on standard error; a run that ends with 1 to 3 keeps its
// status and prints nothing there.
struct OutputCase {
  const char* what;
  const char* config;  // nullptr: none
  int status;
};

// The stream is a device that opens normally but refuses the data with "No space left on device".
// In the case with B missing, the echoed lines are lost too, yet the status stays 3: an earlier
// failure outranks the output's.
TEST_F(TelvarTest, AReportThatCannotBeWrittenIsStatusFour) {
  put("data/A.exp", "H\r\n3710400R\r\n");
  static const OutputCase cases[] = {
      {"report", "data\nA\n", 4},
      {"report of no files", "data\n", 4},
      {"results file missing", "data\nA\nB\n", 3},
      {"no directory line", "\n", 2},
      {"no configuration", nullptr, 1},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("study.cfg");
    if (c.config != nullptr) put("study.cfg", c.config);
    FILE* full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    testing::internal::CaptureStderr();
    // Output may sit in the stream's buffer until it is closed, so the run's own status is not
    // final. run_into leaves the stream open, and telvar_close takes it with that status and
    // returns the one to check.
    int status = telvar_close(full, static_cast<int16_t>(run_into({"study"}, full)));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (c.status == 4) {
      EXPECT_EQ(err,
                "telvar: the report could not be written to standard output: No space left on "
                "device\n");
    } else {
      // rfind from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(err.rfind("telvar: study.cfg: ", 0), 0u) << err;  // its own line only
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
}

// The counterpart of the full device: /dev/null takes every byte, so closing must neither change
// status 0 nor print a message.
TEST_F(TelvarTest, AReportWrittenWholeIsStatusZero) {
  put("study.cfg", "data\n");
  FILE* null = fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(telvar_close(null, static_cast<int16_t>(run_into({"study"}, null))), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Both runs share one process and the same global totals. If those were not cleared, the second
// report would count two trials where the first counted one.
TEST_F(TelvarTest, EachRunStartsFromZero) {
  put("data/A.exp", "H\r\n3710400R\r\n");
  put("study.cfg", "data\nA\n");
  std::string first, second;
  ASSERT_EQ(run({"study"}, &first), 0);
  ASSERT_EQ(run({"study"}, &second), 0);
  EXPECT_EQ(first, second);
}

}  // namespace
