// `expdata methods`: a Markdown paragraph for a paper's methods section, written from
// the study's results files: subjects and runs per task, trials per run (practice,
// test pairs, re-presented errors, passes), the selection and unit `effects` uses, the
// response keys, a place for the stimulus size, the kit's version and the software to
// cite. Every count comes from the files; what they cannot give (the stimulus size on
// the lab's screen) is a bracketed placeholder to fill in.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/manifest.hpp"
#include "expdata/run.hpp"
#include "expdata/selection.hpp"

namespace expdata {

// A count over runs: how many, their sum, the least and the most.
struct Spread {
  int n = 0;
  long long sum = 0;
  int min = 0, max = 0;
  void add(int v);
  std::optional<double> mean() const;
};

// What the paragraph says, gathered one run at a time.
struct MethodsFacts {
  // Per task (smaller, larger, unknown): the runs, and the subjects (by name, the rule
  // of `expdata bids`'s labels) with at least one run of it.
  std::map<std::string, int> runs;
  std::map<std::string, std::set<std::string>> subjects;
  std::set<std::string> all_subjects;
  // Over the runs whose lines follow the pass order (reconstruct_passes):
  Spread passes, test_trials, first_pass, re_presented, practice;
  int runs_out_of_order = 0;  // runs whose lines do not follow it
  int left_out = 0;           // listed files that are not results files
  std::vector<Manifest> manifests;  // the simulations among the study's folders
  bool by_age_sex = false;          // subjects told apart by name, age and sex
  // Each subject's age and sex as typed in its first run.
  std::map<std::string, std::pair<std::string, std::string>> people;
  bool real_and_simulated = false;  // some folders hold a manifest, some none
  // From the effects of the same selection: the trials dropped and the subjects excluded.
  std::optional<TrialCounts> trials;
  std::vector<StudyEffects::Excluded> excluded;

  void add(const Run& run);
  // What the whole study gives once its files are read: the listed files that were no
  // results files, the simulations among its folders and, from `effects` (finished,
  // of the same selection), the trials dropped and the subjects excluded.
  void finish(int left_out_files, const StudyManifests& study_manifests, const StudyEffects& effects);
  int subjects_with_both() const;
};

// The paragraph, Markdown, LF line ends.
std::string methods_markdown(const MethodsFacts& f, Unit unit, const Selection& sel);

}  // namespace expdata
