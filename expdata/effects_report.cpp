#include "expdata/effects_report.hpp"

#include <algorithm>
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

std::string p_value(const std::optional<double>& p) {
  if (p && *p < 0.0001) return "<0.0001";
  return format_value(p, "%.4f");
}

}  // namespace

std::string format_value(const std::optional<double>& v, const char* format) {
  if (!v) return "NA";
  char buf[64];
  snprintf(buf, sizeof buf, format, *v);
  return buf;
}

std::string effects_summary(const StudyEffects& s) {
  std::string out;
  int smaller = 0, larger = 0;
  for (const RunEffects& r : s.runs) {
    if (r.task == facts::Task::kSmaller) ++smaller;
    if (r.task == facts::Task::kLarger) ++larger;
  }
  appendf(&out, "Effects of %zu subject-runs (%d smaller, %d larger, %zu task unknown), on scored-correct trials\n\n",
          s.runs.size(), smaller, larger, s.runs.size() - smaller - larger);

  appendf(&out, "%-16s %-9s %6s %10s %10s %9s %8s %6s %9s\n", "Across runs", "unit", "n", "mean", "SD",
          "SE", "t", "df", "p");
  for (Effect e : kEffects) {
    stats::Summary m = summarize(s, e);
    appendf(&out, "%-16s %-9s %6d %10s %10s %9s %8s %6s %9s\n", effect_name(e), effect_unit(e), m.n,
            format_value(m.mean, "%.2f").c_str(), format_value(m.sd, "%.2f").c_str(),
            format_value(m.se, "%.2f").c_str(), format_value(m.t, "%.2f").c_str(),
            m.n >= 2 ? std::to_string(m.df).c_str() : "NA", p_value(m.p).c_str());
  }

  appendf(&out, "\n%-16s", "By distance");
  for (int d = 1; d <= kMaxDistance; ++d) appendf(&out, " %7d", d);
  out += "\n";
  struct Row {
    const char* label;
    bool error;
    int field;  // 0 mean, 1 SE, 2 n
  };
  static const Row rows[] = {{"RT mean (ms)", false, 0}, {"RT SE", false, 1},  {"runs", false, 2},
                             {"error rate", true, 0},    {"error SE", true, 1}, {"runs", true, 2}};
  for (const Row& row : rows) {
    appendf(&out, "%-16s", row.label);
    for (int d = 1; d <= kMaxDistance; ++d) {
      stats::Summary m = row.error ? summarize_error(s, d) : summarize_rt(s, d);
      const char* format = row.error ? "%.3f" : "%.1f";
      std::string v = row.field == 0   ? format_value(m.mean, format)
                      : row.field == 1 ? format_value(m.se, format)
                                       : std::to_string(m.n);
      appendf(&out, " %7s", v.c_str());
    }
    out += "\n";
  }

  int w = 12;
  for (const RunEffects& r : s.runs) w = std::max(w, static_cast<int>(r.file.size()));
  appendf(&out, "\n%-*s %-7s %7s", w, "By run", "task", "correct");
  for (Effect e : kEffects) appendf(&out, " %14s", effect_name(e));
  out += "  subject\n";
  for (const RunEffects& r : s.runs) {
    appendf(&out, "%-*s %-7s %7d", w, r.file.c_str(), task_name(r.task), r.correct);
    for (Effect e : kEffects) appendf(&out, " %14s", format_value(r[e].value, "%.2f").c_str());
    appendf(&out, "  %s\n", r.subject.c_str());
  }
  return out;
}

std::string effects_tsv(const StudyEffects& s) {
  std::string out;
  TableWriter w(&out);
  w.header({"file", "subject", "task", "effect", "estimate", "n"});
  for (const RunEffects& r : s.runs) {
    for (Effect e : kEffects) {
      w.field(r.file).field(r.subject).field(task_name(r.task)).field(effect_name(e));
      w.field(format_value(r[e].value, "%.10g")).field(r[e].n);
      w.end();
    }
  }
  return out;
}

}  // namespace expdata
