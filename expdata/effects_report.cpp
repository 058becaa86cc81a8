/*
 * Turns a finished StudyEffects into text: an aligned summary for reading and three tables for
 * further analysis. One builder per kind of comparison asks the summarize functions for its
 * numbers, and finish_rows then marks the primary test and adjusts the p values within that
 * builder's rows. effects_summary prints these rows block by block, while summary_tsv calls the
 * same builders itself, so both show the same estimates at different precision. A value that does
 * not exist is NA in the summary and kMissing in the tables. Nothing is kept between calls, but
 * finish() must have run on the study, since the units are read throughout.
 */
#include "expdata/effects_report.hpp"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "expdata/table.hpp"
#include "kit/plural.hpp"

namespace expdata {

namespace {

// The attribute has the compiler check the arguments against the format, which is argument 2 with
// its values from argument 3 on. It sits on a separate declaration because GCC does not accept it
// there on a definition.
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, not what fitted. A result of 512 or
  // more therefore appends the 511 bytes that are in the buffer, and a negative one, an error,
  // appends nothing. Text of unbounded length belongs in a plain += instead.
  if (n > 0) out->append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// " %14.2f" of the value, or NA in its place: a line per unit, so without printf
// (to_chars rounds the exact value as printf does).
void append_column(std::string* out, const std::optional<double>& v) {
  char buf[64];
  const char* end = buf + 2;
  buf[0] = 'N', buf[1] = 'A';
  if (v) end = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::fixed, 2).ptr;
  const size_t n = static_cast<size_t>(end - buf);
  // One separating space, then padding to 14. For 123.45, six characters long, that is 1 + 8
  // spaces, which lines up with the " %14s" of the column heads; a value wider than 14 still gets
  // its one space.
  out->append(1 + (n < 14 ? 14 - n : 0), ' ');
  out->append(buf, n);
}

std::string p_value(const std::optional<double>& p) {
  // Four decimals would show 0.00004 as 0.0000, which reads as a p of zero. Exactly 0.0001 is
  // still printed as a number, and an empty p becomes NA.
  if (p && *p < 0.0001) return "<0.0001";
  return format_value(p, "%.4f");
}

// The scopes whose units hold trials of their own. Totals run over these two, because the units of
// kBoth are built from the same cells and would count every trial and run again.
constexpr Scope kTaskScopes[] = {Scope::kSmaller, Scope::kLarger};
constexpr Scope kAllScopes[] = {Scope::kSmaller, Scope::kLarger, Scope::kBoth};

std::string window_text(const Selection& sel) {
  return std::to_string(sel.window_lo) + "-" + std::to_string(sel.window_hi);
}

std::string trim_text(const Selection& sel) {
  if (sel.trim == Trim::kNone) return "none";
  char buf[32];
  snprintf(buf, sizeof buf, "%s:%g", trim_name(sel.trim), sel.trim_k);
  return buf;
}

// The selection's columns, in every TSV's last places.
std::vector<std::string> selection_fields(const StudyEffects& s) {
  return {unit_name(s.unit()), attempts_name(s.selection().attempts), window_text(s.selection()),
          trim_text(s.selection())};
}

std::vector<std::string> with_selection(std::vector<std::string> fields, const StudyEffects& s) {
  // The temporary vector lives until the loop ends, so its strings can be moved out. The order
  // must stay that of selection_fields_names, since values and heads are matched by position
  // alone.
  for (std::string& f : selection_fields(s)) fields.push_back(std::move(f));
  return fields;
}

std::vector<std::string> selection_fields_names() { return {"unit", "trials", "window_ms", "trim"}; }

// The exclusion rules and how many units they left out: every TSV's last two columns.
std::vector<std::string> exclusion_names() { return {"exclusions", "n_excluded"}; }
// Goes on last, after with_selection, as in header_row. The two values are the same in every row
// of a table, so that a single row still tells which rules it rests on.
std::vector<std::string> with_exclusions(std::vector<std::string> fields, const StudyEffects& s) {
  fields.push_back(describe(s.selection().exclude));
  fields.push_back(std::to_string(s.excluded().size()));
  return fields;
}

// A header row: the table's columns, then the selection's, then the exclusions'.
std::string header_row(std::vector<std::string> names) {
  for (std::string& n : selection_fields_names()) names.push_back(std::move(n));
  for (std::string& n : exclusion_names()) names.push_back(std::move(n));
  return tsv_row(names);
}

const char* units_word(const StudyEffects& s) { return s.unit() == Unit::kSubject ? "subjects" : "runs"; }

// Both ends or nothing: one missing bound makes the whole interval NA. The two dots keep negative
// bounds readable, as in -3.20..-1.10.
std::string interval(const std::optional<double>& lo, const std::optional<double>& hi, const char* f = "%.2f") {
  if (!lo || !hi) return "NA";
  return format_value(lo, f) + ".." + format_value(hi, f);
}

constexpr const char* kSpeedAccuracyNote =
    "Pearson r of distance_slope and error_distance_slope across units; 95% CI by Fisher's z";

std::string speed_accuracy_line(const StudyEffects& s, Scope sc) {
  const stats::Pearson c = speed_accuracy(s, sc);
  std::string out;
  // With too few units to give a t, the degrees of freedom are shown as NA too, rather than as a
  // number that belongs to no test.
  appendf(&out, "Speed and accuracy, %s: r = %s over %d %s, t(%s) = %s, p = %s, 95%% CI %s\n", scope_name(sc),
          format_value(c.r, "%.3f").c_str(), c.n, units_word(s), c.t ? std::to_string(c.df).c_str() : "NA",
          format_value(c.t, "%.2f").c_str(), p_value(c.p).c_str(), interval(c.ci_low, c.ci_high, "%.3f").c_str());
  return out;
}

std::string row_name(const SummaryRow& r) {
  return r.error_effect ? error_effect_name(*r.error_effect) : effect_name(r.effect);
}
const char* row_unit(const SummaryRow& r) {
  return r.error_effect ? error_effect_unit(*r.error_effect) : effect_unit(r.effect);
}

// One aligned line of a block of the summary.
std::string summary_line(const SummaryRow& r, const std::string& label) {
  std::string out;
  const EffectSummary& m = r.m;
  const char* vf = r.error_effect ? "%.4f" : "%.2f";  // error rates are shares
  // The rows without an estimate come first and return early, each with its reason in place of the
  // statistics. A same_as_congruity row also has `between` set, so its test must stay ahead of the
  // general Welch branch.
  if (m.confounded) {
    appendf(&out, "%-20s %-9s %5s %5s %9s  confounded with the hand within one task\n", label.c_str(),
            row_unit(r), "NA", "NA", "NA");
    return out;
  }
  if (r.task == kTaskDifference && r.effect == Effect::kCongruity) {
    appendf(&out, "%-20s %-9s %5s %5s %9s  none: NA within a task (hand's is -2 x congruity)\n", label.c_str(),
            row_unit(r), "NA", "NA", "NA");
    return out;
  }
  if (r.between && r.between->same_as_congruity) {
    appendf(&out, "%-20s %-9s %5s %5s %9s  twice congruity between the groups\n", label.c_str(),
            row_unit(r), "NA", "NA", "NA");
    return out;
  }
  if (r.between) {
    const stats::Welch& w = r.between->w;
    // Welch's test fills the same columns as the one-sample rows: n is the two groups' sum, the
    // mean is their difference, and df has a decimal because it is seldom whole. SD, the interval
    // of d_z and BF10 have no counterpart here and are NA.
    appendf(&out, "%-20s %-9s %5d %5d %9s %9s %8s %8s %5s %8s %19s %6s %8s %13s %9s\n", label.c_str(),
            effect_unit(r.effect), w.n1 + w.n2, r.between->runs, format_value(w.diff, "%.2f").c_str(), "NA",
            format_value(w.se, "%.2f").c_str(), format_value(w.t, "%.2f").c_str(),
            format_value(w.df, "%.1f").c_str(), p_value(w.p).c_str(), interval(w.ci_low, w.ci_high).c_str(),
            format_value(w.d, "%.2f").c_str(), p_value(r.p_holm).c_str(), "NA", "NA");
    return out;
  }
  // The widths repeat those of table_head and of the Welch line, so a change to one has to be made
  // in all three. df is shown from two units on, since a single unit leaves no spread to test
  // against.
  appendf(&out, "%-20s %-9s %5d %5d %9s %9s %8s %8s %5s %8s %19s %6s %8s %13s %9s\n", label.c_str(),
          row_unit(r), m.s.n, m.runs, format_value(m.s.mean, vf).c_str(),
          format_value(m.s.sd, vf).c_str(), format_value(m.s.se, vf).c_str(),
          format_value(m.s.t, "%.2f").c_str(), m.s.n >= 2 ? std::to_string(m.s.df).c_str() : "NA",
          p_value(m.s.p).c_str(), interval(m.s.ci_low, m.s.ci_high, vf).c_str(), format_value(m.s.dz, "%.2f").c_str(),
          p_value(r.p_holm).c_str(), interval(m.s.dz_ci_low, m.s.dz_ci_high).c_str(),
          format_value(m.s.bf10, "%.3g").c_str());
  return out;
}

std::string table_head(const StudyEffects& s, const std::string& title) {
  std::string out;
  appendf(&out, "%-20s %-9s %5s %5s %9s %9s %8s %8s %5s %8s %19s %6s %8s %13s %9s\n", title.c_str(), "unit",
          s.unit() == Unit::kSubject ? "subj" : "n", "runs", "mean", "SD", "SE", "t", "df", "p", "95% CI", "d_z",
          "p_holm", "d_z 95% CI", "BF10");
  return out;
}

}  // namespace

