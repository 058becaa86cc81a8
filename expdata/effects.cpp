/*
 * Turns the trials of runs into effect estimates per unit (a subject or a single run) and
 * summarizes them across units. StudyEffects::add sorts each run's trials into the Cell of its
 * unit and task; finish estimates each cell, leaves out units by the exclusion rules and joins a
 * subject's two tasks with combine; the summarize functions then read the finished units. With a
 * trim the runs are read twice: prepare must have seen all of them, in the same order, before the
 * first add, because the trim bounds come from its counts and a run is known by its position.
 * Estimates stay empty, not zero, where the data cannot give them.
 */
#include "expdata/effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "expdata/header.hpp"
#include "expdata/passes.hpp"

namespace expdata {

namespace {

struct Names {
  const char* name;
  const char* unit;
};
// Looked up by the enumerator's value, so the rows must stay in the order of Effect. A row too few
// would still compile and leave null names at the end.
constexpr std::array<Names, kEffectCount> kNames = {{
    {"distance_slope", "ms/unit"},
    {"size_distance", "ms/unit"},
    {"size_smaller", "ms/unit"},
    {"snarc_slope", "ms/digit"},
    {"snarc_trial", "ms/digit"},
    {"hand", "ms"},
    {"congruity", "ms"},
}};
constexpr std::array<Names, kErrorEffectCount> kErrorNames = {{
    {"error_distance_slope", "1/unit"},
    {"error_snarc", "1/digit"},
    {"error_hand", "share"},
    {"error_congruity", "share"},
}};
// In the order of Scope, for the same reason as the tables above.
constexpr std::array<const char*, kScopeCount> kScopeNames = {"smaller", "larger", "both"};

// A hand code other than 'L' and 'R' is neither: such an answer still counts in the distance and
// layout sums, but in no sum per hand.
constexpr bool is_nfer(char hand) { return hand == 'L'; }
constexpr bool is_xfer(char hand) { return hand == 'R'; }

Estimate& at(UnitEffects& r, Effect e) { return r.estimate[static_cast<int>(e)]; }

// Which of the run's lines the selection's attempts keep. False when it needs the
// passes and the lines do not show them.
bool attempt_kept(const Run& run, Attempts a, std::vector<char>* keep) {
  // Starts with every line kept, which is already the answer for all attempts. When the function
  // returns false the list still says "all", so callers must drop it.
  keep->assign(run.trials.size(), 1);
  if (a == Attempts::kFirst) {
    std::vector<int> n = attempts(run.trials);
    for (size_t i = 0; i < n.size(); ++i) (*keep)[i] = n[i] == 1;
  } else if (a == Attempts::kPass1) {
    std::optional<std::vector<int>> p = reconstruct_passes(run.trials);
    if (!p) return false;
    for (size_t i = 0; i < p->size(); ++i) (*keep)[i] = (*p)[i] == 1;
  }
  return true;
}

// Both ends of the window belong to it. A right answer outside the window is not correct here, so
// add_run counts it as an error in the error rates.
bool correct_in(const Trial& t, const Selection& sel) {
  return t.flag == results::kFlagCorrect && t.rt_ms >= sel.window_lo && t.rt_ms <= sel.window_hi;
}

// The within-task centred sums of the dRT points of one unit.
void drt_sums(const UnitEffects& u, double* sxx, double* sxy, int* points) {
  // Each call centres on its own unit's means before adding, so two calls into the same sums leave
  // the tasks' different levels out of the slope. The outputs are added to, not set: the caller
  // starts them at 0.
  stats::Sums1 s;
  for (int d = kMinDigit; d <= kMaxDigit; ++d) {
    if (u.drt[d]) s.add(d, *u.drt[d]);
  }
  *sxx += s.sxx();
  *sxy += s.sxy();
  *points += static_cast<int>(s.n);
}

// Both tasks weigh the same, whatever their trial counts. With one missing there is no mean: the
// other task's value alone would pass for an average over tasks.
std::optional<double> mean2(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  return (*a + *b) / 2;
}

}  // namespace

const char* effect_name(Effect e) { return kNames[static_cast<int>(e)].name; }
const char* effect_unit(Effect e) { return kNames[static_cast<int>(e)].unit; }

// Exact names only; none for an unknown one.
std::optional<Effect> effect_named(const std::string& name) {
  for (Effect e : kEffects) {
    if (name == effect_name(e)) return e;
  }
  return std::nullopt;
}
const char* error_effect_name(ErrorEffect e) { return kErrorNames[static_cast<int>(e)].name; }
const char* error_effect_unit(ErrorEffect e) { return kErrorNames[static_cast<int>(e)].unit; }
const char* scope_name(Scope s) { return kScopeNames[static_cast<int>(s)]; }
const char* unit_name(Unit u) { return u == Unit::kSubject ? "subject" : "run"; }

const char* task_name(const std::optional<facts::Task>& task) {
  if (!task) return "NA";
  return *task == facts::Task::kSmaller ? "smaller" : "larger";
}

Scope scope_of(facts::Task t) { return t == facts::Task::kSmaller ? Scope::kSmaller : Scope::kLarger; }

// Divides by the answers kept after the trim, while error_rate divides by all lines. Of 10 lines
// with 9 correct and 1 of those trimmed, the mean is over 8 and the error rate is 0.1.
std::optional<double> DistanceCell::mean_rt() const {
  if (kept == 0) return std::nullopt;
  return rt_sum / kept;
}

std::optional<double> DistanceCell::error_rate() const {
  if (lines == 0) return std::nullopt;
  return static_cast<double>(lines - correct) / lines;
}

std::optional<double> MeanCell::mean() const {
  if (n == 0) return std::nullopt;
  return sum / n;
}

// Adds one run to *cell, and to *hands unless it is null. Returns false before touching either
// when the passes cannot be told, so a caller may hand in a cell that already holds other runs.
// Lines pass through filters in turn: a task pair, a selected attempt, correct, within the trim
// bounds; the error sums are taken before the last two, the RT sums after them.
bool add_run(const Run& run, const Selection& sel, const std::optional<RtBounds>& bounds, Cell* cell,
             HandHistogram* hands) {
  std::vector<char> keep;
  if (!attempt_kept(run, sel.attempts, &keep)) return false;
  ++cell->runs;
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    if (!facts::task_pair(t.left, t.right)) continue;
    if (!keep[i]) {
      ++cell->unselected;
      continue;
    }
    // These two keep apart why a line is not correct: a flag other than 1, or flag 1 with
    // correct_in refusing it.
    if (t.flag != 1) ++cell->error_flag;
    if (t.flag == 1 && !correct_in(t, sel)) ++cell->outside;
    int d = facts::distance(t.left, t.right);
    DistanceCell& dc = cell->by_distance[d];
    ++cell->lines;
    ++dc.lines;
    // An error counts as 1 and a correct answer as 0, so a mean of these is an error share and a
    // line fitted to them has a slope in share per unit or digit.
    const double error = correct_in(t, sel) ? 0 : 1;
    cell->error_distance.add(d, error);
    (facts::smaller_on_right(t.left, t.right) ? cell->error_right_layout : cell->error_left_layout).add(error);
    if (run.task) {
      const int target = facts::target_digit(*run.task, t.left, t.right);
      // Errors are sorted by the side where the target digit stood, not by the hand that answered
      // as the RTs below are: on a wrong answer the two need not agree.
      const bool xfer = facts::target_side(*run.task, t.left, t.right) == facts::Side::kRight;
      (xfer ? cell->error_xfer : cell->error_nfer).add(target, error);
    }
    if (error != 0) continue;
    // Counted before the trim, so trimming changes the RT estimates but neither accuracy nor error
    // rates.
    ++cell->correct;
    ++dc.correct;
    // An RT equal to a bound is kept.
    if (bounds && (t.rt_ms < bounds->lo || t.rt_ms > bounds->hi)) {
      ++cell->trimmed;
      continue;
    }
    ++dc.kept;
    dc.rt_sum += t.rt_ms;
    cell->size.add(d, facts::smaller_digit(t.left, t.right), t.rt_ms);
    (facts::smaller_on_right(t.left, t.right) ? cell->right_layout : cell->left_layout).add(t.rt_ms);
    if (hands != nullptr) {
      if (is_nfer(t.hand)) ++hands->nfer[rt_bin(t.rt_ms)];
      if (is_xfer(t.hand)) ++hands->xfer[rt_bin(t.rt_ms)];
    }
    if (run.task) {
      int target = facts::target_digit(*run.task, t.left, t.right);
      if (is_nfer(t.hand)) {
        // Each kept RT is used twice: in a mean per target digit, for the dRT points, and in the
        // sums of a line over all trials of the hand.
        cell->nfer[target].add(t.rt_ms);
        cell->nfer_line.add(target, t.rt_ms);
      }
      if (is_xfer(t.hand)) {
        cell->xfer[target].add(t.rt_ms);
        cell->xfer_line.add(target, t.rt_ms);
      }
    }
  }
  return true;
}

