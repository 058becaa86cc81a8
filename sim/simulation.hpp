// bradok-sim's run: bradok's experiment on a virtual PC-9801 with the headless host
// and a simulated subject at its keyboard, set up as the command line says
// (sim/sim_cli.hpp reads it).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pc98/dos_services.hpp"
#include "sim/model.hpp"
#include "sim/subject.hpp"

namespace sim {

// How a study gives its subjects the tasks: each subject one run of the task bradok's
// options choose; each subject both tasks, as runs 1 and 2, the order alternating from
// one subject to the next; or one group per task, each subject one run of its group's.
enum class Design { kSingle, kWithin, kBetween };

// "single", "within", "between": the design's name on the command line and in a
// study's manifest.
const char* design_name(Design d);

struct SimConfig {
  std::vector<std::string> bradok_args;  // passed to bradok as they stand (-e, -p, ...)
  std::string settings_file;             // --settings FILE, empty when none
  Answers answers;
  bool start_now = false;                // the machine's clock starts at the host's time
  pc98::CivilTime start{2024, 4, 15, 10, 0, 0, 0};
  uint32_t seed = 1;                     // the subject's parameters, and its trials unless:
  std::optional<uint32_t> trial_seed;    // the generator of its answers in this run
  ModelParams model;                     // the study's values
  SubjectSpread spread;                  // and their spread across subjects
  std::string snapshot_dir;              // empty: no snapshots
  int snapshot_trial = 7;                // the first test trial
  // A study (subjects > 0): that many subjects (in each group, between), `jobs` at a time (0: one per CPU this
  // process may run on), their results files, telvar.cfg and simulation.json in out_dir.
  // A single run writes its results file in out_dir too.
  int subjects = 0;
  int jobs = 0;
  Design design = Design::kSingle;
  bool force = false;                    // a study may write among results files not its own
  std::string out_dir = ".";
};

// bradok's options for a run in `dir`: a pattern file bradok would find from the
// current directory is named by its path from `dir`. False with *error set when no
// name for it fits bradok's limit.
bool bradok_args_for(const SimConfig& c, const std::string& dir, std::vector<std::string>* out,
                     std::string* error);

struct SimOutcome {
  int status = 0;            // bradok's exit status, or the host's when the run stalled
  std::string results_file;  // the file bradok wrote, empty when none
  bool cut_short = false;    // status 1 with a file of the run's: bradok could not write it to its end
  bool empty_removed = false;  // and it held nothing, and was removed (results_file names it)
  bool header_read = false;  // the file has its header line
  int trial_lines = 0;       // in the results file
  int error_lines = 0;       // of them with flag 0
  double mean_correct_rt = 0;
  SubjectLog subject;
};

// Runs one experiment in the current directory (where bradok writes its results file;
// in memory while dos_memory_disk is chosen), the subject's parameters drawn by
// draw_subject(model, spread, seed).
SimOutcome run_simulation(const SimConfig& config);

// A single run as the command runs it: in config.out_dir (made when missing), the
// results file named by its path from the current directory. False with *error set
// when the run could not be set up.
bool run_single(const SimConfig& config, SimOutcome* outcome, std::string* error);

}  // namespace sim
