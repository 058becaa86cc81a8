// bradok-sim: pilots a study without a person at the keyboard. Runs bradok's
// experiment on the virtual PC-9801 with a simulated subject and leaves the results
// file in the current directory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "bradok/experiment/experiment.hpp"
#include "host/headless/headless.hpp"
#include "kit/exit_status.hpp"
#include "kit/version.hpp"
#include "sim/simulation.hpp"
#include "sim/study.hpp"

// Turns the command line into one of four outcomes: help or version text, a usage error, a study
// of several subjects, or a single run. Study mode returns from its own branch, so the warnings
// and summary at the end belong to a single run only. Results go to standard output and problems
// to standard error.
int main(int argc, char** argv) {
  sim::SimConfig config;
  std::string error;
  const int parsed = sim::parse_sim_args(argc, argv, &config, &error);
  if (parsed == 1) {
    sim::print_sim_help(stdout);
    return 0;
  }
  if (parsed == 2) {
    kit::print_version("bradok-sim");
    return 0;
  }
  if (parsed < 0) {
    std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
    return kit::kExitSimUsage;
  }
  if (config.subjects > 0) {
    // The stream is passed only when standard error is a terminal; redirected to a file or pipe,
    // the study gets null.
    const sim::StudyOutcome study = sim::run_study(config, isatty(STDERR_FILENO) ? stderr : nullptr);
    if (study.status != 0) {
      std::fprintf(stderr, "bradok-sim: %s\n", study.error.c_str());
      return study.status;
    }
    // The floor on the seconds keeps the rate finite: 500 subjects in 0 s would divide by 1e-9,
    // not by zero.
    std::printf("bradok-sim: %d subjects in %s with telvar.cfg: %ld trials, %ld errors, mean correct "
                "response time %.1f ms; %.1f s, %.0f subjects/s\n",
                study.subjects_done, config.out_dir.c_str(), study.trial_lines, study.error_lines,
                study.mean_correct_rt, study.seconds, study.subjects_done / std::max(study.seconds, 1e-9));
    return 0;
  }
  const sim::SimOutcome out = sim::run_simulation(config);
  report_kept_backup("bradok-sim");
  // A stall does not return here, so the trials it did record are still summarised below.
  if (out.status == kit::kExitIdle || out.status == kit::kExitTimeLimit) {
    std::fprintf(stderr, "bradok-sim: the run stalled (status %d) after %d trials\n", out.status,
                 out.subject.trials);
  }
  if (out.subject.snapshot_failed) std::fprintf(stderr, "bradok-sim: a snapshot could not be written\n");
  if (out.subject.unrecognised > 0)
    std::fprintf(stderr, "bradok-sim: the subject could not read the digits of %d trials and guessed\n",
                 out.subject.unrecognised);
  if (!out.results_file.empty()) {
    std::printf("bradok-sim: %s: %d trials, %d errors, mean correct response time %.1f ms\n",
                out.results_file.c_str(), out.trial_lines, out.error_lines, out.mean_correct_rt);
  }
  // Failed snapshots and guessed trials only warn; they leave this status unchanged.
  return out.status;
}
