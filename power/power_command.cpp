// `bradok-sim --power`'s command line, table, TSV and figure: see power.hpp.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "dos/dosfile.hpp"
#include "expdata/cli.hpp"
#include "expdata/figures.hpp"
#include "kit/exit_status.hpp"
#include "kit/options.hpp"
#include "kit/output_file.hpp"
#include "power/power.hpp"
#include "sim/program_door.hpp"
#include "sim/sim_cli.hpp"
#include "sim/study_subjects.hpp"

namespace power {
namespace {

// Leaves *out alone on failure. The end pointer catches trailing text such as "10x", and errno,
// cleared first, catches a number too large for long.
bool whole_number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Splits at the first colon and needs both halves to match a known name exactly. On false, *t may
// already hold one of the two, so the caller must drop it.
bool parse_test(const std::string& text, Test* t) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string e = text.substr(0, colon), s = text.substr(colon + 1);
  bool found_e = false, found_s = false;
  for (expdata::Effect x : expdata::kEffects)
    if (e == expdata::effect_name(x)) t->effect = x, found_e = true;
  for (int i = 0; i < expdata::kScopeCount; ++i)
    if (s == expdata::scope_name(static_cast<expdata::Scope>(i))) t->scope = static_cast<expdata::Scope>(i), found_s = true;
  return found_e && found_s;
}

// expdata effects' selection and exclusion options, less its grouping of subjects: a
// simulated subject's name is its own, and --subjects is bradok-sim's count of a study.
std::vector<kit::option> analysis_options() {
  std::vector<kit::option> out;
  for (const kit::option& o : expdata::selection_options())
    if (std::strcmp(o.name, "subjects") != 0) out.push_back(o);
  return out;
}

// --power's own options, in the help's order.
const std::vector<kit::option>& own_options() {
  static const std::vector<kit::option> table = {
      {"power", nullptr, "the power of each --test at each --n"},
      {"n", "N,N,...", "subjects per group (a group per task in --design between)"},
      {"replications", "R", "studies at each size (default 100)"},
      {"design", "D", "single (default), within, or between: a group per task"},
      {"test", "EFFECT:SCOPE", "two-sided t against 0 (snarc_slope:both,\ndistance_slope:smaller); several allowed"},
      {"alpha", "A", "the tests' level (default 0.05)"},
      {"tsv", "FILE", "the table as a TSV"},
      {"figure", "FILE", "the power curve (gnuplot), FILE.png or FILE.svg"},
      {"jobs", "J", "J workers (the numbers are the same for any J)"},
  };
  return table;
}

// Reads the command line into *c; false with *error set.
bool parse(int argc, char** argv, PowerConfig* c, std::string* error) {
  std::vector<kit::option> ours = analysis_options();
  // The boundary is kept as an index because the insert below may move the vector's storage. After
  // that insert the vector must not change: `found` points into it.
  const size_t own = ours.size();  // ours[own...] are --power's own
  ours.insert(ours.end(), own_options().begin(), own_options().end());
  expdata::CommandLine cl;
  // Words are sorted three ways: sim_words go on to the simulator's parser, cl.options to
  // expdata's selection parser, and `given` keeps the recognised options in command-line order for
  // the loop below.
  std::vector<std::string> sim_words = {argv[0]};
  std::vector<std::pair<std::string, std::string>> given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--power") continue;
    // Short options such as -es and the separate values of options unknown here go on in their
    // original order, so "--seed 5" still reaches the simulator's parser as two neighbouring
    // words.
    if (a.rfind("--", 0) != 0) {
      sim_words.push_back(a);
      continue;
    }
    const kit::long_option split = kit::split_long_option(a);
    const std::string name(split.name);
    std::string value(split.value);
    const bool inline_value = split.has_value;
    const kit::option* found = nullptr;
    // The search runs to the end, so if a name stood in both tables, --power's own entry, which
    // comes later, would win.
    for (const kit::option& o : ours)
      if (name == o.name) found = &o;
    if (found == nullptr) {
      if (name == "subjects" || name == "out" || name == "force" || name == "snapshots") {
        *error = "--power: --" + name + " is for a study; --power takes the sizes by --n and leaves no files";
        return false;
      }
      sim_words.push_back(a);
      continue;
    }
    if (!found->takes_value() && inline_value) {
      *error = kit::option_takes_no_value("--" + name);
      return false;
    }
    if (found->takes_value() && !inline_value) {
      if (i + 1 >= argc) {
        *error = kit::option_needs_value("--" + name, found->value);
        return false;
      }
      // The next word is taken as the value whatever it looks like, even when it begins with "--".
      value = argv[++i];
    }
    // Entries before `own` came from the selection table, so the position in the vector tells the
    // two kinds apart.
    const bool is_selection = found < ours.data() + own;
    if (is_selection) cl.options[name] = value;
    given.emplace_back(name, value);
  }
  // Values are read only after the whole line has been split. An option given twice is applied
  // twice: the last value stands for most, while each --test adds one more test.
  for (const auto& [name, value] : given) {
    long v = 0;
    if (name == "n") {
      // A second --n replaces the first list instead of adding to it.
      c->sizes.clear();
      size_t start = 0;
      // The bound includes value.size() so that an empty last piece is looked at and refused: in
      // "10," start becomes 3, equal to the length, and the piece is "". For "10,20" start ends at
      // 6, past the length of 5, and the loop stops.
      while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        if (!whole_number(value.substr(start, end - start), 2, sim::kMaxStudySubjects, &v)) {
          *error = kit::bad_option_value(
              "--n", "sizes from 2 to " + std::to_string(sim::kMaxStudySubjects) + " separated by commas", value);
          return false;
        }
        c->sizes.push_back(static_cast<int>(v));
        start = end + 1;
      }
    } else if (name == "replications") {
      // In this form of return the comma operator first sets the message and then yields false.
      if (!whole_number(value, 1, 1000000, &v))
        return *error = kit::bad_option_value("--replications", "a whole number from 1 to 1000000", value), false;
      c->replications = static_cast<int>(v);
    } else if (name == "jobs") {
      if (!whole_number(value, 1, 4096, &v))
        return *error = kit::bad_option_value("--jobs", "a whole number from 1 to 4096", value), false;
      c->jobs = static_cast<int>(v);
    } else if (name == "alpha") {
      char* end = nullptr;
      c->alpha = std::strtod(value.c_str(), &end);
      // Written as a negated range so that "nan", which strtod accepts and which fails every
      // comparison, is refused too.
      if (value.empty() || *end != '\0' || !(c->alpha > 0 && c->alpha < 1))
        return *error = kit::bad_option_value("--alpha", "a number between 0 and 1", value), false;
    } else if (name == "test") {
      Test t{};
      if (!parse_test(value, &t))
        return *error = kit::bad_option_value("--test",
                                              "EFFECT:SCOPE, as effect and task in expdata effects' table "
                                              "(snarc_slope:both, distance_slope:smaller)",
                                              value),
               false;
      c->tests.push_back(t);
    } else if (name == "design") {
      if (value == "single") c->design = Design::kSingle;
      else if (value == "within") c->design = Design::kWithin;
      else if (value == "between") c->design = Design::kBetween;
      else return *error = kit::bad_option_value("--design", "single, within or between", value), false;
    } else if (name == "tsv") {
      c->tsv = value;
    } else if (name == "figure") {
      // Known before the run, not after it.
      const std::string ext = std::filesystem::path(value).extension().string();
      // The comparison is case-sensitive, so "curve.PNG" is refused.
      if (ext != ".png" && ext != ".svg")
        return *error = kit::bad_option_value("--figure", "a .png or .svg file", value), false;
      if (expdata::find_on_path("gnuplot").empty()) return *error = "--figure: no gnuplot on PATH", false;
      c->figure = value;
    }
  }
  if (!expdata::selection_from(cl, &c->unit, &c->selection, error)) return false;
  // The simulation's own options (effects, spreads, --settings, --seed, bradok's), read as
  // for one run: a within design's check that no -e is given is made here.
  if (c->design == Design::kWithin) sim_words.push_back("--subjects=2"), sim_words.push_back("--design=within");
  // The pointers are taken only once sim_words is complete, since a later push_back could move the
  // strings they point into. The null at the end follows the convention of argv and is not counted
  // in the size passed on.
  std::vector<char*> sim_argv;
  for (std::string& w : sim_words) sim_argv.push_back(w.data());
  sim_argv.push_back(nullptr);
  switch (sim::parse_sim_args(static_cast<int>(sim_words.size()), sim_argv.data(), &c->sim, error)) {
    case sim::ParseResult::kRun:
      break;
    case sim::ParseResult::kBad:
    case sim::ParseResult::kPatternLinesJoined:
      return false;
    default:
      *error = "--power: --help and --version stand alone";
      return false;
  }
  // Undoes the --subjects=2 that was added above only to have a within design checked by the
  // simulator's parser; the real sizes are in c->sizes.
  c->sim.subjects = 0;
  if (c->sizes.empty()) return *error = "--power needs the sample sizes: --n 10,20,40", false;
  if (c->tests.empty()) return *error = "--power needs at least one --test EFFECT:SCOPE", false;
  // The limit is the length of the per-test arrays in a worker's Record (kMaxTests in power.cpp);
  // a larger number here would let workers write past them.
  if (c->tests.size() > 32) return *error = "--power: at most 32 tests", false;
  bool has_task_option = false;
  expdata::Scope task = expdata::Scope::kLarger;  // bradok's task without -e
  for (const std::string& a : c->sim.bradok_args) {
    // The last -e option decides and the letter's case does not matter: "-es" then "-EL" gives
    // kLarger. A bare "-e" is passed over, and any letter but l counts as the smaller task.
    if (a.size() >= 3 && a[0] == '-' && (a[1] == 'e' || a[1] == 'E')) {
      has_task_option = true;
      task = (a[2] == 'l' || a[2] == 'L') ? expdata::Scope::kLarger : expdata::Scope::kSmaller;
    }
  }
  // replication_files() adds -es for one group and -el for the other, so a task from the command
  // line would conflict with it.
  if (c->design == Design::kBetween && has_task_option)
    return *error = "--design between gives one group each task: no -e", false;
  for (const Test& t : c->tests) {
    const std::string what = std::string(expdata::effect_name(t.effect)) + ":" + expdata::scope_name(t.scope);
    if (c->design == Design::kBetween && t.scope == expdata::Scope::kBoth)
      return *error = "--test " + what + ": in the between design no subject has both tasks", false;
    // A single design runs one task only, so a test of the other task or of both would have no
    // data. The within design has both tasks and passes here with any scope.
    if (c->design == Design::kSingle && t.scope != task)
      return *error = "--test " + what + ": the study's task is " + expdata::scope_name(task) +
                      " (choose the task with -es or -el, or --design within)", false;
  }
  return true;
}

