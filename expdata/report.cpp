// The study's HTML report: see report.hpp.
#include "expdata/report.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "expdata/effects_report.hpp"
#include "expdata/report_svg.hpp"
#include "expdata/table.hpp"
#include "kit/version.hpp"

namespace expdata {
namespace {

namespace mu = kainjow::mustache;
using Rows = std::vector<std::vector<std::string>>;

// The columns every table of `effects` ends with; the page states the selection and the
// exclusions once.
const std::set<std::string> kSelectionColumns = {"unit", "trials", "window_ms", "trim", "exclusions", "n_excluded"};
// What a table beside a figure leaves out, to stay narrow; the full table has them.
const std::set<std::string> kBesideLeftOut = {"unit_of_measure", "n_runs", "sd", "se", "t", "df", "note",
                                              "d_z_ci_low", "d_z_ci_high"};

// strtod must use up the whole text: "-3.5e2" counts as a number, "12 ms" and "NA" do not. The
// empty text is turned away first, since strtod would stop at its start, which is also its end.
bool is_number(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// A table's cells for the template: a header row, then rows whose first cell is a row
// header. Columns named in `drop` are left out. The cells keep the text of the TSV.
mu::data table_data(const std::string& id, const std::string& caption, const Rows& rows,
                    const std::set<std::string>& drop) {
  // The names set here are those kTablePartial reads. `holm` is not among them: task_tables adds
  // it where there is a family.
  mu::data t;
  t.set("id", id);
  t.set("caption", caption);
  // Without a header row there is no rows[0] to choose columns from; the table then has just its
  // id and caption.
  if (rows.empty()) return t;
  // Indexes into the full rows, so that leaving out a column needs no second table. With the
  // header "effect, unit, mean" and `unit` dropped, this holds 0 and 2.
  std::vector<size_t> keep;
  for (size_t c = 0; c < rows[0].size(); ++c) {
    if (drop.count(rows[0][c]) == 0) keep.push_back(c);
  }
  // A column of numbers has its header on the right, over them.
  mu::data head = mu::data::type::list;
  // The first kept column stays "text" whatever it holds, as its cells become row headers.
  // Elsewhere one numeric cell is enough to move the header right, so some "NA" among the numbers
  // does not matter.
  for (size_t i = 0; i < keep.size(); ++i) {
    bool numbers = false;
    for (size_t r = 1; r < rows.size() && i > 0; ++r) {
      numbers = numbers || (keep[i] < rows[r].size() && is_number(rows[r][keep[i]]));
    }
    head.push_back(mu::object{{"name", rows[0][keep[i]]}, {"class", numbers ? "num" : "text"}});
  }
  t.set("head", head);
  mu::data body = mu::data::type::list;
  for (size_t r = 1; r < rows.size(); ++r) {
    mu::data cells = mu::data::type::list;
    for (size_t i = 1; i < keep.size(); ++i) {
      // A row may be shorter than the header; a missing cell is written as empty text, so that the
      // row still has a cell under each header.
      const std::string& v = keep[i] < rows[r].size() ? rows[r][keep[i]] : std::string();
      cells.push_back(mu::object{{"v", v}, {"class", v == "NA" ? "na" : is_number(v) ? "num" : "text"}});
    }
    const std::string& first = keep.empty() || keep[0] >= rows[r].size() ? std::string() : rows[r][keep[0]];
    body.push_back(mu::object{{"first", first}, {"cells", cells}});
  }
  t.set("rows", body);
  return t;
}

// A missing name gives npos, which is larger than any row's size. Testing the index against a
// row's size therefore covers both a missing column and a short row.
size_t column(const Rows& rows, const std::string& name) {
  if (rows.empty()) return std::string::npos;
  auto it = std::find(rows[0].begin(), rows[0].end(), name);
  return it == rows[0].end() ? std::string::npos : static_cast<size_t>(it - rows[0].begin());
}

// The header and the rows whose column `name` holds one of `values`.
Rows rows_where(const Rows& rows, const std::string& name, const std::set<std::string>& values) {
  Rows out;
  if (rows.empty()) return out;
  out.push_back(rows[0]);
  // If the column is missing, the size test fails for each row and just the header is returned.
  // Kept rows stay in their old order, whatever the order of `values`.
  size_t c = column(rows, name);
  for (size_t r = 1; r < rows.size(); ++r) {
    if (c < rows[r].size() && values.count(rows[r][c]) != 0) out.push_back(rows[r]);
  }
  return out;
}

// The summary's rows with the primary test's first (the row summary_blocks marks), the
// order of the rest kept; *primary names it, "EFFECT (SCOPE)", or is left empty.
Rows primary_first(Rows rows, const std::vector<SummaryBlock>& blocks, std::string* primary) {
  // Both are npos for an empty table, and the test in the loop then moves on before rows.begin() +
  // 1 is formed.
  const size_t effect = column(rows, "effect"), task = column(rows, "task");
  for (const SummaryBlock& b : blocks) {
    for (const SummaryRow& r : b.rows) {
      if (!r.primary || effect == std::string::npos || task == std::string::npos) continue;
      const std::string name = effect_name(r.effect);
      *primary = name + " (" + r.task + ")";
      // Starts after the header, which must stay first. With rows A, B, P, C and P primary, the
      // result is P, A, B, C. task_tables takes the tasks in order of appearance, so this also
      // brings the primary test's task to the front.
      std::stable_partition(rows.begin() + 1, rows.end(), [&](const std::vector<std::string>& row) {
        return effect < row.size() && task < row.size() && row[effect] == name && row[task] == r.task;
      });
    }
  }
  return rows;
}

// A missing value is written "NA", so that it cannot pass for zero. With `decimals` 0 the value is
// rounded, not cut: 512.6 gives "513".
std::string fixed(const std::optional<double>& v, int decimals) {
  if (!v) return "NA";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

constexpr Scope kTasks[] = {Scope::kSmaller, Scope::kLarger};

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A series of a task's summaries at x = from..to, and the words of its text alternative.
template <typename Summ>
ChartSeries task_series(Scope sc, int from, int to, Summ summ, int decimals, std::string* words) {
  // One value is pushed for each x, both ends included, so the chart's own x list must cover the
  // same range or the points shift. The words gain a sentence that, for three values and no
  // decimals, reads like "1 512, 2 498, 3 471." after the label.
  ChartSeries s;
  s.label = std::string(scope_name(sc)) + " task";
  // snarc_chart gives the fitted line this same number, which ties the line to its task's points.
  s.style = static_cast<int>(sc);
  *words += s.label + ":";
  for (int x = from; x <= to; ++x) {
    EffectSummary m = summ(sc, x);
    s.y.push_back(m.s.mean);
    s.se.push_back(m.s.se);
    *words += " " + std::to_string(x) + " " + fixed(m.s.mean, decimals) + (x < to ? "," : ".");
  }
  *words += " ";
  return s;
}

// `errors` also picks the decimals of the words: three for a rate, which whole numbers would
// flatten to 0 or 1, and none for milliseconds.
Chart by_distance_chart(const StudyEffects& s, bool errors) {
  Chart c;
  c.id = errors ? "fig-error-by-distance" : "fig-rt-by-distance";
  c.title = errors ? "Error rate by distance" : "Mean RT by distance";
  c.x_label = "distance |left - right|";
  c.y_label = errors ? "error rate" : "mean RT of kept answers (ms)";
  if (errors) c.y_floor = 0;
  for (int d = 1; d <= kMaxDistance; ++d) {
    c.x.push_back(d);
    c.x_ticks.push_back(std::to_string(d));
  }
  std::string words = c.title + ", each task's mean over " + (s.unit() == Unit::kSubject ? "subjects" : "runs") +
                      " with its standard error, by distance. ";
  for (Scope sc : kTasks) {
    // The two lambdas have different types, so the choice is made between the finished series and
    // not between the functions.
    c.series.push_back(errors ? task_series(sc, 1, kMaxDistance, [&](Scope t, int d) { return summarize_error(s, t, d); }, 3, &words)
                              : task_series(sc, 1, kMaxDistance, [&](Scope t, int d) { return summarize_rt(s, t, d); }, 0, &words));
  }
  c.desc = words;
  return c;
}

// Each task gives its means as one series and, if mean_snarc_line has a line for it, that line as
// a second series without points, along with a sentence on its slope.
Chart snarc_chart(const StudyEffects& s) {
  Chart c;
  c.id = "fig-snarc";
  c.title = "SNARC: dRT by target digit";
  c.x_label = "target digit";
  c.y_label = "dRT = RT XFER - RT NFER (ms)";
  for (int d = kMinDigit; d <= kMaxDigit; ++d) {
    c.x.push_back(d);
    c.x_ticks.push_back(std::to_string(d));
  }
  std::string words = "dRT (mean RT of XFER answers minus NFER answers) by target digit, each task's mean with its "
                      "standard error and the mean of its units' lines. ";
  for (Scope sc : kTasks) {
    c.series.push_back(task_series(sc, kMinDigit, kMaxDigit, [&](Scope t, int d) { return summarize_drt(s, t, d); }, 0, &words));
    if (std::optional<stats::Line> line = mean_snarc_line(s, sc)) {
      ChartSeries fit;
      fit.style = static_cast<int>(sc);
      fit.points = false;
      // The smaller of two different digits cannot be the highest digit, nor the larger one the
      // lowest, so the line stops one digit short at that end. With digits 1 to 9 it would run
      // from 1 to 8 for the smaller task and from 2 to 9 for the larger.
      int lo = sc == Scope::kSmaller ? kMinDigit : kMinDigit + 1, hi = sc == Scope::kSmaller ? kMaxDigit - 1 : kMaxDigit;
      for (int d = kMinDigit; d <= kMaxDigit; ++d) {
        // Outside that range an empty value is pushed, not skipped, so that the line keeps one
        // entry for each digit on the x axis. An intercept of 20 and a slope of -4 put digit 3 at
        // 8.
        fit.y.push_back(d >= lo && d <= hi ? std::optional<double>(line->intercept + line->slope * d) : std::nullopt);
      }
      words += std::string("Fitted slope, ") + scope_name(sc) + " task: " + fixed(line->slope, 2) + " ms per digit. ";
      c.series.push_back(fit);
    }
  }
  c.desc = words;
  return c;
}

Chart hand_chart(const StudyEffects& s) {
  Chart c;
  c.id = "fig-rt-by-hand";
  c.title = "RT distribution by hand";
  c.x_label = "RT of kept answers (ms), bins of " + std::to_string(kRtBinMs) + " ms";
  c.y_label = "share of the hand's answers";
  c.y_floor = 0;
  const HandHistogram& h = s.hands();
  int64_t totals[2] = {};
  // Each hand is divided by its own total, so hands with unequal numbers of answers can be
  // compared: 30 of 120 and 50 of 200 both give 0.25.
  for (int b = 0; b < kRtBins; ++b) totals[0] += h.nfer[b], totals[1] += h.xfer[b];
  for (int b = 0; b < kRtBins; ++b) {
    int lo = facts::kMinValidRtMs + b * kRtBinMs;
    // The point sits in the middle of its bin; dividing by 2.0 keeps the half when the width is
    // odd.
    c.x.push_back(lo + kRtBinMs / 2.0);
    // The label is the bin's lower edge, written where that is a multiple of 500. The other ticks
    // are pushed empty, so that ticks and points stay paired.
    c.x_ticks.push_back(lo % 500 == 0 ? std::to_string(lo) : "");
  }
  std::string words = "The share of each hand's kept answers in each RT bin, pooled over units: ";
  const char* names[] = {"NFER (left hand)", "XFER (right hand)"};
  for (int hand = 0; hand < 2; ++hand) {
    ChartSeries series;
    series.label = names[hand];
    series.style = hand;
    series.points = true;
    const std::array<int64_t, kRtBins>& bins = hand == 0 ? h.nfer : h.xfer;
    int peak = 0;
    for (int b = 0; b < kRtBins; ++b) {
      // A hand without answers gets empty values, not a division by zero.
      series.y.push_back(totals[hand] > 0 ? std::optional<double>(static_cast<double>(bins[b]) / totals[hand])
                                          : std::nullopt);
      // Among equally full bins the lowest one stays the peak, as the comparison is strict.
      if (bins[b] > bins[peak]) peak = b;
    }
    words += std::string(names[hand]) + ": " + plural(totals[hand], "answer", "answers");
    if (totals[hand] > 0) {
      words += ", most of them at " + std::to_string(facts::kMinValidRtMs + peak * kRtBinMs) + "-" +
               std::to_string(facts::kMinValidRtMs + (peak + 1) * kRtBinMs) + " ms";
    }
    words += ". ";
    c.series.push_back(series);
  }
  c.desc = words;
  return c;
}

}  // namespace

// Decides which of a task's two summary tables a row goes into. The speed-accuracy line is named
// by itself because it lacks the "error_" prefix.
bool is_error_row(const std::string& effect) { return effect.starts_with("error_") || effect == "speed_accuracy"; }
// task_tables files the Holm families under this id and looks them up by it again, so both must be
// built here. "smaller" gives "summary-smaller" and "summary-smaller-errors".
std::string summary_table_id(const std::string& task, bool errors) {
  return "summary-" + task + (errors ? "-errors" : "");
}

namespace {

// The summary's rows of one task turned a quarter: a column an effect, a row each
// statistic the summary has (whatever its columns), so that a table fits a printed page.
mu::data task_tables(const Rows& summary, const std::vector<SummaryBlock>& blocks) {
  // Each block's Holm family, under the table that holds its rows.
  std::map<std::string, std::string> families;
  // The first row speaks for its block: its task and whether it has an error effect choose the
  // table. A block without rows has no first row and is passed over. If two blocks led to one id,
  // the later text would replace the earlier.
  for (const SummaryBlock& b : blocks) {
    if (!b.rows.empty()) {
      families[summary_table_id(b.rows[0].task, b.rows[0].error_effect.has_value())] = holm_family(b.rows);
    }
  }
  mu::data tables = mu::data::type::list;
  const size_t effect = column(summary, "effect"), task = column(summary, "task");
  if (effect == std::string::npos || task == std::string::npos) return tables;
  // A list searched for duplicates, not a set, which would sort the tasks and undo the order made
  // by primary_first.
  std::vector<std::string> tasks;
  for (size_t r = 1; r < summary.size(); ++r) {
    if (task < summary[r].size() && std::find(tasks.begin(), tasks.end(), summary[r][task]) == tasks.end()) {
      tasks.push_back(summary[r][task]);
    }
  }
  for (const std::string& t : tasks) {
    const Rows of_task = rows_where(summary, "task", {t});
    // The RT effects and the error effects (with the speed-accuracy line) apart, so that
    // each table fits a printed page.
    for (const bool errors : {false, true}) {
    // The header is copied first, so a size of 1 further down means that the task has no rows of
    // this kind, and no table is made.
    Rows rows = {of_task[0]};
    for (size_t r = 1; r < of_task.size(); ++r) {
      const std::string& name = effect < of_task[r].size() ? of_task[r][effect] : "";
      if (is_error_row(name) == errors) rows.push_back(of_task[r]);
    }
    if (rows.size() == 1) continue;
    // An effect a row becomes an effect a column. With columns mean and sd, the rows "hand, 12,
    // 30" and "congruity, 25, 41" turn into the header "statistic, hand, congruity" and the lines
    // "mean, 12, 25" and "sd, 30, 41".
    Rows turned;
    std::vector<std::string> head = {"statistic"};
    for (size_t r = 1; r < rows.size(); ++r) head.push_back(effect < rows[r].size() ? rows[r][effect] : "");
    turned.push_back(head);
    for (size_t c = 0; c < rows[0].size(); ++c) {
      // The effect has become the header and the task goes into the caption, so neither is
      // repeated as a line.
      if (c == effect || c == task || kSelectionColumns.count(rows[0][c]) != 0) continue;
      std::vector<std::string> line = {rows[0][c]};
      for (size_t r = 1; r < rows.size(); ++r) line.push_back(c < rows[r].size() ? rows[r][c] : "");
      turned.push_back(line);
    }
    const std::string caption = (t == "both" ? "Both tasks combined (subjects who did both)" : "The " + t + " task") +
                                std::string(errors ? ": errors, and speed against accuracy" : "");
    mu::data table = table_data(summary_table_id(t, errors), caption, turned, {});
    // Set just where a family was found; otherwise the partial leaves out its Holm line.
    if (auto f = families.find(summary_table_id(t, errors)); f != families.end()) table.set("holm", f->second);
    tables.push_back(table);
    }
  }
  return tables;
}

mu::data figure_block(const Chart& chart, const std::string& caption, const Rows& summary,
                      const std::set<std::string>& effects) {
  mu::data f;
  f.set("svg", svg_chart(chart));
  f.set("caption", caption);
  // The rows come from the summary already read for the page, so the figure's table and the full
  // tables show the same text. An effect the summary lacks adds no row.
  f.set("table", table_data(chart.id + "-rows", "The effects this figure shows",
                            rows_where(summary, "effect", effects), [] {
                              std::set<std::string> d = kSelectionColumns;
                              d.insert(kBesideLeftOut.begin(), kBesideLeftOut.end());
                              return d;
                            }()));
  return f;
}

mu::data quality_data(const StudyQuality& quality, const StudyEffects& effects) {
  const Selection& sel = effects.selection();
  mu::data rows = mu::data::type::list;
  // Found in a pass of its own, since svg_strip needs the common scale before the first row is
  // made. Bins of 2, 6 and 2 answers have a tallest share of 0.6; a subject without answers adds 0
  // and is not divided by.
  double top = 0;
  for (const SubjectQuality& q : quality.subjects()) {
    long long n = 0;
    for (int b : q.strip) n += b;
    for (int b : q.strip) top = std::max(top, n > 0 ? static_cast<double>(b) / n : 0.0);
  }
  const std::vector<QualityCheck>& checks = quality_checks();
  int flagged = 0, excluded = 0;
  for (const SubjectQuality& q : quality.subjects()) {
    std::string failed;
    // `failed` holds indexes into quality_checks(); the ids written here are those the legend
    // explains.
    for (int i : q.failed) failed += (failed.empty() ? "" : ", ") + std::string(checks[i].id);
    flagged += q.failed.empty() ? 0 : 1;
    // The exclusion rules' words for this subject (subject units only: a run's rule
    // names its file, which the row does not).
    std::string rules;
    // More than one rule may meet a subject: the reasons are joined, but the subject is counted
    // once. The match uses q.subject itself, not the "(no name)" shown for an empty one.
    for (const StudyEffects::Excluded& x : effects.excluded()) {
      if (effects.unit() == Unit::kSubject && x.unit == q.subject) rules += (rules.empty() ? "" : "; ") + x.why;
    }
    excluded += rules.empty() ? 0 : 1;
    const std::string name = q.subject.empty() ? "(no name)" : q.subject;
    std::optional<double> acc = q.accuracy();
    // A fraction becomes a percentage, 0.9234 being shown as 92.3; without a value it stays empty
    // and is written "NA".
    if (acc) *acc *= 100;
    // `flagged`, `excluded` and `rules` are also names in the section's own data, where they hold
    // counts and the description of the rules. Mustache looks in the innermost context first, so a
    // row must set them even when false or empty, or the outer ones would show through.
    rows.push_back(mu::object{
        {"subject", name},
        {"runs", std::to_string(q.runs)},
        {"lines", std::to_string(q.lines)},
        {"accuracy", fixed(acc, 1)},
        {"mean", fixed(q.mean_rt(), 0)},
        {"median", fixed(q.median_rt(), 0)},
        {"kept", std::to_string(q.kept)},
        {"flagged", !q.failed.empty()},
        {"excluded", !rules.empty()},
        {"rules", rules},
        {"failed", failed},
        {"strip", svg_strip(q.strip, top, sel.window_lo, sel.window_hi,
                            "Answer times of " + name + ": median " + fixed(q.median_rt(), 0) + " ms, " +
                                std::to_string(q.fast) + " faster and " + std::to_string(q.slow) +
                                " slower than the window")}});
  }
  mu::data legend = mu::data::type::list;
  for (const QualityCheck& c : checks) legend.push_back(mu::object{{"id", c.id}, {"label", c.label}});
  mu::data d;
  d.set("rows", rows);
  d.set("checks", legend);
  d.set("flagged", std::to_string(flagged));
  d.set("excluded", std::to_string(excluded));
  d.set("rules", describe(sel.exclude));
  // Without a rule the template says nothing of exclusions, not even a count of 0.
  d.set("any_rule", sel.exclude.any());
  d.set("subjects", std::to_string(quality.subjects().size()));
  d.set("strip_max", std::to_string(kStripBins * kStripBinMs));
  return d;
}

// The study's design in words, from the manifest when the study is simulated, else from
// who did which task.
std::string design_text(const MethodsFacts& m) {
  // The counts alone choose these words; report_html appends a manifest's design afterwards. If 3
  // of 10 subjects did both tasks, the text is "mixed: 3 subjects of 10 did both tasks". The test
  // of `all > 0` keeps a study without subjects from being called within subjects.
  const int both = m.subjects_with_both();
  const int all = static_cast<int>(m.all_subjects.size());
  std::string s = both == all && all > 0 ? "within subjects: every subject did both tasks"
                  : both == 0           ? "between subjects: no subject did both tasks"
                                        : "mixed: " + plural(both, "subject", "subjects") + " of " +
                                    std::to_string(all) + " did both tasks";
  return s;
}

// Names in double braces are escaped for HTML. The three in triple braces, `svg`, `strip` and
// `methods_html`, go in as they are, so their makers must deliver finished markup. A section
// repeats for a list and disappears for a false or unset value, which report_html uses by leaving
// some names unset. The content policy allows inline styles and no scripts, outside images or
// fonts: anything added to the page must be part of it.
const char kTemplate[] = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="expdata {{version}}">
<title>{{title}}</title>
<style>
:root { color-scheme: light; }
body { font: 15px/1.45 "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: #111; background: #fff;
  margin: 0 auto; padding: 1.5em 2em 4em; max-width: 72em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; }
h2 { font-size: 1.25em; margin: 2em 0 .6em; padding-bottom: .2em; border-bottom: 2px solid #222; }
h3 { font-size: 1.05em; margin: 1.4em 0 .4em; }
p.lead { color: #444; margin-top: 0; }
nav ol { display: flex; flex-wrap: wrap; gap: .3em 1.4em; padding: 0; margin: .6em 0 0; list-style: none; }
nav a { color: #1a4d8f; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .25em 1.2em; margin: 0; }
dl.facts dt { font-weight: bold; }
dl.facts dd { margin: 0; }
code, pre { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: .88em; }
pre { background: #f4f4f4; border: 1px solid #ddd; padding: .6em .8em; white-space: pre-wrap;
  overflow-wrap: anywhere; }
table { border-collapse: collapse; margin: .4em 0 1em; font-size: .82em; font-variant-numeric: tabular-nums; }
caption { text-align: left; font-weight: bold; padding: .2em 0; caption-side: top; }
th, td { border-bottom: 1px solid #ddd; padding: .2em .45em; vertical-align: middle; }
thead th { border-bottom: 2px solid #222; text-align: left; vertical-align: bottom; }
thead th.num { text-align: right; }
tbody th { text-align: left; font-weight: normal; }
td.num { text-align: right; white-space: nowrap; }
td.na { text-align: right; color: #555; }
.wide { overflow-x: auto; max-width: 100%; }
tr.flagged { background: #fde8d8; }
tr.flagged th, tr.flagged td.checks { font-weight: bold; }
tr.excluded { background: #e4e4f4; }
tr.excluded th { text-decoration: line-through; }
strong.excluded { white-space: normal; }
td.checks { white-space: nowrap; }
svg.strip { width: 192px; height: 20px; display: block; background: #f3f3f3; }
svg.chart { width: 100%; max-width: 460px; height: auto; font-family: "DejaVu Sans", Arial, sans-serif; }
.pair { display: flex; flex-wrap: wrap; gap: 1em 2em; align-items: flex-start; margin: 1em 0 1.5em; }
.pair figure { margin: 0; flex: 1 1 22em; max-width: 460px; }
.pair .beside { flex: 1 1 20em; }
figcaption { font-size: .9em; color: #333; margin-top: .3em; }
.methods { border-left: 4px solid #bbb; padding: .1em 1em; }
.methods h2 { font-size: 1.05em; border: none; margin: .6em 0; }
ul.messages { font-size: .9em; }
.legend li { margin: .15em 0; }
.mark { font-weight: bold; }
details summary { cursor: default; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { font-size: 10pt; max-width: none; padding: 0; }
  nav { display: none; }
  h2 { break-after: avoid; }
  table { font-size: 7.5pt; }
  .wide { overflow: visible; }
  tr, figure, .pair { break-inside: avoid; }
  .pair figure { flex: 0 0 82mm; }
  .pair .beside { flex: 1 1 90mm; }
  thead { display: table-header-group; }
  pre { font-size: 8pt; }
  details > * { display: block; }
}
</style>
</head>
<body>
<header>
<h1>{{title}}</h1>
<p class="lead">Made by expdata {{version}} from {{files}}. {{kind_line}}</p>
<nav aria-label="Sections"><ol>
<li><a href="#study">The study</a></li><li><a href="#quality">Data quality</a></li>
<li><a href="#effects">Effects</a></li><li><a href="#distance">By distance</a></li>
<li><a href="#methods">Methods</a></li><li><a href="#next">How to go on</a></li></ol></nav>
</header>
<main>
<section id="study" aria-labelledby="study-h">
<h2 id="study-h">The study</h2>
<dl class="facts">
<dt>Tasks</dt><dd>{{#tasks}}{{.}}<br>{{/tasks}}</dd>
<dt>Design</dt><dd>{{design}}</dd>
<dt>Subjects and runs</dt><dd>{{subjects_line}}</dd>
<dt>Data</dt><dd>{{kind}}{{#manifests}}<br>{{summary}}{{/manifests}}</dd>
<dt>Selection</dt><dd>{{selection}}</dd>
<dt>Trials</dt><dd>{{trials_line}}</dd>
<dt>Exclusions</dt><dd>{{#excluded_line}}{{excluded_line}}{{/excluded_line}}{{^excluded_line}}no exclusion rule given{{/excluded_line}}</dd>
<dt>Kit</dt><dd>{{kit}}</dd>
</dl>
<h3>The command that made this report</h3>
<pre><code>{{command}}</code></pre>
{{#manifests}}
<details><summary>The settings of {{path}}</summary>
<table class="settings"><caption>The manifest's settings</caption>
<thead><tr><th scope="col">setting</th><th scope="col">value</th></tr></thead><tbody>
<tr><th scope="row">generator</th><td>{{generator}} {{kit_version}}</td></tr>
<tr><th scope="row">date</th><td>{{date}}</td></tr>
<tr><th scope="row">seed</th><td>{{seed}}</td></tr>
<tr><th scope="row">subjects</th><td>{{subjects}}</td></tr>
<tr><th scope="row">design</th><td>{{design}}</td></tr>
{{#parameters}}<tr><th scope="row">{{name}}</th><td>{{value}}</td></tr>{{/parameters}}
</tbody></table></details>
{{/manifests}}
<h3>Files</h3>
<p>{{files}} read{{#left_out}}; {{left_out}} left out (why is said below){{/left_out}}.</p>
<details><summary>The files read</summary>
<table class="files"><caption>The files read, in the order listed</caption>
<thead><tr><th scope="col">file</th><th scope="col">subject</th><th scope="col">task</th><th scope="col">run</th><th scope="col">trial lines</th></tr></thead>
<tbody>{{#file_rows}}<tr><th scope="row">{{file}}</th><td>{{subject}}</td><td>{{task}}</td><td class="num">{{run}}</td><td class="num">{{trials}}</td></tr>
{{/file_rows}}</tbody></table></details>
{{#has_messages}}<h3>Left out while reading</h3>
<ul class="messages">{{#messages}}<li><code>{{.}}</code></li>{{/messages}}</ul>{{/has_messages}}
</section>

<section id="quality" aria-labelledby="quality-h">
<h2 id="quality-h">Data quality</h2>
{{#quality}}
<p>A row a subject: {{subjects}} subjects, {{flagged}} marked <span class="mark">⚠ check</span> by the report's own
checks{{#any_rule}}, {{excluded}} marked <strong class="excluded">✗ excluded</strong> by the exclusion rules ({{rules}}),
whose effects leave them out{{/any_rule}}. The checks only point a subject out: the effects keep it. Accuracy is the
share of trial lines answered correctly inside the window; the mean and median RT are those of the correct
answers; <em>kept</em> are the correct answers the effects use (after a trim). The strip shows all of a subject's
answer times from 0 to {{strip_max}} ms in bins of 100 ms, each bar the share of the subject's answers on one scale
for every row; the thin lines mark the window.</p>
<ul class="legend">{{#checks}}<li><span class="mark">⚠ check {{id}}</span>: {{label}}</li>{{/checks}}</ul>
<div class="wide"><table id="quality-table" class="quality"><caption>Data quality by subject</caption>
<thead><tr><th scope="col">subject</th><th scope="col">runs</th><th scope="col">trial lines</th><th scope="col">accuracy (%)</th>
<th scope="col">mean RT (ms)</th><th scope="col">median RT (ms)</th><th scope="col">kept</th><th scope="col">checks and exclusions</th><th scope="col">answer times, 0-{{strip_max}} ms</th></tr></thead>
<tbody>
{{#rows}}<tr class="{{#flagged}}flagged{{/flagged}}{{#excluded}} excluded{{/excluded}}"><th scope="row">{{subject}}</th><td class="num">{{runs}}</td><td class="num">{{lines}}</td><td class="num">{{accuracy}}</td><td class="num">{{mean}}</td><td class="num">{{median}}</td><td class="num">{{kept}}</td><td class="checks">{{#excluded}}<strong class="excluded">✗ excluded: {{rules}}</strong><br>{{/excluded}}{{#flagged}}⚠ check {{failed}}{{/flagged}}{{^flagged}}{{^excluded}}ok{{/excluded}}{{/flagged}}</td><td>{{{strip}}}</td></tr>
{{/rows}}</tbody></table></div>
{{/quality}}
</section>

<section id="effects" aria-labelledby="effects-h">
<h2 id="effects-h">Effects</h2>
<p>The numbers of <code>expdata effects --summary</code> as that table writes them ({{selection}}){{#primary}},
the primary test {{primary}} first{{/primary}}, a table a task: a column an effect, a row each of the summary's columns (the
units n_subjects and the runs they rest on, mean, SD, SE, Student's t against 0 with its df and two-sided p, the 95%
confidence interval ci_low to ci_high and Cohen's d<sub>z</sub>). The text summary of <code>expdata effects</code>
prints the same numbers rounded. Each figure below stands beside the effects it shows.</p>
<p class="tests">{{tests}}</p>
{{#summary}}{{> table_partial}}{{/summary}}
{{#figures}}
<div class="pair">
<figure>{{{svg}}}<figcaption>{{caption}}</figcaption></figure>
<div class="beside">{{#table}}{{> table_partial}}{{/table}}</div>
</div>
{{/figures}}
</section>

<section id="distance" aria-labelledby="distance-h">
<h2 id="distance-h">RT and errors by distance</h2>
<p>The rows of <code>expdata effects --by-distance</code>: each task's mean RT of the kept answers and its error
rate at each distance, across units.</p>
{{#error_figure}}
<div class="pair">
<figure>{{{svg}}}<figcaption>{{caption}}</figcaption></figure>
</div>
{{/error_figure}}
{{#distance_tables}}{{> table_partial}}{{/distance_tables}}
</section>

<section id="methods" aria-labelledby="methods-h">
<h2 id="methods-h">Methods paragraph</h2>
<p>The text of <code>expdata methods</code> with the same selection, to paste and edit (fill in the bracketed
placeholder).</p>
<div class="methods">
{{{methods_html}}}
</div>
<details><summary>The same in Markdown</summary>
<pre>{{methods_markdown}}</pre>
</details>
</section>

<section id="next" aria-labelledby="next-h">
<h2 id="next-h">How to go on</h2>
<p>One row per trial line for R or pandas, and the mixed models of the kit's example script (lme4 and lmerTest)
on it:</p>
<pre><code>{{trials_command}}
Rscript examples/mixed_models.R trials.tsv --out fixed.tsv</code></pre>
<p>The tables and figures behind this page, for editing:</p>
<pre><code>{{effects_command}}</code></pre>
</section>
</main>
</body>
</html>
)HTML";

// Shared by the summary tables, the tables beside the figures and those by distance. It is
// rendered in the context of the section around it, so its names are looked up first in the
// table_data result being shown.
const char kTablePartial[] = R"HTML(<div class="wide"><table id="{{id}}"><caption>{{caption}}</caption>
<thead><tr>{{#head}}<th scope="col" class="{{class}}">{{name}}</th>{{/head}}</tr></thead>
<tbody>
{{#rows}}<tr><th scope="row">{{first}}</th>{{#cells}}<td class="{{class}}">{{v}}</td>{{/cells}}</tr>
{{/rows}}</tbody></table></div>
{{#holm}}<p class="holm">(Holm family: {{holm}})</p>{{/holm}}
)HTML";

}  // namespace

// The extensions must be registered before one can be found by name, and attached before text is
// fed, as they take part in the parsing. Should "table" not be found, the text is still converted,
// with its tables left as ordinary paragraphs.
std::string markdown_html(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  if (cmark_syntax_extension* table = cmark_find_syntax_extension("table")) {
    cmark_parser_attach_syntax_extension(parser, table);
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  // The list of extensions belongs to the parser, so the parser has to outlive the rendering. The
  // tree and the HTML text are the caller's, and each is released by its own call below.
  char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
  std::string out = html != nullptr ? html : "";
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

// Joins words so that a POSIX shell would split them in the same way again. Words of letters,
// digits and the listed signs stay bare; others are put in single quotes.
std::string shell_line(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    // An empty word must be quoted, as '' is the only trace of it in the line.
    bool plain = !w.empty();
    for (char c : w) {
      // isalnum is undefined for a negative char, hence the cast for bytes above 0x7f.
      plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./=:,+@%").find(c) !=
                                                                             std::string_view::npos);
    }
    if (plain) {
      out += w;
      continue;
    }
    out += '\'';
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

// Fills one tree of data whose names are those of kTemplate, then renders it in a single step at
// the end. The numbers come from `effects`, `quality` and `methods`, which should describe the
// same study and selection, as nothing here compares them.
std::string report_html(const ReportFacts& facts, const StudyEffects& effects, const StudyQuality& quality,
                        const MethodsFacts& methods) {
  mu::data page;
  page.set("title", "Study report");
  page.set("version", kit::kVersion);
  page.set("kit", std::string(kit::kName) + " " + kit::kVersion);
  page.set("files", plural(static_cast<long long>(facts.files.size()), "results file", "results files"));
  page.set("selection", selection_line(effects));
  page.set("trials_line", trials_line(effects));
  // Left unset without a rule, which makes the template say that none was given.
  if (effects.selection().exclude.any()) page.set("excluded_line", excluded_line(effects));
  page.set("command", shell_line(facts.command));

  // The study.
  mu::data tasks = mu::data::type::list;
  // A fixed order, with runs of no named task last; a task without runs gets no line.
  for (const char* task : {"smaller", "larger", "unknown"}) {
    auto runs = methods.runs.find(task);
    if (runs == methods.runs.end()) continue;
    auto subjects = methods.subjects.find(task);
    const size_t n = subjects == methods.subjects.end() ? 0 : subjects->second.size();
    std::string what = std::string(task) == "smaller" ? "the smaller task (choose the smaller digit)"
                       : std::string(task) == "larger" ? "the larger task (choose the larger digit)"
                                                       : "no task named in the results file";
    tasks.push_back(what + ": " + plural(static_cast<long long>(n), "subject", "subjects") + ", " +
                    plural(runs->second, "run", "runs"));
  }
  page.set("tasks", tasks);
  std::string design = design_text(methods);
  std::set<std::string> simulated_as;
  for (const Manifest& m : facts.manifests) {
    // The set lets each distinct design through once: two manifests that both say "within" add a
    // single "simulated as within".
    if (!m.design.empty() && simulated_as.insert(m.design).second) design += "; simulated as " + m.design;
  }
  page.set("design", design);
  int runs = 0;
  for (const auto& [task, n] : methods.runs) runs += n;
  page.set("subjects_line", plural(static_cast<long long>(methods.all_subjects.size()), "subject", "subjects") + " in " +
                                plural(runs, "run", "runs") + ", told apart by the name typed at the start of a run");
  // One manifest is enough for the whole page to call the data simulated.
  const bool simulated = !facts.manifests.empty();
  page.set("kind", simulated ? "Simulated, not recorded from people: the folder of the results files holds a "
                               "simulation manifest"
                             : "Recorded: no simulation manifest beside the results files");
  page.set("kind_line", simulated ? "The data are simulated." : "The data are recorded.");
  mu::data manifests = mu::data::type::list;
  for (const Manifest& m : facts.manifests) {
    mu::data params = mu::data::type::list;
    for (const auto& [name, value] : m.parameters) params.push_back(mu::object{{"name", name}, {"value", value}});
    manifests.push_back(mu::object{{"summary", manifest_summary(m)},
                                   {"path", m.path},
                                   {"generator", m.generator},
                                   {"kit_version", m.kit_version},
                                   {"date", m.date.empty() ? "not given" : m.date},
                                   {"seed", std::to_string(m.seed)},
                                   {"subjects", std::to_string(m.subjects)},
                                   {"design", m.design.empty() ? "not given" : m.design},
                                   {"parameters", params}});
  }
  page.set("manifests", manifests);
  if (methods.left_out > 0) page.set("left_out", plural(methods.left_out, "file", "files"));
  mu::data files = mu::data::type::list;
  for (const ReportFile& f : facts.files) {
    files.push_back(mu::object{{"file", f.file},
                               {"subject", f.subject},
                               {"task", f.task},
                               {"run", f.run},
                               {"trials", std::to_string(f.trials)}});
  }
  page.set("file_rows", files);
  mu::data messages = mu::data::type::list;
  for (const std::string& m : facts.messages) messages.push_back(m);
  // A flag apart from the list, because a section over the list would repeat the heading for each
  // message.
  page.set("has_messages", !facts.messages.empty());
  page.set("messages", messages);

  page.set("quality", quality_data(quality, effects));

  // The effects.
  const std::vector<SummaryBlock> blocks = summary_blocks(effects, facts.options);
  std::string primary;
  // The summary is read back from its own TSV, so the page shows the digits that table has and
  // rounds nothing anew. `primary` is filled by this call and must not be read before it.
  const Rows summary = primary_first(parse_table(summary_tsv(effects, facts.options)), blocks, &primary);
  if (!primary.empty()) page.set("primary", primary);
  page.set("tests", tests_text(facts.options));
  page.set("summary", task_tables(summary, blocks));
  const std::string units = effects.unit() == Unit::kSubject ? "subjects" : "runs";
  mu::data figures = mu::data::type::list;
  // The names in the last argument are values of the summary's `effect` column and choose the rows
  // beside the figure; a renamed effect would drop out without an error.
  figures.push_back(figure_block(by_distance_chart(effects, false),
                                 "Mean RT of the kept answers by distance, each task's mean over " + units +
                                     " ± SE; the distance and size effects.",
                                 summary, {"distance_slope", "size_distance", "size_smaller"}));
  figures.push_back(figure_block(snarc_chart(effects),
                                 "dRT (XFER minus NFER) by target digit, each task's mean over " + units +
                                     " ± SE, and the mean of the units' SNARC lines (thin); the SNARC effects.",
                                 summary, {"snarc_slope", "snarc_trial"}));
  figures.push_back(figure_block(hand_chart(effects),
                                 "The RT distribution of the kept answers by hand, pooled over " + units +
                                     "; the hand and congruity effects.",
                                 summary, {"hand", "congruity"}));
  page.set("figures", figures);

  // By distance.
  mu::data error_figure;
  Chart errors = by_distance_chart(effects, true);
  error_figure.set("svg", svg_chart(errors));
  error_figure.set("caption", "The error rate (errors and answers outside the window) by distance, each task's mean "
                              "over " + units + " ± SE.");
  page.set("error_figure", error_figure);
  const Rows by_distance = parse_table(by_distance_tsv(effects));
  mu::data distance_tables = mu::data::type::list;
  // Both tasks get a table; one without rows shows just its header.
  for (Scope sc : kTasks) {
    distance_tables.push_back(table_data(std::string("distance-") + scope_name(sc),
                                         std::string("The ") + scope_name(sc) + " task by distance",
                                         rows_where(by_distance, "task", {scope_name(sc)}), kSelectionColumns));
  }
  page.set("distance_tables", distance_tables);

  // The methods.
  const std::string markdown = methods_markdown(methods, effects.unit(), effects.selection());
  // The same text goes in twice: converted, where the template inserts it unescaped, and as
  // Markdown, which the template escapes for display.
  page.set("methods_html", markdown_html(markdown));
  page.set("methods_markdown", markdown);

  // How to go on: the same inputs.
  std::vector<std::string> trials = {"expdata", "trials"};
  trials.insert(trials.end(), facts.operands.begin(), facts.operands.end());
  trials.insert(trials.end(), {"-o", "trials.tsv"});
  page.set("trials_command", shell_line(trials));
  std::vector<std::string> fx = {"expdata", "effects"};
  // The first two words, the program and its subcommand, are replaced by "expdata effects"; the
  // rest is carried over so that the selection stays the same. A shorter command has nothing to
  // carry over, and the operands are used.
  if (facts.command.size() > 2) {
    // The report's own options but -o, then the tables and figures.
    for (size_t i = 2; i < facts.command.size(); ++i) {
      const std::string& w = facts.command[i];
      if (w == "-o" || w == "--output") {
        // Here the output's name is a word of its own and is skipped too. The forms joined to it,
        // "-opage.html" and "--output=page.html", are one word and are dropped below. From
        // "expdata report runs -o page.html" just "runs" is kept.
        ++i;
        continue;
      }
      if (w.rfind("-o", 0) == 0 || w.rfind("--output=", 0) == 0) continue;
      fx.push_back(w);
    }
  } else {
    fx.insert(fx.end(), facts.operands.begin(), facts.operands.end());
  }
  fx.insert(fx.end(), {"--summary", "summary.tsv", "--by-distance", "by_distance.tsv", "--figures", "figures"});
  page.set("effects_command", shell_line(fx));

  mu::mustache tmpl(kTemplate);
  // Must be set before the render, which looks the partial up in the data by this name.
  page.set("table_partial", mu::partial([] { return std::string(kTablePartial); }));
  std::string html = tmpl.render(page);
  // Asked after the render, because the partial is parsed during it. The caller gets an empty
  // string for a template error and must not take it for a page.
  if (!tmpl.is_valid()) return "";
  return html;
}

}  // namespace expdata
