// The methods paragraph: see methods.hpp.
#include "expdata/methods.hpp"

#include <boost/version.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "expdata/passes.hpp"
#include "kit/plural.hpp"
#include "kit/version.hpp"

namespace expdata {
namespace {

// These three words are the keys of `runs` and `subjects`. subjects_with_both() and
// methods_markdown() look them up by the same literals and read a missing key as 0, so a spelling
// changed only here would give counts of zero without an error.
std::string task_key(const std::optional<facts::Task>& t) {
  if (!t) return "unknown";
  return *t == facts::Task::kSmaller ? "smaller" : "larger";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// "9.3 (range 0-25)", or "72" when every run gives the same.
std::string mean_and_range(const Spread& s) {
  // The empty case has to come first: mean() gives nothing when n is 0, and the last line
  // dereferences it.
  if (s.n == 0) return "[none]";
  if (s.min == s.max) return std::to_string(s.min);
  return number(*s.mean()) + " (range " + std::to_string(s.min) + "-" + std::to_string(s.max) + ")";
}

std::string attempts_text(Attempts a) {
  switch (a) {
    case Attempts::kAll: return "every trial, pairs re-presented after an error included";
    case Attempts::kFirst: return "only the first presentation of each ordered pair";
    case Attempts::kPass1: return "only the trials of the first pass";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "";
}

std::string trim_text(const Selection& s) {
  char k[32];
  // %g drops trailing zeros, so a k of 3.0 reads "3" and 2.5 stays "2.5".
  std::snprintf(k, sizeof k, "%g", s.trim_k);
  switch (s.trim) {
    case Trim::kNone: return "no further trimming";
    case Trim::kSd: return std::string("response times more than ") + k +
                           " SD from the mean of their cell (a unit's correct answers in one task) left out";
    case Trim::kMad: return std::string("response times more than ") + k +
                            " scaled MAD from the median of their cell (a unit's correct answers in one task) left out";
  }
  return "";
}

}  // namespace

// The first value sets both ends whatever min and max held; compared with their initial 0, a lone
// 72 would give a least of 0. That test needs n as it was, so n goes up afterwards. Adding 72 and
// then 80 gives n 2, sum 152, range 72-80 and mean 76.
void Spread::add(int v) {
  min = n == 0 ? v : std::min(min, v);
  max = n == 0 ? v : std::max(max, v);
  ++n;
  sum += v;
}

std::optional<double> Spread::mean() const {
  if (n == 0) return std::nullopt;
  // The cast comes before the division, which would otherwise drop the fraction.
  return static_cast<double>(sum) / n;
}

void MethodsFacts::add(const Run& run) {
  const std::string task = task_key(run.task);
  ++runs[task];
  // The separator keeps the typed fields apart: without it, "ann1" aged 2 and "ann" aged 12 would
  // both begin "ann12" and, with the same sex, become one subject.
  const std::string who = by_age_sex ? run.subject + '\x1f' + run.age + '\x1f' + run.sex : run.subject;
  subjects[task].insert(who);
  all_subjects.insert(who);
  // emplace leaves an existing entry alone, so a later run with another age or sex changes nothing
  // here. Which entry stays therefore depends on the order in which runs are added.
  people.emplace(who, std::make_pair(run.age, run.sex));
  const std::optional<std::vector<int>> pass = reconstruct_passes(run.trials);
  // The run and its subject are already counted at this point; only the five Spreads go without
  // it. Their n can thus be smaller than the number of runs.
  if (!pass) {
    ++runs_out_of_order;
    return;
  }
  // Pass numbers never fall along the file, so the last one is the number of passes. A run without
  // trials gives an empty vector, not nullopt, and counts as 0 passes.
  const int n_passes = pass->empty() ? 0 : pass->back();
  const int first = static_cast<int>(std::count(pass->begin(), pass->end(), 1));
  passes.add(n_passes);
  test_trials.add(static_cast<int>(run.trials.size()));
  first_pass.add(first);
  // With 72 lines in pass 1, 5 in pass 2 and 1 in pass 3, the run has 78 test trials, 72 of them
  // first and 6 re-presented.
  re_presented.add(static_cast<int>(run.trials.size()) - first);
  // Practice trials have no lines in the file, so their number is worked out from the passes. A
  // pass that was stopped early counts its practice in full.
  practice.add(facts::kPracticeTrials * n_passes);
}

void MethodsFacts::finish(int left_out_files, const StudyManifests& study_manifests, const StudyEffects& effects) {
  left_out = left_out_files;
  manifests = study_manifests.found();
  // Pooling takes both kinds of folder: at least one manifest found and at least one folder that
  // holds none.
  real_and_simulated = !manifests.empty() && study_manifests.folders_without() > 0;
  trials = trial_counts(effects);
  excluded = effects.excluded();
}

int MethodsFacts::subjects_with_both() const {
  auto s = subjects.find("smaller"), l = subjects.find("larger");
  // A task without a run has no entry in the map, so nobody can have done both.
  if (s == subjects.end() || l == subjects.end()) return 0;
  int both = 0;
  // The sets hold the keys made in add(), so a subject counts once however many runs it has. With
  // by_age_sex, a name typed with a different age in the other task is a different key and does
  // not match.
  for (const std::string& name : s->second) both += l->second.count(name) != 0 ? 1 : 0;
  return both;
}

namespace {

// " Their ages (as typed, 20 of 20 subjects): mean 21.4 (SD 1.9), range 19-25; 11 female,
// 9 male."
std::string people_sentence(const MethodsFacts& f) {
  std::vector<double> ages;
  int female = 0, male = 0, other = 0, unknown = 0;
  for (const auto& [who, as] : f.people) {
    char* end = nullptr;
    const double age = std::strtod(as.first.c_str(), &end);
    // The whole text must parse: "21" is taken, "21 y" is not. The test for empty text is needed
    // because strtod stops at the terminator there too, which would add an age of 0.
    if (!as.first.empty() && end != nullptr && *end == '\0') ages.push_back(age);
    (as.second == "0" ? female : as.second == "1" ? male : as.second == "2" ? other : unknown) += 1;
  }
  std::string s = " ";
  char buf[160];
  // Without this guard, minmax_element would return end iterators for an empty list, and they are
  // dereferenced below.
  if (!ages.empty()) {
    const stats::Summary a = stats::summarize(ages);
    const auto [lo, hi] = std::minmax_element(ages.begin(), ages.end());
    std::snprintf(buf, sizeof buf, "Their ages (as typed; %zu of %zu subjects gave one): mean %.1f (SD %s), range %g-%g; ",
                  ages.size(), f.people.size(), *a.mean, a.sd ? format_value(a.sd, "%.1f").c_str() : "NA", *lo, *hi);
    s += buf;
  } else {
    s += "No subject gave an age; ";
  }
  s += kit::counted(female, "female", "female") + ", " + kit::counted(male, "male", "male") + ", " + kit::counted(other, "other", "other");
  // Unlike the three counts before it, which are printed even at 0, this one appears only when it
  // is needed.
  if (unknown > 0) s += ", " + kit::counted(unknown, "sex not given", "sex not given");
  return s + ".";
}

}  // namespace

std::string methods_markdown(const MethodsFacts& f, Unit unit, const Selection& sel) {
  // f is const, so operator[] is not available; find also lets a task without runs read as 0.
  auto runs_of = [&](const char* task) {
    auto it = f.runs.find(task);
    return it == f.runs.end() ? 0 : it->second;
  };
  auto subjects_of = [&](const char* task) {
    auto it = f.subjects.find(task);
    return it == f.subjects.end() ? 0 : static_cast<int>(it->second.size());
  };
  // Runs under "unknown" are included, so the total can exceed the smaller and larger runs
  // together; a later sentence accounts for the difference.
  int total_runs = 0;
  for (const auto& [task, n] : f.runs) total_runs += n;

  std::string s = "## Methods\n\n";
  s += "**Participants and design.** ";
  if (!f.manifests.empty()) {
    s += f.real_and_simulated ? "Some of the data are simulated, not recorded from people (the folders with a "
                                "simulation manifest): real and simulated files are pooled in this analysis. "
                              : "The data are simulated, not recorded from people. ";
    // Each manifest is compared with the first, which is enough to tell whether all agree. A
    // single manifest never differs from itself, so the plural wording below always has at least
    // two.
    bool differ = false;
    for (const Manifest& m : f.manifests) {
      differ = differ || m.parameters != f.manifests[0].parameters || m.design != f.manifests[0].design;
    }
    if (differ) s += "They come from " + std::to_string(f.manifests.size()) + " simulations with different settings: ";
    else s += f.manifests.size() == 1 ? "They were made by " : "They were made by simulations of the same settings: ";
    for (size_t i = 0; i < f.manifests.size(); ++i) {
      s += (i == 0 ? "" : "; ") + manifest_settings(f.manifests[i]);
      if (!f.manifests[i].finished()) s += " (simulated, not finished: the study ended before all its runs were done)";
    }
    // manifest_settings() leaves off the final stop, so the list is closed here.
    s += ". ";
  }
  // The two per-task subject counts overlap by those who did both: 12 and 10 with 4 in both make
  // 18 subjects, if no run lacks a task.
  s += "The study comprises " + kit::counted(static_cast<long long>(f.all_subjects.size()), "subject", "subjects") +
       " in " + kit::counted(total_runs, "run", "runs") + ": " + kit::counted(subjects_of("smaller"), "subject", "subjects") +
       " with " + kit::counted(runs_of("smaller"), "run", "runs") + " of the smaller task (choose the smaller digit) and " +
       kit::counted(subjects_of("larger"), "subject", "subjects") + " with " + kit::counted(runs_of("larger"), "run", "runs") +
       " of the larger task (choose the larger digit); " +
       kit::counted(f.subjects_with_both(), "subject", "subjects") + " did both tasks.";
  if (runs_of("unknown") > 0) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + string.
    s += ' ';
    s += kit::counted(runs_of("unknown"), "run", "runs");
    s += runs_of("unknown") == 1 ? " names no task in its results file." : " name no task in their results files.";
  }
  s += people_sentence(f);
  s += f.by_age_sex ? " Subjects are told apart by the name, age and sex typed at the start of a run.\n\n"
                    : " Subjects are told apart by the name typed at the start of a run.\n\n";

  s += "**Procedure.** On each trial two different digits from 1 to 9 were shown side by side; the subject "
       "pressed NFER (the key left of the space bar) when the digit asked for was on the left and XFER (the "
       "key right of the space bar) when it was on the right. A run began with the " +
       std::to_string(facts::kPairs) +
       " ordered pairs of different digits in random order; every pair answered wrongly or outside " +
       std::to_string(facts::kMinValidRtMs) + "-" + std::to_string(facts::kMaxValidRtMs) +
       " ms came back in the next pass, until a pass had no errors, and each pass began with " +
       std::to_string(facts::kPracticeTrials) + " practice trials (not recorded). ";
  // add() fills the five Spreads together, so passes.n answers for all of them. With no run in
  // pass order the sentence is left out.
  if (f.passes.n > 0) {
    // The greatest number of passes decides the plural: a range of 1-3 takes "passes" whatever the
    // mean.
    s += "A run took " + mean_and_range(f.passes) + (f.passes.max == 1 ? " pass: " : " passes: ") + mean_and_range(f.first_pass) +
         " test trials of the first pass and " + mean_and_range(f.re_presented) +
         " re-presented after an error, " + mean_and_range(f.test_trials) + " test trials and " +
         mean_and_range(f.practice) + " practice trials in all.";
  }
  if (f.runs_out_of_order > 0) {
    s += " (" + kit::counted(f.runs_out_of_order, "run's lines do", "runs' lines do") +
         " not follow the order of passes and " + (f.runs_out_of_order == 1 ? "is" : "are") +
         " not counted in these figures.)";
  }
  s += " The digits were [STIMULUS SIZE: width x height in mm and in degrees of visual angle at the viewing "
       "distance; bradok prints them on standard error at the start of each session].\n\n";

  s += "**Analysis.** Response times are those of correct answers inside " + std::to_string(sel.window_lo) + "-" +
       std::to_string(sel.window_hi) + " ms, from " + attempts_text(sel.attempts) + ", with " + trim_text(sel) +
       "; " + (unit == Unit::kSubject ? "each subject's runs of a task were pooled, and the subject is the unit of "
                                        "the statistics across the study"
                                      : "each run is a unit of the statistics across the study") +
       " (expdata effects: " + describe(sel) + ", unit " + unit_name(unit) + ").";
  // Apart from the unit, this description is fixed text; a change to the tests or estimates has to
  // be carried over here by hand.
  s += " Each effect was estimated per " + std::string(unit == Unit::kSubject ? "subject" : "run") +
       " and task (slopes by ordinary least squares, each answer one point, the per-digit SNARC slope one point "
       "per digit) and tested across " + (unit == Unit::kSubject ? "subjects" : "runs") +
       " by two-sided t tests: one-sample against 0, paired for the task differences, and Welch's test between "
       "groups that did one task each; with Cohen's d_z and its 95% confidence interval from the noncentral t, "
       "the default JZS Bayes factor BF10 (Cauchy prior of scale sqrt(2)/2 on d_z; Rouder, Speckman, Sun, Morey & "
       "Iverson, 2009), and Holm's adjustment within each set of effects of one task or both. The same effects "
       "were estimated on errors (each selected trial 1 when not scored correct).";
  if (f.trials) {
    const TrialCounts& c = *f.trials;
    auto part = [&c](long long n, const char* what) {
      char buf[96];
      // Every share is of all lines, not of those left by the step before: 18 of 720 reads "18
      // (2.5%)". Zero lines give 0.0% rather than a division by zero.
      std::snprintf(buf, sizeof buf, "%lld (%.1f%%) %s", n, c.lines > 0 ? 100.0 * n / c.lines : 0.0, what);
      return std::string(buf);
    };
    s += " Of the " + std::to_string(c.lines) + " trials of the subjects analysed, " +
         part(c.unselected, "were left out by the trial selection") + ", " + part(c.error_flag, "were errors") + ", " +
         part(c.outside, "fell outside the window") + " and " + part(c.trimmed, "were trimmed") + "; " +
         part(c.kept, "correct answers remained") + ".";
  }
  if (sel.exclude.any()) {
    // Rules that excluded nobody are still reported, with a count of 0.
    s += " Subjects were excluded by these rules: " + describe(sel.exclude) + "; " +
         kit::counted(static_cast<long long>(f.excluded.size()), "subject was", "subjects were") + " excluded";
    for (size_t i = 0; i < f.excluded.size(); ++i) {
      s += (i == 0 ? " (" : "; ") + f.excluded[i].unit + ": " + f.excluded[i].why;
    }
    // The bracket is opened by the first excluded subject, so it is closed only when there was
    // one.
    s += f.excluded.empty() ? "." : ").";
  }
  if (f.left_out > 0) {
    s += ' ';  // piece by piece, as above
    s += kit::counted(f.left_out, "listed file was", "listed files were");
    s += " not a results file and left out.";
  }
  s += "\n\n";

  // BOOST_VERSION packs major, minor and patch into one integer: 107400 gives 107400 / 100000 = 1
  // and 1074 % 1000 = 74, hence "1.74". The patch level is dropped.
  s += "**Software.** The experiment ran with bradok and the data were prepared with expdata, both of " +
       std::string(kit::kName) + " " + kit::kVersion + ". Statistics use Boost.Math (Boost " +
       std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000) +
       "); figures are drawn with gnuplot; where the mixed models of examples/mixed_models.R are reported, "
       "cite R, lme4 (Bates, Maechler, Bolker & Walker, 2015) and lmerTest (Kuznetsova, Brockhoff & "
       "Christensen, 2017).\n";
  return s;
}

}  // namespace expdata
