// The reader on small study directories: telvar's list rules, DOS text, Shift-JIS
// names, lines that are not trial lines, missing and unreadable files.
#include "expdata/study.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "support/scratch_test.hpp"

namespace {

using expdata::Inputs;

using expdata::Study;

class StudyTest : public testsupport::ScratchDirTest {
 protected:
  // Reads every listed file; the status of open() or of the reading.
  int read_all(const Inputs& in, std::vector<expdata::Run>* runs, std::string* error) {
    Study study(warnings_);
    int status = study.open(in, error);
    if (status != 0) return status;
    expdata::Run run;
    while (study.next(&run)) runs->push_back(run);
    *error = study.error();
    return study.status();
  }
  std::ostringstream warnings_;
};

const char kLarger[] = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n";

TEST_F(StudyTest, DosTextAndTheHeaderDecoded) {
  // CR LF line ends, a last line without one, and Ctrl-Z ending the file.
  write_file("data/YAM2.EXP", std::string(kLarger) + "3710512R\r\n9200045L\r\n2810452 \x1a" "4510600L\r\n");
  write_file("telvar.cfg", "data\r\nYam2  Yamada, larger\r\n\x1a" "Other\r\n");
  std::vector<expdata::Run> runs;
  std::string error;
  ASSERT_EQ(read_all({}, &runs, &error), 0) << error;
  ASSERT_EQ(runs.size(), 1u);
  const expdata::Run& r = runs[0];
  EXPECT_EQ(r.file, "data/YAM2.EXP");
  EXPECT_EQ(r.subject, "Yamada");
  EXPECT_EQ(r.task, facts::Task::kLarger);
  EXPECT_EQ(r.date, "1988-03-08T14:05:09");
  EXPECT_EQ(r.age, "21");
  EXPECT_EQ(r.sex, "1");
  EXPECT_EQ(r.run, 2);
  ASSERT_EQ(r.trials.size(), 3u);
  const expdata::Trial& a = r.trials[0];
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.left, 3);
  EXPECT_EQ(a.right, 7);
  EXPECT_EQ(a.flag, 1);
  EXPECT_EQ(a.rt_ms, 512);
  EXPECT_EQ(a.hand, 'R');
  EXPECT_EQ(r.trials[1].rt_ms, 45);
  EXPECT_EQ(r.trials[1].hand, 'L');
  EXPECT_EQ(r.trials[2].line, 3);
  EXPECT_EQ(r.trials[2].hand, ' ');
  EXPECT_EQ(warnings_.str(), "");
}

TEST_F(StudyTest, ShiftJisNameAndSmallerTask) {
  // 鈴木 (97 E9 96 D8), task 小.
  write_file("r/\x97\xe9" "1.exp", "\x8f\xac,Fri Mar 11 16:12:03 1988,\x97\xe9\x96\xd8,19,0\r\n1210600L\r\n");
  std::vector<expdata::Run> runs;
  std::string error;
  ASSERT_EQ(read_all({{}, {"r/\x97\xe9" "1.exp"}}, &runs, &error), 0) << error;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].subject, "鈴木");
  EXPECT_EQ(runs[0].task, facts::Task::kSmaller);
  EXPECT_EQ(runs[0].run, 1);
}

TEST_F(StudyTest, LinesThatAreNotTrialLinesAreReportedWithFileAndLine) {
  write_file("a.exp", std::string(kLarger) +
                          "3710512R\r\n"
                          "\r\n"                // 3: blank
                          "xy10512R\r\n"        // 4: no digits first
                          "371051\r\n"          // 5: short
                          "4610600L\r\n"        // 6
                          "5610600Lextra\r\n"); // 7: the remainder of an over-long line
  std::vector<expdata::Run> runs;
  std::string error;
  ASSERT_EQ(read_all({{}, {"a.exp"}}, &runs, &error), 0);
  ASSERT_EQ(runs.size(), 1u);
  std::vector<int> lines;
  for (const expdata::Trial& t : runs[0].trials) lines.push_back(t.line);
  // The trial line numbers count from the line after the header.
  EXPECT_EQ(lines, (std::vector<int>{1, 5, 6}));
  EXPECT_EQ(runs[0].trials[2].rt_ms, 600);
  EXPECT_EQ(warnings_.str(),
            "expdata: a.exp:3: not a trial line, left out: \"\"\n"
            "expdata: a.exp:4: not a trial line, left out: \"xy10512R\"\n"
            "expdata: a.exp:5: not a trial line, left out: \"371051\"\n"
            "expdata: a.exp:7: longer than a trial line, read as \"5610600Lex\" and the rest left out\n");
}

