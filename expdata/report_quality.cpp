// A study's data quality: see report_quality.hpp.
#include "expdata/report_quality.hpp"

#include <algorithm>

namespace expdata {

std::optional<double> SubjectQuality::accuracy() const {
  // The share of all trial lines, so a right answer outside the window lowers it just as a wrong
  // one does. Without lines there is no value, which also avoids dividing by zero.
  if (lines == 0) return std::nullopt;
  return static_cast<double>(correct) / lines;
}

std::optional<double> SubjectQuality::mean_rt() const {
  long long n = 0;
  double sum = 0;
  for (const auto& [ms, count] : rt) {
    n += count;
    sum += static_cast<double>(ms) * count;
  }
  if (n == 0) return std::nullopt;
  return sum / n;
}

std::optional<double> SubjectQuality::median_rt() const {
  long long n = 0;
  for (const auto& [ms, count] : rt) n += count;
  if (n == 0) return std::nullopt;
  // The mean of the values at ranks (n-1)/2 and n/2, counted from 0.
  const long long lo_rank = (n - 1) / 2, hi_rank = n / 2;
  // With 400 ms counted twice and 500 ms twice, n is 4 and the ranks are 1 and 2: the first pair
  // gives lo = 400, the second hi = 500, and the median is 450. This needs rt to run from short to
  // long times.
  std::optional<int> lo, hi;
  long long seen = 0;
  for (const auto& [ms, count] : rt) {
    if (!lo && lo_rank < seen + count) lo = ms;
    if (hi_rank < seen + count) {
      hi = ms;
      break;
    }
    seen += count;
  }
  return (*lo + *hi) / 2.0;
}

// SubjectQuality::failed holds positions in this list. The shares are compared in whole numbers,
// so the limits are exact: 7 correct of 10 passes, and so do 2 fast answers of 40, while 3 fail. A
// subject without lines fails nothing.
const std::vector<QualityCheck>& quality_checks() {
  static const std::vector<QualityCheck> checks = {
      {"accuracy", "under 70% of answers correct (guessing gives 50%)",
       [](const SubjectQuality& q) { return q.lines > 0 && q.correct * 10 < q.lines * 7; }},
      {"fast", "over 5% of answers faster than the window (keys pressed before the digits were read)",
       [](const SubjectQuality& q) { return q.lines > 0 && q.fast * 20 > q.lines; }},
      {"slow", "over 5% of answers slower than the window (answers missed or late)",
       [](const SubjectQuality& q) { return q.lines > 0 && q.slow * 20 > q.lines; }},
  };
  return checks;
}

void StudyQuality::add(const Run& run) {
  // The index keeps positions, not pointers, because subjects_ may move its elements as it grows.
  // A known subject's entry is left as it is.
  auto [it, added] = index_.emplace(run.subject, subjects_.size());
  if (added) {
    subjects_.emplace_back();
    subjects_.back().subject = run.subject;
  }
  SubjectQuality& q = subjects_[it->second];
  ++q.runs;
  for (const Trial& t : run.trials) {
    ++q.lines;
    const bool inside = t.rt_ms >= sel_.window_lo && t.rt_ms <= sel_.window_hi;
    q.fast += t.rt_ms < sel_.window_lo ? 1 : 0;
    q.slow += t.rt_ms > sel_.window_hi ? 1 : 0;
    if (t.flag == 1 && inside) {
      ++q.correct;
      ++q.rt[t.rt_ms];
    }
    // Times past the scale go into the last bin: 3250 / 100 is 32, clamped to 31.
    q.strip[std::clamp(t.rt_ms / kStripBinMs, 0, kStripBins - 1)]++;
  }
}

void StudyQuality::finish(const StudyEffects& effects) {
  for (Scope sc : {Scope::kSmaller, Scope::kLarger}) {
    for (const UnitEffects& u : effects.units(sc)) {
      auto it = index_.find(u.subject);
      // Sums a subject's units over both scopes. Unlike failed, kept is not reset first, so a
      // second call would count the answers twice.
      if (it != index_.end()) subjects_[it->second].kept += u.correct - u.trimmed;
    }
  }
  const std::vector<QualityCheck>& checks = quality_checks();
  for (SubjectQuality& q : subjects_) {
    q.failed.clear();
    for (size_t i = 0; i < checks.size(); ++i) {
      if (checks[i].fails(q)) q.failed.push_back(static_cast<int>(i));
    }
  }
}

}  // namespace expdata
