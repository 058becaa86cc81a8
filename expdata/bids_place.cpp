// Placing a BIDS dataset: see bids_place.hpp.
#include "expdata/bids_place.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "expdata/bids.hpp"
#include "kit/output_file.hpp"
#include "kit/version.hpp"

namespace fs = std::filesystem;

namespace expdata::bids {

// Does the file system work of placing a dataset: writing single files, making and renaming the
// work folder, and clearing out files no longer planned. Each step reports failure through its
// return value and a message on err, leaving the caller to stop.
bool put(const fs::path& path, const std::string& bytes, std::ostream& err) {
  kit::OutputFile out(path.string());
  out.write(bytes);
  if (out.commit()) return true;
  err << "expdata: " << out.error() << '\n';
  return false;
}

bool written_by_us(const fs::path& dir) {
  std::ifstream in(dir / "dataset_description.json", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Matches the exact spacing that dataset_description writes, so the two must change together. A
  // missing file reads as empty text and gives false.
  return text.find("\"Name\": " + json_string(kit::kName)) != std::string::npos &&
         text.find("expdata bids") != std::string::npos;
}

fs::path make_work_folder(const fs::path& outdir, std::ostream& err) {
  fs::path parent = outdir.parent_path();
  if (parent.empty()) parent = ".";
  std::string made = (parent / (outdir.filename().string() + ".tmp.XXXXXX")).string();
  if (mkdtemp(made.data()) == nullptr) {
    err << "expdata: " << outdir.string() << ": cannot create a directory beside it: " << std::strerror(errno)
        << '\n';
    return {};
  }
  // mkdtemp makes the folder with mode 0700; this restores the usual mode, 0755 under a umask of
  // 022.
  chmod(made.c_str(), 0777 & ~kit::process_umask());
  return made;
}

bool put_new_in_place(const fs::path& made, const fs::path& outdir, std::ostream& err) {
  if (std::rename(made.c_str(), outdir.c_str()) == 0) return true;
  err << "expdata: " << outdir.string() << ": cannot create: " << std::strerror(errno) << '\n';
  return false;
}

bool remove_unplanned(const fs::path& dataset, const std::set<std::string>& plan,
                      const std::set<std::string>& recorded, std::ostream& err) {
  for (const std::string& f : recorded) {
    if (plan.count(f) != 0) continue;
    std::error_code ec;
    const fs::path old = dataset / f;
    // Looks at the entry itself, so a link to a directory is removed as a link.
    if (fs::is_directory(fs::symlink_status(old, ec))) continue;
    fs::remove(old, ec);
    // A file already gone sets no error and counts as removed.
    if (ec) {
      err << "expdata: " << old.string() << ": cannot remove: " << ec.message() << '\n';
      return false;
    }
    // Its folders, up to the subject's, when nothing else is in them.
    for (fs::path dir = fs::path(f).parent_path(); !dir.empty() && dir.begin()->string().starts_with("sub-");
         dir = dir.parent_path()) {
      // Climbs from sub-X/beh to sub-X and stops at the first folder still in use; a folder that
      // stays is not a failure.
      if (!fs::is_empty(dataset / dir, ec) || ec || !fs::remove(dataset / dir, ec)) break;
    }
  }
  return true;
}

}  // namespace expdata::bids