// A file that is not a results file is named and left out; the files around it are
// read, and a header with an unknown task or an unreadable date is still a header.
TEST_F(StudyTest, FilesThatAreNotResultsFilesAreLeftOut) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;  // nullptr: a results file
  };
  const Case cases[] = {
      {"empty.exp", "", "not a results file (empty), left out"},
      {"garbage.exp", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\r\n\x01\x02", 16),
       "not a results file (no header line), left out"},
      {"words.exp", "Dear diary,\r\n3710512R\r\n", "not a results file (no header line), left out"},
      {"trial.exp", "3710512R\r\n9200045L\r\n",
       "not a results file (its first line is a trial line, not a header: no header line), left out"},
      {"unknown.exp", "X,Tue Mar 08 14:05:09 1988,Ono,20,2\r\n3710512R\r\n", nullptr},
      {"nodate.exp", "\x91\xe5,yesterday,Ono,20,2\r\n3710512R\r\n", nullptr},
  };
  Inputs in;
  for (const Case& c : cases) {
    write_file(c.name, c.bytes);
    in.files.push_back(c.name);
  }
  write_file("good.exp", std::string(kLarger) + "3710512R\r\n");
  in.files.push_back("good.exp");
  Study study(warnings_);
  std::string error;
  ASSERT_EQ(study.open(in, &error), 0) << error;
  std::vector<std::string> read;
  expdata::Run run;
  while (study.next(&run)) read.push_back(run.file);
  EXPECT_EQ(study.status(), 0);
  EXPECT_EQ(read, (std::vector<std::string>{"unknown.exp", "nodate.exp", "good.exp"}));
  EXPECT_EQ(study.left_out(), 4);
  std::string expected;
  for (const Case& c : cases) {
    if (c.warning != nullptr) expected += std::string("expdata: ") + c.name + ": " + c.warning + "\n";
  }
  EXPECT_EQ(warnings_.str(), expected);
}

// Line ends in CR alone (an old Mac editor's), which DOS text reading runs together:
// a results file of them is named with what was found and left out, one with a few
// is read as telvar reads it and said once; a configuration file with any is refused.
TEST_F(StudyTest, LinesEndingInCrAloneAreToldNotReadAsOne) {
  const std::string header = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1";
  struct Case {
    const char* name;
    std::string bytes;
    size_t trials;        // read; -1: left out
    const char* warning;  // after "expdata: NAME: "; nullptr: none
  };
  const Case cases[] = {
      {"mac.exp", header + "\r3710512R\r9200045L\r2810452R\r", size_t(-1),
       "not a results file (its 4 line ends are all CR alone, an old Mac editor's, not CR LF or LF), left out"},
      {"macend.exp", header + "\r3710512R\r9200045L", size_t(-1),
       "not a results file (its 2 line ends are all CR alone, an old Mac editor's, not CR LF or LF), left out"},
      {"mixed.exp", header + "\r\n3710512R\r9200045L\r\n2810452R\r\n", 2,
       "1 of its 4 line ends are CR alone, an old Mac editor's; the others are CR LF or LF: the lines they end "
       "were read run together, as telvar reads them"},
      {"crcrlf.exp", header + "\r\r\n3710512R\r\r\n", 1, nullptr},
      {"lf.exp", header + "\n3710512R\n", 1, nullptr},
  };
  for (const Case& c : cases) {
    warnings_.str("");
    write_file(c.name, c.bytes);
    write_file("good.exp", std::string(kLarger) + "3710512R\r\n");
    Inputs in;
    in.files = {c.name, "good.exp"};
    std::vector<expdata::Run> runs;
    std::string error;
    EXPECT_EQ(read_all(in, &runs, &error), 0) << c.name << ": " << error;
    ASSERT_EQ(runs.size(), c.trials == size_t(-1) ? 1u : 2u) << c.name;
    if (c.trials != size_t(-1)) {
      EXPECT_EQ(runs[0].trials.size(), c.trials) << c.name;
    }
    EXPECT_EQ(runs.back().file, "good.exp");
    const std::string expected = c.warning == nullptr ? "" : std::string("expdata: ") + c.name + ": " + c.warning + "\n";
    const std::string got = warnings_.str();
    EXPECT_EQ(got.substr(got.size() >= expected.size() ? got.size() - expected.size() : 0), expected) << c.name;
    if (c.trials == size_t(-1)) {
      EXPECT_EQ(got, expected) << "one line: " << c.name;
    }
  }
  // The configuration file.
  static const struct {
    const char* bytes;
    const char* error;  // nullptr: read
  } configs[] = {
      {"d\rA1\rA1\r", "telvar.cfg: its 3 line ends are all CR alone, an old Mac editor's, not CR LF or LF: telvar "
                      "would read the lines they end as one; make them LF or CR LF"},
      {"d\r\nA1\rA1\r\n", "telvar.cfg: 1 of its 3 line ends are CR alone, an old Mac editor's; the others are CR LF "
                          "or LF: telvar would read the lines they end as one; make them LF or CR LF"},
      {"d\r\nA1\r\r\nA1", nullptr},
  };
  write_file("d/A1.exp", std::string(kLarger) + "3710512R\r\n");
  for (const auto& c : configs) {
    write_file("telvar.cfg", c.bytes);
    std::vector<expdata::Run> runs;
    std::string error;
    EXPECT_EQ(read_all({}, &runs, &error), c.error == nullptr ? 0 : 1) << c.bytes;
    EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.bytes;
    EXPECT_EQ(runs.size(), c.error == nullptr ? 2u : 0u) << c.bytes;
  }
}