// Leaves `subject` and `file` for the caller to fill. Without a task, the estimates that need a
// target digit or a hand stay empty, as add_run fills their sums only for a known task.
UnitEffects estimate_cell(const Cell& c, std::optional<facts::Task> task) {
  UnitEffects r;
  r.task = task;
  if (task) r.scope = scope_of(*task);
  r.runs = c.runs;
  r.lines = c.lines;
  r.correct = c.correct;
  r.trimmed = c.trimmed;
  r.unselected = c.unselected;
  r.error_flag = c.error_flag;
  r.outside = c.outside;
  r.by_distance = c.by_distance;

  const int n = static_cast<int>(c.size.n);
  if (auto line = stats::ols(c.size)) at(r, Effect::kDistanceSlope).value = line->slope;
  // Both slopes come from one fit, so each is the effect of its predictor with the other held
  // constant; the slope above is for distance alone.
  if (auto plane = stats::ols2(c.size)) {
    at(r, Effect::kSizeDistance).value = plane->b1;
    at(r, Effect::kSizeSmaller).value = plane->b2;
  }
  for (Effect e : {Effect::kDistanceSlope, Effect::kSizeDistance, Effect::kSizeSmaller}) at(r, e).n = n;

  if (task) {
    std::vector<double> digits, drt;
    int snarc_n = 0;
    for (int d = kMinDigit; d <= kMaxDigit; ++d) {
      // A digit gives a point only if both hands answered it. The points then weigh the same in
      // the fit, whatever their trial counts: +20 ms at digit 2 and -40 ms at digit 8 give a slope
      // of -10 ms/digit.
      if (c.nfer[d].n == 0 || c.xfer[d].n == 0) continue;
      r.drt[d] = *c.xfer[d].mean() - *c.nfer[d].mean();
      digits.push_back(d);
      drt.push_back(*r.drt[d]);
      snarc_n += c.nfer[d].n + c.xfer[d].n;
    }
    r.snarc_line = stats::ols(digits, drt);
    if (r.snarc_line) at(r, Effect::kSnarcSlope).value = r.snarc_line->slope;
    at(r, Effect::kSnarcSlope).n = snarc_n;
    // A line per hand on the target digit: their slopes' difference is the interaction.
    auto x = stats::ols(c.xfer_line), nf = stats::ols(c.nfer_line);
    // Unlike the slope of the dRT points, this one weighs digits by their trials and also uses
    // digits that only one hand answered, so the two values and their n can differ.
    if (x && nf) at(r, Effect::kSnarcTrial).value = x->slope - nf->slope;
    at(r, Effect::kSnarcTrial).n = static_cast<int>(c.xfer_line.n + c.nfer_line.n);
  }
  if (c.xfer_line.n > 0 && c.nfer_line.n > 0) {
    // In these sums y is the total RT, so this is the difference of the two hands' means over
    // trials.
    at(r, Effect::kHand).value = c.xfer_line.y / c.xfer_line.n - c.nfer_line.y / c.nfer_line.n;
  }
  at(r, Effect::kHand).n = static_cast<int>(c.xfer_line.n + c.nfer_line.n);
  // Within one task the layout fixes the side of the target: in the smaller task a smaller digit
  // on the right puts the target on the right. The difference thus mixes congruity with the hand
  // effect, and is stored as `layout`, not as congruity.
  if (c.right_layout.n > 0 && c.left_layout.n > 0) r.layout = *c.right_layout.mean() - *c.left_layout.mean();
  auto err = [&r](ErrorEffect e) -> std::optional<double>& { return r.error[static_cast<int>(e)]; };
  if (auto line = stats::ols(c.error_distance)) err(ErrorEffect::kDistanceSlope) = line->slope;
  if (task) {
    auto x = stats::ols(c.error_xfer), nf = stats::ols(c.error_nfer);
    if (x && nf) err(ErrorEffect::kSnarc) = x->slope - nf->slope;
    if (c.error_xfer.n > 0 && c.error_nfer.n > 0) {
      err(ErrorEffect::kHand) = c.error_xfer.y / c.error_xfer.n - c.error_nfer.y / c.error_nfer.n;
    }
  }
  if (c.error_right_layout.n > 0 && c.error_left_layout.n > 0) {
    r.error_layout = *c.error_right_layout.mean() - *c.error_left_layout.mean();
  }
  // Only the count is set; the congruity value itself comes from combine, which has both tasks.
  at(r, Effect::kCongruity).n = c.right_layout.n + c.left_layout.n;
  return r;
}

