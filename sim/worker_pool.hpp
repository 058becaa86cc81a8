// A study's worker pool: the runs, J at a time, each worker a process of its own with a
// work folder in the study's folder, reporting each run through a pipe.
//
// Each subject runs in a worker process of its own machine: bradok's code keeps its
// state in program-wide variables and the machine the primitives reach is one per
// process, so subjects cannot share a process at the same time. A worker runs one
// subject after another (bradok_main resets that state). Every subject's file
// depends on its own options only, so the files are the same whatever J is.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/study.hpp"

namespace sim {

// What the workers' part of the study does not change from run to run.
struct WorkerPlan {
  const SimConfig* base;
  const std::vector<StudyRun>* runs;
  std::vector<std::string> args;  // bradok's options from a work folder
  pid_t study;                    // the study's process, which names the work folders
};

// Worker w's folder inside the study's, where bradok writes a run's file before it is
// whole: never a results file's name, and one level below the study's folder.
std::string work_folder(const std::string& out_dir, pid_t study, int w);

// Work folders that a study killed outright with all its workers left behind: those of
// a process that no longer runs go, with the part files in them.
void remove_stale_work_folders(const std::string& out_dir);

// Runs the plan's runs, config.jobs at a time (0: one per CPU this process may run on).
// Each results file is written in a work folder and renamed into the study's folder
// when whole, under a name no file there has; a failed run's or killed worker's partial
// file is removed, the runs in hand finish and no later one starts. SIGINT, SIGTERM and
// SIGHUP stop the workers at once (out->stop_signal says which); the work folders go,
// and a worker whose study is killed outright ends after its run in hand, taking its
// folder with it. Fills *out's tally (kept, runs, subjects, lines, error and stop).
// False when no worker could start (out->error says why).
bool run_workers(const WorkerPlan& plan, FILE* progress, std::chrono::steady_clock::time_point began,
                 StudyOutcome* out);

}  // namespace sim
