/*
 * Turns the command line into a SimConfig, prints the help and gives the parameters a study
 * records, all driven by one table in which an option carries its help, its setter and, if it is
 * recorded, its getter. parse_sim_args() expands --settings and hands the words to parse_given(),
 * which stores each value as it comes and passes words without a double dash on to bradok. Checks
 * that involve several options wait until the last word is read. A failure can therefore leave the
 * config partly filled, to be used only when the result is kRun.
 */
#include "sim/sim_cli.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "bradok/experiment/experiment.hpp"  // the answers' field widths
#include "dos/dosfile.hpp"
#include "kit/options.hpp"
#include "kit/task_facts.hpp"
#include "sim/program_door.hpp"
#include "sim/settings.hpp"
#include "sim/study_subjects.hpp"

namespace sim {
namespace {

// True for an empty string too: parse_whole() tests for that separately, while digits() lets an
// empty answer through.
bool all_digits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number as people write it: "0", "1000000", "0.8", "-200" (no trailing zeros).
std::string plain(double v) {
  char text[32];
  // Ten significant digits keep 1e6 as "1000000", where a plain %g would give "1e+06".
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// `*out` is written only after every test has passed, so a refused text leaves the earlier value
// in place.
bool parse_number(const std::string& text, double lo, double hi, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused as well. errno catches a number too large for a double, such as "1e999".
  if (text.empty() || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) return false;
  // Decimal only: strtod would take "0x10", "inf" and "nan" too.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  *out = v;
  return true;
}

// Decimal digits only: "1e2", "0x10", "+5", " 5" and "5.0" are not whole numbers here.
bool parse_whole(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* out) {
  // Twelve digits at most, so the value always fits in 64 bits and std::stoull cannot throw.
  // Leading zeros count towards the twelve.
  if (text.empty() || text.size() > 12 || !all_digits(text)) return false;
  const uint64_t v = std::stoull(text);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "YYYY-MM-DD HH:MM:SS" (or with a T between), or "YYYY-MM-DD" for midnight.
bool parse_start(const std::string& text, pc98::CivilTime* out) {
  pc98::CivilTime c;
  char sep = ' ';
  // The count of fields read tells the forms apart: "2024-04-15" gives 3, "2024-04-15T10:00:00"
  // gives 7, and "2024-04-15 10:00" gives 6 and is refused.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &c.year, &c.month, &c.day, &sep, &c.hour,
                      &c.minute, &c.second);
  if (n == 3) {
    c.hour = c.minute = c.second = 0;
  } else if (n != 7 || (sep != ' ' && sep != 'T')) {
    return false;
  }
  // February has 29 here and the leap year test below takes the day away again: 2024-02-29 passes,
  // 2023-02-29 does not. The month is tested before it is used as an index, and || stops at the
  // first failure.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.year < 1980 || c.year > 2099 || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > kDays[c.month - 1] || c.hour > 23 || c.minute > 59 || c.second > 59 || c.hour < 0 ||
      c.minute < 0 || c.second < 0)
    return false;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  if (c.month == 2 && c.day == 29 && !leap) return false;
  c.hundredths = 0;
  *out = c;
  return true;
}

// Writes the form parse_start() reads, so a recorded start can be given again through --settings.
// A start of "now" is recorded as that word, not as the moment it stood for.
std::string start_text(const SimConfig& c) {
  if (c.start_now) return "now";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.start.year, c.start.month, c.start.day,
                c.start.hour, c.start.minute, c.start.second);
  return text;
}

// The valid response window, "100-3000".
std::string window_ms() {
  return std::to_string(facts::kMinValidRtMs) + "-" + std::to_string(facts::kMaxValidRtMs);
}

// Who may give an option: any run, a single run only, a study only.
enum class Use { kAny, kSingleRun, kStudy };

using Setter = std::function<bool(const std::string& value, SimConfig& c, std::string* error)>;
using Getter = std::function<nlohmann::json(const SimConfig& c)>;

// A row of the option table. The constructor leaves `get` empty and the builders below fill it in
// afterwards; a row whose `get` stays empty is left out of sim_parameters().
struct Option : kit::option {
  Option(const char* heading, const char* long_name, const char* value_name, std::string text, Use who = Use::kAny,
         Setter setter = nullptr)
      : kit::option{long_name, value_name, std::move(text)}, group(heading), use(who), set(std::move(setter)) {}
  const char* group;  // a heading printed before the option, or nullptr
  Use use;
  // Empty for --help and --version, which parse_given() answers before it would call the setter.
  Setter set;
  Getter get;         // a parameter of the data (recorded in a study's manifest), or empty
};

// A number in [lo, hi] into the member `at` reaches.
Option number(const char* group, const char* name, const char* value, const std::string& help, double lo, double hi,
              double& (*at)(SimConfig&)) {
  Option o{group, name, value, help};
  // The closures outlive this call inside the table, so they capture by value. `name` is captured
  // as a bare pointer and must point to text that lasts as long as the table, as the string
  // literals passed below do.
  o.set = [=](const std::string& v, SimConfig& c, std::string* error) {
    if (parse_number(v, lo, hi, &at(c))) return true;
    *error = kit::bad_option_value(std::string("--") + name, "a number from " + plain(lo) + " to " + plain(hi), v);
    return false;
  };
  // `at` takes a non-const config because the setter writes through it; here the member is only
  // read and copied into the JSON value, so the cast changes nothing.
  o.get = [=](const SimConfig& c) { return at(const_cast<SimConfig&>(c)); };
  return o;
}

// Like number(), but for integer members of type T. The caller must choose `lo` and `hi` so that
// they fit T, since the parsed 64-bit value is narrowed by a plain cast.
template <typename T>
Option whole(const char* group, const char* name, const char* value, const std::string& help, uint64_t lo, uint64_t hi,
             T& (*at)(SimConfig&)) {
  Option o{group, name, value, help};
  o.set = [=](const std::string& v, SimConfig& c, std::string* error) {
    uint64_t n = 0;
    if (parse_whole(v, lo, hi, &n)) {
      at(c) = static_cast<T>(n);
      return true;
    }
    *error = kit::bad_option_value(std::string("--") + name,
                                   "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                       " in decimal digits",
                                   v);
    return false;
  };
  o.get = [=](const SimConfig& c) { return at(const_cast<SimConfig&>(c)); };
  return o;
}

// An answer the subject types: up to `max` digits.
Option digits(const char* group, const char* name, const std::string& help, size_t max, std::string& (*at)(SimConfig&)) {
  // No getter is set, so the subject's answers are never among the recorded parameters.
  Option o{group, name, max == 1 ? "DIGIT" : "DIGITS", help, Use::kSingleRun};
  o.set = [=](const std::string& v, SimConfig& c, std::string* error) {
    // An empty value passes and replaces the default, which makes the answer an empty one.
    if (all_digits(v) && v.size() <= max) {
      at(c) = v;
      return true;
    }
    *error = kit::bad_option_value(std::string("--") + name,
                                   "up to " + std::to_string(max) + (max == 1 ? " digit" : " digits"), v);
    return false;
  };
  return o;
}

Option flag(const char* group, const char* name, const std::string& help, Use use = Use::kAny,
            Setter set = nullptr) {
  return Option{group, name, nullptr, help, use, std::move(set)};
}

// Makes a lambda without captures, which converts to the function pointer number(), whole() and
// digits() expect. The `auto&` return type matters: it yields the member itself, so AT(seed) gives
// access to c.seed and not to a copy.
#define AT(member) [](SimConfig& c) -> auto& { return c.member; }

// The options, their help and their place in the manifest: the one table.
const std::vector<Option>& options() {
  // Built once, on the first call, and never changed afterwards, so pointers to its rows stay
  // valid. The order of the rows is the order of the help text.
  static const std::vector<Option> table = [] {
    std::vector<Option> t;
    Option name{"The subject's answers (it types them at the questions; a single run):", "name", "TEXT",
                "name in Roman letters, up to " + std::to_string(kNameLength) + " characters\n(default Tanaka)", Use::kSingleRun};
    // Only printable ASCII passes: the bytes of a UTF-8 letter such as "é" fail whether char is
    // signed or not. The name is stored even when it is refused, but parse_given() then stops with
    // an error.
    name.set = [](const std::string& v, SimConfig& c, std::string* error) {
      bool ok = v.size() <= static_cast<size_t>(kNameLength);
      for (char ch : v) ok = ok && ch >= 0x20 && ch <= 0x7E;
      if (!ok)
        *error = kit::bad_option_value("--name", "up to " + std::to_string(kNameLength) + " characters of ASCII", v);
      c.answers.name = v;
      return ok;
    };
    t.push_back(name);
    t.push_back(digits(nullptr, "age", "up to " + std::to_string(kAgeLength) + " digits (default 21)", kAgeLength, AT(answers.age)));
    t.push_back(digits(nullptr, "sex", "0 female, 1 male, 2 other (default 1)", kSexLength, AT(answers.sex)));
    t.push_back(digits(nullptr, "run", "run number, up to " + std::to_string(kRunLength) + " digits (default 1)", kRunLength, AT(answers.run)));

    Option start{"The machine and the generator:", "start", "WHEN",
                 "the machine clock's start, \"YYYY-MM-DD HH:MM:SS\" or now\n(default 2024-04-15 10:00:00)"};
    start.set = [](const std::string& v, SimConfig& c, std::string* error) {
      // Set anew by each --start, so a date on the command line also cancels a "now" that came
      // from the settings file.
      c.start_now = v == "now";
      if (c.start_now || parse_start(v, &c.start)) return true;
      *error = kit::bad_option_value("--start", "\"YYYY-MM-DD HH:MM:SS\" (1980-2099) or now", v);
      return false;
    };
    start.get = [](const SimConfig& c) { return start_text(c); };
    t.push_back(start);
    // The upper bound is the largest uint32_t, so the cast in whole() loses nothing.
    t.push_back(whole<uint32_t>(nullptr, "seed", "N", "seed of the subject's generator (default 1)", 0, 4294967295u,
                      AT(seed)));

    // The heading goes to the first row of a group only; the rows after it pass nullptr and so
    // print beneath it.
    const char* model = "The response model (see the notes below):";
    // The limits given in these rows only bound each number by itself. The model as a whole is
    // judged by check_params() at the end of parse_given(), when every value is settled.
    t.push_back(number(model, "rt-mean", "MS",
                       "centre of the response times: the mean over the pairs of\n"
                       "the ex-Gaussian before its truncation into the valid\n"
                       "window, " + window_ms() + " ms (default 620)",
                       0, 1e6, AT(model.rt_mean_ms)));
    t.push_back(number(nullptr, "rt-sd", "MS", "spread of its normal part (default 70)", 0, 1e6, AT(model.rt_sd_ms)));
    t.push_back(number(nullptr, "rt-tau", "MS", "mean of its exponential tail (default 110)", 0, 1e6,
                       AT(model.rt_tau_ms)));
    t.push_back(number(nullptr, "distance-effect", "MS",
                       "each unit of numerical distance answers this much faster\n"
                       "(default 20; the distance slope is minus this)",
                       -1e6, 1e6, AT(model.distance_effect_ms)));
    t.push_back(number(nullptr, "size-effect", "MS",
                       "each unit of the smaller digit, at equal distance,\nanswers this much slower (default 0)",
                       -1e6, 1e6, AT(model.size_effect_ms)));
    t.push_back(number(nullptr, "snarc", "MS",
                       "slope of RT(XFER) - RT(NFER) per unit of the target digit\n"
                       "(default 0; negative as usually found)",
                       -1e6, 1e6, AT(model.snarc_ms)));
    t.push_back(number(nullptr, "congruity", "MS",
                       "answers this much slower when the smaller digit is on the\nright (default 0)", -1e6, 1e6,
                       AT(model.congruity_ms)));
    t.push_back(number(nullptr, "hand-effect", "MS",
                       "answers with XFER (the right hand) this much faster than\n"
                       "with NFER: RT(XFER) - RT(NFER) is minus this (default 0)",
                       -1e6, 1e6, AT(model.hand_effect_ms)));
    t.push_back(number(nullptr, "semantic-congruity", "MS",
                       "each unit of the smaller digit, at equal distance, answers\n"
                       "half this slower in the smaller task and half this faster\n"
                       "in the larger (default 0): the size effect's task difference",
                       -1e6, 1e6, AT(model.semantic_congruity_ms)));
    t.push_back(number(nullptr, "error-rate", "P", "share of wrong answer keys, more at small distances\n(default 0.04)",
                       0, 1, AT(model.error_rate)));
    t.push_back(number(nullptr, "too-fast", "P", "share of answers under " + std::to_string(facts::kMinValidRtMs) + " ms (default 0.01)", 0, 1,
                       AT(model.fast_share)));
    t.push_back(number(nullptr, "too-slow", "P", "share of answers over " + std::to_string(facts::kMaxValidRtMs) + " ms (default 0.005)", 0, 1,
                       AT(model.slow_share)));
    t.push_back(number(nullptr, "other-keys", "P", "share of answers with the space bar (default 0.005)", 0, 1,
                       AT(model.other_key_share)));

    const char* spread =
        "Individual differences (each subject draws its own values from a normal around\n"
        "the ones above, from its own seed; SDs in ms, default 0):";
    // Inside AT, `spread` is the member of SimConfig, not the heading string of the same name.
    t.push_back(number(spread, "subject-sd-rt", "MS", "of --rt-mean", 0, 1e6, AT(spread.rt_mean_ms)));
    t.push_back(number(nullptr, "subject-sd-distance", "MS", "of --distance-effect", 0, 1e6,
                       AT(spread.distance_effect_ms)));
    t.push_back(number(nullptr, "subject-sd-size", "MS", "of --size-effect", 0, 1e6, AT(spread.size_effect_ms)));
    t.push_back(number(nullptr, "subject-sd-snarc", "MS", "of --snarc", 0, 1e6, AT(spread.snarc_ms)));
    t.push_back(number(nullptr, "subject-sd-congruity", "MS", "of --congruity", 0, 1e6, AT(spread.congruity_ms)));
    t.push_back(number(nullptr, "subject-sd-hand", "MS", "of --hand-effect", 0, 1e6, AT(spread.hand_effect_ms)));

    // The least value is 1 because a count of 0 in the config means a single run: it cannot be
    // asked for as "--subjects 0".
    Option subjects = whole<int>("A study:", "subjects", "N",
                            "run N subjects (names, ages and sexes varied, seeds\n"
                            "derived from --seed) instead of one; N in each group\n"
                            "with --design between",
                            1, kMaxStudySubjects, AT(subjects));
    subjects.use = Use::kStudy;
    t.push_back(subjects);
    Option design{nullptr, "design", "D",
                  "single: each subject one run (run 1) of the task -e\n"
                  "chooses (the default); within: each subject both\n"
                  "tasks, as runs 1 and 2, the smaller first for subjects\n"
                  "1, 3, 5, ..., the larger first for the others (no -e);\n"
                  "between: a group per task, each subject one run (run 1)\n"
                  "of its group's, the smaller task for subjects 1, 3, 5,\n"
                  "..., the larger for the others (no -e)",
                  Use::kStudy};
    // The words accepted come from design_name(), which the getter uses too, so what is recorded
    // can be read back. The comma expression stores the design and then returns true.
    design.set = [](const std::string& v, SimConfig& c, std::string* error) {
      for (Design d : {Design::kSingle, Design::kWithin, Design::kBetween})
        if (v == design_name(d)) return c.design = d, true;
      *error = kit::bad_option_value("--design", "single, within or between", v);
      return false;
    };
    design.get = [](const SimConfig& c) { return design_name(c.design); };
    t.push_back(design);
    Option jobs = whole<int>(nullptr, "jobs", "J",
                        "J subjects at a time (default: one per CPU this\nprocess may run on)", 1, 4096, AT(jobs));
    jobs.use = Use::kStudy;
    jobs.get = nullptr;  // the files are the same whatever J is
    t.push_back(jobs);
    Option out{nullptr, "out", "DIR",
               "where the results files go, and a study's telvar.cfg and\n"
               "simulation.json (made when missing; default .)"};
    out.set = [](const std::string& v, SimConfig& c, std::string* error) {
      if (v.empty()) *error = kit::bad_option_value("--out", "a directory", v);
      c.out_dir = v;
      return !v.empty();
    };
    t.push_back(out);
    // The setter's assignment also yields the true it has to return. Like the other flags it has
    // no getter and is not recorded.
    t.push_back(flag(nullptr, "force",
                     "write a study into DIR although it holds results\n"
                     "files that no study's simulation.json there lists",
                     Use::kStudy, [](const std::string&, SimConfig& c, std::string*) { return c.force = true; }));

    Option snapshots{"Pictures (a single run):", "snapshots", "DIR",
                     "PNG frames and text snapshots of one trial's phases\n"
                     "(ready, fixation, digits) and of the instruction screen",
                     Use::kSingleRun};
    snapshots.set = [](const std::string& v, SimConfig& c, std::string* error) {
      if (v.empty()) *error = kit::bad_option_value("--snapshots", "a directory", v);
      c.snapshot_dir = v;
      return !v.empty();
    };
    t.push_back(snapshots);
    Option trial = whole<int>(nullptr, "snapshot-trial", "N",
                         "the trial shown, counting the practice trials (default 7,\nthe first test trial)",
                         1, 100000, AT(snapshot_trial));
    trial.use = Use::kSingleRun;
    // It only chooses which trial is pictured, so it is no parameter of the data.
    trial.get = nullptr;
    t.push_back(trial);
    Option settings{"Settings from a file:", "settings", "FILE",
                    "options from a JSON object keyed by their names, as a\n"
                    "study's simulation.json records them; the command line's\n"
                    "own override them"};
    // The row is here for the help text and never receives a value: expand_settings() removes both
    // spellings of the option, and refuses "settings" as a key in the file.
    settings.set = [](const std::string&, SimConfig&, std::string* error) {
      *error = "--settings is read before the other options";  // expand_settings() takes it out
      return false;
    };
    t.push_back(settings);
    t.push_back(flag("Other:", "help", "this text"));
    t.push_back(flag(nullptr, "version", "the program's version"));
    return t;
  }();
  return table;
}

#undef AT

// Takes the name without its dashes and matches it whole, so abbreviations are unknown options.
// The result points into the table and is null when there is no such row.
const Option* find_option(const std::string& name) {
  for (const Option& o : options())
    if (name == o.name) return &o;
  return nullptr;
}

// bradok's option parser on `args` alone, its usage text kept off the screen.
bool bradok_takes(const std::vector<std::string>& args) {
  // Text already waiting in stdio's buffer must leave before the descriptor is switched, or it
  // would go to /dev/null as well. The switch affects the whole process, so nothing else should be
  // printing meanwhile.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  const bool ok = door::read_options(args, nullptr);
  // The usage text may still be in the buffer; it has to be flushed while the descriptor points at
  // /dev/null, or it would appear once the real output is back.
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, STDOUT_FILENO);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  return ok;
}

