// bradok-sim's runs: whole experiments with the simulated subject on the headless host,
// each in a fresh directory, read back from the results file they leave.
#include "sim/sim_cli.hpp"
#include "sim/simulation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "bradok/experiment/experiment.hpp"
#include "kit/exit_status.hpp"
#include "results/results.hpp"
#include "support/argv.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// What one run left behind, as SimRun::run gathers it. The outcome is filled for any run; bytes,
// header and trials stay empty when the run names no results file, so tests of a refusal or of the
// usage text look at the outcome alone.
struct SimFile {
  sim::SimOutcome outcome;
  std::string bytes;                   // the results file
  // The first line without its LF but with its CR still on, which is why the tests compare its
  // tail with text ending in \r.
  std::string header;
  std::vector<results::trial> trials;  // its trial lines, in order
};

// Runs start in the scratch directory as current directory, and a results file comes back as a
// relative name such as Tan1.exp. run() opens that name as it stands, so a test that changes
// directory must do so before calling it.
class SimRun : public testing::Test {
 protected:
  void SetUp() override {
    // Built here and not in a constructor because ASSERT_TRUE leaves by a plain return, which a
    // constructor does not allow. A failed assertion in SetUp also keeps the test body from
    // running.
    scratch_ = std::make_unique<testsupport::ScratchDir>(testsupport::ScratchDir::kEnter);
    ASSERT_TRUE(scratch_->ok());
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

  // A file that cannot be opened reads as an empty string and raises no failure. A test that wants
  // some text to be absent therefore has to establish separately that the file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static SimFile run(const sim::SimConfig& config) {
    SimFile r;
    r.outcome = sim::run_simulation(config);
    // Bradok's usage text and a refused name end without a file, so there is nothing to read or
    // parse.
    if (r.outcome.results_file.empty()) return r;
    r.bytes = read(r.outcome.results_file);
    std::istringstream lines(r.bytes);
    std::string line;
    std::getline(lines, r.header);
    while (std::getline(lines, line)) {
      // getline took the LF; the CR must still be there, and it is cut off before parse_trial sees
      // the line. These checks are EXPECT and not ASSERT because a fatal assertion cannot be used
      // in a function that returns a value. A line that does not parse is thus reported and still
      // counted in trials.
      EXPECT_EQ(line.back(), '\r');
      line.pop_back();
      results::trial t;
      EXPECT_TRUE(results::parse_trial(line.data(), line.size(), &t)) << line;
      r.trials.push_back(t);
    }
    return r;
  }

  // No errors of any kind.
  static sim::SimConfig faultless() {
    // With all four shares at 0 each pair is answered correctly the first time, so a run gives
    // exactly 72 trial lines. Tests start from this and turn up one setting, so that what changes
    // can be put down to it.
    sim::SimConfig c;
    c.model.error_rate = c.model.fast_share = c.model.slow_share = c.model.other_key_share = 0;
    return c;
  }

  std::unique_ptr<testsupport::ScratchDir> scratch_;
  fs::path dir_;
};

// Counts the lines of failed attempts, whatever the cause. A failed pair comes again later in the
// run, so a complete file holds 72 + errors(r) trial lines.
int errors(const SimFile& r) {
  int n = 0;
  for (const auto& t : r.trials) n += t.flag != 1;
  return n;
}

// Every ordered pair of distinct digits: its last line flag 1, any earlier one flag 0.
void expect_every_pair_ends_correct(const SimFile& r) {
  // Gathers the flags of each pair in file order, so back() is the last attempt. Nine digits give
  // 9 x 8 = 72 ordered pairs. A pair with flags 0, 0, 1 passes; 1, 0 fails on its last line, and
  // 1, 1 fails because a pair answered correctly must not come again.
  std::map<std::pair<int, int>, std::vector<int16_t>> flags;
  for (const auto& t : r.trials) flags[{t.left, t.right}].push_back(t.flag);
  EXPECT_EQ(flags.size(), 72u);
  for (const auto& [pair, f] : flags) {
    EXPECT_NE(pair.first, pair.second);
    EXPECT_EQ(f.back(), 1) << pair.first << pair.second;
    for (size_t i = 0; i + 1 < f.size(); ++i) EXPECT_EQ(f[i], 0) << pair.first << pair.second;
  }
}

