// The number-comparison effects, estimated per unit of analysis (a subject's runs of one
// task, or one run), and their summaries across units, task by task. The quantities are
// those of kit/task_facts.hpp; this file adds how each is estimated:
//   - only trial lines of a pair the task shows (facts::task_pair) take part, and of them
//     those the selection keeps (selection.hpp: attempts, RT window, trim);
//   - the RT estimates use the kept correct answers, each trial one point, except the
//     per-digit SNARC slope (one point per target digit);
//   - the error rate at a distance is over every selected trial line of that distance: the
//     share not scored correct (an error flag or a time outside the window). The trim
//     does not touch error rates;
//   - hands: 'L' is NFER, 'R' is XFER; other letters count for neither hand.
// A subject's runs of one task are pooled at the trial level: their trials enter one cell
// as if they were one run, so a run with more correct answers weighs more, as it does
// within a run. An estimate a unit cannot give is empty (NA) and is left out.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "expdata/run.hpp"
#include "expdata/selection.hpp"
#include "expdata/stats.hpp"
#include "kit/task_facts.hpp"

namespace expdata {

inline constexpr int kMaxDistance = 8;
inline constexpr int kMinDigit = 1;
inline constexpr int kMaxDigit = 9;

// The estimates, in the order of their rows in the tables.
enum class Effect {
  kDistanceSlope,
  kSizeDistance,
  kSizeSmaller,
  kSnarcSlope,  // OLS slope of dRT on the target digit, one point per digit
  kSnarcTrial,  // the hand x digit interaction of the trial-level regression
  kHand,        // mean RT of XFER answers - of NFER answers
  kCongruity,   // (c_smaller + c_larger) / 2; only where both tasks are in the unit
};
// The count follows the enum: its last value is the last row.
inline constexpr int kEffectCount = static_cast<int>(Effect::kCongruity) + 1;
inline constexpr std::array<Effect, kEffectCount> kEffects = [] {
  std::array<Effect, kEffectCount> a{};
  for (int i = 0; i < kEffectCount; ++i) a[i] = static_cast<Effect>(i);
  return a;
}();

const char* effect_name(Effect e);   // "distance_slope", ... as in the tables
std::optional<Effect> effect_named(const std::string& name);  // effect_name's inverse
const char* effect_unit(Effect e);   // "ms/unit", "ms/digit" or "ms"

// The same effects on errors: each selected trial line of a task pair is 1 when it is
// not scored correct (an error flag or a time outside the window), else 0, and the
// hand is the side the task asks for (the answer a correct line would have had).
//   kDistanceSlope: OLS slope of the error on distance, each line one point
//   kSnarc:         its slope on the target digit, XFER lines minus NFER lines
//   kHand:          the error rate of XFER lines minus that of NFER lines
//   kCongruity:     (c_smaller + c_larger) / 2 of the layouts' error rates, as for RT
enum class ErrorEffect { kDistanceSlope, kSnarc, kHand, kCongruity };
inline constexpr int kErrorEffectCount = static_cast<int>(ErrorEffect::kCongruity) + 1;
inline constexpr std::array<ErrorEffect, kErrorEffectCount> kErrorEffects = {
    ErrorEffect::kDistanceSlope, ErrorEffect::kSnarc, ErrorEffect::kHand, ErrorEffect::kCongruity};
const char* error_effect_name(ErrorEffect e);  // "error_distance_slope", ...
const char* error_effect_unit(ErrorEffect e);  // "1/unit", "1/digit" or "share"

// The scope of a row: one task, or both tasks of a unit combined.
enum class Scope { kSmaller, kLarger, kBoth };
inline constexpr int kScopeCount = static_cast<int>(Scope::kBoth) + 1;
const char* scope_name(Scope s);  // "smaller", "larger", "both"

struct Estimate {
  std::optional<double> value;  // ms or ms per unit; empty when the unit cannot give it
  int n = 0;                    // kept correct trials it rests on
};

struct DistanceCell {
  int lines = 0;    // selected trial lines of this distance
  int correct = 0;  // of them scored correct
  int kept = 0;     // of those, kept by the trim (the RT mean's trials)
  double rt_sum = 0;
  std::optional<double> mean_rt() const;     // of the kept correct lines
  std::optional<double> error_rate() const;  // (lines - correct) / lines
};

// Sums of one hand's kept correct RTs at one target digit.
struct MeanCell {
  int n = 0;
  double sum = 0;
  void add(double v) {
    ++n;
    sum += v;
  }
  std::optional<double> mean() const;
};

// Everything a unit's estimates need, summed trial by trial: memory stays the same
// however many trials a unit has.
struct Cell {
  int runs = 0;
  int unselected = 0;  // trial lines of task pairs the attempts option leaves out
  int error_flag = 0;  // selected lines with an error flag
  int outside = 0;     // selected lines flagged correct with a time outside the window
  int lines = 0;    // selected trial lines of task pairs
  int correct = 0;  // of them scored correct
  int trimmed = 0;  // of those, left out by the trim
  std::array<DistanceCell, kMaxDistance + 1> by_distance;  // [1..8]
  stats::Sums2 size;  // RT on distance (x1) and smaller digit (x2)
  std::array<MeanCell, kMaxDigit + 1> nfer, xfer;  // by target digit
  stats::Sums1 nfer_line, xfer_line;               // RT on the target digit, by hand
  MeanCell right_layout, left_layout;              // smaller digit on the right / on the left
  // The errors (1 or 0) of every selected line: on distance, and on the target digit by
  // the hand the task asks for; by layout.
  stats::Sums1 error_distance, error_xfer, error_nfer;
  MeanCell error_right_layout, error_left_layout;
};

// The estimates of one unit in one scope.
struct UnitEffects {
  std::string subject;  // the name as typed
  std::string file;     // --unit run: the run's file as UTF-8 text (host_text); else empty
  std::optional<facts::Task> task;  // the task of a per-task unit
  Scope scope = Scope::kSmaller;
  int runs = 0;
  int lines = 0, correct = 0, trimmed = 0;
  int unselected = 0, error_flag = 0, outside = 0;  // as in Cell
  std::array<DistanceCell, kMaxDistance + 1> by_distance;
  // dRT(d) = mean RT XFER - mean RT NFER of target digit d; empty unless both hands have
  // data at d.
  std::array<std::optional<double>, kMaxDigit + 1> drt;  // [1..9]
  std::optional<stats::Line> snarc_line;                 // the fit behind snarc_slope
  // The layout difference c (smaller digit on the right - on the left): within one task it
  // is the hand effect or its negative, so it is a congruity estimate only in kBoth.
  std::optional<double> layout;
  std::array<Estimate, kEffectCount> estimate;  // indexed by Effect
  // kBoth: each effect's larger-task estimate minus its smaller-task one (congruity,
  // NA within a task, has none; hand's is -2 x congruity).
  std::array<std::optional<double>, kEffectCount> task_difference;
  // The error effects (ErrorEffect); congruity only in kBoth (within a task its layout
  // difference is in error_layout).
  std::array<std::optional<double>, kErrorEffectCount> error;
  std::optional<double> error_layout;
  std::optional<double> operator[](ErrorEffect e) const { return error[static_cast<int>(e)]; }