// The pattern file bradok's options name (its default without -p), as bradok would
// look it up; empty when bradok would refuse the options.
std::string pattern_file_of(const std::vector<std::string>& bradok_args) {
  std::string name;
  // This call does not silence the usage text. parse_given() comes here only after
  // refused_bradok_option() has found nothing to refuse.
  return door::read_options(bradok_args, &name) ? name : std::string();
}

// What makes the pattern file unreadable to bradok that bradok itself would not say:
// lines that end in CR alone, which it reads as one line (and draws no digits from).
// Empty when there is nothing to say (bradok gives its own message for a file it
// cannot open).
std::string pattern_file_problem(const std::vector<std::string>& bradok_args) {
  const std::string name = pattern_file_of(bradok_args);
  if (name.empty()) return {};
  std::string path;
  dos_file* f = dos_open_read_file(name.c_str(), &path);
  if (f == nullptr) return {};
  // The bytes themselves are not needed: the file is read to its end so that the question about
  // its line ends covers all of it. That question is put to the open file, so it comes before
  // dos_close().
  while (dos_getc(f) != EOF) {
  }
  const std::string problem = dos_line_end_problem(dos_line_ends_read(f));
  dos_close(f);
  if (problem.empty()) return {};
  return "the pattern file " + path + ": " + problem + ": bradok would read its lines as one; make them CR LF or LF";
}