TEST_F(SimRun, DefaultSubjectWritesAResultsFileAsBradokWould) {
  const SimFile r = run(sim::SimConfig{});
  EXPECT_EQ(r.outcome.status, 0);
  EXPECT_EQ(r.outcome.results_file, "Tan1.exp");
  EXPECT_TRUE(fs::exists(dir_ / "Tan1.exp"));
  EXPECT_EQ(r.header.substr(0, 2), results::kTaskCharLarger);
  // The header is cut at fixed places: two characters of task, then 18 up to the colon after the
  // minutes. The two digits of the seconds, at 20 and 21, and the blank after them go unchecked,
  // and the year begins at 23.
  EXPECT_EQ(r.header.substr(2, 18), ",Mon Apr 15 10:00:");
  EXPECT_EQ(r.header.substr(23), "2024,Tanaka,21,1\r");
  const int e = errors(r);
  EXPECT_GT(e, 0);  // the default subject is human enough to make a few
  // The bounds hold for the default seed and model together; as equal inputs give equal bytes, the
  // count does not vary from run to run. A change to either default may move it.
  EXPECT_LT(e, 20);
  EXPECT_EQ(r.trials.size(), 72u + e);
  expect_every_pair_ends_correct(r);
  EXPECT_EQ(r.outcome.subject.unrecognised, 0);
  // Task larger: a correct answer is NFER (L) when the left digit is the larger.
  for (const auto& t : r.trials) {
    // Failed attempts are skipped because they may carry the other hand, a blank one, or a time
    // outside the window checked below.
    if (t.flag != 1) continue;
    EXPECT_EQ(t.hand, t.left > t.right ? 'L' : 'R');
    // Both ends belong to the window: 100 and 3000 ms count as answers in time, 99 is too fast and
    // 3001 too slow. The predicates wrong_key, too_fast and too_slow below use the same limits.
    EXPECT_GE(t.time_ms, 100);
    EXPECT_LE(t.time_ms, 3000);
  }
}

TEST_F(SimRun, SameInputsGiveTheSameBytesAndAnotherSeedAnotherOrder) {
  sim::SimConfig c;
  const SimFile first = run(c);
  // Both runs write Tan1.exp in the same directory. run() has already copied the first file's
  // bytes into memory, so they can be compared both with the file moved aside and with the new
  // one.
  const SimFile again = run(c);  // the first file is kept as Tan1.exp.1
  EXPECT_EQ(read(dir_ / "Tan1.exp.1"), first.bytes);
  EXPECT_EQ(again.bytes, first.bytes);

  c.seed = 2;
  const SimFile other = run(c);
  auto order = [](const SimFile& r) {
    std::vector<std::pair<int, int>> o;
    // The default subject makes errors, so files may differ in length; the first 72 lines of each
    // are compared. The second bound keeps a short file from being read past its end.
    for (size_t i = 0; i < 72 && i < r.trials.size(); ++i) o.push_back({r.trials[i].left, r.trials[i].right});
    return o;
  };
  EXPECT_NE(order(other), order(first));
}

TEST_F(SimRun, AFaultlessSubjectGivesTheHeaderAnd72CorrectLines) {
  const SimFile r = run(faultless());
  ASSERT_EQ(r.trials.size(), 72u);
  EXPECT_EQ(errors(r), 0);
  // The header and 72 trials make 73 line feeds, so the last line is ended too.
  EXPECT_EQ(std::count(r.bytes.begin(), r.bytes.end(), '\n'), 73);
}

// Each knob of the model moves the figures its way.
struct Knob {
  const char* name;
  std::function<void(sim::ModelParams&)> set;
  std::function<bool(const results::trial&)> marks;  // a line this knob makes
  // A floor well under what the share suggests, to leave room for chance: 0.3 of 72 pairs is about
  // 21 and the floor is 10; 0.2 of 72 is about 14 and the floor is 8.
  int at_least;
};

// Each Knob becomes a test of its own, with its own SetUp and so its own scratch directory.
class SimKnob : public SimRun, public testing::WithParamInterface<Knob> {};

