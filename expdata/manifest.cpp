// A simulated study's manifest: see manifest.hpp.
#include "expdata/manifest.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/exit_status.hpp"
#include "kit/plural.hpp"

namespace expdata {

// Finds the manifest in a study's folder, parses it and words it for a reader. read_manifest
// clears the caller's Manifest first and tells a folder without a manifest from one whose manifest
// is unusable, setting the error text only for the latter. StudyManifests::look_beside calls it
// once for each folder that results files come from and gathers what it finds, while
// manifest_summary wraps the text of manifest_settings in a full sentence.
ManifestFound read_manifest(const std::string& dir, Manifest* m, std::string* error) {
  namespace fs = std::filesystem;
  *m = Manifest();
  const fs::path path = fs::path(dir.empty() ? "." : dir) / kit::kManifestName;
  m->path = path.string();
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link counts as present and is
  // reported as malformed when it cannot be opened.
  if (!fs::exists(fs::symlink_status(path, ec))) return ManifestFound::kNone;
  auto malformed = [&](const std::string& why) {
    *error = m->path + ": not a simulation manifest: " + why;
    return ManifestFound::kMalformed;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return malformed("cannot be opened");
  m->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return malformed("cannot be read");

  kit::StudyManifest read;
  std::string why;
  if (!kit::parse_study_manifest(m->text, &read, &why)) return malformed(why);
  // Only the base part is assigned, so the path and text set above stay in place.
  static_cast<kit::StudyManifest&>(*m) = std::move(read);
  return ManifestFound::kRead;
}

int StudyManifests::look_beside(const std::string& file, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(file, ec);
  // The canonical form makes "a/x" and "./a/y" count as the same folder; if it cannot be had, the
  // path is used as given.
  const std::string folder = (ec ? fs::path(file) : canonical).parent_path().string();
  if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return 0;
  // Noted before the manifest is read, so a folder is counted or reported once whatever the
  // outcome.
  folders_.push_back(folder);
  Manifest m;
  std::string error;
  // Named as the file was found.
  switch (read_manifest(fs::path(file).parent_path().string(), &m, &error)) {
    case ManifestFound::kNone: ++without_; return 0;
    case ManifestFound::kRead: found_.push_back(std::move(m)); return 0;
    case ManifestFound::kMalformed: break;
  }
  err << "expdata: " << error << '\n';
  return kit::kExitManifestMalformed;
}

std::string manifest_summary(const Manifest& m) {
  return std::string(m.finished() ? "Simulated subjects, not people: "
                                  : "Simulated subjects, not people (simulated, not finished: the study ended before all "
                                    "its runs were done): ") +
         manifest_settings(m) + ".";
}

std::string manifest_settings(const Manifest& m) {
  std::string s = m.generator + " " + m.kit_version + ", " + kit::counted(m.subjects, "subject", "subjects");
  // In a "between" design the count is per group, which the wording has to say: "20 subjects in
  // each task's group, design between, seed 7".
  if (m.design == "between") s += " in each task's group";
  if (!m.design.empty()) s += ", design " + m.design;
  s += ", seed " + std::to_string(m.seed);
  if (!m.date.empty()) s += ", made " + m.date;
  s += "; parameters:";
  for (size_t i = 0; i < m.parameters.size(); ++i) {
    s += (i == 0 ? " " : ", ") + m.parameters[i].first + " = " + m.parameters[i].second;
  }
  if (m.parameters.empty()) s += " none";
  return s;
}

}  // namespace expdata