// The words bradok's options take, "-es, -el, ... and -ka".
std::string bradok_words() {
  std::string words;
  for (const option_text& o : kOptionTexts) words += (words.empty() ? "" : ", ") + std::string(o.words);
  // Only the last separator becomes " and ": "-es, -el, -ka" turns into "-es, -el and -ka". A
  // single word has no separator and is returned as it is.
  const size_t last = words.rfind(", ");
  return last == std::string::npos ? words : words.replace(last, 2, " and ");
}

// Looks at the letter alone, in either case, so any word starting with -e or -E counts, whatever
// follows.
bool is_task_option(const std::string& a) { return a.size() >= 2 && a[0] == '-' && (a[1] == 'e' || a[1] == 'E'); }

}  // namespace

// Help texts start in a column after 23 characters: two spaces, a label padded to 20 and one
// space. "--rt-mean MS" fits beside its text; "--subject-sd-congruity MS" has 25 characters and
// gets a line of its own, with the text below it.
void print_option_help(FILE* to, const kit::option& o) {
  const std::string label = std::string("--") + o.name + (o.takes_value() ? std::string(" ") + o.value : "");
  size_t line_end = o.help.find('\n');
  const std::string first = o.help.substr(0, line_end);
  if (label.size() <= 20) {
    std::fprintf(to, "  %-20s %s\n", label.c_str(), first.c_str());
  } else {
    std::fprintf(to, "  %s\n%23s%s\n", label.c_str(), "", first.c_str());
  }
  while (line_end != std::string::npos) {
    // On the last line `next` is npos, which makes the length far too large; substr cuts it at the
    // end of the string, and the loop then stops.
    const size_t next = o.help.find('\n', line_end + 1);
    std::fprintf(to, "%23s%s\n", "", o.help.substr(line_end + 1, next - line_end - 1).c_str());
    line_end = next;
  }
}

