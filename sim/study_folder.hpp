// A study's folder: the lock a study holds on it while it runs, what it finds there
// before it begins (results files no manifest lists, earlier files of its runs' names),
// and the lists it leaves beside its results files (simulation.json, telvar.cfg), each
// written whole.
#pragma once
#include <string>
#include <vector>

#include "sim/simulation.hpp"
#include "sim/study_subjects.hpp"

namespace sim {

// An exclusive lock (flock) on the folder itself, held while this lives and by the
// study's workers, which inherit it, until the last of them ends.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False with a one-line reason in *error when the folder cannot be opened or another
  // study holds it.
  bool take(const std::string& dir, std::string* error);

 private:
  int fd_ = -1;
};

// Whether `name` is a results file's (NAME.exp, or a backup NAME.exp.n; any letter case).
bool is_results_file_name(const std::string& name);

// The results files of `dir` that no manifest there (simulation.json or a backup of it)
// lists, among its files or the files it moved aside: files no study wrote, sorted.
std::vector<std::string> foreign_results_files(const std::string& dir);

// An earlier file of one of the runs' names (any letter case) and the backup name it
// takes, NAME.1, NAME.2, ..., the first that no file has in any letter case.
struct MoveAside {
  std::string from, to;
  bool own = false;  // a file some manifest of the folder lists
};

// The earlier files of the runs' names in `dir`, in the order of the runs.
std::vector<MoveAside> planned_moves(const std::string& dir, const std::vector<StudyRun>& runs);

// Renames `from` to `to` when no file has the name `to`; false (errno set) otherwise.
bool rename_if_free(const std::string& from, const std::string& to);

// Renames the planned files in `dir`; the moves done are added to *done. False with a
// one-line reason in *error at the first that fails.
bool move_aside(const std::string& dir, const std::vector<MoveAside>& moves, std::vector<MoveAside>* done,
                std::string* error);

// How a list replaces a file of its name: moved aside first as NAME.1, NAME.2, ...
// (another study's, or a user's), or replaced (the study's own, written earlier).
enum class Earlier { kMoveAside, kReplace };

// Writes `bytes` to `path` whole or not at all, by the kit's output rule (under a
// temporary name, put on the disk, then renamed; kit/output_file.hpp), every "\n" as
// "\r\n" when `dos_lines`. With kMoveAside an earlier file of the name is moved aside
// just before the rename.
bool write_whole(const std::string& path, const std::string& bytes, bool dos_lines, Earlier earlier);

// The manifest's bytes: the study's config, `state` (kit/study_manifest.hpp), its
// files and the earlier files of its own it moved aside.
std::string manifest_text(const SimConfig& config, const char* state, const std::vector<std::string>& files,
                          const std::vector<std::string>& moved_aside);

// telvar.cfg's lines for `files` in the current folder.
std::string telvar_list(const std::vector<std::string>& files);

// The lists of a group of the between design, each of the runs of one task, for telvar
// and expdata to read a group on its own (`telvar smaller`).
constexpr char kSmallerGroupList[] = "smaller.cfg";
constexpr char kLargerGroupList[] = "larger.cfg";

// A file list a finished study leaves and the results files it names.
struct StudyList {
  std::string name;
  std::vector<std::string> files;
};

// The lists of a study whose every run is done, in the order they are written:
// telvar.cfg of every run, and in the between design a list for each group.
std::vector<StudyList> study_lists(const std::vector<StudyRun>& runs, Design design);

}  // namespace sim