namespace {

// Decides whether a scope holds the confirmatory test. A named scope wins. Otherwise it is 'both'
// when some subject did both tasks, and failing that each single task, in which case two scopes
// hold a primary row.
bool is_primary_task(const StudyEffects& s, const std::string& task, const ReportOptions& opts) {
  if (!opts.primary) return false;
  if (opts.primary_scope) return task == *opts.primary_scope;
  if (!s.units(Scope::kBoth).empty()) return task == scope_name(Scope::kBoth);
  return task == scope_name(Scope::kSmaller) || task == scope_name(Scope::kLarger);
}

// Marks the primary row and fills in p_holm: Holm over the rows with a p but the primary.
void finish_rows(const StudyEffects& s, const ReportOptions& opts, std::vector<SummaryRow>* rows) {
  std::vector<std::optional<double>> p;
  for (SummaryRow& r : *rows) {
    // Error rows carry kDistanceSlope only as a filler in `effect`; without the first condition
    // they would pass for the primary distance_slope. When no primary is set, the comparison with
    // the empty optional is false.
    r.primary = !r.error_effect && is_primary_task(s, r.task, opts) && r.effect == opts.primary;
    // The primary's p is withheld as an empty entry, not dropped, so positions in `p` and in *rows
    // still agree when the adjusted values are copied back.
    p.push_back(r.primary ? std::nullopt : r.p());
  }
  std::vector<std::optional<double>> adjusted = stats::holm(p);
  // The primary row's adjusted p is its own p: it is tested alone and pays nothing for the other
  // effects.
  for (size_t i = 0; i < rows->size(); ++i) (*rows)[i].p_holm = (*rows)[i].primary ? (*rows)[i].p() : adjusted[i];
}

}  // namespace