void print_sim_help(FILE* to) {
  std::fprintf(to,
               "usage: bradok-sim [bradok options] [options]\n"
               "Runs bradok's experiment with a simulated subject at the keyboard and writes the\n"
               "results file in --out (default the current directory), as bradok would.\n"
               "\n"
               "bradok options, passed through as they stand (one bradok refuses is an error):\n");
  for (const option_text& o : kOptionTexts) {
    std::fprintf(to, "  %-20s %s", o.form, o.help);
    if (o.default_value != nullptr) std::fprintf(to, " (default %s)", o.default_value);
    std::fprintf(to, "\n");
  }
  // Printed from the table the parser searches, so an option added there appears here without
  // further work.
  for (const Option& o : options()) {
    if (o.group != nullptr) std::fprintf(to, "%s\n", o.group);
    print_option_help(to, o);
  }
  std::fprintf(to,
               "\n"
               "Notes on the model. Each parameter is what expdata effects estimates under its\n"
               "name (see the piloting document). The effects lie within -200 to 200 ms, the\n"
               "mean within 150 to 2900 ms; the error rate and the shares of too fast, too slow\n"
               "and other keys add up to at most 0.8 (every error brings its pair back, so a run\n"
               "must end). A response time is drawn from the ex-Gaussian around the pair's mean\n"
               "and kept inside %s ms (drawn again, then clamped), so the recorded mean\n"
               "correct time lies a little nearer the window's middle than --rt-mean; wrong-key\n"
               "answers take their times from the same distribution as correct ones; times are\n"
               "recorded in whole ms. The same options give the same results files (unless\n"
               "--start now), whatever J is. A study may run again into its own folder: earlier\n"
               "files, telvar.cfg and simulation.json are moved aside as NAME.1, NAME.2, ...\n"
               "Exit statuses: see the manual page, bradok-sim(1).\n",
               window_ms().c_str());
}

