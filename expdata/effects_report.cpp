#include "expdata/effects_report.hpp"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "expdata/table.hpp"

namespace expdata {

namespace {

void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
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
  out->append(1 + (n < 14 ? 14 - n : 0), ' ');
  out->append(buf, n);
}

std::string p_value(const std::optional<double>& p) {
  if (p && *p < 0.0001) return "<0.0001";
  return format_value(p, "%.4f");
}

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
  for (std::string& f : selection_fields(s)) fields.push_back(std::move(f));
  return fields;
}

std::vector<std::string> selection_fields_names() { return {"unit", "trials", "window_ms", "trim"}; }

// A header row: the table's columns, then the selection's.
std::string header_row(std::vector<std::string> names) {
  for (std::string& n : selection_fields_names()) names.push_back(std::move(n));
  return tsv_row(names);
}

const char* units_word(const StudyEffects& s) { return s.unit() == Unit::kSubject ? "subjects" : "runs"; }

std::string interval(const std::optional<double>& lo, const std::optional<double>& hi) {
  if (!lo || !hi) return "NA";
  return format_value(lo, "%.2f") + ".." + format_value(hi, "%.2f");
}

// One aligned line of a scope's table.
std::string summary_line(const SummaryRow& r, const std::string& label) {
  std::string out;
  const EffectSummary& m = r.m;
  if (m.confounded) {
    appendf(&out, "%-16s %-9s %5s %5s %9s  confounded with the hand within one task\n", label.c_str(),
            effect_unit(r.effect), "NA", "NA", "NA");
    return out;
  }
  appendf(&out, "%-16s %-9s %5d %5d %9s %9s %8s %8s %5s %8s %19s %6s %8s %13s %9s\n", label.c_str(),
          effect_unit(r.effect), m.s.n, m.runs, format_value(m.s.mean, "%.2f").c_str(),
          format_value(m.s.sd, "%.2f").c_str(), format_value(m.s.se, "%.2f").c_str(),
          format_value(m.s.t, "%.2f").c_str(), m.s.n >= 2 ? std::to_string(m.s.df).c_str() : "NA",
          p_value(m.s.p).c_str(), interval(m.s.ci_low, m.s.ci_high).c_str(), format_value(m.s.dz, "%.2f").c_str(),
          p_value(r.p_holm).c_str(), interval(m.s.dz_ci_low, m.s.dz_ci_high).c_str(),
          format_value(m.s.bf10, "%.3g").c_str());
  return out;
}

std::string scope_title(Scope sc) {
  return sc == Scope::kBoth ? "Both tasks" : std::string("Task ") + scope_name(sc);
}

std::string table_head(const StudyEffects& s, const std::string& title) {
  std::string out;
  appendf(&out, "%-16s %-9s %5s %5s %9s %9s %8s %8s %5s %8s %19s %6s %8s %13s %9s\n", title.c_str(), "unit",
          s.unit() == Unit::kSubject ? "subj" : "n", "runs", "mean", "SD", "SE", "t", "df", "p", "95% CI", "d_z",
          "p_holm", "d_z 95% CI", "BF10");
  return out;
}

}  // namespace

bool is_primary_scope(const StudyEffects& s, Scope scope, const ReportOptions& opts) {
  if (!opts.primary) return false;
  if (opts.primary_scope) return scope == *opts.primary_scope;
  if (!s.units(Scope::kBoth).empty()) return scope == Scope::kBoth;
  return scope != Scope::kBoth;
}

std::vector<SummaryRow> summary_rows(const StudyEffects& s, Scope scope, const ReportOptions& opts) {
  const bool primary_here = is_primary_scope(s, scope, opts);
  const auto holm = holm_p(s, scope, primary_here ? opts.primary : std::nullopt);
  std::vector<SummaryRow> rows;
  for (Effect e : kEffects) {
    rows.push_back({e, scope, summarize(s, scope, e), holm[static_cast<int>(e)], primary_here && e == opts.primary});
  }
  return rows;
}

std::string holm_family(const StudyEffects& s, Scope scope, const ReportOptions& opts) {
  int k = 0;
  for (const SummaryRow& r : summary_rows(s, scope, opts)) k += r.m.s.p && !r.primary;
  std::string out = std::to_string(k) + (k == 1 ? " test" : " tests") + ": the effects with a p in this scope";
  if (is_primary_scope(s, scope, opts)) out += std::string(", less the primary test ") + effect_name(*opts.primary);
  return out;
}

std::string tsv_row(const std::vector<std::string>& fields) {
  std::string out;
  TableWriter w(&out);
  for (const std::string& f : fields) w.field(f);
  w.end();
  return out;
}

std::string format_value(const std::optional<double>& v, const char* format) {
  if (!v) return "NA";
  char buf[64];
  snprintf(buf, sizeof buf, format, *v);
  return buf;
}

std::string selection_line(const StudyEffects& s) {
  return std::string("unit ") + unit_name(s.unit()) + "; " + describe(s.selection());
}

