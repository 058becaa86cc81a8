// The manifest of a simulated study, simulation.json in the study's folder: what made
// the files and which files of the folder are the study's own. bradok-sim writes it;
// bradok-sim (to know a folder's files) and expdata (to say that data are simulated)
// read it with parse_study_manifest, so that every reader checks the same fields.
//
// The layout for readers is in docs/piloting.md ("The study's manifest"); keep the two
// in step.
//
//   {"generator": "bradok-sim", "kit_version": "...", "date": "...", "seed": N,
//    "subjects": N, "design": "...", "state": "running" | "finished" | "not finished",
//    "parameters": {"name": value, ...}, "files": [...], "moved_aside": [...]}
//
// generator, kit_version, seed, subjects and parameters are required; date, design,
// state, files and moved_aside are read when present. A manifest without a state was
// written when its study ended, and is taken as finished.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kit {

inline constexpr char kManifestName[] = "simulation.json";
inline constexpr char kManifestGenerator[] = "bradok-sim";
// The states: written first as running, rewritten at the end as one of the others.
inline constexpr char kStudyRunning[] = "running";
inline constexpr char kStudyFinished[] = "finished";
inline constexpr char kStudyNotFinished[] = "not finished";

// Whether `name` is a manifest's: simulation.json, or one moved aside, simulation.json.N.
bool is_manifest_name(const std::string& name);

struct StudyManifest {
  std::string generator;
  std::string kit_version;
  std::string date;         // empty when not given
  std::string design;       // empty when not given
  std::string state;        // kStudyFinished when not given
  unsigned long long seed = 0;
  long long subjects = 0;
  std::vector<std::pair<std::string, std::string>> parameters;  // name, value as compact JSON, in file order
  std::vector<std::string> files;        // the study's results files: all it means to write while it runs
  std::vector<std::string> moved_aside;  // the study's own earlier files it moved aside, by their new names

  bool finished() const { return state == kStudyFinished; }
};

// Reads a manifest's bytes into *m. False, with a one-line reason in *why, when they
// are not such a manifest.
bool parse_study_manifest(const std::string& text, StudyManifest* m, std::string* why);

}  // namespace kit
