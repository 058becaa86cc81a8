// bradok-sim: pilots a study without a person at the keyboard. Runs bradok's
// experiment on the virtual PC-9801 with a simulated subject and leaves the results
// file in --out (default the current directory).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bradok/experiment/experiment.hpp"
#include "host/headless/headless.hpp"
#include "kit/exit_status.hpp"
#include "kit/plural.hpp"
#include "kit/version.hpp"
#include "sim/simulation.hpp"
#include "sim/study.hpp"

namespace {

int study(const sim::SimConfig& config) {
  const sim::StudyOutcome study = sim::run_study(config, isatty(STDERR_FILENO) ? stderr : nullptr);
  if (study.stop_signal != 0) {
    std::fprintf(stderr,
                 "bradok-sim: stopped by signal %d (%s): %s kept whole in %s%s, no telvar.cfg\n",
                 study.stop_signal, strsignal(study.stop_signal),
                 kit::counted(static_cast<long long>(study.kept.size()), "results file", "results files").c_str(),
                 config.out_dir.c_str(),
                 study.kept.empty() ? "" : " (listed in simulation.json)");
    // Ended by the signal itself, so that the shell or script that sent it sees so.
    std::fflush(stdout);
    signal(study.stop_signal, SIG_DFL);
    raise(study.stop_signal);
    return kit::kExitStudyFailed;
  }
  if (study.status != 0) {
    std::fprintf(stderr, "bradok-sim: %s\n", study.error.c_str());
    if (!study.kept.empty())
      std::fprintf(stderr, "bradok-sim: %s kept whole in %s (listed in simulation.json)\n",
                   kit::counted(static_cast<long long>(study.kept.size()), "results file", "results files").c_str(),
                   config.out_dir.c_str());
    return study.status;
  }
  std::printf("bradok-sim: %s (%s) in %s with telvar.cfg and simulation.json: %s, "
              "%s, mean correct response time %.1f ms; %.1f s, %.0f subjects/s\n",
              kit::counted(study.subjects_done, "subject", "subjects").c_str(),
              kit::counted(study.runs_done, "run", "runs").c_str(), config.out_dir.c_str(),
              kit::counted(study.trial_lines, "trial", "trials").c_str(),
              kit::counted(study.error_lines, "error", "errors").c_str(), study.mean_correct_rt, study.seconds,
              study.subjects_done / std::max(study.seconds, 1e-9));
  return kit::kExitOk;
}

int single(const sim::SimConfig& config) {
  sim::SimOutcome out;
  std::string error;
  if (!sim::run_single(config, &out, &error)) {
    std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
    return kit::kExitSimUsage;
  }
  report_kept_backup("bradok-sim");
  if (out.status == kit::kExitIdle || out.status == kit::kExitTimeLimit) {
    std::fprintf(stderr, "bradok-sim: the run stalled (status %d) after %s\n", out.status,
                 kit::counted(out.subject.trials, "trial", "trials").c_str());
  }
  if (out.subject.snapshot_failed) std::fprintf(stderr, "bradok-sim: a snapshot could not be written\n");
  if (out.subject.unrecognised > 0)
    std::fprintf(stderr, "bradok-sim: the subject could not read the digits of %s and guessed\n",
                 kit::counted(out.subject.unrecognised, "trial", "trials").c_str());
  if (out.results_file.empty()) {
    if (out.status == 0) {
      std::fprintf(stderr, "bradok-sim: the run wrote no results file\n");
      return kit::kExitSimUsage;
    }
    return out.status;
  }
  std::printf("bradok-sim: %s: %s, %s, mean correct response time %.1f ms\n", out.results_file.c_str(),
              kit::counted(out.trial_lines, "trial", "trials").c_str(),
              kit::counted(out.error_lines, "error", "errors").c_str(), out.mean_correct_rt);
  return out.status;
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimConfig config;
  std::string error;
  switch (sim::parse_sim_args(argc, argv, &config, &error)) {
    case sim::ParseResult::kHelp:
      sim::print_sim_help(stdout);
      return kit::kExitOk;
    case sim::ParseResult::kVersion:
      kit::print_version("bradok-sim");
      return kit::kExitOk;
    case sim::ParseResult::kBad:
      std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
      return kit::kExitSimUsage;
    case sim::ParseResult::kRun:
      break;
  }
  return config.subjects > 0 ? study(config) : single(config);
}