// Gives one row per effect, in the order of the enum, even where no unit has an estimate. The rows
// of one call form one Holm family, so adding or filtering rows before finish_rows changes the
// adjusted p of the rest.
std::vector<SummaryRow> summary_rows(const StudyEffects& s, Scope scope, const ReportOptions& opts) {
  std::vector<SummaryRow> rows;
  for (Effect e : kEffects) {
    SummaryRow r{e, scope_name(scope), summarize(s, scope, e)};
    if (r.m.confounded) r.note = "confounded with the hand";
    // Set after the confounding note and so replaces it: for single runs the reason for an empty
    // 'both' row is that one run never covers two tasks.
    if (scope == Scope::kBoth && s.unit() == Unit::kRun) r.note = "a run has one task";
    rows.push_back(std::move(r));
  }
  finish_rows(s, opts, &rows);
  return rows;
}

// The paired comparison, from subjects with both tasks. The notes are set from the specific to the
// general and the last one wins, so with runs as units every row says that a run has one task.
std::vector<SummaryRow> task_difference_rows(const StudyEffects& s, const ReportOptions& opts) {
  std::vector<SummaryRow> rows;
  for (Effect e : kEffects) {
    SummaryRow r{e, kTaskDifference, summarize_task_difference(s, e)};
    if (e == Effect::kCongruity) r.note = "none: NA within a task";
    if (e == Effect::kHand) r.note = "-2 x congruity";
    if (s.unit() == Unit::kRun) r.note = "a run has one task";
    rows.push_back(std::move(r));
  }
  finish_rows(s, opts, &rows);
  return rows;
}

