// The expdata program from the shell: help and version, bad usage, the trials table
// of hand-made files, failures with their statuses and nothing half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "kit/version.hpp"
#include "support/scratch_test.hpp"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

class ProgramTest : public testsupport::ScratchDirTest {
 protected:
  // Runs "expdata ARGS" (shell words) in the scratch directory.
  Result run(const std::string& args) {
    // Redirections in args come later and win.
    std::string cmd = std::string("'") + EXPDATA_EXE + "' >stdout.txt 2>stderr.txt " + args;
    int status = std::system(cmd.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("stdout.txt"), read_file("stderr.txt")};
    std::filesystem::remove("stdout.txt");
    std::filesystem::remove("stderr.txt");
    return r;
  }
  // Files of the scratch directory other than the given ones: what a command left.
  static std::vector<std::string> leftovers() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
      std::string p = e.path().lexically_relative(".").string();
      if (p.find(".tmp.") != std::string::npos) v.push_back(p);
    }
    return v;
  }
};

const char kHeader[] = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n";
const char kColumns[] =
    "file\tsubject\ttask\tdate\tage\tsex\trun\tline\tpass\tattempt\tleft\tright\tdistance\t"
    "target_side\tresponse\tcorrect\trt_ms\tin_window\tscored_correct\n";

TEST_F(ProgramTest, HelpAndVersionOnStandardOutput) {
  Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: expdata COMMAND", 0), 0u) << help.out;
  for (const char* word : {"trials", "bids OUTDIR", "effects", "--csv", "-o, --output=FILE", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run("trials --csv --help").out, help.out);
  Result version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("expdata (") + kit::kName + ") " + kit::kVersion + "\n");
}

// Each option's help starts in one column, at least two blanks after its label.
TEST_F(ProgramTest, TheHelpKeepsEachOptionApartFromItsText) {
  Result help = run("--help");
  ASSERT_EQ(help.status, 0);
  const std::regex option_line("^    (-., |    )--[a-z-]+(=[^ ]+)?( *)(.*)$");
  size_t column = 0, options = 0;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, option_line)) continue;
    ++options;
    EXPECT_GE(m[3].length(), 2) << line;
    EXPECT_FALSE(m[4].str().empty()) << line;
    if (column == 0) column = static_cast<size_t>(m.position(4));
    EXPECT_EQ(static_cast<size_t>(m.position(4)), column) << line;
  }
  EXPECT_GE(options, 10u) << help.out;
}

TEST_F(ProgramTest, BadUsageIsStatusTwoWithAMessage) {
  static const char* const cases[] = {
      "", "frobnicate", "trials --frob", "trials -x", "trials -o", "trials --csv=yes", "bids", "--output=x trials",
  };
  for (const char* args : cases) {
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err.rfind("expdata: ", 0), 0u) << args << ": " << r.err;
    EXPECT_NE(r.err.find("Try 'expdata --help'"), std::string::npos) << args;
  }
}

// Every value known: DOS line ends, Ctrl-Z, a Shift-JIS name, telvar's letter case
// and extension rules, a line that is not a trial line.
TEST_F(ProgramTest, TrialsOfHandMadeFiles) {
  write_file("data/YAM2.EXP", std::string(kHeader) + "3710512R\r\n9200045L\r\nbad\r\n2810452 \r\n\x1a" "9999999R\r\n");
  write_file("data/\x97\xe9" "1.exp", "\x8f\xac,Fri Mar 11 16:12:03 1988,\x97\xe9\x96\xd8,19,0\r\n1210600L");
  write_file("study.cfg", "data\r\nYam2 Yamada\r\n\x97\xe9" "1\r\n");
  Result r = run("trials study");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kColumns) +
                       "data/YAM2.EXP\tYamada\tlarger\t1988-03-08T14:05:09\t21\t1\t2\t1\t1\t1\t3\t7\t4\tright\tright\t1\t512\t1\t1\n"
                       "data/YAM2.EXP\tYamada\tlarger\t1988-03-08T14:05:09\t21\t1\t2\t2\t1\t1\t9\t2\t7\tleft\tleft\t0\t45\t0\t0\n"
                       "data/YAM2.EXP\tYamada\tlarger\t1988-03-08T14:05:09\t21\t1\t2\t4\t1\t1\t2\t8\t6\tright\tother\t1\t452\t1\t1\n"
                       "data/鈴1.exp\t鈴木\tsmaller\t1988-03-11T16:12:03\t19\t0\t1\t1\t1\t1\t1\t2\t1\tleft\tleft\t1\t600\t1\t1\n");
  EXPECT_EQ(r.err, "expdata: data/YAM2.EXP:4: not a trial line, left out: \"bad\"\n");
}

