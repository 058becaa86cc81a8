// The methods paragraph: its counts from hand-made runs, and every number of it checked
// against simulated studies whose design is known, run through the real program.
#include "expdata/methods.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kit/version.hpp"
#include "sim/study.hpp"
#include "support/scratch.hpp"

namespace {

using expdata::Trial;

// A run of the given task whose pass p shows `errors[p]` errors among its lines: pass 1
// is the 72 pairs, each later pass the pairs answered wrongly in the one before.
expdata::Run run_with_errors(const char* name, facts::Task task, std::vector<int> errors) {
  expdata::Run run;
  run.subject = name;
  run.task = task;
  std::vector<std::pair<int, int>> pairs;
  facts::for_each_pair([&](int l, int r) { pairs.emplace_back(l, r); });
  for (size_t p = 0; !pairs.empty(); ++p) {
    std::vector<std::pair<int, int>> wrong;
    for (size_t i = 0; i < pairs.size(); ++i) {
      Trial t;
      t.line = static_cast<int>(run.trials.size()) + 1;
      t.left = pairs[i].first;
      t.right = pairs[i].second;
      t.flag = p < errors.size() && static_cast<int>(i) < errors[p] ? 0 : 1;
      t.rt_ms = 600;
      t.hand = 'L';
      if (t.flag == 0) wrong.push_back(pairs[i]);
      run.trials.push_back(t);
    }
    pairs = wrong;
  }
  return run;
}

TEST(Methods, CountsOfHandMadeRuns) {
  expdata::MethodsFacts f;
  f.add(run_with_errors("Ann", facts::Task::kSmaller, {}));         // 72 lines, 1 pass
  f.add(run_with_errors("Ann", facts::Task::kLarger, {3, 1}));      // 72 + 3 + 1, 3 passes
  f.add(run_with_errors("Bo", facts::Task::kLarger, {5}));          // 72 + 5, 2 passes
  expdata::Run stopped = run_with_errors("Cy", facts::Task::kSmaller, {});
  stopped.trials.resize(30);                                        // a run stopped in pass 1
  f.add(stopped);
  expdata::Run shuffled = run_with_errors("Di", facts::Task::kSmaller, {});
  shuffled.trials.push_back(shuffled.trials[0]);                    // a line after an error-free pass
  f.add(shuffled);
  EXPECT_EQ(f.runs.at("smaller"), 3);
  EXPECT_EQ(f.runs.at("larger"), 2);
  EXPECT_EQ(f.subjects.at("smaller").size(), 3u);
  EXPECT_EQ(f.subjects.at("larger").size(), 2u);
  EXPECT_EQ(f.all_subjects.size(), 4u);
  EXPECT_EQ(f.subjects_with_both(), 1);
  EXPECT_EQ(f.runs_out_of_order, 1);
  struct Expected {
    const char* what;
    const expdata::Spread& s;
    int n, min, max;
    long long sum;
  };
  const Expected expected[] = {
      {"passes", f.passes, 4, 1, 3, 1 + 3 + 2 + 1},
      {"test trials", f.test_trials, 4, 30, 77, 72 + 76 + 77 + 30},
      {"first pass", f.first_pass, 4, 30, 72, 72 * 3 + 30},
      {"re-presented", f.re_presented, 4, 0, 5, 0 + 4 + 5 + 0},
      {"practice", f.practice, 4, 6, 18, 6 * (1 + 3 + 2 + 1)},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(e.s.n, e.n);
    EXPECT_EQ(e.s.min, e.min);
    EXPECT_EQ(e.s.max, e.max);
    EXPECT_EQ(e.s.sum, e.sum);
  }
  std::string text = expdata::methods_markdown(f, expdata::Unit::kSubject, expdata::Selection());
  EXPECT_NE(text.find("A run took 1.8 (range 1-3) passes: 61.5 (range 30-72) test trials of the first pass and "
                      "2.2 (range 0-5) re-presented after an error, 63.8 (range 30-77) test trials and 10.5 "
                      "(range 6-18) practice trials in all. (1 run's lines do not follow the order of passes "
                      "and is not counted in these figures.)"),
            std::string::npos)
      << text;
}

// The paragraph's wording of the selection and the unit, as effects takes them.
TEST(Methods, TheSelectionAndUnitAreStated) {
  expdata::MethodsFacts f;
  f.add(run_with_errors("Ann", facts::Task::kSmaller, {}));
  expdata::Selection sel;
  sel.attempts = expdata::Attempts::kPass1;
  sel.window_lo = 200;
  sel.window_hi = 2000;
  sel.trim = expdata::Trim::kSd;
  sel.trim_k = 3;
  std::string text = expdata::methods_markdown(f, expdata::Unit::kRun, sel);
  EXPECT_NE(text.find("correct answers inside 200-2000 ms, from only the trials of the first pass, with response "
                      "times more than 3 SD from the mean of their cell"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("each run is a unit of the statistics across the study (expdata effects: "
                      "trials pass1, window 200-2000 ms, trim sd 3, unit run)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(std::string(kit::kName) + " " + kit::kVersion), std::string::npos);
  EXPECT_NE(text.find("[STIMULUS SIZE:"), std::string::npos);
}

// The trial lines of a results file as written: its lines less the header.
int trial_lines(const std::filesystem::path& file) {
  std::string text = testsupport::read_file(file);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
}

class MethodsOfASimulatedStudy : public testing::Test {
 protected:
  // Runs a study of `subjects` into dir_/folder and writes folder.cfg listing its files.
  std::vector<std::string> simulate(const std::string& folder, int subjects, sim::Design design,
                                    const std::vector<std::string>& bradok_args, bool errors, uint32_t seed) {
    sim::SimConfig c;
    c.bradok_args = bradok_args;
    c.subjects = subjects;
    c.design = design;
    c.seed = seed;
    c.jobs = 2;
    if (!errors) {
      c.model.error_rate = 0;
      c.model.fast_share = 0;
      c.model.slow_share = 0;
      c.model.other_key_share = 0;
    }
    c.out_dir = (dir_.path() / folder).string();
    std::filesystem::create_directories(c.out_dir);
    const sim::StudyOutcome out = sim::run_study(c, nullptr);
    EXPECT_EQ(out.status, 0) << out.error;
    std::string cfg = folder + "\r\n";
    for (const std::string& f : out.kept) cfg += std::filesystem::path(f).filename().string() + "\r\n";
    testsupport::write_file(dir_.path() / (folder + ".cfg"), cfg);
    return out.kept;
  }
  int run(const std::string& args) {
    std::string cmd = "cd '" + dir_.path().string() + "' && '" EXPDATA_EXE "' methods " + args + " >out.md 2>err.txt";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return testsupport::read_file(dir_.path() / name); }
  testsupport::ScratchDir dir_;
};

// Three subjects who each ran both tasks without an error, pooled with four who ran
// the larger task with the model's errors: every count of the paragraph.
TEST_F(MethodsOfASimulatedStudy, EveryNumberMatchesTheDesign) {
  simulate("within", 3, sim::Design::kWithin, {}, false, 5);
  std::vector<std::string> larger = simulate("larger", 4, sim::Design::kSingle, {"-el"}, true, 9);
  ASSERT_EQ(run("within.cfg"), 0) << file("err.txt");
  std::string text = file("out.md");
  EXPECT_NE(text.find("The study comprises 3 subjects in 6 runs: 3 subjects with 3 runs of the smaller task "
                      "(choose the smaller digit) and 3 subjects with 3 runs of the larger task (choose the larger "
                      "digit); 3 subjects did both tasks."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("A run took 1 pass: 72 test trials of the first pass and 0 re-presented after an error, "
                      "72 test trials and 6 practice trials in all."),
            std::string::npos)
      << text;
  // Said once: simulated, then what made them.
  EXPECT_NE(text.find("The data are simulated, not recorded from people. They were made by "
                      "bradok-sim " + std::string(kit::kVersion) + ", 3 subjects, design within, seed 5"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("imulated", text.find("imulated") + 1), std::string::npos) << text;
  // The subjects' ages and sexes, as the simulated subjects typed them.
  EXPECT_NE(text.find("Their ages (as typed; 3 of 3 subjects gave one): mean "), std::string::npos) << text;
  EXPECT_EQ(file("err.txt"), "");

  ASSERT_EQ(run("within.cfg larger.cfg"), 0) << file("err.txt");
  text = file("out.md");
  EXPECT_NE(text.find("The study comprises 7 subjects in 10 runs: 3 subjects with 3 runs of the smaller task "
                      "(choose the smaller digit) and 7 subjects with 7 runs of the larger task"),
            std::string::npos)
      << text;
  // The larger study's lines, counted in its files: the re-presented trials and the
  // test trials over all ten runs.
  int least = 72, most = 72, sum = 72 * 6;
  for (const std::string& f : larger) {
    int n = trial_lines(dir_.path() / "larger" / std::filesystem::path(f).filename());
    least = std::min(least, n);
    most = std::max(most, n);
    sum += n;
  }
  ASSERT_GT(most, 72) << "the model's errors give re-presented trials";
  char mean[32], re_mean[32];
  std::snprintf(mean, sizeof mean, "%.1f", sum / 10.0);
  std::snprintf(re_mean, sizeof re_mean, "%.1f", (sum - 720) / 10.0);
  const std::string re = std::string(re_mean) + " (range 0-" + std::to_string(most - 72) + ") re-presented";
  const std::string all = std::string(mean) + " (range 72-" + std::to_string(most) + ") test trials and ";
  EXPECT_NE(text.find("72 test trials of the first pass and " + re), std::string::npos) << text;
  EXPECT_NE(text.find(all), std::string::npos) << text;
  EXPECT_EQ(least, 72);  // no run is stopped: every first pass is whole
  EXPECT_NE(text.find("They come from 2 simulations with different settings: "), std::string::npos) << text;
  // The trials dropped: the error-free study's 432 lines and the larger study's.
  EXPECT_NE(text.find("Of the " + std::to_string(sum) + " trials of the subjects analysed, 0 (0.0%) were left out"),
            std::string::npos)
      << text;

  // A results file in a folder without a manifest, pooled with simulated ones: said so.
  std::filesystem::create_directories(dir_.path() / "lab");
  std::filesystem::copy_file(dir_.path() / "larger" / std::filesystem::path(larger[0]).filename(),
                             dir_.path() / "lab" / "Lab1.exp");
  testsupport::write_file(dir_.path() / "lab.cfg", "lab\r\nLab1\r\n");
  ASSERT_EQ(run("within.cfg lab.cfg"), 0) << file("err.txt");
  EXPECT_NE(file("out.md").find("real and simulated files are pooled in this analysis"), std::string::npos)
      << file("out.md");
}

// A study that did not finish (its manifest says so, as a stopped, killed or full-disk
// study leaves it): the paragraph says "simulated, not finished", and expdata says so
// once on standard error, for the folder, whatever the command.
TEST_F(MethodsOfASimulatedStudy, AStudyThatDidNotFinishIsSaidToBeSo) {
  simulate("cut", 3, sim::Design::kSingle, {}, true, 4);
  const std::filesystem::path manifest = dir_.path() / "cut" / "simulation.json";
  std::string text = file("cut/simulation.json");
  const size_t state = text.find("\"state\": \"finished\"");
  ASSERT_NE(state, std::string::npos) << text;
  text.replace(state, std::strlen("\"state\": \"finished\""), "\"state\": \"not finished\"");
  ASSERT_TRUE(testsupport::write_file(manifest, text));
  const std::string said = "expdata: cut/simulation.json: the simulated study there did not finish (not finished): "
                           "its files are not all it meant to write\n";
  ASSERT_EQ(run("cut.cfg"), 0) << file("err.txt");
  EXPECT_EQ(file("err.txt"), said);
  EXPECT_NE(file("out.md").find(" (simulated, not finished: the study ended before all its runs were done)"), std::string::npos)
      << file("out.md");
  const std::string cmd = "cd '" + dir_.path().string() + "' && '" EXPDATA_EXE "' trials cut.cfg >/dev/null 2>err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(file("err.txt"), said);
}

}  // namespace