const char* design_name(Design d) {
  return d == Design::kSingle ? "single" : d == Design::kWithin ? "within" : "between";
}

std::string fixed(double v, int places) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", places, v);
  return b;
}

// The command that writes replication r of n out as a study (or two, between).
std::string replay_note(const PowerConfig& c) {
  // The leading "# " makes this a comment line in the TSV; print_table() skips exactly those two
  // characters, so the prefix must keep its length.
  std::string s = "# replication r (0, 1, ...) of size N is the study of: bradok-sim --subjects N --seed " +
                  std::to_string(c.sim.seed) + "+" + (c.design == Design::kBetween ? "2r" : "r");
  if (c.design == Design::kWithin) s += " --design within";
  if (c.design == Design::kBetween) s += " -es (and --seed " + std::to_string(c.sim.seed) + "+2r+1 -el)";
  return s + ", with this command's other options for the simulation\n";
}

std::string tsv_text(const PowerConfig& c, const Tally& t) {
  std::string s = "# bradok-sim --power: design " + std::string(design_name(c.design)) + ", alpha " +
                  fixed(c.alpha, 4) + ", unit " + expdata::unit_name(c.unit) + ", " +
                  expdata::describe(c.selection) + ", first seed " + std::to_string(c.sim.seed) +
                  "; 95% Clopper-Pearson intervals\n" + replay_note(c);
  s += "n\teffect\tscope\tpower\tpower_low\tpower_high\treplications\n";
  const int tests = static_cast<int>(c.tests.size());
  for (size_t k = 0; k < c.sizes.size(); ++k) {
    for (int j = 0; j < tests; ++j) {
      // `done` includes the replications that gave no p, so they count as not rejected: 60
      // rejections in 100 replications, 10 of them without a p, give a power of 0.6 and not 60 /
      // 90.
      const int done = t.done[k], x = t.rejected[k * tests + j];
      const Interval i = clopper_pearson(x, done);
      // A size with no replication done, possible after a stop, gets NA for its power and the full
      // interval from 0 to 1 instead of a division by zero.
      s += std::to_string(c.sizes[k]) + "\t" + expdata::effect_name(c.tests[j].effect) + "\t" +
           expdata::scope_name(c.tests[j].scope) + "\t" + (done > 0 ? fixed(double(x) / done, 4) : "NA") + "\t" +
           fixed(i.low, 4) + "\t" + fixed(i.high, 4) + "\t" + std::to_string(done) + "\n";
    }
  }
  return s;
}