// Joins one subject's smaller (s, sc) and larger (l, lc) task. Some effects are the plain mean of
// the two tasks; the SNARC slopes are refitted from pooled sums, which is why the cells are needed
// too. The per-distance cells, the dRT points and the SNARC line are not filled, so summaries of
// those find nothing in the scope of both tasks.
UnitEffects combine(const UnitEffects& s, const UnitEffects& l, const Cell& sc, const Cell& lc) {
  UnitEffects r;
  r.subject = s.subject;
  r.scope = Scope::kBoth;
  r.runs = s.runs + l.runs;
  r.lines = s.lines + l.lines;
  r.correct = s.correct + l.correct;
  r.trimmed = s.trimmed + l.trimmed;
  r.unselected = s.unselected + l.unselected;
  r.error_flag = s.error_flag + l.error_flag;
  r.outside = s.outside + l.outside;
  for (Effect e : {Effect::kDistanceSlope, Effect::kSizeDistance, Effect::kSizeSmaller, Effect::kHand}) {
    at(r, e).value = mean2(s[e].value, l[e].value);
    at(r, e).n = s[e].n + l[e].n;
  }
  // One slope with an intercept of its own per task: the within-task centred sums pooled.
  double sxx = 0, sxy = 0;
  int ps = 0, pl = 0;
  drt_sums(s, &sxx, &sxy, &ps);
  drt_sums(l, &sxx, &sxy, &pl);
  // A task with a single point has centred sums of zero, so without this test the slope would be
  // that of the other task alone.
  if (ps >= 2 && pl >= 2 && sxx > 0) at(r, Effect::kSnarcSlope).value = sxy / sxx;
  at(r, Effect::kSnarcSlope).n = s[Effect::kSnarcSlope].n + l[Effect::kSnarcSlope].n;
  // Each hand's slope with an intercept per task: estimable whenever the digits vary
  // within some task, whatever a cell's count (a one-answer cell only fixes its intercept).
  auto pooled = [](const stats::Sums1& a, const stats::Sums1& b) -> std::optional<double> {
    // Pooling weighs each task by the spread of its digits: with sxx 40 and 10 and sxy -200 and 50
    // the slope is -150 / 50 = -3, where the mean of the two slopes, -5 and 5, would be 0.
    double xx = a.sxx() + b.sxx();
    // Compared with the raw sum of squares and not with 0, as rounding can leave a tiny remainder
    // when the digits do not vary at all.
    if (xx <= 1e-12 * (a.xx + b.xx)) return std::nullopt;
    return (a.sxy() + b.sxy()) / xx;
  };
  auto xs = pooled(sc.xfer_line, lc.xfer_line), ns = pooled(sc.nfer_line, lc.nfer_line);
  if (xs && ns) at(r, Effect::kSnarcTrial).value = *xs - *ns;
  at(r, Effect::kSnarcTrial).n = s[Effect::kSnarcTrial].n + l[Effect::kSnarcTrial].n;
  for (ErrorEffect e : {ErrorEffect::kDistanceSlope, ErrorEffect::kHand}) {
    r.error[static_cast<int>(e)] = mean2(s[e], l[e]);
  }
  auto ep = pooled(sc.error_xfer, lc.error_xfer), en = pooled(sc.error_nfer, lc.error_nfer);
  if (ep && en) r.error[static_cast<int>(ErrorEffect::kSnarc)] = *ep - *en;
  r.error_layout = mean2(s.error_layout, l.error_layout);
  r.error[static_cast<int>(ErrorEffect::kCongruity)] = r.error_layout;
  for (Effect e : kEffects) {
    // Larger minus smaller. Congruity is left out because it has no value within a single task.
    if (e != Effect::kCongruity && s[e].value && l[e].value) r.task_difference[static_cast<int>(e)] = *l[e].value - *s[e].value;
  }
  r.layout = mean2(s.layout, l.layout);
  // The hand effect enters the two tasks' layout differences with opposite signs and cancels in
  // the mean. With a hand effect of -20 ms and a congruity effect of 10 ms, the smaller task shows
  // -10, the larger 30, and their mean is 10.
  at(r, Effect::kCongruity).value = r.layout;
  at(r, Effect::kCongruity).n = s[Effect::kCongruity].n + l[Effect::kCongruity].n;
  return r;
}