TEST_P(SimKnob, MakesTheLinesItShould) {
  sim::SimConfig c = faultless();
  int none = 0;
  // The control run: the predicate must mark nothing while the model is faultless, or the count
  // after the change would prove nothing. The range-for binds to a member of the temporary
  // SimFile, which keeps the whole temporary alive for the loop.
  for (const auto& t : run(c).trials) none += GetParam().marks(t);
  EXPECT_EQ(none, 0);
  GetParam().set(c.model);
  const SimFile r = run(c);
  int marked = 0;
  for (const auto& t : r.trials) marked += GetParam().marks(t);
  EXPECT_GE(marked, GetParam().at_least);
  // errors() counts each failed line, not just those the predicate marks, so this also holds if
  // the setting brings failures of another kind.
  EXPECT_EQ(r.trials.size(), 72u + errors(r));
  expect_every_pair_ends_correct(r);
}

// Fits the task of choosing the larger digit, which SimKnob runs: for 7 and 3 the correct hand is
// L, so R is marked. The time limits keep this apart from too_fast and too_slow, and asking for L
// or R keeps it apart from other_key, whose hand is blank.
bool wrong_key(const results::trial& t) {
  return t.flag == 0 && t.time_ms >= 100 && t.time_ms <= 3000 && t.hand == (t.left > t.right ? 'R' : 'L');
}
bool too_fast(const results::trial& t) { return t.time_ms < 100 && t.flag == 0; }
bool too_slow(const results::trial& t) { return t.time_ms > 3000 && t.flag == 0; }
bool other_key(const results::trial& t) { return t.hand == ' ' && t.flag == 0; }

INSTANTIATE_TEST_SUITE_P(
    Model, SimKnob,
    testing::Values(Knob{"ErrorRate", [](sim::ModelParams& p) { p.error_rate = 0.3; }, wrong_key, 10},
                    Knob{"TooFast", [](sim::ModelParams& p) { p.fast_share = 0.2; }, too_fast, 8},
                    Knob{"TooSlow", [](sim::ModelParams& p) { p.slow_share = 0.2; }, too_slow, 8},
                    Knob{"OtherKeys", [](sim::ModelParams& p) { p.other_key_share = 0.2; }, other_key, 8}),
    [](const testing::TestParamInfo<Knob>& knob) { return std::string(knob.param.name); });

// Averages the correct trials whose distance, the absolute difference of the two digits, passes
// the filter. Failed attempts are left out because their times may lie outside the normal range.
double mean_rt(const SimFile& r, const std::function<bool(int)>& distance_ok) {
  double sum = 0;
  int n = 0;
  for (const auto& t : r.trials)
    if (t.flag == results::kFlagCorrect && distance_ok(std::abs(t.left - t.right))) sum += t.time_ms, ++n;
  // With no matching trial the result is 0 and not a division by zero.
  return n ? sum / n : 0;
}

TEST_F(SimRun, MeanResponseTimeAndDistanceEffect) {
  sim::SimConfig c = faultless();
  c.model.rt_mean_ms = 500;
  // Without a distance effect the mean over all pairs should sit at rt_mean_ms. The margin of 40
  // ms allows for the scatter of 72 random times.
  c.model.distance_effect_ms = 0;
  const SimFile flat = run(c);
  const auto all = [](int) { return true; };
  EXPECT_NEAR(mean_rt(flat, all), 500, 40);
  c.model.rt_mean_ms = 900;
  EXPECT_NEAR(mean_rt(run(c), all), 900, 40);

  // Far pairs faster than near ones, by about the effect times the distance between.
  c.model.rt_mean_ms = 600;
  c.model.distance_effect_ms = 40;
  const SimFile steep = run(c);
  const double near = mean_rt(steep, [](int d) { return d == 1; });
  const double far = mean_rt(steep, [](int d) { return d >= 6; });
  // Far pairs lie at least 6 - 1 = 5 steps beyond near ones, so an effect of 40 ms a step should
  // open a gap of about 200 ms or more. The bound of 120 leaves 80 ms for scatter.
  EXPECT_GT(near - far, 120);
  const double flat_gap =
      mean_rt(flat, [](int d) { return d == 1; }) - mean_rt(flat, [](int d) { return d >= 6; });
  // The same comparison on the run without the effect: scatter alone must stay under those 80 ms,
  // in either direction.
  EXPECT_LT(std::abs(flat_gap), 80);
}