void print_table(const PowerConfig& c, const Tally& t) {
  std::printf("bradok-sim --power: design %s, %s at alpha %s, unit %s, %s\n", design_name(c.design),
              "two-sided t against 0", fixed(c.alpha, 4).c_str(), expdata::unit_name(c.unit),
              expdata::describe(c.selection).c_str());
  std::printf("power with its exact 95%% interval (Clopper-Pearson, Boost.Math beta quantiles)\n");
  std::printf("%6s  %-16s %-8s %7s  %-17s %12s\n", "n", "effect", "scope", "power", "95% interval", "replications");
  const int tests = static_cast<int>(c.tests.size());
  for (size_t k = 0; k < c.sizes.size(); ++k) {
    for (int j = 0; j < tests; ++j) {
      const int done = t.done[k], x = t.rejected[k * tests + j];
      const Interval i = clopper_pearson(x, done);
      // The strings behind these c_str() calls are temporaries that live until the end of the
      // whole printf call; moving one into a pointer variable first would leave it dangling.
      std::printf("%6d  %-16s %-8s %7s  %-17s %12d%s\n", c.sizes[k], expdata::effect_name(c.tests[j].effect),
                  expdata::scope_name(c.tests[j].scope), done > 0 ? fixed(double(x) / done, 3).c_str() : "NA",
                  (fixed(i.low, 3) + " - " + fixed(i.high, 3)).c_str(), done,
                  t.no_p[k * tests + j] > 0 ? (" (" + std::to_string(t.no_p[k * tests + j]) + " without a p)").c_str()
                                            : "");
    }
  }
  // Adding 2 drops the "# " that only the TSV needs.
  std::fputs(replay_note(c).c_str() + 2, stdout);
}