UnitEffects estimate_run(const Run& run, const Selection& sel, HandHistogram* hands) {
  // Trim bounds need a reading of their own, so a study of this one run goes through the full
  // order of calls. A run without a known task, or one of which finish keeps no unit, goes on to
  // the path below, which passes no bounds.
  if (sel.trim != Trim::kNone) {
    StudyEffects one(Unit::kRun, sel);
    one.prepare(run);
    one.add(run);
    one.finish();
    if (run.task && !one.units(scope_of(*run.task)).empty()) {
      if (hands != nullptr) {
        for (int b = 0; b < kRtBins; ++b) {
          // Added to the caller's bins, not assigned, so one histogram can collect several runs,
          // as it does through add_run below.
          hands->nfer[b] += one.hands().nfer[b];
          hands->xfer[b] += one.hands().xfer[b];
        }
      }
      return one.units(scope_of(*run.task)).front();
    }
  }
  Cell c;
  // If add_run refuses the run, the cell stays empty, and the result has zero counts and no
  // estimates.
  add_run(run, sel, std::nullopt, &c, hands);
  UnitEffects r = estimate_cell(c, run.task);
  r.subject = run.subject;
  r.file = host_text(run.file);
  return r;
}

// RTs past the last bin are counted in it. There is no such guard at the low end: rt_ms must not
// lie below kMinValidRtMs, or the index can turn negative.
int rt_bin(int rt_ms) {
  int b = (rt_ms - facts::kMinValidRtMs) / kRtBinMs;
  return b < kRtBins ? b : kRtBins - 1;
}