TEST_F(SimRun, TaskSmallerAnswersAndStartMoment) {
  sim::SimConfig c = faultless();
  c.bradok_args = {"-es"};
  // In order: name, age, sex and run. Name and run make the file name, with at most three
  // characters of the name: Li and 12 give Li12.exp, as Tanaka and 1 give Tan1.exp.
  c.answers = {"Li", "34", "0", "12"};
  // The weekday in the header is worked out from this date, a Tuesday. The day is written with two
  // digits, 08, so the fixed cuts below still fall in the right places.
  c.start = pc98::CivilTime{1988, 3, 8, 14, 5, 9, 0};
  const SimFile r = run(c);
  EXPECT_EQ(r.outcome.results_file, "Li12.exp");
  EXPECT_EQ(r.header.substr(0, 2), results::kTaskCharSmaller);
  EXPECT_EQ(r.header.substr(2, 18), ",Tue Mar 08 14:05:");
  EXPECT_EQ(r.header.substr(23), "1988,Li,34,0\r");
  ASSERT_EQ(r.trials.size(), 72u);
  for (const auto& t : r.trials) EXPECT_EQ(t.hand, t.left < t.right ? 'L' : 'R');
}

// The subject knows the images of the pattern file in use, whatever they look like:
// here the default digits in negative, white on black.
TEST_F(SimRun, ReadsTheDigitsOfThePatternFileInUse) {
  std::string text = read(fs::path(KIT_SOURCE_DIR) / "data/symnum.ptn");
  size_t pos = 0;
  for (int line = 0; line < 10; ++line) {
    // Needs a file with CR LF line ends, since the CR ends this loop and the LF leads to the next
    // line. The first eight characters of a line stay as they are, so the size of the image does
    // not change.
    for (size_t i = pos + 8; text[i] != '\r'; ++i) {  // the image bytes, after the size words
      // Reads one hexadecimal digit, for which the letters must be upper case.
      const int v = text[i] <= '9' ? text[i] - '0' : text[i] - 'A' + 10;
      // 15 - v turns over all four bits: 3 becomes C and A becomes 5. One character replaces one
      // character, so lines keep their length.
      text[i] = "0123456789ABCDEF"[15 - v];
    }
    pos = text.find('\n', pos) + 1;
  }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the run opens it.
  std::ofstream(dir_ / "negative.ptn", std::ios::binary) << text;
  sim::SimConfig c = faultless();
  c.bradok_args = {"-pnegative"};
  const SimFile r = run(c);
  EXPECT_EQ(r.outcome.subject.unrecognised, 0);
  ASSERT_EQ(r.trials.size(), 72u);
  EXPECT_EQ(errors(r), 0);
}

TEST_F(SimRun, SnapshotsOfOneTrialsPhases) {
  sim::SimConfig c = faultless();
  c.snapshot_dir = (dir_ / "snaps").string();
  run(c);
  for (const char* phase : {"instructions", "ready", "fixation", "digits"}) {
    // A PNG file starts with a byte outside ASCII, followed by the letters PNG, so the comparison
    // starts at the second byte.
    EXPECT_EQ(read(dir_ / "snaps" / (std::string(phase) + ".png")).substr(1, 3), "PNG") << phase;
    EXPECT_TRUE(fs::exists(dir_ / "snaps" / (std::string(phase) + ".txt"))) << phase;
  }
  EXPECT_NE(read(dir_ / "snaps/ready.txt").find("用意はいいですか"), std::string::npos);
  // The loop above has shown that this file exists, so not finding the text means that the
  // question has left the screen by the fixation phase.
  EXPECT_EQ(read(dir_ / "snaps/fixation.txt").find("用意はいいですか"), std::string::npos);
  EXPECT_NE(read(dir_ / "snaps/instructions.txt").find("お名前をローマ字で"), std::string::npos);
}