// The power curve: the TSV and a gnuplot script in a private folder, rendered there,
// the picture of FILE's extension (.png or .svg) put in place by the output rule.
bool write_figure(const PowerConfig& c, const Tally& t, std::string* error) {
  namespace fs = std::filesystem;
  const std::string ext = fs::path(c.figure).extension().string();
  const std::string gnuplot = expdata::find_on_path("gnuplot");
  if (gnuplot.empty()) return *error = "--figure: no gnuplot on PATH", false;
  std::string dir = (fs::temp_directory_path() / "bradok-power-figure-XXXXXX").string();
  // mkdtemp() fills in the X's within `dir` itself and makes the folder accessible to its owner
  // only. From here a failed step sets `ok` to false instead of returning, so that control still
  // comes down to remove_all().
  if (mkdtemp(dir.data()) == nullptr) return *error = "--figure: cannot make a temporary folder", false;
  // "noenhanced" keeps the underscore in labels such as snarc_slope from being drawn as a
  // subscript. The logarithmic x axis needs sizes above 0, which parse() ensures with its minimum
  // of 2. The two arrows are horizontal guide lines at a power of 0.8 and 0.9.
  const std::string gp = "set encoding utf8\nset datafile separator \"\\t\"\nset key bottom right\nset grid\n"
       "set termoption noenhanced\nset offsets graph 0.05, graph 0.05, 0, 0\nset xlabel \"subjects per group\"\nset ylabel \"power\"\nset yrange [0:1]\nset logscale x 2\n"
       "set title \"Power by simulation (design " + std::string(design_name(c.design)) + ", alpha " +
       fixed(c.alpha, 3) + ") with 95% Clopper-Pearson intervals\"\n"
       "set arrow from graph 0, first 0.8 to graph 1, first 0.8 nohead dt 3\n"
       "set arrow from graph 0, first 0.9 to graph 1, first 0.9 nohead dt 3\n";
  // One block a test (two blank lines between), each point n, power, low, high.
  std::string data, plot;
  const int tests = static_cast<int>(c.tests.size());
  for (int j = 0; j < tests; ++j) {
    const std::string label = std::string(expdata::effect_name(c.tests[j].effect)) + ":" + expdata::scope_name(c.tests[j].scope);
    data += "# " + label + "\n";
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      // A size without a finished replication has no power to plot and would divide by zero below.
      if (t.done[k] == 0) continue;
      const int x = t.rejected[k * tests + j];
      const Interval i = clopper_pearson(x, t.done[k]);
      data += std::to_string(c.sizes[k]) + "\t" + fixed(double(x) / t.done[k], 4) + "\t" + fixed(i.low, 4) + "\t" +
              fixed(i.high, 4) + "\n";
    }
    data += "\n\n";
    // The index must match the order in which the blocks were written to `data`. For the second
    // test, j = 1, this gives `, "power.tsv" index 1` with point type 6 and dash type 2; columns 1
    // to 4 are x, y and the two ends of the error bar.
    plot += std::string(j == 0 ? "plot " : ", ") + "\"power.tsv\" index " + std::to_string(j) +
            " using 1:2:3:4 with yerrorlines lw 2 pt " + std::to_string(j + 5) + " dt " + std::to_string(j + 1) +
            " title \"" + label + "\"";
  }
  const std::string terminal =
      ext == ".png" ? "set terminal pngcairo size 800,560 font \",11\"\n" : "set terminal svg size 800,560\n";
  // The second file is written only if the first succeeded, so *error keeps the message of the one
  // that failed.
  bool ok = kit::write_file_whole(dir + "/power.tsv", data, error) &&
            kit::write_file_whole(dir + "/power.gp", terminal + "set output \"picture\"\n" + gp + plot + "\n", error);
  if (ok) {
    // The script names power.tsv and picture without a path, so gnuplot must be started inside the
    // folder. Its own messages are discarded; an exit status other than 0 or an empty picture is
    // what shows a failure.
    const std::string cmd = "cd '" + dir + "' && LC_ALL=C.UTF-8 '" + gnuplot + "' power.gp >/dev/null 2>&1";
    ok = std::system(cmd.c_str()) == 0 && fs::file_size(dir + "/picture") > 0;
    if (!ok) *error = "--figure: gnuplot failed";
  }
  if (ok) {
    std::string bytes;
    if (FILE* f = std::fopen((dir + "/picture").c_str(), "rb")) {
      char b[65536];
      size_t got;
      while ((got = std::fread(b, 1, sizeof b, f)) > 0) bytes.append(b, got);
      std::fclose(f);
    }
    ok = kit::write_file_whole(c.figure, bytes, error);
  }
  // With an error_code, a failed clean-up neither throws nor changes the result, as the picture is
  // already in place by then.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok;
}