StudyEffects::StudyEffects(Unit unit, Selection sel) : unit_(unit), sel_(sel) {}

// Serves both as the grouping key and as the name shown. Empty fields become NA, as in "S1 (age
// 23, sex NA)", so a run that lacks the age is a different subject from one that has it.
std::string StudyEffects::subject_label(const Run& run) const {
  if (!sel_.subject_by_age_sex) return run.subject;
  return run.subject + " (age " + (run.age.empty() ? "NA" : run.age) + ", sex " + (run.sex.empty() ? "NA" : run.sex) +
         ")";
}

StudyEffects::Key StudyEffects::key_of(const Run& run, int index) const {
  // The subject is the name as typed: the rule that gives `expdata bids` its labels (one
  // label per distinct name, never shared), so a subject here is a participant there.
  int task = run.task ? static_cast<int>(*run.task) : -1;
  // For runs the key is the position as text, which sorts "10" before "2"; finish therefore orders
  // units by the index in order_, not by key.
  if (unit_ == Unit::kSubject) return {subject_label(run), task};
  return {std::to_string(index), task};
}

void StudyEffects::prepare(const Run& run) {
  // Counted before any early return, as in add, so that a run has the same index in both readings;
  // otherwise a run's key would find another run's counts.
  const int index = prepared_++;
  if (sel_.trim == Trim::kNone || !run.task) return;
  std::vector<char> keep;
  if (!attempt_kept(run, sel_.attempts, &keep)) return;
  RtCounts& counts = counts_[key_of(run, index)];
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    // The same conditions as in add_run, so the bounds are drawn from just those answers that they
    // are later applied to.
    if (keep[i] && facts::task_pair(t.left, t.right) && correct_in(t, sel_)) ++counts[t.rt_ms];
  }
}

// Adds one run to its unit's cell. A run of unknown task is only counted, and one whose passes
// cannot be told is only listed by file; neither creates a unit.
void StudyEffects::add(const Run& run) {
  const int index = runs_read_++;
  if (!run.task) {
    ++unknown_task_;
    return;
  }
  const Key key = key_of(run, index);
  std::optional<RtBounds> bounds;
  if (sel_.trim != Trim::kNone) {
    auto it = counts_.find(key);
    if (it != counts_.end()) bounds = trim_bounds(it->second, sel_.trim, sel_.trim_k);
  }
  // A new key is filled in a scratch cell and stored only once add_run has accepted the run, so a
  // refused run leaves no empty cell behind.
  Cell scratch;
  auto found = cells_.find(key);
  Cell* cell = found != cells_.end() ? &found->second : &scratch;
  if (!add_run(run, sel_, bounds, cell, &hands_)) {
    no_passes_.push_back(run.file);
    return;
  }
  if (found == cells_.end()) cells_.emplace(key, scratch);
  // emplace does nothing for a key that is there already, so order_ and who_ keep the unit's first
  // run, and people_ the first file of each age and sex.
  order_.emplace(key, index);
  who_.emplace(key, std::make_pair(subject_label(run), unit_ == Unit::kRun ? host_text(run.file) : std::string()));
  people_[run.subject].emplace(std::make_pair(run.age, run.sex), run.file);
}