// A results file's bytes in memory (a simulated run's) read as the file of those bytes
// is: the same run, the same warnings naming it, the same reason it is none.
TEST_F(StudyTest, BytesInMemoryReadAsTheFileOfThem) {
  const std::string kSmaller = "\x8f\xac,Fri Mar 11 16:12:03 1988,\x97\xe9\x96\xd8,19,0\r\n";
  const std::string kCases[] = {
      std::string(kLarger) + "3710512R\r\n9200045L\r\n2810452 \x1a" "4510600L\r\n",
      kSmaller + "1210600L\r\n\r\nxy10512R\r\n5610600Lextra\r\n371051",
      std::string(kLarger) + "3710512R\r9200045L\r\n",
      std::string(kLarger).substr(0, 20) + "\r3710512R\r",
      "",
      "3710512R\r\n9200045L\r\n",
      std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\r\n\x01\x02", 16),
  };
  auto same = [](const expdata::Run& a, const expdata::Run& b) {
    bool trials = a.trials.size() == b.trials.size();
    for (size_t i = 0; trials && i < a.trials.size(); ++i) {
      const expdata::Trial &x = a.trials[i], &y = b.trials[i];
      trials = x.line == y.line && x.left == y.left && x.right == y.right && x.flag == y.flag && x.rt_ms == y.rt_ms &&
               x.hand == y.hand;
    }
    return trials && a.file == b.file && a.subject == b.subject && a.task == b.task && a.date == b.date &&
           a.age == b.age && a.sex == b.sex && a.run == b.run;
  };
  for (const std::string& bytes : kCases) {
    write_file("Suzu3.exp", bytes);
    expdata::Run from_file, from_bytes;
    std::ostringstream file_warnings, bytes_warnings;
    std::string file_why = "?", bytes_why = "?";
    ASSERT_TRUE(expdata::read_host_file("Suzu3.exp", &from_file, file_warnings, nullptr, &file_why));
    ASSERT_TRUE(expdata::read_results_bytes("Suzu3.exp", bytes, &from_bytes, bytes_warnings, &bytes_why));
    EXPECT_TRUE(same(from_bytes, from_file)) << bytes;
    EXPECT_EQ(bytes_warnings.str(), file_warnings.str()) << bytes;
    EXPECT_EQ(bytes_why, file_why) << bytes;
  }
  // The cases reach every way through the reader.
  expdata::Run r;
  std::ostringstream w;
  std::string why;
  ASSERT_TRUE(expdata::read_results_bytes("Suzu3.exp", kCases[1], &r, w, &why));
  EXPECT_EQ(r.subject, "鈴木");
  EXPECT_EQ(r.run, 3);
  EXPECT_EQ(r.trials.size(), 2u);
  EXPECT_NE(w.str().find("Suzu3.exp:4: not a trial line"), std::string::npos) << w.str();
  ASSERT_TRUE(expdata::read_results_bytes("Suzu3.exp", kCases[3], &r, w, &why));
  EXPECT_NE(why.find("CR alone"), std::string::npos) << why;
}