// An output that names what the run reads (the --settings file, the pattern file), said
// in *error; the run would replace it at its end.
bool output_is_input(const PowerConfig& c, std::string* error) {
  // Returns true when there is a clash, the reverse of parse(), where false goes with a message.
  // power_main() calls it before the first replication, so a refusal costs no simulation time and
  // leaves the input untouched.
  std::vector<std::string> inputs;
  if (!c.sim.settings_file.empty()) inputs.push_back(c.sim.settings_file);
  std::string pattern;
  if (sim::door::read_options(c.sim.bradok_args, &pattern)) inputs.push_back(dos_resolve(pattern.c_str()));
  for (const std::string* out : {&c.tsv, &c.figure}) {
    for (const std::string& in : inputs) {
      if (kit::is_same_file(*out, in)) return *error = *out + ": is the input " + in + "; nothing run", true;
    }
  }
  return false;
}

}  // namespace

void print_power_help(FILE* to) {
  std::fprintf(to,
               "\nPower by simulation (bradok-sim --power [options]): studies simulated and\n"
               "analysed as expdata effects analyses them, in memory:\n");
  for (const kit::option& o : own_options()) sim::print_option_help(to, o);
  // The width of the value column shrinks as the name grows, so that the descriptions line up: a
  // name of 4 letters leaves 13 characters, one of 10 letters leaves 7.
  for (const kit::option& o : analysis_options())
    std::fprintf(to, "  --%s %-*s as expdata effects' (%s)\n", o.name, static_cast<int>(17 - std::strlen(o.name)),
                 o.value != nullptr ? o.value : "", o.help.c_str());
  std::fprintf(to, "  --seed S             replication r's study is --subjects N --seed S+r\n");
}

