// What `expdata effects` prints and writes: the aligned summary (its header lines give
// the unit, the counts and the selection; then each task's effects, the combined
// effects, the by-distance tables per task and one line per unit), and the TSVs: the
// units' estimates, the across-unit summary and the by-distance tables. Every TSV row
// carries the selection and the unit in its last columns.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "expdata/effects.hpp"

namespace expdata {

// What the reports add to the estimates: the one confirmatory test, whose p stands
// outside its scope's Holm family and which the summary prints first.
struct ReportOptions {
  std::optional<Effect> primary;
  // Its scope, a value of the summary's task column (smaller, larger, both,
  // larger-smaller, between); by default both when any unit has both tasks, else each task.
  std::optional<std::string> primary_scope;
};

// The scopes of the summary's rows beyond the units' own: the paired task difference of
// the subjects with both tasks, and the difference between the two task groups.
inline constexpr const char* kTaskDifference = "larger-smaller";
inline constexpr const char* kBetween = "between";

// One row of the across-unit summary, with its Holm-adjusted p.
struct SummaryRow {
  Effect effect;  // of an RT row
  std::string task;  // the task column: a scope's name, kTaskDifference or kBetween
  EffectSummary m;   // a one-sample (or paired) summary; empty for kBetween rows
  std::optional<BetweenSummary> between;  // kBetween rows
  std::optional<double> p_holm;
  bool primary = false;
  std::string note;  // empty for none
  std::optional<ErrorEffect> error_effect;  // an error row: its effect (and `effect` unused)
  const std::optional<double>& p() const { return between ? between->w.p : m.s.p; }
};
// The rows of one scope, of the paired task differences and of the between-groups
// differences, each in the effects' order.
std::vector<SummaryRow> summary_rows(const StudyEffects& s, Scope scope, const ReportOptions& opts = {});
std::vector<SummaryRow> task_difference_rows(const StudyEffects& s, const ReportOptions& opts = {});
std::vector<SummaryRow> between_rows(const StudyEffects& s, const ReportOptions& opts = {});
// The error effects of one scope, a Holm family of their own.
std::vector<SummaryRow> error_rows(const StudyEffects& s, Scope scope, const ReportOptions& opts = {});
// The summary's blocks in order, each a table of its own: each task, both tasks and the
// paired task differences (when any subject did both), the between-groups differences
// (when each task has a group of its own).
struct SummaryBlock {
  std::string title;
  std::string explanation;  // a line under the head, or empty
  std::vector<SummaryRow> rows;
};
std::vector<SummaryBlock> summary_blocks(const StudyEffects& s, const ReportOptions& opts = {});
// The Holm family of a block of rows in words: "6 tests: the effects with a p in this
// scope, less the primary test snarc_slope".
std::string holm_family(const std::vector<SummaryRow>& rows);

// A number for the tables: "NA" when empty, else printf's `format` (one %f/%g).

// A number for the summary's text: "NA" when empty, else printf's `format` (one %f/%g).
std::string format_value(const std::optional<double>& v, const char* format);
// The same for the tables: empty when missing (kMissing).
std::string table_value(const std::optional<double>& v, const char* format);

// One TSV row by the kit's table writer (table.hpp), LF-ended: a field holding a tab, a
// double quote, CR or LF is quoted as RFC 4180 says.
std::string tsv_row(const std::vector<std::string>& fields);

// The selection and unit as a figure's or table's title part: "unit subject; trials
// all, window 100-3000 ms, trim none".
std::string selection_line(const StudyEffects& s);

// The trial lines of task pairs of the units kept (after the exclusions), and what
// became of them; kept are the correct answers the trim leaves.
struct TrialCounts {
  long long lines = 0, unselected = 0, error_flag = 0, outside = 0, trimmed = 0, kept = 0;
};
TrialCounts trial_counts(const StudyEffects& s);
// "Excluded: 1 subject by the rules (...): NAME: WHY; ...", LF-ended; empty without a rule.
std::string excluded_line(const StudyEffects& s);
// The summary's sentence on its tests, LF line ends: t, d_z and its CI, the Bayes
// factor's prior, Holm's families.
std::string tests_text(const ReportOptions& opts);
// "Trials: 3052 lines of task pairs; dropped 0 (0.0%) not kept by --trials, ...", LF-ended.
std::string trials_line(const StudyEffects& s);

// The aligned text summary, LF line ends.
std::string effects_summary(const StudyEffects& s, const ReportOptions& opts = {});

// The units' estimates: "subject file task runs effect estimate n unit trials window_ms
// trim", a row per unit, scope and effect (file NA for subject units).
std::string effects_tsv(const StudyEffects& s);

// The across-unit summary: a row per effect and scope: "effect task unit_of_measure
// n_subjects n_runs mean sd se t df p ci_low ci_high d_z note unit trials window_ms
// trim p_holm d_z_ci_low d_z_ci_high bf10"; n_subjects counts the units (runs with
// --unit run). The rows: each scope, then kTaskDifference and kBetween (whose d_z
// column is Cohen's d and df Welch's), always all of them. Columns are only ever added
// at the end.
std::string summary_tsv(const StudyEffects& s, const ReportOptions& opts = {});

// The by-distance tables: a row per task, measure (rt_ms, error_rate) and distance:
// "task measure distance n_subjects n_runs mean sd se ci_low ci_high unit trials
// window_ms trim".
std::string by_distance_tsv(const StudyEffects& s);

}  // namespace expdata