std::vector<SummaryRow> between_rows(const StudyEffects& s, const ReportOptions& opts) {
  std::vector<SummaryRow> rows;
  for (Effect e : kEffects) {
    // The one-sample summary is left at its defaults and the result lives in `between`. Code that
    // reads a row has to look at `between` first, as summary_line and summary_tsv do.
    SummaryRow r{e, kBetween, {}, summarize_between(s, e)};
    r.note = r.between->same_as_congruity ? "twice congruity"
             : e == Effect::kCongruity    ? "Welch; (hand smaller - hand larger) / 2; d_z is Cohen's d"
                                          : "Welch; larger - smaller group; d_z is Cohen's d";
    rows.push_back(std::move(r));
  }
  finish_rows(s, opts, &rows);
  return rows;
}

std::vector<SummaryRow> error_rows(const StudyEffects& s, Scope scope, const ReportOptions& opts) {
  std::vector<SummaryRow> rows;
  for (ErrorEffect e : kErrorEffects) {
    // The row type wants an Effect, so kDistanceSlope fills the place; error_effect, set next, is
    // what names the row and gives its unit.
    SummaryRow r{Effect::kDistanceSlope, scope_name(scope), summarize_error_effect(s, scope, e)};
    r.error_effect = e;
    if (r.m.confounded) r.note = "confounded with the hand";
    rows.push_back(std::move(r));
  }
  finish_rows(s, opts, &rows);
  return rows;
}

// Chooses what the printed summary shows, in order. Blocks that could hold no data are left out:
// with runs as units there is no 'both', and without a subject who did both tasks there is no
// paired block. The 'Both tasks' block itself stays for subjects even when empty. summary_tsv does
// not go through here and writes its rows regardless.
std::vector<SummaryBlock> summary_blocks(const StudyEffects& s, const ReportOptions& opts) {
  std::vector<SummaryBlock> blocks;
  for (Scope sc : kTaskScopes) blocks.push_back({std::string("Task ") + scope_name(sc), "", summary_rows(s, sc, opts)});
  if (s.unit() == Unit::kSubject) blocks.push_back({"Both tasks", "", summary_rows(s, Scope::kBoth, opts)});
  if (s.unit() == Unit::kSubject && !s.units(Scope::kBoth).empty()) {
    blocks.push_back({"larger-smaller",
                      "(each subject's larger-task estimate minus its smaller-task one, tested against 0: the paired "
                      "test)",
                      task_difference_rows(s, opts)});
  }
  for (Scope sc : kAllScopes) {
    if (sc == Scope::kBoth && (s.unit() == Unit::kRun || s.units(Scope::kBoth).empty())) continue;
    blocks.push_back({std::string("Errors ") + scope_name(sc),
                      sc == Scope::kSmaller ? "(error: a selected line not scored correct; hand: the side the task asks "
                                              "for; per unit as for RT)"
                                            : "",
                      error_rows(s, sc, opts)});
  }
  if (has_between_groups(s)) {
    blocks.push_back({"Between groups",
                      "(the larger-task group's mean minus the smaller-task group's, subjects with one task only: "
                      "Welch's t and df;\n d_z here is Cohen's d, on the pooled SD; congruity is half the smaller "
                      "group's hand effect minus the larger's)",
                      between_rows(s, opts)});
  }
  return blocks;
}

// Describes the family in words. It counts the rows with a p that are not primary, the very
// entries finish_rows handed to stats::holm; with six p values of which one is primary it says 5
// tests. It needs rows that finish_rows has already marked.
std::string holm_family(const std::vector<SummaryRow>& rows) {
  int k = 0;
  const SummaryRow* primary = nullptr;
  for (const SummaryRow& r : rows) {
    k += r.p() && !r.primary;
    if (r.primary) primary = &r;
  }
  std::string out = std::to_string(k) + (k == 1 ? " test" : " tests") + ": the effects with a p in this scope";
  if (primary != nullptr) out += std::string(", less the primary test ") + effect_name(primary->effect);
  return out;
}