std::string effects_summary(const StudyEffects& s, const ReportOptions& opts) {
  std::string out;
  int runs[kScopeCount] = {};
  for (Scope sc : kTaskScopes) {
    for (const UnitEffects& u : s.units(sc)) runs[static_cast<int>(sc)] += u.runs;
  }
  appendf(&out, "Effects by %s: %d subjects, %d runs (%d smaller, %d larger)", unit_name(s.unit()), s.subjects(),
          runs[0] + runs[1], runs[0], runs[1]);
  if (s.runs_unknown_task() > 0) appendf(&out, "; %d runs of unknown task left out", s.runs_unknown_task());
  out += "\n";
  if (!s.runs_without_passes().empty()) {
    appendf(&out, "%zu runs left out: their passes cannot be told from their lines\n",
            s.runs_without_passes().size());
  }
  appendf(&out, "Selection: %s\n", describe(s.selection()).c_str());
  appendf(&out, "Across %s: %s; 'both' is each subject with both tasks, the mean of the two tasks' estimates\n",
          units_word(s),
          s.unit() == Unit::kSubject ? "a subject's runs of one task pooled trial by trial" : "each run on its own");
  out += "(the SNARC slopes: one slope, an intercept per task). Congruity needs both tasks: within one task it\n"
         "is the hand effect (smaller task) or its negative (larger task), and is NA there.\n"
         "Tests: one-sample t against 0, two-sided; d_z with its 95% CI from the noncentral t; BF10 the default\n";
  appendf(&out,
          "JZS Bayes factor (Cauchy prior on d_z, scale sqrt(2)/2 = %.4f); p_holm Holm-adjusted within each\n"
          "scope",
          stats::kJzsScale);
  out += opts.primary ? ", over its effects with a p, less the primary test.\n"
                      : ", over its effects with a p.\n";

  auto scope_shown = [&](Scope sc) { return !(sc == Scope::kBoth && s.unit() == Unit::kRun); };
  if (opts.primary) {
    out += "\n" + table_head(s, "Primary test");
    for (Scope sc : kAllScopes) {
      if (!scope_shown(sc) || !is_primary_scope(s, sc, opts)) continue;
      for (const SummaryRow& r : summary_rows(s, sc, opts)) {
        if (!r.primary) continue;
        out += summary_line(r, std::string(effect_name(r.effect)) + " (" + scope_name(sc) + ")");
      }
    }
  }
  for (Scope sc : kAllScopes) {
    if (!scope_shown(sc)) continue;
    out += "\n" + table_head(s, scope_title(sc));
    std::vector<SummaryRow> rows = summary_rows(s, sc, opts);
    std::stable_partition(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.primary; });
    for (const SummaryRow& r : rows) out += summary_line(r, effect_name(r.effect));
    appendf(&out, "(Holm family: %s)\n", holm_family(s, sc, opts).c_str());
    if (sc == Scope::kBoth && s.units(sc).empty()) {
      out += "(no subject did both tasks: congruity cannot be told from the hand effect in this study)\n";
    }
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

std::string effects_tsv(const StudyEffects& s) {
  std::string out = header_row({"subject", "file", "task", "runs", "effect", "estimate", "n"});
  for (Scope sc : kAllScopes) {
    for (const UnitEffects& u : s.units(sc)) {
      for (Effect e : kEffects) {
        out += tsv_row(with_selection({u.subject, s.unit() == Unit::kRun ? u.file : "NA", scope_name(sc),
                                       std::to_string(u.runs), effect_name(e), format_value(u[e].value, "%.10g"),
                                       std::to_string(u[e].n)},
                                      s));
      }
    }
  }
  return out;
}

std::string summary_tsv(const StudyEffects& s, const ReportOptions& opts) {
  std::vector<std::string> names = {"effect", "task", "unit_of_measure", "n_subjects", "n_runs", "mean", "sd", "se",
                                    "t", "df", "p", "ci_low", "ci_high", "d_z", "note"};
  for (std::string& f : selection_fields_names()) names.push_back(std::move(f));
  for (const char* n : {"p_holm", "d_z_ci_low", "d_z_ci_high", "bf10"}) names.push_back(n);
  std::string out = tsv_row(names);
  for (Scope sc : kAllScopes) {
    for (const SummaryRow& r : summary_rows(s, sc, opts)) {
      const EffectSummary& m = r.m;
      const char* g = "%.10g";
      std::string note = m.confounded                                     ? "confounded with the hand"
                         : sc == Scope::kBoth && s.unit() == Unit::kRun ? "a run has one task"
                                                                          : "";
      std::vector<std::string> fields = with_selection(
          {effect_name(r.effect), scope_name(sc), effect_unit(r.effect), m.confounded ? "NA" : std::to_string(m.s.n),
           m.confounded ? "NA" : std::to_string(m.runs), format_value(m.s.mean, g), format_value(m.s.sd, g),
           format_value(m.s.se, g), format_value(m.s.t, g), m.s.n >= 2 ? std::to_string(m.s.df) : "NA",
           format_value(m.s.p, g), format_value(m.s.ci_low, g), format_value(m.s.ci_high, g),
           format_value(m.s.dz, g), note.empty() ? "NA" : note},
          s);
      for (const auto& v : {r.p_holm, m.s.dz_ci_low, m.s.dz_ci_high, m.s.bf10}) fields.push_back(format_value(v, g));
      out += tsv_row(fields);
    }
  }
  return out;
}

std::string by_distance_tsv(const StudyEffects& s) {
  std::string out =
      header_row({"task", "measure", "distance", "n_subjects", "n_runs", "mean", "sd", "se", "ci_low", "ci_high"});
  for (Scope sc : kTaskScopes) {
    for (int error = 0; error < 2; ++error) {
      for (int d = 1; d <= kMaxDistance; ++d) {
        EffectSummary m = error ? summarize_error(s, sc, d) : summarize_rt(s, sc, d);
        const char* g = "%.10g";
        out += tsv_row(with_selection({scope_name(sc), error ? "error_rate" : "rt_ms", std::to_string(d),
                                       std::to_string(m.s.n), std::to_string(m.runs), format_value(m.s.mean, g),
                                       format_value(m.s.sd, g), format_value(m.s.se, g),
                                       format_value(m.s.ci_low, g), format_value(m.s.ci_high, g)},
                                      s));
      }
    }
  }
  return out;
}

}  // namespace expdata
