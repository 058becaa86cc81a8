// A simulated study: N subjects, each one bradok-sim run with its own name, age, sex
// and seed, J at a time, into one directory with a telvar.cfg that lists their files.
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

struct StudyOutcome {
  int status = 0;             // 0 all subjects complete, else kit::kExitStudyFailed / kExitStudyNotStarted
  std::string error;          // why, naming the subject
  int subjects_done = 0;
  long trial_lines = 0;
  long error_lines = 0;
  double mean_correct_rt = 0;  // over the subjects' means
  double seconds = 0;          // wall-clock time of the study
};

// Runs the study config.subjects subjects, config.jobs at a time (0: one per core),
// into config.out_dir (made when missing), each with config's bradok options, model
// and spread. Each results file is written once and put on the disk when complete; a
// failed subject's partial file is removed, the subjects in hand finish and no later
// one starts; telvar.cfg is written only when every subject completed. A progress
// bar goes to `progress` when it is not null.
// REQUIRES: config.subjects between 1 and kMaxStudySubjects.
StudyOutcome run_study(const SimConfig& config, FILE* progress);

}  // namespace sim
