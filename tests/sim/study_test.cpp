// bradok-sim's study mode: the subjects it makes, the files and telvar.cfg it leaves,
// the same bytes whatever the number of workers, and a failing subject.
#include "sim/study.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "kit/study_manifest.hpp"
#include "results/results.hpp"
#include "sim/study_folder.hpp"
#include "support/scratch.hpp"
#include "support/small_disk.hpp"

namespace {

namespace fs = std::filesystem;

std::string lower3(const std::string& name) {
  std::string k = name.substr(0, 3);
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

TEST(StudySubjects, NamesDifferInTheirFirstThreeLettersUpToTheLargestStudy) {
  const std::vector<sim::StudySubject> all = sim::study_subjects(7, sim::kMaxStudySubjects);
  std::set<std::string> prefixes, files;
  std::set<uint32_t> seeds;
  std::map<std::string, int> sexes;
  for (const sim::StudySubject& s : all) {
    const std::string& n = s.answers.name;
    ASSERT_GE(n.size(), 3u) << n;
    ASSERT_LE(n.size(), 10u) << n;
    EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) << n;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(n[0]))) << n;
    EXPECT_TRUE(prefixes.insert(lower3(n)).second) << n;
    files.insert(s.results_file);
    seeds.insert(s.seed);
    const int age = std::stoi(s.answers.age);
    EXPECT_GE(age, 18);
    EXPECT_LE(age, 65);
    ++sexes[s.answers.sex];
    EXPECT_EQ(s.answers.run, "1");
    EXPECT_EQ(s.results_file, n.substr(0, 3) + "1.exp");
  }
  EXPECT_EQ(prefixes.count("com") + prefixes.count("lpt"), 0u);  // COM1, LPT1 are devices
  EXPECT_EQ(files.size(), all.size());
  EXPECT_EQ(seeds.size(), all.size());
  EXPECT_GT(sexes["0"], all.size() * 4 / 10);
  EXPECT_GT(sexes["1"], all.size() * 4 / 10);
  EXPECT_GT(sexes["2"], 0);
  // A smaller study is the beginning of a larger one; another seed, other subjects.
  const std::vector<sim::StudySubject> few = sim::study_subjects(7, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(few[i].answers.name, all[i].answers.name);
  EXPECT_NE(sim::study_subjects(8, 20)[0].seed, few[0].seed);
}

class Study : public testing::Test {
 protected:
  static sim::SimConfig config(const fs::path& out, int jobs) {
    sim::SimConfig c;
    c.subjects = 12;
    c.jobs = jobs;
    c.out_dir = out.string();
    c.seed = 3;
    c.model.snarc_ms = -5;
    c.spread.snarc_ms = 3;
    return c;
  }
  // Every file of the directory, by name.
  static std::map<std::string, std::string> files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = testsupport::read_file(e.path());
    return out;
  }
  testsupport::ScratchDir scratch_;
};