int power_main(int argc, char** argv) {
  PowerConfig c;
  std::string error;
  if (!parse(argc, argv, &c, &error)) {
    std::fprintf(stderr, "bradok-sim: %s\n%s\n", error.c_str(), kit::usage_hint("bradok-sim").c_str());
    return kit::kExitSimUsage;
  }
  if (output_is_input(c, &error)) {
    std::fprintf(stderr, "bradok-sim: --power: %s\n", error.c_str());
    return kit::kExitSimOutputIsInput;
  }
  const auto start = std::chrono::steady_clock::now();
  // Progress is shown only on a terminal, because its carriage returns would clutter a log file.
  const Tally t = run_power(c, isatty(STDERR_FILENO) ? stderr : nullptr, &error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!error.empty() && !t.stopped) {
    std::fprintf(stderr, "bradok-sim: --power: %s\n", error.c_str());
    return kit::kExitStudyFailed;
  }
  // One failed replication withholds the table, TSV and figure, even after a stop: failed ones are
  // missing from `done`, so the power would rest only on the runs that happened to succeed.
  if (t.failed > 0) {
    std::fprintf(stderr, "bradok-sim: --power: %d replications failed in a run\n", t.failed);
    return kit::kExitStudyFailed;
  }
  print_table(c, t);
  // The time goes to standard error: standard output is the same for any --jobs.
  long subjects = 0;
  // The cast to long comes first so that the product is not worked out in int. Sizes 10 and 20
  // with 100 replications each make 3000 subjects, or 6000 in the between design with its two
  // groups.
  for (size_t k = 0; k < c.sizes.size(); ++k)
    subjects += static_cast<long>(t.done[k]) * c.sizes[k] * (c.design == Design::kBetween ? 2 : 1);
  std::fprintf(stderr, "bradok-sim: --power: %ld simulated subjects in %.1f s, %.0f subjects/s\n", subjects, seconds,
               subjects / std::max(seconds, 1e-9));
  int status = kit::kExitOk;
  // A failure here sets the status but does not return, so the figure is still tried.
  if (!c.tsv.empty() && !kit::write_file_whole(c.tsv, tsv_text(c, t), &error)) {
    std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
    status = kit::kExitStudyFailed;
  }
  if (!c.figure.empty() && !write_figure(c, t, &error)) {
    std::fprintf(stderr, "bradok-sim: %s\n", error.c_str());
    status = kit::kExitStudyFailed;
  }
  if (t.stopped) {
    std::fprintf(stderr, "bradok-sim: --power stopped by signal %d (%s): the table holds the replications done\n",
                 t.stop_signal, strsignal(t.stop_signal));
    // Death by a signal does not flush the standard streams, so without this a table sent to a
    // pipe or file could be lost.
    std::fflush(stdout);
    // The default action is restored so that raise() really ends the process and the calling shell
    // sees a death by that signal; the return below is reached only if the signal does not end it.
    std::signal(t.stop_signal, SIG_DFL);
    raise(t.stop_signal);
    return kit::kExitStudyFailed;
  }
  return status;
}

}  // namespace power
