// A simulated study: N subjects, each one bradok-sim run (or two, one per task, in the
// within-subject design) with its own name, age, sex and seed, J at a time, into one
// directory with a telvar.cfg that lists their files and a manifest, simulation.json,
// that says how they were made.
//
// Each subject runs in a worker process of its own machine: bradok's code keeps its
// state in program-wide variables and the machine the primitives reach is one per
// process, so subjects cannot share a process at the same time. A worker runs one
// subject after another (bradok_main resets that state). Every subject's file
// depends on its own options only, so the files are the same whatever J is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulation.hpp"

namespace sim {

// Letter triples (the results file takes a name's first three characters), less the
// two that would make a DOS device name with the run number (COM1, LPT1).
constexpr int kMaxStudySubjects = 26 * 26 * 26 - 2;

struct StudySubject {
  Answers answers;
  uint32_t seed = 0;
  std::string results_file;  // the name bradok forms from the name and the run
};

// Subjects 0 .. n-1 of the study seeded `study_seed`: romanised Japanese names of 3 to
// 10 letters whose first three letters differ between any two subjects (letter case
// aside), ages mostly of students, sexes 0 and 1 about equally and some 2, run 1,
// seeds derived from study_seed. Subject i is the same whatever n is.
// REQUIRES: 0 <= n <= kMaxStudySubjects.
std::vector<StudySubject> study_subjects(uint32_t study_seed, int n);

// One run of a study: subject `subject`'s answers with the run number, the seed of its
// parameters (the subject's) and of its answers in this run, the task option it adds
// to bradok's (empty: bradok's options choose).
struct StudyRun {
  int subject = 0;
  Answers answers;
  uint32_t seed = 0;
  uint32_t trial_seed = 0;
  std::string task_option;
  std::string results_file;
};

// The runs of the subjects under `design`: one each, as the subject stands, or two,
// runs 1 and 2, the smaller task first for subjects 0, 2, 4, ... and the larger first
// for the others; run 1's answers are drawn from the subject's seed, run 2's from one
// of its own.
std::vector<StudyRun> study_runs(const std::vector<StudySubject>& subjects, Design design);

// The manifest a study writes into its folder, and the results files it lists.
inline constexpr char kManifestName[] = "simulation.json";

// Whether `name` is a results file's (NAME.exp, or a backup NAME.exp.n; any letter case).
bool is_results_file_name(const std::string& name);

// The results files of `dir` that no manifest there (simulation.json or a backup of
// it) lists, themselves or as backups: files a study did not write.
std::vector<std::string> foreign_results_files(const std::string& dir);

struct StudyOutcome {
  int status = 0;             // 0 all subjects complete, else kit::kExitStudyFailed / kExitStudyNotStarted
  std::string error;          // why, naming the subject
  int stop_signal = 0;        // the signal that stopped the study, 0 when none did
  std::vector<std::string> kept;  // the results files written whole, in the order of the runs
  int jobs = 0;               // the workers started
  int runs_done = 0;
  int subjects_done = 0;      // subjects all of whose runs are done
  long trial_lines = 0;
  long error_lines = 0;
  double mean_correct_rt = 0;  // over the runs' means
  double seconds = 0;          // wall-clock time of the study
};

// Runs the study config.subjects subjects, config.jobs at a time (0: one per CPU this
// process may run on), into config.out_dir (made when missing; refused when it holds
// results files no study there wrote, unless config.force), each with config's bradok
// options, model and spread. Each results file is written under a name of its own in
// a work folder and renamed into place when whole (an earlier file of its name moved
// aside as bradok does); a failed subject's or killed worker's partial file is
// removed, the subjects in hand finish and no later one starts. SIGINT, SIGTERM and
// SIGHUP stop the workers at once (stop_signal says which); the work folders go.
// telvar.cfg is written only when every subject completed, the manifest whenever a
// file was kept, each under a temporary name and renamed, an earlier one moved aside
// as NAME.1, NAME.2, ... A progress bar goes to `progress` when it is not null.
// REQUIRES: config.subjects between 1 and kMaxStudySubjects.
StudyOutcome run_study(const SimConfig& config, FILE* progress);

}  // namespace sim