TEST_F(Study, WritesEverySubjectsFileAndTelvarCfgTheSameWhateverTheJobs) {
  const sim::StudyOutcome one = sim::run_study(config(scratch_.path() / "one", 1), nullptr);
  ASSERT_EQ(one.status, 0) << one.error;
  EXPECT_EQ(one.subjects_done, 12);
  const sim::StudyOutcome five = sim::run_study(config(scratch_.path() / "five" / "made", 5), nullptr);
  ASSERT_EQ(five.status, 0) << five.error;
  auto a = files(scratch_.path() / "one"), b = files(scratch_.path() / "five" / "made");
  // The manifests differ in their date alone.
  ASSERT_TRUE(a.count("simulation.json") && b.count("simulation.json"));
  nlohmann::json ma = nlohmann::json::parse(a.at("simulation.json")), mb = nlohmann::json::parse(b.at("simulation.json"));
  ma.erase("date");
  mb.erase("date");
  EXPECT_EQ(ma, mb);
  a.erase("simulation.json");
  b.erase("simulation.json");
  EXPECT_EQ(a, b);
  std::string listed = ".\r\n";
  for (const sim::StudySubject& s : sim::study_subjects(3, 12)) {
    listed += s.results_file + "\r\n";
    ASSERT_TRUE(a.count(s.results_file)) << s.results_file;
    // The header names the subject; the file ends with a whole line.
    const std::string& bytes = a.at(s.results_file);
    EXPECT_NE(bytes.find(s.answers.name), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  }
  EXPECT_EQ(a.at("telvar.cfg"), listed);
  EXPECT_EQ(a.size(), 13u);  // no work folder is left behind
  EXPECT_GT(one.trial_lines, 12 * 72);
}

// Earlier files of the subjects' names are moved aside as bradok moves them, whether
// they stand in the folder as the study names them or in another letter case (as a
// copy from another machine may): NAME.1, and the study's file beside it.
TEST_F(Study, EarlierFilesOfTheSameNamesAreKeptAsBackups) {
  const std::vector<sim::StudySubject> subjects = sim::study_subjects(3, 12);
  std::string upper = subjects[0].results_file;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* where : {"exact", "other_case"}) {
    const fs::path dir = scratch_.path() / where;
    fs::create_directories(dir);
    const std::string old_name = std::string(where) == "exact" ? subjects[1].results_file : upper;
    testsupport::write_file(dir / old_name, "old\r\n");
    sim::SimConfig c = config(dir, 3);
    c.force = true;  // the old file is no study's
    ASSERT_EQ(sim::run_study(c, nullptr).status, 0) << where;
    const auto left = files(dir);
    ASSERT_TRUE(left.count(old_name + ".1")) << where;
    EXPECT_EQ(left.at(old_name + ".1"), "old\r\n") << where;
    EXPECT_EQ(left.count(old_name), std::string(where) == "exact" ? 1u : 0u) << where;
    EXPECT_EQ(left.size(), 15u) << where;  // 12 files, telvar.cfg, simulation.json and the backup
  }
}

// What a study left in `dir` that it must not: a results file no manifest there names,
// or one whose bytes are not those of the complete study's file; a work folder, a
// temporary file; a manifest that disagrees with the outcome. One line each.
std::vector<std::string> study_faults(const fs::path& dir, const sim::StudyOutcome& out,
                                      const std::map<std::string, std::string>& whole) {
  std::vector<std::string> faults;
  std::vector<std::string> results;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".bradok-sim-", 0) == 0 || name.find(".part") != std::string::npos) faults.push_back("left " + name);
    if (!sim::is_results_file_name(name)) continue;
    results.push_back(name);
    const auto it = whole.find(name);
    if (it == whole.end() || testsupport::read_file(e.path()) != it->second) faults.push_back(name + " is not whole");
  }
  const bool has_manifest = fs::exists(dir / kit::kManifestName);
  if (out.manifest_left != has_manifest) faults.push_back("the outcome is wrong about the manifest");
  if (!has_manifest) {
    if (!results.empty()) faults.push_back(results.front() + " and no manifest");
    return faults;
  }
  kit::StudyManifest m;
  std::string why;
  if (!kit::parse_study_manifest(testsupport::read_file(dir / kit::kManifestName), &m, &why)) {
    faults.push_back("the manifest: " + why);
    return faults;
  }
  for (const std::string& name : results)
    if (std::find(m.files.begin(), m.files.end(), name) == m.files.end() &&
        std::find(m.moved_aside.begin(), m.moved_aside.end(), name) == m.moved_aside.end())
      faults.push_back(name + " is not in the manifest");
  if (m.finished() != (out.status == 0)) faults.push_back("the manifest says " + m.state + ", the status is " + std::to_string(out.status));
  for (const char* list : {"telvar.cfg", sim::kSmallerGroupList, sim::kLargerGroupList})
    if (fs::exists(dir / list) != (out.status == 0 && (list == std::string("telvar.cfg") || m.design == "between")))
      faults.push_back(std::string(list) + " and the status disagree");
  if (m.state == kit::kStudyNotFinished) {
    std::vector<std::string> listed = m.files, kept = out.kept;
    std::sort(listed.begin(), listed.end());
    std::sort(kept.begin(), kept.end());
    if (listed != kept) faults.push_back("the manifest does not list the files kept");
  }
  return faults;
}