// Tries all the words together first and then each alone, to name the culprit. When each word
// passes alone but the whole list does not, the first word is named. An empty result means bradok
// takes them.
std::string refused_bradok_option(const std::vector<std::string>& bradok_args) {
  if (bradok_takes(bradok_args)) return {};
  for (const std::string& a : bradok_args)
    if (!bradok_takes({a})) return a;
  return bradok_args.empty() ? std::string() : bradok_args.front();
}

namespace {
ParseResult parse_given(int argc, char** argv, SimConfig* config, std::string* error);
}  // namespace

ParseResult parse_sim_args(int argc, char** argv, SimConfig* config, std::string* error) {
  // --settings FILE: the file's options first, the command line's after them.
  const std::vector<std::string> given(argv, argv + argc);
  std::vector<std::string> args;
  if (!expand_settings(given, &args, error, &config->settings_file)) return ParseResult::kBad;
  std::vector<char*> v;
  // These pointers reach into `args`, which must stay alive and unchanged until parse_given()
  // returns.
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  const ParseResult r = parse_given(static_cast<int>(args.size()), v.data(), config, error);
  // The words differ from those typed only when --settings was expanded. The hint then tells the
  // user that the offending option may stand in the file and not on the command line.
  if ((r == ParseResult::kBad || r == ParseResult::kPatternLinesJoined) && args != given) *error += " (with the options of --settings)";
  return r;
}

