#include "expdata/figures.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "expdata/effects_report.hpp"
#include "expdata/pictures.hpp"
#include "kit/output_file.hpp"
#include "kit/options.hpp"

namespace expdata {

const std::vector<std::string> kFigureNames = {"rt_by_distance", "error_by_distance", "snarc",
                                               "rt_by_hand"};

namespace {

// The figures' data, beside each figure's script and pictures.
const char* const kDataFiles[] = {"rt_by_distance.tsv", "rt_by_distance_mean.tsv", "error_by_distance.tsv",
                                  "error_by_distance_mean.tsv", "snarc.tsv", "snarc_mean.tsv", "rt_by_hand.tsv"};
const char* const kFigureFiles[] = {".gp", ".png", ".svg", ".pdf", ".txt"};

constexpr Scope kTasks[] = {Scope::kSmaller, Scope::kLarger};

// A unit's name in the figures' data: its file for --unit run, else the subject.
std::string unit_id(const StudyEffects& s, const UnitEffects& u) {
  return s.unit() == Unit::kRun ? u.file : u.subject;
}

// A mean's bar: its low and high ends.
struct Bar {
  std::optional<double> low, high;
};
constexpr int kConditions = 10;  // distances 1-8 or digits 1-9, indexed by their value
using UnitValues = std::vector<std::array<std::optional<double>, kConditions>>;
using Bars = std::array<Bar, kConditions>;

// The bars of one task's means over the conditions [from, to] of its units' values.
Bars bars_of(const UnitValues& units, int from, int to, ErrorBars kind) {
  Bars bars{};
  std::array<stats::Summary, kConditions> plain{};
  for (int j = from; j <= to; ++j) {
    std::vector<double> v;
    for (const auto& u : units) {
      if (u[j]) v.push_back(*u[j]);
    }
    plain[j] = stats::summarize(v);
  }
  if (kind != ErrorBars::kWithin) {
    for (int j = from; j <= to; ++j) {
      const stats::Summary& m = plain[j];
      if (!m.mean || !m.se) continue;
      const double half = kind == ErrorBars::kSe ? *m.se : *m.ci_high - *m.mean;
      bars[j] = {*m.mean - half, *m.mean + half};
    }
    return bars;
  }
  // Cousineau-Morey: each complete unit's values less its own mean plus the grand mean;
  // the normalized values' SD, times sqrt(J / (J - 1)), gives the interval.
  std::vector<int> conditions;
  for (int j = from; j <= to; ++j) {
    if (plain[j].n > 0) conditions.push_back(j);
  }
  const double J = static_cast<double>(conditions.size());
  std::vector<const std::array<std::optional<double>, kConditions>*> complete;
  for (const auto& u : units) {
    bool all = true;
    for (int j : conditions) all = all && u[j].has_value();
    if (all) complete.push_back(&u);
  }
  if (complete.size() < 2 || J < 2) return bars;
  double grand = 0;
  std::vector<double> own;
  for (const auto* u : complete) {
    double m = 0;
    for (int j : conditions) m += *(*u)[j];
    own.push_back(m / J);
    grand += m / J;
  }
  grand /= static_cast<double>(complete.size());
  for (int j : conditions) {
    std::vector<double> normalized;
    for (size_t i = 0; i < complete.size(); ++i) normalized.push_back(*(*complete[i])[j] - own[i] + grand);
    const stats::Summary n = stats::summarize(normalized);
    if (!n.ci_high || !plain[j].mean) continue;
    const double half = (*n.ci_high - *n.mean) * std::sqrt(J / (J - 1));
    bars[j] = {*plain[j].mean - half, *plain[j].mean + half};
  }
  return bars;
}

// The Wilson 95% interval of `errors` of `lines`.
Bar wilson(long long errors, long long lines) {
  if (lines == 0) return {};
  const double z = 1.959963984540054, n = static_cast<double>(lines), p = errors / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

template <typename Get>
UnitValues values_of(const StudyEffects& s, Scope sc, Get get) {
  UnitValues v;
  for (const UnitEffects& u : s.units(sc)) {
    std::array<std::optional<double>, kConditions> row{};
    for (int j = 1; j < kConditions; ++j) row[j] = get(u, j);
    v.push_back(row);
  }
  return v;
}

// The per-unit series of a by-distance figure, each unit a block ended by a blank line.
template <typename Get>
std::string per_unit_by_distance(const StudyEffects& s, const char* column, const char* format, Get get) {
  std::string out = tsv_row({"task", "unit", "distance", column});
  for (Scope sc : kTasks) {
    for (const UnitEffects& u : s.units(sc)) {
      bool any = false;
      for (int d = 1; d <= kMaxDistance; ++d) {
        std::optional<double> v = get(u.by_distance[d]);
        if (!v) continue;
        out += tsv_row({scope_name(sc), unit_id(s, u), std::to_string(d), table_value(v, format)});
        any = true;
      }
      if (any) out += "\n";
    }
  }
  return out;
}

// The means ± SE of each task with their bars' ends, a block per task ended by a blank
// line; `extra` is a last column's name and values, when given.
template <typename Summ>
std::string mean_by(int from, int to, const char* key, const char* format, Summ summ,
                    const std::array<Bars, 2>& bars, const char* extra = nullptr,
                    const std::array<std::array<std::optional<double>, kConditions>, 2>* extra_values = nullptr) {
  std::vector<std::string> head = {"task", key, "mean", "se", "n", "bar_low", "bar_high"};
  if (extra != nullptr) head.push_back(extra);
  std::string out = tsv_row(head);
  for (Scope sc : kTasks) {
    const int t = static_cast<int>(sc);
    for (int d = from; d <= to; ++d) {
      EffectSummary m = summ(sc, d);
      std::vector<std::string> row = {scope_name(sc), std::to_string(d), table_value(m.s.mean, format),
                                      table_value(m.s.se, format), std::to_string(m.s.n),
                                      table_value(bars[t][d].low, format), table_value(bars[t][d].high, format)};
      if (extra != nullptr) row.push_back(table_value((*extra_values)[t][d], format));
      out += tsv_row(row);
    }
    out += "\n";
  }
  return out;
}

std::string snarc_units(const StudyEffects& s) {
  std::string out = tsv_row({"task", "unit", "digit", "drt_ms"});
  for (Scope sc : kTasks) {
    for (const UnitEffects& u : s.units(sc)) {
      bool any = false;
      for (int d = kMinDigit; d <= kMaxDigit; ++d) {
        if (!u.drt[d]) continue;
        out += tsv_row({scope_name(sc), unit_id(s, u), std::to_string(d), table_value(u.drt[d], "%.3f")});
        any = true;
      }
      if (any) out += "\n";
    }
  }
  return out;
}

// Each task's means ± SE by digit and the mean of its units' lines; a task's fit is given
// over the digits that task has targets for (1-8 smaller, 2-9 larger).
std::string snarc_mean(const StudyEffects& s, const std::array<Bars, 2>& bars) {
  std::string out = tsv_row({"task", "digit", "mean", "se", "n", "fit_ms", "bar_low", "bar_high"});
  for (Scope sc : kTasks) {
    std::optional<stats::Line> line = mean_snarc_line(s, sc);
    int lo = sc == Scope::kSmaller ? kMinDigit : kMinDigit + 1, hi = sc == Scope::kSmaller ? kMaxDigit - 1 : kMaxDigit;
    for (int d = kMinDigit; d <= kMaxDigit; ++d) {
      EffectSummary m = summarize_drt(s, sc, d);
      std::optional<double> fit;
      if (line && d >= lo && d <= hi) fit = line->intercept + line->slope * d;
      const Bar& b = bars[static_cast<int>(sc)][d];
      out += tsv_row({scope_name(sc), std::to_string(d), table_value(m.s.mean, "%.3f"),
                      table_value(m.s.se, "%.3f"), std::to_string(m.s.n), table_value(fit, "%.3f"),
                      table_value(b.low, "%.3f"), table_value(b.high, "%.3f")});
    }
    out += "\n";
  }
  return out;
}

std::string hands(const StudyEffects& s) {
  const HandHistogram& h = s.hands();
  int64_t nfer = 0, xfer = 0;
  for (int b = 0; b < kRtBins; ++b) {
    nfer += h.nfer[b];
    xfer += h.xfer[b];
  }
  std::string out = "bin_start_ms\tbin_end_ms\tnfer_n\txfer_n\tnfer_share\txfer_share\n";
  for (int b = 0; b < kRtBins; ++b) {
    int lo = facts::kMinValidRtMs + b * kRtBinMs;
    std::optional<double> ns, xs;
    if (nfer > 0) ns = static_cast<double>(h.nfer[b]) / nfer;
    if (xfer > 0) xs = static_cast<double>(h.xfer[b]) / xfer;
    char row[160];
    snprintf(row, sizeof row, "%d\t%d\t%lld\t%lld\t%s\t%s\n", lo, lo + kRtBinMs, static_cast<long long>(h.nfer[b]),
             static_cast<long long>(h.xfer[b]), table_value(ns, "%.6f").c_str(), table_value(xs, "%.6f").c_str());
    out += row;
  }
  return out;
}

// A gnuplot string literal (double quotes), for titles made from data.
std::string gp_string(const std::string& text) {
  std::string r = "\"";
  for (char c : text) {
    if (c == '\n') {
      r += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// The title: what the figure shows, then the unit and the selection on a second line.
std::string title(const StudyEffects& s, const std::string& what) {
  return "set title " + gp_string(what + "\n" + selection_line(s)) + "\n";
}

// The lines every script opens and closes with; `plot` is the figure's own part.
std::string script(const std::string& name, const std::string& about, const std::string& body) {
  std::string s = "# " + about + "\n";
  s += "# Made by expdata effects --figures; edit freely, then `gnuplot " + name + ".gp` in this folder.\n";
  s += "if (!exists(\"png\")) png = \"" + name + ".png\"\n";
  s += "if (!exists(\"svg\")) svg = \"" + name + ".svg\"\n";
  s += "if (!exists(\"pdf\")) pdf = \"" + name + ".pdf\"\n";
  s += "set encoding utf8\n";
  s += "set datafile separator \"\\t\"\n";
  s += "set grid lc rgb \"#dddddd\"\n";
  s += "set border 3\nset tics nomirror\n";
  s += "set terminal pngcairo size 800,560 font \"DejaVu Sans,11\"\n";
  s += "set output png\n";
  s += body;
  s += "set terminal svg size 800,560 dynamic font \"DejaVu Sans,11\"\n";
  s += "set output svg\nreplot\n";
  s += "set terminal pdfcairo size 8in,5.6in font \"DejaVu Sans,11\"\n";
  s += "set output pdf\nreplot\nunset output\n";
  return s;
}

// Told apart in greyscale: the smaller task black, solid, filled circles; the larger
// dark grey, dashed, open squares. A plain line takes no point options.
const char* kTaskLine[] = {"lc rgb \"#000000\" dt 1 lw 2", "lc rgb \"#555555\" dt 2 lw 2"};
const char* kTaskPoint[] = {"pt 7 ps 1.1", "pt 4 ps 1.1"};
std::string task_style(Scope sc) {
  return std::string(kTaskLine[static_cast<int>(sc)]) + " " + kTaskPoint[static_cast<int>(sc)];
}
const char* kUnitStyle = "lc rgb \"#c8c8c8\" lw 0.6";

// Picks one task's rows of a table whose first column is the task.
std::string task_col(Scope sc, int column) {
  return "(strcol(1) eq \"" + std::string(scope_name(sc)) + "\" ? $" + std::to_string(column) + " : NaN)";
}

// The y range that holds every task's means and bars, with a margin; empty when none has
// data. Sets *lo_out and *hi_out to it.
template <typename Summ>
std::string yrange_of_means(int from, int to, Summ summ, const std::array<Bars, 2>& bars, double floor_at,
                            double* lo_out = nullptr, double* hi_out = nullptr) {
  bool any = false;
  double lo = 0, hi = 0;
  for (Scope sc : kTasks) {
    for (int d = from; d <= to; ++d) {
      EffectSummary m = summ(sc, d);
      if (!m.s.mean) continue;
      const Bar& bar = bars[static_cast<int>(sc)][d];
      double a = bar.low.value_or(*m.s.mean), b = bar.high.value_or(*m.s.mean);
      lo = any ? std::min(lo, a) : a;
      hi = any ? std::max(hi, b) : b;
      any = true;
    }
  }
  if (!any) return "";
  double pad = hi > lo ? (hi - lo) * 0.1 : 1;
  lo = std::max(lo - pad, floor_at);
  hi += pad;
  if (lo_out != nullptr) *lo_out = lo;
  if (hi_out != nullptr) *hi_out = hi;
  char buf[96];
  snprintf(buf, sizeof buf, "set yrange [%.6g:%.6g]\n", lo, hi);
  return buf;
}

// Which tasks have a mean (and which a bar) to draw at any x in [from, to]: a series
// without one would only make gnuplot warn.
struct Drawn {
  std::array<bool, 2> mean{}, bar{};
  bool any() const { return mean[0] || mean[1]; }
};
template <typename Summ>
Drawn tasks_with_means(int from, int to, Summ summ, const std::array<Bars, 2>& bars) {
  Drawn r;
  for (Scope sc : kTasks) {
    const int i = static_cast<int>(sc);
    for (int d = from; d <= to; ++d) {
      EffectSummary m = summ(sc, d);
      r.mean[i] = r.mean[i] || m.s.mean;
      r.bar[i] = r.bar[i] || bars[i][d].low.has_value();
    }
  }
  return r;
}

// A task's x, a little to the left (smaller) or right (larger) of the digit or distance
// so that the two tasks' error bars do not hide each other.
std::string task_x(Scope sc) { return sc == Scope::kSmaller ? "($2-0.08)" : "($2+0.08)"; }

// Where a means table keeps its values: the plotted y, and the bar's low end (its high
// end follows).
struct MeanColumns {
  int y = 3, low = 6;
};

// A task's means: points joined by its line (`joined`) or points alone, titled; its
// error bars, where known, untitled.
void task_series(const std::string& file, Scope sc, const Drawn& drawn, bool joined, MeanColumns col,
                 const std::string& what, std::vector<std::string>* out) {
  const int i = static_cast<int>(sc);
  if (!drawn.mean[i]) return;
  out->push_back("\"" + file + "\" skip 1 using " + task_x(sc) + ":" + task_col(sc, col.y) +
                 (joined ? " with linespoints " : " with points ") +
                 (joined ? task_style(sc) : std::string("lc rgb \"") + (i == 0 ? "#000000" : "#555555") + "\" " +
                                                kTaskPoint[i]) +
                 " title \"" + scope_name(sc) + " task, " + what + "\"");
  if (drawn.bar[i]) {
    out->push_back("\"" + file + "\" skip 1 using " + task_x(sc) + ":" + task_col(sc, col.y) + ":" +
                   std::to_string(col.low) + ":" + std::to_string(col.low + 1) + " with yerrorbars " + task_style(sc) +
                   " notitle");
  }
}

// The plot command of `series`, or a blank plot over the x range when there are none.
std::string plot_of(const std::vector<std::string>& series) {
  if (series.empty()) return "set key off\nplot 0 with lines lc rgb \"#888888\" dt 3 notitle\n";
  std::string plot = "plot ";
  for (size_t i = 0; i < series.size(); ++i) plot += (i > 0 ? ", \\\n     " : "") + series[i];
  return plot + "\n";
}

// A by-distance figure: each unit's thin line from NAME.tsv, each task's mean and bars
// from NAME_mean.tsv; `settings` holds the figure's labels and ranges.
std::string by_distance_gp(const std::string& name, const std::string& about, const std::string& settings,
                           const Drawn& drawn, MeanColumns col, const std::string& what) {
  std::vector<std::string> series;
  if (drawn.any()) {
    series.push_back("\"" + name + ".tsv\" skip 1 using 3:4 with lines " + kUnitStyle + " title \"units\"");
  }
  for (Scope sc : kTasks) task_series(name + "_mean.tsv", sc, drawn, true, col, what, &series);
  return script(name, about,
                settings + "set xlabel \"distance |left - right|\"\nset xrange [0.5:8.5]\nset xtics 1\n" +
                    "set key outside below center horizontal\n" + plot_of(series));
}

std::string snarc_gp(const StudyEffects& st, const std::array<Bars, 2>& bars, const std::string& what,
                     const std::string& yrange) {
  auto drt = [&](Scope sc, int d) { return summarize_drt(st, sc, d); };
  const Drawn drawn = tasks_with_means(kMinDigit, kMaxDigit, drt, bars);
  std::vector<std::string> series;
  if (drawn.any()) {
    series.push_back("0 with lines lc rgb \"#888888\" dt 3 notitle");
    series.push_back("\"snarc.tsv\" skip 1 using 3:4 with points pt 1 ps 0.4 lc rgb \"#b0b0b0\" title \"units\"");
  }
  for (Scope sc : kTasks) {
    task_series("snarc_mean.tsv", sc, drawn, false, MeanColumns{3, 7}, what, &series);
    if (drawn.mean[static_cast<int>(sc)] && mean_snarc_line(st, sc)) {
      series.push_back("\"snarc_mean.tsv\" skip 1 using 2:" + task_col(sc, 6) + " with lines " +
                       kTaskLine[static_cast<int>(sc)] + " title \"" + scope_name(sc) + " task, mean line\"");
    }
  }
  return script("snarc",
                "dRT (XFER - NFER) by target digit, per task: each unit's points, the task's mean with its bars and "
                "the mean of its units' lines.",
                title(st, "Hand by magnitude per task: dRT = RT(XFER) - RT(NFER)") +
                    "set xlabel \"target digit\"\nset ylabel \"dRT (ms)\"\n"
                    "set xrange [0.5:9.5]\nset xtics 1\nset key outside below center horizontal\n" +
                    yrange + plot_of(series));
}

// How many of the units' values lie outside [lo, hi].
int outside(const std::array<UnitValues, 2>& units, double lo, double hi) {
  int n = 0;
  for (const UnitValues& v : units) {
    for (const auto& u : v) {
      for (const auto& x : u) n += x && (*x < lo || *x > hi);
    }
  }
  return n;
}

std::string rt_by_hand_gp(const StudyEffects& st) {
  // The x axis ends a little after the last answer, rounded up to 250 ms.
  int last = 0;
  for (int b = 0; b < kRtBins; ++b) {
    if (st.hands().nfer[b] + st.hands().xfer[b] > 0) last = b;
  }
  int end = facts::kMinValidRtMs + (last + 2) * kRtBinMs;
  end = std::min(facts::kMaxValidRtMs, (end + 249) / 250 * 250);
  return script("rt_by_hand", "RT distribution of the kept correct answers by hand (share of each hand's answers per bin).",
                title(st, "RT distribution of correct answers by hand") +
                    "set xlabel \"RT (ms)\"\nset ylabel \"share of the hand's answers per bin\"\n"
                    "set xrange [" + std::to_string(facts::kMinValidRtMs) + ":" + std::to_string(end) + "]\n"
                    "set yrange [0:*]\nset key outside below center horizontal\n"
                    "plot \"rt_by_hand.tsv\" skip 1 using 1:5 with steps lc rgb \"#000000\" dt 1 lw 2 title \"NFER (left hand)\", \\\n"
                    "     \"rt_by_hand.tsv\" skip 1 using 1:6 with steps lc rgb \"#555555\" dt 2 lw 2 title \"XFER (right hand)\"\n");
}

// A file's bytes; empty when it cannot be read.
std::string read_whole(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}

// Runs gnuplot on NAME.gp in dir, rendering to temporary names that are renamed over
// NAME.png and NAME.svg when gnuplot succeeded and both pictures are whole. False
// with the reason in *error, and no picture of this figure under its final name but
// one made before.
bool render(const std::string& gnuplot, const std::string& dir, const std::string& name, std::string* error) {
  std::string png_tmp = name + ".png.part", svg_tmp = name + ".svg.part", pdf_tmp = name + ".pdf.part";
  // Removed by a stop as an output's temporary file is.
  const kit::TemporaryPath png_part((std::filesystem::path(dir) / png_tmp).string());
  const kit::TemporaryPath svg_part((std::filesystem::path(dir) / svg_tmp).string());
  const kit::TemporaryPath pdf_part((std::filesystem::path(dir) / pdf_tmp).string());
  std::string vars = "png=\"" + png_tmp + "\"; svg=\"" + svg_tmp + "\"; pdf=\"" + pdf_tmp + "\"";
  std::string gp = name + ".gp";
  // The scripts are UTF-8 (set encoding utf8): gnuplot runs in a UTF-8 locale, or it
  // would warn on every script where the user's locale has another character set
  // (the C locale's, say). Its numbers are the C locale's as well.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_strings.emplace_back(*e);
  env_strings.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"gnuplot", "-e", vars.c_str(), gp.c_str(), nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    *error = "cannot start gnuplot";
    return false;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(gnuplot.c_str(), const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  namespace fs = std::filesystem;
  const fs::path png = fs::path(dir) / png_tmp, svg = fs::path(dir) / svg_tmp, pdf = fs::path(dir) / pdf_tmp;
  auto discard = [&] {
    std::error_code ignored;
    fs::remove(png, ignored);
    fs::remove(svg, ignored);
    fs::remove(pdf, ignored);
  };
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    discard();
    *error = "gnuplot failed on " + (fs::path(dir) / gp).string() + ", pictures not made";
    return false;
  }
  // gnuplot exits 0 when it could not write a picture whole.
  std::string why;
  for (const fs::path& picture : {png, svg, pdf}) {
    if (!whole_picture(picture.string(), &why)) {
      discard();
      *error = (picture.parent_path() / picture.stem()).string() + ": picture " + why +
               " after gnuplot (is the disk full?)";
      return false;
    }
  }
  // Put in place by the kit's output rule, as every other file is.
  for (const fs::path& picture : {png, svg, pdf}) {
    const std::string final_name = (fs::path(dir) / picture.stem()).string();
    if (!kit::write_file_whole(final_name, read_whole(picture.string()), error)) {
      discard();
      return false;
    }
  }
  discard();
  return true;
}

}  // namespace

std::vector<std::string> figure_files(const std::string& dir) {
  std::vector<std::string> files;
  for (const char* name : kDataFiles) files.push_back((std::filesystem::path(dir) / name).string());
  for (const std::string& name : kFigureNames) {
    for (const char* ext : kFigureFiles) files.push_back((std::filesystem::path(dir) / (name + ext)).string());
  }
  return files;
}

std::string find_on_path(const std::string& name) {
  const char* path = getenv("PATH");
  if (path == nullptr) return "";
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string d = p.substr(start, end - start);
    if (d.empty()) d = '.';  // a char: GCC 12 warns falsely (-Wrestrict) on a one-character literal here
    std::string candidate = d + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

bool parse_error_bars(const std::string& text, ErrorBars* out, std::string* error) {
  for (ErrorBars b : {ErrorBars::kSe, ErrorBars::kCi, ErrorBars::kWithin}) {
    const char* names[] = {"se", "ci", "within"};
    if (text == names[static_cast<int>(b)]) {
      *out = b;
      return true;
    }
  }
  *error = kit::bad_option_value("--error-bars", "se, ci or within", text);
  return false;
}

const char* error_bars_text(ErrorBars b) {
  switch (b) {
    case ErrorBars::kSe: return "mean ± SE";
    case ErrorBars::kCi: return "mean, 95% CI";
    case ErrorBars::kWithin: return "mean, within-subject 95% CI";
  }
  return "";
}

bool write_figures(const std::string& dir, const StudyEffects& s, bool* rendered, std::string* note,
                   std::string* error, ErrorBars kind) {
  *rendered = false;
  std::error_code ec;
  // A link to a folder not made yet is followed: the folder is made where it points.
  std::string where = dir;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(dir, ec)) && !kit::resolve_path(dir, &where)) {
    where = dir;
  }
  std::filesystem::create_directories(where, ec);
  if (ec) {
    *error = dir + ": " + ec.message();
    return false;
  }
  auto rt = [](const DistanceCell& c) { return c.mean_rt(); };
  auto err = [](const DistanceCell& c) { return c.error_rate(); };
  auto rt_mean = [&](Scope sc, int d) { return summarize_rt(s, sc, d); };
  auto err_mean = [&](Scope sc, int d) { return summarize_error(s, sc, d); };
  auto drt = [&](Scope sc, int d) { return summarize_drt(s, sc, d); };
  std::array<UnitValues, 2> rt_units, drt_units;
  std::array<Bars, 2> rt_bars{}, drt_bars{}, err_bars{};
  std::array<std::array<std::optional<double>, kConditions>, 2> pooled{};
  for (Scope sc : kTasks) {
    const int t = static_cast<int>(sc);
    rt_units[t] = values_of(s, sc, [](const UnitEffects& u, int d) {
      return d <= kMaxDistance ? u.by_distance[d].mean_rt() : std::nullopt;
    });
    drt_units[t] = values_of(s, sc, [](const UnitEffects& u, int d) { return u.drt[d]; });
    rt_bars[t] = bars_of(rt_units[t], 1, kMaxDistance, kind);
    drt_bars[t] = bars_of(drt_units[t], kMinDigit, kMaxDigit, kind);
    for (int d = 1; d <= kMaxDistance; ++d) {
      long long lines = 0, errors = 0;
      for (const UnitEffects& u : s.units(sc)) {
        lines += u.by_distance[d].lines;
        errors += u.by_distance[d].lines - u.by_distance[d].correct;
      }
      err_bars[t][d] = wilson(errors, lines);
      if (lines > 0) pooled[t][d] = static_cast<double>(errors) / lines;
    }
  }
  const std::string what = error_bars_text(kind);
  double rt_lo = 0, rt_hi = 0, drt_lo = 0, drt_hi = 0;
  // The RT axis holds every unit's line as well (the lines are the data's shape); the
  // dRT axis only the means and bars, and the caption counts the units' points cut.
  std::string rt_range = yrange_of_means(1, kMaxDistance, rt_mean, rt_bars, 0, &rt_lo, &rt_hi);
  for (const UnitValues& v : rt_units) {
    for (const auto& u : v) {
      for (const auto& x : u) {
        if (x) rt_lo = std::min(rt_lo, *x * 0.95), rt_hi = std::max(rt_hi, *x * 1.05);
      }
    }
  }
  if (!rt_range.empty()) {
    char buf[96];
    snprintf(buf, sizeof buf, "set yrange [%.6g:%.6g]\n", rt_lo, rt_hi);
    rt_range = buf;
  }
  const std::string drt_range = yrange_of_means(kMinDigit, kMaxDigit, drt, drt_bars, -1e300, &drt_lo, &drt_hi);
  const std::string bars_said =
      kind == ErrorBars::kWithin
          ? "Bars: within-subject 95% confidence intervals (Cousineau, 2005, with Morey's 2008 correction), over "
            "the units with every condition of the task."
      : kind == ErrorBars::kCi ? "Bars: 95% confidence intervals of the mean (Student's t)."
                               : "Bars: one standard error of the mean.";
  auto caption = [&](const std::string& shows, const std::string& bars, int cut) {
    std::string c = shows + "\nSelection: " + selection_line(s) + ".\nUnits: " + std::to_string(s.subjects()) +
                    (s.unit() == Unit::kSubject ? " subjects" : " subjects' runs") + ".\n" + bars + "\n";
    if (cut >= 0) {
      c += cut == 0 ? "Every unit's value lies inside the axes.\n"
                    : std::to_string(cut) + (cut == 1 ? " unit's value lies" : " units' values lie") +
                          " outside the axes, which span the means and their bars: not shown.\n";
    }
    return c;
  };
  const std::pair<std::string, std::string> files[] = {
      {"rt_by_distance.tsv", per_unit_by_distance(s, "rt_ms", "%.3f", rt)},
      {"rt_by_distance_mean.tsv", mean_by(1, kMaxDistance, "distance", "%.3f", rt_mean, rt_bars)},
      {"rt_by_distance.gp",
       by_distance_gp("rt_by_distance", "RT by distance per task: each unit's mean RT (thin lines), each task's " + what + ".",
                      title(s, "RT by distance (kept correct trials)") + "set ylabel \"mean RT (ms)\"\n" + rt_range,
                      tasks_with_means(1, kMaxDistance, rt_mean, rt_bars), MeanColumns{3, 6}, what)},
      {"rt_by_distance.txt",
       caption("Mean RT of the kept correct answers by distance, per task (ms): each unit's mean (thin lines) and "
               "the task's mean over units.",
               bars_said, outside(rt_units, rt_lo, rt_hi))},
      {"error_by_distance.tsv", per_unit_by_distance(s, "error_rate", "%.6f", err)},
      {"error_by_distance_mean.tsv",
       mean_by(1, kMaxDistance, "distance", "%.6f", err_mean, err_bars, "pooled_rate", &pooled)},
      {"error_by_distance.gp",
       by_distance_gp("error_by_distance",
                      "Error rate by distance per task: each unit (thin lines), each task's pooled rate with its "
                      "Wilson 95% interval.",
                      title(s, "Error rate by distance (selected trial lines)") + "set ylabel \"error rate\"\n" +
                          "set yrange [0:*]\n",
                      tasks_with_means(1, kMaxDistance, err_mean, err_bars), MeanColumns{8, 6},
                      "pooled rate, Wilson 95% CI")},
      {"error_by_distance.txt",
       caption("Error rate by distance, per task (share of the selected lines not scored correct): each unit's rate "
               "(thin lines) and the task's pooled rate (its errors over its lines).",
               "Bars: Wilson 95% intervals of the pooled rate, inside [0, 1].", 0)},
      {"snarc.tsv", snarc_units(s)},
      {"snarc_mean.tsv", snarc_mean(s, drt_bars)},
      {"snarc.gp", snarc_gp(s, drt_bars, what, drt_range)},
      {"snarc.txt",
       caption("dRT = mean RT(XFER) - mean RT(NFER) by target digit, per task (ms): each unit's points, the task's "
               "mean over units and the mean of the units' regression lines.",
               bars_said, outside(drt_units, drt_lo, drt_hi))},
      {"rt_by_hand.tsv", hands(s)},
      {"rt_by_hand.gp", rt_by_hand_gp(s)},
      {"rt_by_hand.txt",
       caption("The RT distribution of the kept correct answers by hand, pooled over units: each hand's share of "
               "its answers in 50 ms bins.",
               "No bars.", -1)},
  };
  for (const auto& [name, text] : files) {
    if (!kit::write_file_whole((std::filesystem::path(dir) / name).string(), text, error)) return false;
  }
  std::string gnuplot = find_on_path("gnuplot");
  if (gnuplot.empty()) {
    *note = "gnuplot not found on PATH: figure data and scripts written to " + dir + ", pictures not made";
    return true;
  }
  for (const std::string& name : kFigureNames) {
    if (!render(gnuplot, dir, name, error)) return false;
  }
  *rendered = true;
  return true;
}

}  // namespace expdata