// The subject reads the screens in either language, asked for the smaller digit here,
// and the language changes nothing in the file.
TEST_F(SimRun, AWholeRunInEachLanguage) {
  struct Case {
    const char* folder;
    std::vector<std::string> args;
    const char* ready;
    const char* question;
  };
  const Case cases[] = {{"ja", {"-es"}, "用意はいいですか", "お名前をローマ字で"},
                        {"en", {"-len", "-es"}, "Are you ready?", "Please type your name in Roman letters."}};
  std::string bytes[2];
  for (int i = 0; i < 2; ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.folder);
    fs::create_directories(dir_ / k.folder);
    // A folder for each language lets both runs write the same file name without one moving the
    // other aside. run() opens the relative name, so the directory has to change first. The
    // snapshot folder is built from dir_ and does not depend on this.
    fs::current_path(dir_ / k.folder);
    sim::SimConfig c;
    c.bradok_args = k.args;
    c.snapshot_dir = (dir_ / k.folder / "snaps").string();
    const SimFile r = run(c);
    EXPECT_EQ(r.outcome.status, 0);
    EXPECT_EQ(r.outcome.subject.unrecognised, 0);
    EXPECT_EQ(r.header.substr(0, 2), results::kTaskCharSmaller);
    // The default subject is used here, errors included, so there may be more than 72 lines.
    EXPECT_GE(r.trials.size(), 72u);
    expect_every_pair_ends_correct(r);
    for (const auto& t : r.trials) {
      if (t.flag == results::kFlagCorrect) {
        EXPECT_EQ(t.hand, t.left < t.right ? 'L' : 'R');
      }
    }
    EXPECT_NE(read(dir_ / k.folder / "snaps/ready.txt").find(k.ready), std::string::npos);
    EXPECT_NE(read(dir_ / k.folder / "snaps/instructions.txt").find(k.question), std::string::npos);
    bytes[i] = r.bytes;
  }
  // Two runs that wrote nothing would also compare equal, so one file is first shown to hold
  // something.
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_EQ(bytes[1], bytes[0]);
}

TEST_F(SimRun, BradokOptionsPassThrough) {
  sim::SimConfig c;
  c.bradok_args = {"-ex"};  // bradok's usage text: status 0, no file
  testing::internal::CaptureStdout();
  const SimFile r = run(c);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("usage BRADOK"), std::string::npos);
  EXPECT_EQ(r.outcome.status, 0);
  EXPECT_TRUE(r.outcome.results_file.empty());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SimRun, ANameBradokRefusesEndsWithStatus1AndNoFile) {
  // A path separator, a blank, an asterisk, a question mark, a full stop.
  for (const char* name : {"a/b", "Li Wei", "a*", "?", "J.R"}) {
    sim::SimConfig c;
    // Set straight in the configuration, past parse_sim_args, so that the refusal comes from the
    // run itself.
    c.answers.name = name;
    testing::internal::CaptureStderr();
    const SimFile r = run(c);
    // Hides the function errors() within this loop.
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.outcome.status, kit::kExitFileFailed) << name;
    EXPECT_TRUE(r.outcome.results_file.empty()) << name;
    // Besides the missing results file, this shows that nothing else was left, and that the next
    // name starts from an empty directory too.
    EXPECT_TRUE(fs::is_empty(dir_)) << name;
    // bradok's reason, one line.
    EXPECT_NE(errors.find("cannot be created. (the first three characters of the name"), std::string::npos)
        << name << ": " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

// A single run's --out: the results file goes there (the folder made), nothing in the
// current directory, and bradok still finds the pattern file from where it started.
TEST_F(SimRun, ASingleRunWritesIntoItsOutFolder) {
  sim::SimConfig c;
  c.answers.name = "Abe";
  // Neither folder of this relative path exists yet, so both have to be made. The outcome gives
  // the file with this path in front.
  c.out_dir = "results/deep";
  sim::SimOutcome o;
  std::string error;
  ASSERT_TRUE(sim::run_single(c, &o, &error)) << error;
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.results_file, (fs::path("results") / "deep" / "Abe1.exp").string());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "results" / "deep" / "Abe1.exp"));
  EXPECT_FALSE(fs::exists(dir_ / "Abe1.exp"));
  // The caller's current directory must be the same after the run; the relative paths used next
  // depend on it.
  EXPECT_EQ(fs::current_path(), dir_);
  EXPECT_GT(o.trial_lines, 72);
  // The same run in the current directory writes the same bytes.
  c.out_dir = ".";
  ASSERT_TRUE(sim::run_single(c, &o, &error)) << error;
  EXPECT_EQ(read(dir_ / "Abe1.exp"), read(dir_ / "results" / "deep" / "Abe1.exp"));
  // A place that is a file is refused.
  std::ofstream(dir_ / "taken") << "x";
  c.out_dir = "taken";
  EXPECT_FALSE(sim::run_single(c, &o, &error));
  EXPECT_NE(error.find("taken"), std::string::npos);
}

using sim::ParseResult;
constexpr ParseResult kRun = ParseResult::kRun, kBad = ParseResult::kBad;

struct Args {
  // The arguments without the program name, which Argv is given separately.
  std::vector<const char*> argv;
  ParseResult result;
};