// Whatever the names of the files on the disk, every table and JSON file is UTF-8:
// a Shift-JIS name decoded, a byte that is neither UTF-8 nor Shift-JIS a U+FFFD.
TEST_F(ProgramTest, EveryTableIsUtf8WhateverTheFileNames) {
  const std::string body = "3710512R\r\n9210650L\r\n2810452R\r\n8230700L\r\n";
  write_file("data/\xff\xfe" "1.exp", std::string(kHeader) + body);
  write_file("data/\x97\xe9" "1.exp", "\x8f\xac,Fri Mar 11 16:12:03 1988,\x97\xe9\x96\xd8,19,0\r\n" + body);
  write_file("\x97\xe9.cfg", "data\n\xff\xfe" "1\n\x97\xe9" "1\n");
  static const char* const commands[] = {
      "trials -o t.tsv \x97\xe9.cfg",
      "trials --csv -o t.csv \x97\xe9.cfg",
      "effects --unit run --tsv e.tsv --summary s.tsv --by-distance d.tsv --figures figs \x97\xe9.cfg",
      "bids ds \x97\xe9.cfg",
  };
  for (const char* c : commands) {
    Result r = run(std::string(c) + " >/dev/null");
    EXPECT_EQ(r.status, 0) << c << ": " << r.err;
  }
  const std::string replaced = "\xef\xbf\xbd\xef\xbf\xbd";
  EXPECT_NE(read_file("t.tsv").find("data/" + replaced + "1.exp\tYamada\t"), std::string::npos);
  EXPECT_NE(read_file("t.tsv").find("data/鈴1.exp\t鈴木\t"), std::string::npos);
  EXPECT_NE(read_file("t.csv").find("data/" + replaced + "1.exp,Yamada,"), std::string::npos);
  EXPECT_NE(read_file("e.tsv").find("\tdata/鈴1.exp\t"), std::string::npos);
  int checked = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".tsv" && ext != ".csv" && ext != ".json")) continue;
    if (e.path().filename() == "stdout.txt") continue;
    // iconv, not the kit's own check, says whether it is UTF-8.
    const std::string check = "iconv -f UTF-8 -t UTF-8 '" + e.path().string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << e.path();
    ++checked;
  }
  EXPECT_GE(checked, 15);
  EXPECT_NE(read_file("ds/dataset_description.json").find("(鈴.cfg)"), std::string::npos);
}

TEST_F(ProgramTest, CsvToAFileWithQuotedFields) {
  write_file("O1.exp", "\x91\xe5,Tue Mar 08 14:05:09 1988,O,\"N\",30,1\r\n3710512R\r\n");
  Result r = run("trials --csv -o out.csv O1.exp");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("out.csv"),
            "file,subject,task,date,age,sex,run,line,pass,attempt,left,right,distance,target_side,"
            "response,correct,rt_ms,in_window,scored_correct\n"
            "O1.exp,\"O,\"\"N\"\"\",larger,1988-03-08T14:05:09,30,1,1,1,1,1,3,7,4,right,right,1,512,1,1\n");
}

// A missing file is one line naming it; nothing goes to standard output and an
// earlier output file is left as it was.
TEST_F(ProgramTest, AMissingFileIsStatusThreeAndNothingIsWritten) {
  write_file("d/A1.exp", std::string(kHeader) + "3710512R\r\n");
  write_file("telvar.cfg", "d\nA1\nB2\nA1\n");
  write_file("old.tsv", "earlier\n");
  for (const char* args : {"trials", "trials -o old.tsv", "trials --output=new.tsv", "bids ds", "effects",
                           "effects --tsv new.tsv --figures figs"}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 3) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "expdata: d\\B2.exp: cannot open the results file: No such file or directory\n") << args;
  }
  EXPECT_EQ(read_file("old.tsv"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists("new.tsv"));
  EXPECT_FALSE(std::filesystem::exists("ds"));
  EXPECT_FALSE(std::filesystem::exists("figs"));
  EXPECT_EQ(leftovers(), std::vector<std::string>());
  Result none = run("trials no_such.cfg");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "expdata: no_such.cfg: cannot open or read the configuration file: No such file or directory\n");
}

