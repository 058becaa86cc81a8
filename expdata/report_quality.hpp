// The data quality of a study, a row a subject: runs, trial lines, accuracy, the mean
// and median RT of the correct answers, the answers the effects kept, the checks a
// subject fails, and the distribution of all its answers' times in bins of one common
// scale (so that a subject who pressed at random or stopped answering stands out).
// Subjects are told apart by name, as the effects' units are.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/run.hpp"
#include "expdata/selection.hpp"

namespace expdata {

// The strip's bins: kStripBinMs wide from 0, the last holding every longer time.
inline constexpr int kStripBinMs = 100;
inline constexpr int kStripBins = 32;  // 0-3100 ms, the window's end inside

struct SubjectQuality {
  std::string subject;
  int runs = 0;
  int lines = 0;     // trial lines
  int correct = 0;   // scored correct (flag 1, time inside the selection's window)
  int fast = 0;      // answers under the window
  int slow = 0;      // answers over the window
  int kept = 0;      // correct answers the effects kept (after the trim), over the tasks
  RtCounts rt;       // the correct answers' times, by value
  std::array<int, kStripBins> strip{};  // every answer's time
  std::vector<int> failed;  // indices into quality_checks()

  std::optional<double> accuracy() const;
  std::optional<double> mean_rt() const;
  std::optional<double> median_rt() const;
};

// A check a subject may fail, as it is named in the report.
struct QualityCheck {
  const char* id;     // a short word, shown in the row
  const char* label;  // what it says, in the legend
  bool (*fails)(const SubjectQuality&);
};
const std::vector<QualityCheck>& quality_checks();

class StudyQuality {
 public:
  explicit StudyQuality(const Selection& sel) : sel_(sel) {}
  void add(const Run& run);
  // Takes the kept answers from the effects and applies the checks.
  // REQUIRES: every run added; effects finished.
  void finish(const StudyEffects& effects);
  // In the order of their first run.
  const std::vector<SubjectQuality>& subjects() const { return subjects_; }

 private:
  Selection sel_;
  std::vector<SubjectQuality> subjects_;
  std::map<std::string, size_t> index_;
};

}  // namespace expdata