namespace {

// The mean kept RT of a unit, or none.
std::optional<double> mean_kept_rt(const UnitEffects& u) {
  double sum = 0;
  int n = 0;
  // Sums over distances before dividing, so each kept answer weighs the same, not each distance.
  for (int d = 1; d <= kMaxDistance; ++d) sum += u.by_distance[d].rt_sum, n += u.by_distance[d].kept;
  if (n == 0) return std::nullopt;
  return sum / n;
}

std::string share_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

// Takes a copy, since it sorts. The list must not be empty. For an even count it is the mean of
// the middle two: 480, 500, 530, 590 give 515.
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first rule a unit of one task breaks, in words; empty when none. `centre` and
// `spread` are the task's mean and SD (or median and scaled MAD) of the units' mean RT.
std::string broken_rule(const UnitEffects& u, const Exclusion& ex, double centre, double spread) {
  const std::string in = std::string(" in the ") + task_name(u.task) + " task";
  // A unit without lines has accuracy 0 and so falls below any positive minimum. The rules are
  // tried in a fixed order and only the first one broken is named.
  const double accuracy = u.lines > 0 ? static_cast<double>(u.correct) / u.lines : 0;
  if (ex.min_accuracy && accuracy < *ex.min_accuracy) {
    return "accuracy " + share_text(accuracy) + " below " + share_text(*ex.min_accuracy) + in;
  }
  if (ex.above_chance) {
    const double p = stats::binomial_upper_p(u.correct, u.lines, 0.5);
    // Out of 10 lines, 8 correct give p = 56/1024 = 0.055 and the unit is left out; 9 correct give
    // 11/1024 = 0.011 and it stays.
    if (u.lines == 0 || p >= 0.05) {
      return "accuracy " + share_text(accuracy) + " not above chance (" + std::to_string(u.correct) + " of " +
             std::to_string(u.lines) + ", one-sided binomial p " + share_text(p) + ")" + in;
    }
  }
  if (ex.rt != Trim::kNone) {
    std::optional<double> m = mean_kept_rt(u);
    // A spread of 0 switches the rule off: it means fewer than two units, or no variation to judge
    // by. With centre 600, spread 50 and K 2.5, mean RTs from 475 to 725 stay.
    if (m && spread > 0 && std::fabs(*m - centre) > ex.rt_k * spread) {
      return "mean RT " + share_text(*m) + " ms beyond " + share_text(ex.rt_k) +
             (ex.rt == Trim::kSd ? " SD" : " scaled MADs") + " of the task's units (" + share_text(centre) + " -+ " +
             share_text(ex.rt_k * spread) + ")" + in;
    }
  }
  const int kept = u.correct - u.trimmed;
  if (ex.min_kept && kept < *ex.min_kept) {
    return std::to_string(kept) + " kept answers, fewer than " + std::to_string(*ex.min_kept) + in;
  }
  return "";
}

}  // namespace

// Rebuilds the units from the cells in three passes: estimate every unit, apply the exclusion
// rules, then file the remaining units by scope and join the subjects' tasks. The old results are
// cleared first and the cells are left as they are, so it can be called again after more runs.
void StudyEffects::finish() {
  for (auto& u : units_) u.clear();
  excluded_.clear();
  std::vector<std::pair<int, Key>> keys;
  for (const auto& [key, first] : order_) keys.push_back({first, key});
  // By the index of each unit's first run, so that units come out in the order of the input.
  std::sort(keys.begin(), keys.end());
  std::map<std::string, std::array<const Key*, 2>> by_subject;
  std::vector<std::string> subject_order;
  // Each task's units first, for the exclusion rules' group statistics.
  std::map<Key, UnitEffects> estimated;
  // Collected from all units before any is left out, so one exclusion does not shift the limits
  // that the others are judged by. The index is the task's value: the code relies on smaller being
  // 0 and larger 1, and add has let no unknown task through.
  std::array<std::vector<double>, 2> task_rts;
  for (const auto& [first, key] : keys) {
    UnitEffects u = estimate_cell(cells_.at(key), static_cast<facts::Task>(key.second));
    if (std::optional<double> m = mean_kept_rt(u)) task_rts[key.second].push_back(*m);
    estimated.emplace(key, std::move(u));
  }
  std::array<std::pair<double, double>, 2> centre{};
  for (int t = 0; t < 2; ++t) {
    const std::vector<double>& v = task_rts[t];
    if (v.size() < 2) continue;
    if (sel_.exclude.rt == Trim::kMad) {
      const double med = median_of(v);
      std::vector<double> dev;
      for (double x : v) dev.push_back(std::fabs(x - med));
      // The factor 1.4826 makes the MAD comparable to an SD for normal data. Mean RTs of 480, 500,
      // 520 and 600 have the median 510 and deviations 30, 10, 10 and 90, whose median is 20: the
      // spread is 29.65.
      centre[t] = {med, 1.4826 * median_of(dev)};
    } else {
      const stats::Summary s = stats::summarize(v);
      centre[t] = {*s.mean, s.sd.value_or(0)};
    }
  }
  std::set<std::string> out;  // the excluded keys' first parts (subject or run index)
  for (const auto& [first, key] : keys) {
    // `out` holds the key without its task, so a subject who breaks a rule in one task is left out
    // of both and is listed once.
    if (!sel_.exclude.any() || out.count(key.first)) continue;
    const std::string why = broken_rule(estimated.at(key), sel_.exclude, centre[key.second].first,
                                        centre[key.second].second);
    if (why.empty()) continue;
    out.insert(key.first);
    excluded_.push_back({unit_ == Unit::kRun ? who_.at(key).second : who_.at(key).first, why});
  }
  for (const auto& [first, key] : keys) {
    if (out.count(key.first)) continue;
    UnitEffects u = estimated.at(key);
    u.subject = who_.at(key).first;
    u.file = who_.at(key).second;
    units_[static_cast<int>(u.scope)].push_back(u);
    // A run has one task, so only subjects can have a unit in the scope of both.
    if (unit_ == Unit::kSubject) {
      auto [it, inserted] = by_subject.emplace(key.first, std::array<const Key*, 2>{nullptr, nullptr});
      if (inserted) subject_order.push_back(key.first);
      // Points into `keys`, which must not change from here until the loop below is done.
      it->second[key.second] = &key;
    }
  }
  for (const std::string& name : subject_order) {
    const auto& k = by_subject.at(name);
    if (k[0] == nullptr || k[1] == nullptr) continue;
    const Cell& sc = cells_.at(*k[0]);
    const Cell& lc = cells_.at(*k[1]);
    UnitEffects s = estimate_cell(sc, facts::Task::kSmaller), l = estimate_cell(lc, facts::Task::kLarger);
    UnitEffects b = combine(s, l, sc, lc);
    // estimate_cell sets no subject, so combine had none to pass on.
    b.subject = name;
    units_[static_cast<int>(Scope::kBoth)].push_back(b);
  }
}

