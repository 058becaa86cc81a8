// bradok-sim: pilots a study without a person at the keyboard. Runs bradok's
// experiment on the virtual PC-9801 with a simulated subject and leaves the results
// file in --out (default the current directory).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/headless/headless.hpp"
#include "kit/exit_status.hpp"
#include "kit/options.hpp"
#include "kit/stream_close.hpp"
#include "kit/plural.hpp"
#include "kit/version.hpp"
#include "power/power.hpp"
#include "sim/program_door.hpp"
#include "sim/sim_cli.hpp"
#include "sim/simulation.hpp"
#include "sim/study.hpp"
#include "sim/study_folder.hpp"

namespace {

// Where the files kept stand, and what names them: the last words of a study's line.
std::string kept_whole(const sim::StudyOutcome& study, const std::string& dir) {
  std::string s = kit::counted(static_cast<long long>(study.kept.size()), "results file", "results files") +
                  " kept whole in " + dir;
  // Nothing is added when no manifest was left. With a manifest but no kept files there is nothing
  // for it to list, so the wording changes to say only that the study did not finish.
  if (study.manifest_left) s += study.kept.empty() ? " (simulation.json says the study did not finish)"
                                                   : " (listed in simulation.json, which says the study did not finish)";
  return s;
}

// Runs a whole study and turns its outcome into messages and an exit status. The progress stream
// is passed only when standard error is a terminal, so redirected errors hold just the messages
// printed here.
int study(const sim::SimConfig& config) {
  const sim::StudyOutcome study = sim::run_study(config, isatty(STDERR_FILENO) ? stderr : nullptr);
  // Reported ahead of the stop and failure branches, so the user learns the new names of moved
  // files however the study ended.
  if (!study.moved_not_own.empty()) {
    std::string line = "bradok-sim: --force: moved aside " +
                       kit::counted(static_cast<long long>(study.moved_not_own.size()), "results file", "results files") +
                       " that no study's manifest lists, and that stay no study's:";
    for (size_t i = 0; i < study.moved_not_own.size(); ++i)
      line += (i == 0 ? " " : ", ") + study.moved_not_own[i].first + " as " + study.moved_not_own[i].second;
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Tested before the status, so a stopped study gets this line and not the general error message
  // below.
  if (study.stop_signal != 0) {
    std::fprintf(stderr, "bradok-sim: stopped by signal %d (%s): %s, no telvar.cfg\n", study.stop_signal,
                 strsignal(study.stop_signal), kept_whole(study, config.out_dir).c_str());
    // Ended by the signal itself, so that the shell or script that sent it sees so.
    std::fflush(stdout);
    // The default action has to be back before raise, or a handler still installed would run and
    // the process would live on. Death by signal skips the flush that a normal exit does, hence
    // the explicit one before it.
    signal(study.stop_signal, SIG_DFL);
    raise(study.stop_signal);
    // Reached only if the raised signal did not end the process.
    return kit::kExitStudyFailed;
  }
  if (study.status != 0) {
    std::fprintf(stderr, "bradok-sim: %s\n", study.error.c_str());
    if (study.manifest_left) std::fprintf(stderr, "bradok-sim: %s\n", kept_whole(study, config.out_dir).c_str());
    return study.status;
  }
  // Every name is added with a trailing comma and space, and the last such pair then becomes " and
  // ": "a, b, " turns into "a, b and ", which the format joins directly to simulation.json. This
  // needs at least one list, since replace would throw on an empty string.
  std::string lists;
  for (const sim::StudyList& list : sim::study_lists({}, config.design)) lists += list.name + ", ";
  lists.replace(lists.size() - 2, 2, " and ");
  // The time is raised to at least 1e-9 s before dividing, so a study measured at 0 s still prints
  // a finite rate.
  std::printf("bradok-sim: %s (%s) in %s with %ssimulation.json: %s, "
              "%s, mean correct response time %.1f ms; %.1f s, %.0f subjects/s\n",
              kit::counted(study.subjects_done, "subject", "subjects").c_str(),
              kit::counted(study.runs_done, "run", "runs").c_str(), config.out_dir.c_str(), lists.c_str(),
              kit::counted(study.trial_lines, "trial", "trials").c_str(),
              kit::counted(study.error_lines, "error", "errors").c_str(), study.mean_correct_rt, study.seconds,
              study.subjects_done / std::max(study.seconds, 1e-9));
  return kit::kExitOk;
}

// Runs one subject. A false return from run_single is a setup failure with its own exit status;
// after that the status is the run's own, except in the two cases below where a 0 would hide a
// loss.
int single(const sim::SimConfig& config) {
  sim::SimOutcome out;
  std::string error;
  if (!sim::run_single(config, &out, &error)) {
    std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
    return kit::kExitSimNotSetUp;
  }
  sim::door::report_kept_backup("bradok-sim");
  // A stall does not return here: the trials finished before it may still have left a results
  // file, which the branches below describe.
  if (out.status == kit::kExitIdle || out.status == kit::kExitTimeLimit) {
    std::fprintf(stderr, "bradok-sim: the run stalled (status %d) after %s\n", out.status,
                 kit::counted(out.subject.trials, "trial", "trials").c_str());
  }
  if (out.subject.snapshot_failed)
    std::fprintf(stderr, "bradok-sim: %s (no part of it left)\n", out.subject.snapshot_error.c_str());
  if (out.subject.unrecognised > 0)
    std::fprintf(stderr, "bradok-sim: the subject could not read the digits of %s and guessed\n",
                 kit::counted(out.subject.unrecognised, "trial", "trials").c_str());
  // The file is already gone, so this returns before the summary line that would name it as a
  // result.
  if (out.empty_removed) {
    std::fprintf(stderr, "bradok-sim: %s: bradok could not write the results file (nothing reached it): removed\n",
                 out.results_file.c_str());
    return out.status;
  }
  if (out.cut_short) {
    // The total counts the header as a line: header_read 1 with 40 trial lines prints 41 whole
    // lines, the header and 40 trials.
    std::fprintf(stderr, "bradok-sim: %s: bradok could not write the results file to its end: %d whole lines "
                 "kept, the header and %s\n", out.results_file.c_str(), out.header_read + out.trial_lines,
                 kit::counted(out.trial_lines, "trial", "trials").c_str());
    return out.status;
  }
  if (out.results_file.empty()) {
    // A run that ended with 0 but left no file must not pass for a success, so it gets a separate
    // status. Any other status already tells of the failure and is kept.
    if (out.status == 0) {
      std::fprintf(stderr, "bradok-sim: the run wrote no results file\n");
      return kit::kExitSimNoResults;
    }
    return out.status;
  }
  std::printf("bradok-sim: %s: %s, %s, mean correct response time %.1f ms\n", out.results_file.c_str(),
              kit::counted(out.trial_lines, "trial", "trials").c_str(),
              kit::counted(out.error_lines, "error", "errors").c_str(), out.mean_correct_rt);
  // Failed snapshots change the status only when the run was otherwise fine; a status from the run
  // itself takes precedence.
  return out.status == kit::kExitOk && out.subject.snapshot_failed ? kit::kExitSnapshotsFailed : out.status;
}

// What standard output holds, for the line that says it was lost.
const char* printed = "the report";

int run(int argc, char** argv) {
  // The whole command line is searched first, so --power takes effect at any position and the
  // simulation's parser never sees those arguments.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--power") == 0) return power::power_main(argc, argv);
  sim::SimConfig config;
  std::string error;
  // Only kRun leaves the switch; the other results return from it. Help and version also set what
  // main names if standard output cannot be closed properly.
  switch (sim::parse_sim_args(argc, argv, &config, &error)) {
    case sim::ParseResult::kHelp:
      printed = "the help";
      sim::print_sim_help(stdout);
      power::print_power_help(stdout);
      return kit::kExitOk;
    case sim::ParseResult::kVersion:
      printed = "the version";
      kit::print_version("bradok-sim");
      return kit::kExitOk;
    case sim::ParseResult::kBad:
      std::fprintf(stderr, "bradok-sim: %s\n%s\n", error.c_str(), kit::usage_hint("bradok-sim").c_str());
      return kit::kExitSimUsage;
    case sim::ParseResult::kPatternLinesJoined:
      std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
      return kit::kExitSimPatternLinesJoined;
    case sim::ParseResult::kRun:
      break;
  }
  // A subject count above 0 selects study mode, and 0 means a single run.
  return config.subjects > 0 ? study(config) : single(config);
}

}  // namespace

// All normal returns of run meet here, so output lost at closing is noticed in every mode. A study
// ended by its signal never gets this far, which is why it flushes for itself.
int main(int argc, char** argv) {
  const int status = run(argc, argv);
  return kit::close_output(stdout, "bradok-sim", printed, status, kit::kExitSimOutputLost);
}