// A full disk with 0 to 80 KiB free (each file takes at least 4 KiB of it): whatever
// the study could write, it leaves at most its manifest, saying it did not finish,
// and whole results files that the manifest names; a subject it names has no file;
// a study that could not write its manifest first writes nothing; its lists
// (telvar.cfg, and a group's between) stand only when it finished.
TEST_F(Study, AFullDiskLeavesOnlyWholeFilesTheManifestNames) {
  // 12 files either way: 12 subjects, or 6 in each group, whose lists come last.
  for (const sim::Design design : {sim::Design::kSingle, sim::Design::kBetween}) {
    SCOPED_TRACE(sim::design_name(design));
    const auto study = [&](const fs::path& dir) {
      sim::SimConfig c = config(dir, 3);
      c.design = design;
      c.subjects = design == sim::Design::kBetween ? 6 : 12;
      return c;
    };
    const fs::path whole_dir = scratch_.path() / "whole" / sim::design_name(design), disk = scratch_.path() / "disk";
    ASSERT_EQ(sim::run_study(study(whole_dir), nullptr).status, 0);
    const auto whole = files(whole_dir);
    fs::create_directories(disk);
    std::map<int, int> statuses;  // how many levels ended with each status
    for (int free_kib = 0; free_kib <= 80; free_kib += 4) {
      SCOPED_TRACE(std::to_string(free_kib) + " KiB free");
      const fs::path note = scratch_.path() / "note.txt";
      const int got = testsupport::on_small_disk(disk, 84, free_kib, [&] {
        const sim::StudyOutcome out = sim::run_study(study(disk), nullptr);
        std::vector<std::string> faults = study_faults(disk, out, whole);
        for (const sim::StudySubject& s : sim::study_subjects(3, 12))
          if (out.error.find("(" + s.results_file + ")") != std::string::npos && fs::exists(disk / s.results_file))
            faults.push_back("the subject named has a file: " + s.results_file);
        std::string text;
        for (const std::string& f : faults) text += f + "\n";
        testsupport::write_file(note, text);
        return out.status;
      });
      if (got == testsupport::kNoSmallDisk) GTEST_SKIP() << "no user namespace for a small file system";
      ASSERT_GE(got, 0);
      ++statuses[got];
      EXPECT_EQ(testsupport::read_file(note), "");
    }
    // The levels reach every end: nothing begun, files kept, the whole study.
    EXPECT_GT(statuses[2], 0);
    EXPECT_GT(statuses[1], 0);
    EXPECT_GT(statuses[0], 0);
  }
}

// A study holds its folder for its whole run: a second one into it is refused with one
// line and writes nothing.
TEST_F(Study, AFolderInUseIsRefused) {
  const fs::path dir = scratch_.path() / "busy";
  fs::create_directories(dir);
  const int held = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const sim::StudyOutcome out = sim::run_study(config(dir, 2), nullptr);
  close(held);
  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.error.find("is in use"), std::string::npos) << out.error;
  EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(sim::run_study(config(dir, 2), nullptr).status, 0) << "free again";
}

// --force moves a recorded file of a subject's name aside and says so; the file stays no
// study's, so the next study without --force refuses the folder for it.
TEST_F(Study, AForcedStudyNeverTakesARecordedFileForItsOwn) {
  const fs::path dir = scratch_.path() / "recorded";
  const std::string recorded = sim::study_subjects(3, 2)[0].results_file;
  testsupport::write_file(dir / recorded, "recorded\r\n");
  sim::SimConfig c = config(dir, 2);
  c.subjects = 2;
  c.force = true;
  const sim::StudyOutcome forced = sim::run_study(c, nullptr);
  ASSERT_EQ(forced.status, 0) << forced.error;
  ASSERT_EQ(forced.moved_not_own.size(), 1u);
  EXPECT_EQ(forced.moved_not_own[0], std::make_pair(recorded, recorded + ".1"));
  EXPECT_EQ(testsupport::read_file(dir / (recorded + ".1")), "recorded\r\n");
  c.force = false;
  const sim::StudyOutcome again = sim::run_study(c, nullptr);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.error.find(recorded + ".1"), std::string::npos) << again.error;
  EXPECT_EQ(sim::foreign_results_files(dir.string()), std::vector<std::string>{recorded + ".1"});
}