// Several configuration files are read in turn, then the results files named; a
// repeated file is read again, as telvar counts it again.
TEST_F(StudyTest, SeveralConfigurationFilesPool) {
  write_file("one/A1.exp", std::string(kLarger) + "3710512R\r\n");
  write_file("two/B1.exp", std::string(kLarger) + "3710512R\r\n");
  write_file("one.cfg", "one\r\nA1\r\n");
  write_file("two.cfg", "two\r\nB1\r\n");
  write_file("nodir.cfg", "\r\n");
  struct Case {
    Inputs in;
    int status;
    std::vector<std::string> files;
    const char* error;
  };
  const Case cases[] = {
      {{std::string("one.cfg"), {}, {"two"}}, 0, {"one/A1.exp", "two/B1.exp"}, ""},
      {{std::string("two"), {"one/A1.exp"}, {"one", "two.cfg"}}, 0,
       {"two/B1.exp", "one/A1.exp", "two/B1.exp", "one/A1.exp"}, ""},
      {{std::string("one"), {}, {"missing"}}, 1, {}, "missing.cfg: cannot open or read the configuration file: No such file or directory"},
      {{std::string("one"), {}, {"nodir"}}, 2, {}, "nodir.cfg: no results directory on the first line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<expdata::Run> runs;
    std::string error;
    EXPECT_EQ(read_all(c.in, &runs, &error), c.status);
    EXPECT_EQ(error, c.error);
    std::vector<std::string> files;
    for (const expdata::Run& r : runs) files.push_back(r.file);
    EXPECT_EQ(files, c.files);
  }
}

struct FailureCase {
  const char* config;  // telvar.cfg, or nullptr for none
  std::vector<std::string> files;
  int status;
  const char* error;
};

// A missing file stops the command before any file is read, naming the file.
TEST_F(StudyTest, FailuresNameTheFileAndKeepTelvarsStatuses) {
  write_file("d/A1.exp", kLarger);
  write_file("nodir.cfg", "\r\n");
  static const FailureCase cases[] = {
      {nullptr, {}, 1, "telvar.cfg: cannot open or read the configuration file: No such file or directory"},
      {"d\nA1\nB2\n", {}, 3, "d\\B2.exp: cannot open the results file: No such file or directory"},
      {"d\nA1\n", {"A1.exp"}, 3, "A1.exp: cannot open the results file: No such file or directory"},
      {"\n", {}, 2, "telvar.cfg: no results directory on the first line"},
  };
  for (const FailureCase& c : cases) {
    unlink("telvar.cfg");
    if (c.config != nullptr) write_file("telvar.cfg", c.config);
    std::vector<expdata::Run> runs;
    std::string error;
    Inputs in;
    in.files = c.files;
    EXPECT_EQ(read_all(in, &runs, &error), c.status) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(runs.empty()) << c.error;
  }
  std::vector<expdata::Run> runs;
  std::string error;
  EXPECT_EQ(read_all({std::string("nodir"), {}}, &runs, &error), 2);
  EXPECT_EQ(error, "nodir.cfg: no results directory on the first line");
}

TEST_F(StudyTest, ADirectoryListedIsUnreadable) {
  mkdir("d", 0755);
  mkdir("d/X1.exp", 0755);
  write_file("telvar.cfg", "d\nX1\n");
  std::vector<expdata::Run> runs;
  std::string error;
  EXPECT_EQ(read_all({}, &runs, &error), 3);
  EXPECT_EQ(error, "d\\X1.exp: cannot open the results file: Is a directory");
}

// The list follows telvar: first words, the extension rule, repeats, a folder line
// with or without its backslash, blank lines skipped.
TEST_F(StudyTest, TheListFollowsTelvarsRules) {
  write_file("data/Li12.exp", kLarger);
  write_file("data/SUZ1.EXP", kLarger);
  write_file("data/T.DAT", kLarger);
  write_file("s.cfg", "  data\\  comment\n Li12 Li\n\nSUZ1.EXP\nt.dat\nLI12\n");
  Study study(warnings_);
  std::string error;
  ASSERT_EQ(study.open({std::string("s"), {}}, &error), 0) << error;
  EXPECT_EQ(study.files(), (std::vector<std::string>{"data\\Li12.exp", "data\\SUZ1.EXP",
                                                     "data\\t.dat", "data\\LI12.exp"}));
  std::vector<std::string> found;
  expdata::Run run;
  while (study.next(&run)) found.push_back(run.file);
  EXPECT_EQ(study.status(), 0);
  EXPECT_EQ(found, (std::vector<std::string>{"data/Li12.exp", "data/SUZ1.EXP", "data/T.DAT",
                                             "data/Li12.exp"}));
}

}  // namespace