std::string tsv_row(const std::vector<std::string>& fields) {
  std::string out;
  TableWriter w(&out);
  for (const std::string& f : fields) w.field(f);
  w.end();
  return out;
}

// For text meant for reading; table_value is its twin for the tables and differs only in how a
// missing value is written. The format must take exactly one double.
std::string format_value(const std::optional<double>& v, const char* format) {
  return v ? table_value(v, format) : "NA";
}

std::string table_value(const std::optional<double>& v, const char* format) {
  if (!v) return std::string(kMissing);
  char buf[64];
  snprintf(buf, sizeof buf, format, *v);
  return buf;
}

TrialCounts trial_counts(const StudyEffects& s) {
  TrialCounts c;
  for (Scope sc : kTaskScopes) {
    for (const UnitEffects& u : s.units(sc)) {
      // A unit's `lines` holds only selected lines, so the unselected ones are added back to give
      // the total that the percentages are taken of.
      c.lines += u.lines + u.unselected;
      c.unselected += u.unselected;
      c.error_flag += u.error_flag;
      c.outside += u.outside;
      c.trimmed += u.trimmed;
      // `correct` still includes the answers the trim left out, so they are subtracted to get the
      // trials the RT estimates rest on.
      c.kept += u.correct - u.trimmed;
    }
  }
  return c;
}

std::string trials_line(const StudyEffects& s) {
  const TrialCounts c = trial_counts(s);
  auto part = [&c](long long n) {
    char buf[64];
    // With 10 errors in 200 lines this gives "10 (5.0%)". A study without lines shows 0.0 instead
    // of dividing by zero.
    snprintf(buf, sizeof buf, "%lld (%.1f%%)", n, c.lines > 0 ? 100.0 * n / c.lines : 0.0);
    return std::string(buf);
  };
  return "Trials: " + std::to_string(c.lines) + " lines of task pairs; dropped " + part(c.unselected) +
         " not kept by --trials, " + part(c.error_flag) + " errors, " + part(c.outside) + " outside the window, " +
         part(c.trimmed) + " trimmed; kept " + part(c.kept) + "\n";
}

std::string excluded_line(const StudyEffects& s) {
  std::string out;
  // Without rules there is no line at all. With rules the line appears even when nobody was
  // excluded, so the reader sees that they were applied.
  if (!s.selection().exclude.any()) return out;
  const long long n = static_cast<long long>(s.excluded().size());
  appendf(&out, "Excluded: %s by the rules (%s)",
          (s.unit() == Unit::kSubject ? kit::counted(n, "subject", "subjects") : kit::counted(n, "run", "runs")).c_str(),
          describe(s.selection().exclude).c_str());
  for (size_t i = 0; i < s.excluded().size(); ++i) {
    appendf(&out, "%s%s: %s", i == 0 ? ": " : "; ", s.excluded()[i].unit.c_str(), s.excluded()[i].why.c_str());
  }
  return out + "\n";
}

std::string tests_text(const ReportOptions& opts) {
  std::string out =
      "Tests: one-sample t against 0, two-sided; d_z with its 95% CI from the noncentral t; BF10 the default\n";
  appendf(&out,
          "JZS Bayes factor (Cauchy prior on d_z, scale sqrt(2)/2 = %.4f); p_holm Holm-adjusted within each\n"
          "scope",
          stats::kJzsScale);
  return out + (opts.primary ? ", over its effects with a p, less the primary test.\n" : ", over its effects with a p.\n");
}

std::string selection_line(const StudyEffects& s) {
  return std::string("unit ") + unit_name(s.unit()) + "; " + describe(s.selection());
}