namespace {
ParseResult parse_given(int argc, char** argv, SimConfig* config, std::string* error) {
  std::string single_run_option, study_option;  // given, for the check of their use
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Everything without a double dash goes to bradok, stray words included;
    // refused_bradok_option() judges them after the loop.
    if (arg.rfind("--", 0) != 0) {
      config->bradok_args.push_back(arg);
      continue;
    }
    // Answered on the spot, so mistakes further along the line are not reported, while one before
    // it already has been.
    if (arg == "--help") return ParseResult::kHelp;
    if (arg == "--version") return ParseResult::kVersion;
    const kit::long_option given = kit::split_long_option(arg);
    std::string value(given.value);
    const bool has_value = given.has_value;
    arg = "--" + std::string(given.name);
    const Option* o = find_option(arg.substr(2));
    if (o == nullptr) {
      *error = kit::unknown_option(arg);
      return ParseResult::kBad;
    }
    if (!o->takes_value() && has_value) {
      *error = kit::option_takes_no_value(arg);
      return ParseResult::kBad;
    }
    if (o->takes_value() && !has_value) {
      if (i + 1 >= argc) {
        *error = kit::option_needs_value(arg, o->value);
        return ParseResult::kBad;
      }
      // The next word is taken whatever it looks like, so "--distance-effect -20" works although
      // the value begins with a dash.
      value = argv[++i];
    }
    if (o->use == Use::kSingleRun) single_run_option = arg;
    // --subjects is left out because it is what makes the run a study. Both variables keep only
    // the latest option of their kind, which is enough for a message.
    if (o->use == Use::kStudy && arg != "--subjects") study_option = arg;
    // A repeated option simply overwrites its earlier value. This is how the command line
    // overrides the settings file, whose words come first.
    if (!o->set(value, *config, error)) return ParseResult::kBad;
  }
  // Checked only now because --subjects may come after the options it conflicts with.
  if (config->subjects > 0 && !single_run_option.empty()) {
    *error = single_run_option + " is for a single run: a study gives each subject its own";
    return ParseResult::kBad;
  }
  if (config->subjects == 0 && !study_option.empty()) {
    *error = study_option + " is for a study: give --subjects N too";
    return ParseResult::kBad;
  }
  // This has to come before the pattern file check, which needs options bradok accepts to learn
  // the file's name.
  if (const std::string bad = refused_bradok_option(config->bradok_args); !bad.empty()) {
    *error = "bradok would refuse " + bad + " (it takes " + bradok_words() + "; other words are not its options)";
    return ParseResult::kBad;
  }
  if (const std::string problem = pattern_file_problem(config->bradok_args); !problem.empty()) {
    *error = problem;
    return ParseResult::kPatternLinesJoined;
  }
  if (config->design != Design::kSingle) {
    for (const std::string& a : config->bradok_args) {
      if (is_task_option(a)) {
        *error = a + (config->design == Design::kWithin ? " chooses one task: --design within gives each subject both"
                                                        : " chooses one task: --design between gives each group its own");
        return ParseResult::kBad;
      }
    }
  }
  // The range in the table bounds N alone, but with --design between N counts one group, so an
  // accepted N can still make too many subjects in the two groups together.
  if (study_size(config->subjects, config->design) > kMaxStudySubjects) {
    *error = "--subjects: at most " + std::to_string(kMaxStudySubjects / 2) +
             " in each group with --design between (every subject's name begins with letters of its own)";
    return ParseResult::kBad;
  }
  if (!check_params(config->model, error) || !check_spread(config->spread, error)) return ParseResult::kBad;
  return ParseResult::kRun;
}
}  // namespace

// The keys are those read_settings() understands: option names without dashes, and bradok's words
// as a list under "bradok-options". The values are taken from the config, so defaults the user
// never typed are recorded too.
nlohmann::json sim_parameters(const SimConfig& config) {
  nlohmann::json p = nlohmann::json::object();
  p["bradok-options"] = config.bradok_args;
  for (const Option& o : options())
    if (o.get) p[o.name] = o.get(config);
  return p;
}

}  // namespace sim
