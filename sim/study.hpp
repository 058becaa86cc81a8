// A simulated study: N subjects (sim/study_subjects.hpp), each one bradok-sim run (or
// two, one per task, in the within-subject design; N in each task's group in the
// between-subjects design), J at a time (sim/worker_pool.hpp), into one folder
// (sim/study_folder.hpp) with a telvar.cfg that lists their files (and a list a group,
// between) and a manifest, simulation.json (kit/study_manifest.hpp), that says how
// they were made and which files are the study's.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sim/simulation.hpp"
#include "sim/study_subjects.hpp"

namespace sim {

struct StudyOutcome {
  int status = 0;             // 0 all subjects complete, else kit::kExitStudyFailed / kExitStudyNotStarted
  std::string error;          // why, naming the subject
  int stop_signal = 0;        // the signal that stopped the study, 0 when none did
  std::vector<std::string> kept;  // the results files written whole, in the order of the runs
  // Results files no manifest listed, moved aside under --force (name, backup name).
  std::vector<std::pair<std::string, std::string>> moved_not_own;
  bool manifest_left = false;  // the study's simulation.json stands in the folder
  bool finished = false;       // and says the study finished
  int jobs = 0;               // the workers started
  int runs_done = 0;
  int subjects_done = 0;      // subjects all of whose runs are done
  long trial_lines = 0;
  long error_lines = 0;
  double mean_correct_rt = 0;  // over the runs' means
  double seconds = 0;          // wall-clock time of the study
};

// Runs the study config.subjects subjects into config.out_dir (made when missing), each
// with config's bradok options, model and spread, holding a lock on the folder from the
// start to the end of its last worker (a second study into it is refused). A folder
// holding results files no manifest there lists is refused unless config.force.
//
// The manifest comes first, saying the study is running and naming every file the study
// means to write and the earlier files of its own it moves aside; then every earlier
// file of the runs' names is moved aside (NAME.1, NAME.2, ... as bradok moves a results
// file; a file no manifest listed is reported in moved_not_own and stays no study's);
// then the runs. At the end telvar.cfg (and the groups' lists) is written when every
// subject completed, and the manifest is rewritten with the files kept whole, finished
// or not. A stop, a failure or a kill leaves at most a manifest that says the study did
// not finish and names every results file it holds. Each list is written under a
// temporary name and renamed, an earlier list of another study moved aside as NAME.1,
// NAME.2, ... A progress bar goes to `progress` when it is not null.
// REQUIRES: study_size(config.subjects, config.design) between 1 and kMaxStudySubjects.
StudyOutcome run_study(const SimConfig& config, FILE* progress);

}  // namespace sim
