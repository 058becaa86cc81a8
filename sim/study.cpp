// A simulated study: see study.hpp.
#include "sim/study.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "kit/exit_status.hpp"
#include "kit/plural.hpp"
#include "kit/study_manifest.hpp"
#include "sim/study_folder.hpp"
#include "sim/worker_pool.hpp"

namespace sim {
namespace {

namespace fs = std::filesystem;

// The refusal of a folder that holds results files no study wrote.
std::string foreign_files_error(const std::string& dir, const std::vector<std::string>& foreign) {
  // `foreign` must not be empty, since front() is read. With two or more names the first is
  // followed by ", ...".
  return dir + " holds " + kit::counted(static_cast<long long>(foreign.size()), "results file", "results files") +
         " that no study of bradok-sim wrote (" + foreign.front() + (foreign.size() > 1 ? ", ..." : "") +
         "): choose another --out, or give --force to write among them";
}

// Gives the new names, not the old ones, of the files a manifest already listed. They go into the
// manifest's moved_aside list, where read_folder finds them, so a later study does not take these
// backups for foreign files.
std::vector<std::string> own_backups(const std::vector<MoveAside>& moves) {
  std::vector<std::string> names;
  for (const MoveAside& m : moves)
    if (m.own) names.push_back(m.to);
  return names;
}

}  // namespace

StudyOutcome run_study(const SimConfig& config, FILE* progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  StudyOutcome out;
  // Preset so that each early return below reports a study that did not begin.
  out.status = kit::kExitStudyNotStarted;
  std::error_code ec;
  fs::create_directories(config.out_dir, ec);
  if (!fs::is_directory(config.out_dir, ec)) {
    out.error = "cannot make the directory " + config.out_dir;
    return out;
  }
  FolderLock lock;
  if (!lock.take(config.out_dir, &out.error)) return out;
  // Done only under the lock: without it, the folders removed here could belong to a study still
  // at work.
  remove_stale_work_folders(config.out_dir);
  if (!config.force) {
    const std::vector<std::string> foreign = foreign_results_files(config.out_dir);
    if (!foreign.empty()) {
      out.error = foreign_files_error(config.out_dir, foreign);
      return out;
    }
  }
  const std::vector<StudyRun> runs =
      study_runs(study_subjects(config.seed, study_size(config.subjects, config.design)), config.design);
  WorkerPlan plan{&config, &runs, {}, getpid()};
  // Settled before the manifest is written or a results file moved, so a pattern file name that is
  // too long stops the study with the earlier results in place.
  if (!bradok_args_for(config, work_folder(config.out_dir, plan.study, 0), &plan.args, &out.error)) return out;

  const std::vector<MoveAside> moves = planned_moves(config.out_dir, runs);
  std::vector<std::string> planned;
  for (const StudyRun& r : runs) planned.push_back(r.results_file);
  const std::string manifest = (fs::path(config.out_dir) / kit::kManifestName).string();
  // Written before the moves, so that a kill between them leaves each of the own files listed: one
  // already moved by its backup name, one still waiting by the run's name it shares.
  if (!write_whole(manifest, manifest_text(config, kit::kStudyRunning, planned, own_backups(moves)), false,
                   Earlier::kMoveAside)) {
    out.error = "cannot write " + manifest + ": the study did not begin";
    return out;
  }
  out.manifest_left = true;
  std::vector<MoveAside> moved;
  // The workers start only when every move succeeded. After a failed move `moved` still holds
  // those that were done, and the manifest rewritten below lists the own files among them.
  const bool begun = move_aside(config.out_dir, moves, &moved, &out.error) &&
                     run_workers(plan, progress, began, &out);
  for (const MoveAside& m : moved)
    if (!m.own) out.moved_not_own.emplace_back(m.from, m.to);

  // A true `begun` is not enough: an error or a stop signal left in `out` also makes the study
  // unfinished.
  bool complete = begun && out.error.empty() && out.stop_signal == 0;
  if (complete && out.runs_done != static_cast<int>(runs.size())) {
    out.error = "not every subject ran";
    complete = false;
  }
  // The lists are there only beside a manifest that says the study finished.
  std::vector<std::string> lists;
  const auto remove_lists = [&] {
    for (const std::string& path : lists) fs::remove(path, ec);
  };
  if (complete) {
    for (const StudyList& list : study_lists(runs, config.design)) {
      const std::string path = (fs::path(config.out_dir) / list.name).string();
      if (!write_whole(path, telvar_list(list.files), true, Earlier::kMoveAside)) {
        out.error = "cannot write " + path;
        remove_lists();
        complete = false;
        break;
      }
      lists.push_back(path);
    }
  }
  const char* state = complete ? kit::kStudyFinished : kit::kStudyNotFinished;
  // Reached after a failure too. What it replaces is this study's own running manifest, so no
  // backup is kept.
  if (!write_whole(manifest, manifest_text(config, state, out.kept, own_backups(moved)), false, Earlier::kReplace)) {
    if (out.error.empty()) out.error = "cannot write " + manifest + " at the study's end";
    // The manifest on disk may still say the study is running, so the lists must not stay beside
    // it.
    if (complete) remove_lists();
    complete = false;
  }
  out.finished = complete;
  out.status = complete ? kit::kExitOk : begun ? kit::kExitStudyFailed : kit::kExitStudyNotStarted;
  out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return out;
}

}  // namespace sim