  const Estimate& operator[](Effect e) const { return estimate[static_cast<int>(e)]; }
};

// The RT distribution of the kept correct answers by hand, pooled over units, in bins of
// kRtBinMs from the valid window's start (the last bin holds its end).
inline constexpr int kRtBinMs = 50;
inline constexpr int kRtBins = (facts::kMaxValidRtMs - facts::kMinValidRtMs) / kRtBinMs;
struct HandHistogram {
  std::array<int64_t, kRtBins> nfer{};
  std::array<int64_t, kRtBins> xfer{};
};
int rt_bin(int rt_ms);  // REQUIRES: facts::in_window(rt_ms)

// Adds a run's selected trials to *cell (and the kept correct answers to *hands when
// given); `bounds` is the trim's range for this cell, none for no trim. False (and
// nothing added) when the selection needs the run's passes and they cannot be
// reconstructed.
bool add_run(const Run& run, const Selection& sel, const std::optional<RtBounds>& bounds, Cell* cell,
             HandHistogram* hands = nullptr);

// The estimates of one task's cell.
UnitEffects estimate_cell(const Cell& cell, std::optional<facts::Task> task);
// The combined estimates of a unit with both tasks (see Effect).
UnitEffects combine(const UnitEffects& smaller, const UnitEffects& larger, const Cell& smaller_cell,
                    const Cell& larger_cell);

// One run on its own, every trial line kept as by the default selection.
UnitEffects estimate_run(const Run& run, const Selection& sel = Selection(), HandHistogram* hands = nullptr);

enum class Unit { kSubject, kRun };
const char* unit_name(Unit u);  // "subject", "run"

// A study as the effects see it. Runs are added one at a time; with a trim, every run
// is first shown to prepare() (a first reading), so that each cell's range is known.
// Memory follows the number of units, not of trial lines.
class StudyEffects {
 public:
  explicit StudyEffects(Unit unit = Unit::kRun, Selection sel = Selection());

  void prepare(const Run& run);
  void add(const Run& run);
  // Computes the units' estimates. REQUIRES: every run added.
  void finish();