std::vector<std::string> StudyEffects::mixed_names() const {
  std::vector<std::string> lines;
  // With age and sex in the label such runs are already separate subjects.
  if (sel_.subject_by_age_sex) return lines;
  for (const auto& [name, kinds] : people_) {
    if (kinds.size() < 2) continue;
    std::string line = "subject \"" + name + "\": its runs differ in age or sex (";
    bool first = true;
    for (const auto& [kind, file] : kinds) {
      line += (first ? "" : "; ") + std::string("age ") + (kind.first.empty() ? "NA" : kind.first) + ", sex " +
              (kind.second.empty() ? "NA" : kind.second) + " in " + file;
      first = false;
    }
    lines.push_back(line + "): two people of one name? --subjects name-age-sex tells them apart");
  }
  return lines;
}

// Counts distinct labels, not units, so several runs of one subject count once. The joined scope
// need not be read: its subjects are in both tasks.
int StudyEffects::subjects() const {
  std::set<std::string> names;
  for (Scope sc : {Scope::kSmaller, Scope::kLarger}) {
    for (const UnitEffects& u : units(sc)) names.insert(u.subject);
  }
  return static_cast<int>(names.size());
}

namespace {

// `get` picks one optional value from a unit. Units without it are skipped and their runs not
// counted, so `runs` matches the units behind the summary.
template <typename Get>
EffectSummary summarize_by(const StudyEffects& s, Scope scope, Get get) {
  std::vector<double> v;
  EffectSummary r;
  for (const UnitEffects& u : s.units(scope)) {
    if (std::optional<double> x = get(u)) {
      v.push_back(*x);
      r.runs += u.runs;
    }
  }
  r.s = stats::summarize(v);
  return r;
}

}  // namespace

EffectSummary summarize(const StudyEffects& s, Scope scope, Effect e) {
  if (e == Effect::kCongruity && scope != Scope::kBoth) {
    EffectSummary r;
    r.confounded = true;
    return r;
  }
  return summarize_by(s, scope, [e](const UnitEffects& u) { return u[e].value; });
}

// The primary effect's place stays empty for the correction, so the others are adjusted as a
// smaller family. With p-values .01, .02 and .04 Holm gives .03, .04 and .04; with the first as
// primary it stays .01 and the others become .04 each.
std::array<std::optional<double>, kEffectCount> holm_p(const StudyEffects& s, Scope scope,
                                                        std::optional<Effect> primary) {
  std::array<std::optional<double>, kEffectCount> p{};
  for (Effect e : kEffects) {
    if (e != primary) p[static_cast<int>(e)] = summarize(s, scope, e).s.p;
  }
  std::vector<std::optional<double>> adjusted = stats::holm(p);
  std::copy(adjusted.begin(), adjusted.end(), p.begin());
  // Must follow the copy, which overwrites every place.
  if (primary) p[static_cast<int>(*primary)] = summarize(s, scope, *primary).s.p;
  return p;
}