// Output that cannot be written is status 4: a full disk on standard output or in
// the file's directory, a directory that does not exist.
TEST_F(ProgramTest, OutputThatCannotBeWrittenIsStatusFour) {
  write_file("A1.exp", std::string(kHeader) + "3710512R\r\n");
  Result full = run("trials A1.exp >/dev/full");
  EXPECT_EQ(full.status, 4);
  EXPECT_EQ(full.err.rfind("expdata: standard output: cannot write", 0), 0u) << full.err;
  Result closed = run("trials A1.exp >&-");
  EXPECT_EQ(closed.status, 4) << closed.err;
  Result nodir = run("trials -o no/such/dir.tsv A1.exp");
  EXPECT_EQ(nodir.status, 4);
  EXPECT_EQ(nodir.err.rfind("expdata: no/such/dir.tsv: cannot write: No such file or directory", 0), 0u) << nodir.err;
  {
    testsupport::FileSizeLimit limit(100);  // the child inherits the limit
    Result big = run("trials -o big.tsv A1.exp");
    EXPECT_EQ(big.status, 4) << big.err;
  }
  EXPECT_FALSE(std::filesystem::exists("big.tsv"));
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A named output that is no regular file is written where it is: a full device is
// status 4 and stays the device, /dev/stdout reaches whatever standard output is.
TEST_F(ProgramTest, ANamedDeviceIsWrittenInPlace) {
  write_file("A1.exp", std::string(kHeader) + "3710512R\r\n");
  Result full = run("trials -o /dev/full A1.exp");
  EXPECT_EQ(full.status, 4);
  EXPECT_EQ(full.err, "expdata: /dev/full: cannot write: No space left on device\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  const std::string row = "A1.exp\tYamada\tlarger\t1988-03-08T14:05:09\t21\t1\t1\t1\t1\t1\t3\t7\t4\tright\tright\t1\t512\t1\t1\n";
  Result out = run("trials -o /dev/stdout A1.exp");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, kColumns + row);
  // Standard output a pipe: /dev/stdout names it.
  std::string piped = std::string("{ '") + EXPDATA_EXE + "' trials -o /dev/stdout A1.exp; echo $? >status.txt; } | cat >piped.tsv";
  ASSERT_EQ(std::system(piped.c_str()), 0);
  EXPECT_EQ(read_file("status.txt"), "0\n");
  EXPECT_EQ(read_file("piped.tsv"), kColumns + row);
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  // Standard output appending to a log: /dev/stdout adds to it and empties nothing.
  write_file("log.tsv", "earlier\n");
  Result appended = run("trials -o /dev/stdout A1.exp >>log.tsv");
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(read_file("log.tsv"), "earlier\n" + (kColumns + row));
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// An output replaced keeps the mode of the file it replaces: a private table of
// subjects' names stays private.
TEST_F(ProgramTest, AReplacedOutputKeepsItsMode) {
  write_file("A1.exp", std::string(kHeader) + "3710512R\r\n");
  for (const char* args : {"trials -o private.tsv A1.exp", "methods -o private.tsv A1.exp",
                           "effects --tsv private.tsv A1.exp", "effects --summary private.tsv A1.exp"}) {
    SCOPED_TRACE(args);
    write_file("private.tsv", "earlier\n");
    ASSERT_EQ(chmod("private.tsv", 0600), 0);
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat("private.tsv", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(read_file("private.tsv"), "earlier\n");
  }
}

// An output that is one of the inputs, however it is spelled or reached, is refused
// with status 2 and one line before anything is written: the results file, the
// configuration file and every other file stay as they were.
TEST_F(ProgramTest, AnOutputThatIsAnInputIsRefused) {
  const std::string results = std::string(kHeader) + "3710512R\r\n";
  write_file("d/A1.exp", results);
  write_file("telvar.cfg", "d\nA1\n");
  write_file("figs/snarc.tsv", "d\nA1\n");  // a configuration file where a figure's data goes
  std::filesystem::create_symlink("d/A1.exp", "link.exp");
  struct Case {
    const char* args;
    const char* input;  // the input named in the message
  };
  static const Case cases[] = {
      {"trials -o d/A1.exp telvar.cfg", "d\\A1.exp"},
      {"trials -o ./d/../d/A1.exp telvar.cfg", "d\\A1.exp"},
      {"trials --output=link.exp telvar.cfg", "d\\A1.exp"},
      {"trials -o telvar.cfg telvar.cfg", "telvar.cfg"},
      {"trials -o /dev/stdout d/A1.exp >>d/A1.exp", "d/A1.exp"},
      {"trials d/A1.exp >>d/A1.exp", "d/A1.exp"},
      {"trials -o d/A1.exp link.exp", "link.exp"},
      {"effects --tsv d/A1.exp telvar.cfg", "d\\A1.exp"},
      {"effects --summary telvar.cfg telvar.cfg", "telvar.cfg"},
      {"effects --by-distance link.exp telvar.cfg", "d\\A1.exp"},
      {"effects --figures figs figs/snarc.tsv", "figs/snarc.tsv"},
      {"methods -o d/A1.exp telvar.cfg", "d\\A1.exp"},
      {"methods --output telvar.cfg", "telvar.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string(": is the input ") + c.input + "; nothing written\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_file("d/A1.exp"), results);
    EXPECT_EQ(read_file("telvar.cfg"), "d\nA1\n");
    EXPECT_EQ(read_file("figs/snarc.tsv"), "d\nA1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("figs"), {}), 1);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
  }
}

}  // namespace

namespace {

// The example study: expdata's table agrees with telvar's committed report on how
// many trials were scored correct and how many were errors, and on the mean RT of
// the correct answers by hand.
TEST_F(ProgramTest, TheExampleStudyAgreesWithTelvarsReport) {
  std::filesystem::copy(KIT_SOURCE_DIR "/examples", "examples", std::filesystem::copy_options::recursive);
  Result r = run("trials --csv examples/study.cfg");
  ASSERT_EQ(r.status, 3) << "the folder line is relative to where it runs";
  std::filesystem::current_path("examples");
  r = run("trials --csv study.cfg");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int correct = 0, errors = 0;
  double sum[2] = {0, 0};
  int n[2] = {0, 0};
  size_t at = r.out.find('\n') + 1;
  while (at < r.out.size()) {
    size_t end = r.out.find('\n', at);
    std::vector<std::string> f;
    for (size_t p = at; p <= end;) {
      size_t comma = std::min(r.out.find(',', p), end);
      f.push_back(r.out.substr(p, comma - p));
      p = comma + 1;
    }
    ASSERT_EQ(f.size(), 19u);
    if (f[18] == "1") {
      ++correct;
      int hand = f[14] == "left" ? 0 : 1;  // telvar: L left, anything else right
      sum[hand] += std::stod(f[16]);
      ++n[hand];
    } else {
      ++errors;
    }
    at = end + 1;
  }
  std::filesystem::current_path("..");
  EXPECT_EQ(correct, 288);
  EXPECT_EQ(errors, 11);
  char means[64];
  std::snprintf(means, sizeof means, "LEFT HAND= %5.1f  RIGHT HAND= %5.1f", sum[0] / n[0], sum[1] / n[1]);
  EXPECT_NE(read_file(KIT_SOURCE_DIR "/examples/study.report").find(means), std::string::npos) << means;
}

}  // namespace

namespace {

// An empty folder is a place for a dataset, the current one ("bids .") too: it is
// filled and stays the folder it was.
TEST_F(ProgramTest, ADatasetGoesIntoAnEmptyFolder) {
  struct Case {
    const char* folder;  // made empty, then the command runs
    const char* from;    // in this folder
    const char* args;
  };
  static const Case cases[] = {
      {"empty", ".", "bids empty A1.exp"},
      {"here", "here", "bids . ../A1.exp"},
      {"a/b", "a/b", "bids ../b/ ../../A1.exp"},
  };
  write_file("A1.exp", std::string(kHeader) + "3710512R\r\n");
  for (const Case& c : cases) {
    std::filesystem::create_directories(c.folder);
    struct stat before;
    ASSERT_EQ(stat(c.folder, &before), 0);
    // Run from `from`, its output kept outside the folder that must stay empty.
    const std::string cmd = std::string("cd '") + c.from + "' && '" + EXPDATA_EXE + "' " + c.args + " >'" +
                            (dir_ / "stdout.txt").string() + "' 2>'" + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("stdout.txt"), read_file("stderr.txt")};
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_TRUE(std::filesystem::exists(std::string(c.folder) + "/dataset_description.json")) << c.args;
    EXPECT_TRUE(std::filesystem::is_directory(std::string(c.folder) + "/sub-Yamada/beh")) << c.args;
    struct stat after;
    ASSERT_EQ(stat(c.folder, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.args;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

}  // namespace