  Unit unit() const { return unit_; }
  const Selection& selection() const { return sel_; }
  // After finish(): the units of each scope, in the order of their first run.
  const std::vector<UnitEffects>& units(Scope s) const { return units_[static_cast<int>(s)]; }
  int runs_read() const { return runs_read_; }
  int runs_unknown_task() const { return unknown_task_; }
  // Runs left out because the selection needs passes the file's lines do not show.
  const std::vector<std::string>& runs_without_passes() const { return no_passes_; }
  const HandHistogram& hands() const { return hands_; }
  int subjects() const;  // after finish(): distinct subjects among the units kept
  // Names whose runs differ in age or sex while subjects are told apart by name alone
  // (two people of one name?): one line each, naming the runs' ages and sexes.
  std::vector<std::string> mixed_names() const;
  // The units the selection's exclusion rules left out (their subject's every scope),
  // in the order of their first run, each with the rule it broke, in words.
  struct Excluded {
    std::string unit;  // the subject (or run's file)
    std::string why;   // "accuracy 0.62 below 0.8 in the smaller task"
  };
  const std::vector<Excluded>& excluded() const { return excluded_; }

 private:
  using Key = std::pair<std::string, int>;  // subject (or run index) and task
  Key key_of(const Run& run, int index) const;
  std::string subject_label(const Run& run) const;  // the name, or with its age and sex
  Unit unit_;
  Selection sel_;
  std::map<Key, RtCounts> counts_;
  std::map<Key, Cell> cells_;
  std::map<Key, int> order_;  // first run's index
  std::map<Key, std::pair<std::string, std::string>> who_;  // subject, file
  // Each name's (age, sex) pairs and a file of each.
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> people_;
  std::array<std::vector<UnitEffects>, kScopeCount> units_;
  HandHistogram hands_;
  int runs_read_ = 0, prepared_ = 0, unknown_task_ = 0;
  std::vector<std::string> no_passes_;
  std::vector<Excluded> excluded_;
};

// The summary of one effect in one scope over the units that give it; runs is the
// number of runs those units rest on.
struct EffectSummary {
  stats::Summary s;
  int runs = 0;
  bool confounded = false;  // congruity within one task: the hand effect, reported NA
};
EffectSummary summarize(const StudyEffects& s, Scope scope, Effect e);
// Holm-adjusted p of each effect of one scope. The family is the effects with a p in
// that scope, less `primary` (the one confirmatory test, whose p stands alone: its
// adjusted p is its p).
std::array<std::optional<double>, kEffectCount> holm_p(const StudyEffects& s, Scope scope,
                                                        std::optional<Effect> primary = std::nullopt);
// The task difference of an effect, larger - smaller, paired: over the subjects with
// both tasks, a one-sample summary of their task differences. Congruity has none
// (within a task it is NA).
EffectSummary summarize_task_difference(const StudyEffects& s, Effect e);

// The task difference between groups: the units of one task whose subject did not do
// the other (in a between-subjects study, every unit), the larger group's mean minus
// the smaller's, by Welch's test. Congruity is half the smaller group's hand effect
// minus the larger's (the hand term cancels); hand, whose difference is twice
// congruity, has none of its own (`same_as_congruity`).
struct BetweenSummary {
  stats::Welch w;
  int runs = 0;
  bool same_as_congruity = false;
};
BetweenSummary summarize_between(const StudyEffects& s, Effect e);
// Whether both task groups of summarize_between have a unit.
bool has_between_groups(const StudyEffects& s);

// Of an error effect in one scope (congruity within one task: confounded, as for RT).
EffectSummary summarize_error_effect(const StudyEffects& s, Scope scope, ErrorEffect e);

// Speed and accuracy: Pearson's correlation across the units of one scope between the
// RT distance slope and the error distance slope, tested against 0 (t with n - 2 df),
// with its 95% interval by Fisher's z.
stats::Pearson speed_accuracy(const StudyEffects& s, Scope scope);

// Of the mean RT and of the error rate at distance d (1..8) in one task.
EffectSummary summarize_rt(const StudyEffects& s, Scope scope, int distance);
EffectSummary summarize_error(const StudyEffects& s, Scope scope, int distance);
// Of dRT at target digit d in one task.
EffectSummary summarize_drt(const StudyEffects& s, Scope scope, int digit);
// The mean of the units' SNARC lines of one task (intercepts and slopes averaged).
std::optional<stats::Line> mean_snarc_line(const StudyEffects& s, Scope scope);

const char* task_name(const std::optional<facts::Task>& task);  // "smaller", "larger" or "NA"
Scope scope_of(facts::Task t);

}  // namespace expdata
