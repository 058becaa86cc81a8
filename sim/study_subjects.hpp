// A study's subjects and their runs: names, ages, sexes and seeds, each subject the
// same whatever the size of the study, and the runs the design gives them.
#pragma once
#include <cstdint>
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

// The subjects a study of `n` has under `design`: n, or n in each of the two groups.
int study_size(int n, Design design);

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

// The runs of the subjects under `design`: one each, as the subject stands (single);
// two, runs 1 and 2, the smaller task first for subjects 0, 2, 4, ... and the larger
// first for the others, run 1's answers drawn from the subject's seed, run 2's from one
// of its own (within); or one each, run 1, the smaller task for subjects 0, 2, 4, ...
// (the first group) and the larger for the others (the second group), so that the
// groups' names differ as any two subjects' do and a group's k-th subject is the same
// whatever the study's size (between).
std::vector<StudyRun> study_runs(const std::vector<StudySubject>& subjects, Design design);

}  // namespace sim
