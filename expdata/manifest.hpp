// The manifest a simulated study leaves in its folder, simulation.json (its format and
// reader: kit/study_manifest.hpp), as expdata finds it beside results files. A folder
// that holds one holds simulated data.
#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/study_manifest.hpp"

namespace expdata {

struct Manifest : kit::StudyManifest {
  std::string path;  // where it was read
  std::string text;  // its bytes, as read
};

enum class ManifestFound { kNone, kRead, kMalformed };

// Reads `dir`/simulation.json. kNone when the folder holds none; kMalformed with a
// one-line reason naming the file in *error when it is not such a manifest.
ManifestFound read_manifest(const std::string& dir, Manifest* m, std::string* error);

// The manifests of the folders of a study's results files, each folder looked at once.
class StudyManifests {
 public:
  // Looks in the folder of the results file `file` (a host path) when it is new. 0, or
  // kit::kExitManifestMalformed with the reason said on `err` ("expdata: ..."), when the
  // manifest there is malformed.
  int look_beside(const std::string& file, std::ostream& err);
  const std::vector<Manifest>& found() const { return found_; }
  int folders_without() const { return without_; }  // folders looked at that hold none

 private:
  std::vector<std::string> folders_;  // canonical
  std::vector<Manifest> found_;
  int without_ = 0;
};

// One sentence for a dataset's description: who simulated what, with every parameter,
// and "simulated, not finished" when the study did not finish.
std::string manifest_summary(const Manifest& m);
// The same without its opening words ("Simulated subjects, not people: "), no final stop.
std::string manifest_settings(const Manifest& m);

}  // namespace expdata
