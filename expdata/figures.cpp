#include "expdata/figures.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "expdata/effects_report.hpp"
#include "expdata/output.hpp"

namespace expdata {

const std::vector<std::string> kFigureNames = {"rt_by_distance", "error_by_distance", "snarc",
                                               "rt_by_hand"};

namespace {

// The per-run series of a by-distance figure and its mean file.
template <typename Get>
std::string per_run_by_distance(const StudyEffects& s, const char* column, const char* format, Get get) {
  std::string out = std::string("file\tdistance\t") + column + "\n";
  for (const RunEffects& r : s.runs) {
    bool any = false;
    for (int d = 1; d <= kMaxDistance; ++d) {
      std::optional<double> v = get(r.by_distance[d]);
      if (!v) continue;
      out += tsv_field(r.file) + "\t" + std::to_string(d) + "\t" + format_value(v, format) + "\n";
      any = true;
    }
    if (any) out += "\n";
  }
  return out;
}

template <typename Summ>
std::string mean_by(int from, int to, const char* key, const char* format, Summ summ) {
  std::string out = std::string(key) + "\tmean\tse\tn\n";
  for (int d = from; d <= to; ++d) {
    stats::Summary m = summ(d);
    out += std::to_string(d) + "\t" + format_value(m.mean, format) + "\t" + format_value(m.se, format) +
           "\t" + std::to_string(m.n) + "\n";
  }
  return out;
}

std::string snarc_runs(const StudyEffects& s) {
  std::string out = "file\tdigit\tdrt_ms\n";
  for (const RunEffects& r : s.runs) {
    bool any = false;
    for (int d = kMinDigit; d <= kMaxDigit; ++d) {
      if (!r.drt[d]) continue;
      out += tsv_field(r.file) + "\t" + std::to_string(d) + "\t" + format_value(r.drt[d], "%.3f") + "\n";
      any = true;
    }
    if (any) out += "\n";
  }
  return out;
}

std::string snarc_mean(const StudyEffects& s) {
  std::string out = "digit\tmean\tse\tn\tfit_ms\n";
  std::optional<stats::Line> line = mean_snarc_line(s);
  for (int d = kMinDigit; d <= kMaxDigit; ++d) {
    stats::Summary m = summarize_drt(s, d);
    std::optional<double> fit;
    if (line) fit = line->intercept + line->slope * d;
    out += std::to_string(d) + "\t" + format_value(m.mean, "%.3f") + "\t" + format_value(m.se, "%.3f") +
           "\t" + std::to_string(m.n) + "\t" + format_value(fit, "%.3f") + "\n";
  }
  return out;
}

std::string hands(const StudyEffects& s) {
  int64_t nfer = 0, xfer = 0;
  for (int b = 0; b < kRtBins; ++b) {
    nfer += s.hands.nfer[b];
    xfer += s.hands.xfer[b];
  }
  std::string out = "bin_start_ms\tbin_end_ms\tnfer_n\txfer_n\tnfer_share\txfer_share\n";
  for (int b = 0; b < kRtBins; ++b) {
    int lo = facts::kMinValidRtMs + b * kRtBinMs;
    std::optional<double> ns, xs;
    if (nfer > 0) ns = static_cast<double>(s.hands.nfer[b]) / nfer;
    if (xfer > 0) xs = static_cast<double>(s.hands.xfer[b]) / xfer;
    char row[160];
    snprintf(row, sizeof row, "%d\t%d\t%lld\t%lld\t%s\t%s\n", lo, lo + kRtBinMs,
             static_cast<long long>(s.hands.nfer[b]), static_cast<long long>(s.hands.xfer[b]),
             format_value(ns, "%.6f").c_str(), format_value(xs, "%.6f").c_str());
    out += row;
  }
  return out;
}

// The lines every script opens and closes with; `plot` is the figure's own part.
std::string script(const std::string& name, const std::string& about, const std::string& body) {
  std::string s = "# " + about + "\n";
  s += "# Made by expdata effects --figures; edit freely, then `gnuplot " + name + ".gp` in this folder.\n";
  s += "if (!exists(\"png\")) png = \"" + name + ".png\"\n";
  s += "if (!exists(\"svg\")) svg = \"" + name + ".svg\"\n";
  s += "set encoding utf8\n";
  s += "set datafile separator \"\\t\"\n";
  s += "set datafile missing \"NA\"\n";
  s += "set grid lc rgb \"#dddddd\"\n";
  s += "set border 3\nset tics nomirror\n";
  s += "set terminal pngcairo size 800,560 font \"DejaVu Sans,11\"\n";
  s += "set output png\n";
  s += body;
  s += "set terminal svg size 800,560 dynamic font \"DejaVu Sans,11\"\n";
  s += "set output svg\nreplot\nunset output\n";
  return s;
}

const char* kRunStyle = "lc rgb \"#80505050\" lw 0.7";
const char* kMeanStyle = "lc rgb \"#1f4e9e\" lw 2.5 pt 7 ps 1.1";

// A by-distance figure: each run's thin line from NAME.tsv, the mean ± SE from
// NAME_mean.tsv; `settings` holds the figure's title, labels and ranges.
std::string by_distance_gp(const std::string& name, const std::string& about, const std::string& settings) {
  return script(name, about,
                settings + "set xlabel \"distance |left - right|\"\nset xrange [0.5:8.5]\nset xtics 1\n" +
                    "set key top right\n" + "plot \"" + name + ".tsv\" skip 1 using 2:3 with lines " + kRunStyle +
                    " title \"subject-runs\", \\\n     \"" + name + "_mean.tsv\" skip 1 using 1:2:3 with yerrorlines " +
                    kMeanStyle + " title \"mean ± SE\"\n");
}

std::string rt_by_distance_gp() {
  return by_distance_gp("rt_by_distance", "RT by distance: each subject-run's mean RT (thin lines) and the mean ± SE over runs.",
                        "set title \"RT by distance (scored-correct trials)\"\nset ylabel \"mean RT (ms)\"\n");
}

std::string error_by_distance_gp() {
  return by_distance_gp("error_by_distance", "Error rate by distance: each subject-run (thin lines) and the mean ± SE over runs.",
                        "set title \"Error rate by distance (all trial lines)\"\nset ylabel \"error rate\"\n"
                        "set yrange [0:*]\n");
}

std::string snarc_gp() {
  return script("snarc", "dRT (XFER - NFER) by target digit: each subject-run's points, the mean ± SE, the mean regression line.",
                "set title \"Hand by magnitude: dRT = RT(XFER) - RT(NFER)\"\n"
                "set xlabel \"target digit\"\nset ylabel \"dRT (ms)\"\n"
                "set xrange [0.5:9.5]\nset xtics 1\nset key top right\n"
                "plot 0 with lines lc rgb \"#888888\" dt 2 notitle, \\\n"
                "     \"snarc.tsv\" skip 1 using 2:3 with points pt 7 ps 0.5 lc rgb \"#a0606060\" title \"subject-runs\", \\\n"
                "     \"snarc_mean.tsv\" skip 1 using 1:2:3 with yerrorbars " +
                    std::string(kMeanStyle) +
                    " title \"mean ± SE\", \\\n"
                    "     \"snarc_mean.tsv\" skip 1 using 1:5 with lines lc rgb \"#c0392b\" lw 2 title \"mean regression line\"\n");
}

std::string rt_by_hand_gp(const StudyEffects& st) {
  // The x axis ends a little after the last answer, rounded up to 250 ms.
  int last = 0;
  for (int b = 0; b < kRtBins; ++b) {
    if (st.hands.nfer[b] + st.hands.xfer[b] > 0) last = b;
  }
  int end = facts::kMinValidRtMs + (last + 2) * kRtBinMs;
  end = std::min(facts::kMaxValidRtMs, (end + 249) / 250 * 250);
  return script("rt_by_hand", "RT distribution of the scored-correct answers by hand (share of each hand's answers per bin).",
                "set title \"RT distribution of correct answers by hand\"\n"
                "set xlabel \"RT (ms)\"\nset ylabel \"share of the hand's answers per bin\"\n"
                "set xrange [" + std::to_string(facts::kMinValidRtMs) + ":" + std::to_string(end) + "]\n"
                "set key top right\nset style fill transparent solid 0.35 noborder\n"
                "plot \"rt_by_hand.tsv\" skip 1 using (($1+$2)/2):5 with boxes lc rgb \"#1f4e9e\" title \"NFER (left hand)\", \\\n"
                "     \"rt_by_hand.tsv\" skip 1 using (($1+$2)/2):6 with boxes lc rgb \"#c0392b\" title \"XFER (right hand)\"\n");
}

// Runs gnuplot on NAME.gp in dir, rendering to temporary names that are renamed over
// NAME.png and NAME.svg when it succeeds. False with the reason in *note.
bool render(const std::string& gnuplot, const std::string& dir, const std::string& name, std::string* note) {
  std::string png_tmp = name + ".png.part", svg_tmp = name + ".svg.part";
  std::string vars = "png=\"" + png_tmp + "\"; svg=\"" + svg_tmp + "\"";
  std::string gp = name + ".gp";
  pid_t pid = fork();
  if (pid < 0) {
    *note = "cannot start gnuplot";
    return false;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(gnuplot.c_str(), "gnuplot", "-e", vars.c_str(), gp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove(fs::path(dir) / png_tmp, ec);
    fs::remove(fs::path(dir) / svg_tmp, ec);
    *note = "gnuplot failed on " + (fs::path(dir) / gp).string();
    return false;
  }
  fs::rename(fs::path(dir) / png_tmp, fs::path(dir) / (name + ".png"), ec);
  if (!ec) fs::rename(fs::path(dir) / svg_tmp, fs::path(dir) / (name + ".svg"), ec);
  if (ec) {
    *note = (fs::path(dir) / name).string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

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

bool write_figures(const std::string& dir, const StudyEffects& s, bool* rendered, std::string* note,
                   std::string* error) {
  *rendered = false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = dir + ": " + ec.message();
    return false;
  }
  auto rt = [](const DistanceCell& c) { return c.mean_rt(); };
  auto err = [](const DistanceCell& c) { return c.error_rate(); };
  const std::pair<std::string, std::string> files[] = {
      {"rt_by_distance.tsv", per_run_by_distance(s, "rt_ms", "%.3f", rt)},
      {"rt_by_distance_mean.tsv",
       mean_by(1, kMaxDistance, "distance", "%.3f", [&](int d) { return summarize_rt(s, d); })},
      {"rt_by_distance.gp", rt_by_distance_gp()},
      {"error_by_distance.tsv", per_run_by_distance(s, "error_rate", "%.6f", err)},
      {"error_by_distance_mean.tsv",
       mean_by(1, kMaxDistance, "distance", "%.6f", [&](int d) { return summarize_error(s, d); })},
      {"error_by_distance.gp", error_by_distance_gp()},
      {"snarc.tsv", snarc_runs(s)},
      {"snarc_mean.tsv", snarc_mean(s)},
      {"snarc.gp", snarc_gp()},
      {"rt_by_hand.tsv", hands(s)},
      {"rt_by_hand.gp", rt_by_hand_gp(s)},
  };
  for (const auto& [name, text] : files) {
    if (!write_output((std::filesystem::path(dir) / name).string(), text, error)) return false;
  }
  std::string gnuplot = find_on_path("gnuplot");
  if (gnuplot.empty()) {
    *note = "gnuplot not found on PATH: figure data and scripts written to " + dir + ", pictures not made";
    return true;
  }
  for (const std::string& name : kFigureNames) {
    if (!render(gnuplot, dir, name, note)) return true;
  }
  *rendered = true;
  return true;
}

}  // namespace expdata