class SimArgs : public testing::TestWithParam<Args> {};

TEST_P(SimArgs, Parse) {
  testsupport::Argv argv("bradok-sim", GetParam().argv);
  sim::SimConfig c;
  std::string error;
  EXPECT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c, &error), GetParam().result);
  // Help and version leave the error empty just as a run does; in this table a message belongs to
  // kBad alone.
  EXPECT_EQ(error.empty(), GetParam().result != kBad) << error;
}

// Several rows stand on either side of a limit. Subjects need names that differ in their first
// three letters: 26 x 26 x 26 = 17576, less COM and LPT, gives 17574, so 17575 is refused. A
// between design makes two groups, so each holds at most 17574 / 2 = 8787. The largest seed is
// 4294967295, the top of 32 bits. 2023-02-29 fails because 2023 is no leap year.
INSTANTIATE_TEST_SUITE_P(
    Options, SimArgs,
    testing::Values(Args{{}, kRun}, Args{{"--help"}, ParseResult::kHelp}, Args{{"--version"}, ParseResult::kVersion},
                    Args{{"--seed", "3", "--version"}, ParseResult::kVersion},
                    Args{{"-es", "-pdigits", "--seed", "7"}, kRun},
                    Args{{"--name=Yamada", "--age", "", "--start", "now"}, kRun},
                    Args{{"--start", "1988-03-08 14:05:09"}, kRun}, Args{{"--start", "2023-02-29"}, kBad},
                    Args{{"--age", "123"}, kBad}, Args{{"--sex", "x"}, kBad}, Args{{"--name", "Maximilian12"}, kBad},
                    Args{{"--error-rate", "1.5"}, kBad}, Args{{"--error-rate", "0.5", "--too-fast", "0.4"}, kBad},
                    Args{{"--rt-mean", "50"}, kBad}, Args{{"--seed"}, kBad}, Args{{"--bogus", "1"}, kBad},
                    Args{{"--snarc", "-5", "--congruity", "15", "--size-effect", "10"}, kRun},
                    Args{{"--snarc", "-250"}, kBad}, Args{{"--subject-sd-snarc", "-1"}, kBad},
                    Args{{"--subjects", "10", "--jobs", "2", "--out", "pilot"}, kRun}, Args{{"--subjects", "0"}, kBad},
                    Args{{"--subjects", "17575"}, kBad}, Args{{"--subjects", "5", "--name", "Abe"}, kBad},
                    Args{{"--subjects", "5", "--snapshots", "pics"}, kBad}, Args{{"--jobs", "0"}, kBad},
                    // Whole numbers in decimal digits only.
                    Args{{"--subjects", "1e2"}, kBad}, Args{{"--subjects", "0x10"}, kBad},
                    Args{{"--subjects", "+5"}, kBad}, Args{{"--subjects", "5.0"}, kBad},
                    Args{{"--seed", "1e3"}, kBad}, Args{{"--seed", "4294967296"}, kBad},
                    Args{{"--seed", "4294967295"}, kRun}, Args{{"--snapshot-trial", "0x7"}, kBad},
                    Args{{"--rt-sd", "0x40"}, kBad}, Args{{"--rt-sd", "inf"}, kBad}, Args{{"--rt-sd", "nan"}, kBad},
                    // The hand effect and the design.
                    Args{{"--hand-effect", "25", "--subject-sd-hand", "5"}, kRun},
                    Args{{"--hand-effect", "-201"}, kBad},
                    Args{{"--subjects", "4", "--design", "within"}, kRun},
                    Args{{"--subjects", "4", "--design", "single"}, kRun},
                    Args{{"--subjects", "4", "--design", "between"}, kRun},
                    Args{{"--subjects", "1", "--design=between"}, kRun},
                    Args{{"--subjects", "8787", "--design", "between"}, kRun},
                    Args{{"--subjects", "8788", "--design", "between"}, kBad},
                    Args{{"--subjects", "4", "--design", "across"}, kBad},
                    Args{{"--subjects", "4", "--design", "within", "-es"}, kBad},
                    Args{{"--subjects", "4", "--design", "between", "-el"}, kBad},
                    Args{{"--subjects", "4", "--design", "between", "-Es"}, kBad},
                    Args{{"--design", "between"}, kBad},
                    Args{{"--design", "within"}, kBad}, Args{{"--jobs", "2"}, kBad},
                    Args{{"--subjects", "4", "--force"}, kRun}, Args{{"--force=1"}, kBad},
                    Args{{"--out", "here", "--name", "Abe"}, kRun},
                    // Options bradok would refuse with its usage.
                    Args{{"-eq"}, kBad}, Args{{"-e"}, kBad}, Args{{"extra"}, kBad},
                    Args{{"--subjects", "3", "-ex"}, kBad}, Args{{"-EL", "-x"}, kRun},
                    Args{{"-len", "--subjects", "2", "--design", "within"}, kRun}, Args{{"-lfr"}, kBad}));

