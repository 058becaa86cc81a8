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

// The aligned text summary, LF line ends.
std::string effects_summary(const StudyEffects& s);

// The units' estimates: "subject file task runs effect estimate n unit trials window_ms
// trim", a row per unit, scope and effect (file NA for subject units).
std::string effects_tsv(const StudyEffects& s);

// The across-unit summary: a row per effect and scope: "effect task unit_of_measure
// n_subjects n_runs mean sd se t df p ci_low ci_high d_z note unit trials window_ms
// trim"; n_subjects counts the units (runs with --unit run).
std::string summary_tsv(const StudyEffects& s);

// The by-distance tables: a row per task, measure (rt_ms, error_rate) and distance:
// "task measure distance n_subjects n_runs mean sd se ci_low ci_high unit trials
// window_ms trim".
std::string by_distance_tsv(const StudyEffects& s);

}  // namespace expdata