// Builds the whole report as one string, in fixed order: counts and selection, the tests, the
// primary row, the blocks, speed and accuracy, the distances, then one line per unit. Nothing is
// printed here, so the caller can append to the text and write it in one go.
std::string effects_summary(const StudyEffects& s, const ReportOptions& opts) {
  std::string out;
  int runs[kScopeCount] = {};
  for (Scope sc : kTaskScopes) {
    for (const UnitEffects& u : s.units(sc)) runs[static_cast<int>(sc)] += u.runs;
  }
  appendf(&out, "Effects by %s: %s, %s (%d smaller, %d larger)", unit_name(s.unit()),
          kit::counted(s.subjects(), "subject", "subjects").c_str(),
          kit::counted(runs[0] + runs[1], "run", "runs").c_str(), runs[0], runs[1]);
  if (s.runs_unknown_task() > 0)
    appendf(&out, "; %s of unknown task left out", kit::counted(s.runs_unknown_task(), "run", "runs").c_str());
  out += "\n";
  if (!s.runs_without_passes().empty()) {
    appendf(&out, "%s left out: their passes cannot be told from their lines\n",
            kit::counted(static_cast<long long>(s.runs_without_passes().size()), "run", "runs").c_str());
  }
  appendf(&out, "Selection: %s\n", describe(s.selection()).c_str());
  out += trials_line(s);
  out += excluded_line(s);
  appendf(&out, "Across %s: %s; 'both' is each subject with both tasks, the mean of the two tasks' estimates\n",
          units_word(s),
          s.unit() == Unit::kSubject ? "a subject's runs of one task pooled trial by trial" : "each run on its own");
  out += "(the SNARC slopes: one slope, an intercept per task). Congruity needs both tasks: within one task it\n"
         "is the hand effect (smaller task) or its negative (larger task), and is NA there.\n";
  out += tests_text(opts);

  const std::vector<SummaryBlock> blocks = summary_blocks(s, opts);
  if (opts.primary) {
    // Repeats the primary row ahead of the blocks, with its scope in the label because it stands
    // outside its block here. Every block is searched, so a primary without a scope can give two
    // lines when no subject did both tasks.
    out += "\n" + table_head(s, "Primary test");
    for (const SummaryBlock& b : blocks) {
      for (const SummaryRow& r : b.rows) {
        if (r.primary) out += summary_line(r, row_name(r) + " (" + r.task + ")");
      }
    }
  }
  for (const SummaryBlock& b : blocks) {
    out += "\n" + table_head(s, b.title);
    if (!b.explanation.empty()) out += b.explanation + "\n";
    std::vector<SummaryRow> rows = b.rows;
    // Brings the primary row to the top of its block and keeps the others in the enum's order. It
    // works on a copy because the blocks are const.
    std::stable_partition(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.primary; });
    for (const SummaryRow& r : rows) out += summary_line(r, row_name(r));
    appendf(&out, "(Holm family: %s)\n", holm_family(b.rows).c_str());
  }
  out += "\n(the correlation across units of the RT and the error distance slopes: does a steeper RT slope go\n"
         "with a flatter error slope, a trade of speed for accuracy?)\n";
  for (Scope sc : kAllScopes) {
    // The same condition under which summary_blocks leaves out the 'both' errors: there are no
    // units to correlate.
    if (!(sc == Scope::kBoth && (s.unit() == Unit::kRun || s.units(Scope::kBoth).empty()))) {
      out += speed_accuracy_line(s, sc);
    }
  }
  // Without a subject who did both tasks congruity has no paired estimate, so the reader is told
  // whether a comparison between the groups can stand in for it.
  if (s.unit() == Unit::kSubject && s.units(Scope::kBoth).empty()) {
    out += has_between_groups(s)
               ? "\n(no subject did both tasks: congruity is told from the hand effect between the task groups)\n"
               : "\n(no subject did both tasks: congruity cannot be told from the hand effect in this study, "
                 "where one task has no subjects)\n";
  }

  for (Scope sc : kTaskScopes) {
    appendf(&out, "\n%-16s", (std::string("By distance, ") + scope_name(sc)).c_str());
    for (int d = 1; d <= kMaxDistance; ++d) appendf(&out, " %7d", d);
    out += "\n";
    struct Row {
      const char* label;
      bool error;
      int field;  // 0 mean, 1 SE, 2 n
    };
    const Row rows[] = {{"RT mean (ms)", false, 0}, {"RT SE", false, 1},  {units_word(s), false, 2},
                        {"error rate", true, 0},    {"error SE", true, 1}, {units_word(s), true, 2}};
    for (const Row& row : rows) {
      appendf(&out, "%-16s", row.label);
      for (int d = 1; d <= kMaxDistance; ++d) {
        // The summary is worked out anew for each of the three lines that show its mean, SE and n.
        // The n is per distance, since a unit without data at that distance is left out there.
        EffectSummary m = row.error ? summarize_error(s, sc, d) : summarize_rt(s, sc, d);
        const char* format = row.error ? "%.3f" : "%.1f";
        std::string v = row.field == 0   ? format_value(m.s.mean, format)
                        : row.field == 1 ? format_value(m.s.se, format)
                                         : std::to_string(m.s.n);
        appendf(&out, " %7s", v.c_str());
      }
      out += "\n";
    }
  }

  // The first column is as wide as the longest name, and at least 12. Its width has to be known
  // before the head is printed, hence a pass over the units of its own.
  int w = 12;
  for (Scope sc : kAllScopes) {
    for (const UnitEffects& u : s.units(sc)) {
      w = std::max(w, static_cast<int>((s.unit() == Unit::kRun ? u.file : u.subject).size()));
    }
  }
  appendf(&out, "\n%-*s %-7s %4s %7s", w, s.unit() == Unit::kRun ? "By run" : "By subject", "task", "runs", "kept");
  for (Effect e : kEffects) appendf(&out, " %14s", effect_name(e));
  out += s.unit() == Unit::kRun ? "  subject\n" : "\n";
  for (Scope sc : kAllScopes) {
    for (const UnitEffects& u : s.units(sc)) {
      appendf(&out, "%-*s %-7s %4d %7d", w, (s.unit() == Unit::kRun ? u.file : u.subject).c_str(), scope_name(sc),
              u.runs, u.correct - u.trimmed);
      for (Effect e : kEffects) append_column(&out, u[e].value);
      if (s.unit() == Unit::kRun) appendf(&out, "  %s", u.subject.c_str());
      out += "\n";
    }
  }
  return out;
}

