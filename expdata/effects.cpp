#include "expdata/effects.hpp"

#include <vector>

namespace expdata {

namespace {

struct Names {
  const char* name;
  const char* unit;
};
constexpr std::array<Names, kEffectCount> kNames = {{
    {"distance_slope", "ms/unit"},
    {"size_distance", "ms/unit"},
    {"size_smaller", "ms/unit"},
    {"snarc_slope", "ms/digit"},
    {"congruity", "ms"},
}};

constexpr bool is_nfer(char hand) { return hand == 'L'; }
constexpr bool is_xfer(char hand) { return hand == 'R'; }

struct MeanCell {
  int n = 0;
  double sum = 0;
  void add(double v) {
    ++n;
    sum += v;
  }
  std::optional<double> mean() const {
    if (n == 0) return std::nullopt;
    return sum / n;
  }
};

Estimate& at(RunEffects& r, Effect e) { return r.estimate[static_cast<int>(e)]; }

}  // namespace

const char* effect_name(Effect e) { return kNames[static_cast<int>(e)].name; }
const char* effect_unit(Effect e) { return kNames[static_cast<int>(e)].unit; }

const char* task_name(const std::optional<facts::Task>& task) {
  if (!task) return "NA";
  return *task == facts::Task::kSmaller ? "smaller" : "larger";
}

std::optional<double> DistanceCell::mean_rt() const {
  if (correct == 0) return std::nullopt;
  return rt_sum / correct;
}

std::optional<double> DistanceCell::error_rate() const {
  if (lines == 0) return std::nullopt;
  return static_cast<double>(lines - correct) / lines;
}

RunEffects estimate_run(const Run& run, HandHistogram* hands) {
  RunEffects r;
  r.file = run.file;
  r.subject = run.subject;
  r.task = run.task;

  std::vector<double> distance, smaller, rt;
  distance.reserve(run.trials.size());
  smaller.reserve(run.trials.size());
  rt.reserve(run.trials.size());
  MeanCell right_layout, left_layout;  // smaller digit on the right / on the left
  std::array<MeanCell, kMaxDigit + 1> nfer, xfer;
  for (const Trial& t : run.trials) {
    if (!facts::task_pair(t.left, t.right)) continue;
    int d = facts::distance(t.left, t.right);
    DistanceCell& cell = r.by_distance[d];
    ++r.lines;
    ++cell.lines;
    if (!scored_correct(t)) continue;
    ++r.correct;
    ++cell.correct;
    cell.rt_sum += t.rt_ms;
    distance.push_back(d);
    smaller.push_back(facts::smaller_digit(t.left, t.right));
    rt.push_back(t.rt_ms);
    (facts::smaller_on_right(t.left, t.right) ? right_layout : left_layout).add(t.rt_ms);
    if (hands != nullptr) {
      if (is_nfer(t.hand)) ++hands->nfer[rt_bin(t.rt_ms)];
      if (is_xfer(t.hand)) ++hands->xfer[rt_bin(t.rt_ms)];
    }
    if (run.task) {
      int target = facts::target_digit(*run.task, t.left, t.right);
      if (is_nfer(t.hand)) nfer[target].add(t.rt_ms);
      if (is_xfer(t.hand)) xfer[target].add(t.rt_ms);
    }
  }

  int n = static_cast<int>(rt.size());
  if (auto line = stats::ols(distance, rt)) at(r, Effect::kDistanceSlope).value = line->slope;
  at(r, Effect::kDistanceSlope).n = n;
  if (auto plane = stats::ols2(distance, smaller, rt)) {
    at(r, Effect::kSizeDistance).value = plane->b1;
    at(r, Effect::kSizeSmaller).value = plane->b2;
  }
  at(r, Effect::kSizeDistance).n = n;
  at(r, Effect::kSizeSmaller).n = n;

  std::vector<double> digits, drt;
  int snarc_n = 0;
  for (int d = kMinDigit; d <= kMaxDigit; ++d) {
    if (nfer[d].n == 0 || xfer[d].n == 0) continue;
    r.drt[d] = *xfer[d].mean() - *nfer[d].mean();
    digits.push_back(d);
    drt.push_back(*r.drt[d]);
    snarc_n += nfer[d].n + xfer[d].n;
  }
  r.snarc_line = stats::ols(digits, drt);
  if (r.snarc_line) at(r, Effect::kSnarcSlope).value = r.snarc_line->slope;
  at(r, Effect::kSnarcSlope).n = snarc_n;

  if (right_layout.n > 0 && left_layout.n > 0) {
    at(r, Effect::kCongruity).value = *right_layout.mean() - *left_layout.mean();
  }
  at(r, Effect::kCongruity).n = right_layout.n + left_layout.n;
  return r;
}

int rt_bin(int rt_ms) {
  int b = (rt_ms - facts::kMinValidRtMs) / kRtBinMs;
  return b < kRtBins ? b : kRtBins - 1;
}

void StudyEffects::add(const Run& run) { runs.push_back(estimate_run(run, &hands)); }

namespace {

template <typename Get>
stats::Summary summarize_by(const StudyEffects& s, Get get) {
  std::vector<double> v;
  v.reserve(s.runs.size());
  for (const RunEffects& r : s.runs) {
    if (std::optional<double> x = get(r)) v.push_back(*x);
  }
  return stats::summarize(v);
}

}  // namespace

stats::Summary summarize(const StudyEffects& s, Effect e) {
  return summarize_by(s, [e](const RunEffects& r) { return r[e].value; });
}

stats::Summary summarize_rt(const StudyEffects& s, int distance) {
  return summarize_by(s, [distance](const RunEffects& r) { return r.by_distance[distance].mean_rt(); });
}

stats::Summary summarize_error(const StudyEffects& s, int distance) {
  return summarize_by(s, [distance](const RunEffects& r) { return r.by_distance[distance].error_rate(); });
}

stats::Summary summarize_drt(const StudyEffects& s, int digit) {
  return summarize_by(s, [digit](const RunEffects& r) { return r.drt[digit]; });
}

std::optional<stats::Line> mean_snarc_line(const StudyEffects& s) {
  stats::Summary a = summarize_by(s, [](const RunEffects& r) {
    return r.snarc_line ? std::optional<double>(r.snarc_line->intercept) : std::nullopt;
  });
  stats::Summary b = summarize(s, Effect::kSnarcSlope);
  if (!a.mean || !b.mean) return std::nullopt;
  return stats::Line{*a.mean, *b.mean};
}

}  // namespace expdata