// The messages name their limits as people write numbers.
TEST(SimArgsMessages, NumbersArePlain) {
  struct Case {
    std::vector<const char*> argv;
    const char* says;
  };
  const Case cases[] = {
      {{"--rt-sd", "-1"}, "option '--rt-sd' must be a number from 0 to 1000000, not '-1'"},
      {{"--error-rate", "2"}, "option '--error-rate' must be a number from 0 to 1, not '2'"},
      {{"--snarc", "x"}, "option '--snarc' must be a number from -1000000 to 1000000, not 'x'"},
      {{"--subjects", "1e2"}, "option '--subjects' must be a whole number from 1 to 17574 in decimal digits, not '1e2'"},
      {{"-eq"}, "bradok would refuse -eq"},
      {{"--subjects", "4", "--design", "between", "-el"}, "-el chooses one task: --design between gives each group its own"},
      {{"--subjects", "8788", "--design", "between"}, "--subjects: at most 8787 in each group with --design between"},
      {{"--subjects", "4", "--design", "both"}, "option '--design' must be single, within or between, not 'both'"},
  };
  for (const Case& k : cases) {
    testsupport::Argv argv("bradok-sim", k.argv);
    sim::SimConfig c;
    std::string error;
    EXPECT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c, &error), kBad);
    // Looks for the text within the message, so other words may stand around it.
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
  }
}

// bradok-sim's list of bradok's options is bradok's own: each word it names is one bradok
// takes, and the help and the refusal name every option, -a and -k included.
TEST(SimArgsMessages, BradokOptionsAreBradoksOwn) {
  for (const option_text& o : kOptionTexts) {
    std::stringstream words(o.words);
    for (std::string w; std::getline(words, w, ',');) {
      // The list is split at commas, so a word may begin with blanks; they are taken off before it
      // is tried.
      w.erase(0, w.find_first_not_of(' '));
      // -pFILE stands for any file name, so a sample name takes its place. An empty result means
      // that no word was refused.
      EXPECT_EQ(sim::refused_bradok_option({w == "-pFILE" ? "-pdigits" : w}), "") << w;
    }
  }
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  sim::print_sim_help(out);
  // The buffer and its size are settled once the stream is closed, so the text is copied after
  // this. The buffer belongs to the caller, hence the free.
  std::fclose(out);
  const std::string help(text, size);
  std::free(text);
  // The line feeds at both ends make this match one whole line of the help, its spacing included.
  EXPECT_NE(help.find("\n  -a{0|1}              the dots at the monitor's 4:3 (default) or square\n"), std::string::npos);
  EXPECT_NE(help.find("\n  -pFILE               the pattern file (default symnum.ptn)\n"), std::string::npos);
  testsupport::Argv argv("bradok-sim", {"-a2"});
  sim::SimConfig c;
  std::string error;
  EXPECT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c, &error), kBad);
  EXPECT_EQ(error, "bradok would refuse -a2 (it takes -es, -el, -pFILE, -lja, -len, -a0, -a1, -kn and -ka; other words "
                   "are not its options)");
}