EffectSummary summarize_error_effect(const StudyEffects& s, Scope scope, ErrorEffect e) {
  if (e == ErrorEffect::kCongruity && scope != Scope::kBoth) {
    EffectSummary r;
    r.confounded = true;
    return r;
  }
  return summarize_by(s, scope, [e](const UnitEffects& u) { return u[e]; });
}

stats::Pearson speed_accuracy(const StudyEffects& s, Scope scope) {
  std::vector<double> rt, error;
  for (const UnitEffects& u : s.units(scope)) {
    // Both slopes must exist, so that the two lists stay paired unit by unit.
    if (u[Effect::kDistanceSlope].value && u[ErrorEffect::kDistanceSlope]) {
      rt.push_back(*u[Effect::kDistanceSlope].value);
      error.push_back(*u[ErrorEffect::kDistanceSlope]);
    }
  }
  return stats::pearson(rt, error);
}

EffectSummary summarize_task_difference(const StudyEffects& s, Effect e) {
  return summarize_by(s, Scope::kBoth, [e](const UnitEffects& u) { return u.task_difference[static_cast<int>(e)]; });
}

namespace {

// The units of one task whose subject has no unit of the other task.
std::vector<const UnitEffects*> one_task_group(const StudyEffects& s, Scope task) {
  // Matched by subject, also when the units are runs: someone who did both tasks belongs to
  // neither group. The pointers returned refer to the units held by `s` and last only until these
  // are rebuilt.
  const Scope other = task == Scope::kSmaller ? Scope::kLarger : Scope::kSmaller;
  std::set<std::string> others;
  for (const UnitEffects& u : s.units(other)) others.insert(u.subject);
  std::vector<const UnitEffects*> group;
  for (const UnitEffects& u : s.units(task)) {
    if (!others.count(u.subject)) group.push_back(&u);
  }
  return group;
}

}  // namespace

bool has_between_groups(const StudyEffects& s) {
  return !one_task_group(s, Scope::kSmaller).empty() && !one_task_group(s, Scope::kLarger).empty();
}

BetweenSummary summarize_between(const StudyEffects& s, Effect e) {
  BetweenSummary r;
  // Between groups the hand effect's difference and congruity are the same contrast up to a
  // factor, so it is flagged and not tested a second time.
  if (e == Effect::kHand) {
    r.same_as_congruity = true;
    return r;
  }
  // Congruity from the hand effects: (h_smaller - h_larger) / 2.
  const Effect of = e == Effect::kCongruity ? Effect::kHand : e;
  // The groups are compared as larger minus smaller, so -0.5 yields the formula above: hand
  // effects of 30 (smaller) and -10 (larger) become -15 and 5, and 5 - (-15) = 20 = (30 + 10) / 2.
  const double scale = e == Effect::kCongruity ? -0.5 : 1;
  std::vector<double> larger, smaller;
  for (auto [scope, values] : {std::pair{Scope::kLarger, &larger}, std::pair{Scope::kSmaller, &smaller}}) {
    for (const UnitEffects* u : one_task_group(s, scope)) {
      if (std::optional<double> v = (*u)[of].value) {
        values->push_back(scale * *v);
        r.runs += u->runs;
      }
    }
  }
  r.w = stats::welch(larger, smaller);
  return r;
}

EffectSummary summarize_rt(const StudyEffects& s, Scope scope, int distance) {
  return summarize_by(s, scope, [distance](const UnitEffects& u) { return u.by_distance[distance].mean_rt(); });
}

// The mean of the units' own rates, so a unit with many lines weighs no more than one with few.
EffectSummary summarize_error(const StudyEffects& s, Scope scope, int distance) {
  return summarize_by(s, scope,
                      [distance](const UnitEffects& u) { return u.by_distance[distance].error_rate(); });
}

EffectSummary summarize_drt(const StudyEffects& s, Scope scope, int digit) {
  return summarize_by(s, scope, [digit](const UnitEffects& u) { return u.drt[digit]; });
}

// A unit has either both coefficients or neither, so the two means cover the same units and their
// line is the average of the units' lines: 30 - 5d and 10 - 3d give 20 - 4d.
std::optional<stats::Line> mean_snarc_line(const StudyEffects& s, Scope scope) {
  EffectSummary a = summarize_by(s, scope, [](const UnitEffects& u) {
    return u.snarc_line ? std::optional<double>(u.snarc_line->intercept) : std::nullopt;
  });
  EffectSummary b = summarize_by(s, scope, [](const UnitEffects& u) {
    return u.snarc_line ? std::optional<double>(u.snarc_line->slope) : std::nullopt;
  });
  if (!a.s.mean || !b.s.mean) return std::nullopt;
  return stats::Line{*a.s.mean, *b.s.mean};
}

}  // namespace expdata