// The progress bar (on a terminal, bradok-sim gives it standard error) ends with every
// subject done on one line.
TEST_F(Study, ProgressEndsWithEverySubjectDone) {
  FILE* bar = std::tmpfile();
  ASSERT_NE(bar, nullptr);
  sim::SimConfig c = config(scratch_.path() / "bar", 2);
  c.subjects = 4;
  ASSERT_EQ(sim::run_study(c, bar).status, 0);
  std::rewind(bar);
  std::string text;
  for (int ch; (ch = std::fgetc(bar)) != EOF;) text += static_cast<char>(ch);
  std::fclose(bar);
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_NE(text.find("[##############################] 4/4 subjects", last), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

// The within-subject design: each subject runs both tasks, as runs 1 and 2, the smaller
// task first for every other subject; the same bytes whatever the jobs; the manifest
// lists the files and every parameter.
TEST_F(Study, WithinSubjectsEachRunsBothTasksInAlternatingOrder) {
  sim::SimConfig c = config(scratch_.path() / "within1", 1);
  c.subjects = 4;
  c.design = sim::Design::kWithin;
  c.model.hand_effect_ms = 25;
  const sim::StudyOutcome one = sim::run_study(c, nullptr);
  ASSERT_EQ(one.status, 0) << one.error;
  EXPECT_EQ(one.subjects_done, 4);
  EXPECT_EQ(one.runs_done, 8);
  c.out_dir = (scratch_.path() / "within3").string();
  c.jobs = 3;
  ASSERT_EQ(sim::run_study(c, nullptr).status, 0);
  auto a = files(scratch_.path() / "within1"), b = files(scratch_.path() / "within3");
  const nlohmann::json manifest = nlohmann::json::parse(a.at("simulation.json"));
  a.erase("simulation.json");
  b.erase("simulation.json");
  EXPECT_EQ(a, b);
  const std::vector<sim::StudySubject> subjects = sim::study_subjects(3, 4);
  std::vector<std::string> listed;
  std::string cfg = ".\r\n";
  for (size_t i = 0; i < subjects.size(); ++i) {
    const std::string stem = subjects[i].answers.name.substr(0, 3);
    const std::string first = a.at(stem + "1.exp"), second = a.at(stem + "2.exp");
    const bool smaller_first = i % 2 == 0;
    EXPECT_EQ(first.compare(0, 2, smaller_first ? results::kTaskCharSmaller : results::kTaskCharLarger), 0) << i;
    EXPECT_EQ(second.compare(0, 2, smaller_first ? results::kTaskCharLarger : results::kTaskCharSmaller), 0) << i;
    EXPECT_NE(first.substr(first.find('\n')), second.substr(second.find('\n'))) << "run 2 answers anew";
    listed.push_back(stem + "1.exp");
    listed.push_back(stem + "2.exp");
    cfg += stem + "1.exp\r\n" + stem + "2.exp\r\n";
  }
  EXPECT_EQ(a.at("telvar.cfg"), cfg);
  EXPECT_EQ(a.size(), 9u);
  EXPECT_EQ(manifest["generator"], "bradok-sim");
  EXPECT_EQ(manifest["design"], "within");
  EXPECT_EQ(manifest["subjects"], 4);
  EXPECT_EQ(manifest["seed"], 3);
  EXPECT_EQ(manifest["files"], listed);
  EXPECT_EQ(manifest["parameters"]["hand-effect"], 25.0);
  EXPECT_EQ(manifest["parameters"]["snarc"], -5.0);
  EXPECT_EQ(manifest["parameters"]["subject-sd-snarc"], 3.0);
  EXPECT_EQ(manifest["parameters"]["rt-mean"], 620.0);  // defaults too
  EXPECT_EQ(manifest["parameters"]["start"], "2024-04-15 10:00:00");
  EXPECT_FALSE(manifest["parameters"].contains("jobs"));
  EXPECT_EQ(std::string(manifest["date"]).size(), 20u);  // 2026-01-02T03:04:05Z
}

// The between-subjects design: a group per task, subjects 1, 3, 5, ... in the smaller
// task's, the others in the larger's, each one run; the same bytes whatever the jobs,
// another seed other files; telvar.cfg lists every run (as the other designs) and a list
// per group names that group's alone; the manifest records the design and N a group.
TEST_F(Study, BetweenSubjectsAGroupPerTaskTheSameWhateverTheJobs) {
  sim::SimConfig c = config(scratch_.path() / "between1", 1);
  c.subjects = 3;
  c.design = sim::Design::kBetween;
  const sim::StudyOutcome one = sim::run_study(c, nullptr);
  ASSERT_EQ(one.status, 0) << one.error;
  EXPECT_EQ(one.subjects_done, 6);
  EXPECT_EQ(one.runs_done, 6);
  for (const auto& [folder, jobs, seed] : {std::tuple{"between4", 4, 3u}, std::tuple{"other", 2, 4u}}) {
    c.out_dir = (scratch_.path() / folder).string();
    c.jobs = jobs;
    c.seed = seed;
    ASSERT_EQ(sim::run_study(c, nullptr).status, 0) << folder;
  }
  auto a = files(scratch_.path() / "between1"), b = files(scratch_.path() / "between4");
  const nlohmann::json manifest = nlohmann::json::parse(a.at("simulation.json"));
  a.erase("simulation.json");
  b.erase("simulation.json");
  EXPECT_EQ(a, b);
  auto other = files(scratch_.path() / "other");
  other.erase("simulation.json");
  EXPECT_NE(a, other);

  const std::vector<sim::StudySubject> subjects = sim::study_subjects(3, 6);
  std::vector<std::string> listed;
  std::string all = ".\r\n", smaller = ".\r\n", larger = ".\r\n";
  for (size_t i = 0; i < subjects.size(); ++i) {
    const std::string& name = subjects[i].results_file;
    ASSERT_TRUE(a.count(name)) << name;
    const bool in_smaller = i % 2 == 0;
    EXPECT_EQ(a.at(name).compare(0, 2, in_smaller ? results::kTaskCharSmaller : results::kTaskCharLarger), 0) << i;
    EXPECT_EQ(name.substr(name.size() - 5), "1.exp");
    listed.push_back(name);
    all += name + "\r\n";
    (in_smaller ? smaller : larger) += name + "\r\n";
  }
  EXPECT_EQ(a.at("telvar.cfg"), all);
  EXPECT_EQ(a.at(sim::kSmallerGroupList), smaller);
  EXPECT_EQ(a.at(sim::kLargerGroupList), larger);
  EXPECT_EQ(a.size(), 9u);
  EXPECT_EQ(manifest["design"], "between");
  EXPECT_EQ(manifest["parameters"]["design"], "between");
  EXPECT_EQ(manifest["subjects"], 3);
  EXPECT_EQ(manifest["files"], listed);
}

// A subject's two runs come from one set of parameters (its own), drawn once.
TEST(StudyRuns, BothRunsOfASubjectShareItsSeedAndNotTheirAnswers) {
  const std::vector<sim::StudySubject> subjects = sim::study_subjects(5, 3);
  const std::vector<sim::StudyRun> single = sim::study_runs(subjects, sim::Design::kSingle);
  ASSERT_EQ(single.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(single[i].results_file, subjects[i].results_file);
    EXPECT_EQ(single[i].trial_seed, subjects[i].seed);
    EXPECT_TRUE(single[i].task_option.empty());
  }
  const std::vector<sim::StudyRun> within = sim::study_runs(subjects, sim::Design::kWithin);
  ASSERT_EQ(within.size(), 6u);
  const char* tasks[] = {"-es", "-el", "-el", "-es", "-es", "-el"};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(within[k].subject, static_cast<int>(k / 2));
    EXPECT_EQ(within[k].seed, subjects[k / 2].seed);
    EXPECT_EQ(within[k].answers.run, k % 2 == 0 ? "1" : "2");
    EXPECT_EQ(within[k].task_option, tasks[k]) << k;
  }
  EXPECT_EQ(within[0].trial_seed, subjects[0].seed);  // run 1 as in a single-task study
  EXPECT_NE(within[1].trial_seed, within[0].trial_seed);
}

// Between subjects the groups alternate over the study's subjects, each one run of its
// own seed: a group's k-th subject is the same in a study of any size.
TEST(StudyRuns, BetweenGroupsAlternateAndKeepTheirSubjectsWhateverTheSize) {
  const std::vector<sim::StudySubject> subjects = sim::study_subjects(5, sim::study_size(3, sim::Design::kBetween));
  ASSERT_EQ(subjects.size(), 6u);
  const std::vector<sim::StudyRun> between = sim::study_runs(subjects, sim::Design::kBetween);
  ASSERT_EQ(between.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(between[k].subject, static_cast<int>(k));
    EXPECT_EQ(between[k].task_option, k % 2 == 0 ? "-es" : "-el") << k;
    EXPECT_EQ(between[k].answers.run, "1");
    EXPECT_EQ(between[k].seed, subjects[k].seed);
    EXPECT_EQ(between[k].trial_seed, subjects[k].seed);
    EXPECT_EQ(between[k].results_file, subjects[k].results_file);
  }
  const std::vector<sim::StudyRun> larger =
      sim::study_runs(sim::study_subjects(5, sim::study_size(5, sim::Design::kBetween)), sim::Design::kBetween);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(larger[k].results_file, between[k].results_file);
}

// What a study in a process of its own left: its outcome, and the folder.
struct Stopped {
  int stop_signal = -1, status = -1, runs_done = -1, jobs = -1;
  std::string error;
  std::vector<std::string> kept;
};

// A progress stream that does `act` (in the study's process) when the first report
// has come, so that a stop falls while the study runs, at a point every run reaches.
void (*stream_act)() = nullptr;
FILE* acting_stream(void (*act)()) {
  stream_act = act;
  cookie_io_functions_t io{};
  io.write = [](void*, const char*, size_t n) -> ssize_t {
    if (stream_act != nullptr) std::exchange(stream_act, nullptr)();
    return static_cast<ssize_t>(n);
  };
  return fopencookie(nullptr, "w", io);
}

// Runs the study in a child process of its own process group, with `act` done at the
// first report; its outcome comes back through a file.
Stopped study_in_child(const sim::SimConfig& c, void (*act)(), const fs::path& note) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    FILE* bar = acting_stream(act);
    const sim::StudyOutcome o = sim::run_study(c, bar);
    nlohmann::json j = {{"stop_signal", o.stop_signal}, {"status", o.status}, {"runs_done", o.runs_done},
                        {"jobs", o.jobs}, {"error", o.error}, {"kept", o.kept}};
    std::ofstream(note) << j.dump();
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Stopped s;
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return s;  // killed by the stop itself
  const nlohmann::json j = nlohmann::json::parse(testsupport::read_file(note));
  s.stop_signal = j["stop_signal"];
  s.status = j["status"];
  s.runs_done = j["runs_done"];
  s.jobs = j["jobs"];
  s.error = j["error"];
  s.kept = j["kept"].get<std::vector<std::string>>();
  return s;
}