// A pattern file whose lines end in CR alone would give bradok no digits to draw: the
// command line is refused with a line that says so, before any run.
TEST(SimArgsValues, APatternFileOfCrAloneLineEndsIsRefused) {
  testsupport::ScratchDir scratch(testsupport::ScratchDir::kEnter);
  ASSERT_TRUE(scratch.ok());
  std::ifstream in(KIT_SOURCE_DIR "/data/symnum.ptn", std::ios::binary);
  const std::string dos((std::istreambuf_iterator<char>(in)), {});
  std::string lf, mac;
  for (char ch : dos) {
    // From CR LF, leaving out each CR gives lines ending in LF, and leaving out each LF gives
    // lines ending in CR. The digits stay the same in all three files, so only the line ends can
    // decide the result.
    if (ch != '\r') lf += ch;
    if (ch != '\n') mac += ch;
  }
  static const struct {
    const char* name;
    const std::string* bytes;
    const char* says;  // nullptr: taken
  } cases[] = {
      {"dos.ptn", &dos, nullptr},
      {"lf.ptn", &lf, nullptr},
      {"mac.ptn", &mac,
       "the pattern file mac.ptn: its 10 line ends are all CR alone, an old Mac editor's, not CR LF or LF: bradok "
       "would read its lines as one; make them CR LF or LF"},
  };
  for (const auto& c : cases) {
    std::ofstream(c.name, std::ios::binary) << *c.bytes;
    const std::string p = std::string("-p") + c.name;
    // The array points into p, which must therefore live until the parse is done. The count is
    // passed apart, and no null pointer closes the array.
    std::vector<char*> argv = {const_cast<char*>("bradok-sim"), const_cast<char*>(p.c_str())};
    sim::SimConfig config;
    std::string error;
    // This refusal has a result of its own, distinct from the kBad of a wrong option.
    EXPECT_EQ(sim::parse_sim_args(static_cast<int>(argv.size()), argv.data(), &config, &error),
              c.says == nullptr ? sim::ParseResult::kRun : sim::ParseResult::kPatternLinesJoined)
        << c.name << ": " << error;
    EXPECT_EQ(error, c.says == nullptr ? "" : c.says) << c.name;
  }
}

TEST(SimArgsValues, LandWhereTheyBelong) {
  // Mixes the ways of writing: a value after a blank or after an equals sign, and bradok's own
  // options in between. The -5 and -4 must be taken as values, not as options. Each number differs
  // from the others, so a value stored in the wrong field shows.
  testsupport::Argv argv("bradok-sim",
                         {"-es", "--name", "Li", "-pdigits", "--error-rate=0.1", "--start", "1988-03-08T14:05:09",
                          "--seed", "42", "--distance-effect", "-5", "--size-effect", "3", "--snarc", "-4",
                          "--congruity", "12", "--subject-sd-rt", "50", "--subject-sd-distance", "6",
                          "--subject-sd-size", "2", "--subject-sd-snarc", "1.5", "--subject-sd-congruity", "7",
                          "--hand-effect", "9", "--subject-sd-hand", "2.5", "--out", "there"});
  sim::SimConfig c;
  std::string error;
  ASSERT_EQ(sim::parse_sim_args(argv.argc(), argv.data(), &c, &error), kRun) << error;
  // Bradok's options are collected in the order given, with none of bradok-sim's own among them.
  EXPECT_EQ(c.bradok_args, (std::vector<std::string>{"-es", "-pdigits"}));
  EXPECT_EQ(c.answers.name, "Li");
  EXPECT_DOUBLE_EQ(c.model.error_rate, 0.1);
  EXPECT_DOUBLE_EQ(c.model.distance_effect_ms, -5);
  EXPECT_DOUBLE_EQ(c.model.size_effect_ms, 3);
  EXPECT_DOUBLE_EQ(c.model.snarc_ms, -4);
  EXPECT_DOUBLE_EQ(c.model.congruity_ms, 12);
  // The spread has fields of the same names as the model: the model holds the value itself, the
  // spread how far subjects differ in it. Mixing them up would put 1.5 where -4 belongs.
  EXPECT_DOUBLE_EQ(c.spread.rt_mean_ms, 50);
  EXPECT_DOUBLE_EQ(c.spread.distance_effect_ms, 6);
  EXPECT_DOUBLE_EQ(c.spread.size_effect_ms, 2);
  EXPECT_DOUBLE_EQ(c.spread.snarc_ms, 1.5);
  EXPECT_DOUBLE_EQ(c.spread.congruity_ms, 7);
  EXPECT_DOUBLE_EQ(c.model.hand_effect_ms, 9);
  EXPECT_DOUBLE_EQ(c.spread.hand_effect_ms, 2.5);
  EXPECT_EQ(c.out_dir, "there");
  EXPECT_EQ(c.seed, 42u);
  // The year and the second are the two ends of the moment, here written with a T between date and
  // time; the table above has the form with a blank.
  EXPECT_EQ(c.start.year, 1988);
  EXPECT_EQ(c.start.second, 9);
  EXPECT_FALSE(c.start_now);
}

}  // namespace
