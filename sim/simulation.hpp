// bradok-sim's run: bradok's experiment on a virtual PC-9801 with the headless host
// and a simulated subject at its keyboard, and the command line that sets it up.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "pc98/dos_services.hpp"
#include "sim/model.hpp"
#include "sim/subject.hpp"

namespace sim {

struct SimConfig {
  std::vector<std::string> bradok_args;  // passed to bradok as they stand (-e, -p, ...)
  Answers answers;
  bool start_now = false;                // the machine's clock starts at the host's time
  pc98::CivilTime start{2024, 4, 15, 10, 0, 0, 0};
  uint32_t seed = 1;
  ModelParams model;                     // the study's values
  SubjectSpread spread;                  // and their spread across subjects
  std::string snapshot_dir;              // empty: no snapshots
  int snapshot_trial = 7;                // the first test trial
  // A study (subjects > 0): that many subjects, `jobs` at a time (0: one per core),
  // their results files and telvar.cfg in out_dir.
  int subjects = 0;
  int jobs = 0;
  std::string out_dir = ".";
};

// Reads bradok-sim's command line into *config. Returns 0 to run, 1 when --help was
// asked for, 2 for --version, -1 with *error set for a bad option.
int parse_sim_args(int argc, char** argv, SimConfig* config, std::string* error);
void print_sim_help(FILE* to);

struct SimOutcome {
  int status = 0;            // bradok's exit status, or the host's when the run stalled
  std::string results_file;  // the file bradok wrote, empty when none
  bool header_read = false;  // the file has its header line
  int trial_lines = 0;       // in the results file
  int error_lines = 0;       // of them with flag 0
  double mean_correct_rt = 0;
  SubjectLog subject;
};

// Runs one experiment in the current directory (where bradok writes its results file),
// the subject's parameters drawn by draw_subject(model, spread, seed).
SimOutcome run_simulation(const SimConfig& config);

}  // namespace sim
