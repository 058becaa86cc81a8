// A study's folder: see study_folder.hpp.
#include "sim/study_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "dos/dosfile.hpp"
#include "kit/output_file.hpp"
#include "kit/study_manifest.hpp"
#include "kit/version.hpp"
#include "results/results_name.hpp"
#include "sim/sim_cli.hpp"
#include "telvar/config.hpp"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Folds names so that two differing only in case count as one. The cast to unsigned char is needed
// because tolower is undefined for negative values, which bytes above 127 can be in a plain char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What a folder holds, read once: every name, the results files among them, and the
// names (folded) that its manifests list as their studies' own.
struct FolderNames {
  std::vector<std::string> all;
  std::vector<std::string> results;
  std::set<std::string> owned;
};

// A directory that cannot be opened sets `ec` and gives empty lists, not an exception.
FolderNames read_folder(const std::string& dir) {
  FolderNames f;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    f.all.push_back(name);
    if (is_results_file_name(name)) {
      f.results.push_back(name);
      continue;
    }
    if (!kit::is_manifest_name(name)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit::StudyManifest m;
    std::string ignored;  // a manifest that cannot be read lists nothing
    // A manifest by another generator is passed over as well, so the files it lists do not count
    // as owned.
    if (!kit::parse_study_manifest(text, &m, &ignored) || m.generator != kit::kManifestGenerator) continue;
    for (const std::string& listed : m.files) f.owned.insert(lower(listed));
    for (const std::string& listed : m.moved_aside) f.owned.insert(lower(listed));
  }
  return f;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  // A four-digit year gives 20 characters, as in 2024-04-15T10:00:00Z, and the closing zero makes
  // 21, so the buffer has room.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

FolderLock::~FolderLock() {
  // Closing is what lets go of the lock. A flock belongs to the open file, not to the process, so
  // a forked child that still has a copy of the descriptor keeps the folder locked until it closes
  // it or ends.
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::take(const std::string& dir, std::string* error) {
  fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot open the directory " + dir + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. On failure fd_
  // stays open until the destructor closes it.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  *error = errno == EWOULDBLOCK ? dir + " is in use by another study of bradok-sim: wait for it, or choose another --out"
                                : "cannot lock the directory " + dir + ": " + std::strerror(errno);
  return false;
}

bool is_results_file_name(const std::string& name) {
  return results::results_name_length(name.data(), name.size()) != 0;
}

std::vector<std::string> foreign_results_files(const std::string& dir) {
  const FolderNames f = read_folder(dir);
  std::vector<std::string> foreign;
  for (const std::string& name : f.results)
    if (!f.owned.count(lower(name))) foreign.push_back(name);
  // Directory order is unspecified; sorting makes the refusal name the same file each time.
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

// Only plans: nothing is renamed here, so the names can go into the manifest before move_aside
// acts on them. On a file system that tells case apart, several files can match one run, and each
// gets its own move.
std::vector<MoveAside> planned_moves(const std::string& dir, const std::vector<StudyRun>& runs) {
  const FolderNames f = read_folder(dir);
  std::unordered_map<std::string, std::vector<std::string>> by_folded;  // results files, not backups
  std::set<std::string> taken;                                          // every name, folded
  for (const std::string& name : f.all) {
    taken.insert(lower(name));
    if (results::is_results_name(name.data(), name.size())) by_folded[lower(name)].push_back(name);
  }
  std::vector<MoveAside> moves;
  for (const StudyRun& run : runs) {
    const auto it = by_folded.find(lower(run.results_file));
    if (it == by_folded.end()) continue;
    std::sort(it->second.begin(), it->second.end());
    for (const std::string& earlier : it->second) {
      MoveAside m{earlier, {}, f.owned.count(lower(earlier)) > 0};
      // The empty test forces a first pass. With NAME and NAME.1 in the folder, NAME.1 is taken
      // and NAME gets NAME.2.
      for (int n = 1; m.to.empty() || taken.count(lower(m.to)); ++n) m.to = earlier + "." + std::to_string(n);
      // A planned name counts as taken from here on: after NAME goes to NAME.2, a file called name
      // beside it gets name.3.
      taken.insert(lower(m.to));
      moves.push_back(m);
    }
    // Keeps a second run whose name folds to the same key from planning the same moves again.
    by_folded.erase(it);
  }
  return moves;
}

bool rename_if_free(const std::string& from, const std::string& to) {
  // A plain rename would silently replace a file at `to`; with this flag the call fails instead,
  // even when the name was taken after the plan was made.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only a missing flag or system call leads to the fallback. Other errors, such as a taken name,
  // return with errno set for the caller's message.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a link refuses a taken name as well.
  return link(from.c_str(), to.c_str()) == 0 && unlink(from.c_str()) == 0;
}

// Stops at the first failure without undoing earlier moves; `done` then tells the caller which
// files already bear their new names.
bool move_aside(const std::string& dir, const std::vector<MoveAside>& moves, std::vector<MoveAside>* done,
                std::string* error) {
  for (const MoveAside& m : moves) {
    const fs::path from = fs::path(dir) / m.from, to = fs::path(dir) / m.to;
    if (!rename_if_free(from, to)) {
      *error = "cannot move " + from.string() + " aside as " + m.to + ": " + std::strerror(errno);
      return false;
    }
    done->push_back(m);
  }
  return true;
}

bool write_whole(const std::string& path, const std::string& bytes, bool dos_lines, Earlier earlier) {
  kit::OutputFile out(path);
  if (!dos_lines) {
    out.write(bytes);
  } else {
    // Turns each LF into CR LF. For "a\nb" the first pass writes a and a line end, then `at` is 2;
    // the second finds no LF, so `end` is clamped to the size, 3, and b is written without a line
    // end.
    for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
      end = std::min(bytes.find('\n', at), bytes.size());
      out.write(std::string_view(bytes).substr(at, end - at));
      if (end < bytes.size()) out.write("\r\n");
    }
  }
  // The order matters: an earlier file is moved aside only once the new bytes are written without
  // error, and the commit follows only when that backup did not fail.
  return out.ok() && (earlier == Earlier::kReplace || dos_backup(path.c_str()) >= 0) && out.commit();
}

// `files` means what `state` makes it: the names planned while the study runs, the files kept
// whole at its end. The ordered json type keeps the keys in the order set here.
std::string manifest_text(const SimConfig& config, const char* state, const std::vector<std::string>& files,
                          const std::vector<std::string>& moved_aside) {
  nlohmann::ordered_json m;
  m["generator"] = kit::kManifestGenerator;
  m["kit_version"] = kit::kVersion;
  m["date"] = utc_now();
  m["seed"] = config.seed;
  m["subjects"] = config.subjects;
  m["design"] = design_name(config.design);
  m["state"] = state;
  m["parameters"] = sim_parameters(config);
  m["files"] = files;
  m["moved_aside"] = moved_aside;
  return m.dump(2) + "\n";
}

// Lines end in LF alone here; write_whole adds the CR when called with dos_lines.
std::string telvar_list(const std::vector<std::string>& files) {
  std::string text = ".\n";
  for (const std::string& f : files) text += f + "\n";
  return text;
}

std::vector<StudyList> study_lists(const std::vector<StudyRun>& runs, Design design) {
  std::vector<StudyList> lists{{kDefaultConfig, {}}};
  if (design == Design::kBetween) lists.insert(lists.end(), {{kSmallerGroupList, {}}, {kLargerGroupList, {}}});
  for (const StudyRun& r : runs) {
    lists[0].files.push_back(r.results_file);
    // The indexes rely on the insertion order above: 1 is the smaller group's list, 2 the
    // larger's. Between subjects, each file thus stands in two lists, its group's and the full one
    // at 0.
    if (design == Design::kBetween) lists[r.task_option == "-es" ? 1 : 2].files.push_back(r.results_file);
  }
  return lists;
}

}  // namespace sim