// The long format: one row per unit, scope and effect, so each unit gives 7 RT rows and 4 error
// rows in a scope. Estimates a unit cannot give are written as missing and not skipped, which
// keeps that count constant.
std::string effects_tsv(const StudyEffects& s) {
  std::string out = header_row({"subject", "file", "task", "runs", "effect", "estimate", "n"});
  for (Scope sc : kAllScopes) {
    for (const UnitEffects& u : s.units(sc)) {
      auto row = [&](const char* name, const std::optional<double>& v, int n) {
        out += tsv_row(with_exclusions(
            with_selection({u.subject, s.unit() == Unit::kRun ? u.file : std::string(kMissing), scope_name(sc),
                            std::to_string(u.runs), name, table_value(v, "%.10g"), std::to_string(n)},
                           s),
            s));
      };
      for (Effect e : kEffects) row(effect_name(e), u[e].value, u[e].n);
      // The error effects rest on every selected line.
      for (ErrorEffect e : kErrorEffects) row(error_effect_name(e), u[e], u.lines);
    }
  }
  return out;
}

std::string summary_tsv(const StudyEffects& s, const ReportOptions& opts) {
  std::vector<std::string> names = {"effect", "task", "unit_of_measure", "n_subjects", "n_runs", "mean", "sd", "se",
                                    "t", "df", "p", "ci_low", "ci_high", "d_z", "note"};
  // Not header_row, because p_holm and the three columns after it stand between the selection's
  // columns and the exclusions'. The rows below are filled in the same order: 15 fields, 4 of the
  // selection, 4 more, then 2.
  for (std::string& f : selection_fields_names()) names.push_back(std::move(f));
  for (const char* n : {"p_holm", "d_z_ci_low", "d_z_ci_high", "bf10"}) names.push_back(n);
  for (std::string& n : exclusion_names()) names.push_back(std::move(n));
  std::string out = tsv_row(names);
  std::vector<SummaryRow> rows;
  // Every builder is called for every scope, whatever the data, so the table has the same shape
  // for any study: 21 + 7 + 7 + 12 rows, and 3 of speed and accuracy, make 50 below the head.
  for (Scope sc : kAllScopes) {
    for (SummaryRow& r : summary_rows(s, sc, opts)) rows.push_back(std::move(r));
  }
  for (SummaryRow& r : task_difference_rows(s, opts)) rows.push_back(std::move(r));
  for (SummaryRow& r : between_rows(s, opts)) rows.push_back(std::move(r));
  for (Scope sc : kAllScopes) {
    for (SummaryRow& r : error_rows(s, sc, opts)) rows.push_back(std::move(r));
  }
  const char* g = "%.10g";
  for (const SummaryRow& r : rows) {
    const EffectSummary& m = r.m;
    // An effect that is not defined in a scope gets missing counts, to tell it from one that is
    // defined but that no unit could give, whose n is 0.
    const bool none = m.confounded || (r.between && r.between->same_as_congruity);
    std::vector<std::string> f = {row_name(r), r.task, row_unit(r)};
    if (r.between) {
      const stats::Welch& w = r.between->w;
      // Eleven values in either branch, from n_subjects to d_z, so that the note that follows
      // lands in its own column. The missing one here is the SD, which a difference of two groups
      // does not have.
      f.insert(f.end(), {none ? std::string(kMissing) : std::to_string(w.n1 + w.n2), none ? std::string(kMissing) : std::to_string(r.between->runs),
                         table_value(w.diff, g), std::string(kMissing), table_value(w.se, g), table_value(w.t, g),
                         table_value(w.df, g), table_value(w.p, g), table_value(w.ci_low, g),
                         table_value(w.ci_high, g), table_value(w.d, g)});
    } else {
      f.insert(f.end(), {none ? std::string(kMissing) : std::to_string(m.s.n), none ? std::string(kMissing) : std::to_string(m.runs),
                         table_value(m.s.mean, g), table_value(m.s.sd, g), table_value(m.s.se, g),
                         table_value(m.s.t, g), m.s.n >= 2 ? std::to_string(m.s.df) : std::string(kMissing), table_value(m.s.p, g),
                         table_value(m.s.ci_low, g), table_value(m.s.ci_high, g), table_value(m.s.dz, g)});
    }
    f.push_back(r.note);
    f = with_selection(std::move(f), s);
    // For a Welch row m is at its defaults, so only p_holm can have a value among these four.
    for (const auto& v : {r.p_holm, m.s.dz_ci_low, m.s.dz_ci_high, m.s.bf10}) f.push_back(table_value(v, g));
    out += tsv_row(with_exclusions(std::move(f), s));
  }
  for (Scope sc : kAllScopes) {
    const stats::Pearson c = speed_accuracy(s, sc);
    // The correlation borrows the columns of the effects: r stands under mean, with its own t, df,
    // p and interval. What has no meaning for it, such as the run count or d_z, is missing, and
    // the note says what was correlated.
    std::vector<std::string> f = {"speed_accuracy", scope_name(sc), "r", std::to_string(c.n), std::string(kMissing),
                                  table_value(c.r, g), std::string(kMissing), std::string(kMissing), table_value(c.t, g),
                                  c.t ? std::to_string(c.df) : std::string(kMissing), table_value(c.p, g), table_value(c.ci_low, g),
                                  table_value(c.ci_high, g), std::string(kMissing), kSpeedAccuracyNote};
    f = with_selection(std::move(f), s);
    // Fills p_holm, both d_z bounds and bf10: this test belongs to no Holm family.
    for (int i = 0; i < 4; ++i) f.push_back(std::string(kMissing));
    out += tsv_row(with_exclusions(std::move(f), s));
  }
  return out;
}

// Two tasks, two measures and eight distances give 32 rows, including distances without data.
// There is no 'both' here, because the means by distance are summarized within a task only.
std::string by_distance_tsv(const StudyEffects& s) {
  std::string out =
      header_row({"task", "measure", "distance", "n_subjects", "n_runs", "mean", "sd", "se", "ci_low", "ci_high"});
  for (Scope sc : kTaskScopes) {
    for (int error = 0; error < 2; ++error) {
      for (int d = 1; d <= kMaxDistance; ++d) {
        EffectSummary m = error ? summarize_error(s, sc, d) : summarize_rt(s, sc, d);
        const char* g = "%.10g";
        out += tsv_row(with_exclusions(
            with_selection({scope_name(sc), error ? "error_rate" : "rt_ms", std::to_string(d), std::to_string(m.s.n),
                            std::to_string(m.runs), table_value(m.s.mean, g), table_value(m.s.sd, g),
                            table_value(m.s.se, g), table_value(m.s.ci_low, g), table_value(m.s.ci_high, g)},
                           s),
            s));
      }
    }
  }
  return out;
}

}  // namespace expdata