// The children of this process, from /proc.
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  for (pid_t p; in >> p;) out.push_back(p);
  return out;
}

// A stop by a signal, to the whole process group (as timeout and Ctrl+C send it) or to
// the study's process alone: the workers end at once, the study says what it kept, and
// the folder holds only whole results files, each the same bytes as the complete
// study's, listed in simulation.json, which says the study did not finish, and no work
// folder and no telvar.cfg.
struct StopCase {
  const char* name;
  int signal;
  void (*act)();
};

class StudyStop : public Study, public testing::WithParamInterface<StopCase> {};

TEST_P(StudyStop, LeavesOnlyWholeFilesAndSaysWhatItKept) {
  sim::SimConfig c = config(scratch_.path() / "whole", 1);
  c.subjects = 40;
  ASSERT_EQ(sim::run_study(c, nullptr).status, 0);
  const auto whole = files(scratch_.path() / "whole");
  c.out_dir = (scratch_.path() / "stopped").string();
  c.jobs = 3;
  const Stopped s = study_in_child(c, GetParam().act, scratch_.path() / "note.json");
  ASSERT_EQ(s.stop_signal, GetParam().signal) << s.error;
  EXPECT_EQ(s.status, 1);
  EXPECT_LT(s.runs_done, 40);
  EXPECT_EQ(static_cast<int>(s.kept.size()), s.runs_done);
  auto left = files(c.out_dir);
  EXPECT_EQ(left.count("telvar.cfg"), 0u);
  std::vector<std::string> exp_files;
  for (const auto& [name, bytes] : left) {
    if (name == "simulation.json") continue;
    ASSERT_TRUE(whole.count(name)) << "not a results file of the study: " << name;
    EXPECT_EQ(bytes, whole.at(name)) << name;
    exp_files.push_back(name);
  }
  std::vector<std::string> kept = s.kept;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(exp_files, kept);
  ASSERT_TRUE(left.count("simulation.json"));
  const nlohmann::json manifest = nlohmann::json::parse(left.at("simulation.json"));
  EXPECT_EQ(manifest["state"], kit::kStudyNotFinished);
  std::vector<std::string> listed = manifest["files"];
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StudyStop,
    testing::Values(StopCase{"TermToTheGroup", SIGTERM, [] { kill(0, SIGTERM); }},
                    StopCase{"IntToTheGroup", SIGINT, [] { kill(0, SIGINT); }},
                    StopCase{"HupToTheStudy", SIGHUP, [] { raise(SIGHUP); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A worker killed from outside stops the study as a failing subject does: the runs in
// hand finish, no later one starts, the study says which worker died and how.
TEST_F(Study, AWorkerKilledBySignalStopsTheStudy) {
  sim::SimConfig c = config(scratch_.path() / "killed", 2);
  c.subjects = 200;
  const Stopped s = study_in_child(c, [] {
    const std::vector<pid_t> workers = children();
    if (!workers.empty()) kill(workers.front(), SIGKILL);
  }, scratch_.path() / "note.json");
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.stop_signal, 0);
  EXPECT_NE(s.error.find("signal 9"), std::string::npos) << s.error;
  // No run starts once the study has seen the death; how many the other worker finished
  // before that depends on the machine's load, far fewer than the study holds.
  EXPECT_LT(s.runs_done, 200);
  EXPECT_EQ(static_cast<int>(s.kept.size()), s.runs_done);
  const auto left = files(c.out_dir);
  EXPECT_EQ(left.count("telvar.cfg"), 0u);
  const kit::StudyManifest m = [&] {
    kit::StudyManifest read;
    std::string why;
    EXPECT_TRUE(kit::parse_study_manifest(left.at("simulation.json"), &read, &why)) << why;
    return read;
  }();
  EXPECT_EQ(m.state, kit::kStudyNotFinished);
  EXPECT_EQ(m.files, s.kept);
  for (const auto& [name, bytes] : left) {
    if (name == "simulation.json") continue;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    EXPECT_NE(std::find(s.kept.begin(), s.kept.end(), name), s.kept.end()) << name;
  }
}

// The default number of workers follows the CPUs this process may run on.
TEST_F(Study, DefaultJobsFollowTheCpuAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  sim::SimConfig c = config(scratch_.path() / "one_cpu", 0);
  c.subjects = 4;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(10);
    const sim::StudyOutcome o = sim::run_study(c, nullptr);
    _exit(o.status != 0 ? 11 : o.jobs);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);  // one worker
  c.out_dir = (scratch_.path() / "all_cpus").string();
  const sim::StudyOutcome o = sim::run_study(c, nullptr);
  EXPECT_EQ(o.jobs, std::min(4, CPU_COUNT(&all)));
}

// A study moves an earlier telvar.cfg and simulation.json aside as bradok moves a
// results file, and may write again into a folder of its own.
TEST_F(Study, EarlierListsAreMovedAsideAndTheFolderTakesItsOwnStudyAgain) {
  const fs::path dir = scratch_.path() / "again";
  fs::create_directories(dir);
  testsupport::write_file(dir / "telvar.cfg", "data\\\r\nmine.exp\r\n");
  sim::SimConfig c = config(dir, 2);
  c.subjects = 3;
  ASSERT_EQ(sim::run_study(c, nullptr).status, 0);
  auto left = files(dir);
  EXPECT_EQ(left.at("telvar.cfg.1"), "data\\\r\nmine.exp\r\n");
  const std::string first_manifest = left.at("simulation.json");
  const sim::StudyOutcome again = sim::run_study(c, nullptr);
  ASSERT_EQ(again.status, 0) << again.error;
  left = files(dir);
  EXPECT_EQ(left.at("simulation.json.1"), first_manifest);
  EXPECT_EQ(left.at("telvar.cfg.2"), left.at("telvar.cfg"));
  for (const sim::StudySubject& s : sim::study_subjects(3, 3)) EXPECT_EQ(left.count(s.results_file + ".1"), 1u);
  EXPECT_EQ(left.size(), 3u * 2 + 3 + 2);  // files and backups, three lists, two manifests
}

// Results files that no study in the folder wrote make the study refuse it, unless
// told to go on; nothing is written either way but by the study told so.
TEST_F(Study, AFolderWithResultsFilesNotItsOwnIsRefusedUnlessForced) {
  for (const char* foreign : {"Abe1.exp", "ABE1.EXP.1", "x.exp"}) {
    const fs::path dir = scratch_.path() / (std::string("f_") + foreign);
    fs::create_directories(dir);
    testsupport::write_file(dir / foreign, "real data\r\n");
    sim::SimConfig c = config(dir, 2);
    c.subjects = 2;
    const sim::StudyOutcome refused = sim::run_study(c, nullptr);
    EXPECT_EQ(refused.status, 2) << foreign;
    EXPECT_NE(refused.error.find(foreign), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("--force"), std::string::npos) << refused.error;
    EXPECT_EQ(files(dir).size(), 1u) << foreign;
    c.force = true;
    EXPECT_EQ(sim::run_study(c, nullptr).status, 0) << foreign;
    EXPECT_EQ(files(dir).at(foreign), "real data\r\n");
  }
  // Names that are not results files do not count.
  for (const char* name : {"Abe1.exp", "ABE1.EXP", "Abe1.exp.12", "my.export.exp", "a.exp.1"})
    EXPECT_TRUE(sim::is_results_file_name(name)) << name;
  for (const char* name : {"exp.txt", "a.exp.txt", "a.expx", ".exp", "a.exp.", "telvar.cfg.1"})
    EXPECT_FALSE(sim::is_results_file_name(name)) << name;
  const fs::path other = scratch_.path() / "other";
  fs::create_directories(other);
  testsupport::write_file(other / "notes.txt", "x");
  testsupport::write_file(other / "exp.txt", "x");
  sim::SimConfig c = config(other, 2);
  c.subjects = 2;
  EXPECT_EQ(sim::run_study(c, nullptr).status, 0);
}

// A study killed outright leaves its work folder; the next study in the folder takes
// away such folders of processes that have ended, and no other folder.
TEST_F(Study, WorkFoldersOfEndedStudiesGo) {
  const fs::path dir = scratch_.path() / "stale";
  const fs::path ended = dir / ".bradok-sim-999999999-0", alive = dir / (".bradok-sim-" + std::to_string(getpid()) + "-7");
  fs::create_directories(ended);
  fs::create_directories(alive);
  testsupport::write_file(ended / "Abe1.exp", "part of a ");
  sim::SimConfig c = config(dir, 2);
  c.subjects = 2;
  ASSERT_EQ(sim::run_study(c, nullptr).status, 0);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::is_directory(alive));
}

TEST_F(Study, AnOutputPlaceThatIsAFileEndsWithStatus2) {
  testsupport::write_file(scratch_.path() / "taken", "x");
  const sim::StudyOutcome out = sim::run_study(config(scratch_.path() / "taken", 2), nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.error.find("taken"), std::string::npos);
}

}  // namespace
