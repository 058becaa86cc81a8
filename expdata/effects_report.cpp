#include "expdata/effects_report.hpp"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "expdata/table.hpp"
#include "kit/plural.hpp"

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

// A header row: the table's columns, then the selection's.
std::string header_row(std::vector<std::string> names) {
  for (const char* n : {"unit", "trials", "window_ms", "trim"}) names.push_back(n);
  return tsv_row(names);
}

const char* units_word(const StudyEffects& s) { return s.unit() == Unit::kSubject ? "subjects" : "runs"; }

}  // namespace

std::string tsv_row(const std::vector<std::string>& fields) {
  std::string out;
  TableWriter w(&out);
  for (const std::string& f : fields) w.field(f);
  w.end();
  return out;
}

std::string format_value(const std::optional<double>& v, const char* format) {
  return v ? table_value(v, format) : "NA";
}

std::string table_value(const std::optional<double>& v, const char* format) {
  if (!v) return std::string(kMissing);
  char buf[64];
  snprintf(buf, sizeof buf, format, *v);
  return buf;
}

std::string selection_line(const StudyEffects& s) {
  return std::string("unit ") + unit_name(s.unit()) + "; " + describe(s.selection());
}

std::string effects_summary(const StudyEffects& s) {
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
  appendf(&out, "Across %s: %s; 'both' is each subject with both tasks, the mean of the two tasks' estimates\n",
          units_word(s),
          s.unit() == Unit::kSubject ? "a subject's runs of one task pooled trial by trial" : "each run on its own");
  out += "(the SNARC slopes: one slope, an intercept per task). Congruity needs both tasks: within one task it\n"
         "is the hand effect (smaller task) or its negative (larger task), and is NA there.\n";

  for (Scope sc : kAllScopes) {
    if (sc == Scope::kBoth && s.unit() == Unit::kRun) continue;
    appendf(&out, "\n%-16s %-9s %5s %5s %9s %9s %8s %8s %5s %8s %19s %6s\n",
            sc == Scope::kBoth ? "Both tasks" : (std::string("Task ") + scope_name(sc)).c_str(), "unit",
            s.unit() == Unit::kSubject ? "subj" : "n", "runs", "mean", "SD", "SE", "t", "df", "p", "95% CI", "d_z");
    for (Effect e : kEffects) {
      EffectSummary m = summarize(s, sc, e);
      if (m.confounded) {
        appendf(&out, "%-16s %-9s %5s %5s %9s  confounded with the hand within one task\n", effect_name(e),
                effect_unit(e), "NA", "NA", "NA");
        continue;
      }
      std::string ci = m.s.ci_low ? format_value(m.s.ci_low, "%.2f") + ".." + format_value(m.s.ci_high, "%.2f")
                                  : std::string("NA");
      appendf(&out, "%-16s %-9s %5d %5d %9s %9s %8s %8s %5s %8s %19s %6s\n", effect_name(e), effect_unit(e), m.s.n,
              m.runs, format_value(m.s.mean, "%.2f").c_str(), format_value(m.s.sd, "%.2f").c_str(),
              format_value(m.s.se, "%.2f").c_str(), format_value(m.s.t, "%.2f").c_str(),
              m.s.n >= 2 ? std::to_string(m.s.df).c_str() : "NA", p_value(m.s.p).c_str(), ci.c_str(),
              format_value(m.s.dz, "%.2f").c_str());
    }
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
        out += tsv_row(with_selection({u.subject, s.unit() == Unit::kRun ? u.file : std::string(kMissing), scope_name(sc),
                                       std::to_string(u.runs), effect_name(e), table_value(u[e].value, "%.10g"),
                                       std::to_string(u[e].n)},
                                      s));
      }
    }
  }
  return out;
}

std::string summary_tsv(const StudyEffects& s) {
  std::string out = header_row({"effect", "task", "unit_of_measure", "n_subjects", "n_runs", "mean", "sd", "se", "t",
                                "df", "p", "ci_low", "ci_high", "d_z", "note"});
  for (Scope sc : kAllScopes) {
    for (Effect e : kEffects) {
      EffectSummary m = summarize(s, sc, e);
      const char* g = "%.10g";
      std::string note = m.confounded                                     ? "confounded with the hand"
                         : sc == Scope::kBoth && s.unit() == Unit::kRun ? "a run has one task"
                                                                          : "";
      out += tsv_row(with_selection(
          {effect_name(e), scope_name(sc), effect_unit(e), m.confounded ? std::string(kMissing) : std::to_string(m.s.n),
           m.confounded ? std::string(kMissing) : std::to_string(m.runs), table_value(m.s.mean, g), table_value(m.s.sd, g),
           table_value(m.s.se, g), table_value(m.s.t, g), m.s.n >= 2 ? std::to_string(m.s.df) : std::string(kMissing),
           table_value(m.s.p, g), table_value(m.s.ci_low, g), table_value(m.s.ci_high, g),
           table_value(m.s.dz, g), note},
          s));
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
                                       std::to_string(m.s.n), std::to_string(m.runs), table_value(m.s.mean, g),
                                       table_value(m.s.sd, g), table_value(m.s.se, g),
                                       table_value(m.s.ci_low, g), table_value(m.s.ci_high, g)},
                                      s));
      }
    }
  }
  return out;
}

}  // namespace expdata
